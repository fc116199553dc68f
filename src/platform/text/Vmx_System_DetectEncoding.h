#pragma once

// The character set of text files and buffers that declare none, and loading such files into
// a list of lines.

#include "platform/text/CharsetDetector.h"
#include "platform/text/TextEncoding.h"

#include <QString>
#include <QStringList>

// Detection reads at most this many bytes of a file.
inline constexpr qint64 MaxDetectionBytes = 1000000;

// Detection over a buffer; no buffer gives the UTF-8 row.
void DetectCharsetInfo(const char* buffer, qsizetype length, rCharsetInfo& info);
// Detection over the start of a file: a missing file gives the "Unknown" row, an empty file
// too; a file that exists but cannot be read raises.
void DetectCharsetInfo(const QString& fileName, rCharsetInfo& info);

// The encoding to read bytes in whose start was detected as `info`. "ASCII" and "Unknown"
// decode as UTF-8 only when all of the bytes are valid UTF-8, else as Windows-1252, which
// keeps every byte (the locale's UTF-8 would turn other bytes into U+FFFD, lost on save).
TTextEncoding EncodingForCharset(const rCharsetInfo& info, QByteArrayView allBytes);

// The encoding of the file's detected character set (the whole file decides between UTF-8
// and Windows-1252, as above). Raises when the file cannot be read.
TTextEncoding GetFileEncoding(const QString& fileName);

// The list becomes the file's lines, decoded in the detected encoding; a byte-order mark of
// that encoding is skipped. Raises when the file cannot be read.
void LoadStrings(QStringList& list, const QString& fileName);

// The file's text as LoadStrings reads it with its lines joined by line feeds, in UTF-8. A
// UTF-8 file keeps its bytes (only its line breaks change), so a large script reaches an
// editor that holds UTF-8 without passing through UTF-16. Raises when the file cannot be read.
QByteArray LoadTextUtf8(const QString& fileName);

// The lines of a text: CR LF, LF and CR each end a line; a final line break adds no line.
QStringList TextToLines(const QString& text);
