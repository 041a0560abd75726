// The filter value text: how items are written and read per field kind, what the user sees for them, and
// the caption of the value button.
#include "Client/grid/kFilterValueText.h"
#include "Client/helpers/kFilterInfo.h"
#include "Platform/rtl/Exception.h"
#include "tests/Client/session/SessionTablesFixture.h"

namespace {

// Adds nothing to its base but a suite name; the tests use the tables and the dm object that the
// base sets up.
class FilterValueTextTest : public SessionTablesTest
{
};

TEST_F(FilterValueTextTest, WrittenValuesDisplayTextsAndCaptions)
{
    const TDateTime jan1 = EncodeDate(2024, 1, 1);
    // Each case is written by WriteFilterValue and then turned into a caption. A range with no
    // bound at all becomes an empty value and not ";", while a single bound keeps the separator,
    // as in "20240101;", so that its side can be told.
    struct TCase
    {
        const char *name;
        // 0 is a single value, 2 several values, the others ranges. Among these, 1 includes both
        // bounds ("od", "do"), 5 neither ("večje od", "manjše od"), 4 just the lower and 3 just
        // the upper.
        int type;
        // The two lists run in parallel. When the second "B" of B, A, B is dropped, its "Beta"
        // goes with it, which leaves "B;A" and "Beta;Alfa".
        QStringList items, display;
        QString value, displayText, caption;
    } cases[] = {
        {"date range without bounds", 1, {"", ""}, {"", ""}, "", "", ""},
        {"date range from only", 1, {DateFilterItem(jan1), ""}, {DateFilterDisplayItem(jan1), ""}, "20240101;",
         "1.1.2024;", "od 1.1.2024"},
        {"date range to only", 1, {"", "20240131"}, {"", "31.1.2024"}, ";20240131", ";31.1.2024", "do 31.1.2024"},
        {"greater than, less than", 5, {"1", "9"}, {"1", "9"}, "1;9", "1;9", "večje od 1 manjše od 9"},
        {"from, less than", 4, {"1", "9"}, {"1", "9"}, "1;9", "1;9", "od 1 manjše od 9"},
        {"greater than, to", 3, {"1", ""}, {"1", ""}, "1;", "1;", "večje od 1"},
        {"a range keeps two bounds", 6, {"5"}, {"5"}, "5;", "5;", "od 5"},
        {"multi value of one item", 2, {"A"}, {"Alfa"}, "A", "Alfa", "Alfa"},
        {"multi value, each once in order", 2, {"B", "A", "B"}, {"Beta", "Alfa", "Beta"}, "B;A", "Beta;Alfa",
         "Beta, Alfa"},
        {"single value", 0, {"abc"}, {"abc"}, "abc", "abc", "abc"},
    };
    for (const TCase &c : cases) {
        const TFilterValueText v = WriteFilterValue(c.type, c.items, c.display, false, QStringLiteral("1"));
        EXPECT_EQ(v.Value, c.value) << c.name;
        EXPECT_EQ(v.DisplayText, c.displayText) << c.name;
        // The caption is made from the texts just written, so this also shows that the two
        // functions agree on the format.
        EXPECT_EQ(dm->TvoriFilterCaption(c.type, v.Value, v.DisplayText), c.caption) << c.name;
        EXPECT_EQ(v.Negation, QStringLiteral("0")) << c.name;
    }
    // The negation is kept apart, and only where the filter allows it.
    EXPECT_EQ(WriteFilterValue(0, {"x"}, {"x"}, true, "1").Negation, QStringLiteral("1"));
    EXPECT_EQ(WriteFilterValue(0, {"x"}, {"x"}, true, "0").Negation, QStringLiteral("0"));
    EXPECT_EQ(WriteFilterValue(0, {"x"}, {"x"}, true, "").Value, QStringLiteral("x"));
    // The sentinels are shown as their words and keep the caption as it is.
    EXPECT_EQ(dm->TvoriFilterCaption(1, FilterEmptyValue(), QStringLiteral("<Prazno>")), QStringLiteral("<Prazno>"));
}

TEST_F(FilterValueTextTest, ItemFormatsByFieldKind)
{
    // Date-times keep minutes only; midnight is the date alone.
    EXPECT_EQ(DateTimeFilterItem(EncodeDateTime(2024, 3, 5, 14, 30, 45, 120)), QStringLiteral("20240305 14:30"));
    EXPECT_EQ(DateTimeFilterItem(EncodeDateTime(2024, 3, 5, 0, 0, 0, 0)), QStringLiteral("20240305"));
    EXPECT_EQ(DateTimeFilterDisplayItem(EncodeDateTime(2024, 3, 5, 0, 0, 0, 0)), QStringLiteral("5.3.2024"));
    EXPECT_EQ(DateTimeFilterDisplayItem(EncodeDateTime(2024, 3, 5, 14, 30, 45, 0)), QStringLiteral("5.3.2024 14:30"));
    // Durations are whole seconds; kind 2099 also shows them.
    EXPECT_EQ(DurationFilterItem(5400), QStringLiteral("5400"));
    // 5400 seconds are 1 hour and 30 minutes. The stored item is the same for both kinds, and just
    // the display depends on the kind.
    EXPECT_EQ(DurationFilterDisplayItem(5400, 2098), QStringLiteral("1:30"));
    EXPECT_EQ(DurationFilterDisplayItem(5400, 2099), QStringLiteral("1:30:00"));
    qint64 seconds = 0;
    // The return value tells whether the text could be read, and the number comes back through the
    // second argument.
    ASSERT_TRUE(ReadDurationFilterItem(QStringLiteral("5400"), seconds));
    EXPECT_EQ(seconds, 5400);
    // A number written with thousands separators reads back to the same number.
    const QString number = NumberFilterItem(1234.5, QStringLiteral("#,##0.0"));
    EXPECT_EQ(number, QStringLiteral("1.234,5"));
    double read = 0;
    ASSERT_TRUE(ReadNumberFilterItem(number, read));
    EXPECT_DOUBLE_EQ(read, 1234.5);
    // Without a format the decimals are kept in full and no thousands separator is written.
    EXPECT_EQ(NumberFilterItem(-7178.5669, QString()), QStringLiteral("-7178,5669"));
    EXPECT_FALSE(ReadNumberFilterItem(QStringLiteral("abc"), read));
    // An empty text is refused and not read as zero.
    EXPECT_FALSE(ReadNumberFilterItem(QString(), read));
    // Pick lists store the codes, or the texts themselves when the two lists differ in length.
    EXPECT_EQ(PickFilterItem(1, "Odprt;Zaprt", "O;Z"), QStringLiteral("Z"));
    EXPECT_EQ(PickFilterItem(1, "Odprt;Zaprt", "O"), QStringLiteral("Zaprt"));
    EXPECT_EQ(PickFilterItem(5, "Odprt;Zaprt", "O;Z"), QString());
    EXPECT_EQ(PickFilterDisplayItem(1, "Odprt;Zaprt"), QStringLiteral("Zaprt"));
    EXPECT_EQ(ChosenPickEntries({"Z"}, "Odprt;Zaprt", "O;Z"), QList<int>({1}));
    // The positions come back in the order of the pick list, not in that of the chosen items.
    EXPECT_EQ(ChosenPickEntries({"Zaprt", "Odprt"}, "Odprt;Zaprt", "O"), QList<int>({0, 1}));
    // Lookups.
    EXPECT_EQ(LookupFilterDisplayItem("P001", "Kovinarstvo Kranj d.o.o."), QStringLiteral("P001 - Kovinarstvo Kranj d.o.o."));
    EXPECT_EQ(LookupFilterDisplayItem("", "Kovinarstvo"), QStringLiteral("Kovinarstvo"));
    EXPECT_EQ(LookupFilterDisplayItem("P001", ""), QStringLiteral("P001"));
    // The semicolon separates items, so a text that contains one cannot be a single key.
    EXPECT_FALSE(IsLookupKeyItem(QStringLiteral("1;2")));
    EXPECT_EQ(TextFilterItem(QStringLiteral("  abc ")), QStringLiteral("abc"));

    // The page depends on the field kind and, for some kinds, on the pick values. Kind 7 gets a
    // list box with them and a drop-down without, kind 1 stays with text even when it has them,
    // and 4 and 384 get the list box without any.
    struct TPageCase
    {
        int kind;
        const char *pickValues;
        const char *page;
    } pages[] = {
        {3, "", "Datum"}, {2095, "", "Datum"}, {24, "", "DatumInUra"}, {2108, "", "DatumInUra"}, {5, "", "Stevila"},
        {2098, "", "Trajanje"}, {4, "", "ListBox"}, {384, "", "ListBox"}, {7, "A;B", "ListBox"}, {1, "A;B", "Text"},
        {90004, "", "Text"}, {7, "", "DropDown"},
    };
    for (const TPageCase &p : pages)
        EXPECT_EQ(FilterValuePageName(FilterValuePageOf(p.kind, p.pickValues)), QString::fromUtf8(p.page)) << p.kind;
    EXPECT_TRUE(FilterValueTakesEditMask(33));
    EXPECT_FALSE(FilterValueTakesEditMask(2));
}

TEST_F(FilterValueTextTest, ReadingValuesIntoEditors)
{
    EXPECT_EQ(FilterValueItems(QString()), QStringList());
    // The empty item after the separator is kept, because it stands for the open upper bound of
    // the range.
    EXPECT_EQ(FilterValueItems(QStringLiteral("20240101;")), QStringList({"20240101", ""}));
    EXPECT_EQ(FilterValueItems(FilterEmptyValue()), QStringList({""}));
    // A sentinel is blanked item by item, so the "x" beside it survives.
    EXPECT_EQ(FilterValueItems(QStringLiteral("@NOTEMPTY@;x")), QStringList({"", "x"}));
    // One display item is not read back: the editor shows it.
    EXPECT_EQ(FilterDisplayItems(QStringLiteral("Alfa")), QStringList());
    EXPECT_EQ(FilterDisplayItems(QStringLiteral("Alfa;Beta")), QStringList({"Alfa", "Beta"}));

    TDateTime date;
    EXPECT_TRUE(ReadDateFilterItem(QStringLiteral("20240101"), date));
    EXPECT_EQ(date.Value(), EncodeDate(2024, 1, 1).Value());
    // The text has the eight characters of a date, so length alone is not enough: the x makes it
    // fail.
    EXPECT_FALSE(ReadDateFilterItem(QStringLiteral("2024x101"), date));
    EXPECT_FALSE(ReadDateFilterItem(QString(), date));
    // Seconds that are missing are read as 0, which fits the items written with minutes only.
    EXPECT_EQ(ReadDateTimeFilterItem(QStringLiteral("20240305 14:30")).Value(),
              EncodeDateTime(2024, 3, 5, 14, 30, 0, 0).Value());
    EXPECT_EQ(ReadDateTimeFilterItem(QStringLiteral("20240305 14:30:15")).Value(),
              EncodeDateTime(2024, 3, 5, 14, 30, 15, 0).Value());
    // The display form is not an accepted input. This reader throws on it, whereas
    // ReadDateFilterItem returns false for a text it cannot read.
    EXPECT_THROW(ReadDateTimeFilterItem(QStringLiteral("5.3.2024")), EConvertError);

    // System values and statements.
    EXPECT_EQ(SystemValueOf(QStringLiteral("§CDAY§")), QStringLiteral("§CDAY§"));
    EXPECT_EQ(SystemValueOf(FilterNotEmptyValue()), FilterNotEmptyValue());
    // An empty result means that the value is an ordinary one.
    EXPECT_EQ(SystemValueOf(QStringLiteral("abc")), QString());
    EXPECT_TRUE(IsSelectFilterValue(QStringLiteral("SELECT id FROM x")));
    // SELECT must stand as a word of its own, so a plain text that merely begins with these
    // letters remains a value.
    EXPECT_FALSE(IsSelectFilterValue(QStringLiteral("SELECTED")));
    // A statement gets a fixed word in place of its result. Field kind and pick lists play no part
    // for it or for the sentinel below, which are both recognised from the value alone.
    EXPECT_EQ(dm->FilterGetDisplayTextForValue(nullptr, "Stanje", 1, 1, QString(), "SELECT id FROM x", QString(),
                                               QString(), QString(), QString()),
              QStringLiteral("<naknadno>"));
    EXPECT_EQ(dm->FilterGetDisplayTextForValue(nullptr, "Stanje", 1, 1, QString(), FilterEmptyValue(), QString(),
                                               QString(), QString(), QString()),
              QStringLiteral("<Prazno>"));
}

TEST_F(FilterValueTextTest, ValueTypesAndPanelVisibility)
{
    // Several values win over a range: "1" with "1" gives 2. A range setting outside the known
    // types, such as "7", falls back to 0, a single value.
    struct TCase
    {
        const char *range, *multi;
        int type;
    } cases[] = {{"1", "", 1}, {"2", "", 2}, {"3", "0", 3}, {"6", "", 6}, {"7", "", 0}, {"", "", 0}, {"1", "1", 2}};
    for (const TCase &c : cases)
        EXPECT_EQ(ViewSpecFilterValueType(c.range, c.multi), c.type) << c.range << "/" << c.multi;
    EXPECT_EQ(FilterValueTypeOf(QStringLiteral("1")), 1);
    // Type 2 also holds several items, but they are a list and not two bounds.
    EXPECT_FALSE(IsRangeFilterValueType(2));
    EXPECT_TRUE(IsRangeFilterValueType(4));

    PCustomFilterInfo f;
    // "1" is shown in both modes, "2" only outside ddMode and "3" only inside it. "0" and the
    // unknown "4" are not shown outside it.
    struct TShow
    {
        const char *visible;
        bool ddMode, shown;
    } shows[] = {{"1", false, true}, {"1", true, true}, {"2", false, true}, {"2", true, false}, {"3", false, false},
                 {"3", true, true}, {"0", false, false}, {"4", false, false}};
    for (const TShow &s : shows) {
        f.Visible = QString::fromUtf8(s.visible);
        EXPECT_EQ(FilterIsShown(&f, s.ddMode), s.shown) << s.visible << s.ddMode;
        // The data module's function has to give the same answer as the free one, so both are held
        // to the same table.
        EXPECT_EQ(dm->FilterJeVisible(&f, s.ddMode), s.shown) << s.visible << s.ddMode;
    }
    // A null filter counts as not shown. The cast gives the null a definite type, so that the call
    // picks the version for a PCustomFilterInfo.
    EXPECT_FALSE(dm->FilterJeVisible(static_cast<const PCustomFilterInfo *>(nullptr), false));
}

} // namespace
