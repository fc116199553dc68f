#pragma once

#include "platform/db/DateTime.h"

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
