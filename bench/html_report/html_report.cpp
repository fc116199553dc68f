// The HTML report for bench/run.sh, over a table as the Data page opens it.
//   report DB TABLE OUT   writes the report of every row of TABLE in DB to OUT on one page
#include "exchange/widgets/UGenHTML.h"
#include "platform/db/DataSet.h"
#include "platform/db/DisabledControls.h"
#include "platform/db/Exceptions.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 || args[1] != QLatin1String("report")) {
        std::fprintf(stderr, "usage: bench_html_report report DB TABLE OUT\n");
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
        {
            // As the report command runs it: the grid's controls held while the rows are walked.
            const TDisabledControls disabled(table.get());
            GenerateHTML(table.get(), args[4], QStringLiteral("Report Title"), 0, 0);
        }
        table->Close();
        db.Close();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
