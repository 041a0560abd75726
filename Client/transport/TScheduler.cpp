/*
 * Translates between Qt types and the scheduler control's interface. Properties go through the
 * dispatch interface by id and come back as variants, while methods are called directly on the
 * interface that Intf() fetches, with their status handed to Check. Events travel the other way:
 * the base class delivers a dispatch id with its arguments, and InvokeEvent unpacks them for the
 * matching handler.
 */
#include "Client/transport/TScheduler.h"

#include "Quellith/include/QuellithVariant.h"

TScheduler::TScheduler(QWidget *parent) : TOleControl(parent, CLSID_Scheduler, IID_AxSchedulerEvents) {}
TScheduler::~TScheduler() = default;

// Reads FIntf directly, so Intf() must have run before. Callers ensure this by writing
// Check(Intf()->...): the argument is evaluated first and fills the cache.
void TScheduler::Check(QlStatus status) { QlCheckStatus(status, FIntf.get(), FIntf.Module()); }

bool TScheduler::Visible() { return QlCall(TQlPtr<IQlDispatch>(Intf()), AxSchedulerDisp::Visible).ToBool(); }
void TScheduler::SetVisible(bool value) { QlPut(TQlPtr<IQlDispatch>(Intf()), AxSchedulerDisp::Visible, value); }
bool TScheduler::Enabled() { return QlCall(TQlPtr<IQlDispatch>(Intf()), AxSchedulerDisp::Enabled).ToBool(); }
void TScheduler::SetEnabled(bool value) { QlPut(TQlPtr<IQlDispatch>(Intf()), AxSchedulerDisp::Enabled, value); }
int TScheduler::ForeColor() { return QlCall(TQlPtr<IQlDispatch>(Intf()), AxSchedulerDisp::ForeColor).ToInt(); }
void TScheduler::SetForeColor(int value) { QlPut(TQlPtr<IQlDispatch>(Intf()), AxSchedulerDisp::ForeColor, value); }
float TScheduler::FloatProperty()
{
    // The variant carries a double in both directions, so the value is narrowed to float here and
    // widened in the setter.
    return static_cast<float>(QlCall(TQlPtr<IQlDispatch>(Intf()), AxSchedulerDisp::FloatProperty).ToDouble());
}
void TScheduler::SetFloatProperty(float value)
{
    QlPut(TQlPtr<IQlDispatch>(Intf()), AxSchedulerDisp::FloatProperty, static_cast<double>(value));
}

void TScheduler::Refresh() { Check(Intf()->Refresh()); }
void TScheduler::SelectItem(int Id) { Check(Intf()->SelectItem(Id)); }
void TScheduler::ClearItems() { Check(Intf()->ClearItems()); }

void TScheduler::AddItem(int Id, TDateTime fromDate, TDateTime toDate, const QString &summary,
                         const QString &description, int groupId, const QString &color, bool addDayEvent,
                         int statusId, const QString &startUnfinished, const QString &endUnfinshed)
{
    // Dates cross as day numbers, where half a day is 0.5, and the flag crosses as -1 for true and
    // 0 for false.
    Check(Intf()->AddItem(Id, fromDate.Value(), toDate.Value(), QlTextFor(summary), QlTextFor(description), groupId,
                          QlTextFor(color), addDayEvent ? -1 : 0, statusId, QlTextFor(startUnfinished),
                          QlTextFor(endUnfinshed)));
}

int TScheduler::AddGroup(const QString &name)
{
    // Stays -1 if the control reports success without writing a number.
    int32_t number = -1;
    Check(Intf()->AddGroup(QlTextFor(name), &number));
    return number;
}

void TScheduler::BeginUpdate() { Check(Intf()->BeginUpdate()); }

void TScheduler::EndUpdate(TDateTime fromDate, TDateTime toDate, const QString &defaultView,
                           const QString &availableViews, const QString &groupTitle, int groupWidth,
                           int minGroupByWidth, int minColWidth, const QString &currentDate, bool customDrawing,
                           int minHour, int maxHour)
{
    // The closing call of an update also carries the date range, the views, the column widths and
    // the hours to show; customDrawing uses the same -1 or 0 form as addDayEvent.
    Check(Intf()->EndUpdate(fromDate.Value(), toDate.Value(), QlTextFor(defaultView), QlTextFor(availableViews),
                            QlTextFor(groupTitle), groupWidth, minGroupByWidth, minColWidth, QlTextFor(currentDate),
                            customDrawing ? -1 : 0, minHour, maxHour));
}

void TScheduler::ClearSpecialDays() { Check(Intf()->ClearSpecialDays()); }

void TScheduler::AddSpecialDay(TDateTime day, const QString &description, const QString &color)
{
    Check(Intf()->AddSpecialDay(day.Value(), QlTextFor(description), QlTextFor(color)));
}

void TScheduler::DisposeComponent() { Check(Intf()->DisposeComponent()); }

void TScheduler::InvokeEvent(int32_t dispId, std::vector<Variant> &args)
{
    // An argument the control did not send reads as 0, so a short argument list never indexes past
    // its end.
    auto intArg = [&](size_t i) { return i < args.size() ? args[i].ToInt() : 0; };
    switch (dispId) {
    case AxSchedulerEventsDisp::ItemOpen:
        if (OnItemOpen)
            OnItemOpen(this, intArg(0));
        break;
    case AxSchedulerEventsDisp::ItemSelected:
        if (OnItemSelected)
            OnItemSelected(this, intArg(0));
        break;
    case AxSchedulerEventsDisp::ControlFocused:
        if (OnControlFocused)
            OnControlFocused(this);
        break;
    case AxSchedulerEventsDisp::ContextMenu:
        // Needs both arguments, because the second is also the reply. The handler edits a local
        // string, which is then stored in args[1] for the control to read back: if "a" comes in
        // and the handler makes it "a;b", the control receives "a;b".
        if (OnContextMenu && args.size() >= 2) {
            QString values = args[1].ToString();
            OnContextMenu(this, intArg(0), values);
            args[1] = values;
        }
        break;
    case AxSchedulerEventsDisp::ExecuteAction:
        if (OnExecuteAction)
            OnExecuteAction(this, intArg(0), intArg(1));
        break;
    // Events with other ids are ignored.
    default: break;
    }
}
