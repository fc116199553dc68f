// The editors of the design's indexes and triggers, and the field-mapping question; the
// column, constraint and foreign-key editors are in UDMKestraneConstraints.cpp.

#include "designers/widgets/UDMKestraneEditors.h"
#include "designers/UDMKestrane.h"
#include "designers/widgets/FIndexEdit.h"
#include "designers/widgets/FTriggerEdit.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNMetadata.h"
#include "quenta/core/QNRecordSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/UGlobalData.h"
#include "workbench/UTools.h"
#include "workbench/widgets/FFieldMapping.h"
#include "workbench/widgets/GuardedPump.h"
#include "workbench/widgets/UKestraneDBGrid.h"
#include "workbench/widgets/UXGuide.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace {

// The values of the index table's Type column; a plain index has an empty Type.
const QString Primary = QStringLiteral("Primary");
const QString Unique = QStringLiteral("Unique");

// The connection of the current schema item, when it is an open SQLite one.
TQNSQLiteDatabase* CurrentConnection() {
    // Returns null unless the current item's database is an SQLite one and connected, so callers
    // need only test for null.
    if (!HasGlobalData())
        return nullptr;
    auto* database = dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase());
    return database != nullptr && database->Connected() ? database : nullptr;
}

QString Text(TDataSet* dataSet, const QString& name) {
    return dataSet->FieldByName(name)->AsString();
}

} // namespace

namespace {
// The one instance returned by dmKestraneEditors(); it is set by SetDMKestraneEditors and cleared
// by the destructor.
TdmKestraneEditors* EditorsInstance = nullptr;
} // namespace

TdmKestraneEditors* dmKestraneEditors() {
    return EditorsInstance;
}

void SetDMKestraneEditors(TdmKestraneEditors* instance) {
    EditorsInstance = instance;
}

TdmKestraneEditors::TdmKestraneEditors(TdmKestrane& Module) : FModule(Module) {
    // The module reaches the field-mapping dialog through this callback. The destructor clears it,
    // so the module does not call into a destroyed object.
    FModule.FOnFieldMapping = [this](TDataSet* source, TDataSet* dest, QStringList& sourceFields,
                                     QStringList& destFields) {
        return ShowFieldMapping(source, dest, sourceFields, destFields);
    };
}

TdmKestraneEditors::~TdmKestraneEditors() {
    FModule.FOnFieldMapping = nullptr;
    // Cleared only when this object is still the registered one, so a newer instance stays
    // registered.
    if (EditorsInstance == this)
        EditorsInstance = nullptr;
}

// --- the index editor ---

void TdmKestraneEditors::PrepareIndexEdit(TfrmIndexEdit& Dialog, const QString& ATableName,
                                          qint64 ownRowID) {
    // Fills the dialog from the design, not from the table in the database. ownRowID is 0 for a
    // new index.
    Dialog.SetPrompter(FPrompter);
    Dialog.FTableName = ATableName;
    FModule.GetValues(FModule.tblFields, QStringLiteral("Name"), Dialog.FFieldNames);
    FModule.GetValues(FModule.tblFields, QStringLiteral("DeclaredType"), Dialog.FDeclaredTypes);
    Dialog.FHasPrimaryKey = FModule.HasPrimaryKey();
    // An empty first item, as in the column editor, means no collation.
    QStringList collations{QString()};
    if (TQNSQLiteDatabase* database = CurrentConnection()) {
        database->GetCollations(TObjectName::FromText(ATableName).Database, collations);
        Dialog.FTableExists = database->TableExists(ATableName);
        // The emptiness query runs only for an existing table; a missing table counts as empty.
        Dialog.FTableIsEmpty = !Dialog.FTableExists || TableIsEmpty(*database, ATableName);
    }
    Dialog.SetCollations(collations);
    // Referenced columns are looked up only when the designed table exists in the database and its
    // metadata is loaded.
    if (const TObjectName own = FModule.DesignedTableInDatabase(); !own.IsEmpty())
        if (TBaseTableInfo* table = GlobalData().CurrentTableInfo(); table && table->Metadata())
            for (const QString& name : Dialog.FFieldNames)
                if (table->Metadata()->GetReferenceCount(table->TableName(), name) > 0)
                    Dialog.FReferencedFieldNames << name;

    // At OK: the name as SQLite will take it, and every key that refers to the table still
    // finding its parent key.
    Dialog.OnCheck = [this, &Dialog, ATableName, ownRowID,
                      scope = FModule.GetIndexNameScope(ATableName, ownRowID),
                      before = FModule.GetDesignKeys(),
                      references = FModule.GetReferencingKeys(ATableName)]() -> QString {
        // A primary key skips the name check.
        const bool primary = Dialog.cbPrimary->isChecked();
        if (!primary)
            if (QString error = IndexNameError(Dialog.edIndexName->text(), scope); !error.isEmpty())
                return error;
        TParentKeys after = before;
        // The index's old key is removed only when editing. A new index has ownRowID 0, which
        // matches no key here.
        after.Keys.removeIf(
            [ownRowID](const TTableKey& key) { return ownRowID != 0 && key.Id == ownRowID; });
        // Only a primary or unique index gives a key. Making a unique index plain leaves it out of
        // after, and ReferencingKeysError then judges any reference that used it.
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

void TdmKestraneEditors::WriteIndexRows(TfrmIndexEdit& Dialog, bool Append) {
    const QString name = Dialog.edIndexName->text();
    const QString type = Dialog.cbPrimary->isChecked()  ? Primary
                         : Dialog.cbUnique->isChecked() ? Unique
                                                        : QString();
    // Append adds a new index row; Edit changes the current one, whose column rows the caller has
    // already deleted.
    if (Append)
        FModule.tblIndexes->Append();
    else
        FModule.tblIndexes->Edit();
    FModule.tblIndexes->FieldByName(QStringLiteral("Name"))->SetAsString(name);
    FModule.tblIndexes->FieldByName(QStringLiteral("Type"))->SetAsString(type);
    FModule.tblIndexes->FieldByName(QStringLiteral("On Conflict"))
        ->SetAsString(Dialog.cbPrimaryKeyConflict->currentText());
    FModule.tblIndexes->Post();
    // last_insert_rowid is read right after Post, with no other insert on memDB in between.
    const qint64 rowID =
        Append ? FModule.memDB->GetStringValue(QStringLiteral("select last_insert_rowid()"))
                     .toLongLong()
               : FModule.tblIndexes->FieldByName(QStringLiteral("rowid"))->AsLargeInt();
    const bool autoincrement = Dialog.cbAutoincrement->isChecked();
    // Each column row is tied to the index by its name and gets the dialog's single autoincrement
    // flag.
    for (const TfrmIndexEdit::TIndexRow& row : Dialog.IndexRows()) {
        FModule.tblIndexFields->Append();
        FModule.tblIndexFields->FieldByName(QStringLiteral("IndexName"))->SetAsString(name);
        FModule.tblIndexFields->FieldByName(QStringLiteral("FieldName"))
            ->SetAsString(row.FieldName);
        FModule.tblIndexFields->FieldByName(QStringLiteral("Collate"))->SetAsString(row.Collate);
        FModule.tblIndexFields->FieldByName(QStringLiteral("SortOrder"))
            ->SetAsString(row.SortOrder);
        FModule.tblIndexFields->FieldByName(QStringLiteral("Autoincrement"))
            ->SetAsBoolean(autoincrement);
        FModule.tblIndexFields->Post();
    }
    // Read again and back on the written row (by its row id: names that differ only in
    // letters SQLite does not fold would locate another row).
    FModule.tblIndexes->Close();
    FModule.tblIndexes->Open();
    FModule.tblIndexes->Locate(QStringLiteral("rowid"), Variant(rowID), {});
    FModule.tblIndexFields->Close();
    FModule.tblIndexFields->Open();
}

void TdmKestraneEditors::AddIndex(const QString& ATableName) {
    TfrmIndexEdit dialog(GetMainForm());
    dialog.setWindowTitle(QStringLiteral("New Index"));
    // A new index starts with no name and not as a primary key.
    dialog.FIndexName.clear();
    dialog.FIsPrimaryKey = false;
    PrepareIndexEdit(dialog, ATableName, 0);
    if (dialog.exec() != QDialog::Accepted)
        return;
    WriteIndexRows(dialog, true);
    FModule.FTableDesignModified = true;
    FModule.FIndexesModified = true;
    // The current row is the written one, located by WriteIndexRows. A new primary key changes the
    // columns, so the fields are marked modified too.
    if (Text(FModule.tblIndexes, QStringLiteral("Type")).compare(Primary, Qt::CaseInsensitive) == 0)
        FModule.FFieldsModified = true;
}

void TdmKestraneEditors::ModifyIndex(const QString& ATableName) {
    if (!FModule.tblIndexes->Active() || FModule.tblIndexes->IsEmpty())
        return;
    const qint64 rowID = FModule.tblIndexes->FieldByName(QStringLiteral("rowid"))->AsLargeInt();
    const QString name = Text(FModule.tblIndexes, QStringLiteral("Name"));
    const QString type = Text(FModule.tblIndexes, QStringLiteral("Type"));
    TfrmIndexEdit dialog(GetMainForm());
    dialog.setWindowTitle(QStringLiteral("Modify Index ") + name);
    dialog.FIndexName = name;
    // Compared with case here, while the checks after writing compare Type without case.
    dialog.FIsPrimaryKey = type == Primary;
    dialog.FIsUnique = type == Unique;
    dialog.FPrimaryKeyConflict = Text(FModule.tblIndexes, QStringLiteral("On Conflict"));
    PrepareIndexEdit(dialog, ATableName, rowID);
    bool autoincrement = false;
    // Walking the rows moves the cursor, so controls are off until it is back on the first row.
    FModule.tblIndexFields->DisableControls();
    for (FModule.tblIndexFields->First(); !FModule.tblIndexFields->Eof();
         FModule.tblIndexFields->Next()) {
        dialog.AddField(Text(FModule.tblIndexFields, QStringLiteral("FieldName")),
                        Text(FModule.tblIndexFields, QStringLiteral("Collate")),
                        Text(FModule.tblIndexFields, QStringLiteral("SortOrder")));
        // Overwritten on each row, so the last row's flag is the one the dialog gets.
        autoincrement =
            FModule.tblIndexFields->FieldByName(QStringLiteral("Autoincrement"))->AsBoolean();
    }
    FModule.tblIndexFields->First();
    FModule.tblIndexFields->EnableControls();
    dialog.FIsAutoincrement = autoincrement;
    // On cancel nothing is deleted or written.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool wasPrimary = dialog.FIsPrimaryKey;
    // The index's columns go; the dialog's are written after the index row.
    while (!FModule.tblIndexFields->IsEmpty()) {
        // Each pass deletes the first row, so the loop ends on an empty set whichever row a delete
        // leaves current.
        FModule.tblIndexFields->First();
        FModule.tblIndexFields->Delete();
    }
    WriteIndexRows(dialog, false);
    FModule.FTableDesignModified = true;
    FModule.FIndexesModified = true;
    // The fields are marked modified when the index was a primary key or now is one, so dropping a
    // primary key counts as well as adding one.
    if (wasPrimary ||
        Text(FModule.tblIndexes, QStringLiteral("Type")).compare(Primary, Qt::CaseInsensitive) == 0)
        FModule.FFieldsModified = true;
}

// --- the trigger editor ---

void TdmKestraneEditors::EditTrigger(TQNTable* Table, bool Modify, bool IsTable,
                                     const QString& AName, const QString& ASQL) {
    // Runs only while the current schema item is a table, for a table trigger, or a view, for a
    // view trigger.
    if (!HasGlobalData() || GlobalData().CurrentItemType() != (IsTable ? itTable : itView))
        return;
    if (Modify && (!Table->Active() || Table->IsEmpty()))
        return;
    TfrmTriggerEdit dialog(GetMainForm());
    dialog.SetPrompter(FPrompter);
    dialog.SetTabWidth(FTabWidth);
    dialog.SetWordWrap(FWordWrap);
    dialog.Database = GlobalData().CurrentDatabase();
    dialog.IsTable = IsTable;
    dialog.TableName = AName;
    // TableName is the name passed in; OldTableName is the current item's name, and the two may
    // differ.
    dialog.OldTableName = GlobalData().CurrentItemName();
    if (IsTable)
        FModule.GetFields(dialog.Fields);
    else if (dialog.Database)
        // Prepared only: the text is never run.
        dialog.Database->GetFieldNamesFromSQL(ASQL, dialog.Fields);
    qint64 rowID = 0;
    if (Modify) {
        rowID = Table->FieldByName(QStringLiteral("rowid"))->AsLargeInt();
        dialog.SQL = Text(Table, QStringLiteral("SQL"));
        dialog.TriggerName = Text(Table, QStringLiteral("Name"));
        dialog.IsTemporary = Table->FieldByName(QStringLiteral("IsTemporary"))->AsBoolean();
    }
    // The scope is computed on each call, because the temporary box can change while the dialog is
    // open. A row id of 0 stands for a new trigger.
    dialog.OnCheck = [this, &dialog, AName, IsTable, rowID](const QString& name) {
        return TriggerNameError(name, FModule.GetTriggerNameScope(
                                          AName, IsTable, dialog.cbTemporary->isChecked(), rowID));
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
        FModule.FTableDesignModified = true;
        FModule.FTableTriggersModified = true;
    } else {
        FModule.FViewDesignModified = true;
    }
}

void TdmKestraneEditors::AddTableTrigger(const QString& ATableName) {
    EditTrigger(FModule.tblTableTriggers, false, true, ATableName, QString());
}

void TdmKestraneEditors::ModifyTableTrigger(const QString& ATableName) {
    EditTrigger(FModule.tblTableTriggers, true, true, ATableName, QString());
}

void TdmKestraneEditors::AddViewTrigger(const QString& AViewName, const QString& ASQL) {
    EditTrigger(FModule.tblViewTriggers, false, false, AViewName, ASQL);
}

void TdmKestraneEditors::ModifyViewTrigger(const QString& AViewName, const QString& ASQL) {
    EditTrigger(FModule.tblViewTriggers, true, false, AViewName, ASQL);
}

// --- the field mapping of a virtual table's rebuild ---

bool TdmKestraneEditors::ShowFieldMapping(TDataSet* Source, TDataSet* Dest,
                                          QStringList& SourceFields, QStringList& DestFields) {
    // The dialog is parented to the active window, since this is called from the module's
    // callback.
    TfrmFieldMapping dialog(QApplication::activeWindow());
    dialog.SetSourceDataSet(Source);
    dialog.SetDestDataSet(Dest);
    dialog.SetDescription(
        QStringLiteral("Please review the field mapping for recreating virtual table:"));
    dialog.grdMapping->SetAlternateRowColor(FAlternateRowColor);
    // The odd and even row colours are applied only when set, so the grid keeps its own otherwise.
    if (FOddRowColor.isValid())
        dialog.grdMapping->SetOddRowColor(FOddRowColor);
    if (FEvenRowColor.isValid())
        dialog.grdMapping->SetEvenRowColor(FEvenRowColor);
    // The rebuild waits inside its savepoint: only the dialog answers meanwhile.
    const TPumpGuard guard(nullptr);
    // On cancel the field lists are left unchanged and false is returned.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    SourceFields = dialog.SourceFields();
    DestFields = dialog.DestFields();
    return true;
}
