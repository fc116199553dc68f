/*
 * Copies and pastes through the clipboard for grids, for tables and views in the database tree,
 * and for the design grids. Bind connects four main actions to this object's handlers, and Unbind
 * disconnects them. Grid copy and paste find the grid by walking up from a widget. Copied objects
 * carry the source alias and canonical file path, and paste uses both to find the source database
 * again. Design-row paste marks the data module's design flags so the apply step sees the change.
 * Most handlers show a caught exception in a message box and then ask the shell to update controls
 * asynchronously.
 */
#include "app/areas/ClipboardCommands.h"

#include "app/AreaInterfaces.h"
#include "app/FAbout.h" // before UApplication.h: its presenter holds a TAboutBox pointer
#include "app/MainActionRules.h"
#include "app/MainActions.h"
#include "app/MainCommand.h"
#include "app/MainShell.h"
#include "app/UApplication.h"
#include "app/areas/GridRows.h"
#include "app/areas/ResultGridCommands.h"
#include "app/areas/SettingsArea.h"
#include "designers/UClipObjects.h"
#include "designers/UDMKestrane.h"
#include "designers/widgets/UClipTools.h"
#include "exchange/UDataTransfer.h"
#include "exchange/UExportToCSV.h"
#include "exchange/USQLiteToSQLite.h"
#include "exchange/UTextImport.h"
#include "exchange/widgets/ObjectCopy.h"
#include "platform/db/DisabledControls.h"
#include "platform/db/Exceptions.h"
#include "platform/text/CharsetDetector.h"
#include "platform/text/TextEncoding.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNDateTime.h"
#include "quenta/core/QNMemDataSet.h"
#include "quenta/core/QNSQLDataSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLite3API.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/widgets/QNDBTree.h"
#include "workbench/Prompter.h"
#include "workbench/UGlobalData.h"
#include "workbench/widgets/FFieldMapping.h"
#include "workbench/widgets/GridSelection.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFileInfo>

#include <QAction>
#include <QApplication>
#include <QFileInfo>

namespace {

// The grid a widget (its view, or a child of it) belongs to.
TKestraneDBGrid* GridOfWidget(QWidget* widget) {
    // Walks up the parent chain, so a grid's viewport or an in-place editor resolves to its grid.
    // Returns null when the widget is null or no ancestor is a TKestraneDBGrid, for example when
    // focus is in the tree.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* grid = dynamic_cast<TKestraneDBGrid*>(w))
            return grid;
    return nullptr;
}

// canonicalFilePath resolves links and relative parts but is empty for a file that does not exist.
// In that case the raw file name is used, so copy and paste still compare the same form of name.
QString CanonicalFile(TQNSQLiteDatabase& database) {
    const QString canonical = QFileInfo(database.FileName()).canonicalFilePath();
    return canonical.isEmpty() ? database.FileName() : canonical;
}

} // namespace

// --- the commands ---

TClipboardCommands::TClipboardCommands(IMainShell& shell) : FShell(shell) {}

// Unbind checks FBound, so destroying an instance that was never bound does nothing.
TClipboardCommands::~TClipboardCommands() {
    Unbind();
}

// Guarded by FBound: a second Bind would connect each action again and run its command twice per
// trigger.
void TClipboardCommands::Bind() {
    if (FBound)
        return;
    FBound = true;
    RegisterClipObjectClasses();
    TMainActions& actions = FShell.Actions();
    ConnectCommand(actions[acCopyGridSelection], this, [this] { acCopyGridSelectionExecute(); });
    ConnectCommand(actions[acPasteData], this, [this] { acPasteDataExecute(); });
    ConnectCommand(actions[acCopyObjects], this, [this] { acCopyObjectsExecute(); });
    ConnectCommand(actions[acPasteObjects], this, [this] { acPasteObjectsExecute(); });
    // The design grids' copy and paste commands sit in those grids' popups, which connect them
    // to CopyDesignRowsExecute and PasteDesignRowsExecute; their keys work here already.
    // Ctrl+C and Ctrl+V in the tree are the object commands' own shortcuts.
}

// Does nothing when the view is not inside a grid.
void TClipboardCommands::CopyFromGrid(QAbstractItemView* view) {
    if (TKestraneDBGrid* grid = GridOfWidget(view)) {
        CopyGridSelection(grid);
        FShell.AsyncUpdateControls();
    }
}

// The main window becomes the paste's parent, and the alternate-row colours come from settings. An
// error is shown, and controls are updated whether or not the paste succeeded.
void TClipboardCommands::PasteIntoGrid(QAbstractItemView* view) {
    if (TKestraneDBGrid* grid = GridOfWidget(view)) {
        try {
            const TAppSettings& s = FShell.Settings();
            PasteData(grid, &FShell.Window(), s.AlternateBackColor, s.OddColor, s.EvenColor);
        } catch (...) {
            ShowError();
        }
        FShell.AsyncUpdateControls();
    }
}

// Removes only this object's connections from the four actions; other receivers on them stay
// connected.
void TClipboardCommands::Unbind() {
    if (!FBound)
        return;
    FBound = false;
    TMainActions& actions = FShell.Actions();
    for (TActionId id : {acCopyGridSelection, acPasteData, acCopyObjects, acPasteObjects})
        disconnect(actions[id], nullptr, this, nullptr);
}

// Meant for use inside a catch block, where std::current_exception returns the exception being
// handled.
void TClipboardCommands::ShowError() {
    FShell.Prompter().MessageDlg(ExceptionMessage(std::current_exception()), mtError, mbOK);
}

// A focused result grid comes first. Otherwise it is the grid around the application's focus
// widget, or null when there is none.
TKestraneDBGrid* TClipboardCommands::FocusedGrid() const {
    const TAreaLinks& links = FShell.Links();
    if (TKestraneDBGrid* grid = links.ResultGrids->FocusedResultGrid())
        return grid;
    return GridOfWidget(QApplication::focusWidget());
}

void TClipboardCommands::acCopyGridSelectionExecute() {
    try {
        CopyGridSelection(FocusedGrid());
    } catch (...) {
        ShowError();
    }
    FShell.AsyncUpdateControls();
}

// Goes through PasteIntoGrid, so error display and the controls update happen there.
void TClipboardCommands::acPasteDataExecute() {
    if (TKestraneDBGrid* grid = FocusedGrid())
        PasteIntoGrid(grid->View());
}

// Returns without touching the clipboard when there is no tree, no current database, or no
// matching table or view node.
void TClipboardCommands::acCopyObjectsExecute() {
    TQNDBTree* tree = FShell.tvDatabases();
    TQNSQLiteDatabase* database = FShell.Links().Databases->CurrentDatabase();
    if (!tree || !database)
        return;
    // Only nodes under the current database's root: the tree selects across databases.
    const QString alias = database->AliasName();
    TClipObjects objects;
    objects.DatabaseAlias = alias;
    objects.FileName = CanonicalFile(*database);
    for (const QModelIndex& node : tree->GetSelectedNodes()) {
        const TTreeNodeType type = tree->GetNodeType(node);
        // Example: with nodes of aliases main and other selected while main is current, other's
        // nodes are skipped. Other node types, such as indexes or triggers, are skipped too.
        if ((type == ntTable || type == ntView) && tree->GetNodeAlias(node) == alias)
            objects.Items << tree->GetItemName(node);
    }
    if (objects.Items.isEmpty())
        return;
    ClipboardSetComponent(QLatin1String(ObjectsMimeType), objects);
    FShell.AsyncUpdateControls();
}

void TClipboardCommands::acPasteObjectsExecute() {
    std::unique_ptr<TClipComponent> component;
    if (!ClipboardHasFormat(QLatin1String(ObjectsMimeType)))
        return;
    TQNSQLiteDatabase* dest = FShell.Links().Databases->CurrentDatabase();
    if (!dest)
        return;
    const QString destAlias = dest->AliasName();
    TMetaList& list = GlobalData().MetaList();
    TQNMetadata* destMetadata = list.FindMetadataByAliasName(destAlias);
    // Taken before the copy. After the refresh, the destination node is expanded only if it had no
    // tables or views beforehand. When there is no metadata this is false.
    const bool wasEmpty =
        destMetadata && destMetadata->TableCount() == 0 && destMetadata->ViewCount() == 0;
    try {
        // component owns the decoded carrier. objects is null when the carrier cannot be read or
        // is of another class.
        auto* objects = ClipboardGetComponent(QLatin1String(ObjectsMimeType), component)
                            ? dynamic_cast<TClipObjects*>(component.get())
                            : nullptr;
        // The carrier names the file its objects live in: a database of that alias open on
        // another file (or in another instance) is not the source.
        auto* source = objects && !objects->Items.isEmpty()
                           ? dynamic_cast<TQNSQLiteDatabase*>(
                                 list.FindDatabaseByAliasName(objects->DatabaseAlias))
                           : nullptr;
        // Example: the clipboard names alias db with file /a/x.db, but db is now open on /b/y.db.
        // The canonical paths differ, so source becomes null and nothing is copied or asked. An
        // empty FileName skips this check.
        if (source && !objects->FileName.isEmpty() && CanonicalFile(*source) != objects->FileName)
            source = nullptr;
        TQNMetadata* sourceMetadata =
            source ? list.FindMetadataByAliasName(objects->DatabaseAlias) : nullptr;
        // The question is asked only when ConfirmCopyPasteObjects is set. Answering No skips the
        // copy, but the refresh below still runs.
        if (sourceMetadata &&
            (!FShell.Settings().ConfirmCopyPasteObjects ||
             FShell.Prompter().MessageDlg(QStringLiteral("Copy selected objects from %1 to %2?")
                                              .arg(QuoteObjectIfNeeded(objects->DatabaseAlias),
                                                   QuoteObjectIfNeeded(destAlias)),
                                          mtConfirmation, mbYes | mbNo) == mrYes)) {
            // Names that the source metadata no longer finds are skipped without a message.
            QList<TMetadataBaseItem*> items;
            for (const QString& name : objects->Items) {
                TMetadataBaseItem* item = nullptr;
                if (sourceMetadata->FindObject(name, item) && item)
                    items << item;
            }
            if (!items.isEmpty() && ConfirmMissingParents(items, *source, *dest))
                CopyObjects(items, *source, *dest);
        }
    } catch (...) {
        // The current database is refreshed before the error is shown, so the tree reflects
        // whatever reached the destination. The return skips the expand.
        FShell.Links().Selection->RefreshCurrentDatabase(QString(), QString());
        ShowError();
        FShell.AsyncUpdateControls();
        return;
    }
    // Refreshes after every paste that reached this point, whether or not anything was copied.
    FShell.Links().Selection->RefreshCurrentDatabase(QString(), QString());
    if (wasEmpty && FShell.tvDatabases())
        FShell.tvDatabases()->SetExpanded(destAlias, true);
    FShell.AsyncUpdateControls();
}

// Both aliases must resolve to open SQLite databases, or nothing happens and no message is shown.
// Unlike the object paste, no file check is made here.
void TClipboardCommands::CopyObjectsBetween(const QString& sourceAlias,
                                            const QString& destinationAlias,
                                            const QList<TMetadataBaseItem*>& items) {
    TMetaList& list = GlobalData().MetaList();
    auto* source = dynamic_cast<TQNSQLiteDatabase*>(list.FindDatabaseByAliasName(sourceAlias));
    auto* dest = dynamic_cast<TQNSQLiteDatabase*>(list.FindDatabaseByAliasName(destinationAlias));
    if (!source || !dest)
        return;
    if (ConfirmMissingParents(items, *source, *dest))
        CopyObjects(items, *source, *dest);
}

// Returns true at once when no foreign-key parent is missing. Otherwise it lists the missing
// parents, and the dialog's default button is No.
bool TClipboardCommands::ConfirmMissingParents(const QList<TMetadataBaseItem*>& items,
                                               TQNSQLiteDatabase& source,
                                               TQNSQLiteDatabase& destination) {
    const QStringList missing = MissingForeignKeyParents(items, source, destination);
    if (missing.isEmpty())
        return true;
    return FShell.Prompter().MessageDlg(
               QStringLiteral("These foreign keys refer to tables that are not copied and do not "
                              "exist in %1:\n%2\n\nThe copied rows will break them. Copy anyway?")
                   .arg(QuoteObjectIfNeeded(destination.AliasName()),
                        missing.join(QLatin1Char('\n'))),
               mtWarning, mbYes | mbNo, mbNo) == mrYes;
}

// Example: table t is referenced by another table's foreign key and holds a row. The exists query
// over the quoted name returns "1", so the result is true. An unreferenced table or a non-table
// item skips the query and gives false.
bool TClipboardCommands::PrimaryKeyIsReferenced() const {
    TQNSQLiteDatabase* database = FShell.Links().Databases->CurrentDatabase();
    if (!database || GlobalData().CurrentItemType() != itTable)
        return false;
    const QString name = GlobalData().CurrentItemName();
    TQNMetadata* metadata = GlobalData().MetaList().FindMetadataByAliasName(database->AliasName());
    if (!metadata || metadata->GetReferenceCount(name, QString()) == 0)
        return false;
    return database->GetStringValue(QStringLiteral("select exists(select 1 from ") +
                                    TObjectName::FromText(name).Quoted() + QLatin1Char(')')) ==
           QLatin1String("1");
}

// The rows are those selected in the focused grid. Nothing is copied without a data module.
void TClipboardCommands::CopyDesignRowsExecute(TGridKind grid) {
    try {
        if (TdmKestrane* dm = dmKestrane())
            CopyDesignRows(*dm, grid, SelectedRowIds(FocusedGrid()));
    } catch (...) {
        ShowError();
    }
    FShell.AsyncUpdateControls();
}

// Returns before any flag is set when there is no data module, the grid kind has no mime type, or
// the clipboard lacks that format.
void TClipboardCommands::PasteDesignRowsExecute(TGridKind grid) {
    TdmKestrane* dm = dmKestrane();
    const char* format = DesignGridMimeType(grid);
    if (!dm || !format || !ClipboardHasFormat(QLatin1String(format)))
        return;
    std::unique_ptr<TClipComponent> carrier;
    try {
        // Nothing is pasted unless the carrier can be read and the grid's design table has at
        // least one entry.
        if (ClipboardGetComponent(QLatin1String(format), carrier) &&
            DesignTableOf(grid).Table.size() > 0) {
            // Built on the first call only. value() gives an empty question for a kind that is not
            // listed.
            static const QMap<TGridKind, QString> questions = {
                {gkFields, QStringLiteral("Paste fields from clipboard?")},
                {gkIndexes, QStringLiteral("Paste indexes from clipboard?")},
                {gkForeignKeys, QStringLiteral("Paste foreign keys from clipboard?")},
                {gkUniqueConstraints, QStringLiteral("Paste constraints from clipboard?")},
                {gkCheckConstraints, QStringLiteral("Paste constraints from clipboard?")},
                {gkTableTriggers, QStringLiteral("Paste triggers from clipboard?")},
                {gkViewTriggers, QStringLiteral("Paste triggers from clipboard?")}};
            // Declining returns before the flags below, so the design is not marked as modified.
            if (FShell.Settings().ConfirmCopyPasteProperties &&
                FShell.Prompter().MessageDlg(questions.value(grid), mtConfirmation, mbYes | mbNo) !=
                    mrYes)
                return;
            // Only index pastes get told whether the current table's primary key is referenced by
            // populated data.
            PasteDesignCarrier(*dm, grid, *carrier, grid == gkIndexes && PrimaryKeyIsReferenced());
        }
    } catch (...) {
        ShowError();
    }
    // The design changed (also when the clipboard held another kind: the flags say what the
    // apply looks at).
    if (grid != gkViewTriggers)
        dm->FTableDesignModified = true;
    // Example: gkIndexes sets the table flag and FIndexesModified, and gkViewTriggers sets only
    // FViewDesignModified. Check constraints fall to the last branch and set the table flag and
    // FFieldsModified.
    if (grid == gkViewTriggers)
        dm->FViewDesignModified = true;
    else if (grid == gkIndexes)
        dm->FIndexesModified = true;
    else if (grid == gkTableTriggers)
        dm->FTableTriggersModified = true;
    else
        dm->FFieldsModified = true;
    FShell.AsyncUpdateControls();
}
