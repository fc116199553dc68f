#include "quenta/core/QNBlobVariant.h"

#include "platform/db/Exceptions.h"

#include <cstring>

TBlobVariantType* BlobVariantType = nullptr;

void CreateBlobVariantType() {
    static TBlobVariantType instance;
    BlobVariantType = &instance;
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
    return Variant(StringToBytes(source.toString()));
}

Variant TBlobVariantType::CastTo(const Variant& source, VarType type) const {
    if (type == VarType::String)
        return Variant(BytesToString(source.toBytes()));
    return source.cast(type);
}

int TBlobVariantType::Compare(const Variant& left, const Variant& right) const {
    if (left.type() != VarType::Bytes || right.type() != VarType::Bytes)
        throw EVariantInvalidOpError(QStringLiteral("Invalid variant operation (%1, %2)")
                                         .arg(VarTypeName(left.type()), VarTypeName(right.type())));
    const QByteArray a = left.toBytes();
    const QByteArray b = right.toBytes();
    if (a.constData() == b.constData() && a.size() == b.size())
        return 0;
    if (a.isEmpty())
        return b.isEmpty() ? 0 : -1;
    if (b.isEmpty())
        return 1;
    const int c = std::memcmp(a.constData(), b.constData(), size_t(std::min(a.size(), b.size())));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
