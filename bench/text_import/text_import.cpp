// The text import for bench/run.sh: a CSV file with a header row into a new table, with the
// field types detected from the values, as the import dialog runs it.
//   import CSV DB            one import into table t of DB
//   memory SMALL LARGE DIR   imports SMALL, then LARGE, each into a new database in DIR, and
//                            fails when peak memory after LARGE exceeds the peak after SMALL
//                            by more than 16 MB; the time of the LARGE import is reported
// Modes that time a part of their work write its nanoseconds to $BENCH_ELAPSED_FILE.
#include "../BenchSupport.h"
#include "exchange/ImportTextFile.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>

#include <cstdio>

namespace {

using bench::PeakRSSKiB;
using bench::ReportElapsed;

// Imports the file into table t of a new database; the rows imported.
qint64 Import(const QString& csv, const QString& dbFile) {
    QFile::remove(dbFile);
    // An empty file is a new database to the engine.
    QFile empty(dbFile);
    if (!empty.open(QIODevice::WriteOnly))
        throw Exception(empty.errorString());
    empty.close();
    TQNSQLiteDatabase db;
    db.SetFileName(dbFile);
    db.Open();
    TTextImportOptions options;
    options.FileName = csv;
    options.Table = TObjectName(QStringLiteral("t"));
    options.NewTable = true;
    options.AutoDetect = true;
    options.FieldNamesOnFirstRow = true;
    TTextImportResult result;
    ImportTextFile(db, options, result);
    db.Close();
    return result.RowsImported;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4 || !SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB)) {
        std::fprintf(stderr, "usage: bench_text_import import CSV DB | memory SMALL LARGE DIR\n");
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    try {
        if (mode == QLatin1String("import")) {
            std::printf("%lld\n",
                        Import(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])));
        } else if (mode == QLatin1String("memory") && argc > 4) {
            const QDir dir(QString::fromLocal8Bit(argv[4]));
            Import(QString::fromLocal8Bit(argv[2]), dir.filePath(QStringLiteral("small.db")));
            const long small = PeakRSSKiB();
            QElapsedTimer timer;
            timer.start();
            const qint64 rows =
                Import(QString::fromLocal8Bit(argv[3]), dir.filePath(QStringLiteral("large.db")));
            ReportElapsed(timer.nsecsElapsed());
            const long growth = PeakRSSKiB() - small;
            std::fprintf(stderr,
                         "memory: peak RSS %ld KiB after the small file, %+ld KiB after %lld "
                         "rows\n",
                         small, growth, rows);
            QFile::remove(dir.filePath(QStringLiteral("small.db")));
            QFile::remove(dir.filePath(QStringLiteral("large.db")));
            if (growth > 16 * 1024)
                return 1;
        } else {
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
