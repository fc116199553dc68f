// Hostile but legal names and values through the statements the core and the driver write:
// names the engine reports are raw names, quoted blanks belong to the name, a name is never
// a format string, and a master's value is bound as it is stored.

#include "SQLiteTestSupport.h"

#include "platform/db/DataSource.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "support/QtPrinters.h"

namespace {

class Names : public SQLiteConnectionTest {
protected:
    void SetUp() override {
        SQLiteConnectionTest::SetUp();
        SetQuotes(QStringLiteral("[]"));
    }
    QString fileValue(const QString& sql) {
        testsupport::SQLiteFile raw(file);
        return raw.scalar(sql);
    }
};

// Columns a and "[a]" are two columns: the rewrite that adds the hidden row id must not read
// "[a]" as the bracket-quoted a, and an edit of "[a]" must land in "[a]".
TEST_F(Names, ABracketedColumnNameIsItsOwnColumn) {
    open("create table t(a, \"[a]\", \"%1\"); insert into t values ('plain', 'bracketed', 'p1');");
    TQNSQLDataSet ds;
    ds.SetDatabase(&db);
    ds.SetSQLStr("select * from t");
    ds.Open();
    ASSERT_TRUE(ds.CanModify());
    EXPECT_EQ(ds.FieldByName("a")->AsString(), "plain");
    EXPECT_EQ(ds.FieldByName("[a]")->AsString(), "bracketed");
    EXPECT_EQ(ds.FieldByName("%1")->AsString(), "p1");
    ds.Edit();
    ds.FieldByName("[a]")->SetAsString("edited");
    ds.Post();
    EXPECT_EQ(fileValue("select a || ',' || \"[a]\" || ',' || \"%1\" from t"), "plain,edited,p1");
}

// A blob left out of the window is fetched from its own column of its own table.
TEST_F(Names, ABlobLeftOutIsFetchedFromABracketedColumnOfABracketedTable) {
    open("create table \"[t]\"(b blob, \"[b]\" blob); create table t(b blob, \"[b]\" blob); "
         "insert into \"[t]\" values (x'01', x'02' || zeroblob(200)); "
         "insert into t values (x'03', x'04' || zeroblob(200));");
    TQNSQLDataSet ds;
    ds.SetDatabase(&db);
    ds.SetCacheBlobs(false);
    ds.SetSQLStr("select * from \"[t]\"");
    ds.Open();
    TField* bracketed = ds.FieldByName("[b]");
    ASSERT_FALSE(ds.HasFullData(bracketed));
    ASSERT_TRUE(ds.RequestFullData(bracketed));
    EXPECT_EQ(bracketed->AsBytes(), QByteArray("\x02", 1) + QByteArray(200, '\0'));
}

// A column named "%1" once turned the refresh after an insert into another statement: the
// insert stayed pending and closing posted it a second time.
TEST_F(Names, APercentColumnInsertsOneRowAndReadsItBack) {
    open("create table t(id integer primary key, \"%1\" default 'x', \"%2%1\");");
    TQNSQLDataSet ds;
    ds.SetDatabase(&db);
    ds.SetSQLStr("select * from t");
    ds.Open();
    ds.Append();
    ds.FieldByName("%2%1")->SetAsString("v");
    ds.Post();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName("%1")->AsString(), "x"); // the default, read back
    ds.Close();
    EXPECT_EQ(fileValue("select count(*) from t"), "1");
}

// Quoted blanks are part of the name: "[ lead]" is the table " lead", not lead.
TEST_F(Names, QuotedBlanksBelongToTheName) {
    open("create table \" lead\"(x); create table lead(y); insert into lead values (1);");
    EXPECT_TRUE(db.TableExists("[ lead]"));
    TFieldRecordArray fields;
    db.GetFields("[ lead]", fields);
    ASSERT_EQ(fields.size(), 1);
    EXPECT_EQ(fields[0].FieldName, "x");
    EXPECT_TRUE(db.GetSelectSQL("[ lead]", {}).endsWith("from [ lead]"));
    db.DropTable("[ lead]");
    EXPECT_EQ(fileValue("select count(*) from sqlite_master where name = ' lead'"), "0");
    EXPECT_EQ(fileValue("select count(*) from lead"), "1");
}

// A table named like a qualified or quoted name is opened as itself.
TEST_F(Names, TablesNamedLikeQualifiedOrQuotedNames) {
    open("create table \"a.b\"(v); insert into \"a.b\" values ('dotted'); "
         "create table \"[x]\"(v); insert into \"[x]\" values ('bracketed'); "
         "create table x(v); insert into x values ('plain');");
    QStringList names;
    db.GetTableNames(names, false);
    for (const QString& name : names) {
        TQNTable table;
        table.SetDatabase(&db);
        table.SetTableName(name);
        table.Open();
        const QString raw = TObjectName::FromText(name).Name;
        const QString expected = raw == "a.b" ? "dotted" : raw == "[x]" ? "bracketed" : "plain";
        EXPECT_EQ(table.FieldByName("v")->AsString(), expected) << name.toStdString();
        table.Edit();
        table.FieldByName("v")->SetAsString(expected + "!");
        table.Post();
    }
    EXPECT_EQ(fileValue("select group_concat(v) from (select v from \"a.b\" union all "
                        "select v from \"[x]\" union all select v from x)"),
              "dotted!,bracketed!,plain!");
}

// A foreign key to a table whose name looks quoted finds that table.
TEST_F(Names, ReferencesToABracketedParentName) {
    open("create table \"[p]\"(id integer primary key); create table p(id integer primary key); "
         "create table c(pid references \"[p]\"(id));");
    TQNSQLiteMetadata metadata;
    metadata.SetDatabase(&db);
    metadata.Refresh();
    TBaseTableInfo* child = nullptr;
    ASSERT_TRUE(metadata.FindTable("c", child));
    ASSERT_EQ(child->References().size(), 1);
    EXPECT_EQ(child->References()[0]->GetName(), TObjectName("[p]").Text());
}

// The master's value is bound as it is stored: an integer key finds the integers of an
// untyped detail column, which a text literal would not match.
TEST_F(Names, TableFollowsAnIntegerMasterIntoAnUntypedDetailColumn) {
    open("create table owner(id integer primary key, label); "
         "create table item(owner_id, what); "
         "insert into owner values (1, 'one'), (2, 'two'); "
         "insert into item values (1, 'a'), (1, 'b'), (2, 'c'), ('1', 'text one')");
    TQNQuery master;
    master.SetDatabase(&db);
    master.SQL().SetText("select * from owner order by id");
    TDataSource source;
    source.SetDataSet(&master);
    TQNTable detail;
    detail.SetDatabase(&db);
    detail.SetTableName("item");
    detail.SetIndexFieldNames("owner_id;what");
    detail.SetMasterSource(&source);
    detail.SetMasterFields("id");
    master.Open();
    detail.Open();
    QStringList whats;
    for (detail.First(); !detail.Eof(); detail.Next())
        whats << detail.FieldByName("what")->AsString();
    EXPECT_EQ(whats, (QStringList{"a", "b"}));
    master.Next();
    EXPECT_EQ(detail.RecordCount(), 1);
    EXPECT_EQ(detail.FieldByName("what")->AsString(), "c");
}

} // namespace
