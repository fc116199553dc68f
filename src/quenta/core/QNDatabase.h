#pragma once

// The driver-facing contract of the data-access core: datasets prepare statements, fetch
// rows, post edits, describe columns and analyse SELECT texts only through TQNDatabase. A
// driver derives from it and implements every abstract operation.
//
// Virtual overloads (Execute, DataTypeToSQLStr, SQLStrToDataType, CreateException): a driver
// that overrides one form adds "using TQNDatabase::<name>;" to keep the others visible.

#include "platform/db/Exceptions.h"
#include "platform/db/FieldDefs.h"
#include "platform/db/FieldType.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNBaseDatabase.h"
#include "quenta/core/QNData.h"
#include "quenta/sql/QNSQLiteParserInfo.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

class TDataSet;
class TField;
class TIndexDefs;
class TParam;
class TParams;
class TQNDataSet;
class TQNTableDef;

// A walker over the statements of one SQL text. Each driver derives its own; the handle
// lives for one text and is freed by whoever asked for it.
class TSQLHandle {
public:
    virtual ~TSQLHandle() = default;
    // True when no statement is left.
    virtual bool Complete() = 0;
    // The text of the statement now being processed.
    virtual QString CurrentStatement() = 0;
    virtual bool Prepared() = 0;
    // The rows of the current statement stepped past since it last started; -1 when the
    // driver does not tell.
    virtual int Position() const { return -1; }
};

// A row of a result read in the background: its number (0 first) and its values as stored.
struct TSampledRow {
    int Row = 0;
    QList<QPair<TFieldType, Variant>> Values;
};
// Called on the user-interface thread with the rows sampled and the number of rows the result
// had (-1 when the pass did not reach its end).
using TSampleDoneEvent = std::function<void(const QList<TSampledRow>& Rows, int TotalRows)>;
// Called on the user-interface thread with the number of rows counted (-1 when the count
// failed).
using TCountDoneEvent = std::function<void(int Count)>;
// Called on the user-interface thread with the rows a result has and its last rows (in their
// order); Count is -1 when the pass failed or no longer tells what this connection sees.
using TTailDoneEvent = std::function<void(int Count, const QList<TSampledRow>& Rows)>;

// A result column as the driver describes it.
struct TFieldRecord {
    QString FieldName;         // unique within the result
    QString OriginalFieldName; // the name the engine reported
    QString FullSQLType;       // declared type with size
    QString SQLType;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    bool Required = false;
    QString DefaultValue;
    // The collation of the table column the result column reads, as the table declares it
    // ("BINARY" when it names none); empty when it reads none or the driver cannot tell.
    QString Collation;
};

struct TIndexRecord {
    QString IndexName;
    TIndexOptions Options;
};

using TFieldRecordArray = QList<TFieldRecord>;
using TIndexRecordArray = QList<TIndexRecord>;

// A database's status as the tree, the properties frame and the maintenance commands see it.
enum TDatabaseStatus { dsConnected, dsDisconnected, dsUnavailable, dsAccessError };

// The core links no GUI: the main window installs a hook through which statement
// execution reads and sets the application's cursor. Without a hook nothing is shown.
using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crHourGlass = -11;

struct TScreenCursorHook {
    std::function<TCursor()> GetCursor;
    std::function<void(TCursor)> SetCursor;
};
extern TScreenCursorHook ScreenCursorHook;

// The core's field definition and the DDL column class of QNObjectDefs share a name; each
// lives in a namespace named after its unit.
namespace QNDatabase {

// The field-definition item the drivers add for result columns: the platform's definition
// with the column's SQL details.
class TQNFieldDef : public TFieldDef {
public:
    void Assign(const TFieldDef& source) override;

    QString FullSQLType;
    QString SQLType;
    QString DefaultValue;
    QString OriginalFieldName;
    QString Collation; // see TFieldRecord
};

// The driver's definition of a field's result column; null for a field without one.
const TQNFieldDef* FieldDefOf(const TField* field);

} // namespace QNDatabase

class TQNDatabase : public TBaseDatabase {
public:
    explicit TQNDatabase(QObject* owner = nullptr);

    bool ReadOnly() const { return FReadOnly; }
    bool ShowWaitCursor() const { return FShowWaitCursor; }
    void SetShowWaitCursor(bool value) { FShowWaitCursor = value; }

    // --- operations in the drivers' slot order ---
    // Raises "Database not connected." (the driver's exception) when not connected.
    virtual void CheckConnected();
    // The driver's exception, already carrying the driver's context parameters, not raised:
    // the caller raises it with std::rethrow_exception.
    virtual std::exception_ptr CreateException(const QString& message) = 0;
    virtual std::exception_ptr CreateException(const QString& message, const QString& name,
                                               const QString& value) = 0;
    // Raises "Cannot set ReadOnly while connected" while connected.
    virtual void SetReadOnly(bool value);
    virtual void InitializeFieldDefs(TSQLHandle* sqlHandle, TDataSet* dataSet) = 0;
    virtual void GetFieldRecs(TDataSet* dataSet, TSQLHandle* sqlHandle,
                              TFieldRecordArray& fields) = 0;
    // Column 0 of the first row of the query (empty here).
    virtual QString GetStringValue(const QString& sql);
    virtual QString DataTypeToSQLStr(TFieldType dataType) = 0;
    virtual QString DataTypeToSQLStr(TFieldType dataType, int size, int precision) = 0;
    virtual bool SupportsDataType(TFieldType dataType) = 0;
    // Whether the database itself (its file) exists.
    virtual bool Exists() = 0;
    virtual bool IsRowIDField(const QString& fieldName) = 0;
    virtual void GetRowIDFields(const QString& tableName, QStringList& list) = 0;
    virtual QString GetRowIDFieldName(const QString& tableName) = 0;
    virtual void GetKeyInfo(const QString& sql, QString& tableName, QString& keyFieldNames,
                            TDataSet* dataSet) = 0;
    virtual QString GetKeyWhereClause(TQNDataSet* dataSet) = 0;
    virtual int GetRecordCount(const QString& sql) = 0;
    virtual QString GetSelectSQL(const QString& tableName, const QStringList& list) = 0;
    virtual TDatabaseStatus GetStatus() = 0;
    virtual QString GetObjectDDL(const QString& ownerName, const QString& objectName) = 0;
    virtual bool ObjectExists(const QString& ownerName, const QString& objectName) = 0;
    virtual QString GetTableNameFromSQL(const QString& sql) = 0;
    virtual bool IsSystemTable(const QString& tableName) = 0;
    virtual bool IsTempTable(const QString& tableName) = 0;
    virtual bool IsTempTrigger(const QString& triggerName) = 0;
    virtual bool IsTempView(const QString& viewName) = 0;
    virtual bool ViewExists(const QString& viewName) = 0;
    virtual void BindParams(TSQLHandle* sqlHandle, TParams* params) = 0;
    virtual void GetParamNames(const QString& sql, QStringList& paramNames) = 0;
    virtual void CreateParams(const QString& sql, TParams* params) = 0;
    // A field's current value as a parameter that compares equal to the value as it is
    // stored (a driver keeps its storage class); by default the field's type and value.
    virtual void StoredValueToParam(TField* field, TParam* param);
    virtual void Execute(const QString& sql);
    // Runs every statement of the text, each bound against the same parameters. The
    // statements before a failing one stay executed (no transaction is opened here).
    virtual void Execute(const QString& sql, TParams* params);
    virtual void ExecuteNext(TSQLHandle* sqlHandle) = 0;
    virtual void GetFieldNamesFromTable(const QString& tableName, QStringList& list) = 0;
    virtual void GetFields(const QString& tableName, TFieldRecordArray& fieldRecs) = 0;
    virtual void GetIndexes(const QString& tableName, TIndexRecordArray& indexRecs) = 0;
    // With an empty index name, the primary-key fields.
    virtual void GetIndexFields(const QString& tableName, const QString& indexName,
                                QStringList& fields) = 0;
    virtual void GetIndexNames(const QString& tableName, QStringList& indexNames) = 0;
    virtual void GetTableNames(QStringList& list, bool systemTables) = 0;
    virtual void GetTriggerNames(const QString& tableName, QStringList& triggerNames) = 0;
    virtual void GetValues(const QString& sql, QStringList& values) = 0;
    virtual void GetViewNames(QStringList& list) = 0;
    virtual void LoadRecords(TQNDataSet* dataSet, TSQLHandle* sqlHandle, int offset, int limit) = 0;
    // Runs a statement that returns one window of a keyed result and puts all its rows into
    // the dataset's store in the order they come (after the rows held when appending, else in
    // their place); the number of rows, or -1 when the driver cannot (the dataset then reads
    // its windows by stepping).
    virtual int LoadWindow(TQNDataSet* dataSet, const QString& sql, TParams* params,
                           bool append = false);
    // Steps a statement of a keyed result until its row-th row (1 first) and reads that row's
    // values as stored, each with the parameter type that binds it as stored again; false when
    // the result has fewer rows, the reading was stopped or the driver cannot.
    virtual bool ReadRowValues(TQNDataSet* dataSet, const QString& sql, TParams* params, int row,
                               QList<QPair<TFieldType, Variant>>& values);
    // Between these two (nested in pairs), each schema's version may be checked once rather
    // than at every schema question: opening a dataset asks about a dozen. A statement
    // compiled in between that may write makes the driver check again.
    virtual void BeginSchemaQuestions() {}
    virtual void EndSchemaQuestions() {}
    // Whether LoadWindow and RecordValueToParam work (a result over one table is then read by
    // key, ordered by its key last).
    virtual bool CanLoadWindows() const { return false; }
    // Compiles a window statement ahead of its first use (LoadWindow then finds it ready).
    virtual void PrepareWindow(const QString& sql) { (void)sql; }
    // Whether the engine reads a statement over one table in the order of the table's key
    // (a plain scan, or a search by the key itself); false when it cannot tell.
    virtual bool ReadsInKeyOrder(const QString& sql);
    // Steps sql on a connection of its own in the background and reports every every-th row
    // (the first included) through done on the user-interface thread; false when the driver
    // cannot (done is then never called).
    virtual bool SampleRowsAsync(const QString& sql, int every, TSampleDoneEvent done);
    // Counts the rows of sql on a connection of its own in the background and reports the
    // count through done on the user-interface thread; false when the driver cannot or when
    // that connection would not see what this one sees (done is then never called).
    virtual bool CountRowsAsync(const QString& sql, TCountDoneEvent done);
    // Reads the last rows of sql (at most rows of them) on a connection of its own in the
    // background, counting the rows first unless count (>= 0) gives their number, and reports
    // both through done on the user-interface thread; false as for CountRowsAsync.
    virtual bool ReadTailAsync(const QString& sql, int rows, int count, TTailDoneEvent done);
    // Whether this driver counts in the background at all: without it a count is taken here
    // when it is asked for; with it, a count the background cannot take waits until the rows
    // are asked for (the end, a jump past the rows seen) rather than holding the window.
    virtual bool CountsInBackground() const { return false; }
    // Puts rows read in the background (ReadTailAsync) into the dataset's store in place of
    // the rows it held, each value stored as a window stores it; false when the driver cannot.
    virtual bool LoadReadRows(TQNDataSet* dataSet, const QList<TSampledRow>& rows);
    // A held record's value as a parameter that compares equal to the stored value; false
    // when the driver cannot tell (no keyed windows then).
    virtual bool RecordValueToParam(TQNRecData* record, int field, TParam* param);
    virtual bool PerformInsert(TQNDataSet* dataSet, const QString& tableName,
                               bool refreshRecord) = 0;
    virtual void PerformUpdate(TQNDataSet* dataSet, const QString& tableName) = 0;
    virtual void PerformDelete(TQNDataSet* dataSet, const QString& tableName) = 0;
    // Releases the handle's previous statement and prepares the next one.
    virtual void Prepare(TSQLHandle* sqlHandle) = 0;
    virtual void SQLStrToDataType(const QString& declaredType, QString& dataType, QString& size,
                                  QString& precision) = 0;
    virtual void SQLStrToDataType(const QString& declaredType, TFieldType& dataType, int& size,
                                  int& precision) = 0;
    virtual void SQLStrToDataType(const QString& declaredType, TFieldType& dataType, QString& size,
                                  QString& precision) = 0;
    virtual std::unique_ptr<TSQLHandle> CreateSQLHandle(const QString& sql) = 0;
    virtual void UpdateIndexDefs(const QString& tableName, TIndexDefs& indexDefs) = 0;
    virtual QString GetCreateSQL(const TQNTableDef& tableDef, bool includeStructure,
                                 bool includeIndexes, bool includeTriggers) = 0;
    virtual bool IsSelectSQL(const QString& sql) = 0;
    virtual bool IsSimpleSelect(const QString& sql) = 0;
    virtual bool CanModifyTable(const QString& tableName) = 0;
    // SELECT, PRAGMA and EXPLAIN return rows.
    virtual bool HasSQLCursor(const QString& sql) = 0;
    virtual bool HasOrderBy(const QString& sql) = 0;
    virtual bool IsValidSQL(const QString& sql) = 0;
    virtual void CheckValidSQL(const QString& sql) = 0;
    virtual int GetTableCountFromSQL(const QString& sql) = 0;
    virtual void GetFieldNamesFromSQL(const QString& sql, QStringList& list) = 0;
    // Client-side filter texts adapted to the column types (unchanged here).
    virtual QString FixFilterExpression(const QString& filterExpression, TDataSet* dataSet);
    // The class of which every record buffer is made (the core's record here).
    virtual TQNRecDataClass RecDataClass();
    // The process-wide default field class of the type.
    virtual TFieldClass GetFieldClass(TFieldType fieldType);
    // Fetches the full value of one field of the current row.
    virtual void LoadField(TQNDataSet* dataSet, TField* field) = 0;
    virtual void GetFieldInfoFromSQL(const QString& sql, TFieldInfoRecs& fieldInfoRecs,
                                     TTableInfoRecs& tableInfoRecs) = 0;

    // --- datasets on this database ---
    // A new, unowned and unopened table dataset (TQNTable) on this database.
    std::unique_ptr<TDataSet> OpenTable(const QString& tableName) override;
    // A new, unowned query (TQNQuery) on this database.
    std::unique_ptr<TDataSet> CreateQuery() override;
    // Sets the SQL text of a query made by CreateQuery; raises for any other dataset.
    void SetSQL(TDataSet* query, const QString& sql) override;

    // A ';'-separated field list as quoted names joined by ", ".
    QString FormatFieldsList(const QString& value) const;

    // Raises the exception made by CreateException.
    [[noreturn]] void RaiseException(const QString& message);
    [[noreturn]] void RaiseException(const QString& message, const QString& name,
                                     const QString& value);

private:
    bool FReadOnly = false;
    bool FShowWaitCursor = true;
};
