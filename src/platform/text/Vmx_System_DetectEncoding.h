#pragma once

// The character set of text files and buffers that declare none, and loading such files into
// a list of lines.

#include "platform/text/CharsetDetector.h"
#include "platform/text/TextEncoding.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>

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

// A file whose text LoadTextUtf8 gives as the file's own UTF-8 bytes (only the line breaks
// changed), read in pieces of at most a megabyte: a large script reaches an editor without the
// whole file held in memory at once. The pieces joined are LoadTextUtf8's text.
class TUtf8FileReader {
public:
    // Raises as LoadTextUtf8 does when the file cannot be opened.
    explicit TUtf8FileReader(const QString& fileName);

    // Reads the file once: whether its text passes in pieces (its start detected as ASCII or
    // UTF-8, and every byte after a UTF-8 byte-order mark valid UTF-8). When not, LoadTextUtf8
    // is the way. Raises as LoadTextUtf8 does when the file cannot be read.
    bool Suits();
    // The bytes the text takes at most (after Suits).
    qint64 MaxSize() const { return FSize; }
    // Hands the text to `piece` in order. False when the file no longer reads as it did for
    // Suits (changed meanwhile, or a read failed): LoadTextUtf8 then gives the text, and what
    // was handed over is to be dropped.
    bool Read(const std::function<void(QByteArrayView)>& piece);

private:
    QFile FFile;
    qint64 FSize = 0;
    qsizetype FSkip = 0; // the byte-order mark
    QByteArray FBuffer;  // one piece, reused
};

// The lines of a text: CR LF, LF and CR each end a line; a final line break adds no line.
QStringList TextToLines(const QString& text);
