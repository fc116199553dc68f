// The compiled statement for bulk work: binding from views, running many times, errors that
// leave it usable, and its end with the connection.

#include "SQLiteTestSupport.h"

#include "platform/db/Exceptions.h"
#include "quenta/sqlite/QNSQLiteStatement.h"
#include "support/QtPrinters.h"

namespace {

using Statement = SQLiteConnectionTest;

TEST_F(Statement, BindsEachKindOfValueAndRunsManyTimes) {
    open("create table t(a, b, c)");
    // ParamCount reports the three ? markers of the compiled text.
    TSQLiteStatement insert(&db, QStringLiteral("insert into t values(?, ?, ?)"));
    ASSERT_EQ(insert.ParamCount(), 3);
    // The text holds a character beyond 16 bits and an embedded NUL, so binding must pass the full
    // length rather than stop at the NUL.
    const QString text = QStringLiteral("h\u00e9 \U0001D11E") + QChar(0) + QStringLiteral("z");
    insert.BindText(1, text);
    // An empty view binds as empty text, not NULL, as typeof() shows in the first row.
    insert.BindText(2, QStringView());
    insert.BindNull(3);
    EXPECT_EQ(insert.Execute(), 1);
    insert.BindInt64(1, qint64(1) << 40);
    insert.BindDouble(2, 2.5);
    insert.BindBlob(3, QByteArrayView("\x00\x01", 2));
    EXPECT_EQ(insert.Execute(), 1);
    // Values stay bound until bound again.
    insert.BindBlob(3, QByteArrayView());
    EXPECT_EQ(insert.Execute(), 1);
    // ClearBindings sets every parameter back to NULL, giving the fourth, all-NULL row.
    insert.ClearBindings();
    EXPECT_EQ(insert.Execute(), 1);

    testsupport::SQLiteFile check(file);
    // length() of text stops at the NUL; hex() shows all of it.
    EXPECT_EQ(check.query("select typeof(a), typeof(b), typeof(c), length(a), hex(c) from t "
                          "order by rowid"),
              (QStringList{"text|text|null|4|", "integer|real|blob|13|0001",
                           "integer|real|blob|13|", "null|null|null|NULL|"}));
    EXPECT_EQ(check.scalar("select hex(a) from t where rowid = 1"),
              QStringLiteral("68C3A920F09D849E007A"));
}

TEST_F(Statement, TextGoesInAsTheDatabaseStoresIt) {
    // The database is made UTF-16le before opening, and the bound text must read back unchanged
    // through that encoding.
    testsupport::createDatabase(file, "pragma encoding = 'UTF-16le'; create table t(a)");
    db.SetFileName(file);
    db.Open();
    TSQLiteStatement insert(&db, QStringLiteral("insert into t values(?1)"));
    for (const QString& value : {QStringLiteral("\u20ac1"), QStringLiteral("\u0416\u0443\u043a")}) {
        insert.BindText(1, value);
        insert.Execute();
    }
    EXPECT_EQ(db.GetStringValue(QStringLiteral("select group_concat(a, '|') from t")),
              QStringLiteral("\u20ac1|\u0416\u0443\u043a"));
}

TEST_F(Statement, AFailingRunRaisesTheEngineErrorAndTheStatementGoesOn) {
    open("create table t(a integer check (a > 0))");
    TSQLiteStatement insert(&db, QStringLiteral("insert into t values(?)"));
    db.BeginTransaction();
    // Values bound as text go into an integer column with a check: 5 and 7 pass, -1 fails.
    insert.BindText(1, u"5");
    insert.Execute();
    insert.BindText(1, u"-1");
    try {
        insert.Execute();
        ADD_FAILURE() << "the check constraint did not fail";
    } catch (const ESQLiteException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("CHECK constraint failed: a > 0"));
        EXPECT_EQ(e.param(QStringLiteral("SQL")), QStringLiteral("insert into t values(?)"));
    }
    // The failed run leaves the transaction open and the statement reusable, so 7 still commits
    // beside 5.
    EXPECT_TRUE(db.GetInTransaction());
    insert.BindText(1, u"7");
    insert.Execute();
    db.Commit();
    EXPECT_EQ(value(QStringLiteral("select group_concat(a) from t")), QStringLiteral("5,7"));
    // An invalid statement raises from the constructor.
    EXPECT_THROW(TSQLiteStatement(&db, QStringLiteral("insert into nowhere values(1)")),
                 ESQLiteException);
}

TEST_F(Statement, ClosingTheConnectionReleasesIt) {
    open("create table t(a)");
    auto insert =
        std::make_unique<TSQLiteStatement>(&db, QStringLiteral("insert into t values(1)"));
    insert->Execute();
    db.Close(); // would fail with a statement left open
    EXPECT_FALSE(db.Connected());
    // After Close the statement raises, and reopening the connection does not revive it.
    EXPECT_THROW(insert->Execute(), Exception);
    db.Open();
    EXPECT_THROW(insert->Execute(), Exception);
    insert.reset();
    auto other = std::make_unique<TQNSQLiteDatabase>();
    other->SetFileName(file);
    other->Open();
    auto outliving = std::make_unique<TSQLiteStatement>(other.get(), QStringLiteral("select 1"));
    other.reset(); // the statement outlives its connection safely
    outliving.reset();
    // Only the first Execute, before Close, added a row.
    EXPECT_EQ(value(QStringLiteral("select count(*) from t")), QStringLiteral("1"));
}

} // namespace

namespace {

TEST_F(Statement, ProfilingCanBeSuspendedForBulkWork) {
    open("create table t(a)");
    TSQLiteStatement insert(&db, QStringLiteral("insert into t values(1)"));
    QStringList profiled;
    db.OnProfile = [&](QObject*, const QString& sql, quint64) { profiled << sql; };
    {
        // Suspensions nest: leaving the inner one keeps the outer in force, and nothing run inside
        // the outer one is profiled.
        TQNSQLiteDatabase::TProfileSuspension outer(&db);
        insert.Execute();
        {
            TQNSQLiteDatabase::TProfileSuspension inner(&db);
            insert.Execute();
        }
        insert.Execute();
        // A reconnect keeps the suspension.
        db.Close();
        db.Open();
        db.Execute(QStringLiteral("select 1"));
    }
    EXPECT_TRUE(profiled.isEmpty()) << profiled.join(QLatin1Char(';')).toStdString();
    // Once the outer suspension ends, profiling resumes for a statement compiled and run
    // afterwards.
    TSQLiteStatement again(&db, QStringLiteral("insert into t values(2)"));
    again.Execute();
    // (Compiling a statement also reads the database's encoding.)
    EXPECT_EQ(profiled.filter(QStringLiteral("insert")), QStringList{"insert into t values(2)"});
}

} // namespace
