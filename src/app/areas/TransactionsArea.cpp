/*
 * Runs the main window's commands on the current database: transactions and savepoints, vacuum,
 * integrity check, reindex, backup, repair, encryption keys and extensions, plus the create and
 * register dialogs for the open-databases area. The constructor builds four menus that fill
 * themselves from the current connection each time they open. Bind connects the shell's actions
 * through Connect, which hands any exception to HandleApplicationException; Unbind disconnects
 * them, and FBound makes both safe to repeat. Long work runs inside RunLong, which shows a Stop
 * window and pumps events from the engine's progress handler. CheckActiveTransaction has the user
 * commit or roll back before work that needs no open transaction.
 */
#include "app/areas/TransactionsArea.h"

#include "app/AreaInterfaces.h"
#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "app/MainShell.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/SettingsArea.h"
#include "designers/widgets/FAutoExtensions.h"
#include "designers/widgets/FBackupDatabase.h"
#include "designers/widgets/FCreateDB.h"
#include "designers/widgets/FDBReg.h"
#include "designers/widgets/FRepair.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNMetadata.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/DatabaseRelations.h"
#include "workbench/FileLabel.h"
#include "workbench/Prompter.h"
#include "workbench/UGlobalData.h"
#include "workbench/UTools.h"
#include "workbench/UnloadPlan.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

namespace {

const QString MemoryName = QStringLiteral(":memory:");

// Pumps no more often than this from the engine's progress handler.
constexpr qint64 PumpIntervalMs = 10;

// The small window of a running maintenance command: what runs, and Stop.
class TMaintenanceWindow : public QWidget {
public:
    // CustomizeWindowHint with only a title hint gives a tool window with no close button, so Stop
    // is the only way to end the work early. WA_ShowWithoutActivating keeps focus where it was.
    explicit TMaintenanceWindow(QWidget* owner, const QString& caption)
        : QWidget(owner, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
          btnStop(new QPushButton(QStringLiteral("Stop"))) {
        setObjectName(QStringLiteral("frmMaintenance"));
        setWindowTitle(caption);
        setAttribute(Qt::WA_ShowWithoutActivating);
        btnStop->setObjectName(QStringLiteral("btnStop"));
        auto* layout = new QHBoxLayout(this);
        // The label takes the stretch, so the button stays at its natural size on the right.
        layout->addWidget(new QLabel(caption + QStringLiteral("...")), 1);
        layout->addWidget(btnStop);
    }
    // Left public so that RunLong can connect to its clicks.
    QPushButton* btnStop;
};

QString EntryText(const TSQLiteExtension& extension, const QFontMetrics& metrics, int width) {
    QString text = AdjustFileName(extension.FileName, QStringLiteral("/"), metrics, 0, width);
    if (!extension.EntryPoint.isEmpty())
        text += QStringLiteral(" (") + extension.EntryPoint + QLatin1Char(')');
    return text;
}

// Half the primary screen's width, or 800 when Qt reports no primary screen.
int HalfScreenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().width() / 2 : 800;
}

} // namespace

// The menus are parented to the main window and filled on aboutToShow, so each lists what the
// current database holds when it opens. The two savepoint menus differ only in whether an entry
// releases or rolls back.
TTransactionsArea::TTransactionsArea(IMainShell& shell, QString& defaultEncryptionKey)
    : QObject(&shell.Window()), FShell(shell), FDefaultEncryptionKey(defaultEncryptionKey) {
    QWidget* window = &shell.Window();
    const auto menu = [window](const char* name) {
        auto* m = new QMenu(window);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    miSavepoints = menu("miSavepoints");
    miSavepoints2 = menu("miSavepoints2");
    miLoadedExtensions = menu("miLoadedExtensions");
    pmiLoadedExtensions = menu("pmiLoadedExtensions");
    connect(miSavepoints, &QMenu::aboutToShow, this,
            [this] { FillSavepoints(miSavepoints, false); });
    connect(miSavepoints2, &QMenu::aboutToShow, this,
            [this] { FillSavepoints(miSavepoints2, true); });
    connect(miLoadedExtensions, &QMenu::aboutToShow, this,
            [this] { FillLoadedExtensions(miLoadedExtensions); });
    connect(pmiLoadedExtensions, &QMenu::aboutToShow, this,
            [this] { FillLoadedExtensions(pmiLoadedExtensions); });
}

// Unbinding here disconnects the actions before the area goes away.
TTransactionsArea::~TTransactionsArea() {
    Unbind();
}

// Slots must not let exceptions escape, so each handler runs inside a catch-all. The connection is
// kept so Unbind can remove it.
template <class Handler>
void TTransactionsArea::Connect(QAction* action, Handler handler) {
    FConnections << ConnectCommand(action, this, [this, handler = std::move(handler)] {
        try {
            handler();
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    });
}

// A second Bind returns at once, so no action is connected twice.
void TTransactionsArea::Bind() {
    if (FBound)
        return;
    FBound = true;
    TMainActions& actions = FShell.Actions();
    Connect(actions[acBeginTransaction], [this] { acBeginTransactionExecute(); });
    Connect(actions[acCommit], [this] { acCommitExecute(); });
    Connect(actions[acRollback], [this] { acRollbackExecute(); });
    Connect(actions[acSavepoint], [this] { acSavepointExecute(); });
    Connect(actions[acVacuum], [this] { acVacuumExecute(); });
    Connect(actions[acIntegrityCheck], [this] { acIntegrityCheckExecute(); });
    Connect(actions[acReindexTable], [this] { acReindexTableExecute(); });
    Connect(actions[acReindexAllTables], [this] { acReindexAllTablesExecute(); });
    Connect(actions[acBackupDatabase], [this] { acBackupDatabaseExecute(); });
    Connect(actions[acRepairDatabase], [this] { acRepairDatabaseExecute(); });
    Connect(actions[acSetEncryptionKey], [this] { acSetEncryptionKeyExecute(); });
    Connect(actions[acSetDefaultEncryptionKey], [this] { acSetDefaultEncryptionKeyExecute(); });
    Connect(actions[acLoadExtension], [this] { acLoadExtensionExecute(); });
    // The parent entries open their lists; the lists' entries act.
    actions[acRollbackTo]->setMenu(miSavepoints);
    actions[acRelease]->setMenu(miSavepoints2);
    actions[acUnloadExtension]->setMenu(miLoadedExtensions);
    // The tree's popup has a list of its own.
    actions[acUnload]->setMenu(pmiLoadedExtensions);
    // These four entries act only through their menus and get no handler here; they are passed to
    // MarkHandled instead.
    for (TActionId id : {acRollbackTo, acRelease, acUnloadExtension, acUnload})
        MarkHandled(actions[id]);
}

// Disconnects every connection that Bind stored and clears the list, so a later Bind starts fresh.
void TTransactionsArea::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    for (const QMetaObject::Connection& connection : FConnections)
        disconnect(connection);
    FConnections.clear();
}

// Null when no database is current; every command checks this.
TQNSQLiteDatabase* TTransactionsArea::Current() const {
    return FShell.Links().Databases->CurrentDatabase();
}

// Re-reads the current database through the selection, with empty strings for both arguments.
void TTransactionsArea::Refresh() {
    FShell.Links().Selection->RefreshCurrentDatabase(QString(), QString());
}

// Returns true when there is nothing to settle: no database, no connection or no open transaction.
// Otherwise the user picks commit or roll back and the work goes on; any other answer returns
// false, and the caller should stop.
bool TTransactionsArea::CheckActiveTransaction(TQNSQLiteDatabase* database) {
    if (!database || !database->Connected() || !database->GetInTransaction())
        return true;
    bool goOn = true;
    switch (FShell.Prompter().TransactionPrompt(database->AliasName())) {
    case tcCommit:
        database->Commit();
        break;
    case tcRollback:
        database->Rollback();
        break;
    default:
        goOn = false;
        break;
    }
    FShell.AsyncUpdateControls();
    return goOn;
}

// --- the open-databases area's dialogs ---

bool TTransactionsArea::CreateDatabaseDialog(TCreateDatabaseChoice& choice) {
    // An empty last directory falls back to ".". The chosen file name is completed against that
    // directory and the text fields are trimmed.
    TfrmCreateDB dialog(FShell.Prompter(), &FShell.Window());
    dialog.OnPickAlias = [this](const QString& fileName) {
        return FShell.Links().Databases->PickAlias(fileName);
    };
    dialog.odOpenDB.Directory = FShell.Settings().LastDatabaseDirectory.isEmpty()
                                    ? QStringLiteral(".")
                                    : FShell.Settings().LastDatabaseDirectory;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    choice.FileName =
        CompleteFileName(dialog.edDatabaseFile->text().trimmed(), dialog.odOpenDB.Directory);
    choice.Alias = dialog.edDatabaseAlias->text().trimmed();
    choice.Encoding = dialog.cbEncoding->currentText();
    choice.PageSize = dialog.cbPageSize->currentText();
    choice.AutoVacuum = dialog.cbAutoVacuum->currentText();
    return true;
}

// Both arguments go in as the dialog's starting values and come back trimmed, but only if the user
// accepts.
bool TTransactionsArea::RegistrationDialog(QString& fileName, QString& alias) {
    TfrmDBReg dialog(FShell.Prompter(), &FShell.Window());
    dialog.OnPickAlias = [this](const QString& fileName) {
        return FShell.Links().Databases->PickAlias(fileName);
    };
    dialog.odOpenDB.Directory = FShell.Settings().LastDatabaseDirectory;
    dialog.edDatabaseFile->setText(fileName);
    dialog.edDatabaseAlias->setText(alias);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    fileName = dialog.edDatabaseFile->text().trimmed();
    alias = dialog.edDatabaseAlias->text().trimmed();
    return true;
}

// --- transactions and savepoints ---

void TTransactionsArea::acBeginTransactionExecute() {
    // Begins a transaction only on a connected database that has none open. The controls are
    // updated in every case.
    TQNSQLiteDatabase* database = Current();
    if (database && database->GetStatus() == dsConnected && !database->GetInTransaction())
        database->BeginTransaction();
    FShell.AsyncUpdateControls();
}

void TTransactionsArea::acCommitExecute() {
    TQNSQLiteDatabase* database = Current();
    if (database && database->GetStatus() == dsConnected && database->GetInTransaction())
        database->Commit();
    FShell.AsyncUpdateControls();
}

// A rollback changes what the data shows, so the database is refreshed as well.
void TTransactionsArea::acRollbackExecute() {
    TQNSQLiteDatabase* database = Current();
    if (database && database->GetStatus() == dsConnected && database->GetInTransaction()) {
        database->Rollback();
        Refresh();
    }
    FShell.AsyncUpdateControls();
}

// The name is quoted as a raw identifier before it goes into the statement. If the prompt is
// cancelled, nothing is executed.
void TTransactionsArea::acSavepointExecute() {
    TQNSQLiteDatabase* database = Current();
    if (database && database->GetStatus() == dsConnected) {
        QString name;
        if (FShell.Prompter().InputText(QStringLiteral("Savepoint"),
                                        QStringLiteral("Savepoint name"), name))
            database->Execute(QStringLiteral("SAVEPOINT ") + QuoteRawIdentifier(name));
    }
    FShell.AsyncUpdateControls();
}

// Rolls back to the named savepoint, then refreshes the database because its contents have gone
// back.
void TTransactionsArea::RollbackToSavepoint(const QString& name) {
    TQNSQLiteDatabase* database = Current();
    if (database && database->GetStatus() == dsConnected) {
        database->Execute(QStringLiteral("rollback to ") + QuoteRawIdentifier(name));
        Refresh();
    }
    FShell.AsyncUpdateControls();
}

// A release keeps the changes, so only the data page's auto-refresh runs and the schema is
// reported as changed.
void TTransactionsArea::ReleaseSavepoint(const QString& name) {
    TQNSQLiteDatabase* database = Current();
    if (database && database->GetStatus() == dsConnected) {
        database->Execute(QStringLiteral("RELEASE ") + QuoteRawIdentifier(name));
        FShell.Links().DataPage->DoAutoRefreshData();
        FShell.Links().Selection->SchemaChanged();
    }
    FShell.AsyncUpdateControls();
}

void TTransactionsArea::FillSavepoints(QMenu* menu, bool release) {
    menu->clear();
    TQNSQLiteDatabase* database = Current();
    if (!database || !database->Connected())
        return;
    for (int i = 0; i < database->GetSavepointCount(); ++i) {
        // The connection keeps each name as its statement wrote it.
        const QString name = UnQuoteIdentifier(database->GetSavepoint(i));
        QAction* entry = menu->addAction(name);
        entry->setData(name);
        // The lambda holds the name by value, so the entry stays valid even when the menu is
        // rebuilt.
        connect(entry, &QAction::triggered, this, [this, name, release] {
            try {
                if (release)
                    ReleaseSavepoint(name);
                else
                    RollbackToSavepoint(name);
            } catch (...) {
                HandleApplicationException(std::current_exception());
            }
        });
    }
}

// --- long work ---

template <class Work>
void TTransactionsArea::RunLong(TQNSQLiteDatabase& database, const QString& caption,
                                const Work& work) {
    // The window, the flag and the timer are declared before the progress handler and the restore
    // guard, so they outlive both, which capture them by reference.
    TMaintenanceWindow window(&FShell.Window(), caption);
    bool stop = false;
    // Stop sets the flag and also interrupts the engine, so a statement that is running ends even
    // between progress calls.
    connect(window.btnStop, &QPushButton::clicked, &window, [&] {
        stop = true;
        database.Interrupt();
    });
    window.show();
    QElapsedTimer sinceLastPump;
    sinceLastPump.start();
    const TProgressEvent saved = database.OnProgress;
    // Events are pumped at most every 10 ms, with only the Stop button allowed to take input. A
    // set flag makes the handler ask the engine to stop.
    database.OnProgress = [&](QObject*, bool& go) {
        if (sinceLastPump.elapsed() >= PumpIntervalMs) {
            FShell.ProcessMessages(window.btnStop);
            sinceLastPump.restart();
        }
        if (stop)
            go = false;
    };
    // The shell's earlier CanAbort state is kept so that nested work gives it back unchanged.
    const bool wasBusy = FShell.CanAbort();
    FShell.SetCanAbort(true);
    FLongWork = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard's destructor restores the saved handler, the cursor, FLongWork and CanAbort on
    // both return and throw. It is built after the cursor is overridden, so each override is
    // paired with one restore.
    struct TRestore {
        TTransactionsArea* Area;
        TQNSQLiteDatabase& Database;
        const TProgressEvent& Saved;
        bool WasBusy;
        ~TRestore() {
            Database.OnProgress = Saved;
            QApplication::restoreOverrideCursor();
            Area->FLongWork = false;
            Area->FShell.SetCanAbort(WasBusy);
        }
    } restore{this, database, saved, wasBusy};
    // Any exception from the work passes to the caller after the guard has restored everything.
    work();
}

// --- maintenance ---

void TTransactionsArea::acVacuumExecute() {
    TQNSQLiteDatabase* database = Current();
    if (!database)
        return;
    // The failure is held so that Refresh runs before it is rethrown. The success message appears
    // only when the vacuum did not fail.
    std::exception_ptr failure;
    try {
        RunLong(*database, QStringLiteral("Vacuum"),
                [database] { database->Execute(QStringLiteral("Vacuum")); });
    } catch (...) {
        failure = std::current_exception();
    }
    Refresh();
    if (failure)
        std::rethrow_exception(failure);
    FShell.Prompter().ShowMessage(QStringLiteral("Vacuum completed OK"));
}

void TTransactionsArea::acIntegrityCheckExecute() {
    TQNSQLiteDatabase* database = Current();
    if (!database)
        return;
    QString result;
    std::exception_ptr failure;
    try {
        RunLong(*database, QStringLiteral("Integrity check"),
                [database, &result] { result = database->IntegrityCheck(); });
    } catch (...) {
        failure = std::current_exception();
    }
    Refresh();
    if (failure)
        std::rethrow_exception(failure);
    // A result of just "ok", trimmed and compared without case, gives a short message. Anything
    // else is shown in full in a memo.
    if (result.trimmed().compare(QStringLiteral("ok"), Qt::CaseInsensitive) == 0)
        FShell.Prompter().ShowMessage(QStringLiteral("Integrity check result: ") + result);
    else
        FShell.Prompter().MemoMessage(FShell.Window().windowTitle(),
                                      QStringLiteral("Integrity check result: "), result);
}

void TTransactionsArea::acReindexTableExecute() {
    TQNSQLiteDatabase* database = Current();
    TQNDBTree* tree = FShell.tvDatabases();
    if (!database || !tree)
        return;
    QList<TObjectName> tables;
    // Only table, virtual table and shadow table nodes are taken. Their text is parsed into object
    // names and quoted for the statement.
    for (const QModelIndex& node : tree->GetSelectedNodes()) {
        const TTreeNodeType type = tree->GetNodeType(node);
        if (type == ntTable || type == ntVirtualTable || type == ntShadowTable)
            tables << TObjectName::FromText(tree->GetNodeText(node));
    }
    // A failure here leaves before Refresh and the message. With nothing selected, no statement
    // runs but the message still appears.
    RunLong(*database, QStringLiteral("Reindex"), [database, &tables] {
        for (const TObjectName& table : tables)
            database->Execute(QStringLiteral("reindex ") + table.Quoted());
    });
    Refresh();
    FShell.AsyncUpdateControls();
    FShell.Prompter().ShowMessage(QStringLiteral("Reindex complete."));
}

void TTransactionsArea::acReindexAllTablesExecute() {
    TQNSQLiteDatabase* database = Current();
    // With no global data or no current metadata, the table list stays empty and no statement
    // runs.
    TQNMetadata* metadata = HasGlobalData() ? GlobalData().GetCurrentMetadata() : nullptr;
    if (!database)
        return;
    // The model keeps each name as object text; the file's names are raw names.
    QList<TObjectName> tables;
    if (TBaseMetadata* base = metadata)
        for (int i = 0; i < base->TableCount(); ++i)
            tables << TObjectName::FromText(base->Tables(i)->GetName());
    RunLong(*database, QStringLiteral("Reindex"), [database, &tables] {
        for (const TObjectName& table : tables)
            database->Execute(QStringLiteral("reindex ") + table.Quoted());
    });
    Refresh();
    FShell.AsyncUpdateControls();
    FShell.Prompter().ShowMessage(QStringLiteral("Reindex complete."));
}

void TTransactionsArea::acBackupDatabaseExecute() {
    TQNSQLiteDatabase* database = Current();
    if (!database)
        return;
    TfrmBackupDatabase dialog(FShell.Prompter(), &FShell.Window());
    dialog.setFont(FShell.Window().font());
    dialog.Database = database;
    dialog.odOpenDB.DefaultSuffix = QStringLiteral("db3");
    dialog.odOpenDB.Filter = DatabaseFileDialogOptions(QString()).Filter;
    dialog.odOpenDB.Directory = FShell.Settings().LastDatabaseDirectory.isEmpty()
                                    ? QStringLiteral(".")
                                    : FShell.Settings().LastDatabaseDirectory;
    dialog.odOpenDB.Caption = QStringLiteral("Enter file name for new database");
    dialog.OnCheckTransaction = [this, database] { return CheckActiveTransaction(database); };
    dialog.ProcessMessages = [this](QWidget* allowed) { FShell.ProcessMessages(allowed); };
    dialog.exec();
    // The dialog's result is not checked: whenever the named file exists afterwards, its folder
    // becomes the last database directory.
    const QString fileName = dialog.edFileName->text().trimmed();
    if (!fileName.isEmpty() && QFileInfo::exists(fileName))
        FShell.Settings().LastDatabaseDirectory = QFileInfo(fileName).absolutePath();
}

void TTransactionsArea::acRepairDatabaseExecute() {
    TQNSQLiteDatabase* database = Current();
    if (!database)
        return;
    // The refresh runs however the method leaves. Its exceptions are handled inside the
    // destructor, because a destructor that throws during unwinding would end the program.
    struct TRefresh {
        TTransactionsArea* Area;
        ~TRefresh() {
            try {
                Area->Refresh();
            } catch (...) {
                HandleApplicationException(std::current_exception());
            }
        }
    } refresh{this};
    TfrmRepair dialog(FShell.Prompter(), &FShell.Window());
    dialog.FDatabase = database;
    // The repair closes the connection through this callback, and reopens it through the next one,
    // which also refreshes every database.
    dialog.FOnCloseDatabase = [database](TSQLiteRepair*) { database->Close(); };
    dialog.FOnOpenDatabase = [this, database](TSQLiteRepair*) {
        if (!database->Connected())
            database->Open();
        FShell.Links().Selection->RefreshAllDatabases(QString(), QString());
    };
    dialog.OnCheckTransaction = [this, database] { return CheckActiveTransaction(database); };
    dialog.ProcessMessages = [this](QWidget* allowed) { FShell.ProcessMessages(allowed); };
    dialog.exec();
}

// --- keys ---

void TTransactionsArea::acSetEncryptionKeyExecute() {
    TQNSQLiteDatabase* database = Current();
    if (!database)
        return;
    QString caption;
    bool confirm = true;
    // A database that is not connected asks for the key it needs, with no confirmation. A
    // connected one asks for a new key or a first key, confirmed.
    if (database->GetStatus() != dsConnected) {
        caption = QStringLiteral("Enter Encryption Key to access the database:");
        confirm = false;
    } else if (!database->EncryptionKey().isEmpty()) {
        caption = QStringLiteral("Enter new Encryption Key:");
    } else {
        caption = QStringLiteral("Set Encryption Key:");
    }
    QString key;
    if (!FShell.Prompter().KeyInputQuery(caption, key, confirm))
        return;
    // The guard restores the cursor even if setting the key or opening fails.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct TCursor {
        ~TCursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    // The database is opened again with the key, then everything is refreshed.
    database->SetEncryptionKey(key);
    database->Open();
    FShell.Links().Selection->RefreshAll();
}

void TTransactionsArea::acSetDefaultEncryptionKeyExecute() {
    const QString caption = FDefaultEncryptionKey.isEmpty()
                                ? QStringLiteral("Set Default Encryption Key:")
                                : QStringLiteral("Modify Default Encryption Key:");
    QString key;
    if (!FShell.Prompter().KeyInputQuery(caption, key, false))
        return;
    // The key is written through the reference held since construction, so the shell's copy
    // changes as well.
    FDefaultEncryptionKey = key;
    // Stored enciphered with the settings, never in the clear.
    FShell.Settings().DefaultKey = key;
    FShell.AsyncUpdateControls();
}

// --- extensions ---

void TTransactionsArea::acLoadExtensionExecute() {
    TQNSQLiteDatabase* database = Current();
    if (!database)
        return;
    TAppSettings& settings = FShell.Settings();
    // With no last extension directory, the dialog starts in the application's folder.
    const QString folder = settings.LastExtensionDirectory.isEmpty()
                               ? QCoreApplication::applicationDirPath()
                               : settings.LastExtensionDirectory;
    const QString fileName = FShell.Prompter().OpenFileName(
        ExtensionFileDialogOptions(QStringLiteral("Select extension file"), folder, QString()));
    if (fileName.isEmpty())
        return;
    // A name that does not exist is refused before any directory is remembered.
    if (!QFileInfo::exists(fileName))
        throw Exception(QStringLiteral("Could not open file: %1.").arg(fileName));
    settings.LastExtensionDirectory = QFileInfo(fileName).absolutePath();
    // The entry point defaults to sqlite3_extension_init when CheckExtension finds it in the file,
    // and is empty otherwise. The user can change it or cancel.
    QString entryPoint = CheckExtension(fileName, QStringLiteral("sqlite3_extension_init"))
                             ? QStringLiteral("sqlite3_extension_init")
                             : QString();
    if (!FShell.Prompter().InputText(QStringLiteral("Entry point"),
                                     QStringLiteral("Select entry point"), entryPoint))
        return;
    database->LoadExtension(fileName, entryPoint);
    FShell.Links().Selection->RefreshExtensions();
}

void TTransactionsArea::FillLoadedExtensions(QMenu* menu) {
    menu->clear();
    TQNSQLiteDatabase* database = Current();
    if (!database || !database->Connected())
        return;
    // Entries are elided to half the screen's width in the menu's own font.
    const QFontMetrics metrics(menu->font());
    const int width = HalfScreenWidth();
    for (int i = 0; i < database->GetExtensionCount(); ++i) {
        QAction* entry = menu->addAction(EntryText(database->GetExtensions(i), metrics, width));
        entry->setData(i);
        // The entry holds the extension's index, not a pointer. UnloadExtension checks it again,
        // since the list can change between the fill and the click.
        connect(entry, &QAction::triggered, this, [this, i] {
            try {
                UnloadExtension(i);
            } catch (...) {
                HandleApplicationException(std::current_exception());
            }
        });
    }
}

// An index out of range returns quietly. An open transaction must be settled first, and a plan
// with a refusal throws before anything is closed.
void TTransactionsArea::UnloadExtension(int index) {
    TQNSQLiteDatabase* database = Current();
    if (!database || index < 0 || index >= database->GetExtensionCount())
        return;
    if (!CheckActiveTransaction(database))
        return;
    const TUnloadPlan plan = PlanUnload(*database, index);
    if (!plan.Refusal.isEmpty())
        throw Exception(plan.Refusal);
    // An extension cannot leave an open engine connection: the connection is made again
    // without it, and what it had attached and loaded is put back.
    database->Close();
    database->Open();
    // Attached databases are restored first, by their quoted names, and then the remaining
    // extensions are reloaded with their entry points.
    for (const auto& [name, file] : plan.Attached)
        database->Attach(file, QuoteRawIdentifier(name));
    for (const auto& [file, entryPoint] : plan.Extensions)
        database->LoadExtension(file, entryPoint);
    Refresh();
    FShell.Links().Selection->RefreshExtensions();
}
