/*
 * Holds the one GUID variant type of the process and registers it with Variant. It implements the
 * type's casts and comparison: GUIDs convert to and from text, other types go through the standard
 * conversions, and only two GUIDs can be ordered.
 */
#include "quenta/core/QNGUIDVariant.h"

#include "platform/db/Exceptions.h"

TGUIDVariantType* GUIDVariantType = nullptr;

void CreateGUIDVariantType() {
    // Lives to the end of the process: variants may still be compared during shut-down.
    static TGUIDVariantType instance;
    GUIDVariantType = &instance;
    RegisterCustomVariantType(GUIDVariantType);
}

Variant TGUIDVariantType::Cast(const Variant& source) const {
    if (source.type() == VarType::Guid)
        return source;
    // Any source that is not a string is first cast to one, and the text is trimmed before it is
    // read.
    const QString text = source.type() == VarType::String ? source.toString()
                                                          : source.cast(VarType::String).toString();
    return Variant(TGUID::fromString(text.trimmed()));
}

Variant TGUIDVariantType::CastTo(const Variant& source, VarType type) const {
    if (type == VarType::String)
        return Variant(source.standardCast(VarType::Guid).toGuid().toString());
    return source.standardCast(type);
}

int TGUIDVariantType::Compare(const Variant& left, const Variant& right) const {
    if (left.type() != VarType::Guid || right.type() != VarType::Guid)
        throw EVariantInvalidOpError(QStringLiteral("Invalid variant operation (%1, %2)")
                                         .arg(VarTypeName(left.type()), VarTypeName(right.type())));
    const auto order = left.toGuid() <=> right.toGuid();
    // The three-way result is reduced to -1, 0 or 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
