/*
 * Turns a number of seconds into duration text and back, and builds a data-aware edit on that pair
 * of functions. The edit keeps no value of its own: the text is the value, parsed again by each
 * call of Value() and formatted by SetValue(). Handlers set in the constructor carry the value
 * between the field and the text. Leaving the edit parses the text, shows it normalised and only
 * then writes the record.
 */
#include "Client/controls/kDBDuration.h"

#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBControlLink.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

#include <QKeyEvent>

#include <cmath>

namespace {

QString TwoDigits(qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// A part of a typed duration: blank is 0; anything but a whole number within 32 bits does not read.
bool ReadPart(const QString &text, qint64 &value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        value = 0;
        return true;
    }
    bool ok = false;
    value = t.toInt(&ok);
    return ok;
}

} // namespace

QString DurationToText(const Variant &value, bool showSeconds)
{
    if (VarIsNull(value) || VarIsEmpty(value))
        return QString();
    const double v = value.ToDouble();
    // The sign is set apart and the magnitude formatted, so the remainders below are not negative:
    // -5400 gives "-1:30".
    if (v < 0)
        return QLatin1Char('-') + DurationToText(Variant(-v), showSeconds);
    const QChar sep = FormatSettings().TimeSeparator;
    if (showSeconds) {
        const qint64 s = Round(v);
        return QString::number(s / 3600) + sep + TwoDigits((s % 3600) / 60) + sep + TwoDigits(s % 60);
    }
    // Rounding to minutes comes before the split into hours, so a carry reaches the hours: 3590
    // seconds are 59.83 minutes, rounded to 60, shown as "1:00".
    const qint64 d = Round(v / 60);
    return QString::number(d / 60) + sep + TwoDigits(d % 60);
}

bool TextToDuration(const QString &input, bool showSeconds, Variant &value)
{
    QString text = input.trimmed();
    if (text.isEmpty()) {
        value = Variant::Null();
        return true;
    }
    const bool negative = text.contains(QLatin1Char('-'));
    text.remove(QLatin1Char('-'));
    const TFormatSettings &fs = FormatSettings();
    qint64 seconds = 0;
    // A decimal separator decides for decimal hours: "0,33" with a decimal comma is 19.8 minutes,
    // so 1200 seconds, or 1188 with seconds shown.
    if (text.contains(fs.DecimalSeparator)) {
        double hours = 0;
        if (!TryStrToFloat(text.trimmed(), hours) || !std::isfinite(hours) || std::fabs(hours) > 1e9)
            return false;
        seconds = showSeconds ? Round(hours * 3600) : Round(hours * 60) * 60;
    } else {
        const QStringList parts = text.split(fs.TimeSeparator);
        if (parts.size() > 3)
            return false;
        qint64 h = 0, m = 0, s = 0;
        // A missing part comes back from value() as an empty string, which reads as 0: "2" is 7200
        // and ":30" is 1800.
        if (!ReadPart(parts.value(0), h) || !ReadPart(parts.value(1), m) || !ReadPart(parts.value(2), s))
            return false;
        seconds = h * 3600 + m * 60 + s;
    }
    if (negative)
        seconds = -seconds;
    // The result is stored as an int, so a larger sum is refused; on each refusal the caller's
    // value stays untouched.
    if (seconds < INT_MIN || seconds > INT_MAX)
        return false;
    value = Variant(int(seconds));
    return true;
}

QString InvalidDurationText() { return LocalizeText(kInvalidDurationTextId, QStringLiteral("Neveljavno trajanje")); }

TkDBDuration::TkDBDuration(QWidget *parent)
    : TDBMaskEdit(parent)
{
    DataLink().OnShowField = [this](TField *f) { SetValue(f->Value()); };
    DataLink().OnWriteField = [this](TField *f) { f->SetValue(Value()); };
    // Separators pass whatever the field's type takes: the user types hours and minutes or decimal hours.
    DataLink().OnAlwaysAllowed = [](QChar c) {
        return c == FormatSettings().TimeSeparator || c == FormatSettings().DecimalSeparator;
    };
}

TkDBDuration::~TkDBDuration() = default;

Variant TkDBDuration::Value() const
{
    Variant v;
    if (!TextToDuration(text(), showSeconds, v))
        throw Exception(InvalidDurationText());
    return v;
}

void TkDBDuration::SetValue(const Variant &value) { SetText(DurationToText(value, showSeconds)); }

void TkDBDuration::SetShowSeconds(bool value)
{
    showSeconds = value;
    // The old text was written in the other format, so it is dropped, not converted; set the
    // format before the value.
    clear();
}

bool TkDBDuration::CanExit()
{
    Variant v;
    // Parsed here instead of through Value(), which would throw where a message is wanted.
    if (!TextToDuration(text(), showSeconds, v)) {
        ShowInfoBox(InvalidDurationText());
        SetFocusUnchecked(this);
        selectAll();
        return false;
    }
    // Reformatting is not the user's change, so the modified flag is carried across it.
    const bool wasModified = Modified();
    SetValue(v); // shown normalised
    SetModified(wasModified);
    if (DataLink().Field())
        DataLink().WriteOnExit();
    return true;
}
