/*
 * Binds a masked time edit to a data field through three data-link callbacks: showing a field,
 * clearing, and writing back. The mask string in timeEditMask is shared state: it is what the edit
 * shows, what the blank test compares with and what the width is measured from, so it has to be
 * rebuilt before any of these run. Dropping the mask leaves it untouched, which is how the mask
 * can be put back on focus or when a value arrives.
 */
#include "Client/controls/kDBTime.h"

#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBControlLink.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/FormatSettings.h"

#include <QKeyEvent>
#include <QSignalBlocker>

namespace {

QString InvalidTimeText() { return LocalizeText(1571, QStringLiteral("Neveljaven čas")); }

} // namespace

TkDBTime::TkDBTime(QWidget *parent)
    : TDBMaskEdit(parent)
{
    DataLink().OnShowField = [this](TField *f) {
        // The field's text decides, not its date-time value: a stored midnight is 0 and still has
        // to appear as 00:00.
        if (!f->AsString().isEmpty()) {
            SetTime(f->AsDateTime());
            return;
        }
        // With the focus the mask stays, so that typing can go on; only the digits are cleared.
        if (!hasFocus())
            DropMask();
        else
            SetText(QString());
    };
    DataLink().OnClear = [this] {
        if (!hasFocus())
            DropMask();
        else
            SetText(QString());
    };
    DataLink().OnWriteField = [this](TField *f) { WriteField(f); };
    timeEditMask = TimeMask();
    SetEditMask(timeEditMask);
    FitWidth();
}

TkDBTime::~TkDBTime() = default;

// In "99:99;1; " each 9 is an optional digit, the 1 keeps the separators in Text(), which the
// parsing needs, and the last part is the blank character.
QString TkDBTime::TimeMask() const
{
    const QString sep = QStringLiteral(":");
    return showSeconds ? QStringLiteral("99") + sep + QStringLiteral("99") + sep + QStringLiteral("99;1; ")
                       : QStringLiteral("99") + sep + QStringLiteral("99;1; ");
}

void TkDBTime::FitWidth()
{
    // As wide as the mask text itself, which leaves room for the digits and the frame.
    resize(fontMetrics().horizontalAdvance(timeEditMask) + 8, height());
}

// Showing or dropping the mask changes what the edit shows, not its value: no change for the data link.
void TkDBTime::RestoreMask()
{
    if (EditMask() == timeEditMask)
        return;
    const QSignalBlocker quiet(this);
    SetEditMask(timeEditMask);
}

void TkDBTime::DropMask()
{
    const QSignalBlocker quiet(this);
    SetEditMask(QString());
    SetText(QString());
}

bool TkDBTime::IsEmpty() const
{
    const QString shown = EditText();
    // "99:99;1; " gives "99:99" and then two blanks, the separator and two blanks. With the mask
    // dropped the pattern is empty, so only an empty edit matches.
    QString blank = Mask().maskText.isEmpty() ? QString() : timeEditMask.section(QLatin1Char(';'), 0, 0);
    blank.replace(QLatin1Char('9'), QLatin1Char(' '));
    blank.replace(QLatin1Char(':'), FormatSettings().TimeSeparator);
    return shown == blank.left(shown.size());
}

bool TkDBTime::TryGetTime(TDateTime &time) const
{
    time = TDateTime();
    return TryStrToTime(Text().trimmed(), time);
}

TDateTime TkDBTime::Time() const
{
    TDateTime t;
    return TryGetTime(t) ? t : TDateTime();
}

void TkDBTime::SetTime(TDateTime value)
{
    RestoreMask();
    // Two-digit hours fill the mask's positions as they stand.
    SetText(FormatDateTime(showSeconds ? QStringLiteral("hh:nn:ss") : QStringLiteral("hh:nn"), value));
}

void TkDBTime::SetShowSeconds(bool value)
{
    if (value == showSeconds)
        return;
    // Both are read before the mask changes, as IsEmpty compares with the current timeEditMask.
    // Turning seconds on makes 12:30 into 12:30:00.
    const bool empty = IsEmpty();
    const QString former = Text();
    showSeconds = value;
    timeEditMask = TimeMask();
    SetEditMask(timeEditMask);
    if (!empty)
        SetText(value ? former + FormatSettings().TimeSeparator + QStringLiteral("00") : former);
    FitWidth();
}

void TkDBTime::WriteField(TField *field)
{
    // A blank edit clears the field instead of storing midnight.
    if (IsEmpty()) {
        field->Clear();
        return;
    }
    TDateTime t;
    if (!TryGetTime(t))
        throw Exception(InvalidTimeText()); // the field keeps its value
    field->SetAsDateTime(t);
}

void TkDBTime::focusInEvent(QFocusEvent *event)
{
    TDBMaskEdit::focusInEvent(event);
    RestoreMask();
}

bool TkDBTime::CanExit()
{
    const bool empty = IsEmpty();
    TDateTime t;
    if (!empty && !TryGetTime(t) && !Text().trimmed().isEmpty()) {
        ShowInfoBox(InvalidTimeText());
        SetFocusUnchecked(this);
        selectAll();
        return false;
    }
    // The mask is settled before the write; WriteField still recognises an edit without a mask as
    // empty.
    if (empty)
        DropMask();
    else
        RestoreMask();
    if (DataLink().Field())
        DataLink().WriteOnExit();
    return true;
}
