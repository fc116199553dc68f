// Typing into a long script on the main window's SQL page: 100 characters sent to the focused
// editor of a window made as the program makes it, over an open database, each followed by the
// events it posts (the action update among them) and a paint of the editor. The keys go at the
// end of the script, or with "middle" at the start of the line in its middle. "off" types the
// same with the action update disconnected from the window. The elapsed nanoseconds go to
// $BENCH_ELAPSED_FILE; when $BENCH_KEYS_FILE is set, one line is added to it: the median and
// the slowest key, and the slowest action update, in milliseconds.

#include "../../tests/app/AreaStandIns.h"
#include "../BenchInput.h"
#include "../BenchSupport.h"
#include "app/FSCMain.h"
#include "app/FSQL.h"
#include "app/USingleInstance.h"
#include "app/areas/BatchArea.h"
#include "app/areas/DatabasesArea.h"
#include "designers/UDMKestrane.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "workbench/MonotonicClock.h"
#include "workbench/ScriptedPrompter.h"
#include "workbench/SettingsStore.h"
#include "workbench/UGlobalData.h"
#include "workbench/UInitApplication.h"
#include "workbench/widgets/QsciHeaders.h"
#include "workbench/widgets/UFormPlacement.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using bench::TypeChar;

// Runs everything queued so far, the window's posted update included.
void Drain() {
    bool done = false;
    QMetaObject::invokeMethod(
        qApp, [&done] { done = true; }, Qt::QueuedConnection);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

double Milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void WriteKeyFigures(std::vector<std::chrono::steady_clock::duration> keys,
                     std::chrono::steady_clock::duration slowestUpdate) {
    const QByteArray path = qgetenv("BENCH_KEYS_FILE");
    if (path.isEmpty())
        return;
    std::sort(keys.begin(), keys.end());
    if (FILE* file = std::fopen(path.constData(), "a")) {
        std::fprintf(file, "%.2f %.2f %.2f\n", Milliseconds(keys[keys.size() / 2]),
                     Milliseconds(keys.back()), Milliseconds(slowestUpdate));
        std::fclose(file);
    }
}

int Run(bool update, bool middle, const QString& databaseFile, const QString& scriptFile) {
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // The window reads and writes its settings under the user's folders: keep them apart.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("HOME", QFile::encodeName(home.path()));

    QFile script(scriptFile);
    if (!script.open(QIODevice::ReadOnly))
        return 1;
    const QString text = QString::fromUtf8(script.readAll());

    TIniSettingsStore settings(home.filePath(QStringLiteral("settings.ini")));
    TScriptedPrompter prompter;
    TInstParams instParams;
    TGlobalDataScope globalData;
    TdmKestrane dataModule;
    SetDMKestrane(&dataModule);
    int result = 1;
    {
        const TMainDependencies dependencies{
            settings, prompter, SystemMonotonicClock(), instParams, {}, TExecutableIni(), nullptr};
        std::unique_ptr<TfrmSCMain> window = CreateForm<TfrmSCMain>(dependencies);
        window->resize(1000, 700);
        window->show();
        window->activateWindow();
        window->DatabasesArea().OpenDatabase(databaseFile);

        TBatchArea& sql = window->BatchArea();
        window->pcMain()->setCurrentWidget(sql.pcSQL());
        QsciScintilla* editor = sql.GetSQLFrame()->mmoSQL;
        editor->setText(text);
        if (middle) {
            const long line =
                editor->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                      editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) / 2);
            editor->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, line);
        } else {
            editor->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        }
        editor->setFocus();
        Drain();
        // Counted, so that the run shows the update ran after every key, and timed.
        int updates = 0;
        std::chrono::steady_clock::duration slowestUpdate{};
        TActionStatesStandIn states(*window, window->Links().ActionStates);
        if (update)
            states.OnInternalUpdateControls = [&updates, &slowestUpdate, &states] {
                ++updates;
                const auto start = std::chrono::steady_clock::now();
                states.Real().InternalUpdateControls();
                slowestUpdate = std::max(slowestUpdate, std::chrono::steady_clock::now() - start);
            };
        else
            states.OnInternalUpdateControls = [] {};
        QImage image(editor->size(), QImage::Format_RGB32);
        editor->render(&image);
        Drain();

        constexpr char typed[] =
            "\nselect name, value, id from t4321 where value > 10 and id < 5000 and "
            "name like 'a%' order by t4321.";
        static_assert(sizeof(typed) == 101);
        std::vector<std::chrono::steady_clock::duration> keys;
        keys.reserve(100);
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i) {
            const auto start = std::chrono::steady_clock::now();
            TypeChar(*editor, typed[i]);
            Drain();
            editor->render(&image);
            keys.push_back(std::chrono::steady_clock::now() - start);
        }
        const auto elapsed = std::chrono::steady_clock::now() - begin;

        if (!editor->text().contains(QLatin1String(typed + 1))) {
            std::fprintf(stderr, "the typed text did not reach the editor\n");
        } else if (update && updates < 100) {
            std::fprintf(stderr, "the action update ran %d times for 100 keys\n", updates);
        } else {
            const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
            bench::WriteElapsedFile(ns);
            WriteKeyFigures(keys, slowestUpdate);
            std::printf("%lld\n", static_cast<long long>(ns));
            result = 0;
        }
        editor->clear(); // nothing to ask about when the window closes
        DestroyForm(window);
    }
    SetDMKestrane(nullptr);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitApplication();
    const bool middle = argc == 5 && std::strcmp(argv[4], "middle") == 0;
    if ((argc != 4 && !(argc == 5 && (middle || std::strcmp(argv[4], "end") == 0))) ||
        (std::strcmp(argv[1], "on") != 0 && std::strcmp(argv[1], "off") != 0)) {
        std::fprintf(stderr, "usage: bench_action_update on|off DATABASE SCRIPT [end|middle]\n");
        return 2;
    }
    if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
        return 1;
    RegisterCoreFieldClasses();
    return Run(std::strcmp(argv[1], "on") == 0, middle, QString::fromLocal8Bit(argv[2]),
               QString::fromLocal8Bit(argv[3]));
}
