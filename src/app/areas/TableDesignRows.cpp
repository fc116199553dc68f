// The table page's commands on the rows of its design: fields, indexes, foreign keys,
// constraints and triggers (added and changed in the data module's dialogs, deleted here after
// asking), and the moves of the selected fields.

#include "app/areas/TableDesignPage.h"

#include "app/MainShell.h"
#include "app/areas/ResultGridCommands.h"
#include "designers/UDMKestrane.h"
#include "designers/widgets/UDMKestraneEditors.h"
#include "platform/db/DBCommon.h"
#include "platform/db/Fields.h"
#include "quenta/core/QNTable.h"
#include "workbench/widgets/GridSelection.h"
#include "workbench/widgets/UKestraneDBGrid.h"

#include <QCheckBox>
#include <QLineEdit>

#include <algorithm>
#include <vector>

// Opens the data module's field dialog in add mode for the table named in the name box, then
// clears the grid's multi-row selection whatever the dialog did.
void TTableDesignPage::acAddFieldExecute() {
    dmKestraneEditors()->EditField(true, edTableName->text());
    dbgFields->ClearSelection();
}

// Does nothing when the fields table has no current row; otherwise the same dialog opens in change
// mode on that row.
void TTableDesignPage::acModifyFieldExecute() {
    if (HasCurrentRow(dmKestrane()->tblFields))
        dmKestraneEditors()->EditField(false, edTableName->text());
}

void TTableDesignPage::acDeleteFieldExecute() {
    TdmKestrane* dm = dmKestrane();
    TQNTable* table = dm->tblFields;
    if (!HasCurrentRow(table) || !ConfirmDelete(dbgFields, QStringLiteral("Delete selected field?"),
                                                QStringLiteral("Delete selected fields?")))
        return;
    // The cursor's record number is kept so it can come back near the same place once the rows are
    // gone.
    const int recNo = table->RecNo();
    dbgFields->DeleteSelected(false);
    dbgFields->ClearSelection();
    {
        // The positions close the gap: each row takes its record number.
        table->DisableControls();
        // Controls stay disabled while each row is edited and posted. On any failure they are
        // enabled again before the exception goes on, so the grid is never left detached.
        try {
            TField* position = table->FieldByName(QStringLiteral("Position"));
            // Only rows whose Position differs from their record number are edited, so a delete at
            // the end posts nothing.
            for (table->First(); !table->Eof(); table->Next())
                if (position->AsInteger() != table->RecNo()) {
                    const int number = table->RecNo();
                    table->Edit();
                    position->SetAsInteger(number);
                    table->Post();
                }
            // The order clause is set again after the renumbering so the rows are read back by
            // their new positions.
            table->SetOrderClause(QStringLiteral("order by Position"));
        } catch (...) {
            table->EnableControls();
            throw;
        }
        table->EnableControls();
    }
    // Clamped to the new count. Deleting record 4 of 4 leaves 3 rows, so the cursor lands on 3. On
    // an empty table the cursor is not moved.
    if (!table->IsEmpty())
        table->SetRecNo(std::min(recNo, table->RecordCount()));
    // Both flags are set so the apply knows the fields changed.
    dm->FTableDesignModified = true;
    dm->FFieldsModified = true;
}

// With no multi-row selection, only the current row moves, through the data module. Otherwise
// every selected row moves one place.
void TTableDesignPage::MoveFields(bool up) {
    TdmKestrane* dm = dmKestrane();
    TQNTable* table = dm->tblFields;
    if (!HasCurrentRow(table))
        return;
    if (dbgFields->Selection().IsEmpty()) {
        up ? dm->MoveUpField() : dm->MoveDownField();
        return;
    }
    // The selected rows in position order (whatever order they were clicked in): up from the
    // first, down from the last, so no row passes over another selected one. A block already
    // at the edge stays.
    std::vector<int> recNos;
    // Ranges can run past the last row; each is clamped to the record count.
    const int count = table->RecordCount();
    for (const auto& [first, last] : dbgFields->Selection().Ranges())
        for (int recNo = first; recNo <= std::min(last, count); ++recNo)
            recNos.push_back(recNo);
    std::sort(recNos.begin(), recNos.end());
    // If any selected row already sits at the edge, nothing moves at all. For example, rows 1 and
    // 3 moved up: the front is 1, so row 3 stays too.
    if (recNos.empty() || (up ? recNos.front() <= 1 : recNos.back() >= count))
        return;
    // For a move down the rows go from last to first. With rows 4 and 5 of 6 moved down, 5 goes to
    // 6 before 4 goes to 5.
    if (!up)
        std::reverse(recNos.begin(), recNos.end());
    // Row ids are read before any move, because each move changes the record numbers.
    std::vector<qint64> rowIDs;
    for (const int recNo : recNos) {
        table->SetRecNo(recNo);
        rowIDs.push_back(table->FieldByName(QStringLiteral("rowid"))->AsLargeInt());
    }
    // Each move reorders the table: the rows are found again by their row ids.
    for (const qint64 rowID : rowIDs) {
        // The move acts on the current row, so each row is located first.
        table->Locate(QStringLiteral("rowid"), Variant(rowID), {});
        up ? dm->MoveUpField() : dm->MoveDownField();
    }
    // The same rows stay selected at their new places.
    dbgFields->ClearSelection();
    // Each row is selected again on its own at the record number it now has.
    for (const qint64 rowID : rowIDs)
        if (table->Locate(QStringLiteral("rowid"), Variant(rowID), {}))
            dbgFields->SelectRecords(table->RecNo(), table->RecNo());
}

// Moves the selected fields, or the current one, a place up.
void TTableDesignPage::acMoveUpFieldExecute() {
    MoveFields(true);
}

// Moves the selected fields, or the current one, a place down.
void TTableDesignPage::acMoveDownFieldExecute() {
    MoveFields(false);
}

// Opens the index dialog in the data module, for the table named in the box.
void TTableDesignPage::acAddIndexExecute() {
    dmKestraneEditors()->AddIndex(edTableName->text());
}

// Opens the index dialog only when the indexes table has a current row.
void TTableDesignPage::acModifyIndexExecute() {
    if (HasCurrentRow(dmKestrane()->tblIndexes))
        dmKestraneEditors()->ModifyIndex(edTableName->text());
}

// Deletes the selected indexes after the user confirms. If any of them is of type Primary,
// compared without case, the fields are also flagged as changed.
void TTableDesignPage::acDeleteIndexExecute() {
    TdmKestrane* dm = dmKestrane();
    TQNTable* table = dm->tblIndexes;
    if (!HasCurrentRow(table) ||
        !ConfirmDelete(dbgIndexes, QStringLiteral("Delete selected index?"),
                       QStringLiteral("Delete selected indexes?")))
        return;
    // A primary key that goes changes the table: the apply rebuilds it.
    if (!dm->FFieldsModified) {
        // The bookmark puts the cursor back where it was after the check has visited each selected
        // row.
        const TBookmark current = table->GetBookmark();
        // The check is skipped when the fields are already flagged as changed.
        for (const TBookmark& bookmark : GetSelectedBookmarks(dbgIndexes)) {
            table->GotoBookmark(bookmark);
            if (FieldText(table, "Type").compare(QLatin1String("Primary"), Qt::CaseInsensitive) ==
                0)
                dm->FFieldsModified = true;
        }
        table->GotoBookmark(current);
    }
    // The deletion itself comes after the check, so the check still sees the rows.
    dbgIndexes->DeleteSelected(false);
    dbgIndexes->ClearSelection();
    dm->FTableDesignModified = true;
    dm->FIndexesModified = true;
}

// The foreign key dialog gets the table's name and whether the Temporary box is checked.
void TTableDesignPage::acAddForeignKeyExecute() {
    dmKestraneEditors()->AddForeignKey(edTableName->text(), cbTemporaryTable->isChecked());
}

// Opens the dialog only when there is a current foreign key row.
void TTableDesignPage::acModifyForeignKeyExecute() {
    if (HasCurrentRow(dmKestrane()->tblForeignKeys))
        dmKestraneEditors()->ModifyForeignKey(edTableName->text(), cbTemporaryTable->isChecked());
}

// The flags are set only when the delete reports success. A foreign key's removal flags the
// fields, the indexes and the design all as changed.
void TTableDesignPage::acDeleteForeignKeyExecute() {
    if (!DeleteRows(dbgForeignKeys, QStringLiteral("Delete selected foreign key?"),
                    QStringLiteral("Delete selected foreign keys?")))
        return;
    TdmKestrane* dm = dmKestrane();
    dm->FTableDesignModified = true;
    dm->FIndexesModified = true;
    dm->FFieldsModified = true;
}

// Opens the unique constraint dialog for the table named in the box.
void TTableDesignPage::acAddUniqueConstraintExecute() {
    dmKestraneEditors()->AddUniqueConstraint(edTableName->text());
}

// Opens the dialog only when there is a current unique constraint row.
void TTableDesignPage::acModifyUniqueConstraintExecute() {
    if (HasCurrentRow(dmKestrane()->tblUniqueConstraints))
        dmKestraneEditors()->ModifyUniqueConstraint(edTableName->text());
}

// After a delete, the same three flags are set as for a foreign key.
void TTableDesignPage::acDeleteUniqueConstraintExecute() {
    if (!DeleteRows(dbgUniqueConstraints, QStringLiteral("Delete selected unique constraint?"),
                    QStringLiteral("Delete selected unique constraints?")))
        return;
    TdmKestrane* dm = dmKestrane();
    dm->FFieldsModified = true;
    dm->FTableDesignModified = true;
    dm->FIndexesModified = true;
}

// Unlike the other dialogs, the check constraint dialog is given no table name.
void TTableDesignPage::acAddCheckConstraintExecute() {
    dmKestraneEditors()->AddCheckConstraint();
}

// Opens the dialog only when there is a current check constraint row.
void TTableDesignPage::acModifyCheckConstraintExecute() {
    if (HasCurrentRow(dmKestrane()->tblCheckConstraints))
        dmKestraneEditors()->ModifyCheckConstraint();
}

// After a delete, the same three flags are set as for a unique constraint.
void TTableDesignPage::acDeleteCheckConstraintExecute() {
    if (!DeleteRows(dbgCheckConstraints, QStringLiteral("Delete selected check constraint?"),
                    QStringLiteral("Delete selected check constraints?")))
        return;
    TdmKestrane* dm = dmKestrane();
    dm->FFieldsModified = true;
    dm->FTableDesignModified = true;
    dm->FIndexesModified = true;
}

// The shown trigger text is rebuilt after the dialog closes.
void TTableDesignPage::acAddTableTriggerExecute() {
    dmKestraneEditors()->AddTableTrigger(edTableName->text());
    UpdateTriggerSQL();
}

// The trigger text is rebuilt even when there was no current row and no dialog opened.
void TTableDesignPage::acModifyTableTriggerExecute() {
    if (HasCurrentRow(dmKestrane()->tblTableTriggers))
        dmKestraneEditors()->ModifyTableTrigger(edTableName->text());
    UpdateTriggerSQL();
}

// Only the trigger flags are set on a delete. The trigger text is rebuilt whether or not anything
// was deleted.
void TTableDesignPage::acDeleteTableTriggerExecute() {
    if (DeleteRows(dbgTableTriggers, QStringLiteral("Delete selected trigger?"),
                   QStringLiteral("Delete selected triggers?"))) {
        TdmKestrane* dm = dmKestrane();
        dm->FTableDesignModified = true;
        dm->FTableTriggersModified = true;
    }
    UpdateTriggerSQL();
}
