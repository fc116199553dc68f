#pragma once

// The table editor: which table and key the rows of a SELECT come from, and the statements
// that write an edited, inserted or deleted row back to that table.

#include "quenta/core/QNDatabase.h"
#include "quenta/sqlite/QNSQLiteConnectionHost.h"

#include <QString>

class TDataSet;
class TQNDataSet;
class TQNSQLiteSchemaReader;

class TQNSQLiteTableEditor {
public:
    // Schema: the reader of the same connection, for the tables' columns, keys and row ids.
    TQNSQLiteTableEditor(TSQLiteConnectionHost& Host, TQNSQLiteSchemaReader& Schema);
    TQNSQLiteTableEditor(const TQNSQLiteTableEditor&) = delete;
    TQNSQLiteTableEditor& operator=(const TQNSQLiteTableEditor&) = delete;

    // --- analysis ---
    // The source table and column of every result column of a SELECT, with declared types,
    // unique final names and each table's row id; raises for a table without a row id.
    void GetFieldInfoFromSQL(const QString& SQL, TFieldInfoRecs& FieldInfoRecs,
                             TTableInfoRecs& TableInfoRecs);
    // The one table a SELECT reads and the fields that identify its rows (a row id, else a
    // covered primary or unique key); both empty when its rows cannot be written back.
    void GetKeyInfo(const QString& SQL, QString& TableName, QString& KeyFieldNames,
                    TDataSet* DataSet);
    // "where <key> = ? and ..." over the dataset's origin key fields; empty without a key.
    static QString GetKeyWhereClause(TQNDataSet* DataSet);

    // --- write-back ---
    void InsertCurrentRecord(TQNDataSet* DataSet, const QString& TableName, bool InsertNulls);
    void InsertDataSet(TQNDataSet* DataSet, const QString& TableName, bool InsertNulls);
    // Inserts the active record; RefreshRecord: reads the stored row back into it (by its
    // row id). False when the row was not found again.
    bool PerformInsert(TQNDataSet* DataSet, const QString& TableName, bool RefreshRecord);
    // Raise when the row is no longer there, so that no edit is lost without a word.
    void PerformUpdate(TQNDataSet* DataSet, const QString& TableName);
    void PerformDelete(TQNDataSet* DataSet, const QString& TableName);

private:
    TSQLiteConnectionHost& FHost;
    TQNSQLiteSchemaReader& FSchema;
};
