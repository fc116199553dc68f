// The statements on a connection's schema objects, on real files: the tree's names, dropping
// tables children first, emptying and renaming inside savepoints, shadow tables.

#include "workbench/SchemaStatements.h"

#include "platform/db/Exceptions.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class SchemaStatements : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
    }
    TQNSQLiteDatabase& Connect(const QString& name, const QString& script) {
        const QString file = temp.file(name);
        testsupport::createDatabase(file, script);
        open.push_back(std::make_unique<TQNSQLiteDatabase>());
        TQNSQLiteDatabase& db = *open.back();
        db.SetFileName(file);
        db.Open();
        return db;
    }
    static QStringList Values(TQNSQLiteDatabase& db, const QString& sql) {
        return db.BoundValues(sql, {});
    }
    static QString Value(TQNSQLiteDatabase& db, const QString& sql) {
        return db.GetStringValue(sql);
    }

    testsupport::TempDir temp;
    std::vector<std::unique_ptr<TQNSQLiteDatabase>> open;
};

TEST(TreeItemNames, MainTablesGoByTheirRawNameOthersWithTheirDatabase) {
    EXPECT_EQ(TreeItemName(TObjectName(QStringLiteral("main"), QStringLiteral("orders"))),
              QStringLiteral("orders"));
    EXPECT_EQ(TreeItemName(TObjectName(QStringLiteral("MAIN"), QStringLiteral("orders.2019"))),
              TObjectName(QStringLiteral("orders.2019")).Text());
    EXPECT_EQ(TreeItemName(TObjectName(QStringLiteral("aux"), QStringLiteral("t"))),
              QStringLiteral("aux.t"));
}

struct TDropCase {
    const char* Name;
    const char* ChildKey; // the child's foreign key clause
    bool SelectChild;
    bool ChildFirst; // selection order
    bool ChildHasRows;
    bool Warns; // unselected child with rows named
};

class DropTables : public SchemaStatements, public ::testing::WithParamInterface<TDropCase> {};

TEST_P(DropTables, ChildrenGoFirstAndUnselectedChildrenAreNamed) {
    const TDropCase& c = GetParam();
    TQNSQLiteDatabase& db =
        Connect("fk.db", QStringLiteral("create table parent(id integer primary key);"
                                        "create table child(pid integer references parent(id) %1);"
                                        "insert into parent values(1);")
                             .arg(QLatin1String(c.ChildKey)));
    db.Execute("pragma foreign_keys = on");
    if (c.ChildHasRows)
        db.Execute("insert into child values(1)");
    QList<TObjectName> tables;
    tables << TObjectName("parent");
    if (c.SelectChild) {
        if (c.ChildFirst)
            tables.prepend(TObjectName("child"));
        else
            tables << TObjectName("child");
    }
    EXPECT_EQ(!ReferencingTablesWithRows(db, tables).isEmpty(), c.Warns);
    if (!c.SelectChild && c.ChildHasRows && QByteArray(c.ChildKey).contains("restrict")) {
        EXPECT_THROW(DropObjects(db, {}, tables), std::exception);
        EXPECT_EQ(Value(db, "select count(*) from parent"), "1");
        EXPECT_EQ(Value(db, "select count(*) from child"), "1");
        return;
    }
    DropObjects(db, {}, tables);
    EXPECT_EQ(Values(db, "select name from sqlite_master where name = 'parent'"), QStringList());
    EXPECT_EQ(Values(db, "select name from sqlite_master where name = 'child'").isEmpty(),
              c.SelectChild);
    EXPECT_FALSE(db.GetInTransaction());
}

INSTANTIATE_TEST_SUITE_P(
    ForeignKeysOn, DropTables,
    ::testing::Values(
        TDropCase{"ParentAloneCascade", "on delete cascade", false, false, true, true},
        TDropCase{"ParentAloneSetNull", "on delete set null", false, false, true, true},
        TDropCase{"ParentAloneRestrict", "on delete restrict", false, false, true, true},
        TDropCase{"ParentAloneEmptyChild", "on delete cascade", false, false, false, false},
        TDropCase{"ParentThenChild", "", true, false, true, false},
        TDropCase{"ChildThenParent", "", true, true, true, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SchemaStatements, ACycleDropsNothingAndViewsGoFirst) {
    TQNSQLiteDatabase& db =
        Connect("cycle.db", "create table a(id integer primary key, b references b(id));"
                            "create table b(id integer primary key, a references a(id));"
                            "create table c(x); create view v as select x from c;");
    EXPECT_THROW(
        try {
            DropObjects(db, {}, {TObjectName("a"), TObjectName("b")});
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), "Could not delete all the selected objects.");
            throw;
        },
        Exception);
    EXPECT_EQ(Value(db, "select count(*) from sqlite_master where name in ('a', 'b')"), "2");
    DropObjects(db, {TObjectName("v")}, {TObjectName("c")});
    EXPECT_EQ(Value(db, "select count(*) from sqlite_master where name in ('c', 'v')"), "0");
    EXPECT_THROW(DropObjects(db, {}, {}), Exception);
}

TEST_F(SchemaStatements, EmptyingAParentSelectedBeforeItsChildWorks) {
    TQNSQLiteDatabase& db =
        Connect("empty.db", "create table parent(id integer primary key);"
                            "create table child(pid integer references parent(id));"
                            "insert into parent values(1), (2); insert into child values(1);");
    db.Execute("pragma foreign_keys = on");
    EmptyTables(db, {TObjectName("parent"), TObjectName("child")});
    EXPECT_EQ(Value(db, "select (select count(*) from parent) + (select count(*) from child)"),
              "0");
    // A failure keeps every table as it was.
    db.Execute("insert into parent values(1); insert into child values(1);");
    db.Execute("create table locked(x); insert into locked values(1);"
               "create trigger no_delete before delete on locked begin "
               "select raise(abort, 'kept'); end;");
    EXPECT_THROW(EmptyTables(db, {TObjectName("child"), TObjectName("locked")}), std::exception);
    EXPECT_EQ(Value(db, "select count(*) from child"), "1");
    EXPECT_FALSE(db.GetInTransaction());
}

TEST_F(SchemaStatements, ACaseOnlyRenameGoesThroughAFreeIntermediateNameInOneSavepoint) {
    TQNSQLiteDatabase& db = Connect("rename.db", "create table Orders(x);"
                                                 "create table kestrane_temp_table_0(y);"
                                                 "insert into Orders values(1);");
    RenameTable(db, TObjectName("Orders"), "orders");
    EXPECT_EQ(Values(db, "select name from sqlite_master where type = 'table' order by name"),
              QStringList({"kestrane_temp_table_0", "orders"}));
    RenameTable(db, TObjectName("orders"), "Sales");
    EXPECT_EQ(Value(db, "select x from Sales"), "1");
    // A failing rename leaves the table under its name and no intermediate table behind.
    db.Execute("create view broken as select missing_col from Sales");
    EXPECT_THROW(RenameTable(db, TObjectName("Sales"), "SALES"), std::exception);
    EXPECT_EQ(Value(db, "select count(*) from sqlite_master where name = 'Sales'"), "1");
    EXPECT_EQ(Value(db, "select count(*) from sqlite_master where name = 'kestrane_temp_table_1'"),
              "0");
    EXPECT_FALSE(db.GetInTransaction());
}

TEST_F(SchemaStatements, ShadowTablesAreKnown) {
    TQNSQLiteDatabase& db = Connect("fts.db", "create virtual table ft using fts5(body);"
                                              "create table plain(x);");
    EXPECT_TRUE(IsShadowTableName(db, TObjectName("ft_content")));
    EXPECT_TRUE(IsShadowTableName(db, TObjectName("FT_DATA")));
    EXPECT_FALSE(IsShadowTableName(db, TObjectName("ft")));
    EXPECT_FALSE(IsShadowTableName(db, TObjectName("plain")));
}

} // namespace
