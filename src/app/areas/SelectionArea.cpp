/*
 * Keeps the header bar (the SQLite library's name and version, and the current object's header
 * with its database file) and refreshes database metadata and the pages that depend on the current
 * tree selection. RefreshDatabases re-reads the metadata of every database, or only those related
 * to the current one, with tree repaints held off. When its scope ends it reselects an object and
 * calls RefreshAll, which refreshes the header, the design and data pages and the database
 * information. The schema report and the properties frame are refreshed lazily through the
 * FSchemaChanged and FDBPropsChanged flags. Bind installs the tree's change, drag and focus
 * handlers, and Unbind, also run by the destructor, removes them.
 */
#include "app/areas/SelectionArea.h"

#include "app/AreaInterfaces.h"
#include "app/MainActions.h"
#include "app/MainFrame.h"
#include "app/MainShell.h"
#include "app/areas/DatabasesArea.h"
#include "app/areas/SettingsArea.h"
#include "designers/UDMKestrane.h"
#include "platform/db/DBCommon.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/DatabaseRelations.h"
#include "workbench/FileLabel.h"
#include "workbench/Prompter.h"
#include "workbench/SelectionHeader.h"
#include "workbench/UDBCache.h"
#include "workbench/UFeatures.h"
#include "workbench/UGlobalData.h"
#include "workbench/UTools.h"

#include <QAction>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QToolBar>

namespace {

// The hourglass for the scope, whatever way it ends.
struct TWaitCursor {
    // Qt keeps override cursors on a stack, so nested waits each push and pop their own hourglass;
    // the destructor restores it even when the scope ends by an exception.
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// The tree's begin/end update: no repaint until the scope ends.
struct TTreeUpdate {
    // The tree must outlive the guard; its updates come back on even if the guarded code throws.
    explicit TTreeUpdate(TQNDBTree* tree) : Tree(tree) { Tree->setUpdatesEnabled(false); }
    ~TTreeUpdate() { Tree->setUpdatesEnabled(true); }
    TQNDBTree* Tree;
};

// Installed only while the tree has focus (tvDatabasesEnter) and cleared when it leaves
// (tvDatabasesExit), so elsewhere these keys do not trigger the object commands.
const std::pair<TActionId, const char*> ObjectShortcuts[] = {
    {acCopyObjects, "Ctrl+C"}, {acPasteObjects, "Ctrl+V"}, {acDeleteObjects, "Del"}};

} // namespace

// Builds the fixed header bar at the top of the window; the expanding header label takes the width
// the version label leaves. Nothing is connected until Bind.
TSelectionArea::TSelectionArea(IMainShell& shell) : QObject(&shell.Window()), FShell(shell) {
    auto* bar = new QToolBar(&shell.Window());
    bar->setObjectName(QStringLiteral("barHeader"));
    bar->setWindowTitle(QStringLiteral("Header"));
    bar->setMovable(false);
    lblHeader = new QLabel(bar);
    lblHeader->setObjectName(QStringLiteral("lblHeader"));
    lblLibVersion = new QLabel(bar);
    lblLibVersion->setObjectName(QStringLiteral("lblLibVersion"));
    lblHeader->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(lblHeader);
    bar->addWidget(lblLibVersion);
    shell.Window().addToolBar(Qt::TopToolBarArea, bar);
}

TSelectionArea::~TSelectionArea() {
    Unbind();
}

// Repeated calls do nothing until Unbind. The tree's handlers are plain callbacks, so setting them
// replaces whatever was there.
void TSelectionArea::Bind() {
    if (FBound)
        return;
    FBound = true;
    TQNDBTree* tree = FShell.tvDatabases();
    tree->OnChange = [this](TQNDBTree*) { tvDatabasesFocusedNodeChanged(); };
    tree->OnDragOver = [this](TQNDBTree*, QObject* source, const QModelIndex& target,
                              const QMimeData* data) {
        return tvDatabasesDragOver(source, target, data);
    };
    tree->OnDragDrop = [this](TQNDBTree*, QObject* source, const QModelIndex& target,
                              const QMimeData* data) { tvDatabasesDragDrop(source, target, data); };
    tree->installEventFilter(this);
    connect(&FShell.Frame().pcMain(), &QTabWidget::currentChanged, this,
            [this](int index) { pcMainChange(index); });
}

// Clears the tree's callbacks and event filter so the tree stops calling into this object; the
// destructor relies on this.
void TSelectionArea::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    TQNDBTree* tree = FShell.tvDatabases();
    tree->OnChange = nullptr;
    tree->OnDragOver = nullptr;
    tree->OnDragDrop = nullptr;
    tree->removeEventFilter(this);
}

// --- refreshing databases ---

void TSelectionArea::RefreshDatabase(TQNDatabase* database) {
    // A null database refreshes nothing, not even the schema flag.
    if (!database)
        return;
    SchemaChanged();
    TQNDBTree* tree = FShell.tvDatabases();
    const QString alias = database->AliasName();
    const bool expanded = tree->GetExpanded(alias);
    // Reapplies the node's expanded state on every exit, including a failed refresh. It holds
    // alias by reference, which works only because alias is declared before it and so is destroyed
    // after it.
    struct TRestore {
        TQNDBTree* Tree;
        const QString& Alias;
        bool Expanded;
        ~TRestore() { Tree->SetExpanded(Alias, Expanded); }
    } restore{tree, alias, expanded};
    TMetaList& list = GlobalData().MetaList();
    TQNMetadata* metadata = list.FindMetadataByAliasName(alias);
    try {
        // A failure is retried once; a second failure propagates.
        list.RefreshMetadataOrRaise(metadata);
    } catch (...) {
        // Once more; a second failure reaches the caller.
        list.RefreshMetadataOrRaise(metadata);
    }
}

void TSelectionArea::RefreshAllDatabases(const QString& alias, const QString& itemName) {
    RefreshDatabases(alias, itemName, false);
}

void TSelectionArea::RefreshCurrentDatabase(const QString& alias, const QString& itemName) {
    RefreshDatabases(alias, itemName, true);
}

void TSelectionArea::RefreshDatabases(const QString& alias, const QString& itemName,
                                      bool relatedOnly) {
    // Asked from inside a running batch (the engine's callback pumps messages), the refresh
    // waits for the batch's end.
    if (FShell.CanAbort()) {
        // While a batch can still be aborted the refresh is deferred. The lambda captures the
        // arguments by value because the caller's strings may be gone by the time it runs.
        FShell.RunWhenNotBusy(this, [this, alias, itemName, relatedOnly] {
            RefreshDatabases(alias, itemName, relatedOnly);
        });
        return;
    }
    TQNDBTree* tree = FShell.tvDatabases();
    QString selectAlias = alias;
    QString selectItem = itemName;
    // With both empty, the current alias and item are reselected afterwards, as after a drop,
    // which calls RefreshAllDatabases with two empty strings.
    if (selectAlias.isEmpty() && selectItem.isEmpty()) {
        selectAlias = GlobalData().CurrentAlias();
        selectItem = GlobalData().CurrentItemName();
    }
    {
        const TWaitCursor wait;
        // Declared before update, so it is destroyed after it: the tree repaints first, then the
        // object is selected and RefreshAll runs, and only then does the wait cursor go.
        // RefreshAll's exceptions are handled inside because an exception escaping a destructor
        // would terminate the program.
        struct TFinish {
            TSelectionArea* Area;
            TQNDBTree* Tree;
            const QString& Alias;
            const QString& Item;
            ~TFinish() {
                Tree->SelectObject(Alias, Item);
                try {
                    Area->RefreshAll();
                } catch (...) {
                    HandleApplicationException(std::current_exception());
                }
            }
        } finish{this, tree, selectAlias, selectItem};
        const TTreeUpdate update(tree);
        // The casts yield null for databases that are not SQLite, and RefreshDatabase skips nulls.
        auto* current = dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase());
        TMetaList& list = GlobalData().MetaList();
        for (int i = 0; i < list.GetMetadataCount(); ++i) {
            auto* database = dynamic_cast<TQNSQLiteDatabase*>(list.GetDatabase(i));
            if (!relatedOnly || Related(current, database))
                RefreshDatabase(database);
        }
    }
    // Runs after the block, so the schema flag and the query builder see the fully refreshed
    // metadata.
    SchemaChanged();
    FShell.Links().QueryBuilder->RefreshBuilder();
}

// --- the schema report ---

void TSelectionArea::SchemaChanged() {
    // The report is rebuilt at once only when its page shows; otherwise the flag waits for
    // RefreshSchema when the page is opened.
    FSchemaChanged = true;
    if (FShell.Links().SchemaReport->SchemaPageShowing())
        RefreshSchema();
}

void TSelectionArea::RefreshSchema() {
    // The flag is cleared only after the report succeeds, so a report that throws is retried on
    // the next call.
    if (!FSchemaChanged)
        return;
    FShell.Links().SchemaReport->ReportSchema(GlobalData().CurrentDatabase());
    FSchemaChanged = false;
}

// --- the pages ---

void TSelectionArea::RefreshAll() {
    // Without a loaded SQLite driver no page can be filled, and RefreshHeader would query the
    // driver.
    if (!SQLite3Driver || !SQLite3Driver->sqlite3drv_driver_present())
        return;
    // A new table, view or virtual table being designed keeps its page until it is applied or
    // cancelled (a refresh asked for before it started would empty it); the design area asks
    // for the refresh again when it ends.
    if (FShell.Links().Design->CreatingObject())
        return;
    ++FRefreshCount;
    SchemaChanged();
    RefreshHeader();
    const TItemType type = GlobalData().CurrentItemType();
    // Relies on the item-type order: types from itTable on have a design page to show.
    if (type >= itTable)
        FShell.Links().Design->ShowDesignPage(type);
    ClearDesignData();
    RefreshDataPage();
    FShell.Links().Design->RefreshTableInfo();
    FShell.Links().Design->RefreshViewDesign();
    // RefreshDatabaseInfo compares against FLastDatabase before it is updated below, so a switch
    // to another database refreshes the properties frame.
    RefreshDatabaseInfo();
    ClearModifiedFlags();
    TQNDatabase* database = GlobalData().CurrentDatabase();
    if (LastDatabaseDiffers(database)) {
        FLastDatabase = database;
        FHadLastDatabase = database != nullptr;
        SchemaChanged();
    }
    FShell.AsyncUpdateControls();
    FShell.RememberFocusedNode();
}

void TSelectionArea::RefreshDataPage() {
    // The page closed with the design data opens the object now focused again; it shows only
    // tables and views and leaves itself as it is for other items.
    FShell.Links().DataPage->DoAutoRefreshData();
}

// Closes the data query and table, then empties the design tables so they do not show the previous
// object.
void TSelectionArea::ClearDesignData() {
    TdmKestrane* dm = dmKestrane();
    if (!dm)
        return;
    dm->qryData->Close();
    dm->tblData->Close();
    // The table's design tables kept for this refresh already hold what it will show.
    QList<TQNTable*> tables{dm->tblViewTriggers};
    // The view triggers are always emptied; the table design tables are emptied only when the
    // design area does not keep them.
    if (!FShell.Links().Design->KeepsTableDesign())
        tables << dm->tblIndexFields << dm->tblFields << dm->tblIndexes << dm->tblUniqueConstraints
               << dm->tblCheckConstraints << dm->tblForeignKeys << dm->tblTableTriggers;
    for (TQNTable* table : tables)
        // An empty table in browse mode has nothing to drop (emptying closes and reopens it).
        if (table->Active() && (table->State() != dsBrowse || !table->IsEmpty()))
            table->EmptyTable();
}

void TSelectionArea::ClearModifiedFlags() {
    // What filling the designs reported as changes is forgotten.
    if (TdmKestrane* dm = dmKestrane()) {
        dm->FTableDesignModified = false;
        dm->FVirtualTableDesignModified = false;
        dm->FViewDesignModified = false;
        dm->FFieldsModified = false;
        dm->FIndexesModified = false;
        dm->FTableTriggersModified = false;
    }
}

void TSelectionArea::RefreshHeader() {
    // For example, a library at /usr/lib/libsqlite3.so shows as libsqlite3.so. The version label
    // is fixed to its text's width plus 16 pixels.
    const QString library = SQLite3Driver->sqlite3drv_filename();
    const QString name = library.isEmpty() || library == SQLITE_INTERNAL_LIB
                             ? QStringLiteral("[internal]")
                             : QFileInfo(library).fileName();
    lblLibVersion->setText(QStringLiteral("SQLite Library: %1 version %2")
                               .arg(name, SQLite3Driver->sqlite3drv_libversion()));
    const QFontMetrics metrics(lblLibVersion->font());
    lblLibVersion->setFixedWidth(metrics.horizontalAdvance(lblLibVersion->text()) + 16);

    const QString alias = GlobalData().CurrentAlias();
    const TItemType type = GlobalData().CurrentItemType();
    QString header = HeaderText(alias, type, GlobalData().CurrentItemName());
    if (auto* database = dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase())) {
        const QFontMetrics headerMetrics(lblHeader->font());
        // The room left for the file name is the window width less the version label, the header
        // text and a 32-pixel margin: 1000 − 200 − 300 − 32 = 468. A negative room is clamped to 0
        // before AdjustFileName fits the name.
        const int room = FShell.Window().width() - lblLibVersion->width() -
                         headerMetrics.horizontalAdvance(header) - 32;
        header +=
            QStringLiteral("   File: ") + AdjustFileName(database->FileName(), QStringLiteral("/"),
                                                         headerMetrics, 0, std::max(0, room));
    }
    lblHeader->setText(header);
}

void TSelectionArea::RefreshDatabaseInfo() {
    TQNDatabase* database = GlobalData().CurrentDatabase();
    // The frame is rebuilt only when properties were flagged by DatabasePropertiesChanged or the
    // database changed, and the flag is cleared after the rebuild.
    if (FDBPropsChanged || LastDatabaseDiffers(database)) {
        FShell.Links().DatabasePages->RefreshPropertiesFrame(database);
        FDBPropsChanged = false;
    }
    RefreshExtensions();
    FShell.Links().QueryBuilder->RefreshBuilder();
}

void TSelectionArea::DatabasePropertiesChanged() {
    FDBPropsChanged = true;
}

bool TSelectionArea::DatabasePropertiesPending() const {
    return FDBPropsChanged;
}

void TSelectionArea::RefreshExtensions() {
    FShell.Links().DatabasePages->RefreshExtensionsFrame(GlobalData().CurrentDatabase());
}

// Each main-page change clears the affected-rows text and the status and records the new page
// index.
void TSelectionArea::pcMainChange(int index) {
    FShell.SetRowsAffected(QString());
    FSelectedPage = index;
    FShell.AsyncUpdateControls();
    FShell.ShowRecordCount();
    FShell.SetStatus(QString());
    // The schema report waits for the page to be painted: queued, never pumped here.
    if (FShell.Links().SchemaReport->SchemaPageShowing())
        QMetaObject::invokeMethod(
            this, [this] { FShell.RunWhenNotBusy(this, [this] { RefreshSchema(); }); },
            Qt::QueuedConnection);
    else if (FShell.Links().QueryBuilder->BuilderPageShowing())
        FShell.Links().QueryBuilder->RefreshBuilder();
}

void TSelectionArea::pcSQLChange() {
    FShell.ShowRecordCount();
    FShell.AsyncUpdateControls();
}

// Does nothing; the design sub-page handlers below route here.
void TSelectionArea::pcScriptingChange() {}

void TSelectionArea::pcTableDesignChange() {
    pcScriptingChange();
}

void TSelectionArea::pcViewDesignChange() {
    pcScriptingChange();
}

// --- tree events ---

void TSelectionArea::tvDatabasesFocusedNodeChanged() {
    // While a new object is being designed, moving the focus in the tree does not refresh, so the
    // unfinished design keeps its page.
    if (FShell.Links().Design->CreatingObject())
        return;
    FShell.ForceRefreshAll();
}

void TSelectionArea::tvDatabasesEnter() {
    for (const auto& entry : ObjectShortcuts)
        FShell.Actions()[entry.first]->setShortcut(QKeySequence(QLatin1String(entry.second)));
}

void TSelectionArea::tvDatabasesExit() {
    for (const auto& entry : ObjectShortcuts)
        FShell.Actions()[entry.first]->setShortcut(QKeySequence());
}

bool TSelectionArea::tvDatabasesDragOver(QObject* source, const QModelIndex& target,
                                         const QMimeData* data) {
    // Without the object copy a drop could only ask and do nothing.
    if (!FShell.Links().ObjectCopier.Connected())
        return false;
    // Accepts only drags that start in this tree and carry its object data, onto a valid node,
    // with at least one object.
    TQNDBTree* tree = FShell.tvDatabases();
    const auto* objects = dynamic_cast<const TDBTreeMimeData*>(data);
    if (source != tree || !objects || !target.isValid() || objects->Objects.isEmpty())
        return false;
    // Never onto a database the objects come from.
    const QString targetAlias = tree->GetNodeAlias(target);
    // For example, dropping an object dragged from alias A onto any node of A is refused.
    for (const auto& object : objects->Objects)
        if (object.first == targetAlias)
            return false;
    return true;
}

void TSelectionArea::tvDatabasesDragDrop(QObject* source, const QModelIndex& target,
                                         const QMimeData* data) {
    // The drop applies the same rules again before copying anything.
    if (!tvDatabasesDragOver(source, target, data))
        return;
    TQNDBTree* tree = FShell.tvDatabases();
    const auto* objects = dynamic_cast<const TDBTreeMimeData*>(data);
    const QString targetAlias = tree->GetNodeAlias(target);
    TMetaList& list = GlobalData().MetaList();
    TQNMetadata* targetMetadata = list.FindMetadataByAliasName(targetAlias);
    // Is false when the target's metadata is not found. When the target had no tables or views,
    // its node is expanded after the refresh to show the copies.
    const bool wasEmpty =
        targetMetadata && targetMetadata->TableCount() == 0 && targetMetadata->ViewCount() == 0;
    // The objects by the database they come from, in the order they were dragged: the
    // selection may span databases.
    QList<QPair<QString, QList<TMetadataBaseItem*>>> groups;
    // Objects whose database or name no longer resolves are skipped. Groups keep the order in
    // which each database first appears: (A,t1),(B,t2),(A,v1) gives A:[t1,v1] and B:[t2].
    for (const auto& [alias, name] : objects->Objects) {
        TQNMetadata* metadata = list.FindMetadataByAliasName(alias);
        TMetadataBaseItem* item = nullptr;
        if (!metadata || !metadata->FindObject(name, item) || !item)
            continue;
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&key = alias](const auto& g) { return g.first == key; });
        if (group == groups.end()) {
            groups.append({alias, {}});
            group = std::prev(groups.end());
        }
        group->second.append(item);
    }
    try {
        for (const auto& [sourceAlias, items] : std::as_const(groups)) {
            // One confirmation per source database; answering No skips only that group. An
            // exception stops the remaining groups, but the refresh below still runs.
            if (FConfirmDragDropObjects &&
                FShell.Prompter().MessageDlg(
                    QStringLiteral("Copy selected objects from %1 to %2?")
                        .arg(QuoteObjectIfNeeded(sourceAlias), QuoteObjectIfNeeded(targetAlias)),
                    mtConfirmation, mbYes | mbNo) != mrYes)
                continue;
            FShell.Links().ObjectCopier->CopyObjectsBetween(sourceAlias, targetAlias, items);
        }
    } catch (...) {
        HandleApplicationException(std::current_exception());
    }
    // Re-reads every database and reselects the current object, so the copies appear in the tree.
    RefreshAllDatabases(QString(), QString());
    if (wasEmpty)
        tree->SetExpanded(targetAlias, true);
    FShell.AsyncUpdateControls();
}

// Installed on the tree in Bind; it only watches focus and always passes the event on.
bool TSelectionArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FShell.tvDatabases()) {
        if (event->type() == QEvent::FocusIn)
            tvDatabasesEnter();
        else if (event->type() == QEvent::FocusOut)
            tvDatabasesExit();
    }
    return QObject::eventFilter(watched, event);
}
