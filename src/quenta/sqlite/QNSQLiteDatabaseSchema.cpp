// Schema questions of the SQLite connection, answered by its schema reader, and the DDL it
// runs.

#include "quenta/core/QNObjectDefs.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteSchemaReader.h"

// --- check scopes ---

TQNSQLiteDatabase::TSchemaCheckScope::TSchemaCheckScope(TQNSQLiteDatabase* Database)
    : FDatabase(Database) {
    if (FDatabase)
        FDatabase->FSchema->BeginCheckScope();
}

TQNSQLiteDatabase::TSchemaCheckScope::~TSchemaCheckScope() {
    if (FDatabase)
        FDatabase->FSchema->EndCheckScope();
}

void TQNSQLiteDatabase::BeginSchemaQuestions() {
    FSchema->BeginCheckScope();
}

void TQNSQLiteDatabase::EndSchemaQuestions() {
    FSchema->EndCheckScope();
}

QString TQNSQLiteDatabase::SchemaTable(const QString& DatabaseName) const {
    return FSchema->SchemaTable(DatabaseName);
}

QString TQNSQLiteDatabase::SchemaVersion(const QString& DatabaseName) {
    return FSchema->SchemaVersion(DatabaseName);
}

TSQLiteSchemaMark TQNSQLiteDatabase::SchemaMark(const QString& DatabaseName) {
    CheckConnected();
    return FSchema->SchemaMark(DatabaseName);
}

bool TQNSQLiteDatabase::SchemaChangesSince(const QString& DatabaseName,
                                           const TSQLiteSchemaMark& Mark,
                                           std::vector<TSQLiteSchemaRowChange>& Changes,
                                           TSQLiteSchemaMark& Now, bool& VirtualTables) {
    return FSchema->SchemaChangesSince(DatabaseName, Mark, Changes, Now, VirtualTables);
}

QStringList TQNSQLiteDatabase::BoundValues(const QString& SQL, const QStringList& Values) {
    return FSchema->BoundValues(SQL, Values);
}

// --- databases, tables, views, columns, indexes ---

bool TQNSQLiteDatabase::DatabaseExists(const QString& Name) {
    return FSchema->DatabaseExists(Name);
}

void TQNSQLiteDatabase::GetTableNames(const QString& DatabaseName, QStringList& TableNames,
                                      bool QualifyTableNames, bool ShadowTables,
                                      bool SystemTables) {
    FSchema->GetTableNames(DatabaseName, TableNames, QualifyTableNames, ShadowTables, SystemTables);
}

void TQNSQLiteDatabase::GetTableNames(QStringList& list, bool systemTables) {
    GetTableNames(list, systemTables, false);
}

void TQNSQLiteDatabase::GetTableNames(QStringList& list, bool systemTables, bool shadowTables) {
    if (!Connected())
        Open();
    FSchema->GetTableNames(list, systemTables, shadowTables);
}

void TQNSQLiteDatabase::GetViewNames(const QString& DatabaseName, QStringList& ViewNames,
                                     bool QualifyViewNames) {
    FSchema->GetViewNames(DatabaseName, ViewNames, QualifyViewNames);
}

void TQNSQLiteDatabase::GetViewNames(QStringList& list) {
    if (!Connected())
        Open();
    FSchema->GetViewNames(list);
}

bool TQNSQLiteDatabase::TableExists(const QString& tableName) {
    return FSchema->TableExists(tableName);
}

bool TQNSQLiteDatabase::ViewExists(const QString& viewName) {
    return FSchema->ViewExists(viewName);
}

bool TQNSQLiteDatabase::IsTempTable(const QString& tableName) {
    return FSchema->IsTempTable(tableName);
}

bool TQNSQLiteDatabase::IsTempView(const QString& viewName) {
    return FSchema->IsTempView(viewName);
}

bool TQNSQLiteDatabase::IsTempTrigger(const QString& triggerName) {
    return FSchema->IsTempTrigger(triggerName);
}

bool TQNSQLiteDatabase::IsSystemTable(const QString& tableName) {
    return TQNSQLiteSchemaReader::IsSystemTable(tableName);
}

void TQNSQLiteDatabase::GetIndexNames(const QString& tableName, QStringList& indexNames) {
    FSchema->GetIndexNames(tableName, indexNames);
}

void TQNSQLiteDatabase::GetTriggerNames(const QString& tableName, QStringList& triggerNames) {
    FSchema->GetTriggerNames(tableName, triggerNames);
}

QString TQNSQLiteDatabase::GetObjectDDL(const QString& ownerName, const QString& objectName) {
    return FSchema->GetObjectDDL(ownerName, objectName);
}

bool TQNSQLiteDatabase::ObjectExists(const QString& ownerName, const QString& objectName) {
    return FSchema->ObjectExists(ownerName, objectName);
}

void TQNSQLiteDatabase::GetFields(const QString& tableName, TFieldRecordArray& fieldRecs) {
    FSchema->GetFields(tableName, fieldRecs);
}

void TQNSQLiteDatabase::GetFieldNamesFromTable(const QString& tableName, QStringList& list) {
    FSchema->GetFieldNamesFromTable(tableName, list);
}

void TQNSQLiteDatabase::GetFieldNamesFromSQL(const QString& sql, QStringList& list) {
    FSchema->GetFieldNamesFromSQL(sql, list);
}

void TQNSQLiteDatabase::GetFieldsFromSQL(const QString& SQL, TFieldRecordArray& Fields) {
    FSchema->GetFieldsFromSQL(SQL, Fields);
}

void TQNSQLiteDatabase::GetIndexes(const QString& tableName, TIndexRecordArray& indexRecs) {
    FSchema->GetIndexes(tableName, indexRecs);
}

void TQNSQLiteDatabase::GetIndexFields(const QString& tableName, const QString& indexName,
                                       QStringList& fields) {
    FSchema->GetIndexFields(tableName, indexName, fields);
}

void TQNSQLiteDatabase::UpdateIndexDefs(const QString& tableName, TIndexDefs& indexDefs) {
    FSchema->UpdateIndexDefs(tableName, indexDefs);
}

void TQNSQLiteDatabase::GetRowIDFields(const QString& tableName, QStringList& list) {
    FSchema->GetRowIDFields(tableName, list);
}

QString TQNSQLiteDatabase::GetRowIDFieldName(const QString& tableName) {
    return FSchema->GetRowIDFieldName(tableName);
}

bool TQNSQLiteDatabase::IsRowIDField(const QString& fieldName) {
    return TQNSQLiteSchemaReader::IsRowIDField(fieldName);
}

QString TQNSQLiteDatabase::GetSelectSQL(const QString& tableName, const QStringList& list) {
    return FSchema->GetSelectSQL(tableName, list);
}

bool TQNSQLiteDatabase::IsVirtualTable(const QString& TableName, QString& ModuleName) {
    return FSchema->IsVirtualTable(TableName, ModuleName);
}

bool TQNSQLiteDatabase::IsFtsVirtualTable(const QString& TableName) {
    return FSchema->IsFtsVirtualTable(TableName);
}

bool TQNSQLiteDatabase::IsFtsShadowTable(const QString& TableName) {
    return FSchema->IsFtsShadowTable(TableName);
}

bool TQNSQLiteDatabase::IsRtreeShadowTable(const QString& TableName) {
    return FSchema->IsRtreeShadowTable(TableName);
}

bool TQNSQLiteDatabase::CanModifyTable(const QString& tableName) {
    return FSchema->CanModifyTable(tableName);
}

// --- statement questions ---

QString TQNSQLiteDatabase::GetTableNameFromSQL(const QString& sql) {
    return TQNSQLiteSchemaReader::GetTableNameFromSQL(sql);
}

bool TQNSQLiteDatabase::IsSelectSQL(const QString& sql) {
    return GetSQLCommand(sql) == stSelect;
}

bool TQNSQLiteDatabase::IsSimpleSelect(const QString& sql) {
    return ::IsSimpleSelect(sql);
}

bool TQNSQLiteDatabase::HasSQLCursor(const QString& sql) {
    const TSQLTokenType kind = GetSQLCommand(sql);
    return kind == stSelect || kind == stPragma || kind == stExplain;
}

bool TQNSQLiteDatabase::HasOrderBy(const QString& sql) {
    return ::HasOrderBy(sql);
}

int TQNSQLiteDatabase::GetTableCountFromSQL(const QString& sql) {
    return TQNSQLiteSchemaReader::GetTableCountFromSQL(sql);
}

// --- DDL ---

QString TQNSQLiteDatabase::GetCreateSQL(const TQNTableDef& tableDef, bool includeStructure,
                                        bool includeIndexes, bool includeTriggers) {
    return tableDef.GetCreateSQL(includeStructure, includeIndexes, includeTriggers);
}

void TQNSQLiteDatabase::CreateTable(const TQNTableDef& tableDef, bool includeStructure,
                                    bool includeIndexes, bool includeTriggers) {
    Execute(GetCreateSQL(tableDef, includeStructure, includeIndexes, includeTriggers));
}

void TQNSQLiteDatabase::DropTable(const QString& tableName) {
    Execute(QStringLiteral("drop table ") + QuoteObject(tableName));
}

void TQNSQLiteDatabase::DropView(const QString& viewName) {
    Execute(QStringLiteral("drop view ") + QuoteObject(viewName));
}
