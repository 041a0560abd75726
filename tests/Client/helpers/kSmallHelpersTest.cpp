#include "Client/helpers/kSmallHelpers.h"

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/Variant.h"
#include "tests/support/TestTexts.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TextToVariantOfType, SentinelsWinOverEveryKind)
{
    for (int kind = 1; kind <= 6; ++kind) {
        EXPECT_TRUE(VarIsEmpty(TextToVariantOfType(QStringLiteral("@EMPTYSTRING@"), kind))) << kind;
        EXPECT_TRUE(VarIsNull(TextToVariantOfType(QStringLiteral("@NULLSTRING@"), kind))) << kind;
    }
}

TEST(TextToVariantOfType, Kinds)
{
    EXPECT_EQ(VarType(TextToVariantOfType(QStringLiteral("abc"), 1)), varOleStr);
    EXPECT_EQ(TextToVariantOfType(QStringLiteral("abc"), 1).ToString(), QStringLiteral("abc"));
    EXPECT_EQ(TextToVariantOfType(QStringLiteral("-42"), 2).ToInt(), -42);
    EXPECT_THROW(TextToVariantOfType(QStringLiteral("4x"), 2), EConvertError);
    EXPECT_THROW(TextToVariantOfType(QStringLiteral("x"), 3), EConvertError);
    const TDateTime d = TextToVariantOfType(QStringLiteral("20240305"), 4).ToDateTime();
    EXPECT_EQ(d.Value(), EncodeDate(2024, 3, 5).Value());
    EXPECT_EQ(VarType(TextToVariantOfType(QStringLiteral("2024"), 4)), varDate);
    EXPECT_EQ(TextToVariantOfType(QStringLiteral("2024"), 4).ToDateTime().Value(), 0.0);
    EXPECT_EQ(TextToVariantOfType(QStringLiteral("20240305 14:30"), 5).ToDateTime().Value(),
              EncodeDateTime(2024, 3, 5, 14, 30, 0, 0).Value());
    EXPECT_THROW(TextToVariantOfType(QStringLiteral("2024-03-05"), 5), EConvertError);
    EXPECT_TRUE(VarIsNull(TextToVariantOfType(QStringLiteral("abc"), 6)));
    EXPECT_TRUE(VarIsNull(TextToVariantOfType(QStringLiteral("abc"), 0)));
}

TEST(TextToVariantOfType, DotNumbersWhateverTheDecimalSeparator)
{
    for (const char sep : {',', '.'}) {
        TFormatSettings fs;
        fs.DecimalSeparator = QLatin1Char(sep);
        fs.ThousandSeparator = QLatin1Char(sep == ',' ? '.' : ',');
        ScopedFormatSettings scoped(fs);
        EXPECT_EQ(TextToVariantOfType(QStringLiteral("3.5"), 3).ToDouble(), 3.5) << sep;
        EXPECT_EQ(TextToVariantOfType(QStringLiteral("-0.25"), 3).ToDouble(), -0.25) << sep;
    }
}

TEST(YearBounds, Table)
{
    const TDateTime mid = EncodeDateTime(2024, 3, 15, 13, 0, 0, 0);
    struct Case { TDateTime got; int y, m, d; };
    const Case cases[] = {
        {StartOfYearOf(mid), 2024, 1, 1},      {EndOfYearOf(mid), 2024, 12, 31},
        {EndOfPreviousYear(mid), 2023, 12, 31}, {StartOfPreviousYear(mid), 2023, 1, 1},
        {StartOfNextYear(EncodeDate(2024, 12, 31)), 2025, 1, 1}, {EndOfNextYear(mid), 2025, 12, 31},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got.Value(), EncodeDate(c.y, c.m, c.d).Value()) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(StartOfYearOf(std::nan("")).Value(), 0.0);
}

TEST(SmallTexts, Table)
{
    EXPECT_EQ(Text(DigitsOnly(QStringLiteral("SI56 0201-0001"))), "5602010001");
    EXPECT_EQ(StripSlovenianDiacritics(QStringLiteral("Đurđa")), QStringLiteral("Djurdja"));
    EXPECT_EQ(StripSlovenianDiacritics(QStringLiteral("ČćŠšŽžĐ x")), QStringLiteral("CcSsZzDj x"));
    EXPECT_EQ(Text(RepeatChar(QLatin1Char('-'), 3)), "---");
    EXPECT_EQ(Text(RepeatChar(QLatin1Char('-'), 0)), "");
    EXPECT_EQ(Text(RepeatChar(QLatin1Char('-'), -2)), "");

    EXPECT_EQ(Text(PadLeftWithText(QStringLiteral(" 12 "), 5, QStringLiteral("0"))), "00012");
    EXPECT_EQ(Text(PadLeftWithText(QStringLiteral("12"), 5, QStringLiteral("ab"))), "abab12"); // reached or passed
    EXPECT_EQ(Text(PadLeftWithText(QStringLiteral("123456"), 3, QStringLiteral("0"))), "123");
    EXPECT_EQ(Text(PadLeftWithText(QStringLiteral("12"), 5, QString())), "12");

    EXPECT_EQ(Text(StripQualifier(QStringLiteral("dbo.Partner.Name"))), "Partner.Name");
    EXPECT_EQ(Text(StripQualifier(QStringLiteral("Name"))), "Name");
    EXPECT_EQ(Text(LastNameSegment(QStringLiteral("a;b.c/d.txt"))), "txt");
    EXPECT_EQ(Text(LastNameSegment(QStringLiteral("x;C:\\dir\\file"))), "file");
    EXPECT_EQ(Text(LastNameSegment(QStringLiteral("plain"))), "plain");
    EXPECT_EQ(Text(LastNameSegment(QStringLiteral("a;"))), "");
}

TEST(Rounding, Table)
{
    struct Case { int decimals; double value, rounded; };
    const Case cases[] = {
        {2, 2.675, 2.68},  {2, -2.675, -2.68}, {2, 1.005, 1.01},  {2, 2.674999, 2.67}, {2, 0.125, 0.13},
        {0, 2.5, 3},       {0, -0.5, -1},      {3, 1.0005, 1.001}, {2, 0, 0},          {2, 1e-9, 0},
        {4, 12345.67895, 12345.679},           {2, 0.1 + 0.2, 0.3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RoundToDecimals(c.decimals, c.value), c.rounded) << c.value << " to " << c.decimals;
    EXPECT_EQ(RoundMoney(2.675), 2.68);
    EXPECT_EQ(RoundMoney(std::nan("")), 0.0);
}

TEST(Lists, ItemPosInList)
{
    EXPECT_EQ(ItemPosInList(QStringLiteral("B"), QStringLiteral("A;B;C"), QStringLiteral(";"), false), 3);
    EXPECT_EQ(ItemPosInList(QStringLiteral("b"), QStringLiteral("A;B;C"), QStringLiteral(";"), true), 0);
    EXPECT_EQ(ItemPosInList(QStringLiteral("b"), QStringLiteral("A;B;C"), QStringLiteral(";"), false), 3);
    EXPECT_EQ(ItemPosInList(QStringLiteral("A"), QStringLiteral("A;B;C"), QStringLiteral(";"), true), 1);
    EXPECT_EQ(ItemPosInList(QStringLiteral("č"), QStringLiteral("a,Č"), QStringLiteral(","), false), 3);
    EXPECT_EQ(ItemPosInList(QStringLiteral("AB"), QStringLiteral("A;ABC"), QStringLiteral(";"), true), 0);
}

TEST(Names, FieldAndStatementTests)
{
    EXPECT_TRUE(IsIdFieldName(QStringLiteral("PARTNERID")));
    EXPECT_TRUE(IsIdFieldName(QStringLiteral("ksViewId")));
    EXPECT_FALSE(IsIdFieldName(QStringLiteral("WSID")));
    EXPECT_FALSE(IsIdFieldName(QStringLiteral("idpbank.wsid")));
    EXPECT_FALSE(IsIdFieldName(QStringLiteral("Name")));
    EXPECT_TRUE(IsSelectStatement(QStringLiteral("select * from x")));
    EXPECT_FALSE(IsSelectStatement(QStringLiteral("SELECTED")));
}

TEST(Search, FindTextPos)
{
    const QString text = QStringLiteral("abcabc");
    struct Case { const char *sub; int start; bool backwards; int pos; };
    const Case cases[] = {
        {"bc", 1, false, 2}, {"bc", 3, false, 5}, {"bc", 6, false, 0}, {"x", 1, false, 0},
        {"bc", 1, true, 5},  {"bc", 5, true, 2},  {"bc", 6, true, 5},  {"bc", 2, true, 0},
        {"", 1, false, 0},   {"abcabcx", 1, true, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindTextPos(QString::fromLatin1(c.sub), text, c.start, c.backwards), c.pos)
            << c.sub << " from " << c.start << (c.backwards ? " back" : "");
}

TEST(Search, FindWordBreak)
{
    const QString text = QStringLiteral("ab cd\r\nef");
    EXPECT_EQ(FindWordBreak(text, 1, false), 3);
    EXPECT_EQ(FindWordBreak(text, 4, false), 6);
    EXPECT_EQ(FindWordBreak(text, 8, false), 0);
    EXPECT_EQ(FindWordBreak(text, 1, true), 7);
    EXPECT_EQ(FindWordBreak(text, 5, true), 3);
    EXPECT_EQ(FindWordBreak(text, 2, true), 0);
    EXPECT_EQ(FindWordBreak(QString(), 1, false), 0);
}
