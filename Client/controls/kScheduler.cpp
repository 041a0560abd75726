/*
 * Keeps a parsed schedule and its string in step with an associate edit, and lets the user change
 * both in a dialog. Text from the associate or its field goes through ApplySchedulerString into
 * FProperties. A click fills the dialog from those properties, reads them back, builds a new
 * string and hands it to SetSchedulerString, which writes it to the associate or its field. The
 * kind of associate decides the path, and TkSchedulerEdit is tested before TDBMaskEdit. Hooks
 * placed by SetAssociate are taken off by Unhook, which needs the old associate still in
 * FAssociate.
 */
#include "Client/controls/kScheduler.h"

#include "Client/controls/kSchedulerEdit.h"
#include "Client/controls/kSchedulerForm.h"
#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBMaskEdit.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/MaskEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// The button's glyph: a calendar page with a clock over its corner.
QPixmap SchedulerGlyph(bool enabled)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = enabled ? QColor(40, 40, 40) : QColor(150, 150, 150);
    const QColor band = enabled ? QColor(200, 40, 40) : QColor(175, 175, 175);
    p.setPen(ink);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 2.5, 11, 11));
    p.fillRect(QRectF(2, 3, 10, 3), band);
    // Six day marks in two rows, at x 3, 6 and 9 and y 7.5 and 10.5, below the band that ends at y
    // 6.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            p.fillRect(QRectF(3 + c * 3, 7.5 + r * 3, 1.6, 1.6), ink);
    // The clock is drawn last so that its fill covers the page's corner. Its circle runs from 8.5
    // to 15.5 both ways, which puts the centre at (12, 12), where both hands start.
    p.setBrush(enabled ? QColor(255, 236, 150) : QColor(225, 225, 225));
    p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
    p.drawLine(QPointF(12, 12), QPointF(12, 9.8));
    p.drawLine(QPointF(12, 12), QPointF(13.6, 12));
    return pm;
}

// Both modes get their own drawing; without the second one Qt would derive the disabled look from
// the normal pixmap.
QIcon SchedulerIcon()
{
    QIcon icon;
    icon.addPixmap(SchedulerGlyph(true), QIcon::Normal);
    icon.addPixmap(SchedulerGlyph(false), QIcon::Disabled);
    return icon;
}

// Throws EConvertError when the text does not read, so ReadDialog never goes on with a made-up
// time.
TDateTime DialogTime(const TMaskEdit *edit)
{
    TDateTime t;
    if (!ReadSchedulerTime(edit->Text(), t))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(edit->Text()));
    return t;
}

TDateTime DialogDate(const QDateEdit *d) { return QDateToDateTime(d->date()); }

// An empty date is shown as today's, because a QDateEdit always holds some date.
void SetDialogDate(QDateEdit *d, TDateTime value) { d->setDate(DateTimeToQDate(value.IsEmpty() ? Date() : value)); }

// Counts from 0: index 1 checks the second button. An index past the end checks nothing and leaves
// the present choice.
void SetCheckedRadio(std::initializer_list<QRadioButton *> radios, int index)
{
    int i = 0;
    for (QRadioButton *rb : radios)
        if (i++ == index)
            rb->setChecked(true);
}

// The inverse of SetCheckedRadio, 0 when none is checked. FillDialog and ReadDialog must list the
// same buttons in the same order, as the position is what the properties store.
int CheckedRadio(std::initializer_list<QRadioButton *> radios)
{
    int i = 0;
    for (QRadioButton *rb : radios) {
        if (rb->isChecked())
            return i;
        ++i;
    }
    return 0;
}

// Empty, negative or non-numeric text gives 0, and so does a number too large for T: "300" read as
// quint8 gives 0, where a bare cast would give 44.
template <typename T>
T Number(const QLineEdit *e)
{
    bool ok = false;
    const uint v = e->text().toUInt(&ok);
    return ok && v <= std::numeric_limits<T>::max() ? T(v) : T(0);
}

// No selection is index -1, which the cast alone would turn into 255; it is stored as 0 instead.
quint8 Selected(const QComboBox *c) { return quint8(std::max(c->currentIndex(), 0)); }

void WriteField(TField *field, const QString &value)
{
    // Only a browsing dataset is switched to editing; one already in edit or insert keeps its
    // state.
    if (TDataSet *ds = field->DataSet(); ds && ds->State() == dsBrowse)
        ds->Edit();
    if (value.isEmpty())
        field->Clear();
    else
        field->SetAsString(value);
}

} // namespace

TkScheduler::TkScheduler(QWidget *parent)
    : TkDockedButton(parent)
    , Names(TSchedulerNames::FromLocale())
{
    setIcon(SchedulerIcon());
    setIconSize(QSize(16, 16));
    setCursor(Qt::ArrowCursor);
    connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

// The hooks capture this button, so they must be off the associate before it is gone.
TkScheduler::~TkScheduler() { Unhook(); }

// Undoes what SetAssociate installed, branch by branch, so a new kind of associate needs its case
// in both. FAssociate is not assigned here; SetAssociate does that after the call.
void TkScheduler::Unhook()
{
    if (!FAssociate)
        return;
    if (auto *e = dynamic_cast<TkSchedulerEdit *>(FAssociate)) {
        e->SetScheduler(nullptr);
    } else if (auto *db = dynamic_cast<TDBMaskEdit *>(FAssociate)) {
        if (TField *f = db->Field())
            f->OnSetText = nullptr;
    } else {
        FAssociate->OnExit = FOnAssociateExit;
    }
    FOnAssociateExit = nullptr;
    TkDockedButton::SetAssociate(nullptr);
}

void TkScheduler::ForgetAssociate()
{
    // The associate is being destroyed: nothing of it is touched.
    FAssociate = nullptr;
    FOnAssociateExit = nullptr;
}

void TkScheduler::SetAssociate(TMaskEdit *Value)
{
    // This also covers null after ForgetAssociate: FAssociate is already null, so the string is
    // not cleared.
    if (Value == FAssociate)
        return;
    Unhook();
    FAssociate = Value;
    // Only the string is emptied. The properties keep their last values, but the description is
    // empty as long as the string is.
    if (!Value) {
        FSchedulerString.clear();
        return;
    }
    TkDockedButton::SetAssociate(Value);
    if (auto *e = dynamic_cast<TkSchedulerEdit *>(Value)) {
        e->SetScheduler(this);
        if (e->Field())
            ShowAssociateField(e->Field());
    } else if (auto *db = dynamic_cast<TDBMaskEdit *>(Value)) {
        if (TField *f = db->Field())
            f->OnSetText = [this](TField *field, const QString &text) { AssociateFieldSetText(field, text); };
    } else {
        // The earlier exit handler is saved so that AssociateExit can call it after its own check
        // and Unhook can put it back.
        FOnAssociateExit = Value->OnExit;
        Value->OnExit = [this] { return AssociateExit(); };
    }
}

void TkScheduler::paintEvent(QPaintEvent *event)
{
    Dock();
    TkDockedButton::paintEvent(event);
}

bool TkScheduler::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FAssociate && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Returning true uses up the key, so the edit does not act on it as well. With the button
        // disabled the key passes on as usual.
        if ((key == Qt::Key_Down || key == Qt::Key_F2) && isEnabled()) {
            Click();
            return true;
        }
    }
    return TkDockedButton::eventFilter(watched, event);
}

// A schedule edit is read-only itself; whether its field may change says IsEnabled.
bool TkScheduler::DialogReadOnly() const
{
    if (auto *e = dynamic_cast<TkSchedulerEdit *>(FAssociate))
        return !e->IsEnabled;
    // Without an associate the dialog counts as changeable.
    return FAssociate && FAssociate->isReadOnly();
}

// Needs an associate; both callers test for it. Signals are blocked so that the new text is not
// announced as a change, and the cursor goes to 0 so that a long description shows its beginning.
void TkScheduler::ShowDescription()
{
    const QSignalBlocker quiet(FAssociate);
    FAssociate->setText(GetSchedulerDescription());
    FAssociate->setCursorPosition(0);
}

// The string is stored before anything is written, because the writing may come back here:
// AssociateFieldSetText takes a schedule edit's value from FSchedulerString, and
// ShowAssociateField compares the field with it.
void TkScheduler::SetSchedulerString(const QString &Value)
{
    if (Value == FSchedulerString)
        return;
    FSchedulerString = Value;
    ApplySchedulerString(Value, false);
    if (!FAssociate)
        return;
    if (auto *e = dynamic_cast<TkSchedulerEdit *>(FAssociate)) {
        ShowDescription();
        // Shown even when the edit is disabled; only the field is left alone then.
        if (e->IsEnabled && e->Field())
            WriteField(e->Field(), Value);
    } else if (auto *db = dynamic_cast<TDBMaskEdit *>(FAssociate)) {
        if (!db->ReadOnly() && db->Field())
            WriteField(db->Field(), Value);
    } else if (!FAssociate->isReadOnly()) {
        FAssociate->SetText(Value);
    }
    // The associate is tested again because the writes above can run handlers that take it away.
    if (FAssociate && !FAssociate->isReadOnly())
        FAssociate->SetModified(false);
}

// Goes from the field to the button only and writes nothing back. A null field counts as an empty
// string, and an unchanged value is not parsed again, though the description is still redrawn.
void TkScheduler::ShowAssociateField(TField *field)
{
    const QString value = field ? field->AsString() : QString();
    if (value != FSchedulerString) {
        FSchedulerString = value;
        ApplySchedulerString(value, false);
    }
    if (FAssociate)
        ShowDescription();
}

void TkScheduler::AssociateFieldSetText(TField *field, const QString &text)
{
    if (FAssociate)
        FAssociate->SetModified(true);
    if (dynamic_cast<TkSchedulerEdit *>(FAssociate)) {
        // The edit shows the description; the field keeps the string.
        if (FSchedulerString.isEmpty())
            field->Clear();
        else
            field->SetAsString(FSchedulerString);
        return;
    }
    // The text is checked before the field is touched: Abort leaves by an exception, so a string
    // that does not parse never reaches SetAsString.
    if (!ApplySchedulerString(text, true))
        Abort(); // the message has been shown
    field->SetAsString(text);
}

bool TkScheduler::AssociateExit()
{
    if (!FAssociate || !ApplySchedulerString(FAssociate->Text(), true))
        return false;
    // The associate's own exit check follows every successful reading.
    return FOnAssociateExit ? FOnAssociateExit() : true;
}

// ShowMessage is true where entered text is being checked, on a field write or on exit, and false
// where a string is loaded or the dialog is about to open.
bool TkScheduler::ApplySchedulerString(const QString &S, bool ShowMessage)
{
    return ParseSchedulerString(S, FAssociate, FProperties, ShowMessage);
}

// The leading :: is needed, since the member of the same name hides the free function.
QString TkScheduler::BuildSchedulerString() const { return ::BuildSchedulerString(FProperties); }

QString TkScheduler::GetSchedulerDescription() const
{
    if (FSchedulerString.isEmpty())
        return QString();
    return ::SchedulerDescription(FProperties, Language, Names);
}

// Works from the stored string, not from FProperties, so text that was only parsed does not change
// the result.
TDateTime TkScheduler::GetNextRunTime(TDateTime LastRun) const
{
    return SchedulerNextRunTime(Language, FSchedulerString, FAssociate, LastRun, FCheckWorkingDayFunction);
}

void TkScheduler::Click()
{
    if (FAssociate && FAssociate->isVisible() && FAssociate->isEnabled()) {
        MoveFocusChecked(FAssociate);
        // The associate's own exit check kept the focus elsewhere.
        if (FAssociate && !FAssociate->hasFocus())
            return;
    }
    // Text typed but not yet parsed is read quietly, so the dialog opens on what the edit shows. A
    // schedule edit is left out because its text is the description, not a scheduler string.
    if (FAssociate && !dynamic_cast<TkSchedulerEdit *>(FAssociate))
        ApplySchedulerString(FAssociate->Text(), false);
    std::unique_ptr<TkSchedulerForm> form = MakeDialog();
    // A read-only dialog shows the schedule; confirming it changes nothing.
    if (Dialogs().ExecModalForm(form.get()) == mrOk && !DialogReadOnly()) {
        ReadDialog(form.get());
        if (FAssociate) {
            SetSchedulerString(BuildSchedulerString());
            if (FAssociate)
                FAssociate->SetModified(false);
        }
    }
    // The dialog is destroyed before the handler runs, so OnClick never finds it still open.
    form.reset();
    if (OnClick)
        OnClick();
}

std::unique_ptr<TkSchedulerForm> TkScheduler::MakeDialog()
{
    auto form = std::make_unique<TkSchedulerForm>(parentWidget());
    form->SetLanguage(Language);
    // The handler may change Language through SetLanguage when it gets the button, so the day and
    // month names are picked only after both calls.
    if (OnLocalize) {
        OnLocalize(form.get());
        OnLocalize(this);
    }
    // The captions were given their language when the dialog was made; localisation may have changed them.
    form->Language = Language;
    const bool english = Names.English(Language);
    const std::array<QString, 7> &days = Names.Days(Language);
    const std::array<QString, 12> &months = Names.Months(Language);
    QStringList dayItems, monthItems;
    for (size_t d = 0; d < 7; ++d) {
        form->ChkDays[d]->setText(days[d]);
        dayItems << days[d];
    }
    for (const QString &m : months)
        monthItems << m;
    // The list positions are what WeekDay and YearWhichWeekDay store: 0 to 6 are the days, 7 the
    // work day, and in the yearly list 8 is any day. Changing the order would change the meaning
    // of stored schedules.
    form->SetPartItems(QStringLiteral("CmbWeekDays"), dayItems + QStringList{english ? QStringLiteral("work day") : QStringLiteral("delovni dan")});
    form->SetPartItems(QStringLiteral("CmbYearWeekDay"),
                       dayItems + QStringList{english ? QStringLiteral("work day") : QStringLiteral("delovni dan"),
                                              english ? QStringLiteral("day") : QStringLiteral("dan")});
    form->SetPartItems(QStringLiteral("CmbYearMonth"), monthItems);
    form->SetPartItems(QStringLiteral("CmbPartYearMonth"), monthItems);
    // FillDialog sets this month only for type 4, so a first choice is made here for the other
    // types.
    form->CmbPartYearMonth->setCurrentIndex(0);
    // Comes after the lists are filled, since an index can only be selected once its item exists.
    FillDialog(form.get());
    form->CmbTasksChange();
    if (FAssociate)
        form->ReadOnly(DialogReadOnly());
    return form;
}

// Fills only the controls of the current schedule type; those of the other types keep what the
// form gave them.
void TkScheduler::FillDialog(TkSchedulerForm *form) const
{
    const TSchedulerProperties &P = FProperties;
    if (P.ScheduleType <= 4) {
        form->EditStartTime->SetText(SchedulerTimeText(P.StartTime));
        SetDialogDate(form->DTPStart, P.StartDate);
    }
    form->RepeateingDisabled = FRepeatingDisabled;
    if (FRepeatingDisabled) {
        form->ChkRepeat->hide();
        form->GrpBoxRepeat->hide();
        form->RepeatVisible(false);
    }
    if (!P.EndTime.IsEmpty()) {
        form->RBEndDate->setChecked(true);
        // setChecked does not emit clicked, so the click handler is called by hand, here and for
        // the other buttons below.
        form->RBEndDateClick();
        // EndTime holds date and time in one value; each editor shows its own part, and ReadDialog
        // adds them together again.
        form->DTPEnd->setDate(DateTimeToQDate(P.EndTime));
        form->EditEndTime->SetText(SchedulerTimeText(P.EndTime));
    }
    form->CmbTasks->setCurrentIndex(P.ScheduleType);
    switch (P.ScheduleType) {
    case 0: form->EditPD->setText(QString::number(P.Period)); break;
    case 1:
        form->EditPW->setText(QString::number(P.Period));
        form->ChkOnlyWorkDay->setChecked(P.OnlyWorkingDays);
        for (size_t d = 0; d < 7; ++d)
            form->ChkDays[d]->setChecked(P.Days[d]);
        break;
    case 2:
        SetCheckedRadio({form->RBPartDay, form->RBWhichDay, form->RBLastDay}, P.MonthScheduleType);
        form->RBDayClick();
        form->EditPM->setText(QString::number(P.Period));
        form->EditPartDay->setText(QString::number(P.PartDay));
        form->CmbWhichDay->setCurrentIndex(P.WhichDay);
        form->CmbWeekDays->setCurrentIndex(P.WeekDay);
        break;
    case 3: SetDialogDate(form->DTPOnce, P.OnceDate); break;
    case 4:
        SetCheckedRadio({form->RBDayYear, form->RBYearWhichDay}, P.YearScheduleType);
        form->RBDayYearClick();
        form->EditPY->setText(QString::number(P.Period));
        form->EditPartYear->setText(QString::number(P.PartYearDay));
        form->CmbPartYearMonth->setCurrentIndex(P.PartYearMonth);
        form->CmbYearWhichDay->setCurrentIndex(P.YearWhichDay);
        form->CmbYearWeekDay->setCurrentIndex(P.YearWhichWeekDay);
        form->CmbYearMonth->setCurrentIndex(P.YearWhichMonth);
        break;
    default: break;
    }
    if (P.RepeatTask) {
        form->ChkRepeat->setChecked(true);
        form->ChkRepeatClick();
        form->EditRepeat->setText(QString::number(P.RepeatPeriod));
        form->CmbRepeat->setCurrentIndex(P.RepeatUnit);
        form->EditUntil->SetText(SchedulerTimeText(P.RepeatUntil));
        form->RepeatVisible(true);
    }
}

// The counterpart of FillDialog: a control added to one must be added to the other. Only the
// chosen type's properties are overwritten, the rest keep their earlier values.
void TkScheduler::ReadDialog(TkSchedulerForm *form)
{
    TSchedulerProperties &P = FProperties;
    P.ScheduleType = quint8(std::max(form->CmbTasks->currentIndex(), 0));
    P.StartTime = DialogTime(form->EditStartTime);
    P.StartDate = DialogDate(form->DTPStart);
    // Reset first, so that a former end does not survive when no end date is chosen. Otherwise the
    // date gives whole days and the time a fraction of a day: 18:00 adds 0.75.
    P.EndTime = 0;
    if (form->RBEndDate->isChecked())
        P.EndTime = DialogDate(form->DTPEnd) + DialogTime(form->EditEndTime);
    switch (P.ScheduleType) {
    case 0: P.Period = Number<quint16>(form->EditPD); break;
    case 1:
        P.OnlyWorkingDays = form->ChkOnlyWorkDay->isChecked();
        P.Period = Number<quint16>(form->EditPW);
        for (size_t d = 0; d < 7; ++d)
            P.Days[d] = form->ChkDays[d]->isChecked();
        break;
    case 2:
        P.MonthScheduleType = quint8(CheckedRadio({form->RBPartDay, form->RBWhichDay, form->RBLastDay}));
        P.Period = Number<quint16>(form->EditPM);
        P.PartDay = Number<quint8>(form->EditPartDay);
        P.WhichDay = Selected(form->CmbWhichDay);
        P.WeekDay = Selected(form->CmbWeekDays);
        break;
    case 3: P.OnceDate = DialogDate(form->DTPOnce); break;
    case 4:
        P.YearScheduleType = quint8(CheckedRadio({form->RBDayYear, form->RBYearWhichDay}));
        P.Period = Number<quint16>(form->EditPY);
        P.PartYearDay = Number<quint8>(form->EditPartYear);
        P.PartYearMonth = Selected(form->CmbPartYearMonth);
        P.YearWhichDay = Selected(form->CmbYearWhichDay);
        P.YearWhichWeekDay = Selected(form->CmbYearWeekDay);
        P.YearWhichMonth = Selected(form->CmbYearMonth);
        break;
    default: break;
    }
    P.RepeatTask = form->ChkRepeat->isChecked();
    // With repeating off, the period, unit and until time keep their earlier values.
    if (P.RepeatTask) {
        P.RepeatPeriod = Number<quint16>(form->EditRepeat);
        P.RepeatUnit = Selected(form->CmbRepeat);
        // Read directly and not through DialogTime, so that an unreadable until time does not
        // throw.
        TDateTime until;
        // An until time that does not read is the earliest date-time value.
        P.RepeatUntil = ReadSchedulerTime(form->EditUntil->Text(), until) ? until : TDateTime(-657434);
    }
}
