// Every statement the builder must hold: read, written and run beside the original, it gives
// the same column names and rows in the same order, and the guard takes it.

#include "QBTestSupport.h"

#include "querybuilder/QBGuard.h"
#include "querybuilder/QBQueryDocument.h"
#include "querybuilder/QBSQLReader.h"
#include "querybuilder/QBSQLWriter.h"

namespace {

// One case of the parameterized suite: the name becomes the test's suffix through the lambda at
// INSTANTIATE_TEST_SUITE_P, so each name must be unique and usable as a gtest name.
struct RoundTrip {
    const char* name;
    const char* sql;
};

// Each statement must return at least one row on the fixture data, or the check on the expected
// size fails. The LeftJoinOnParam case runs with :p bound to 'b', so it reads t2.x <> 'b'.
const RoundTrip RoundTrips[] = {
    {"WhereBetween", "select name, \"a]b\" from \"my t\" where grp between 1 and 2 and v > 1"},
    {"LeftJoinOnParam", "select * from \"my t\" m left join t2 on t2.tid = m.id and t2.x <> :p"},
    {"RightJoinUsing", "select * from t2 right join \"my t\" m using (id)"},
    {"CommaJoin", "select * from \"my t\", t2 where t2.tid = \"my t\".id"},
    {"DistinctGroupOrderLimit",
     "select distinct grp, count(*) c from \"my t\" group by grp having count(*) > 0 "
     "order by c desc nulls last, 1 limit 1, 2"},
    {"DerivedTable", "select s.n from (select name as n from \"my t\" where grp = 2) as s"},
    {"Compound",
     "select name from \"my t\" union all select x from t2 except select 'p' order by 1"},
    {"DatabasesAndQuotedNames", "select t3.k, \"group\", \"[x]\".c from aux.t3 join temp.tt on "
                                "tt.k = t3.k, \"[x]\", \"order\""},
    {"CaseAndDistinctFrom",
     "select v is not distinct from grp from \"my t\" where case when grp = 1 and v > 2 then 1 end "
     "or id in (select tid from t2)"},
};

// Joins the database fixture with the RoundTrip parameter, so each case gets a fresh connection
// and fresh files.
class QBRoundTrip : public QBDatabaseTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(QBRoundTrip, WrittenStatementGivesTheSameResult) {
    const QString original = QString::fromUtf8(GetParam().sql);
    const TQBQuery query = QBSQLReader::Read(original);
    // The writer takes "[]" as its quote pair, so quoted names come out bracketed. The guard must
    // still accept this text against the double-quoted original.
    const QString written = QBSQLWriter::Write(query, QStringLiteral("[]"));
    // Every failure below reports the written text, which the trace shows alongside the failure.
    SCOPED_TRACE(written.toStdString());

    // Run returns the header line first, then one line per row. A size of 2 means exactly one row.
    const QStringList expected = Run(original);
    ASSERT_GT(expected.size(), 1) << "the fixture gives the statement no rows";
    // Lists are compared element by element, so both the column names and the row order must
    // match.
    EXPECT_EQ(Run(written), expected);
    // CheckSameStatement reports a difference by throwing EQBUnsupported, as the next test shows.
    EXPECT_NO_THROW(QBGuard::CheckSameStatement(db, original, written));

    // Written text reads back to itself.
    EXPECT_EQ(QBSQLWriter::Write(QBSQLReader::Read(written), QStringLiteral("[]")), written);

    // Through the document, the guard and the provider's own quote pair.
    TSQLiteSyntaxProvider syntax;
    TQBQueryDocument document;
    document.SetMetadataProvider(&provider);
    document.SetSyntaxProvider(&syntax);
    // SetSQL is asserted not to throw, because a throw here would leave document.SQL()
    // meaningless.
    ASSERT_NO_THROW(document.SetSQL(original));
    EXPECT_EQ(Run(document.SQL()), expected);
}

// The lambda names each case after its RoundTrip entry, for example
// Statements/QBRoundTrip.WhereBetween.
INSTANTIATE_TEST_SUITE_P(Statements, QBRoundTrip, ::testing::ValuesIn(RoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// Upper-case keywords and bracket quoting do not count as a difference: the first pair is
// accepted.
TEST_F(QBDatabaseTest, GuardRefusesAStatementThatDoesSomethingElse) {
    const QString a = QStringLiteral("select name from \"my t\" where grp = 2");
    EXPECT_NO_THROW(QBGuard::CheckSameStatement(
        db, a, QStringLiteral("SELECT name FROM [my t] WHERE grp = 2")));
    // Another order of the rows, another column name, another filter.
    EXPECT_THROW(QBGuard::CheckSameStatement(db, a, a + QStringLiteral(" order by name")),
                 EQBUnsupported);
    // Only the alias differs, but that changes the result's column name from name to n.
    EXPECT_THROW(QBGuard::CheckSameStatement(
                     db, a, QStringLiteral("select name as n from \"my t\" where grp = 2")),
                 EQBUnsupported);
    EXPECT_THROW(QBGuard::CheckSameStatement(
                     db, a, QStringLiteral("select name from \"my t\" where grp = 3")),
                 EQBUnsupported);
    // A comma join written as CROSS JOIN fixes the loop order: the engine's program differs.
    EXPECT_THROW(
        QBGuard::CheckSameStatement(
            db, QStringLiteral("select * from \"my t\", t2 where t2.tid = \"my t\".id"),
            QStringLiteral("select * from \"my t\" cross join t2 where t2.tid = \"my t\".id")),
        EQBUnsupported);
    // An original that does not compile is refused with the engine's message.
    try {
        // The original fails to prepare, so the written text is never weighed.
        QBGuard::CheckSameStatement(db, QStringLiteral("select nosuch from t2"),
                                    QStringLiteral("select 1"));
        // Reached only when no exception was thrown.
        ADD_FAILURE() << "no exception";
    } catch (const EQBUnsupported& e) {
        // The message carries the engine's error text, which names the unknown column.
        EXPECT_TRUE(e.message().contains(QStringLiteral("nosuch"))) << e.what();
    }
}

// Installs all three connection hooks. Reading the statement and loading a source's columns must
// not go through any of them.
TEST_F(QBDatabaseTest, ProbesStayOutOfTheSQLLog) {
    QStringList log;
    db.BeforePrepare = [&](QObject*, const QString& sql) { log << "prepare " + sql; };
    db.AfterPrepare = [&](QObject*, const QString& sql, int) { log << "prepared " + sql; };
    db.OnProfile = [&](QObject*, const QString& sql, quint64) { log << "profile " + sql; };
    TQBQueryDocument document;
    document.SetMetadataProvider(&provider);
    document.SetSQL(QStringLiteral("select name from \"my t\" where grp = 2"));
    ASSERT_TRUE(document.Query().First().Sources.size() == 1);
    // ColumnsOf fetches the source's columns through the provider, which is the probe being
    // watched.
    EXPECT_FALSE(document.ColumnsOf(document.Query().First().Sources[0]).isEmpty());
    EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
    // The handlers are back afterwards.
    db.GetStringValue(QStringLiteral("select 1"));
    EXPECT_FALSE(log.isEmpty());
}

} // namespace
