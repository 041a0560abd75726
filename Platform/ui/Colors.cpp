/*
 * Converts colours between the stored integer form, QColor and text. System colours are looked up
 * in the application's palette at the time of the call, so the same value can give another result
 * after the palette changes. Reading text tries the name table first and then a number; writing
 * text goes through the same table and falls back to hexadecimal, which the reading side accepts
 * again.
 */
#include "Platform/ui/Colors.h"

#include "Platform/rtl/Exception.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace {

struct NamedColor
{
    TColor color;
    const char *name;
};

// Some colours share a value, and ColorToString takes the first match: 0xC0C0C0 is written as
// clSilver and 0x808080 as clGray, while clLtGray and clDkGray are still understood when read.
// Moving entries changes the text that is written.
const NamedColor namedColors[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"}, {clNavy, "clNavy"},
    {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"}, {clSilver, "clSilver"}, {clRed, "clRed"},
    {clLime, "clLime"}, {clYellow, "clYellow"}, {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"},
    {clWhite, "clWhite"}, {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"},
    {clMedGray, "clMedGray"}, {clLtGray, "clLtGray"}, {clDkGray, "clDkGray"},
    {clActiveBorder, "clActiveBorder"}, {clActiveCaption, "clActiveCaption"}, {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"}, {clBtnFace, "clBtnFace"}, {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"}, {clBtnText, "clBtnText"}, {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"}, {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"}, {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"}, {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"}, {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clInfoBk, "clInfoBk"}, {clInfoText, "clInfoText"},
    {clMenu, "clMenu"}, {clMenuBar, "clMenuBar"}, {clMenuHighlight, "clMenuHighlight"}, {clMenuText, "clMenuText"},
    {clNone, "clNone"}, {clScrollBar, "clScrollBar"}, {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"}, {clWindowText, "clWindowText"},
};

// Gives the palette role for a system colour index. The group is set as well, since grey text (17)
// is the ordinary text role in its disabled state.
QPalette::ColorRole RoleOf(int index, QPalette::ColorGroup &group)
{
    group = QPalette::Active;
    switch (index) {
    case 5: return QPalette::Base;                       // window
    case 7: case 8: return QPalette::Text;               // menu text, window text
    case 13: case 29: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 16: return QPalette::Dark;
    case 17: group = QPalette::Disabled; return QPalette::Text;
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;
    case 21: return QPalette::Shadow;
    case 22: return QPalette::Midlight;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    case 26: return QPalette::Link;
    default: return QPalette::Button;                    // faces, bars and frames
    }
}

} // namespace

// Red goes into the lowest byte, so red 255, green 128, blue 0 becomes 0x0080FF. The alpha part is
// dropped.
TColor QColorToColor(const QColor &c) { return TColor(c.red() | (c.green() << 8) | (c.blue() << 16)); }

TColor ColorToRGB(TColor color)
{
    // The top bit marks a system colour and is the sign bit of TColor, so a negative value is a
    // system colour.
    if (color < 0) {
        // The caption gradients have no role in the palette: the desktop's default blues.
        if (color == clGradientActiveCaption)
            return 0xEAD1B9;
        if (color == clGradientInactiveCaption)
            return 0xF2E4D7;
        QPalette::ColorGroup group;
        const QPalette::ColorRole role = RoleOf(int(quint32(color) & 0xFF), group);
        return QColorToColor(QApplication::palette().color(group, role));
    }
    // clNone and clDefault are positive and end here too: clNone gives 0xFFFFFF and clDefault 0.
    return color & 0xFFFFFF;
}

QColor ColorToQColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

bool IdentToColor(const QString &ident, TColor &color)
{
    for (const NamedColor &n : namedColors)
        if (ident.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0) {
            color = n.color;
            return true;
        }
    // The output colour is left untouched when no name matches.
    return false;
}

TColor StringToColor(const QString &text)
{
    TColor color = 0;
    if (IdentToColor(text, color))
        return color;
    // Spaces around a number are dropped; a name has been compared with the text as it was given.
    const QString t = text.trimmed();
    bool ok = false;
    qint64 value = 0;
    if (t.startsWith(QLatin1Char('$')))
        value = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toLongLong(&ok, 16);
    else
        value = t.toLongLong(&ok, 10);
    // The range covers both the signed and the unsigned reading of 32 bits: "$80000005" and
    // "-2147483643" both give clWindow.
    if (!ok || value < -2147483648LL || value > 0xFFFFFFFFLL)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return TColor(quint32(value));
}

QString ColorToString(TColor color)
{
    for (const NamedColor &n : namedColors)
        if (n.color == color)
            return QLatin1String(n.name);
    // The unsigned cast keeps a minus sign out of system colours that have no name. 0x123456
    // becomes "$00123456".
    return QStringLiteral("$%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}
