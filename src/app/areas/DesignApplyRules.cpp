/*
 * Decides what applying a table design must do and supplies the guards and checks that carry it
 * out. CompareTableDesign fills a fresh design module from the live table and compares it with the
 * edited design in three parts (structure, indexes, triggers), and PlanTableApply turns the
 * modified flags and those differences into steps. The refusal checks, row counts and messages
 * give the caller what it needs before and after a rebuild. TForeignKeysOff and TApplySavepoint
 * are scoped guards: the first turns foreign-key enforcement off if it was on and turns it back on
 * when it ends, and the second undoes everything done under it when destroyed, unless Release ran
 * first.
 */
#include "app/areas/DesignApplyRules.h"

#include "designers/UDMKestrane.h"
#include "designers/UDesignFill.h"
#include "designers/UTableRebuild.h"
#include "quenta/core/QNRecordSet.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"

namespace {

bool IsTemp(const QString& schema) {
    return schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0;
}

// Temp's master is addressed as temp.sqlite_master; any other schema name goes through
// QuoteRawIdentifier before .sqlite_master.
QString MasterOf(const QString& schema) {
    return IsTemp(schema) ? QStringLiteral("temp.sqlite_master")
                          : QuoteRawIdentifier(schema) + QStringLiteral(".sqlite_master");
}

bool ForeignKeysOn(TQNSQLiteDatabase& database) {
    // Any answer but "1", an empty one included, counts as off.
    return SchemaValue(database, QStringLiteral("pragma foreign_keys")) == QLatin1String("1");
}

// The rows of a design query, as text.
QStringList DesignRows(TdmKestrane& dm, const QString& sql) {
    QStringList rows;
    const IRecordSetPtr rs = dm.memDB->GetRecordSet(sql);
    // The column count is read once from the names, and every row is read up to it.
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
    QStringList rows;
    rows << DesignRows(dm, QStringLiteral("select * from Fields order by Position, rowid"));
    for (const char* table : {"UniqueConstraints", "CheckConstraints", "ForeignKeys"})
        rows << QString()
             << DesignRows(dm, QStringLiteral("select * from ") + QLatin1String(table) +
                                   QStringLiteral(" order by rowid"));
    // Only the primary key and the automatic sqlite_ indexes of UNIQUE constraints count as
    // structure; the escape makes the underscore match itself rather than any single character.
    rows << QString()
         << DesignRows(dm, QStringLiteral("select i.*, f.* from Indexes i left join IndexFields f "
                                          "on f.IndexName = i.Name where i.Type = 'Primary' or "
                                          "i.Name like 'sqlite\\_%' escape '\\' order by "
                                          "i.rowid, f.rowid"));
    return rows;
}

// Every index is listed here, so a primary-key change shows in both Structure and Indexes.
QStringList IndexRows(TdmKestrane& dm) {
    return DesignRows(dm, QStringLiteral("select i.*, f.* from Indexes i left join IndexFields f "
                                         "on f.IndexName = i.Name order by i.rowid, f.rowid"));
}

QStringList TriggerRows(TdmKestrane& dm) {
    return DesignRows(dm, QStringLiteral("select * from TableTriggers order by rowid"));
}

} // namespace

// The fresh module is filled from the live table with FillTableDesign, and each part is compared
// as an ordered list of row strings, so a reordering also counts as a change.
TTableDesignChanges CompareTableDesign(TdmKestrane& dm, TBaseTableInfo& table,
                                       TQNSQLiteDatabase& database) {
    TdmKestrane fresh;
    fresh.Initialize();
    FillTableDesign(fresh, table, database);
    TTableDesignChanges changes;
    changes.Structure = StructureRows(dm) != StructureRows(fresh);
    changes.Indexes = IndexRows(dm) != IndexRows(fresh);
    changes.Triggers = TriggerRows(dm) != TriggerRows(fresh);
    return changes;
}

QList<TTableApplyStep> PlanTableApply(const TTableDesignFlags& flags, bool creating,
                                      const TTableDesignChanges& changes) {
    if (!flags.TableDesignModified)
        return {};
    // A new table has nothing to rebuild: it is made with its indexes and triggers.
    if (creating)
        return {TTableApplyStep::CreateTable};
    if (flags.FieldsModified && changes.Structure)
        return {TTableApplyStep::RecreateTable};
    // Columns flagged but as they are: their indexes and triggers may still have changed.
    QList<TTableApplyStep> steps;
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

// Every table of the schema's master is joined with its foreign-key list and kept when a key names
// the table, ignoring case. A table with several such keys is listed once, and a table that refers
// to itself is listed too. The result follows the master's rowid order.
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

// The refusal applies only when all three hold. Enforcement that is off, a change that is not a
// rebuild, or a table that no other table refers to lets the apply go on.
bool MustRefuseForeignKeys(bool enforced, bool rebuild, bool referenced) {
    return enforced && rebuild && referenced;
}

// Only indexes made by CREATE INDEX (origin 'c') are checked. The first that is partial, or that
// has an expression column (cid -2 in index_xinfo), gives the message; an empty string means none
// blocks the rebuild of indexes.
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

// Text that is not a number gives 0 through toLongLong.
qint64 CountRows(TQNSQLiteDatabase& database, const TObjectName& object) {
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

// Only trailing whitespace is cut: "a, b \n" becomes "a, b", and leading spaces stay.
QString VirtualTableArguments(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// --- foreign keys ---

TForeignKeysOff::TForeignKeysOff(TQNSQLiteDatabase& database) : FDatabase(database) {
    FWasOn = ForeignKeysOn(database);
    if (FWasOn)
        database.Execute(QStringLiteral("pragma foreign_keys = OFF"));
    // SQLite ignores a change of foreign_keys inside an open transaction, so FStillOn records
    // whether enforcement really went off.
    FStillOn = ForeignKeysOn(database);
}

TForeignKeysOff::~TForeignKeysOff() {
    // A destructor may run while an exception unwinds, so any error of the restore is swallowed
    // here.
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
    return QStringLiteral("kestrane_apply_design_transaction");
}

TApplySavepoint::TApplySavepoint(TQNSQLiteDatabase& database)
    : FDatabase(database), FWasInTransaction(database.GetInTransaction()) {
    database.Execute(QStringLiteral("savepoint ") + Name());
}

TApplySavepoint::~TApplySavepoint() {
    Undo();
}

void TApplySavepoint::Release() {
    FDatabase.Execute(QStringLiteral("release savepoint ") + Name());
    // FDone is set only after the release succeeds, so a release that throws still leaves the
    // destructor to undo.
    FDone = true;
}

void TApplySavepoint::Undo() noexcept {
    if (FDone)
        return;
    FDone = true;
    try {
        // If no transaction remains, there is nothing to undo. If the apply opened the
        // transaction, a full rollback ends it.
        if (!FDatabase.GetInTransaction())
            return;
        if (!FWasInTransaction) {
            FDatabase.Execute(QStringLiteral("rollback"));
            return;
        }
        // The user's transaction goes on as it was before the apply, without our savepoint.
        FDatabase.Execute(QStringLiteral("rollback to savepoint ") + Name());
        FDatabase.Execute(QStringLiteral("release savepoint ") + Name());
    } catch (...) {
    }
}
