/*
 * Checks three conversions with tables of input and expected output: block format names to HTML
 * tags and back, CSS colours to numbers and back, and URLs to origins. The functions are called
 * directly, with no page or web engine, and the tests share no state.
 */
#include "Platform/web/WebEditPage.h"
#include "Platform/web/WebExternal.h"

#include <QUrl>

#include <gtest/gtest.h>

TEST(BlockFormats, EveryNameHasItsElementAndParagraphsReadBackAsNormal)
{
    const struct
    {
        const char *Name;
        const char *Tag;
        const char *ReadBack;
    } cases[] = {
            {"Normal", "p", "Normal"},           {"Formatted", "pre", "Formatted"},
            {"Address", "address", "Address"},   {"Heading 1", "h1", "Heading 1"},
            {"Heading 2", "h2", "Heading 2"},    {"Heading 3", "h3", "Heading 3"},
            {"Heading 4", "h4", "Heading 4"},    {"Heading 5", "h5", "Heading 5"},
            {"Heading 6", "h6", "Heading 6"},    {"Numbered list", "ol", "Numbered list"},
            {"Bulleted list", "ul", "Bulleted list"}, {"Directory list", "dir", "Directory list"},
            {"Menu list", "menu", "Menu list"},  {"Definition term", "dt", "Definition term"},
            {"Definition", "dd", "Definition"},  {"Paragraph", "p", "Normal"},
    };
    // The sizes must agree before the loop indexes the list by the table's positions; the order of
    // the names is checked too.
    ASSERT_EQ(BlockFormatNames().size(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        EXPECT_EQ(BlockFormatNames().at(int(i)), QString::fromLatin1(cases[i].Name));
        EXPECT_EQ(BlockFormatTag(QString::fromLatin1(cases[i].Name)), QString::fromLatin1(cases[i].Tag));
        // "Normal" and "Paragraph" both map to "p", so the way back can give only one of them, and
        // that is "Normal".
        EXPECT_EQ(BlockFormatName(QString::fromLatin1(cases[i].Tag)), QString::fromLatin1(cases[i].ReadBack));
    }
    // The lookup ignores case, and an unknown name or tag gives an empty string instead of a
    // default format.
    EXPECT_EQ(BlockFormatTag(QStringLiteral("heading 2")), QStringLiteral("h2"));
    EXPECT_EQ(BlockFormatTag(QStringLiteral("Heading 7")), QString());
    EXPECT_EQ(BlockFormatName(QStringLiteral("div")), QString());
}

// Blue is the highest byte and red the lowest: rgb(0, 128, 255) is 0xFF, 0x80, 0x00 from the top,
// so 0xFF8000. Alpha is dropped. A component above 255, a colour name and an empty text all give
// -1.
TEST(CssColors, ReadAsColourNumbersWithRedInTheLowestByte)
{
    const struct
    {
        const char *Css;
        int Number;
    } cases[] = {
            {"rgb(255, 0, 0)", 0x0000FF}, {"rgb(0, 128, 255)", 0xFF8000}, {"rgba(1, 2, 3, 0.5)", 0x030201},
            {"#00ff00", 0x00FF00},        {"#123456", 0x563412},          {"rgb(256, 0, 0)", -1},
            {"red", -1},                  {"", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Css);
        EXPECT_EQ(CssColorToNumber(QString::fromLatin1(c.Css)), c.Number);
        // Only real colours make the round trip, as -1 stands for "not a colour" and has no CSS
        // form.
        if (c.Number >= 0) {
            EXPECT_EQ(CssColorToNumber(NumberToCssColor(c.Number)), c.Number);
        }
    }
    EXPECT_EQ(NumberToCssColor(0x0000FF), QStringLiteral("#ff0000"));
}

TEST(WebOrigins, AreSerialisedAsTheEngineGivesThem)
{
    const struct
    {
        const char *Url;
        const char *Origin;
    } cases[] = {
            {"http://127.0.0.1:8080/scripts/page.html", "http://127.0.0.1:8080"},
            {"https://Server.Example/a?b", "https://server.example"},
            {"https://server.example:443/", "https://server.example"},
            {"http://server.example:80/", "http://server.example"},
            {"file:///home/user/page.html", "file://"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SerialisedOrigin(QUrl(QString::fromLatin1(c.Url))), QString::fromLatin1(c.Origin)) << c.Url;
}
