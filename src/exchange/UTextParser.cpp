#include "exchange/UTextParser.h"

#include "exchange/UCSVParser.h"
#include "exchange/UTSVParser.h"

#include <algorithm>

// --- TTextRecord ---

Variant TTextRecord::AsVariant(qsizetype index) const {
    return IsNull(index) ? Variant::null() : Variant(Value(index).toString());
}

void TTextRecord::Clear(qint64 maxSize) {
    FLength = 0;
    FValueStart = 0;
    FCount = 0;
    FLine = 0;
    FMaxSize = maxSize;
    FOverflow = false;
    FError.clear();
    FCapacity = qsizetype(FText.size());
}

bool TTextRecord::Fits(qint64 textLength, qsizetype valueCount) {
    return textLength * qint64(sizeof(char16_t)) + qint64(valueCount) * qint64(sizeof(TSpan)) <=
           FMaxSize;
}

void TTextRecord::Overflow() {
    if (FOverflow)
        return;
    FOverflow = true;
    // What was kept is dropped too: the record is only read to its end.
    FCapacity = FLength;
    ReplaceError(QStringLiteral("The record is larger than %1 MiB; it was not read.")
                     .arg(double(FMaxSize) / (1 << 20)));
}

bool TTextRecord::Grow(qsizetype count) {
    if (FOverflow)
        return false;
    if (!Fits(FLength + count, FCount)) {
        Overflow();
        return false;
    }
    // Doubling, but never past the limit.
    const qint64 wanted = std::max<qint64>({qint64(FText.size()) * 2, FLength + count, 256});
    const qint64 limit =
        (FMaxSize - qint64(FCount) * qint64(sizeof(TSpan))) / qint64(sizeof(char16_t));
    FText.resize(size_t(std::min(wanted, limit)));
    FCapacity = qsizetype(FText.size());
    return true;
}

bool TTextRecord::GrowValues() {
    if (FOverflow)
        return false;
    if (!Fits(FLength, FCount + 1)) {
        Overflow();
        return false;
    }
    FValues.resize(std::max<size_t>(FValues.size() * 2, 64));
    return true;
}

// --- TTextParser ---

TTextParser::TTextParser(QIODevice* stream, const TTextEncoding& encoding, qsizetype blockSize)
    : FBuffer(stream, encoding, blockSize) {}

TTextParser::TTextParser(const QString& text) : FBuffer(text) {}

TTextParser::~TTextParser() = default;

void TTextParser::ReadValues(TVariantArray& values) {
    values.clear();
    if (!ReadRecord(FRecord))
        return;
    values.reserve(FRecord.Count());
    for (qsizetype i = 0; i < FRecord.Count(); ++i)
        values.append(FRecord.AsVariant(i));
    if (FRecord.Failed())
        RaiseError(FRecord.Error());
}

void TTextParser::RaiseError(const QString& message) {
    throw ETextParserError(message);
}

void TTextParser::CheckDecoding(TTextRecord& record) {
    qint64 offset = 0;
    if (FBuffer.TakeDecodeError(offset))
        record.ReplaceError(
            QStringLiteral("The text holds bytes that are not valid %1 (at byte offset %2).")
                .arg(QString::fromLatin1(FBuffer.EncodingName()), QString::number(offset)));
}

TTextParserClass ParserClassFor(QChar delimiter) {
    return delimiter == QLatin1Char('\t') ? &MakeTextParser<TTSVParser>
                                          : &MakeTextParser<TCSVParser>;
}

std::unique_ptr<TTextParser> CreateTextParser(QIODevice* stream, const TTextEncoding& encoding,
                                              QChar delimiter, qsizetype blockSize) {
    std::unique_ptr<TTextParser> parser = ParserClassFor(delimiter)(stream, encoding, blockSize);
    parser->SetDelimiter(delimiter);
    return parser;
}
