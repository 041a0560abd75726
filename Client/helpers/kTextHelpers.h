#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// Text, list and number helpers used everywhere in the client. Texts are UTF-16 and compared
// case-sensitively unless a function says otherwise; arguments are never changed.

// Items joined with the separator. With namesOnly, and when any item holds "=", the name part (left of the
// first "=") of each item is joined instead; an item without "=" gives an empty name.
QString JoinStrings(const QStringList &list, const QString &separator, bool namesOnly = false);
// Every part between separators, empty parts included; "" gives no items, "a;" gives "a" and "".
void SplitText(QStringList &list, const QString &text, const QString &separator);
// As SplitText at one character, except between single quotes; the quotes stay in the items.
void SplitQuotedText(QStringList &list, const QString &text, QChar separator);

// Replaces until the result holds no occurrence of oldText (an occurrence created by a replacement is
// replaced too). When newText itself holds oldText no such result exists; then every occurrence of the
// text is replaced once, in one pass. Linear in the text; a pair whose cascade would grow without end
// (as "ab" by "bba") raises an Exception instead of running out of memory.
QString ReplaceAllText(const QString &text, const QString &oldText, const QString &newText);
// One forward pass over the input; inserted text is never searched again. Overlapping occurrences are
// taken from the left, the later ones skipped.
QString ReplaceAllTextOnce(const QString &text, const QString &oldText, const QString &newText);

// Decimal text left-padded with "0"; a longer text keeps only its last width characters.
QString IntToZeroPadded(int width, qint64 value);
QString PadLeftWithZeros(const QString &text, int length);
// Trim, cut to width, trim again, then pad to width with the character.
QString PadLeftTo(const QString &text, int width, QChar pad);
QString PadRightTo(const QString &text, int width, QChar pad);
// Pads at the end and at the start in turn, the end first.
QString PadCenterTo(const QString &text, int width, QChar pad);
QString TrimLeadingBlanks(const QString &text);
// Trims every character up to U+0020 at both ends (control characters too, no-break spaces not).
QString TrimText(const QString &text);
bool IsIdentChar(QChar c);

// A number with "." as decimal separator and never in exponent notation; "5.00" for whole numbers.
QString FloatToDotText(double value);

// Grid column captions carry their sort marker after a no-break space.
QString SortMarkerCaption(const QString &caption, bool marker, int level);
QString SortOrderCaption(const QString &caption, bool marker, int index);
QString CaptionBeforeMarker(const QString &caption);

// Odometer-style successor over "0"-"9", "A"-"Z", "a"-"z" within [first, last]; "" when it overflows.
QString IncrementAlphanumericCode(const QString &code, int length, QChar first, QChar last);
// "Master_ksViewId" gives "ksView"; a name not ending in "ID" gives "".
QString TableNameOfKeyField(const QString &fieldName, bool withHistory);
