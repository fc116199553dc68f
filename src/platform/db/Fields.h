#pragma once

// Field objects: one per column (data fields) or per computed value (calculated fields) of a
// dataset. A field holds no value: every accessor asks its dataset for the current record's
// buffer (FieldBuffers.h describes the forms) through GetData / SetData.

#include "platform/db/DBCommon.h"
#include "platform/db/FieldType.h"
#include "platform/db/Variant.h"

#include <QIODevice>

#include <functional>
#include <memory>
#include <vector>

class TDataSet;
class TField;
class TFields;

using TFieldNotifyEvent = std::function<void(TField*)>;
// A field's text handlers: the get handler may change the text read (displayText tells the
// shown text from the edited one); the set handler stores the edited text itself.
using TFieldGetTextEvent = std::function<void(const TField*, QString& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField*, const QString& text)>;
// Makes a new field object of a class (the framework's "field class").
using TFieldClass = std::unique_ptr<TField> (*)();

template <typename F>
std::unique_ptr<TField> MakeField() {
    return std::make_unique<F>();
}

class TField {
public:
    TField() = default;
    virtual ~TField() = default;
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet* DataSet() const { return FDataSet; }
    // 0-based position in the dataset's field list; records keep one slot per position.
    int Index() const { return FIndex; }

    const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& value) { FFieldName = value; }
    const QString& DisplayLabel() const { return FDisplayLabel; }
    void SetDisplayLabel(const QString& value) { FDisplayLabel = value; }
    QString DisplayName() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType value) { FDataType = value; }
    TFieldKind FieldKind() const { return FFieldKind; }
    // A field in a list tells the list, which keeps count of its calculated fields.
    void SetFieldKind(TFieldKind value);
    bool Calculated() const { return FFieldKind == fkCalculated; }
    int Size() const { return FSize; }
    void SetSize(int value) { FSize = value; }
    // Whether Size means something for this class (text, bytes).
    virtual bool HasSize() const { return false; }
    // The byte size of the field's buffer form (0 when it varies with the value).
    virtual int DataSize() const;
    // 1-based number of the field definition a data field is bound to; 0 when unbound.
    int FieldNo() const { return FFieldNo; }
    void SetFieldNo(int value) { FFieldNo = value; }
    bool Required() const { return FRequired; }
    void SetRequired(bool value) { FRequired = value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; }
    // Where the value comes from (a table-qualified column name), for the SQL layers.
    const QString& Origin() const { return FOrigin; }
    void SetOrigin(const QString& value) { FOrigin = value; }
    virtual bool IsBlob() const { return false; }
    // Whether the field may be written in the dataset's current situation.
    bool CanModify() const;

    TFieldNotifyEvent OnChange;

    // Raw access in the buffer form. GetData returns false for null; a null buffer pointer
    // only tests for null. SetData with a null pointer stores null.
    bool GetData(QByteArray* buffer) const;
    void SetData(const QByteArray* buffer);

    virtual bool IsNull() const;
    virtual void Clear();

    QString AsString() const { return GetAsString(); }
    void SetAsString(const QString& value) { SetAsStringValue(value); }
    qint32 AsInteger() const { return GetAsInteger(); }
    void SetAsInteger(qint32 value) { SetAsIntegerValue(value); }
    qint64 AsLargeInt() const { return GetAsLargeInt(); }
    void SetAsLargeInt(qint64 value) { SetAsLargeIntValue(value); }
    double AsFloat() const { return GetAsFloat(); }
    void SetAsFloat(double value) { SetAsFloatValue(value); }
    bool AsBoolean() const { return GetAsBoolean(); }
    void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
    TDateTime AsDateTime() const { return GetAsDateTime(); }
    void SetAsDateTime(TDateTime value) { SetAsDateTimeValue(value); }
    QByteArray AsBytes() const { return GetAsBytes(); }
    void SetAsBytes(const QByteArray& value) { SetAsBytesValue(value); }
    // The value as a Variant: Null for a null field.
    Variant Value() const { return GetAsVariant(); }
    void SetValue(const Variant& value) { SetAsVariant(value); }
    // The value of the record as it was read (the dataset's old-value state).
    Variant OldValue() const;
    // The value being written (the dataset's new-value state).
    Variant NewValue() const;

    // The text shown for editing (Text) and for display (DisplayText); setting Text parses it.
    QString Text() const { return HandledText(false); }
    void SetText(const QString& value) {
        if (OnSetText)
            OnSetText(this, value);
        else
            SetTextValue(value);
    }
    QString DisplayText() const { return HandledText(true); }
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // Raised by a conversion that the field's type does not support.
    [[noreturn]] void AccessError(const char* typeName) const;

    // Notifies the dataset that the field's value changed (SetData does this).
    void DataChanged();

protected:
    virtual QString GetAsString() const;
    virtual void SetAsStringValue(const QString& value);
    virtual qint32 GetAsInteger() const;
    virtual void SetAsIntegerValue(qint32 value);
    virtual qint64 GetAsLargeInt() const;
    virtual void SetAsLargeIntValue(qint64 value);
    virtual double GetAsFloat() const;
    virtual void SetAsFloatValue(double value);
    virtual bool GetAsBoolean() const;
    virtual void SetAsBooleanValue(bool value);
    virtual TDateTime GetAsDateTime() const;
    virtual void SetAsDateTimeValue(TDateTime value);
    virtual QByteArray GetAsBytes() const;
    virtual void SetAsBytesValue(const QByteArray& value);
    virtual Variant GetAsVariant() const;
    virtual void SetAsVariant(const Variant& value);
    virtual QString GetText(bool displayText) const;
    virtual void SetTextValue(const QString& value);

    QString HandledText(bool displayText) const {
        QString text = GetText(displayText);
        if (OnGetText)
            OnGetText(this, text, displayText);
        return text;
    }

    // Stores a non-null buffer (SetData(&buffer)).
    void SetBuffer(const QByteArray& buffer) { SetData(&buffer); }

private:
    friend class TFields;
    TDataSet* FDataSet = nullptr;
    TFields* FFieldList = nullptr; // the list that holds the field
    int FIndex = -1;
    QString FFieldName;
    QString FDisplayLabel;
    TFieldType FDataType = ftUnknown;
    TFieldKind FFieldKind = fkData;
    int FSize = 0;
    int FFieldNo = 0;
    bool FRequired = false;
    bool FReadOnly = false;
    bool FVisible = true;
    QString FOrigin;
};

// 8-bit text (the locale's character set).
class TStringField : public TField {
public:
    TStringField();
    bool HasSize() const override { return true; }
    int DataSize() const override { return 0; }

protected:
    QString GetAsString() const override;
    void SetAsStringValue(const QString& value) override;
    Variant GetAsVariant() const override;
    void SetAsVariant(const Variant& value) override;
};

// UTF-16 text.
class TWideStringField : public TStringField {
public:
    TWideStringField();

protected:
    QString GetAsString() const override;
    void SetAsStringValue(const QString& value) override;
};

// A GUID held as its braced text.
class TGuidField : public TStringField {
public:
    TGuidField();
    bool HasSize() const override { return false; }
    int DataSize() const override { return 38; }
};

class TNumericField : public TField {};

// Integer fields; the buffer size follows the type (1, 2 or 4 bytes); values outside the
// type's range raise.
class TIntegerField : public TNumericField {
public:
    TIntegerField();

protected:
    qint64 GetAsLargeInt() const override;
    void SetAsLargeIntValue(qint64 value) override;
    qint32 GetAsInteger() const override;
    void SetAsIntegerValue(qint32 value) override;
    double GetAsFloat() const override { return double(GetAsLargeInt()); }
    void SetAsFloatValue(double value) override;
    QString GetAsString() const override;
    void SetAsStringValue(const QString& value) override;
    Variant GetAsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    bool GetAsBoolean() const override { return GetAsLargeInt() != 0; }
    void SetAsBooleanValue(bool value) override { SetAsLargeIntValue(value ? 1 : 0); }

    virtual qint64 MinValue() const;
    virtual qint64 MaxValue() const;

private:
    // The value held in a buffer of this field's type.
    qint64 BufferValue(const QByteArray& buffer) const;
};

class TSmallintField : public TIntegerField {
public:
    TSmallintField();
};

class TWordField : public TIntegerField {
public:
    TWordField();
};

class TAutoIncField : public TIntegerField {
public:
    TAutoIncField();
};

class TLargeintField : public TIntegerField {
public:
    TLargeintField();
};

class TFloatField : public TNumericField {
public:
    TFloatField();

    // Significant digits the column was declared with (0: not given).
    int Precision() const { return FPrecision; }
    void SetPrecision(int value) { FPrecision = value; }
    // How the value is shown: empty for the plain form, "0" or "0." followed by zeros for a
    // fixed number of decimals.
    const QString& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& value) { FDisplayFormat = value; }

protected:
    QString GetText(bool displayText) const override;
    double GetAsFloat() const override;
    void SetAsFloatValue(double value) override;
    qint32 GetAsInteger() const override;
    void SetAsIntegerValue(qint32 value) override { SetAsFloatValue(value); }
    qint64 GetAsLargeInt() const override;
    void SetAsLargeIntValue(qint64 value) override { SetAsFloatValue(double(value)); }
    QString GetAsString() const override;
    void SetAsStringValue(const QString& value) override;
    Variant GetAsVariant() const override;
    void SetAsVariant(const Variant& value) override;

private:
    int FPrecision = 0;
    QString FDisplayFormat;
};

// Currency: the buffer holds a double, the value is shown and returned as currency.
class TCurrencyField : public TFloatField {
public:
    TCurrencyField();

protected:
    Variant GetAsVariant() const override;
};

class TBooleanField : public TField {
public:
    TBooleanField();

protected:
    bool GetAsBoolean() const override;
    void SetAsBooleanValue(bool value) override;
    QString GetAsString() const override;
    void SetAsStringValue(const QString& value) override;
    Variant GetAsVariant() const override;
    void SetAsVariant(const Variant& value) override;
};

// Date, time and date-time fields; texts in the fixed forms "yyyy-mm-dd", "hh:nn:ss" and
// "yyyy-mm-dd hh:nn:ss" whatever the locale.
class TDateTimeField : public TField {
public:
    TDateTimeField();

protected:
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeValue(TDateTime value) override;
    double GetAsFloat() const override { return GetAsDateTime(); }
    void SetAsFloatValue(double value) override { SetAsDateTimeValue(value); }
    QString GetAsString() const override;
    void SetAsStringValue(const QString& value) override;
    Variant GetAsVariant() const override;
    void SetAsVariant(const Variant& value) override;
};

class TDateField : public TDateTimeField {
public:
    TDateField();
};

class TTimeField : public TDateTimeField {
public:
    TTimeField();
};

// Blob fields: values travel through the dataset's blob streams.
class TBlobField : public TField {
public:
    TBlobField();
    bool IsBlob() const override { return true; }
    int DataSize() const override { return 0; }
    // Empties the value through a write stream (the value stays non-null).
    void Clear() override;
    void LoadFromStream(QIODevice& stream);
    void SaveToStream(QIODevice& stream) const;
    qint64 BlobSize() const;

protected:
    QByteArray GetAsBytes() const override;
    void SetAsBytesValue(const QByteArray& value) override;
    QString GetAsString() const override;
    void SetAsStringValue(const QString& value) override;
    Variant GetAsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    QString GetText(bool displayText) const override;
    void SetTextValue(const QString& value) override { SetAsString(value); }
};

// 8-bit text in a blob.
class TMemoField : public TBlobField {
public:
    TMemoField();

protected:
    QString GetAsString() const override;
    void SetAsStringValue(const QString& value) override;
    Variant GetAsVariant() const override;
};

// UTF-16 text in a blob.
class TWideMemoField : public TMemoField {
public:
    TWideMemoField();

protected:
    QString GetAsString() const override;
    void SetAsStringValue(const QString& value) override;
};

class TGraphicField : public TBlobField {
public:
    TGraphicField();
};

// The fields of a dataset, in order; owns them.
class TFields {
public:
    explicit TFields(TDataSet* dataSet) : FDataSet(dataSet) {}
    TFields(const TFields&) = delete;
    TFields& operator=(const TFields&) = delete;

    int Count() const { return int(FList.size()); }
    TField* Fields(int index) const { return FList.at(size_t(index)).get(); }
    TField* operator[](int index) const { return Fields(index); }
    auto begin() const { return FList.begin(); }
    auto end() const { return FList.end(); }

    // Takes the field into the list at position index (-1: at the end).
    TField* Add(std::unique_ptr<TField> field, int index = -1);
    std::unique_ptr<TField> Remove(TField* field);
    void Clear();
    // Moves a field to another position.
    void SetFieldIndex(TField* field, int index);
    int IndexOf(const TField* field) const;
    TField* FindField(const QString& name) const;   // case-insensitive; null when absent
    TField* FieldByName(const QString& name) const; // raises "Field 'x' not found"
    // Whether a field is calculated or a lookup field: kept as fields come, go and change
    // kind, since every record a dataset fetches asks.
    bool HasCalcFields() const { return FCalcFieldCount > 0; }
    static bool IsCalcKind(TFieldKind kind) { return kind == fkCalculated || kind == fkLookup; }

private:
    friend class TField;
    void Renumber();

    TDataSet* FDataSet;
    std::vector<std::unique_ptr<TField>> FList;
    int FCalcFieldCount = 0;
};

// The process-wide default field class of each type; consulted whenever a dataset creates
// its fields. Starts with the classes above; the data-access core installs its own.
TFieldClass DefaultFieldClass(TFieldType type);
void SetDefaultFieldClass(TFieldType type, TFieldClass fieldClass);
