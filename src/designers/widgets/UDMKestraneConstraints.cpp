// The editors of the design's columns, unique and check constraints and foreign keys.

#include "designers/UDMKestrane.h"
#include "designers/widgets/FCheckConstraintEdit.h"
#include "designers/widgets/FFieldEdit.h"
#include "designers/widgets/FForeignKeyEdit.h"
#include "designers/widgets/FUniqueConstraintEdit.h"
#include "designers/widgets/UDMKestraneEditors.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNBaseMetadata.h"
#include "quenta/core/QNMetadata.h"
#include "quenta/core/QNRecordSet.h"
#include "quenta/core/QNTable.h"
#include "quenta/core/QNTypeMapping.h"
#include "quenta/sqlite/QNSQLiteDatabase.h"
#include "workbench/UGlobalData.h"
#include "workbench/widgets/UXGuide.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <algorithm>

namespace {

// The connection of the current schema item, when it is an open SQLite one.
TQNSQLiteDatabase* CurrentConnection() {
    if (!HasGlobalData())
        return nullptr;
    auto* database = dynamic_cast<TQNSQLiteDatabase*>(GlobalData().CurrentDatabase());
    return database != nullptr && database->Connected() ? database : nullptr;
}

// Fails through FieldByName when the data set has no field of that name; every read in the editors
// goes through here or through FieldByName directly.
QString Text(TDataSet* dataSet, const QString& name) {
    return dataSet->FieldByName(name)->AsString();
}

void SetText(TDataSet* dataSet, const QString& name, const QString& value) {
    dataSet->FieldByName(name)->SetAsString(value);
}

// Chooses the item of a fixed list (the first, empty one when the text is none of them).
void ChooseItem(QComboBox* combo, const QString& text) {
    // findText gives -1 when no item matches and std::max turns that into 0, and MatchFixedString
    // compares without case. So a stored "cascade" selects "CASCADE", while a stored text that is
    // in no item selects the first item.
    combo->setCurrentIndex(std::max(0, combo->findText(text, Qt::MatchFixedString)));
}

// Sets the change flags on leaving the scope, also when a step failed.
struct TSetFlags {
    // The flags are held by reference, so they must outlive the guard; the editors pass the
    // module's own members.
    TSetFlags(bool& a, bool& b) : A(a), B(b) {}
    ~TSetFlags() {
        A = true;
        B = true;
    }
    bool& A;
    bool& B;
};

// Controls off for the scope.
struct TControlsOff {
    // Every DisableControls is paired with EnableControls, even when a step throws. Declared after
    // a TSetFlags, it is destroyed first, so controls come back on before the flags are set.
    explicit TControlsOff(TDataSet* dataSet) : DataSet(dataSet) { DataSet->DisableControls(); }
    ~TControlsOff() { DataSet->EnableControls(); }
    TDataSet* DataSet;
};

} // namespace

// --- the column editor ---

void TdmKestraneEditors::EditField(bool NewField, const QString& ATableName) {
    // Modifying needs a current row: an inactive or empty table, or record number 0, leaves
    // nothing to edit. A new field goes ahead in every case.
    if (!NewField && (!FModule.tblFields->Active() || FModule.tblFields->IsEmpty() ||
                      FModule.tblFields->RecNo() == 0))
        return;
    TfrmFieldEdit dialog(GetMainForm());
    dialog.SetPrompter(FPrompter);
    TQNSQLiteDatabase* database = CurrentConnection();
    // Without a connection the dialog keeps the type list and collation items it already has.
    if (database) {
        QStringList types;
        database->TypeMappings().GetDeclaredTypes(types);
        types.sort(Qt::CaseInsensitive);
        dialog.SetTypes(types);
        // The list starts with an empty string, so the first collation item means no collation.
        // GetCollations is asked for the database part of the table's name.
        QStringList collations{QString()};
        database->GetCollations(TObjectName::FromText(ATableName).Database, collations);
        dialog.cbCollate->clear();
        dialog.cbCollate->addItems(collations);
    }
    const QString oldName = NewField ? QString() : Text(FModule.tblFields, QStringLiteral("Name"));
    // A row id of 0 for a new field excludes no row below, so the new name is compared with every
    // existing column.
    const qint64 rowID =
        NewField ? 0 : FModule.tblFields->FieldByName(QStringLiteral("rowid"))->AsLargeInt();
    if (NewField) {
        dialog.setWindowTitle(QStringLiteral("New field"));
        // The type list may lack CHAR, for example without a connection; then CHAR is typed into
        // the editable box instead.
        const int item = dialog.cbType->findText(QStringLiteral("CHAR"));
        if (item >= 0)
            dialog.cbType->setCurrentIndex(item);
        else
            dialog.cbType->setEditText(QStringLiteral("CHAR"));
    } else {
        dialog.setWindowTitle(QStringLiteral("Modify field"));
        dialog.edName->setText(oldName);
        dialog.cbType->setEditText(Text(FModule.tblFields, QStringLiteral("Type")));
        dialog.edSize->setText(Text(FModule.tblFields, QStringLiteral("Size")));
        dialog.edPrecision->setText(Text(FModule.tblFields, QStringLiteral("Precision")));
        dialog.edDefault->setText(Text(FModule.tblFields, QStringLiteral("DefaultValue")));
        dialog.cbCollate->setEditText(Text(FModule.tblFields, QStringLiteral("Collate")));
        dialog.cbNotNull->setChecked(
            FModule.tblFields->FieldByName(QStringLiteral("Not Null"))->AsBoolean());
        ChooseItem(dialog.cbNotNullConflict,
                   Text(FModule.tblFields, QStringLiteral("Not Null On Conflict")));
        // FIsReferenced is set only when the designed table exists in the database and its
        // metadata is loaded. A count above zero means other keys refer to this column.
        if (!FModule.DesignedTableInDatabase().IsEmpty())
            if (TBaseTableInfo* table = GlobalData().CurrentTableInfo(); table && table->Metadata())
                dialog.FIsReferenced =
                    table->Metadata()->GetReferenceCount(table->TableName(), oldName) > 0;
        dialog.edName->setFocus();
    }

    // At OK: a name of its own, and every key that refers to the table still finding its
    // parent key (a changed collation or type may lose it). A rename travels with the
    // design's keys, so the check looks at the column under its old name.
    QStringList otherNames;
    {
        // Rows are skipped by row id rather than by name, so a column being modified does not
        // clash with its own name.
        const IRecordSetPtr rows =
            FModule.memDB->GetRecordSet(QStringLiteral("select rowid, Name from Fields"));
        for (int i = 0; i < rows->GetRecordCount(); ++i)
            if (rows->GetValue(i, 0).toLongLong() != rowID)
                otherNames << rows->GetValue(i, 1);
    }
    const QString tableName = FModule.DesignName(ATableName);
    // The dialog is captured by reference and the check runs only inside exec below. The key
    // snapshots are captured by value when the dialog is prepared, before any change is written.
    dialog.OnCheck = [&dialog, otherNames, oldName, NewField, tableName,
                      before = FModule.GetDesignKeys(),
                      references = FModule.GetReferencingKeys(tableName)]() -> QString {
        if (QString error = ColumnNameError(dialog.edName->text(), otherNames); !error.isEmpty())
            return error;
        // A new column is in no existing key, so only its name is checked.
        if (NewField)
            return {};
        // Only the columns matching the old name, under SQLite's name comparison, get the dialog's
        // declared type and trimmed collation. The result is built the same way as the
        // DeclaredType written after OK.
        TParentKeys after = before;
        for (TParentKeys::TColumn& column : after.Columns)
            if (SameSQLiteName(column.Name, oldName)) {
                column.DeclaredType = dialog.cbType->currentText() +
                                      TdmKestrane::GetSizePrecisionStr(dialog.edSize->text(),
                                                                       dialog.edPrecision->text());
                column.Collate = dialog.cbCollate->currentText().trimmed();
            }
        return ReferencingKeysError(references, before, after, tableName);
    };
    if (dialog.exec() != QDialog::Accepted)
        return;

    // The flags guard comes first so that it is destroyed last, after controls are back on.
    const TSetFlags flags(FModule.FTableDesignModified, FModule.FFieldsModified);
    const TControlsOff off(FModule.tblFields);
    if (NewField) {
        // The new column's position is one past the highest. coalesce gives 0 on an empty Fields
        // table, so the first column gets 1; positions 1, 2 and 5 give 6.
        const qint64 last =
            FModule.memDB
                ->GetStringValue(QStringLiteral("select coalesce(max(Position), 0) from Fields"))
                .toLongLong();
        FModule.tblFields->Last();
        FModule.tblFields->Append();
        FModule.tblFields->FieldByName(QStringLiteral("Position"))->SetAsLargeInt(last + 1);
    } else {
        FModule.tblFields->Edit();
    }
    const QString newName = dialog.edName->text();
    const QString type = dialog.cbType->currentText();
    SetText(FModule.tblFields, QStringLiteral("Name"), newName);
    SetText(FModule.tblFields, QStringLiteral("Type"), type);
    SetText(FModule.tblFields, QStringLiteral("Size"), dialog.edSize->text());
    SetText(FModule.tblFields, QStringLiteral("Precision"), dialog.edPrecision->text());
    // A blank default is no default.
    const QString defaultValue = dialog.edDefault->text();
    SetText(FModule.tblFields, QStringLiteral("DefaultValue"),
            defaultValue.trimmed().isEmpty() ? QString() : defaultValue);
    SetText(FModule.tblFields, QStringLiteral("Collate"),
            dialog.cbCollate->currentText().trimmed());
    // Same text as the OnCheck lambda built for the key check, so what was checked is what is
    // stored.
    SetText(
        FModule.tblFields, QStringLiteral("DeclaredType"),
        type + TdmKestrane::GetSizePrecisionStr(dialog.edSize->text(), dialog.edPrecision->text()));
    const bool notNull = dialog.cbNotNull->isChecked();
    FModule.tblFields->FieldByName(QStringLiteral("Not Null"))->SetAsBoolean(notNull);
    // The conflict clause is kept only with NOT NULL; clearing the box clears it.
    SetText(FModule.tblFields, QStringLiteral("Not Null On Conflict"),
            notNull ? dialog.cbNotNullConflict->currentText() : QString());
    FModule.tblFields->Post();
    // This runs after Post and compares with case, so a rename that changes only letter case is
    // also carried into the design's keys.
    if (!NewField && newName != oldName)
        FModule.RenameColumnReferences(oldName, newName, tableName);
}

// --- the unique constraint editor ---

void TdmKestraneEditors::EditUniqueConstraint(bool Modify, const QString& ATableName) {
    // Modifying needs an active, non-empty table; adding goes ahead without one.
    if (Modify &&
        (!FModule.tblUniqueConstraints->Active() || FModule.tblUniqueConstraints->IsEmpty()))
        return;
    TfrmUniqueConstraintEdit dialog(GetMainForm());
    dialog.SetPrompter(FPrompter);
    dialog.setWindowTitle(Modify ? QStringLiteral("Modify Unique Constraint")
                                 : QStringLiteral("Add Unique Constraint"));
    // The columns offered are the design's own, not those of the table in the database.
    std::vector<QString> fields;
    FModule.GetFields(fields);
    dialog.SetFields(fields);
    qint64 rowID = 0;
    if (Modify) {
        rowID = FModule.tblUniqueConstraints->FieldByName(QStringLiteral("rowid"))->AsLargeInt();
        dialog.edConstraintName->setText(
            Text(FModule.tblUniqueConstraints, QStringLiteral("Name")));
        QStringList names;
        // The stored list is split at commas, and each list item is checked when its text matches
        // one of the names under SQLite's name comparison.
        FieldsToList(Text(FModule.tblUniqueConstraints, QStringLiteral("Fields")), names,
                     QLatin1Char(','));
        for (int i = 0; i < dialog.lbFields->count(); ++i)
            if (IndexOfSQLiteName(names, dialog.lbFields->item(i)->text()) >= 0)
                dialog.lbFields->item(i)->setCheckState(Qt::Checked);
        ChooseItem(dialog.cbConflictClause,
                   Text(FModule.tblUniqueConstraints, QStringLiteral("On Conflict")));
        // At OK: the keys that refer to the table and found this constraint still find one.
        const QString tableName = FModule.DesignName(ATableName);
        // The check is set only when modifying, because adding a constraint cannot take a parent
        // key away from a reference. The constraint's key uses the negated row id.
        // PrepareIndexEdit gives index keys the positive one, so the two kinds are kept apart.
        dialog.OnCheck = [&dialog, rowID, tableName, before = FModule.GetDesignKeys(),
                          references = FModule.GetReferencingKeys(tableName)]() -> QString {
            TParentKeys after = before;
            after.Keys.removeIf([rowID](const TTableKey& key) { return key.Id == -rowID; });
            TTableKey key;
            key.Id = -rowID;
            // Constraint columns carry no collation, so each gets an empty one.
            for (const QString& name : dialog.SelectedFields())
                key.Columns.append({name, QString()});
            after.Keys.append(key);
            return ReferencingKeysError(references, before, after, tableName);
        };
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Adding or modifying a unique constraint marks both the table design and the fields as
    // modified.
    const TSetFlags flags(FModule.FTableDesignModified, FModule.FFieldsModified);
    if (Modify)
        FModule.tblUniqueConstraints->Edit();
    else
        FModule.tblUniqueConstraints->Append();
    SetText(FModule.tblUniqueConstraints, QStringLiteral("Name"), dialog.edConstraintName->text());
    // The names as the design holds them (raw), quoted only where needed.
    SetText(FModule.tblUniqueConstraints, QStringLiteral("Fields"),
            KeyText(dialog.SelectedFields()));
    SetText(FModule.tblUniqueConstraints, QStringLiteral("On Conflict"),
            dialog.cbConflictClause->currentText());
    FModule.tblUniqueConstraints->Post();
}

void TdmKestraneEditors::AddUniqueConstraint(const QString& ATableName) {
    EditUniqueConstraint(false, ATableName);
}

void TdmKestraneEditors::ModifyUniqueConstraint(const QString& ATableName) {
    EditUniqueConstraint(true, ATableName);
}

// --- the check constraint editor ---

void TdmKestraneEditors::EditCheckConstraint(bool Modify) {
    // Modifying needs an active, non-empty table.
    if (Modify &&
        (!FModule.tblCheckConstraints->Active() || FModule.tblCheckConstraints->IsEmpty()))
        return;
    TfrmCheckConstraintEdit dialog(GetMainForm());
    dialog.SetPrompter(FPrompter);
    dialog.setWindowTitle(Modify ? QStringLiteral("Modify Check Constraint")
                                 : QStringLiteral("Add Check Constraint"));
    if (Modify) {
        dialog.edConstraintName->setText(Text(FModule.tblCheckConstraints, QStringLiteral("Name")));
        dialog.mmoExpression->setPlainText(
            Text(FModule.tblCheckConstraints, QStringLiteral("Expression")));
    }
    // No OnCheck is set here, so the name and expression are stored as typed.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TSetFlags flags(FModule.FTableDesignModified, FModule.FFieldsModified);
    // Edit works on the current row, which is the one the dialog was filled from.
    if (Modify)
        FModule.tblCheckConstraints->Edit();
    else
        FModule.tblCheckConstraints->Append();
    SetText(FModule.tblCheckConstraints, QStringLiteral("Name"), dialog.edConstraintName->text());
    SetText(FModule.tblCheckConstraints, QStringLiteral("Expression"),
            dialog.mmoExpression->toPlainText());
    FModule.tblCheckConstraints->Post();
}

void TdmKestraneEditors::AddCheckConstraint() {
    EditCheckConstraint(false);
}

void TdmKestraneEditors::ModifyCheckConstraint() {
    EditCheckConstraint(true);
}

// --- the foreign-key editor ---

void TdmKestraneEditors::EditForeignKey(bool Modify, const QString& QualifiedTableName,
                                        bool IsTemporary) {
    // Modifying needs an active, non-empty table.
    if (Modify && (!FModule.tblForeignKeys->Active() || FModule.tblForeignKeys->IsEmpty()))
        return;
    TfrmForeignKeyEdit dialog(GetMainForm());
    dialog.SetPrompter(FPrompter);
    dialog.setWindowTitle(Modify ? QStringLiteral("Modify Foreign Key")
                                 : QStringLiteral("Add Foreign Key"));
    std::vector<QString> fields;
    FModule.GetFields(fields);
    // The child columns offered are the design's columns.
    dialog.SetChildFields(fields);
    QString databaseName, designName;
    // Splits the qualified name into its database part, which may be empty, and the table name.
    ParseObject(QualifiedTableName, databaseName, designName);
    // The engine looks for the parent in the child's database: temp for a temporary table.
    if (databaseName.isEmpty() && IsTemporary)
        databaseName = QStringLiteral("temp");
    dialog.FDatabaseName = databaseName;
    // An empty database name reads as main for the key lookup. So "aux.t" gives aux, a temporary
    // "t" gives temp, and any other "t" gives main.
    const QString schema = databaseName.isEmpty() ? QStringLiteral("main") : databaseName;
    TQNSQLiteDatabase* database = CurrentConnection();
    QStringList tables;
    if (database) {
        // The names as the engine reports them: the design keeps raw names.
        QStringList texts;
        database->GetTableNames(databaseName, texts, false, false, false);
        for (const QString& text : texts)
            tables << TObjectName::FromText(text).Name;
    }
    dialog.SetTableNames(tables);
    // A key of the table to itself refers to the design, not to the table as it exists.
    const TObjectName own = FModule.DesignedTableInDatabase();
    // Matches the design's name, or the name of the designed table as it exists in the database
    // when there is one. While a table orders is designed under a new name, both names count as a
    // key to itself.
    auto isDesign = [designName, own](const QString& parent) {
        return SameSQLiteName(parent, designName) ||
               (!own.IsEmpty() && SameSQLiteName(parent, own.Name));
    };
    // The parent's columns come from the design when the key is to itself, otherwise from the
    // module's lookup.
    dialog.OnGetParentFields = [this, isDesign](QObject* sender, const QString& db,
                                                QStringList& list, const QString& table) {
        if (isDesign(table))
            FModule.GetFields(list);
        else
            FModule.GetParentFields(sender, db, list, table);
    };
    if (Modify) {
        dialog.edName->setText(Text(FModule.tblForeignKeys, QStringLiteral("Name")));
        dialog.SetParentTable(Text(FModule.tblForeignKeys, QStringLiteral("Parent Table")));
        dialog.edChildKey->setText(Text(FModule.tblForeignKeys, QStringLiteral("Child Key")));
        dialog.edParentKey->setText(Text(FModule.tblForeignKeys, QStringLiteral("Parent Key")));
        ChooseItem(dialog.cbOnDelete, Text(FModule.tblForeignKeys, QStringLiteral("On Delete")));
        ChooseItem(dialog.cbOnUpdate, Text(FModule.tblForeignKeys, QStringLiteral("On Update")));
        ChooseItem(dialog.cbMatch, Text(FModule.tblForeignKeys, QStringLiteral("Match")));
        ChooseItem(dialog.cbDeferrable, Text(FModule.tblForeignKeys, QStringLiteral("Deferrable")));
        // Unlike ChooseItem, a text that matches no item gives index -1, so no item is selected
        // rather than the first.
        dialog.cbInitially->setCurrentIndex(dialog.cbInitially->findText(
            Text(FModule.tblForeignKeys, QStringLiteral("Initially")), Qt::MatchFixedString));
    }
    // At OK: a child key of the design's columns, and a parent key SQLite can use.
    dialog.OnCheck = [this, &dialog, database, schema, isDesign, fields]() -> QString {
        const QString parent = dialog.cbParentTable->currentText();
        const QStringList childKey = dialog.ChildKey();
        const QStringList designFields(fields.cbegin(), fields.cend());
        // The first child-key name that is not a column of the design stops the check, and the
        // message quotes it only where needed.
        for (const QString& name : childKey)
            if (IndexOfSQLiteName(designFields, name) < 0)
                return QStringLiteral("The table design has no field ") +
                       QuoteRawIdentifierIfNeeded(name) + QStringLiteral(" for the child key.");
        // The keys stay empty when the parent is not the design and there is no connection.
        TParentKeys keys;
        if (isDesign(parent))
            keys = FModule.GetDesignKeys();
        else if (database)
            keys = TableKeys(*database, schema, parent);
        return ForeignKeyError(keys, QuoteRawIdentifierIfNeeded(parent), childKey,
                               dialog.ParentKey());
    };
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Every value is written from the dialog, and the parent table is written as the combo's text.
    const TSetFlags flags(FModule.FTableDesignModified, FModule.FFieldsModified);
    if (Modify)
        FModule.tblForeignKeys->Edit();
    else
        FModule.tblForeignKeys->Append();
    SetText(FModule.tblForeignKeys, QStringLiteral("Name"), dialog.edName->text());
    SetText(FModule.tblForeignKeys, QStringLiteral("Parent Table"),
            dialog.cbParentTable->currentText());
    SetText(FModule.tblForeignKeys, QStringLiteral("Child Key"), dialog.edChildKey->text());
    SetText(FModule.tblForeignKeys, QStringLiteral("Parent Key"), dialog.edParentKey->text());
    SetText(FModule.tblForeignKeys, QStringLiteral("On Delete"), dialog.cbOnDelete->currentText());
    SetText(FModule.tblForeignKeys, QStringLiteral("On Update"), dialog.cbOnUpdate->currentText());
    SetText(FModule.tblForeignKeys, QStringLiteral("Match"), dialog.cbMatch->currentText());
    SetText(FModule.tblForeignKeys, QStringLiteral("Deferrable"),
            dialog.cbDeferrable->currentText());
    SetText(FModule.tblForeignKeys, QStringLiteral("Initially"), dialog.InitiallyText());
    FModule.tblForeignKeys->Post();
}

void TdmKestraneEditors::AddForeignKey(const QString& QualifiedTableName, bool IsTemporary) {
    EditForeignKey(false, QualifiedTableName, IsTemporary);
}

void TdmKestraneEditors::ModifyForeignKey(const QString& QualifiedTableName, bool IsTemporary) {
    EditForeignKey(true, QualifiedTableName, IsTemporary);
}
