#include "designers/UDesignFill.h"

#include "designers/UDMKestrane.h"
#include "designers/UTableRebuild.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNTable.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sql/QNSQLiteParser.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "quenta/sqlite/QNSQLiteMetadata.h"

namespace {

void Set(TDataSet* dataSet, const char* name, const QString& value) {
    dataSet->FieldByName(QLatin1String(name))->SetAsString(value);
}

void Empty(TQNTable* table) {
    table->DisableControls();
    table->First();
    while (!table->IsEmpty()) {
        table->First();
        table->Delete();
    }
    table->EnableControls();
}

void FillFields(TdmKestrane& dm, TBaseTableInfo& table) {
    // One statement per column, every value an SQL literal (a quote in a default stays).
    dm.tblFields->DisableControls();
    dm.memDB->Execute(QStringLiteral("delete from fields"));
    for (int i = 0; i < table.FieldCount(); ++i) {
        const TBaseFieldInfo* field = table.Fields(i);
        const auto* sqlite = dynamic_cast<const TSQLiteFieldInfo*>(field);
        const QStringList values{
            QuotedSQLStr(field->FieldName),
            QuotedSQLStr(field->FullSQLType),
            QuotedSQLStr(field->SQLType),
            QuotedSQLStr(field->Size),
            QuotedSQLStr(field->Precision),
            field->NotNull ? QStringLiteral("-1") : QStringLiteral("0"),
            QuotedSQLStr(sqlite ? sqlite->NotNullConflictClause : QString()),
            QuotedSQLStr(field->DefaultValue),
            QuotedSQLStr(sqlite ? sqlite->Collate : QString()),
        };
        dm.memDB->Execute(
            QStringLiteral("insert into fields([Position], [OldPosition], [Name], "
                           "[DeclaredType], [Type], [Size], [Precision], [Not Null],[Not Null On "
                           "Conflict], [DefaultValue], [Collate]) values(%1, %1, ")
                .arg(i) +
            values.join(QStringLiteral(", ")) + QLatin1Char(')'));
    }
    dm.tblFields->Close();
    dm.tblFields->Open();
    dm.tblFields->SetOrderClause(QStringLiteral("order by Position"));
    dm.tblFields->First();
    dm.tblFields->EnableControls();
}

void FillIndexes(TdmKestrane& dm, TBaseTableInfo& table) {
    // Each step of an index's row would read its columns again through the link to it: the
    // columns are written with their index's name and read once, at the end.
    dm.tblIndexes->DisableControls();
    for (int i = 0; i < table.IndexCount(); ++i) {
        const TBaseIndexInfo* index = table.Indexes(i);
        const auto* sqlite = dynamic_cast<const TSQLiteIndexInfo*>(index);
        // A key named in the table's text is designed under that name, which the rebuilt
        // table keeps; the engine's name for its index is no name of the key's.
        QString name = index->IndexName();
        if (sqlite && index->Options().testFlag(TIndexOption::Primary) &&
            !sqlite->ConstraintName().isEmpty())
            name = sqlite->ConstraintName();
        dm.tblIndexes->Append();
        Set(dm.tblIndexes, "Name", name);
        Set(dm.tblIndexes, "Type",
            index->Options().testFlag(TIndexOption::Primary)  ? QStringLiteral("Primary")
            : index->Options().testFlag(TIndexOption::Unique) ? QStringLiteral("Unique")
                                                              : QString());
        Set(dm.tblIndexes, "On Conflict", sqlite ? sqlite->ConflictClause() : QString());
        dm.tblIndexes->Post();
        for (int f = 0; f < index->IndexFieldCount(); ++f) {
            const TBaseIndexFieldInfo* field = index->IndexFields(f);
            const auto* sqliteField = dynamic_cast<const TSQLiteIndexFieldInfo*>(field);
            dm.tblIndexFields->Append();
            Set(dm.tblIndexFields, "IndexName", name);
            Set(dm.tblIndexFields, "FieldName", field->FieldName);
            if (sqliteField) {
                Set(dm.tblIndexFields, "Collate", sqliteField->Collate);
                Set(dm.tblIndexFields, "SortOrder", sqliteField->SortOrder);
                dm.tblIndexFields->FieldByName(QStringLiteral("Autoincrement"))
                    ->SetAsBoolean(sqliteField->Autoincrement);
            }
            dm.tblIndexFields->Post();
        }
    }
    dm.tblIndexes->First();
    dm.tblIndexes->EnableControls();
    dm.tblIndexFields->First();
}

void FillChecks(TdmKestrane& dm, TBaseTableInfo& table) {
    for (int i = 0; i < table.CheckConstraintCount(); ++i) {
        dm.tblCheckConstraints->Append();
        Set(dm.tblCheckConstraints, "Name", table.CheckConstraints(i)->ConstraintName);
        Set(dm.tblCheckConstraints, "Expression", table.CheckConstraints(i)->Expression);
        dm.tblCheckConstraints->Post();
    }
}

void FillConstraints(TdmKestrane& dm, TBaseTableInfo& table) {
    FillChecks(dm, table);
    for (int i = 0; i < table.UniqueConstraintCount(); ++i) {
        const TBaseUniqueConstraintInfo* unique = table.UniqueConstraints(i);
        dm.tblUniqueConstraints->Append();
        Set(dm.tblUniqueConstraints, "Name", unique->ConstraintName);
        Set(dm.tblUniqueConstraints, "Fields", KeyText(unique->Fields));
        Set(dm.tblUniqueConstraints, "On Conflict", unique->ConflictClause);
        dm.tblUniqueConstraints->Post();
    }
    dm.tblCheckConstraints->First();
    dm.tblUniqueConstraints->First();
}

void AddTriggerRow(TQNTable* rows, const QString& name, const QString& sql, bool temporary) {
    rows->Append();
    Set(rows, "Name", name);
    rows->FieldByName(QStringLiteral("SQL"))->SetAsString(sql);
    rows->FieldByName(QStringLiteral("IsTemporary"))->SetAsBoolean(temporary);
    rows->Post();
}

void FillForeignKeys(TdmKestrane& dm, TBaseTableInfo& table) {
    for (int i = 0; i < table.ForeignKeyCount(); ++i) {
        const TBaseForeignKeyInfo* key = table.ForeignKeys(i);
        TQNTable* t = dm.tblForeignKeys;
        t->Append();
        Set(t, "Name", key->ConstraintName);
        Set(t, "Parent Table", key->ParentTableName);
        Set(t, "Child Key", KeyText(key->ChildKey));
        Set(t, "Parent Key", KeyText(key->ParentKey));
        Set(t, "On Delete", key->OnDeleteAction);
        Set(t, "On Update", key->OnUpdateAction);
        Set(t, "Match", key->MatchName);
        Set(t, "Deferrable", key->Deferrable);
        Set(t, "Initially", key->Initially);
        t->Post();
    }
    dm.tblForeignKeys->First();
}

} // namespace

void FillTableDesign(TdmKestrane& dm, TBaseTableInfo& table, TQNSQLiteDatabase& database) {
    // An index's columns go with it through the link to its current row, which holds still
    // while the controls are off: the indexes are deleted with them on.
    while (!dm.tblIndexes->IsEmpty()) {
        dm.tblIndexes->First();
        dm.tblIndexes->Delete();
    }
    for (TQNTable* t :
         {dm.tblUniqueConstraints, dm.tblCheckConstraints, dm.tblForeignKeys, dm.tblTableTriggers})
        Empty(t);
    FillFields(dm, table);
    FillIndexes(dm, table);
    FillConstraints(dm, table);
    // The triggers as the engine keeps them: the temporary ones that fire on a table of
    // another database are the table's too.
    const TObjectName resolved =
        ResolveSchemaObject(database, TObjectName::FromText(table.TableName()));
    if (!resolved.IsEmpty())
        for (const TObjectName& trigger : TableTriggers(database, resolved)) {
            const QString master =
                trigger.Database == QLatin1String("temp")
                    ? QStringLiteral("temp.sqlite_master")
                    : QuoteRawIdentifier(trigger.Database) + QStringLiteral(".sqlite_master");
            const QString sql =
                SchemaValue(database,
                            QStringLiteral("select sql from ") + master +
                                QStringLiteral(" where type = 'trigger' and name = ?1"),
                            {trigger.Name});
            // The table's name becomes the placeholder the apply fills with the design's name.
            AddTriggerRow(dm.tblTableTriggers, trigger.Name,
                          ReplaceTableNameInTrigger(sql, QuoteIdentifier(QStringLiteral("%s"))),
                          trigger.Database == QLatin1String("temp"));
        }
    dm.tblTableTriggers->First();
    FillForeignKeys(dm, table);
    dm.FDesignedColumns.clear();
    if (!resolved.IsEmpty())
        for (const QStringList& row :
             SchemaRows(database, QStringLiteral("select name from pragma_table_info(?2, ?1)"),
                        {resolved.Database, resolved.Name}))
            dm.FDesignedColumns << row.value(0);
}

void RefreshCheckTexts(TdmKestrane& dm, TBaseTableInfo& table) {
    Empty(dm.tblCheckConstraints);
    FillChecks(dm, table);
    dm.tblCheckConstraints->First();
}

void RewindTableDesign(TdmKestrane& dm) {
    for (TQNTable* table : {dm.tblFields, dm.tblIndexes, dm.tblIndexFields, dm.tblUniqueConstraints,
                            dm.tblCheckConstraints, dm.tblForeignKeys, dm.tblTableTriggers})
        // Moving to the first row reads the rows again: only a table elsewhere moves.
        if (table->Active() && table->RecNo() > 1)
            table->First();
}

void FillViewDesign(TdmKestrane& dm, TBaseViewInfo& view) {
    Empty(dm.tblViewTriggers);
    for (int i = 0; i < view.TriggerCount(); ++i) {
        const TBaseTriggerInfo* trigger = view.Triggers(i);
        AddTriggerRow(dm.tblViewTriggers, trigger->TriggerName(), trigger->DDL(),
                      trigger->IsTemporary());
    }
    dm.tblViewTriggers->First();
}
