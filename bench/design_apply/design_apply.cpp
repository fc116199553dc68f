// Applying a table design through the main window's Apply command, timed in-process:
//
//   bench_design_apply FILE [GAPS] [rename]
//                                    selects table t of FILE in the window's tree, reads its
//                                    design, adds a column and runs acApplyTableDesign (the
//                                    rebuild with its checks, savepoint, row counts, the
//                                    foreign-key switch and the refresh afterwards); with
//                                    "rename", renames column c3 to c3_renamed instead, which
//                                    the command hands to the engine's own column rename
//
// The window is shown and a probe widget in it asks for a repaint after every paint, so each
// turn of the apply's message pump paints it: the longest stretch between two paints (and from
// the start and to the end) is written to GAPS in milliseconds. The nanoseconds of the apply go
// to $BENCH_ELAPSED_FILE (when set) and to standard output. With $BENCH_STEPS set, every
// statement over 20 ms and every stretch over 50 ms is printed to standard error with the time
// it ended.
#include "../../tests/app/AreaStandIns.h"
#include "../BenchSupport.h"
#include "app/FSCMain.h"
#include "app/USingleInstance.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/DesignApplyArea.h"
#include "designers/UDMKestrane.h"
#include "designers/UDesignFill.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/core/QNTable.h"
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
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace {

// Paints, notes the time and asks to be painted again at the next chance.
class TRepaintProbe : public QWidget {
public:
    explicit TRepaintProbe(QWidget* parent) : QWidget(parent) { setFixedSize(4, 4); }
    QElapsedTimer* Clock = nullptr;
    qint64 Last = -1;
    qint64 LongestGap = 0;
    // Prints each stretch over 50 ms with the time it ended ($BENCH_STEPS).
    bool Trace = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (Clock && Clock->isValid()) {
            const qint64 now = Clock->elapsed();
            const qint64 gap = now - std::max<qint64>(Last, 0);
            if (Trace && gap > 50)
                std::fprintf(stderr, "%6lld ms  gap %lld ms\n", static_cast<long long>(now),
                             static_cast<long long>(gap));
            LongestGap = std::max(LongestGap, gap);
            Last = now;
        }
        update();
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_design_apply FILE [GAPS]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
        return 1;
    RegisterCoreFieldClasses();

    TGlobalDataScope globalData;
    // Errors are printed; the benchmark then fails.
    SetApplicationExceptionHandler([](std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    });
    TdmKestrane dm;
    SetDMKestrane(&dm);
    TIniSettingsStore store(home.filePath("settings.ini"));
    TScriptedPrompter prompter;
    TInstParams params;
    const TMainDependencies dependencies{store,  prompter, SystemMonotonicClock(),
                                         params, {},       TExecutableIni()};
    auto window = std::make_unique<TfrmSCMain>(dependencies);
    window->FormCreate();
    TDesignPageState page;
    page.TableName = QStringLiteral("t");
    TDesignStandIn design(*window, window->Links().Design);
    design.OnDesignPageState = [&page] { return page; };
    auto* probe = new TRepaintProbe(window->statusBar());
    window->statusBar()->addPermanentWidget(probe);
    window->show();
    // The window's first paint sets up the design tables.
    while (!dm.tblFields->Active())
        QApplication::processEvents();

    TQNSQLiteDatabase* database = window->DatabasesArea().OpenDatabase(file, "bench");
    if (!database || !window->tvDatabases()->SelectObject(QStringLiteral("bench"), "t"))
        return 1;
    // What the selection starts runs before the design is read.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    FillTableDesign(dm, *GlobalData().CurrentTableInfo(), *database);
    const bool rename = argc > 3 && QByteArray(argv[3]) == "rename";
    const QString column = rename ? QStringLiteral("c3_renamed") : QStringLiteral("n");
    if (rename) {
        // As the column dialog leaves a rename: the row's name, then its references.
        if (!dm.tblFields->Locate(QStringLiteral("Name"), Variant(QStringLiteral("c3")), {}))
            return 1;
        dm.tblFields->Edit();
        dm.tblFields->FieldByName(QStringLiteral("Name"))->SetAsString(column);
        dm.tblFields->Post();
        dm.RenameColumnReferences(QStringLiteral("c3"), column, QStringLiteral("t"));
    } else {
        dm.tblFields->Append();
        dm.tblFields->FieldByName(QStringLiteral("Name"))->SetAsString(column);
        dm.tblFields->FieldByName(QStringLiteral("DeclaredType"))
            ->SetAsString(QStringLiteral("TEXT"));
        dm.tblFields->FieldByName(QStringLiteral("Position"))->SetAsLargeInt(1000);
        dm.tblFields->Post();
    }
    dm.FTableDesignModified = true;
    dm.FFieldsModified = true;

    QElapsedTimer timer;
    // $BENCH_STEPS: every statement over 20 ms with the time it ended, beside the stretches
    // without a repaint.
    if (qEnvironmentVariableIsSet("BENCH_STEPS")) {
        probe->Trace = true;
        database->OnProfile = [&timer](QObject*, const QString& sql, quint64 time) {
            if (time > 20'000'000)
                std::fprintf(stderr, "%6lld ms  %4llu ms  %s\n",
                             static_cast<long long>(timer.elapsed()),
                             static_cast<unsigned long long>(time / 1'000'000),
                             sql.simplified().left(100).toUtf8().constData());
        };
    }
    probe->Clock = &timer;
    timer.start();
    window->DesignApply().acApplyTableDesignExecute();
    const qint64 elapsed = timer.nsecsElapsed();
    const qint64 lastGap = timer.elapsed() - std::max<qint64>(probe->Last, 0);
    if (probe->Trace && lastGap > 50)
        std::fprintf(stderr, "%6lld ms  gap %lld ms (to the end)\n",
                     static_cast<long long>(timer.elapsed()), static_cast<long long>(lastGap));
    probe->LongestGap = std::max(probe->LongestGap, lastGap);
    probe->Clock = nullptr;
    const bool applied =
        !dm.FTableDesignModified &&
        database->PragmaColumn(QStringLiteral("select name from pragma_table_info('t')"), 0)
            .contains(column);
    std::printf("%lld\n", static_cast<long long>(elapsed));
    if (applied)
        bench::WriteElapsedFile(elapsed);
    if (argc > 2 && argv[2][0] != '\0') {
        QFile gaps(QString::fromLocal8Bit(argv[2]));
        if (gaps.open(QIODevice::Append | QIODevice::Text))
            gaps.write(QByteArray::number(probe->LongestGap) + '\n');
    }
    window->FormDestroy();
    window.reset();
    SetDMKestrane(nullptr);
    return applied ? 0 : 1;
}
