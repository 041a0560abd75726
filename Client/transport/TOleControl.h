#pragma once

#include "Client/transport/kManagedBridge.h"

#include <QPointer>
#include <QWidget>

// The host of a control of the managed library: a widget that creates the control object from its
// registered class when it is made, embeds the control's window to fill it, and receives the control's
// events by dispatch id. The control's window goes before the object is released, and the object before
// its library is unloaded.
class TOleControl : public QWidget
{
public:
    // Raises EOleSysError when the class is not registered.
    TOleControl(QWidget *parent, const QlGuid &classId, const QlGuid &eventsIid);
    ~TOleControl() override;

    const TQlPtr<IQlUnknown> &OleObject() const { return object; }
    QWidget *ControlWindow() const { return controlWindow.data(); }

protected:
    // An event of the control, on the GUI thread; by-reference arguments go back to the control.
    virtual void InvokeEvent(int32_t dispId, std::vector<Variant> &args) = 0;
    // The control interface, fetched from the object on first use and kept.
    template <class I>
    const TQlPtr<I> &ControlInterface(TQlPtr<I> &cache, const QlGuid &iid)
    {
        if (!cache) {
            cache = object.Query<I>(iid);
            if (!cache)
                throw EOleSysError(OleStatusText(QL_E_NOINTERFACE), QL_E_NOINTERFACE);
        }
        return cache;
    }
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void DestroyControl();

    TQlPtr<IQlUnknown> object;
    TQlPtr<IQlControl> control;
    QPointer<QWidget> controlWindow;
    TQlPtr<IQlEventSource> eventSource;
    uint32_t eventCookie = 0;
    TQlEventSink *sink = nullptr;
};
