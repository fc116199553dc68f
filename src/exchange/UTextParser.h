#pragma once

// The delimited-text parser base: a parser reads one record per call from a TBuffer. Records
// come as a TTextRecord (the values' characters back to back and where each value lies),
// refilled record after record so that reading allocates nothing once the buffer has grown to
// the largest record, or as an array of variants.

#include "exchange/UTextBuffers.h"
#include "platform/db/Exceptions.h"
#include "platform/db/Variant.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

class QIODevice;

using TVariantArray = VariantArray;

// A malformed record, raised after the whole record was read so that reading goes on with
// the next one.
class ETextParserError : public Exception {
public:
    using Exception::Exception;
};

class TTextRecord {
public:
    // The most characters the values of a record may hold in all, and the most values it may
    // have, by default. A pair of UTF-16 surrogates counts as the one character it stands for.
    static constexpr qint64 DefaultMaxLength = qint64(128) << 20;
    static constexpr qint64 DefaultMaxValues = qint64(1) << 20;

    qsizetype Count() const { return FCount; }
    bool IsNull(qsizetype index) const { return FValues[size_t(index)].Null; }
    QStringView Value(qsizetype index) const {
        const TSpan& span = FValues[size_t(index)];
        return QStringView(FText.data() + span.Start, span.Length);
    }
    // Null, or the value's text.
    Variant AsVariant(qsizetype index) const;
    // The UTF-16 units of all the values together.
    qsizetype TextLength() const { return FLength; }
    // Takes the values, line and error of another record, reusing this one's room.
    void Assign(const TTextRecord& other);
    // The line the record begins on, counting from 1.
    qint64 Line() const { return FLine; }
    bool Failed() const { return !FError.isEmpty(); }
    const QString& Error() const { return FError; }

    // --- filled by the parsers ---
    // Empties the record; a record of more than maxLength characters or maxValues values is
    // read to its end without being kept, and fails.
    void Clear(qint64 maxLength, qint64 maxValues);
    void Begin(qint64 line) { FLine = line; }
    void Append(QChar c) {
        if (FOverflow)
            return;
        if (FLength - FLowSurrogates >= FMaxLength && !c.isLowSurrogate() &&
            Characters() >= FMaxLength) {
            TooLong();
            return;
        }
        if (FLength == FCapacity)
            Grow(1);
        FText[size_t(FLength++)] = c.unicode();
    }
    void Append(QStringView text) {
        if (FOverflow)
            return;
        // The units stand for at least as many characters: the pairs are only counted when the
        // units alone come to more than the most characters.
        if (FLength - FLowSurrogates + text.size() > FMaxLength &&
            Characters() + text.size() - LowSurrogates(text) > FMaxLength) {
            TooLong();
            return;
        }
        if (FCapacity - FLength < text.size())
            Grow(text.size());
        std::memcpy(FText.data() + FLength, text.utf16(), size_t(text.size()) * sizeof(char16_t));
        FLength += text.size();
    }
    // Ends the current value: Null, or the characters appended since the last one.
    void EndValue(bool null) {
        if (FOverflow)
            return;
        if (FCount >= FMaxValues) {
            TooManyValues();
            return;
        }
        if (size_t(FCount) == FValues.size())
            FValues.resize(size_t(
                std::min<qint64>(std::max<qint64>(qint64(FValues.size()) * 2, 64), FMaxValues)));
        FValues[size_t(FCount++)] = {FValueStart, FLength - FValueStart, null};
        FValueStart = FLength;
    }
    // The first error of the record is the one reported.
    void SetError(const QString& message) {
        if (FError.isEmpty())
            FError = message;
    }
    // An error that takes precedence over one already set.
    void ReplaceError(const QString& message) { FError = message; }

private:
    struct TSpan {
        qsizetype Start;
        qsizetype Length;
        bool Null;
    };
    // Makes room for count more UTF-16 units.
    void Grow(qsizetype count);
    // The characters of the text so far (a pair of surrogates counts once).
    qsizetype Characters();
    static qsizetype LowSurrogates(QStringView text);
    void TooLong();
    void TooManyValues();
    // Stops keeping the record: it is only read to its end.
    void Overflow(const QString& message);

    std::vector<char16_t> FText;
    qsizetype FLength = 0;
    qsizetype FCapacity = 0; // usable part of FText
    // Second halves of pairs (not characters of their own) in the first FCounted units.
    qsizetype FLowSurrogates = 0;
    qsizetype FCounted = 0;
    qsizetype FValueStart = 0;
    std::vector<TSpan> FValues;
    qsizetype FCount = 0;
    qint64 FLine = 0;
    qint64 FMaxLength = DefaultMaxLength;
    qint64 FMaxValues = DefaultMaxValues;
    bool FOverflow = false;
    QString FError;
};

class TTextParser {
public:
    TTextParser(QIODevice* stream, const TTextEncoding& encoding,
                qsizetype blockSize = TBuffer::DefaultBlockSize);
    explicit TTextParser(const QString& text);
    virtual ~TTextParser();
    TTextParser(const TTextParser&) = delete;
    TTextParser& operator=(const TTextParser&) = delete;

    // The input is exhausted.
    bool Eof() const { return FEof; }
    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar value) { FDelimiter = value; }
    // The most characters and values one record may have; a larger record is read to its end
    // without being kept and fails.
    qint64 MaxRecordLength() const { return FMaxRecordLength; }
    void SetMaxRecordLength(qint64 value) { FMaxRecordLength = value; }
    qint64 MaxRecordValues() const { return FMaxRecordValues; }
    void SetMaxRecordValues(qint64 value) { FMaxRecordValues = value; }

    // Reads one record: values receives exactly its values (an empty array at the end of the
    // input). A malformed record raises ETextParserError (ECSVParserError for CSV) once it has
    // been read whole.
    void ReadValues(TVariantArray& values);
    // Reads one record into a record buffer; false at the end of the input. A malformed
    // record is read whole and returned with its error set, never raised.
    virtual bool ReadRecord(TTextRecord& record) = 0;

protected:
    // Raises the parser's error for a malformed record.
    [[noreturn]] virtual void RaiseError(const QString& message);
    // Fails the record when its characters stood for bytes that did not decode.
    void CheckDecoding(TTextRecord& record) {
        qint64 offset = 0;
        if (FBuffer.TakeDecodeError(offset))
            DecodingFailed(record, offset);
    }
    void DecodingFailed(TTextRecord& record, qint64 offset);

    TBuffer FBuffer;
    bool FEof = false;
    QChar FDelimiter = QLatin1Char(',');
    qint64 FMaxRecordLength = TTextRecord::DefaultMaxLength;
    qint64 FMaxRecordValues = TTextRecord::DefaultMaxValues;
    // The line the next character is on, and whether the last character was a CR (an LF
    // right after it ends no further line).
    qint64 FLine = 1;
    bool FAfterCR = false;

private:
    TTextRecord FRecord; // ReadValues' buffer
};

// The parser "class": makes a parser of one kind on a stream (the virtual constructor).
using TTextParserClass = std::unique_ptr<TTextParser> (*)(QIODevice* stream,
                                                          const TTextEncoding& encoding,
                                                          qsizetype blockSize);

template <class P>
std::unique_ptr<TTextParser> MakeTextParser(QIODevice* stream, const TTextEncoding& encoding,
                                            qsizetype blockSize) {
    return std::make_unique<P>(stream, encoding, blockSize);
}

// The parser for a delimiter: the TSV parser for the tab, else the CSV parser with it.
TTextParserClass ParserClassFor(QChar delimiter);
std::unique_ptr<TTextParser> CreateTextParser(QIODevice* stream, const TTextEncoding& encoding,
                                              QChar delimiter,
                                              qsizetype blockSize = TBuffer::DefaultBlockSize);
