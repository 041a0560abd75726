/*
 * Declares the chart and scheduler controls as COM-style objects, together with two small helpers
 * that both controls hold: one for the control's widget, one for the text of its last failure. A
 * host calls in through noexcept entries that answer with a QlStatus, and hears back through the
 * sinks it has registered with Advise. What a control shows is kept in its public Model, apart
 * from the window, so the object can exist while no window does. The scheduler also receives the
 * events of its own window and passes them on to the host.
 */
#pragma once

// The chart and scheduler controls: the objects, their windows, their properties and their event
// points. The scheduler's state and drawing are TQlSchedulerModel and TQlSchedulerWindow.

#include "Quellith/QlCom.h"
#include "Quellith/QlChart.h"
#include "Quellith/QlSchedulerWindow.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class TQlControlWindow
{
public:
    // make gives the control's own widget (a plain one without).
    QlStatus Create(QWidget *parent, QWidget **window, const QString &name,
                    const std::function<QWidget *(QWidget *parent)> &make = {});
    QlStatus Destroy();
    QWidget *Window() const { return window.data(); }

private:
    // A QPointer turns null by itself when the widget is deleted, for instance together with its
    // parent, so Window() then gives null and not a dangling pointer. It does not own the widget.
    QPointer<QWidget> window;
};

// The text of a control's last failed entry (the controls are used on the GUI thread only).
class TQlControlErrors
{
public:
    // The entries of both controls are noexcept, so an exception that got out of one would end the
    // program. The work is therefore handed over as a function and its outcome comes back as a
    // status.
    QlStatus Run(const char *member, const std::function<void()> &work);
    QlStatus PutText(IQlValueSink *text) const;

private:
    QString lastError;
};

class TQlChart final : public AxChart,
                       public IQlEventSource,
                       public IQlControl,
                       public IQlErrorInfo,
                       public TQlComObject
{
public:
    TQlChart();
    ~TQlChart() override;

    QL_UNKNOWN_MEMBERS
    QL_DISPATCH_MEMBERS

    QlStatus Refresh() noexcept override;
    QlStatus BeginUpdate() noexcept override;
    QlStatus SetupChart(QlText settings) noexcept override;
    QlStatus SetData(QlText xmlData) noexcept override;
    QlStatus EndUpdate() noexcept override;
    QlStatus DisposeComponent() noexcept override;

    QlStatus Advise(const QlGuid &eventsIid, IQlDispatch *sink, uint32_t *cookie) noexcept override;
    QlStatus Unadvise(uint32_t cookie) noexcept override;
    QlStatus CreateControlWindow(QWidget *parent, QWidget **window) noexcept override;
    // Ends the window, not the object: Model is a member of the control and stays, while Builder()
    // is null until a window is made again.
    QlStatus DestroyControlWindow() noexcept override;
    QlStatus GetErrorText(IQlValueSink *text) noexcept override;

private:
    // The interfaces are separate bases and may lie at different addresses in the object. The
    // pointer must be cast to the interface asked for before it becomes a void pointer.
    void *QueryInterfaceImpl(const QlGuid &iid);

    TQlMemberTable members{QStringLiteral("Chart")};
    TQlControlErrors errors;
    TQlEventPoint events{IID_AxChartEvents};
    TQlControlWindow window;
    // Kept apart from the reference count: a host can call DisposeComponent and still hold
    // references to the object.
    bool disposed = false;

public:
    TQlChartModel Model;
    // The window's chart builder (null without a window).
    TQlChartBuilder *Builder() const;
    void RaiseRowSelected(int row);
};

class TQlScheduler final : public AxScheduler,
                           public IQlSchedulerEvents,
                           public IQlEventSource,
                           public IQlControl,
                           public IQlErrorInfo,
                           public TQlComObject
{
public:
    TQlScheduler();
    ~TQlScheduler() override;

    QL_UNKNOWN_MEMBERS
    QL_DISPATCH_MEMBERS

    QlStatus get_Visible(int16_t *value) noexcept override;
    QlStatus put_Visible(int16_t value) noexcept override;
    QlStatus get_Enabled(int16_t *value) noexcept override;
    QlStatus put_Enabled(int16_t value) noexcept override;
    QlStatus get_ForeColor(int32_t *value) noexcept override;
    QlStatus put_ForeColor(int32_t value) noexcept override;
    QlStatus get_FloatProperty(float *value) noexcept override;
    QlStatus put_FloatProperty(float value) noexcept override;
    QlStatus Refresh() noexcept override;
    QlStatus SelectItem(int32_t id) noexcept override;
    QlStatus ClearItems() noexcept override;
    QlStatus AddItem(int32_t id, double fromDate, double toDate, QlText summary, QlText description, int32_t groupId,
                     QlText color, int16_t addDayEvent, int32_t statusId, QlText startUnfinished,
                     QlText endUnfinshed) noexcept override;
    QlStatus AddGroup(QlText name, int32_t *groupNumber) noexcept override;
    QlStatus BeginUpdate() noexcept override;
    // The display settings come with this closing call, as BeginUpdate takes no arguments: the
    // date range, the views, the widths and the hours.
    QlStatus EndUpdate(double fromDate, double toDate, QlText defaultView, QlText availableViews, QlText groupTitle,
                       int32_t groupWidth, int32_t minGroupByWidth, int32_t minColWidth, QlText currentDate,
                       int16_t customDrawing, int32_t minHour, int32_t maxHour) noexcept override;
    QlStatus ClearSpecialDays() noexcept override;
    QlStatus AddSpecialDay(double day, QlText description, QlText color) noexcept override;
    QlStatus DisposeComponent() noexcept override;

    QlStatus Advise(const QlGuid &eventsIid, IQlDispatch *sink, uint32_t *cookie) noexcept override;
    QlStatus Unadvise(uint32_t cookie) noexcept override;
    QlStatus CreateControlWindow(QWidget *parent, QWidget **window) noexcept override;
    QlStatus DestroyControlWindow() noexcept override;
    QlStatus GetErrorText(IQlValueSink *text) noexcept override;

private:
    void *QueryInterfaceImpl(const QlGuid &iid);

    TQlMemberTable members{QStringLiteral("Scheduler")};
    TQlControlErrors errors;
    TQlEventPoint events{IID_AxSchedulerEvents};
    TQlControlWindow window;
    bool visible = true;
    bool enabled = true;
    // So 0x0000FF is pure red and 0xFF0000 pure blue, the reverse of Qt's 0xRRGGBB; the two outer
    // bytes have to change places between the two forms.
    int32_t foreColor = 0; // OLE colour: red in the lowest byte
    float floatProperty = 0;
    bool disposed = false;

public:
    TQlSchedulerModel Model;
    // The cast is not checked at run time. It holds only while the widget made for this control is
    // a TQlSchedulerWindow, not the plain one that Create gives without make; a null window stays
    // null.
    TQlSchedulerWindow *SchedulerWindow() const { return static_cast<TQlSchedulerWindow *>(window.Window()); }

    // The window's events, raised to the host.
    void ItemOpen(int id) override;
    void ItemSelected(int id) override;
    void Focused() override;
    // Unlike the other window events this one has an answer, so the text must be known before the
    // call returns to the window.
    QString ContextMenu(int id) override;
    void ExecuteAction(int positionId, int actionId) override;

private:
    void Redraw();
    // args is taken by non-const reference, with flags beside it, so that an argument can bring a
    // value back to the caller.
    void RaiseLogged(int32_t dispId, std::vector<Variant> &args, const std::vector<bool> &byRef, const char *what);
};
