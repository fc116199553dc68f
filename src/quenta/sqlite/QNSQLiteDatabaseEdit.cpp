// Editable results of the SQLite connection: which table and key a SELECT's rows come from,
// and the statements that write an edited row back, as its table editor works them out.

#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteTableEditor.h"

void TQNSQLiteDatabase::GetFieldInfoFromSQL(const QString& sql, TFieldInfoRecs& fieldInfoRecs,
                                            TTableInfoRecs& tableInfoRecs) {
    FTableEditor->GetFieldInfoFromSQL(sql, fieldInfoRecs, tableInfoRecs);
}

void TQNSQLiteDatabase::GetKeyInfo(const QString& sql, QString& tableName, QString& keyFieldNames,
                                   TDataSet* dataSet) {
    FTableEditor->GetKeyInfo(sql, tableName, keyFieldNames, dataSet);
}

QString TQNSQLiteDatabase::GetKeyWhereClause(TQNDataSet* dataSet) {
    return TQNSQLiteTableEditor::GetKeyWhereClause(dataSet);
}

void TQNSQLiteDatabase::InsertCurrentRecord(TQNDataSet* dataSet, const QString& tableName,
                                            bool insertNulls) {
    FTableEditor->InsertCurrentRecord(dataSet, tableName, insertNulls);
}

void TQNSQLiteDatabase::InsertDataSet(TQNDataSet* dataSet, const QString& tableName,
                                      bool insertNulls) {
    FTableEditor->InsertDataSet(dataSet, tableName, insertNulls);
}

bool TQNSQLiteDatabase::PerformInsert(TQNDataSet* dataSet, const QString& tableName,
                                      bool refreshRecord) {
    return FTableEditor->PerformInsert(dataSet, tableName, refreshRecord);
}

void TQNSQLiteDatabase::PerformUpdate(TQNDataSet* dataSet, const QString& tableName) {
    FTableEditor->PerformUpdate(dataSet, tableName);
}

void TQNSQLiteDatabase::PerformDelete(TQNDataSet* dataSet, const QString& tableName) {
    FTableEditor->PerformDelete(dataSet, tableName);
}
