// The table editor on a host of its own (a plain engine handle), without a connection object:
// the keys it finds for a result and the statements it sends to write rows back.
#include "SQLiteHostSupport.h"
#include "SQLiteTestSupport.h"

#include "quenta/sqlite/QNSQLiteRowLoader.h"
#include "quenta/sqlite/QNSQLiteSchemaReader.h"
#include "quenta/sqlite/QNSQLiteTableEditor.h"

#include <gtest/gtest.h>

namespace {

using testsupport::SQLiteFile;
using testsupport::TempDir;

class TableEditor : public ::testing::Test {
protected:
    void TearDown() override {
        ds.Close();
        cursor.Finalize();
    }
    // Loads every row of a result, with the table and key the editor finds for it.
    void load(const QString& sql) {
        host.InternalPrepare(sql, cursor.Stmt);
        ds.OpenOn(cursor.Stmt, host.TypeMappings());
        QString key;
        editor.GetKeyInfo(sql, table, key, &ds);
        ds.SetKeyFieldNames(key);
        ds.SetOriginKeyFieldNames(key);
        loader.LoadRecords(&ds, sql, cursor, 0, 1000);
        cursor.Finalize(); // no read lock left for the other connection's changes
        ds.First();
        host.Events.clear();
    }
    // The statements the editor ran on the host.
    QStringList ran() const {
        return host.Events.filter("start: ").replaceInStrings("start: ", "");
    }
    QString fileValue(const QString& sql) { return SQLiteFile(path).scalar(sql); }

    LinkedEngine engine;
    TempDir dir;
    QString path = dir.file("edit.db");
    TestConnectionHost host{path};
    TQNSQLiteSchemaReader schema{host};
    TQNSQLiteRowLoader loader{host};
    TQNSQLiteTableEditor editor{host, schema};
    TSQLiteRowCursor cursor;
    SQLiteResultDataSet ds;
    QString table;
};

TEST_F(TableEditor, KeysOfTheTablesAResultComesFrom) {
    host.Exec("create table t(id integer primary key, a); "
              "create table u(x, y, z, primary key (x, y)); "
              "create table nr(k primary key, v) without rowid;");
    struct Case {
        const char* sql;
        const char* table;
        const char* key;
    };
    const Case cases[] = {
        {"select * from t", "t", "[id]"},    {"select a from t", "t", ""},
        {"select * from u", "u", "[x];[y]"}, {"select x, z from u", "u", ""},
        {"select * from nr", "nr", ""},      {"select * from t, u", "", ""},
    };
    for (const Case& c : cases) {
        QString table = "unchanged", key = "unchanged";
        editor.GetKeyInfo(c.sql, table, key, nullptr);
        EXPECT_EQ(table, QLatin1String(c.table)) << c.sql;
        EXPECT_EQ(key, QLatin1String(c.key)) << c.sql;
    }
}

// An update sends only the modified fields and finds the row by the key's old values; an
// update or delete that finds no row is reported instead of being lost.
TEST_F(TableEditor, UpdatesByTheKeyAndReportsARowThatIsGone) {
    host.Exec("create table u(x, y, v, w, primary key (x, y)); "
              "insert into u values (1, 1, 'a', 'keep'), (1, 2, 'b', 'keep');");
    load("select * from u");
    ASSERT_EQ(ds.KeyFieldNames(), "[x];[y]");
    EXPECT_EQ(TQNSQLiteTableEditor::GetKeyWhereClause(&ds), "where [x] = ? and [y] = ?");
    ds.Next();
    ds.Edit();
    ds.FieldByName("v")->SetAsString("B");
    editor.PerformUpdate(&ds, table);
    ds.Cancel();
    EXPECT_EQ(ran(), QStringList({"update [u] set [v] = ? where [x] = ? and [y] = ?"}));
    EXPECT_EQ(fileValue("select group_concat(v || w) from u"), "akeep,Bkeep");

    SQLiteFile(path).exec("delete from u where y = 1");
    ds.First();
    ds.Edit();
    ds.FieldByName("v")->SetAsString("lost?");
    try {
        editor.PerformUpdate(&ds, table);
        ADD_FAILURE() << "no error";
    } catch (const ESQLiteException& e) {
        EXPECT_EQ(e.message(), "Record not found: it was changed or deleted since it was read; "
                               "nothing was updated");
    }
    ds.Cancel();
    EXPECT_THROW(editor.PerformDelete(&ds, table), ESQLiteException);
    ds.Next();
    editor.PerformDelete(&ds, table);
    EXPECT_EQ(fileValue("select count(*) from u"), "0");
}

// An inserted row is read back by its row id, with what defaults and triggers made of it.
TEST_F(TableEditor, InsertReadsTheStoredRowBack) {
    host.Exec("create table t(id integer primary key, a, d default 'dflt', n); "
              "create trigger tr after insert on t begin update t set n = new.a * 2 "
              "where id = new.id; end; insert into t(id, a) values (10, 0);");
    load("select * from t");
    ds.Append();
    ds.FieldByName("a")->SetAsLargeInt(21);
    EXPECT_TRUE(editor.PerformInsert(&ds, table, true));
    EXPECT_EQ(ran().first(), "insert into [t]([a]) values(?)") << "null fields left out";
    EXPECT_EQ(ds.FieldByName("id")->AsLargeInt(), 11);
    EXPECT_EQ(ds.FieldByName("d")->AsString(), "dflt");
    EXPECT_EQ(ds.FieldByName("n")->AsLargeInt(), 42);
    ds.Cancel();

    ds.Append();
    try {
        editor.InsertCurrentRecord(&ds, table, false);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Could not insert empty record");
    }
    ds.Cancel();
    EXPECT_EQ(fileValue("select count(*) from t"), "2");
}

} // namespace
