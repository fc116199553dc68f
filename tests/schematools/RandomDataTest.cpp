/*
 * Tests TRandomDataGenerator on real database files. It is built over an open database, a table
 * name and a number. Prepare checks the table and settles which columns to fill; Run inserts rows
 * and can be called without Prepare. The returned TRandomDataResult reports rows inserted, failed
 * attempts, the last row error, an error that stopped the run, and whether the run was cancelled.
 * The tests cover foreign keys taken from existing parent rows, columns left to the engine, value
 * ranges by declared type, progress and cancelling, and which errors stop the run.
 */
#include "DiffTestSupport.h"

#include "platform/db/Exceptions.h"
#include "schematools/URandomData.h"

namespace {

class RandomRows : public difftest::DatabaseFixture {
protected:
    TRandomDataResult Generate(const TObjectName& table, qint64 count,
                               std::function<bool(qint64, qint64)> progress = {}) {
        TRandomDataGenerator generator(*database, table, 42);
        return generator.Run(count, progress);
    }
    // Scalar returns text, which is read here as a number; it is used for count and max queries.
    qint64 Count(const QString& sql) { return Scalar(sql).toLongLong(); }
};

TEST_F(RandomRows, ChildOfThreeRowParentTakesParentKeys) {
    // The same expectations must hold with immediate and with deferred foreign keys.
    for (const char* deferral : {"", " deferrable initially deferred"}) {
        Open(QStringLiteral("create table p(id integer primary key, a text, b int, "
                            "unique(a, b));"
                            "insert into p values(1, 'x', 1), (2, 'y', 2), (7, 'z', 3);"
                            "create table c(pid integer not null references p(id)%1, "
                            "pa text, pb int, note varchar(20), "
                            "foreign key(pa, pb) references p(a, b)%1);")
                 .arg(QLatin1String(deferral)));
        database->ExecuteStatement(QStringLiteral("pragma foreign_keys = on"));
        const TRandomDataResult result = Generate(TObjectName(QStringLiteral("c")), 1000);
        EXPECT_EQ(result.Inserted, 1000) << deferral;
        EXPECT_EQ(result.Failures, 0) << result.LastError.toStdString();
        EXPECT_TRUE(result.StopError.isEmpty()) << result.StopError.toStdString();
        EXPECT_EQ(Count(QStringLiteral("select count(*) from c")), 1000);
        // The parent table holds only ids 1, 2 and 7.
        EXPECT_EQ(Count(QStringLiteral("select count(*) from c where pid not in (1, 2, 7)")), 0);
        // The composite key is taken from one parent row.
        EXPECT_EQ(Count(QStringLiteral("select count(*) from c where not exists (select 1 from "
                                       "p where p.a = c.pa and p.b = c.pb)")),
                  0);
        EXPECT_EQ(Count(QStringLiteral("select count(*) from pragma_foreign_key_check")), 0);
        // The generated notes reach the declared varchar length of 20 and never pass it.
        EXPECT_EQ(Count(QStringLiteral("select max(length(note)) from c")), 20);
        // Run leaves no transaction open behind it.
        EXPECT_FALSE(database->GetInTransaction());
    }
}

TEST_F(RandomRows, EmptyParent) {
    Open(QStringLiteral("create table p(id integer primary key);"
                        "create table nullable(pid references p(id), n int);"
                        "create table required(pid not null references p(id), n int);"));
    const TRandomDataResult result = Generate(TObjectName(QStringLiteral("nullable")), 50);
    EXPECT_EQ(result.Inserted, 50);
    // The key column is nullable and the parent is empty, so every row gets NULL there.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from nullable where pid is null")), 50);
    TRandomDataGenerator generator(*database, TObjectName(QStringLiteral("required")), 1);
    // With a NOT NULL key and no parent rows, no valid row exists, so Prepare throws and nothing
    // is inserted.
    EXPECT_THROW(generator.Prepare(50), Exception);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from required")), 0);
}

TEST_F(RandomRows, RowIdAliasIsLeftToTheEngine) {
    Open(QStringLiteral("create table t(id integer primary key, n integer);"
                        "insert into t values(5, 5);"));
    const qint64 count = 1000000;
    qint64 reports = 0;
    const TRandomDataResult result = Generate(TObjectName(QStringLiteral("t")), count,
                                              [&](qint64, qint64) { return ++reports > 0; });
    EXPECT_EQ(result.Inserted, count);
    EXPECT_EQ(result.Failures, 0);
    EXPECT_EQ(reports, count / 100);
    // The id column is an alias of the row id and is never filled, so the engine numbers the new
    // rows and the existing row 5 survives: count + 1 rows.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from t")), count + 1);
}

TEST_F(RandomRows, GeneratedColumnsAreSkipped) {
    Open(QStringLiteral("create table g(a integer, b integer as (a * 2), c text, "
                        "d integer as (a + 1) stored);"));
    TRandomDataGenerator generator(*database, TObjectName(QStringLiteral("g")), 7);
    generator.Prepare(10);
    // The virtual column b and the stored column d are computed by the engine, so only a and c are
    // inserted.
    EXPECT_EQ(generator.InsertColumns(), (QStringList{"a", "c"}));
    const TRandomDataResult result = generator.Run(10, {});
    EXPECT_EQ(result.Inserted, 10);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from g where b = a * 2 and d = a + 1")), 10);
}

TEST_F(RandomRows, EveryInsertFailing) {
    // CHECK (0) rejects every row.
    Open(QStringLiteral("create table t(a int check (0));"));
    const TRandomDataResult result = Generate(TObjectName(QStringLiteral("t")), 10);
    EXPECT_EQ(result.Inserted, 0);
    // The run ends with zero rows inserted and a fixed number of failed attempts; it does not
    // retry without limit.
    EXPECT_EQ(result.Failures, 31);
    EXPECT_TRUE(result.LastError.contains(QStringLiteral("CHECK")))
        << result.LastError.toStdString();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from t")), 0);
}

TEST_F(RandomRows, CancelIsSeenAtTheNextHundred) {
    Open(QStringLiteral("create table t(a text, b date, c boolean, d currency, e blob, "
                        "f tinyint, g time, h datetime, i guid);"));
    const TRandomDataResult result =
        Generate(TObjectName(QStringLiteral("t")), 1000,
                 [](qint64 inserted, qint64) { return inserted < 250; });
    EXPECT_TRUE(result.Cancelled);
    EXPECT_EQ(result.Inserted, 300);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from t")), 300);
    // Values follow declared types: tinyint stays within 0..255, date has the year-month-day digit
    // pattern, the blob is 10000 bytes and the guid is 16 bytes.
    EXPECT_EQ(Count(QStringLiteral("select count(*) from t where f between 0 and 255 and "
                                   "b glob '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' and "
                                   "length(e) = 10000 and length(i) = 16")),
              300);
}

TEST_F(RandomRows, NamesReachTheRightTable) {
    Open(QStringLiteral("create table t(a int); create table x(a int); "
                        "create table \"a.b\"(a int); create table \"[x]\"(a int);"));
    database->ExecuteStatement(QStringLiteral("create temp table t(a int)"));
    // An unqualified "t" reaches main.t, not the temporary t of the same name.
    EXPECT_EQ(Generate(TObjectName(QStringLiteral("t")), 5).Inserted, 5);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from main.t")), 5);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from temp.t")), 0);
    // The tree's texts of the names, read back as the object-name type.
    for (const QString& name : {QStringLiteral("a.b"), QStringLiteral("[x]")}) {
        const QString text = TObjectName(QString(), name).Text();
        // Text and FromText carry names holding a dot or brackets as one name, so rows land in
        // "a.b" and "[x]" and never in x.
        EXPECT_EQ(Generate(TObjectName::FromText(text), 3).Inserted, 3) << text.toStdString();
    }
    EXPECT_EQ(Count(QStringLiteral("select count(*) from \"a.b\"")), 3);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from \"[x]\"")), 3);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from x")), 0);
}

TEST_F(RandomRows, RollbackConflictInTheUsersTransactionStops) {
    // varchar(1) with UNIQUE soon repeats a value, and ON CONFLICT ROLLBACK then rolls back the
    // whole transaction, the user's own insert included.
    Open(QStringLiteral("create table u(v varchar(1) unique on conflict rollback);"
                        "create table mine(a int);"));
    database->ExecuteStatement(QStringLiteral("begin"));
    database->ExecuteStatement(QStringLiteral("insert into mine values(1)"));
    const TRandomDataResult result = Generate(TObjectName(QStringLiteral("u")), 100);
    // A rollback of the user's transaction is a stop error rather than a row failure, and no
    // inserted rows remain.
    EXPECT_FALSE(result.StopError.isEmpty());
    EXPECT_EQ(result.Inserted, 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from u")), 0);
    EXPECT_FALSE(database->GetInTransaction());
}

TEST_F(RandomRows, OnlyConstraintErrorsCountAsRowFailures) {
    // A connection that may not write, as over a read-only file: one attempt, then the error.
    Open(QStringLiteral("create table t(a int);"));
    // With query_only on, every write fails with a non-constraint error. Such an error stops the
    // run and is not counted in Failures.
    database->ExecuteStatement(QStringLiteral("pragma query_only = on"));
    const TRandomDataResult result = Generate(TObjectName(QStringLiteral("t")), 100);
    EXPECT_EQ(result.Inserted, 0);
    EXPECT_EQ(result.Failures, 0);
    EXPECT_TRUE(result.StopError.contains(QStringLiteral("readonly")))
        << result.StopError.toStdString();
    EXPECT_FALSE(database->GetInTransaction());
    database->ExecuteStatement(QStringLiteral("pragma query_only = off"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from t")), 0);
}

TEST_F(RandomRows, LongDeclaredSizesAndShadowTables) {
    Open(QStringLiteral("create table t(a varchar(2000000000));"
                        "create virtual table f using fts5(body);"));
    EXPECT_EQ(Generate(TObjectName(QStringLiteral("t")), 2).Inserted, 2);
    // A huge declared size is capped at RandomTextLimit.
    EXPECT_EQ(Count(QStringLiteral("select max(length(a)) from t")), RandomTextLimit);
    TRandomDataGenerator shadow(*database, TObjectName(QStringLiteral("f_data")), 1);
    // f_data is a shadow table of the fts5 table, and Prepare refuses it.
    EXPECT_THROW(shadow.Prepare(1), Exception);
}

TEST_F(RandomRows, LoneUniqueIntegerHasRoomForTheRows) {
    Open(QStringLiteral("create table t(k integer unique, s smallint);"));
    // The values for the lone unique integer come from a range wide enough that 2000 rows collide
    // fewer than 20 times; smallint stays within the signed 16-bit range.
    const TRandomDataResult result = Generate(TObjectName(QStringLiteral("t")), 2000);
    EXPECT_EQ(result.Inserted, 2000);
    EXPECT_LT(result.Failures, 20);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from t where s between -32768 and 32767")),
              2000);
    QStringList types;
    GetDeclaredTypes(*database, TObjectName(QStringLiteral("t")), types);
    // "integer" comes back as "INTEGER", while "smallint" is kept as written.
    EXPECT_EQ(types, (QStringList{"INTEGER", "smallint"}));
}

} // namespace
