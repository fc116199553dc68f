#pragma once

// The schema model of an SQLite database: table infos that know virtual and full-text shadow
// tables and read their constraints, collations and key options from the CREATE texts.

#include "quenta/core/QNMetadata.h"

class TQNSQLiteDatabase;
class TQNSQLiteMetadata;

class TSQLiteFieldInfo : public TBaseFieldInfo {
public:
    QString Collate;
    QString NotNullConflictClause;
};

class TSQLiteIndexFieldInfo : public TBaseIndexFieldInfo {
public:
    QString Collate;
    QString SortOrder;
    bool Autoincrement = false;
};

class TSQLiteIndexInfo : public TQNIndexInfo {
public:
    using TQNIndexInfo::TQNIndexInfo;

    std::unique_ptr<TBaseIndexFieldInfo> CreateIndexFieldInfo() override;
    // Conflict clause, collations, sort orders and autoincrement: of the table's primary key
    // for its index, otherwise from the index's CREATE text.
    void InitIndexFields() override;

    const QString& ConflictClause() const { return FConflictClause; }
    // The name "CONSTRAINT name PRIMARY KEY" gives the key in the table's text; empty for
    // another index and for a key without one.
    const QString& ConstraintName() const { return FConstraintName; }

private:
    QString FConflictClause;
    QString FConstraintName;
};

class TSQLiteTableInfo : public TQNTableInfo {
public:
    TSQLiteTableInfo(TQNSQLiteMetadata* metadata, const QString& tableName);

    bool IsVirtual() const { return FIsVirtual; }
    bool IsShadow() const { return FIsShadow; }
    void SetIsShadow(bool value) { FIsShadow = value; }
    const QString& ModuleName() const { return FModuleName; }
    const QString& ModuleArguments() const { return FModuleArguments; }

protected:
    void InternalRefreshSchema() override;
    void ReadDetails() override;
    // The DDL and what it tells of a virtual table; the details of a virtual table are read at
    // once (its module may be missing), any other table's may wait.
    bool RefreshListing() override;
    void GetFields(TFieldInfoList& list) override;
    void GetUniqueConstraints(TUniqueConstraintInfoList& list) override;
    void GetCheckConstraints(TCheckConstraintInfoList& list) override;
    void GetForeignKeys(TForeignKeyInfoList& list) override;
    void GetReferences(QList<TMetadataBaseItem*>& list) override;
    std::unique_ptr<TBaseIndexInfo> CreateIndexInfo(const QString& indexName) override;
    std::unique_ptr<TBaseFieldInfo> CreateFieldInfo() override;

private:
    // Virtual table, module and arguments, from the DDL.
    void ReadModule();

    bool FIsVirtual = false;
    bool FIsShadow = false;
    QString FModuleArguments;
    QString FModuleName;
};

class TSQLiteViewInfo : public TQNViewInfo {
public:
    using TQNViewInfo::TQNViewInfo;

protected:
    // The tables and views of the model that the view's SELECT names.
    void GetReferences(QList<TMetadataBaseItem*>& list) override;
};

class TQNSQLiteMetadata : public TQNMetadata {
public:
    // Table details are read when first asked for (DeferTableDetails): a refresh reads the
    // schema table and nothing per table but virtual tables.
    explicit TQNSQLiteMetadata(QObject* owner = nullptr);
    ~TQNSQLiteMetadata() override;

    // After a refresh of the whole model, a refresh asks the connection which rows of the
    // schema tables changed since the model was read and re-reads only those objects,
    // with what depends on them (the table of a changed index or trigger, the views that name
    // a changed table or view). The whole model is read again when that cannot be trusted: the
    // databases attached changed, a virtual table is involved, system tables are listed, the
    // model was changed from outside or the last refresh failed.
    //
    // Whether the last refresh re-read only what changed.
    bool LastRefreshWasPartial() const { return FLastRefreshPartial; }

    // The model's database; raises when it is not an SQLite connection.
    TQNSQLiteDatabase* GetDatabase() const;

    // The base refresh, then the shadow tables are flagged; or, where it can be trusted, the
    // refresh of what changed, tables and views at once.
    void RefreshTables() override;
    // The base refresh, unless the tables' refresh read what changed.
    void RefreshViews() override;
    // Every table, shadow tables included: the model flags them and the tree decides whether
    // to show them.
    void GetTableNames(QStringList& list, bool systemTables) override;
    // Flags the tables of the model that are full-text or R*Tree shadow tables.
    void FlagShadowTables();
    std::unique_ptr<TBaseTableInfo> CreateTableInfo(const QString& tableName) override;
    std::unique_ptr<TBaseViewInfo> CreateViewInfo(const QString& viewName) override;
    std::unique_ptr<TBaseFieldInfo> CreateFieldInfo() override;

private:
    struct TSchemaBaseline;
    struct TSchemaChanges;
    // Re-reads what changed since the baseline; false, having changed nothing, when the
    // whole model must be read instead.
    bool RefreshChanges(TQNSQLiteDatabase& Database);
    // False when the changes cannot be told (or read).
    bool FindChanges(TQNSQLiteDatabase& Database, TSchemaChanges& Changes);
    // The errors of the objects read, one a line.
    QString ApplyChanges(const TSchemaChanges& Changes);
    // The rows the model now reflects (after a refresh that succeeded).
    void RememberBaseline(TQNSQLiteDatabase& Database);
    // Where a new table (view) of a database goes in the model's order.
    int TableInsertPosition(const QString& Name, int DatabaseIndex) const;
    int ViewInsertPosition(const QString& Name, int DatabaseIndex) const;
    int DatabaseIndexOf(const QString& ObjectName) const;

    std::unique_ptr<TSchemaBaseline> FBaseline;
    bool FLastRefreshPartial = false;
    // The whole model's refresh failed on its tables: the rows are not remembered.
    bool FTablesFailed = false;
};
