/*
 * Runs the Database and Extensions pages and keeps them in step with the current database. The
 * constructor registers the properties frame at once. The Extensions page starts as an empty
 * container whose frame BuildExtensionsPage makes on first show. Bind initialises the frames,
 * connects the Auto Extensions command and routes the properties frame's maintenance buttons to
 * the window's actions; Unbind undoes each of these. Both refreshes are put off until after the
 * window's first paint and until no batch runs, and then read the database current at that moment.
 * The automatic extension lists belong to the window: the dialog edits copies of them, and
 * RegisterAutoExtensions hands them to the SQLite driver.
 */
#include "app/areas/DatabasePagesArea.h"

#include "app/AreaInterfaces.h"
#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "app/areas/SettingsArea.h"
#include "designers/widgets/FAutoExtensions.h"
#include "designers/widgets/FDBProps.h"
#include "designers/widgets/FExtensionInfo.h"
#include "platform/db/DBCommon.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/UGlobalData.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QAction>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Null when there is no global data, so a queued refresh can run at any moment without it.
TQNDatabase* CurrentDatabase() {
    return HasGlobalData() ? GlobalData().CurrentDatabase() : nullptr;
}

} // namespace

TDatabasePagesArea::TDatabasePagesArea(IMainShell& shell, QStringList& autoExtensions,
                                       QStringList& autoEntryPoints)
    : QObject(&shell.Window()), FShell(shell), FAutoExtensions(autoExtensions),
      FAutoEntryPoints(autoEntryPoints), FDBProps(new TfrmDBProps(shell.Prompter())),
      FExtensionsPage(new QWidget) {
    // Both grids of the properties frame report through the shell's prompter.
    FDBProps->dbgDatabases->SetPrompter(&shell.Prompter());
    FDBProps->dbgDBProps->SetPrompter(&shell.Prompter());
    shell.Frame().RegisterPage(pgDatabase, FDBProps);
    FExtensionsPage->setObjectName(QStringLiteral("tsExtensions"));
    auto* layout = new QVBoxLayout(FExtensionsPage);
    layout->setContentsMargins(0, 0, 0, 0);
    // The area is registered as the page's builder, so its frame is made only when the page is
    // needed.
    shell.Frame().RegisterPage(pgExtensions, FExtensionsPage, *this);
}

TfrmExtensionInfo* TDatabasePagesArea::frmExtensionInfo() {
    // Asks the frame to build the Extensions page if it has not been built yet, and then returns
    // whatever frame BuildExtensionsPage left.
    FShell.Frame().EnsurePageBuilt(pgExtensions);
    return FExtensionInfo;
}

void TDatabasePagesArea::BuildExtensionsPage() {
    FExtensionInfo = new TfrmExtensionInfo(FExtensionsPage);
    FExtensionsPage->layout()->addWidget(FExtensionInfo);
    // When the page is built before Bind, the frame stays uninitialised and empty; Bind
    // initialises it later.
    if (!FBound)
        return;
    FExtensionInfo->Initialize();
    // A failure while filling the frame goes to the application's handler instead of leaving the
    // page build.
    try {
        RefreshExtensionsFrame(CurrentDatabase());
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

TDatabasePagesArea::~TDatabasePagesArea() {
    // Unbind clears the properties frame's callbacks and database pointer while the members still
    // exist.
    Unbind();
}

void TDatabasePagesArea::Bind() {
    if (FBound)
        return;
    FBound = true;
    FDBProps->Initialize();
    // The Extensions frame exists only once its page has been built. Otherwise BuildExtensionsPage
    // initialises it, provided the area is bound by then.
    if (FExtensionInfo)
        FExtensionInfo->Initialize();
    FCommand = ConnectCommand(FShell.Actions()[acAutoExtensions], this,
                              [this] { acAutoExtensionsExecute(); });
    // The frame's maintenance buttons raise the window's commands.
    const auto raise = [this](TActionId id) {
        // The action is looked up and checked when the button is clicked, so a disabled command
        // does nothing.
        return [this, id](QObject*) {
            if (QAction* action = FShell.Actions()[id]; action && action->isEnabled())
                action->trigger();
        };
    };
    FDBProps->FOnIntegrityCheck = raise(acIntegrityCheck);
    FDBProps->FOnRepair = raise(acRepairDatabase);
    FDBProps->FOnVacuum = raise(acVacuum);
    FDBProps->FOnReindexAll = raise(acReindexAllTables);
}

void TDatabasePagesArea::ResizeArea(int textHeight) {
    // Only the properties frame is resized, and only while the area is bound.
    Q_UNUSED(textHeight)
    if (FBound)
        FDBProps->ResizeAll();
}

void TDatabasePagesArea::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    disconnect(FCommand);
    if (FExtensionInfo)
        FExtensionInfo->Finalize();
    // While unbound, the frame keeps no database pointer through which it could read a connection
    // that is gone.
    FDBProps->FDatabase = nullptr;
    FDBProps->FOnIntegrityCheck = nullptr;
    FDBProps->FOnRepair = nullptr;
    FDBProps->FOnVacuum = nullptr;
    FDBProps->FOnReindexAll = nullptr;
}

bool TDatabasePagesArea::WaitForFirstPaint(bool& pending,
                                           void (TDatabasePagesArea::*refresh)(TQNDatabase*)) {
    // Before the window's first paint (databases reopening at start-up) every open would read
    // the engine again; one refresh of the then current database after the paint does it all.
    if (pending)
        return true;
    // Example: a first request before the paint finds pending false, the shell queues the
    // callback, pending becomes true, and the caller skips its refresh. Later requests see pending
    // and return true at once. When the shell does not queue the callback, false is returned and
    // the caller refreshes now.
    if (!FShell.RunAfterFirstPaint(this, [this, &pending, refresh] {
            // Several requests collapse into this one refresh, which uses the database current
            // after the paint rather than any one request's argument.
            pending = false;
            (this->*refresh)(CurrentDatabase());
        }))
        return false;
    pending = true;
    return true;
}

void TDatabasePagesArea::RefreshPropertiesFrame(TQNDatabase* database) {
    if (!FBound ||
        WaitForFirstPaint(FPropertiesAfterPaint, &TDatabasePagesArea::RefreshPropertiesFrame))
        return;
    // The frame reads the engine: never from inside a running batch.
    if (FShell.CanAbort()) {
        // The argument is dropped; the queued refresh uses the database that is current once no
        // batch runs.
        FShell.RunWhenNotBusy(this, [this] { RefreshPropertiesFrame(CurrentDatabase()); });
        return;
    }
    // Any database that is not SQLite, or null, leaves the frame with no database.
    FDBProps->FDatabase = dynamic_cast<TQNSQLiteDatabase*>(database);
    FDBProps->RefreshAll();
}

void TDatabasePagesArea::RefreshExtensionsFrame(TQNDatabase* database) {
    // A page not shown yet reads the engine when it first shows.
    if (!FBound || !FExtensionInfo ||
        WaitForFirstPaint(FExtensionsAfterPaint, &TDatabasePagesArea::RefreshExtensionsFrame))
        return;
    if (FShell.CanAbort()) {
        FShell.RunWhenNotBusy(this, [this] { RefreshExtensionsFrame(CurrentDatabase()); });
        return;
    }
    // The list is refilled from scratch: the automatic extensions first, flagged true, then those
    // loaded into the connection, flagged false. value(i) gives an empty entry point when that
    // list is shorter.
    TExtensionList& list = *FExtensionInfo->FExtensions;
    list.Clear();
    for (qsizetype i = 0; i < FAutoExtensions.size(); ++i)
        list.Add(std::make_unique<TSQLiteExtensionInfo>(FAutoExtensions.at(i), true,
                                                        FAutoEntryPoints.value(i)));
    // Only a connected SQLite database is asked for its loaded extensions.
    if (auto* sqlite = dynamic_cast<TQNSQLiteDatabase*>(database); sqlite && sqlite->Connected())
        for (int i = 0; i < sqlite->GetExtensionCount(); ++i)
            list.Add(std::make_unique<TSQLiteExtensionInfo>(
                sqlite->GetExtensions(i).FileName, false, sqlite->GetExtensions(i).EntryPoint));
    FExtensionInfo->RefreshAll();
}

int IAutoExtensionsDialog::ExecAutoExtensions(TfrmAutoExtensions& dialog) {
    // The default run: the real dialog, modal, returning its QDialog result code.
    return dialog.exec();
}

void TDatabasePagesArea::acAutoExtensionsExecute() {
    // The dialog edits copies: Cancel leaves the lists and the folder as they were.
    TfrmAutoExtensions dialog(FShell.Prompter(), &FShell.Window());
    dialog.FFileNames = FAutoExtensions;
    dialog.FEntryPoints = FAutoEntryPoints;
    // The entry points are padded or cut to the number of files. For example, 3 files with 1 entry
    // point give that point plus 2 empty strings; 1 file with 2 points keeps only the first.
    while (dialog.FEntryPoints.size() < dialog.FFileNames.size())
        dialog.FEntryPoints << QString();
    dialog.FEntryPoints = dialog.FEntryPoints.mid(0, dialog.FFileNames.size());
    dialog.FLastExtensionDirectory = FShell.Settings().LastExtensionDirectory;
    const int result = FDialog->ExecAutoExtensions(dialog);
    // Any result other than Accepted leaves the lists, the folder and the driver untouched.
    if (result != QDialog::Accepted)
        return;
    FAutoExtensions = dialog.FFileNames;
    FAutoEntryPoints = dialog.FEntryPoints;
    FShell.Settings().LastExtensionDirectory = dialog.FLastExtensionDirectory;
    // The engine gets the new lists first; the frame then lists them.
    RegisterAutoExtensions();
    try {
        RefreshExtensionsFrame(CurrentDatabase());
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
}

void TDatabasePagesArea::RegisterAutoExtensions() {
    // New connections get the new list at once. The libraries of the old list stay loaded:
    // open connections may still call into them.
    if (!SQLite3Driver || !SQLite3Driver->sqlite3drv_driver_loaded())
        return;
    SQLite3Driver->sqlite3drv_reset_auto_extensions();
    for (qsizetype i = 0; i < FAutoExtensions.size(); ++i) {
        // Each library that fails is reported on its own, and the loop goes on with the next one.
        try {
            SQLite3Driver->sqlite3drv_auto_load_extension(FAutoExtensions.at(i),
                                                          FAutoEntryPoints.value(i));
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    }
}
