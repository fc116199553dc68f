// Opening a database in the schema tree: the connection, the schema model and the tree with
// record counts shown, until the tree is laid out (the counts keep running in the background
// and are dropped when the program closes).
//
//   bench_dbtree FILE              prints the number of tree nodes
//   bench_dbtree --names-only FILE the same with a model that only lists the tables and views
//                                  (the tree and the model's bookkeeping without the schema
//                                  queries of each object)
#include "quenta/core/QNMetadata.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "quenta/sqlite/widgets/QNDBTree.h"

#include <QApplication>

#include <cstdio>
#include <cstring>
#include <memory>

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
    const bool namesOnly = argc == 3 && std::strcmp(argv[1], "--names-only") == 0;
    if (argc != 2 && !namesOnly) {
        std::fprintf(stderr, "usage: bench_dbtree [--names-only] FILE\n");
        return 2;
    }
    const char* file = argv[argc - 1];
    if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
        return 1;
    int nodes = 0;
    {
        TQNSQLiteDatabase db;
        db.SetAliasName(QStringLiteral("bench"));
        db.SetFileName(QString::fromLocal8Bit(file));
        db.Open();
        std::unique_ptr<TQNMetadata> model;
        if (namesOnly)
            model = std::make_unique<NameOnlyMetadata>();
        else
            model = std::make_unique<TQNSQLiteMetadata>();
        TQNMetadata& metadata = *model;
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
