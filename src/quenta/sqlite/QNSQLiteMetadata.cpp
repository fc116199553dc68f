#include "quenta/sqlite/QNSQLiteMetadata.h"

#include "platform/db/Exceptions.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

#include <algorithm>

// --- indexes ---

std::unique_ptr<TBaseIndexFieldInfo> TSQLiteIndexInfo::CreateIndexFieldInfo() {
    return std::make_unique<TSQLiteIndexFieldInfo>();
}

void TSQLiteIndexInfo::InitIndexFields() {
    TQNIndexInfo::InitIndexFields();
    if (FOptions.testFlag(TIndexOption::Primary)) {
        TPrimaryKeyRec key;
        GetPrimaryKeyOptions(FTable->DDL(), key);
        FConflictClause = key.ConflictClause;
        for (int i = 0; i < IndexFieldCount() && i < key.Fields.size(); ++i) {
            auto* field = static_cast<TSQLiteIndexFieldInfo*>(IndexFields(i));
            field->Collate = key.Fields[i].Collate;
            field->SortOrder = key.Fields[i].SortOrder;
            field->Autoincrement = key.Fields[i].Autoincrement;
        }
        return;
    }
    for (int i = 0; i < IndexFieldCount(); ++i) {
        auto* field = static_cast<TSQLiteIndexFieldInfo*>(IndexFields(i));
        field->Collate = GetIndexCollateOption(FDDL, field->FieldName);
        field->SortOrder = GetIndexFieldSortOrder(FDDL, field->FieldName);
    }
}

// --- tables ---

TSQLiteTableInfo::TSQLiteTableInfo(TQNSQLiteMetadata* metadata, const QString& tableName)
    : TQNTableInfo(metadata, tableName) {}

void TSQLiteTableInfo::InternalRefreshSchema() {
    const TQNSQLiteDatabase::TSchemaCheckScope scope(
        static_cast<TQNSQLiteMetadata*>(FMetadata)->GetDatabase());
    TQNTableInfo::InternalRefreshSchema();
    FIsShadow = false;
    ReadModule();
}

void TSQLiteTableInfo::ReadDetails() {
    const TQNSQLiteDatabase::TSchemaCheckScope scope(
        static_cast<TQNSQLiteMetadata*>(FMetadata)->GetDatabase());
    TQNTableInfo::ReadDetails();
}

bool TSQLiteTableInfo::RefreshListing() {
    RefreshDDL();
    FIsShadow = false;
    ReadModule();
    return !FIsVirtual;
}

void TSQLiteTableInfo::ReadModule() {
    FIsVirtual = IsCreateVirtualTable(FDDL);
    FModuleName.clear();
    FModuleArguments.clear();
    if (FIsVirtual) {
        TVirtualTableRec vtab;
        GetVirtualTableRec(FDDL, vtab);
        FModuleName = vtab.ModuleName;
        FModuleArguments = vtab.ModuleArguments;
    }
}

void TSQLiteTableInfo::GetFields(TFieldInfoList& list) {
    TQNTableInfo::GetFields(list);
    for (const auto& item : list) {
        auto* field = static_cast<TSQLiteFieldInfo*>(item.get());
        TSQLFieldRec rec;
        GetSQLFieldInfo(FDDL, field->FieldName, rec);
        field->NotNull = rec.NotNull;
        field->NotNullConflictClause = rec.NotNullConflictClause;
        field->Collate = rec.Collate;
    }
}

void TSQLiteTableInfo::GetUniqueConstraints(TUniqueConstraintInfoList& list) {
    TUniqueConstraintRecs recs;
    ::GetUniqueConstraints(FDDL, recs);
    for (const TUniqueConstraintRec& rec : recs) {
        auto info = std::make_unique<TBaseUniqueConstraintInfo>();
        info->ConstraintName = rec.ConstraintName;
        info->ConflictClause = rec.ConflictClause;
        for (const QString& name : rec.Fields)
            info->Fields << name;
        list.push_back(std::move(info));
    }
}

void TSQLiteTableInfo::GetCheckConstraints(TCheckConstraintInfoList& list) {
    TCheckConstraintRecs recs;
    ::GetCheckConstraints(FDDL, recs);
    for (const TCheckConstraintRec& rec : recs) {
        auto info = std::make_unique<TBaseCheckConstraintInfo>();
        info->ConstraintName = rec.ConstraintName;
        info->Expression = rec.Expression;
        list.push_back(std::move(info));
    }
}

void TSQLiteTableInfo::GetForeignKeys(TForeignKeyInfoList& list) {
    TForeignKeyRecs recs;
    ::GetForeignKeys(FDDL, recs);
    for (const TForeignKeyRec& rec : recs) {
        auto info = std::make_unique<TBaseForeignKeyInfo>();
        info->ConstraintName = rec.ConstraintName;
        info->ParentTableName = rec.ParentTableName;
        info->ChildTableName = FTableName;
        for (const QString& name : rec.ChildKey)
            info->ChildKey << name;
        for (const QString& name : rec.ParentKey)
            info->ParentKey << name;
        info->OnDeleteAction = rec.OnDeleteAction;
        info->OnUpdateAction = rec.OnUpdateAction;
        info->MatchName = rec.MatchName;
        info->Deferrable = rec.Deferrable;
        info->Initially = rec.Initially;
        list.push_back(std::move(info));
    }
}

void TSQLiteTableInfo::GetReferences(QList<TMetadataBaseItem*>& list) {
    // A parent table lives in the database of the table that references it; the key reports
    // its raw name.
    const QString database = TObjectName::FromText(FTableName).Database;
    QStringList parents;
    for (int i = 0; i < ForeignKeyCount(); ++i) {
        const QString parent = TObjectName(database, ForeignKeys(i)->ParentTableName).Text();
        if (!ContainsIdentifier(parents, parent))
            parents << parent;
    }
    std::sort(parents.begin(), parents.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    for (const QString& name : parents) {
        TBaseTableInfo* table = nullptr;
        if (FMetadata->FindTable(name, table) && !list.contains(table))
            list << table;
    }
}

std::unique_ptr<TBaseIndexInfo> TSQLiteTableInfo::CreateIndexInfo(const QString& indexName) {
    return std::make_unique<TSQLiteIndexInfo>(this, indexName);
}

std::unique_ptr<TBaseFieldInfo> TSQLiteTableInfo::CreateFieldInfo() {
    return std::make_unique<TSQLiteFieldInfo>();
}

// --- views ---

void TSQLiteViewInfo::GetReferences(QList<TMetadataBaseItem*>& list) {
    TViewDataRec view;
    GetViewRec(FDDL, view);
    QStringList names;
    GetAllTableNamesFromSQL(view.AsClause, names);
    for (const QString& name : names) {
        TMetadataBaseItem* item = nullptr;
        if (FMetadata->FindObject(name, item) && item != this && !list.contains(item))
            list << item;
    }
}

// --- the model ---

TQNSQLiteMetadata::TQNSQLiteMetadata(QObject* owner) : TQNMetadata(owner) {
    SetDeferTableDetails(true);
}

TQNSQLiteDatabase* TQNSQLiteMetadata::GetDatabase() const {
    if (Database() == nullptr)
        return nullptr;
    auto* database = dynamic_cast<TQNSQLiteDatabase*>(Database());
    if (database == nullptr)
        throw EAssertionFailed(QStringLiteral("The schema model's database is not an SQLite "
                                              "connection"));
    return database;
}

void TQNSQLiteMetadata::RefreshTables() {
    // Nothing is written meanwhile: each schema's version is checked once, not per table.
    const TQNSQLiteDatabase::TSchemaCheckScope scope(dynamic_cast<TQNSQLiteDatabase*>(Database()));
    TQNMetadata::RefreshTables();
    FlagShadowTables();
}

void TQNSQLiteMetadata::RefreshViews() {
    const TQNSQLiteDatabase::TSchemaCheckScope scope(dynamic_cast<TQNSQLiteDatabase*>(Database()));
    TQNMetadata::RefreshViews();
}

void TQNSQLiteMetadata::GetTableNames(QStringList& list, bool systemTables) {
    TQNSQLiteDatabase* database = GetDatabase();
    if (database != nullptr && database->Exists())
        database->GetTableNames(list, systemTables, true);
}

void TQNSQLiteMetadata::FlagShadowTables() {
    TQNSQLiteDatabase* database = GetDatabase();
    if (database == nullptr)
        return;
    for (int i = 0; i < TableCount(); ++i)
        if (auto* table = dynamic_cast<TSQLiteTableInfo*>(Tables(i)))
            table->SetIsShadow(database->IsFtsShadowTable(table->TableName()) ||
                               database->IsRtreeShadowTable(table->TableName()));
}

std::unique_ptr<TBaseTableInfo> TQNSQLiteMetadata::CreateTableInfo(const QString& tableName) {
    return std::make_unique<TSQLiteTableInfo>(this, tableName);
}

std::unique_ptr<TBaseViewInfo> TQNSQLiteMetadata::CreateViewInfo(const QString& viewName) {
    return std::make_unique<TSQLiteViewInfo>(this, viewName);
}

std::unique_ptr<TBaseFieldInfo> TQNSQLiteMetadata::CreateFieldInfo() {
    return std::make_unique<TSQLiteFieldInfo>();
}
