#include "platform/text/BinaryTools.h"

#include "platform/db/Exceptions.h"

#include <cstring>

namespace {

bool IsHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

} // namespace

QString BinaryToString(const void* buffer, qsizetype size) {
    if (size <= 0 || !buffer)
        return QString();
    return QString::fromLatin1(
        QByteArray::fromRawData(static_cast<const char*>(buffer), size).toHex().toUpper());
}

QString BinaryToString(const QByteArray& bytes) {
    return BinaryToString(bytes.constData(), bytes.size());
}

void StringToBinary(const QString& text, void* buffer, qsizetype size) {
    const QString invalid = QStringLiteral("Invalid buffer size");
    if (size < 0 || text.size() != 2 * size)
        throw Exception(invalid);
    // QByteArray::fromHex skips what is not a digit: every character is checked first.
    for (const QChar c : text)
        if (!IsHexDigit(c))
            throw Exception(invalid);
    const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
    if (size > 0)
        std::memcpy(buffer, bytes.constData(), size_t(size));
}
