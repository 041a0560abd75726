#pragma once

#include <QString>

class QWidget;

// The client's standard message boxes and questions. Each resets the screen cursor, takes its caption
// from the localisation (on every call, so a change of language shows at once) and is owned by
// DialogOwnerHandle. They go through the dialog service, so tests script the answers.

void ShowErrorBox(const QString &text);   // 441 "Napaka"
void ShowWarningBox(const QString &text); // 443 "Pozor"
void ShowInfoBox(const QString &text);    // 442 "Obvestilo"
void ShowAlertBox(const QString &text);   // 443 "Opozorilo"
// A server text whose message-type tag chooses the box; the tag is not shown.
void ShowServerMessage(const QString &text);
// False, after the error box with the whole answer, when a newer server's answer holds "<Error>".
bool CheckServerAnswerError(const QString &answer);

// Yes/No with No preselected; an empty text asks the default question (237). IDYES or IDNO.
int ConfirmDelete(const QString &text);
int ConfirmDeleteDefaultYes(const QString &text);
// Kind 2 preselects No, every other kind Yes.
bool ConfirmYesNo(const QString &text, int kind);
// An empty caption gives the standard one.
bool ConfirmOkCancel(const QString &caption, const QString &text);
// IDYES, IDNO or IDCANCEL.
int AskYesNoCancel(const QString &text);

void SetAppStartCursor();
void SetHourglassCursor();
void SetDefaultCursor();

// The window that owns a box: the active form, unless there is none or it is the wait window; then
// nullptr, which stands for the application window.
QWidget *DialogOwnerHandle();
// The form that owns a modal wizard or dialog: the active form under the same rule, else the main form.
QWidget *DialogOwnerForm();
