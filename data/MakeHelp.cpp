// Makes the help page at build time: the hand-written template with the reference of the menus
// read from the main window itself, made offscreen over settings in a scratch folder, so the
// page lists exactly the commands, shortcuts and hints the program shows.

#include "app/FSCMain.h"
#include "app/HelpContents.h"
#include "app/UApplication.h"
#include "app/USingleInstance.h"
#include "app/UStartup.h"
#include "workbench/MonotonicClock.h"
#include "workbench/SettingsStore.h"
#include "workbench/UInitApplication.h"
#include "workbench/USettings.h"
#include "workbench/UnattendedPrompter.h"
#include "workbench/widgets/UFormPlacement.h"

#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s template.html index.html\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window reads and writes its settings in a scratch folder, never the user's.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return 1;
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"})
        qputenv(variable, QFile::encodeName(scratch.path()));
    TApplication app(argc, argv);
    InitApplication();

    QFile pageTemplate(QString::fromLocal8Bit(argv[1]));
    if (!pageTemplate.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString text = QString::fromUtf8(pageTemplate.readAll());

    TIniSettingsStore settings(QDir(scratch.path()).filePath(QStringLiteral("settings.ini")));
    TUnattendedPrompter prompter;
    TInstParams instParams;
    TProgramScope program(settings, prompter, nullptr, TExecutableIni());
    const TMainDependencies dependencies{settings,   prompter, SystemMonotonicClock(),
                                         instParams, {},       program.Ini()};
    std::unique_ptr<TfrmSCMain> window = CreateForm<TfrmSCMain>(dependencies);
    window->show();
    QCoreApplication::processEvents();
    const QString page = HelpPageHtml(text, *window->menuBar());
    window->close();
    DestroyForm(window);

    QSaveFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly) || out.write(page.toUtf8()) < 0 || !out.commit()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
