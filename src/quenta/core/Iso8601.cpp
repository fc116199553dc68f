/*
 * Parses an ISO 8601 date-time with one anchored regular expression, then checks the range of each
 * part before it builds a TDateTime. A text without a zone is encoded as written, as a day plus a
 * fraction of a day. A text with Z or an offset is built as a QDateTime in that fixed offset and
 * then converted to local time.
 */
#include "quenta/core/Iso8601.h"

#include "platform/db/Exceptions.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

TDateTime TIso8601::DateTimeFromIso8601(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})"
                       "(?:[Tt]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]{1,9}))?)?)?"
                       "(?:([Zz])|([+-])([0-9]{2}):?([0-9]{2}))?$"));
    // The text is trimmed first, so surrounding spaces are accepted. The expression is static and
    // is compiled only once.
    const QRegularExpressionMatch m = re.match(text.trimmed());
    auto fail = [&]() -> TDateTime {
        throw EConvertError(QStringLiteral("'%1' is not a valid ISO 8601 date-time").arg(text));
    };
    if (!m.hasMatch())
        return fail();

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    qint64 msec = 0;
    if (!m.captured(7).isEmpty())
        msec = std::llround(QString(QStringLiteral("0.") + m.captured(7)).toDouble() * 1000.0);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return fail();

    TDateTime result;
    const bool hasZone = !m.captured(8).isEmpty() || !m.captured(9).isEmpty();
    if (!hasZone) {
        // Taken as written: no round trip through the local zone (no DST gaps).
        TDateTime day;
        if (!TryEncodeDate(date.year(), date.month(), date.day(), day))
            return fail();
        qint64 total = ((hour * 60LL + minute) * 60LL + second) * 1000LL + msec;
        // Rounding can carry into a whole day. For "23:59:59.9996", msec is 1000, so total reaches
        // MSecsPerDay and rolls over to 0 on the next day.
        if (total >= MSecsPerDay) {
            total -= MSecsPerDay;
            day += 1;
        }
        result = ComposeDateTime(day, static_cast<double>(total) / MSecsPerDay);
        if (!IsValidDateTime(result))
            return fail();
        return result;
    }
    int offset = 0;
    if (!m.captured(9).isEmpty()) {
        const int h = m.captured(10).toInt(), n = m.captured(11).toInt();
        if (h > 23 || n > 59)
            return fail();
        // The offset is in seconds: "+05:30" gives 19800 and "-05:30" gives -19800. A "Z" leaves
        // it at 0.
        offset = (h * 60 + n) * 60 * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    // The milliseconds are added afterwards, so a rounded 1000 carries into the next second.
    const QDateTime utc =
        QDateTime(date, QTime(hour, minute, second), QTimeZone(offset)).addMSecs(msec);
    if (!TryQDateTimeToDateTime(utc.toLocalTime(), result))
        return fail();
    return result;
}
