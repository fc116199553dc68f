#pragma once

// Buffers as hexadecimal text and back.

#include <QByteArray>
#include <QString>

// Two upper-case hexadecimal digits per byte; empty when size is not positive.
QString BinaryToString(const void* buffer, qsizetype size);
QString BinaryToString(const QByteArray& bytes);
// Fills `size` bytes of the buffer from the text, which must hold exactly 2 x size
// hexadecimal digits; raises "Invalid buffer size" otherwise.
void StringToBinary(const QString& text, void* buffer, qsizetype size);
