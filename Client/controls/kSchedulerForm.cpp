/*
 * Builds the dialog in which a schedule is entered and keeps its controls in step with the chosen
 * kind of task. The constructor places the controls by hand under object names, and SetLanguage
 * finds them again by those names to set Slovenian or English text. Choosing a task runs
 * CmbTasksChange, which shows one of five group boxes lying on the same spot, fills empty fields
 * and ends in RepositionControls, where the repeat group, the buttons and the dialog's size are
 * settled. OK passes through done, which keeps the dialog open until the entries are acceptable.
 */
#include "Client/controls/kSchedulerForm.h"

#include "Platform/rtl/DateTime.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/MaskEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>

namespace {

const QString TimeMask = QStringLiteral("!90:00:00;1;_");

// The fixed captions, by the child's name; "" is the form itself.
struct TCaption
{
    const char *Part;
    const char16_t *Svn;
    const char16_t *Eng;
};

// Part must equal the object name given to Make in the constructor. A name that matches no control
// is passed over without an error, so rename both together.
const TCaption Captions[] = {
        {"", u"Urnik", u"Schedule"},
        {"LblTasks", u"Urnik opravil:", u"Schedule task:"},
        {"LblStartTime", u"Ura začetka:", u"Start time:"},
        {"LblStartDate", u"Datum začetka:", u"Start date:"},
        {"LblEndTime", u"Čas zaključka:", u"End time:"},
        {"RBNoEndDate", u"Brez zaključka", u"No end date"},
        {"RBEndDate", u"Zaključi", u"End on"},
        {"GrpBoxDaily", u"Dnevni urnik", u"Daily schedule"},
        {"LblDailyEvery", u"Vsak(e)", u"Every"},
        {"LblDailyDay", u"dan (dneva, dni)", u"day(s)"},
        {"GrpBoxWeekly", u"Tedenski urnik", u"Weekly schedule"},
        {"LblWeeklyEvery", u"Vsak(e)", u"Every"},
        {"LblWeeklyWeek", u"teden (tedna, tedne)", u"week(s)"},
        {"ChkOnlyWorkDay", u"Samo delovne dni", u"Working days only"},
        {"GrpBoxMonthly", u"Mesečni urnik", u"Monthly schedule"},
        {"LblMonthlyEvery", u"Vsak(e)", u"Every"},
        {"LblMonthlyMonth", u"mesec (a, e)", u"month(s)"},
        {"RBPartDay", u"Dan", u"Day"},
        {"LblMnthPartMonth", u"v mesecu", u"of the month"},
        {"RBWhichDay", u"Dan", u"The"},
        {"LblMnthWhichMonth", u"v mesecu", u"of the month"},
        {"RBLastDay", u"Zadnjega v mesecu", u"Last day of the month"},
        {"GrpBoxOnce", u"Enkratno opravilo", u"Run once"},
        {"LblRunOn", u"Zaženi na: ", u"Run on: "},
        {"GrpBoxYearly", u"Letni urnik", u"Yearly schedule"},
        {"LblYearilyEvery", u"Vsako(e)", u"Every"},
        {"LblYearlyYear", u"leto (leti, leta)", u"year(s)"},
        {"RBDayYear", u"Na", u"On"},
        {"RBYearWhichDay", u"Dan", u"The"},
        {"LblYearMonth", u"Mesec:", u"Month:"},
        {"ChkRepeat", u"Ponavljanje", u"Repeat"},
        {"LblRptEvery", u"Vsak(e)", u"Every"},
        {"LblRptUntil", u"do", u"until"},
        {"BtnOK", u"V redu", u"OK"},
        {"BtnCancel", u"Prekliči", u"Cancel"},
};

struct TItems
{
    const char *Part;
    QStringList Svn, Eng;
};

// The position of an entry is its meaning, so both languages must keep the same order. CmbTasks
// follows the ScheduleType numbers that SchedulerDescription switches on: 0 daily, 1 weekly, 2
// monthly, 3 once, 4 yearly, 5 at log on.
const std::vector<TItems> &Items()
{
    static const std::vector<TItems> items = {
            {"CmbTasks",
             {QStringLiteral("Dnevno"), QStringLiteral("Tedensko"), QStringLiteral("Mesečno"), QStringLiteral("Enkratno"),
              QStringLiteral("Letno"), QStringLiteral("Ob prijavi")},
             {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly"), QStringLiteral("Once"),
              QStringLiteral("Yearly"), QStringLiteral("At log on")}},
            {"CmbWhichDay",
             {QStringLiteral("Prvi"), QStringLiteral("Drugi"), QStringLiteral("Tretji"), QStringLiteral("Četrti"),
              QStringLiteral("Zadnji")},
             {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third"), QStringLiteral("Fourth"),
              QStringLiteral("Last")}},
            {"CmbYearWhichDay",
             {QStringLiteral("Prvi"), QStringLiteral("Drugi"), QStringLiteral("Tretji"), QStringLiteral("Četrti"),
              QStringLiteral("Zadnji")},
             {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third"), QStringLiteral("Fourth"),
              QStringLiteral("Last")}},
            {"CmbRepeat", {QStringLiteral("minut"), QStringLiteral("ur")}, {QStringLiteral("minutes"), QStringLiteral("hours")}},
    };
    return items;
}

// Editable controls show the window colour, locked ones their parent's.
void Paint(QWidget *w, bool window)
{
    // The colour is taken from the application's palette, because the widget's own Base may
    // already have been replaced by an earlier call.
    QPalette p = w->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(window ? QPalette::Base : QPalette::Window));
    w->setPalette(p);
}

// Without a width the control takes its size hint, and a height counts only together with a width.
// The caption is not set yet at this point, so buttons and check boxes get explicit widths, while
// labels are resized later by SetPartCaption.
template <typename W>
W *Make(QWidget *parent, const char *name, int x, int y, int width = -1, int height = -1)
{
    auto *w = new W(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->move(x, y);
    if (width > 0)
        w->resize(width, height > 0 ? height : w->sizeHint().height());
    else
        w->resize(w->sizeHint());
    return w;
}

// Placed three pixels lower than y, so that a label and an edit given the same y line up as one
// row.
QLabel *Label(QWidget *parent, const char *name, int x, int y)
{
    auto *l = Make<QLabel>(parent, name, x, y + 3);
    return l;
}

// The validator belongs to the edit and is deleted with it. It accepts an empty text as well,
// which is why PeriodsValid has to look at the number again.
QLineEdit *DigitsEdit(QWidget *parent, const char *name, int x, int y, int width)
{
    auto *e = Make<QLineEdit>(parent, name, x, y, width);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
    return e;
}

// "Every n days": the caption, the period's edit and the unit, at the top of a type group.
QLineEdit *PeriodRow(QGroupBox *group, const char *every, const char *edit, const char *unit)
{
    Label(group, every, 12, 28);
    QLineEdit *e = DigitsEdit(group, edit, 80, 28, 44);
    e->setMaxLength(4);
    Label(group, unit, 132, 28);
    return e;
}

// Two digits still allow 0 and 32 to 99; EditPartDayExit refuses those.
TMaskEdit *DayEdit(QWidget *parent, const char *name, int x, int y)
{
    auto *e = Make<TMaskEdit>(parent, name, x, y, 34);
    e->setMaxLength(2);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), e));
    return e;
}

TMaskEdit *TimeEdit(QWidget *parent, const char *name, int x, int y)
{
    auto *e = Make<TMaskEdit>(parent, name, x, y, 76);
    e->SetEditMask(TimeMask);
    return e;
}

QDateEdit *DatePicker(QWidget *parent, const char *name, int x, int y)
{
    auto *d = Make<QDateEdit>(parent, name, x, y, 110);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setDate(DateTimeToQDate(Date()));
    return d;
}

QComboBox *Combo(QWidget *parent, const char *name, int x, int y, int width)
{
    return Make<QComboBox>(parent, name, x, y, width);
}

// A masked edit that was never filled still shows the mask's blanks and colons, so testing for an
// empty text would not be enough; a digit in first place is taken as a sign that a time was
// entered.
bool StartsWithDigit(const TMaskEdit *e) { return !e->EditText().isEmpty() && e->EditText()[0].isDigit(); }

} // namespace

TkSchedulerForm::TkSchedulerForm(QWidget *owner)
    : QDialog(owner, Qt::Tool)
{
    setObjectName(QStringLiteral("SchedulerForm"));
    LblTasks = Label(this, "LblTasks", 12, 12);
    CmbTasks = Combo(this, "CmbTasks", 120, 12, 130);
    LblStartTime = Label(this, "LblStartTime", 12, 44);
    EditStartTime = TimeEdit(this, "EditStartTime", 120, 44);
    LblStartDate = Label(this, "LblStartDate", 12, 76);
    DTPStart = DatePicker(this, "DTPStart", 120, 76);
    LblEndTime = Label(this, "LblEndTime", 280, 12);
    RBNoEndDate = Make<QRadioButton>(this, "RBNoEndDate", 280, 40, 180);
    RBEndDate = Make<QRadioButton>(this, "RBEndDate", 280, 64, 180);
    DTPEnd = DatePicker(this, "DTPEnd", 280, 90);
    EditEndTime = TimeEdit(this, "EditEndTime", 396, 90);
    EditEndTime->SetText(QStringLiteral("00:00:00"));
    RBNoEndDate->setChecked(true);
    DTPEnd->setEnabled(false);
    EditEndTime->setEnabled(false);

    const int groupTop = 126, groupWidth = 470, groupHeight = 150;
    // The groups share one rectangle and start hidden; CmbTasksChange shows the one that belongs
    // to the task.
    auto group = [&](const char *name) {
        auto *g = Make<QGroupBox>(this, name, 12, groupTop, groupWidth, groupHeight);
        g->hide();
        return g;
    };
    GrpBoxDaily = group("GrpBoxDaily");
    EditPD = PeriodRow(GrpBoxDaily, "LblDailyEvery", "EditPD", "LblDailyDay");

    GrpBoxWeekly = group("GrpBoxWeekly");
    EditPW = PeriodRow(GrpBoxWeekly, "LblWeeklyEvery", "EditPW", "LblWeeklyWeek");
    for (int d = 0; d < 7; ++d) {
        const QByteArray name = "ChkDay" + QByteArray::number(d + 1);
        // Four boxes stand in the first row and three in the second: d = 5 gives column 1 of row
        // 1, so ChkDay6 is at x = 124, y = 88.
        Make<QCheckBox>(GrpBoxWeekly, name.constData(), 12 + (d % 4) * 112, 62 + (d / 4) * 26, 108);
    }
    ChkOnlyWorkDay = Make<QCheckBox>(GrpBoxWeekly, "ChkOnlyWorkDay", 12, 118, 240);

    GrpBoxMonthly = group("GrpBoxMonthly");
    EditPM = PeriodRow(GrpBoxMonthly, "LblMonthlyEvery", "EditPM", "LblMonthlyMonth");
    RBPartDay = Make<QRadioButton>(GrpBoxMonthly, "RBPartDay", 12, 64, 64);
    EditPartDay = DayEdit(GrpBoxMonthly, "EditPartDay", 80, 62);
    Label(GrpBoxMonthly, "LblMnthPartMonth", 122, 62);
    RBWhichDay = Make<QRadioButton>(GrpBoxMonthly, "RBWhichDay", 12, 94, 64);
    CmbWhichDay = Combo(GrpBoxMonthly, "CmbWhichDay", 80, 92, 90);
    CmbWeekDays = Combo(GrpBoxMonthly, "CmbWeekDays", 176, 92, 120);
    Label(GrpBoxMonthly, "LblMnthWhichMonth", 304, 92);
    RBLastDay = Make<QRadioButton>(GrpBoxMonthly, "RBLastDay", 12, 122, 260);
    RBPartDay->setChecked(true);

    GrpBoxOnce = group("GrpBoxOnce");
    Label(GrpBoxOnce, "LblRunOn", 12, 28);
    DTPOnce = DatePicker(GrpBoxOnce, "DTPOnce", 110, 28);

    GrpBoxYearly = group("GrpBoxYearly");
    EditPY = PeriodRow(GrpBoxYearly, "LblYearilyEvery", "EditPY", "LblYearlyYear");
    RBDayYear = Make<QRadioButton>(GrpBoxYearly, "RBDayYear", 12, 64, 64);
    EditPartYear = DayEdit(GrpBoxYearly, "EditPartYear", 80, 62);
    CmbPartYearMonth = Combo(GrpBoxYearly, "CmbPartYearMonth", 122, 62, 120);
    RBYearWhichDay = Make<QRadioButton>(GrpBoxYearly, "RBYearWhichDay", 12, 94, 64);
    CmbYearWhichDay = Combo(GrpBoxYearly, "CmbYearWhichDay", 80, 92, 90);
    CmbYearWeekDay = Combo(GrpBoxYearly, "CmbYearWeekDay", 176, 92, 120);
    Label(GrpBoxYearly, "LblYearMonth", 304, 94);
    CmbYearMonth = Combo(GrpBoxYearly, "CmbYearMonth", 304, 118, 120);
    RBDayYear->setChecked(true);

    // The y of 0 here and for the repeat group and the buttons is only provisional;
    // RepositionControls moves them.
    ChkRepeat = Make<QCheckBox>(this, "ChkRepeat", 20, 0, 130);
    GrpBoxRepeat = Make<QGroupBox>(this, "GrpBoxRepeat", 12, 0, groupWidth, 62);
    Label(GrpBoxRepeat, "LblRptEvery", 12, 26);
    EditRepeat = DigitsEdit(GrpBoxRepeat, "EditRepeat", 80, 26, 44);
    EditRepeat->setMaxLength(4);
    CmbRepeat = Combo(GrpBoxRepeat, "CmbRepeat", 132, 26, 90);
    Label(GrpBoxRepeat, "LblRptUntil", 232, 26);
    EditUntil = TimeEdit(GrpBoxRepeat, "EditUntil", 268, 26);
    ChkRepeat->raise(); // the check box is the group's caption

    BtnOK = Make<QPushButton>(this, "BtnOK", 0, 0, 90);
    BtnCancel = Make<QPushButton>(this, "BtnCancel", 0, 0, 90);
    BtnOK->setDefault(true);

    for (int d = 0; d < 7; ++d)
        ChkDays[size_t(d)] = findChild<QCheckBox *>(QStringLiteral("ChkDay%1").arg(d + 1));
    // Needs every control to exist, since captions are set by searching for names. It also has to
    // come before the first RepositionControls, which takes its spacing from the height of the
    // captioned LblTasks.
    SetLanguage(QString());

    // The activated signal, like clicked on the buttons below, comes from the user's action and
    // not from setCurrentIndex or setChecked. Code that changes these controls itself must call
    // the handler too.
    connect(CmbTasks, &QComboBox::activated, this, [this] { CmbTasksChange(); });
    for (QRadioButton *rb : {RBPartDay, RBWhichDay, RBLastDay})
        connect(rb, &QRadioButton::clicked, this, [this] { RBDayClick(); });
    for (QRadioButton *rb : {RBDayYear, RBYearWhichDay})
        connect(rb, &QRadioButton::clicked, this, [this] { RBDayYearClick(); });
    connect(ChkRepeat, &QCheckBox::clicked, this, [this] { ChkRepeatClick(); });
    for (QRadioButton *rb : {RBNoEndDate, RBEndDate})
        connect(rb, &QRadioButton::clicked, this, [this] { RBEndDateClick(); });
    EditPartDay->OnExit = [this] { return EditPartDayExit(EditPartDay); };
    EditPartYear->OnExit = [this] { return EditPartDayExit(EditPartYear); };
    connect(BtnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    // FormCreate
    RepeatVisible(false);
}

TkSchedulerForm::~TkSchedulerForm() = default;

// May be called again at any time: the combo boxes listed in Items keep their selected position,
// only the words change.
void TkSchedulerForm::SetLanguage(const QString &language)
{
    Language = language;
    const bool english = English();
    for (const TCaption &c : Captions)
        SetPartCaption(QString::fromLatin1(c.Part), QString::fromUtf16(english ? c.Eng : c.Svn));
    for (const TItems &i : Items())
        SetPartItems(QString::fromLatin1(i.Part), english ? i.Eng : i.Svn);
}

// An empty Part names the dialog itself. Radio buttons, check boxes and push buttons are all
// handled as QAbstractButton.
void TkSchedulerForm::SetPartCaption(const QString &Part, const QString &Caption)
{
    if (Part.isEmpty()) {
        setWindowTitle(Caption);
        return;
    }
    QWidget *w = findChild<QWidget *>(Part);
    if (auto *l = qobject_cast<QLabel *>(w)) {
        l->setText(Caption);
        l->adjustSize();
    } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        b->setText(Caption);
    } else if (auto *g = qobject_cast<QGroupBox *>(w)) {
        g->setTitle(Caption);
    }
}

void TkSchedulerForm::SetPartItems(const QString &Part, const QStringList &Items)
{
    auto *c = findChild<QComboBox *>(Part);
    if (!c)
        return;
    // Clearing the list loses the selection, so it is remembered by position. On the first call
    // the position is -1 and is put back as such, which leaves the box without a selection until
    // one is made.
    const int index = c->currentIndex();
    c->clear();
    c->addItems(Items);
    c->setCurrentIndex(index < c->count() ? index : 0);
}

// First undoes what an earlier choice of "once" or "at log on" hid or locked, then applies the
// restrictions of the new type; the order matters. It unlocks the start time and enables the
// chosen group, so ReadOnly(true) has to be called after it, not before.
void TkSchedulerForm::CmbTasksChange()
{
    EditStartTime->setReadOnly(false);
    Paint(EditStartTime, true);
    if (!RepeateingDisabled) {
        GrpBoxRepeat->show();
        ChkRepeat->show();
    }
    DTPStart->show();
    LblStartDate->show();
    if (!StartsWithDigit(EditStartTime))
        EditStartTime->SetText(QStringLiteral("00:00:00"));
    QGroupBox *const groups[] = {GrpBoxDaily, GrpBoxWeekly, GrpBoxMonthly, GrpBoxOnce, GrpBoxYearly};
    QLineEdit *const periods[] = {EditPD, EditPW, EditPM, nullptr, EditPY};
    const int type = CmbTasks->currentIndex();
    // Only the five types with a group are visited. With type 5 or no selection (-1) no index
    // matches and all groups are hidden. A period is set to 1 only when empty, so a number typed
    // earlier survives switching between types.
    for (int i = 0; i < 5; ++i) {
        groups[i]->setVisible(i == type);
        groups[i]->setEnabled(i == type);
        if (i == type)
            groups[i]->raise();
        if (i == type && periods[i] && periods[i]->text().isEmpty())
            periods[i]->setText(QStringLiteral("1"));
    }
    if (type == 2 && EditPartDay->text().isEmpty())
        EditPartDay->setText(QStringLiteral("1"));
    if (type == 4 && EditPartYear->text().isEmpty())
        EditPartYear->setText(QStringLiteral("1"));
    // A single run has its own date in GrpBoxOnce, so the start date is not asked for.
    if (type == 3) {
        LblStartDate->hide();
        DTPStart->hide();
    }
    // A log on has no clock time, so the start time is locked and the repetition and start date
    // disappear.
    if (type == 5) {
        GrpBoxRepeat->hide();
        ChkRepeat->hide();
        LblStartDate->hide();
        DTPStart->hide();
        EditStartTime->setReadOnly(true);
        Paint(EditStartTime, false);
    }
    RepositionControls();
}

// Choosing "the n-th weekday" puts both combo boxes back on their first entry. When the form is
// filled from a schedule, the entries must therefore be selected after this call.
void TkSchedulerForm::RBDayClick()
{
    if (RBPartDay->isChecked()) {
        EditPartDay->setReadOnly(false);
        Paint(EditPartDay, true);
        CmbWhichDay->setEnabled(false);
        CmbWeekDays->setEnabled(false);
    } else if (RBWhichDay->isChecked()) {
        CmbWhichDay->setEnabled(true);
        CmbWeekDays->setEnabled(true);
        CmbWhichDay->setCurrentIndex(0);
        CmbWeekDays->setCurrentIndex(0);
        EditPartDay->setReadOnly(true);
        Paint(EditPartDay, false);
    } else {
        EditPartDay->setReadOnly(true);
        Paint(EditPartDay, false);
        CmbWhichDay->setEnabled(false);
        CmbWeekDays->setEnabled(false);
    }
}

// Here too the side that becomes active starts from its first entries, so stored values have to be
// set after the call. The day number in EditPartYear is kept.
void TkSchedulerForm::RBDayYearClick()
{
    const bool dayYear = RBDayYear->isChecked();
    EditPartYear->setEnabled(dayYear);
    CmbPartYearMonth->setEnabled(dayYear);
    for (QComboBox *c : {CmbYearWhichDay, CmbYearWeekDay, CmbYearMonth}) {
        c->setEnabled(!dayYear);
        if (!dayYear)
            c->setCurrentIndex(0);
    }
    if (dayYear)
        CmbPartYearMonth->setCurrentIndex(0);
}

// Switching the repetition on always returns the unit to minutes, but keeps a number already
// entered. Switching it off leaves the values in the hidden group.
void TkSchedulerForm::ChkRepeatClick()
{
    const bool on = ChkRepeat->isChecked();
    GrpBoxRepeat->setEnabled(on);
    for (QWidget *w : {static_cast<QWidget *>(EditRepeat), static_cast<QWidget *>(CmbRepeat), static_cast<QWidget *>(EditUntil)})
        Paint(w, on);
    if (on) {
        CmbRepeat->setCurrentIndex(0);
        if (EditRepeat->text().isEmpty())
            EditRepeat->setText(QStringLiteral("1"));
    }
    RepeatVisible(on);
}

void TkSchedulerForm::RBEndDateClick()
{
    const bool end = !RBNoEndDate->isChecked();
    EditEndTime->setEnabled(end);
    DTPEnd->setEnabled(end);
}

// The argument is not used: whether the group shows is read from ChkRepeat in RepositionControls.
// An end of 00:00:00 does not mean an empty span, as SchedulerNextRunTime takes a RepeatUntil of 0
// as the end of the day.
void TkSchedulerForm::RepeatVisible(bool)
{
    if (!StartsWithDigit(EditUntil))
        EditUntil->SetText(QStringLiteral("00:00:00"));
    RepositionControls();
}

// Lays out the lower part of the dialog from GrpBoxOnce, whose rectangle the other type groups
// copy, with the label height h as spacing. With h = 16 and the group's bottom at 275, the check
// box goes to y = 283 and the repeat group to 291; that ends at 352, so the buttons stand at 368.
void TkSchedulerForm::RepositionControls()
{
    const int h = LblTasks->height();
    const QRect once = GrpBoxOnce->geometry();
    for (QGroupBox *g : {GrpBoxDaily, GrpBoxWeekly, GrpBoxMonthly, GrpBoxYearly})
        g->setGeometry(once);
    int lowest = once.bottom();
    int buttonsTop = 0;
    // Asks isHidden and not isVisible, because before the dialog is shown none of its children
    // count as visible, and the constructor already needs this layout.
    const bool checkVisible = !ChkRepeat->isHidden();
    const bool groupVisible = checkVisible && ChkRepeat->isChecked();
    GrpBoxRepeat->setVisible(groupVisible);
    if (checkVisible) {
        ChkRepeat->move(ChkRepeat->x(), once.bottom() + h / 2);
        GrpBoxRepeat->move(GrpBoxRepeat->x(), once.bottom() + h);
        ChkRepeat->raise();
        if (groupVisible) {
            lowest = GrpBoxRepeat->geometry().bottom();
            buttonsTop = lowest + h;
        } else {
            // The buttons stand beside the check box.
            buttonsTop = ChkRepeat->y();
        }
    } else {
        buttonsTop = lowest + h;
    }
    // QRect::right() is the last pixel inside the rectangle, hence the + 1: with right at 481 and
    // a width of 90 the button starts at 392 and ends flush with the group.
    BtnCancel->move(once.right() - BtnCancel->width() + 1, buttonsTop);
    BtnOK->move(BtnCancel->x() - h / 2 - BtnOK->width(), buttonsTop);
    const int width = std::max(once.right(), DTPStart->geometry().right()) + h;
    setFixedSize(width, BtnOK->geometry().bottom() + h);
}

// Goes over direct children only. Controls inside a group box are locked by disabling the box, so
// they need no visit of their own. The flag is kept because done skips its checks for a read-only
// form.
void TkSchedulerForm::ReadOnly(bool RO)
{
    readOnly = RO;
    for (QObject *o : children()) {
        if (auto *e = qobject_cast<QLineEdit *>(o))
            e->setReadOnly(RO);
        else if (qobject_cast<QGroupBox *>(o) || qobject_cast<QComboBox *>(o) || qobject_cast<QCheckBox *>(o)
                 || qobject_cast<QDateEdit *>(o))
            static_cast<QWidget *>(o)->setEnabled(!RO);
    }
}

void TkSchedulerForm::Warn(const char16_t *svn, const char16_t *eng, QWidget *focus)
{
    TMessageBoxRequest box;
    box.Owner = this;
    box.Caption = windowTitle();
    box.Text = QString::fromUtf16(English() ? eng : svn);
    box.Flags = MB_OK | MB_ICONWARNING;
    Dialogs().MessageBox(box);
    if (focus)
        SetFocusUnchecked(focus);
}

// Serves both as the exit handler of the two day edits and as a check on OK; false means the day
// was refused and the user has been told. An empty text fails as well. The month is not
// considered: for a monthly schedule the next-run calculation cuts 31 down to the month's last
// day, for example 30 in April.
bool TkSchedulerForm::EditPartDayExit(TMaskEdit *edit)
{
    bool ok = false;
    const int day = edit->text().toInt(&ok);
    if (ok && day >= 1 && day <= 31)
        return true;
    Warn(u"Vrednost mora biti med 1 in 31.", u"Value must be between 1 and 31.", edit);
    return false;
}

// Checks only what the chosen type uses and stops at the first bad value, so the user gets one
// message at a time. "Once" and "at log on" have no period, and the repetition counts only when it
// is ticked, allowed and not for a log on.
bool TkSchedulerForm::PeriodsValid()
{
    const int type = CmbTasks->currentIndex();
    QLineEdit *const periods[] = {EditPD, EditPW, EditPM, nullptr, EditPY, nullptr};
    QLineEdit *period = type >= 0 && type < 6 ? periods[type] : nullptr;
    // A period of 0 would never come round again.
    for (QLineEdit *e : {period, (ChkRepeat->isChecked() && !RepeateingDisabled && type != 5) ? EditRepeat : nullptr}) {
        // An empty or unreadable text converts to 0 and is refused by the same test.
        if (e && e->text().toInt() < 1) {
            Warn(u"Vrednost mora biti vsaj 1.", u"Value must be at least 1.", e);
            return false;
        }
    }
    // The day is checked again although the edit has an exit handler: Enter presses the default OK
    // button without the focus leaving the edit.
    if (type == 2 && RBPartDay->isChecked() && !EditPartDayExit(EditPartDay))
        return false;
    if (type == 4 && RBDayYear->isChecked() && !EditPartDayExit(EditPartYear))
        return false;
    return true;
}

// Returning without calling QDialog::done keeps the dialog open. Cancel, and any closing of a
// read-only form, goes through unchecked.
void TkSchedulerForm::done(int result)
{
    if (result == mrOk && !readOnly) {
        // A week without days has to be stopped here, because the next-run calculation accepts it
        // and would still come up with a day.
        if (CmbTasks->currentIndex() == 1) {
            bool any = false;
            for (QCheckBox *c : ChkDays)
                any = any || c->isChecked();
            if (!any) {
                Warn(u"Izbrali niste nobenega dneva.", u"Please select at least one day.", nullptr);
                return;
            }
        }
        if (!PeriodsValid())
            return;
    }
    QDialog::done(result);
}

// Runs at each showing. Without an end date the picker is put on today, so that choosing "End on"
// starts from a current date; an end date already chosen is left alone.
void TkSchedulerForm::FormShow()
{
    if (RBNoEndDate->isChecked()) {
        DTPEnd->setEnabled(false);
        DTPEnd->setDate(DateTimeToQDate(Date()));
    }
}

void TkSchedulerForm::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}
