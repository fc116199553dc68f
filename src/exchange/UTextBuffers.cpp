#include "exchange/UTextBuffers.h"

#include "platform/db/Exceptions.h"

#include <QIODevice>

#include <algorithm>

bool ContainsPreamble(QByteArrayView bytes, QByteArrayView preamble) {
    return bytes.size() >= preamble.size() && bytes.startsWith(preamble);
}

TBuffer::TBuffer(QIODevice* stream, const TTextEncoding& encoding, qsizetype blockSize)
    : FStream(stream), FDecoder(std::make_unique<TTextDecoder>(encoding)),
      FEncodingName(encoding.Name()), FBlockSize(std::max<qsizetype>(blockSize, 1)) {
    if (FStream->pos() == 0)
        FPreamble = encoding.Preamble();
    FBytes.resize(std::max<qsizetype>(FBlockSize, FPreamble.size()));
}

TBuffer::TBuffer(QString text) : FChars(std::move(text)), FEnd(true) {
    FData = FChars.constData();
    FCount = FLimit = FChars.size();
}

bool TBuffer::NextChar(QChar& c) {
    while (FCurrent >= FCount)
        if (!ReadBlock())
            return false;
    // Below the block's end the limit stops only at a character that replaced bad bytes.
    if (FNextError < FErrors.size() && FErrors[FNextError].CharIndex == FCurrent) {
        if (!FDecodeError) {
            FDecodeError = true;
            FDecodeErrorOffset = FErrors[FNextError].ByteOffset;
        }
        ++FNextError;
        UpdateLimit();
    }
    c = FData[FCurrent++];
    return true;
}

void TBuffer::UpdateLimit() {
    FLimit = FNextError < FErrors.size() ? FErrors[FNextError].CharIndex : FCount;
}

bool TBuffer::ReadBlock() {
    if (FEnd)
        return false;
    FChars.resize(0);
    FErrors.clear();
    FNextError = 0;
    FCurrent = 0;
    // A block may decode to nothing (a character cut at its end): read on until characters
    // come or the stream ends.
    while (FChars.isEmpty() && !FEnd) {
        qint64 count = FStream->read(FBytes.data(), FBlockSize);
        if (count < 0)
            throw Exception(QStringLiteral("Cannot read the text: %1").arg(FStream->errorString()));
        QByteArrayView bytes(FBytes.constData(), count);
        if (!FPreamble.isEmpty()) {
            // The mark is looked for in whole, however small the blocks.
            while (count > 0 && count < FPreamble.size()) {
                const qint64 more = FStream->read(FBytes.data() + count, FPreamble.size() - count);
                if (more <= 0)
                    break;
                count += more;
            }
            bytes = QByteArrayView(FBytes.constData(), count);
            if (ContainsPreamble(bytes, FPreamble)) {
                FDecoder->Skip(FPreamble.size());
                bytes = bytes.sliced(FPreamble.size());
            }
            FPreamble.clear();
        }
        FEnd = count == 0;
        FDecoder->Decode(bytes, FEnd, FChars, FErrors);
    }
    FData = FChars.constData();
    FCount = FChars.size();
    UpdateLimit();
    return FCount > 0;
}
