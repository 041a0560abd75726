#pragma once

#include <QString>

// The box of a failed user action: what failed (the action's text, when the control names one), the
// reason (the exception's text) and what the user can do, in the session's language. A reason whose
// message-type tag asks for a notice or a warning rather than an error is shown as it stands.
QString ActionFailureText(const QString &action, const QString &reason);

// Installs the handler every guarded control event reports to (Platform/ui/ExitVeto.h): the failure goes
// to the application's handler, which logs it and shows the box; before a data module exists it is
// shown directly and written to standard error. EAbort stays silent.
void InstallUiErrorHandler();
