#pragma once

// The filter value text: the one text a grid filter holds its value in (items separated by ";", no
// escaping), the item format of each field-kind family, and the display items that go with it. Pure
// functions: the filter dialog, the filter panel, the quick filter and the edit form's multi-value fields
// build and read values through them without any widget. Captions are the data module's
// (TksDM::TvoriFilterCaption), so that they carry the session's localised words.

#include "Platform/rtl/DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

class PCustomFilterInfo;

// The editor page that serves a field kind, named as the dialog's pages are.
enum class TFilterValuePage { Datum, DatumInUra, Stevila, Trajanje, ListBox, Text, DropDown };

// The page of a field kind: a kind that is listed nowhere takes the pick list when it has pick values,
// else the lookup.
TFilterValuePage FilterValuePageOf(int ksSfkId, const QString &PickValues);
// "Datum", "DatumInUra", "Stevila", "Trajanje", "ListBox", "Text", "DropDown".
QString FilterValuePageName(TFilterValuePage Page);
// The text kinds whose value gets the field's edit mask applied when a filter is made from a value.
bool FilterValueTakesEditMask(int ksSfkId);

// Value types: "1", "3" to "6" ranges of that number, "2" several items, anything else 0 (one item).
int FilterValueTypeOf(const QString &RangeValueAllowed);
// From the view specification itself: a MultiValueAllowed of "1" turns the result into 2.
int ViewSpecFilterValueType(const QString &RangeValueAllowed, const QString &MultiValueAllowed);
// Types 1 and 3 to 6: two items, from and to.
bool IsRangeFilterValueType(int FilterValueType);

// The sentinels of the whole text.
inline QString FilterEmptyValue() { return QStringLiteral("@EMPTY@"); }
inline QString FilterNotEmptyValue() { return QStringLiteral("@NOTEMPTY@"); }
bool IsEmptinessFilterValue(const QString &Value);
// A value the server evaluates (it holds "SELECT ").
bool IsSelectFilterValue(const QString &Value);
// What the filter remembers as its system value: a text with "§", or one of the two sentinels; else "".
QString SystemValueOf(const QString &Value);

// A written value: the value text, the display text (one display item per value item) and the negation
// ("0" or "1"), which is never part of the value text.
struct TFilterValueText
{
    QString Value;
    QString DisplayText;
    QString Negation;
};
// Joins the items (for a range: from and to, an empty text for a missing bound) and their display items
// with ";"; a range of two empty bounds is the empty text. Without NegationAllowed "1" the negation is "0".
TFilterValueText WriteFilterValue(int FilterValueType, const QStringList &Items, const QStringList &DisplayItems,
                                  bool Negated, const QString &NegationAllowed);
// The items of a value text as editors read them: split at ";", "@EMPTY@" and "@NOTEMPTY@" as empty items;
// the empty text gives no items. Variables are expanded by the caller first.
QStringList FilterValueItems(const QString &Value);
// The display items, read back only when the display text holds two or more (it has a ";").
QStringList FilterDisplayItems(const QString &DisplayText);

// ---- item formats by page -------------------------------------------------------------------------------
// Datum: eight digits, year, month, day; shown in the short date format with a four-digit year.
QString DateFilterItem(TDateTime Value);
QString DateFilterDisplayItem(TDateTime Value);
// An empty or invalid item gives no date (false).
bool ReadDateFilterItem(const QString &Item, TDateTime &Value);
// DatumInUra: the date alone at midnight, else the date, a blank and "hh:nn"; seconds are never stored.
QString DateTimeFilterItem(TDateTime Value);
QString DateTimeFilterDisplayItem(TDateTime Value);
// Eight date digits, "hh:nn", "hh:nn:ss", or the date, a blank and a time; 0 for the empty item. Any other
// form raises EConvertError.
TDateTime ReadDateTimeFilterItem(const QString &Item);
// Stevila: the number in the field's edit format in the user's locale (the general format when empty);
// shown in its display format (likewise).
QString NumberFilterItem(double Value, const QString &EditFormat);
QString NumberFilterDisplayItem(double Value, const QString &DisplayFormat);
// Every "." is removed, whatever the locale, then the user's locale converts; false when it is no number.
bool ReadNumberFilterItem(const QString &Item, double &Value);
// Trajanje: whole seconds as a plain decimal number; shown as hours and two-digit minutes, for kind 2099
// also two-digit seconds.
QString DurationFilterItem(qint64 Seconds);
QString DurationFilterDisplayItem(qint64 Seconds, int ksSfkId);
bool ReadDurationFilterItem(const QString &Item, qint64 &Seconds);
// ListBox: the pick value at the entry's position; the entry's text itself when the two lists differ in
// length. The display item is the entry's text. An index outside the list gives "".
QString PickFilterItem(int Index, const QString &PickList, const QString &PickValues);
QString PickFilterDisplayItem(int Index, const QString &PickList);
// The entries chosen by the items: those whose pick value (or text, when the lists differ in length) is
// among them, in the list's order.
QList<int> ChosenPickEntries(const QStringList &Items, const QString &PickList, const QString &PickValues);
// Text: the masked edit's text, trimmed; shown as stored.
QString TextFilterItem(const QString &EditText);
// DropDown: the lookup key is the item; an item is a key only when it holds no ";". The display item is
// the key, " - " and the description, or the one part that is present.
bool IsLookupKeyItem(const QString &Item);
QString LookupFilterDisplayItem(const QString &Key, const QString &Description);

// ---- the filter panel's visibility -----------------------------------------------------------------------
// Whether a filter is shown on the panel: Visible "1", "2" outside drop-down mode, "3" in drop-down mode;
// no filter is not shown.
bool FilterIsShown(const PCustomFilterInfo *FilterInfo, bool DDMode);
