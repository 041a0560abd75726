#pragma once

#include <cstddef>
#include <exception>
#include <functional>

class QObject;
class QString;
class QWidget;

// A control's exit check: it runs when the focus leaves the control for another control of the same
// window (Tab, a press elsewhere, a focus change in code). A refusal (false) or an exception keeps the
// focus in the control. Widgets that have such a check derive from TExitCheck.
class TExitCheck
{
public:
    TExitCheck();
    virtual ~TExitCheck();
    virtual bool CanExit() = 0;
};

// Where an exception goes that a control's event raised with no code of ours to pass it to (an exit
// check on Tab or a press, a handler of a grid's key or click): the application's handler shows and logs
// it. By default it is logged as a warning; EAbort stays silent. The action is what the user asked for
// (a menu item's or a button's text), empty where the control names none.
using TUiErrorHandler = std::function<void(std::exception_ptr error, const QString &action)>;
void SetUiErrorHandler(TUiErrorHandler handler);
void SetUiErrorHandler(std::function<void(std::exception_ptr)> handler);
void SetUiErrorHandler(std::nullptr_t); // back to the warning
void ReportUiError(std::exception_ptr error);
void ReportUiError(std::exception_ptr error, const QString &action);
// The text a menu item, a button or another control shows the user as the name of what it does, without
// its accelerator marks; empty when it shows none.
QString UiActionText(const QObject *source);

// Moves the focus to the control through the exit check of the control that has it; an exception the
// check raised is passed on to the caller. True when the control has the focus afterwards.
bool MoveFocusChecked(QWidget *control);
// Moves the focus without running any exit check (putting the focus back where it was).
void SetFocusUnchecked(QWidget *control);
