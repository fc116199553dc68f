#pragma once

// The blob variant type: how the core casts, converts and compares byte arrays held in
// Variants. The one instance is created at start-up (RegisterCoreFieldClasses).

#include "platform/db/Variant.h"

class TBlobVariantType {
public:
    VarType VarTypeCode() const { return VarType::Bytes; }

    void Clear(Variant& value) const { value = Variant(); }
    void Copy(Variant& dest, const Variant& source) const { dest = source; }
    // Bytes from a text's 8-bit characters; any other value is read as text first.
    Variant Cast(const Variant& source) const;
    // To a string: the bytes as 8-bit text; to any other type the Variant's conversion.
    Variant CastTo(const Variant& source, VarType type) const;
    // Both must be blobs (else EVariantInvalidOpError). An empty left is less, an empty
    // right greater; otherwise the bytes compare unsigned over the shorter length, so a
    // value equals every value it is a prefix of.
    int Compare(const Variant& left, const Variant& right) const;

    static QString BytesToString(const QByteArray& bytes);
    static QByteArray StringToBytes(const QString& text);
};

extern TBlobVariantType* BlobVariantType;
void CreateBlobVariantType();
