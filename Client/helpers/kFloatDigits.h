#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

// The decimal digits of a double as the number formatter works with them: value = 0.Digits x 10^Exponent,
// rounded to a number of significant digits, trailing zeros dropped. Zero has no digits.
struct TDecimalDigits
{
    bool Negative = false;
    QByteArray Digits;
    int Exponent = 0;
};

// Expects a finite value; precision is 1 to 17 significant digits.
TDecimalDigits FloatToDecimalDigits(double value, int precision);
// Rounds half away from zero so that at most decimals digits follow the point.
void RoundDecimalDigits(TDecimalDigits &d, int decimals);
// Fixed notation, no thousands separators; "0" for no digits (no minus sign then).
QString DecimalDigitsToFixed(const TDecimalDigits &d, QChar decimalSeparator);
// The double nearest to the digits.
double DecimalDigitsToFloat(const TDecimalDigits &d);
