#pragma once

#include "Platform/rtl/DateTime.h"

#include <QChar>
#include <QString>

class Variant;

// Small text, number and date helpers. Positions are 1-based, as the callers count them; 0 means none.

// "@EMPTYSTRING@" (unassigned) and "@NULLSTRING@" (Null) are understood wherever a text becomes a value.
// Kinds: 1 text, 2 whole number, 3 number with "." as decimal separator, 4 stored date "yyyymmdd",
// 5 stored date and time, any other Null. Numbers that do not read raise EConvertError.
Variant TextToVariantOfType(const QString &text, int kind);

TDateTime StartOfYearOf(TDateTime date);
TDateTime EndOfYearOf(TDateTime date);
TDateTime EndOfPreviousYear(TDateTime date);
TDateTime StartOfPreviousYear(TDateTime date);
TDateTime StartOfNextYear(TDateTime date);
TDateTime EndOfNextYear(TDateTime date);

QString DigitsOnly(const QString &text);
// č, ć to c, đ to dj, š to s, ž to z and the capitals likewise ("Đurđa" gives "Djurdja").
QString StripSlovenianDiacritics(const QString &text);
QString RepeatChar(QChar c, int length);
// The trimmed text cut to length, then the pad text put in front until the length is reached or passed.
// An empty pad text adds nothing.
QString PadLeftWithText(const QString &text, int length, const QString &pad);
// The part after the first "."; the whole text without one.
QString StripQualifier(const QString &text);
// After the last ";", the part after the last ".", "/" or "\".
QString LastNameSegment(const QString &text);

// Rounds as the decimal text shows the number: 2.675 (shortest text "2.675") gives 2.68 at two decimals.
double RoundToDecimals(int decimals, double value);
// Two decimals; NaN gives 0.
double RoundMoney(double value);

// Where delimiter + item + delimiter stands in delimiter + list + delimiter; case is compared by the
// user's locale unless caseSensitive.
int ItemPosInList(const QString &item, const QString &list, const QString &delimiter, bool caseSensitive);
bool IsSelectStatement(const QString &text);
// Ends in "ID" but is not "WSID" or "IDPBANK.WSID", case ignored.
bool IsIdFieldName(const QString &fieldName);
// Forwards: the first occurrence at or after start. Backwards: the last one ending at or before start,
// where a start of 1 means the end of the text. Case-sensitive.
int FindTextPos(const QString &substring, const QString &text, int start, bool backwards);
// The next blank, CR or LF from start, forwards or backwards (a start of 1 backwards means the end).
int FindWordBreak(const QString &text, int start, bool backwards);
