#pragma once

#include "platform/db/DateTime.h"
#include "quenta/core/QNDatabase.h"
#include "quenta/core/QNRecordSet.h"
#include "quenta/core/QNTypeMapping.h"
#include "quenta/sqlite/QNQueryQueue.h"
#include "quenta/sqlite/QNSQLite3BaseAPI.h"
#include "quenta/sqlite/QNSQLiteBackup.h"
#include "quenta/sqlite/QNSQLiteConnectionHost.h"
#include "quenta/sqlite/QNSQLiteData.h"
#include "quenta/sqlite/QNSQLiteDatabaseParams.h"
#include "quenta/sqlite/QNSQLiteRowLoader.h"
#include "quenta/sqlite/QNSQLiteSchemaReader.h"
#include "quenta/sqlite/QNSQLiteTableEditor.h"

#include <QFlags>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TParams;
class TQNSQLiteDatabase;
class TSQLiteStatement;
enum TSQLTokenType : std::uint8_t;

// The first lines of a statement for error messages: at most five lines, "..." appended to the
// fifth when more followed.
QString ExtractStartLines(const QString& SQL);

// The SQLite format of a file from its first bytes: 3, 2 for an SQLite 2 database, 0 for
// anything else (also a missing or unreadable file).
int GetDatabaseVersion(const QString& FileName);

// The open savepoints of a connection, oldest first; names compare case-insensitively.
class TSavepointList : public QStringList {
public:
    // Index of the last entry with that name, -1 when none.
    int FindLast(const QString& Name) const;
    // A SAVEPOINT ran: the name is appended.
    void Savepoint(const QString& Name);
    // A RELEASE ran: the named savepoint and every later one are gone.
    void Release(const QString& Name);
    // A ROLLBACK ran: a plain one (empty name) ends every savepoint; a rollback to a savepoint
    // drops the later ones and keeps that one open.
    void Rollback(const QString& Name);
};

// An extension loaded into a connection (EntryPoint empty for the default entry point).
struct TSQLiteExtension {
    QString FileName;
    QString EntryPoint;
};

// What the pragma table needs from the connection that owns it.
class TSQLitePragmaHost {
public:
    virtual ~TSQLitePragmaHost() = default;
    virtual bool PragmaConnected() const = 0;
    // The given column of every row of a query (empty when not connected).
    virtual QStringList PragmaColumn(const QString& SQL, int Column) = 0;
    virtual void PragmaExecute(const QString& SQL) = 0;
    // Appends the collation names of a database (the main one for an empty name).
    virtual void GetCollations(const QString& DatabaseName, QStringList& List) = 0;
};

// pfNumbered: an enum the engine also reads as the number of its value's name.
enum TPragmaFlag { pfRead = 0x1, pfWrite = 0x2, pfNumbered = 0x4 };
Q_DECLARE_FLAGS(TPragmaFlags, TPragmaFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPragmaFlags)

enum TPragmaType { ptBoolean, ptEnum, ptInteger, ptString, ptList };

class TSQLitePragmaOptions;

// One pragma of the table: its name, access, value type and the names of its values (index =
// the number the engine uses).
class TSQLitePragmaOption {
public:
    TSQLitePragmaOption(TSQLitePragmaOptions* Owner, const QString& Name, TPragmaType PragmaType,
                        const QStringList& Values, TPragmaFlags Flags);

    const QString& Name() const { return FName; }
    TPragmaType PragmaType() const { return FPragmaType; }
    const QStringList& Values() const { return FValues; }
    TPragmaFlags Flags() const { return FFlags; }

    // The current value; a number that indexes the value names reads as that name. A list
    // reads as its entries quoted as names and joined by ", ".
    QString GetValue(const QString& DatabaseName) const;
    // Sets the pragma; the value goes in as a quoted token (inner quotes doubled), the database
    // name quoted as a name, so neither can change the statement.
    void SetValue(const QString& DatabaseName, const QString& Value) const;
    // Why the value does not fit the pragma's kind (a whole number, on or off, one of the
    // value names), naming the pragma; empty when it fits.
    QString ValueMisfit(const QString& Value) const;

private:
    QString PragmaName(const QString& DatabaseName) const;

    TSQLitePragmaOptions* FOwner;
    QString FName;
    TPragmaType FPragmaType;
    QStringList FValues;
    TPragmaFlags FFlags;
};

// The fixed table of the pragmas a connection shows and edits, in display order.
class TSQLitePragmaOptions {
public:
    explicit TSQLitePragmaOptions(TSQLitePragmaHost* Database);

    void AddOption(const QString& PragmaName, TPragmaFlags Flags, const QStringList& Values,
                   TPragmaType PragmaType);
    TSQLitePragmaOption* GetByName(const QString& PragmaName) const;
    TSQLitePragmaOption* GetItems(int Index) const { return FItems.at(Index).get(); }
    int Count() const { return int(FItems.size()); }
    TSQLitePragmaHost* Database() const { return FDatabase; }

private:
    TSQLitePragmaHost* FDatabase;
    std::vector<std::unique_ptr<TSQLitePragmaOption>> FItems;
};

// --- the connection ---

using TSQLEvent = std::function<void(QObject* Sender, const QString& SQL)>;
using TSQLAfterEvent = std::function<void(QObject* Sender, const QString& SQL, int ErrorCode)>;
// The handler clears Continue to stop the running statement.
using TProgressEvent = std::function<void(QObject* Sender, bool& Continue)>;
// Time in nanoseconds.
using TProfileEvent = std::function<void(QObject* Sender, const QString& SQL, quint64 Time)>;
// Fills the parameter list of a statement about to run; false: the statement does not run.
using TFillParamsEvent = std::function<bool(TParams& Params)>;

enum TStringOption { soUseMemo = 0x1, soUseDefaultSize = 0x2 };
Q_DECLARE_FLAGS(TStringOptions, TStringOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TStringOptions)

// Database settings read and written through pragmas of the owner; nothing is stored here.
class TSQLiteDatabaseParams {
public:
    explicit TSQLiteDatabaseParams(TQNSQLiteDatabase* Owner) : FOwner(Owner) {}
    int AutoVacuum() const;
    void SetAutoVacuum(int Value);
    int PageSize() const;
    void SetPageSize(int Value);
    QString Encoding() const;
    void SetEncoding(const QString& Value);

private:
    TQNSQLiteDatabase* FOwner;
};

// Walks the statements of one text on a connection; registered with the connection while
// it lives, so that disconnecting can release its engine statement first.
class TSQLiteSQLHandle : public TSQLHandle {
public:
    TSQLiteSQLHandle(TQNSQLiteDatabase* Database, const QString& SQL);
    ~TSQLiteSQLHandle() override;
    TSQLiteSQLHandle(const TSQLiteSQLHandle&) = delete;
    TSQLiteSQLHandle& operator=(const TSQLiteSQLHandle&) = delete;

    bool Complete() override { return FNext >= FItems.size(); }
    QString CurrentStatement() override;
    bool Prepared() override { return FCursor.Stmt != nullptr; }
    // Rewinds the statement (it releases its read lock).
    void Reset();
    // Finalises the engine statement, if any.
    void Finalize();

    sqlite3_stmt* Statement() const { return FCursor.Stmt; }
    int LastSteppedRecNo() const { return FCursor.LastSteppedRecNo; }
    int Position() const override {
        return FCursor.Stmt != nullptr ? FCursor.LastSteppedRecNo : -1;
    }

private:
    friend class TQNSQLiteDatabase;
    TQNSQLiteDatabase* FDatabase;
    QStringList FItems;
    // The compiled statement and how far its rows have been read.
    TSQLiteRowCursor FCursor;
    int FCurrent = -1;
    int FNext = 0;
};

// A connection to one SQLite database file through the process-wide engine binding. It owns
// the handle, its settings, events and statement bookkeeping, and answers the rest through
// the classes behind it, which see it as a TSQLiteConnectionHost: the schema questions
// (TQNSQLiteSchemaReader), the loading of rows (TQNSQLiteRowLoader), the write-back of edited
// rows (TQNSQLiteTableEditor) and the online backup (TQNSQLiteOnlineBackup).
class TQNSQLiteDatabase : public TQNDatabase, public TSQLitePragmaHost, public TAsyncTaskRunner {
public:
    explicit TQNSQLiteDatabase(QObject* owner = nullptr);
    ~TQNSQLiteDatabase() override;

    using TQNDatabase::CreateException;

    // While one lives, each schema's version is checked once: a table's refresh asks about a
    // dozen schema questions, each of which would otherwise open a read transaction to check it
    // (see TQNSQLiteSchemaReader::BeginCheckScope).
    class TSchemaCheckScope {
    public:
        explicit TSchemaCheckScope(TQNSQLiteDatabase* Database);
        ~TSchemaCheckScope();
        TSchemaCheckScope(const TSchemaCheckScope&) = delete;
        TSchemaCheckScope& operator=(const TSchemaCheckScope&) = delete;

    private:
        TQNSQLiteDatabase* FDatabase;
    };
    // While one lives, the connection's statements are not timed for OnProfile: bulk work runs
    // one statement per row, and timing each would cost more than the report is worth.
    class TProfileSuspension {
    public:
        explicit TProfileSuspension(TQNSQLiteDatabase* Database);
        ~TProfileSuspension();
        TProfileSuspension(const TProfileSuspension&) = delete;
        TProfileSuspension& operator=(const TProfileSuspension&) = delete;

    private:
        TQNSQLiteDatabase* FDatabase;
    };
    using TQNDatabase::DataTypeToSQLStr;
    using TQNDatabase::Execute;
    using TQNDatabase::SQLStrToDataType;

    // --- properties ---
    sqlite3* Handle() const { return FDB; }
    TSQLiteDatabaseParams* DatabaseParams() const { return FDatabaseParams.get(); }
    int DefaultFieldSize() const { return FDefaultFieldSize; }
    void SetDefaultFieldSize(int Value) { FDefaultFieldSize = Value; }
    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value);
    bool KeepConnection() const { return FKeepConnection; }
    void SetKeepConnection(bool) {} // the connection always stays open
    // Declared SQL types and field types; a new connection starts with the default table.
    TQNTypeMappings& TypeMappings() const { return *FTypeMappings; }
    void SetTypeMappings(const TQNTypeMappings& Value) { FTypeMappings->Assign(Value); }
    TStringOptions StringOptions() const { return FStringOptions; }
    void SetStringOptions(TStringOptions Value);
    // Whether the program's own calls (LoadExtension) may load a library: the C interface only.
    // The SQL function load_extension() stays off, so that nothing stored in a file (a CHECK
    // constraint, say) can make the program load a library.
    bool LoadExtensionEnabled() const { return FLoadExtensionEnabled; }
    void SetLoadExtensionEnabled(bool Value);
    // Whether the analyser reads SQL as a `select load_extension(...)` with a file name.
    static bool CallsLoadExtension(const QString& SQL);
    // While it lives, the SQL function load_extension() is on for a statement the user typed
    // that calls it (CallsLoadExtension); it is off again when the scope ends, however it ends.
    // For any other statement it does nothing.
    class TLoadExtensionCallScope {
    public:
        TLoadExtensionCallScope(TQNSQLiteDatabase& Database, const QString& SQL);
        ~TLoadExtensionCallScope();
        TLoadExtensionCallScope(const TLoadExtensionCallScope&) = delete;
        TLoadExtensionCallScope& operator=(const TLoadExtensionCallScope&) = delete;

    private:
        TQNSQLiteDatabase* FDatabase;
    };
    const QString& EncryptionKey() const { return FEncryptionKey; }
    void SetEncryptionKey(const QString& Value);
    bool Unicode() const { return FUnicode; }
    void SetUnicode(bool Value);
    TSQLiteTextEncoding GetEncoding();

    TProgressEvent OnProgress;
    // Runs one step of a statement (the function given) and answers its result code. Unset:
    // the step runs here. Work that must keep the window painting while a single statement
    // runs for long without calling the progress event (dropping a big table, a commit, the
    // sort of an index) sets it to step on a worker thread and wait: the connection then
    // refuses every call from elsewhere until the step returns, and the progress event is
    // called on the worker.
    std::function<int(const std::function<int()>& Step)> StepRunner;
    // With StepRunner set, whether statements that only read (change nothing and return rows)
    // step through it too. Off, they step here, where the progress event still runs, and only
    // the others (writes, transaction control) and reads marked long by TLongRead go to the
    // runner: short schema reads cost no hand-over.
    bool StepReadsAway = true;
    // While in scope, reads go to StepRunner whatever StepReadsAway says: a read that may run
    // long without calling the progress event (counting a table's rows).
    class TLongRead {
    public:
        explicit TLongRead(TQNSQLiteDatabase& Database) : FDatabase(Database) {
            ++FDatabase.FLongReads;
        }
        ~TLongRead() { --FDatabase.FLongReads; }
        TLongRead(const TLongRead&) = delete;
        TLongRead& operator=(const TLongRead&) = delete;

    private:
        TQNSQLiteDatabase& FDatabase;
    };
    TSQLEvent BeforePrepare;
    TSQLAfterEvent AfterPrepare;
    TSQLEvent BeforeExecute;
    TSQLEvent AfterExecute;
    TProfileEvent OnProfile;

    // --- the connection ---
    // Creates the file (or an in-memory database) and connects to it.
    void CreateDatabase(int AutoVacuum, int PageSize, const QString& Encoding);
    void Attach(const QString& FileName, const QString& Alias);
    TDatabaseStatus GetStatus() override;
    bool Exists() override;
    void Interrupt();
    // The databases of the connection, (name, file) as the engine lists them. Read again only
    // after the connection opened or compiled what may change the list (an ATTACH, a DETACH, a
    // first temporary object): asking on every update of the window runs no statement.
    const QList<std::pair<QString, QString>>& DatabaseList();
    int GetDatabaseCount();
    QString GetDatabases(int Index);
    void GetCollations(const QString& DatabaseName, QStringList& List) override;
    int GetChanges();
    int GetTotalChanges();
    qint64 GetLastInsertRowID();
    // What `pragma integrity_check` reports, one row a line ("ok" for a sound file); when the
    // engine stops with an error, the rows found so far and a last line with its message.
    QString IntegrityCheck();
    QString GetAttachedFileName(const QString& DatabaseName) const;
    // "main" and every attached database, in attach order, as the connection tracks them
    // (no statement runs).
    QStringList TrackedDatabaseNames() const;
    // Whether the last connect attempt failed (or the schema check it left, see CheckSchema).
    bool CorruptedFile() const { return FCorruptedFile; }
    // Whether an open checks only the file's header (its format and key) and leaves the
    // engine's reading of the schema, a parse of every CREATE statement, to CheckSchema or to
    // the first statement that needs it. Off by default; each open takes the value it finds.
    bool CheckSchemaLater() const { return FCheckSchemaLater; }
    void SetCheckSchemaLater(bool Value) { FCheckSchemaLater = Value; }
    // Reads the schema now if the open left it: a schema the engine cannot read closes the
    // connection as that failed open would have left it (CorruptedFile) and raises its error.
    void CheckSchema();
    // Copies the main database into FileName while the connection stays usable (an enciphered
    // database gives a copy with the same key), through TQNSQLiteOnlineBackup. Answers the
    // engine's result code: 0 when the copy completed, SQLITE_ABORT when Progress aborted it,
    // else the code that stopped it.
    int Backup(const QString& FileName, const TBackupProgressEvent& Progress);

    // --- engine errors ---
    // Raises the engine's error for a result code, completed with this connection's context.
    int SQLiteCheck(int ErrorCode, const QString& SQL = QString(), TParams* Params = nullptr);
    // Adds the alias, file, statement and parameters to an engine exception.
    void CheckException(ESQLiteException& E, const QString& SQL, TParams* Params);
    std::exception_ptr CreateException(const QString& message) override;
    std::exception_ptr CreateException(const QString& message, const QString& name,
                                       const QString& value) override;

    // --- transactions, savepoints, attached databases, extensions ---
    bool GetInTransaction() override;
    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    int GetSavepointCount() const { return FSavepoints.size(); }
    QString GetSavepoint(int Index) const { return FSavepoints.at(Index); }
    void ClearSavepoints() { FSavepoints.clear(); }
    int GetExtensionCount() const { return int(FExtensions.size()); }
    const TSQLiteExtension& GetExtensions(int Index) const { return FExtensions.at(Index); }
    void LoadExtension(const QString& FileName, const QString& EntryPoint);

    // --- the pragma table ---
    int GetPragmaCount() const { return FPragmas->Count(); }
    TSQLitePragmaOption* GetPragma(int Index) const { return FPragmas->GetItems(Index); }
    TSQLitePragmaOption* GetPragmaByName(const QString& Name) const;

    // --- statements ---
    // Runs the statements of a text one by one, each compiled once: its parameter list is
    // made from the compiled statement's names and handed to Fill (when given), then bound
    // and stepped to its end, with the usual bookkeeping and hooks. Command is the kind of the
    // text's first statement as the caller computed it (later ones, rare, are analysed here).
    // False when Fill declined a statement: it and the rest did not run.
    bool ExecuteStatement(const QString& SQL, TSQLTokenType Command,
                          const TFillParamsEvent& Fill = {});
    // The same for a text whose UTF-8 the caller holds (Utf8 is SQL in UTF-8): a connection
    // that talks UTF-8 to the engine compiles those bytes instead of converting SQL again.
    bool ExecuteStatement(const QString& SQL, const QByteArray& Utf8, TSQLTokenType Command,
                          const TFillParamsEvent& Fill = {});
    // The same with the kind worked out here, without parameters.
    void ExecuteStatement(const QString& SQL);
    // How long a statement waits for another connection's lock, in milliseconds; the wait
    // is spent in short sleeps that call the progress event, which may end it.
    int BusyTimeout() const { return FBusyTimeout; }
    void SetBusyTimeout(int Milliseconds) { FBusyTimeout = Milliseconds; }
    // Whether the progress or busy event of this connection is running: the connection then
    // refuses every call (the engine is inside a statement).
    bool InCallback() const { return FSteppingAway || FCallbackDepth > 0; }
    // One step of the statement, through StepRunner when set (from the connection's own
    // thread, not from inside a callback).
    int Step(sqlite3_stmt* Stmt);
    std::unique_ptr<TSQLHandle> CreateSQLHandle(const QString& sql) override;
    void Prepare(TSQLHandle* sqlHandle) override;
    void ExecuteNext(TSQLHandle* sqlHandle) override;
    QString GetStringValue(const QString& sql) override;
    void GetValues(const QString& sql, QStringList& values) override;
    // Column 0 of every row of a query with bound text values (?1, ?2...).
    QStringList BoundValues(const QString& SQL, const QStringList& Values);
    bool IsValidSQL(const QString& sql) override;
    void CheckValidSQL(const QString& sql) override;
    // Rewinds every statement of this connection, releasing their read locks.
    void ResetHandles();
    // The local time at which the last window took its read lock; 0 once released.
    TDateTime GetLastLockTime() const;

    // --- statements, parameters and row loading ---
    void BindParams(TSQLHandle* sqlHandle, TParams* params) override;
    void GetParamNames(const QString& sql, QStringList& paramNames) override;
    void CreateParams(const QString& sql, TParams* params) override;
    void StoredValueToParam(TField* field, TParam* param) override;
    int LoadWindow(TQNDataSet* dataSet, const QString& sql, TParams* params,
                   bool append = false) override;
    bool ReadRowValues(TQNDataSet* dataSet, const QString& sql, TParams* params, int row,
                       QList<QPair<TFieldType, Variant>>& values) override;
    void BeginSchemaQuestions() override;
    void EndSchemaQuestions() override;
    bool CanLoadWindows() const override { return true; }
    void PrepareWindow(const QString& sql) override;
    bool ReadsInKeyOrder(const QString& sql) override;
    // On the connection's worker pool (a database file only).
    bool SampleRowsAsync(const QString& sql, int every, TSampleDoneEvent done) override;
    bool CountRowsAsync(const QString& sql, TCountDoneEvent done) override;
    bool ReadTailAsync(const QString& sql, int rows, int count, TTailDoneEvent done) override;
    bool CountsInBackground() const override { return true; }
    bool LoadReadRows(TQNDataSet* dataSet, const QList<TSampledRow>& rows) override;
    // Whether a worker connection, which opens only the file, reads what this connection
    // reads: no transaction is open here (its changes are seen only here), no temporary table
    // or view hides a table of the file, and no other database is attached (where names may
    // resolve). Temporary triggers fire only on writes, which a worker never makes.
    bool WorkerSeesWhatThisSees();
    // Whether a worker's answer asked for when this connection had made changes rows
    // still stands: none made since, and the worker still sees what this connection sees.
    bool StillSeenAlike(int changes);
    bool RecordValueToParam(TQNRecData* record, int field, TParam* param) override;
    int GetRecordCount(const QString& sql) override;
    void LoadRecords(TQNDataSet* dataSet, TSQLHandle* sqlHandle, int offset, int limit) override;
    void LoadField(TQNDataSet* dataSet, TField* field) override;
    // Every row of the first statement as text, with the result's column names.
    IRecordSetPtr GetRecordSet(const QString& SQL);

    // --- records, column types and value conversion ---
    TQNRecDataClass RecDataClass() override;
    void InitializeFieldDefs(TSQLHandle* sqlHandle, TDataSet* dataSet) override;
    void GetFieldRecs(TDataSet* dataSet, TSQLHandle* sqlHandle, TFieldRecordArray& fields) override;
    QString DataTypeToSQLStr(TFieldType dataType) override;
    QString DataTypeToSQLStr(TFieldType dataType, int size, int precision) override;
    bool SupportsDataType(TFieldType dataType) override;
    void SQLStrToDataType(const QString& declaredType, QString& dataType, QString& size,
                          QString& precision) override;
    void SQLStrToDataType(const QString& declaredType, TFieldType& dataType, int& size,
                          int& precision) override;
    void SQLStrToDataType(const QString& declaredType, TFieldType& dataType, QString& size,
                          QString& precision) override;
    // The field's value as an SQL literal; false for a type without one.
    bool FieldToSQLStr(TField* Field, QString& S);
    void GetGUIDFieldAsString(TField* Field, bool Quoted, QString& S);
    QString FixFilterExpression(const QString& filterExpression, TDataSet* dataSet) override;

    // --- schema questions ---
    // The schema table of a database: "sqlite_temp_master" for temp (any case), else
    // "sqlite_master" qualified with the quoted database name when one is given.
    QString SchemaTable(const QString& DatabaseName) const;
    // The engine's schema version of a database (see TQNSQLiteSchemaReader::SchemaVersion).
    QString SchemaVersion(const QString& DatabaseName);
    // Where a schema table stands, and what changed in it since (see TQNSQLiteSchemaReader).
    TSQLiteSchemaMark SchemaMark(const QString& DatabaseName);
    bool SchemaChangesSince(const QString& DatabaseName, const TSQLiteSchemaMark& Mark,
                            std::vector<TSQLiteSchemaRowChange>& Changes, TSQLiteSchemaMark& Now,
                            bool& VirtualTables);
    bool DatabaseExists(const QString& Name);
    void GetTableNames(const QString& DatabaseName, QStringList& TableNames, bool QualifyTableNames,
                       bool ShadowTables, bool SystemTables);
    void GetTableNames(QStringList& list, bool systemTables) override;
    // The tables of every attached database, qualified, shadow tables included when asked.
    void GetTableNames(QStringList& list, bool systemTables, bool shadowTables);
    void GetViewNames(const QString& DatabaseName, QStringList& ViewNames, bool QualifyViewNames);
    void GetViewNames(QStringList& list) override;
    bool TableExists(const QString& tableName) override;
    bool ViewExists(const QString& viewName) override;
    bool IsTempTable(const QString& tableName) override;
    bool IsTempView(const QString& viewName) override;
    bool IsTempTrigger(const QString& triggerName) override;
    bool IsSystemTable(const QString& tableName) override;
    void GetIndexNames(const QString& tableName, QStringList& indexNames) override;
    void GetTriggerNames(const QString& tableName, QStringList& triggerNames) override;
    QString GetObjectDDL(const QString& ownerName, const QString& objectName) override;
    bool ObjectExists(const QString& ownerName, const QString& objectName) override;
    void GetFields(const QString& tableName, TFieldRecordArray& fieldRecs) override;
    void GetFieldNamesFromTable(const QString& tableName, QStringList& list) override;
    void GetFieldNamesFromSQL(const QString& sql, QStringList& list) override;
    void GetFieldsFromSQL(const QString& SQL, TFieldRecordArray& Fields);
    void GetIndexes(const QString& tableName, TIndexRecordArray& indexRecs) override;
    void GetIndexFields(const QString& tableName, const QString& indexName,
                        QStringList& fields) override;
    void UpdateIndexDefs(const QString& tableName, TIndexDefs& indexDefs) override;
    void GetRowIDFields(const QString& tableName, QStringList& list) override;
    QString GetRowIDFieldName(const QString& tableName) override;
    bool IsRowIDField(const QString& fieldName) override;
    QString GetSelectSQL(const QString& tableName, const QStringList& list) override;
    bool IsVirtualTable(const QString& TableName, QString& ModuleName);
    bool IsFtsVirtualTable(const QString& TableName);
    bool IsFtsShadowTable(const QString& TableName);
    bool IsRtreeShadowTable(const QString& TableName);
    bool CanModifyTable(const QString& tableName) override;
    QString GetTableNameFromSQL(const QString& sql) override;
    bool IsSelectSQL(const QString& sql) override;
    bool IsSimpleSelect(const QString& sql) override;
    bool HasSQLCursor(const QString& sql) override;
    bool HasOrderBy(const QString& sql) override;
    int GetTableCountFromSQL(const QString& sql) override;
    QString GetCreateSQL(const TQNTableDef& tableDef, bool includeStructure, bool includeIndexes,
                         bool includeTriggers) override;
    void CreateTable(const TQNTableDef& tableDef, bool includeStructure, bool includeIndexes,
                     bool includeTriggers) override;
    void DropTable(const QString& tableName) override;
    void DropView(const QString& viewName) override;

    // --- editable results and row write-back ---
    void GetFieldInfoFromSQL(const QString& sql, TFieldInfoRecs& fieldInfoRecs,
                             TTableInfoRecs& tableInfoRecs) override;
    void GetKeyInfo(const QString& sql, QString& tableName, QString& keyFieldNames,
                    TDataSet* dataSet) override;
    QString GetKeyWhereClause(TQNDataSet* dataSet) override;
    void InsertCurrentRecord(TQNDataSet* dataSet, const QString& tableName,
                             bool insertNulls) override;
    void InsertDataSet(TQNDataSet* dataSet, const QString& tableName, bool insertNulls) override;
    bool PerformInsert(TQNDataSet* dataSet, const QString& tableName, bool refreshRecord) override;
    void PerformUpdate(TQNDataSet* dataSet, const QString& tableName) override;
    void PerformDelete(TQNDataSet* dataSet, const QString& tableName) override;

    // --- events, in the driver's slot order ---
    virtual void DoBeforePrepare(const QString& SQL);
    virtual void DoAfterPrepare(const QString& SQL, int ErrorCode);
    virtual void DoOnProgress(bool& Continue);
    void DoBeforeExecute(const QString& SQL);
    void DoAfterExecute(const QString& SQL);

    // --- pragma host ---
    bool PragmaConnected() const override { return FDB != nullptr; }
    QStringList PragmaColumn(const QString& SQL, int Column) override;
    void PragmaExecute(const QString& SQL) override { Execute(SQL); }

    // --- background queries ---
    // Rebuilds the worker pool (while connected): workers for a file that exists, none for an
    // in-memory database.
    void InitializeQueryQueue();
    // Frees the pool; queued tasks are freed without completing.
    void FinalizeQueryQueue();
    // Nothing while not connected; the task's completion fires on this thread.
    void RunAsyncTask(std::unique_ptr<TThreadTask> Task, bool HighPriority) override;
    TThreadPool* ThreadPool() const { return FThreadPool.get(); }

protected:
    bool GetConnected() override { return FDB != nullptr; }
    void DoConnect() override;
    void DoDisconnect() override;
    void InternalOpen(bool Create);
    // The engine's switches: the SQL function as asked, the C interface as LoadExtensionEnabled.
    void ApplyLoadExtensionSwitches(bool SQLFunction);
    // ReportFailure off: a probe of the program's own (parameter names, whether a text
    // compiles) whose failure is no statement run, so AfterPrepare does not hear of it.
    int InternalPrepareNoCheck(const QString& SQL, sqlite3_stmt*& Stmt, bool ReportFailure = true);
    void InternalPrepare(const QString& SQL, sqlite3_stmt*& Stmt);
    void InternalBeforeExecute(const QString& SQL);
    void InternalBeforeExecute(const QString& SQL, TSQLTokenType Command);
    // The bookkeeping after a statement ran successfully, then the AfterExecute event.
    void InternalAfterExecute(const QString& SQL);
    void InternalAfterExecute(const QString& SQL, TSQLTokenType Command);
    // The rows of a statement: a SELECT is counted by the engine when it can be; anything
    // else is stepped to its end.
    int InternalGetRecordCount(const QString& SQL);
    // Column 0 of every row, added to Values.
    void InternalGetStringValues(const QString& SQL, QStringList& Values, int Column);
    // Runs one write statement (one step) with the parameters; the number of rows it
    // changed. The compiled statement is kept for the next call with the same text.
    int ExecuteChanges(const QString& SQL, TParams* Params);
    // Binds the parameters to a compiled statement (the rules of BindParams).
    void BindStatement(sqlite3_stmt* Stmt, const QString& SQL, TParams* Params);
    void FinalizeWriteStatements();
    // A statement compiled once per connection (write-back statements, window reads) and
    // rewound after every use, so none keeps a lock; Drop finalises one that failed.
    sqlite3_stmt* ReusedStatement(const QString& SQL);
    void DropReusedStatement(const QString& SQL, sqlite3_stmt* Stmt);

private:
    friend class TSQLiteSQLHandle;
    friend class TSQLiteStatement;
    // Finalises every statement of the connection before its handle closes.
    void FinalizeStatements();
    QString columnText(sqlite3_stmt* Stmt, int Column) const;
    void recordDatabaseFile(const QString& Name, const QString& File);
    void removeDatabaseFile(const QString& Name);
    static int progressCallback(void* Connection);
    static int busyCallback(void* Connection, int Count);
    void TakeBusyTimeoutPragma(const QString& SQL);
    // SQLiteCheck for a statement the engine failed to compile: the text it read (Compiled,
    // in the connection's encoding) began From characters into SQL; the place the engine names
    // in it becomes "ErrorOffset", counted in the characters of SQL.
    void CheckCompiled(int ErrorCode, const QString& SQL, qsizetype From, QByteArrayView Compiled);
    // Raises when called from inside this connection's own progress or busy event.
    void CheckNotInCallback() const;
    // The progress event, with the connection marked as inside a callback; an exception of
    // the handler does not cross the engine.
    bool CallbackProgress();
    // Installs the profile hook, or removes it while a TProfileSuspension lives.
    void installProfileHook();
    static void profileCallback(void* Connection, const char* SQL, sqlite3_uint64 Time);

    sqlite3* FDB = nullptr;
    bool FCorruptedFile = false;
    bool FCheckSchemaLater = false;
    // The open left the schema unchecked (CheckSchemaLater).
    bool FSchemaUnchecked = false;
    std::unique_ptr<TSQLiteDatabaseParams> FDatabaseParams;
    int FDefaultFieldSize = 50;
    QString FFileName;
    bool FKeepConnection = true;
    TStringOptions FStringOptions = soUseMemo;
    std::unique_ptr<TQNTypeMappings> FTypeMappings;
    bool FLoadExtensionEnabled = false;
    QString FEncryptionKey;
    // Database name to file name: "main" and every attached database, in attach order.
    QList<std::pair<QString, QString>> FDatabaseFiles;
    // DatabaseList as last read, and the schema reader's count of list changes then.
    QList<std::pair<QString, QString>> FDatabaseList;
    quint64 FDatabaseListAt = 0;
    bool FDatabaseListRead = false;
    std::vector<TSQLiteExtension> FExtensions;
    TSavepointList FSavepoints;
    std::unique_ptr<TSQLitePragmaOptions> FPragmas;
    std::vector<TSQLiteSQLHandle*> FSQLHandles;
    std::vector<TSQLiteStatement*> FStatements;
    int FProfileSuspensions = 0;
    int FCallbackDepth = 0;
    // A step runs through StepRunner: the statements it finishes are reported once it returns.
    std::atomic<bool> FSteppingAway = false;
    int FLongReads = 0;
    std::vector<std::pair<QString, quint64>> FAwayProfiles;
    int FBusyTimeout = 3000;
    qint64 FBusyStart = 0; // steady-clock milliseconds when the current lock wait began
    bool FUnicode = true;
    TSQLiteTextEncoding FEncoding = teNone;
    std::unique_ptr<TThreadPool> FThreadPool;
    // The write-back statements kept compiled, by text; never left running.
    static constexpr int MAX_WRITE_STATEMENTS = 32;
    QHash<QString, sqlite3_stmt*> FWriteStatements;

    // The classes behind the connection, and the connection as they see it.
    class TConnectionHost;
    std::unique_ptr<TConnectionHost> FHost;
    std::unique_ptr<TQNSQLiteSchemaReader> FSchema;
    std::unique_ptr<TQNSQLiteRowLoader> FRowLoader;
    std::unique_ptr<TQNSQLiteTableEditor> FTableEditor;
};
