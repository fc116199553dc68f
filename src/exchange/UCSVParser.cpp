#include "exchange/UCSVParser.h"

namespace {

enum TCSVState { csIdle, csAfterDelimiter, csQuoted, csUnquoted, csAfterQuote };

QString UnexpectedQuote() {
    return QStringLiteral("CSV parser error: unexpected double-quote character.");
}

QString UnexpectedAfterQuote() {
    return QStringLiteral("CSV parser error: unexpected character after a closing double-quote.");
}

QString UnclosedQuote(qint64 line) {
    return QStringLiteral("CSV parser error: the double-quoted value begun on line %1 is not "
                          "closed.")
        .arg(line);
}

} // namespace

bool TCSVParser::ReadRecord(TTextRecord& record) {
    record.Clear(FMaxRecordLength, FMaxRecordValues);
    const char16_t delimiter = FDelimiter.unicode();
    TCSVState state = csIdle;
    qint64 quoteLine = 0;
    bool end = false;
    QChar ch;
    // Kept in a local while reading (the member is written back at the end).
    bool lastWasCR = FAfterCR;
    while (!end) {
        // Inside a value, runs of plain characters are taken at once.
        if (state == csUnquoted || state == csQuoted) {
            const QStringView run = FBuffer.Peek();
            const char16_t* p = run.utf16();
            const char16_t* const stop = p + run.size();
            if (state == csUnquoted)
                while (p < stop && *p != delimiter && *p != u'"' && *p != u'\r' && *p != u'\n')
                    ++p;
            else
                while (p < stop && *p != u'"' && *p != u'\r' && *p != u'\n')
                    ++p;
            const qsizetype count = p - run.utf16();
            if (count > 0) {
                record.Append(run.first(count));
                FBuffer.Skip(count);
                lastWasCR = false;
            }
        }
        if (!FBuffer.GetChar(ch)) {
            FEof = true;
            break;
        }
        const char16_t c = ch.unicode();
        const bool afterCR = lastWasCR;
        lastWasCR = c == u'\r';
        if (state == csQuoted) {
            // Everything but the quote is data, line ends included (counted all the same).
            if (c == u'"') {
                state = csAfterQuote;
            } else {
                record.Append(ch);
                if (c == u'\r' || (c == u'\n' && !afterCR))
                    ++FLine;
            }
            continue;
        }
        const bool lineEnd = c == u'\r' || c == u'\n';
        // The LF of a CR LF: the CR has ended the line already.
        if (c == u'\n' && afterCR)
            continue;
        if (lineEnd)
            ++FLine;
        switch (state) {
        case csIdle:
            if (lineEnd)
                break; // an empty line
            record.Begin(FLine);
            if (c == u'"') {
                state = csQuoted;
                quoteLine = FLine;
            } else if (c == delimiter) {
                record.EndValue(true);
                state = csAfterDelimiter;
            } else {
                record.Append(ch);
                state = csUnquoted;
            }
            break;
        case csAfterDelimiter:
            if (c == u'"') {
                state = csQuoted;
                quoteLine = FLine;
            } else if (c == delimiter) {
                record.EndValue(true);
            } else if (lineEnd) {
                record.EndValue(true);
                end = true;
            } else {
                record.Append(ch);
                state = csUnquoted;
            }
            break;
        case csUnquoted:
            if (c == u'"') {
                record.SetError(UnexpectedQuote());
            } else if (c == delimiter) {
                record.EndValue(false);
                state = csAfterDelimiter;
            } else if (lineEnd) {
                record.EndValue(false);
                end = true;
            } else {
                record.Append(ch);
            }
            break;
        case csAfterQuote:
            if (c == u'"') {
                record.Append(ch);
                state = csQuoted;
            } else if (c == delimiter) {
                record.EndValue(false);
                state = csAfterDelimiter;
            } else if (lineEnd) {
                record.EndValue(false);
                end = true;
            } else if (c != u' ' && c != u'\t') {
                // Blanks may follow a closing quote; anything else would be lost.
                record.SetError(UnexpectedAfterQuote());
            }
            break;
        case csQuoted:
            break;
        }
    }
    if (!end) {
        switch (state) {
        case csIdle:
            break;
        case csAfterDelimiter:
            record.EndValue(true);
            break;
        case csQuoted:
            record.EndValue(false);
            record.SetError(UnclosedQuote(quoteLine));
            break;
        case csUnquoted:
        case csAfterQuote:
            record.EndValue(false);
            break;
        }
    }
    FAfterCR = lastWasCR;
    CheckDecoding(record);
    return record.Count() > 0 || record.Failed();
}

void TCSVParser::RaiseError(const QString& message) {
    throw ECSVParserError(message);
}
