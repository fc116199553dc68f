#pragma once

// Statement parameters: a named value with its type and whether it was given (bound).
// Single-threaded, like the datasets.

#include "platform/db/DBCommon.h"
#include "platform/db/FieldType.h"
#include "platform/db/Variant.h"

#include <memory>
#include <vector>

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParams;

class TParam {
public:
    TParam() = default;
    TParam(const QString& name, TParamType paramType = ptInput, TFieldType dataType = ftUnknown)
        : FName(name), FParamType(paramType), FDataType(dataType) {}

    const QString& Name() const { return FName; }
    void SetName(const QString& value) { FName = value; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType value) { FDataType = value; }
    TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType value) { FParamType = value; }
    // Whether a value was given (setting any value binds; Clear keeps the mark).
    bool Bound() const { return FBound; }
    void SetBound(bool value) { FBound = value; }
    TParams* Collection() const { return FOwner; }

    const Variant& Value() const { return FValue; }
    // Stores the value and binds; the type follows the value when none was set.
    void SetValue(const Variant& value);
    bool IsNull() const { return FValue.isNullOrUnassigned(); }
    // Null value, same type.
    void Clear() { FValue = Variant::null(); }

    QString AsString() const { return IsNull() ? QString() : FValue.toString(); }
    void SetAsString(const QString& value) { SetTyped(ftWideString, Variant(value)); }
    qint32 AsInteger() const { return IsNull() ? 0 : FValue.toInt(); }
    void SetAsInteger(qint32 value) { SetTyped(ftInteger, Variant(value)); }
    qint64 AsLargeInt() const { return IsNull() ? 0 : FValue.toInt64(); }
    void SetAsLargeInt(qint64 value) { SetTyped(ftLargeint, Variant(value)); }
    double AsFloat() const { return IsNull() ? 0.0 : FValue.toDouble(); }
    void SetAsFloat(double value) { SetTyped(ftFloat, Variant(value)); }
    bool AsBoolean() const { return IsNull() ? false : FValue.toBool(); }
    void SetAsBoolean(bool value) { SetTyped(ftBoolean, Variant(value)); }
    TDateTime AsDateTime() const { return IsNull() ? 0.0 : FValue.toDateTime(); }
    void SetAsDateTime(TDateTime value) { SetTyped(ftDateTime, Variant::fromDateTime(value)); }
    QByteArray AsBytes() const { return IsNull() ? QByteArray() : FValue.toBytes(); }
    void SetAsBytes(const QByteArray& value) { SetTyped(ftBlob, Variant(value)); }

    void Assign(const TParam& source);

private:
    friend class TParams;
    void SetTyped(TFieldType type, const Variant& value);

    TParams* FOwner = nullptr;
    QString FName;
    TParamType FParamType = ptInput;
    TFieldType FDataType = ftUnknown;
    Variant FValue = Variant::null();
    bool FBound = false;
};

class TParams {
public:
    TParams() = default;
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    int Count() const { return int(FItems.size()); }
    TParam* Items(int index) const { return FItems.at(size_t(index)).get(); }
    TParam* operator[](int index) const { return Items(index); }
    TParam* CreateParam(TFieldType dataType, const QString& name, TParamType paramType);
    TParam* AddParam(std::unique_ptr<TParam> param);
    void RemoveParam(TParam* param);
    void Clear() { FItems.clear(); }
    // Case-insensitive; null when absent.
    TParam* FindParam(const QString& name) const;
    // Raises "Parameter 'x' not found".
    TParam* ParamByName(const QString& name) const;
    // Copies every parameter of source.
    void Assign(const TParams& source);
    // Takes the values of parameters of the same name from source.
    void AssignValues(const TParams& source);
    bool IsEqual(const TParams& other) const;

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};
