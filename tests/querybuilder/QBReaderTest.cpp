// What the reader makes of a statement, what it refuses, and how the writer spells it.

#include "querybuilder/QBSQLReader.h"
#include "querybuilder/QBSQLWriter.h"

#include <gtest/gtest.h>

namespace {

// Writes with the bracket pair, the same pair the SQLite syntax provider uses by default.
QString Write(const TQBQuery& query) {
    return QBSQLWriter::Write(query, QStringLiteral("[]"));
}

// Plain column items carry the parsed column with its quotes removed. WHERE splits at top-level
// AND, so the AND inside BETWEEN stays in its term. The trailing line comment is dropped.
TEST(QBReader, ConditionsSplitAtTopLevelAndOnly) {
    const TQBQuery q = QBSQLReader::Read(
        "select name, \"a]b\" from \"my t\" where grp between 1 and 2 and v > 1 -- note\n");
    const TQBPart& p = q.First();
    ASSERT_EQ(p.Items.size(), 2u);
    EXPECT_EQ(p.Items[0].Expression.Column->Column, "name");
    EXPECT_EQ(p.Items[1].Expression.Column->Column, "a]b");
    ASSERT_EQ(p.Sources.size(), 1u);
    EXPECT_EQ(p.Sources[0].Name.Name, "my t");
    ASSERT_EQ(p.Where.size(), 2u);
    EXPECT_EQ(p.Where[0].Text, "grp between 1 and 2");
    EXPECT_EQ(p.Where[1].Text, "v > 1");

    // An OR at the top level keeps the clause one term (AND binds tighter than OR).
    const TQBQuery o = QBSQLReader::Read("select 1 from t where a = 1 or b = 2 and c = 3");
    ASSERT_EQ(o.First().Where.size(), 1u);
    // CASE ... END and parentheses keep their ANDs; the written terms stay apart.
    const TQBQuery c = QBSQLReader::Read("select 1 from t where case when a and b then 1 end and "
                                         "(c and d) and x in (select y from u where y and z)");
    // Three terms: the CASE expression, the parenthesised pair, and the IN with its subquery, each
    // kept whole.
    ASSERT_EQ(c.First().Where.size(), 3u);
    EXPECT_EQ(c.First().Where[0].Text, "case when a and b then 1 end");
    EXPECT_EQ(c.First().Where[1].Text, "(c and d)");
}

TEST(QBReader, OrTermsAreParenthesisedWhenJoinedWithOthers) {
    TQBQuery q = QBSQLReader::Read("select 1 from t where a = 1 or b = 2");
    // A term added with no link. The OR clause is parenthesised when written next to it, because
    // AND binds tighter than OR.
    q.First().Where.push_back({QStringLiteral("c = 3"), std::nullopt});
    EXPECT_EQ(Write(q), "SELECT 1\nFROM [t]\nWHERE (a = 1 or b = 2) AND c = 3");
}

TEST(QBReader, JoinsKeepTheirKindLinksAndOtherTerms) {
    // Source 1's ON holds two terms. Only the column-equals-column term becomes a link, and a link
    // names sources as written, so the alias m appears rather than the table name.
    const TQBQuery q = QBSQLReader::Read(
        "select * from \"my t\" m left outer join t2 on t2.tid = m.id and t2.x <> :p "
        "natural join u, v cross join w inner join aux.z on z.k=m.id");
    const auto& s = q.First().Sources;
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[0].Alias, "m");
    EXPECT_EQ(s[1].Join.Type, TQBJoinType::Left);
    EXPECT_TRUE(s[1].Join.Outer);
    ASSERT_EQ(s[1].Join.On.size(), 2u);
    ASSERT_TRUE(s[1].Join.On[0].Link);
    EXPECT_EQ(s[1].Join.On[0].Link->Left.Source, "t2");
    EXPECT_EQ(s[1].Join.On[0].Link->Right.Source, "m");
    EXPECT_FALSE(s[1].Join.On[1].Link);
    EXPECT_TRUE(s[2].Join.Natural);
    EXPECT_EQ(s[2].Join.Type, TQBJoinType::Join);
    EXPECT_EQ(s[3].Join.Type, TQBJoinType::Comma);
    EXPECT_EQ(s[4].Join.Type, TQBJoinType::Cross);
    EXPECT_EQ(s[5].Name.Database, "aux");
    ASSERT_TRUE(s[5].Join.On[0].Link);
    // Names are quoted with the pair, but join conditions are written back as their original text.
    EXPECT_EQ(
        Write(q),
        "SELECT *\nFROM [my t] AS [m]\n  LEFT OUTER JOIN [t2] ON t2.tid = m.id AND t2.x <> :p\n"
        "  NATURAL JOIN [u],\n  [v]\n  CROSS JOIN [w]\n  INNER JOIN [aux].[z] ON z.k=m.id");
}

TEST(QBReader, TermsBindToTheirItemByPositionOrAlias) {
    // ORDER BY c binds by alias and ORDER BY 1 by position. In "LIMIT 1, 2" the first number is
    // the offset, as in SQLite, so Limit is 2 and Offset is 1.
    TQBQuery q = QBSQLReader::Read(
        "select distinct grp, count(*) c from \"my t\" group by grp having count(*) > 0 "
        "order by c desc nulls last, 1 collate nocase limit 1, 2");
    TQBPart& p = q.First();
    EXPECT_TRUE(p.Distinct);
    EXPECT_EQ(p.Items[1].Alias, "c");
    EXPECT_EQ(q.Limit, "2");
    EXPECT_EQ(q.Offset, "1");
    ASSERT_EQ(q.OrderBy.size(), 2u);
    EXPECT_EQ(q.OrderBy[0].Binding, TQBBinding::Alias);
    EXPECT_EQ(q.OrderBy[0].Nulls, TQBNullsOrder::Last);
    EXPECT_EQ(q.OrderBy[1].Binding, TQBBinding::Position);
    EXPECT_EQ(q.OrderBy[1].Collate, "nocase");
    EXPECT_EQ(Write(q), "SELECT DISTINCT grp, count(*) AS [c]\nFROM [my t]\nGROUP BY grp\n"
                        "HAVING count(*) > 0\nORDER BY [c] DESC NULLS LAST, 1 COLLATE nocase\n"
                        "LIMIT 2 OFFSET 1");
    // The items swap places and the alias changes: the terms follow their items.
    std::swap(p.Items[0], p.Items[1]);
    p.Items[0].Alias = "n";
    EXPECT_EQ(Write(q), "SELECT DISTINCT count(*) AS [n], grp\nFROM [my t]\nGROUP BY grp\n"
                        "HAVING count(*) > 0\nORDER BY [n] DESC NULLS LAST, 2 COLLATE nocase\n"
                        "LIMIT 2 OFFSET 1");
    // After a "*" a position names a column of its expansion: it stays as written.
    const TQBQuery star = QBSQLReader::Read("select *, a from t order by 2");
    // A position after "*" counts columns of the expansion, which the reader cannot know, so the
    // term stays unbound.
    EXPECT_EQ(star.OrderBy[0].Binding, TQBBinding::None);
}

TEST(QBReader, ExpressionsAreSlicesOfTheOriginalText) {
    // Each expression is the exact slice of the input, whatever the operator or literal form.
    // Aliases are taken with or without AS.
    const TQBQuery q = QBSQLReader::Read(
        "select a+b, x'00' blob, 1e5, -1.5e-3 n, a!=b, a->>'$.x' j, v is not distinct from grp, "
        "cast(a as text) as t, count(*) filter (where a > 1) f, t.*, \"q\"\"t\".\"c\" "
        "from t");
    const auto& items = q.First().Items;
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(items[0].Expression.Text, "a+b");
    EXPECT_TRUE(items[0].Alias.isEmpty());
    EXPECT_EQ(items[1].Expression.Text, "x'00'");
    EXPECT_EQ(items[1].Alias, "blob");
    EXPECT_EQ(items[2].Expression.Text, "1e5");
    EXPECT_EQ(items[3].Expression.Text, "-1.5e-3");
    EXPECT_EQ(items[4].Expression.Text, "a!=b");
    EXPECT_EQ(items[5].Expression.Text, "a->>'$.x'");
    EXPECT_EQ(items[6].Expression.Text, "v is not distinct from grp");
    EXPECT_EQ(items[7].Alias, "t");
    EXPECT_EQ(items[8].Alias, "f");
    EXPECT_TRUE(items[9].Expression.IsStar());
    ASSERT_TRUE(items[10].Expression.Column);
    // The quoted source "q""t" is unescaped to q"t.
    EXPECT_EQ(items[10].Expression.Column->Source, "q\"t");
    EXPECT_EQ(q.First().Sources.size(), 1u);
    // Only [db.][source.]column is a column reference.
    EXPECT_FALSE(QBSQLReader::ReadExpression("a + 0").Column);
    EXPECT_FALSE(QBSQLReader::ReadExpression("null").Column);
    EXPECT_EQ(QBSQLReader::ReadExpression("main.t.\"c\"").Column,
              (TQBColumnRef{QStringLiteral("main"), QStringLiteral("t"), QStringLiteral("c")}));
}

TEST(QBReader, NamesAreQuotedWithThePairAndNeverEndTheirQuotes) {
    const TQBQuery q = QBSQLReader::Read("select x as \"a]b\" from \"[x]\" as [y z]");
    // Brackets cannot hold "]": such a name gets double quotes.
    EXPECT_EQ(Write(q), "SELECT x AS \"a]b\"\nFROM \"[x]\" AS [y z]");
    // With the double-quote pair, "y z" gets double quotes as well.
    EXPECT_EQ(QBSQLWriter::Write(q, QStringLiteral("\"\"")),
              "SELECT x AS \"a]b\"\nFROM \"[x]\" AS \"y z\"");
}

// One refused statement. The name labels the test instance, and construct is the text the error
// message must contain.
struct Refusal {
    const char* name;
    const char* sql;
    const char* construct; // the message names it
};

// Constructs the reader does not support, followed by malformed text: a stray token, a clause cut
// short and an open quote.
const Refusal Refusals[] = {
    {"With", "with c as (select 1) select * from c", "WITH"},
    {"SeveralStatements", "select 1; select 2", "several statements"},
    {"TableValuedFunction", "select * from json_each('[1]')", "table-valued functions"},
    {"ParenthesisedJoin", "select * from (t2 join tt on tt.k = t2.id)", "parenthesised joins"},
    {"Window", "select sum(a) over w from t window w as (order by a)", "WINDOW"},
    {"Values", "values (1)", "VALUES"},
    {"ValuesInCompound", "select 1 union values (2)", "VALUES"},
    {"IndexedBy", "select * from t indexed by i", "INDEXED BY"},
    {"NotIndexed", "select * from t not indexed", "NOT INDEXED"},
    {"NotSelect", "delete from t", "other than SELECT"},
    {"Unplaced", "select a from t where a = 1 b", "\"b\""},
    {"EndsEarly", "select a from t where", "ends too early"},
    {"UnterminatedQuote", "select 'abc from t", "unterminated"},
};

class QBRefusal : public ::testing::TestWithParam<Refusal> {};

// Only EQBUnsupported is caught. Any other exception escapes and fails the test, as does reading
// without a throw.
TEST_P(QBRefusal, NamesTheConstruct) {
    try {
        QBSQLReader::Read(QString::fromUtf8(GetParam().sql));
        ADD_FAILURE() << "read without complaint";
    } catch (const EQBUnsupported& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(GetParam().construct))) << e.what();
    }
}

// Each instance is named by its name field, so that field must stay a valid test identifier.
INSTANTIATE_TEST_SUITE_P(Statements, QBRefusal, ::testing::ValuesIn(Refusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QBReader, ExpressionAndCriteriaHelpers) {
    // ReadExpression takes exactly one expression, so a list and two adjacent operands are both
    // refused.
    EXPECT_THROW(QBSQLReader::ReadExpression("a, b"), EQBUnsupported);
    EXPECT_THROW(QBSQLReader::ReadExpression("a b"), EQBUnsupported);
    // RestAfterExpression returns the text after a leading expression, trimmed. It yields nothing
    // when the expression only matches part of a longer token, as grp does in grp2.
    EXPECT_EQ(QBSQLReader::RestAfterExpression("grp between 1 and 2", "grp"),
              QString("between 1 and 2"));
    EXPECT_EQ(QBSQLReader::RestAfterExpression("\"my t\".v > 1", "\"my t\".v"), QString("> 1"));
    EXPECT_FALSE(QBSQLReader::RestAfterExpression("grp2 > 1", "grp"));
    // HasTopLevelOr ignores an OR enclosed in parentheses.
    EXPECT_TRUE(QBSQLReader::HasTopLevelOr("a or b"));
    EXPECT_FALSE(QBSQLReader::HasTopLevelOr("(a or b) and c"));
}

} // namespace
