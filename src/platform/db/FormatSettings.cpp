/*
 * Turns numbers and date-times into text, and date text back into values, under a TFormatSettings.
 * FromLocale fills the settings from a QLocale, rewriting Qt's pattern letters into the letters
 * FormatDateTime reads, and Default builds that once from the system locale. FormatText is a
 * printf-style formatter that walks its format once, taking TFormatArg values in order unless a
 * spec names an index; FormatFloat applies "0", "#", ",", "." and "E+" pictures with up to three
 * ";" sections; FormatDateTime expands letter runs recursively. Malformed specs and mismatched
 * arguments raise EConvertError through BadFormat.
 */
#include "platform/db/FormatSettings.h"

#include "platform/db/Exceptions.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Qt's date/time pattern letters in FormatDateTime's letters: months "M" -> "m", minutes
// "m" -> "n", "AP" -> "ampm"; quoted text passes unchanged.
QString FromQtPattern(const QString& qt) {
    QString out;
    for (qsizetype i = 0; i < qt.size(); ++i) {
        const QChar c = qt[i];
        // A quoted run becomes double-quoted literal text; with no closing quote it takes the rest
        // of the pattern, and i jumps to the closing quote so the loop's increment resumes after
        // it.
        if (c == QLatin1Char('\'')) {
            const qsizetype end = qt.indexOf(QLatin1Char('\''), i + 1);
            const qsizetype stop = end < 0 ? qt.size() : end + 1;
            out += QLatin1Char('"') + qt.mid(i + 1, (end < 0 ? qt.size() : end) - i - 1) +
                   QLatin1Char('"');
            i = stop - 1;
        } else if (c == QLatin1Char('M')) {
            out += QLatin1Char('m');
        } else if (c == QLatin1Char('m')) {
            out += QLatin1Char('n');
        } else if (c == QLatin1Char('H')) {
            // Qt's "H" and "h" both map to "h"; the 12-hour form follows only from an am/pm
            // marker, which FormatDateTime looks for to the right of the hour.
            out += QLatin1Char('h');
        } else if (c.toUpper() == QLatin1Char('A') && i + 1 < qt.size() &&
                   qt[i + 1].toUpper() == QLatin1Char('P')) {
            // "AP", "ap" or mixed case become "ampm" and the second letter is skipped, so "h:mm
            // AP" reads "h:nn ampm".
            out += QStringLiteral("ampm");
            ++i;
        } else if (c == QLatin1Char('t')) {
            // time zone: not part of these formats
        } else {
            out += c;
        }
    }
    // Trimming drops the blank a removed "t" leaves at the end, as in "h:mm:ss t" giving
    // "h:nn:ss".
    return out.trimmed();
}

// The first character that is not one of the given lowercase letters, a double quote or a blank is
// the separator; "yyyy-mm-dd" with "dmy" yields '-', and a format with no such character yields
// the fallback.
QChar FirstSeparator(const QString& format, const QString& letters, QChar fallback) {
    for (QChar c : format)
        if (!letters.contains(c.toLower()) && c != QLatin1Char('"') && c != QLatin1Char(' '))
            return c;
    return fallback;
}

[[noreturn]] void BadFormat(const QString& format) {
    throw EConvertError(
        QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// Expects bare digits, since callers strip sign and fraction first: a separator goes before each
// digit whose count of digits still to come is a multiple of three, so "1234567" has n = 7,
// separators before i = 1 and i = 4, giving "1,234,567".
QString GroupThousands(const QString& digits, QChar separator) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

// Fixed notation with the given decimals; "-" for negatives.
QString Fixed(double value, int decimals, bool thousands, const TFormatSettings& s) {
    // QString::number always writes '.', so the split below finds it whatever the settings say,
    // and the settings' separator replaces it only in the output; the sign is left off here and
    // added at the end.
    QString text = QString::number(std::fabs(value), 'f', decimals);
    QString intPart = text, frac;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        intPart = text.left(dot);
        frac = text.mid(dot + 1);
    }
    if (thousands)
        intPart = GroupThousands(intPart, s.ThousandSeparator);
    QString out = intPart;
    if (!frac.isEmpty())
        out += s.DecimalSeparator + frac;
    // The minus sign is kept only when a nonzero digit survives rounding: -0.001 with two decimals
    // prints "0.00", not "-0.00".
    const bool negative = value < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative ? QLatin1Char('-') + out : out;
}

QString Scientific(double value, int precision, const TFormatSettings& s) {
    // Precision counts significant digits, so one goes before the point and precision - 1 after
    // it.
    QString text = QString::number(value, 'E', std::max(0, precision - 1));
    // "1.5E+05" -> "1.5E+005" (three exponent digits), "." as the settings say
    const qsizetype e = text.indexOf(QLatin1Char('E'));
    // text[e + 1] is the exponent's sign, so mid(e + 2) holds only its digits; 150000 with
    // precision 2 gives "1.5E+05", then "1.5E+005".
    QString mantissa = text.left(e), exponent = text.mid(e + 2);
    while (exponent.size() < 3)
        exponent.prepend(QLatin1Char('0'));
    mantissa.replace(QLatin1Char('.'), s.DecimalSeparator);
    return mantissa + QLatin1Char('E') + text[e + 1] + exponent;
}

} // namespace

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale) {
    TFormatSettings s;
    s.ShortDateFormat = FromQtPattern(locale.dateFormat(QLocale::ShortFormat));
    s.LongDateFormat = FromQtPattern(locale.dateFormat(QLocale::LongFormat));
    s.ShortTimeFormat = FromQtPattern(locale.timeFormat(QLocale::ShortFormat));
    s.LongTimeFormat = FromQtPattern(locale.timeFormat(QLocale::LongFormat));
    // Short forms with two-digit years lose the century on the way back: keep four.
    if (!s.ShortDateFormat.contains(QStringLiteral("yyyy")))
        s.ShortDateFormat.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
    // Separators are read from the rewritten patterns, after the year widening; blanks and double
    // quotes are passed over, and '/' or ':' is used when no other mark is found.
    s.DateSeparator = FirstSeparator(s.ShortDateFormat, QStringLiteral("dmy"), QLatin1Char('/'));
    s.TimeSeparator = FirstSeparator(s.LongTimeFormat, QStringLiteral("hnsz"), QLatin1Char(':'));
    // An empty locale group separator gives ','; a '.' one is also turned into ',', so
    // ThousandSeparator is never '.'. This function never assigns DecimalSeparator.
    const QChar group = locale.groupSeparator().isEmpty() ? QChar(',') : locale.groupSeparator()[0];
    s.ThousandSeparator = group == QLatin1Char('.') ? QLatin1Char(',') : group;
    // Empty locale texts leave the struct's own values for the am/pm strings and, below, for the
    // currency symbol.
    if (!locale.amText().isEmpty())
        s.TimeAMString = locale.amText();
    if (!locale.pmText().isEmpty())
        s.TimePMString = locale.pmText();
    // The month lists are 0-based, January at index 0, which FormatDateTime reaches with month -
    // 1.
    for (int m = 1; m <= 12; ++m) {
        s.ShortMonthNames << locale.monthName(m, QLocale::ShortFormat);
        s.LongMonthNames << locale.monthName(m, QLocale::LongFormat);
    }
    // QLocale counts Monday as 1 and Sunday as 7.
    for (int d = 0; d < 7; ++d) {
        // Index 0 holds Sunday (Qt's 7) and 1 to 6 Monday to Saturday, matching FormatDateTime's
        // dayOfWeek() % 7.
        const int qtDay = d == 0 ? 7 : d;
        s.ShortDayNames << locale.dayName(qtDay, QLocale::ShortFormat);
        s.LongDayNames << locale.dayName(qtDay, QLocale::LongFormat);
    }
    if (!locale.currencySymbol().isEmpty())
        s.CurrencyString = locale.currencySymbol();
    return s;
}

const TFormatSettings& TFormatSettings::Default() {
    // A function-local static: built from the system locale on the first call, with initialization
    // the language makes thread-safe, and never rebuilt afterwards.
    static const TFormatSettings settings = FromLocale(QLocale::system());
    return settings;
}

// NaN and infinities print as fixed words; other values get up to 15 significant digits and always
// '.' as the point, which callers replace.
QString FloatToText(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString s = QString::number(value, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e < 0)
        return s;
    // Qt's exponent form is rewritten without '+' or leading zeros: "1e+20" becomes "1E20" and
    // "1.5e-07" becomes "1.5E-7".
    QString mantissa = s.left(e), exponent = s.mid(e + 1);
    const bool negative = exponent.startsWith(QLatin1Char('-'));
    exponent.remove(0, exponent.startsWith(QLatin1Char('+')) || negative ? 1 : 0);
    while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
        exponent.remove(0, 1);
    return mantissa + QLatin1Char('E') + (negative ? QStringLiteral("-") : QString()) + exponent;
}

QString FormatText(const QString& format, const std::vector<TFormatArg>& args,
                   const TFormatSettings& settings) {
    QString out;
    size_t next = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        // A '%' at the very end has no spec and raises; "%%" writes one '%'.
        if (++i >= n)
            BadFormat(format);
        if (format[i] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        // [index:] [-] [width] [.precision] type; "*" takes the number from the arguments
        auto readNumber = [&](int& value, bool allowStar = true) {
            if (allowStar && i < n && format[i] == QLatin1Char('*')) {
                if (next >= args.size() || args[next].Kind != TFormatArg::Int)
                    BadFormat(format);
                value = int(args[next++].I);
                ++i;
                return true;
            }
            bool any = false;
            value = 0;
            while (i < n && format[i].isDigit()) {
                value = value * 10 + format[i].digitValue();
                if (value > 100000)
                    BadFormat(format);
                ++i;
                any = true;
            }
            return any;
        };
        // An index is digits directly followed by ':' and sets the 0-based position of the next
        // argument, so "%1:s" takes the second one and specs after it continue from there; digits
        // without ':' are rewound and read again as the width.
        int number = 0;
        const qsizetype start = i;
        if (readNumber(number, false) && i < n && format[i] == QLatin1Char(':')) {
            next = size_t(number);
            ++i;
        } else {
            i = start;
        }
        bool left = false;
        if (i < n && format[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int width = 0, precision = -1;
        readNumber(width);
        if (i < n && format[i] == QLatin1Char('.')) {
            ++i;
            readNumber(precision);
        }
        // Running out of format before the type letter, or out of arguments, raises; the type
        // letter is matched case-insensitively, so "%D" acts as "%d".
        if (i >= n || next >= args.size())
            BadFormat(format);
        const TFormatArg& arg = args[next++];
        const QChar type = format[i].toLower();
        QString piece;
        // Float and Int arguments both serve the floating formats; any other kind raises.
        auto number64 = [&]() -> double {
            if (arg.Kind == TFormatArg::Float)
                return arg.D;
            if (arg.Kind == TFormatArg::Int)
                return double(arg.I);
            BadFormat(format);
        };
        switch (type.unicode()) {
        case 'd':
        case 'u': {
            if (arg.Kind != TFormatArg::Int)
                BadFormat(format);
            // "u" reads the low 32 bits as unsigned, so -1 prints 4294967295; for "d" a negative
            // value is negated in unsigned 64-bit arithmetic, which also covers the smallest
            // qint64, and the sign goes in front of the zero padding: "%.3d" of -5 gives "-005".
            const uint64_t magnitude = type == QLatin1Char('u') ? uint64_t(uint32_t(arg.I))
                                       : arg.I < 0              ? uint64_t(0) - uint64_t(arg.I)
                                                                : uint64_t(arg.I);
            QString digits = QString::number(magnitude);
            while (precision > digits.size())
                digits.prepend(QLatin1Char('0'));
            piece =
                (type == QLatin1Char('d') && arg.I < 0 ? QStringLiteral("-") : QString()) + digits;
            break;
        }
        case 'x': {
            if (arg.Kind != TFormatArg::Int)
                BadFormat(format);
            // The full 64-bit pattern in uppercase hex, so -1 prints sixteen F's; precision pads
            // with leading zeros.
            piece = QString::number(quint64(arg.I), 16).toUpper();
            while (precision > piece.size())
                piece.prepend(QLatin1Char('0'));
            break;
        }
        // "f" and "n" default to two decimals and cap at 18, and only "n" groups thousands; "m"
        // defaults to CurrencyDecimals, has no cap and appends CurrencyString straight after the
        // digits.
        case 'f':
            piece = Fixed(number64(), precision < 0 ? 2 : std::min(precision, 18), false, settings);
            break;
        case 'n':
            piece = Fixed(number64(), precision < 0 ? 2 : std::min(precision, 18), true, settings);
            break;
        case 'm':
            piece = Fixed(number64(), precision < 0 ? settings.CurrencyDecimals : precision, true,
                          settings) +
                    settings.CurrencyString;
            break;
        // "e" defaults to 15 significant digits and clamps to 1..18.
        case 'e':
            piece =
                Scientific(number64(), precision < 0 ? 15 : std::clamp(precision, 1, 18), settings);
            break;
        case 'g': {
            const double v = number64();
            // Without a precision "g" uses FloatToText; either way the point becomes the settings'
            // DecimalSeparator.
            piece = precision < 0 ? FloatToText(v)
                                  : QString::number(v, 'g', std::clamp(precision, 1, 18));
            piece.replace(QLatin1Char('.'), settings.DecimalSeparator);
            break;
        }
        case 'p':
            // At least eight uppercase hex digits of the integer value, zero-padded.
            piece = QStringLiteral("%1").arg(quint64(arg.I), 8, 16, QLatin1Char('0')).toUpper();
            break;
        case 's':
            if (arg.Kind != TFormatArg::Text)
                BadFormat(format);
            // For "s" the precision is a maximum length.
            piece = precision >= 0 ? arg.S.left(precision) : arg.S;
            break;
        default:
            BadFormat(format);
        }
        // Width pads with blanks, on the right for "-" and on the left otherwise; a piece longer
        // than the width is never cut.
        if (piece.size() < width)
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
    }
    return out;
}

namespace {

// The picture of one ";" section of a FormatFloat format, filled by ParseSection and applied by
// ApplySection.
struct TFloatSection {
    QString Prefix, Suffix; // literal text before and after the number
    int IntZeros = 0;       // "0" before the decimal point
    int IntDigits = 0;      // "0" and "#" before the decimal point
    int FracZeros = 0, FracDigits = 0;
    bool Thousands = false, HasDigits = false;
    int ExpDigits = -1; // E notation: the exponent's "0" count
    bool ExpSign = false;
};

TFloatSection ParseSection(const QString& format) {
    TFloatSection s;
    bool inFraction = false, seenDigit = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // Literal text goes to Prefix until a digit placeholder or the point has been seen, and to
        // Suffix after.
        QString& literal = seenDigit ? s.Suffix : s.Prefix;
        // Quoted text joins the literal; the placeholder, point and comma branches below act only
        // before an exponent and before suffix text has begun, after which those characters are
        // literal too.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            const qsizetype end = format.indexOf(c, i + 1);
            literal += format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
            i = end < 0 ? format.size() : end;
        } else if ((c == QLatin1Char('0') || c == QLatin1Char('#')) && s.ExpDigits < 0 &&
                   (s.Suffix.isEmpty())) {
            seenDigit = s.HasDigits = true;
            if (inFraction) {
                // FracZeros is the position of the last '0' in the fraction, so "0.0#" gives
                // FracDigits 2 and FracZeros 1, and "#.#0" gives FracZeros 2.
                ++s.FracDigits;
                if (c == QLatin1Char('0'))
                    s.FracZeros = s.FracDigits;
            } else {
                ++s.IntDigits;
                // IntZeros counts from the first '0' on, so "#,##0" gives IntDigits 4 and IntZeros
                // 1, while "0#" gives IntZeros 2.
                if (c == QLatin1Char('0') || s.IntZeros > 0)
                    ++s.IntZeros;
            }
        } else if (c == QLatin1Char('.') && !inFraction && s.ExpDigits < 0 && s.Suffix.isEmpty()) {
            inFraction = true;
            seenDigit = true;
            s.HasDigits = true;
        } else if (c == QLatin1Char(',') && s.ExpDigits < 0 && s.Suffix.isEmpty()) {
            s.Thousands = true;
        } else if (c.toUpper() == QLatin1Char('E') && seenDigit && i + 1 < format.size() &&
                   (format[i + 1] == QLatin1Char('+') || format[i + 1] == QLatin1Char('-'))) {
            // An "E" needs a sign after it and a placeholder or point before; "+" asks for a sign
            // on positive exponents too. The zeros after it set ExpDigits, and i steps back once
            // because the loop increments it: "0.00E+00" gives ExpDigits 2.
            s.ExpSign = format[i + 1] == QLatin1Char('+');
            i += 2;
            s.ExpDigits = 0;
            while (i < format.size() && format[i] == QLatin1Char('0')) {
                ++s.ExpDigits;
                ++i;
            }
            --i;
        } else {
            literal += c;
        }
    }
    return s;
}

QString ApplySection(const TFloatSection& s, double value, const TFormatSettings& settings) {
    // A section with no placeholders prints only its literal text and ignores the value.
    if (!s.HasDigits)
        return s.Prefix + s.Suffix;
    // Only the magnitude is formatted; the caller decides on any minus sign.
    double mantissa = std::fabs(value);
    int exponent = 0;
    // The exponent leaves intPlaces digits before the point: 12345 with "0.00E+00" has log10 about
    // 4.09, exponent 4 and mantissa 1.2345.
    if (s.ExpDigits >= 0 && mantissa != 0) {
        const int intPlaces = std::max(1, s.IntDigits);
        exponent = int(std::floor(std::log10(mantissa))) - (intPlaces - 1);
        mantissa /= std::pow(10.0, exponent);
        // rounding may carry into one more digit
        if (QString::number(mantissa, 'f', s.FracDigits).indexOf(QLatin1Char('.')) > intPlaces ||
            (s.FracDigits == 0 && QString::number(mantissa, 'f', 0).size() > intPlaces)) {
            // With "0.00E+00", 9.999 prints as "10.00", two integer places, so the mantissa drops
            // to 0.9999 and the exponent rises to 1, giving "1.00E+01".
            mantissa /= 10;
            ++exponent;
        }
    }
    QString text = QString::number(mantissa, 'f', std::min(s.FracDigits, 18));
    QString intPart = text, frac;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        intPart = text.left(dot);
        frac = text.mid(dot + 1);
    }
    // A lone "0" integer part is dropped when the picture has no "0" before the point: "#.##"
    // formats 0.5 as ".5".
    if (intPart == QLatin1String("0") && s.IntZeros == 0)
        intPart.clear();
    while (intPart.size() < s.IntZeros)
        intPart.prepend(QLatin1Char('0'));
    // Trailing zeros beyond FracZeros are trimmed, so "0.0#" shows 1 as "1.0", 1.5 as "1.5" and
    // 1.25 as "1.25".
    while (frac.size() > s.FracZeros && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    if (s.Thousands)
        intPart = GroupThousands(intPart, settings.ThousandSeparator);
    QString out = intPart;
    if (!frac.isEmpty())
        out += settings.DecimalSeparator + frac;
    // The exponent always shows '-' when negative and '+' only for "E+", zero-padded to the count
    // of "0"s after the sign.
    if (s.ExpDigits >= 0) {
        QString digits = QString::number(std::abs(exponent));
        while (digits.size() < s.ExpDigits)
            digits.prepend(QLatin1Char('0'));
        out += QLatin1Char('E') +
               (exponent < 0 ? QStringLiteral("-")
                : s.ExpSign  ? QStringLiteral("+")
                             : QString()) +
               digits;
    }
    return s.Prefix + out + s.Suffix;
}

// Splits at ";" outside quotes.
QStringList Sections(const QString& format) {
    // Always returns at least one part; quote characters stay in the parts for ParseSection to
    // read, and "0.00;;" gives three parts, the last two empty.
    QStringList parts{QString()};
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char(';')) {
            parts << QString();
            continue;
        }
        parts.last() += c;
    }
    return parts;
}

} // namespace

QString FormatFloat(const QString& format, double value, const TFormatSettings& settings) {
    // An empty format, NaN or infinity falls back to FloatToText with the settings' decimal
    // separator.
    if (format.isEmpty() || std::isnan(value) || std::isinf(value)) {
        QString text = FloatToText(value);
        text.replace(QLatin1Char('.'), settings.DecimalSeparator);
        return text;
    }
    const QStringList sections = Sections(format);
    const TFloatSection positive = ParseSection(sections[0]);
    // A non-empty second section is used for negatives and formats the magnitude, so its own text
    // must show the sign: "0.00;(0.00)" turns -5 into "(5.00)". A non-empty third section is used
    // only for exactly zero.
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty())
        return ApplySection(ParseSection(sections[1]), value, settings);
    if (value == 0 && sections.size() > 2 && !sections[2].isEmpty())
        return ApplySection(ParseSection(sections[2]), value, settings);
    QString text = ApplySection(positive, value, settings);
    // A negative number that rounds to zero digits keeps no sign.
    if (value < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        text.prepend(QLatin1Char('-'));
    return text;
}

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& settings) {
    DateTimeParts parts;
    // A value TryDecodeDateTime cannot split raises before any text is made.
    if (!TryDecodeDateTime(value, parts))
        throw EConvertError(QStringLiteral("Invalid date-time value"));
    const QDate date(parts.year, parts.month, parts.day);
    QString out;
    bool lastWasHour = false;
    int depth = 0;
    // Each step takes a run of one letter, ignoring case, and the letter decides what it prints;
    // cases that use only part of a run shorten run so the rest starts a new token. The depth
    // counter stops expansions nested more than three deep, which then add nothing.
    std::function<void(const QString&)> emit = [&](const QString& fmt) {
        if (++depth > 3) // "c" and "ddddd" expand to formats that could name each other
            return;
        const qsizetype n = fmt.size();
        for (qsizetype i = 0; i < n;) {
            const QChar c = fmt[i];
            const QChar lower = c.toLower();
            qsizetype run = 1;
            while (i + run < n && fmt[i + run].toLower() == lower)
                ++run;
            auto pad = [](int v, int width) {
                return QString::number(v).rightJustified(width, QLatin1Char('0'));
            };
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                const qsizetype end = fmt.indexOf(c, i + 1);
                out += fmt.mid(i + 1, (end < 0 ? n : end) - i - 1);
                i = end < 0 ? n : end + 1;
                continue;
            }
            // The case of the whole "am/pm" or "a/p" follows its first letter only: "Am/pm" prints
            // "AM" or "PM".
            if (fmt.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
                out += parts.hour < 12 ? QStringLiteral("am") : QStringLiteral("pm");
                if (c.isUpper())
                    out.chop(2),
                        out += parts.hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
                i += 5;
                continue;
            }
            if (fmt.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
                const QChar letter = parts.hour < 12 ? QLatin1Char('a') : QLatin1Char('p');
                out += c.isUpper() ? letter.toUpper() : letter;
                i += 3;
                continue;
            }
            if (fmt.mid(i, 4).compare(QLatin1String("ampm"), Qt::CaseInsensitive) == 0) {
                // "ampm" prints the settings' TimeAMString or TimePMString instead of fixed
                // letters.
                out += parts.hour < 12 ? settings.TimeAMString : settings.TimePMString;
                i += 4;
                continue;
            }
            bool hour = false;
            switch (lower.unicode()) {
            case 'c':
                // "c" prints the short date and adds the long time only when some time part is
                // nonzero, so a pure date prints no time.
                emit(settings.ShortDateFormat);
                if (parts.hour || parts.minute || parts.second || parts.msec) {
                    out += QLatin1Char(' ');
                    emit(settings.LongTimeFormat);
                }
                run = 1;
                break;
            case 'y':
                // One or two letters give the last two year digits, three or more the four-digit
                // year, all in one token.
                out += run <= 2 ? pad(parts.year % 100, 2) : pad(parts.year, 4);
                break;
            case 'm':
                // "m" or "mm" right after an hour means minutes; otherwise one or two letters give
                // the month number, three the short name and four or more the long name, with
                // letters past the fourth starting a new token.
                if (lastWasHour && run <= 2) {
                    out += run == 1 ? QString::number(parts.minute) : pad(parts.minute, 2);
                } else if (run == 1) {
                    out += QString::number(parts.month);
                } else if (run == 2) {
                    out += pad(parts.month, 2);
                } else if (run == 3) {
                    out += settings.ShortMonthNames.value(parts.month - 1);
                } else {
                    out += settings.LongMonthNames.value(parts.month - 1);
                    run = 4;
                }
                break;
            case 'd':
                // "ddd" and "dddd" index the day lists from Sunday, since dayOfWeek() % 7 turns
                // Sunday's 7 into 0; five letters expand ShortDateFormat and six or more
                // LongDateFormat.
                if (run == 1)
                    out += QString::number(parts.day);
                else if (run == 2)
                    out += pad(parts.day, 2);
                else if (run == 3)
                    out += settings.ShortDayNames.value(date.dayOfWeek() % 7);
                else if (run == 4)
                    out += settings.LongDayNames.value(date.dayOfWeek() % 7);
                else if (run == 5)
                    emit(settings.ShortDateFormat);
                else
                    emit(settings.LongDateFormat), run = 6;
                break;
            case 'h': {
                hour = true;
                int h = parts.hour;
                // a 12-hour clock when the format carries an am/pm marker
                const QString rest = fmt.mid(i).toLower();
                if (rest.contains(QLatin1String("am/pm")) || rest.contains(QLatin1String("a/p")) ||
                    rest.contains(QLatin1String("ampm")))
                    h = h % 12 == 0 ? 12 : h % 12;
                out += run == 1 ? QString::number(h) : pad(h, 2);
                // Hour, minute and second runs longer than two letters print once and leave the
                // rest as a new token, so "hhh" is a two-digit hour followed by a one-digit one.
                run = std::min<qsizetype>(run, 2);
                break;
            }
            case 'n':
                out += run == 1 ? QString::number(parts.minute) : pad(parts.minute, 2);
                run = std::min<qsizetype>(run, 2);
                break;
            case 's':
                out += run == 1 ? QString::number(parts.second) : pad(parts.second, 2);
                run = std::min<qsizetype>(run, 2);
                break;
            case 'z':
                // Three or more "z" give three-digit milliseconds and consume three letters; fewer
                // give the bare number and consume one letter, so "zz" prints it twice.
                out += run >= 3 ? pad(parts.msec, 3) : QString::number(parts.msec);
                run = run >= 3 ? 3 : 1;
                break;
            case 't':
                // "t" expands ShortTimeFormat, "tt" LongTimeFormat.
                emit(run == 1 ? settings.ShortTimeFormat : settings.LongTimeFormat);
                run = std::min<qsizetype>(run, 2);
                break;
            case '/':
                // '/' and ':' in the format print the settings' separators, not themselves.
                out += settings.DateSeparator;
                run = 1;
                break;
            case ':':
                out += settings.TimeSeparator;
                run = 1;
                break;
            default:
                // Any other character is copied as it stands, the whole run at once.
                out += fmt.mid(i, run);
                break;
            }
            if (lower != QLatin1Char(' '))
                lastWasHour = hour || (lastWasHour && !lower.isLetter());
            i += run;
        }
        --depth;
    };
    // An empty format means "c".
    emit(format.isEmpty() ? QStringLiteral("c") : format);
    return out;
}

bool TryTextToDateTime(const QString& text, TDateTime& result, const TFormatSettings& settings) {
    // The order of the date fields is the short format's; its separator is any of / - .
    QString order;
    // Only lowercase y, m and d count, in the order they first appear; anything short of all three
    // falls back to year, month, day.
    for (QChar c : settings.ShortDateFormat)
        if ((c == QLatin1Char('y') || c == QLatin1Char('m') || c == QLatin1Char('d')) &&
            !order.contains(c))
            order += c;
    if (order.size() != 3)
        order = QStringLiteral("ymd");
    QString layout = order;
    // Dashes go between the three letters: "dmy" becomes "dm-y", then "d-m-y".
    layout.insert(2, QLatin1Char('-'));
    layout.insert(1, QLatin1Char('-'));
    // Only the date part (before the first blank or the time) takes other separators.
    QString normal = text.trimmed();
    // The date part ends at the first blank; text with no blank is all date, unless it holds a
    // ':', in which case it is taken as a time alone and nothing is rewritten.
    qsizetype dateEnd = normal.indexOf(QLatin1Char(' '));
    if (dateEnd < 0)
        dateEnd = normal.contains(QLatin1Char(':')) ? 0 : normal.size();
    // In the date part '/', '.' and the settings' DateSeparator all become '-', so "d.m.yyyy" and
    // "d/m/yyyy" text both match; a '.' in the time part is left as it is.
    for (qsizetype i = 0; i < dateEnd; ++i)
        if (normal[i] == QLatin1Char('/') || normal[i] == QLatin1Char('.') ||
            normal[i] == settings.DateSeparator)
            normal[i] = QLatin1Char('-');
    QString dateFormat;
    // Each letter widens to its field, so "d-m-y" becomes "dd-mm-yyyy", which TryStrToDateTime
    // then applies to the rewritten text.
    for (QChar c : layout)
        dateFormat += c == QLatin1Char('y')   ? QStringLiteral("yyyy")
                      : c == QLatin1Char('m') ? QStringLiteral("mm")
                      : c == QLatin1Char('d') ? QStringLiteral("dd")
                                              : QString(c);
    return TryStrToDateTime(normal, result, dateFormat);
}
