/*
 * Implements two controls for a host, a chart and a scheduler, each joining a model to a Qt window
 * that is made on request. Calls from the host change the model and, where a window exists, the
 * drawing; data given before there is a window waits in the model. Calls that can fail mostly run
 * through a shared helper that keeps the last error text for the host to fetch. User actions in
 * the window travel back as events, and host failures raised there are logged instead of reaching
 * Qt's event handling. Disposing a control is final, while destroying its window still allows a
 * new one.
 */
#include "Quellith/QlControls.h"

#include "Quellith/QlLog.h"
#include "Quellith/include/QuellithVariant.h"

#include <QChartView>
#include <QColor>
#include <QXmlStreamReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Getters pass their output pointer here, where it converts to bool: they write only through a
// non-null pointer and report a null one as QL_E_POINTER.
QlStatus Check(bool condition)
{
    return condition ? QL_S_OK : QL_E_POINTER;
}

// The chart's window: a chart view with its builder; no context menu, a hand over selectable points.
class TQlChartWindow : public QChartView
{
public:
    // The view base is constructed before the builder, so chart() is already valid when the
    // builder receives it.
    TQlChartWindow(QWidget *parent, TQlChart &control)
        : QChartView(parent), Builder(control.Model, chart())
    {
        setContextMenuPolicy(Qt::NoContextMenu);
        // Clicking the chart leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
        setRenderHint(QPainter::Antialiasing);
        // The control is captured by reference. That holds because the control's destructor
        // destroys this window before the control's own members go.
        Builder.RowSelected = [&control](int row) { control.RaiseRowSelected(row); };
        Builder.Hovered = [this](bool over) { setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor); };
    }
    TQlChartBuilder Builder;

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QChartView::resizeEvent(e);
        // The base class handles the event first, so the builder works on a view that already has
        // its new size.
        Builder.Resize(size());
    }
};

} // namespace

// Each run replaces the stored text, and a success clears it, so the text fetched by the host
// belongs to the latest call that came through here. A failure is also logged by QlGuarded.
QlStatus TQlControlErrors::Run(const char *member, const std::function<void()> &work)
{
    TQlTextSink text;
    const QlStatus status = QlGuarded(QString::fromLatin1(member), work, &text);
    lastError = QlFailed(status) ? text.text : QString();
    return status;
}

QlStatus TQlControlErrors::PutText(IQlValueSink *text) const
{
    if (!text)
        return QL_E_POINTER;
    TQlValueStore store;
    text->Put(QlTextValue(lastError, store));
    return QL_S_OK;
}

// Makes the window on the first call and hands out the same one afterwards; the parent and make
// arguments of a later call are then ignored. The output is set to null before anything can fail.
QlStatus TQlControlWindow::Create(QWidget *parent, QWidget **out, const QString &name,
                                  const std::function<QWidget *(QWidget *parent)> &make)
{
    if (!out)
        return QL_E_POINTER;
    *out = nullptr;
    // The failure is thrown inside the guard so that it is logged and becomes a status like any
    // other. The sink is null, so its text goes to the log only.
    if (!QlOnGuiThread())
        return QlGuarded(name, [] { throw EQlFailure(QStringLiteral("A control window can only be made on the GUI thread.")); },
                         nullptr);
    if (!window) {
        window = make ? make(parent) : new QWidget(parent);
        window->setObjectName(name);
        window->setAutoFillBackground(true);
    }
    *out = window.data();
    return QL_S_OK;
}

QlStatus TQlControlWindow::Destroy()
{
    // Deleting a null pointer does nothing, so Destroy may be called repeatedly or before any
    // window exists. Clearing afterwards lets Create make a fresh window.
    delete window.data();
    window.clear();
    return QL_S_OK;
}

// ---- chart --------------------------------------------------------------------------------------------

TQlChart::TQlChart() = default;
// The window goes first, in the destructor's body, because it refers to the model and the control,
// whose members are destroyed only after the body.
TQlChart::~TQlChart() { window.Destroy(); }

// Each cast picks the base that belongs to the requested interface: the result travels as void*,
// and with several bases their addresses differ. The unknown and dispatch requests both answer
// with the AxChart base, so the object keeps one identity. The reference is added by
// QueryInterface, not here.
void *TQlChart::QueryInterfaceImpl(const QlGuid &iid)
{
    if (QlSameGuid(iid, IID_IQlUnknown) || QlSameGuid(iid, IID_IQlDispatch) || QlSameGuid(iid, IID_AxChart))
        return static_cast<AxChart *>(this);
    if (QlSameGuid(iid, IID_IQlEventSource))
        return static_cast<IQlEventSource *>(this);
    if (QlSameGuid(iid, IID_IQlControl))
        return static_cast<IQlControl *>(this);
    if (QlSameGuid(iid, IID_IQlErrorInfo))
        return static_cast<IQlErrorInfo *>(this);
    return nullptr;
}

TQlChartBuilder *TQlChart::Builder() const
{
    // The unchecked cast relies on CreateControlWindow making no other window type for this
    // control.
    auto *w = static_cast<TQlChartWindow *>(window.Window());
    return w ? &w->Builder : nullptr;
}

void TQlChart::RaiseRowSelected(int row)
{
    std::vector<Variant> args{Variant(row)};
    try {
        events.Raise(AxChartEventsDisp::RowSelected, args, {false});
    } catch (const EQlFailure &e) {
        // A host failure inside a click stops there: logged, the chart stays usable.
        TQlLog::Instance().WriteError(e, QStringLiteral("RowSelected"));
    }
}

// Only asks Qt for a repaint; the chart is not built again from the model.
QlStatus TQlChart::Refresh() noexcept
{
    if (QWidget *w = window.Window())
        w->update();
    return QL_S_OK;
}
// Clears what is drawn and leaves the model as it is. The usual order is BeginUpdate, SetupChart,
// SetData and EndUpdate.
QlStatus TQlChart::BeginUpdate() noexcept
{
    return errors.Run("AxChart.BeginUpdate", [&] {
        if (TQlChartBuilder *b = Builder())
            b->Clear();
    });
}
QlStatus TQlChart::SetupChart(QlText settings) noexcept
{
    // Only the model changes here; the settings show when the chart is next built.
    return errors.Run("AxChart.SetupChart", [&] { Model.Setup(QlTextOf(settings)); });
}
QlStatus TQlChart::SetData(QlText xmlData) noexcept
{
    return errors.Run("AxChart.SetData", [&] {
        const QString xml = QlTextOf(xmlData);
        // Handed to the debug log before parsing, so text that cannot be read is passed there too.
        TQlLog::Instance().WriteDebug(xml);
        Model.ReadData(xml);
        // Without a window the data just stays in the model, and CreateControlWindow builds the
        // chart from it later.
        if (TQlChartBuilder *b = Builder())
            b->Build();
    });
}
QlStatus TQlChart::EndUpdate() noexcept
{
    return errors.Run("AxChart.EndUpdate", [&] {
        if (TQlChartBuilder *b = Builder()) {
            b->Finish();
            // The size is passed on explicitly because Qt sends a resize event only when the size
            // changes, not when the content does.
            if (QWidget *w = window.Window())
                b->Resize(w->size());
        }
    });
}

QlStatus TQlChart::DisposeComponent() noexcept
{
    // The flag makes disposal permanent: CreateControlWindow refuses from then on, whereas
    // DestroyControlWindow leaves the flag alone and the window can be made again.
    if (!disposed) {
        disposed = true;
        window.Destroy();
    }
    return QL_S_OK;
}

QlStatus TQlChart::Advise(const QlGuid &eventsIid, IQlDispatch *sink, uint32_t *cookie) noexcept
{
    // The control has a single event interface; a request for any other id gets no connection.
    return events.Serves(eventsIid) ? events.Advise(sink, cookie) : QL_CONNECT_E_NOCONNECTION;
}
QlStatus TQlChart::Unadvise(uint32_t cookie) noexcept { return events.Unadvise(cookie); }
QlStatus TQlChart::CreateControlWindow(QWidget *parent, QWidget **out) noexcept
{
    if (disposed)
        return QL_E_UNEXPECTED;
    const QlStatus s = window.Create(parent, out, QStringLiteral("QuellithChart"), [this](QWidget *p) {
        auto *w = new TQlChartWindow(p, *this);
        // Data set before the window existed had no builder to draw it, so building and finishing
        // are caught up here. With no columns there is nothing to build yet.
        if (!Model.Columns.empty()) {
            w->Builder.Build();
            w->Builder.Finish();
        }
        return w;
    });
    return s;
}
QlStatus TQlChart::DestroyControlWindow() noexcept { return window.Destroy(); }
QlStatus TQlChart::GetErrorText(IQlValueSink *text) noexcept { return errors.PutText(text); }

// ---- scheduler ----------------------------------------------------------------------------------------

TQlScheduler::TQlScheduler()
{
    // Texts reported this way go to the log only; they do not become the error text the host can
    // fetch.
    Model.LogError = [](const QString &text) {
        TQlLog::Instance().WriteError(EQlFailure(text));
        TQlLog::Instance().WriteDebug(text);
    };
    using K = TQlArgKind;
    // Dispatched puts go through the same put_ functions as direct calls, so an existing window
    // follows either way. True is passed as -1, the automation value for it.
    members.Property(
            AxSchedulerDisp::Visible, "Visible", K::Bool, [this](TQlCall &c) { c.Result = visible; },
            [this](TQlCall &c) { put_Visible(c.Bool(0) ? -1 : 0); });
    members.Property(
            AxSchedulerDisp::Enabled, "Enabled", K::Bool, [this](TQlCall &c) { c.Result = enabled; },
            [this](TQlCall &c) { put_Enabled(c.Bool(0) ? -1 : 0); });
    members.Property(
            AxSchedulerDisp::ForeColor, "ForeColor", K::Int, [this](TQlCall &c) { c.Result = foreColor; },
            [this](TQlCall &c) { put_ForeColor(c.Int(0)); });
    // The value is stored as a float, so a double loses precision on the way: 0.1 reads back as
    // about 0.1000000015.
    members.Property(
            AxSchedulerDisp::FloatProperty, "FloatProperty", K::Double,
            [this](TQlCall &c) { c.Result = static_cast<double>(floatProperty); },
            [this](TQlCall &c) { floatProperty = static_cast<float>(c.Double(0)); });
}

TQlScheduler::~TQlScheduler() { window.Destroy(); }

void *TQlScheduler::QueryInterfaceImpl(const QlGuid &iid)
{
    if (QlSameGuid(iid, IID_IQlUnknown) || QlSameGuid(iid, IID_IQlDispatch) || QlSameGuid(iid, IID_AxScheduler))
        return static_cast<AxScheduler *>(this);
    if (QlSameGuid(iid, IID_IQlEventSource))
        return static_cast<IQlEventSource *>(this);
    if (QlSameGuid(iid, IID_IQlControl))
        return static_cast<IQlControl *>(this);
    if (QlSameGuid(iid, IID_IQlErrorInfo))
        return static_cast<IQlErrorInfo *>(this);
    return nullptr;
}

QlStatus TQlScheduler::get_Visible(int16_t *value) noexcept
{
    if (value)
        *value = visible ? -1 : 0;
    return Check(value);
}
QlStatus TQlScheduler::put_Visible(int16_t value) noexcept
{
    // Any non-zero value counts as true, though the getter reports it as -1. Without a window the
    // state is kept and applied by CreateControlWindow.
    visible = value != 0;
    if (QWidget *w = window.Window())
        w->setVisible(visible);
    return QL_S_OK;
}
QlStatus TQlScheduler::get_Enabled(int16_t *value) noexcept
{
    if (value)
        *value = enabled ? -1 : 0;
    return Check(value);
}
QlStatus TQlScheduler::put_Enabled(int16_t value) noexcept
{
    enabled = value != 0;
    if (QWidget *w = window.Window())
        w->setEnabled(enabled);
    return QL_S_OK;
}
QlStatus TQlScheduler::get_ForeColor(int32_t *value) noexcept
{
    if (value)
        *value = foreColor;
    return Check(value);
}
QlStatus TQlScheduler::put_ForeColor(int32_t value) noexcept
{
    foreColor = value;
    if (QWidget *w = window.Window()) {
        QPalette p = w->palette();
        // The colour is packed with red in the lowest byte. For 0x00FF8000 the shifts give red
        // 0x00, green 0x80 and blue 0xFF. The top byte plays no part in drawing, but get_ForeColor
        // still returns it.
        p.setColor(QPalette::WindowText, QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF));
        w->setPalette(p);
    }
    return QL_S_OK;
}
QlStatus TQlScheduler::get_FloatProperty(float *value) noexcept
{
    if (value)
        *value = floatProperty;
    return Check(value);
}
QlStatus TQlScheduler::put_FloatProperty(float value) noexcept
{
    floatProperty = value;
    return QL_S_OK;
}
QlStatus TQlScheduler::Refresh() noexcept
{
    if (QWidget *w = window.Window())
        w->update();
    // The canvas is redrawn as well, but the layout is not rebuilt as it is in Redraw.
    if (TQlSchedulerWindow *w = SchedulerWindow())
        w->Canvas()->Redraw();
    return QL_S_OK;
}

// Rebuilds the window from the model, and does nothing while there is no window.
void TQlScheduler::Redraw()
{
    if (TQlSchedulerWindow *w = SchedulerWindow())
        w->Rebuild();
}

QlStatus TQlScheduler::SelectItem(int32_t id) noexcept
{
    return errors.Run("AxScheduler.SelectItem", [&] {
        Model.SelectItem(id);
        // Skipped when the model throws, so a failed selection leaves the drawing as it was.
        Redraw();
    });
}
QlStatus TQlScheduler::ClearItems() noexcept
{
    // The window is not rebuilt here; removed items disappear from it with the next rebuild, such
    // as the one in EndUpdate.
    return errors.Run("AxScheduler.ClearItems", [&] { Model.ClearItems(); });
}
QlStatus TQlScheduler::AddItem(int32_t id, double fromDate, double toDate, QlText summary, QlText description,
                               int32_t groupId, QlText color, int16_t addDayEvent, int32_t statusId,
                               QlText startUnfinished, QlText endUnfinshed) noexcept
{
    // The texts are converted inside the guard too, so a failure there is reported like one from
    // the model.
    return errors.Run("AxScheduler.AddItem", [&] {
        Model.AddItem(id, fromDate, toDate, QlTextOf(summary), QlTextOf(description), groupId, QlTextOf(color),
                      addDayEvent != 0, statusId, QlTextOf(startUnfinished), QlTextOf(endUnfinshed));
    });
}
QlStatus TQlScheduler::AddGroup(QlText name, int32_t *groupNumber) noexcept
{
    // Tested before the guard, so a null pointer leaves the stored error text unchanged. If adding
    // the group throws, the output is not written.
    if (!groupNumber)
        return QL_E_POINTER;
    return errors.Run("AxScheduler.AddGroup", [&] { *groupNumber = Model.AddGroup(QlTextOf(name)); });
}
QlStatus TQlScheduler::BeginUpdate() noexcept
{
    return errors.Run("AxScheduler.BeginUpdate", [&] { Model.BeginUpdate(); });
}
QlStatus TQlScheduler::EndUpdate(double fromDate, double toDate, QlText defaultView, QlText availableViews,
                                 QlText groupTitle, int32_t groupWidth, int32_t minGroupByWidth, int32_t minColWidth,
                                 QlText currentDate, int16_t customDrawing, int32_t minHour, int32_t maxHour) noexcept
{
    return errors.Run("AxScheduler.EndUpdate", [&] {
        try {
            Model.EndUpdate(fromDate, toDate, QlTextOf(defaultView), QlTextOf(availableViews), QlTextOf(groupTitle),
                            groupWidth, minGroupByWidth, minColWidth, QlTextOf(currentDate), customDrawing != 0, minHour,
                            maxHour);
        } catch (...) {
            // The view is still laid out and drawn before the failure goes back.
            Model.Updating = false;
            Redraw();
            // Rethrown to reach Run, which stores the text and returns the failing status.
            throw;
        }
        Redraw();
    });
}
QlStatus TQlScheduler::ClearSpecialDays() noexcept
{
    return errors.Run("AxScheduler.ClearSpecialDays", [&] { Model.ClearSpecialDays(); });
}
QlStatus TQlScheduler::AddSpecialDay(double day, QlText description, QlText color) noexcept
{
    return errors.Run("AxScheduler.AddSpecialDay",
                      [&] { Model.AddSpecialDay(day, QlTextOf(description), QlTextOf(color)); });
}

// Used by the event methods below. Values written by the host come back through args, and having
// no sink is not treated as an error.
void TQlScheduler::RaiseLogged(int32_t dispId, std::vector<Variant> &args, const std::vector<bool> &byRef,
                               const char *what)
{
    try {
        events.Raise(dispId, args, byRef);
    } catch (const EQlFailure &e) {
        // A host failure inside a mouse or menu handler stops there: it is logged, the window stays usable.
        TQlLog::Instance().WriteError(e, QString::fromLatin1(what));
    } catch (const std::exception &e) {
        TQlLog::Instance().WriteError(EQlFailure(QString::fromUtf8(e.what())), QString::fromLatin1(what));
    }
}

void TQlScheduler::ItemOpen(int id)
{
    std::vector<Variant> args{Variant(id)};
    RaiseLogged(AxSchedulerEventsDisp::ItemOpen, args, {false}, "ItemOpen");
}
void TQlScheduler::ItemSelected(int id)
{
    std::vector<Variant> args{Variant(id)};
    RaiseLogged(AxSchedulerEventsDisp::ItemSelected, args, {false}, "ItemSelected");
}
void TQlScheduler::Focused()
{
    std::vector<Variant> args;
    RaiseLogged(AxSchedulerEventsDisp::ControlFocused, args, {}, "ControlFocused");
}
QString TQlScheduler::ContextMenu(int id)
{
    // The second argument is by reference: the host fills in the menu text, which is read back
    // after the event. With no sink it comes back as it was set here.
    std::vector<Variant> args{Variant(id), Variant(QString())};
    RaiseLogged(AxSchedulerEventsDisp::ContextMenu, args, {false, true}, "ContextMenuOpen");
    return args[1].ToString();
}
void TQlScheduler::ExecuteAction(int positionId, int actionId)
{
    std::vector<Variant> args{Variant(positionId), Variant(actionId)};
    RaiseLogged(AxSchedulerEventsDisp::ExecuteAction, args, {false, false}, "ExecuteAction");
}

QlStatus TQlScheduler::DisposeComponent() noexcept
{
    if (!disposed) {
        disposed = true;
        window.Destroy();
    }
    return QL_S_OK;
}

QlStatus TQlScheduler::Advise(const QlGuid &eventsIid, IQlDispatch *sink, uint32_t *cookie) noexcept
{
    return events.Serves(eventsIid) ? events.Advise(sink, cookie) : QL_CONNECT_E_NOCONNECTION;
}
QlStatus TQlScheduler::Unadvise(uint32_t cookie) noexcept { return events.Unadvise(cookie); }
QlStatus TQlScheduler::CreateControlWindow(QWidget *parent, QWidget **out) noexcept
{
    if (disposed)
        return QL_E_UNEXPECTED;
    const QlStatus s = window.Create(parent, out, QStringLiteral("QuellithScheduler"),
                                     [this](QWidget *p) { return new TQlSchedulerWindow(p, Model, *this); });
    // This also runs when Create returned the existing window, so the stored state is applied
    // again.
    if (s == QL_S_OK && *out) {
        (*out)->setEnabled(enabled);
        // An explicit hide is needed because Qt shows child widgets together with their parent
        // unless they were hidden on purpose. A window without a parent stays invisible until it
        // is shown.
        if (parent && !visible)
            (*out)->hide();
    }
    return s;
}
QlStatus TQlScheduler::DestroyControlWindow() noexcept { return window.Destroy(); }
QlStatus TQlScheduler::GetErrorText(IQlValueSink *text) noexcept { return errors.PutText(text); }
