#include "Client/helpers/kLongJobWait.h"

#include "Client/helpers/TWaitMessage.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QWidget>

#include <memory>
#include <utility>

namespace {

// How often a step lets the windows have their events: often enough to paint and answer the button,
// seldom enough to cost the job next to nothing.
constexpr int kEventsEveryMs = 100;

// While the events run, the user's input reaches only the wait window: the job holds the data the other
// windows would change.
class TInputOnlyTo : public QObject
{
public:
    TInputOnlyTo(QWidget *window, std::shared_ptr<bool> cancelled) : window(window), cancelled(std::move(cancelled)) {}

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            // The window system gives the input to a window, which hands it on to its widget: this filter
            // sees it again there.
            auto *widget = qobject_cast<QWidget *>(receiver);
            return widget && !InWaitWindow(widget);
        }
        case QEvent::Shortcut: {
            // A shortcut goes to its action or its shortcut object: it counts only in the wait window.
            auto *widget = qobject_cast<QWidget *>(receiver);
            if (!widget)
                widget = qobject_cast<QWidget *>(receiver->parent());
            return !InWaitWindow(widget);
        }
        case QEvent::Close: {
            // The user closing a window: the wait window's closing is its Cancel, and no window closes; the
            // program's own closing goes on. A window hands the closing on to its widget.
            auto *widget = qobject_cast<QWidget *>(receiver);
            if (!event->spontaneous() || !widget)
                return false;
            if (widget == window)
                *cancelled = true;
            event->ignore();
            return true;
        }
        default:
            return false;
        }
    }

private:
    bool InWaitWindow(const QWidget *widget) const { return window && widget && (widget == window || window->isAncestorOf(widget)); }

    QPointer<QWidget> window;
    std::shared_ptr<bool> cancelled;
};

} // namespace

TLongJobWait::TLongJobWait(TWaitMessage *window, const QString &cancelCaption)
    : window(window), cancelCaption(cancelCaption), scope([this](bool mayEnd) { Step(mayEnd); })
{
    if (window)
        window->ShowCancelButton(cancelCaption, [flag = cancelled] { *flag = true; });
    sinceStart.start();
    sinceEvents.start();
}

TLongJobWait::TLongJobWait(const QString &text, const QString &cancelCaption, int delayMs)
    : own(true), text(text), cancelCaption(cancelCaption), delayMs(delayMs), scope([this](bool mayEnd) { Step(mayEnd); })
{
    sinceStart.start();
    sinceEvents.start();
}

TLongJobWait::~TLongJobWait()
{
    if (own && window) {
        TWaitMessage *w = window.data();
        CloseWaitMessage(w, nullptr);
    }
}

TWaitMessage *TLongJobWait::Window() const { return window.data(); }

void TLongJobWait::Step(bool mayEnd)
{
    if (own && !window && sinceStart.elapsed() >= delayMs) {
        window = OpenWaitMessage(text, nullptr);
        if (window)
            window->ShowCancelButton(cancelCaption, [flag = cancelled] { *flag = true; });
    }
    // A hidden window has done its part (the report is written and shown): a later step, such as printing
    // from the preview, runs through.
    if (window && window->isVisible() && sinceEvents.elapsed() >= kEventsEveryMs) {
        sinceEvents.restart();
        TInputOnlyTo filter(window.data(), cancelled);
        QCoreApplication *app = QCoreApplication::instance();
        app->installEventFilter(&filter);
        const auto removed = ScopeGuard([app, &filter] { app->removeEventFilter(&filter); });
        QCoreApplication::processEvents(QEventLoop::AllEvents, kEventsEveryMs / 2);
    }
    if (!mayEnd) {
        // What is left cannot be cancelled (a printer's job on its way): the button says so.
        if (window)
            if (auto *cancel = window->findChild<QPushButton *>(QStringLiteral("CancelButton")))
                cancel->setEnabled(false);
        return;
    }
    if (*cancelled)
        Abort();
}
