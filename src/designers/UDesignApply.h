#pragma once

// Applying a design to the live database, apart from the window: which operations the
// design's change flags ask for, the savepoint around them, the foreign-key switch and the
// checks that keep a rebuild from losing rows or breaking other tables' keys; and the table
// apply itself as one operation the window calls.

#include "designers/UDMKestrane.h"
#include "quenta/sql/QNQuoteTools.h"

#include <QList>
#include <QString>

#include <memory>

class TBaseTableInfo;
class TQNSQLiteDatabase;

// The data module's change flags of the table design.
struct TTableDesignFlags {
    bool TableDesignModified = false;
    bool FieldsModified = false;
    bool IndexesModified = false;
    bool TableTriggersModified = false;
};

// Which parts of the table design differ from the table as it is: its structure (columns,
// keys and constraints, what CREATE TABLE holds), its indexes, its triggers.
struct TTableDesignChanges {
    bool Structure = true;
    bool Indexes = true;
    bool Triggers = true;
};

// The design the data module holds compared with the table's design read afresh, into a data
// module of its own, with the design's column renames made in it as the editor makes them: what
// differs besides the renames.
// asRead: a data module of its own the table's design is read into (its design tables are
// overwritten; it may be kept for the next comparison).
TTableDesignChanges CompareTableDesign(TdmKestrane& dm, TdmKestrane& asRead, TBaseTableInfo& table,
                                       TQNSQLiteDatabase& database,
                                       const QList<TColumnRename>& renames = {});

enum class TTableApplyStep {
    RenameColumns,
    CreateTable,
    RecreateTable,
    RecreateIndexes,
    RecreateTriggers
};

// The operations an apply runs, in order: none unless the design is modified; a new table is
// created whole; renamed columns are renamed by the engine first, which carries the names into
// every index, trigger and view; what else of the columns changed rebuilds the table (with its
// indexes and triggers); otherwise only the changed indexes and triggers are made again. A part
// the flags name but whose design equals the table's is left alone: a table whose columns are
// unchanged is never rebuilt.
QList<TTableApplyStep> PlanTableApply(const TTableDesignFlags& flags, bool creating,
                                      const TTableDesignChanges& changes = {},
                                      bool renames = false);

// The message shown when a rebuild is refused because other tables' keys refer to the table
// while the engine still enforces them.
QString ForeignKeyRefusalMessage();

// The tables whose foreign keys refer to the table (resolved: its database is given), the
// table itself included when it refers to itself.
QList<TObjectName> ReferencingTables(TQNSQLiteDatabase& database, const TObjectName& table);

// Whether a rebuild must be refused: enforcement of foreign keys could not be switched off
// (inside an open transaction the setting does not change) and some table refers to the one
// rebuilt. Renaming and dropping a parent under enforcement rewrites its children's keys to
// the work table or deletes their rows, empty children included.
bool MustRefuseForeignKeys(bool enforced, bool rebuild, bool referenced);

// Whether the table's columns and constraints may be changed now, by the apply's own rule:
// enforcement is switched off for a rebuild, which is refused only while tables refer to the
// table (referenced, as ReferencingTables finds them) and the setting cannot change, inside an
// open transaction. Runs SQL only then, and never while a batch runs on the connection.
bool CanRestructure(TQNSQLiteDatabase& database, bool referenced);

// Why the table's indexes cannot be made again from the design: it has a partial index or an
// index on expressions, which the design does not hold and dropping would lose. Empty when
// they can.
QString IndexRecreateRefusal(TQNSQLiteDatabase& database, const TObjectName& table);

// The rows of a table or virtual table (resolved), counted over its quoted name.
qint64 CountRows(TQNSQLiteDatabase& database, const TObjectName& object);

// The warning shown when a rebuilt table holds another number of rows than before.
QString LostRowsQuestion(qint64 before, qint64 after);

// The error that undoes an apply whose lost rows the user did not accept.
QString RolledBackMessage();

// Virtual-table arguments as the statement takes them: the text as typed (tokens, spacing and
// multi-line strings unchanged), without the blanks and line breaks that end it.
QString VirtualTableArguments(const QString& text);

// Foreign-key enforcement off for the scope of a table apply, set back to what it was at the
// end in every case. The setting is the connection's; inside an open transaction the engine
// ignores it, so the value is read back rather than assumed.
class TForeignKeysOff {
public:
    explicit TForeignKeysOff(TQNSQLiteDatabase& database);
    ~TForeignKeysOff();
    TForeignKeysOff(const TForeignKeysOff&) = delete;
    TForeignKeysOff& operator=(const TForeignKeysOff&) = delete;

    // Enforcement was on when the apply began.
    bool WasOn() const { return FWasOn; }
    // Enforcement is still on after switching it off.
    bool StillOn() const { return FStillOn; }
    // Sets the value read at the start again and reads it back; true when it took.
    bool Restore();

private:
    TQNSQLiteDatabase& FDatabase;
    bool FWasOn = false;
    bool FStillOn = false;
    bool FRestored = false;
};

// The savepoint around an apply. It remembers whether a transaction was open; Release ends it
// (a failed release, such as a busy commit, raises and leaves it to Undo). Undo, and the end
// of the scope without a release, roll back: to the savepoint when a transaction was open
// before (that transaction stays open), else the whole transaction, and only while the
// connection reports one (an error that ended it is not followed by a second rollback).
class TApplySavepoint {
public:
    static QString Name();

    explicit TApplySavepoint(TQNSQLiteDatabase& database);
    ~TApplySavepoint();
    TApplySavepoint(const TApplySavepoint&) = delete;
    TApplySavepoint& operator=(const TApplySavepoint&) = delete;

    bool WasInTransaction() const { return FWasInTransaction; }
    void Release();
    void Undo() noexcept;

private:
    TQNSQLiteDatabase& FDatabase;
    bool FWasInTransaction;
    bool FDone = false;
};

// The table design the page holds, as the apply takes it; its rows are the data module's.
struct TTableDesign {
    // The name as the page's name box holds it (may carry a database part).
    QString TableName;
    bool Temporary = false;
    // A new table, not yet in the database.
    bool Creating = false;
    TTableDesignFlags Flags;
};

// What a table apply asks of the window while it works.
class ITableApplyHost {
public:
    virtual ~ITableApplyHost() = default;
    // The status text of the step about to run.
    virtual void Status(const QString& text) = 0;
    // Whether to keep a rebuild that left another number of rows than before.
    virtual bool KeepRowCounts(qint64 before, qint64 after) = 0;
    // Whether the user asked to stop; looked at before the first change.
    virtual bool StopRequested() = 0;
};

// Where a design's object lands: the database its typed name gives, temp for a temporary one,
// else the database of the object it replaces (current), else main.
TObjectName TargetTableName(const QString& typed, bool temporary, const TObjectName& current);

// The error of an apply stopped before it changed anything.
QString ApplyStoppedMessage();

// The table apply: the design held in the data module's design tables, made the table's
// structure, indexes and triggers inside one savepoint, with foreign-key enforcement off and
// back and the row counts compared after a rebuild. Runs on the connection's own thread.
class TTableDesignApply {
public:
    TTableDesignApply();
    ~TTableDesignApply();
    TTableDesignApply(const TTableDesignApply&) = delete;
    TTableDesignApply& operator=(const TTableDesignApply&) = delete;

    // Makes what the first comparison needs, so that the first apply does not wait for it.
    void Prepare();

    struct TOutcome {
        // The changes were made and their savepoint released.
        bool Applied = false;
        // Why nothing was changed, for the user (empty when applied or nothing to do).
        QString Refusal;
        // The design tables hold the table as the file now has it: the engine's column rename
        // alone changed it, and the design's texts took the engine's renamed ones. A refresh
        // need not read them again.
        bool DesignCurrent = false;
    };
    // Applies design to current (the table as it exists, resolved; empty when creating), read
    // into the schema model as table (null when creating). A failure raises after undoing
    // what the apply did; the design's change flags stay as they were in every case.
    TOutcome Apply(TdmKestrane& dm, TQNSQLiteDatabase& database, const TTableDesign& design,
                   const TObjectName& current, TBaseTableInfo* table, ITableApplyHost& host);

private:
    // The table's design as read, for the comparison; made at the first one and kept.
    std::unique_ptr<TdmKestrane> FAsRead;
};
