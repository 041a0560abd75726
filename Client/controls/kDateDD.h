#pragma once

#include "Client/controls/kDockedButton.h"
#include "Client/session/kSessionControls.h"
#include "Platform/rtl/DateTime.h"

#include <QStringList>

#include <functional>

class TMaskEdit;
class TDBMaskEdit;
class TField;
class TDateDDForm;

// The date button: docked on a masked edit (its associate) it makes that edit a date editor. The edit
// gets a date mask from the short date format; what is typed is read on exit (a blank year becomes this
// year), checked against the limits and written back into the edit or into the field behind a
// data-aware edit. Down or numpad "*" open the calendar, F2 enters today, numpad "+" and "-" step a day.
// DateType 1 and 2 edit months (first or last day), 3 and 4 years (1 January or 31 December). Without an
// associate, with PosebniDneviUrejaj, the button edits the special-day list instead.
class TkDateDD : public TkDockedButton, public IksLocalizableControl
{
public:
    explicit TkDateDD(QWidget *parent = nullptr);
    ~TkDateDD() override;

    bool MinMaxWarnings = true;
    bool PosebniDneviUrejaj = false;
    QStringList PosebniDnevi;
    QString ErrorMessage; // when set, replaces the range messages

    int DateType() const { return dateType; }
    void SetDateType(int value) { dateType = value; }

    TMaskEdit *Associate() const;
    void SetAssociate(TMaskEdit *edit);

    // 0 for no date. Reading takes the date from the associate the first time.
    TDateTime Datum();
    void SetDatum(TDateTime value);

    // 0 while the limit is off.
    TDateTime MinDate() const { return minSet ? minDate : TDateTime(0); }
    TDateTime MaxDate() const { return maxSet ? maxDate : TDateTime(0); }
    bool MinSet() const { return minSet; }
    bool MaxSet() const { return maxSet; }
    // A limit outside the other one is ignored; 0 switches it off.
    void SetMinDate(TDateTime value);
    void SetMaxDate(TDateTime value);
    void ClearMinDate() { minSet = false; }
    void ClearMaxDate() { maxSet = false; }

    std::function<void(QObject *sender)> OnLocalize;
    std::function<void(QObject *sender)> OnBeforeAssociateChange;

    // The drop-down calendar.
    void Click();
    // Gives the field of a data-aware associate its mask and its text setter.
    void SetMaskOE();
    // Datum := the field's date without writing it back.
    void UpdateFromField();
    // The text with a blank year completed by this year.
    QString DefaultCenturyString(const QString &text) const;
    // Opens the calendar for the special days (at the sender's top-right corner); true when confirmed.
    bool UrejajPosebneDneve(QWidget *sender);
    // The next read takes the date from the associate again.
    void Reset() { dateNeverFromAssociate = true; }
    // The associate 11 digits wide, the button docked again.
    void UpdateWidths();

    // Reads the associate; with validate a text that is no date or a date outside the limits is refused
    // with a message (false) and the focus goes back to the edit.
    bool ReadDate(bool validate);
    // The text by DateType as a date; raises EConvertError.
    TDateTime ParseDateText(const QString &text) const;
    // The date in the text of the edit's mask.
    QString FormatDatum(TDateTime value) const;
    // The edit text of the associate's field: its date in the mask's shape.
    QString FieldEditText(TField *field) const;
    QString RangeErrorText() const;
    bool IsBlankDateText(const QString &text) const;

    // Where the drop-down opens: below the button, or above when it would pass screen height - 20;
    // left-aligned with anchorLeft (the associate's or the button's own left, in the parent), or
    // right-aligned with the button when it would pass the screen's right edge.
    static QPoint DropDownPosition(QSize screen, QPoint parentOrigin, QRect button, int anchorLeft, QSize form);

    TKind LocalizableKind() const override { return lcDateDD; }
    void SetHint(const QString &hint) override { setToolTip(hint); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void AssociateDestroyed() override;

private:
    TDBMaskEdit *DataAware() const;
    TField *AssociateField() const;
    bool Editable() const;
    bool AssociateReadOnly() const;
    bool KeyDown(QKeyEvent *event);
    void FieldSetText(TField *field);
    void OpenForm(TDateDDForm &form);

    int dateType = 0;
    TDateTime minDate = 0, maxDate = 0;
    bool minSet = false, maxSet = false;
    bool maskAssigned = false;
    TDateTime datum = 0;
    bool dateNeverFromAssociate = true;
    bool updatingFromField = false;
    std::function<bool()> onAssociateExit;
    std::function<bool(QKeyEvent *)> onAssociateKeyDown;
};

// The short date format as date masks read it: in capitals, without blanks.
QString DateMaskFormat();
