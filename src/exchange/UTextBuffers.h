#pragma once

// TBuffer: the characters of a byte stream in a given encoding, read and decoded one block
// at a time, for the delimited-text parsers. Only the current block is held.

#include "platform/text/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <vector>

class QIODevice;

// True when bytes is at least as long as preamble and begins with it.
bool ContainsPreamble(QByteArrayView bytes, QByteArrayView preamble);

class TBuffer {
public:
    static constexpr qsizetype DefaultBlockSize = 0x10000;

    // Reads the stream (borrowed) from where it stands, blockSize bytes at a time, without
    // seeking. A stream that stands at its start and begins with the encoding's byte-order
    // mark has the mark skipped.
    TBuffer(QIODevice* stream, const TTextEncoding& encoding,
            qsizetype blockSize = DefaultBlockSize);
    // A buffer over text that is already decoded.
    explicit TBuffer(QString text);
    TBuffer(const TBuffer&) = delete;
    TBuffer& operator=(const TBuffer&) = delete;

    // The next character; false at the end of the stream. Raises when the stream cannot be
    // read.
    bool GetChar(QChar& c) {
        if (FCurrent < FLimit) {
            c = FData[FCurrent++];
            return true;
        }
        return NextChar(c);
    }

    // The characters of the current block not handed out yet, up to the next one that stands
    // for bad bytes, for a reader that scans runs of characters itself; Skip hands them out.
    QStringView Peek() const { return QStringView(FData + FCurrent, FLimit - FCurrent); }
    void Skip(qsizetype count) { FCurrent += count; }

    // Whether a character handed out since the last call stood for bytes that are no text in
    // the encoding; offset receives the stream offset of the first such bytes.
    bool TakeDecodeError(qint64& offset) {
        if (!FDecodeError)
            return false;
        offset = FDecodeErrorOffset;
        FDecodeError = false;
        return true;
    }
    // The encoding's name for messages ("UTF-8"); empty for decoded text.
    const QByteArray& EncodingName() const { return FEncodingName; }

private:
    bool NextChar(QChar& c);
    bool ReadBlock();
    void UpdateLimit();

    QIODevice* FStream = nullptr;
    std::unique_ptr<TTextDecoder> FDecoder;
    QByteArray FEncodingName;
    QByteArray FPreamble; // checked at the start of the stream, then cleared
    QByteArray FBytes;
    qsizetype FBlockSize = DefaultBlockSize;
    QString FChars;
    const QChar* FData = nullptr;
    qsizetype FCurrent = 0;
    qsizetype FLimit = 0; // the end of the block, or the next replaced character in it
    qsizetype FCount = 0;
    std::vector<TDecodeError> FErrors;
    size_t FNextError = 0;
    bool FEnd = false;
    bool FDecodeError = false;
    qint64 FDecodeErrorOffset = 0;
};
