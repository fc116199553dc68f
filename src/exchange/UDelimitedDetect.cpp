/*
 * Guesses the shape of delimited text before an import, and classifies value text the way SQLite's
 * affinity would. FindDelimiter decodes one sample of the stream and lets every candidate parse it
 * through CandidateScore, keeping the highest score. FirstLineHasFieldNames parses only the first
 * record and rejects it when a value reads as a number or a date. NumberKind is the one classifier
 * behind IsInteger, IsFloat, ReadInteger and ReadFloat, so the predicates and the readers accept
 * the same texts.
 */
#include "exchange/UDelimitedDetect.h"

#include "exchange/UCSVParser.h"
#include "exchange/UTSVParser.h"
#include "platform/db/DateTime.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

// Records read per candidate.
constexpr int MaxSampleRecords = 256;

// The start of the stream decoded once for every candidate; cut after its last line end when
// the stream goes on, so that no candidate sees a record cut short.
QString ReadSample(QIODevice* stream, const TTextEncoding& encoding) {
    const QByteArray bytes = stream->read(DelimiterSampleSize);
    // Tested after the read: when bytes remain, the sample's last line may be cut short and is
    // dropped below, so "a,b\nc,d\ne," keeps "a,b\nc,d\n".
    const bool more = !stream->atEnd();
    QBuffer sample;
    sample.setData(bytes);
    sample.open(QIODevice::ReadOnly);
    TBuffer buffer(&sample, encoding);
    QString text;
    text.reserve(bytes.size());
    QChar c;
    while (buffer.GetChar(c))
        text.append(c);
    if (more) {
        // Both line-end characters are searched so CR, LF and CR LF files are cut alike; with no
        // line end the whole sample stays.
        const qsizetype lastLineEnd =
            std::max(text.lastIndexOf(QLatin1Char('\n')), text.lastIndexOf(QLatin1Char('\r')));
        if (lastLineEnd >= 0)
            text.truncate(lastLineEnd + 1);
    }
    return text;
}

// The fewest values of a record in the sample with this delimiter; -1 when the candidate
// does not qualify (no record, or records from half to full length).
int CandidateScore(const QString& sample, QChar delimiter) {
    std::unique_ptr<TTextParser> parser;
    if (delimiter == QLatin1Char('\t'))
        parser = std::make_unique<TTSVParser>(sample);
    else
        parser = std::make_unique<TCSVParser>(sample);
    parser->SetDelimiter(delimiter);
    TTextRecord record;
    qsizetype min = std::numeric_limits<qsizetype>::max(), max = 0;
    int records = 0;
    // A malformed record counts with the values it has.
    while (records < MaxSampleRecords && parser->ReadRecord(record)) {
        ++records;
        min = std::min(min, record.Count());
        max = std::max(max, record.Count());
    }
    // Counts that differ too much disqualify the candidate: counts 3, 3 and 5 give max/2 = 2 and a
    // score of 3, while counts 1 and 4 give 1 < 2 and -1.
    if (records == 0 || min < max / 2)
        return -1;
    return int(std::min<qsizetype>(min, std::numeric_limits<int>::max()));
}

bool IsSQLiteSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}

QStringView TrimSQLiteSpace(QStringView text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && IsSQLiteSpace(text[begin].unicode()))
        ++begin;
    while (end > begin && IsSQLiteSpace(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Whether optional sign and digits (at least one) fit a 64-bit integer.
bool FitsInt64(QStringView text) {
    bool negative = false;
    qsizetype i = 0;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return false;
    for (qsizetype j = i; j < text.size(); ++j)
        if (!IsDigit(text[j].unicode()))
            return false;
    // Leading zeros are skipped but the last digit is kept, so "0000" leaves "0" and "+007" leaves
    // "7"; the length test then sees significant digits only.
    while (i < text.size() - 1 && text[i] == QLatin1Char('0'))
        ++i;
    const QStringView digits = text.sliced(i);
    if (digits.size() != 19)
        return digits.size() < 19;
    // For equal lengths, comparing digit strings is comparing numbers; the literals are the int64
    // minimum's magnitude and maximum, so "-9223372036854775808" fits and "9223372036854775808"
    // does not.
    return digits.compare(negative ? QLatin1String("9223372036854775808")
                                   : QLatin1String("9223372036854775807")) <= 0;
}

} // namespace

QChar FindDelimiter(QIODevice* stream, const TTextEncoding& encoding) {
    try {
        const QString sample = ReadSample(stream, encoding);
        QChar best(0);
        int bestScore = 0;
        // A candidate replaces the best only with a strictly higher score, so on a tie the earlier
        // one wins: ',' ahead of ';', tab and '|'.
        const auto consider = [&](QChar candidate) {
            const int score = CandidateScore(sample, candidate);
            if (score > bestScore) {
                best = candidate;
                bestScore = score;
            }
        };
        // The usual delimiters win as soon as one of them splits the records.
        const QChar preferred[] = {QLatin1Char(','), QLatin1Char(';'), QLatin1Char('\t'),
                                   QLatin1Char('|')};
        for (const QChar candidate : preferred)
            consider(candidate);
        // A score of 1 does not show that any record was split, so the other punctuation is tried
        // unless a preferred delimiter reached 2.
        if (bestScore >= 2)
            return best;
        // Printable ASCII; the test keeps only its punctuation, skipping the double quote used for
        // quoting and the four already scored.
        for (char16_t c = 33; c <= 126; ++c) {
            const bool punctuation =
                c <= 47 || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
            if (!punctuation || c == u'"' ||
                std::find(std::begin(preferred), std::end(preferred), QChar(c)) !=
                    std::end(preferred))
                continue;
            consider(QChar(c));
        }
        // Character 0 when no candidate scored above 0.
        return best;
    } catch (const std::exception&) {
        return QChar(0);
    }
}

QChar FindDelimiter(const QString& fileName, const std::optional<TTextEncoding>& encoding) {
    if (!encoding)
        return QChar(0);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QChar(0);
    return FindDelimiter(&file, *encoding);
}

bool FirstLineHasFieldNames(QIODevice* stream, const TTextEncoding& encoding, QChar delimiter) {
    // Any other delimiter answers false without reading the stream.
    if (delimiter != QLatin1Char('\t') && delimiter != QLatin1Char(',') &&
        delimiter != QLatin1Char(';'))
        return false;
    try {
        TCSVParser parser(stream, encoding);
        parser.SetDelimiter(delimiter);
        TTextRecord record;
        // An empty or malformed first record, like an exception below, counts as field names.
        if (!parser.ReadRecord(record) || record.Failed())
            return true;
        for (qsizetype i = 0; i < record.Count(); ++i) {
            const QStringView text = record.Value(i).trimmed();
            // One value reading as a number or date, or starting with a digit such as "2nd", marks
            // data: "id,name" gives true, "1,Alice" false.
            if (IsInteger(text) || IsFloat(text) || IsDateTime(text) ||
                (!text.isEmpty() && IsDigit(text[0].unicode())))
                return false;
        }
        return true;
    } catch (const std::exception&) {
        return true;
    }
}

bool FirstLineHasFieldNames(const QString& fileName, const std::optional<TTextEncoding>& encoding,
                            QChar delimiter) {
    if (!encoding)
        return false;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return FirstLineHasFieldNames(&file, *encoding, delimiter);
}

TNumberKind NumberKind(QStringView text) {
    const QStringView number = TrimSQLiteSpace(text);
    const char16_t* p = number.utf16();
    const char16_t* const end = p + number.size();
    if (p < end && (*p == u'+' || *p == u'-'))
        ++p;
    const char16_t* const digitsStart = p;
    while (p < end && IsDigit(*p))
        ++p;
    qsizetype digits = p - digitsStart;
    // Only a sign and digits: "-42" is an Integer, a lone "+" is None because no digit was seen.
    if (p == end) {
        // A run of digits too long for a 64-bit integer stays text rather than lose digits.
        return digits > 0 && FitsInt64(number) ? TNumberKind::Integer : TNumberKind::None;
    }
    if (*p == u'.') {
        const char16_t* const fraction = ++p;
        while (p < end && IsDigit(*p))
            ++p;
        // Integer and fraction digits count together, so ".5" and "5." are floats while "." alone
        // is None.
        digits += p - fraction;
    }
    if (digits == 0)
        return TNumberKind::None;
    bool exponent = false;
    if (p < end && (*p == u'e' || *p == u'E')) {
        exponent = true;
        ++p;
        if (p < end && (*p == u'+' || *p == u'-'))
            ++p;
        // An exponent needs a digit: "1e" and "1e+" are None.
        if (p == end || !IsDigit(*p))
            return TNumberKind::None;
        while (p < end && IsDigit(*p))
            ++p;
    }
    if (p != end)
        return TNumberKind::None;
    // At most 308 digits without an exponent cannot exceed the double range, so no parse is
    // needed.
    if (!exponent && digits <= 308)
        return TNumberKind::Float;
    // Only an exponent (or a very long number) can leave the finite range.
    const QByteArray latin = number.toLatin1();
    const char* begin = latin.constData();
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto result = std::from_chars(begin, latin.constData() + latin.size(), value);
    // Overflow and underflow are told apart by a negative exponent: "1e-400" stays Float, while
    // "1e400" or a 400-digit number is None.
    if (result.ec == std::errc::result_out_of_range) {
        // Too small a number reads as 0, too large as infinity.
        return latin.contains("e-") || latin.contains("E-") ? TNumberKind::Float
                                                            : TNumberKind::None;
    }
    return result.ec == std::errc() && std::isfinite(value) ? TNumberKind::Float
                                                            : TNumberKind::None;
}

bool IsInteger(QStringView text) {
    return NumberKind(text) == TNumberKind::Integer;
}

bool IsFloat(QStringView text) {
    // An Integer counts too, since a 64-bit integer text also reads as a float.
    return NumberKind(text) != TNumberKind::None;
}

namespace {

// The number's characters for std::from_chars, which takes no plus sign.
QByteArray NumberChars(QStringView text) {
    QByteArray latin = TrimSQLiteSpace(text).toLatin1();
    if (latin.startsWith('+'))
        latin.remove(0, 1);
    return latin;
}

} // namespace

bool ReadInteger(QStringView text, qint64& value) {
    // NumberKind has checked sign, digits and the 64-bit range before from_chars converts.
    if (NumberKind(text) != TNumberKind::Integer)
        return false;
    const QByteArray latin = NumberChars(text);
    return std::from_chars(latin.constData(), latin.constData() + latin.size(), value).ec ==
           std::errc();
}

bool ReadFloat(QStringView text, double& value) {
    if (NumberKind(text) == TNumberKind::None)
        return false;
    const QByteArray latin = NumberChars(text);
    const auto result = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Only a number too small is left (NumberKind refused too large ones): it reads as 0.
        value = latin.startsWith('-') ? -0.0 : 0.0;
        return true;
    }
    return result.ec == std::errc();
}

bool IsDateTime(QStringView text) {
    // Only whether the conversion succeeds is used; the parsed value is dropped.
    TDateTime value = 0;
    return TryStrToDateTime(text.toString(), value);
}
