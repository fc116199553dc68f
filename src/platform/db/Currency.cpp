/*
 * Converts Currency values to and from doubles, 64-bit integers and text, refusing values whose
 * scaled form does not fit in 64 bits.
 */
#include "platform/db/Currency.h"

#include "platform/db/Exceptions.h"

#include <cmath>
#include <limits>

bool Currency::tryFromDouble(double value, Currency& result) {
    // Scaling by 10000 and rounding with the current rounding mode gives the raw value, e.g. 1.5
    // becomes 15000.
    const double scaled = std::nearbyint(value * 10000.0);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 ||
        scaled < -9223372036854775808.0)
        return false;
    result = fromRaw(static_cast<qint64>(scaled));
    return true;
}

Currency Currency::fromDouble(double value) {
    Currency c;
    if (!tryFromDouble(value, c))
        throw EVariantOverflowError(QStringLiteral("Arithmetic overflow converting to currency"));
    return c;
}

bool Currency::tryFromInt64(qint64 value, Currency& result) {
    qint64 scaled;
    // 922337203685478 * 10000 already exceeds the qint64 range, so that call returns false.
    if (__builtin_mul_overflow(value, qint64(10000), &scaled))
        return false;
    result = fromRaw(scaled);
    return true;
}

QString Currency::toString() const {
    const bool negative = raw_ < 0;
    // Work unsigned so the smallest value has a magnitude too.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(raw_) : quint64(raw_);
    QString s = QString::number(magnitude / 10000);
    quint64 frac = magnitude % 10000;
    if (frac) {
        // The remainder is padded to four digits and trailing zeros are cut, so raw 120500 (frac
        // 500, "0500") gives "12.05".
        QString f = QStringLiteral("%1").arg(frac, 4, 10, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += QLatin1Char('.') + f;
    }
    return negative ? QLatin1Char('-') + s : s;
}

bool Currency::tryParse(const QString& text, Currency& result) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (const QChar c : t)
        if (!(c.unicode() < 128 &&
              (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
               c == QLatin1Char('+') || c == QLatin1Char('e') || c == QLatin1Char('E'))))
            return false;
    bool ok = false;
    const double v = t.toDouble(&ok); // QString::toDouble is locale-independent
    return ok && tryFromDouble(v, result);
}
