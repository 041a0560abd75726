#pragma once

#include "Client/session/kSessionControls.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TMaskEdit;

// The schedule dialog "Urnik": the type, start, end and repetition of a schedule. The schedule button
// fills it and reads it back; the dialog itself only keeps its controls consistent and refuses a day
// outside 1 to 31, a period of 0 and a weekly schedule without days.
class TkSchedulerForm : public QDialog, public IksLocalizableControl
{
public:
    explicit TkSchedulerForm(QWidget *owner = nullptr);
    ~TkSchedulerForm() override;

    QLabel *LblTasks, *LblStartTime, *LblStartDate, *LblEndTime;
    QComboBox *CmbTasks;
    TMaskEdit *EditStartTime;
    QDateEdit *DTPStart;
    QGroupBox *GrpBoxDaily, *GrpBoxWeekly, *GrpBoxMonthly, *GrpBoxOnce, *GrpBoxYearly, *GrpBoxRepeat;
    QLineEdit *EditPD, *EditPW, *EditPM, *EditPY, *EditRepeat;
    TMaskEdit *EditPartDay, *EditPartYear;
    QCheckBox *ChkOnlyWorkDay, *ChkRepeat;
    QRadioButton *RBPartDay, *RBWhichDay, *RBLastDay, *RBDayYear, *RBYearWhichDay, *RBNoEndDate, *RBEndDate;
    QComboBox *CmbWhichDay, *CmbWeekDays, *CmbPartYearMonth, *CmbYearWhichDay, *CmbYearWeekDay, *CmbYearMonth,
            *CmbRepeat;
    QDateEdit *DTPOnce, *DTPEnd;
    TMaskEdit *EditUntil, *EditEndTime;
    QPushButton *BtnOK, *BtnCancel;

    std::array<QCheckBox *, 7> ChkDays{};
    bool RepeateingDisabled = false;
    QString Language;

    void CmbTasksChange();
    void RBDayClick();
    void RBDayYearClick();
    void ChkRepeatClick();
    void RBEndDateClick();
    void RBNoEndDateClick() { RBEndDateClick(); }
    // The exit check of EditPartDay and EditPartYear: false (after the warning) keeps the focus there.
    bool EditPartDayExit(TMaskEdit *edit);
    void FormShow();
    void ReadOnly(bool RO);
    void RepeatVisible(bool RVis);
    void RepositionControls();

    // The fixed texts in the language (English unless Language is "" or "SVN").
    void SetLanguage(const QString &language) override;
    TKind LocalizableKind() const override { return lcSchedulerForm; }
    void SetPartCaption(const QString &Part, const QString &Caption) override;
    void SetPartItems(const QString &Part, const QStringList &Items) override;

    // Closing with OK is refused, with a warning, while the schedule cannot be kept.
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool English() const { return !Language.isEmpty() && Language != QLatin1String("SVN"); }
    void Warn(const char16_t *svn, const char16_t *eng, QWidget *focus);
    bool PeriodsValid();
    bool readOnly = false;
};
