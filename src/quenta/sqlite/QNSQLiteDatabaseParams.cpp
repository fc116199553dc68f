// The parameters of the connection's write-back and row statements.

#include "quenta/sqlite/QNSQLiteDatabaseParams.h"

#include "platform/db/Params.h"
#include "quenta/core/QNDataSet.h"
#include "quenta/sql/QNQuoteTools.h"
#include "quenta/sqlite/QNSQLiteData.h"

QStringList ExtractFieldNames(const QString& names) {
    QStringList list;
    int pos = 0;
    while (pos < names.size()) {
        const QString name = ExtractFieldName(names, pos);
        if (!name.isEmpty())
            list << name;
    }
    return list;
}

namespace {

void ValueToParam(TField* Field, TParam* Param, const Variant& Value) {
    Param->SetDataType(Field->DataType());
    Param->SetValue(Value);
    FixGUIDParam(Field, Param);
}

} // namespace

void FixGUIDParam(TField* Field, TParam* Param) {
    if (Field->DataType() != ftGuid || Param->IsNull())
        return;
    TQNSQLiteRecData* rec = ActiveSQLiteRecord(Field);
    if (rec == nullptr || Field->Index() < 0 || Field->Index() >= rec->FieldCount())
        return;
    const int i = Field->Index();
    switch (rec->GetStorageClass(i)) {
    case SQLITE_STORAGE_TEXT: {
        // A GUID stored without braces is written back in that form.
        QString text = Param->AsString();
        if (RawToString(rec->GetRawData(i)).size() == 36 && text.startsWith(QLatin1Char('{')) &&
            text.endsWith(QLatin1Char('}')))
            text = text.mid(1, text.size() - 2);
        Param->SetDataType(ftWideString);
        Param->SetValue(Variant(text));
        break;
    }
    case SQLITE_STORAGE_BLOB:
        Param->SetDataType(ftBlob);
        Param->SetValue(Variant(TGUID::fromString(Param->AsString()).toByteArray()));
        break;
    default:
        break;
    }
}

void FieldValueToParam(TField* Field, TParam* Param) {
    ValueToParam(Field, Param, Field->Value());
}

void FieldOldValueToParam(TField* Field, TParam* Param) {
    // A value compared with the stored one goes in as it was read: an integer in a column
    // shown as text must stay an integer to find its row, a GUID text keeps its letter case.
    // While browsing the active record is the row as read; while editing, an unmodified field
    // still holds the value as read (and reading it there costs no fetch of the old row).
    TQNSQLiteRecData* rec = ActiveSQLiteRecord(Field);
    const int i = Field->Index();
    if (rec == nullptr || i < 0 || i >= rec->FieldCount() ||
        (Field->DataSet()->State() != dsBrowse && rec->GetModified(i)) ||
        (rec->GetHasData(i) && !rec->GetFullData(i))) {
        ValueToParam(Field, Param, Field->OldValue());
        return;
    }
    const QByteArray& raw = rec->GetRawData(i);
    Param->SetDataType(Field->DataType());
    if (!rec->GetHasData(i)) {
        Param->SetValue(Variant::null());
        return;
    }
    switch (rec->GetStorageClass(i)) {
    case SQLITE_STORAGE_INTEGER:
        Param->SetDataType(ftLargeint);
        Param->SetValue(Variant(RawToInt64(raw)));
        break;
    case SQLITE_STORAGE_FLOAT:
        Param->SetDataType(ftFloat);
        Param->SetValue(Variant(RawToFloat(raw)));
        break;
    case SQLITE_STORAGE_TEXT:
        Param->SetDataType(ftWideString);
        Param->SetValue(Variant(RawToString(raw)));
        break;
    case SQLITE_STORAGE_BLOB:
        Param->SetDataType(ftBlob);
        Param->SetValue(Variant(raw));
        break;
    default:
        ValueToParam(Field, Param, Field->OldValue());
        break;
    }
}

void GetOldFieldValuesAsParams(TDataSet* DataSet, const QString& FieldNames, TParams* Params) {
    for (const QString& name : ExtractFieldNames(FieldNames))
        FieldOldValueToParam(DataSet->FieldByName(name),
                             Params->CreateParam(ftUnknown, QString(), ptInput));
}
