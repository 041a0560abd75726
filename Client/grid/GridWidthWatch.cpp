#include "Client/grid/GridWidthWatch.h"

#include "Platform/ui/ExitVeto.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

namespace {

class TWidthWatcher : public QObject
{
public:
    TWidthWatcher(QWidget *widget, std::function<void()> onWidthChange)
        : QObject(widget), OnWidthChange(std::move(onWidthChange))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && !Busy) {
            const int width = static_cast<QResizeEvent *>(event)->size().width();
            if (width != LastWidth) {
                LastWidth = width;
                Busy = true;
                try {
                    OnWidthChange();
                } catch (...) {
                    ReportUiError(std::current_exception()); // nothing may leave an event filter; the handler shows it
                }
                Busy = false;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> OnWidthChange;
    int LastWidth = -1;
    bool Busy = false;
};

} // namespace

void WatchWidth(QWidget *widget, std::function<void()> onWidthChange)
{
    widget->installEventFilter(new TWidthWatcher(widget, std::move(onWidthChange)));
}
