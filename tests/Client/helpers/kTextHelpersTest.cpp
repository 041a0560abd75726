#include "Client/helpers/kTextHelpers.h"

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"

#include <gtest/gtest.h>

#include <random>

namespace {

const QChar Nbsp(0x00A0);

// The replace-all loop as first written: replace the leftmost occurrence, search again from the start.
// Gives up (false) where the loop would run on.
bool ReferenceReplaceAll(QString text, const QString &oldText, const QString &newText, QString &result)
{
    if (oldText == newText) {
        result = text;
        return true;
    }
    for (int steps = 0; steps < 10000; ++steps) {
        const qsizetype at = text.indexOf(oldText);
        if (at < 0) {
            result = text;
            return true;
        }
        text.replace(at, oldText.size(), newText);
        if (text.size() > 100000)
            return false;
    }
    return false;
}

} // namespace

TEST(JoinAndSplit, JoinStrings)
{
    EXPECT_EQ(JoinStrings({}, QStringLiteral(";")), QString());
    EXPECT_EQ(JoinStrings({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral(", ")), QStringLiteral("a, b"));
    const QStringList pairs{QStringLiteral("a=1"), QStringLiteral("b"), QStringLiteral("c=3=4")};
    EXPECT_EQ(JoinStrings(pairs, QStringLiteral(";"), true), QStringLiteral("a;;c"));
    EXPECT_EQ(JoinStrings(pairs, QStringLiteral(";"), false), QStringLiteral("a=1;b;c=3=4"));
    // Without "=" anywhere the names are the items themselves.
    EXPECT_EQ(JoinStrings({QStringLiteral("x"), QStringLiteral("y")}, QStringLiteral(";"), true), QStringLiteral("x;y"));
}

TEST(JoinAndSplit, SplitText)
{
    struct Case { QString text, sep; QStringList items; };
    const Case cases[] = {
        {QString(), QStringLiteral(";"), {}},
        {QStringLiteral(";"), QStringLiteral(";"), {QString(), QString()}},
        {QStringLiteral("a;;b"), QStringLiteral(";"), {QStringLiteral("a"), QString(), QStringLiteral("b")}},
        {QStringLiteral("a;"), QStringLiteral(";"), {QStringLiteral("a"), QString()}},
        {QStringLiteral("a<>b<>"), QStringLiteral("<>"), {QStringLiteral("a"), QStringLiteral("b"), QString()}},
        {QStringLiteral("a;b"), QString(), {QStringLiteral("a;b")}},
    };
    for (const Case &c : cases) {
        QStringList list{QStringLiteral("stale")};
        SplitText(list, c.text, c.sep);
        EXPECT_EQ(list, c.items) << c.text.toStdString();
    }
}

TEST(JoinAndSplit, SplitQuotedText)
{
    QStringList list{QStringLiteral("stale")};
    SplitQuotedText(list, QStringLiteral("a;'b;c';d"), QLatin1Char(';'));
    EXPECT_EQ(list, (QStringList{QStringLiteral("a"), QStringLiteral("'b;c'"), QStringLiteral("d")}));
    SplitQuotedText(list, QStringLiteral("'x;y;"), QLatin1Char(';'));
    EXPECT_EQ(list, QStringList{QStringLiteral("'x;y;")});
    SplitQuotedText(list, QStringLiteral("a;"), QLatin1Char(';'));
    EXPECT_EQ(list, (QStringList{QStringLiteral("a"), QString()}));
    SplitQuotedText(list, QString(), QLatin1Char(';'));
    EXPECT_TRUE(list.isEmpty());
}

TEST(Replace, ReplaceAllTextCases)
{
    struct Case { const char *text, *oldText, *newText, *result; };
    const Case cases[] = {
        {"a    b  c", "  ", " ", "a b c"},      // a replacement creates the next occurrence
        {"aaab", "ab", "b", "b"},
        {"abc", "", "z", "abc"},
        {"abc", "b", "b", "abc"},
        {"abc", "x", "y", "abc"},
        {"a.b.c", ".", "..", "a..b..c"},       // new holds old: each occurrence once
        {"xx", "x", "axb", "axbaxb"},
        {"", "a", "b", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReplaceAllText(QString::fromUtf8(c.text), QString::fromUtf8(c.oldText), QString::fromUtf8(c.newText)),
                  QString::fromUtf8(c.result))
            << c.text << " / " << c.oldText << " / " << c.newText;
}

TEST(Replace, ReplaceAllTextAgreesWithTheLoopWhereItEnds)
{
    std::mt19937 rng(7);
    auto word = [&](int maxLen) {
        QString s;
        const int n = int(rng() % unsigned(maxLen + 1));
        for (int i = 0; i < n; ++i)
            s += QLatin1Char("ab"[rng() % 2]);
        return s;
    };
    int compared = 0;
    for (int i = 0; i < 4000; ++i) {
        const QString text = word(14);
        QString oldText = word(3);
        if (oldText.isEmpty())
            oldText = QStringLiteral("a");
        const QString newText = word(4);
        if (newText.contains(oldText))
            continue;
        QString expected;
        if (!ReferenceReplaceAll(text, oldText, newText, expected))
            continue;
        ++compared;
        ASSERT_EQ(ReplaceAllText(text, oldText, newText), expected)
            << text.toStdString() << " / " << oldText.toStdString() << " / " << newText.toStdString();
    }
    EXPECT_GT(compared, 1000);
}

TEST(Replace, ReplaceAllTextStopsACascadeThatNeverEnds)
{
    // Each "a" doubles the "b"s behind it: the result would hold 2^40 characters.
    EXPECT_THROW(ReplaceAllText(QString(40, QLatin1Char('a')) + QLatin1Char('b'), QStringLiteral("ab"),
                                QStringLiteral("bba")),
                 Exception);
}

TEST(Replace, ReplaceAllTextOnce)
{
    EXPECT_EQ(ReplaceAllTextOnce(QStringLiteral("a.b.c"), QStringLiteral("."), QStringLiteral("..")),
              QStringLiteral("a..b..c"));
    EXPECT_EQ(ReplaceAllTextOnce(QStringLiteral("a    b"), QStringLiteral("  "), QStringLiteral(" ")),
              QStringLiteral("a  b"));
    EXPECT_EQ(ReplaceAllTextOnce(QStringLiteral("aaa"), QStringLiteral("aa"), QStringLiteral("b")), QStringLiteral("ba"));
    EXPECT_EQ(ReplaceAllTextOnce(QStringLiteral("abc"), QStringLiteral("b"), QStringLiteral("b")), QStringLiteral("abc"));
}

TEST(Padding, Table)
{
    EXPECT_EQ(IntToZeroPadded(4, 7), QStringLiteral("0007"));
    EXPECT_EQ(IntToZeroPadded(4, 12345), QStringLiteral("2345"));
    EXPECT_EQ(IntToZeroPadded(12, 9876543210LL), QStringLiteral("009876543210"));
    EXPECT_EQ(PadLeftWithZeros(QStringLiteral("42"), 5), QStringLiteral("00042"));
    EXPECT_EQ(PadLeftWithZeros(QStringLiteral("abcdef"), 3), QStringLiteral("def"));

    EXPECT_EQ(PadLeftTo(QStringLiteral("  12345  "), 3, QLatin1Char('0')), QStringLiteral("123"));
    EXPECT_EQ(PadLeftTo(QStringLiteral("7"), 3, QLatin1Char('0')), QStringLiteral("007"));
    // Cut, then trimmed again: "ab c" cut to 3 is "ab " and then "ab".
    EXPECT_EQ(PadLeftTo(QStringLiteral("ab cd"), 3, QLatin1Char('*')), QStringLiteral("*ab"));
    EXPECT_EQ(PadRightTo(QStringLiteral(" 7 "), 3, QLatin1Char('-')), QStringLiteral("7--"));
    EXPECT_EQ(PadCenterTo(QStringLiteral("ab"), 5, QLatin1Char('*')), QStringLiteral("*ab**"));
    EXPECT_EQ(PadCenterTo(QStringLiteral("ab"), 6, QLatin1Char('*')), QStringLiteral("**ab**"));
    EXPECT_EQ(PadLeftTo(QStringLiteral("abc"), 0, QLatin1Char('*')), QString());

    EXPECT_EQ(TrimLeadingBlanks(QStringLiteral("  \ta ")), QStringLiteral("\ta "));
    // Trimming takes control characters but not the no-break space.
    EXPECT_EQ(TrimText(QStringLiteral("\t a\r\n")), QStringLiteral("a"));
    EXPECT_EQ(TrimText(Nbsp + QStringLiteral("a")), Nbsp + QStringLiteral("a"));
}

TEST(Characters, IsIdentChar)
{
    for (const char c : {'0', '9', 'A', 'Z', 'a', 'z', '_'})
        EXPECT_TRUE(IsIdentChar(QLatin1Char(c))) << c;
    for (const char16_t c : {u'-', u' ', u'@', u'[', u'`', u'{', u'č'})
        EXPECT_FALSE(IsIdentChar(QChar(c)));
}

TEST(Numbers, FloatToDotText)
{
    // A comma locale must not leak into the text.
    ScopedFormatSettings settings(TFormatSettings{});
    struct Case { double value; const char *text; };
    const Case cases[] = {
        {5, "5.00"},       {2.5, "2.5"},   {0.0000001, "0.0000001"}, {-3.25, "-3.25"},
        {0, "0.00"},       {0.1 + 0.2, "0.3"}, {1e20, "100000000000000000000.00"},
        {1234567.125, "1234567.125"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FloatToDotText(c.value), QString::fromLatin1(c.text)) << c.value;
}

TEST(Captions, SortMarkers)
{
    const QString marked = SortMarkerCaption(QStringLiteral("Name"), true, 1);
    EXPECT_EQ(marked, QStringLiteral("Name") + Nbsp + QStringLiteral(" <<"));
    EXPECT_EQ(SortMarkerCaption(QStringLiteral("Name"), false, 0), QStringLiteral("Name") + Nbsp + QStringLiteral(" >"));
    EXPECT_EQ(SortOrderCaption(QStringLiteral("Name"), true, 0), QStringLiteral("Name") + Nbsp + QStringLiteral(" «1"));
    EXPECT_EQ(SortOrderCaption(QStringLiteral("Name"), false, 2), QStringLiteral("Name") + Nbsp + QStringLiteral(" »3"));
    // Marking again replaces the old marker.
    EXPECT_EQ(SortOrderCaption(marked, false, 0), QStringLiteral("Name") + Nbsp + QStringLiteral(" »1"));
    EXPECT_EQ(CaptionBeforeMarker(QStringLiteral("Plain")), QStringLiteral("Plain"));
}

TEST(Codes, IncrementAlphanumericCode)
{
    struct Case { const char *code; int length; char first, last; const char *next; };
    const Case cases[] = {
        {"99", 2, '0', '9', ""},     {"A9", 2, '0', 'Z', "AA"}, {"AZ", 2, '0', 'Z', "B0"},
        {"", 3, '0', '9', "000"},    {"0099", 4, '0', '9', "0100"}, {"0Z", 2, '0', 'Z', "10"},
        {"Az", 2, '0', 'z', "B0"},   {"Z", 1, '0', 'z', "a"},   {"zz", 2, '0', 'z', ""},
        {"AA", 2, 'A', 'Z', "AB"},   {"AZ", 2, 'A', 'Z', "BA"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IncrementAlphanumericCode(QString::fromLatin1(c.code), c.length, QLatin1Char(c.first),
                                            QLatin1Char(c.last)),
                  QString::fromLatin1(c.next))
            << c.code << " in " << c.first << ".." << c.last;
}

TEST(Names, TableNameOfKeyField)
{
    struct Case { const char *field; bool history; const char *table; };
    const Case cases[] = {
        {"Master_ksViewId", false, "ksView"}, {"ksLayoutId_VIS", false, "ksLayout"},
        {"ksViewId", true, "ksView_History"}, {"Description", false, ""},
        {"a_b_PartnerID", false, "Partner"},  {"ID", true, ""},
        {"ksLayoutid_vis", false, "ksLayout"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TableNameOfKeyField(QString::fromLatin1(c.field), c.history), QString::fromLatin1(c.table)) << c.field;
}
