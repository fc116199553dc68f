#pragma once

// The in-memory model of a database's schema: tables (columns, indexes, triggers,
// constraints, DDL) and views (columns, triggers, DDL), each item knowing the items it
// references. Drivers fill it by overriding the abstract operations; SortByDependencies
// orders items so that referenced ones come first.
//
// Infos that refresh themselves (index and trigger infos) are constructed first and
// refreshed by their creator: a refresh called from a constructor would never reach the
// driver's override.

#include "platform/db/FieldDefs.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

class TBaseMetadata;
class TBaseTableInfo;
class TBaseViewInfo;

class TMetadataBaseItem {
public:
    virtual ~TMetadataBaseItem() = default;
    TMetadataBaseItem(const TMetadataBaseItem&) = delete;
    TMetadataBaseItem& operator=(const TMetadataBaseItem&) = delete;

    virtual void RefreshSchema() = 0;
    virtual QString GetName() const { return QString(); }
    // Kind order of the dependency sort: tables 1, views 2, indexes 3, triggers 4.
    virtual int GetSortOrder() const { return 0; }

    // The items (of the same model) this item references; not owned. An item whose details
    // wait to be read (see TBaseTableInfo::RefreshInModel) reads them first.
    const QList<TMetadataBaseItem*>& References() const {
        ReadPendingDetails();
        return FReferences;
    }

protected:
    TMetadataBaseItem() = default;
    // Reads the details a refresh left for later, once.
    void ReadPendingDetails() const {
        if (FDetailsPending)
            ReadDetailsNow();
    }
    virtual void ReadDetailsNow() const {}

    QList<TMetadataBaseItem*> FReferences;
    // The details (and with them the references) wait to be read.
    mutable bool FDetailsPending = false;

    friend class TBaseMetadata; // drops references to items it frees
};

// --- plain value objects ----------------------------------------------------------------

class TBaseFieldInfo {
public:
    virtual ~TBaseFieldInfo() = default;

    QString FieldName;
    QString FullSQLType;
    QString DefaultValue;
    QString SQLType;
    bool NotNull = false;
    QString Size;
    QString Precision;
};

class TBaseIndexFieldInfo {
public:
    virtual ~TBaseIndexFieldInfo() = default;

    QString FieldName;
};

class TBaseConstraintInfo {
public:
    virtual ~TBaseConstraintInfo() = default;

    QString ConstraintName;
};

class TBaseUniqueConstraintInfo : public TBaseConstraintInfo {
public:
    QStringList Fields;
    QString ConflictClause;
};

class TBaseCheckConstraintInfo : public TBaseConstraintInfo {
public:
    QString Expression;
};

class TBaseForeignKeyInfo : public TBaseConstraintInfo {
public:
    QStringList ChildKey;
    QString Deferrable;
    QString OnDeleteAction;
    QString OnUpdateAction;
    QString ParentTableName;
    QString Initially;
    QStringList ParentKey;
    QString MatchName;
    QString ChildTableName;
};

template <typename T>
using TOwnedList = std::vector<std::unique_ptr<T>>;

using TFieldInfoList = TOwnedList<TBaseFieldInfo>;
using TIndexInfoList = TOwnedList<class TBaseIndexInfo>;
using TTriggerInfoList = TOwnedList<class TBaseTriggerInfo>;
using TUniqueConstraintInfoList = TOwnedList<TBaseUniqueConstraintInfo>;
using TCheckConstraintInfoList = TOwnedList<TBaseCheckConstraintInfo>;
using TForeignKeyInfoList = TOwnedList<TBaseForeignKeyInfo>;

// --- indexes and triggers ---------------------------------------------------------------

class TBaseIndexInfo : public TMetadataBaseItem {
public:
    TBaseIndexInfo(TBaseTableInfo* table, const QString& indexName);

    QString GetName() const override { return FIndexName; }
    int GetSortOrder() const override { return 3; }
    virtual std::unique_ptr<TBaseIndexFieldInfo> CreateIndexFieldInfo();
    // Completes the index fields once the options are set (drivers add collations...).
    virtual void InitIndexFields() {}

    // "PRIMARY KEY", "UNIQUE" or empty.
    QString OptionsStr() const;

    const QString& IndexName() const { return FIndexName; }
    TIndexOptions Options() const { return FOptions; }
    void SetOptions(TIndexOptions value) { FOptions = value; }
    const QString& DDL() const { return FDDL; }
    TBaseTableInfo* Table() const { return FTable; }
    int IndexFieldCount() const { return int(FIndexFields.size()); }
    TBaseIndexFieldInfo* IndexFields(int index) const;

protected:
    TOwnedList<TBaseIndexFieldInfo> FIndexFields;
    QString FIndexName;
    TIndexOptions FOptions;
    QString FDDL;
    TBaseTableInfo* FTable;
};

class TBaseTriggerInfo : public TMetadataBaseItem {
public:
    // item: the owning table or view info.
    TBaseTriggerInfo(TMetadataBaseItem* item, const QString& triggerName);

    // Reads the trigger's DDL and whether it is temporary from the owner's model.
    void RefreshSchema() override;
    QString GetName() const override { return FTriggerName; }
    int GetSortOrder() const override { return 4; }

    const QString& DDL() const { return FDDL; }
    TMetadataBaseItem* Item() const { return FItem; }
    const QString& TriggerName() const { return FTriggerName; }
    bool IsTemporary() const { return FIsTemporary; }

protected:
    TBaseMetadata* Metadata() const;

    QString FDDL;
    TMetadataBaseItem* FItem;
    QString FTriggerName;
    bool FIsTemporary = false;
};

// --- tables and views -------------------------------------------------------------------

class TBaseTableInfo : public TMetadataBaseItem {
public:
    TBaseTableInfo(TBaseMetadata* metadata, const QString& tableName);

    // InternalRefreshSchema; a failure's message is prefixed with the table's name.
    void RefreshSchema() override;
    // The refresh the model runs: RefreshSchema, or, where the model defers table details
    // (TBaseMetadata::DeferTableDetails), only what listing the table needs (RefreshListing),
    // the details (fields, indexes, triggers, constraints, references) being read when first
    // asked for. A failure's message is prefixed with the table's name as above; one while
    // reading the details later reaches the caller that asked for them, and the info keeps
    // what was read.
    void RefreshInModel();
    // Whether the details wait to be read.
    bool DetailsPending() const { return FDetailsPending; }
    QString GetName() const override { return FTableName; }
    int GetSortOrder() const override { return 1; }

    virtual QString GetFullTableName() const { return FTableName; }
    virtual QString GetNativeFullTableName() const { return FTableName; }

    void RefreshDDL();
    void RefreshFields();
    void RefreshIndexes();
    void RefreshTriggers();
    void RefreshConstraints();
    void RefreshReferences();
    void GetFieldNames(QStringList& list) const;
    bool IsSystemTable() const;
    bool IsTemporary() const;

    TBaseMetadata* Metadata() const { return FMetadata; }
    const QString& TableName() const { return FTableName; }
    const QString& DDL() const { return FDDL; }
    // The details: read first where they wait to be read.
    int FieldCount() const {
        ReadPendingDetails();
        return int(FFields.size());
    }
    TBaseFieldInfo* Fields(int index) const;
    int IndexCount() const {
        ReadPendingDetails();
        return int(FIndexes.size());
    }
    TBaseIndexInfo* Indexes(int index) const;
    int TriggerCount() const {
        ReadPendingDetails();
        return int(FTriggers.size());
    }
    TBaseTriggerInfo* Triggers(int index) const;
    int UniqueConstraintCount() const {
        ReadPendingDetails();
        return int(FUniqueConstraints.size());
    }
    TBaseUniqueConstraintInfo* UniqueConstraints(int index) const;
    int CheckConstraintCount() const {
        ReadPendingDetails();
        return int(FCheckConstraints.size());
    }
    TBaseCheckConstraintInfo* CheckConstraints(int index) const;
    int ForeignKeyCount() const {
        ReadPendingDetails();
        return int(FForeignKeys.size());
    }
    TBaseForeignKeyInfo* ForeignKeys(int index) const;

protected:
    // DDL, then the details (ReadDetails).
    virtual void InternalRefreshSchema();
    // Fields, indexes, triggers, constraints, references, in this order.
    virtual void ReadDetails();
    // What listing the table needs, read without a statement of its own where the driver
    // can: the DDL here (drivers add what they derive from it). Answers whether the details
    // may wait: false for a table whose details could fail to read on a sound file, so that
    // the refresh reports it (true here).
    virtual bool RefreshListing();
    void ReadDetailsNow() const override;
    virtual void GetFields(TFieldInfoList& list) = 0;
    virtual void GetIndexes(TIndexInfoList& list) = 0;
    virtual void GetUniqueConstraints(TUniqueConstraintInfoList&) {}
    virtual void GetCheckConstraints(TCheckConstraintInfoList&) {}
    virtual void GetForeignKeys(TForeignKeyInfoList&) {}
    virtual void GetReferences(QList<TMetadataBaseItem*>&) {}
    virtual std::unique_ptr<TBaseIndexInfo> CreateIndexInfo(const QString& indexName) = 0;
    virtual std::unique_ptr<TBaseFieldInfo> CreateFieldInfo();
    virtual std::unique_ptr<TBaseTriggerInfo> CreateTriggerInfo(const QString& triggerName);

    TFieldInfoList FFields;
    TIndexInfoList FIndexes;
    TBaseMetadata* FMetadata;
    QString FDDL;
    QString FTableName;
    TTriggerInfoList FTriggers;
    TUniqueConstraintInfoList FUniqueConstraints;
    TCheckConstraintInfoList FCheckConstraints;
    TForeignKeyInfoList FForeignKeys;
};

class TBaseViewInfo : public TMetadataBaseItem {
public:
    TBaseViewInfo(TBaseMetadata* metadata, const QString& viewName);

    // DDL, triggers and fields; a failure's message is prefixed with the view's name.
    void RefreshSchema() override;
    QString GetName() const override { return FViewName; }
    int GetSortOrder() const override { return 2; }

    virtual void RefreshDDL();
    virtual QString GetFullViewName() const { return FViewName; }
    virtual QString GetNativeFullViewName() const { return FViewName; }

    void RefreshTriggers();
    void RefreshFields();
    void RefreshReferences();
    void GetFieldNames(QStringList& list) const;
    bool IsTemporary() const;

    TBaseMetadata* Metadata() const { return FMetadata; }
    const QString& ViewName() const { return FViewName; }
    const QString& DDL() const { return FDDL; }
    int FieldCount() const { return int(FFields.size()); }
    TBaseFieldInfo* Fields(int index) const;
    int TriggerCount() const { return int(FTriggers.size()); }
    TBaseTriggerInfo* Triggers(int index) const;

protected:
    // The references, when a refresh left them for later.
    void ReadDetailsNow() const override;
    virtual std::unique_ptr<TBaseTriggerInfo> CreateTriggerInfo(const QString& triggerName);
    virtual void GetFields(TFieldInfoList& list) = 0;
    virtual std::unique_ptr<TBaseFieldInfo> CreateFieldInfo();
    virtual void GetReferences(QList<TMetadataBaseItem*>&) {}

    TBaseMetadata* FMetadata;
    QString FDDL;
    QString FViewName;
    TTriggerInfoList FTriggers;
    TFieldInfoList FFields;
};

// --- the model --------------------------------------------------------------------------

class TBaseMetadata : public QObject {
public:
    explicit TBaseMetadata(QObject* owner = nullptr);
    ~TBaseMetadata() override;

    // RefreshSchema, then RefreshReferences.
    void Refresh();
    // Tables, then views; their errors are gathered and raised once at the end. What
    // refreshed stays in the model.
    void RefreshSchema();
    virtual void RefreshReferences();

    virtual void RefreshTables() = 0;
    virtual void RefreshViews() = 0;
    virtual void GetTableNames(QStringList& list, bool systemTables);
    virtual void GetViewNames(QStringList& list);
    virtual std::unique_ptr<TBaseTableInfo> CreateTableInfo(const QString& tableName);
    virtual std::unique_ptr<TBaseViewInfo> CreateViewInfo(const QString& viewName);
    virtual QString GetTableDDL(const QString& tableName);
    virtual QString GetViewDDL(const QString& viewName);
    virtual QString GetIndexDDL(const QString& tableName, const QString& indexName);
    virtual QString GetTriggerDDL(const QString& tableName, const QString& triggerName);
    virtual void GetTriggerNames(const QString& tableName, QStringList& list);
    virtual bool IsSystemTable(const QString& tableName);
    virtual bool IsTemporaryTable(const QString& tableName);
    virtual bool IsTemporaryView(const QString& viewName);
    virtual bool IsTemporaryTrigger(const QString& triggerName);
    virtual std::unique_ptr<TBaseFieldInfo> CreateFieldInfo();
    virtual void Connect() = 0;
    // Empties the model.
    virtual void Disconnect();

    bool FindTable(const QString& tableName, TBaseTableInfo*& tableInfo) const;
    bool FindView(const QString& viewName, TBaseViewInfo*& viewInfo) const;
    // A table first, else a view.
    bool FindObject(const QString& objectName, TMetadataBaseItem*& object) const;

    // The foreign keys of other tables whose parent is the table (and, when fieldName is
    // given, whose parent key holds that column).
    void GetReferences(const QString& tableName, const QString& fieldName,
                       QList<TBaseForeignKeyInfo*>& list) const;
    void GetReferences(const TBaseTableInfo* tableInfo, const QString& fieldName,
                       QList<TBaseForeignKeyInfo*>& list) const;
    int GetReferenceCount(const QString& tableName, const QString& fieldName) const;
    int GetIndexCount() const;
    int GetTriggerCount() const;

    TBaseTableInfo* AddTable(const QString& tableName, int index);
    TBaseViewInfo* AddView(const QString& viewName, int index);
    void DeleteTable(int index);
    void DeleteView(int index);

    int TableCount() const { return int(FTables.size()); }
    TBaseTableInfo* Tables(int index) const;
    int ViewCount() const { return int(FViews.size()); }
    TBaseViewInfo* Views(int index) const;

    bool IncludeSystemTables() const { return FIncludeSystemTables; }
    void SetIncludeSystemTables(bool value) { FIncludeSystemTables = value; }
    // Whether refreshes leave table details to be read when first asked for (off here): a
    // schema of thousands of tables is then listed without a statement per table.
    bool DeferTableDetails() const { return FDeferTableDetails; }
    void SetDeferTableDetails(bool value) { FDeferTableDetails = value; }
    bool IgnoreRefreshErrors() const { return FIgnoreRefreshErrors; }
    // Moves whenever the list of tables or views may have changed (a refresh, an info added or
    // removed), so a copy of the names knows when it is out of date.
    quint64 ChangeCount() const { return FChangeCount; }
    void SetIgnoreRefreshErrors(bool value) { FIgnoreRefreshErrors = value; }

protected:
    // Brings the table (view) infos in line with the names the source lists now: infos of
    // names that are gone, or that changed letter case, are freed; known names are
    // refreshed, new ones added at their position. Failures are gathered and raised as one
    // exception at the end.
    void SynchronizeTables();
    void SynchronizeViews();
    // Frees every table and view info.
    void ClearObjects();
    // Removes an item about to be freed from every other item's references.
    void ForgetReferencesTo(const TMetadataBaseItem* item);

    bool FIncludeSystemTables = false;
    bool FDeferTableDetails = false;
    bool FIgnoreRefreshErrors = true;
    quint64 FChangeCount = 0;
    TOwnedList<TBaseTableInfo> FTables;
    TOwnedList<TBaseViewInfo> FViews;

private:
    // FindTable and FindView through the infos' name keys, built when first needed and kept in
    // step as infos come and go (a schema of thousands of tables looks names up constantly).
    template <typename Info>
    struct TNameIndex {
        QHash<QString, Info*> ByKey;
        bool Valid = false;
    };
    mutable TNameIndex<TBaseTableInfo> FTableIndex;
    mutable TNameIndex<TBaseViewInfo> FViewIndex;
};

// --- dependency sort --------------------------------------------------------------------

// Kind first (tables, views, indexes, triggers), then name with ASCII letters folded to
// upper case; a total order, so ties are deterministic.
int MetadataBaseItemListCompare(const TMetadataBaseItem* item1, const TMetadataBaseItem* item2);
// True when item2 is among item1's references.
bool DependsOn(const TMetadataBaseItem* item1, const TMetadataBaseItem* item2);

// Sorts objects with compare (stable), then moves every object in front of the first object
// that depends on it, pass after pass, until a pass moves nothing or 2 x count passes have
// run. Returns true when the order settled before that limit; a cycle of references never
// settles (an empty list also returns false).
template <typename T, typename Compare, typename Depends>
bool SortByDependencies(QList<T>& objects, Compare compare, Depends dependsOn) {
    std::stable_sort(objects.begin(), objects.end(),
                     [&](const T& a, const T& b) { return compare(a, b) < 0; });
    const qsizetype limit = 2 * objects.size();
    qsizetype passes = 0;
    qsizetype moves;
    do {
        moves = 0;
        for (qsizetype i = 0; i < objects.size(); ++i)
            for (qsizetype j = i + 1; j < objects.size(); ++j)
                if (dependsOn(objects[i], objects[j])) {
                    objects.move(j, i);
                    ++moves;
                }
        ++passes;
    } while (moves > 0 && passes < limit);
    return passes < limit;
}

// The standard form over model items.
inline bool SortByDependencies(QList<TMetadataBaseItem*>& objects) {
    return SortByDependencies(objects, MetadataBaseItemListCompare, DependsOn);
}
