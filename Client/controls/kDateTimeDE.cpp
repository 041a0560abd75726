/*
 * Joins a date edit with its calendar button, an optional check box and a time edit into one
 * date-time editor, which a data link can bind to a field. A record change flows through
 * OnDataChange into SetDateTime; typing flows through the event filter and Changed, which put the
 * record into edit state. When the focus leaves the whole control, ControlExit checks both parts
 * and writes the record through OnUpdateData. Three flags keep these paths apart: updated mutes
 * Changed while a record is shown, settingDate marks a refresh in progress, and FEmptyCh lets the
 * next data-bound SetDateTime pass without effect.
 */
#include "Client/controls/kDateTimeDE.h"

#include "Client/controls/kDateDD.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Platform/data/DataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/MaskEdit.h"
#include "Platform/ui/Sound.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QKeyEvent>

#include <cmath>

namespace {

QString BlankOf(const QString &mask)
{
    // The edit text of a mask with nothing typed: literals kept, every digit position a blank.
    QString body = mask.section(QLatin1Char(';'), 0, 0);
    // The mask "99:99;1; " gives "  :  ".
    for (QChar &c : body)
        if (c == QLatin1Char('9') || c == QLatin1Char('0'))
            c = QLatin1Char(' ');
    return body;
}

// Without its mask an empty edit shows nothing at all instead of bare separators. The mask comes
// back on focus or with the next value.
void DropMask(TMaskEdit *edit)
{
    edit->SetEditMask(QString());
    edit->SetText(QString());
}

QString DateTimeMessage() { return LocalizeText(1569, QStringLiteral("Vpisana morata biti tako datum kot čas!")); }

} // namespace

TkDateTimeDE::TkDateTimeDE(QWidget *parent)
    : QWidget(parent)
    , dataLink(std::make_unique<TFieldDataLink>())
{
    dataLink->OnDataChange = [this] {
        if (!dataLink->Field())
            return;
        // Outside edit state text changes come from showing the record, so Changed has to ignore
        // them.
        updated = !dataLink->Editing();
        if (settingDate)
            return;
        // The guard is for the refresh of entering edit state; another record is always shown.
        if (!dataLink->Editing())
            FEmptyCh = false;
        TField *f = dataLink->Field();
        const bool isDate = f->DataType() == ftDateTime || f->DataType() == ftDate || f->DataType() == ftTimeStamp;
        // Keeps a nested data change from starting a second refresh, and tells TimeCBClick that
        // the box is not being changed by the user. The guard object resets it also on an
        // exception.
        settingDate = true;
        struct Done { bool &flag; ~Done() { flag = false; } } done{settingDate};
        SetDateTime(isDate && !f->IsNull() ? f->AsDateTime() : TDateTime(0));
    };
    dataLink->OnUpdateData = [this] {
        TField *f = dataLink->Field();
        const TDateTime v = DateTime();
        // No date is stored as an empty field, not as the date value 0.
        if (v != 0)
            f->SetAsDateTime(v);
        else
            f->Clear();
    };

    dateEdit = new TMaskEdit(this);
    dateEdit->setObjectName(QStringLiteral("DateEdit"));
    dateEdit->setGeometry(0, 0, 90, dateEdit->sizeHint().height());
    // The date edit's own exit runs after the date button's check, which goes in front when it docks.
    dateEdit->OnExit = [this] { return DateEditExit(); };
    dateBtn = new TkDateDD(this);
    dateBtn->SetAssociate(dateEdit);
    dateBtn->OnBeforeAssociateChange = [this](QObject *) { EditState(); };
    // Read after docking, because SetAssociate is what gives the edit its date mask.
    dateEditMask = dateEdit->EditMask();

    timeCB = new QCheckBox(this);
    // A click on the box must not take the focus, or it would run the exit checks of the edit
    // being left.
    timeCB->setFocusPolicy(Qt::NoFocus);
    timeCB->setGeometry(dateBtn->geometry().right() + 1 + 3, 0, 20, dateEdit->height());
    timeCB->hide();
    connect(timeCB, &QCheckBox::toggled, this, [this] { TimeCBClick(); });
    // The press comes before the toggle. Entering edit state can refresh the control from the
    // field, which would set the box back if it happened after the toggle.
    connect(timeCB, &QCheckBox::pressed, this, [this] {
        if (HasField() && !dataLink->Editing())
            EditState();
    });

    timeEditMask = QStringLiteral("99") + FormatSettings().TimeSeparator + QStringLiteral("99;1; ");
    timeEdit = new TMaskEdit(this);
    timeEdit->setObjectName(QStringLiteral("TimeEdit"));
    timeEdit->SetEditMask(timeEditMask);
    timeEdit->setGeometry(dateBtn->geometry().right() + 1 + 3, 0, 50, dateEdit->height());
    timeEdit->OnExit = [this] { return TimeEditExit(); };

    for (TMaskEdit *e : {dateEdit, timeEdit}) {
        e->installEventFilter(this);
        connect(e, &QLineEdit::textChanged, this, [this] { Changed(); });
    }
    // The flag tells resizeEvent that this width already follows from the parts and they need no
    // scaling.
    resizing = true;
    resize(timeEdit->geometry().right() + 1, dateEdit->height());
    resizing = false;
}

TkDateTimeDE::~TkDateTimeDE()
{
    // Both handlers capture this editor, so they go before the link and the child edits are torn
    // down.
    dataLink->OnDataChange = nullptr;
    dataLink->OnUpdateData = nullptr;
}

TDataSource *TkDateTimeDE::DataSource() const { return dataLink->DataSource(); }
void TkDateTimeDE::SetDataSource(TDataSource *source) { dataLink->SetDataSource(source); }
QString TkDateTimeDE::DataField() const { return dataLink->FieldName(); }
void TkDateTimeDE::SetDataField(const QString &name) { dataLink->SetFieldName(name); }
TField *TkDateTimeDE::Field() const { return dataLink->Field(); }
bool TkDateTimeDE::HasField() const { return dataLink->Field() != nullptr; }

void TkDateTimeDE::EditState()
{
    if (HasField())
        dataLink->Edit();
}

TDateTime TkDateTimeDE::DateTime() const
{
    TDateTime date = 0, time = 0;
    if (!TryStrToDate(dateEdit->Text(), date))
        date = 0;
    // isHidden asks whether the box itself was hidden, not whether the form is on screen, so the
    // result is the same before the form is shown.
    if ((timeCB->isChecked() || timeCB->isHidden()) && TryStrToTime(timeEdit->Text(), time))
        return date + time;
    return date;
}

TDateTime TkDateTimeDE::NowForEntry() const
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(Now(), y, mo, d, h, mi, s, ms);
    // Cut to what the mask can show: 14:35:27 is entered as 14:35:00 unless seconds are shown.
    return EncodeDateTime(y, mo, d, h, mi, showSeconds ? s : 0, 0);
}

void TkDateTimeDE::SetDateTime(TDateTime x)
{
    // Skips one refresh, the one that entering edit state causes; it would put the old field value
    // over what the user is typing. Code that must show a value clears FEmptyCh first.
    if (HasField() && FEmptyCh) {
        FEmptyCh = false;
        return;
    }
    if (x != 0) {
        // DropMask may have taken the masks off while the edits were empty.
        dateEdit->SetEditMask(dateEditMask);
        timeEdit->SetEditMask(timeEditMask);
        // A value below 1 is a bare time: with TimeIsObligatory 0.5 shows 12:00 and an empty date.
        const bool noDate = TimeIsObligatory && x < 1;
        const TDateTime date = noDate ? TDateTime(0) : DateOf(x);
        dateBtn->SetDatum(date);
        // The texts have the masks' shape, which the edits fill position by position.
        dateEdit->SetText(noDate ? QString() : DateToEditMaskText(DateMaskFormat(), 0, x));
        const QString timeText = TimeToEditMaskText(showSeconds, x);
        if (!timeCB->isHidden()) {
            // With the check box in use midnight means no time: 15.1.2024 00:00 clears the box and
            // empties the time. Without the box 00:00 is shown.
            if (HourOf(x) != 0 || MinuteOf(x) != 0) {
                timeCB->setChecked(true);
                timeEdit->SetText(timeText);
            } else {
                timeCB->setChecked(false);
                DropMask(timeEdit);
            }
        } else {
            timeEdit->SetText(timeText);
        }
    } else {
        dateBtn->SetDatum(0);
        DropMask(dateEdit);
        if (!timeCB->isHidden()) {
            const bool before = timeCB->isChecked();
            timeCB->setChecked(TimeCBDefChecked);
            // setChecked signals only a change. When the box already had this state TimeCBClick is
            // called by hand, so that the time edit is reset either way.
            if (before == TimeCBDefChecked)
                TimeCBClick();
        } else {
            DropMask(timeEdit);
        }
    }
}

void TkDateTimeDE::ClearIfEmptyTime()
{
    // A time that cannot be read also counts as 0 here, as does one switched off by the check box.
    if (TimeOf(DateTime()) == 0)
        timeEdit->SetText(QString());
}

// With a field the data link decides; editReadOnly counts only for an unbound editor.
bool TkDateTimeDE::ReadOnly() const { return HasField() ? dataLink->ReadOnly : editReadOnly; }

void TkDateTimeDE::SetReadOnly(bool value)
{
    SetDTReadOnly(value);
    if (HasField())
        dataLink->ReadOnly = value;
}

void TkDateTimeDE::SetDTReadOnly(bool value)
{
    editReadOnly = value;
    dateEdit->setReadOnly(value);
    timeEdit->setReadOnly(value);
}

void TkDateTimeDE::SetShowSeconds(bool value)
{
    showSeconds = value;
    const QChar sep = FormatSettings().TimeSeparator;
    timeEditMask = value ? QStringLiteral("99") + sep + QStringLiteral("99") + sep + QStringLiteral("99;1; ")
                         : QStringLiteral("99") + sep + QStringLiteral("99;1; ");
    // The new mask has a different length, so the old text would not fit its positions; the time
    // shown is cleared.
    timeEdit->SetEditMask(timeEditMask);
    timeEdit->SetText(QString());
}

void TkDateTimeDE::SetShowTimeCB(bool value)
{
    if (value != showTimeCB) {
        showTimeCB = value;
        timeCB->setVisible(value);
        // The time edit gives way to the box by the box's width, and the control is then sized to
        // the time edit's right edge.
        const int shift = value ? timeCB->width() : -timeCB->width();
        timeEdit->move(timeEdit->x() + shift, 0);
        resizing = true;
        resize(timeEdit->geometry().right() + 1, height());
        resizing = false;
    }
    const bool before = timeCB->isChecked();
    timeCB->setChecked(value);
    if (before == value)
        TimeCBClick();
}

TDateTime TkDateTimeDE::MinDate() const { return dateBtn->MinDate(); }
void TkDateTimeDE::SetMinDate(TDateTime value) { dateBtn->SetMinDate(value); }
TDateTime TkDateTimeDE::MaxDate() const { return dateBtn->MaxDate(); }
void TkDateTimeDE::SetMaxDate(TDateTime value) { dateBtn->SetMaxDate(value); }
bool TkDateTimeDE::MinMaxWarnings() const { return dateBtn->MinMaxWarnings; }
void TkDateTimeDE::SetMinMaxWarnings(bool value) { dateBtn->MinMaxWarnings = value; }

void TkDateTimeDE::SetOnLocalize(std::function<void(QObject *)> handler)
{
    dateBtn->OnLocalize = std::move(handler);
    // The button was docked in the constructor, before a handler could be set, so the call
    // SetAssociate makes is made up for here.
    if (dateBtn->OnLocalize)
        dateBtn->OnLocalize(dateBtn);
}

void TkDateTimeDE::SetEditFont(const QFont &font)
{
    dateEdit->setFont(font);
    timeEdit->setFont(font);
    UpdateWidths();
}

bool TkDateTimeDE::Focused() const { return dateEdit->hasFocus() || timeEdit->hasFocus(); }
bool TkDateTimeDE::FocusedOnDatePart() const { return dateEdit->hasFocus(); }

bool TkDateTimeDE::IsBlankOrEmpty(const TMaskEdit *edit)
{
    const QString t = edit->EditText();
    return t.isEmpty() || (edit->IsMasked() && t == BlankOf(edit->EditMask()));
}

void TkDateTimeDE::Changed()
{
    // While updated is set the text comes from the record and must not mark it as changed.
    if (!HasField() || updated)
        return;
    EditState();
    // Edit state has been entered, so its refresh is over; a flag left on would swallow a later
    // SetDateTime.
    FEmptyCh = false;
    dataLink->Modify();
}

void TkDateTimeDE::TimeCBClick()
{
    const bool on = timeCB->isChecked();
    // Switching the box off also empties the time, so no old time comes back when it is switched
    // on again.
    timeEdit->setEnabled(on);
    if (on)
        timeEdit->SetEditMask(timeEditMask);
    else
        DropMask(timeEdit);
    // Showing the field's value is no change of the record.
    if (HasField() && !settingDate) {
        if (!dataLink->Editing())
            EditState();
        dataLink->Modify();
    }
}

// Looks at where the focus is now. Moving between date and time stays inside and writes nothing;
// no focus at all counts as leaving.
bool TkDateTimeDE::LeavingControl() const
{
    QWidget *next = QApplication::focusWidget();
    return !next || (next != this && !isAncestorOf(next));
}

bool TkDateTimeDE::DateEditExit()
{
    if (IsBlankOrEmpty(dateEdit)) {
        // Dropping the mask changes the text, and Changed then enters edit state. With the flag
        // set, the refresh this causes does not bring back the date just deleted.
        FEmptyCh = true;
        DropMask(dateEdit);
    }
    return !LeavingControl() || ControlExit(dateEdit);
}

bool TkDateTimeDE::TimeEditExit()
{
    const QString blank = BlankOf(timeEditMask);
    // An untouched time is left out: filling it would give "  :00", which is neither blank nor a
    // time and would be refused.
    if (timeEdit->IsMasked() && timeEdit->EditText() != blank) {
        // "12:3 " is 12:30: blanks after the hour and its separator are zeros.
        QString t = timeEdit->EditText();
        for (qsizetype i = 3; i < t.size(); ++i)
            if (t[i] == QLatin1Char(' '))
                t[i] = QLatin1Char('0');
        // Filling in zeros is not typing, so the edit keeps the flag it had.
        const bool wasModified = timeEdit->Modified();
        timeEdit->SetEditText(t);
        timeEdit->SetModified(wasModified);
    }
    TDateTime time;
    if (!TryStrToTime(timeEdit->Text(), time)) {
        // Only a text that is neither blank nor a time is refused, with the focus put back and the
        // text selected for retyping.
        if (!IsBlankOrEmpty(timeEdit)) {
            ShowInfoBox(LocalizeText(1571, QStringLiteral("Neveljaven čas")));
            SetFocusUnchecked(timeEdit);
            timeEdit->selectAll();
            return false;
        }
        if (timeEdit->IsMasked()) {
            // As in DateEditExit, so that the refresh of entering edit state does not restore the
            // deleted time.
            FEmptyCh = true;
            DropMask(timeEdit);
        }
    }
    return !LeavingControl() || ControlExit(timeEdit);
}

bool TkDateTimeDE::FocusPart(TMaskEdit *part, TMaskEdit *leaving)
{
    // The part that is being left gets the focus back by refusing; another part keeps what it was given.
    SetFocusUnchecked(part);
    return part != leaving;
}

// Checks the two parts together once the focus has left both. A time needs a date; a date needs a
// time only with TimeIsObligatory; both blank passes. False keeps the focus in the part being
// left.
bool TkDateTimeDE::ControlExit(TMaskEdit *leaving)
{
    const bool noDate = IsBlankOrEmpty(dateEdit);
    // A time edit switched off by the check box counts as no time.
    const bool noTime = IsBlankOrEmpty(timeEdit) || !timeEdit->isEnabled();
    if (noDate && !noTime) {
        ShowInfoBox(DateTimeMessage());
        return FocusPart(dateEdit, leaving);
    }
    if (TimeIsObligatory && noTime && !dateEdit->EditText().isEmpty()) {
        ShowInfoBox(DateTimeMessage());
        return FocusPart(timeEdit, leaving);
    }
    if (HasField()) {
        try {
            // Writes the field through OnUpdateData. When that throws, the user is put back on the
            // date and the exception goes on, so OnExit does not run.
            dataLink->UpdateRecord();
        } catch (...) {
            dateEdit->selectAll();
            SetFocusUnchecked(dateEdit);
            throw;
        }
    }
    if (OnExit)
        OnExit();
    return true;
}

bool TkDateTimeDE::eventFilter(QObject *watched, QEvent *event)
{
    TMaskEdit *edit = watched == dateEdit ? dateEdit : watched == timeEdit ? timeEdit : nullptr;
    if (!edit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        FEmptyCh = true;
        // From here on text changes count as the user's. A record that cannot be modified keeps
        // the flag, so Changed leaves it alone.
        if (HasField() && dataLink->CanModify())
            updated = false;
        edit->SetEditMask(edit == dateEdit ? dateEditMask : timeEditMask);
        edit->selectAll();
        break;
    case QEvent::KeyPress: {
        auto *k = static_cast<QKeyEvent *>(event);
        // The keys below concern the record's edit state, so an unbound editor leaves them to the
        // edit.
        if (!HasField())
            break;
        const int key = k->key();
        if (key == Qt::Key_Escape) {
            dataLink->Reset();
            return true;
        }
        // The record must be in edit state before the edit acts on the key and its text changes.
        if (key == Qt::Key_Delete || key == Qt::Key_Backspace || (key == Qt::Key_Insert && (k->modifiers() & Qt::ShiftModifier)))
            EditState();
        const QString text = k->text();
        const bool ctrl = k->modifiers() & Qt::ControlModifier;
        if (ctrl && (key == Qt::Key_V || key == Qt::Key_X)) {
            // Set before EditState, so that the refresh it causes does not overwrite the text.
            FEmptyCh = true;
            EditState();
        } else if (!ctrl && text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() <= 255) {
            if (!dataLink->Field()->IsValidChar(text[0])) {
                MessageBeep();
                return true;
            }
            // The masks take digits only, so other accepted characters do not start editing the
            // record.
            if (text[0].isDigit()) {
                FEmptyCh = true;
                EditState();
            }
        } else if (key == Qt::Key_Backspace) {
            FEmptyCh = true;
            EditState();
        }
        break;
    }
    case QEvent::KeyRelease: {
        auto *k = static_cast<QKeyEvent *>(event);
        // The last digit of the date typed on the main keyboard moves on to the time; the numeric keypad
        // leaves the focus where it is.
        if (edit == dateEdit && !(k->modifiers() & Qt::KeypadModifier) && k->key() >= Qt::Key_0
            && k->key() <= Qt::Key_9 && dateEdit->cursorPosition() >= int(dateEdit->text().size())
            && timeEdit->isEnabled() && timeEdit->isVisibleTo(this))
            timeEdit->setFocus(Qt::TabFocusReason);
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

int TkDateTimeDE::DateEditWidth() const { return dateEdit->width(); }

void TkDateTimeDE::SetDateEditWidth(int w)
{
    dateEdit->resize(w, dateEdit->height());
    // The parts are placed from left to right, each from the edge of the one before: button, a gap
    // of 3, check box if shown, time edit. Relayout then fits the control around them.
    dateBtn->Dock();
    const int right = dateBtn->geometry().right() + 1;
    timeCB->move(right + 3, 0);
    timeEdit->move(right + 3 + (timeCB->isHidden() ? 0 : timeCB->width()), 0);
    Relayout();
}

int TkDateTimeDE::TimeEditWidth() const { return timeEdit->width(); }

void TkDateTimeDE::SetTimeEditWidth(int w)
{
    timeEdit->resize(w, timeEdit->height());
    Relayout();
}

void TkDateTimeDE::Relayout()
{
    // The earlier value is put back, not false, because resizeEvent calls this while its own guard
    // is still on.
    const bool was = resizing;
    resizing = true;
    resize(timeEdit->geometry().right() + 1, dateEdit->height());
    resizing = was;
}

void TkDateTimeDE::UpdateWidths()
{
    QWidget *form = window();
    if (!form || form == this)
        return;
    const int u = QFontMetrics(form->font()).horizontalAdvance(QLatin1Char('0'));
    dateEdit->resize(11 * u, dateEdit->height());
    // One digit more than the text needs: 8 characters for "12:34:56", 5 for "12:34".
    timeEdit->resize((showSeconds ? 9 : 6) * u, timeEdit->height());
    // The width is already set; the call moves the button, the box and the time edit to match.
    SetDateEditWidth(dateEdit->width());
}

void TkDateTimeDE::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (resizing)
        return;
    resizing = true;
    struct Done { bool &flag; ~Done() { flag = false; } } done{resizing};
    const int btnW = dateBtn->width();
    // The height always follows the date edit, and the width stays at least 5 pixels more than the
    // button. At that smallest width the parts are not scaled.
    if (height() != dateEdit->height() || width() < btnW + 5) {
        resize(std::max(width(), btnW + 5), dateEdit->height());
        if (width() <= btnW + 5)
            return;
    }
    const int sum = dateEdit->width() + timeEdit->width();
    double f = 1;
    // Two parts of width 0 have no ratio to scale by, so both start again at 1 pixel.
    if (sum == 0) {
        dateEdit->resize(1, dateEdit->height());
        timeEdit->resize(1, timeEdit->height());
    } else {
        // The parts share what the button, the box and the gap of 3 leave, in their old ratio:
        // with a width of 303, a button of 20, no box and parts of 90 and 50, f is 280 / 140 = 2,
        // giving 180 and 100.
        f = double(width() - btnW - (timeCB->isHidden() ? 0 : timeCB->width()) - 3) / sum;
    }
    // The lower bound of 1 keeps a part from vanishing, also when the space left is negative.
    const int dw = std::max(1, int(std::lround(dateEdit->width() * f)));
    const int tw = std::max(1, int(std::lround(timeEdit->width() * f)));
    SetDateEditWidth(dw);
    SetTimeEditWidth(tw);
}
