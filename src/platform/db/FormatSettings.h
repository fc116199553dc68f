#pragma once

// The formatting rules shared by the routines that turn numbers and dates into text the way
// the user's scripts and templates expect: Format, FormatFloat, FormatDateTime and the date
// and time texts. The decimal separator is always "." (as FloatToStr writes it, so numbers
// read back the same on every machine); date and time layouts and names come from the user's
// locale.

#include "platform/db/DateTime.h"

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DateSeparator = QLatin1Char('-');
    QChar TimeSeparator = QLatin1Char(':');
    // In the letters of FormatDateTime ("yyyy-mm-dd", "hh:nn:ss").
    QString ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    QString LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QStringList ShortMonthNames, LongMonthNames; // January first
    QStringList ShortDayNames, LongDayNames;     // Sunday first
    QString CurrencyString = QStringLiteral("$");
    int CurrencyDecimals = 2;

    // The rules of a locale, with "." as the decimal separator.
    static TFormatSettings FromLocale(const QLocale& locale);
    // The rules of the user's locale, read once.
    static const TFormatSettings& Default();
};

// One argument of FormatText.
struct TFormatArg {
    enum TKind { Int, Float, Text, Other } Kind = Int; // Other fits no conversion
    int64_t I = 0;
    double D = 0;
    QString S;
    static TFormatArg FromInt(int64_t value) { return {Int, value, 0, {}}; }
    static TFormatArg FromFloat(double value) { return {Float, 0, value, {}}; }
    static TFormatArg FromText(const QString& value) { return {Text, 0, 0, value}; }
};

// "%[index:][-][width][.precision]type" with the types d u e f g n m p s x; "%%" is "%".
// EConvertError for a bad format or an argument of the wrong kind.
QString FormatText(const QString& format, const std::vector<TFormatArg>& args,
                   const TFormatSettings& settings = TFormatSettings::Default());
// Digit placeholders "0" and "#", ".", "," (thousands), "E+", "E-", quoted text, and up to
// three sections for positive; negative; zero. An empty format writes the general form.
QString FormatFloat(const QString& format, double value,
                    const TFormatSettings& settings = TFormatSettings::Default());
// c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm
// / : and quoted text; "m" right after an hour is minutes.
QString FormatDateTime(const QString& format, TDateTime value,
                       const TFormatSettings& settings = TFormatSettings::Default());
// The general text of a number, "." as decimal separator, 15 significant digits.
QString FloatToText(double value);
// Reads a date, a time or both in the settings' short date order; false for anything else.
bool TryTextToDateTime(const QString& text, TDateTime& result,
                       const TFormatSettings& settings = TFormatSettings::Default());
