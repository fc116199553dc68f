// A table rebuild for bench/run.sh: the design of table t read from DB, one column added, and
// the table rebuilt with its rows, indexes and triggers, checks included. Times the rebuild.
//   table_rebuild DB
#include "BenchSupport.h"

#include "designers/UDMKestrane.h"
#include "designers/UDesignFill.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "workbench/UGlobalData.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <exception>

// Exit codes: 2 when an argument is missing or the SQLite library fails to load, 1 when any
// std::exception escapes the setup or the rebuild, and 0 otherwise.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2 || !SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB)) {
        std::fprintf(stderr, "usage: table_rebuild DB\n");
        return 2;
    }
    try {
        RegisterCoreFieldClasses();
        TGlobalDataScope globalData;
        TQNSQLiteDatabase database;
        database.SetFileName(QString::fromLocal8Bit(argv[1]));
        database.Open();
        database.Execute(QStringLiteral("pragma foreign_keys = off"));
        TQNSQLiteMetadata metadata;
        metadata.SetDatabase(&database);
        metadata.Refresh();
        TMetadataBaseItem* table = nullptr;
        // FindObject fills table. When t is missing, the throw reaches the catch below and the
        // program exits with 1.
        if (!metadata.FindObject(QStringLiteral("t"), table))
            throw std::runtime_error("no table t");
        // Both hooks answer the global data's questions for the current item and metadata with
        // this metadata and table t. They capture locals by reference, so they are cleared before
        // those locals go out of scope.
        GlobalData().OnGetCurrentItem = [&](TGlobalData*, TCurrentItem& item) {
            item.Metadata = &metadata;
            item.Item = table;
        };
        GlobalData().OnGetCurrentMetadata = [&](TGlobalData*, TQNMetadata*& current) {
            current = &metadata;
        };
        TdmKestrane dm;
        dm.Initialize();
        // The design tables of dm are filled from t as it exists. The column row appended and
        // posted next is the one change the rebuild then applies.
        FillTableDesign(dm, *dynamic_cast<TBaseTableInfo*>(table), database);
        dm.tblFields->Append();
        dm.tblFields->FieldByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("n"));
        dm.tblFields->FieldByName(QStringLiteral("DeclaredType"))
            ->SetAsString(QStringLiteral("TEXT"));
        dm.tblFields->FieldByName(QStringLiteral("Position"))->SetAsLargeInt(1000);
        dm.tblFields->Post();

        // Only RecreateTable is timed. Opening the database, reading the metadata and filling the
        // design happen before the timer starts.
        QElapsedTimer timer;
        timer.start();
        dm.RecreateTable(QStringLiteral("t"), false);
        bench::ReportElapsed(timer.nsecsElapsed());
        GlobalData().OnGetCurrentItem = nullptr;
        GlobalData().OnGetCurrentMetadata = nullptr;
        database.Close();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
