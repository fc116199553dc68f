/*
 * Keeps the window's open SQLite connections. It owns the database commands and the recent and
 * detach menus, and it opens, creates, attaches, renames and closes connections while keeping the
 * settings' recent file list. Each connection is set up by SetUpConnection and handed by
 * AddConnection to the global meta list. Bind routes that list's add, delete and refresh events to
 * the schema tree, and answers the global data's "current" queries from the tree and the result
 * grids. A close clears the alias from both caches and from the meta list; AfterClose then either
 * updates the controls or, when no database is left, refreshes every page. Unbind strips the
 * window's callbacks from every connection, because the connections outlive the window.
 */
#include "app/areas/DatabasesArea.h"

#include "app/MainCommand.h"

#include "app/AreaInterfaces.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "app/areas/SettingsArea.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Exceptions.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/DatabaseRelations.h"
#include "workbench/FileLabel.h"
#include "workbench/Prompter.h"
#include "workbench/UColumnsCache.h"
#include "workbench/UDBCache.h"
#include "workbench/UFeatures.h"
#include "workbench/UGlobalData.h"
#include "workbench/UTools.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>

namespace {

// SQLite's in-memory name. Such a connection has no file, so CloseDatabase keeps it out of the
// recent list.
const QString MemoryName = QStringLiteral(":memory:");

// The database files first, then any file; already in the dialogs' form.
QString DialogFilter() {
    return GetDefaultDBFilter();
}

Exception CouldNotOpen(const QString& fileName) {
    return Exception(QStringLiteral("Could not open file: %1.").arg(fileName));
}

// The engine read the file and found no database in it (or one enciphered with another key).
bool IsNotADatabase(std::exception_ptr error) {
    try {
        // Rethrowing is how the exception's type is inspected. Any other exception type counts as
        // something other than "not a database".
        std::rethrow_exception(error);
    } catch (const ESQLiteException& e) {
        return e.param(QStringLiteral("ErrorCode")) == QLatin1String("26");
    } catch (...) {
        return false;
    }
}

} // namespace

// --- rules ---

// --- the area ---

TDatabasesArea::TDatabasesArea(IMainShell& shell) : QObject(&shell.Window()), FShell(shell) {
    auto action = [this, &shell](const char* name, const QString& text) {
        // Each action is parented to the window; its object name is set on the next line.
        auto* a = new QAction(text, &shell.Window());
        a->setObjectName(QLatin1String(name));
        return a;
    };
    acOpenDatabase = action("acOpenDatabase", QStringLiteral("&Open Database"));
    acOpenDemoDatabase = action("acOpenDemoDatabase", QStringLiteral("Open &Demo Database"));
    acOpenDatabase->setShortcut(QKeySequence::Open);
    acCreateDatabase = action("acCreateDatabase", QStringLiteral("&New Database"));
    acCreateDatabase->setShortcut(QKeySequence::New);
    acCloseDatabase = action("acCloseDatabase", QStringLiteral("&Close Database"));
    acCloseAllDatabases = action("acCloseAllDatabases", QStringLiteral("Close All Databases"));
    acRefreshDatabase = action("acRefreshDatabase", QStringLiteral("Re&fresh"));
    acRefreshDatabase->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    acEditDatabaseRegistration =
        action("acEditDatabaseRegistration", QStringLiteral("&Edit Database Registration"));
    acAttachDatabase = action("acAttachDatabase", QStringLiteral("&Attach Database"));
    ConnectCommand(acOpenDatabase, this, [this] { acOpenDatabaseExecute(); });
    ConnectCommand(acOpenDemoDatabase, this, [this] { acOpenDemoDatabaseExecute(); });
    ConnectCommand(acCreateDatabase, this, [this] { acCreateDatabaseExecute(); });
    ConnectCommand(acCloseDatabase, this, [this] { acCloseDatabaseExecute(); });
    ConnectCommand(acCloseAllDatabases, this, [this] { acCloseAllDatabasesExecute(); });
    ConnectCommand(acRefreshDatabase, this, [this] { acRefreshDatabaseExecute(); });
    ConnectCommand(acEditDatabaseRegistration, this,
                   [this] { acEditDatabaseRegistrationExecute(); });
    ConnectCommand(acAttachDatabase, this, [this] { acAttachDatabaseExecute(); });

    miRecentDatabases = new QMenu(QStringLiteral("&Recent Databases"), &shell.Window());
    miRecentDatabases->setObjectName(QStringLiteral("miRecentDatabases"));
    // One action for each recent slot. The slot index is captured by value, so each action opens
    // whatever file sits at its position in RecentDatabases when it fires.
    for (std::size_t i = 0; i < acOpenRecentDB.size(); ++i) {
        QAction* recent = action("acOpenRecentDB", QString());
        // The shared name given a line above is replaced here by a name with the slot number, such
        // as acOpenRecentDB0.
        recent->setObjectName(QStringLiteral("acOpenRecentDB%1").arg(i));
        connect(recent, &QAction::triggered, this, [this, i] { acOpenRecentDBExecute(int(i)); });
        acOpenRecentDB[i] = recent;
        miRecentDatabases->addAction(recent);
    }
    connect(miRecentDatabases, &QMenu::aboutToShow, this, [this] { UpdateRecentMenu(); });
    miAttachedDatabases = new QMenu(QStringLiteral("&Detach Database"), &shell.Window());
    miAttachedDatabases->setObjectName(QStringLiteral("miAttachedDatabases"));
    // Two menus with the same content: miAttachedDatabases hangs on acDetachDatabase. Both are
    // refilled from the engine each time they are about to show.
    pmiAttachedDatabases = new QMenu(QStringLiteral("&Detach Database"), &shell.Window());
    pmiAttachedDatabases->setObjectName(QStringLiteral("pmiAttachedDatabases"));
    acDetachDatabase = action("acDetachDatabase", QStringLiteral("&Detach Database"));
    acDetachDatabase->setMenu(miAttachedDatabases);
    for (QMenu* menu : {miAttachedDatabases, pmiAttachedDatabases})
        connect(menu, &QMenu::aboutToShow, this,
                [this, menu] { miAttachedDatabasesGetData(menu); });
    // Slot texts and visibility are set now, so they are right even before the menu first shows.
    UpdateRecentMenu();
}

TDatabasesArea::~TDatabasesArea() {
    Unbind();
}

void TDatabasesArea::Bind() {
    // Without global data there is nothing to hook. FBound stays false, so Bind can be called
    // again later.
    if (FBound || !HasGlobalData())
        return;
    FBound = true;
    TQNDBTree* tree = FShell.tvDatabases();
    TMetaList& list = GlobalData().MetaList();
    // The meta list's events keep the tree in step: each database added, deleted or refreshed
    // there is added, deleted or refreshed in the tree.
    list.OnAddDatabase = [tree](TMetaList*, TQNDatabase* database, TQNMetadata* metadata) {
        tree->AddDatabase(database, metadata);
    };
    list.OnDeleteDatabase = [tree](TMetaList*, const QString& alias) {
        tree->DeleteDatabase(alias);
    };
    list.OnRefreshMetadata = [tree](TMetaList*, const QString& alias) {
        tree->RefreshDatabase(alias);
    };
    // The current item and metadata come from the tree's selection, and the current dataset comes
    // from the result grid in use.
    GlobalData().OnGetCurrentItem = [tree](TGlobalData*, TCurrentItem& item) {
        const TNodeMetaInfo info = tree->GetCurrentItem();
        item.Metadata = tree->GetCurrentMetadata();
        item.Item = info.Item;
    };
    GlobalData().OnGetCurrentMetadata = [tree](TGlobalData*, TQNMetadata*& metadata) {
        metadata = tree->GetCurrentMetadata();
    };
    GlobalData().OnGetCurrentDataSet = [this](TGlobalData*, TDataSet*& dataSet) {
        dataSet = FShell.Links().ResultGrids->CurrentGridDataSet();
    };
    tree->OnDropFiles = [this](TQNDBTree*, const QStringList& fileNames) {
        ddDatabasesDrop(fileNames);
    };
}

void TDatabasesArea::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    FShell.Window().removeEventFilter(this);
    // The tree's drop hook is cleared even when the global data is already gone.
    FShell.tvDatabases()->OnDropFiles = nullptr;
    if (!HasGlobalData())
        return;
    TMetaList& list = GlobalData().MetaList();
    // The connections outlive the window: nothing of the window may stay in their events.
    for (int i = 0; i < list.GetMetadataCount(); ++i)
        if (auto* database = dynamic_cast<TQNSQLiteDatabase*>(list.GetDatabase(i))) {
            database->AfterConnect = nullptr;
            database->AfterExecute = nullptr;
            database->AfterPrepare = nullptr;
            database->OnProfile = nullptr;
            database->OnProgress = nullptr;
        }
    list.OnAddDatabase = nullptr;
    list.OnDeleteDatabase = nullptr;
    list.OnRefreshMetadata = nullptr;
    GlobalData().OnGetCurrentItem = nullptr;
    GlobalData().OnGetCurrentMetadata = nullptr;
    GlobalData().OnGetCurrentDataSet = nullptr;
}

TQNSQLiteDatabase* TDatabasesArea::FindByAlias(const QString& alias) const {
    // Null when no connection has that alias or when the one found is not SQLite.
    return dynamic_cast<TQNSQLiteDatabase*>(GlobalData().MetaList().FindDatabaseByAliasName(alias));
}

TQNSQLiteDatabase* TDatabasesArea::CurrentDatabase() const {
    return dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase());
}

TQNSQLiteDatabase* TDatabasesArea::FindDatabaseByFileName(const QString& fileName) const {
    return dynamic_cast<TQNSQLiteDatabase*>(
        GlobalData().MetaList().FindDatabaseByFileName(fileName));
}

QList<TQNSQLiteDatabase*> TDatabasesArea::OpenDatabases() const {
    // Every SQLite connection in the meta list, in the list's order; other kinds are skipped.
    QList<TQNSQLiteDatabase*> databases;
    TMetaList& metaList = GlobalData().MetaList();
    for (int i = 0; i < metaList.GetMetadataCount(); ++i)
        if (auto* database = dynamic_cast<TQNSQLiteDatabase*>(metaList.GetDatabase(i)))
            databases << database;
    return databases;
}

void TDatabasesArea::RefreshMetadata(const QString& alias) {
    GlobalData().MetaList().RefreshMetadata(alias);
}

bool TDatabasesArea::ReadSchemasAfterFirstPaint() {
    // Returns whether the shell queued the work. After the paint, the schema reads the meta list
    // put off are run and every page refreshes; with nothing deferred, the callback does nothing.
    return FShell.RunAfterFirstPaint(this, [this] {
        if (!HasGlobalData() || !GlobalData().MetaList().HasDeferredRefreshes())
            return;
        GlobalData().MetaList().RunDeferredRefreshes();
        // The pages read what they show again, now with the objects listed.
        FShell.ForceRefreshAll();
    });
}

QString TDatabasesArea::PickAlias(const QString& fileName) const {
    // The candidate counts as taken when any open connection already has that alias.
    return ProposeAlias(
        fileName, [this](const QString& candidate) { return FindByAlias(candidate) != nullptr; });
}

QString TDatabasesArea::PickInternalAlias(const QString& fileName) const {
    // The current database's schema names, so the attach alias differs from each one, compared
    // case-insensitively. Without a current database only main and temp are reserved.
    QStringList names;
    if (TQNSQLiteDatabase* database = CurrentDatabase()) {
        for (const auto& entry : DatabaseList(*database))
            names << entry.first;
    }
    // "temp" is taken even before the engine lists it.
    names << QStringLiteral("main") << QStringLiteral("temp");
    return ProposeAlias(fileName, [&names](const QString& candidate) {
        return names.contains(candidate, Qt::CaseInsensitive);
    });
}

// One set-up for every connection the window makes, opened or created: the progress handler
// (Stop), the data-change stamp and the Unicode switch must not depend on how it was made.
void TDatabasesArea::SetUpConnection(TQNSQLiteDatabase& database) {
    database.SetUnicode(FShell.Settings().Unicode);
    TAreaLinks& links = FShell.Links();
    // The handler answers through go, asking the SQL tabs whether the running statement may go on.
    // Unbind clears it again.
    database.OnProgress = [&links](QObject* sender, bool& go) {
        links.SQLTabs->DatabaseProgress(sender, go);
    };
    FShell.ConnectDatabaseHooks(database);
}

void TDatabasesArea::AddConnection(std::unique_ptr<TQNSQLiteDatabase> database) {
    auto metadata = std::make_unique<TQNSQLiteMetadata>();
    // System tables are left out of each connection's model.
    metadata->SetIncludeSystemTables(false);
    try {
        metadata->SetDatabase(database.get());
    } catch (...) {
        // a model that cannot bind stays empty
    }
    // The meta list takes ownership of both the connection and its model; its OnAddDatabase event
    // then adds the tree node.
    GlobalData().MetaList().AddDatabase(std::move(database), std::move(metadata));
}

void TDatabasesArea::RemoveRecent(const QString& fileName) {
    QStringList& recent = FShell.Settings().RecentDatabases;
    // An open file is dropped from the recent list; CloseDatabase puts it back at the top.
    recent.removeAll(fileName);
    UpdateRecentMenu();
}

TQNSQLiteDatabase* TDatabasesArea::OpenDatabase(const QString& fileName,
                                                const QString& requestedAlias,
                                                const QString& requestedEncoding,
                                                const QString& key) {
    QString alias = requestedAlias;
    QString encoding = requestedEncoding;
    TMetaList& list = GlobalData().MetaList();
    TQNDBTree* tree = FShell.tvDatabases();
    // 1.-3.
    if (alias.isEmpty())
        alias = PickAlias(fileName);
    // When the file is already open, its node is selected and that connection is returned,
    // whatever alias was asked for.
    if (auto* open = dynamic_cast<TQNSQLiteDatabase*>(list.FindDatabaseByFileName(fileName))) {
        tree->SelectDatabase(open->AliasName());
        return open;
    }
    // When the alias is taken, the message is shown and the other connection is returned unopened.
    if (TQNSQLiteDatabase* other = FindByAlias(alias)) {
        FShell.Prompter().ShowMessage(QStringLiteral("Alias %1 is already in use.").arg(alias));
        return other;
    }
    // 4.-6.
    auto owned = std::make_unique<TQNSQLiteDatabase>();
    TQNSQLiteDatabase* database = owned.get();
    SetUpConnection(*database);
    // Reopened at start-up: the schema is read, and checked, with the deferred refresh.
    database->SetCheckSchemaLater(GlobalData().MetaList().DeferRefreshes());
    database->SetEncryptionKey(key);
    database->SetFileName(fileName);
    database->SetAliasName(alias);
    // owned is empty after the move; database still points to the connection, which the meta list
    // now holds.
    AddConnection(std::move(owned));
    RemoveRecent(fileName);
    FShell.UpdateControls();
    // 7. The new node is current unless a handler moved the focus.
    if (GlobalData().CurrentItemType() == itDatabase && GlobalData().CurrentDatabase()) {
        // The current connection, normally the new one. The later check current == database
        // confirms this before the key prompt.
        auto* current = dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase());
        std::exception_ptr failure;
        try {
            current->Open();
        } catch (...) {
            failure = std::current_exception();
        }
        // A second attempt with the default key is made only when the first attempt failed without
        // connecting, the file has content and a default key is set.
        if (failure && !current->Connected() && GetFileSize(current->FileName()) != 0 &&
            !FDefaultEncryptionKey.isEmpty()) {
            current->SetEncryptionKey(FDefaultEncryptionKey);
            failure = nullptr;
            try {
                current->Open();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        // Only the new connection failing as "not a database" leads to the key prompt or to
        // dropping the registration; other failures pass on unchanged.
        if (failure && current == database && !current->Connected() && IsNotADatabase(failure))
            failure = OpenWithKeyOrForget(*database);
        // Rethrown to the command's caller, with the connection still registered.
        if (failure)
            std::rethrow_exception(failure);
        // The registration was dropped, for example when the key prompt was cancelled. Null tells
        // the caller that no connection remains for the file.
        if (!GlobalData().MetaList().FindDatabaseByFileName(fileName))
            return nullptr;
    }
    // 8. A brand-new file takes its encoding before its first table.
    if (database->Connected() && GetFileSize(fileName) == 0) {
        if (encoding.isEmpty()) {
            QString chosen = FShell.Settings().LastEncoding;
            if (FShell.Prompter().SelectEncoding(QStringLiteral("Select encoding for ") + fileName,
                                                 chosen)) {
                encoding = chosen;
                FShell.Settings().LastEncoding = chosen;
            }
        }
        if (!encoding.isEmpty())
            database->DatabaseParams()->SetEncoding(encoding);
    }
    return database;
}

std::exception_ptr TDatabasesArea::OpenWithKeyOrForget(TQNSQLiteDatabase& database) {
    const QString fileName = database.FileName();
    const QString alias = database.AliasName();
    const QString shown = QDir::toNativeSeparators(fileName);
    const bool keys = SQLite3Driver && SQLite3Driver->sqlite3drv_supports_encryption();
    // Without encryption support in the driver there is no prompt: the registration is dropped
    // with the plain "not a database" message.
    if (keys) {
        // Enciphered pages read as no database at all: the key may be all that is missing.
        QString key;
        if (FShell.Prompter().KeyInputQuery(
                QStringLiteral("%1 is not a database, or it is encrypted. Enter its encryption "
                               "key:")
                    .arg(shown),
                key, false)) {
            database.SetEncryptionKey(key);
            try {
                database.Open();
                return nullptr;
            } catch (...) {
                // A failure that connected, or that was not "not a database", is returned as it
                // is. A key that still reads as no database falls through to the "key does not
                // fit" message.
                if (database.Connected() || !IsNotADatabase(std::current_exception()))
                    return std::current_exception();
            }
        } else {
            // Not registered, and not remembered for the next start.
            GlobalData().MetaList().DeleteDatabase(alias);
            AfterClose();
            return nullptr;
        }
    }
    // Reached with a wrong key or without key support. The registration is removed, and the error
    // is returned for the caller to throw.
    GlobalData().MetaList().DeleteDatabase(alias);
    AfterClose();
    return std::make_exception_ptr(Exception(
        keys ? QStringLiteral("%1 is not a database, or the key does not fit it.").arg(shown)
             : QStringLiteral("%1 is not a database.").arg(shown)));
}

void TDatabasesArea::RenameAlias(const QString& oldAlias, const QString& newAlias) {
    // The new alias is checked against every connection, including this one, so it must differ
    // from the old alias. EditRegistration calls this only when the two differ.
    if (FindByAlias(newAlias)) {
        FShell.Prompter().MessageDlg(QStringLiteral("Alias %1 is already in use.").arg(newAlias),
                                     mtError, mbOK);
        return;
    }
    TQNSQLiteDatabase* database = FindByAlias(oldAlias);
    if (!database)
        return;
    // The tree shows the connection's alias.
    database->SetAliasName(newAlias);
    // Both caches are keyed by alias and renamed with the connection, so their entries stay
    // reachable under the new alias.
    FShell.DBCache().RenameAlias(oldAlias, newAlias);
    ColumnsCache().RenameAlias(oldAlias, newAlias);
    FShell.tvDatabases()->viewport()->update();
    FShell.Links().Selection->RefreshAll();
}

bool TDatabasesArea::CloseDatabase(TQNSQLiteDatabase* database) {
    if (!database)
        return false;
    bool closed = false;
    // When the transaction prompt does not let the close go ahead, the database stays open and
    // false is returned; AfterClose runs either way.
    if (FShell.CheckActiveTransaction(database)) {
        const QString alias = database->AliasName();
        const QString fileName = database->FileName();
        // The closed file moves to the front of the recent list without duplicates, and the list
        // is capped at MaxRecentDatabases. For example, [a, b] becomes [b, a] when b closes.
        if (fileName != MemoryName) {
            QStringList& recent = FShell.Settings().RecentDatabases;
            recent.removeAll(fileName);
            recent.prepend(fileName);
            while (recent.size() > MaxRecentDatabases)
                recent.removeLast();
        }
        FShell.DBCache().ClearAlias(alias);
        // Deleting the registration also removes its tree node, through the OnDeleteDatabase event
        // that Bind connected.
        GlobalData().MetaList().DeleteDatabase(alias);
        ColumnsCache().ClearAlias(alias);
        UpdateRecentMenu();
        closed = true;
    }
    AfterClose();
    return closed;
}

void TDatabasesArea::AfterClose() {
    // While a database is still current, only the controls are updated; with none left, every page
    // refreshes to its empty state.
    if (GlobalData().CurrentDatabase())
        FShell.AsyncUpdateControls();
    else
        FShell.ForceRefreshAll();
}

void TDatabasesArea::CloseAllDatabases() {
    // A cancelled transaction prompt ends the command: asking again would never end.
    while (TQNSQLiteDatabase* database = CurrentDatabase())
        if (!CloseDatabase(database))
            return;
}

bool TDatabasesArea::IsValidDatabase(const QString& fileName) const {
    // Only an existing file: opening a missing name would create it.
    if (!QFileInfo(fileName).isFile())
        return false;
    try {
        // A throw-away connection that is never registered and goes away at the end of the scope.
        TQNSQLiteDatabase test;
        test.SetAliasName(QStringLiteral("test"));
        test.SetFileName(fileName);
        test.Open();
        // The engine reads the file only when asked something.
        test.GetStringValue(QStringLiteral("select count(*) from sqlite_master"));
        return test.Connected();
    } catch (...) {
        return false;
    }
}

QString TDatabasesArea::GetCurrentFileName() const {
    TQNSQLiteDatabase* database = CurrentDatabase();
    return database ? database->FileName() : QString();
}

QAbstractItemView* TDatabasesArea::GetCurrentGrid() const {
    return GetSelectedGrid();
}

QAbstractItemView* TDatabasesArea::GetSelectedGrid() const {
    // Walks from the focused widget up through its parents, so an editor inside a grid still finds
    // the grid. Null when the focus is in no table view, or when nothing has focus.
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget())
        if (auto* grid = qobject_cast<QTableView*>(widget))
            return grid;
    return nullptr;
}

void TDatabasesArea::EditRegistration(const QString& fileName, const QString& alias) {
    TQNSQLiteDatabase* database = CurrentDatabase();
    // Nothing happens without a current database, with a blank alias, or when the file no longer
    // exists.
    if (!database || alias.isEmpty() || !QFileInfo::exists(fileName))
        return;
    const QString oldAlias = database->AliasName();
    if (fileName != database->FileName()) {
        // Both checks before the old connection goes: a taken alias or a cancelled
        // transaction prompt leaves everything as it was.
        if (TQNSQLiteDatabase* other = FindByAlias(alias); other && other != database) {
            FShell.Prompter().MessageDlg(QStringLiteral("Alias %1 is already in use.").arg(alias),
                                         mtError, mbOK);
            return;
        }
        if (!FShell.CheckActiveTransaction(database))
            return;
        // The old registration goes first, so OpenDatabase does not find the same alias as taken;
        // database is not used after this line.
        GlobalData().MetaList().DeleteDatabase(oldAlias);
        OpenDatabase(fileName, alias);
        FShell.DBCache().ClearAlias(oldAlias);
        ColumnsCache().ClearAlias(oldAlias);
    } else if (alias != oldAlias) {
        // Same file with a new alias: the connection stays open and is only renamed.
        RenameAlias(oldAlias, alias);
    }
}

void TDatabasesArea::CreateDatabase(const TCreateDatabaseChoice& choice) {
    // An existing file is refused instead of being overwritten.
    if (QFileInfo::exists(choice.FileName))
        throw Exception(QStringLiteral("File %1 already exists.").arg(choice.FileName));
    const QString alias = choice.Alias.isEmpty() ? PickAlias(choice.FileName) : choice.Alias;
    if (FindByAlias(alias))
        throw Exception(QStringLiteral("Alias %1 already exists.").arg(alias));
    auto owned = std::make_unique<TQNSQLiteDatabase>();
    SetUpConnection(*owned);
    owned->SetFileName(choice.FileName);
    owned->SetAliasName(alias);
    bool ok = false;
    // A blank or non-numeric page size falls back to 1024, and auto-vacuum to 0. For example, "
    // 4096 " gives 4096 after trimming.
    int pageSize = choice.PageSize.trimmed().toInt(&ok);
    if (!ok)
        pageSize = 1024;
    int autoVacuum = choice.AutoVacuum.trimmed().toInt(&ok);
    if (!ok)
        autoVacuum = 0;
    owned->CreateDatabase(autoVacuum, pageSize, choice.Encoding);
    // The folder is remembered only when the file really appeared.
    if (QFileInfo::exists(choice.FileName))
        FShell.Settings().LastDatabaseDirectory = QFileInfo(choice.FileName).absolutePath();
    AddConnection(std::move(owned));
    FShell.AsyncUpdateControls();
}

void TDatabasesArea::AttachDatabase(const QString& fileName) {
    TQNSQLiteDatabase* database = CurrentDatabase();
    if (!database)
        return;
    // A missing file throws before the alias prompt appears.
    if (!QFileInfo::exists(fileName))
        throw CouldNotOpen(fileName);
    FShell.Settings().LastDatabaseDirectory = QFileInfo(fileName).absolutePath();
    // Proposes an alias that no schema of the current database uses, main and temp included. The
    // user may edit it, and cancelling ends the command.
    QString name = PickInternalAlias(fileName);
    if (!FShell.Prompter().InputText(QStringLiteral("Select alias"), QStringLiteral("Select alias"),
                                     name))
        return;
    // The entered text is a name, never SQL.
    database->Attach(fileName, QuoteRawIdentifier(name));
    // The window's after-connect handling runs again for the connection, which now carries the new
    // schema.
    FShell.DatabaseAfterConnect(database);
}

void TDatabasesArea::DetachDatabase(const QString& name) {
    TQNSQLiteDatabase* database = CurrentDatabase();
    if (!database)
        return;
    // The name is quoted as an identifier, so whatever text the menu holds is taken as a schema
    // name.
    database->Execute(QStringLiteral("detach ") + QuoteRawIdentifier(name));
    // The current database is read again, now without the detached schema.
    FShell.Links().Selection->RefreshCurrentDatabase(QString(), QString());
}

void TDatabasesArea::ddDatabasesDrop(const QStringList& fileNames) {
    // Each file is handled on its own: a failure is reported and the remaining files are still
    // opened. Files that are not valid databases are skipped without a message.
    for (const QString& fileName : fileNames) {
        try {
            if (IsValidDatabase(fileName))
                OpenDatabase(fileName, PickAlias(fileName));
        } catch (...) {
            HandleApplicationException(std::current_exception());
        }
    }
}

// --- commands ---

QString TDatabasesArea::AskDatabaseFile(const QString& caption) {
    TAppSettings& settings = FShell.Settings();
    TFileDialogOptions options;
    options.Caption = caption;
    // The suffix the dialog adds when the user types none.
    options.DefaultSuffix = QStringLiteral("DB3");
    options.Filter = DialogFilter();
    options.Directory = settings.LastDatabaseDirectory;
    // An empty result means the dialog was cancelled.
    return FShell.Prompter().OpenFileName(options);
}

void TDatabasesArea::acOpenDatabaseExecute() {
    const QString fileName = AskDatabaseFile(QStringLiteral("Select database file"));
    if (fileName.isEmpty())
        return;
    // A name typed into the dialog that does not exist is refused rather than opened, since
    // opening it would create it.
    if (!QFileInfo::exists(fileName))
        throw CouldNotOpen(fileName);
    FShell.Settings().LastDatabaseDirectory = QFileInfo(fileName).absolutePath();
    OpenDatabase(fileName, PickAlias(fileName));
}

QString TDatabasesArea::DemoDatabaseFileName() const {
    const QString relative = QStringLiteral("Data/dbdemos.db3");
    // FCurrentPath is joined as it is, so it must already end with a separator.
    const QString own = FCurrentPath + relative;
    if (QFileInfo::exists(own))
        return own;
    // The shipped copy sits in a folder the user cannot write: work on a copy of it.
    const QString shipped = ShippedFilePath(relative);
    if (shipped.isEmpty())
        throw CouldNotOpen(own);
    QDir().mkpath(QFileInfo(own).absolutePath());
    // The copy goes to a ".part" name and is renamed only once it is complete and owner-writable.
    // A failed copy therefore never sits under the demo name, and a leftover part file is removed
    // first.
    const QString partial = own + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(shipped, partial) ||
        !QFile::setPermissions(partial, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !QFile::rename(partial, own)) {
        QFile::remove(partial);
        throw CouldNotOpen(own);
    }
    return own;
}

void TDatabasesArea::acOpenDemoDatabaseExecute() {
    const QString fileName = DemoDatabaseFileName();
    OpenDatabase(fileName, PickAlias(fileName));
}

void TDatabasesArea::acOpenRecentDBExecute(int index) {
    const QStringList& recent = FShell.Settings().RecentDatabases;
    // A slot beyond the list's end does nothing.
    if (index < 0 || index >= recent.size())
        return;
    const QString fileName = recent.at(index);
    OpenDatabase(fileName, PickAlias(fileName));
}

void TDatabasesArea::UpdateRecentMenu() {
    const QStringList& recent = FShell.Settings().RecentDatabases;
    for (std::size_t i = 0; i < acOpenRecentDB.size(); ++i) {
        // For example, with three recent files, slots 0 to 2 show captions fitted to the menu
        // font, and the other slots are blanked and hidden.
        const bool used = qsizetype(i) < recent.size();
        acOpenRecentDB[i]->setText(
            used ? RecentFileCaption(recent.at(qsizetype(i)), miRecentDatabases->fontMetrics())
                 : QString());
        acOpenRecentDB[i]->setVisible(used);
    }
}

void TDatabasesArea::acCreateDatabaseExecute() {
    TCreateDatabaseChoice choice;
    // A connected dialog seam fills the whole choice. Otherwise only a file name is asked for, and
    // the empty page size, auto-vacuum and alias fall back to CreateDatabase's defaults.
    if (FShell.Links().DatabaseDialogs.Connected()) {
        if (!FShell.Links().DatabaseDialogs->CreateDatabaseDialog(choice))
            return;
    } else {
        TFileDialogOptions options;
        options.Caption = QStringLiteral("Enter file name for new database");
        options.DefaultSuffix = QStringLiteral("DB3");
        options.Filter = DialogFilter();
        options.Directory = FShell.Settings().LastDatabaseDirectory;
        // No overwrite prompt is shown, because CreateDatabase refuses an existing file itself.
        options.OverwritePrompt = false;
        choice.FileName = FShell.Prompter().SaveFileName(options);
        if (choice.FileName.isEmpty())
            return;
    }
    CreateDatabase(choice);
}

void TDatabasesArea::acCloseDatabaseExecute() {
    // With no current database this gets null, and CloseDatabase returns false without doing
    // anything.
    CloseDatabase(CurrentDatabase());
}

void TDatabasesArea::acCloseAllDatabasesExecute() {
    if (FShell.Prompter().MessageDlg(QStringLiteral("Close all databases?"), mtConfirmation,
                                     mbOK | mbCancel) == mrOk)
        CloseAllDatabases();
}

void TDatabasesArea::acRefreshDatabaseExecute() {
    FShell.Links().Selection->DatabasePropertiesChanged();
    FShell.Links().Selection->RefreshCurrentDatabase(QString(), QString());
    FShell.AsyncUpdateControls();
}

void TDatabasesArea::acEditDatabaseRegistrationExecute() {
    TQNSQLiteDatabase* database = CurrentDatabase();
    if (!database)
        return;
    QString fileName = database->FileName();
    QString alias = database->AliasName();
    // Either dialog edits copies, so cancelling leaves the registration as it was. The fallback
    // prompt changes only the alias.
    if (FShell.Links().DatabaseDialogs.Connected()) {
        if (!FShell.Links().DatabaseDialogs->RegistrationDialog(fileName, alias))
            return;
    } else if (!FShell.Prompter().InputText(QStringLiteral("Database Registration"),
                                            QStringLiteral("Alias"), alias)) {
        return;
    }
    EditRegistration(fileName, alias);
}

void TDatabasesArea::acAttachDatabaseExecute() {
    // Checked before the file dialog, so no dialog opens without a database to attach to.
    if (!CurrentDatabase())
        return;
    const QString fileName = AskDatabaseFile(QStringLiteral("Select database file"));
    if (fileName.isEmpty())
        return;
    AttachDatabase(fileName);
}

void TDatabasesArea::miAttachedDatabasesGetData(QMenu* menu) {
    // Rebuilt from the engine's list each time the menu opens; entries from earlier openings are
    // cleared first.
    menu->clear();
    TQNSQLiteDatabase* database = CurrentDatabase();
    if (!database)
        return;
    const QFontMetrics metrics(menu->font());
    const QScreen* screen = QGuiApplication::primaryScreen();
    // File names are shortened to half the primary screen's width, or to 800 pixels when there is
    // no screen.
    const int width = screen ? screen->geometry().width() / 2 : 800;
    for (const auto& [name, file] : DatabaseList(*database)) {
        // main and temp cannot be detached, so they get no entry.
        if (name.compare(QStringLiteral("main"), Qt::CaseInsensitive) == 0 ||
            name.compare(QStringLiteral("temp"), Qt::CaseInsensitive) == 0)
            continue;
        QAction* entry = menu->addAction(QStringLiteral("%1 (%2)").arg(
            name, AdjustFileName(file, QStringLiteral("/"), metrics, 0, width)));
        entry->setData(name);
        // The entry detaches the database it names, wherever the engine lists it.
        connect(entry, &QAction::triggered, this, [this, detach = name] {
            try {
                DetachDatabase(detach);
            } catch (...) {
                HandleApplicationException(std::current_exception());
            }
        });
    }
}
