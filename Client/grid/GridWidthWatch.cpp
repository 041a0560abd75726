/*
 * Turns the resize events of one widget into at most one waiting handler call. The event filter
 * notes a width that differs from the last one handled and queues a re-flow, which compares the
 * width again when it runs. Two flags keep further resizes from queueing another while one waits
 * or the handler works.
 */
#include "Client/grid/GridWidthWatch.h"

#include "Platform/ui/ExitVeto.h"

#include <QEvent>
#include <QMetaObject>
#include <QResizeEvent>
#include <QWidget>

namespace {

class TWidthWatcher : public QObject
{
public:
    TWidthWatcher(QWidget *widget, std::function<void()> onWidthChange)
        : QObject(widget), Watched(widget), OnWidthChange(std::move(onWidthChange))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && !Busy && !Pending &&
            static_cast<QResizeEvent *>(event)->size().width() != LastWidth) {
            // Several resizes of one pass come to one re-flow at the width the widget ends with.
            Pending = true;
            QMetaObject::invokeMethod(this, [this] { Reflow(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Reflow()
    {
        Pending = false;
        const int width = Watched->width();
        if (width == LastWidth)
            return;
        // Stored before the handler runs, so that a later change of height alone compares equal
        // and queues nothing.
        LastWidth = width;
        Busy = true;
        try {
            OnWidthChange();
        } catch (...) {
            ReportUiError(std::current_exception()); // nothing may leave a queued call; the handler shows it
        }
        Busy = false;
    }

    QWidget *Watched;
    std::function<void()> OnWidthChange;
    int LastWidth = -1;
    bool Busy = false;
    bool Pending = false;
};

} // namespace

void WatchWidth(QWidget *widget, std::function<void()> onWidthChange)
{
    // The watcher is a child of the widget, which therefore frees it.
    widget->installEventFilter(new TWidthWatcher(widget, std::move(onWidthChange)));
}
