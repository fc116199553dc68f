#pragma once

// The schema reader: the questions about the tables, views, indexes, triggers and columns of
// a connection's databases, answered from a snapshot of each schema table and a cache of the
// table pragmas, both kept while the schema's version stays the same.

#include "quenta/core/QNDatabase.h"
#include "quenta/core/QNRecordSet.h"
#include "quenta/sqlite/QNSQLiteConnectionHost.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class TIndexDefs;
struct TObjectName;

// One row of a schema table.
struct TSQLiteSchemaRow {
    QString Type;
    QString Name;
    QString TableName;
    QString SQL;
    qint64 RootPage = 0;
    qint64 RowId = 0;

    // The same object text, name and pages (the row's place in the table aside).
    bool SameAs(const TSQLiteSchemaRow& Other) const {
        return RootPage == Other.RootPage && Type == Other.Type && Name == Other.Name &&
               TableName == Other.TableName && SQL == Other.SQL;
    }
};

// A row of a schema table that came (no Before), went (no Now) or changed.
struct TSQLiteSchemaRowChange {
    std::optional<TSQLiteSchemaRow> Before;
    std::optional<TSQLiteSchemaRow> Now;
};

// A point in the history of a schema table as this reader saw it.
struct TSQLiteSchemaMark {
    quint64 Epoch = 0;
    quint64 Generation = 0;
};

class TQNSQLiteSchemaReader {
public:
    explicit TQNSQLiteSchemaReader(TSQLiteConnectionHost& Host);
    ~TQNSQLiteSchemaReader();
    TQNSQLiteSchemaReader(const TQNSQLiteSchemaReader&) = delete;
    TQNSQLiteSchemaReader& operator=(const TQNSQLiteSchemaReader&) = delete;

    // --- what is kept ---
    // Forgets every snapshot and cached pragma (and finalises their statements): before the
    // connection's handle closes.
    void Clear();
    // While a check scope is open (they nest), each schema's version is checked once: a
    // table's refresh asks about a dozen schema questions, each of which would otherwise open
    // a read transaction to check it.
    void BeginCheckScope();
    void EndCheckScope();
    bool InCheckScope() const { return FCheckScopeDepth > 0; }
    // A statement that may write was compiled: the versions checked in the open scope are
    // checked again.
    void ForgetCheckedVersions() { FCheckedInScope.clear(); }

    // --- following the connection's own schema changes ---
    // What a statement being compiled on the connection may do, as the engine's authorizer
    // reports it (action code, its two arguments, the database name). A schema whose version
    // moved only through new objects of this connection is brought up to date by reading
    // the rows added after the last one known, not the whole schema table; anything else it
    // may have done (a drop, an ALTER, a direct write to the schema table) has the table
    // compared as a whole.
    void NoteAuthorization(int Action, const char* Arg1, const char* Arg2, const char* Database);
    // The engine's authorizer callback; UserData is the reader. Allows everything.
    static int Authorizer(void* UserData, int Action, const char* Arg1, const char* Arg2,
                          const char* Database, const char* Trigger);
    // Counts the statements compiled that may change the list of the connection's databases
    // (an ATTACH, a DETACH, a first temporary object).
    quint64 DatabaseListChanges() const { return FDatabaseListChanges; }

    // --- the history of a schema table ---
    // Where the schema table of a database now stands (read or brought up to date first).
    TSQLiteSchemaMark SchemaMark(const QString& DatabaseName);
    // The rows that changed since a mark, in the order they changed, and the mark of now;
    // false when they cannot be told (the mark is of another reading, the history was not
    // kept that far back, or the table cannot be read): the caller reads the schema whole.
    // VirtualTables tells whether a virtual table was among the rows then or is now.
    bool SchemaChangesSince(const QString& DatabaseName, const TSQLiteSchemaMark& Mark,
                            std::vector<TSQLiteSchemaRowChange>& Changes, TSQLiteSchemaMark& Now,
                            bool& VirtualTables);

    // --- databases, tables, views, indexes, triggers ---
    // The schema table of a database: "sqlite_temp_master" for temp (any case), else
    // "sqlite_master" qualified with the quoted database name when one is given.
    QString SchemaTable(const QString& DatabaseName) const;
    // The engine's schema version of a database; empty when it is not kept (an attached
    // database, or inside a transaction), so that the caller reads again. Once kept, asking
    // again compiles nothing.
    QString SchemaVersion(const QString& DatabaseName);
    bool DatabaseExists(const QString& Name);
    void GetTableNames(const QString& DatabaseName, QStringList& TableNames, bool QualifyTableNames,
                       bool ShadowTables, bool SystemTables);
    // The tables of every attached database, qualified, shadow tables included when asked.
    void GetTableNames(QStringList& List, bool SystemTables, bool ShadowTables);
    void GetViewNames(const QString& DatabaseName, QStringList& ViewNames, bool QualifyViewNames);
    void GetViewNames(QStringList& List);
    bool TableExists(const QString& TableName);
    bool ViewExists(const QString& ViewName);
    bool IsTempTable(const QString& TableName);
    bool IsTempView(const QString& ViewName);
    bool IsTempTrigger(const QString& TriggerName);
    static bool IsSystemTable(const QString& TableName);
    void GetIndexNames(const QString& TableName, QStringList& IndexNames);
    void GetTriggerNames(const QString& TableName, QStringList& TriggerNames);
    QString GetObjectDDL(const QString& OwnerName, const QString& ObjectName);
    bool ObjectExists(const QString& OwnerName, const QString& ObjectName);

    // --- columns, indexes, row ids ---
    void GetFields(const QString& TableName, TFieldRecordArray& FieldRecs);
    void GetFieldNamesFromTable(const QString& TableName, QStringList& List);
    void GetFieldNamesFromSQL(const QString& SQL, QStringList& List);
    void GetFieldsFromSQL(const QString& SQL, TFieldRecordArray& Fields);
    void GetIndexes(const QString& TableName, TIndexRecordArray& IndexRecs);
    void GetIndexFields(const QString& TableName, const QString& IndexName, QStringList& Fields);
    void UpdateIndexDefs(const QString& TableName, TIndexDefs& IndexDefs);
    // The name the engine gives the row id of a table's rows (that of the INTEGER PRIMARY KEY
    // column when there is one); empty when the table has none.
    QString RowIDColumnName(const TObjectName& Table);
    void GetRowIDFields(const QString& TableName, QStringList& List);
    QString GetRowIDFieldName(const QString& TableName);
    static bool IsRowIDField(const QString& FieldName);
    QString GetSelectSQL(const QString& TableName, const QStringList& List);

    // --- virtual and shadow tables ---
    bool IsVirtualTable(const QString& TableName, QString& ModuleName);
    bool IsFtsVirtualTable(const QString& TableName);
    bool IsFtsShadowTable(const QString& TableName);
    bool IsRtreeShadowTable(const QString& TableName);
    bool CanModifyTable(const QString& TableName);

    // --- what a statement reads ---
    static QString GetTableNameFromSQL(const QString& SQL);
    static int GetTableCountFromSQL(const QString& SQL);

    // --- helpers ---
    // Column 0 of every row of a query with bound text values (?1, ?2...).
    QStringList BoundValues(const QString& SQL, const QStringList& Values);
    // "pragma [db.]name(table)" for a possibly qualified table name.
    static QString TablePragma(const QString& Name, const QString& TableName);

private:
    // Whether the query returns at least one row; a failing query answers false.
    bool HasRows(const QString& SQL, const QStringList& Values);
    // Whether a schema table lists an object of the type by that name (any case).
    bool SchemaListsObject(const QString& SchemaTable, const QString& Type, const QString& Name);
    // TableExists and ViewExists: the object in its database, or unqualified in temp.
    bool TypedObjectExists(const QString& ObjectName, const QString& Type);
    // IsTempTable and IsTempView: unqualified or qualified with temp, in temp.
    bool IsTempObject(const QString& ObjectName, const QString& Type);
    // The rows of a database's schema table, read once per schema version: name lookups would
    // otherwise scan the whole table for every object.
    struct TSchemaSnapshot;
    const TSchemaSnapshot& SchemaSnapshot(const QString& DatabaseName);
    // The table_info and index_list pragmas of a table of main or temp, kept while neither
    // schema's version changes outside transactions: a schema refresh asks them of a table
    // several times. Each call checks the versions once.
    IRecordSetPtr TableInfoPragma(const QString& TableName);
    void TableAndIndexListPragmas(const QString& TableName, IRecordSetPtr& TableInfo,
                                  IRecordSetPtr& IndexList);
    struct TPragmaCache;
    // The cache valid for the table now and its key there; none when the table's pragmas
    // cannot be kept. IsTable: whether the name stands for a table (not a view).
    TPragmaCache* PragmaCacheOf(const QString& ObjectName, QString& Key, bool* IsTable = nullptr);
    // The row id names of a table (GetRowIDFields), read from the engine; RowIDName: the
    // name RowIDColumnName gives, when the reading told it.
    QStringList ReadRowIDFields(const QString& TableName, std::optional<QString>& RowIDName);
    IRecordSetPtr CachedPragma(TPragmaCache* Cache, const QString& Key, const QString& Name,
                               const QString& TableName);

    TSQLiteConnectionHost& FHost;
    // The history of each schema table: what changed between its successive snapshots.
    struct TSchemaJournal;
    TSchemaJournal& JournalOf(const QString& SchemaTable);
    // Records a snapshot replacing another; Diff false when the changes could not be told.
    void Journal(const QString& SchemaTable, std::vector<TSQLiteSchemaRowChange>&& Changes,
                 bool Diff);
    // Brings a kept snapshot up to date with the rows this connection added; false when that
    // cannot be trusted.
    bool FollowOwnCreates(TSchemaSnapshot& Snapshot, const QString& SchemaTable);
    // The data version of a schema: it moves when another connection commits.
    qint64 DataVersion(TSchemaSnapshot& Snapshot, const QString& DatabaseName);

    std::map<QString, std::shared_ptr<TSchemaSnapshot>> FSchemaSnapshots;
    std::map<QString, TSchemaJournal> FJournals;
    quint64 FNextEpoch = 1;
    // Per schema table, what this connection's statements compiled since its snapshot may
    // have done to it: only add objects (true) or more (false).
    std::map<QString, bool> FOwnChanges;
    // Counts the statements compiled that may change any schema in ways not followed.
    quint64 FUnfollowed = 0;
    quint64 FDatabaseListChanges = 0;
    // A statement may write the schema tables directly: nothing is followed any more.
    bool FWritableSchema = false;
    // Schema tables whose version was checked inside the current check scope.
    int FCheckScopeDepth = 0;
    std::set<QString> FCheckedInScope;
    std::shared_ptr<TPragmaCache> FPragmaCache;
};
