/*
 * Checks that colour text parses by name in either letter case, as decimal or as hex after $ or
 * 0x, and that bad text throws. System colours resolve through the application's palette, so a
 * QApplication must exist before these tests run.
 */
#include "Platform/rtl/Exception.h"
#include "Platform/ui/Colors.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

TEST(Colors, NamesNumbersAndSystemColours)
{
    struct Case
    {
        const char *text;
        TColor color;
    };
    // A negative decimal is read as its 32-bit pattern: -16777201 becomes 0xFF00000F.
    const Case cases[] = {
        {"clRed", clRed}, {"CLRED", 0x0000FF}, {"clNavy", 0x800000}, {"clBtnFace", TColor(0x8000000F)},
        {"255", 0xFF}, {"$00FF00", 0x00FF00}, {"-16777201", TColor(0xFF00000F)}, {"0x10", 16},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StringToColor(QLatin1String(c.text)), c.color) << c.text;
    for (const char *bad : {"", "red", "$", "12x", "99999999999"})
        EXPECT_THROW(StringToColor(QLatin1String(bad)), EConvertError) << bad;
    EXPECT_EQ(ColorToString(clRed), QStringLiteral("clRed"));
    EXPECT_EQ(ColorToString(0x123456), QStringLiteral("$00123456"));
    // 0x00BBGGRR on the way in, RGB on the way out.
    EXPECT_EQ(ColorToQColor(0x00332211), QColor(0x11, 0x22, 0x33));
    // Red sits in the low byte: 0x11 red ends up last in 0x00332211.
    EXPECT_EQ(QColorToColor(QColor(0x11, 0x22, 0x33)), 0x00332211);
    EXPECT_EQ(ColorToRGB(clWindow), QColorToColor(QApplication::palette().color(QPalette::Base)));
    EXPECT_EQ(ColorToRGB(clHighlight), QColorToColor(QApplication::palette().color(QPalette::Highlight)));
}

} // namespace
