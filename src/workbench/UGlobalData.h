#pragma once

// The open databases and the current selection, for every part of the program.
//
// TMetaList owns the open connections and their schema models (index i of one list belongs to
// index i of the other) and reports additions, removals and refreshes. TGlobalData owns the
// meta list and answers which database, alias, schema item and dataset is current: it never
// stores the selection, it asks the callbacks that the main window installs every time.
//
// The program makes one TGlobalData (TGlobalDataScope in main) and reaches it through
// GlobalData(); it goes, with every open connection, after the main window.

#include <QFont>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDataSet;
class TMetadataBaseItem;
class TQNDatabase;
class TQNMetadata;
class TSQLiteTableInfo;
class TBaseTableInfo;
class TBaseViewInfo;

enum TItemType { itNone, itDatabase, itTable, itView, itVirtualTable, itShadowTable };

class TMetaList {
public:
    using TAddDatabaseEvent =
        std::function<void(TMetaList* Sender, TQNDatabase* Database, TQNMetadata* Metadata)>;
    using TDeleteDatabaseEvent = std::function<void(TMetaList* Sender, const QString& AliasName)>;
    using TRefreshMetadataEvent = std::function<void(TMetaList* Sender, const QString& AliasName)>;

    TMetaList() = default;
    ~TMetaList();
    TMetaList(const TMetaList&) = delete;
    TMetaList& operator=(const TMetaList&) = delete;

    // Takes both (the model already bound to the database, or not), then reports them.
    void AddDatabase(std::unique_ptr<TQNDatabase> Database, std::unique_ptr<TQNMetadata> Metadata);
    // Reports the alias first, then frees its connection and its model; nothing for an
    // unknown alias.
    void DeleteDatabase(const QString& AliasName);

    TQNMetadata* GetMetadata(int Index) const;
    int GetMetadataCount() const { return int(FMetadatas.size()); }
    TQNDatabase* GetDatabase(int Index) const;

    // Exact, case-sensitive alias comparison.
    TQNMetadata* FindMetadataByAliasName(const QString& AliasName) const;
    TQNDatabase* FindDatabaseByAliasName(const QString& AliasName) const;
    // The first connection of the same file: the same name, or another name (relative, a
    // link) that reaches the same existing file.
    TQNMetadata* FindMetadataByFileName(const QString& FileName) const;
    TQNDatabase* FindDatabaseByFileName(const QString& FileName) const;

    // Re-reads the model and reports the alias; a failure of the re-read goes to the
    // application's exception handler. Nothing for null or a model without database.
    void RefreshMetadata(TQNMetadata* Metadata);
    void RefreshMetadata(const QString& AliasName);
    // The same, but the failure reaches the caller (the alias is reported in any case).
    void RefreshMetadataOrRaise(TQNMetadata* Metadata);
    void RefreshAll();

    // Start-up reopening: while refreshes are deferred, RefreshMetadata only notes the model
    // (once, in the order asked). The noted refreshes run with RunDeferredRefreshes, each as
    // RefreshMetadata runs it, then the steps queued behind them, in order. A model refreshed
    // or freed before then is left out. An SQLite connection that left its schema check for
    // later (TQNSQLiteDatabase::CheckSchemaLater) checks it first; when that fails the
    // connection is closed as its failed open would have been, and its model is not refreshed,
    // without a report: reopening reports no failed open either.
    void SetDeferRefreshes(bool Value) { FDeferRefreshes = Value; }
    bool DeferRefreshes() const { return FDeferRefreshes; }
    // Whether refreshes or steps wait for RunDeferredRefreshes.
    bool HasDeferredRefreshes() const;
    // Runs the step at once when nothing waits, else after what waits.
    void AfterDeferredRefreshes(std::function<void()> Step);
    // Ends the deferring and runs what waits; a step's failure goes to the application's
    // exception handler and the next step runs.
    void RunDeferredRefreshes();

    TAddDatabaseEvent OnAddDatabase;
    TDeleteDatabaseEvent OnDeleteDatabase;
    TRefreshMetadataEvent OnRefreshMetadata;

private:
    int IndexOfAlias(const QString& AliasName) const;
    int IndexOfFile(const QString& FileName) const;

    std::vector<std::unique_ptr<TQNDatabase>> FDatabases;
    std::vector<std::unique_ptr<TQNMetadata>> FMetadatas;
    bool FDeferRefreshes = false;
    QList<QPointer<TQNMetadata>> FDeferredRefreshes;
    QList<std::function<void()>> FDeferredSteps;
};

// The current schema item as the tree shows it: a database (model, no item), a table or view
// info of that model, or nothing.
struct TCurrentItem {
    TQNMetadata* Metadata = nullptr;
    TMetadataBaseItem* Item = nullptr;
    bool IsEmpty() const { return Metadata == nullptr && Item == nullptr; }
};

class TGlobalData {
public:
    using TGetCurrentItemEvent = std::function<void(TGlobalData* Sender, TCurrentItem& Item)>;
    using TGetCurrentMetadataEvent =
        std::function<void(TGlobalData* Sender, TQNMetadata*& Metadata)>;
    using TGetCurrentDataSetEvent = std::function<void(TGlobalData* Sender, TDataSet*& DataSet)>;

    TGlobalData();
    ~TGlobalData();
    TGlobalData(const TGlobalData&) = delete;
    TGlobalData& operator=(const TGlobalData&) = delete;

    TMetaList& MetaList() { return *FMetaList; }
    // The editor font (FixedFont() of the dialog metrics answers it while this lives).
    QFont& FixedFont();

    TCurrentItem GetCurrentItem();
    TQNMetadata* GetCurrentMetadata();
    TDataSet* GetCurrentDataSet();

    TQNDatabase* CurrentDatabase();
    QString CurrentAlias();
    TItemType CurrentItemType();
    QString CurrentItemName();
    TBaseTableInfo* CurrentTableInfo();
    QString CurrentTableName();
    TBaseViewInfo* CurrentViewInfo();

    TGetCurrentItemEvent OnGetCurrentItem;
    TGetCurrentMetadataEvent OnGetCurrentMetadata;
    TGetCurrentDataSetEvent OnGetCurrentDataSet;

private:
    std::unique_ptr<TMetaList> FMetaList;
    std::optional<QFont> FFixedFont; // made on first use: it needs the font database
};

// The item type of a schema item (a table info's kind decides between the table types).
TItemType ItemTypeOf(const TCurrentItem& Item);

// The program's one instance; GlobalData() requires a live scope.
TGlobalData& GlobalData();
bool HasGlobalData();

// Makes the instance for its lifetime (main's start-up order; tests make their own).
class TGlobalDataScope {
public:
    TGlobalDataScope();
    ~TGlobalDataScope();
    TGlobalDataScope(const TGlobalDataScope&) = delete;
    TGlobalDataScope& operator=(const TGlobalDataScope&) = delete;
    TGlobalData& Data() { return *FData; }

private:
    std::unique_ptr<TGlobalData> FData;
    TGlobalData* FPrevious;
};
