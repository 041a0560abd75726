#pragma once

#include "Platform/ui/Colors.h"
#include "Platform/ui/DialogService.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QAbstractButton;
class QFont;
class QPaintDevice;
class QPainter;
class QWidget;

// Restyling by the server's setting texts ("FontName=Arial;FontSize=12" or one setting a line), text
// measurement, scaling to the screen's resolution and the message dialog with own captions and a link.

// True when a font property or a caption changed. The parsed lines go to lines when it is given. A
// FONTCOLOR that is no colour raises EConvertError; the settings before it stay applied.
bool ApplyStyleSettings(TFont &font, const QString &settings, QStringList *lines, const QString &prefix);
// A form: its font and colour, and WIDTH, HEIGHT, CLIENTWIDTH, CLIENTHEIGHT.
bool ApplyStyleSettings(QWidget *form, const QString &settings, QStringList *lines, const QString &prefix);
// A button: its font and colour, and CAPTION.
bool ApplyStyleSettings(QAbstractButton *button, const QString &settings, QStringList *lines, const QString &prefix);
// The lines a setting text stands for.
QStringList StyleSettingLines(const QString &settings);

// Measured in the font; the painter keeps its own font.
int TextHeightInFont(QPainter *canvas, const QFont &font, const QString &text);
int TextWidthInFont(QPainter *canvas, const QFont &font, const QString &text);
int BitmapTextHeight(QPaintDevice *bitmap, const QFont &font, const QString &text);
int BitmapTextWidth(QPaintDevice *bitmap, const QFont &font, const QString &text);

// value × screen ppi ÷ design ppi, halves to even.
int ScaleToScreenDpi(int value, int designPpi);
int ScaleToDpi(int value, double screenPpi, int designPpi);

// The buttons stand in the message box's fixed order (Yes, No, OK, Cancel, ...); the captions are given for the
// last buttons, counted from the end, and an empty caption keeps the standard one.
int ShowLinkMessageDialog(const QString &message, const QString &caption, TMsgDlgType type,
                          const std::vector<TMsgDlgBtn> &buttons, const QStringList &buttonCaptions,
                          const QString &linkText, std::function<void()> onLinkClick);
