#include "platform/crypto/USimpleEncrypt20.h"

#include "platform/crypto/SecretBox.h"

namespace {

// Binds a sealed value to its use: a value sealed for another purpose does not open here.
constexpr QByteArrayView Purpose("Tavrel stored setting value");

} // namespace

QString EncryptEx(const QString& text, const QByteArray& key, TCipherDirection direction) {
    if (text.isEmpty())
        return QString();
    if (direction == TCipherDirection::Encipher) {
        const QByteArray sealed = secretbox::Seal(key, text.toUtf8(), Purpose);
        return sealed.isEmpty() ? QString() : QString::fromLatin1(sealed.toBase64());
    }
    const auto decoded = QByteArray::fromBase64Encoding(
        text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    QByteArray plain;
    if (!decoded || !secretbox::Open(key, *decoded, plain, Purpose))
        return QString();
    return QString::fromUtf8(plain);
}
