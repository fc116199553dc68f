// The query document: SQL in and out, the layout text, and the edits of the diagram and grid.

#include "QBTestSupport.h"

#include "querybuilder/QBPlainTextSQLBuilder.h"
#include "querybuilder/QBQueryDocument.h"
#include "querybuilder/QBSQLReader.h"

#include <QSignalSpy>

namespace {

// Fixture that attaches the base fixture's metadata provider and a SQLite syntax provider to one
// document, and points the plain-text builder at that document. Statements set through the builder
// and edits made on the document can both be read back through builder.SQL().
class QBDocument : public QBDatabaseTest {
protected:
    // The base SetUp runs first so that the provider and database it prepares exist before the
    // document is pointed at them.
    void SetUp() override {
        QBDatabaseTest::SetUp();
        document.SetMetadataProvider(&provider);
        document.SetSyntaxProvider(&syntax);
        builder.SetQueryDocument(&document);
    }
    // The first part of the document's query. Every test here addresses sources and items through
    // this part, by their index or Id.
    TQBPart* First() { return &document.Query().First(); }

    TSQLiteSyntaxProvider syntax;
    TQBQueryDocument document;
    TQBPlainTextSQLBuilder builder;
};

// Each statement must throw and leave builder.SQL() exactly as it was, and none of them may emit
// SQLUpdated. The last statement parses, but it names a column that t2 lacks, so it is refused by
// checking against the database rather than by the grammar.
TEST_F(QBDocument, RefusedTextLeavesTheModelAsItWas) {
    builder.SetSQL(QStringLiteral("select name from \"my t\""));
    const QString before = builder.SQL();
    // The spy is created after the accepted SetSQL, so a count of zero at the end covers only the
    // refused statements.
    QSignalSpy updated(&builder, &TQBPlainTextSQLBuilder::SQLUpdated);
    for (const char* refused :
         {"with c as (select 1) select * from c", "select 1; select 2",
          "select * from json_each('[1]')", "select * from (t2 join tt on tt.k = t2.id)",
          "select nosuch from t2"}) {
        EXPECT_ANY_THROW(builder.SetSQL(QString::fromUtf8(refused))) << refused;
        EXPECT_EQ(builder.SQL(), before) << refused;
    }
    EXPECT_EQ(updated.count(), 0);
}

// SetSQL and AddSource each emit SQLUpdated once, so the count goes 1 then 2. Clear empties the
// statement but emits nothing, so the count stays at 2.
TEST_F(QBDocument, SetSQLAndEditsUpdateTheSQLButClearDoesNot) {
    QSignalSpy updated(&builder, &TQBPlainTextSQLBuilder::SQLUpdated);
    builder.SetSQL(QStringLiteral("select * from t2"));
    EXPECT_EQ(updated.count(), 1);
    document.AddSource(First(), TObjectName(QStringLiteral("my t")));
    EXPECT_EQ(updated.count(), 2);
    // The added source is joined by a comma, and both names are written in the syntax provider's
    // bracket pair.
    EXPECT_EQ(builder.SQL(), "SELECT *\nFROM [t2],\n  [my t]");
    document.Clear();
    EXPECT_EQ(updated.count(), 2);
    EXPECT_TRUE(builder.SQL().isEmpty());
}

TEST_F(QBDocument, ColumnOntoColumnMakesAnInnerJoin) {
    builder.SetSQL(QStringLiteral("select * from \"my t\" m, t2"));
    // Column tid of source 1 (t2) is linked to column id of source 0 (m). The comma join becomes
    // INNER JOIN with that equality, and Links reports LeftSource 1 and RightSource 0.
    document.AddLink(First(), 1, QStringLiteral("tid"), 0, QStringLiteral("id"));
    EXPECT_EQ(builder.SQL(),
              "SELECT *\nFROM [my t] AS [m]\n  INNER JOIN [t2] ON [t2].[tid] = [m].[id]");
    const auto links = document.Links(*First());
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].LeftSource, 1);
    EXPECT_EQ(links[0].RightSource, 0);
    EXPECT_EQ(Run(builder.SQL()).size(), 5); // header and the four matching rows
    // The join type is set on the joined source, index 1, not on the link.
    document.SetJoinType(First(), 1, TQBJoinType::Left);
    EXPECT_TRUE(builder.SQL().contains(QStringLiteral("LEFT JOIN [t2] ON")));
    // Removing the link drops only the ON clause; the LEFT JOIN chosen above stays rather than
    // falling back to a comma.
    document.RemoveLink(First(), 1, 0);
    EXPECT_EQ(builder.SQL(), "SELECT *\nFROM [my t] AS [m]\n  LEFT JOIN [t2]");
}

// Source 0 is "my t" and source 1 is aux.t3. Checking k appends a fully qualified item after name,
// and unchecking name removes only that item.
TEST_F(QBDocument, CheckedColumnsAreSelectItems) {
    builder.SetSQL(QStringLiteral("select name from \"my t\" join aux.t3 on t3.k = \"my t\".id"));
    // An unqualified column belongs to the one source that has it.
    EXPECT_TRUE(document.IsColumnChecked(*First(), 0, QStringLiteral("name")));
    EXPECT_FALSE(document.IsColumnChecked(*First(), 1, QStringLiteral("k")));
    document.SetColumnChecked(First(), 1, QStringLiteral("k"), true);
    EXPECT_TRUE(builder.SQL().startsWith(QStringLiteral("SELECT name, [aux].[t3].[k]\n")));
    document.SetColumnChecked(First(), 0, QStringLiteral("name"), false);
    EXPECT_TRUE(builder.SQL().startsWith(QStringLiteral("SELECT [aux].[t3].[k]\n")));
    EXPECT_EQ(Run(builder.SQL()).first(), "k");
    // Removing a box removes its items and its links; the next source starts FROM.
    document.RemoveSource(First(), 0);
    // Removing "my t" takes its item and the ON condition that referred to it, so aux.t3 is left
    // as the only FROM source.
    EXPECT_EQ(builder.SQL(), "SELECT [aux].[t3].[k]\nFROM [aux].[t3]");
}

// Moving item 1 to index 0 rewrites ORDER BY 2 as 1, because that term is bound by position to
// name. The term n is bound by alias, so renaming the alias to label rewrites it too. Later edits
// address the item by its Id, not its index.
TEST_F(QBDocument, GridEditsKeepTermsOnTheirItems) {
    builder.SetSQL(QStringLiteral("select grp, name n from \"my t\" order by 2, n"));
    document.MoveItem(First(), 1, 0);
    EXPECT_EQ(builder.SQL(), "SELECT name AS [n], grp\nFROM [my t]\nORDER BY 1, [n]");
    const int nameId = First()->Items[0].Id;
    document.SetItemAlias(First(), nameId, QStringLiteral("label"));
    EXPECT_EQ(builder.SQL(), "SELECT name AS [label], grp\nFROM [my t]\nORDER BY 1, [label]");
    // A comma-separated list is not one expression, so it is refused with EQBUnsupported.
    EXPECT_THROW(document.SetItemExpression(First(), nameId, QStringLiteral("a, b")),
                 EQBUnsupported);
    // Removing the item also removes both ORDER BY terms bound to it, so the clause disappears.
    document.RemoveItem(First(), nameId);
    EXPECT_EQ(builder.SQL(), "SELECT grp\nFROM [my t]");
}

// grp is the grouped item and count(*) the aggregate. grp's criterion is written in WHERE and
// count(*)'s in HAVING. ORDER BY follows the order of the SetItemSort calls: count(*) was set
// first, so it comes first.
TEST_F(QBDocument, SortingGroupingAndCriteria) {
    builder.SetSQL(QStringLiteral("select grp, count(*) from \"my t\""));
    const int grp = First()->Items[0].Id, count = First()->Items[1].Id;
    document.SetItemGrouped(First(), grp, true);
    document.SetItemCriteria(First(), grp, QStringLiteral("between 1 and 2"));
    document.SetItemCriteria(First(), count, QStringLiteral("> 1"));
    document.SetItemSort(First(), count, TQBSortDirection::Descending);
    document.SetItemSort(First(), grp, TQBSortDirection::Ascending);
    EXPECT_EQ(builder.SQL(), "SELECT grp, count(*)\nFROM [my t]\nWHERE grp between 1 and 2\n"
                             "GROUP BY grp\nHAVING count(*) > 1\nORDER BY count(*) DESC, grp ASC");
    int order = 0;
    // ItemSort returns the direction and writes the 1-based place in ORDER BY to order. grp was
    // sorted second, so order is 2.
    EXPECT_EQ(document.ItemSort(First(), grp, &order), TQBSortDirection::Ascending);
    EXPECT_EQ(order, 2);
    // Giving grp place 1 moves it ahead of count(*) in ORDER BY.
    document.SetItemSortOrder(First(), grp, 1);
    EXPECT_TRUE(builder.SQL().endsWith(QStringLiteral("ORDER BY grp ASC, count(*) DESC")));
    EXPECT_EQ(document.ItemCriteria(*First(), count), "> 1");
    // A criterion with a stray trailing token is refused. An empty criterion removes the term, and
    // the WHERE clause goes with it.
    EXPECT_THROW(document.SetItemCriteria(First(), grp, QStringLiteral("= 1 x")), EQBUnsupported);
    document.SetItemCriteria(First(), grp, QString());
    EXPECT_FALSE(builder.SQL().contains(QStringLiteral("WHERE")));
    EXPECT_EQ(Run(builder.SQL()), (QStringList{"grp|count(*)", "1|2", "2|2"}));
}

// Positions are set in two places: in the outer part on source 1 (tt), and in the derived table's
// inner part on source 1 (t2).
TEST_F(QBDocument, LayoutKeepsBoxPositions) {
    builder.SetSQL(QStringLiteral("select s.n from (select name as n from \"my t\" join t2 on "
                                  "t2.tid = \"my t\".id) as s, tt"));
    TQBPart* part = First();
    document.MoveSource(part, 1, QPointF(300, 140));
    document.MoveSource(&part->Sources[0].Derived->First(), 1, QPointF(-15, 60));
    const QString layout = document.Layout();
    // The statement plus a comment of digits only.
    EXPECT_TRUE(layout.startsWith(builder.SQL()));
    EXPECT_TRUE(layout.endsWith(QStringLiteral("*/")));
    EXPECT_TRUE(db.IsValidSQL(layout));

    // A round trip through SetSQL must restore both positions and reproduce the layout text
    // exactly.
    document.Clear();
    document.SetSQL(layout);
    EXPECT_EQ(document.Layout(), layout);
    part = First();
    EXPECT_EQ(part->Sources[1].Position, QPointF(300, 140));
    EXPECT_EQ(part->Sources[0].Derived->First().Sources[1].Position, QPointF(-15, 60));

    // Without the comment every box gets a place of its own.
    document.SetSQL(builder.SQL());
    // Read without the layout comment, each source still gets a position, and no two share one.
    EXPECT_TRUE(First()->Sources[0].Position);
    EXPECT_NE(First()->Sources[0].Position, First()->Sources[1].Position);
    // Rearrange lays out afresh without touching the statement.
    const QString sql = builder.SQL();
    document.MoveSource(First(), 0, QPointF(999, 999));
    // Rearrange replaces the hand-set position but leaves the statement text unchanged.
    document.Rearrange();
    EXPECT_NE(First()->Sources[0].Position, QPointF(999, 999));
    EXPECT_EQ(builder.SQL(), sql);
}

// The layout is captured while "[x]" still exists; the table is then dropped.
TEST_F(QBDocument, ATableGoneIsABoxMarkedMissing) {
    builder.SetSQL(QStringLiteral("select * from t2 join \"[x]\" on \"[x]\".c = t2.id"));
    const QString layout = document.Layout();
    db.Execute(QStringLiteral("drop table \"[x]\""));
    document.Clear();
    // As SQL the text no longer compiles; as a layout it is taken.
    EXPECT_ANY_THROW(document.SetSQL(layout));
    // SetLayout accepts the same text that SetSQL refused. It keeps the box for "[x]", marks only
    // that box missing, and writes the layout back unchanged.
    document.SetLayout(layout);
    ASSERT_EQ(First()->Sources.size(), 2u);
    EXPECT_FALSE(document.IsMissing(First()->Sources[0]));
    EXPECT_TRUE(document.IsMissing(First()->Sources[1]));
    EXPECT_EQ(document.Layout(), layout);
}

// A second part is joined to the query with UNION ALL, and checking x in it selects [t2].[x].
TEST_F(QBDocument, UnionPartsAndDerivedTables) {
    builder.SetSQL(QStringLiteral("select name from \"my t\""));
    document.AddUnionPart(&document.Query(), TQBCompoundOperator::UnionAll);
    TQBPart* second = document.Query().Parts[1].get();
    document.AddSource(second, TObjectName(QStringLiteral("t2")));
    document.SetColumnChecked(second, 0, QStringLiteral("x"), true);
    // AddDerivedTable returns the new source's index in the first part. The inner part belongs to
    // a query of its own, and QueryOf maps that part back to it.
    const int derived = document.AddDerivedTable(First());
    TQBPart* inner = &First()->Sources[derived].Derived->First();
    EXPECT_EQ(document.QueryOf(inner), First()->Sources[derived].Derived.get());
    document.AddSource(inner, TObjectName(QStringLiteral("tt")));
    // A derived table with no checked columns is written as SELECT * and gets the alias q1.
    EXPECT_EQ(builder.SQL(),
              "SELECT name\nFROM [my t],\n  (\n    SELECT *\n    FROM [tt]\n  ) AS [q1]\n"
              "UNION ALL\nSELECT [t2].[x]\nFROM [t2]");
    // The derived source's columns are those of its inner query, here tt's single column k.
    EXPECT_EQ(document.ColumnsOf(First()->Sources[derived]), QStringList{"k"});
    EXPECT_GT(Run(builder.SQL()).size(), 1);
}

} // namespace
