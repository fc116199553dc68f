// The rules of applying a table design, without a window: the plan the change flags and the
// comparison with the table give, foreign-key enforcement switched off and back, the savepoint
// rule, row counts, refusals and the texts they show.

#include "designers/UDesignApply.h"
#include "designers/UTableRebuild.h"
#include "platform/db/Exceptions.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

QString Joined(const QList<QStringList>& rows) {
    QStringList lines;
    for (const QStringList& row : rows)
        lines << row.join(QLatin1Char('|'));
    return lines.join(QLatin1Char('\n'));
}

// --- the rules, without a window ---

class DesignApplyRules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        const QString file = dir.file(QStringLiteral("r.db3"));
        testsupport::createDatabase(
            file, QStringLiteral("create table p(id integer primary key, a);"
                                 "insert into p values (1, 'x'), (2, 'y');"
                                 "create table c(pid references p(id), w);"
                                 "create table s(id integer primary key, up references s(id));"
                                 "create index p_part on p(a) where a > 'm';"
                                 "create table e(a, b); create index e_expr on e(a + b);"
                                 "create table plain(a); create index plain_a on plain(a);"));
        database.SetFileName(file);
        database.Open();
    }
    QString Ask(const QString& sql) { return Joined(SchemaRows(database, sql)); }

    testsupport::TempDir dir;
    TQNSQLiteDatabase database;
};

TEST_F(DesignApplyRules, ThePlanRunsOnlyWhatTheFlagsAskFor) {
    using S = TTableApplyStep;
    struct TCase {
        const char* Name;
        TTableDesignFlags Flags;
        bool Creating;
        QList<S> Steps;
        TTableDesignChanges Changes = {};
    };
    const TTableDesignChanges none{false, false, false};
    const TTableDesignChanges triggers{false, false, true};
    const TCase cases[] = {
        {"unmodified", {false, true, true, true}, false, {}},
        {"unmodified new table", {false, true, false, false}, true, {}},
        {"new table", {true, true, true, true}, true, {S::CreateTable}},
        {"new table, flags of parts only", {true, false, true, false}, true, {S::CreateTable}},
        {"columns", {true, true, false, false}, false, {S::RecreateTable}},
        {"columns with the rest", {true, true, true, true}, false, {S::RecreateTable}},
        {"an index", {true, false, true, false}, false, {S::RecreateIndexes}},
        {"a trigger", {true, false, false, true}, false, {S::RecreateTriggers}},
        {"both", {true, false, true, true}, false, {S::RecreateIndexes, S::RecreateTriggers}},
        {"nothing of its parts", {true, false, false, false}, false, {}},
        {"everything flagged, nothing different", {true, true, true, true}, false, {}, none},
        {"columns flagged, a trigger different",
         {true, true, false, false},
         false,
         {S::RecreateTriggers},
         triggers},
        {"an index flagged, only a trigger different",
         {true, false, true, false},
         false,
         {},
         triggers},
        {"a new table is made whatever it compares to",
         {true, true, false, false},
         true,
         {S::CreateTable},
         none},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PlanTableApply(c.Flags, c.Creating, c.Changes), c.Steps);
    }
}

TEST_F(DesignApplyRules, ForeignKeysRefuseARebuildOnlyWhileEnforcedAndReferenced) {
    const auto referencing = [this](const char* table) {
        QStringList names;
        for (const TObjectName& name :
             ReferencingTables(database, {QStringLiteral("main"), QLatin1String(table)}))
            names << name.Database + QLatin1Char('.') + name.Name;
        return names;
    };
    EXPECT_EQ(referencing("P"), QStringList{QStringLiteral("main.c")});
    EXPECT_EQ(referencing("s"), QStringList{QStringLiteral("main.s")});
    EXPECT_TRUE(
        ReferencingTables(database, {QStringLiteral("main"), QStringLiteral("c")}).isEmpty());
    for (int mask = 0; mask < 8; ++mask)
        EXPECT_EQ(MustRefuseForeignKeys(mask & 1, mask & 2, mask & 4), mask == 7) << mask;

    // Outside a transaction the switch takes and comes back; inside one it does not take.
    ASSERT_EQ(Ask(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
    {
        TForeignKeysOff off(database);
        EXPECT_TRUE(off.WasOn());
        EXPECT_FALSE(off.StillOn());
        EXPECT_EQ(Ask(QStringLiteral("pragma foreign_keys")), QStringLiteral("0"));
    }
    EXPECT_EQ(Ask(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
    database.BeginTransaction();
    {
        TForeignKeysOff off(database);
        EXPECT_TRUE(off.StillOn());
    }
    database.Rollback();
    EXPECT_EQ(Ask(QStringLiteral("pragma foreign_keys")), QStringLiteral("1"));
}

TEST_F(DesignApplyRules, TheSavepointRuleUndoesOnlyWhatTheApplyDid) {
    const auto rows = [this] { return Ask(QStringLiteral("select a from plain order by a")); };
    // Outside a transaction: released, it is kept; undone, nothing stays open.
    {
        TApplySavepoint savepoint(database);
        EXPECT_FALSE(savepoint.WasInTransaction());
        database.Execute(QStringLiteral("insert into plain values ('kept')"));
        savepoint.Release();
    }
    {
        TApplySavepoint savepoint(database);
        database.Execute(QStringLiteral("insert into plain values ('gone')"));
    }
    EXPECT_FALSE(database.GetInTransaction());
    EXPECT_EQ(rows(), QStringLiteral("kept"));

    // Inside the user's transaction: only the apply's part goes, the transaction stays open
    // and no savepoint of the apply is left on it.
    database.BeginTransaction();
    database.Execute(QStringLiteral("insert into plain values ('user')"));
    {
        TApplySavepoint savepoint(database);
        EXPECT_TRUE(savepoint.WasInTransaction());
        database.Execute(QStringLiteral("insert into plain values ('gone')"));
        savepoint.Undo();
    }
    EXPECT_TRUE(database.GetInTransaction());
    EXPECT_EQ(rows(), QStringLiteral("kept\nuser"));
    EXPECT_THROW(database.Execute(QStringLiteral("release savepoint ") + TApplySavepoint::Name()),
                 Exception);
    database.Rollback();

    // An error that already ended the transaction is followed by no second rollback.
    {
        TApplySavepoint savepoint(database);
        database.Execute(QStringLiteral("rollback"));
        savepoint.Undo();
    }
    EXPECT_FALSE(database.GetInTransaction());
}

TEST_F(DesignApplyRules, CountsRefusalsAndArgumentsKeepTheirText) {
    database.Execute(QStringLiteral("attach ':memory:' as \"odd.db\""));
    database.Execute(QStringLiteral("create table \"odd.db\".\"a.t\"(x)"));
    database.Execute(QStringLiteral("insert into \"odd.db\".\"a.t\" values (1), (2), (3)"));
    database.Execute(QStringLiteral("create temp table \"temp.t\"(x)"));
    database.Execute(QStringLiteral("insert into temp.\"temp.t\" values (1)"));
    EXPECT_EQ(CountRows(database, {QStringLiteral("odd.db"), QStringLiteral("a.t")}), 3);
    EXPECT_EQ(CountRows(database, {QStringLiteral("temp"), QStringLiteral("temp.t")}), 1);
    EXPECT_EQ(CountRows(database, {QStringLiteral("main"), QStringLiteral("p")}), 2);

    EXPECT_TRUE(IndexRecreateRefusal(database, {QStringLiteral("main"), QStringLiteral("p")})
                    .contains(QLatin1String("p_part")));
    EXPECT_TRUE(IndexRecreateRefusal(database, {QStringLiteral("main"), QStringLiteral("e")})
                    .contains(QLatin1String("e_expr")));
    EXPECT_EQ(IndexRecreateRefusal(database, {QStringLiteral("main"), QStringLiteral("plain")}),
              QString());

    EXPECT_EQ(LostRowsQuestion(5, 3),
              QStringLiteral("Could not copy all the data to the new table: \n\nNumber of "
                             "records before: 5\nNumber of records after: 3\n\nAccept the "
                             "changes?"));
    const QString arguments =
        QStringLiteral("id,\n  x0, x1,   +aux,\n  tokenize = 'a\n   b'  \n\n");
    EXPECT_EQ(VirtualTableArguments(arguments),
              QStringLiteral("id,\n  x0, x1,   +aux,\n  tokenize = 'a\n   b'"));
}

} // namespace
