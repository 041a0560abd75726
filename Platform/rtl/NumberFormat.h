#pragma once

#include "Platform/rtl/Currency.h"
#include "Platform/rtl/FormatSettings.h"

#include <QString>

// Number formatting and parsing with the pattern syntax that the server's display formats use. Every function reads
// its separators and currency data from the settings it is given (the process's settings by default).

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// Formats with a pattern of up to three sections "positive;negative;zero" of "0", "#", ".", ",", "E+0",
// quoted and other literal text. Digits are taken to 15 significant digits (never fewer than the integer
// part has, so large whole numbers print exactly) and then rounded half away from zero. An empty format
// gives the FloatToStr form.
QString FormatFloat(const QString &format, double value, const TFormatSettings &fs = FormatSettings());
// FormatFloat's syntax on the exact four decimals of a currency value.
QString FormatCurr(const QString &format, Currency value, const TFormatSettings &fs = FormatSettings());

// General form with 15 significant digits; scientific ("1,5E20", "1E-5") outside 1E-4 <= |x| < 1E15.
QString FloatToStr(double value, const TFormatSettings &fs = FormatSettings());
// precision: significant digits (1..18). digits: minimum exponent digits (ffGeneral, ffExponent, 0..4) or
// decimals (ffFixed, ffNumber, ffCurrency, 0..18). Fixed forms whose integer part needs more than
// precision digits fall back to the general form.
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFormatSettings &fs = FormatSettings());
// General form of the exact value: up to four decimals, trailing zeros dropped.
QString CurrToStr(Currency value, const TFormatSettings &fs = FormatSettings());
// As FloatToStrF on the exact value; ffExponent shows the value's significant digits.
QString CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings &fs = FormatSettings());

// Blanks around, optional sign, digits with DecimalSeparator, optional exponent ("1,5E3"). No grouping.
// Failure raises EConvertError "'<text>' is not a valid floating point value".
double StrToFloat(const QString &text, const TFormatSettings &fs = FormatSettings());
bool TryStrToFloat(const QString &text, double &value, const TFormatSettings &fs = FormatSettings());
double StrToFloatDef(const QString &text, double defaultValue, const TFormatSettings &fs = FormatSettings());
// Same syntax, converted exactly; a fifth decimal rounds half away from zero; out of range fails.
Currency StrToCurr(const QString &text, const TFormatSettings &fs = FormatSettings());
bool TryStrToCurr(const QString &text, Currency &value, const TFormatSettings &fs = FormatSettings());
Currency StrToCurrDef(const QString &text, Currency defaultValue, const TFormatSettings &fs = FormatSettings());

// Decimal or hexadecimal ("$FF", "0xFF"), optional sign, blanks around; out of range fails. Unsigned
// hexadecimal may use the full width ("$FFFFFFFF" is -1), as stored values write it. Failure raises EConvertError
// "'<text>' is not a valid integer value".
int StrToInt(const QString &text);
bool TryStrToInt(const QString &text, int &value);
int StrToIntDef(const QString &text, int defaultValue);
qint64 StrToInt64(const QString &text);
bool TryStrToInt64(const QString &text, qint64 &value);
qint64 StrToInt64Def(const QString &text, qint64 defaultValue);

QString IntToStr(int value);
QString IntToStr(qint64 value);
QString IntToStr(long value); // qsizetype, so that sizes need no cast
// Upper-case hexadecimal of the two's complement (8 or 16 digits for negative values), padded to digits.
QString IntToHex(int value, int digits);
QString IntToHex(qint64 value, int digits);

// Nearest whole number, halves to even. NaN and values outside qint64 raise EConvertError.
qint64 Round(double value);
// Towards zero. NaN and values outside qint64 raise EConvertError.
qint64 Trunc(double value);
// The whole part as a double, towards zero.
double Int(double value);
// value - Int(value), with the sign of value.
double Frac(double value);
// Rounds to a multiple of 10^digit (digit -2: hundredths), halves to even on the scaled value. NaN stays.
double RoundTo(double value, int digit);
// Rounds to a multiple of 10^digit with floor(scaled + 0.5): halves towards +infinity. NaN stays.
double SimpleRoundTo(double value, int digit = -2);
