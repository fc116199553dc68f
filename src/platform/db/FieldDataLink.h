#pragma once

// TFieldDataLink: the link of a data-aware control to one field of a data source's dataset.
// It finds the field by name whenever the dataset opens or its fields change, tells the
// control when the field's value or the dataset's editing state changed, and asks the
// control for its value (OnUpdateData) only when the control marked it modified: a control
// that the user did not touch never writes its field.

#include "platform/db/DataSource.h"

#include <functional>

class TFieldDataLink : public TDataLink {
public:
    TFieldDataLink() = default;

    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& value);
    // The bound field; null while the dataset is closed or has no field of that name.
    TField* Field() const { return FField; }
    // Whether the control may change the field now: the link is not read-only, the field
    // exists and may be written, and the dataset can be modified.
    bool CanModify() const;
    // The dataset is editing and the control may change the field.
    bool FieldEditing() const { return FFieldEditing; }
    // Puts the dataset into edit state when the control may change the field; true when it
    // is editing afterwards.
    bool Edit();
    // The control's value differs from the field's: written at the next update.
    void Modified() { FModified = true; }
    bool IsModified() const { return FModified; }
    // Forgets the control's change and shows the field's value again.
    void Reset();

    // The field's value (or the field itself) changed: the control shows it again.
    std::function<void()> OnDataChange;
    // FieldEditing changed.
    std::function<void()> OnEditingChange;
    // The control writes its value into the field.
    std::function<void()> OnUpdateData;
    // The link became active or inactive.
    std::function<void()> OnActiveChange;

protected:
    void ActiveChanged() override;
    // Looks the field up again (a reopened dataset may have made new field objects).
    void DataSetChanged() override;
    void EditingChanged() override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void UpdateField();
    void UpdateFieldEditing();

    QString FFieldName;
    TField* FField = nullptr;
    bool FModified = false;
    bool FFieldEditing = false;
};
