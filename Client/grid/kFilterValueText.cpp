/*
 * Converts filter values between what an editor holds and the single text in which a filter stores
 * them. A field kind first selects an editor page; that page's item functions turn a date, number,
 * duration, pick or key into an item text, and WriteFilterValue joins the items. Reading goes the
 * other way: FilterValueItems splits the text and the matching Read function converts each item.
 * No state is kept between calls, so writer and reader agree only through the shared separator and
 * item formats.
 */
#include "Client/grid/kFilterValueText.h"

#include "Client/controls/kDBDuration.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kFilterInfo.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

bool KindIsOneOf(int kind, std::initializer_list<int> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

const QChar Semicolon(QLatin1Char(';'));

QStringList Split(const QString &list) { return list.split(Semicolon); }

} // namespace

TFilterValuePage FilterValuePageOf(int ksSfkId, const QString &PickValues)
{
    // The listed kinds are tested before PickValues is looked at, so kind 5 gets the number page
    // even when it has pick values.
    if (KindIsOneOf(ksSfkId, {3, 45, 2018, 2019, 2020, 2021, 2095}))
        return TFilterValuePage::Datum;
    if (KindIsOneOf(ksSfkId, {24, 30, 31, 48, 115, 2031, 2107, 2108}))
        return TFilterValuePage::DatumInUra;
    if (ksSfkId == 5)
        return TFilterValuePage::Stevila;
    if (ksSfkId == 2098 || ksSfkId == 2099)
        return TFilterValuePage::Trajanje;
    // These two kinds take the list page even when PickValues is empty, unlike the unlisted kinds
    // at the end.
    if (ksSfkId == 4 || ksSfkId == 384)
        return TFilterValuePage::ListBox;
    if (KindIsOneOf(ksSfkId, {1, 2, 33, 77, 78, 79, 80, 81, 86, 88, 89, 90, 94, 95, 2026, 2027, 2028, 2040, 2041, 2045,
                        2046, 2056, 2073, 2074, 2075, 2094, 2104, 2109, 90001, 90002, 90003, 90004}))
        return TFilterValuePage::Text;
    return PickValues.isEmpty() ? TFilterValuePage::DropDown : TFilterValuePage::ListBox;
}

QString FilterValuePageName(TFilterValuePage Page)
{
    switch (Page) {
    case TFilterValuePage::Datum: return QStringLiteral("Datum");
    case TFilterValuePage::DatumInUra: return QStringLiteral("DatumInUra");
    case TFilterValuePage::Stevila: return QStringLiteral("Stevila");
    case TFilterValuePage::Trajanje: return QStringLiteral("Trajanje");
    case TFilterValuePage::ListBox: return QStringLiteral("ListBox");
    case TFilterValuePage::Text: return QStringLiteral("Text");
    // Leaving the switch here lets DropDown and a value outside the enumeration share the final
    // return.
    case TFilterValuePage::DropDown: break;
    }
    return QStringLiteral("DropDown");
}

bool FilterValueTakesEditMask(int ksSfkId)
{
    // Each kind here is also in the Text list of FilterValuePageOf, but not the reverse: 2, 86 and
    // 89, for example, are text kinds without a mask.
    return KindIsOneOf(ksSfkId, {1, 33, 77, 78, 79, 80, 81, 88, 90, 94, 2026, 2027, 2045, 2046, 2075, 2094, 2104, 2109,
                           90001, 90002, 90003, 90004});
}

int FilterValueTypeOf(const QString &RangeValueAllowed)
{
    static const QStringList known = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                      QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")};
    // The match is on the exact text, so "7", "01" and " 1" all give 0, and toInt sees nothing but
    // a known digit.
    return known.contains(RangeValueAllowed) ? RangeValueAllowed.toInt() : 0;
}

int ViewSpecFilterValueType(const QString &RangeValueAllowed, const QString &MultiValueAllowed)
{
    // Several values win over a range: a range setting of "3" with a multi-value setting of "1"
    // gives 2, not 3.
    return MultiValueAllowed == QLatin1String("1") ? 2 : FilterValueTypeOf(RangeValueAllowed);
}

bool IsRangeFilterValueType(int FilterValueType)
{
    return FilterValueType == 1 || (FilterValueType >= 3 && FilterValueType <= 6);
}

bool IsEmptinessFilterValue(const QString &Value)
{
    // The whole text must equal a sentinel; one that is merely an item among others, as in
    // "@EMPTY@;5", does not count.
    return Value == FilterEmptyValue() || Value == FilterNotEmptyValue();
}

// The test is case-sensitive and needs the blank after the word, but the word may stand anywhere
// in the text.
bool IsSelectFilterValue(const QString &Value) { return Value.contains(QLatin1String("SELECT ")); }

QString SystemValueOf(const QString &Value)
{
    return Value.contains(QChar(0x00A7)) || IsEmptinessFilterValue(Value) ? Value : QString();
}

TFilterValueText WriteFilterValue(int FilterValueType, const QStringList &Items, const QStringList &DisplayItems,
                                  bool Negated, const QString &NegationAllowed)
{
    TFilterValueText r;
    QStringList items = Items;
    QStringList display = DisplayItems;
    if (IsRangeFilterValueType(FilterValueType)) {
        // A range always has its two bounds, however many items the caller gave.
        while (items.size() < 2)
            items.append(QString());
        while (display.size() < 2)
            display.append(QString());
        // Extra items are dropped, so a range given three items keeps the first two.
        items = items.mid(0, 2);
        display = display.mid(0, 2);
    } else if (FilterValueType == 2) {
        // Each value once, in the order the user added them.
        QStringList unique, uniqueDisplay;
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Value and display item are skipped together, which keeps the two lists aligned.
            // Items A, "", B, A with displays a, x, b, c become "A;B" and "a;b".
            if (items[i].isEmpty() || unique.contains(items[i]))
                continue;
            unique.append(items[i]);
            // A value without a display item shows itself, so later display items do not shift.
            uniqueDisplay.append(i < display.size() ? display[i] : items[i]);
        }
        items = unique;
        display = uniqueDisplay;
    } else {
        items = items.mid(0, 1);
        display = display.mid(0, 1);
    }
    // Nothing is escaped, so an item that holds ";" would be read back as several items.
    r.Value = items.join(Semicolon);
    r.DisplayText = display.join(Semicolon);
    // Two empty bounds join to ";", which would look like a set filter. A half-open range is kept:
    // "5;" has only a lower bound and ";5" only an upper one.
    if (IsRangeFilterValueType(FilterValueType) && r.Value == QLatin1String(";")) {
        r.Value.clear();
        r.DisplayText.clear();
    }
    r.Negation = Negated && NegationAllowed == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0");
    return r;
}

QStringList FilterValueItems(const QString &Value)
{
    // Splitting an empty text would give one empty item, so the empty case is answered first.
    if (Value.isEmpty())
        return {};
    QStringList items = Split(Value);
    // A sentinel is blanked in place rather than removed, so the other items keep their positions
    // and a lone "@EMPTY@" gives one empty item.
    for (QString &item : items)
        if (IsEmptinessFilterValue(item))
            item.clear();
    return items;
}

QStringList FilterDisplayItems(const QString &DisplayText)
{
    return DisplayText.contains(Semicolon) ? Split(DisplayText) : QStringList();
}

QString DateFilterItem(TDateTime Value) { return DateToYmdText(Value); }

QString DateFilterDisplayItem(TDateTime Value) { return DateToDisplayText(Value); }

bool ReadDateFilterItem(const QString &Item, TDateTime &Value)
{
    // Value is overwritten even when the result is false, so a caller cannot count on its earlier
    // content.
    Value = ParseYmdText(Item.trimmed());
    return !Value.IsEmpty();
}

namespace {

// The value without its seconds and milliseconds: the stored item keeps minutes only.
TDateTime ToMinute(TDateTime value)
{
    // The value counts days, and a day has 1440 minutes. Noon and 45 seconds is 0.75 past minute
    // 720 and floors to 720, giving 0.5 again. The small addend keeps a whole minute that floating
    // point left just below its integer from dropping to the minute before.
    const double minutes = std::floor(value.Value() * 1440.0 + 1e-6);
    return TDateTime(minutes / 1440.0);
}

} // namespace

QString DateTimeFilterItem(TDateTime Value)
{
    return FormatStoredDateTime(false, false, true, ToMinute(Value), false);
}

// Uses the same cut to the minute as DateTimeFilterItem, so the shown time does not differ from
// the stored one.
QString DateTimeFilterDisplayItem(TDateTime Value) { return DateTimeToDisplayText(false, ToMinute(Value)); }

TDateTime ReadDateTimeFilterItem(const QString &Item) { return ParseStoredDateTime(Item.trimmed()); }

QString NumberFilterItem(double Value, const QString &EditFormat)
{
    return EditFormat.isEmpty() ? FloatToStr(Value) : FormatFloat(EditFormat, Value);
}

QString NumberFilterDisplayItem(double Value, const QString &DisplayFormat)
{
    return DisplayFormat.isEmpty() ? FloatToStr(Value) : FormatFloat(DisplayFormat, Value);
}

bool ReadNumberFilterItem(const QString &Item, double &Value)
{
    QString text = Item.trimmed();
    // Dots are treated as digit grouping: in a locale with a decimal comma "1.234,5" becomes
    // "1234,5" and converts to 1234.5. A text of dots alone ends up empty and gives false.
    text.remove(QLatin1Char('.'));
    return !text.isEmpty() && TryStrToFloat(text, Value);
}

QString DurationFilterItem(qint64 Seconds) { return QString::number(Seconds); }

QString DurationFilterDisplayItem(qint64 Seconds, int ksSfkId)
{
    return DurationToText(Variant(static_cast<double>(Seconds)), ksSfkId == 2099);
}

bool ReadDurationFilterItem(const QString &Item, qint64 &Seconds)
{
    double value = 0;
    // Parsing goes through the number reader, so grouping dots are accepted here too; on failure
    // Seconds keeps its old value.
    if (!ReadNumberFilterItem(Item, value))
        return false;
    Seconds = Round(value);
    return true;
}

QString PickFilterItem(int Index, const QString &PickList, const QString &PickValues)
{
    const QStringList texts = Split(PickList);
    const QStringList values = Split(PickValues);
    if (Index < 0 || Index >= texts.size())
        return QString();
    // With texts "Yes;No" and values "1;0", index 1 gives "0". With values "1" the lengths differ,
    // positions can't be matched, and the result is "No".
    return texts.size() == values.size() ? values[Index] : texts[Index];
}

QString PickFilterDisplayItem(int Index, const QString &PickList)
{
    const QStringList texts = Split(PickList);
    return Index >= 0 && Index < texts.size() ? texts[Index] : QString();
}

QList<int> ChosenPickEntries(const QStringList &Items, const QString &PickList, const QString &PickValues)
{
    const QStringList texts = Split(PickList);
    const QStringList values = Split(PickValues);
    // The same length rule as in PickFilterItem, so an item written there is found again here.
    // Either choice has as many entries as texts, which keeps stored[i] in range below.
    const QStringList &stored = texts.size() == values.size() ? values : texts;
    QList<int> chosen;
    for (qsizetype i = 0; i < texts.size(); ++i)
        if (Items.contains(stored[i]))
            chosen.append(static_cast<int>(i));
    return chosen;
}

QString TextFilterItem(const QString &EditText) { return EditText.trimmed(); }

bool IsLookupKeyItem(const QString &Item) { return !Item.contains(Semicolon); }

QString LookupFilterDisplayItem(const QString &Key, const QString &Description)
{
    if (Key.isEmpty())
        return Description;
    if (Description.isEmpty())
        return Key;
    return Key + QStringLiteral(" - ") + Description;
}

bool FilterIsShown(const PCustomFilterInfo *FilterInfo, bool DDMode)
{
    if (!FilterInfo)
        return false;
    const QString &v = FilterInfo->Visible;
    // Any other Visible text, including an empty one, hides the filter in both modes.
    return v == QLatin1String("1") || (v == QLatin1String("2") && !DDMode) || (v == QLatin1String("3") && DDMode);
}
