// The reply interpreter's frame and the message types the session layer needs so far: the four boxes,
// the silent result, the repeat of an information box, the log-in after a lost session, and the default
// error text for every other type.
#include "Client/session/TksDM.h"

#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kNewRequest.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QWidget>

namespace {

// A server text in the user's language.
QString LocalizeServerText(const QString &text)
{
    return LocalizeEncodedText(text, LocalizationSourceLanguage(), nullptr);
}

void Append(QString &allMessages, const QString &text)
{
    allMessages = allMessages.isEmpty() ? text : allMessages + QStringLiteral("\r\n") + text;
}

QString MessageOf(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

bool TksDM::kHandleError(QObject *, const QString &ErrorMessage, IXMLRequest &Request, bool HandleSilenty,
                         QString &AllMessages, bool &MustRepeat, const QString &, QLabel *)
{
    bool result = true;
    AutoRefreshForbidden = true;
    auto reset = qScopeGuard([this] { AutoRefreshForbidden = false; });
    MustRepeat = false;
    AllMessages.clear();
    _ClientLog(QStringLiteral("kHandleErrors: ") + ErrorMessage);

    if (!ErrorMessage.contains(QStringLiteral("§§"))) {
        const QString text = LocalizeServerText(ErrorMessage);
        Append(AllMessages, text);
        if (!HandleSilenty)
            ShowErrorBox(text);
        return true;
    }

    const IXMLBody body = Request.Body();
    const int requestSendType = body.ChildValueAsInteger("RequestSendType", 1);
    const IXMLReconcileMessagesList messages = body.ReconcileMessages();
    // The count is read on every pass: messages that a type appends are walked too.
    for (int index = 0; index < messages.Count(); ++index) {
        const IXMLReconcileMessages message = messages[index];
        if (message.ChildValueAsBoolean("Handled", false))
            continue;
        const int msgType = message.ChildValueAsInteger("MsgType", 0);
        const int errLevel = message.ChildValueAsInteger("ErrLevel", 0);
        _ClientLog(QStringLiteral("kHandleErrors: MsgType = ") + QString::number(msgType));
        auto mark = [&] { message.Set_Handled(!HandleSilenty); };
        auto failureCheck = [&] {
            if (errLevel == 1)
                result = false;
        };
        auto clearCaption = [&] {
            if (requestSendType != 2 && message.ChildValueAsBoolean("Handled", false))
                message.Set_MsgCaption(QString());
        };
        switch (msgType) {
        case 1:
        case 2:
        case 3:
        case 4: {
            const QString text = LocalizeServerText(message.ChildValue("MsgCaption"));
            Append(AllMessages, text);
            if (!HandleSilenty) {
                switch (msgType) {
                case 1: ShowErrorBox(text); break;
                case 2: ShowInfoBox(text); break;
                case 3: ShowWarningBox(text); break;
                default: ShowAlertBox(text); break;
                }
            }
            mark();
            failureCheck();
            if (msgType == 2 && errLevel == 2)
                MustRepeat = true;
            clearCaption();
            break;
        }
        case 7:
        case 49:
            mark();
            failureCheck();
            break;
        case 14: {
            // The server lost the session: log in again and send the same request with the new id.
            if (CallNewSrv)
                SQLDatabaseName.clear();
            if (RepeatLogin(&Request)) {
                message.Set_AnswerCode(QStringLiteral("1"));
                message.Set_Handled(true);
                MustRepeat = true;
            } else {
                message.Set_AnswerCode(QStringLiteral("0"));
                message.Set_Handled(true);
                if (errLevel == 1) {
                    if (QCoreApplication::instance())
                        QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
                    return false;
                }
            }
            break;
        }
        case 62:
            // The open login form asks for this user's password; the log-in itself has failed.
            if (LoginFormAskPassword)
                LoginFormAskPassword(message.ChildValue("MsgCaption"));
            mark();
            result = false;
            break;
        default: {
            // Type 0 and every type this client does not act on yet: an error text.
            const QString text = LocalizeServerText(message.ChildValue("MsgCaption"));
            Append(AllMessages, text);
            if (!HandleSilenty)
                ShowErrorBox(text);
            mark();
            failureCheck();
            break;
        }
        }
    }
    if (MustRepeat)
        body.Set_ReconcileLevel(body.ChildValueAsInteger("ReconcileLevel", 0) + 1);
    return result;
}

QString TksDM::kGetAllHandleErrors(const QString &ErrorMessage, IXMLRequest &Request)
{
    if (!ErrorMessage.contains(QStringLiteral("§§")))
        return ErrorMessage;
    QString result;
    const IXMLReconcileMessagesList messages = Request.Body().ReconcileMessages();
    const int count = messages.Count();
    for (int index = 0; index < count; ++index) {
        const IXMLReconcileMessages message = messages[index];
        if (message.ChildValueAsBoolean("Handled", false))
            continue;
        Append(result, LocalizeServerText(message.ChildValue("MsgCaption")));
        message.Set_Handled(true);
    }
    return result;
}

void TksDM::kHandleReconcileError(QObject *Sender, TDataSet *, const std::exception &E, int, int &Action,
                                  TClientDataSet *, IXMLRequest &Request)
{
    QString allMessages;
    bool mustRepeat = false;
    kHandleError(Sender, MessageOf(E), Request, false, allMessages, mustRepeat);
    // The failed update is not applied; the user has seen why.
    Action = raAbort;
}

void TksDM::WorkCDSAfterGetRecords(QObject *, Variant &OwnerData)
{
    WorkRequest = ReloadRequestFromXml(*WorkRequestDoc, WorkRequest, OwnerData);
    QString allMessages;
    bool mustRepeat = false;
    if (!kHandleError(DialogOwnerForm(), QStringLiteral("§§"), WorkRequest, false, allMessages, mustRepeat))
        throw Exception(QStringLiteral("§ABORT"));
    if (mustRepeat)
        throw Exception(QStringLiteral("§REPEAT"));
}
