#pragma once

// A scripted driver for tests of the data-access core. Its schema lives in memory and
// answers every schema question; statements are not run but logged, so a test sees what
// the core asked the driver to do. Failures are scripted by operation and argument.
//
// Tables may hold rows (AddRow): row loading reads them in windows, posting writes them,
// so the SQL datasets can be tested without an engine. Statements are not evaluated: a
// statement's rows are those of its first source table (WHERE and ORDER BY are ignored),
// or the single-column rows scripted in QueryResults. Operations that need a real engine
// raise "The fake driver does not support <operation>".

#include "quenta/core/QNDatabase.h"
#include "quenta/core/QNTypeMapping.h"

#include <QMap>
#include <QStringList>

#include <memory>
#include <vector>

// The fake driver's exception; CreateException gives it the parameter "Database Alias".
class EFakeDatabaseError : public ECustomException {
public:
    using ECustomException::ECustomException;
};

class TFakeDatabase : public TQNDatabase {
public:
    struct Object {
        QString type; // "table", "view", "index" or "trigger"
        QString name;
        QString tableName; // the owner of an index or trigger
        QString sql;
        bool temporary = false;
        TFieldRecordArray fields; // tables and views
        TIndexOptions options;    // indexes
        QStringList indexFields;  // indexes
        // Rows of a table: lower-case column name to value, "rowid" the row's id.
        QList<QMap<QString, Variant>> rows;
        qint64 nextRowID = 1;
    };

    explicit TFakeDatabase(QObject* owner = nullptr);
    ~TFakeDatabase() override;

    // --- the scripted schema ---
    Object& AddTable(const QString& name, const TFieldRecordArray& fields,
                     const QString& sql = QString());
    Object& AddView(const QString& name, const TFieldRecordArray& fields,
                    const QString& sql = QString());
    Object& AddIndex(const QString& tableName, const QString& name, TIndexOptions options,
                     const QStringList& fields, const QString& sql = QString());
    Object& AddTrigger(const QString& tableName, const QString& name, const QString& sql,
                       bool temporary = false);
    // Removes an object (and the indexes and triggers of a table).
    void RemoveObject(const QString& name);
    Object* FindObject(const QString& name, const QString& type = QString());
    // Appends a row to a table; returns its row id.
    qint64 AddRow(const QString& tableName, const QMap<QString, Variant>& values);
    static TFieldRecord Field(const QString& name, const QString& declaredType,
                              bool required = false, const QString& defaultValue = QString());

    // --- scripting ---
    // The key is "<Operation>:<argument>" (e.g. "GetFields:t", "ExecuteNext:delete from t",
    // "Prepare:select 1"); the operation then raises EFakeDatabaseError with the message.
    QMap<QString, QString> Failures;
    // Rows of queries asked through GetValues, GetStringValue and GetRecordCount.
    QMap<QString, QStringList> QueryResults;
    // Result columns of statements, for GetFieldRecs and InitializeFieldDefs.
    QMap<QString, TFieldRecordArray> ResultColumns;
    // What the core asked for, in order: "prepare <statement>", "bind <statement> (<n>)",
    // "execute <statement>", "free handle", "begin", "commit", "rollback", ...
    QStringList Log;
    // Tables whose rows the datasets may not change.
    QStringList ReadOnlyTables;
    // PerformInsert reports that nothing was inserted.
    bool RefuseInserts = false;
    // Rows stepped by LoadRecords over all calls (a window read from the start steps every
    // row before it).
    int RowsStepped = 0;
    bool FileExists = true;
    bool AccessError = false;
    TQNTypeMappings TypeMappings;

    // --- TBaseDatabase ---
    bool GetInTransaction() override { return FInTransaction; }
    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    bool TableExists(const QString& tableName) override;
    void DropTable(const QString& tableName) override;
    void DropView(const QString& viewName) override;
    void InsertCurrentRecord(TQNDataSet*, const QString&, bool) override;
    void InsertDataSet(TQNDataSet*, const QString&, bool) override;
    void CreateTable(const TQNTableDef& tableDef, bool includeStructure, bool includeIndexes,
                     bool includeTriggers) override;

    // --- TQNDatabase ---
    using TQNDatabase::DataTypeToSQLStr;
    using TQNDatabase::Execute;
    using TQNDatabase::SQLStrToDataType;
    std::exception_ptr CreateException(const QString& message) override;
    std::exception_ptr CreateException(const QString& message, const QString& name,
                                       const QString& value) override;
    void InitializeFieldDefs(TSQLHandle* sqlHandle, TDataSet* dataSet) override;
    void GetFieldRecs(TDataSet* dataSet, TSQLHandle* sqlHandle, TFieldRecordArray& fields) override;
    QString GetStringValue(const QString& sql) override;
    QString DataTypeToSQLStr(TFieldType dataType) override;
    QString DataTypeToSQLStr(TFieldType dataType, int size, int precision) override;
    bool SupportsDataType(TFieldType dataType) override;
    bool Exists() override { return FileExists; }
    bool IsRowIDField(const QString& fieldName) override;
    void GetRowIDFields(const QString& tableName, QStringList& list) override;
    QString GetRowIDFieldName(const QString& tableName) override;
    void GetKeyInfo(const QString&, QString&, QString&, TDataSet*) override;
    QString GetKeyWhereClause(TQNDataSet*) override;
    int GetRecordCount(const QString& sql) override;
    QString GetSelectSQL(const QString& tableName, const QStringList& list) override;
    TDatabaseStatus GetStatus() override;
    QString GetObjectDDL(const QString& ownerName, const QString& objectName) override;
    bool ObjectExists(const QString& ownerName, const QString& objectName) override;
    QString GetTableNameFromSQL(const QString& sql) override;
    bool IsSystemTable(const QString& tableName) override;
    bool IsTempTable(const QString& tableName) override;
    bool IsTempTrigger(const QString& triggerName) override;
    bool IsTempView(const QString& viewName) override;
    bool ViewExists(const QString& viewName) override;
    void BindParams(TSQLHandle* sqlHandle, TParams* params) override;
    void GetParamNames(const QString& sql, QStringList& paramNames) override;
    void CreateParams(const QString& sql, TParams* params) override;
    void ExecuteNext(TSQLHandle* sqlHandle) override;
    void GetFieldNamesFromTable(const QString& tableName, QStringList& list) override;
    void GetFields(const QString& tableName, TFieldRecordArray& fieldRecs) override;
    void GetIndexes(const QString& tableName, TIndexRecordArray& indexRecs) override;
    void GetIndexFields(const QString& tableName, const QString& indexName,
                        QStringList& fields) override;
    void GetIndexNames(const QString& tableName, QStringList& indexNames) override;
    void GetTableNames(QStringList& list, bool systemTables) override;
    void GetTriggerNames(const QString& tableName, QStringList& triggerNames) override;
    void GetValues(const QString& sql, QStringList& values) override;
    void GetViewNames(QStringList& list) override;
    void LoadRecords(TQNDataSet* dataSet, TSQLHandle* sqlHandle, int offset, int limit) override;
    bool PerformInsert(TQNDataSet* dataSet, const QString& tableName, bool refreshRecord) override;
    void PerformUpdate(TQNDataSet* dataSet, const QString& tableName) override;
    void PerformDelete(TQNDataSet* dataSet, const QString& tableName) override;
    void Prepare(TSQLHandle* sqlHandle) override;
    void SQLStrToDataType(const QString& declaredType, QString& dataType, QString& size,
                          QString& precision) override;
    void SQLStrToDataType(const QString& declaredType, TFieldType& dataType, int& size,
                          int& precision) override;
    void SQLStrToDataType(const QString& declaredType, TFieldType& dataType, QString& size,
                          QString& precision) override;
    std::unique_ptr<TSQLHandle> CreateSQLHandle(const QString& sql) override;
    void UpdateIndexDefs(const QString& tableName, TIndexDefs& indexDefs) override;
    QString GetCreateSQL(const TQNTableDef& tableDef, bool includeStructure, bool includeIndexes,
                         bool includeTriggers) override;
    bool IsSelectSQL(const QString& sql) override;
    bool IsSimpleSelect(const QString& sql) override;
    bool CanModifyTable(const QString& tableName) override;
    bool HasSQLCursor(const QString& sql) override;
    bool HasOrderBy(const QString& sql) override;
    bool IsValidSQL(const QString& sql) override;
    void CheckValidSQL(const QString& sql) override;
    int GetTableCountFromSQL(const QString& sql) override;
    void GetFieldNamesFromSQL(const QString& sql, QStringList& list) override;
    void LoadField(TQNDataSet* dataSet, TField* field) override;
    void GetFieldInfoFromSQL(const QString& sql, TFieldInfoRecs& fieldInfoRecs,
                             TTableInfoRecs& tableInfoRecs) override;

protected:
    bool GetConnected() override { return FConnected; }
    void DoConnect() override;
    void DoDisconnect() override;

private:
    // Raises the scripted failure of this operation and argument, when there is one.
    void CheckFailure(const QString& operation, const QString& argument);
    [[noreturn]] void Unsupported(const char* operation);
    // The result columns and source tables of a SELECT over the scripted tables.
    void DescribeSelect(const QString& sql, TFieldInfoRecs& fieldInfoRecs,
                        TTableInfoRecs& tableInfoRecs);
    // The rows a statement returns and the table they belong to (null for scripted rows).
    Object* SourceTable(const QString& sql);
    // The row of the dataset's active record, found by its row-id key; null when none.
    QMap<QString, Variant>* KeyedRow(TQNDataSet* dataSet, Object* table);
    // Stores a value into the record slot of a field, in the record's raw form.
    static void StoreValue(TQNRecData* rec, int slot, const Variant& value);
    QList<Object*> ObjectsOf(const QString& type, const QString& tableName = QString());

    std::vector<std::unique_ptr<Object>> FObjects;
    bool FConnected = false;
    bool FInTransaction = false;
};
