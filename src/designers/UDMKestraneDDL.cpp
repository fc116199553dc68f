// The data module's operations that turn the design into SQL: create, rebuild, re-create
// indexes or triggers, check the design's column references and carry a column rename.

#include "designers/UDMKestrane.h"
#include "designers/UTableRebuild.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNObjectDefs.h"
#include "quenta/core/QNQuery.h"
#include "quenta/core/QNRecordSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"
#include "workbench/UGlobalData.h"
#include "workbench/UTools.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

const QString Primary = QStringLiteral("Primary");
const QString Unique = QStringLiteral("Unique");
const QString CRLF = QStringLiteral("\r\n");

// Controls off for the scope.
struct TControlsOff {
    explicit TControlsOff(TDataSet* dataSet) : DataSet(dataSet) { DataSet->DisableControls(); }
    ~TControlsOff() { DataSet->EnableControls(); }
    TDataSet* DataSet;
};

TQNSQLiteDatabase& Connection() {
    auto* database = HasGlobalData()
                         ? dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase())
                         : nullptr;
    if (database == nullptr || !database->Connected())
        throw ERebuildRefused(QStringLiteral("No SQLite database is open."));
    return *database;
}

// The engine makes and owns every object whose name begins with "sqlite_".
bool EngineName(const QString& name) {
    return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive);
}

bool IsTemp(const QString& schema) {
    return schema.compare(QLatin1String("temp"), Qt::CaseInsensitive) == 0;
}

// The current schema item (a table or view) as it exists, with its database.
TObjectName CurrentObject(TQNSQLiteDatabase& database) {
    const QString text = HasGlobalData() ? GlobalData().CurrentItemName() : QString();
    TObjectName name = ResolveSchemaObject(database, TObjectName::FromText(text));
    if (name.IsEmpty()) // a raw name that reads as qualified ("a.b")
        name = ResolveSchemaObject(database, TObjectName(text));
    if (name.IsEmpty())
        throw ERebuildRefused(
            text.isEmpty() ? QStringLiteral("No table or view is selected.")
                           : QStringLiteral("The table or view %1 does not exist.").arg(text));
    return name;
}

// The design's name as typed, with the database it lands in: the one it names, else temp
// for a temporary table, else the database of the object it replaces (else main).
TObjectName TargetName(const QString& typed, bool isTemporary, const QString& ownSchema) {
    TObjectName name = TObjectName::FromText(typed);
    if (isTemporary)
        name.Database = QStringLiteral("temp");
    else if (name.Database.isEmpty())
        name.Database = ownSchema.isEmpty() ? QStringLiteral("main") : ownSchema;
    return name;
}

// A savepoint of the operation's own: a rebuild outside a user transaction is one transaction,
// inside one it is undone alone. legacy_alter_table keeps the rename of the old table from
// rewriting views, other tables' triggers and child keys to the work table; a column rename
// runs with it off, so that it reaches all of them.
class TRebuildScope {
public:
    explicit TRebuildScope(TQNSQLiteDatabase& database, bool legacyAlter = true)
        : FDatabase(database) {
        FLegacy = SchemaValue(database, QStringLiteral("pragma legacy_alter_table")) ==
                  QLatin1String("1");
        FLegacyNow = FLegacy;
        FOutermost = !database.GetInTransaction();
        database.Execute(QStringLiteral("savepoint kestrane_rebuild"));
        SetLegacy(legacyAlter);
    }
    ~TRebuildScope() {
        if (FDone)
            return;
        try {
            RestoreLegacy();
            // The transaction this savepoint began is rolled back whole: released, even an
            // undone one would write the file's header again.
            if (FOutermost) {
                FDatabase.Execute(QStringLiteral("rollback"));
                return;
            }
            FDatabase.Execute(QStringLiteral("rollback to kestrane_rebuild"));
            FDatabase.Execute(QStringLiteral("release kestrane_rebuild"));
        } catch (...) {
        }
    }
    void RestoreLegacy() { SetLegacy(FLegacy); }
    void Commit() {
        RestoreLegacy();
        FDatabase.Execute(QStringLiteral("release kestrane_rebuild"));
        FDone = true;
    }

private:
    // The setting is written only when it is to change: a write that leaves it as it was
    // would still count as a change of the database's properties.
    void SetLegacy(bool on) {
        if (on == FLegacyNow)
            return;
        FDatabase.Execute(QStringLiteral("pragma legacy_alter_table = ") +
                          (on ? QStringLiteral("ON") : QStringLiteral("OFF")));
        FLegacyNow = on;
    }

    TQNSQLiteDatabase& FDatabase;
    bool FLegacy = false;
    bool FLegacyNow = false;
    bool FOutermost = false;
    bool FDone = false;
};

// The row id's name for a statement: the first of its three names no column took.
QString RowIdName(TQNSQLiteDatabase& database, const TObjectName& table) {
    const QList<QStringList> columns =
        SchemaRows(database, QStringLiteral("select name from pragma_table_info(?2, ?1)"),
                   {table.Database, table.Name});
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        bool taken = false;
        for (const QStringList& column : columns)
            taken = taken ||
                    column.value(0).compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0;
        if (!taken)
            return QLatin1String(candidate);
    }
    return {};
}

// The column that is the table's row id (INTEGER PRIMARY KEY), else empty.
QString RowIdColumn(TQNSQLiteDatabase& database, const TObjectName& table) {
    const QList<QStringList> key = SchemaRows(
        database,
        QStringLiteral("select name, upper(type) from pragma_table_info(?2, ?1) where pk > 0"),
        {table.Database, table.Name});
    if (key.size() != 1 || key[0].value(1) != QLatin1String("INTEGER"))
        return {};
    // "x INTEGER PRIMARY KEY DESC" is no row id: the engine keeps an index for it.
    if (SchemaValue(database,
                    QStringLiteral("select count(*) from pragma_index_list(?2, ?1) where "
                                   "origin = 'pk'"),
                    {table.Database, table.Name}) != QLatin1String("0"))
        return {};
    return key[0].value(0);
}

QStringList ColumnNames(TQNSQLiteDatabase& database, const TObjectName& table) {
    QStringList names;
    for (const QStringList& row :
         SchemaRows(database, QStringLiteral("select name from pragma_table_info(?2, ?1)"),
                    {table.Database, table.Name}))
        names << row.value(0);
    return names;
}

// The rows foreign_key_check reports for the table (a key that finds no unique parent key
// raises the engine's "foreign key mismatch").
int ForeignKeyViolations(TQNSQLiteDatabase& database, const TObjectName& table) {
    return SchemaRows(database, QStringLiteral("pragma ") + QuoteRawIdentifier(table.Database) +
                                    QStringLiteral(".foreign_key_check(") +
                                    QuotedSQLStr(table.Name) + QLatin1Char(')'))
        .size();
}

// The row ids of the table's rows that foreign_key_check reports.
QSet<QString> ViolatingRows(TQNSQLiteDatabase& database, const TObjectName& table) {
    QSet<QString> rows;
    for (const QStringList& row :
         SchemaRows(database, QStringLiteral("pragma ") + QuoteRawIdentifier(table.Database) +
                                  QStringLiteral(".foreign_key_check(") + QuotedSQLStr(table.Name) +
                                  QLatin1Char(')')))
        rows.insert(row.value(1));
    return rows;
}

// The tables of the database whose foreign keys refer to the table.
QList<TObjectName> ChildTables(TQNSQLiteDatabase& database, const TObjectName& table) {
    QList<TObjectName> children;
    const QString master = IsTemp(table.Database) ? QStringLiteral("temp.sqlite_master")
                                                  : QuoteRawIdentifier(table.Database) +
                                                        QStringLiteral(".sqlite_master");
    for (const QStringList& row :
         SchemaRows(database,
                    QStringLiteral("select distinct m.name from ") + master +
                        QStringLiteral(" m, pragma_foreign_key_list(m.name, ?1) f where m.type = "
                                       "'table' and f.\"table\" = ?2 collate nocase"),
                    {table.Database, table.Name}))
        children << TObjectName(table.Database, row.value(0));
    return children;
}

// The AUTOINCREMENT sequence of the table; empty when it has none.
QString Sequence(TQNSQLiteDatabase& database, const TObjectName& table) {
    const QString master =
        IsTemp(table.Database) ? QStringLiteral("temp") : QuoteRawIdentifier(table.Database);
    if (SchemaValue(database,
                    QStringLiteral("select count(*) from ") + master +
                        QStringLiteral(".sqlite_master where name = 'sqlite_sequence'")) ==
        QLatin1String("0"))
        return {};
    return SchemaValue(database,
                       QStringLiteral("select seq from ") + master +
                           QStringLiteral(".sqlite_sequence where name = ?1"),
                       {table.Name});
}

// Gives the table at least the sequence it had, so no id is handed out twice.
void CarrySequence(TQNSQLiteDatabase& database, const TObjectName& table, const QString& seq,
                   bool autoincrement) {
    if (seq.isEmpty() || !autoincrement)
        return;
    const QString master =
        IsTemp(table.Database) ? QStringLiteral("temp") : QuoteRawIdentifier(table.Database);
    if (SchemaValue(database,
                    QStringLiteral("select count(*) from ") + master +
                        QStringLiteral(".sqlite_master where name = 'sqlite_sequence'")) ==
        QLatin1String("0"))
        return; // the new design has no AUTOINCREMENT
    const QString sequence = master + QStringLiteral(".sqlite_sequence");
    const QString name = QuotedSQLStr(table.Name);
    const QString value = QString::number(seq.toLongLong());
    database.Execute(QStringLiteral("update ") + sequence + QStringLiteral(" set seq = max(seq, ") +
                     value + QStringLiteral(") where name = ") + name);
    if (SchemaValue(database,
                    QStringLiteral("select count(*) from ") + sequence +
                        QStringLiteral(" where name = ?1"),
                    {table.Name}) == QLatin1String("0"))
        database.Execute(QStringLiteral("insert into ") + sequence +
                         QStringLiteral("(name, seq) values(") + name + QStringLiteral(", ") +
                         value + QLatin1Char(')'));
}

// Replaces the first item that names the same object as OldName; false when none does.
bool RenameInFields(TDataSet* Table, const QString& FieldName, const QString& OldName,
                    const QString& NewName) {
    TField* field = Table->FieldByName(FieldName);
    QStringList list;
    FieldsToList(field->AsString(), list, QLatin1Char(','));
    // Both are raw names: a column named "[x]" is not x.
    const int index = IndexOfSQLiteName(list, OldName);
    if (index < 0)
        return false;
    list[index] = NewName;
    Table->Edit();
    field->SetAsString(KeyText(list));
    Table->Post();
    return true;
}

// The expression with every name of the column OldName, bare or quoted in any of the ways a
// name is quoted, written as NewName; string literals and function names stay. A double-quoted
// name left behind would turn into a string once no column has it.
QString RenameInExpression(const QString& expression, const QString& OldName,
                           const QString& NewName) {
    TTokenizer tokens;
    tokens.SetText(expression);
    QString result = expression;
    for (int i = tokens.TokenCount() - 1; i >= 0; --i) {
        const TToken* token = tokens.Tokens(i);
        // Names and words are the tokenizer's unknown kind; string literals are literals.
        if (token->TokenType() != ttUnknown)
            continue;
        const QString name = token->IsIdent() ? UnQuoteIdentifier(token->Value()) : token->Value();
        if (!SameSQLiteName(name, OldName))
            continue;
        if (!token->IsIdent() && i + 1 < tokens.TokenCount() &&
            tokens.Tokens(i + 1)->TokenType() == ttOpenParen)
            continue; // a function of the same name
        result.replace(token->StartPos() - 1, token->Size(), QuoteRawIdentifier(NewName));
    }
    return result;
}

// The trigger's text with OldName renamed in its UPDATE OF list (compared exactly: the list
// names the column as its text wrote it); the text unchanged when the list does not name it.
QString RenameInUpdateOf(const QString& text, bool isTemporary, const QString& OldName,
                         const QString& NewName) {
    TTriggerRec trigger;
    GetTriggerRec(text, trigger);
    bool renamed = false;
    for (QString& column : trigger.Fields)
        if (column == OldName) {
            column = NewName;
            renamed = true;
        }
    return renamed ? BuildTriggerSQL(trigger, isTemporary) : text;
}

} // namespace

void TdmKestrane::RenameReferences(const QString& OldName, const QString& NewName) {
    {
        const TControlsOff offColumns(tblIndexFields);
        TField* fieldName = tblIndexFields->FieldByName(QStringLiteral("FieldName"));
        for (tblIndexes->First(); !tblIndexes->Eof(); tblIndexes->Next())
            for (tblIndexFields->First(); !tblIndexFields->Eof(); tblIndexFields->Next())
                if (SameSQLiteName(fieldName->AsString(), OldName)) {
                    tblIndexFields->Edit();
                    fieldName->SetAsString(NewName);
                    tblIndexFields->Post();
                }
    }
    for (auto [table, field] :
         {std::pair{tblUniqueConstraints, "Fields"}, std::pair{tblForeignKeys, "Child Key"}}) {
        const TControlsOff off(table);
        for (table->First(); !table->Eof(); table->Next())
            RenameInFields(table, QLatin1String(field), OldName, NewName);
    }
    {
        const TControlsOff off(tblCheckConstraints);
        TField* expression = tblCheckConstraints->FieldByName(QStringLiteral("Expression"));
        for (tblCheckConstraints->First(); !tblCheckConstraints->Eof();
             tblCheckConstraints->Next()) {
            const QString renamed = RenameInExpression(expression->AsString(), OldName, NewName);
            if (renamed == expression->AsString())
                continue;
            tblCheckConstraints->Edit();
            expression->SetAsString(renamed);
            tblCheckConstraints->Post();
        }
    }
    const TControlsOff offTriggers(tblTableTriggers);
    TField* sql = tblTableTriggers->FieldByName(QStringLiteral("SQL"));
    TField* temporary = tblTableTriggers->FieldByName(QStringLiteral("IsTemporary"));
    for (tblTableTriggers->First(); !tblTableTriggers->Eof(); tblTableTriggers->Next()) {
        const QString text = sql->AsString();
        const QString renamed = RenameInUpdateOf(text, temporary->AsBoolean(), OldName, NewName);
        if (renamed == text)
            continue;
        tblTableTriggers->Edit();
        sql->SetAsString(renamed);
        tblTableTriggers->Post();
    }
}

// --- the design as definitions ---

namespace {

QString Text(TDataSet* dataSet, const char* name) {
    return dataSet->FieldByName(QLatin1String(name))->AsString();
}

// The columns of the current "Indexes" row (its detail rows, in order).
TQNIndexFieldDefs IndexColumns(TdmKestrane& dm) {
    TQNIndexFieldDefs columns;
    TQNTable* rows = dm.tblIndexFields;
    for (rows->First(); !rows->Eof(); rows->Next())
        columns.AddField(Text(rows, "FieldName"), Text(rows, "Collate"), Text(rows, "SortOrder"),
                         rows->FieldByName(QStringLiteral("Autoincrement"))->AsBoolean());
    return columns;
}

QStringList SplitFields(const QString& fields) {
    QStringList list;
    FieldsToList(fields, list, QLatin1Char(','));
    return list;
}

// What of the design goes into the table: columns, primary key and constraints. Indexes
// (kind 1) and triggers are made apart, after the rows are in.
void AddStructure(TdmKestrane& dm, TQNTableDef& def) {
    // In the order of the new table, whatever order the grid shows.
    const IRecordSetPtr fields = dm.memDB->GetRecordSet(QStringLiteral(
        "select Name, DeclaredType, DefaultValue, \"Collate\", coalesce(\"Not Null\", 0) <> 0, "
        "\"Not Null On Conflict\" from Fields order by Position"));
    for (int i = 0; i < fields->GetRecordCount(); ++i)
        def.AddField(fields->GetValue(i, 0), fields->GetValue(i, 1), fields->GetValue(i, 2),
                     fields->GetValue(i, 3), fields->GetValue(i, 4) == QLatin1String("1"),
                     fields->GetValue(i, 5));
    QList<QStringList> uniqueKeys;
    {
        const TControlsOff off(dm.tblUniqueConstraints);
        for (dm.tblUniqueConstraints->First(); !dm.tblUniqueConstraints->Eof();
             dm.tblUniqueConstraints->Next()) {
            auto unique = std::make_unique<TQNUniqueConstraintDef>();
            unique->ConstraintName = Text(dm.tblUniqueConstraints, "Name");
            unique->Fields = SplitFields(Text(dm.tblUniqueConstraints, "Fields"));
            unique->ConflictClause = Text(dm.tblUniqueConstraints, "On Conflict");
            uniqueKeys << unique->Fields;
            def.AddUniqueConstraint(std::move(unique));
        }
    }
    {
        const TControlsOff offColumns(dm.tblIndexFields);
        for (dm.tblIndexes->First(); !dm.tblIndexes->Eof(); dm.tblIndexes->Next()) {
            const QString type = Text(dm.tblIndexes, "Type");
            const QString name = Text(dm.tblIndexes, "Name");
            if (type == Primary) {
                // The engine names a key's index itself: a constraint name of its kind would
                // read as a name the user chose.
                def.AddIndex(EngineName(name) ? QString() : name, IndexColumns(dm),
                             TIndexOption::Primary, Text(dm.tblIndexes, "On Conflict"));
            } else if (type == Unique && EngineName(name)) {
                // The index of a UNIQUE column constraint: kept as the constraint it was.
                auto unique = std::make_unique<TQNUniqueConstraintDef>();
                const TQNIndexFieldDefs columns = IndexColumns(dm);
                for (int i = 0; i < columns.Count(); ++i)
                    unique->Fields << columns.Items(i)->FieldName;
                unique->ConflictClause = Text(dm.tblIndexes, "On Conflict");
                bool known = false;
                for (const QStringList& key : uniqueKeys)
                    known = known || key.join(QChar(0)).compare(unique->Fields.join(QChar(0)),
                                                                Qt::CaseInsensitive) == 0;
                if (!known && !unique->Fields.isEmpty()) {
                    uniqueKeys << unique->Fields;
                    def.AddUniqueConstraint(std::move(unique));
                }
            }
        }
    }
    {
        const TControlsOff off(dm.tblCheckConstraints);
        for (dm.tblCheckConstraints->First(); !dm.tblCheckConstraints->Eof();
             dm.tblCheckConstraints->Next()) {
            auto check = std::make_unique<TQNCheckConstraintDef>();
            check->ConstraintName = Text(dm.tblCheckConstraints, "Name");
            check->Expression = Text(dm.tblCheckConstraints, "Expression");
            def.AddCheckConstraint(std::move(check));
        }
    }
    const TControlsOff off(dm.tblForeignKeys);
    for (dm.tblForeignKeys->First(); !dm.tblForeignKeys->Eof(); dm.tblForeignKeys->Next()) {
        TQNTable* t = dm.tblForeignKeys;
        auto key = std::make_unique<TQNForeignKeyDef>();
        key->ConstraintName = Text(t, "Name");
        key->ParentTableName = Text(t, "Parent Table");
        key->ChildKey = SplitFields(Text(t, "Child Key"));
        key->ParentKey = SplitFields(Text(t, "Parent Key"));
        key->OnDeleteAction = Text(t, "On Delete");
        key->OnUpdateAction = Text(t, "On Update");
        key->MatchName = Text(t, "Match");
        key->Deferrable = Text(t, "Deferrable");
        key->Initially = Text(t, "Initially");
        def.AddForeignKey(std::move(key));
    }
}

// The CREATE INDEX statements of the design's other indexes (never the engine's own).
QStringList IndexStatements(TdmKestrane& dm, const TObjectName& table) {
    TQNTableDef def(table.Text());
    QStringList statements;
    const TControlsOff offColumns(dm.tblIndexFields);
    for (dm.tblIndexes->First(); !dm.tblIndexes->Eof(); dm.tblIndexes->Next()) {
        const QString type = Text(dm.tblIndexes, "Type");
        const QString name = Text(dm.tblIndexes, "Name");
        if (type == Primary || EngineName(name))
            continue;
        TIndexOptions options;
        if (type == Unique)
            options |= TIndexOption::Unique;
        TQNIndexDef* index =
            def.AddIndex(name, IndexColumns(dm), options, Text(dm.tblIndexes, "On Conflict"));
        statements << def.GetIndexSQL(*index);
    }
    return statements;
}

// The CREATE TRIGGER statements of the design's table triggers, on the table.
QStringList TriggerStatements(TdmKestrane& dm, const TObjectName& table) {
    QStringList statements;
    TQNTable* rows = dm.tblTableTriggers;
    const TControlsOff off(rows);
    for (rows->First(); !rows->Eof(); rows->Next()) {
        TTriggerRec trigger;
        GetTriggerRec(Text(rows, "SQL"), trigger);
        if (EngineName(trigger.TriggerName))
            continue;
        // Qualified with the table's database: a temporary trigger names its table's
        // database in ON, a stored one is created in it.
        trigger.TableName = table.Quoted();
        trigger.DatabaseName = QuoteRawIdentifier(table.Database);
        statements << BuildTriggerSQL(
            trigger, rows->FieldByName(QStringLiteral("IsTemporary"))->AsBoolean());
    }
    return statements;
}

bool DesignAutoincrement(TdmKestrane& dm) {
    return dm.memDB->GetStringValue(QStringLiteral(
               "select count(*) from Indexes i join IndexFields f on f.IndexName = i.Name "
               "where i.Type = 'Primary' and f.\"Autoincrement\"")) != QLatin1String("0");
}

void DropIndexes(TQNSQLiteDatabase& database, const TObjectName& table) {
    // Only the indexes CREATE INDEX made: the others belong to the table's constraints.
    for (const QStringList& index :
         SchemaRows(database,
                    QStringLiteral("select name from pragma_index_list(?2, ?1) where origin = 'c'"),
                    {table.Database, table.Name}))
        if (!EngineName(index.value(0)))
            database.Execute(QStringLiteral("drop index ") +
                             TObjectName(table.Database, index.value(0)).Quoted());
}

void DropTriggers(TQNSQLiteDatabase& database, const TObjectName& table) {
    for (const TObjectName& trigger : TableTriggers(database, table))
        database.Execute(QStringLiteral("drop trigger ") + trigger.Quoted());
}

} // namespace

// --- the operations ---

void TdmKestrane::CheckRebuild() {
    TQNSQLiteDatabase& database = Connection();
    const TObjectName table = CurrentObject(database);
    const QString refusal = RebuildRefusal(database, table);
    if (!refusal.isEmpty())
        throw ERebuildRefused(refusal);
    if (!FDesignedColumns.isEmpty() && ColumnNames(database, table) != FDesignedColumns)
        throw ERebuildRefused(
            QStringLiteral("The table %1 has changed since its design was read: refresh it "
                           "and apply the design again.")
                .arg(table.Text()));
}

void TdmKestrane::CreateTable(const QString& TableName, bool IsTemporary) {
    TQNSQLiteDatabase& database = Connection();
    const TObjectName table = TargetName(TableName, IsTemporary, QString());
    TQNTableDef def(table.Text());
    def.IsTemporary = IsTemporary;
    if (IsTemporary) // CREATE TEMPORARY TABLE takes no database part
        def.TableName = TObjectName(table.Name).Text();
    AddStructure(*this, def);
    // The table, its indexes and its triggers come together or not at all.
    TRebuildScope scope(database);
    scope.RestoreLegacy();
    ExecuteOneStatement(database, def.GetCreateSQL(true, true, false));
    for (const QString& sql : IndexStatements(*this, table))
        ExecuteOneStatement(database, sql);
    for (const QString& sql : TriggerStatements(*this, table))
        ExecuteOneStatement(database, sql);
    scope.Commit();
}

void TdmKestrane::CopyData(const QString& SourceTableName, const QString& DestTableName) {
    TQNSQLiteDatabase& database = Connection();
    const TObjectName source =
        ResolveSchemaObject(database, TObjectName::FromText(SourceTableName));
    const TObjectName dest = ResolveSchemaObject(database, TObjectName::FromText(DestTableName));
    if (source.IsEmpty() || dest.IsEmpty())
        throw ERebuildRefused(QStringLiteral("The table to copy from or to does not exist."));
    const QStringList sourceFields = ColumnNames(database, source);
    const QStringList destFields = ColumnNames(database, dest);
    QStringList sourceList, destList;
    const IRecordSetPtr rows =
        memDB->GetRecordSet(QStringLiteral("select OldPosition from Fields order by Position"));
    for (int i = 0; i < rows->GetRecordCount(); ++i) {
        const QString old = rows->GetValue(i, 0);
        if (old.isEmpty())
            continue;
        const int position = old.toInt();
        if (position < 0 || position >= sourceFields.size() || i >= destFields.size())
            throw ERebuildRefused(QStringLiteral("The design names a column the table %1 does not "
                                                 "have (old position %2).")
                                      .arg(source.Text())
                                      .arg(position));
        sourceList << QuoteRawIdentifier(sourceFields[position]);
        destList << QuoteRawIdentifier(destFields[i]);
    }
    // The row ids go along, unless a kept column is the new table's row id.
    const QString destRowIdColumn = RowIdColumn(database, dest);
    const bool rowIdKept =
        !destRowIdColumn.isEmpty() && destList.contains(QuoteRawIdentifier(destRowIdColumn));
    const QString sourceRowId = RowIdName(database, source);
    const QString destRowId = RowIdName(database, dest);
    if (!rowIdKept && !sourceRowId.isEmpty() && !destRowId.isEmpty()) {
        sourceList.prepend(sourceRowId);
        destList.prepend(destRowIdColumn.isEmpty() ? destRowId
                                                   : QuoteRawIdentifier(destRowIdColumn));
    }
    if (sourceList.isEmpty())
        return;
    database.Execute(QStringLiteral("insert into ") + dest.Quoted() + QLatin1Char('(') +
                     destList.join(QLatin1Char(',')) + QStringLiteral(") select ") +
                     sourceList.join(QLatin1Char(',')) + QStringLiteral(" from ") +
                     source.Quoted());
}

void TdmKestrane::RecreateTable(const QString& TableName, bool IsTemporary) {
    TQNSQLiteDatabase& database = Connection();
    CheckRebuild();
    const TObjectName old = CurrentObject(database);
    const TObjectName table = TargetName(TableName, IsTemporary, old.Database);
    if (!SameSQLiteName(table.Database, old.Database))
        throw ERebuildRefused(QStringLiteral("The table %1 cannot move to the database %2 by a "
                                             "rebuild.")
                                  .arg(old.Text(), QuoteRawIdentifier(table.Database)));
    // Whether the views and triggers compile now: if so, they must after the rebuild too.
    const bool compiledBefore = SchemaCompileError(database, old.Database).isEmpty();
    const QString sequence = Sequence(database, old);
    // Rows that break a key already (a parent missing after an import) are compared, not
    // refused: the rebuild may only add none.
    const QSet<QString> violatingBefore = ViolatingRows(database, old);
    QList<TObjectName> children;
    QList<int> violations;
    for (const TObjectName& child : ChildTables(database, old))
        if (!SameSQLiteName(child.Name, old.Name)) {
            children << child;
            violations << ForeignKeyViolations(database, child);
        }

    TRebuildScope scope(database);
    DoOnProgress(QStringLiteral("Delete old indexes"));
    DropIndexes(database, old);
    DoOnProgress(QStringLiteral("Delete old triggers"));
    DropTriggers(database, old);
    TQNTableDef def(table.Text());
    def.IsTemporary = IsTemporary;
    if (IsTemporary)
        def.TableName = TObjectName(table.Name).Text();
    AddStructure(*this, def);
    const QString createSQL = def.GetCreateSQL(true, true, false);
    const TObjectName work(old.Database, RebuildWorkTable);
    const bool empty = TableIsEmpty(database, old.Quoted());
    if (empty) {
        DoOnProgress(QStringLiteral("Delete old table"));
        database.Execute(QStringLiteral("drop table ") + old.Quoted());
        DoOnProgress(QStringLiteral("Create new table"));
        ExecuteOneStatement(database, createSQL);
    } else {
        DoOnProgress(QStringLiteral("Rename old table"));
        database.Execute(QStringLiteral("alter table ") + old.Quoted() +
                         QStringLiteral(" rename to ") + QuoteRawIdentifier(RebuildWorkTable));
        DoOnProgress(QStringLiteral("Create new table"));
        ExecuteOneStatement(database, createSQL);
        DoOnProgress(QStringLiteral("Copy data"));
        CopyData(work.Text(), table.Text());
        DoOnProgress(QStringLiteral("Delete old table"));
        database.Execute(QStringLiteral("drop table ") + work.Quoted());
    }
    // Built after the copy: filling indexed tables costs several times more.
    DoOnProgress(QStringLiteral("Create indexes"));
    for (const QString& sql : IndexStatements(*this, table))
        ExecuteOneStatement(database, sql);
    CarrySequence(database, table, sequence, DesignAutoincrement(*this));
    DoOnProgress(QStringLiteral("Create triggers"));
    for (const QString& sql : TriggerStatements(*this, table))
        ExecuteOneStatement(database, sql);
    scope.RestoreLegacy();

    DoOnProgress(QStringLiteral("Check table consistency"));
    if (compiledBefore) {
        const QString error = SchemaCompileError(database, table.Database);
        if (!error.isEmpty())
            throw ERebuildRefused(
                QStringLiteral("After the rebuild a view or trigger no longer works: %1")
                    .arg(error));
    }
    // With enforcement off the copy keeps rows that break a key, and a parent key may no
    // longer be unique: neither is left behind.
    if (!violatingBefore.contains(ViolatingRows(database, table)))
        throw ERebuildRefused(QStringLiteral("Rows of the table %1 break its foreign keys under "
                                             "the new design.")
                                  .arg(table.Text()));
    for (int i = 0; i < children.size(); ++i)
        if (ForeignKeyViolations(database, children[i]) > violations[i])
            throw ERebuildRefused(QStringLiteral("Rows of the table %1 no longer find the keys "
                                                 "they refer to in %2.")
                                      .arg(children[i].Text(), table.Text()));
    scope.Commit();
}

namespace {

// The table's triggers as the design holds them (the table's name a placeholder), by name.
struct TTriggerText {
    QString SQL;
    bool IsTemporary = false;
};

QHash<QString, TTriggerText> TriggerTexts(TQNSQLiteDatabase& database, const TObjectName& table) {
    QHash<QString, TTriggerText> texts;
    for (const TObjectName& trigger : TableTriggers(database, table)) {
        const bool temporary = IsTemp(trigger.Database);
        const QString sql = SchemaValue(
            database,
            QStringLiteral("select sql from ") +
                (temporary ? QStringLiteral("temp") : QuoteRawIdentifier(trigger.Database)) +
                QStringLiteral(".sqlite_master where type = 'trigger' and name = ?1"),
            {trigger.Name});
        texts.insert(
            trigger.Name,
            {ReplaceTableNameInTrigger(sql, QuoteIdentifier(QStringLiteral("%s"))), temporary});
    }
    return texts;
}

TCheckConstraintRecs CheckTexts(TQNSQLiteDatabase& database, const TObjectName& table) {
    TCheckConstraintRecs checks;
    GetCheckConstraints(
        SchemaValue(database,
                    QStringLiteral("select sql from ") +
                        (IsTemp(table.Database) ? QStringLiteral("temp")
                                                : QuoteRawIdentifier(table.Database)) +
                        QStringLiteral(".sqlite_master where type = 'table' and "
                                       "name = ?1"),
                    {table.Name}),
        checks);
    return checks;
}

// A free column name of the table for a rename that passes through it.
QString PassingName(const QStringList& columns, int n) {
    for (int i = n;; ++i) {
        const QString name = QStringLiteral("kestrane_rename_%1").arg(i);
        if (IndexOfSQLiteName(columns, name) < 0)
            return name;
    }
}

void RenameColumn(TQNSQLiteDatabase& database, const TObjectName& table, const QString& from,
                  const QString& to) {
    database.Execute(QStringLiteral("alter table ") + table.Quoted() +
                     QStringLiteral(" rename column ") + QuoteRawIdentifier(from) +
                     QStringLiteral(" to ") + QuoteRawIdentifier(to));
}

} // namespace

QList<TColumnRename> TdmKestrane::DesignRenames() {
    TQNSQLiteDatabase& database = Connection();
    const QStringList columns = ColumnNames(database, CurrentObject(database));
    QList<QPair<int, TColumnRename>> renames;
    const IRecordSetPtr rows =
        memDB->GetRecordSet(QStringLiteral("select OldPosition, Name from Fields"));
    for (int i = 0; i < rows->GetRecordCount(); ++i) {
        const QString old = rows->GetValue(i, 0);
        const int position = old.isEmpty() ? -1 : old.toInt();
        if (position < 0 || position >= columns.size() || columns[position] == rows->GetValue(i, 1))
            continue;
        renames.append({position, {columns[position], rows->GetValue(i, 1)}});
    }
    std::sort(renames.begin(), renames.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<TColumnRename> list;
    for (const auto& rename : renames)
        list << rename.second;
    return list;
}

void TdmKestrane::RenameColumns(const QString& TableName) {
    TQNSQLiteDatabase& database = Connection();
    const TObjectName table = CurrentObject(database);
    if (!SameSQLiteName(TargetName(TableName, false, table.Database).Database, table.Database))
        throw ERebuildRefused(
            QStringLiteral("The table %1 cannot move to another database.").arg(table.Text()));
    const QList<TColumnRename> renames = DesignRenames();
    if (renames.isEmpty())
        return;
    const QStringList columns = ColumnNames(database, table);
    if (!FDesignedColumns.isEmpty() && columns != FDesignedColumns)
        throw ERebuildRefused(
            QStringLiteral("The table %1 has changed since its design was read: refresh it "
                           "and apply the design again.")
                .arg(table.Text()));
    const QHash<QString, TTriggerText> triggersBefore = TriggerTexts(database, table);
    const TCheckConstraintRecs checksBefore = CheckTexts(database, table);

    DoOnProgress(QStringLiteral("Rename columns"));
    TRebuildScope scope(database, false);
    // A new name another column holds until its own rename is reached through a free name.
    bool passing = false;
    for (const TColumnRename& rename : renames)
        for (const QString& column : columns)
            passing = passing || (!SameSQLiteName(column, rename.OldName) &&
                                  SameSQLiteName(column, rename.NewName));
    QStringList from;
    for (const TColumnRename& rename : renames)
        from << rename.OldName;
    if (passing)
        for (int i = 0; i < renames.size(); ++i) {
            const QString through = PassingName(columns + from, i);
            RenameColumn(database, table, from[i], through);
            from[i] = through;
        }
    for (int i = 0; i < renames.size(); ++i)
        RenameColumn(database, table, from[i], renames[i].NewName);
    scope.Commit();
    FDesignedColumns = ColumnNames(database, table);

    // The design's texts that are still those of the table take the engine's renamed ones.
    const QHash<QString, TTriggerText> triggersAfter = TriggerTexts(database, table);
    {
        TField* name = tblTableTriggers->FieldByName(QStringLiteral("Name"));
        TField* sql = tblTableTriggers->FieldByName(QStringLiteral("SQL"));
        const TControlsOff off(tblTableTriggers);
        for (tblTableTriggers->First(); !tblTableTriggers->Eof(); tblTableTriggers->Next()) {
            const auto before = triggersBefore.constFind(name->AsString());
            const auto after = triggersAfter.constFind(name->AsString());
            if (before == triggersBefore.cend() || after == triggersAfter.cend())
                continue;
            // The editor carries a rename into the UPDATE OF list of the design's text.
            QString edited = before->SQL;
            for (const TColumnRename& rename : renames)
                edited =
                    RenameInUpdateOf(edited, before->IsTemporary, rename.OldName, rename.NewName);
            if (sql->AsString() != before->SQL && sql->AsString() != edited)
                continue;
            tblTableTriggers->Edit();
            sql->SetAsString(after->SQL);
            tblTableTriggers->Post();
        }
    }
    const TCheckConstraintRecs checksAfter = CheckTexts(database, table);
    if (checksAfter.size() != checksBefore.size())
        return;
    QList<bool> taken(checksBefore.size(), false);
    TField* name = tblCheckConstraints->FieldByName(QStringLiteral("Name"));
    TField* expression = tblCheckConstraints->FieldByName(QStringLiteral("Expression"));
    const TControlsOff off(tblCheckConstraints);
    for (tblCheckConstraints->First(); !tblCheckConstraints->Eof(); tblCheckConstraints->Next())
        for (int i = 0; i < checksBefore.size(); ++i) {
            if (taken[i] || checksBefore[i].ConstraintName != name->AsString() ||
                checksBefore[i].Expression != expression->AsString())
                continue;
            taken[i] = true;
            tblCheckConstraints->Edit();
            expression->SetAsString(checksAfter[i].Expression);
            tblCheckConstraints->Post();
            break;
        }
}

void TdmKestrane::RecreateIndexes(const QString& NewTableName) {
    TQNSQLiteDatabase& database = Connection();
    const TObjectName old = CurrentObject(database);
    const TObjectName table = TargetName(NewTableName, false, old.Database);
    TRebuildScope scope(database);
    scope.RestoreLegacy();
    DoOnProgress(QStringLiteral("Delete old indexes"));
    DropIndexes(database, old);
    DoOnProgress(QStringLiteral("Create indexes"));
    for (const QString& sql : IndexStatements(*this, table))
        ExecuteOneStatement(database, sql);
    scope.Commit();
}

void TdmKestrane::RecreateTriggers(const QString& NewTableName) {
    TQNSQLiteDatabase& database = Connection();
    const TObjectName old = CurrentObject(database);
    const TObjectName table = TargetName(NewTableName, false, old.Database);
    TRebuildScope scope(database);
    scope.RestoreLegacy();
    DoOnProgress(QStringLiteral("Delete old triggers"));
    DropTriggers(database, old);
    DoOnProgress(QStringLiteral("Create triggers"));
    for (const QString& sql : TriggerStatements(*this, table))
        ExecuteOneStatement(database, sql);
    scope.Commit();
}

void TdmKestrane::CheckTableConsistency(const QString&) {
    DoOnProgress(QStringLiteral("Check table consistency"));
    QString lines;
    const QString format = QStringLiteral("Field %1 referenced by %2 %3 does not exist") + CRLF;
    {
        // Read in one query: walking the indexes would read each one's columns again.
        const IRecordSetPtr columns = memDB->GetRecordSet(
            QStringLiteral("select f.FieldName, i.Name from Indexes i join IndexFields f on "
                           "f.IndexName = i.Name order by i.rowid, f.rowid"));
        for (int i = 0; i < columns->GetRecordCount(); ++i)
            if (!FieldExists(columns->GetValue(i, 0)))
                lines +=
                    format.arg(QuoteIdentifier(columns->GetValue(i, 0)), QStringLiteral("index"),
                               QuoteIdentifier(columns->GetValue(i, 1)));
    }
    {
        const TControlsOff off(tblUniqueConstraints);
        for (tblUniqueConstraints->First(); !tblUniqueConstraints->Eof();
             tblUniqueConstraints->Next())
            for (const QString& field : SplitFields(Text(tblUniqueConstraints, "Fields")))
                if (!FieldExists(field))
                    lines += format.arg(QuoteIdentifier(field), QStringLiteral("constraint"),
                                        QuoteIdentifier(Text(tblUniqueConstraints, "Name")));
    }
    {
        // A pasted check may come without its expression: CHECK() would fail the whole apply
        // with a bare syntax error.
        const TControlsOff off(tblCheckConstraints);
        int position = 0;
        for (tblCheckConstraints->First(); !tblCheckConstraints->Eof();
             tblCheckConstraints->Next()) {
            ++position;
            if (!Text(tblCheckConstraints, "Expression").trimmed().isEmpty())
                continue;
            const QString name = Text(tblCheckConstraints, "Name").trimmed();
            lines += QStringLiteral("Check constraint %1 has no expression")
                         .arg(name.isEmpty() ? QString::number(position) : QuoteIdentifier(name)) +
                     CRLF;
        }
    }
    {
        const TControlsOff off(tblTableTriggers);
        for (tblTableTriggers->First(); !tblTableTriggers->Eof(); tblTableTriggers->Next()) {
            TTriggerRec trigger;
            GetTriggerRec(Text(tblTableTriggers, "SQL"), trigger);
            for (const QString& field : trigger.Fields)
                if (!FieldExists(field))
                    lines += format.arg(QuoteIdentifier(field), QStringLiteral("trigger"),
                                        QuoteObject(Text(tblTableTriggers, "Name")));
        }
    }
    if (!lines.isEmpty())
        throw ERebuildRefused(lines.left(lines.size() - CRLF.size()));
}

// --- views and virtual tables ---

namespace {

// A name for a new object: the design's, in the database of the object it replaces unless it
// names one (a temporary object takes none).
TObjectName ObjectTarget(const QString& typed, bool isTemporary, const QString& ownSchema) {
    TObjectName name = TargetName(typed, isTemporary, ownSchema);
    if (isTemporary)
        name.Database.clear();
    return name;
}

} // namespace

void TdmKestrane::CreateView(const QString& ViewName, const QString& SQL, bool Creating,
                             bool IsTemporary) {
    TQNSQLiteDatabase& database = Connection();
    TObjectName old;
    if (!Creating)
        old = CurrentObject(database);
    const TObjectName view = ObjectTarget(ViewName, IsTemporary, old.Database);
    const bool compiledBefore =
        SchemaCompileError(database,
                           view.Database.isEmpty() ? QStringLiteral("main") : view.Database)
            .isEmpty();
    TQNViewDef def(view.Text(), SQL, IsTemporary);
    // A new view designed before any view's design was shown has no trigger table open: no
    // triggers.
    if (tblViewTriggers->Active()) {
        const TControlsOff off(tblViewTriggers);
        for (tblViewTriggers->First(); !tblViewTriggers->Eof(); tblViewTriggers->Next()) {
            TTriggerRec trigger;
            GetTriggerRec(Text(tblViewTriggers, "SQL"), trigger);
            trigger.TableName = ViewName;
            def.AddTrigger(
                trigger.TriggerName,
                BuildTriggerSQL(
                    trigger,
                    tblViewTriggers->FieldByName(QStringLiteral("IsTemporary"))->AsBoolean()));
        }
    }
    TRebuildScope scope(database);
    scope.RestoreLegacy();
    if (!Creating)
        database.Execute(QStringLiteral("drop view ") + old.Quoted());
    ExecuteOneStatement(database, def.GetCreateSQL(true, false));
    for (int i = 0; i < def.TriggerCount(); ++i)
        ExecuteOneStatement(database, def.Triggers(i)->SQL);
    // Views and triggers that read the view by its old name or columns must still compile.
    if (compiledBefore) {
        const QString error = SchemaCompileError(
            database, view.Database.isEmpty() ? QStringLiteral("main") : view.Database);
        if (!error.isEmpty())
            throw ERebuildRefused(
                QStringLiteral("After the change a view or trigger no longer works: %1")
                    .arg(error));
    }
    scope.Commit();
}

void TdmKestrane::CreateVirtualTable(const QString& VirtualTableName, const QString& ModuleName,
                                     const QString& ModuleArguments) {
    TQNSQLiteDatabase& database = Connection();
    TQNVirtualTableDef def(VirtualTableName);
    def.ModuleName = ModuleName;
    def.ModuleArguments = ModuleArguments;
    ExecuteOneStatement(database, def.GetCreateSQL());
}

void TdmKestrane::RecreateVirtualTable(const QString& VirtualTableName, const QString& ModuleName,
                                       const QString& ModuleArguments) {
    TQNSQLiteDatabase& database = Connection();
    const TObjectName old = CurrentObject(database);
    const QString refusal = RebuildRefusal(database, old);
    if (!refusal.isEmpty())
        throw ERebuildRefused(refusal);
    const TObjectName table = TargetName(VirtualTableName, false, old.Database);
    const TObjectName work(old.Database, RebuildWorkTable);
    TRebuildScope scope(database);
    if (TableIsEmpty(database, old.Quoted())) {
        DoOnProgress(QStringLiteral("Delete old table"));
        database.Execute(QStringLiteral("drop table ") + old.Quoted());
        DoOnProgress(QStringLiteral("Create new table"));
        CreateVirtualTable(table.Text(), ModuleName, ModuleArguments);
    } else {
        DoOnProgress(QStringLiteral("Rename old table"));
        database.Execute(QStringLiteral("alter table ") + old.Quoted() +
                         QStringLiteral(" rename to ") + QuoteRawIdentifier(RebuildWorkTable));
        DoOnProgress(QStringLiteral("Create new table"));
        CreateVirtualTable(table.Text(), ModuleName, ModuleArguments);
        DoOnProgress(QStringLiteral("Copy data"));
        CopyVirtualTableData(work.Text(), table.Text());
        DoOnProgress(QStringLiteral("Delete old table"));
        database.Execute(QStringLiteral("drop table ") + work.Quoted());
    }
    scope.Commit();
}

void TdmKestrane::CopyVirtualTableData(const QString& SourceTableName,
                                       const QString& DestTableName) {
    TQNSQLiteDatabase& database = Connection();
    const TObjectName source = TObjectName::FromText(SourceTableName);
    const TObjectName dest = TObjectName::FromText(DestTableName);
    // No rows, only the columns, the full-text row id first.
    TQNQuery sourceQuery;
    sourceQuery.SetDatabase(&database);
    sourceQuery.SQL().SetText(QStringLiteral("select docid, * from ") + source.Quoted() +
                              QStringLiteral(" limit 0, 0"));
    sourceQuery.Open();
    TQNQuery destQuery;
    destQuery.SetDatabase(&database);
    destQuery.SQL().SetText(QStringLiteral("select docid, * from ") + dest.Quoted() +
                            QStringLiteral(" limit 0, 0"));
    destQuery.Open();
    QStringList sourceFields, destFields;
    const bool accepted =
        FOnFieldMapping && FOnFieldMapping(&sourceQuery, &destQuery, sourceFields, destFields);
    // A mapping without a pair would drop every row: only a real choice goes on.
    if (!accepted || sourceFields.isEmpty() || sourceFields.size() != destFields.size())
        throw ERebuildRefused(QStringLiteral("Virtual Table creation canceled."));
    QStringList sourceList, destList;
    for (const QString& name : sourceFields)
        sourceList << QuoteRawIdentifier(name);
    for (const QString& name : destFields)
        destList << QuoteRawIdentifier(name);
    database.Execute(QStringLiteral("insert into ") + dest.Quoted() + QLatin1Char('(') +
                     destList.join(QLatin1Char(',')) + QStringLiteral(") select ") +
                     sourceList.join(QLatin1Char(',')) + QStringLiteral(" from ") +
                     source.Quoted());
}
