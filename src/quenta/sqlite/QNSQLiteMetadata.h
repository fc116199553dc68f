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

private:
    QString FConflictClause;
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

    // The model's database; raises when it is not an SQLite connection.
    TQNSQLiteDatabase* GetDatabase() const;

    // The base refresh, then the shadow tables are flagged.
    void RefreshTables() override;
    void RefreshViews() override;
    // Every table, shadow tables included: the model flags them and the tree decides whether
    // to show them.
    void GetTableNames(QStringList& list, bool systemTables) override;
    // Flags the tables of the model that are full-text or R*Tree shadow tables.
    void FlagShadowTables();
    std::unique_ptr<TBaseTableInfo> CreateTableInfo(const QString& tableName) override;
    std::unique_ptr<TBaseViewInfo> CreateViewInfo(const QString& viewName) override;
    std::unique_ptr<TBaseFieldInfo> CreateFieldInfo() override;
};
