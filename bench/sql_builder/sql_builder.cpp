// The SQL Builder page over a real database, timed in-process (the window's start-up and the
// opening of the database are not timed):
//
//   bench_sql_builder FILE N   times the page becoming ready for the database (metadata
//                              read, tree filled), then N refreshes of the same database as
//                              tree clicks ask for them
//
// The page's nanoseconds go to the file named by $BENCH_ELAPSED_FILE (when set); both figures
// and the number of metadata reads go to standard output.
#include "../BenchSupport.h"
#include "app/FSCMain.h"
#include "app/MainFrame.h"
#include "app/USingleInstance.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/QueryBuilderArea.h"
#include "app/areas/SelectionArea.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "querybuilder/widgets/QueryBuilder.h"
#include "workbench/MonotonicClock.h"
#include "workbench/ScriptedPrompter.h"
#include "workbench/SettingsStore.h"
#include "workbench/UGlobalData.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_sql_builder FILE N\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int clicks = std::max(1, std::atoi(argv[2]));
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
    window->DatabasesArea().OpenDatabase(file, QStringLiteral("bench"));
    window->tvDatabases()->SelectDatabase(QStringLiteral("bench"));
    window->SelectionArea().RefreshAll();
    TQueryBuilderArea& builder = window->QueryBuilder();

    QElapsedTimer timer;
    timer.start();
    // Showing the page refreshes the builder.
    window->Frame().ActivatePage(pgSQLBuilder);
    const qint64 page = timer.nsecsElapsed();
    const int reads = builder.MetadataReads();
    const int objects = builder.acQueryBuilder->MetadataTree()->Model()->rowCount() > 0
                            ? builder.acQueryBuilder->MetadataTree()->Model()->item(0)->rowCount()
                            : 0;
    timer.restart();
    for (int i = 0; i < clicks; ++i)
        builder.RefreshBuilder();
    const qint64 refreshes = timer.nsecsElapsed();

    std::printf("page ready: %lld ns, %d metadata read(s), %d group(s)\n",
                static_cast<long long>(page), reads, objects);
    std::printf("%d refreshes of the same database: %lld ns, %d metadata read(s) in all\n", clicks,
                static_cast<long long>(refreshes), builder.MetadataReads());
    bench::WriteElapsedFile(page);
    // Decided before the window goes: the builder is part of it.
    const bool readOnce = reads == 1 && builder.MetadataReads() == 1;
    window->FormDestroy();
    window.reset();
    return readOnce ? 0 : 1;
}
