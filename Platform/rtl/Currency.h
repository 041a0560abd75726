#pragma once

#include <QtGlobal>

#include <compare>

// Money as currency fields store it: a 64-bit integer of ten-thousandths (four decimals exactly), so that
// sums of amounts never pick up binary rounding.
class Currency
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;
    // Whole units; Currency(5) is 5.0000.
    constexpr Currency(int units) : value(qint64(units) * Scale) {}
    static constexpr Currency FromRaw(qint64 raw) { Currency c; c.value = raw; return c; }
    // Rounds to four decimals, halves away from zero; throws EConvertError outside the range.
    static Currency FromDouble(double v);

    constexpr qint64 Raw() const { return value; }
    double ToDouble() const { return double(value) / Scale; }

    Currency operator-() const { return FromRaw(-value); }
    Currency operator+(Currency o) const { return FromRaw(value + o.value); }
    Currency operator-(Currency o) const { return FromRaw(value - o.value); }
    // Products and quotients are rounded to four decimals, halves away from zero.
    Currency operator*(Currency o) const;
    Currency operator/(Currency o) const;
    Currency &operator+=(Currency o) { value += o.value; return *this; }
    Currency &operator-=(Currency o) { value -= o.value; return *this; }

    constexpr auto operator<=>(const Currency &) const = default;

private:
    qint64 value = 0;
};
