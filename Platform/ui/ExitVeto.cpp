#include "Platform/ui/ExitVeto.h"

#include "Platform/rtl/Exception.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <QtDebug>

namespace {

struct VetoState
{
    bool connected = false;
    bool running = false;     // a check runs, or the focus is being put back: no further check
    int codeMoves = 0;        // MoveFocusChecked calls in progress
    std::exception_ptr pending;
    TUiErrorHandler onError;
};

VetoState &State()
{
    static VetoState s;
    return s;
}

} // namespace

void ReportUiError(std::exception_ptr error) { ReportUiError(std::move(error), QString()); }

void ReportUiError(std::exception_ptr error, const QString &action)
{
    VetoState &s = State();
    if (s.onError) {
        // Nothing may leave here: callers are event handlers, destructors and scope guards.
        try {
            s.onError(error, action);
            return;
        } catch (...) {
            qWarning("the handler of an error in an event of a control failed");
        }
    }
    try {
        std::rethrow_exception(error);
    } catch (const EAbort &) {
        // silent by its nature
    } catch (const std::exception &e) {
        qWarning("%s", e.what());
    } catch (...) {
        qWarning("an unknown exception in an event of a control");
    }
}

namespace {

void FocusChanged(QWidget *old, QWidget *now)
{
    VetoState &s = State();
    if (s.running || !old || !now || old->window() != now->window())
        return;
    auto *check = dynamic_cast<TExitCheck *>(old);
    if (!check)
        return;
    s.running = true;
    bool allowed = false;
    std::exception_ptr error;
    QPointer<QWidget> guard(old);
    try {
        allowed = check->CanExit();
    } catch (...) {
        error = std::current_exception();
    }
    if (!allowed && guard)
        guard->setFocus(Qt::OtherFocusReason);
    s.running = false;
    if (error) {
        if (s.codeMoves > 0)
            s.pending = error;
        else
            ReportUiError(error);
    }
}

void Connect()
{
    VetoState &s = State();
    if (s.connected || !qApp)
        return;
    s.connected = true;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, &FocusChanged);
}

} // namespace

TExitCheck::TExitCheck() { Connect(); }

TExitCheck::~TExitCheck() = default;

void SetUiErrorHandler(TUiErrorHandler handler) { State().onError = std::move(handler); }

void SetUiErrorHandler(std::nullptr_t) { State().onError = nullptr; }

void SetUiErrorHandler(std::function<void(std::exception_ptr)> handler)
{
    if (!handler) {
        State().onError = nullptr;
        return;
    }
    State().onError = [handler = std::move(handler)](std::exception_ptr error, const QString &) { handler(error); };
}

QString UiActionText(const QObject *source)
{
    if (!source)
        return QString();
    QString text;
    if (const auto *action = qobject_cast<const QAction *>(source))
        text = action->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(source))
        text = button->text().isEmpty() ? button->toolTip() : button->text();
    else if (const auto *widget = qobject_cast<const QWidget *>(source))
        text = widget->toolTip();
    // "&&" is a shown ampersand, a single "&" marks the accelerator.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text.trimmed();
}

bool MoveFocusChecked(QWidget *control)
{
    if (!control)
        return false;
    VetoState &s = State();
    // The focus moves within the active window only, and only there do the exit checks run: a control in a
    // window the user left (a dialog closed over it, a window of its own in front) takes its window to the
    // front first, unless a modal window is in the way.
    QWidget *window = control->window();
    QWidget *modal = QApplication::activeModalWidget();
    if (window && window->isVisible() && !window->isActiveWindow() && (!modal || modal == window))
        QApplication::setActiveWindow(window);
    ++s.codeMoves;
    control->setFocus(Qt::OtherFocusReason);
    --s.codeMoves;
    if (s.codeMoves == 0 && s.pending) {
        std::exception_ptr e = s.pending;
        s.pending = nullptr;
        std::rethrow_exception(e);
    }
    return control->hasFocus();
}

void SetFocusUnchecked(QWidget *control)
{
    if (!control)
        return;
    VetoState &s = State();
    const bool was = s.running;
    s.running = true;
    control->setFocus(Qt::OtherFocusReason);
    s.running = was;
}
