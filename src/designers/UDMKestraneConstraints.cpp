// The data module's operations that open the column, constraint and foreign-key editors and
// write what they confirm into the design tables.

#include "designers/FCheckConstraintEdit.h"
#include "designers/FFieldEdit.h"
#include "designers/FForeignKeyEdit.h"
#include "designers/FUniqueConstraintEdit.h"
#include "designers/UDMKestrane.h"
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
    // A connection that exists but is not connected counts as none, so callers skip the type and
    // collation lists, return no parent fields or leave the parent keys empty.
    return database != nullptr && database->Connected() ? database : nullptr;
}

QString Text(TDataSet* dataSet, const QString& name) {
    return dataSet->FieldByName(name)->AsString();
}

void SetText(TDataSet* dataSet, const QString& name, const QString& value) {
    dataSet->FieldByName(name)->SetAsString(value);
}

// Chooses the item of a fixed list (the first, empty one when the text is none of them).
void ChooseItem(QComboBox* combo, const QString& text) {
    // findText gives -1 for a text matching no item, and max turns that into 0, the empty first
    // item. MatchFixedString compares case-insensitively, so a stored "cascade" still selects an
    // item "CASCADE".
    combo->setCurrentIndex(std::max(0, combo->findText(text, Qt::MatchFixedString)));
}

// Sets the change flags on leaving the scope, also when a step failed.
struct TSetFlags {
    TSetFlags(bool& a, bool& b) : A(a), B(b) {}
    // The destructor runs on every exit from the scope, an exception included, so a failed Post
    // still leaves both flags true.
    ~TSetFlags() {
        A = true;
        B = true;
    }
    bool& A;
    bool& B;
};

// Controls off for the scope.
struct TControlsOff {
    // Pairing DisableControls with EnableControls in the destructor re-enables the dataset's
    // controls even when a loop over its rows throws.
    explicit TControlsOff(TDataSet* dataSet) : DataSet(dataSet) { DataSet->DisableControls(); }
    ~TControlsOff() { DataSet->EnableControls(); }
    TDataSet* DataSet;
};

} // namespace

QString TdmKestrane::DesignName(const QString& ATableName) {
    // An empty ATableName falls back to the existing table's raw name, which is itself empty for a
    // new design, so the result may be empty.
    if (!ATableName.isEmpty())
        return ATableName;
    return DesignedTableInDatabase().Name;
}

// --- the column editor ---

void TdmKestrane::EditField(bool NewField, const QString& ATableName) {
    // Modifying needs a current row: an inactive or empty table, or a RecNo of 0, returns without
    // opening the dialog. A new field needs none of this.
    if (!NewField && (!tblFields->Active() || tblFields->IsEmpty() || tblFields->RecNo() == 0))
        return;
    TfrmFieldEdit dialog(GetMainForm());
    dialog.SetPrompter(FPrompter);
    TQNSQLiteDatabase* database = CurrentConnection();
    if (database) {
        QStringList types;
        database->TypeMappings().GetDeclaredTypes(types);
        types.sort(Qt::CaseInsensitive);
        dialog.SetTypes(types);
        // The list starts with one empty string so that the collation box offers no collation as
        // its first item.
        QStringList collations{QString()};
        // The collations are asked of the database part of ATableName.
        database->GetCollations(TObjectName::FromText(ATableName).Database, collations);
        dialog.cbCollate->clear();
        dialog.cbCollate->addItems(collations);
    }
    const QString oldName = NewField ? QString() : Text(tblFields, QStringLiteral("Name"));
    // A new field has no design row of its own, so 0 stands for it when the other names are
    // gathered below.
    const qint64 rowID =
        NewField ? 0 : tblFields->FieldByName(QStringLiteral("rowid"))->AsLargeInt();
    if (NewField) {
        dialog.setWindowTitle(QStringLiteral("New field"));
        // CHAR is preselected for a new field. When the type list lacks it, for instance because
        // no connection filled the list, it is typed into the editable box instead.
        const int item = dialog.cbType->findText(QStringLiteral("CHAR"));
        if (item >= 0)
            dialog.cbType->setCurrentIndex(item);
        else
            dialog.cbType->setEditText(QStringLiteral("CHAR"));
    } else {
        dialog.setWindowTitle(QStringLiteral("Modify field"));
        dialog.edName->setText(oldName);
        dialog.cbType->setEditText(Text(tblFields, QStringLiteral("Type")));
        dialog.edSize->setText(Text(tblFields, QStringLiteral("Size")));
        dialog.edPrecision->setText(Text(tblFields, QStringLiteral("Precision")));
        dialog.edDefault->setText(Text(tblFields, QStringLiteral("DefaultValue")));
        dialog.cbCollate->setEditText(Text(tblFields, QStringLiteral("Collate")));
        dialog.cbNotNull->setChecked(
            tblFields->FieldByName(QStringLiteral("Not Null"))->AsBoolean());
        ChooseItem(dialog.cbNotNullConflict,
                   Text(tblFields, QStringLiteral("Not Null On Conflict")));
        // Only a design that keeps columns of an existing table asks the schema model whether
        // other keys refer to the column. The column is looked up under its old name.
        if (!DesignedTableInDatabase().IsEmpty())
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
        // Every design column's name is gathered except the edited row's own, matched by rowid.
        // Leaving a name unchanged therefore passes ColumnNameError, and a duplicate of another
        // column fails it.
        const IRecordSetPtr rows =
            memDB->GetRecordSet(QStringLiteral("select rowid, Name from Fields"));
        for (int i = 0; i < rows->GetRecordCount(); ++i)
            if (rows->GetValue(i, 0).toLongLong() != rowID)
                otherNames << rows->GetValue(i, 1);
    }
    const QString tableName = DesignName(ATableName);
    // The design keys and the referencing keys are read once, when the dialog opens, and captured
    // by value. Each OK compares against that state. The dialog itself is captured by reference,
    // which holds because the lambda only runs inside exec.
    dialog.OnCheck = [&dialog, otherNames, oldName, NewField, tableName, before = GetDesignKeys(),
                      references = GetReferencingKeys(tableName)]() -> QString {
        if (QString error = ColumnNameError(dialog.edName->text(), otherNames); !error.isEmpty())
            return error;
        // A new field is checked for its name only. The key check below looks at how an existing
        // column's type and collation change.
        if (NewField)
            return {};
        // The copy changes only the column matching the old name. It gets the dialog's type joined
        // with the size and precision text, and its trimmed collation. The name is not changed,
        // because a rename travels with the design's keys.
        TParentKeys after = before;
        for (TParentKeys::TColumn& column : after.Columns)
            if (SameSQLiteName(column.Name, oldName)) {
                column.DeclaredType =
                    dialog.cbType->currentText() +
                    GetSizePrecisionStr(dialog.edSize->text(), dialog.edPrecision->text());
                column.Collate = dialog.cbCollate->currentText().trimmed();
            }
        return ReferencingKeysError(references, before, after, tableName);
    };
    if (dialog.exec() != QDialog::Accepted)
        return;

    // Both guards are made only after OK, so a cancelled dialog leaves the flags and controls
    // alone. The controls guard is destroyed first, and the flags are set after it.
    const TSetFlags flags(FTableDesignModified, FFieldsModified);
    const TControlsOff off(tblFields);
    if (NewField) {
        // A new column's Position is one past the highest. With positions 1, 2 and 5 it gets 6; on
        // an empty Fields table coalesce gives 0, so the first column gets 1.
        const qint64 last =
            memDB->GetStringValue(QStringLiteral("select coalesce(max(Position), 0) from Fields"))
                .toLongLong();
        // Moving to the last row before Append places the new row at the end of the grid.
        tblFields->Last();
        tblFields->Append();
        tblFields->FieldByName(QStringLiteral("Position"))->SetAsLargeInt(last + 1);
    } else {
        tblFields->Edit();
    }
    const QString newName = dialog.edName->text();
    const QString type = dialog.cbType->currentText();
    SetText(tblFields, QStringLiteral("Name"), newName);
    SetText(tblFields, QStringLiteral("Type"), type);
    SetText(tblFields, QStringLiteral("Size"), dialog.edSize->text());
    SetText(tblFields, QStringLiteral("Precision"), dialog.edPrecision->text());
    // A blank default is no default.
    const QString defaultValue = dialog.edDefault->text();
    // A default of only spaces is stored as a null string; any other default is kept untrimmed.
    SetText(tblFields, QStringLiteral("DefaultValue"),
            defaultValue.trimmed().isEmpty() ? QString() : defaultValue);
    SetText(tblFields, QStringLiteral("Collate"), dialog.cbCollate->currentText().trimmed());
    // DeclaredType is built the same way as in the OnCheck lambda, so the type that was checked
    // and the type that is stored agree.
    SetText(tblFields, QStringLiteral("DeclaredType"),
            type + GetSizePrecisionStr(dialog.edSize->text(), dialog.edPrecision->text()));
    const bool notNull = dialog.cbNotNull->isChecked();
    tblFields->FieldByName(QStringLiteral("Not Null"))->SetAsBoolean(notNull);
    // The conflict clause is kept only while Not Null is checked; otherwise it is cleared.
    SetText(tblFields, QStringLiteral("Not Null On Conflict"),
            notNull ? dialog.cbNotNullConflict->currentText() : QString());
    tblFields->Post();
    // The rename runs after Post, so the Fields row already holds the new name. The != comparison
    // is case-sensitive, so a change of case alone is also carried over.
    if (!NewField && newName != oldName)
        RenameColumnReferences(oldName, newName, tableName);
}

void TdmKestrane::RenameColumnReferences(const QString& OldName, const QString& NewName,
                                         const QString& ATableName) {
    // This call covers the child side of the references. The loop below handles the parent key of
    // foreign keys that point back at the designed table.
    RenameReferences(OldName, NewName);
    // A key of the table to itself names the column on both sides.
    const TObjectName own = DesignedTableInDatabase();
    const TControlsOff off(tblForeignKeys);
    TField* parent = tblForeignKeys->FieldByName(QStringLiteral("Parent Table"));
    TField* parentKey = tblForeignKeys->FieldByName(QStringLiteral("Parent Key"));
    for (tblForeignKeys->First(); !tblForeignKeys->Eof(); tblForeignKeys->Next()) {
        // A foreign key is skipped unless its parent table is ATableName or, for an existing
        // table, that table's name in the database. The IsEmpty test stops an empty name from
        // matching a new design.
        if (!SameSQLiteName(parent->AsString(), ATableName) &&
            (own.IsEmpty() || !SameSQLiteName(parent->AsString(), own.Name)))
            continue;
        QStringList names;
        // The parent key is split at commas and each name matching OldName is replaced. For
        // example, [a, b] with b renamed to c becomes [a, c], which KeyText writes back. Only rows
        // with a replaced name are edited and posted.
        FieldsToList(parentKey->AsString(), names, QLatin1Char(','));
        bool renamed = false;
        for (QString& name : names)
            if (SameSQLiteName(name, OldName)) {
                name = NewName;
                renamed = true;
            }
        if (!renamed)
            continue;
        tblForeignKeys->Edit();
        parentKey->SetAsString(KeyText(names));
        tblForeignKeys->Post();
    }
}

// --- the unique constraint editor ---

void TdmKestrane::EditUniqueConstraint(bool Modify, const QString& ATableName) {
    // Modifying needs an active, non-empty table; adding has no precondition.
    if (Modify && (!tblUniqueConstraints->Active() || tblUniqueConstraints->IsEmpty()))
        return;
    TfrmUniqueConstraintEdit dialog(GetMainForm());
    dialog.SetPrompter(FPrompter);
    dialog.setWindowTitle(Modify ? QStringLiteral("Modify Unique Constraint")
                                 : QStringLiteral("Add Unique Constraint"));
    std::vector<QString> fields;
    GetFields(fields);
    dialog.SetFields(fields);
    qint64 rowID = 0;
    if (Modify) {
        rowID = tblUniqueConstraints->FieldByName(QStringLiteral("rowid"))->AsLargeInt();
        dialog.edConstraintName->setText(Text(tblUniqueConstraints, QStringLiteral("Name")));
        QStringList names;
        FieldsToList(Text(tblUniqueConstraints, QStringLiteral("Fields")), names, QLatin1Char(','));
        // A listed design field starts checked when the constraint's stored Fields text names it,
        // compared as SQLite names.
        for (int i = 0; i < dialog.lbFields->count(); ++i)
            if (IndexOfSQLiteName(names, dialog.lbFields->item(i)->text()) >= 0)
                dialog.lbFields->item(i)->setCheckState(Qt::Checked);
        ChooseItem(dialog.cbConflictClause,
                   Text(tblUniqueConstraints, QStringLiteral("On Conflict")));
        // At OK: the keys that refer to the table and found this constraint still find one.
        const QString tableName = DesignName(ATableName);
        dialog.OnCheck = [&dialog, rowID, tableName, before = GetDesignKeys(),
                          references = GetReferencingKeys(tableName)]() -> QString {
            TParentKeys after = before;
            // The constraint's own key is the one whose Id is the negated rowid; row 3, for
            // example, is Id -3. That key is dropped and replaced by one made of the selected
            // fields with no collation, and the result is compared with the design before.
            after.Keys.removeIf([rowID](const TTableKey& key) { return key.Id == -rowID; });
            TTableKey key;
            key.Id = -rowID;
            for (const QString& name : dialog.SelectedFields())
                key.Columns.append({name, QString()});
            after.Keys.append(key);
            return ReferencingKeysError(references, before, after, tableName);
        };
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TSetFlags flags(FTableDesignModified, FFieldsModified);
    if (Modify)
        tblUniqueConstraints->Edit();
    else
        tblUniqueConstraints->Append();
    SetText(tblUniqueConstraints, QStringLiteral("Name"), dialog.edConstraintName->text());
    // The names as the design holds them (raw), quoted only where needed.
    SetText(tblUniqueConstraints, QStringLiteral("Fields"), KeyText(dialog.SelectedFields()));
    SetText(tblUniqueConstraints, QStringLiteral("On Conflict"),
            dialog.cbConflictClause->currentText());
    tblUniqueConstraints->Post();
}

void TdmKestrane::AddUniqueConstraint(const QString& ATableName) {
    // Both wrappers share EditUniqueConstraint; only the Modify flag differs.
    EditUniqueConstraint(false, ATableName);
}

void TdmKestrane::ModifyUniqueConstraint(const QString& ATableName) {
    EditUniqueConstraint(true, ATableName);
}

// --- the check constraint editor ---

void TdmKestrane::EditCheckConstraint(bool Modify) {
    // Modifying needs an active, non-empty table. The check expression is stored exactly as typed,
    // with no check at OK.
    if (Modify && (!tblCheckConstraints->Active() || tblCheckConstraints->IsEmpty()))
        return;
    TfrmCheckConstraintEdit dialog(GetMainForm());
    dialog.SetPrompter(FPrompter);
    dialog.setWindowTitle(Modify ? QStringLiteral("Modify Check Constraint")
                                 : QStringLiteral("Add Check Constraint"));
    if (Modify) {
        dialog.edConstraintName->setText(Text(tblCheckConstraints, QStringLiteral("Name")));
        dialog.mmoExpression->setPlainText(Text(tblCheckConstraints, QStringLiteral("Expression")));
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TSetFlags flags(FTableDesignModified, FFieldsModified);
    if (Modify)
        tblCheckConstraints->Edit();
    else
        tblCheckConstraints->Append();
    SetText(tblCheckConstraints, QStringLiteral("Name"), dialog.edConstraintName->text());
    SetText(tblCheckConstraints, QStringLiteral("Expression"), dialog.mmoExpression->toPlainText());
    tblCheckConstraints->Post();
}

void TdmKestrane::AddCheckConstraint() {
    // Both wrappers share EditCheckConstraint; only the Modify flag differs.
    EditCheckConstraint(false);
}

void TdmKestrane::ModifyCheckConstraint() {
    EditCheckConstraint(true);
}

// --- the foreign-key editor ---

void TdmKestrane::GetParentFields(QObject*, const QString& DatabaseName, QStringList& List,
                                  const QString& TableName) {
    List.clear();
    TQNSQLiteDatabase* database = CurrentConnection();
    if (!database)
        return;
    // The names as the engine reports them; a parent key lists columns only (the row id is
    // no key a foreign key can refer to by that name).
    List = database->BoundValues(
        QStringLiteral("select name from pragma_table_info(?1, ?2) order by cid"),
        {TableName, DatabaseName.isEmpty() ? QStringLiteral("main") : DatabaseName});
}

void TdmKestrane::EditForeignKey(bool Modify, const QString& QualifiedTableName, bool IsTemporary) {
    if (Modify && (!tblForeignKeys->Active() || tblForeignKeys->IsEmpty()))
        return;
    TfrmForeignKeyEdit dialog(GetMainForm());
    dialog.SetPrompter(FPrompter);
    dialog.setWindowTitle(Modify ? QStringLiteral("Modify Foreign Key")
                                 : QStringLiteral("Add Foreign Key"));
    std::vector<QString> fields;
    GetFields(fields);
    dialog.SetChildFields(fields);
    QString databaseName, designName;
    // ParseObject splits the qualified name into its database part and the design's own name.
    ParseObject(QualifiedTableName, databaseName, designName);
    // The engine looks for the parent in the child's database: temp for a temporary table.
    if (databaseName.isEmpty() && IsTemporary)
        databaseName = QStringLiteral("temp");
    dialog.FDatabaseName = databaseName;
    const QString schema = databaseName.isEmpty() ? QStringLiteral("main") : databaseName;
    TQNSQLiteDatabase* database = CurrentConnection();
    QStringList tables;
    if (database) {
        // The names as the engine reports them: the design keeps raw names.
        QStringList texts;
        database->GetTableNames(databaseName, texts, false, false, false);
        // Each name the engine reports is parsed, and only its raw Name part is kept for the
        // parent-table list.
        for (const QString& text : texts)
            tables << TObjectName::FromText(text).Name;
    }
    dialog.SetTableNames(tables);
    // A key of the table to itself refers to the design, not to the table as it exists.
    const TObjectName own = DesignedTableInDatabase();
    // A parent counts as the design when it matches the design's name or, for an existing table,
    // its name in the database. Both lambdas below capture this test by value.
    auto isDesign = [designName, own](const QString& parent) {
        return SameSQLiteName(parent, designName) ||
               (!own.IsEmpty() && SameSQLiteName(parent, own.Name));
    };
    // A self-referencing key lists the design's columns, which may include columns the table in
    // the database does not have yet.
    dialog.OnGetParentFields = [this, isDesign](QObject* sender, const QString& db,
                                                QStringList& list, const QString& table) {
        if (isDesign(table))
            GetFields(list);
        else
            GetParentFields(sender, db, list, table);
    };
    if (Modify) {
        dialog.edName->setText(Text(tblForeignKeys, QStringLiteral("Name")));
        dialog.SetParentTable(Text(tblForeignKeys, QStringLiteral("Parent Table")));
        dialog.edChildKey->setText(Text(tblForeignKeys, QStringLiteral("Child Key")));
        dialog.edParentKey->setText(Text(tblForeignKeys, QStringLiteral("Parent Key")));
        ChooseItem(dialog.cbOnDelete, Text(tblForeignKeys, QStringLiteral("On Delete")));
        ChooseItem(dialog.cbOnUpdate, Text(tblForeignKeys, QStringLiteral("On Update")));
        ChooseItem(dialog.cbMatch, Text(tblForeignKeys, QStringLiteral("Match")));
        ChooseItem(dialog.cbDeferrable, Text(tblForeignKeys, QStringLiteral("Deferrable")));
        // Unlike ChooseItem, this call does not clamp the index: an unmatched text sets index -1,
        // which leaves no item selected.
        dialog.cbInitially->setCurrentIndex(dialog.cbInitially->findText(
            Text(tblForeignKeys, QStringLiteral("Initially")), Qt::MatchFixedString));
    }
    // At OK: a child key of the design's columns, and a parent key SQLite can use.
    dialog.OnCheck = [this, &dialog, database, schema, isDesign, fields]() -> QString {
        const QString parent = dialog.cbParentTable->currentText();
        const QStringList childKey = dialog.ChildKey();
        const QStringList designFields(fields.cbegin(), fields.cend());
        // The first child-key name that is not a design column, compared as a SQLite name, stops
        // the check with a message naming it, quoted where needed.
        for (const QString& name : childKey)
            if (IndexOfSQLiteName(designFields, name) < 0)
                return QStringLiteral("The table design has no field ") +
                       QuoteRawIdentifierIfNeeded(name) + QStringLiteral(" for the child key.");
        // The parent keys come from the design for a self-reference, and otherwise from the table
        // on the connection. Without a connection they stay empty, and ForeignKeyError judges the
        // parent key against that.
        TParentKeys keys;
        if (isDesign(parent))
            keys = GetDesignKeys();
        else if (database)
            keys = TableKeys(*database, schema, parent);
        return ForeignKeyError(keys, QuoteRawIdentifierIfNeeded(parent), childKey,
                               dialog.ParentKey());
    };
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The flags are set only after OK, and they stay set even if Post below throws.
    const TSetFlags flags(FTableDesignModified, FFieldsModified);
    if (Modify)
        tblForeignKeys->Edit();
    else
        tblForeignKeys->Append();
    SetText(tblForeignKeys, QStringLiteral("Name"), dialog.edName->text());
    SetText(tblForeignKeys, QStringLiteral("Parent Table"), dialog.cbParentTable->currentText());
    SetText(tblForeignKeys, QStringLiteral("Child Key"), dialog.edChildKey->text());
    SetText(tblForeignKeys, QStringLiteral("Parent Key"), dialog.edParentKey->text());
    SetText(tblForeignKeys, QStringLiteral("On Delete"), dialog.cbOnDelete->currentText());
    SetText(tblForeignKeys, QStringLiteral("On Update"), dialog.cbOnUpdate->currentText());
    SetText(tblForeignKeys, QStringLiteral("Match"), dialog.cbMatch->currentText());
    SetText(tblForeignKeys, QStringLiteral("Deferrable"), dialog.cbDeferrable->currentText());
    // Initially is written through InitiallyText, unlike the other choices, which are stored as
    // their box's current text.
    SetText(tblForeignKeys, QStringLiteral("Initially"), dialog.InitiallyText());
    tblForeignKeys->Post();
}

void TdmKestrane::AddForeignKey(const QString& QualifiedTableName, bool IsTemporary) {
    // Both wrappers share EditForeignKey; only the Modify flag differs.
    EditForeignKey(false, QualifiedTableName, IsTemporary);
}

void TdmKestrane::ModifyForeignKey(const QString& QualifiedTableName, bool IsTemporary) {
    EditForeignKey(true, QualifiedTableName, IsTemporary);
}
