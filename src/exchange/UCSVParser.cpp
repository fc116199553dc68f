#include "exchange/UCSVParser.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Characters that neither end nor quote a value (the delimiter may be any character).
inline bool IsPlainUnquoted(char16_t c, char16_t delimiter) {
    return c != delimiter && (c > u'"' || (c != u'"' && c != u'\r' && c != u'\n'));
}

// The first character from p on that is the stop character, a double quote, a CR or an LF
// (stop: the delimiter outside quotes, the double quote inside them); the end when none is.
inline const char16_t* SkipPlain(const char16_t* p, const char16_t* end, char16_t stop) {
#if defined(__SSE2__)
    // Eight characters at a time: most values are shorter than two such steps.
    const __m128i stops = _mm_set1_epi16(short(stop));
    const __m128i quotes = _mm_set1_epi16(u'"');
    const __m128i crs = _mm_set1_epi16(u'\r');
    const __m128i lfs = _mm_set1_epi16(u'\n');
    for (; end - p >= 8; p += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i found = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(chars, stops), _mm_cmpeq_epi16(chars, quotes)),
            _mm_or_si128(_mm_cmpeq_epi16(chars, crs), _mm_cmpeq_epi16(chars, lfs)));
        if (const int mask = _mm_movemask_epi8(found))
            return p + std::countr_zero(unsigned(mask)) / 2;
    }
#endif
    while (p < end && IsPlainUnquoted(*p, stop))
        ++p;
    return p;
}

} // namespace

bool TCSVParser::ReadRecord(TTextRecord& record) {
    record.Clear(FMaxRecordLength, FMaxRecordValues);
    const char16_t delimiter = FDelimiter.unicode();
    TCSVState state = csIdle;
    qint64 quoteLine = 0;
    bool end = false;
    // Kept in a local while reading (the member is written back at the end).
    bool lastWasCR = FAfterCR;
    // One character that no run took: the state table.
    const auto step = [&](char16_t c) {
        const bool afterCR = lastWasCR;
        lastWasCR = c == u'\r';
        if (state == csQuoted) {
            // Everything but the quote is data, line ends included (counted all the same).
            if (c == u'"') {
                state = csAfterQuote;
            } else {
                record.Append(QChar(c));
                if (c == u'\r' || (c == u'\n' && !afterCR))
                    ++FLine;
            }
            return;
        }
        const bool lineEnd = c == u'\r' || c == u'\n';
        // The LF of a CR LF: the CR has ended the line already.
        if (c == u'\n' && afterCR)
            return;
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
                record.Append(QChar(c));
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
                record.Append(QChar(c));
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
                record.Append(QChar(c));
            }
            break;
        case csAfterQuote:
            if (c == u'"') {
                record.Append(QChar(c));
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
    };
    while (!end) {
        // The characters of the current block are walked in place: runs of plain characters
        // go into the record at once, and only the characters that change the state go
        // through the table.
        const QStringView block = FBuffer.Peek();
        const char16_t* const begin = block.utf16();
        const char16_t* const stop = begin + block.size();
        const char16_t* p = begin;
        while (p < stop && !end) {
            if (state == csUnquoted || state == csQuoted) {
                const char16_t* const q =
                    SkipPlain(p, stop, state == csUnquoted ? delimiter : char16_t(u'"'));
                if (q > p) {
                    record.Append(QStringView(p, q));
                    lastWasCR = false;
                    p = q;
                    if (p == stop)
                        break;
                }
            } else if ((state == csIdle || state == csAfterDelimiter) &&
                       IsPlainUnquoted(*p, delimiter)) {
                // A value's first plain character begins its run.
                if (state == csIdle)
                    record.Begin(FLine);
                state = csUnquoted;
                continue;
            }
            step(*p++);
        }
        FBuffer.Skip(p - begin);
        if (end)
            break;
        // The block is used up, or its next character stands for bytes that did not decode:
        // that one character is taken the slow way, which reads the next block when needed.
        QChar ch;
        if (!FBuffer.GetChar(ch)) {
            FEof = true;
            break;
        }
        step(ch.unicode());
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
