/*
 * Brings a library control up in stages: the object, then its window if it offers a control
 * interface, then the event subscription if it offers an event source. Both interfaces are
 * optional, so a control lacking one still gets a host. Resize and show events pass the widget's
 * current size to the embedded window, and teardown drops the subscription first, then the window,
 * then the object.
 */
#include "Client/transport/TOleControl.h"

#include "Client/transport/kOleClasses.h"
#include "Platform/rtl/ScopeGuard.h"

TOleControl::TOleControl(QWidget *parent, const QlGuid &classId, const QlGuid &eventsIid) : QWidget(parent)
{
    object = CreateComObject(classId, IID_IQlUnknown);
    control = object.Query<IQlControl>(IID_IQlControl);
    if (control) {
        QWidget *window = nullptr;
        QlCheckStatus(control->CreateControlWindow(this, &window), control.get(), control.Module());
        controlWindow = window;
        if (window)
            window->setGeometry(rect());
    }
    eventSource = object.Query<IQlEventSource>(IID_IQlEventSource);
    if (eventSource) {
        sink = new TQlEventSink(eventsIid, this,
                                [this](int32_t dispId, std::vector<Variant> &args) { InvokeEvent(dispId, args); });
        // A refused subscription is not an error: clearing both pointers leaves teardown nothing
        // to disconnect, and the host runs without events.
        if (QlFailed(eventSource->Advise(eventsIid, sink, &eventCookie))) {
            sink->Detach();
            sink->Release();
            sink = nullptr;
            eventSource.reset();
        }
    }
}

TOleControl::~TOleControl()
{
    RunClosingStep([&] { DestroyControl(); });
}

void TOleControl::DestroyControl()
{
    DisconnectEventSink(sink, eventSource, eventCookie);
    // The window's code lives in the library: it goes while the library is loaded.
    if (control)
        control->DestroyControlWindow();
    // The guarded pointer is null if the window is already gone, and deleting null does nothing.
    delete controlWindow.data();
    control.reset();
    object.reset();
}

void TOleControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (controlWindow)
        controlWindow->setGeometry(rect());
}

void TOleControl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (controlWindow)
        controlWindow->setGeometry(rect());
}
