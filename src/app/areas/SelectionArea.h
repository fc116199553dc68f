#pragma once

// The main window's selection-refresh area: re-reading the schema of one, all or the related
// databases, the page refresh for the current item, the header line, the schema report's
// staleness, the page-change handlers and the database tree's own events (focus, shortcuts,
// dragging schema objects to another database).

#include "app/AreaInterfaces.h"

#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QMimeData;
class QModelIndex;
class IMainShell;
class TMetadataBaseItem;
class TQNDatabase;
class TQNDBTree;
class TQNSQLiteDatabase;

class TSelectionArea : public QObject, public ISelection {
public:
    explicit TSelectionArea(IMainShell& shell);
    ~TSelectionArea() override;

    void Bind();
    void Unbind();

    void RefreshDatabase(TQNDatabase* database);
    // --- ISelection ---
    void RefreshAllDatabases(const QString& alias, const QString& itemName) override;
    void RefreshCurrentDatabase(const QString& alias, const QString& itemName) override;
    void RefreshAll() override;
    void RefreshDatabaseInfo() override;
    void RefreshExtensions() override;
    void SchemaChanged() override;
    void DatabasePropertiesChanged() override;
    bool DatabasePropertiesPending() const override;

    void RefreshHeader();
    void RefreshSchema();
    // The data module's Data page datasets closed and its design tables emptied; its
    // modified flags cleared.
    void ClearDesignData();
    // The Data page follows the focused object (when its setting says so).
    void RefreshDataPage();
    void ClearModifiedFlags();

    void pcMainChange(int index);
    void pcSQLChange();
    // The Scripting, Table Design and View Design notebooks: the popup grid starts over.
    void pcScriptingChange();
    void pcTableDesignChange();
    void pcViewDesignChange();
    void tvDatabasesFocusedNodeChanged();
    void tvDatabasesEnter();
    void tvDatabasesExit();
    // Whether the dragged schema objects may drop there: only with the object copy wired, from this
    // tree, onto another database than any of them comes from.
    bool tvDatabasesDragOver(QObject* source, const QModelIndex& target, const QMimeData* data);
    void tvDatabasesDragDrop(QObject* source, const QModelIndex& target, const QMimeData* data);

    QLabel* lblHeader;
    QLabel* lblLibVersion;
    // The database the pages were last refreshed for. The pointer alone reads null once that
    // database is closed, which would look like "no database then and now": the flag remembers
    // that there was one.
    QPointer<TQNDatabase> FLastDatabase;
    bool FHadLastDatabase = false;
    bool LastDatabaseDiffers(TQNDatabase* database) const {
        return database != FLastDatabase.data() ||
               (database == nullptr && FHadLastDatabase && FLastDatabase.isNull());
    }
    bool FConfirmDragDropObjects = true;
    int FSelectedPage = 0;
    // The schema report is stale; the database's properties are read again.
    bool FSchemaChanged = false;
    // The schema report is stale: read again when its page next shows.
    void MarkSchemaStale() { FSchemaChanged = true; }
    bool FDBPropsChanged = false;
    // How often the pages were refreshed (tests and benchmarks count it).
    int RefreshCount() const { return FRefreshCount; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RefreshDatabases(const QString& alias, const QString& itemName, bool relatedOnly);

    IMainShell& FShell;
    bool FBound = false;
    int FRefreshCount = 0;
};
