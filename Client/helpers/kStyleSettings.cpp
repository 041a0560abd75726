/*
 * Applies "name=value" setting texts to fonts, forms and buttons, and offers text measurement,
 * resolution scaling and a message dialog with own captions. The public ApplyStyleSettings
 * overloads meet in one loop that splits the text and tries each line as a font setting, then as a
 * size or caption setting. Font and colour are collected in a TFont copy and written to the widget
 * afterwards, whereas sizes and captions act on the widget at once.
 */
#include "Client/helpers/kStyleSettings.h"

#include "Client/helpers/kMessageBoxes.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// A line without "=" is its own name as a whole. Names are not trimmed, so a blank after a ";"
// becomes part of the name.
QString NameOf(const QString &line) { return line.section(QLatin1Char('='), 0, 0); }

// The value of the first line with that name, ignoring case: style texts may repeat a name, the first wins.
QString ValueOf(const QStringList &lines, const QString &name)
{
    for (const QString &l : lines) {
        const int eq = int(l.indexOf(QLatin1Char('=')));
        // The value runs from the first "=" to the end of the line, so it may hold further "="
        // characters.
        if (eq >= 0 && l.left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return l.mid(eq + 1);
    }
    return QString();
}

int IntDef(const QString &text, int def)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : def;
}

// The font settings of one line; true when the font changed.
bool ApplyFontLine(TFont &font, const QString &name, const QString &line, const QStringList &lines, const QString &prefix)
{
    // The name arrives in upper case, so the prefix is raised to match. Since the value comes from
    // the first line of that name, a repeated FONTNAME, FONTSIZE or FONTCOLOR line finds its value
    // already set and changes nothing.
    const QString p = prefix.toUpper();
    const QString value = ValueOf(lines, name);
    if (name == p + QLatin1String("FONTNAME")) {
        if (font.Font.family() == value)
            return false;
        font.Font.setFamily(value);
        return true;
    }
    if (name == p + QLatin1String("FONTSIZE")) {
        // A text that is no number counts as 10, while zero and negative sizes are ignored. A font
        // sized in pixels reports -1 points, so it differs from a valid size and is switched to
        // points.
        const int size = IntDef(value, 10);
        if (font.Font.pointSize() == size || size <= 0)
            return false;
        font.Font.setPointSize(size);
        return true;
    }
    if (name == p + QLatin1String("FONTCOLOR")) {
        const TColor color = StringToColor(value);
        if (font.Color == color)
            return false;
        font.Color = color;
        return true;
    }
    if (name == p + QLatin1String("FONTSTYLE")) {
        // Read from this line rather than through ValueOf, so repeated lines add up:
        // FONTSTYLE=BOLD followed by FONTSTYLE=ITALIC gives both. Each line sets one style, and no
        // value takes a style away.
        const QString style = line.mid(line.indexOf(QLatin1Char('=')) + 1).toUpper();
        if (style == QLatin1String("BOLD") && !font.Font.bold()) {
            font.Font.setBold(true);
            return true;
        }
        if (style == QLatin1String("ITALIC") && !font.Font.italic()) {
            font.Font.setItalic(true);
            return true;
        }
        if (style == QLatin1String("UNDERLINE") && !font.Font.underline()) {
            font.Font.setUnderline(true);
            return true;
        }
    }
    return false;
}

enum class Target { Font, Form, Button };

// The result covers font, colour and caption; resizing a form does not count as a change. Empty
// settings return early and leave the caller's lines as they were.
bool Apply(TFont &font, QWidget *widget, Target target, const QString &settings, QStringList *lines, const QString &prefix)
{
    if (settings.isEmpty())
        return false;
    QStringList own;
    QStringList &list = lines ? *lines : own;
    list = StyleSettingLines(settings);
    bool changed = false;
    for (const QString &line : list) {
        const QString name = NameOf(line).toUpper();
        // The call stands left of the || so that it still runs after an earlier line has changed
        // something.
        changed = ApplyFontLine(font, name, line, list, prefix) || changed;
        if (target == Target::Form && widget) {
            const QString value = ValueOf(list, name);
            const QRect frame = widget->frameGeometry();
            // WIDTH and HEIGHT mean the outer size, but resize() takes the inner one. With a frame
            // 816 wide around a 800 wide client area, WIDTH=640 resizes to 624, and a WIDTH
            // without a number gives 816 - 16 = 800, the present width.
            const int extraW = frame.width() - widget->width();
            const int extraH = frame.height() - widget->height();
            if (name == QLatin1String("WIDTH"))
                widget->resize(IntDef(value, frame.width()) - extraW, widget->height());
            else if (name == QLatin1String("HEIGHT"))
                widget->resize(widget->width(), IntDef(value, frame.height()) - extraH);
            // Without a number the client area takes the outer size, so that a style text without one keeps the form whole.
            else if (name == QLatin1String("CLIENTWIDTH"))
                widget->resize(IntDef(value, frame.width()), widget->height());
            else if (name == QLatin1String("CLIENTHEIGHT"))
                widget->resize(widget->width(), IntDef(value, frame.height()));
        }
        if (target == Target::Button && widget && name == prefix.toUpper() + QLatin1String("CAPTION")) {
            // The cast holds because Target::Button is passed only by the overload that takes a
            // QAbstractButton.
            auto *button = static_cast<QAbstractButton *>(widget);
            const QString value = ValueOf(list, name);
            if (button->text() != value) {
                button->setText(value);
                changed = true;
            }
        }
    }
    return changed;
}

TColor TextColorOf(QWidget *w, QPalette::ColorRole role)
{
    return QColorToColor(w->palette().color(role));
}

bool ApplyToWidget(QWidget *w, Target target, QPalette::ColorRole role, const QString &settings, QStringList *lines,
                   const QString &prefix)
{
    if (!w)
        return false;
    TFont font{w->font(), TextColorOf(w, role)};
    const TFont before = font;
    bool changed = false;
    try {
        changed = Apply(font, w, target, settings, lines, prefix);
    } catch (...) {
        // What was applied before the bad setting stays.
        if (font.Font != before.Font)
            w->setFont(font.Font);
        if (font.Color != before.Color) {
            QPalette pal = w->palette();
            pal.setColor(role, ColorToQColor(font.Color));
            w->setPalette(pal);
        }
        throw;
    }
    if (font.Font != before.Font)
        w->setFont(font.Font);
    if (font.Color != before.Color) {
        QPalette pal = w->palette();
        // Without a colour group the role is set for all of them, so disabled and inactive text
        // takes the colour too.
        pal.setColor(role, ColorToQColor(font.Color));
        w->setPalette(pal);
    }
    return changed;
}

} // namespace

QStringList StyleSettingLines(const QString &settings)
{
    // A single ";" anywhere makes the whole text a ";" list, in which line breaks stay part of the
    // values. That form drops empty parts; the line form keeps empty lines and drops just one
    // closing break.
    if (settings.contains(QLatin1Char(';')))
        return settings.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QString text = settings;
    // The pair goes first; otherwise the lone "\r" rule would turn each "\r\n" into two breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

bool ApplyStyleSettings(TFont &font, const QString &settings, QStringList *lines, const QString &prefix)
{
    return Apply(font, nullptr, Target::Font, settings, lines, prefix);
}

bool ApplyStyleSettings(QWidget *form, const QString &settings, QStringList *lines, const QString &prefix)
{
    // A button passed as a plain widget is handled as a button, so its CAPTION applies and WIDTH
    // or HEIGHT do not.
    if (auto *button = qobject_cast<QAbstractButton *>(form))
        return ApplyStyleSettings(button, settings, lines, prefix);
    return ApplyToWidget(form, Target::Form, QPalette::WindowText, settings, lines, prefix);
}

bool ApplyStyleSettings(QAbstractButton *button, const QString &settings, QStringList *lines, const QString &prefix)
{
    return ApplyToWidget(button, Target::Button, QPalette::ButtonText, settings, lines, prefix);
}

// The height is that of one line in the font, whatever the text holds; line breaks do not add to
// it.
int TextHeightInFont(QPainter *canvas, const QFont &font, const QString &text)
{
    Q_UNUSED(text);
    if (!canvas)
        return QFontMetrics(font).height();
    const QFont kept = canvas->font();
    canvas->setFont(font);
    const int h = canvas->fontMetrics().height();
    canvas->setFont(kept);
    return h;
}

int TextWidthInFont(QPainter *canvas, const QFont &font, const QString &text)
{
    if (!canvas)
        return QFontMetrics(font).horizontalAdvance(text);
    const QFont kept = canvas->font();
    canvas->setFont(font);
    const int w = canvas->fontMetrics().horizontalAdvance(text);
    canvas->setFont(kept);
    return w;
}

int BitmapTextHeight(QPaintDevice *bitmap, const QFont &font, const QString &text)
{
    Q_UNUSED(text);
    // Given the bitmap, the metrics follow its resolution instead of the screen's.
    return bitmap ? QFontMetrics(font, bitmap).height() : QFontMetrics(font).height();
}

int BitmapTextWidth(QPaintDevice *bitmap, const QFont &font, const QString &text)
{
    return bitmap ? QFontMetrics(font, bitmap).horizontalAdvance(text) : QFontMetrics(font).horizontalAdvance(text);
}

int ScaleToDpi(int value, double screenPpi, int designPpi)
{
    if (designPpi == 0)
        return value;
    // 10 at 120 ppi with a design of 96 is 12.5 and gives 12, while 30 is 37.5 and gives 38. A
    // design value of 0 has left above, which also avoids the division by zero.
    return int(std::nearbyint(double(value) * screenPpi / double(designPpi)));
}

int ScaleToScreenDpi(int value, int designPpi)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return ScaleToDpi(value, screen ? screen->logicalDotsPerInch() : 96.0, designPpi);
}

int ShowLinkMessageDialog(const QString &message, const QString &caption, TMsgDlgType type,
                          const std::vector<TMsgDlgBtn> &buttons, const QStringList &buttonCaptions,
                          const QString &linkText, std::function<void()> onLinkClick)
{
    TMessageDialogRequest r;
    r.Owner = DialogOwnerHandle();
    r.Type = type;
    r.Caption = caption;
    r.Text = message;
    r.Buttons = buttons;
    // Sorting brings equal buttons together, which std::unique needs to drop repeats. The captions
    // are therefore matched to this order and count, not to the caller's list.
    std::sort(r.Buttons.begin(), r.Buttons.end());
    r.Buttons.erase(std::unique(r.Buttons.begin(), r.Buttons.end()), r.Buttons.end());
    // The last caption goes to the last button, and so on towards the first.
    const int n = int(r.Buttons.size());
    for (int i = 0; i < n; ++i) {
        // With three buttons and two captions, c runs -1, 0, 1: the first button keeps its
        // standard caption and the other two take the captions in order. With more captions than
        // buttons, the surplus ones at the front are skipped.
        const int c = int(buttonCaptions.size()) - (n - i);
        r.ButtonCaptions << (c >= 0 ? buttonCaptions[c] : QString());
    }
    r.LinkText = linkText;
    r.OnLinkClick = std::move(onLinkClick);
    auto has = [&](TMsgDlgBtn b) { return std::find(r.Buttons.begin(), r.Buttons.end(), b) != r.Buttons.end(); };
    // Yes and No alone give Yes as default and No as cancel; a lone OK serves as both. Retry here
    // and OK below are the last resort, taken without looking whether they are among the buttons.
    r.DefaultButton = has(TMsgDlgBtn::mbOK) ? TMsgDlgBtn::mbOK : has(TMsgDlgBtn::mbYes) ? TMsgDlgBtn::mbYes : TMsgDlgBtn::mbRetry;
    r.CancelButton = has(TMsgDlgBtn::mbCancel) ? TMsgDlgBtn::mbCancel : has(TMsgDlgBtn::mbNo) ? TMsgDlgBtn::mbNo : TMsgDlgBtn::mbOK;
    return Dialogs().MessageDialog(r);
}
