#pragma once

// Values sealed with AES-256-GCM under a random key that lives in a file only its owner can
// read. A sealed value is the 12-byte nonce, the cipher text and the 16-byte tag; opening
// checks the tag, so a changed value or another key never gives text back.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace secretbox {

inline constexpr int KeySize = 32;
inline constexpr int NonceSize = 12;
inline constexpr int TagSize = 16;

// Reads the key from fileName. When the file does not exist and `create` is set, a new random
// key is written first: the file is made with mode 0600 and O_EXCL under a temporary name and
// linked into place without replacing a file another process made meanwhile. A file that is
// not a regular file of this user, can be read by others or does not hold exactly one key is
// refused. False when no key could be had.
bool LoadKey(const QString& fileName, bool create, QByteArray& key);

// Seals plain text; `associated` is authenticated but not stored. Empty on failure.
QByteArray Seal(const QByteArray& key, QByteArrayView plain, QByteArrayView associated = {});
// False when the value is malformed or does not authenticate under the key.
bool Open(const QByteArray& key, QByteArrayView sealed, QByteArray& plain,
          QByteArrayView associated = {});

} // namespace secretbox
