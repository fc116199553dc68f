#include "exchange/UTSVParser.h"

TTSVParser::TTSVParser(QIODevice* stream, const TTextEncoding& encoding, qsizetype blockSize)
    : TTextParser(stream, encoding, blockSize) {
    SetDelimiter(QLatin1Char('\t'));
}

TTSVParser::TTSVParser(const QString& text) : TTextParser(text) {
    SetDelimiter(QLatin1Char('\t'));
}

bool TTSVParser::ReadRecord(TTextRecord& record) {
    record.Clear(FMaxRecordLength, FMaxRecordValues);
    const char16_t delimiter = FDelimiter.unicode();
    bool inRecord = false;
    bool end = false;
    QChar ch;
    // Kept in a local while reading (the member is written back at the end).
    bool lastWasCR = FAfterCR;
    while (!end) {
        if (!FBuffer.GetChar(ch)) {
            FEof = true;
            break;
        }
        const char16_t c = ch.unicode();
        const bool afterCR = lastWasCR;
        lastWasCR = c == u'\r';
        if (c == u'\n' && afterCR)
            continue; // the LF of a CR LF
        if (c == u'\r' || c == u'\n') {
            ++FLine;
            if (inRecord) {
                record.EndValue(false);
                end = true;
            }
            continue; // outside a record: an empty line
        }
        if (!inRecord) {
            record.Begin(FLine);
            inRecord = true;
        }
        if (c == delimiter)
            record.EndValue(false);
        else
            record.Append(ch);
    }
    if (!end && inRecord)
        record.EndValue(false);
    FAfterCR = lastWasCR;
    CheckDecoding(record);
    return record.Count() > 0 || record.Failed();
}
