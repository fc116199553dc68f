#include "workbench/BinaryTools.h"

#include "platform/db/Exceptions.h"
#include "quenta/core/QNTools.h"

#include <cstring>

QString BinaryToString(const void* buffer, qsizetype size) {
    if (size <= 0 || !buffer)
        return QString();
    return BytesToHex(QByteArray::fromRawData(static_cast<const char*>(buffer), size));
}

QString BinaryToString(const QByteArray& bytes) {
    return BinaryToString(bytes.constData(), bytes.size());
}

void StringToBinary(const QString& text, void* buffer, qsizetype size) {
    const QString invalid = QStringLiteral("Invalid buffer size");
    if (size < 0 || text.size() != 2 * size)
        throw Exception(invalid);
    QByteArray bytes;
    try {
        bytes = HexBytesToBytes(text);
    } catch (const EConvertError&) {
        throw Exception(invalid);
    }
    if (size > 0)
        std::memcpy(buffer, bytes.constData(), size_t(size));
}
