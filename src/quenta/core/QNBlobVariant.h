#pragma once

// The blob variant type: how the core casts, converts and compares byte arrays held in
// Variants. The one instance is created and registered with Variant at start-up
// (RegisterCoreFieldClasses); from then on Variant converts and compares bytes by it.

#include "platform/db/Variant.h"

class TBlobVariantType : public TCustomVariantType {
public:
    VarType VarTypeCode() const override { return VarType::Bytes; }

    void Clear(Variant& value) const { value = Variant(); }
    void Copy(Variant& dest, const Variant& source) const { dest = source; }
    // Bytes from a text's 8-bit characters (a character above U+00FF raises the conversion
    // error); any other value is read as text first.
    Variant Cast(const Variant& source) const override;
    // To a string: the bytes as 8-bit text; to any other type the standard conversion.
    Variant CastTo(const Variant& source, VarType type) const override;
    // Both must be blobs (else EVariantInvalidOpError). The bytes compare unsigned over the
    // shorter length; when one is a prefix of the other, the shorter is less.
    int Compare(const Variant& left, const Variant& right) const override;

    static QString BytesToString(const QByteArray& bytes);
    static QByteArray StringToBytes(const QString& text);
};

extern TBlobVariantType* BlobVariantType;
void CreateBlobVariantType();
