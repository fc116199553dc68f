// The repair of a database into a new file for bench/run.sh, as the repair dialog runs it
// (row ids kept, the log collected).
//   SRC DEST   repairs SRC into DEST, a new file
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteRepair.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: SRC DEST\n");
        return 2;
    }
    try {
        if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
            throw std::runtime_error("no engine");
        QStringList log;
        TSQLiteRepair repair;
        repair.PreserveRowID = true;
        repair.Callback = [&log](const QString& text) { log << text; };
        repair.SQLiteRepair(args[1], args[2], false, QString());
        if (log.isEmpty() || log.last() != QLatin1String("Repair successful!")) {
            std::fprintf(stderr, "%s\n", qPrintable(log.join(QLatin1Char('\n'))));
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
