#pragma once

#include "Client/controls/kDockedButton.h"
#include "Client/controls/kSchedulerString.h"
#include "Client/session/kSessionControls.h"

#include <functional>
#include <memory>

class TField;
class TMaskEdit;
class TkSchedulerForm;

// The schedule button: a small flat button docked on the right of its associate edit. It holds the
// schedule properties and the scheduler string, gives the description and the next run, and opens the
// schedule dialog on a click, on Down or on F2 in the associate.
//   associate TkSchedulerEdit: shows the description; the button writes the string into its field
//   associate data-aware edit: the field's text is checked as a scheduler string when it is posted
//   associate plain mask edit: shows the string; it is checked when the edit is left
class TkScheduler : public TkDockedButton, public IksLocalizableControl
{
public:
    explicit TkScheduler(QWidget *parent = nullptr);
    ~TkScheduler() override;

    TSchedulerNames Names; // DayNames, DayNamesUSA, MonthNames, MonthNamesUSA
    QString Language;      // "" or "SVN" Slovenian, anything else English

    TMaskEdit *Associate() const { return FAssociate; }
    void SetAssociate(TMaskEdit *Value);
    // The associate went away: forgotten, the string kept.
    void ForgetAssociate();

    QString SchedulerString() const { return FSchedulerString; }
    void SetSchedulerString(const QString &Value);
    QString SchedulerDescription() const { return GetSchedulerDescription(); }
    QString GetSchedulerDescription() const;
    const TSchedulerProperties &Properties() const { return FProperties; }

    bool RepeatingDisabled() const { return FRepeatingDisabled; }
    void SetRepeatingDisabled(bool value) { FRepeatingDisabled = value; }
    void SetCheckWorkingDayFunction(TCheckWorkingDayFunction value) { FCheckWorkingDayFunction = std::move(value); }
    // Called with the dialog, then with the button, before the dialog shows.
    std::function<void(QObject *sender)> OnLocalize;
    // The button's own click event, after the dialog.
    std::function<void()> OnClick;

    TDateTime GetNextRunTime(TDateTime LastRun) const;
    // Reads S into the properties (not into SchedulerString).
    bool ApplySchedulerString(const QString &S, bool ShowMessage);
    QString BuildSchedulerString() const;

    void Click();
    // The dialog as a click shows it: localised, filled, read-only as the associate says.
    std::unique_ptr<TkSchedulerForm> MakeDialog();
    void FillDialog(TkSchedulerForm *form) const;
    void ReadDialog(TkSchedulerForm *form);

    // The associate's field is written with text.
    void AssociateFieldSetText(TField *field, const QString &text);
    // The plain associate is left: false (after the message) keeps the focus there.
    bool AssociateExit();
    // A TkSchedulerEdit associate shows its field (none: no record).
    void ShowAssociateField(TField *field);

    TKind LocalizableKind() const override { return lcScheduler; }
    void SetLanguage(const QString &language) override { Language = language; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void AssociateDestroyed() override { ForgetAssociate(); }

private:
    void Unhook();
    void ShowDescription();
    bool DialogReadOnly() const;

    QString FSchedulerString;
    TMaskEdit *FAssociate = nullptr; // cleared when the associate goes
    TSchedulerProperties FProperties;
    std::function<bool()> FOnAssociateExit;
    bool FRepeatingDisabled = false;
    TCheckWorkingDayFunction FCheckWorkingDayFunction;
};
