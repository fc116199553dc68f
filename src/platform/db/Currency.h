#pragma once

#include <QString>

#include <compare>

// A fixed-point amount with four decimals, held as a 64-bit integer scaled by 10000 (the
// record store keeps exactly these 8 bytes).
class Currency {
public:
    constexpr Currency() = default;
    static constexpr Currency fromRaw(qint64 scaled) {
        Currency c;
        c.raw_ = scaled;
        return c;
    }
    // Rounds to four decimals (halves to even); false when out of range or not finite.
    static bool tryFromDouble(double value, Currency& result);
    // As tryFromDouble, raising EVariantOverflowError when out of range.
    static Currency fromDouble(double value);
    // False when value * 10000 does not fit.
    static bool tryFromInt64(qint64 value, Currency& result);

    constexpr qint64 raw() const { return raw_; }
    double toDouble() const { return static_cast<double>(raw_) / 10000.0; }
    // "-12.5", "3", "0.0001": "." as decimal separator, no trailing zeros, whatever the locale.
    QString toString() const;
    // Reads the form above (an optional sign, digits, "." and up to four decimals... more
    // decimals are rounded); false for anything else.
    static bool tryParse(const QString& text, Currency& result);

    constexpr bool operator==(const Currency&) const = default;
    constexpr auto operator<=>(const Currency&) const = default;

private:
    qint64 raw_ = 0;
};
