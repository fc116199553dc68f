/*
 * Implements statement parameters and the collection that owns them. A parameter's data type is
 * set by the first SetValue on an untyped parameter or by each typed setter, and every store marks
 * it bound. The collection keeps its parameters as unique pointers, sets each one's owner in
 * AddParam, and hands out raw pointers that stay valid until RemoveParam or Clear destroys the
 * parameter.
 */
#include "platform/db/Params.h"

namespace {

// Null, Unassigned, arrays and any other kind give ftUnknown, so such a value leaves the type open
// for a later SetValue to decide.
TFieldType TypeOfValue(const Variant& value) {
    switch (value.type()) {
    case VarType::Boolean:
        return ftBoolean;
    case VarType::Int32:
        return ftInteger;
    case VarType::Int64:
        return ftLargeint;
    case VarType::Double:
        return ftFloat;
    case VarType::Currency:
        return ftCurrency;
    case VarType::DateTime:
        return ftDateTime;
    case VarType::String:
        return ftWideString;
    case VarType::Bytes:
        return ftBlob;
    case VarType::Guid:
        return ftGuid;
    default:
        return ftUnknown;
    }
}

} // namespace

void TParam::SetValue(const Variant& value) {
    // Only an unknown type is replaced: an ftInteger parameter given a string keeps ftInteger.
    if (FDataType == ftUnknown)
        FDataType = TypeOfValue(value);
    FValue = value;
    FBound = true;
}

void TParam::SetTyped(TFieldType type, const Variant& value) {
    FDataType = type;
    FValue = value;
    FBound = true;
}

// FOwner is not copied, so a copy stays in its own collection (AddParam sets it there).
void TParam::Assign(const TParam& source) {
    FName = source.FName;
    FParamType = source.FParamType;
    FDataType = source.FDataType;
    FValue = source.FValue;
    FBound = source.FBound;
}

TParam* TParams::CreateParam(TFieldType dataType, const QString& name, TParamType paramType) {
    return AddParam(std::make_unique<TParam>(name, paramType, dataType));
}

TParam* TParams::AddParam(std::unique_ptr<TParam> param) {
    // The collection takes ownership and becomes the owner; the returned pointer is to the stored
    // parameter.
    QN_ASSERT(param != nullptr);
    param->FOwner = this;
    FItems.push_back(std::move(param));
    return FItems.back().get();
}

void TParams::RemoveParam(TParam* param) {
    // Matches by address: a pointer not in the collection removes nothing, and the removed
    // parameter is destroyed, so pointers to it no longer hold.
    std::erase_if(FItems, [param](const auto& p) { return p.get() == param; });
}

TParam* TParams::FindParam(const QString& name) const {
    // The first match in insertion order wins when two names differ only in case.
    for (const auto& param : FItems)
        if (param->Name().compare(name, Qt::CaseInsensitive) == 0)
            return param.get();
    return nullptr;
}

TParam* TParams::ParamByName(const QString& name) const {
    TParam* param = FindParam(name);
    if (param == nullptr)
        DatabaseError(QString::fromLatin1(dbmsg::ParamNotFound).arg(name));
    return param;
}

void TParams::Assign(const TParams& source) {
    // Without this guard, Clear would destroy the source's parameters before they were copied.
    if (&source == this)
        return;
    Clear();
    for (const auto& param : source.FItems) {
        // Each copy is built empty, filled by TParam::Assign, then added so that its owner becomes
        // this collection.
        auto copy = std::make_unique<TParam>();
        copy->Assign(*param);
        AddParam(std::move(copy));
    }
}

// Parameters found only in source are ignored and own ones absent from source keep their values; a
// matched one also takes source's name, types and bound flag, so its name may change case.
void TParams::AssignValues(const TParams& source) {
    for (const auto& param : source.FItems)
        if (TParam* own = FindParam(param->Name()))
            own->Assign(*param);
}

// Order matters and names are compared case-sensitively here, unlike FindParam; values must also
// be of the same variant type to count as equal.
bool TParams::IsEqual(const TParams& other) const {
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        const TParam* a = Items(i);
        const TParam* b = other.Items(i);
        if (a->Name() != b->Name() || a->DataType() != b->DataType() ||
            a->ParamType() != b->ParamType() || a->Bound() != b->Bound() ||
            !(a->Value() == b->Value()))
            return false;
    }
    return true;
}
