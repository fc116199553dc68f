#pragma once

// The string cipher behind the protection of stored setting values: AES-256-GCM (SecretBox),
// the sealed bytes written as Base64 text.

#include <QByteArray>
#include <QString>

enum class TCipherDirection { Encipher, Decipher };

// Empty text stays empty. Enciphering gives Base64 text; deciphering gives the original text,
// or empty text when the value was changed, was sealed under another key or is no sealed
// value at all. The key must be secretbox::KeySize bytes.
QString EncryptEx(const QString& text, const QByteArray& key, TCipherDirection direction);
