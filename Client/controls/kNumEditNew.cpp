/*
 * Keeps one number behind a line edit and converts between the double and its text. What the user
 * types becomes the value in CanExit, which reads it with ReadNumber and passes it to SetValue;
 * that rounds it through the edit format and writes the text back with ShowValue. The focused
 * flag, switched by the focus events, decides which of the two formats ShowValue uses. The key
 * handler keeps most wrong input out beforehand.
 */
#include "Client/controls/kNumEditNew.h"

#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/NumberFormat.h"

#include <QKeyEvent>

#include <cmath>

QString InvalidNumberText() { return LocalizeText(kInvalidNumberTextId, QStringLiteral("Neveljavno število")); }

TkNumEditNew::TkNumEditNew(QWidget *parent)
    : QLineEdit(parent)
{
    setAlignment(Alignment);
}

TkNumEditNew::~TkNumEditNew() = default;

QString TkNumEditNew::Formatted(const QString &format, double v) const
{
    return format.isEmpty() ? FloatToStr(v) : FormatFloat(format, v);
}

bool TkNumEditNew::ReadNumber(const QString &text, double &number) const
{
    QString t = text.trimmed();
    const TFormatSettings &fs = FormatSettings();
    // Thousand separators are what the formats wrote; a format with none never wrote them.
    if (editFormat.contains(QLatin1Char(',')) || displayFormat.contains(QLatin1Char(',')))
        t.remove(fs.ThousandSeparator);
    // A text that parses to infinity or NaN counts as unreadable too.
    return !t.isEmpty() && TryStrToFloat(t, number) && std::isfinite(number);
}

void TkNumEditNew::SetDisplayFormat(const QString &format)
{
    displayFormat = format;
    ShowValue();
}

void TkNumEditNew::SetEditFormat(const QString &format)
{
    editFormat = format;
    // "#0.00" allows 2 decimals and "#0.0#" allows 1, because counting stops at the first
    // character that is not "0". The value -1 switches the limit in keyPressEvent off.
    if (!format.contains(QLatin1String("#0"))) {
        maxDecimals = -1;
    } else {
        const qsizetype point = format.indexOf(QLatin1Char('.'));
        maxDecimals = 0;
        if (point >= 0)
            for (qsizetype i = point + 1; i < format.size() && format.at(i) == QLatin1Char('0'); ++i)
                ++maxDecimals;
    }
    ShowValue();
}

void TkNumEditNew::ShowValue()
{
    if (empty)
        setText(QString());
    else
        setText(Formatted(focused ? editFormat : displayFormat, value));
}

void TkNumEditNew::SetValue(double v)
{
    // v is ignored while the edit is empty, so CanExit clears the flag before it passes a number
    // in.
    if (empty) {
        value = 0;
        oldValue = 0;
        setText(QString());
        return;
    }
    value = v;
    if (!editFormat.isEmpty()) {
        double read = 0;
        // The way through the text does the rounding: with "#0.00", 1.237 is stored as 1.24.
        value = ReadNumber(FormatFloat(editFormat, v), read) ? read : 0;
    }
    oldValue = value;
    ShowValue();
}

void TkNumEditNew::SetEmpty(bool on)
{
    if (!allowEmpty || on == empty)
        return;
    empty = on;
    SetValue(0);
}

void TkNumEditNew::SetAllowEmpty(bool on)
{
    // This must come before allowEmpty changes, as SetEmpty does nothing once empty values are not
    // allowed.
    if (!on)
        SetEmpty(false);
    allowEmpty = on;
}

QString TkNumEditNew::ValueAsString(bool forDisplay) const
{
    if (empty)
        return QString();
    return Formatted(forDisplay ? displayFormat : editFormat, Value());
}

void TkNumEditNew::focusInEvent(QFocusEvent *event)
{
    focused = true;
    QLineEdit::focusInEvent(event);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (!refusing) // the refused text stays for the user to mend
        ShowValue();
    if (AutoSelect)
        selectAll();
}

void TkNumEditNew::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    if (hasFocus())
        return;
    // The text is left for the exit check, which runs after this and shows the value it read.
    focused = false;
    setAlignment(Alignment | Qt::AlignVCenter);
}

bool TkNumEditNew::CanExit()
{
    double number = 0;
    const bool readable = ReadNumber(text(), number);
    // With empty values allowed, even a typo empties the edit without a message. Without them,
    // blank text goes to the last branch and becomes 0.
    if (!readable && allowEmpty) {
        empty = true;
        SetValue(0);
    } else if (!readable && !text().trimmed().isEmpty()) {
        // Taking 0 for a typo would lose what the user meant: the edit keeps the focus.
        ShowInfoBox(InvalidNumberText());
        // Taking the focus back runs focusInEvent, which would overwrite the refused text with the
        // old value if this flag were not set.
        refusing = true;
        SetFocusUnchecked(this);
        refusing = false;
        selectAll();
        return false;
    } else {
        empty = false;
        SetValue(readable ? number : 0);
    }
    return true;
}

void TkNumEditNew::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    if (typed.size() != 1 || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar c = typed.at(0);
    const TFormatSettings &fs = FormatSettings();
    const QString t = text();
    if (c == fs.ThousandSeparator && c != fs.DecimalSeparator)
        return;
    if (c == fs.DecimalSeparator) {
        if (!t.contains(c))
            QLineEdit::keyPressEvent(event);
        return;
    }
    if (c == QLatin1Char('-')) {
        if (t.startsWith(QLatin1Char('-'))) {
            // The sign toggles wherever the caret stands, and the caret keeps its digit: "-12"
            // with the caret at 3 becomes "12" with the caret at 2.
            const int at = cursorPosition();
            setText(t.mid(1));
            setCursorPosition(std::max(0, at - 1));
        } else {
            setText(QLatin1Char('-') + t);
            setCursorPosition(1);
        }
        return;
    }
    if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')))
        return;
    if (!c.isDigit() || maxDecimals < 0 || hasSelectedText()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const qsizetype sep = t.indexOf(fs.DecimalSeparator);
    const int caret = cursorPosition();
    // With two decimals and the text "1.25", typing 9 at caret 2 gives "1.95" and caret 3; at
    // caret 4 nothing happens.
    if (sep >= 0 && caret > sep && t.size() - sep - 1 >= maxDecimals) {
        // The decimals are full: a digit inside them overwrites the next one, at the end it is refused.
        if (caret < t.size()) {
            QString s = t;
            s[caret] = c;
            setText(s);
            setCursorPosition(caret + 1);
        }
        return;
    }
    QLineEdit::keyPressEvent(event);
}
