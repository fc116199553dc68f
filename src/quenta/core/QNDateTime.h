#pragma once

#include "platform/db/DateTime.h"
#include "platform/db/Fields.h"

#include <QString>

// Date-time values as the system's fixed texts. They never follow the user's locale.

// The Julian day number of the date-time origin 1899-12-30 00:00.
inline constexpr double JulianDayDelta = 2415018.5;

// "yyyy-mm-dd hh:nn:ss.zzz", "yyyy-mm-dd" and "hh:nn:ss.zzz". A value outside years 1 to
// 9999 raises EConvertError.
QString DateTimeToString(TDateTime value);
QString DateToString(TDateTime value);
QString TimeToString(TDateTime value);

TDateTime JulianDayToDateTime(double value);
// A number above 219140 is a Julian day number, anything else the native value. A result
// outside years 1 to 9999 (or not a number) raises EConvertError.
TDateTime FloatToDateTime(double value);

// Reads a date-time from text; never raises, gives 0 (1899-12-30 00:00) for what it cannot
// read. Accepted: a number (FloatToDateTime), ISO 8601 with "T" (a trailing "Z" ignored), and
// the fixed layout "yyyy-mm-dd hh:nn:ss.zzz" with every part after the date optional, the
// date optional too, and seconds and fraction optional ("17:49", "17:49:05.5" = 500 ms).
TDateTime StringToDateTime(const QString& text);

// The core's date, time and date-time fields: shown and edited in the fixed texts above
// (never the display format or the locale); an empty text clears the field and any other
// text is read with StringToDateTime.
class TQNDateTimeField : public TDateTimeField {
protected:
    QString GetText(bool displayText) const override;
    QString GetAsString() const override;
    void SetAsStringValue(const QString& value) override;
    void SetTextValue(const QString& value) override { SetAsStringValue(value); }
};

class TQNDateField : public TQNDateTimeField {
public:
    TQNDateField();
    int DataSize() const override { return 4; }
};

class TQNTimeField : public TQNDateTimeField {
public:
    TQNTimeField();
    int DataSize() const override { return 4; }
};

// Installs the date-time classes as the defaults of ftDateTime, ftDate and ftTime.
void RegisterDateTimeFieldClasses();
