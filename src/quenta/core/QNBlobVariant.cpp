#include "quenta/core/QNBlobVariant.h"

#include "platform/db/Exceptions.h"

#include <algorithm>
#include <cstring>

TBlobVariantType* BlobVariantType = nullptr;

void CreateBlobVariantType() {
    // Lives to the end of the process: variants may still be compared during shut-down.
    static TBlobVariantType instance;
    BlobVariantType = &instance;
    RegisterCustomVariantType(BlobVariantType);
}

QString TBlobVariantType::BytesToString(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

QByteArray TBlobVariantType::StringToBytes(const QString& text) {
    return text.toLatin1();
}

Variant TBlobVariantType::Cast(const Variant& source) const {
    if (source.type() == VarType::Bytes)
        return source;
    // The standard text conversion refuses a character that is no 8-bit character rather
    // than replacing it.
    const Variant text = source.type() == VarType::String ? source : Variant(source.toString());
    return text.standardCast(VarType::Bytes);
}

Variant TBlobVariantType::CastTo(const Variant& source, VarType type) const {
    if (type == VarType::String)
        return Variant(BytesToString(source.standardCast(VarType::Bytes).toBytes()));
    return source.standardCast(type);
}

int TBlobVariantType::Compare(const Variant& left, const Variant& right) const {
    if (left.type() != VarType::Bytes || right.type() != VarType::Bytes)
        throw EVariantInvalidOpError(QStringLiteral("Invalid variant operation (%1, %2)")
                                         .arg(VarTypeName(left.type()), VarTypeName(right.type())));
    const QByteArray a = left.toBytes();
    const QByteArray b = right.toBytes();
    if (a.constData() == b.constData() && a.size() == b.size())
        return 0;
    const qsizetype common = std::min(a.size(), b.size());
    if (common > 0)
        if (const int c = std::memcmp(a.constData(), b.constData(), size_t(common)))
            return c < 0 ? -1 : 1;
    // Equal over the common length: the shorter value is less.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
