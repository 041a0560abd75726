#pragma once

#include "Platform/rtl/DateTime.h"

#include <QString>

// Dates as they travel: the stored text ("yyyymmdd", "yyyymmdd hh:nn", "yyyymmdd hh:nn:ss", "hh:nn",
// "hh:nn:ss", whatever the user's locale), display texts under the process's format settings, and the
// relative-date placeholders between two "§" signs. The date 0 is the empty date: writers give "" for it
// and readers give it for "".

// Stored texts. Writers never raise.
QString DateToYmdText(TDateTime value);
// 0 for "" and for any text that does not convert.
TDateTime ParseYmdText(const QString &text);
TDateTime YmdTextToDate(const QString &text);
// "yyyymmdd", or with useTime and a time part "yyyymmdd hh:nn[:ss]".
QString DateTimeToStoredText(bool useTime, bool withSeconds, TDateTime value);
QString DateTimeToStoredTextFull(bool useTime, TDateTime value);
// The general writer: without alwaysTime a value at hh:nn = 00:00 is the date alone; without alwaysDate a
// time on 30.12.1899 leaves out the date; seconds only withSeconds, and then only when they are not zero
// or forceSeconds is set. Milliseconds are never written.
QString FormatStoredDateTime(bool alwaysTime, bool withSeconds, bool alwaysDate, TDateTime value,
                             bool forceSeconds);
QString DateTimeToYmdHnsText(TDateTime value);
// Raises EConvertError "Date and time are written in the wrong format type." for a text not in a stored
// form.
TDateTime ParseStoredDateTime(const QString &text);
QString TimeToHhNnText(bool withSeconds, bool onlyIfNonZero, TDateTime value);
// "hh:nn" or "hh:nn:ss"; raises EConvertError "Time is written in the wrong format type.".
TDateTime ParseTimeText(const QString &text);
bool HasTimePart(TDateTime value);
void TruncateToDate(TDateTime &value);
// 0 for a month number outside 1..12.
int DaysInMonthOf(int year, int month);

// Display texts. They change the process's format settings only for the length of one call.
// Upper-cases the short date format (and drops its blanks unless it names days or months) and takes the
// date separator from it.
void NormalizeShortDateFormat();
// The short date format with "YY" widened to "YYYY"; "" for a format without "YY".
QString FourDigitYearDateFormat();
QString DateToDisplayText(TDateTime value);
// The date, and the time in the short time format when alwaysTime is set or there is one; a time alone
// for a value without a date. Midnight never shows a time.
QString DateTimeToDisplayText(bool alwaysTime, TDateTime value);
QString StoredDateTimeToDisplayText(const QString &storedText);
// "" or one of the blank masks of a date edit.
bool IsEmptyDateText(const QString &text);

// The edit mask of a date control for an upper-cased date format. Kind 0 follows the format
// ("DD.MM.YYYY" gives "99.99.9999"); kinds 1 and 2 give month and year, kinds 3 and 4 the year; kind 5
// gives the letters of kind 0 ("DD.MM.YYYY"), other kinds follow kind 0.
QString DateFormatToEditMask(const QString &dateFormat, int kind);
// The date as the edit of that mask takes it: every part as wide as its positions ("31.01.2024",
// "02.2020", "2024"); "" for the empty date.
QString DateToEditMaskText(const QString &dateFormat, int kind, TDateTime value);
// A time as the edit of "99:99" or "99:99:99" takes it: two-digit hours ("08:15", "08:15:30").
QString TimeToEditMaskText(bool withSeconds, TDateTime value);

// Placeholders, compared case-sensitively. Today and now come from the injectable clock.
// "§CDAY§", "§EOPM-1§": a token, optionally with a day offset before the closing "§".
bool IsDatePlaceholder(const QString &text);
// 0 for a text that names no token.
TDateTime EvaluateDatePlaceholder(const QString &text);
// The token's date plus offset; 0 (and no offset) for a text that is no token.
TDateTime DatePlaceholderValue(const QString &token, int offset);
bool IsUserPlaceholder(const QString &text);
// "§CDT_<pattern>§" (now) or "§FMT_<token>_<pattern>§".
bool IsFormattedDatePlaceholder(const QString &text);
QString FormatDatePlaceholder(const QString &text);
