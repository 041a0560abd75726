#pragma once

#include "Platform/rtl/DateTime.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class TDataSource;
class TField;
class TFieldDataLink;
class TMaskEdit;
class TkDateDD;

// A date-time value in two parts: a date edit with the date button docked on it and a time edit,
// optionally switched on by a check box; bound to a date-time field or used through DateTime. An edit
// left blank loses its mask (it is empty) and gets it back on entry. Leaving the control with a time but
// no date, or (TimeIsObligatory) a date but no time, is refused with a message.
class TkDateTimeDE : public QWidget
{
public:
    explicit TkDateTimeDE(QWidget *parent = nullptr);
    ~TkDateTimeDE() override;

    // The date edit's date (0 when it does not read) plus, when the box is ticked or not shown, the
    // time edit's time.
    TDateTime DateTime() const;
    void SetDateTime(TDateTime value);
    // Now for F2 and the numpad keys: milliseconds 0, seconds 0 unless seconds are shown.
    TDateTime NowForEntry() const;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &name);
    TField *Field() const;

    bool ReadOnly() const;
    void SetReadOnly(bool value);
    bool DTReadOnly() const { return editReadOnly; }
    void SetDTReadOnly(bool value);
    bool ShowSeconds() const { return showSeconds; }
    void SetShowSeconds(bool value);
    bool TimeIsObligatory = false;
    bool ShowTimeCB() const { return showTimeCB; }
    void SetShowTimeCB(bool value);
    bool TimeCBDefChecked = true;

    TDateTime MinDate() const;
    void SetMinDate(TDateTime value);
    TDateTime MaxDate() const;
    void SetMaxDate(TDateTime value);
    bool MinMaxWarnings() const;
    void SetMinMaxWarnings(bool value);

    int DateEditWidth() const;
    void SetDateEditWidth(int w);
    int TimeEditWidth() const;
    void SetTimeEditWidth(int w);

    // Assigning raises it at once with the date button.
    void SetOnLocalize(std::function<void(QObject *)> handler);
    std::function<void()> OnExit; // after a successful exit of the control

    void SetEditFont(const QFont &font);
    bool Focused() const;
    bool FocusedOnDatePart() const;
    void ClearIfEmptyTime();
    void UpdateWidths();

    TMaskEdit *DateEdit() const { return dateEdit; }
    TMaskEdit *TimeEdit() const { return timeEdit; }
    TkDateDD *DateBtn() const { return dateBtn; }
    QCheckBox *TimeCB() const { return timeCB; }

    // Set on entry and while typing, so that the refresh the data link sends as the data set enters
    // edit state does not overwrite what is being typed.
    bool FEmptyCh = false;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool HasField() const;
    void EditState();
    void Changed();
    void TimeCBClick();
    bool DateEditExit();
    bool TimeEditExit();
    bool ControlExit(TMaskEdit *leaving);
    bool FocusPart(TMaskEdit *part, TMaskEdit *leaving);
    bool LeavingControl() const;
    static bool IsBlankOrEmpty(const TMaskEdit *edit);
    void Relayout();

    std::unique_ptr<TFieldDataLink> dataLink;
    TMaskEdit *dateEdit, *timeEdit;
    TkDateDD *dateBtn;
    QCheckBox *timeCB;
    QString dateEditMask, timeEditMask;
    bool settingDate = false;
    bool updated = true;
    bool editReadOnly = false;
    bool showSeconds = false;
    bool showTimeCB = false;
    bool resizing = false;
};
