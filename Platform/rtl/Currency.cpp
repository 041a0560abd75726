/*
 * Rounds doubles, products and quotients to whole ten-thousandths. Products and scaled dividends
 * are formed in 128 bits, so only the rounded result has to fit 64 bits.
 */
#include "Platform/rtl/Currency.h"

#include "Platform/rtl/Exception.h"

#include <cmath>

Currency Currency::FromDouble(double v)
{
    const double scaled = std::round(v * Scale); // std::round: halves away from zero
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2233720368547758e18)
        throw EConvertError(QStringLiteral("Floating point value %1 is out of the currency range").arg(v));
    return FromRaw(qint64(scaled));
}

__extension__ typedef __int128 Int128;

static qint64 RoundedQuotient(Int128 num, Int128 den)
{
    if (den == 0)
        throw EConvertError(QStringLiteral("Division by zero"));
    if (den < 0) {
        num = -num;
        den = -den;
    }
    Int128 q = num / den;
    Int128 r = num % den;
    // 0.0001 * 0.5 arrives as 5000 / 10000: q is 0, the doubled remainder reaches den, and the
    // result is 0.0001. The sign comes from num because q may be 0.
    if (2 * (r < 0 ? -r : r) >= den)
        q += num < 0 ? -1 : 1;
    if (q > INT64_MAX || q < INT64_MIN)
        throw EConvertError(QStringLiteral("Currency overflow"));
    return qint64(q);
}

Currency Currency::operator*(Currency o) const
{
    return FromRaw(RoundedQuotient(Int128(value) * o.value, Scale));
}

Currency Currency::operator/(Currency o) const
{
    return FromRaw(RoundedQuotient(Int128(value) * Scale, o.value));
}
