/*
 * Fills the schema model from a TQNDatabase. Table and view infos read their fields through one
 * shared helper that copies each field record into a field info made by its owner, and table infos
 * build each index info and have it read its own DDL and fields. TQNMetadata forwards names, DDL
 * and object kinds to the database and answers empty or false while it has none. SetDatabase and
 * Disconnect both empty the model and close the database, so switching databases never leaves
 * objects of the old one behind.
 */
#include "quenta/core/QNMetadata.h"

// --- items ------------------------------------------------------------------------------

void TQNIndexInfo::RefreshSchema() {
    // The DDL goes through the metadata, which returns an empty string when no database is set.
    auto* metadata = static_cast<TQNMetadata*>(FTable->Metadata());
    FDDL = metadata->GetIndexDDL(FTable->TableName(), FIndexName);
    // Cleared before the null check so a refresh without a database leaves no fields from an
    // earlier refresh.
    FIndexFields.clear();
    TQNDatabase* database = metadata->Database();
    if (!database)
        return;
    QStringList names;
    database->GetIndexFields(FTable->TableName(), FIndexName, names);
    for (const QString& name : names) {
        std::unique_ptr<TBaseIndexFieldInfo> field = CreateIndexFieldInfo();
        field->FieldName = name;
        FIndexFields.push_back(std::move(field));
    }
}

namespace {

// Shared by tables and views; createField lets each owner make the field-info class it uses, while
// this loop copies the record's values into it.
template <typename CreateField>
void FieldInfosFrom(TQNDatabase* database, const QString& name, TFieldInfoList& list,
                    CreateField createField) {
    // The list is emptied even when there is no database, so callers get an empty field list then.
    list.clear();
    if (!database)
        return;
    TFieldRecordArray records;
    database->GetFields(name, records);
    for (const TFieldRecord& record : records) {
        std::unique_ptr<TBaseFieldInfo> field = createField();
        field->FieldName = record.FieldName;
        field->FullSQLType = record.FullSQLType;
        field->SQLType = record.SQLType;
        // Size and precision are kept as text; a record with size 255 and precision 0 gives "255"
        // and "0".
        field->Size = QString::number(record.Size);
        field->Precision = QString::number(record.Precision);
        field->NotNull = record.Required;
        field->DefaultValue = record.DefaultValue;
        list.push_back(std::move(field));
    }
}

} // namespace

TQNTableInfo::TQNTableInfo(TQNMetadata* metadata, const QString& tableName)
    : TBaseTableInfo(metadata, tableName) {}

TQNDatabase* TQNTableInfo::Database() const {
    return static_cast<TQNMetadata*>(FMetadata)->Database();
}

void TQNTableInfo::GetFields(TFieldInfoList& list) {
    FieldInfosFrom(Database(), FTableName, list, [this] { return CreateFieldInfo(); });
}

void TQNTableInfo::GetIndexes(TIndexInfoList& list) {
    // As with fields, no database means an empty index list.
    list.clear();
    TQNDatabase* database = Database();
    if (!database)
        return;
    TIndexRecordArray records;
    database->GetIndexes(FTableName, records);
    for (const TIndexRecord& record : records) {
        std::unique_ptr<TBaseIndexInfo> index = CreateIndexInfo(record.IndexName);
        // RefreshSchema fills the index's DDL and field list before the options are set and
        // InitIndexFields is called on it.
        index->RefreshSchema();
        index->SetOptions(record.Options);
        index->InitIndexFields();
        list.push_back(std::move(index));
    }
}

std::unique_ptr<TBaseIndexInfo> TQNTableInfo::CreateIndexInfo(const QString& indexName) {
    return std::make_unique<TQNIndexInfo>(this, indexName);
}

TQNViewInfo::TQNViewInfo(TQNMetadata* metadata, const QString& viewName)
    : TBaseViewInfo(metadata, viewName) {}

TQNDatabase* TQNViewInfo::Database() const {
    return static_cast<TQNMetadata*>(FMetadata)->Database();
}

void TQNViewInfo::GetFields(TFieldInfoList& list) {
    FieldInfosFrom(Database(), FViewName, list, [this] { return CreateFieldInfo(); });
}

// --- the model --------------------------------------------------------------------------

TQNMetadata::TQNMetadata(QObject* owner) : TBaseMetadata(owner) {}

void TQNMetadata::SetDatabase(TQNDatabase* value) {
    // Setting the same database again does nothing, so it is not closed and the model is not
    // emptied.
    if (value == FDatabase)
        return;
    // Runs before the assignment so it empties the model and closes the old database, not the new
    // one.
    Disconnect();
    FDatabase = value;
}

TDatabaseStatus TQNMetadata::GetStatus() const {
    // With no database the status is dsUnavailable, which Connect does not act on.
    return FDatabase ? FDatabase->GetStatus() : dsUnavailable;
}

QString TQNMetadata::GetAliasName() const {
    return FDatabase ? FDatabase->AliasName() : QString();
}

void TQNMetadata::RefreshTables() {
    SynchronizeTables();
}

void TQNMetadata::RefreshViews() {
    SynchronizeViews();
}

void TQNMetadata::GetTableNames(QStringList& list, bool systemTables) {
    // Without a database, or one that does not exist, the list is left as the caller passed it.
    if (FDatabase && FDatabase->Exists())
        FDatabase->GetTableNames(list, systemTables);
}

void TQNMetadata::GetViewNames(QStringList& list) {
    if (FDatabase && FDatabase->Exists())
        FDatabase->GetViewNames(list);
}

std::unique_ptr<TBaseTableInfo> TQNMetadata::CreateTableInfo(const QString& tableName) {
    return std::make_unique<TQNTableInfo>(this, tableName);
}

std::unique_ptr<TBaseViewInfo> TQNMetadata::CreateViewInfo(const QString& viewName) {
    return std::make_unique<TQNViewInfo>(this, viewName);
}

QString TQNMetadata::GetTableDDL(const QString& tableName) {
    // Tables and views pass an empty owner name; index and trigger DDL pass the name of their
    // table.
    return FDatabase ? FDatabase->GetObjectDDL(QString(), tableName) : QString();
}

QString TQNMetadata::GetViewDDL(const QString& viewName) {
    return FDatabase ? FDatabase->GetObjectDDL(QString(), viewName) : QString();
}

QString TQNMetadata::GetIndexDDL(const QString& tableName, const QString& indexName) {
    return FDatabase ? FDatabase->GetObjectDDL(tableName, indexName) : QString();
}

QString TQNMetadata::GetTriggerDDL(const QString& tableName, const QString& triggerName) {
    return FDatabase ? FDatabase->GetObjectDDL(tableName, triggerName) : QString();
}

void TQNMetadata::GetTriggerNames(const QString& tableName, QStringList& list) {
    // Unlike the name lists, this asks the database without checking that it exists.
    if (FDatabase)
        FDatabase->GetTriggerNames(tableName, list);
}

bool TQNMetadata::IsSystemTable(const QString& tableName) {
    return FDatabase && FDatabase->IsSystemTable(tableName);
}

bool TQNMetadata::IsTemporaryTable(const QString& tableName) {
    return FDatabase && FDatabase->IsTempTable(tableName);
}

bool TQNMetadata::IsTemporaryView(const QString& viewName) {
    return FDatabase && FDatabase->IsTempView(viewName);
}

bool TQNMetadata::IsTemporaryTrigger(const QString& triggerName) {
    return FDatabase && FDatabase->IsTempTrigger(triggerName);
}

void TQNMetadata::Connect() {
    const TDatabaseStatus status = GetStatus();
    // Any other status, including dsUnavailable for no database, leaves the model as it is.
    if (status == dsDisconnected || status == dsAccessError)
        RefreshSchema();
}

void TQNMetadata::Disconnect() {
    // The base class empties the model first; the database is then closed.
    TBaseMetadata::Disconnect();
    if (FDatabase)
        FDatabase->Close();
}
