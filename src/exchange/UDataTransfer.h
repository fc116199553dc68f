#pragma once

// The base of the transfer engine and of the script writer and reader: events, object
// records, the dependency sort of the object list, and the helpers they share for turning
// a source table into destination SQL.

#include "quenta/sql/QNQuoteTools.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TBaseTableInfo;
class TBaseViewInfo;
class TMetadataBaseItem;
class TQNIndexFieldDefs;
class TQNSQLiteDatabase;
class TQNTableDef;
class TBaseIndexInfo;
struct sqlite3_stmt;

class TDataTransfer;

// --- object records ---

class TObjRec {
public:
    virtual ~TObjRec() = default;
    // Whether the record asks for anything to be copied.
    virtual bool Selected() const = 0;
    virtual TMetadataBaseItem* MetadataBaseItem() const = 0;

    bool IncludeStructure = false;
    QStringList Triggers;
};

class TTableRec : public TObjRec {
public:
    explicit TTableRec(TBaseTableInfo* tableInfo) : TableInfo(tableInfo) {}
    bool Selected() const override;
    TMetadataBaseItem* MetadataBaseItem() const override;

    TBaseTableInfo* TableInfo; // borrowed from the source's schema model
    bool IncludeData = false;
    QStringList Indexes;
    bool IncludeConstraints = false;
    QString DestTableName; // object text; empty until the transfer derives it
};

class TViewRec : public TObjRec {
public:
    explicit TViewRec(TBaseViewInfo* viewInfo) : ViewInfo(viewInfo) {}
    bool Selected() const override;
    TMetadataBaseItem* MetadataBaseItem() const override;

    TBaseViewInfo* ViewInfo; // borrowed
    QString DestViewName;    // object text; empty until the transfer derives it
};

using TObjRecList = std::vector<std::unique_ptr<TObjRec>>;

// --- the base class ---

class TDataTransfer {
public:
    using TLogEvent = std::function<void(TDataTransfer* Sender, const QString& Msg)>;
    using TNotifyEvent = std::function<void(TDataTransfer* Sender)>;
    using TProgressEvent = std::function<void(TDataTransfer* Sender, int Position, int Max)>;
    using TTableProgressEvent =
        std::function<void(TDataTransfer* Sender, const QString& TableName, qint64 Records)>;
    using TCheckAbortEvent = std::function<void(TDataTransfer* Sender, bool& Aborted)>;
    using TTransferErrorEvent = std::function<void(TDataTransfer* Sender, const QString& Error)>;

    TDataTransfer() = default;
    virtual ~TDataTransfer() = default;
    TDataTransfer(const TDataTransfer&) = delete;
    TDataTransfer& operator=(const TDataTransfer&) = delete;

    virtual void Clear() = 0;
    virtual void Execute() = 0;

    TLogEvent OnLog;
    TNotifyEvent OnTransferComplete;
    TProgressEvent OnProgress;
    TTableProgressEvent OnTableProgress;
    TCheckAbortEvent OnCheckAbort;
    TTransferErrorEvent OnTransferError;

    bool UseTransaction = false;
    bool RenameIndexes = false;
    bool RemoveDboPrefix = false;
    bool HideExceptions = true;

protected:
    void DoLog(const QString& Msg);
    void DoProgress(int Position, int Max);
    // The rows copied so far of the table being copied; also moves the overall progress.
    void DoTableProgress(const QString& TableName, qint64 Records);

    // The overall progress of a run moves with the rows as they are copied and with the
    // objects as they are done: Rows rows in all (as the tables count them) and Steps steps.
    void PlanProgress(qint64 Rows, int Steps);
    // One step done.
    void StepProgress();
    // The table being copied is done: its rows count as copied.
    void EndTableRows();
    // Asks the handler; true when it reports an abort.
    bool DoCheckAbort();
    void DoOnTransferError(const QString& Error);
    void DoOnTransferComplete();

private:
    // Raises the overall progress of the plan when it moved by a thousandth or reached its
    // end, so a handler that repaints is not called for every row.
    void ReportProgress();

    qint64 FRowsPlanned = 0;
    qint64 FRowsDone = 0;  // rows of the tables done
    qint64 FTableRows = 0; // rows of the table being copied
    int FStepsPlanned = 0;
    int FStepsDone = 0;
    qint64 FLastReported = -1;
};

// Orders the records so that referenced objects come first (kind, then name without case,
// then dependencies); true when the order settled.
bool SortObjRecs(TObjRecList& Objects);

// --- destination SQL from a source table ---

// A source object's text from the schema model ("aux.t", "[a]]b]") as database and raw name.
TObjectName SourceObjectName(const QString& ModelName);
// The destination of a source object: its raw name (without a leading "dbo." when asked),
// placed in the destination's main database whatever database it came from. The answer is
// object text that the definition classes read back as that one raw name.
QString DestinationObjectText(const QString& ModelName, bool RemoveDboPrefix);
// The raw name of an object text.
QString RawObjectName(const QString& ObjectText);
// The database an object name belongs to ("main" when it names none).
QString SchemaOf(const TObjectName& Name);
// A destination object text qualified with the main database, for statements that must not
// reach a temp object of the same name.
QString MainObjectText(const QString& DestName);

// Text placed inside /* */: a "*/" in a name must not end the comment early.
QString CommentSafe(const QString& Text);

// Whether a copy of the table offers the index (TableName raw): an index the engine made for a
// UNIQUE constraint comes again with the table's own text, so only a primary key's is offered.
bool IsOfferedForCopy(const QString& TableName, const TBaseIndexInfo* Index);

// Refills fields with the source index's columns: name, collation, autoincrement and sort
// order for an SQLite index, the name alone for any other source.
void IndexFieldsToIndexFieldDefs(const TBaseIndexInfo* Index, TQNIndexFieldDefs& Fields);

// What to put into a table definition built from a source table.
struct TTableDefOptions {
    bool Columns = false;                // the columns
    bool NotNullNeedsConstraints = true; // NOT NULL only when the record includes constraints
    bool Indexes = false;                // the indexes named in the record
    bool Constraints = false;            // unique, check and foreign-key constraints
    bool RenameIndexes = false;          // "<table>_<index>"
};

// Fills Def (named after the destination) from the record's source table.
void FillTableDef(const TTableRec& Rec, const TTableDefOptions& Options, TQNTableDef& Def);

// The CREATE TRIGGER text for a trigger of a source object that becomes DestObject (object
// text) in the destination's main database: the stored text when nothing about its object
// changes, else rebuilt for the destination object.
QString TriggerTextFor(const QString& SourceObject, const QString& DestObject, const QString& DDL);
// The CREATE VIEW text (when IncludeView) and the CREATE TRIGGER texts of the triggers the
// record names (when IncludeTriggers) for the record's view under its destination name. A
// view of the main database that keeps its name keeps its stored text, column list included.
QString ViewCreateSQL(const TViewRec& Rec, bool IncludeView, bool IncludeTriggers);
// A statement text without the line breaks the definition classes put before it.
QString WithoutLeadingBreaks(QString Text);

// The column names of a table as the engine lists them (hidden columns of virtual tables
// left out), in order.
QStringList TableColumns(TQNSQLiteDatabase& Database, const TObjectName& Table);

// The number of rows of a table (0 when it cannot be read, as a virtual table whose module
// is missing).
qint64 CountTableRows(TQNSQLiteDatabase& Database, const TObjectName& Table);

// The AUTOINCREMENT counter of a table, when its schema keeps one for it.
bool ReadSequence(TQNSQLiteDatabase& Database, const TObjectName& Table, qint64& Value);

// A statement compiled on the engine handle of a connection (its error raised with the
// connection's context), finalised with the object.
class TEngineStatement {
public:
    TEngineStatement(TQNSQLiteDatabase& Database, const QString& SQL);
    ~TEngineStatement();
    TEngineStatement(const TEngineStatement&) = delete;
    TEngineStatement& operator=(const TEngineStatement&) = delete;

    sqlite3_stmt* Stmt() const { return FStmt; }
    const QString& SQL() const { return FSQL; }
    // One step: true for a row, false when done; an engine error raises.
    bool Step();
    // One step of a statement that returns no row, then rewound for the next run.
    void Run();

private:
    TQNSQLiteDatabase& FDatabase;
    QString FSQL;
    sqlite3_stmt* FStmt = nullptr;
};

// The rows of one source table, one after the other, each value in the engine's own storage
// class. A driver of another source kind (an ODBC data source) provides its own.
class TRowSource {
public:
    virtual ~TRowSource() = default;
    // The source's column names, in the order the values come.
    virtual QStringList Columns() const = 0;
    // Moves to the next row; false after the last one.
    virtual bool Next() = 0;
    // Binds the value of a column of the current row to a parameter (1-based) of a prepared
    // statement of the destination; the value stays valid until the next Next.
    virtual void BindValue(sqlite3_stmt* Stmt, int Parameter, int Column) = 0;
};

// The rows of a table of an SQLite connection (hidden columns left out), read through one
// statement.
class TSQLiteRowSource : public TRowSource {
public:
    TSQLiteRowSource(TQNSQLiteDatabase& Database, const TObjectName& Table);
    QStringList Columns() const override { return FColumns; }
    bool Next() override { return FStatement->Step(); }
    void BindValue(sqlite3_stmt* Stmt, int Parameter, int Column) override;
    // The statement standing on the current row.
    sqlite3_stmt* Row() const { return FStatement->Stmt(); }

private:
    QStringList FColumns;
    std::unique_ptr<TEngineStatement> FStatement;
};

// Appends the value of a stepped statement's column as an SQL literal that reads back as the
// same storage class and value: null, an integer, a real in 17 digits (with ".0" when
// integral, ±1e999 for infinities, tiny magnitudes scaled so the engine reads them exactly),
// a text on one line (quoted runs, NUL, CR and LF as char() calls, a text that is not UTF-8 as
// the cast of its bytes to text) or an x'' blob.
void AppendSQLLiteral(QByteArray& Out, sqlite3_stmt* Stmt, int Column);
// The same literal rules for a double alone.
void AppendRealLiteral(QByteArray& Out, double Value);
