// A Lua script on the main window's Scripting page printing N lines of 40 characters, run as
// the Execute command runs it (the output memo painted on the host's polls, the window shown).
// The elapsed nanoseconds of the run go to $BENCH_ELAPSED_FILE.

#include "../BenchSupport.h"
#include "app/FSCMain.h"
#include "app/MainActions.h"
#include "app/USingleInstance.h"
#include "app/areas/ScriptingArea.h"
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

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QPlainTextEdit>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

int Run(int lines) {
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("HOME", QFile::encodeName(home.path()));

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
        TScriptingArea& page = window->Scripting();
        window->pcMain()->setCurrentWidget(page.Page());
        page.cbLanguage->setCurrentIndex(LuaLanguageIndex);
        // 35 characters of text, a 4-digit counter and the line break: 40 per line.
        page.mmoScript->setText(QStringLiteral("for i = 1, ") + QString::number(lines) +
                                QStringLiteral(" do print(string.format('%35s%04d\\n', "
                                               "'abcdefghijklmnopqrstuvwxyz', i % 10000)) end"));
        window->UpdateControls();
        QAction* execute = window->Actions()[acExecuteScript];
        const auto begin = std::chrono::steady_clock::now();
        execute->trigger();
        const auto elapsed = std::chrono::steady_clock::now() - begin;
        const int blocks = page.mmoScriptingOutput->document()->blockCount();
        if (blocks < lines) {
            std::fprintf(stderr, "the output holds %d lines of %d\n", blocks, lines);
        } else {
            const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
            bench::WriteElapsedFile(ns);
            std::printf("%lld\n", static_cast<long long>(ns));
            result = 0;
        }
        page.mmoScript->clear();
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
    if (argc != 2 || std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: bench_script_print LINES\n");
        return 2;
    }
    if (!SQLite3Driver->sqlite3drv_load_library(SQLITE_INTERNAL_LIB))
        return 1;
    RegisterCoreFieldClasses();
    return Run(std::atoi(argv[1]));
}
