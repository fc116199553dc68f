// Start-up order and the message loop.
//
// The process-wide objects come into being in this order and go in the reverse order: the
// settings store, the queue of handed-over command lines (and, with SingleInstance on, the
// keeper: a later instance hands its command line over here and ends before any window
// exists), the splash window, the data-access core, the process-wide formats, the placement
// hooks; then the main window is created (its creation handler runs inside) and the message
// loop runs.

#include "app/FAbout.h"
#include "app/FSCMain.h"
#include "app/UApplication.h"
#include "app/USingleInstance.h"
#include "app/UStartup.h"
#include "platform/db/DBCommon.h"
#include "workbench/MonotonicClock.h"
#include "workbench/SettingsStore.h"
#include "workbench/UFileVer.h"
#include "workbench/UInitApplication.h"
#include "workbench/USettings.h"
#include "workbench/widgets/QtPrompter.h"
#include "workbench/widgets/UFormPlacement.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    TApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ProductName));
    QApplication::setOrganizationName(QString::fromLatin1(CompanyName));
    QApplication::setApplicationVersion(QStringLiteral(TAVREL_VERSION));
    // The application object set the user's numeric locale; the process works in fixed
    // formats.
    InitApplication();
    const QStringList arguments = app.arguments().mid(1);

    // 1. The settings store (its file made for the user alone).
    std::unique_ptr<TIniSettingsStore> settings = OpenUserSettings();

    // 2. Handed-over command lines and, when asked for, the single-instance keeper.
    TInstParams instParams;
    std::unique_ptr<TSingleInstance> keeper;
    if (settings->ReadBool(QStringLiteral("Settings"), QStringLiteral("SingleInstance"), false)) {
        keeper = std::make_unique<TSingleInstance>(instParams);
        if (keeper->Start(arguments))
            return 0; // the running instance has the command line
    }

    // 5. The splash window.
    auto splash = std::make_unique<TAboutBox>();
    splash->ShowSplash(
        settings->ReadInteger(QStringLiteral("Layout"), QStringLiteral("Monitor"), 0));

    TQtPrompter prompter;
    // 6.-13. The core, the ini file's switches, the open databases, the data module and the
    // placement hooks.
    TProgramScope program(*settings, prompter, splash.get(),
                          ReadExecutableIni(ExecutableIniFileName()));

    int result = 1;
    std::unique_ptr<TfrmSCMain> mainWindow;
    try {
        const TMainDependencies dependencies{*settings,   prompter,  SystemMonotonicClock(),
                                             instParams,  arguments, program.Ini(),
                                             splash.get()};
        mainWindow = CreateForm<TfrmSCMain>(dependencies);
        if (keeper)
            keeper->Listen(*mainWindow);
        mainWindow->show();
        result = app.exec();
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    // The end of the loop: the splash goes, then the windows (the main window stores its
    // placement first), then the process-wide objects in reverse order; the settings last.
    splash.reset();
    if (keeper)
        keeper->Listen(IHandOverListener::Nobody());
    try {
        DestroyForm(mainWindow);
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    keeper.reset();
    settings->UpdateFile();
    return result;
}
