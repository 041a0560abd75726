#pragma once

#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/FormatSettings.h"

#include <QString>

// Date and time texts in the pattern language that the server's metadata and the stored formats use:
//   d dd ddd dddd ddddd dddddd   day, zero-padded day, short and long day name, short and long date format
//   m mm mmm mmmm                month, or minutes right after an hour element (h:m); short and long names
//   yy yyyy                      year in two or four digits;  e ee  year;  g gg  era name
//   h hh n nn s ss z zzz         hour, minute, second, millisecond
//   t tt                         short and long time format;  c  short date and, unless midnight, long time
//   am/pm a/p ampm               12-hour clock with the letters written, or the settings' AM/PM texts
//   aaa aaaa                     short and long day name
//   / :                          the settings' date and time separators
//   "..." '...'                  literal text; every other character stands for itself
QString FormatDateTime(const QString &format, TDateTime dt, const TFormatSettings &fs = FormatSettings());

QString DateToStr(TDateTime dt, const TFormatSettings &fs = FormatSettings());     // short date
QString TimeToStr(TDateTime dt, const TFormatSettings &fs = FormatSettings());     // long time
QString DateTimeToStr(TDateTime dt, const TFormatSettings &fs = FormatSettings()); // "c"

// Parsing follows the order of day, month and year in ShortDateFormat. Blanks around numbers and
// separators are skipped; a missing year is this year; a year of one or two digits falls into the window
// of TwoDigitYearCenturyWindow years before this year. Times are h:n[:s[<decimal>z]] with an optional
// AM/PM text. The throwing forms raise EConvertError with the messages users know from the system.
bool TryStrToDate(const QString &s, TDateTime &result, const TFormatSettings &fs = FormatSettings());
bool TryStrToTime(const QString &s, TDateTime &result, const TFormatSettings &fs = FormatSettings());
bool TryStrToDateTime(const QString &s, TDateTime &result, const TFormatSettings &fs = FormatSettings());
TDateTime StrToDate(const QString &s, const TFormatSettings &fs = FormatSettings());
TDateTime StrToTime(const QString &s, const TFormatSettings &fs = FormatSettings());
TDateTime StrToDateTime(const QString &s, const TFormatSettings &fs = FormatSettings());
TDateTime StrToDateDef(const QString &s, TDateTime def, const TFormatSettings &fs = FormatSettings());
TDateTime StrToTimeDef(const QString &s, TDateTime def, const TFormatSettings &fs = FormatSettings());
TDateTime StrToDateTimeDef(const QString &s, TDateTime def, const TFormatSettings &fs = FormatSettings());
