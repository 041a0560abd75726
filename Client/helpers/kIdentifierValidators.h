#pragma once

#include <QString>

// Validators of Slovenian business and banking identifiers. Each returns true for an acceptable value;
// otherwise the message is a localisable segment naming the field, and with raise set it is thrown as an
// Exception instead. An empty value is always acceptable.
bool ValidateKidNumber(const QString &fieldCaption, const QString &value, QString &message, bool raise);
bool ValidateLeiCode(const QString &fieldCaption, const QString &value, QString &message, bool raise);
bool ValidateRegistrationNumber7(const QString &fieldCaption, const QString &value, QString &message, bool raise);
bool ValidateRegistrationNumber10(const QString &fieldCaption, const QString &value, QString &message, bool raise,
                                  bool acceptUnitPart = false);
bool ValidateUnitRegistrationNumber(const QString &fieldCaption, const QString &value, QString &message, bool raise);
bool ValidateTaxNumber(const QString &fieldCaption, const QString &value, QString &message, bool raise);
bool ValidatePersonalRegistrationNumber(const QString &fieldCaption, const QString &value, QString &message,
                                        bool raise);
bool ValidateGtin13(const QString &fieldCaption, const QString &value, QString &message, bool raise);
// Without strict, a value shorter than 15 characters passes unchecked.
bool ValidateSscc(bool strict, const QString &fieldCaption, const QString &value, QString &message, bool raise);
bool ValidateNameCardCode10(const QString &fieldCaption, const QString &value, QString &message, bool raise);
bool ValidateNameCardCode12(const QString &fieldCaption, const QString &value, QString &message, bool raise);

// Check digits.
bool CheckKidDigits(const QString &fieldCaption, const QString &value, QString &message);
bool CheckRegistrationNumberDigit(const QString &fieldCaption, const QString &sevenDigits, QString &message);
// Weights 2, 3, 4 ... from the right; 11 - (sum mod 11) with 10 and 11 giving 0; -1 for the empty text.
int Mod11CheckDigit(const QString &digits);
// Weights 2 to 7 repeating from the right; 0 for the empty text.
int Mod11CheckDigitCyclic(const QString &digits);
// Every non-digit becomes the decimal text of its code minus 55 ("A" is "10").
QString LettersToDigitText(const QString &text);
// The remainder of a long decimal number.
int ModOfDigitText(const QString &digits, int modulus);
