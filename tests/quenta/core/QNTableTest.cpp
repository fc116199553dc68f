/*
 * Tests the table dataset, which builds its select from a table name: the rowid comes first as the
 * key, and the order comes from the index fields, an index name or the primary key. The fixture
 * gives m a primary key on id and an index on name, with rows Smith, O'Brien and a row with no
 * name, and gives d one row that links to Smith. MasterDetail adds a query over m as master
 * through a data source, and checks that the detail where clause binds the master value as a
 * parameter, joins any server filter, and follows the master as it moves. Other tests cover limits
 * and offsets, index fields and names, emptying, dropping and creating tables, inserting, and
 * tables opened by the database.
 */
#include "quenta/core/QNTable.h"

#include "fakedriver/FakeDatabase.h"
#include "platform/db/DataSource.h"
#include "quenta/core/QNQuery.h"
#include "quenta/sql/QNQuoteTools.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Master m (id, name) with a primary key and an index on name; detail d (id, m_name).
struct TableTest : ::testing::Test {
    TableTest() {
        SetQuotes(QStringLiteral("[]"));
        db.TypeMappings.AddTypeMapping("INTEGER", ftLargeint);
        db.TypeMappings.AddTypeMapping("VARCHAR", ftWideString);
        db.AddTable("m", {TFakeDatabase::Field("id", "INTEGER"),
                          TFakeDatabase::Field("name", "VARCHAR(20)")});
        db.AddIndex("m", "pk_m", TIndexOption::Primary, {"id"});
        db.AddIndex("m", "ix_name", {}, {"name"});
        db.AddTable("d", {TFakeDatabase::Field("id", "INTEGER"),
                          TFakeDatabase::Field("m_name", "VARCHAR(20)")});
        db.AddRow("m", {{"id", Variant(qint64(1))}, {"name", Variant(QString("Smith"))}});
        db.AddRow("m", {{"id", Variant(qint64(2))}, {"name", Variant(QString("O'Brien"))}});
        // Row 3 has no name; the master-detail tests use it to bind a null master value.
        db.AddRow("m", {{"id", Variant(qint64(3))}});
        db.AddRow("d", {{"id", Variant(qint64(10))}, {"m_name", Variant(QString("Smith"))}});
        db.Open();
        table.SetDatabase(&db);
    }
    TFakeDatabase db;
    TQNTable table;
};

TEST_F(TableTest, SelectOrderedByThePrimaryKeyWithTheRowIDFirst) {
    table.SetTableName("m");
    table.Open();
    // With no index set and the default index on, the select is ordered by the primary key field
    // id.
    EXPECT_EQ(table.SQLStr(), "select rowid as rowid, * from [m] order by [id]");
    EXPECT_EQ(table.PrimaryIndexFields(), "id");
    EXPECT_EQ(table.KeyFieldNames(), "rowid");
    EXPECT_TRUE(table.CanModify());
    ASSERT_EQ(table.Fields()[0]->FieldName(), "rowid");
    EXPECT_FALSE(table.Fields()[0]->Visible());
    EXPECT_TRUE(table.Exists());
}

TEST_F(TableTest, ShownRowIDIsAReadOnlyInteger) {
    table.SetTableName("m");
    table.SetHideRowID(false);
    table.Open();
    TField* rowID = table.FieldByName("rowid");
    EXPECT_TRUE(rowID->Visible());
    // Once shown, the rowid is still read-only, so it cannot be used to change a row's identity.
    EXPECT_TRUE(rowID->ReadOnly());
    EXPECT_EQ(rowID->DataType(), ftLargeint);
    EXPECT_EQ(rowID->AsLargeInt(), 1);
}

struct OrderCase {
    const char* indexFieldNames;
    const char* descFields;
    const char* indexName;
    bool defaultIndex;
    const char* order;
};

TEST_F(TableTest, OrderClause) {
    table.SetTableName("m");
    const OrderCase cases[] = {
        {"name;id", "id", "", true, " order by [name], [id] DESC"},
        {"NAME", "name", "", true, " order by [NAME] DESC"},
        {"", "", "ix_name", true, " order by [name]"},
        {"", "", "", true, " order by [id]"},
        {"", "", "", false, ""},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.order);
        if (*c.indexName)
            table.SetIndexName(c.indexName);
        else
            table.SetIndexFieldNames(c.indexFieldNames);
        table.SetDescFields(c.descFields);
        table.SetDefaultIndex(c.defaultIndex);
        table.Initialize();
        EXPECT_EQ(table.SQLStr(), QString("select rowid as rowid, * from [m]") + c.order);
        EXPECT_EQ(table.IndexFieldNames(), QString(c.indexFieldNames));
        EXPECT_EQ(table.IndexName(), QString(c.indexName));
    }
    table.SetIndexName("no_such_index");
    // An index name the table does not have makes Initialize throw.
    EXPECT_THROW(table.Initialize(), EDatabaseError);
}

TEST_F(TableTest, LimitAndOffset) {
    table.SetTableName("m");
    table.SetDefaultIndex(false);
    table.SetLimit(10);
    table.SetOffset(20);
    // Offset comes first in the comma form of LIMIT: offset 20 and limit 10 give limit 20, 10.
    EXPECT_TRUE(table.GetInternalSQL(true).endsWith(" limit 20, 10 "));
    table.SetLimit(-1);
    table.SetOffset(5);
    // A limit of -1 with offset 5 keeps the clause so the offset applies, and SQLite reads -1 as
    // no limit.
    EXPECT_TRUE(table.GetInternalSQL(true).endsWith(" limit 5, -1 "));
    table.SetOffset(0);
    // With offset 0 and limit -1 the clause is left out.
    EXPECT_EQ(table.GetInternalSQL(true), "select rowid as rowid, * from [m]");
}

struct MasterDetail : TableTest {
    MasterDetail() {
        master.SetDatabase(&db);
        master.SQL().SetText("select * from m");
        source.SetDataSet(&master);
        table.SetTableName("d");
        table.SetIndexFieldNames("m_name");
        table.SetMasterSource(&source);
        // The detail field m_name from IndexFieldNames is paired with the master field name.
        table.SetMasterFields("name");
        master.Open();
    }
    QString Where() {
        table.Initialize();
        const QString sql = table.SQLStr();
        // The where part is cut from its start up to the order clause.
        const qsizetype at = sql.indexOf(" where ");
        const qsizetype order = sql.indexOf(" order by ");
        return at < 0 ? QString() : sql.mid(at, order - at);
    }
    QString LastBind() const {
        // Scans from the end, so the most recent bind entry is returned.
        for (qsizetype i = db.Log.size() - 1; i >= 0; --i)
            if (db.Log[i].startsWith("bind "))
                return db.Log[i];
        return {};
    }
    TQNQuery master;
    TDataSource source;
};

// The detail condition names a parameter; the master row's value is bound, never pasted.
TEST_F(MasterDetail, WhereClauseBindsTheMasterRow) {
    // IS instead of = lets the condition also match when the bound master value is null.
    const QString where = " where ([m_name] is :kestrane_master_1)";
    EXPECT_EQ(Where(), where);
    table.Open();
    EXPECT_TRUE(LastBind().endsWith("(:kestrane_master_1=Smith)")) << LastBind().toStdString();
    master.Next();
    // The quote in O'Brien reaches the bind unchanged, since the value is never written into the
    // SQL text.
    EXPECT_TRUE(LastBind().endsWith("(:kestrane_master_1=O'Brien)")) << LastBind().toStdString();
    master.Next();
    EXPECT_TRUE(master.FieldByName("name")->IsNull());
    // On the nameless third master row, the bind shows an empty value.
    EXPECT_TRUE(LastBind().endsWith("(:kestrane_master_1=)")) << db.Log.join("\n").toStdString();
}

TEST_F(MasterDetail, ServerFilterJoinsTheMasterCondition) {
    table.SetFilter("id > 5");
    table.SetFiltered(true);
    // The master condition and the filter are each put in parentheses and joined with and.
    EXPECT_EQ(Where(), " where ([m_name] is :kestrane_master_1) and (id > 5)");
    master.Close();
    // With the master closed, only the filter remains in the where clause.
    EXPECT_EQ(Where(), " where id > 5");
}

TEST_F(MasterDetail, DetailFollowsTheMasterAndNewRowsTakeItsValue) {
    table.Open();
    EXPECT_EQ(table.FieldByName("id")->AsInteger(), 10);
    master.Next();
    EXPECT_TRUE(table.Active());
    // The new master value is bound, so the SQL text is the same and does not contain O'Brien.
    EXPECT_FALSE(table.SQLStr().contains("O'Brien"));
    table.Append();
    // A new detail row is filled with the current master value of the linked field.
    EXPECT_EQ(table.FieldByName("m_name")->AsString(), "O'Brien");
    table.Cancel();
    std::vector<TField*> masters, details;
    table.GetDetailLinkFields(masters, details);
    ASSERT_EQ(masters.size(), 1u);
    EXPECT_EQ(masters[0]->FieldName(), "name");
}

TEST_F(MasterDetail, CircularReference) {
    TDataSource own;
    own.SetDataSet(&table);
    try {
        // table would become its own master; the call throws and the previous master source is
        // kept.
        table.SetMasterSource(&own);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "Circular reference");
    }
    EXPECT_EQ(table.MasterSource(), &source);
}

TEST_F(TableTest, IndexFields) {
    table.SetTableName("m");
    table.SetIndexFieldNames("name;id");
    table.Open();
    // name;id gives two index fields; index 1 is id.
    EXPECT_EQ(table.IndexFieldCount(), 2);
    EXPECT_EQ(table.GetIndexField(1)->FieldName(), "id");
    try {
        // Index 2 is past the last of the two fields, so the call throws.
        table.GetIndexField(2);
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.message(), "Index field missing");
    }
    QStringList names;
    table.GetIndexNames(names);
    // The index names come back in the order they were added to the fixture.
    EXPECT_EQ(names, (QStringList{"pk_m", "ix_name"}));
}

TEST_F(TableTest, EmptyTableKeepsAnOpenTableOpen) {
    table.SetTableName("m");
    table.Open();
    db.Log.clear();
    table.EmptyTable();
    EXPECT_TRUE(db.Log.contains("execute delete from [m]"));
    // Emptying deletes every row but keeps the table open, and it is now empty.
    EXPECT_TRUE(table.Active());
    EXPECT_TRUE(table.IsEmpty());
}

TEST_F(TableTest, CreateAndDropRequireAClosedTable) {
    table.SetTableName("m");
    table.Open();
    EXPECT_THROW(table.DeleteTable(), EDatabaseError);
    EXPECT_THROW(table.CreateTable(), EDatabaseError);
    // Renaming an open table is also refused.
    EXPECT_THROW(table.SetTableName("d"), EDatabaseError);
    table.Close();
    db.Log.clear();
    table.DeleteTable();
    EXPECT_EQ(db.Log,
              (QStringList{"prepare drop table [m]", "execute drop table [m]", "free handle"}));
}

TEST_F(TableTest, CreateTableFromFieldAndIndexDefs) {
    table.SetTableName("n");
    // The fourth argument true makes id required, which the statement must write as NOT NULL.
    table.FieldDefs().Add("id", ftLargeint, 0, true);
    table.FieldDefs().Add("title", ftWideString, 30);
    table.IndexDefs().Add("ix_title", "title", {});
    // The case-insensitive field must appear as COLLATE NOCASE and the descending field as DESC in
    // the created index.
    table.IndexDefs()[0]->SetCaseInsFields("title");
    table.IndexDefs()[0]->SetDescFields("title");
    db.Log.clear();
    try {
        table.CreateTable();
    } catch (const std::exception&) {
        // The fake has no table n to describe afterwards; the statement is what counts.
    }
    const QString created = db.Log.filter("execute CREATE").join("\n");
    EXPECT_TRUE(created.contains("[id]")) << created.toStdString();
    EXPECT_TRUE(created.contains("NOT NULL", Qt::CaseInsensitive)) << created.toStdString();
    EXPECT_TRUE(created.contains("COLLATE NOCASE", Qt::CaseInsensitive)) << created.toStdString();
    EXPECT_TRUE(created.contains("DESC")) << created.toStdString();
}

TEST_F(TableTest, InsertThenCursorOnTheNewRow) {
    table.SetTableName("m");
    table.Open();
    table.Append();
    table.FieldByName("id")->SetAsInteger(4);
    table.FieldByName("name")->SetAsString("new");
    table.Post();
    EXPECT_EQ(table.FieldByName("name")->AsString(), "new");
    // The new row gets rowid 4, after the three fixture rows, and the cursor stays on it.
    EXPECT_EQ(table.FieldByName("rowid")->AsLargeInt(), 4);
    EXPECT_EQ(table.RecordCount(), 4);
}

TEST_F(TableTest, DatabaseOpensTablesUnopened) {
    std::unique_ptr<TDataSet> made = db.OpenTable("m");
    auto* madeTable = dynamic_cast<TQNTable*>(made.get());
    ASSERT_NE(madeTable, nullptr);
    EXPECT_EQ(madeTable->TableName(), "m");
    EXPECT_FALSE(made->Active());
    made->Open();
    EXPECT_EQ(made->FieldByName("name")->AsString(), "Smith");
    // A table with no name is reported as not existing.
    EXPECT_FALSE(TQNTable().Exists());
}

} // namespace
