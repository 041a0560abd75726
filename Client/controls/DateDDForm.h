#pragma once

#include "Client/session/kSessionControls.h"
#include "Platform/rtl/DateTime.h"

#include <QDialog>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class TMaskEdit;
class TkCalendar;

// The calendar that drops down under a date edit (161 x 167, no border): month arrows and a month menu,
// a year editor, the month grid and the buttons "Danes", "Briši" and "Prekini". The caller fills the
// public fields, shows it through the dialog service and reads the modal result, DateString and
// Calendar. With special days editable it carries their menu on the calendar.
class TDateDDForm : public QDialog, public IksLocalizableControl
{
public:
    explicit TDateDDForm(QWidget *owner = nullptr);
    ~TDateDDForm() override;

    // Set by the caller before showing.
    bool ReadOnly = false;
    QString DateString; // the date being edited as text, "" for none; also the result
    TDateTime OrgDate = 0;
    TDateTime MinDate = 0, MaxDate = 0;
    bool MinSet = false, MaxSet = false;
    int DateType = 0;

    QWidget *TopPanel, *BtnPanel;
    QToolButton *DownSB, *UpSB;
    QLabel *MonthLbl, *YearLbl, *TodayLbl;
    TMaskEdit *YearEdit;
    QWidget *YearUD;
    QToolButton *YearUpBtn, *YearDownBtn;
    TkCalendar *Calendar;
    QFrame *Bevel1;
    QPushButton *TodayBtn, *EmptyBtn, *CancelBtn;
    QMenu *MonthPopup, *PosebniDneviPopup;
    QAction *ObicajnoPup, *DelavnikPup, *NedelavnikPup, *PraznikPup, *KolektivniPup;

    // Runs when the form is shown: the month, the date to show and the buttons' states.
    void FormShow();
    // Only months and years (date types 1-4): no grid, the buttons under the month, "Izberi".
    void ShowMonthYearOnly();
    // The buttons, the today label, the calendar's double click and the keys Enter and Escape.
    void CancelBtnClick(QObject *sender);
    // The year editor over the year label.
    void ShowYearEditor();
    void HideYearEditor();
    // What the special-day menu offers for the day under the last press, and choosing an item.
    void PosebniDneviPopupOpening();
    void PosebniDneviChosen(QAction *item);

    TKind LocalizableKind() const override { return lcDateDDForm; }
    void SetPartCaption(const QString &part, const QString &caption) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CalendarChange();
    void PlaceMonthLabel();
    void YearEditChanged();

    QPoint monthPress;  // screen point of the last press on the month label
    QString OrgDateString;
    QString yearBefore;
    bool yearEditing = false;
};
