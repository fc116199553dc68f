/*
 * Compares a table design with the table the database holds and applies only the parts that
 * differ. Apply drops the renames when the schema already fails to compile, then fills a second
 * design from the live table. It carries the renames into that copy and compares the two row by
 * row. PlanTableApply turns the flags and the differences into ordered steps. Foreign key and
 * index checks may refuse before anything changes. The steps then run with foreign keys switched
 * off and inside a savepoint, which the code releases on success and rolls back on any exception.
 */
#include "designers/UDesignApply.h"

#include "designers/UDMKestrane.h"
#include "designers/UDesignChecks.h"
#include "designers/UDesignFill.h"
#include "designers/UTableRebuild.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNRecordSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

namespace {

// The comparison ignores case, so "TEMP" and "Temp" also count as the temp database.
bool IsTemp(const QString& schema) {
    return schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0;
}

// The temp catalogue is named without quoting; any other schema name goes through
// QuoteRawIdentifier before the catalogue name is appended.
QString MasterOf(const QString& schema) {
    return IsTemp(schema) ? QStringLiteral("temp.sqlite_master")
                          : QuoteRawIdentifier(schema) + QStringLiteral(".sqlite_master");
}

bool ForeignKeysOn(TQNSQLiteDatabase& database) {
    return SchemaValue(database, QStringLiteral("pragma foreign_keys")) == QLatin1String("1");
}

// The rows of a design query, as text.
QStringList DesignRows(TdmKestrane& dm, const QString& sql) {
    // Each row is one string whose values are joined by a NUL character, so two designs compare as
    // two plain string lists. "ab","c" and "a","bc" stay different unless a value itself holds a
    // NUL.
    QStringList rows;
    const IRecordSetPtr rs = dm.memDB->GetRecordSet(sql);
    const int columns = int(rs->GetNames().size());
    for (int i = 0; i < rs->GetRecordCount(); ++i) {
        QStringList values;
        for (int c = 0; c < columns; ++c)
            values << rs->GetValue(i, c);
        rows << values.join(QChar(0));
    }
    return rows;
}

// What of the design goes into CREATE TABLE: columns, constraints, keys, the primary key and
// the indexes of UNIQUE column constraints.
QStringList StructureRows(TdmKestrane& dm) {
    // The empty strings between sections keep the sections apart, so a row that moves from one
    // table to the next still changes the list.
    QStringList rows;
    // The not-null flag as a truth: the fill writes -1, the column dialog 1.
    rows << DesignRows(dm, QStringLiteral("select Name, DeclaredType, Type, Size, Precision, "
                                          "coalesce(\"Not Null\", 0) <> 0, \"Not Null On "
                                          "Conflict\", DefaultValue, \"Collate\", Position, "
                                          "OldPosition from Fields order by Position, rowid"));
    // Every column of these tables takes part, in rowid order, so a reordered constraint also
    // counts as a change.
    for (const char* table : {"UniqueConstraints", "CheckConstraints", "ForeignKeys"})
        rows << QString()
             << DesignRows(dm, QStringLiteral("select * from ") + QLatin1String(table) +
                                   QStringLiteral(" order by rowid"));
    // Primary key rows and the sqlite_ indexes belong to the structure; the escape makes the
    // underscore literal rather than a wildcard. A left join keeps an index even when it has no
    // field rows.
    rows << QString()
         << DesignRows(dm, QStringLiteral("select i.*, f.* from Indexes i left join IndexFields f "
                                          "on f.IndexName = i.Name where i.Type = 'Primary' or "
                                          "i.Name like 'sqlite\\_%' escape '\\' order by "
                                          "i.rowid, f.rowid"));
    return rows;
}

// Every index with its fields, including those already counted in the structure.
QStringList IndexRows(TdmKestrane& dm) {
    return DesignRows(dm, QStringLiteral("select i.*, f.* from Indexes i left join IndexFields f "
                                         "on f.IndexName = i.Name order by i.rowid, f.rowid"));
}

QStringList TriggerRows(TdmKestrane& dm) {
    return DesignRows(dm, QStringLiteral("select * from TableTriggers order by rowid"));
}

} // namespace

// Fills fresh from the live table and replays the renames on it, so fresh uses the design's column
// names. The three parts are then compared separately; a part differs on any changed value or
// order.
TTableDesignChanges CompareTableDesign(TdmKestrane& dm, TdmKestrane& fresh, TBaseTableInfo& table,
                                       TQNSQLiteDatabase& database,
                                       const QList<TColumnRename>& renames) {
    FillTableDesign(fresh, table, database);
    // Names that renames swap pass through free names, so that they do not meet.
    bool swapped = false;
    // Example: renames a→b and b→a give swapped, because a's new name is b's old name. The steps
    // become a→"kestrane rename 0", b→"kestrane rename 1", then "kestrane rename 0"→b and
    // "kestrane rename 1"→a. Direct steps would make two columns named b. A chain such as a→b, b→c
    // also goes through the temporary names.
    for (const TColumnRename& a : renames)
        for (const TColumnRename& b : renames)
            swapped = swapped || (&a != &b && SameSQLiteName(a.NewName, b.OldName));
    QList<QPair<QString, QString>> steps;
    for (int i = 0; i < renames.size(); ++i) {
        const QString through = QStringLiteral("kestrane rename %1").arg(i);
        steps.append({renames[i].OldName, swapped ? through : renames[i].NewName});
    }
    for (int i = 0; swapped && i < renames.size(); ++i)
        steps.append({QStringLiteral("kestrane rename %1").arg(i), renames[i].NewName});
    for (const auto& [from, to] : steps) {
        TQNTable* fields = fresh.tblFields;
        // Matches names exactly, case included. Only the first matching row is renamed, because of
        // the break.
        for (fields->First(); !fields->Eof(); fields->Next())
            if (fields->FieldByName(QStringLiteral("Name"))->AsString() == from) {
                fields->Edit();
                fields->FieldByName(QStringLiteral("Name"))->SetAsString(to);
                fields->Post();
                break;
            }
        // The references are renamed on each step, including the temporary names, so the keys and
        // indexes of fresh follow the column.
        fresh.RenameColumnReferences(from, to, table.TableName());
    }
    TTableDesignChanges changes;
    changes.Structure = StructureRows(dm) != StructureRows(fresh);
    changes.Indexes = IndexRows(dm) != IndexRows(fresh);
    changes.Triggers = TriggerRows(dm) != TriggerRows(fresh);
    return changes;
}

// Example: fields modified with renames, and the structure differs, gives RenameColumns then
// RecreateTable. No index or trigger step follows. With the structure equal and indexes and
// triggers equal, the result is RenameColumns alone. When the design is not modified, the result
// is empty.
QList<TTableApplyStep> PlanTableApply(const TTableDesignFlags& flags, bool creating,
                                      const TTableDesignChanges& changes, bool renames) {
    if (!flags.TableDesignModified)
        return {};
    // A new table has nothing to rebuild: it is made with its indexes and triggers.
    if (creating)
        return {TTableApplyStep::CreateTable};
    QList<TTableApplyStep> steps;
    if (flags.FieldsModified && renames)
        steps << TTableApplyStep::RenameColumns;
    if (flags.FieldsModified && changes.Structure)
        return steps << TTableApplyStep::RecreateTable;
    // Columns flagged but as they are: their indexes and triggers may still have changed.
    if ((flags.IndexesModified || flags.FieldsModified) && changes.Indexes)
        steps << TTableApplyStep::RecreateIndexes;
    if ((flags.TableTriggersModified || flags.FieldsModified) && changes.Triggers)
        steps << TTableApplyStep::RecreateTriggers;
    return steps;
}

QString ForeignKeyRefusalMessage() {
    return QStringLiteral("The current table has foreign key references and cannot be "
                          "restructured while a transaction is in progress.");
}

QList<TObjectName> ReferencingTables(TQNSQLiteDatabase& database, const TObjectName& table) {
    QList<TObjectName> tables;
    // Keys refer to tables of their own database only.
    for (const QStringList& row :
         SchemaRows(database,
                    QStringLiteral("select distinct m.name from ") + MasterOf(table.Database) +
                        QStringLiteral(" m, pragma_foreign_key_list(m.name, ?1) f where m.type = "
                                       "'table' and f.\"table\" = ?2 collate nocase order by "
                                       "m.rowid"),
                    {IsTemp(table.Database) ? QStringLiteral("temp") : table.Database, table.Name}))
        tables << TObjectName(table.Database, row.value(0));
    return tables;
}

// Refuses only when all three hold.
bool MustRefuseForeignKeys(bool enforced, bool rebuild, bool referenced) {
    return enforced && rebuild && referenced;
}

bool CanRestructure(TQNSQLiteDatabase& database, bool referenced) {
    if (!referenced || !database.GetInTransaction())
        return true;
    return !MustRefuseForeignKeys(ForeignKeysOn(database), true, referenced);
}

// Looks only at indexes made by CREATE INDEX (origin 'c'). The first partial index, or the first
// index with an expression column (cid -2), yields the message. An empty result means every index
// can be made again. ?1 is the schema and ?2 the name.
QString IndexRecreateRefusal(TQNSQLiteDatabase& database, const TObjectName& table) {
    for (const QStringList& index :
         SchemaRows(database,
                    QStringLiteral("select name, partial from pragma_index_list(?2, ?1) where "
                                   "origin = 'c'"),
                    {table.Database, table.Name})) {
        QString why;
        if (index.value(1) == QLatin1String("1"))
            why = QStringLiteral("is a partial index");
        else if (SchemaValue(database,
                             QStringLiteral("select count(*) from pragma_index_xinfo(?2, ?1) "
                                            "where cid = -2"),
                             {table.Database, index.value(0)}) != QLatin1String("0"))
            why = QStringLiteral("indexes expressions");
        if (!why.isEmpty())
            return QStringLiteral("The indexes of the table %1 cannot be made again from the "
                                  "design: its index %2 %3. Only its triggers can be changed.")
                .arg(table.Text(), QuoteRawIdentifier(index.value(0)), why);
    }
    return {};
}

qint64 CountRows(TQNSQLiteDatabase& database, const TObjectName& object) {
    // The engine counts a table's pages in one step, without a progress call.
    const TQNSQLiteDatabase::TLongRead longRead(database);
    return SchemaValue(database, QStringLiteral("select count(*) from ") + object.Quoted())
        .toLongLong();
}

QString LostRowsQuestion(qint64 before, qint64 after) {
    return QStringLiteral("Could not copy all the data to the new table: \n\nNumber of records "
                          "before: ") +
           QString::number(before) + QStringLiteral("\nNumber of records after: ") +
           QString::number(after) + QStringLiteral("\n\nAccept the changes?");
}

QString RolledBackMessage() {
    return QStringLiteral("The changes will be rolled back.");
}

// Only trailing whitespace goes; for example "a, b \n" becomes "a, b", and leading spaces stay.
QString VirtualTableArguments(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// --- foreign keys ---

TForeignKeysOff::TForeignKeysOff(TQNSQLiteDatabase& database) : FDatabase(database) {
    // The earlier state is kept so Restore switches enforcement back on only when it was on.
    FWasOn = ForeignKeysOn(database);
    if (FWasOn)
        database.Execute(QStringLiteral("pragma foreign_keys = OFF"));
    FStillOn = ForeignKeysOn(database);
}

// Exceptions are swallowed so a failed restore during unwinding cannot end the program.
TForeignKeysOff::~TForeignKeysOff() {
    try {
        Restore();
    } catch (...) {
    }
}

bool TForeignKeysOff::Restore() {
    if (!FRestored && FWasOn) {
        FDatabase.Execute(QStringLiteral("pragma foreign_keys = ON"));
        FRestored = ForeignKeysOn(FDatabase);
        return FRestored;
    }
    FRestored = true;
    return ForeignKeysOn(FDatabase) == FWasOn;
}

// --- the savepoint ---

QString TApplySavepoint::Name() {
    // The same name serves the savepoint, its release and its rollback.
    return QStringLiteral("kestrane_apply_design_transaction");
}

// The transaction state is read before the savepoint opens, since a savepoint outside a
// transaction starts one.
TApplySavepoint::TApplySavepoint(TQNSQLiteDatabase& database)
    : FDatabase(database), FWasInTransaction(database.GetInTransaction()) {
    database.Execute(QStringLiteral("savepoint ") + Name());
}

TApplySavepoint::~TApplySavepoint() {
    // Rolls back whatever was not released, for example when an exception leaves Apply.
    Undo();
}

void TApplySavepoint::Release() {
    FDatabase.Execute(QStringLiteral("release savepoint ") + Name());
    // FDone is set only after the release succeeds, so a failed release still leaves the rollback
    // to Undo.
    FDone = true;
}

void TApplySavepoint::Undo() noexcept {
    if (FDone)
        return;
    FDone = true;
    try {
        // When the engine has already ended the transaction there is nothing left to undo.
        if (!FDatabase.GetInTransaction())
            return;
        // The apply opened the transaction itself, so a full rollback ends it.
        if (!FWasInTransaction) {
            FDatabase.Execute(QStringLiteral("rollback"));
            return;
        }
        // The user's transaction goes on as it was before the apply, without our savepoint.
        FDatabase.Execute(QStringLiteral("rollback to savepoint ") + Name());
        // Rolling back to a savepoint keeps it open, hence the release after it.
        FDatabase.Execute(QStringLiteral("release savepoint ") + Name());
    } catch (...) {
    }
}

// --- the table apply ---

TObjectName TargetTableName(const QString& typed, bool temporary, const TObjectName& current) {
    // Example: "t", not temporary, in the current database aux gives aux.t. "x.t" when temporary
    // gives temp.t. "t" with no current database gives main.t.
    TObjectName name = TObjectName::FromText(typed);
    if (temporary)
        name.Database = QStringLiteral("temp");
    else if (name.Database.isEmpty())
        name.Database = current.Database.isEmpty() ? QStringLiteral("main") : current.Database;
    return name;
}

QString ApplyStoppedMessage() {
    return QStringLiteral("Applying the design was stopped.");
}

TTableDesignApply::TTableDesignApply() = default;

TTableDesignApply::~TTableDesignApply() = default;

// The read design is built once and reused by later applies; a failed comparison resets it so the
// next call builds a new one.
void TTableDesignApply::Prepare() {
    if (FAsRead)
        return;
    FAsRead = std::make_unique<TdmKestrane>();
    FAsRead->Initialize();
    // Nothing shows these rows: an index's columns need not follow its row.
    FAsRead->tblIndexFields->SetMasterSource(nullptr);
}

TTableDesignApply::TOutcome TTableDesignApply::Apply(TdmKestrane& dm, TQNSQLiteDatabase& database,
                                                     const TTableDesign& design,
                                                     const TObjectName& current,
                                                     TBaseTableInfo* table, ITableApplyHost& host) {
    TOutcome outcome;
    // Renamed columns are renamed by the engine, before anything else changes. Its rename reads
    // every view and trigger of the database and refuses when one does not compile already: a
    // rebuild then carries the names, as it would without it.
    QList<TColumnRename> renames;
    if (!design.Creating && !current.IsEmpty()) {
        renames = dm.DesignRenames();
        if (!renames.isEmpty() && !SchemaCompileError(database, current.Database).isEmpty())
            renames.clear();
    }
    // Parts flagged but equal to the table as it is (renames made) are left alone.
    TTableDesignChanges changes;
    // If reading or comparing fails, every part counts as unchanged, so the plan holds at most the
    // rename step.
    if (!design.Creating && table) {
        try {
            Prepare();
            changes = CompareTableDesign(dm, *FAsRead, *table, database, renames);
        } catch (...) {
            FAsRead.reset();
            changes = TTableDesignChanges();
        }
    }
    // Stop pressed while the design was read: nothing has changed yet.
    if (host.StopRequested())
        throw Exception(ApplyStoppedMessage());
    const QList<TTableApplyStep> steps =
        PlanTableApply(design.Flags, design.Creating, changes, !renames.isEmpty());
    TForeignKeysOff foreignKeys(database);
    // A refusal returns with Applied false and the database untouched.
    if (!design.Creating && steps.contains(TTableApplyStep::RecreateTable) && !current.IsEmpty() &&
        MustRefuseForeignKeys(foreignKeys.StillOn(), true,
                              !ReferencingTables(database, current).isEmpty())) {
        outcome.Refusal = ForeignKeyRefusalMessage();
        return outcome;
    }
    dm.CheckTableConsistency(design.TableName);
    // Only the triggers of a table the design cannot fully hold may change, and its indexes
    // when none of them is beyond the design.
    if (steps.contains(TTableApplyStep::RecreateIndexes) && !current.IsEmpty()) {
        const QString refusal = IndexRecreateRefusal(database, current);
        if (!refusal.isEmpty())
            throw ERebuildRefused(refusal);
    }
    host.Status(QStringLiteral("Begin transaction"));
    TApplySavepoint savepoint(database);
    try {
        for (TTableApplyStep step : steps) {
            switch (step) {
            case TTableApplyStep::RenameColumns:
                host.Status(QStringLiteral("Renaming columns"));
                dm.RenameColumns(design.TableName);
                break;
            case TTableApplyStep::CreateTable:
                host.Status(QStringLiteral("Creating table"));
                dm.CreateTable(design.TableName, design.Temporary);
                break;
            case TTableApplyStep::RecreateTable: {
                host.Status(QStringLiteral("Recreating table"));
                // Counted once the rebuild is known to be possible at all.
                dm.CheckRebuild();
                const qint64 before = CountRows(database, current);
                dm.RecreateTable(design.TableName, design.Temporary);
                const TObjectName rebuilt = ResolveSchemaObject(
                    database, TargetTableName(design.TableName, design.Temporary, current));
                // A rebuilt table that cannot be found counts as empty. Example: 120 rows before
                // and 118 after asks the host; a no throws and rolls back.
                const qint64 after = rebuilt.IsEmpty() ? 0 : CountRows(database, rebuilt);
                if (before != after && !host.KeepRowCounts(before, after))
                    throw Exception(RolledBackMessage());
                break;
            }
            case TTableApplyStep::RecreateIndexes:
                host.Status(QStringLiteral("Recreating indexes"));
                dm.RecreateIndexes(design.TableName);
                break;
            case TTableApplyStep::RecreateTriggers:
                host.Status(QStringLiteral("Recreating triggers"));
                dm.RecreateTriggers(design.TableName);
                break;
            }
        }
        host.Status(QStringLiteral("Commit transaction"));
        savepoint.Release();
    } catch (...) {
        host.Status(QStringLiteral("Rollback transaction"));
        // Undo runs before rethrowing, so the caller sees the database as it was before the apply.
        savepoint.Undo();
        throw;
    }
    // Enforcement comes back before the caller reads the schema again.
    foreignKeys.Restore();
    outcome.Applied = true;
    // True only when the rename alone was applied.
    outcome.DesignCurrent = steps == QList<TTableApplyStep>{TTableApplyStep::RenameColumns};
    return outcome;
}
