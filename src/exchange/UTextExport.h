#pragma once

// TTextExporter: the part of the text writers that is about text: the delimiter, the encoding
// of the file and its byte-order mark.

#include "exchange/UDataSetExporter.h"
#include "platform/text/TextEncoding.h"

#include <QChar>

class TTextExporter : public TDataSetExporter {
public:
    TTextExporter() = default;

    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar value) { FDelimiter = value; }
    // The encoding of the file; the locale's character set by default.
    const TTextEncoding& Encoding() const { return FEncoding; }
    void SetEncoding(const TTextEncoding& value) { FEncoding = value; }
    bool WriteEncodingPreamble() const { return FWriteEncodingPreamble; }
    void SetWriteEncodingPreamble(bool value) { FWriteEncodingPreamble = value; }

    // Characters of the last export that the encoding cannot hold (each was written as "?").
    qint64 LostCharacters() const { return FLostCharacters; }

    // The log line of an export that lost characters to the encoding.
    static QString LostCharactersMessage(qint64 count);

protected:
    void InitializeExport(QIODevice& stream) override;
    // Writes what is still held back and reports characters the encoding could not hold.
    void FinalizeExport(QIODevice& stream) override;

    // Writes the encoding's byte-order mark, when it has one.
    void WritePreamble(QIODevice& stream);
    // Writes the text in the encoding (nothing for an empty text). Text is collected and
    // written in blocks; FinalizeExport writes the rest.
    void WriteString(QIODevice& stream, const QString& text);

private:
    void Flush(QIODevice& stream);
    void WriteBytes(QIODevice& stream, const QByteArray& bytes);
    // Encodes text that holds characters the encoding cannot: each becomes "?".
    QByteArray EncodeLossy(const QString& text);

    bool FWriteEncodingPreamble = false;
    QChar FDelimiter = QLatin1Char(',');
    TTextEncoding FEncoding = TTextEncoding::Locale();
    QString FPending;
    QByteArray FEncoded;
    qint64 FLostCharacters = 0;
};
