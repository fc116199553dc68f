// Records, result columns and type mappings of the SQLite connection.

#include "quenta/sqlite/QNSQLiteDatabase.h"

#include "quenta/core/QNTable.h"

TQNRecDataClass TQNSQLiteDatabase::RecDataClass() {
    return &MakeRecData<TQNSQLiteRecData>;
}

void TQNSQLiteDatabase::GetFieldRecs(TDataSet* dataSet, TSQLHandle* sqlHandle,
                                     TFieldRecordArray& fields) {
    auto* handle = static_cast<TSQLiteSQLHandle*>(sqlHandle);
    // A table dataset's columns are required as the table declares them.
    TFieldRecordArray tableFields;
    auto* table = dynamic_cast<TQNTable*>(dataSet);
    if (table != nullptr && !table->TableName().isEmpty())
        GetFields(table->TableName(), tableFields);
    GetSQLiteFieldRecs(handle != nullptr ? handle->Statement() : nullptr, FUnicode, *FTypeMappings,
                       dataSet, table != nullptr ? &tableFields : nullptr, fields);
}

void TQNSQLiteDatabase::InitializeFieldDefs(TSQLHandle* sqlHandle, TDataSet* dataSet) {
    TFieldRecordArray fields;
    GetFieldRecs(dataSet, sqlHandle, fields);
    InitializeSQLiteFieldDefs(fields, dataSet);
}

QString TQNSQLiteDatabase::DataTypeToSQLStr(TFieldType dataType) {
    return FTypeMappings->DataTypeToSQLStr(dataType);
}

QString TQNSQLiteDatabase::DataTypeToSQLStr(TFieldType dataType, int size, int precision) {
    return FTypeMappings->DataTypeToSQLStr(dataType, size, precision);
}

bool TQNSQLiteDatabase::SupportsDataType(TFieldType dataType) {
    return FTypeMappings->SupportsDataType(dataType);
}

void TQNSQLiteDatabase::SQLStrToDataType(const QString& declaredType, QString& dataType,
                                         QString& size, QString& precision) {
    dataType.clear();
    size.clear();
    precision.clear();
    FTypeMappings->SQLStrToDataType(declaredType, dataType, size, precision);
}

void TQNSQLiteDatabase::SQLStrToDataType(const QString& declaredType, TFieldType& dataType,
                                         int& size, int& precision) {
    FTypeMappings->SQLStrToDataType(declaredType, dataType, size, precision);
}

void TQNSQLiteDatabase::SQLStrToDataType(const QString& declaredType, TFieldType& dataType,
                                         QString& size, QString& precision) {
    size.clear();
    precision.clear();
    FTypeMappings->SQLStrToDataType(declaredType, dataType, size, precision);
}

bool TQNSQLiteDatabase::FieldToSQLStr(TField* Field, QString& S) {
    return SQLiteFieldToSQLStr(Field, S);
}

void TQNSQLiteDatabase::GetGUIDFieldAsString(TField* Field, bool Quoted, QString& S) {
    ::GetGUIDFieldAsString(Field, Quoted, S);
}

QString TQNSQLiteDatabase::FixFilterExpression(const QString& filterExpression, TDataSet* dataSet) {
    return FixSQLiteFilterExpression(filterExpression, dataSet);
}
