// Opening a database in the schema tree: the connection, the schema model and the tree with
// record counts shown, until the tree is laid out (the counts keep running in the background
// and are dropped when the program closes).
//
//   bench_dbtree FILE     prints the number of tree nodes
//
// The model here lists the tables and views of the schema table and reads nothing else about
// them, so the figure is the model's bookkeeping, the tree and the counts' hand-off.
#include "quenta/core/QNMetadata.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"

#include <QApplication>

#include <cstdio>

namespace {

class NameOnlyTable : public TBaseTableInfo {
public:
    using TBaseTableInfo::TBaseTableInfo;
    void RefreshSchema() override {}

protected:
    void GetFields(TFieldInfoList&) override {}
    void GetIndexes(TIndexInfoList&) override {}
    std::unique_ptr<TBaseIndexInfo> CreateIndexInfo(const QString&) override { return {}; }
};

class NameOnlyView : public TBaseViewInfo {
public:
    using TBaseViewInfo::TBaseViewInfo;
    void RefreshSchema() override {}

protected:
    void GetFields(TFieldInfoList&) override {}
};

class NameOnlyMetadata : public TQNMetadata {
public:
    void GetTableNames(QStringList& list, bool) override { list << names("table"); }
    void GetViewNames(QStringList& list) override { list << names("view"); }
    std::unique_ptr<TBaseTableInfo> CreateTableInfo(const QString& name) override {
        return std::make_unique<NameOnlyTable>(this, name);
    }
    std::unique_ptr<TBaseViewInfo> CreateViewInfo(const QString& name) override {
        return std::make_unique<NameOnlyView>(this, name);
    }

private:
    QStringList names(const char* type) {
        auto* db = static_cast<TQNSQLiteDatabase*>(Database());
        const TSQLite3Driver& drv = *SQLite3Driver;
        sqlite3_stmt* stmt = nullptr;
        QStringList list;
        drv.sqlite3_prepare_v2(db->Handle(),
                               "select name from sqlite_master where type = ?1 and name not like "
                               "'sqlite|_%' escape '|' order by name collate nocase",
                               -1, &stmt, nullptr);
        drv.sqlite3_bind_text(stmt, 1, type, -1, SQLITE_STATIC);
        while (drv.sqlite3_step(stmt) == SQLITE_ROW)
            list << QString::fromUtf8(
                reinterpret_cast<const char*>(drv.sqlite3_column_text(stmt, 0)));
        drv.sqlite3_finalize(stmt);
        return list;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_dbtree FILE\n");
        return 2;
    }
    if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
        return 1;
    int nodes = 0;
    {
        TQNSQLiteDatabase db;
        db.SetAliasName(QStringLiteral("bench"));
        db.SetFileName(QString::fromLocal8Bit(argv[1]));
        db.Open();
        NameOnlyMetadata metadata;
        metadata.SetDatabase(&db);
        metadata.Refresh();

        TQNDBTree tree;
        tree.SetShowRecordCounts(true);
        tree.resize(400, 800);
        tree.AddDatabase(&db, &metadata);
        tree.RefreshDatabase(db.AliasName());
        tree.show();
        QApplication::processEvents();
        const QModelIndex root = tree.FindNodeByAliasName(db.AliasName());
        nodes = 1 + tree.model()->rowCount(root);
        metadata.SetDatabase(nullptr);
    }
    std::printf("%d\n", nodes);
    return 0;
}
