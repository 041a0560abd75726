#include "Client/helpers/kTextEscapes.h"

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "tests/support/TestTexts.h"

#include <gtest/gtest.h>

TEST(Escapes, EachSwitchAlone)
{
    struct Case { const char *plain, *escaped; int which; };
    // which: 0 line breaks, 1 tabs, 2 blanks, 3 exclamations, 4 ats, 5 semicolons
    const Case cases[] = {
        {"a\r\nb", "a/NL/b", 0}, {"a\tb", "a/TAB/b", 1},      {"a        b", "a/SPC/b", 2},
        {"a!", "a/EXCLM/", 3},   {"a@b", "a/AT/b", 4},        {"a;b", "a/SMCLN/b", 5},
    };
    for (const Case &c : cases) {
        const bool on[6] = {c.which == 0, c.which == 1, c.which == 2, c.which == 3, c.which == 4, c.which == 5};
        const QString plain = U(c.plain);
        const QString escaped = U(c.escaped);
        EXPECT_EQ(EncodeTextEscapes(plain, on[0], on[1], on[2], on[3], on[4], on[5]), escaped) << c.escaped;
        EXPECT_EQ(DecodeTextEscapes(escaped, on[0], on[1], on[2], on[3], on[4], QString(), on[5]), plain) << c.escaped;
        // With every other switch on, this one off, the text stays.
        EXPECT_EQ(EncodeTextEscapes(plain, !on[0], !on[1], !on[2], !on[3], !on[4], !on[5]), plain) << c.plain;
        EXPECT_EQ(DecodeTextEscapes(escaped, !on[0], !on[1], !on[2], !on[3], !on[4], QString(), !on[5]), escaped)
            << c.escaped;
    }
}

TEST(Escapes, LineBreaksAndIndent)
{
    const QString encoded = EncodeTextEscapes(QStringLiteral("one\r\ntwo"), true, false, false, false, false);
    EXPECT_EQ(Text(encoded), "one/NL/two");
    EXPECT_EQ(Text(DecodeTextEscapes(encoded, true, false, false, false, false, QStringLiteral("  "))), "one\r\n  two");
    // Lone CR and LF are no line breaks.
    EXPECT_EQ(Text(EncodeTextEscapes(QStringLiteral("a\rb\nc\n\r"), true, false, false, false, false)), "a\rb\nc\n\r");
    // An indent that itself holds the escape is not decoded again.
    EXPECT_EQ(Text(DecodeTextEscapes(QStringLiteral("a/NL/b"), true, false, false, false, false, QStringLiteral("/NL/"))),
              "a\r\n/NL/b");
}

TEST(Escapes, BlankRuns)
{
    auto enc = [](int blanks) { return Text(EncodeTextEscapes(QString(blanks, QLatin1Char(' ')), false, false, true, false, false)); };
    EXPECT_EQ(enc(7), "       ");
    EXPECT_EQ(enc(8), "/SPC/");
    EXPECT_EQ(enc(9), "/SPC/ ");
    EXPECT_EQ(enc(17), "/SPC//SPC/ ");
    EXPECT_EQ(Text(DecodeTextEscapes(QStringLiteral("/SPC//SPC/"), false, false, true, false, false)), std::string(16, ' '));
}

TEST(Escapes, AllTogetherRoundTrip)
{
    const QString plain = QStringLiteral("Line 1!\r\n\tname@host;          end");
    const QString encoded = EncodeTextEscapes(plain, true, true, true, true, true, true);
    EXPECT_EQ(Text(encoded), "Line 1/EXCLM//NL//TAB/name/AT/host/SMCLN//SPC/  end");
    EXPECT_EQ(DecodeTextEscapes(encoded, true, true, true, true, true, QString(), true), plain);
}

TEST(MessageTags, EveryTagMapsToItsKind)
{
    struct Case { const char *tag; int kind; };
    const Case cases[] = {
        {"!MSGTYPE_ERROR!", 1}, {"!MSGTYPE_MESSAGE!", 2}, {"!MSGTYPE_RETURNMESSAGE!", 2},
        {"!MSGTYPE_ABORTMESSAGE!", 2}, {"!MSGTYPE_WARNING!", 3}, {"!MSGTYPE_SECURITYERROR!", 4},
        {"!MSGTYPE_DOCONTINUEQUESTION!", 5}, {"!MSGTYPE_DOCONTINUEQUESTION_YES!", 64}, {"!MSGTYPE_YNQUESTION!", 6},
        {"!MSGTYPE_YNQUESTION_DEFAULT_YES!", 35}, {"!MSGTYPE_SILENT!", 7}, {"!MSGTYPE_USERINPUT!", 8},
        {"!MSGTYPE_DISPLAYSTRINGS!", 9}, {"!MSGTYPE_ABORTDISPLAYSTRINGS!", 9}, {"!MSGTYPE_SHOWEDIT!", 10},
        {"!MSGTYPE_DISPLAYSTRINGSCONFIRMATION!", 11}, {"!MSGTYPE_YNCQUESTION!", 12},
        {"!MSGTYPE_CHANGEPASSWORD!", 13}, {"!MSGTYPE_SESSION_CLOSED!", 14}, {"!MSGTYPE_DROPDOWNINPUT!", 15},
        {"!MSGTYPE_SELECTINPUT!", 16}, {"!MSGTYPE_SILENTRETURN!", 17}, {"!MSGTYPE_REFRESHMASTERGRID!", 18},
        {"!MSGTYPE_REFRESHDETAILGRID!", 19}, {"!MSGTYPE_SHELLEXECUTE!", 20}, {"!MSGTYPE_SHOWEDITDATA!", 21},
        {"!MSGTYPE_UPLOADCLIENTFILES!", 22}, {"!MSGTYPE_UPLOADDOCFILES!", 23}, {"!MSGTYPE_PSPREVIEW!", 24},
        {"!MSGTYPE_HANDLEFILE!", 25}, {"!MSGTYPE_SHOWDATASET!", 26}, {"!MSGTYPE_SHOWDATASET_NOBTNS!", 51},
        {"!MSGTYPE_SHOWEDITDATAMODAL!", 27}, {"!MSGTYPE_SHOWEDITDATAWIZARD!", 40}, {"!MSGTYPE_UPLOADDIR!", 28},
        {"!MSGTYPE_UPLOADDIRSILENT!", 44}, {"!MSGTYPE_DOWNLOADFILE!", 30},
        {"!MSGTYPE_DOWNLOADFILE_AND_RETURN!", 41}, {"!MSGTYPE_SEND_B2BWS!", 57}, {"!MSGTYPE_DOCDLFILES!", 34},
        {"!MSGTYPE_DELETEFILES!", 29}, {"!MSGTYPE_TAPICALL_TXT!", 31}, {"!MSGTYPE_DOCSYNC_TXT!", 32},
        {"!MSGTYPE_DOWNLOADFILE_SILENT!", 39}, {"!MSGTYPE_CLOSE_EDIT!", 46}, {"!MSGTYPE_SILENT_CONTINUE!", 49},
        {"!MSGTYPE_OKCQUESTION!", 50}, {"!MSGTYPE_REFRESHGRID!", 56}, {"!MSGTYPE_SIGN_CONFIRMATION!", 58},
    };
    for (const Case &c : cases) {
        const QString tag = QString::fromLatin1(c.tag);
        EXPECT_EQ(MessageTypeTag(tag, -7), c.kind) << c.tag;
        EXPECT_EQ(MessageTypeTag(tag.toLower(), -7), c.kind) << c.tag;
    }
    for (const char *other : {"!MSGTYPE_NOSUCH!", "!MSGTYPE_ERROR", "MSGTYPE_ERROR!", "", "!MSGTYPE_ERROR! "})
        EXPECT_EQ(MessageTypeTag(QString::fromLatin1(other), 1234), 1234) << other;
}

TEST(MessageTags, TakeMessageTypeTag)
{
    struct Case { const char *text, *rest, *tag; };
    const Case cases[] = {
        {"!MSGTYPE_WARNING!Careful", "Careful", "!MSGTYPE_WARNING!"},
        {"Two words !MSGTYPE_ERROR! here", "Two words  here", "!MSGTYPE_ERROR!"},
        {"Lost !MSGTYPE_ERROR and the rest", "Lost ", "!MSGTYPE_ERROR and the rest"},
        {"a !MSGTYPE_SILENT!!MSGTYPE_ERROR!", "a !MSGTYPE_ERROR!", "!MSGTYPE_SILENT!"},
        {"!MSGTYPE_!", "", "!MSGTYPE_!"},
        {"no tag !msgtype_error!", "no tag !msgtype_error!", ""},
    };
    for (const Case &c : cases) {
        QString text = U(c.text);
        QString tag;
        TakeMessageTypeTag(text, tag);
        EXPECT_EQ(Text(text), c.rest) << c.text;
        EXPECT_EQ(Text(tag), c.tag) << c.text;
    }
}

TEST(LocalizableSegments, Encode)
{
    EXPECT_EQ(Text(EncodeLocalizableMessage(793, QStringLiteral("D"), {QStringLiteral("P")})), "/LCSD/793/LCCD/D/LCPD/P/LCED/");
    EXPECT_EQ(Text(EncodeLocalizableMessage(793, QStringLiteral("D"))), "/LCSD/793/LCCD/D/LCED/");
    EXPECT_EQ(Text(EncodeLocalizableMessage(-5, QString(), {QString(), QStringLiteral("b")})), "/LCSD/-5/LCCD//LCPD//LCPD/b/LCED/");
}

class MarkerTest : public ::testing::Test
{
protected:
    static TFormatSettings Settings()
    {
        TFormatSettings fs;
        fs.ShortDateFormat = QStringLiteral("d.m.yyyy");
        fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
        fs.DecimalSeparator = QLatin1Char(',');
        fs.ThousandSeparator = QLatin1Char('.');
        return fs;
    }
    ScopedFormatSettings settings{Settings()};
};

TEST_F(MarkerTest, DateMarkers)
{
    struct Case { const char *text, *shown; };
    const Case cases[] = {
        {"Due /DTSD/20240305/DTED/.", "Due 5.3.2024."},
        {"/DTSD/20240305 14:30:45/DTED/", "5.3.2024 14:30:45"},
        {"/DTSD/20240305 00:00/DTED/", "5.3.2024"},
        {"/DTSD/20240305/DTED/-/DTSD/20240306/DTED/", "5.3.2024-6.3.2024"},
        {"empty /DTSD//DTED/.", "empty ."},
        {"open /DTSD/20240305 and no close", "open /DTSD/20240305 and no close"},
        {"x/DTED/ /DTSD/20240305/DTED/", "x/DTED/ 5.3.2024"},
        {"/DTSD/20240305/DTED/ then /DTSD/open", "5.3.2024 then /DTSD/open"},
        {"/TTSD/14:30/TTED/ stays", "/TTSD/14:30/TTED/ stays"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(ExpandDateMarkers(U(c.text))), c.shown) << c.text;
    try {
        ExpandDateMarkers(QStringLiteral("/DTSD/2024-03-05/DTED/"));
        ADD_FAILURE() << "a bad date was shown";
    } catch (const EConvertError &e) {
        EXPECT_EQ(Text(e.Message()), "Date and time are written in the wrong format type.");
    }
}

TEST_F(MarkerTest, TimeMarkers)
{
    EXPECT_EQ(Text(ExpandTimeMarkers(QStringLiteral("At /TTSD/14:30/TTED/ and /TTSD/09:05:07/TTED/"))),
              "At 14:30:00 and 09:05:07");
    EXPECT_EQ(Text(ExpandTimeMarkers(QStringLiteral("/TTSD/14:30"))), "/TTSD/14:30");
    EXPECT_THROW(ExpandTimeMarkers(QStringLiteral("/TTSD/1430/TTED/")), EConvertError);
}

TEST_F(MarkerTest, FloatMarkers)
{
    struct Case { const char *text, *shown; };
    const Case cases[] = {
        {"/FLSD/1234,5:#,##0.00/FLED/", "1.234,50"},
        {"/FLSD/abc:0.00/FLED/", "0,00"},
        {"/FLSD/abc/FLED/", "0"},
        {"/FLSD/2,5/FLED/ and /FLSD/-3/FLED/", "2,5 and -3"},
        {"/FLSD/7/FLED", "/FLSD/7/FLED"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(ExpandFloatMarkers(U(c.text))), c.shown) << c.text;

    TFormatSettings dot = Settings();
    dot.DecimalSeparator = QLatin1Char('.');
    dot.ThousandSeparator = QLatin1Char(',');
    ScopedFormatSettings english(dot);
    EXPECT_EQ(Text(ExpandFloatMarkers(QStringLiteral("/FLSD/1234,5:#,##0.00/FLED/"))), "1,234.50");
    EXPECT_EQ(Text(ExpandFloatMarkers(QStringLiteral("/FLSD/2,5/FLED/"))), "2.5");
}

TEST(ExtraMarkers, Strip)
{
    struct Case { const char *text, *stripped; };
    const Case cases[] = {
        {"Shown/EXSDhidden/EXED/ too", "Shown too"},
        {"a/EXSD1/EXED/b/EXSD2/EXED/c", "ab/EXSD2/EXED/c"},
        {"a/EXSD/no end", "ano end"},
        {"plain", "plain"},
        {"a/EXED/b/EXSD/c/EXED/d", "a/EXED/bd"},
        {"a/EXSD", "a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Text(StripExtraMarkers(U(c.text))), c.stripped) << c.text;
}
