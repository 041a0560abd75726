#include "Platform/ui/ExitVeto.h"

#include "Platform/rtl/Exception.h"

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
    std::function<void(std::exception_ptr)> onError;
};

VetoState &State()
{
    static VetoState s;
    return s;
}

} // namespace

void ReportUiError(std::exception_ptr error)
{
    VetoState &s = State();
    if (s.onError) {
        s.onError(error);
        return;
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

void SetUiErrorHandler(std::function<void(std::exception_ptr)> handler) { State().onError = std::move(handler); }

bool MoveFocusChecked(QWidget *control)
{
    if (!control)
        return false;
    VetoState &s = State();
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
