/*
 * Splits a double into a sign, a string of significant digits and a decimal exponent, so that
 * rounding and formatting work on decimal text instead of binary fractions. FloatToDecimalDigits
 * makes the digits, RoundDecimalDigits may shorten them in place, and the last two functions turn
 * them into text or back into a double. An empty digit string stands for zero throughout.
 */
#include "Client/helpers/kFloatDigits.h"

#include <cmath>
#include <cstdio>

TDecimalDigits FloatToDecimalDigits(double value, int precision)
{
    TDecimalDigits d;
    if (precision < 1)
        precision = 1;
    if (precision > 17)
        precision = 17;
    d.Negative = std::signbit(value);
    if (value == 0 || !std::isfinite(value))
        return d;
    // printf rounds the exact binary value correctly; "%.*e" gives d.ddd e+X with precision digits.
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(value));
    if (n <= 0 || n >= int(sizeof buf))
        return d;
    const char *p = buf;
    while (*p && *p != 'e') {
        // Taking digits only drops the decimal point, whichever character the locale uses for it.
        if (*p >= '0' && *p <= '9')
            d.Digits.append(*p);
        ++p;
    }
    int exp10 = 0;
    if (*p == 'e')
        std::sscanf(p + 1, "%d", &exp10);
    // printf puts one digit before the point and this form none, hence the 1: 1234.5 at precision
    // 3 prints as 1.23e+03 and gives digits 123 with exponent 4.
    d.Exponent = exp10 + 1;
    while (!d.Digits.isEmpty() && d.Digits.endsWith('0'))
        d.Digits.chop(1);
    return d;
}

void RoundDecimalDigits(TDecimalDigits &d, int decimals)
{
    // The count of digits that survive: 12.345 has digits 12345 and exponent 2, so two decimals
    // keep four, and the 5 after them rounds 1234 up to 1235.
    const qsizetype keep = qsizetype(d.Exponent) + decimals;
    if (keep >= d.Digits.size())
        return;
    if (keep < 0) {
        d.Digits.clear();
        return;
    }
    const bool up = d.Digits.at(keep) >= '5';
    d.Digits.truncate(keep);
    if (up) {
        qsizetype i = d.Digits.size() - 1;
        while (i >= 0 && d.Digits.at(i) == '9') {
            d.Digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            d.Digits[i] = char(d.Digits.at(i) + 1);
        } else {
            // The carry ran off the front: 9.99 to one decimal becomes 100 with exponent 2, which
            // is 10 once the zeros are stripped.
            d.Digits.prepend('1');
            ++d.Exponent;
        }
    }
    while (!d.Digits.isEmpty() && d.Digits.endsWith('0'))
        d.Digits.chop(1);
}

QString DecimalDigitsToFixed(const TDecimalDigits &d, QChar decimalSeparator)
{
    if (d.Digits.isEmpty())
        return QStringLiteral("0");
    QString r;
    if (d.Negative)
        r += QLatin1Char('-');
    const qsizetype n = d.Digits.size();
    if (d.Exponent <= 0) {
        r += QLatin1Char('0');
        r += decimalSeparator;
        r += QString(-d.Exponent, QLatin1Char('0'));
        r += QLatin1String(d.Digits);
        return r;
    }
    if (d.Exponent >= n) {
        r += QLatin1String(d.Digits);
        r += QString(d.Exponent - n, QLatin1Char('0'));
        return r;
    }
    r += QLatin1String(d.Digits.left(d.Exponent));
    r += decimalSeparator;
    r += QLatin1String(d.Digits.mid(d.Exponent));
    return r;
}

double DecimalDigitsToFloat(const TDecimalDigits &d)
{
    if (d.Digits.isEmpty())
        return 0;
    QByteArray t = d.Negative ? QByteArray("-0.") : QByteArray("0.");
    t += d.Digits;
    t += 'e';
    t += QByteArray::number(d.Exponent);
    bool ok = false;
    const double v = t.toDouble(&ok); // C locale, correctly rounded
    return ok ? v : 0;
}
