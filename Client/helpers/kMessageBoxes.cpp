/*
 * Shows the client's message boxes and questions through the dialog service and sets the screen
 * cursor. Most functions only choose caption, text and flags and pass them to ShowBox, which
 * builds the request; ConfirmOkCancel builds its own, because its caller may give a finished
 * caption. Both take the owner from ActiveFormUnlessWaiting by way of DialogOwnerHandle.
 */
#include "Client/helpers/kMessageBoxes.h"

#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kTextEscapes.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/Screen.h"

#include <QWidget>

namespace {

QWidget *ActiveFormUnlessWaiting()
{
    QWidget *active = ScreenActiveForm();
    // The wait window goes away by itself; a box owned by it would go with it.
    if (!active || active->inherits("TWaitMessage"))
        return nullptr;
    return active;
}

int ShowBox(int captionId, const QString &defaultCaption, const QString &text, unsigned flags)
{
    // The cursor stays at the default afterwards: a caller that goes on with long work must set
    // the hourglass again.
    SetDefaultCursor();
    TMessageBoxRequest r;
    r.Caption = LocalizeText(captionId, defaultCaption);
    r.Text = text;
    r.Flags = flags;
    r.Owner = DialogOwnerHandle();
    return Dialogs().MessageBox(r);
}

// The default question is about deleting a record, so ConfirmOkCancel asks it too when its text is
// empty. ConfirmYesNo and AskYesNoCancel show their text as given.
QString QuestionText(const QString &text)
{
    return text.isEmpty() ? LocalizeText(237, QStringLiteral("Res brišete ta zapis?")) : text;
}

} // namespace

void ShowErrorBox(const QString &text) { ShowBox(441, QStringLiteral("Napaka"), text, MB_ICONERROR); }

bool CheckServerAnswerError(const QString &answer)
{
    if (!answer.contains(QLatin1String("<Error>")))
        return true;
    ShowErrorBox(answer);
    return false;
}
void ShowWarningBox(const QString &text) { ShowBox(443, QStringLiteral("Pozor"), text, MB_ICONWARNING); }
void ShowInfoBox(const QString &text) { ShowBox(442, QStringLiteral("Obvestilo"), text, MB_ICONINFORMATION); }
// Shares caption id 443 with ShowWarningBox; only the default caption differs.
void ShowAlertBox(const QString &text) { ShowBox(443, QStringLiteral("Opozorilo"), text, MB_ICONWARNING); }

void ShowServerMessage(const QString &text)
{
    SetDefaultCursor();
    QString shown = text;
    QString tag;
    TakeMessageTypeTag(shown, tag);
    // Every number but 2, 3 and 4 ends in the error box, so an unknown type is shown as an error.
    switch (MessageTypeTag(tag, 1)) {
    case 2: ShowInfoBox(shown); break;
    case 3: ShowWarningBox(shown); break;
    case 4: ShowAlertBox(shown); break;
    default: ShowErrorBox(shown); break;
    }
}

int ConfirmDelete(const QString &text)
{
    const QString question = QuestionText(text);
    return ShowBox(444, QStringLiteral("Potrditev"), question, MB_ICONQUESTION | MB_YESNO | MB_DEFBUTTON2);
}

int ConfirmDeleteDefaultYes(const QString &text)
{
    const QString question = QuestionText(text);
    // Without a default-button flag the first button, Yes, is preselected.
    return ShowBox(444, QStringLiteral("Potrditev"), question, MB_ICONQUESTION | MB_YESNO);
}

bool ConfirmYesNo(const QString &text, int kind)
{
    const unsigned flags = MB_ICONQUESTION | MB_YESNO | (kind == 2 ? MB_DEFBUTTON2 : MB_DEFBUTTON1);
    return ShowBox(444, QStringLiteral("Potrditev"), text, flags) == IDYES;
}

bool ConfirmOkCancel(const QString &caption, const QString &text)
{
    const QString question = QuestionText(text);
    SetDefaultCursor();
    TMessageBoxRequest r;
    r.Caption = caption.isEmpty() ? LocalizeText(444, QStringLiteral("Potrditev")) : caption;
    r.Text = question;
    r.Flags = MB_ICONQUESTION | MB_OKCANCEL;
    r.Owner = DialogOwnerHandle();
    return Dialogs().MessageBox(r) == IDOK;
}

int AskYesNoCancel(const QString &text)
{
    return ShowBox(444, QStringLiteral("Potrditev"), text, MB_ICONQUESTION | MB_YESNOCANCEL);
}

void SetAppStartCursor() { SetScreenCursor(crAppStart); }
void SetHourglassCursor() { SetScreenCursor(crHourGlass); }
void SetDefaultCursor() { SetScreenCursor(crDefault); }

QWidget *DialogOwnerHandle() { return ActiveFormUnlessWaiting(); }

// Differs from DialogOwnerHandle only in the fallback: the main form takes the place of nullptr.
QWidget *DialogOwnerForm()
{
    QWidget *active = ActiveFormUnlessWaiting();
    return active ? active : ApplicationMainForm();
}
