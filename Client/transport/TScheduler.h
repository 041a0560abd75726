/*
 * Gives the rest of the client a typed face for the scheduler control: plain C++ calls go in and
 * assignable handlers carry the events out. The calls share one interface pointer, fetched from
 * the base class's object when first needed. Handlers may be left empty, in which case their
 * events are dropped.
 */
#pragma once

#include "Client/transport/TOleControl.h"

#include "Platform/rtl/DateTime.h"

#include <functional>

// The host of the library's scheduler control (appointments in day, week and month views).
class TScheduler : public TOleControl
{
public:
    using TSchedulerItemOpen = std::function<void(QObject *sender, int Id)>;
    using TSchedulerItemSelected = std::function<void(QObject *sender, int Id)>;
    using TNotifyEvent = std::function<void(QObject *sender)>;
    using TSchedulerContextMenu = std::function<void(QObject *sender, int Id, QString &Values)>;
    using TSchedulerExecuteAction = std::function<void(QObject *sender, int PositionId, int ActionId)>;

    // Raises EOleSysError when the class is not registered.
    explicit TScheduler(QWidget *parent);
    ~TScheduler() override;

    // Each handler receives this widget as its sender.
    TSchedulerItemOpen OnItemOpen;
    TSchedulerItemSelected OnItemSelected;
    TNotifyEvent OnControlFocused;
    TSchedulerContextMenu OnContextMenu;
    TSchedulerExecuteAction OnExecuteAction;

    // The control's own properties, reached by dispatch id.
    bool Visible();
    void SetVisible(bool value);
    bool Enabled();
    void SetEnabled(bool value);
    int ForeColor();
    void SetForeColor(int value);
    float FloatProperty();
    void SetFloatProperty(float value);

    void Refresh();
    void SelectItem(int Id);
    void ClearItems();
    void AddItem(int Id, TDateTime fromDate, TDateTime toDate, const QString &summary, const QString &description,
                 int groupId, const QString &color, bool addDayEvent, int statusId, const QString &startUnfinished,
                 const QString &endUnfinshed);
    // Returns the number the control assigns to the group.
    int AddGroup(const QString &name);
    void BeginUpdate();
    void EndUpdate(TDateTime fromDate, TDateTime toDate, const QString &defaultView, const QString &availableViews,
                   const QString &groupTitle, int groupWidth, int minGroupByWidth, int minColWidth,
                   const QString &currentDate, bool customDrawing, int minHour, int maxHour);
    void ClearSpecialDays();
    void AddSpecialDay(TDateTime day, const QString &description, const QString &color);
    void DisposeComponent();

protected:
    void InvokeEvent(int32_t dispId, std::vector<Variant> &args) override;

private:
    // Raises EOleSysError if the object lacks the interface, so callers can use the result without
    // a null test.
    const TQlPtr<AxScheduler> &Intf() { return ControlInterface(FIntf, IID_AxScheduler); }
    void Check(QlStatus status);

    // Released before the base destructor runs, as a derived class's members go first. The
    // control's window and object are therefore torn down with this reference already gone.
    TQlPtr<AxScheduler> FIntf;
};
