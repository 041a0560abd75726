#include "Quellith/QlControls.h"

#include <QColor>
#include <QPalette>

namespace {

QlStatus Check(bool condition)
{
    return condition ? QL_S_OK : QL_E_POINTER;
}

} // namespace

QlStatus TQlControlErrors::Run(const char *member, const std::function<void()> &work)
{
    TQlTextSink text;
    const QlStatus status = QlGuarded(QString::fromLatin1(member), work, &text);
    lastError = QlFailed(status) ? text.text : QString();
    return status;
}

QlStatus TQlControlErrors::NotYet(const char *member)
{
    return Run(member, [member] { QlNotAvailable(QString::fromLatin1(member)); });
}

QlStatus TQlControlErrors::PutText(IQlValueSink *text) const
{
    if (!text)
        return QL_E_POINTER;
    TQlValueStore store;
    text->Put(QlTextValue(lastError, store));
    return QL_S_OK;
}

QlStatus TQlControlWindow::Create(QWidget *parent, QWidget **out, const QString &name)
{
    if (!out)
        return QL_E_POINTER;
    *out = nullptr;
    if (!QlOnGuiThread())
        return QlGuarded(name, [] { throw EQlFailure(QStringLiteral("A control window can only be made on the GUI thread.")); },
                         nullptr);
    if (!window) {
        window = new QWidget(parent);
        window->setObjectName(name);
        window->setAutoFillBackground(true);
    }
    *out = window.data();
    return QL_S_OK;
}

QlStatus TQlControlWindow::Destroy()
{
    delete window.data();
    window.clear();
    return QL_S_OK;
}

// ---- chart --------------------------------------------------------------------------------------------

TQlChart::TQlChart() = default;
TQlChart::~TQlChart() { window.Destroy(); }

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

QlStatus TQlChart::Refresh() noexcept
{
    if (QWidget *w = window.Window())
        w->update();
    return QL_S_OK;
}
QlStatus TQlChart::BeginUpdate() noexcept { return errors.NotYet("AxChart.BeginUpdate"); }
QlStatus TQlChart::SetupChart(QlText) noexcept { return errors.NotYet("AxChart.SetupChart"); }
QlStatus TQlChart::SetData(QlText) noexcept { return errors.NotYet("AxChart.SetData"); }
QlStatus TQlChart::EndUpdate() noexcept { return errors.NotYet("AxChart.EndUpdate"); }

QlStatus TQlChart::DisposeComponent() noexcept
{
    if (!disposed) {
        disposed = true;
        window.Destroy();
    }
    return QL_S_OK;
}

QlStatus TQlChart::Advise(const QlGuid &eventsIid, IQlDispatch *sink, uint32_t *cookie) noexcept
{
    return events.Serves(eventsIid) ? events.Advise(sink, cookie) : QL_CONNECT_E_NOCONNECTION;
}
QlStatus TQlChart::Unadvise(uint32_t cookie) noexcept { return events.Unadvise(cookie); }
QlStatus TQlChart::CreateControlWindow(QWidget *parent, QWidget **out) noexcept
{
    if (disposed)
        return QL_E_UNEXPECTED;
    return window.Create(parent, out, QStringLiteral("QuellithChart"));
}
QlStatus TQlChart::DestroyControlWindow() noexcept { return window.Destroy(); }
QlStatus TQlChart::GetErrorText(IQlValueSink *text) noexcept { return errors.PutText(text); }

// ---- scheduler ----------------------------------------------------------------------------------------

TQlScheduler::TQlScheduler()
{
    using K = TQlArgKind;
    members.Property(
            AxSchedulerDisp::Visible, "Visible", K::Bool, [this](TQlCall &c) { c.Result = visible; },
            [this](TQlCall &c) { put_Visible(c.Bool(0) ? -1 : 0); });
    members.Property(
            AxSchedulerDisp::Enabled, "Enabled", K::Bool, [this](TQlCall &c) { c.Result = enabled; },
            [this](TQlCall &c) { put_Enabled(c.Bool(0) ? -1 : 0); });
    members.Property(
            AxSchedulerDisp::ForeColor, "ForeColor", K::Int, [this](TQlCall &c) { c.Result = foreColor; },
            [this](TQlCall &c) { put_ForeColor(c.Int(0)); });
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
    return QL_S_OK;
}
QlStatus TQlScheduler::SelectItem(int32_t) noexcept { return errors.NotYet("AxScheduler.SelectItem"); }
QlStatus TQlScheduler::ClearItems() noexcept { return errors.NotYet("AxScheduler.ClearItems"); }
QlStatus TQlScheduler::AddItem(int32_t, double, double, QlText, QlText, int32_t, QlText, int16_t, int32_t, QlText,
                               QlText) noexcept
{
    return errors.NotYet("AxScheduler.AddItem");
}
QlStatus TQlScheduler::AddGroup(QlText, int32_t *groupNumber) noexcept
{
    if (groupNumber)
        *groupNumber = -1;
    return errors.NotYet("AxScheduler.AddGroup");
}
QlStatus TQlScheduler::BeginUpdate() noexcept { return errors.NotYet("AxScheduler.BeginUpdate"); }
QlStatus TQlScheduler::EndUpdate(double, double, QlText, QlText, QlText, int32_t, int32_t, int32_t, QlText, int16_t,
                                 int32_t, int32_t) noexcept
{
    return errors.NotYet("AxScheduler.EndUpdate");
}
QlStatus TQlScheduler::ClearSpecialDays() noexcept { return errors.NotYet("AxScheduler.ClearSpecialDays"); }
QlStatus TQlScheduler::AddSpecialDay(double, QlText, QlText) noexcept { return errors.NotYet("AxScheduler.AddSpecialDay"); }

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
    const QlStatus s = window.Create(parent, out, QStringLiteral("QuellithScheduler"));
    if (s == QL_S_OK && *out) {
        (*out)->setEnabled(enabled);
        if (parent && !visible)
            (*out)->hide();
    }
    return s;
}
QlStatus TQlScheduler::DestroyControlWindow() noexcept { return window.Destroy(); }
QlStatus TQlScheduler::GetErrorText(IQlValueSink *text) noexcept { return errors.PutText(text); }
