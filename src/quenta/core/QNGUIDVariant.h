#pragma once

// The GUID variant type: how the core casts, converts and compares GUID values held in
// Variants. The one instance is created and registered with Variant at start-up
// (RegisterCoreFieldClasses); from then on Variant converts and compares GUIDs by it.

#include "platform/db/Variant.h"

class TGUIDVariantType : public TCustomVariantType {
public:
    // The variant type code of GUID values.
    VarType VarTypeCode() const override { return VarType::Guid; }

    void Clear(Variant& value) const { value = Variant(); }
    void Copy(Variant& dest, const Variant& source) const { dest = source; }
    // A GUID from its braced text; any other value is read as text first. A text that is no
    // GUID raises EConvertError.
    Variant Cast(const Variant& source) const override;
    // To a string: the braced text; to any other type the standard conversion.
    Variant CastTo(const Variant& source, VarType type) const override;
    // Both must be GUIDs (else EVariantInvalidOpError); the 16 bytes compared unsigned.
    int Compare(const Variant& left, const Variant& right) const override;
};

// Null before start-up.
extern TGUIDVariantType* GUIDVariantType;
void CreateGUIDVariantType();
