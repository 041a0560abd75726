#pragma once

#include <QFont>
#include <QString>

class QColor;

// Colours as metadata and stored layouts keep them: 0x00BBGGRR, system colours with the top bit set and the system's
// colour index in the low byte.
using TColor = qint32;

enum : TColor {
    clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080, clNavy = 0x800000,
    clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF,
    clLime = 0x00FF00, clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
    clLtGray = 0xC0C0C0, clDkGray = 0x808080, clWhite = 0xFFFFFF, clMoneyGreen = 0xC0DCC0,
    clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0,
    clNone = 0x1FFFFFFF, clDefault = 0x20000000,
};

// System colours (top bit and the system's index).
constexpr TColor SystemColor(int index) { return TColor(0x80000000u | unsigned(index)); }
inline constexpr TColor clScrollBar = SystemColor(0), clBackground = SystemColor(1), clActiveCaption = SystemColor(2),
    clInactiveCaption = SystemColor(3), clMenu = SystemColor(4), clWindow = SystemColor(5), clWindowFrame = SystemColor(6),
    clMenuText = SystemColor(7), clWindowText = SystemColor(8), clCaptionText = SystemColor(9),
    clActiveBorder = SystemColor(10), clInactiveBorder = SystemColor(11), clAppWorkSpace = SystemColor(12),
    clHighlight = SystemColor(13), clHighlightText = SystemColor(14), clBtnFace = SystemColor(15),
    clBtnShadow = SystemColor(16), clGrayText = SystemColor(17), clBtnText = SystemColor(18),
    clInactiveCaptionText = SystemColor(19), clBtnHighlight = SystemColor(20), cl3DDkShadow = SystemColor(21),
    cl3DLight = SystemColor(22), clInfoText = SystemColor(23), clInfoBk = SystemColor(24),
    clHotLight = SystemColor(26), clGradientActiveCaption = SystemColor(27),
    clGradientInactiveCaption = SystemColor(28), clMenuHighlight = SystemColor(29), clMenuBar = SystemColor(30);

// System colours resolved through the application's palette; others as they are (without the top byte).
TColor ColorToRGB(TColor color);
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor &color);

// "clRed" and the other names, ignoring case; false for any other text.
bool IdentToColor(const QString &ident, TColor &color);
// A colour name or a number (decimal, or hexadecimal after "$"); other texts raise EConvertError.
TColor StringToColor(const QString &text);
QString ColorToString(TColor color); // the name when there is one, else "$00BBGGRR"

// A font with its colour, as style settings and layouts describe it.
struct TFont
{
    QFont Font;
    TColor Color = clWindowText;
};
