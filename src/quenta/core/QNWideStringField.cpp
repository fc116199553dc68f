#include "quenta/core/QNWideStringField.h"

#include "quenta/core/QNDataSet.h"

namespace {

TQNRecData* ActiveRecordOf(const TField& field) {
    auto* dataSet = dynamic_cast<TQNDataSet*>(field.DataSet());
    if (dataSet == nullptr || field.Index() < 0)
        return nullptr;
    return dataSet->ActiveRecData();
}

int SizeWithValue(const TField& field) {
    int size = field.Size();
    if (TQNRecData* rec = ActiveRecordOf(field))
        size = std::max(size, int(rec->GetRawData(field.Index()).size()));
    return size;
}

// An empty text is a value: the record says so even where the setter stored no bytes.
void MarkEmptyAsValue(const TField& field, const QString& value) {
    if (!value.isEmpty())
        return;
    if (TQNRecData* rec = ActiveRecordOf(field))
        rec->SetHasData(field.Index(), true);
}

} // namespace

int TQNStringField::DataSize() const {
    return SizeWithValue(*this);
}

void TQNStringField::SetAsStringValue(const QString& value) {
    TStringField::SetAsStringValue(value);
    MarkEmptyAsValue(*this, value);
}

int TQNWideStringField::DataSize() const {
    return SizeWithValue(*this);
}

void TQNWideStringField::SetAsStringValue(const QString& value) {
    TWideStringField::SetAsStringValue(value);
    MarkEmptyAsValue(*this, value);
}

void RegisterStringFieldClasses() {
    SetDefaultFieldClass(ftString, &MakeField<TQNStringField>);
    SetDefaultFieldClass(ftWideString, &MakeField<TQNWideStringField>);
}
