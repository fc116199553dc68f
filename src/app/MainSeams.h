#pragma once

// The places where the main window's shell, and one area of it, hand work to another area
// (including areas not built yet): the only way areas reach each other. Each seam is empty until
// its area connects it, and the caller then does what the comment says (mostly nothing). Tests
// connect them to stand-ins.

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;
class QsciScintilla;
class TDataSet;
class TKestraneDBGrid;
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

struct TMainSeams {
    // --- open databases and current selection (filled by the open-databases area) ---
    // Opens a database (an empty alias is picked from the file name); the connection, or
    // null when nothing was opened. Errors reach the caller.
    std::function<TQNSQLiteDatabase*(const QString& fileName, const QString& alias,
                                     const QString& encoding, const QString& key)>
        OpenDatabase;
    // The open database of that file, or null.
    std::function<TQNSQLiteDatabase*(const QString& fileName)> FindDatabaseByFileName;
    // The open databases in list order (none without the area).
    std::function<QList<TQNSQLiteDatabase*>()> OpenDatabases;
    // The connection of the current selection, or null.
    std::function<TQNSQLiteDatabase*()> CurrentDatabase;
    // Reads the schema of the alias again (after databases were attached to it).
    std::function<void(const QString& alias)> RefreshSchema;
    // The metadata refresh of an alias that AfterConnect runs.
    std::function<void(const QString& alias)> RefreshMetadata;
    // Whether the schemas of the databases reopened at start-up may be read after the window's
    // first paint: the area then reads them right after it (GlobalData's deferred refreshes).
    std::function<bool()> ReadSchemasAfterFirstPaint;
    // The dataset of the current grid, or null (the pages' areas).
    std::function<TDataSet*()> CurrentDataSet;
    // Every connection's progress handler: go false stops the statement (progress area).
    std::function<void(QObject* sender, bool& go)> DatabaseProgress;

    // --- transactions (filled by the transactions area) ---
    // Whether the database may close: a connection inside a transaction asks Commit,
    // Rollback or Cancel. Without the area the shell asks through the transaction prompt.
    std::function<bool(TQNSQLiteDatabase* database)> CheckActiveTransaction;

    // --- action states (filled by the action-state area) ---
    std::function<void()> InternalUpdateControls;

    // --- design pages (filled by the design area) ---
    // A table, view or virtual-table design is being edited or created.
    std::function<bool()> EditingDesign;
    // A new table, view or virtual table is being created.
    std::function<bool()> CreatingObject;
    // The pages' names, switches and texts (defaults without the area).
    std::function<TDesignPageState()> DesignPageState;
    // Detaches (false) the table page's grids from their data, or attaches them again (true);
    // the same for the view page's trigger grid.
    std::function<void(bool attach)> AttachTableDesignGrids;
    std::function<void(bool attach)> AttachViewDesignGrids;
    // The new table, view or virtual table has been created or its design cancelled: the page
    // edits the object as it exists from now on.
    std::function<void()> EndCreatingTable;
    std::function<void()> EndCreatingView;
    std::function<void()> EndCreatingVirtualTable;

    // --- selection refresh (filled by the selection-refresh area) ---
    std::function<void()> RefreshAll;
    std::function<void()> RefreshDatabaseInfo;
    // Re-reads the databases related to the current one and selects (alias, item); both
    // empty keep the current selection.
    std::function<void(const QString& alias, const QString& itemName)> RefreshCurrentDatabase;
    std::function<void(const QString& alias, const QString& itemName)> RefreshAllDatabases;
    // The extensions page lists the current connection's extensions again.
    std::function<void()> RefreshExtensions;
    // The schema report is read again (now when its page shows, else when it next shows).
    std::function<void()> SchemaChanged;
    // The database's properties are read again at the next header refresh.
    std::function<void()> DatabasePropertiesChanged;
    // The database popup menu at the cursor (action-state area).
    std::function<void()> PopupDatabaseMenu;

    // --- data page (filled by the data-page area) ---
    // Closes the Data page's dataset and clears its filter.
    std::function<void()> RemoveDataFilter;
    // The dataset whose position the status line shows (the focused result grid's, else the
    // active page's: the current SQL tab's or the Data page's), or null.
    std::function<TQNDataSet*()> RecordCountDataSet;
    // The Data page refreshes itself once things settle, when the setting says so.
    std::function<void()> DoAutoRefreshData;
    // The Data page's grid; its refresh and column picker commands.
    std::function<TKestraneDBGrid*()> DataGrid;
    std::function<void()> RefreshData;
    std::function<void()> SelectColumns;
    // Every opened result gets the Data page's memo-field display and the record position.
    std::function<void(TDataSet* dataSet)> ResultAfterOpen;
    // The Data page shows its rows as a grid or as text, as the setting says.
    std::function<void()> ShowDataResultsAsText;

    // --- SQL tabs and log (filled by the SQL-tab area) ---
    std::function<void()> CloseSQLTab;
    std::function<void()> CloseOtherSQLTabs;
    // Adds an entry to the SQL log: error code -1 for a timed statement, time -1 for a
    // statement that failed to prepare.
    std::function<void(QObject* connection, const QString& sql, quint64 threadId, qint64 errorCode,
                       qint64 milliseconds)>
        AddToSQLLog;

    // The focused editor, memo or rich-text box, or null.
    std::function<QWidget*()> CurrentMemo;
    // The active SQL tab's result grid and its dataset.
    std::function<TKestraneDBGrid*()> SQLTabGrid;
    std::function<TDataSet*()> SQLTabDataSet;
    // Every SQL tab shows its results as a grid or as text, as the setting says.
    std::function<void()> ShowSQLResultsAsText;

    // --- editors (filled by the editor area) ---
    // An SQL tab's editor opens the SQL popup and takes the clipboard keys; a file dropped on
    // it loads through loadFile.
    std::function<void(QsciScintilla* editor, std::function<void(const QString&)> loadFile)>
        AddSQLEditor;

    // --- query builder (filled by the query-builder area) ---
    std::function<void(int rowHeight)> FixQueryBuilderGridHeight;

    // --- update check (filled by the update-check area) ---
    std::function<void()> StartVersionCheck;

    // --- result grids (filled by the result-grid area) ---
    // Hands the grid settings read at start-up to every result grid (the double-click record
    // editor).
    std::function<void()> ApplyGridSettings;
    // A grid joins the grids' commands (popup, selection mode, cell height).
    std::function<void(TKestraneDBGrid* grid)> RegisterResultGrid;
    // The result grid holding the focus, or null.
    std::function<TKestraneDBGrid*()> FocusedResultGrid;
    // Applies a change to every result grid.
    std::function<void(const std::function<void(TKestraneDBGrid* grid)>& apply)> ForEachResultGrid;
    // Every SQL tab and the Data page show their results as text (true) or as grids.
    std::function<void(bool asText)> SetResultsAsText;
    // Deletes the selected rows of a grid inside the grid's own savepoint.
    std::function<void(TKestraneDBGrid* grid, bool confirm)> DeleteGridSelection;

    // --- options and look (filled by the options area) ---
    // Applies the skin (empty: none).
    std::function<void(const QString& skin)> SetSkin;
    // Applies the application and editor fonts to every control.
    std::function<void()> ApplyFonts;

    // --- layout of the areas (each area adds its own pass) ---
    std::function<void(int textHeight)> ResizeAreas;
};
