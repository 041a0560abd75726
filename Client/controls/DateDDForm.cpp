/*
 * Shows a frameless date chooser and returns the choice as text in DateString, with mrOk or
 * mrCancel as the dialog result. The original date, limits, DateType and ReadOnly have to be set
 * before it is shown, because FormShow reads them or the user can act on them from then on. The
 * calendar holds the current date, and its changes come back through CalendarChange to the month
 * and year labels. Buttons, double click, Enter, Escape and the today label all meet in
 * CancelBtnClick, which tells them apart by the sender. The yearEditing flag keeps the year field
 * and the calendar from answering each other's changes.
 */
#include "Client/controls/DateDDForm.h"

#include "Client/controls/kCalendar.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/ui/Colors.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/MaskEdit.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {

// The parent owns the new widget and deletes it. The object name matters beyond debugging, as
// SetPartCaption finds buttons by it.
template <class T>
T *Named(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    return w;
}

// The size is a placeholder: PlaceMonthLabel and FormShow fit the labels to their texts.
QLabel *BoldLabel(QWidget *parent, const char *name, QPoint at)
{
    auto *l = Named<QLabel>(parent, name, QRect(at, QSize(10, 14)));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QToolButton *ArrowButton(QWidget *parent, const char *name, Qt::ArrowType arrow, const QRect &geometry)
{
    auto *b = Named<QToolButton>(parent, name, geometry);
    b->setArrowType(arrow);
    b->setAutoRaise(true);
    // Without focus of their own, the arrows beside the year field can be clicked while it keeps
    // the focus. Otherwise the click would trigger its OnExit and hide the editor.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Months count from 1 and the name array from 0, so month 1 reads entry 0. The month must lie
// between 1 and 12.
QString MonthName(int month) { return FormatSettings().LongMonthNames[size_t(month - 1)]; }

} // namespace

TDateDDForm::TDateDDForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("DateDDForm"));
    setWindowTitle(QStringLiteral("DateDDForm"));
    setFixedSize(161, 167);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ColorToQColor(clMenu));
    setPalette(pal);
    setAutoFillBackground(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(8);
    setFont(f);

    TopPanel = Named<QWidget>(this, "TopPanel", QRect(0, 0, 161, 25));
    DownSB = ArrowButton(TopPanel, "DownSB", Qt::LeftArrow, QRect(2, 4, 15, 16));
    MonthLbl = BoldLabel(TopPanel, "MonthLbl", QPoint(33, 5));
    YearLbl = BoldLabel(TopPanel, "YearLbl", QPoint(92, 5));
    UpSB = ArrowButton(TopPanel, "UpSB", Qt::RightArrow, QRect(143, 4, 15, 16));
    YearEdit = Named<TMaskEdit>(TopPanel, "YearEdit", QRect(99, 3, 35, 21));
    YearEdit->SetEditMask(QStringLiteral("0000;0; "));
    YearEdit->setMaxLength(4);
    QFont bold = YearEdit->font();
    bold.setBold(true);
    YearEdit->setFont(bold);
    QPalette editPal = YearEdit->palette();
    editPal.setColor(QPalette::Base, ColorToQColor(clBtnFace));
    YearEdit->setPalette(editPal);
    YearEdit->hide();
    YearUD = Named<QWidget>(TopPanel, "YearUD", QRect(134, 3, 10, 20));
    YearUpBtn = ArrowButton(YearUD, "YearUpBtn", Qt::UpArrow, QRect(0, 0, 10, 10));
    YearDownBtn = ArrowButton(YearUD, "YearDownBtn", Qt::DownArrow, QRect(0, 10, 10, 10));
    YearUD->hide();

    Calendar = Named<TkCalendar>(this, "Calendar", QRect(0, 25, 161, 96));
    QPalette calPal = Calendar->palette();
    calPal.setColor(QPalette::Window, ColorToQColor(clInactiveCaption));
    Calendar->setPalette(calPal);

    BtnPanel = Named<QWidget>(this, "BtnPanel", QRect(0, 121, 161, 46));
    Bevel1 = Named<QFrame>(BtnPanel, "Bevel1", QRect(4, 17, 152, 2));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    TodayLbl = BoldLabel(BtnPanel, "TodayLbl", QPoint(65, 2));
    TodayBtn = Named<QPushButton>(BtnPanel, "TodayBtn", QRect(7, 24, 44, 18));
    EmptyBtn = Named<QPushButton>(BtnPanel, "EmptyBtn", QRect(59, 24, 44, 18));
    CancelBtn = Named<QPushButton>(BtnPanel, "CancelBtn", QRect(111, 24, 44, 18));
    TodayBtn->setText(QStringLiteral("Danes"));
    EmptyBtn->setText(QStringLiteral("Briši"));
    CancelBtn->setText(QStringLiteral("Prekini"));
    for (QPushButton *b : {TodayBtn, EmptyBtn, CancelBtn}) {
        // Keeps a button that has the focus from becoming the dialog's default button for Enter.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, b] { CancelBtnClick(b); });
    }

    MonthPopup = new QMenu(this);
    MonthPopup->setObjectName(QStringLiteral("MonthPopup"));
    for (int m = 1; m <= 12; ++m) {
        QAction *a = MonthPopup->addAction(QString());
        // The name carries the month for the handler below: month 3 gives "m03", whose two digits
        // are read back as 3.
        a->setObjectName(QStringLiteral("m%1").arg(m, 2, 10, QLatin1Char('0')));
        connect(a, &QAction::triggered, this, [this, a] {
            Calendar->SetMonth(a->objectName().mid(1, 2).toInt());
        });
    }
    PosebniDneviPopup = new QMenu(this);
    PosebniDneviPopup->setObjectName(QStringLiteral("PosebniDneviPopup"));
    // The item's data holds the kind of day, which PosebniDneviChosen stores and the opening
    // handler compares.
    const auto item = [this](const char *name, const QString &caption, int kind) {
        QAction *a = PosebniDneviPopup->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setData(kind);
        return a;
    };
    // The -1 is not stored as a kind: choosing this item removes the day's entry instead.
    ObicajnoPup = item("ObicajnoPup", QStringLiteral("Običajno"), -1);
    PosebniDneviPopup->addSeparator();
    DelavnikPup = item("DelavnikPup", QStringLiteral("Delavnik"), sdWorkingDay);
    NedelavnikPup = item("NedelavnikPup", QStringLiteral("Nedelavnik"), sdNonWorkingDay);
    PraznikPup = item("PraznikPup", QStringLiteral("Praznik"), sdHoliday);
    KolektivniPup = item("KolektivniPup", QStringLiteral("Kolektivni"), sdCollective);
    connect(PosebniDneviPopup, &QMenu::aboutToShow, this, [this] { PosebniDneviPopupOpening(); });
    connect(PosebniDneviPopup, &QMenu::triggered, this, [this](QAction *a) { PosebniDneviChosen(a); });

    // The year editor is closed first, since a step across a year end changes the year it shows.
    connect(DownSB, &QToolButton::clicked, this, [this] {
        HideYearEditor();
        Calendar->PrevMonth();
    });
    connect(UpSB, &QToolButton::clicked, this, [this] {
        HideYearEditor();
        Calendar->NextMonth();
    });
    connect(YearUpBtn, &QToolButton::clicked, this, [this] { YearEdit->SetText(QString::number(YearEdit->Text().trimmed().toInt() + 1)); });
    // A step down from 1 writes 0, which YearEditChanged refuses, so the calendar keeps its year.
    // A blank field counts as 0 for both arrows.
    connect(YearDownBtn, &QToolButton::clicked, this, [this] { YearEdit->SetText(QString::number(YearEdit->Text().trimmed().toInt() - 1)); });
    connect(YearEdit, &QLineEdit::textChanged, this, [this] { YearEditChanged(); });
    YearEdit->OnExit = [this] {
        HideYearEditor();
        return true;
    };
    Calendar->OnChange = [this] { CalendarChange(); };
    Calendar->OnDblClick = [this] { CancelBtnClick(Calendar); };

    // Key preview: Enter and Escape reach the form whichever part has the focus.
    for (QWidget *w : findChildren<QWidget *>())
        if (!qobject_cast<QMenu *>(w)) // a menu's own Enter chooses its item
            w->installEventFilter(this);
    // This block has to stay at the end of the constructor, because it covers only parts that
    // exist by now.
    installEventFilter(this);
}

TDateDDForm::~TDateDDForm() = default;

// The part is a button's object name, such as "TodayBtn"; a name that matches no button is
// ignored.
void TDateDDForm::SetPartCaption(const QString &part, const QString &caption)
{
    if (auto *b = findChild<QPushButton *>(part))
        b->setText(caption);
}

void TDateDDForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Keeps the month's right edge 5 pixels from the year, however long the name is: with the year at
// 92 and a month 40 wide, the month starts at 47.
void TDateDDForm::PlaceMonthLabel()
{
    MonthLbl->adjustSize();
    YearLbl->adjustSize();
    MonthLbl->move(YearLbl->x() - MonthLbl->width() - 5, MonthLbl->y());
}

void TDateDDForm::FormShow()
{
    // Kept so that a cancel can give back the text the form was opened with.
    OrgDateString = DateString;
    const TDateTime today = Date();
    TodayLbl->setText(FormatDateTime(FormatSettings().LongDateFormat, today));
    TodayLbl->adjustSize();
    TodayLbl->move(qRound((BtnPanel->width() - TodayLbl->width()) / 2.0), TodayLbl->y());
    const QList<QAction *> months = MonthPopup->actions();
    for (int m = 0; m < months.size(); ++m)
        months[m]->setText(MonthName(m + 1));

    // A given date is shown even outside the limits; without one, today is moved to the nearer
    // limit. With today 10 May and a MaxDate of 30 April, the calendar opens on 30 April.
    TDateTime shown;
    if (OrgDate != 0)
        shown = OrgDate;
    else if (MaxSet && today > MaxDate)
        shown = MaxDate;
    else if (!MinSet || today >= MinDate)
        shown = today;
    else
        shown = MinDate;
    // Day 1 and January first, so that no step passes through a date that does not exist.
    int y, m, d;
    DecodeDate(shown, y, m, d);
    // Going from 31 January to 28 February, for example, would pass through 31 February if the
    // month were set while the day was still 31.
    Calendar->SetDay(1);
    Calendar->SetMonth(1);
    Calendar->SetYear(y);
    Calendar->SetMonth(m);
    Calendar->SetDay(d);
    // Called directly so that the labels are filled even when the steps above changed nothing.
    CalendarChange();

    TodayBtn->setEnabled(!((MinSet && today < MinDate) || (MaxSet && today > MaxDate)));
    // Cancel stays enabled, as it is the one way CancelBtnClick lets a read-only form close.
    if (ReadOnly) {
        TodayBtn->setEnabled(false);
        EmptyBtn->setEnabled(false);
    }
}

// Shrinks the form to the month and year row with the buttons right below it. DateType is not
// changed here: while it is 0 the renamed button still returns today, and with another value it
// returns the calendar's date.
void TDateDDForm::ShowMonthYearOnly()
{
    Calendar->hide();
    TodayLbl->hide();
    MonthLbl->adjustSize();
    setFixedHeight(MonthLbl->height() + TodayBtn->height() + 20);
    BtnPanel->move(0, TopPanel->height());
    Bevel1->hide();
    for (QPushButton *b : {TodayBtn, EmptyBtn, CancelBtn})
        b->move(b->x(), 3);
    TodayBtn->setText(QStringLiteral("Izberi"));
}

void TDateDDForm::CalendarChange()
{
    MonthLbl->setText(MonthName(Calendar->Month()));
    YearLbl->setText(QString::number(Calendar->Year()));
    // While the user types a year, this call comes from YearEditChanged, and writing the field
    // would disturb the text being typed.
    if (!yearEditing)
        YearEdit->SetText(YearLbl->text());
    PlaceMonthLabel();
}

void TDateDDForm::ShowYearEditor()
{
    // The flag stops YearEditChanged from treating this filling of the field as the user's input.
    yearEditing = true;
    YearEdit->SetText(YearLbl->text());
    yearEditing = false;
    // The field is laid over the label and the arrows follow its right edge: a label at 92 puts
    // the field at 91 and, with its width of 35, the arrows at 126.
    YearEdit->move(YearLbl->x() - 1, YearEdit->y());
    YearUD->move(YearEdit->x() + YearEdit->width(), YearUD->y());
    YearEdit->show();
    YearUD->show();
    YearEdit->setFocus();
}

void TDateDDForm::HideYearEditor()
{
    YearEdit->hide();
    YearUD->hide();
}

// Takes over the year with each change of the text, without waiting for Enter. An unfinished
// number counts too: "20" sets the year 20 until more digits follow.
void TDateDDForm::YearEditChanged()
{
    if (yearEditing)
        return;
    yearEditing = true;
    // Resets the flag on every return below; a flag left set would make the form ignore later
    // input in the year field.
    struct Done { bool &flag; ~Done() { flag = false; } } done{yearEditing};
    bool ok = false;
    const int year = YearEdit->Text().trimmed().toInt(&ok);
    if (!ok || year < 1 || year > 9999) {
        YearLbl->setText(QString::number(Calendar->Year())); // the former text; the calendar stays
        return;
    }
    YearLbl->setText(QString::number(year));
    Calendar->SetYear(year);
}

void TDateDDForm::CancelBtnClick(QObject *sender)
{
    // In a read-only form Enter, a double click and the today label come here as well, and
    // disabling buttons does not stop them. They must not change the date or close the form.
    if (ReadOnly && sender != CancelBtn) {
        setResult(mrNone);
        return;
    }
    const TDateTime today = Date();
    if (sender == CancelBtn) {
        DateString = OrgDateString;
        // An empty original text goes back to the empty date 0, not to OrgDate.
        Calendar->SetCalendarDate(DateString.isEmpty() ? TDateTime(0) : OrgDate);
        done(mrCancel);
    } else if (sender == EmptyBtn) {
        DateString.clear();
        Calendar->SetCalendarDate(0);
        done(mrOk);
    } else if ((sender == TodayBtn || sender == TodayLbl) && DateType == 0) {
        DateString = DateToStr(today);
        Calendar->SetCalendarDate(today);
        done(mrOk);
    } else {
        // Reached by Enter, which passes no sender, by a double click on the calendar, and by the
        // today button or label when DateType is not 0.
        DateString = DateToStr(Calendar->CalendarDate());
        done(mrOk);
    }
}

void TDateDDForm::PosebniDneviPopupOpening()
{
    // An empty key means no day was pressed, so the items are disabled and the calendar's day is
    // left alone.
    const QString key = Calendar->PressedDayKey();
    for (QAction *a : {ObicajnoPup, DelavnikPup, NedelavnikPup, PraznikPup, KolektivniPup})
        a->setEnabled(!key.isEmpty());
    if (key.isEmpty())
        return;
    // The last two characters of the key are the day, so an ending "09" selects day 9. This has to
    // come before the kind is looked up, because CalendarDate then stands for the pressed day.
    Calendar->SetDay(key.right(2).toInt());
    const int kind = SpecialDayKind(Calendar->PosebniDnevi, Calendar->CalendarDate());
    // Going back to an ordinary day makes sense only where the list holds an entry to remove.
    ObicajnoPup->setEnabled(SpecialDayIndex(Calendar->PosebniDnevi, key) >= 0);
    // The kind the day already has is disabled, as choosing it would change nothing.
    for (QAction *a : {DelavnikPup, NedelavnikPup, PraznikPup, KolektivniPup})
        a->setEnabled(a->data().toInt() != kind);
}

void TDateDDForm::PosebniDneviChosen(QAction *item)
{
    const QString key = Calendar->PressedDayKey();
    if (key.isEmpty() || !item)
        return;
    if (item == ObicajnoPup)
        RemoveSpecialDay(Calendar->PosebniDnevi, key);
    else
        SetSpecialDay(Calendar->PosebniDnevi, key, item->data().toInt());
    // The list is changed directly, so the calendar has to be told to repaint.
    Calendar->update();
}

bool TDateDDForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter confirms the calendar's date whichever part has the focus, even the cancel button.
        // Returning true keeps the key from being handled a second time by that part or the
        // dialog.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            CancelBtnClick(nullptr);
            return true;
        }
        if (key == Qt::Key_Escape) {
            CancelBtnClick(CancelBtn);
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress && watched == MonthLbl) {
        // The menu opens on release but at the point of the press, so the position is kept until
        // then.
        monthPress = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // The labels are plain QLabels without a click signal, so the release of the mouse serves
        // as their click.
        if (watched == MonthLbl) {
            HideYearEditor();
            MonthPopup->popup(monthPress);
            return true;
        }
        if (watched == YearLbl) {
            ShowYearEditor();
            return true;
        }
        if (watched == TodayLbl) {
            CancelBtnClick(TodayLbl);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
