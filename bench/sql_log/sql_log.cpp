// Statements run one by one on a connection, with the SQL log fed as the main window feeds it
// or without it: "on|off FILE COUNT" creates FILE with table t and runs COUNT single-row
// INSERTs inside one transaction. The elapsed nanoseconds go to $BENCH_ELAPSED_FILE.

#include "../BenchSupport.h"
#include "app/FLog.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <QApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool logging = argc == 4 && std::strcmp(argv[1], "on") == 0;
    if (argc != 4 || (!logging && std::strcmp(argv[1], "off") != 0)) {
        std::fprintf(stderr, "usage: bench_sql_log on|off FILE COUNT\n");
        return 2;
    }
    if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
        return 1;
    const QString fileName = QString::fromLocal8Bit(argv[2]);
    const int count = QByteArray(argv[3]).toInt();
    QFile::remove(fileName);
    QFile(fileName).open(QIODevice::WriteOnly);

    TfrmLog log;
    TQNSQLiteDatabase database;
    database.SetFileName(fileName);
    database.SetAliasName(QStringLiteral("bench"));
    database.Open();
    database.Execute(QStringLiteral("create table t(id integer primary key, note text)"));
    if (logging) {
        database.AfterPrepare = [&log](QObject* sender, const QString& sql, int errorCode) {
            if (errorCode != 0)
                log.Add(sender, sql, CurrentThreadId(), errorCode, -1);
        };
        database.OnProfile = [&log](QObject* sender, const QString& sql, quint64 time) {
            log.Add(sender, sql, CurrentThreadId(), -1, qint64(time / 1000000u));
        };
    }

    const auto start = std::chrono::steady_clock::now();
    database.Execute(QStringLiteral("begin"));
    for (int i = 1; i <= count; ++i)
        database.Execute(
            QStringLiteral("insert into t values (%1, 'row %1 of the script')").arg(i));
    database.Execute(QStringLiteral("commit"));
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - start)
                             .count();
    bench::WriteElapsedFile(qint64(elapsed));
    std::printf("%d rows logged\n", logging ? int(log.FLastID) : 0);
    return 0;
}
