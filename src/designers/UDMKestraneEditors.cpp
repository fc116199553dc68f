// The data module's operations that open the index and trigger editors and write what they
// confirm into the design tables, and the checks those editors run at OK.

#include "designers/FIndexEdit.h"
#include "designers/FTriggerEdit.h"
#include "designers/UDMKestrane.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNMetadata.h"
#include "quenta/core/QNRecordSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/UGlobalData.h"
#include "workbench/UTools.h"
#include "workbench/widgets/UXGuide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

// Opens the index and trigger editors over the design held in the in-memory database memDB (tables
// Fields, Indexes, IndexFields, UniqueConstraints, ForeignKeys, TableTriggers, ViewTriggers) and
// writes back what they confirm. For an index, PrepareIndexEdit fills the dialog and installs an
// OnCheck closure that holds a name scope, the design's keys and the keys referring to the table,
// all taken once when the dialog is prepared. WriteIndexRows then writes the index row before its
// column rows and positions the tables back on that row. One EditTrigger routine serves both table
// and view triggers, and its name check recomputes the scope on every call. Each confirmed edit
// sets the design's Modified flags.
const QString Primary = QStringLiteral("Primary");
// These are the Type values written to Indexes, and the query in GetDesignKeys spells the same
// words literally, so both must change together.
const QString Unique = QStringLiteral("Unique");

// The connection of the current schema item, when it is an open SQLite one.
TQNSQLiteDatabase* CurrentConnection() {
    // With no global data there is no current item, and a non-SQLite or disconnected database also
    // gives null; callers then skip every check that needs the live database.
    if (!HasGlobalData())
        return nullptr;
    auto* database = dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase());
    return database != nullptr && database->Connected() ? database : nullptr;
}

// Reads a field of the data set's current record as a string.
QString Text(TDataSet* dataSet, const QString& name) {
    return dataSet->FieldByName(name)->AsString();
}

QString SchemaOf(const TObjectName& name) {
    // An empty database part means main.
    return name.Database.isEmpty() ? QStringLiteral("main") : name.Database;
}

// The databases a new object of the design lands in: the one its name gives, else the one
// the designed table lives in, else main or temp (a new design may become a temporary table).
QStringList SchemasOf(const TObjectName& designed, const TObjectName& own) {
    // The precedence is an explicit database in the designed name, then the stored table's
    // database, then both main and temp.
    if (!designed.Database.isEmpty())
        return {designed.Database};
    if (!own.IsEmpty())
        return {SchemaOf(own)};
    return {QStringLiteral("main"), QStringLiteral("temp")};
}

} // namespace

// --- what the editors check ---

TObjectName TdmKestrane::DesignedTableInDatabase() {
    // This gives the stored table being redesigned, or an empty name for a new design or when the
    // current item is not a table; callers read empty as nothing in the database to compare with.
    if (!HasGlobalData() || GlobalData().CurrentItemType() != itTable)
        return {};
    // A design of the current table keeps at least one of its columns; a new design none.
    if (memDB
            ->GetStringValue(QStringLiteral("select count(*) from Fields where OldPosition is "
                                            "not null"))
            .toInt() == 0)
        return {};
    // The name comes from the current item, not from the designed name, so a design that renames
    // the table still points at the stored one.
    return TObjectName::FromText(GlobalData().CurrentTableName());
}

TDesignNameScope TdmKestrane::GetIndexNameScope(const QString& ATableName, qint64 ownRowID) {
    // The scope gathers what IndexNameError needs: the connection, the schemas the index can land
    // in, the stored table and the designed table name.
    TDesignNameScope scope;
    scope.Database = CurrentConnection();
    const TObjectName designed = TObjectName::FromText(ATableName);
    const TObjectName own = DesignedTableInDatabase();
    scope.Schemas = SchemasOf(designed, own);
    scope.OwnSchema = SchemaOf(own);
    scope.OwnObject = own.Name;
    scope.DesignedTable = designed.Name;
    const IRecordSetPtr rows =
        memDB->GetRecordSet(QStringLiteral("select rowid as id, Name from Indexes"));
    // The edited index's own row is left out so that keeping its name is no clash. AddIndex passes
    // 0, and rows SQLite numbers itself get positive rowids, so a new index meets every named row.
    // Unnamed rows are skipped.
    for (int i = 0; i < rows->GetRecordCount(); ++i)
        if (rows->GetValueByName(i, QStringLiteral("id")).toLongLong() != ownRowID &&
            !rows->GetValueByName(i, QStringLiteral("Name")).isEmpty())
            scope.DesignNames << rows->GetValueByName(i, QStringLiteral("Name"));
    return scope;
}

TDesignNameScope TdmKestrane::GetTriggerNameScope(const QString& AObjectName, bool isTable,
                                                  bool isTemporary, qint64 ownRowID) {
    TDesignNameScope scope;
    scope.Database = CurrentConnection();
    const TObjectName designed = TObjectName::FromText(AObjectName);
    TObjectName own;
    // A table design only has an own object when it redesigns a stored table; for a view, any
    // current view counts.
    if (isTable)
        own = DesignedTableInDatabase();
    else if (HasGlobalData() && GlobalData().CurrentItemType() == itView)
        own = TObjectName::FromText(GlobalData().CurrentItemName());
    // A temporary trigger lives in temp whatever its table's database.
    scope.Schemas = isTemporary ? QStringList{QStringLiteral("temp")} : SchemasOf(designed, own);
    scope.OwnSchema = SchemaOf(own);
    scope.OwnObject = own.Name;
    const IRecordSetPtr rows = memDB->GetRecordSet(
        QStringLiteral("select rowid as id, Name from ") +
        (isTable ? QStringLiteral("TableTriggers") : QStringLiteral("ViewTriggers")));
    // Unlike the index scope, empty names are kept here; only the trigger's own row is left out.
    for (int i = 0; i < rows->GetRecordCount(); ++i)
        if (rows->GetValueByName(i, QStringLiteral("id")).toLongLong() != ownRowID)
            scope.DesignNames << rows->GetValueByName(i, QStringLiteral("Name"));
    return scope;
}

TParentKeys TdmKestrane::GetDesignKeys() {
    // The result is a snapshot of the design's columns in Position order, with Old set to -1 for a
    // column the design added, plus every key that can act as a parent key.
    TParentKeys keys;
    const IRecordSetPtr fields = memDB->GetRecordSet(
        QStringLiteral("select Name, DeclaredType, \"Collate\", coalesce(OldPosition, -1) as Old "
                       "from Fields order by Position"));
    for (int i = 0; i < fields->GetRecordCount(); ++i)
        keys.Columns.append({fields->GetValueByName(i, QStringLiteral("Name")),
                             fields->GetValueByName(i, QStringLiteral("DeclaredType")),
                             fields->GetValueByName(i, QStringLiteral("Collate")),
                             fields->GetValueByName(i, QStringLiteral("Old")).toInt()});
    // The primary key and the unique indexes, each with its columns in order.
    const IRecordSetPtr columns = memDB->GetRecordSet(QStringLiteral(
        "select i.rowid as id, i.Type as Type, f.FieldName as FieldName, f.\"Collate\" as Col "
        "from Indexes i join IndexFields f on coalesce(f.IndexName, '') = coalesce(i.Name, '') "
        "where i.Type in ('Primary', 'Unique') order by i.rowid, f.rowid"));
    // The join matches names through coalesce, so an unnamed primary key (null Name) meets its
    // column rows with null IndexName. The ordering keeps each index's rows together and its
    // columns in the order they were inserted.
    for (int i = 0; i < columns->GetRecordCount(); ++i) {
        const qint64 id = columns->GetValueByName(i, QStringLiteral("id")).toLongLong();
        // A new key starts whenever the index id changes. For example, rows (3,a), (3,b), (5,c)
        // give key 3 on [a,b] and key 5 on [c].
        if (keys.Keys.isEmpty() || keys.Keys.last().Id != id) {
            TTableKey key;
            key.Id = id;
            key.Primary = columns->GetValueByName(i, QStringLiteral("Type")) == Primary;
            keys.Keys.append(key);
        }
        keys.Keys.last().Columns.append({columns->GetValueByName(i, QStringLiteral("FieldName")),
                                         columns->GetValueByName(i, QStringLiteral("Col"))});
    }
    // Unique constraints compare each column as the column does.
    // (Their ids are the rows' negated: apart from the indexes' rows.)
    const IRecordSetPtr constraints =
        memDB->GetRecordSet(QStringLiteral("select Fields, rowid from UniqueConstraints"));
    for (int i = 0; i < constraints->GetRecordCount(); ++i) {
        QStringList names;
        // The Fields column holds the constraint's column names separated by commas.
        FieldsToList(constraints->GetValue(i, 0), names, QLatin1Char(','));
        TTableKey key;
        // For example, constraint rowid 2 gets id -2. Such an id can never equal an index rowid or
        // the ownRowID the index editor passes, so OnCheck's removeIf never drops a constraint.
        key.Id = -constraints->GetValue(i, 1).toLongLong();
        for (const QString& name : names)
            key.Columns.append({name, QString()});
        // A constraint with no column names adds no key.
        if (!key.Columns.isEmpty())
            keys.Keys.append(key);
    }
    return keys;
}

QList<TReferencingKey> TdmKestrane::GetReferencingKeys(const QString& ATableName) {
    // The result collects every foreign key that points at the designed table, both from other
    // stored tables and from the design's own ForeignKeys rows. Each one carries the stored
    // table's primary key as it is now.
    QList<TReferencingKey> keys;
    const TObjectName own = DesignedTableInDatabase();
    // The child rows of an implicit key refer to the columns of the key as it is now.
    bool hasPrevious = false;
    QList<int> previous;
    if (TQNSQLiteDatabase* database = CurrentConnection(); database && !own.IsEmpty()) {
        // The cids of the primary key come in pk order. For example, PRIMARY KEY(b, a) with a as
        // cid 0 and b as cid 1 gives [1, 0]. With no connection or a new design, hasPrevious stays
        // false and the list is empty.
        hasPrevious = true;
        for (const QString& cid : database->BoundValues(
                 QStringLiteral("select cid from pragma_table_info(?1, ?2) where pk > 0 order by "
                                "pk"),
                 {own.Name, SchemaOf(own)}))
            previous << cid.toInt();
    }
    if (!own.IsEmpty() && HasGlobalData())
        if (TBaseTableInfo* table = GlobalData().CurrentTableInfo(); table && table->Metadata()) {
            QList<TBaseForeignKeyInfo*> references;
            // Each reference the metadata reports becomes a key with its child table, child key
            // and parent key.
            table->Metadata()->GetReferences(table, QString(), references);
            for (const TBaseForeignKeyInfo* reference : references)
                keys.append({reference->ChildTableName, reference->ChildKey, reference->ParentKey,
                             hasPrevious, previous});
        }
    // The design's own keys that refer to the table itself.
    const TObjectName designed = TObjectName::FromText(ATableName);
    const IRecordSetPtr rows = memDB->GetRecordSet(QStringLiteral(
        "select \"Parent Table\" as Parent, \"Child Key\" as Child, \"Parent Key\" as Keys "
        "from ForeignKeys"));
    for (int i = 0; i < rows->GetRecordCount(); ++i) {
        // Only rows whose parent table matches the designed name under SameSQLiteName are kept;
        // their child table is the design itself, given as ATableName.
        if (!SameSQLiteName(rows->GetValueByName(i, QStringLiteral("Parent")), designed.Name))
            continue;
        TReferencingKey key;
        key.ChildTable = ATableName;
        FieldsToList(rows->GetValueByName(i, QStringLiteral("Child")), key.ChildKey,
                     QLatin1Char(','));
        FieldsToList(rows->GetValueByName(i, QStringLiteral("Keys")), key.ParentKey,
                     QLatin1Char(','));
        key.HasPreviousPrimaryKey = hasPrevious;
        key.PreviousPrimaryKey = previous;
        keys.append(key);
    }
    return keys;
}

// --- the index editor ---

void TdmKestrane::PrepareIndexEdit(TfrmIndexEdit& Dialog, const QString& ATableName,
                                   qint64 ownRowID) {
    // Preparing fills the dialog with the design's column names and types, whether the design
    // already has a primary key, the collations and the stored table's state. It then installs the
    // check run at OK.
    Dialog.SetPrompter(FPrompter);
    Dialog.FTableName = ATableName;
    GetValues(tblFields, QStringLiteral("Name"), Dialog.FFieldNames);
    GetValues(tblFields, QStringLiteral("DeclaredType"), Dialog.FDeclaredTypes);
    Dialog.FHasPrimaryKey = HasPrimaryKey();
    // The leading empty entry offers no collation ahead of the database's collations; without a
    // connection it is the only entry.
    QStringList collations{QString()};
    if (TQNSQLiteDatabase* database = CurrentConnection()) {
        database->GetCollations(TObjectName::FromText(ATableName).Database, collations);
        Dialog.FTableExists = database->TableExists(ATableName);
        // A table that does not exist counts as empty, and TableIsEmpty is only asked when it
        // exists.
        Dialog.FTableIsEmpty = !Dialog.FTableExists || TableIsEmpty(*database, ATableName);
    }
    Dialog.SetCollations(collations);
    // The referenced names are design columns that stored foreign keys refer to, looked up only
    // when a stored table is being redesigned.
    if (const TObjectName own = DesignedTableInDatabase(); !own.IsEmpty())
        if (TBaseTableInfo* table = GlobalData().CurrentTableInfo(); table && table->Metadata())
            for (const QString& name : Dialog.FFieldNames)
                if (table->Metadata()->GetReferenceCount(table->TableName(), name) > 0)
                    Dialog.FReferencedFieldNames << name;

    // At OK: the name as SQLite will take it, and every key that refers to the table still
    // finding its parent key.
    Dialog.OnCheck = [this, &Dialog, ATableName, ownRowID,
                      scope = GetIndexNameScope(ATableName, ownRowID), before = GetDesignKeys(),
                      references = GetReferencingKeys(ATableName)]() -> QString {
        // The scope, the keys before and the referencing keys were captured when the dialog was
        // prepared, so each OK compares against the design as it stood when the dialog opened.
        const bool primary = Dialog.cbPrimary->isChecked();
        // A primary key's name is not checked, only the name of a plain or unique index.
        if (!primary)
            if (QString error = IndexNameError(Dialog.edIndexName->text(), scope); !error.isEmpty())
                return error;
        TParentKeys after = before;
        // The edited index's old key is removed and put back only if it stays primary or unique.
        // For example, turning unique index 4 on (a) into a plain index leaves no key 4, and
        // ReferencingKeysError gets that difference. With ownRowID 0 nothing is removed.
        after.Keys.removeIf(
            [ownRowID](const TTableKey& key) { return ownRowID != 0 && key.Id == ownRowID; });
        if (primary || Dialog.cbUnique->isChecked()) {
            TTableKey key;
            key.Id = ownRowID;
            key.Primary = primary;
            for (const TfrmIndexEdit::TIndexRow& row : Dialog.IndexRows())
                key.Columns.append({row.FieldName, row.Collate});
            after.Keys.append(key);
        }
        return ReferencingKeysError(references, before, after, ATableName);
    };
}

void TdmKestrane::WriteIndexRows(TfrmIndexEdit& Dialog, bool Append) {
    // For a modify, the caller has already deleted the old column rows and left tblIndexes on the
    // index row, which Edit changes in place.
    const QString name = Dialog.edIndexName->text();
    const QString type = Dialog.cbPrimary->isChecked()  ? Primary
                         : Dialog.cbUnique->isChecked() ? Unique
                                                        : QString();
    if (Append)
        tblIndexes->Append();
    else
        tblIndexes->Edit();
    tblIndexes->FieldByName(QStringLiteral("Name"))->SetAsString(name);
    tblIndexes->FieldByName(QStringLiteral("Type"))->SetAsString(type);
    tblIndexes->FieldByName(QStringLiteral("On Conflict"))
        ->SetAsString(Dialog.cbPrimaryKeyConflict->currentText());
    tblIndexes->Post();
    // For an append, last_insert_rowid is read right after Post, before the IndexFields inserts
    // below replace it.
    const qint64 rowID =
        Append ? memDB->GetStringValue(QStringLiteral("select last_insert_rowid()")).toLongLong()
               : tblIndexes->FieldByName(QStringLiteral("rowid"))->AsLargeInt();
    const bool autoincrement = Dialog.cbAutoincrement->isChecked();
    for (const TfrmIndexEdit::TIndexRow& row : Dialog.IndexRows()) {
        tblIndexFields->Append();
        tblIndexFields->FieldByName(QStringLiteral("IndexName"))->SetAsString(name);
        tblIndexFields->FieldByName(QStringLiteral("FieldName"))->SetAsString(row.FieldName);
        tblIndexFields->FieldByName(QStringLiteral("Collate"))->SetAsString(row.Collate);
        tblIndexFields->FieldByName(QStringLiteral("SortOrder"))->SetAsString(row.SortOrder);
        // The dialog's single autoincrement flag is stored on every column row of the index.
        tblIndexFields->FieldByName(QStringLiteral("Autoincrement"))->SetAsBoolean(autoincrement);
        tblIndexFields->Post();
    }
    // Read again and back on the written row (by its row id: names that differ only in
    // letters SQLite does not fold would locate another row).
    tblIndexes->Close();
    tblIndexes->Open();
    tblIndexes->Locate(QStringLiteral("rowid"), Variant(rowID), {});
    tblIndexFields->Close();
    tblIndexFields->Open();
}

void TdmKestrane::AddIndex(const QString& ATableName) {
    TfrmIndexEdit dialog(GetMainForm());
    dialog.setWindowTitle(QStringLiteral("New Index"));
    dialog.FIndexName.clear();
    dialog.FIsPrimaryKey = false;
    // Passing 0 as the row id means no existing key or name is treated as this index's own.
    PrepareIndexEdit(dialog, ATableName, 0);
    if (dialog.exec() != QDialog::Accepted)
        return;
    WriteIndexRows(dialog, true);
    FTableDesignModified = true;
    FIndexesModified = true;
    // After WriteIndexRows, tblIndexes sits on the written row, so its Type tells whether the new
    // index is a primary key, which also changes the fields.
    if (Text(tblIndexes, QStringLiteral("Type")).compare(Primary, Qt::CaseInsensitive) == 0)
        FFieldsModified = true;
}

void TdmKestrane::ModifyIndex(const QString& ATableName) {
    // With no index row selected there is nothing to modify.
    if (!tblIndexes->Active() || tblIndexes->IsEmpty())
        return;
    const qint64 rowID = tblIndexes->FieldByName(QStringLiteral("rowid"))->AsLargeInt();
    const QString name = Text(tblIndexes, QStringLiteral("Name"));
    const QString type = Text(tblIndexes, QStringLiteral("Type"));
    TfrmIndexEdit dialog(GetMainForm());
    dialog.setWindowTitle(QStringLiteral("Modify Index ") + name);
    dialog.FIndexName = name;
    dialog.FIsPrimaryKey = type == Primary;
    dialog.FIsUnique = type == Unique;
    dialog.FPrimaryKeyConflict = Text(tblIndexes, QStringLiteral("On Conflict"));
    PrepareIndexEdit(dialog, ATableName, rowID);
    bool autoincrement = false;
    tblIndexFields->DisableControls();
    // Controls are disabled while the cursor walks the column rows, and the cursor is put back on
    // the first row afterwards.
    for (tblIndexFields->First(); !tblIndexFields->Eof(); tblIndexFields->Next()) {
        dialog.AddField(Text(tblIndexFields, QStringLiteral("FieldName")),
                        Text(tblIndexFields, QStringLiteral("Collate")),
                        Text(tblIndexFields, QStringLiteral("SortOrder")));
        // Each row overwrites the flag, so the last column's value wins. For example, flags true
        // then false give false.
        autoincrement = tblIndexFields->FieldByName(QStringLiteral("Autoincrement"))->AsBoolean();
    }
    tblIndexFields->First();
    tblIndexFields->EnableControls();
    dialog.FIsAutoincrement = autoincrement;
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool wasPrimary = dialog.FIsPrimaryKey;
    // The index's columns go; the dialog's are written after the index row.
    while (!tblIndexFields->IsEmpty()) {
        tblIndexFields->First();
        tblIndexFields->Delete();
    }
    WriteIndexRows(dialog, false);
    FTableDesignModified = true;
    FIndexesModified = true;
    // The fields count as modified when either FIsPrimaryKey or the written Type says primary key.
    if (wasPrimary ||
        Text(tblIndexes, QStringLiteral("Type")).compare(Primary, Qt::CaseInsensitive) == 0)
        FFieldsModified = true;
}

// --- the trigger editor ---

void TdmKestrane::EditTrigger(TQNTable* Table, bool Modify, bool IsTable, const QString& AName,
                              const QString& ASQL) {
    // The editor only opens when the current item is of the kind asked for, a table for table
    // triggers and a view for view triggers.
    if (!HasGlobalData() || GlobalData().CurrentItemType() != (IsTable ? itTable : itView))
        return;
    // Modifying needs a selected trigger row.
    if (Modify && (!Table->Active() || Table->IsEmpty()))
        return;
    TfrmTriggerEdit dialog(GetMainForm());
    dialog.SetPrompter(FPrompter);
    dialog.SetTabWidth(FTabWidth);
    dialog.SetWordWrap(FWordWrap);
    dialog.Database = GlobalData().CurrentDatabase();
    dialog.IsTable = IsTable;
    dialog.TableName = AName;
    dialog.OldTableName = GlobalData().CurrentItemName();
    // A table's columns come from the design, while a view's come from its SQL through the
    // database, and only when there is one.
    if (IsTable)
        GetFields(dialog.Fields);
    else if (dialog.Database)
        // Prepared only: the text is never run.
        dialog.Database->GetFieldNamesFromSQL(ASQL, dialog.Fields);
    // A new trigger keeps 0, so its name check leaves no row out.
    qint64 rowID = 0;
    if (Modify) {
        rowID = Table->FieldByName(QStringLiteral("rowid"))->AsLargeInt();
        dialog.SQL = Text(Table, QStringLiteral("SQL"));
        dialog.TriggerName = Text(Table, QStringLiteral("Name"));
        dialog.IsTemporary = Table->FieldByName(QStringLiteral("IsTemporary"))->AsBoolean();
    }
    // The scope is rebuilt on every check and reads the temporary box at that moment, so toggling
    // it moves the check between temp and the other schemas.
    dialog.OnCheck = [this, &dialog, AName, IsTable, rowID](const QString& name) {
        return TriggerNameError(
            name, GetTriggerNameScope(AName, IsTable, dialog.cbTemporary->isChecked(), rowID));
    };
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (Modify)
        Table->Edit();
    else
        Table->Append();
    // The name the statement creates (the box is read as typed text).
    Table->FieldByName(QStringLiteral("Name"))->SetAsString(dialog.StatementTriggerName());
    Table->FieldByName(QStringLiteral("SQL"))->SetAsString(dialog.SQL);
    Table->FieldByName(QStringLiteral("IsTemporary"))
        ->SetAsBoolean(dialog.cbTemporary->isChecked());
    Table->Post();
    // A table trigger marks the table design and its triggers as modified; a view trigger marks
    // only the view design.
    if (IsTable) {
        FTableDesignModified = true;
        FTableTriggersModified = true;
    } else {
        FViewDesignModified = true;
    }
}

void TdmKestrane::AddTableTrigger(const QString& ATableName) {
    // The table variants pass empty SQL because the design supplies the columns.
    EditTrigger(tblTableTriggers, false, true, ATableName, QString());
}

void TdmKestrane::ModifyTableTrigger(const QString& ATableName) {
    EditTrigger(tblTableTriggers, true, true, ATableName, QString());
}

void TdmKestrane::AddViewTrigger(const QString& AViewName, const QString& ASQL) {
    // The view variants pass the view's SQL so the editor can list its columns.
    EditTrigger(tblViewTriggers, false, false, AViewName, ASQL);
}

void TdmKestrane::ModifyViewTrigger(const QString& AViewName, const QString& ASQL) {
    EditTrigger(tblViewTriggers, true, false, AViewName, ASQL);
}
