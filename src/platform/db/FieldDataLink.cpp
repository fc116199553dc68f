/*
 * Implements the field link's reactions to the dataset's notifications. Each reaction either looks
 * the bound field up again by name (UpdateField) or only tells the control to show the field again
 * (RecordChanged), and both paths clear the control's modified mark. UpdateFieldEditing recomputes
 * the editing state and fires OnEditingChange only when that state flips.
 */
#include "platform/db/FieldDataLink.h"

#include "platform/db/DataSet.h"

void TFieldDataLink::SetFieldName(const QString& value) {
    if (value == FFieldName)
        return;
    FFieldName = value;
    UpdateField();
}

bool TFieldDataLink::CanModify() const {
    return !ReadOnly() && FField != nullptr && FField->CanModify();
}

bool TFieldDataLink::Edit() {
    // A link that cannot modify never puts the dataset into edit. The result is read from the
    // recomputed state, so it is false in that case even when the dataset is already editing.
    if (CanModify())
        TDataLink::Edit();
    UpdateFieldEditing();
    return FFieldEditing;
}

void TFieldDataLink::Reset() {
    RecordChanged(nullptr);
}

void TFieldDataLink::UpdateField() {
    TField* field = nullptr;
    if (Active() && !FFieldName.isEmpty())
        field = DataSet()->FindField(FFieldName);
    FField = field;
    FModified = false;
    UpdateFieldEditing();
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::UpdateFieldEditing() {
    const bool value = Editing() && CanModify();
    if (value == FFieldEditing)
        return;
    FFieldEditing = value;
    // Leaving editing drops a pending change, so the next UpdateData will not write it.
    if (!value)
        FModified = false;
    if (OnEditingChange)
        OnEditingChange();
}

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    if (OnActiveChange)
        OnActiveChange();
}

void TFieldDataLink::DataSetChanged() {
    if (Active() && !FFieldName.isEmpty())
        FField = DataSet()->FindField(FFieldName);
    RecordChanged(nullptr);
}

void TFieldDataLink::EditingChanged() {
    UpdateFieldEditing();
}

void TFieldDataLink::LayoutChanged() {
    UpdateField();
}

void TFieldDataLink::RecordChanged(TField* field) {
    // A null field means the whole record changed; a change to any other field is ignored.
    if (field != nullptr && field != FField)
        return;
    FModified = false;
    if (OnDataChange)
        OnDataChange();
}

void TFieldDataLink::UpdateData() {
    if (!FModified)
        return;
    if (FField != nullptr && OnUpdateData)
        OnUpdateData();
    // The flag is cleared even when no field or handler took the value, so the same change is not
    // offered again.
    FModified = false;
}
