// The CSV writer for bench/run.sh, over a table as the Data page opens it.
//   csv DB TABLE OUT   writes every row of TABLE in DB to OUT (UTF-8, comma, header line)
#include "exchange/UExportToCSV.h"
#include "platform/db/Exceptions.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 || args[1] != QLatin1String("csv")) {
        std::fprintf(stderr, "usage: bench_csv_export csv DB TABLE OUT\n");
        return 2;
    }
    try {
        if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
            throw Exception(QStringLiteral("The built-in engine did not load."));
        TQNSQLiteDatabase db;
        db.SetFileName(args[2]);
        db.Open();
        std::unique_ptr<TDataSet> table = db.OpenTable(args[3]);
        table->Open();
        TCSVExporter csv;
        csv.SetDataSet(table.get());
        csv.SetEncoding(TTextEncoding::Utf8());
        csv.Export(args[4]);
        table->Close();
        db.Close();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
