#pragma once

#include <QString>

// Payment references (SI models with mod-11 check digits, RF creditor references), domestic accounts and
// IBANs, and the BIC, BEI and IBEI codes. None raises: each returns true for an acceptable value and
// otherwise false with the message. Reference messages are plain Slovenian texts; account and code
// messages are localisable segments naming the field.
bool ValidateReferenceModel(const QString &model, bool emptyAllowed, QString &message, bool allow99);
bool IsDigitsAndDashes(const QString &text);
bool CheckPaymentReference(const QString &model, const QString &number, bool emptyAllowed, bool allow21Digits,
                           const QString &prefix, bool requireSiPrefix, bool allow99, QString &message);
bool ValidateSiReference(const QString &text, QString &message, bool allow99);
bool ValidatePrefixedReference(const QString &text, QString &message, bool allow99);
bool ValidateModelReference(const QString &text, QString &message, bool allow99);
bool ValidateFreeReference(const QString &text, QString &message);
bool ValidateRfReference(const QString &text, QString &message);

bool ValidateAccountNumber(const QString &fieldCaption, const QString &account, bool withDash, QString &message);
bool ValidateDomesticIban(const QString &fieldCaption, const QString &iban, bool domesticOnly, QString &message);
bool ValidateBicCode(const QString &fieldCaption, const QString &code, QString &message, bool allowEightCharacters);
bool ValidateBeiCode(const QString &fieldCaption, const QString &code, QString &message);
bool ValidateIbeiCode(const QString &fieldCaption, const QString &code, QString &message);

// Letters as numbers, A (or a) = 10 up to Z = 35; other characters stay.
QString RfLetterToDigits(QChar c);
// An RF reference in the order of its mod-97 check: characters 5 to 25, then the first four.
QString RfToDigitText(const QString &reference);
QString IbanLetterToDigits(QChar c);
// Appends the characters of an IBAN part with letters as numbers.
void AppendIbanDigits(QString &target, const QString &part);
// Remainder of a digit text of any length, nine digits at a time; -1 when a character is no digit.
int Mod97OfDigitText(const QString &text, int modulus = 97);
