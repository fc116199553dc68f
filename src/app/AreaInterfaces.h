#pragma once

// What the areas of the main window ask of one another. Each interface is implemented by the
// area that owns the behaviour and reached through the window's links (TAreaLinks), which the
// wiring (AreaWiring.cpp) points at the areas; that file is the window's graph. Until a link is
// connected, and again once the window is being taken down, it answers as its interface's
// defaults say (mostly: nothing happens), so no caller checks for a missing area.

#include "app/MainActionRules.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

class QAbstractItemView;
class QObject;
class QWidget;
class QsciScintilla;
class TDataSet;
class TKestraneDBGrid;
class TMetadataBaseItem;
class TQNDatabase;
class TQNDataSet;
class TQNSQLiteDatabase;

// What the three design pages hold for their Apply commands: the name boxes, the "Temporary"
// switches, the view's AS clause, the virtual table's module and argument lines, and whether
// each design is a new object.
struct TDesignPageState {
    QString TableName;
    bool TemporaryTable = false;
    bool CreatingTable = false;
    QString ViewName;
    bool TemporaryView = false;
    bool CreatingView = false;
    QString ViewSQL;
    QString VirtualTableName;
    QString Module;
    QString Arguments;
    bool CreatingVirtualTable = false;
};

// The open databases and the current selection (the open-databases area).
class IDatabases {
public:
    // Opens a database (an empty alias is picked from the file name); the connection, or
    // null when nothing was opened. Errors reach the caller.
    virtual TQNSQLiteDatabase* OpenDatabase(const QString& fileName, const QString& alias,
                                            const QString& encoding, const QString& key) {
        Q_UNUSED(fileName)
        Q_UNUSED(alias)
        Q_UNUSED(encoding)
        Q_UNUSED(key)
        return nullptr;
    }
    // The open database of that file, or null.
    virtual TQNSQLiteDatabase* FindDatabaseByFileName(const QString& fileName) const {
        Q_UNUSED(fileName)
        return nullptr;
    }
    // The alias proposed for a file: its name, numbered while that alias is taken.
    virtual QString PickAlias(const QString& fileName) const {
        Q_UNUSED(fileName)
        return {};
    }
    // The open databases in list order.
    virtual QList<TQNSQLiteDatabase*> OpenDatabases() const { return {}; }
    // The connection of the current selection, or null.
    virtual TQNSQLiteDatabase* CurrentDatabase() const { return nullptr; }
    // Reads the schema of the alias again (after it connected, or after databases were
    // attached to it).
    virtual void RefreshMetadata(const QString& alias) { Q_UNUSED(alias) }
    // Whether the schemas of the databases reopened at start-up may be read after the window's
    // first paint: the area then reads them right after it.
    virtual bool ReadSchemasAfterFirstPaint() { return false; }

protected:
    ~IDatabases() = default;
};

// What the database creation dialog hands back.
struct TCreateDatabaseChoice {
    QString FileName;
    QString Alias;
    QString Encoding = QStringLiteral("UTF-8");
    QString PageSize = QStringLiteral("1024");
    QString AutoVacuum = QStringLiteral("0");
};

// The creation and registration dialogs (the transactions area). Unconnected, creating asks
// for the file alone (the dialog's defaults for the rest) and the registration for the alias
// alone.
class IDatabaseDialogs {
public:
    // False when the user cancelled.
    virtual bool CreateDatabaseDialog(TCreateDatabaseChoice& choice) {
        Q_UNUSED(choice)
        return false;
    }
    virtual bool RegistrationDialog(QString& fileName, QString& alias) {
        Q_UNUSED(fileName)
        Q_UNUSED(alias)
        return false;
    }

protected:
    ~IDatabaseDialogs() = default;
};

// The selection refresh (the selection area).
class ISelection {
public:
    virtual void RefreshAll() {}
    virtual void RefreshDatabaseInfo() {}
    // Re-reads the databases related to the current one and selects (alias, item); both
    // empty keep the current selection.
    virtual void RefreshCurrentDatabase(const QString& alias, const QString& itemName) {
        Q_UNUSED(alias)
        Q_UNUSED(itemName)
    }
    virtual void RefreshAllDatabases(const QString& alias, const QString& itemName) {
        Q_UNUSED(alias)
        Q_UNUSED(itemName)
    }
    // The extensions page lists the current connection's extensions again.
    virtual void RefreshExtensions() {}
    // The schema report is read again (now when its page shows, else when it next shows).
    virtual void SchemaChanged() {}
    // The database's properties are read again at the next header refresh; whether they are
    // due to be read again.
    virtual void DatabasePropertiesChanged() {}
    virtual bool DatabasePropertiesPending() const { return false; }

protected:
    ~ISelection() = default;
};

// The table, view, virtual-table and DDL pages (the design-pages area).
class IDesignPages {
public:
    // A table, view or virtual-table design is being edited or created.
    virtual bool EditingDesign() { return false; }
    // A new table, view or virtual table is being created.
    virtual bool CreatingObject() { return false; }
    // The pages' names, switches and texts.
    virtual TDesignPageState DesignPageState() { return {}; }
    // Detaches (false) the table page's grids from their data, or attaches them again (true);
    // the same for the view page's trigger grid.
    virtual void AttachTableDesignGrids(bool attach) { Q_UNUSED(attach) }
    virtual void AttachViewDesignGrids(bool attach) { Q_UNUSED(attach) }
    // The new table, view or virtual table has been created or its design cancelled: the page
    // edits the object as it exists from now on.
    virtual void EndCreatingTable() {}
    virtual void EndCreatingView() {}
    virtual void EndCreatingVirtualTable() {}
    // The Design notebook's page for the current item type; the table and view designs read
    // again.
    virtual void ShowDesignPage(int itemType) { Q_UNUSED(itemType) }
    virtual void RefreshTableInfo() {}
    virtual void RefreshViewDesign() {}
    // The table design tables already hold the table (alias, item name) as the file now has it
    // (an apply the engine's column rename alone made): the next refresh of that table keeps
    // them rather than reading it again. Empty names forget it.
    virtual void KeepTableDesign(const QString& alias, const QString& itemName) {
        Q_UNUSED(alias)
        Q_UNUSED(itemName)
    }
    // Whether the refresh about to run keeps the current table's design tables.
    virtual bool KeepsTableDesign() { return false; }
    // A new view whose AS clause is the text.
    virtual void NewViewWithText(const QString& text) { Q_UNUSED(text) }

protected:
    ~IDesignPages() = default;
};

// The Data page (the data-page area).
class IDataPage {
public:
    // Closes the Data page's dataset and clears its filter.
    virtual void RemoveDataFilter() {}
    // The dataset whose position the status line shows (the focused result grid's, else the
    // active page's: the current SQL tab's or the Data page's), or null.
    virtual TQNDataSet* RecordCountDataSet() const { return nullptr; }
    // The Data page refreshes itself once things settle, when the setting says so.
    virtual void DoAutoRefreshData() {}
    // The Data page's grid; its refresh and column picker commands.
    virtual TKestraneDBGrid* DataGrid() { return nullptr; }
    virtual void RefreshData() {}
    virtual void SelectColumns() {}
    // Every opened result gets the Data page's memo-field display and the record position.
    virtual void ResultAfterOpen(TDataSet* dataSet) { Q_UNUSED(dataSet) }
    // The Data page shows its rows as a grid or as text, as the setting says.
    virtual void ShowDataResultsAsText() {}

protected:
    ~IDataPage() = default;
};

// The SQL tabs (the batch area).
class ISQLTabs {
public:
    virtual void CloseSQLTab() {}
    virtual void CloseOtherSQLTabs() {}
    // The focused editor, memo or rich-text box, or null.
    virtual QWidget* CurrentMemo() { return nullptr; }
    // The active SQL tab's result grid and its dataset.
    virtual TKestraneDBGrid* SQLTabGrid() { return nullptr; }
    virtual TDataSet* SQLTabDataSet() { return nullptr; }
    // The active tab's editor text (the tabs are made if they wait).
    virtual QString ActiveTabText() { return {}; }
    // Every SQL tab shows its results as a grid or as text, as the setting says.
    virtual void ShowSQLResultsAsText() {}
    // Every connection's progress handler: go false stops the statement.
    virtual void DatabaseProgress(QObject* sender, bool& go) {
        Q_UNUSED(sender)
        Q_UNUSED(go)
    }

protected:
    ~ISQLTabs() = default;
};

// The SQL log page (the shell).
class ISQLLog {
public:
    // Adds an entry: error code -1 for a timed statement, time -1 for a statement that failed
    // to prepare.
    virtual void AddToSQLLog(QObject* connection, const QString& sql, quint64 threadId,
                             qint64 errorCode, qint64 milliseconds) {
        Q_UNUSED(connection)
        Q_UNUSED(sql)
        Q_UNUSED(threadId)
        Q_UNUSED(errorCode)
        Q_UNUSED(milliseconds)
    }
    // Empties the log.
    virtual void ClearSQLLog() {}

protected:
    ~ISQLLog() = default;
};

// Where a file dropped on an editor is loaded.
class IFileDropTarget {
public:
    virtual void LoadDroppedFile(const QString& fileName) = 0;

protected:
    ~IFileDropTarget() = default;
};

// The editors' popups, clipboard keys and file drops (the editor area).
class IEditors {
public:
    // An SQL tab's editor opens the SQL popup and takes the clipboard keys; a file dropped on
    // it loads into the target.
    virtual void AddSQLEditor(QsciScintilla* editor, IFileDropTarget& dropTarget) {
        Q_UNUSED(editor)
        Q_UNUSED(dropTarget)
    }
    // A design page's editor (the DDL and view texts).
    virtual void AddDesignEditor(QsciScintilla* editor) { Q_UNUSED(editor) }
    // The Scripting page's editor; a file dropped on it loads into the target.
    virtual void SetScriptEditor(QsciScintilla* editor, IFileDropTarget& dropTarget) {
        Q_UNUSED(editor)
        Q_UNUSED(dropTarget)
    }

protected:
    ~IEditors() = default;
};

// The result grids' commands (the result-grid area).
class IResultGrids {
public:
    // Hands the grid settings read at start-up to every result grid (the double-click record
    // editor).
    virtual void ApplyGridSettings() {}
    // A grid joins the grids' commands (popup, selection mode, cell height).
    virtual void RegisterResultGrid(TKestraneDBGrid* grid) { Q_UNUSED(grid) }
    // The result grid holding the focus, or null.
    virtual TKestraneDBGrid* FocusedResultGrid() { return nullptr; }
    // Every result grid, the other areas' grids that follow the grid options included.
    virtual QList<TKestraneDBGrid*> AllResultGrids() { return {}; }
    // A change has reached every result grid: the areas that keep their own copies of the
    // grid options read them again.
    virtual void ResultGridsChanged() {}
    // The result grids' filter rows, shown always or never.
    virtual void ShowFilterRows(bool visible) { Q_UNUSED(visible) }
    // Every SQL tab and the Data page show their results as text (true) or as grids.
    virtual void SetResultsAsText(bool asText) { Q_UNUSED(asText) }
    // The Delete key on a data grid: its selected records go (after asking).
    virtual void DeleteGridRecords(QAbstractItemView* grid) { Q_UNUSED(grid) }
    // Deletes the selected rows of a grid inside the grid's own savepoint.
    virtual void DeleteGridSelection(TKestraneDBGrid* grid, bool confirm) {
        Q_UNUSED(grid)
        Q_UNUSED(confirm)
    }
    // The dataset of the current grid (the active page's), or null.
    virtual TDataSet* CurrentGridDataSet() const { return nullptr; }

    // Applies a change to every result grid.
    template <class TApply>
    void ForEachResultGrid(const TApply& apply) {
        for (TKestraneDBGrid* grid : AllResultGrids())
            apply(grid);
        ResultGridsChanged();
    }

protected:
    ~IResultGrids() = default;
};

// The clipboard keys of the grids (the clipboard area): rows of a result grid as text, rows
// of a design grid.
class IGridClipboard {
public:
    virtual void CopyFromGrid(QAbstractItemView* grid) { Q_UNUSED(grid) }
    virtual void PasteIntoGrid(QAbstractItemView* grid) { Q_UNUSED(grid) }
    virtual void CopyFromDesignGrid(TGridKind grid) { Q_UNUSED(grid) }
    virtual void PasteIntoDesignGrid(TGridKind grid) { Q_UNUSED(grid) }

protected:
    ~IGridClipboard() = default;
};

// An area whose grids follow the result grids' options (the design pages, the Scripting page).
class IGridHolder {
public:
    virtual void AddHeldGrids(QList<TKestraneDBGrid*>& grids) { Q_UNUSED(grids) }
    // The options reached the grids (or the settings were loaded): copies kept elsewhere are
    // read again.
    virtual void GridOptionsChanged() {}

protected:
    ~IGridHolder() = default;
};

// What a page knows for the action states: its editors' texts, its grids, its designs. A page
// that is not built leaves the state as it is (its empty state).
class IPageFacts {
public:
    // Adds the page's facts to the state.
    virtual void CollectFacts(TUiState& state) = 0;
    // Which of the page's grids this widget is (gkNone: not one of them).
    virtual TGridKind GridKindOf(QWidget* widget) const {
        Q_UNUSED(widget)
        return gkNone;
    }

protected:
    ~IPageFacts() = default;
};

// An area whose page's content waits for the page's first showing (the frame's RegisterPage).
class IPageBuilder {
public:
    // Fills the page's empty widget; called once per page.
    virtual void BuildPageContent(TMainPage page) = 0;

protected:
    ~IPageBuilder() = default;
};

// What each area does when the window's look changes: the fonts, the skin and the dialog
// metrics' text height. The window tells every area in the order they were wired.
class IAreaLook {
public:
    virtual void ApplyFonts() {}
    virtual void SetSkin(const QString& skin) { Q_UNUSED(skin) }
    virtual void ResizeArea(int textHeight) { Q_UNUSED(textHeight) }

protected:
    ~IAreaLook() = default;
};

// The action states (the actions' area).
class IActionStates {
public:
    virtual void InternalUpdateControls() {}
    // The user switched a bar on or off: the bars follow the switches now.
    virtual void ShowOrHideBars() {}

protected:
    ~IActionStates() = default;
};

// The page tabs (the shell's frame).
class IPages {
public:
    virtual void ShowPage(TMainPage page, bool visible) {
        Q_UNUSED(page)
        Q_UNUSED(visible)
    }
    // A page that is not built or not shown activates nothing.
    virtual void ActivatePage(TMainPage page) { Q_UNUSED(page) }
    // None while no tabs answer.
    virtual std::optional<TMainPage> ActivePage() const { return std::nullopt; }

protected:
    ~IPages() = default;
};

// Transactions (the transactions area).
class ITransactionGuard {
public:
    // Whether the database may close: a connection inside a transaction asks Commit,
    // Rollback or Cancel.
    virtual bool CheckActiveTransaction(TQNSQLiteDatabase* database) {
        Q_UNUSED(database)
        return true;
    }

protected:
    ~ITransactionGuard() = default;
};

// The SQL Builder page (the query-builder area).
class IQueryBuilder {
public:
    virtual void FixQueryBuilderGridHeight(int rowHeight) { Q_UNUSED(rowHeight) }
    virtual void RefreshBuilder() {}
    virtual bool BuilderPageShowing() const { return false; }

protected:
    ~IQueryBuilder() = default;
};

// The Database and Extensions pages (the database-pages area).
class IDatabasePages {
public:
    // The properties frame (database or null) and the extensions frame read again.
    virtual void RefreshPropertiesFrame(TQNDatabase* database) { Q_UNUSED(database) }
    virtual void RefreshExtensionsFrame(TQNDatabase* database) { Q_UNUSED(database) }

protected:
    ~IDatabasePages() = default;
};

// The Schema page (the schema-tools area).
class ISchemaReport {
public:
    virtual bool SchemaPageShowing() const { return false; }
    virtual void ReportSchema(TQNDatabase* database) { Q_UNUSED(database) }

protected:
    ~ISchemaReport() = default;
};

// Copying schema objects between databases (the clipboard area).
class IObjectCopier {
public:
    virtual void CopyObjectsBetween(const QString& sourceAlias, const QString& targetAlias,
                                    const QList<TMetadataBaseItem*>& items) {
        Q_UNUSED(sourceAlias)
        Q_UNUSED(targetAlias)
        Q_UNUSED(items)
    }

protected:
    ~IObjectCopier() = default;
};

// The tree's database popup menu (the frame).
class IDatabaseMenu {
public:
    // Opens the database popup menu at the cursor.
    virtual void PopupDatabaseMenu() {}

protected:
    ~IDatabaseMenu() = default;
};

// The update check (the update-check area).
class IVersionCheck {
public:
    virtual void StartVersionCheck() {}

protected:
    ~IVersionCheck() = default;
};

// One edge of the window's graph: the area that implements TInterface for the others. Never
// null: unconnected it answers with the interface's defaults.
template <class TInterface>
class TLink {
public:
    TInterface* operator->() const { return FTarget; }
    TInterface& operator*() const { return *FTarget; }
    void Connect(TInterface& target) { FTarget = &target; }
    void Disconnect() { FTarget = &Inert(); }
    bool Connected() const { return FTarget != &Inert(); }

private:
    static TInterface& Inert() {
        struct TInert final : TInterface {};
        static TInert inert;
        return inert;
    }
    TInterface* FTarget = &Inert();
};

// Every link between the areas of one window, filled by the wiring.
struct TAreaLinks {
    TLink<IDatabases> Databases;
    TLink<ISelection> Selection;
    TLink<IDesignPages> Design;
    TLink<IDataPage> DataPage;
    TLink<ISQLTabs> SQLTabs;
    TLink<ISQLLog> SQLLog;
    TLink<IEditors> Editors;
    TLink<IResultGrids> ResultGrids;
    TLink<IActionStates> ActionStates;
    TLink<IPages> Pages;
    TLink<IQueryBuilder> QueryBuilder;
    TLink<IDatabasePages> DatabasePages;
    TLink<ISchemaReport> SchemaReport;
    TLink<IObjectCopier> ObjectCopier;
    TLink<IGridClipboard> GridClipboard;
    TLink<IDatabaseMenu> DatabaseMenu;
    TLink<IVersionCheck> VersionCheck;
    TLink<ITransactionGuard> Transactions;
    TLink<IDatabaseDialogs> DatabaseDialogs;
    // In the order the areas are told.
    std::vector<IAreaLook*> Look;
    std::vector<IGridHolder*> GridHolders;
    // In the order their facts are added: a later page's facts win, and the first page that
    // knows a grid names its kind.
    std::vector<IPageFacts*> PageFacts;

    // Every link back to its defaults (the window is being taken down).
    void DisconnectAll();

    // Tells every area of Look, in order.
    void ApplyFonts();
    void SetSkin(const QString& skin);
    void ResizeAreas(int textHeight);
};
