// An SQL script run as one batch, the way F5 runs an SQL tab's text, for bench/run.sh:
//   generate SQL      writes the script: a table, then 100,000 INSERTs of numbers, quoted
//                     texts with semicolons and blobs inside one transaction (about 10 MB)
//   run SQL DB [log]  reads the file as the SQL page loads it, opens DB, runs the text as
//                     one batch with the progress handler, the pump and the connection's
//                     hooks on, closes DB; prints the batch's own time (what F5 takes: the text is
//                     in the editor already) and the longest stretch without a pump to stderr, and
//                     hands the batch's time to $BENCH_ELAPSED_FILE when that is set. With
//                     "log" the SQL log is fed as the main window feeds it when logging is
//                     on, and the figure includes moving its entries into the log's table
//                     after the batch.
#include "../BenchSupport.h"
#include "app/FLog.h"
#include "app/areas/BatchRunner.h"
#include "platform/db/Exceptions.h"
#include "platform/text/Vmx_System_DetectEncoding.h"
#include "quenta/core/QNQuery.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/MonotonicClock.h"
#include "workbench/ScriptedPrompter.h"
#include "workbench/widgets/GuardedPump.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

void Generate(const QString& sqlFile) {
    QFile file(sqlFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Cannot write ") + sqlFile);
    QByteArray text = "CREATE TABLE items(id INTEGER PRIMARY KEY, qty INTEGER, price REAL, "
                      "name TEXT, note TEXT, data BLOB);\nBEGIN;\n";
    for (int i = 1; i <= 100000; ++i) {
        text += "INSERT INTO items VALUES (" + QByteArray::number(i) + ", " +
                QByteArray::number(i % 977) + ", " + QByteArray::number(i * 0.25, 'f', 2) +
                ", 'item; " + QByteArray::number(i) + "', 'it''s; a note', x'" +
                QByteArray::number(i, 16).rightJustified(8, '0') + "DEADBEEF');\n";
    }
    text += "COMMIT;\n";
    file.write(text);
}

// What the window would show goes nowhere; the pump is the window's guarded one (no timer
// ticks while the batch runs).
class HeadlessHost : public IBatchHost {
public:
    explicit HeadlessHost(TQNSQLiteDatabase& database) : FDatabase(database) {}
    TQNSQLiteDatabase* CurrentDatabase() override { return &FDatabase; }
    TQNQuery* ResultQuery() override { return &FQuery; }
    void SetStaticFields(TDataSet*) override {}
    void SetStatus(const QString& text) override { Status = text; }
    void SetRowsAffected(const QString& text) override { RowsAffected = text; }
    void SetEditableLabel(const QString&) override {}
    void SetQueryControlsEnabled(bool) override {}
    void SetBusyCursor(bool) override {}
    void SetCanAbort(bool) override {}
    void PumpStopButton() override {
        ProcessGuardedMessages(nullptr);
        Stretch = std::max(Stretch, FSincePump.restart());
    }
    void RefreshCurrentDatabase() override {}
    void DoAutoRefreshData() override {}
    void AsyncUpdateControls() override {}
    void AddSQLHistory(TQNSQLiteDatabase*, const QString&) override {}
    void ShowException(std::exception_ptr error) override { Error = error; }

    void Start() { FSincePump.start(); }
    void Finish() { Stretch = std::max(Stretch, FSincePump.elapsed()); }

    QString Status, RowsAffected;
    std::exception_ptr Error;
    qint64 Stretch = 0;

private:
    TQNSQLiteDatabase& FDatabase;
    TQNQuery FQuery;
    QElapsedTimer FSincePump;
};

void Run(const QString& sqlFile, const QString& dbFile, bool logging) {
    // As the SQL page loads a script into its editor, which holds it in UTF-8 and hands F5
    // those bytes.
    const QByteArray text = LoadTextUtf8(sqlFile);
    TQNSQLiteDatabase db;
    db.SetFileName(dbFile);
    db.SetAliasName(QStringLiteral("bench"));
    db.Open();
    // The log window only when the log is on: with it off, F5 never touches it.
    std::optional<TfrmLog> log;
    if (logging)
        log.emplace();
    HeadlessHost host(db);
    TScriptedPrompter prompter;
    TBatchRunner runner(host, prompter, SystemMonotonicClock());
    // The hooks the main window connects (log off: they record nothing).
    int prepared = 0, executed = 0;
    db.AfterPrepare = [&prepared](QObject*, const QString&, int) { ++prepared; };
    db.AfterExecute = [&executed](QObject*, const QString&) { ++executed; };
    db.OnProgress = [&runner](QObject* sender, bool& go) { runner.DatabaseProgress(sender, go); };
    if (logging) {
        db.AfterPrepare = [&prepared, &log](QObject* sender, const QString& sql, int errorCode) {
            ++prepared;
            if (errorCode != 0)
                log->Add(sender, sql, CurrentThreadId(), errorCode, -1);
        };
        db.OnProfile = [&log](QObject* sender, const QString& sql, quint64 time) {
            log->Add(sender, sql, CurrentThreadId(), -1, qint64(time / 1000000u));
        };
    }
    QElapsedTimer batch;
    batch.start();
    host.Start();
    runner.ExecuteSQL(text);
    host.Finish();
    if (log)
        log->Flush();
    const qint64 nanoseconds = batch.nsecsElapsed();
    db.Close();
    if (host.Error)
        std::rethrow_exception(host.Error);
    std::fprintf(stderr,
                 "%s; %s; %d statements; %lld logged; batch as F5 runs it: %.1f ms; longest "
                 "stretch without a pump: %lld ms\n",
                 qPrintable(host.Status), qPrintable(host.RowsAffected), executed,
                 static_cast<long long>(log ? log->FLastID : 0), double(nanoseconds) / 1e6,
                 static_cast<long long>(host.Stretch));
    bench::WriteElapsedFile(nanoseconds);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args[1] == QLatin1String("generate")) {
            Generate(args[2]);
            return 0;
        }
        const bool logging = args.size() == 5 && args[4] == QLatin1String("log");
        if ((args.size() == 4 || logging) && args[1] == QLatin1String("run")) {
            if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
                throw Exception(QStringLiteral("No SQLite engine"));
            Run(args[2], args[3], logging);
            // The span ends with the closed database. Qt's teardown would go on to load the
            // whole font configuration only to free it (its font database asks fontconfig
            // for the current configuration, which a process that drew no text never
            // loaded): work no F5 does, so the process ends here.
            std::fflush(nullptr);
            std::_Exit(0);
        }
        std::fprintf(stderr, "usage: bench_batch_script generate SQL | run SQL DB [log]\n");
        return 2;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
}
