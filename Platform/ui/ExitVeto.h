#pragma once

#include <exception>
#include <functional>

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
// it. By default it is logged as a warning; EAbort stays silent.
void SetUiErrorHandler(std::function<void(std::exception_ptr)> handler);
void ReportUiError(std::exception_ptr error);

// Moves the focus to the control through the exit check of the control that has it; an exception the
// check raised is passed on to the caller. True when the control has the focus afterwards.
bool MoveFocusChecked(QWidget *control);
// Moves the focus without running any exit check (putting the focus back where it was).
void SetFocusUnchecked(QWidget *control);
