/*
 * Implements the record buffer and the parser base. Parsers append characters to a TTextRecord and
 * mark where each value ends, while the record checks its size against a character limit; low
 * surrogates are counted lazily so that a surrogate pair counts as one character. ReadValues turns
 * one record into variants and raises the record's error only after copying them. CreateTextParser
 * picks the parser class from the delimiter and then sets that delimiter on it.
 */
#include "exchange/UTextParser.h"

#include "exchange/UCSVParser.h"
#include "exchange/UTSVParser.h"

#include <algorithm>

// --- TTextRecord ---

Variant TTextRecord::AsVariant(qsizetype index) const {
    return IsNull(index) ? Variant::null() : Variant(Value(index).toString());
}

void TTextRecord::Assign(const TTextRecord& other) {
    // The buffers only ever grow here, so a record reused by Assign keeps its largest allocation;
    // FCapacity is then the whole buffer, which may exceed other.FLength.
    if (FText.size() < size_t(other.FLength))
        FText.resize(size_t(other.FLength));
    std::copy(other.FText.data(), other.FText.data() + other.FLength, FText.data());
    FLength = other.FLength;
    FCapacity = qsizetype(FText.size());
    FLowSurrogates = other.FLowSurrogates;
    FCounted = other.FCounted;
    FValueStart = other.FValueStart;
    if (FValues.size() < size_t(other.FCount))
        FValues.resize(size_t(other.FCount));
    // Only the first FCount spans are valid; any spans beyond them are stale and are not copied.
    std::copy(other.FValues.begin(), other.FValues.begin() + other.FCount, FValues.begin());
    FCount = other.FCount;
    FLine = other.FLine;
    FMaxLength = other.FMaxLength;
    FMaxValues = other.FMaxValues;
    FOverflow = other.FOverflow;
    FError = other.FError;
}

// FText and FValues keep their allocations, which is how reading stops allocating once a record
// has reached its largest size.
void TTextRecord::Clear(qint64 maxLength, qint64 maxValues) {
    FLength = 0;
    FLowSurrogates = 0;
    FCounted = 0;
    FValueStart = 0;
    FCount = 0;
    FLine = 0;
    FMaxLength = maxLength;
    FMaxValues = maxValues;
    FOverflow = false;
    FError.clear();
    FCapacity = qsizetype(FText.size());
}

qsizetype TTextRecord::LowSurrogates(QStringView text) {
    qsizetype low = 0;
    for (const char16_t *p = text.utf16(), *end = p + text.size(); p < end; ++p)
        low += *p >= 0xDC00 && *p <= 0xDFFF;
    return low;
}

qsizetype TTextRecord::Characters() {
    // Only the units appended since the last count are scanned, so each unit is examined once per
    // record.
    FLowSurrogates += LowSurrogates(QStringView(FText.data() + FCounted, FLength - FCounted));
    FCounted = FLength;
    return FLength - FLowSurrogates;
}

void TTextRecord::Overflow(const QString& message) {
    FOverflow = true;
    ReplaceError(message);
}

void TTextRecord::TooLong() {
    Overflow(QStringLiteral("The record holds more than %1 characters; it was not read.")
                 .arg(FMaxLength));
}

void TTextRecord::TooManyValues() {
    Overflow(
        QStringLiteral("The record holds more than %1 values; it was not read.").arg(FMaxValues));
}

void TTextRecord::Grow(qsizetype count) {
    // Doubling, but never past what the most characters can take (two units each).
    const qint64 wanted = std::max<qint64>({qint64(FText.size()) * 2, FLength + count, 256});
    // With a buffer of 100 units all used, count 1 and FMaxLength 50: wanted = max(200, 101, 256)
    // = 256, capped to 2*50 = 100, then raised to 101 so the append still fits.
    FText.resize(size_t(std::max<qint64>(std::min(wanted, 2 * FMaxLength), FLength + count)));
    FCapacity = qsizetype(FText.size());
}

// --- TTextParser ---

TTextParser::TTextParser(QIODevice* stream, const TTextEncoding& encoding, qsizetype blockSize)
    : FBuffer(stream, encoding, blockSize) {}

TTextParser::TTextParser(const QString& text) : FBuffer(text) {}

TTextParser::~TTextParser() = default;

void TTextParser::ReadValues(TVariantArray& values) {
    // Clearing first makes the end of the input yield an empty array.
    values.clear();
    if (!ReadRecord(FRecord))
        return;
    values.reserve(FRecord.Count());
    for (qsizetype i = 0; i < FRecord.Count(); ++i)
        values.append(FRecord.AsVariant(i));
    // The values are already in the caller's array when a malformed record raises.
    if (FRecord.Failed())
        RaiseError(FRecord.Error());
}

void TTextParser::RaiseError(const QString& message) {
    throw ETextParserError(message);
}

void TTextParser::DecodingFailed(TTextRecord& record, qint64 offset) {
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
    // MakeTextParser takes no delimiter, so the parser starts with a comma until it is set here.
    parser->SetDelimiter(delimiter);
    return parser;
}
