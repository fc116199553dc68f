/*
 * Runs the data transfer wizard as a window command. Bind connects the shared action once. The
 * command fills the wizard from the current database, the open databases and the settings' last
 * connection string, script folder and script file, and writes the wizard's values back to the
 * settings once it closes. When a transfer started, every database's schema is read again. The
 * busy scope covers only the modal run; the schema refresh and the controls update come after it.
 */
#include "app/areas/DataTransferCommands.h"

#include "app/MainCommand.h"

#include "app/AreaInterfaces.h"
#include "app/FAbout.h" // before UApplication.h: its presenter holds a TAboutBox pointer
#include "app/MainActions.h"
#include "app/MainShell.h"
#include "app/UApplication.h"
#include "app/areas/SettingsArea.h"
#include "exchange/widgets/FTransferWizard.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/Prompter.h"

#include <QAction>
#include <QCoreApplication>

namespace {

// Finds the slot of the "LastScriptFile" key in LastFileKeys at compile time; the settings'
// LastDirectories and LastFiles are indexed by the same slot. It returns the array size when the
// key is absent.
constexpr std::size_t ScriptFileIndex() {
    for (std::size_t i = 0; i < LastFileKeys.size(); ++i)
        if (std::string_view(LastFileKeys[i].first) == "LastScriptFile")
            return i;
    return LastFileKeys.size();
}
constexpr std::size_t ScriptFile = ScriptFileIndex();
// If the key were absent, the index would be one past the end. The build fails here instead of
// letting the wizard read past the arrays.
static_assert(ScriptFile < LastFileKeys.size());

} // namespace

TDataTransferCommands::TDataTransferCommands(IMainShell& shell) : FShell(shell) {}

TDataTransferCommands::~TDataTransferCommands() = default;

void TDataTransferCommands::Bind() {
    // A second Bind would connect the action again, and each trigger would then open the wizard
    // twice.
    if (FBound)
        return;
    FBound = true;
    QAction* action = FShell.Actions()[acDataTransferWizard];
    action->setText(QStringLiteral("Data Transfer &Wizard"));
    ConnectCommand(action, this, [this] { acDataTransferWizardExecute(); });
}

void TDataTransferCommands::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    // Only this object's connections to the action are removed.
    disconnect(FShell.Actions()[acDataTransferWizard], nullptr, this, nullptr);
}

void TDataTransferCommands::acDataTransferWizardExecute() {
    TAreaLinks& links = FShell.Links();
    TQNSQLiteDatabase* database = links.Databases->CurrentDatabase();
    // Without a current database the command ends here, and the controls are not updated either.
    if (!database)
        return;
    TAppSettings& settings = FShell.Settings();
    bool started = false;
    {
        const TBusyScope busy(FShell);
        TfrmTransferWizard wizard(FShell.Prompter(), &FShell.Window());
        wizard.setFont(FShell.Window().font());
        wizard.SetSelectedDatabase(database);
        wizard.SetOpenDatabases(links.Databases->OpenDatabases());
        wizard.SetLastADOConnection(settings.LastADOConnection);
        wizard.SetLastScriptDirectory(settings.LastDirectories[ScriptFile]);
        wizard.SetLastScriptFile(settings.LastFiles[ScriptFile]);
        wizard.exec();
        // The values are read back whatever exec returned, so a cancelled wizard still stores the
        // connection and script paths it last held.
        settings.LastADOConnection = wizard.LastADOConnection();
        settings.LastDirectories[ScriptFile] = wizard.LastScriptDirectory();
        settings.LastFiles[ScriptFile] = wizard.LastScriptFile();
        started = wizard.TransferStarted();
    }
    if (started) {
        // Events queued while the dialog was open run before the schemas are read again.
        QCoreApplication::processEvents();
        {
            try {
                // A failure during the refresh is shown as an error message instead of leaving the
                // command.
                links.Selection->RefreshAllDatabases(QString(), QString());
            } catch (...) {
                FShell.Prompter().MessageDlg(ExceptionMessage(std::current_exception()), mtError,
                                             mbOK);
            }
        }
    }
    // Queued on every run that passed the database check, whether or not a transfer started.
    FShell.AsyncUpdateControls();
}
