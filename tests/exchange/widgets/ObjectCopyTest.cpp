// Tables and views copied between two open databases.

#include "exchange/widgets/ObjectCopy.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class ObjectCopy : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB));
        RegisterCoreFieldClasses();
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

    testsupport::TempDir temp;
    std::vector<std::unique_ptr<TQNSQLiteDatabase>> open;
};

TEST_F(ObjectCopy, CopyObjectsCarriesTablesWithRowsIndexesTriggersAndViews) {
    TQNSQLiteDatabase& source =
        Connect("a.db", "create table p(id integer primary key, n text);"
                        "create index pn on p(n);"
                        "create trigger pt after insert on p begin select 1; end;"
                        "create view pv as select n from p;"
                        "insert into p values(1, 'one'), (2, 'two');");
    TQNSQLiteDatabase& dest = Connect("b.db", "create table other(x);");
    TQNSQLiteMetadata metadata;
    metadata.SetDatabase(&source);
    metadata.Refresh();
    TBaseTableInfo* table = nullptr;
    TBaseViewInfo* view = nullptr;
    ASSERT_TRUE(metadata.FindTable("p", table));
    ASSERT_TRUE(metadata.FindView("pv", view));
    CopyObjects({table, view}, source, dest);
    EXPECT_EQ(Values(dest, "select n from pv order by n"), QStringList({"one", "two"}));
    EXPECT_EQ(Values(dest, "select name from sqlite_master where type in ('index', 'trigger') "
                           "order by name"),
              QStringList({"pn", "pt"}));
}

} // namespace
