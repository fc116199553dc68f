#pragma once

// The places where the main window's shell hands work to areas that later parts of the
// program build. Each seam is empty until its area connects it, and the shell then does what
// the comment says (mostly nothing). Tests connect them to stand-ins.

#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class TDataSet;
class TQNDataSet;
class TQNSQLiteDatabase;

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

    // --- selection refresh (filled by the selection-refresh area) ---
    std::function<void()> RefreshAll;
    std::function<void()> RefreshDatabaseInfo;
    // Re-reads the databases related to the current one and selects (alias, item); both
    // empty keep the current selection.
    std::function<void(const QString& alias, const QString& itemName)> RefreshCurrentDatabase;
    std::function<void(const QString& alias, const QString& itemName)> RefreshAllDatabases;
    // The database popup menu at the cursor (action-state area).
    std::function<void()> PopupDatabaseMenu;

    // --- data page (filled by the data-page area) ---
    // Closes the Data page's dataset and clears its filter.
    std::function<void()> RemoveDataFilter;
    // The dataset whose position the status line shows (current SQL tab, Data page), or null.
    std::function<TQNDataSet*()> RecordCountDataSet;
    // The Data page refreshes itself once things settle, when the setting says so.
    std::function<void()> DoAutoRefreshData;

    // --- SQL tabs and log (filled by the SQL-tab area) ---
    std::function<void()> CloseSQLTab;
    std::function<void()> CloseOtherSQLTabs;
    // Adds an entry to the SQL log: error code -1 for a timed statement, time -1 for a
    // statement that failed to prepare.
    std::function<void(QObject* connection, const QString& sql, quint64 threadId, qint64 errorCode,
                       qint64 milliseconds)>
        AddToSQLLog;

    // --- query builder (filled by the query-builder area) ---
    std::function<void(int rowHeight)> FixQueryBuilderGridHeight;

    // --- update check (filled by the update-check area) ---
    std::function<void()> StartVersionCheck;

    // --- options and look (filled by the options area) ---
    // Applies the skin (empty: none).
    std::function<void(const QString& skin)> SetSkin;
    // Applies the application and editor fonts to every control.
    std::function<void()> ApplyFonts;

    // --- layout of the areas (each area adds its own pass) ---
    std::function<void(int textHeight)> ResizeAreas;
};
