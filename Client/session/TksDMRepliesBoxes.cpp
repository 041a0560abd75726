// Reply messages that talk through message boxes and session dialogs: the four boxes (1-4), the silent
// result (7, 49), the questions (5, 64, 6, 12), the change of password (13), the log-in after a lost
// session (14) and the signing of a hash (17).
#include "Client/session/TksDM.h"
#include "Client/session/TksDMReplySteps.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kTextEscapes.h"
#include "Platform/ui/DialogService.h"

#include <QCoreApplication>

namespace {

void BoxStep(TReplyWalk &w, int type)
{
    const QString text = w.Localized(w.Text("MsgCaption"));
    w.Append(text);
    if (!w.HandleSilenty) {
        switch (type) {
        case 1: ShowErrorBox(text); break;
        case 2: ShowInfoBox(text); break;
        case 3: ShowWarningBox(text); break;
        default: ShowAlertBox(text); break;
        }
    }
    w.Mark();
    w.FailureCheck();
    if (type == 2 && w.ErrLevel() == 2)
        w.Repeat();
    w.ClearSentTexts({TSentText::MsgCaption});
}

// Types 5 and 64: Yes repeats the request; No withdraws any repeat and, at ErrLevel 1, fails the call.
TStepEnd YesNoStep(TReplyWalk &w, int type)
{
    if (!w.Result)
        return TStepEnd::Skipped;
    const QString text = DecodeTextEscapes(w.Localized(w.Text("MsgCaption")), true, false, false, false, false);
    const int answer = type == 64 ? ConfirmDeleteDefaultYes(text) : ConfirmDelete(text);
    w.Answer(answer == IDYES ? "1" : "0");
    w.Mark();
    w.ClearSentTexts({TSentText::MsgCaption});
    if (w.Text("AnswerCode") == QLatin1String("1")) {
        w.Sign();
        w.Repeat();
        return TStepEnd::Normal;
    }
    w.NoRepeat();
    if (w.ErrLevel() == 1)
        return TStepEnd::Stopped;
    return TStepEnd::Normal;
}

// Types 6 and 35: they differ only in the question (35: default button Yes, an empty text stays empty).
TStepEnd ConfirmStep(TReplyWalk &w, bool defaultYes)
{
    if (!w.Result)
        return TStepEnd::Skipped;
    const QString question = w.Localized(w.Text("MsgCaption"));
    if (defaultYes ? ConfirmYesNo(question, 1) : ConfirmDelete(question) == IDYES) {
        w.Answer("1");
        w.Sign();
    } else {
        w.Answer("0");
    }
    w.Mark();
    w.Repeat();
    w.ClearSentTexts({TSentText::MsgCaption});
    return TStepEnd::Normal;
}

TStepEnd YesNoCancelStep(TReplyWalk &w)
{
    if (!w.Result)
        return TStepEnd::Skipped;
    const int answer = AskYesNoCancel(w.Localized(w.Text("MsgCaption")));
    if (answer == IDYES || answer == IDNO) {
        w.Answer(answer == IDYES ? "1" : "0");
        w.Repeat();
        w.Mark();
        w.ClearSentTexts({TSentText::MsgCaption});
        if (answer == IDYES)
            w.Sign();
        return TStepEnd::Normal;
    }
    w.Answer("2");
    w.NoRepeat();
    w.Mark();
    w.ClearSentTexts({TSentText::MsgCaption});
    return w.ErrLevel() == 1 ? TStepEnd::Stopped : TStepEnd::Normal;
}

TStepEnd ChangePasswordStep(TReplyWalk &w)
{
    const bool changed = w.DM.UserChangePasswordWizard(w.Request.Body().ChildValue("LoginUsername"));
    w.Answer(changed ? "1" : "0");
    w.Mark();
    w.FailureCheck();
    if (changed) {
        w.Repeat();
        return TStepEnd::Normal;
    }
    w.NoRepeat();
    return w.ErrLevel() == 1 ? TStepEnd::Stopped : TStepEnd::Normal;
}

TStepEnd LogInAgainStep(TReplyWalk &w)
{
    TksDM &dm = w.DM;
    if (dm.CallNewSrv)
        dm.SQLDatabaseName.clear();
    // The repeated request carries the new session id.
    if (dm.RepeatLogin(&w.Request)) {
        w.Answer("1");
        w.Msg.Set_Handled(true);
        w.Repeat();
        return TStepEnd::Normal;
    }
    w.Answer("0");
    w.Msg.Set_Handled(true);
    if (w.ErrLevel() != 1)
        return TStepEnd::Normal;
    // Without a session the program cannot go on.
    if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
    return TStepEnd::Stopped;
}

// The user's certificate signs only what the user agreed to sign: the question names the purpose.
void SignHashStep(TReplyWalk &w)
{
    w.Mark();
    w.Repeat();
    if (w.Text("HashToSign").isEmpty())
        return;
    QString purpose = w.Localized(w.Text("MsgCaption"));
    if (purpose.isEmpty())
        purpose = QStringLiteral("a value from the server");
    const QString question = w.DM.DoLocalize(-1, QStringLiteral("The server asks you to sign %s1%. Sign it?"),
                                             {purpose});
    if (ConfirmDelete(question) == IDYES) {
        w.Answer("1");
        w.Sign();
    } else {
        w.Answer("0");
    }
}

} // namespace

bool RunBoxStep(TReplyWalk &walk, int type, TStepEnd &end)
{
    end = TStepEnd::Normal;
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4:
        BoxStep(walk, type);
        return true;
    case 7:
    case 49:
        walk.Mark();
        walk.FailureCheck();
        return true;
    case 5:
    case 64:
        end = YesNoStep(walk, type);
        return true;
    case 6:
    case 35:
        end = ConfirmStep(walk, type == 35);
        return true;
    case 12:
        end = YesNoCancelStep(walk);
        return true;
    case 13:
        end = ChangePasswordStep(walk);
        return true;
    case 14:
        end = LogInAgainStep(walk);
        return true;
    case 17:
        SignHashStep(walk);
        return true;
    default:
        return false;
    }
}
