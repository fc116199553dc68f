// The main window's selection refresh over a real database, timed in-process (the window's
// start-up and the first opening of the database are not timed):
//
//   bench_selection refresh-current FILE   creates a table, then times RefreshCurrentDatabase
//                                          (schema model and tree of the related databases,
//                                          the page refresh); the table is dropped afterwards
//   bench_selection refresh-all FILE N     times N page refreshes (RefreshAll) with the first
//                                          table of FILE selected
//
// The nanoseconds of the timed part go to the file named by $BENCH_ELAPSED_FILE (when set)
// and to standard output.
#include "../BenchSupport.h"
#include "app/FSCMain.h"
#include "app/USingleInstance.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/SelectionArea.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/MonotonicClock.h"
#include "workbench/ScriptedPrompter.h"
#include "workbench/SettingsStore.h"
#include "workbench/UGlobalData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

void report(qint64 nanoseconds) {
    std::printf("%lld\n", static_cast<long long>(nanoseconds));
    bench::WriteElapsedFile(nanoseconds);
}

int usage() {
    std::fprintf(stderr, "usage: bench_selection refresh-current FILE\n"
                         "       bench_selection refresh-all FILE N\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window's settings and folders stay out of the user's own.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    QApplication app(argc, argv);
    if (argc < 3)
        return usage();
    const bool current = std::strcmp(argv[1], "refresh-current") == 0;
    const bool all = std::strcmp(argv[1], "refresh-all") == 0 && argc == 4;
    if (!current && !all)
        return usage();
    const QString file = QString::fromLocal8Bit(argv[2]);
    if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
        return 1;
    RegisterCoreFieldClasses();

    TGlobalDataScope globalData;
    TIniSettingsStore store(home.filePath("settings.ini"));
    TScriptedPrompter prompter;
    TInstParams params;
    const TMainDependencies dependencies{store,  prompter, SystemMonotonicClock(),
                                         params, {},       TExecutableIni()};
    auto window = std::make_unique<TfrmSCMain>(dependencies);
    window->FormCreate();
    TQNSQLiteDatabase* database = window->DatabasesArea().OpenDatabase(file, "bench");
    TSelectionArea& selection = window->SelectionArea();
    QElapsedTimer timer;
    qint64 elapsed = 0;
    if (current) {
        database->Execute(QStringLiteral("create table bench_added(a integer, b text)"));
        timer.start();
        selection.RefreshCurrentDatabase(QString(), QString());
        elapsed = timer.nsecsElapsed();
        database->Execute(QStringLiteral("drop table bench_added"));
    } else {
        const int rounds = std::max(1, std::atoi(argv[3]));
        TQNDBTree* tree = window->tvDatabases();
        const QModelIndex root = tree->FindNodeByAliasName(QStringLiteral("bench"));
        tree->setCurrentIndex(tree->model()->index(0, 0, root));
        timer.start();
        for (int i = 0; i < rounds; ++i)
            selection.RefreshAll();
        elapsed = timer.nsecsElapsed();
    }
    report(elapsed);
    window->FormDestroy();
    window.reset();
    return 0;
}
