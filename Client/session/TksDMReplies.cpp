// The reply interpreter: the walk over a reply's messages, the steps the types share, the default type,
// and its two companions. The types themselves live by group in TksDMRepliesBoxes.cpp and
// TksDMRepliesInputs.cpp; a type whose window or service is not in this program yet shows its text as
// the default type does and writes no answer.
#include "Client/session/TksDM.h"
#include "Client/session/TksDMReplySteps.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kNewRequest.h"
#include "Client/helpers/kTextEscapes.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/Screen.h"
#include "Platform/xml/XMLDocument.h"

#include <QCoreApplication>
#include <QWidget>

namespace {

QString MessageOf(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

// Types told by parts of the program that are not built yet: they show their text and answer nothing.
bool IsLaterType(int type)
{
    return (type >= 20 && type <= 32 && type != 21 && type != 26 && type != 27 && type != 31) || type == 34 ||
           (type >= 37 && type <= 42 && type != 40) || type == 44 || type == 47 || type == 48 || type == 50 ||
           (type >= 52 && type <= 59 && type != 56) || type == 63 || type == 65 || type == 66;
}

// Type 8 is asked as a drop-down input when its field kind has a lookup table and no key length.
int EffectiveType(TksDM &dm, const IXMLReconcileMessages &message, int type)
{
    if (type != 8)
        return type;
    TClientDataSet *sfk = dm.ksSfkCDS.get();
    const TXMLNode spec = message.FindChild("UserInputSpec");
    if (!sfk || !sfk->Active() || spec.IsNull())
        return type;
    bool isNumber = false;
    const int sfkId = spec.ChildValue("ksSfkId").trimmed().toInt(&isNumber);
    if (!isNumber || !kLocate(sfk, QStringLiteral("ksSfkId"), std::vector<Variant>{Variant(sfkId)}))
        return type;
    const TField *table = sfk->FindField(QStringLiteral("TableName"));
    const TField *keyLength = sfk->FindField(QStringLiteral("KeyLength"));
    if (!table || table->AsString().isEmpty())
        return type;
    bool ok = false;
    int length = keyLength ? keyLength->AsString().trimmed().toInt(&ok) : 0;
    if (!ok)
        length = 5;
    return length == 0 ? 15 : type;
}

// Type 0 and the types that show their text as an error.
void DefaultStep(TReplyWalk &walk)
{
    const QString text = walk.Localized(walk.Text("MsgCaption"));
    walk.Append(text);
    if (!walk.HandleSilenty)
        ShowErrorBox(text);
    walk.Mark();
    walk.FailureCheck();
}

TStepEnd RunStep(TReplyWalk &walk, int type)
{
    TStepEnd end = TStepEnd::Normal;
    if (RunBoxStep(walk, type, end) || RunInputStep(walk, type, end) || RunDocumentStep(walk, type, end) ||
        RunPdfStep(walk, type, end) || RunPrintingStep(walk, type, end) || RunFileStep(walk, type, end) ||
        RunLocalFileStep(walk, type, end) || RunGridStep(walk, type, end) || RunFormStep(walk, type, end))
        return end;
    if (type == 62) {
        // The open login form asks for this user's password; the log-in itself has failed.
        if (walk.DM.LoginFormAskPassword)
            walk.DM.LoginFormAskPassword(walk.Text("MsgCaption"));
        walk.Mark();
        walk.Result = false;
        return end;
    }
    if (IsLaterType(type))
        walk.DM._ClientLog(QStringLiteral("kHandleErrors: MsgType %1 not yet available").arg(type));
    DefaultStep(walk);
    return end;
}

} // namespace

// ---- shared steps ----------------------------------------------------------------------------------------

int TReplyWalk::ErrLevel() const { return Msg.ChildValueAsInteger("ErrLevel", 0); }
bool TReplyWalk::Handled() const { return Msg.ChildValueAsBoolean("Handled", false); }
QString TReplyWalk::Text(const char *name) const { return Msg.ChildValue(name); }
QString TReplyWalk::SpecText(const char *name) const { return Spec().ChildValue(name); }
int TReplyWalk::SpecInt(const char *name, int fallback) const { return Spec().ChildValueAsInteger(name, fallback); }
bool TReplyWalk::SpecBool(const char *name) const { return Spec().ChildValueAsBoolean(name, false); }

QString TReplyWalk::Localized(const QString &text) const { return DM.DoLocalizeFromEnc(text); }

QString TReplyWalk::DecodedLocalized(const QString &text) const
{
    return Localized(DecodeTextEscapes(text, true, false, false, false, false));
}

void TReplyWalk::Append(const QString &text)
{
    AllMessages = AllMessages.isEmpty() ? text : AllMessages + QStringLiteral("\r\n") + text;
}

void TReplyWalk::Mark() { Msg.Set_Handled(!HandleSilenty); }

void TReplyWalk::FailureCheck()
{
    if (ErrLevel() == 1)
        Result = false;
}

void TReplyWalk::ClearSentTexts(std::initializer_list<TSentText> texts)
{
    // A four-eyes request goes to a second person, who must read what the first one answered.
    if (RequestSendType == 2)
        return;
    for (const TSentText t : texts) {
        switch (t) {
        case TSentText::MsgCaption:
            if (Handled())
                Msg.Set_MsgCaption(QString());
            break;
        case TSentText::Title: Spec().Set_Title(QString()); break;
        case TSentText::SubTitle: Spec().Set_SubTitle(QString()); break;
        case TSentText::Value: Spec().Set_Value(QString()); break;
        }
    }
}

void TReplyWalk::Sign()
{
    const QString hash = Text("HashToSign");
    if (hash.isEmpty())
        return;
    if (!SigningAllowed(DM))
        return;
    QString signature;
    if (DM.SignHashStep)
        signature = DM.SignHashStep(DM.SelectedCertificateThumbprint, hash);
    else
        signature = DM.SessionNetClient().SignHash(DM.SelectedCertificateThumbprint, hash);
    Msg.Set_SignedHash(signature);
}

void TReplyWalk::Answer(const char *code) { Msg.Set_AnswerCode(QString::fromLatin1(code)); }

QString FindMessageValueByCode(const IXMLRequest &Request, const QString &Code)
{
    const IXMLReconcileMessagesList messages = Request.Body().ReconcileMessages();
    for (int i = 0; i < messages.Count(); ++i) {
        const IXMLReconcileMessages m = messages[i];
        if (m.ChildValue("MsgCode") == Code) {
            const TXMLNode spec = m.FindChild("UserInputSpec");
            return spec.IsNull() ? QString() : spec.ChildValue("Value");
        }
    }
    return QString();
}

int PenStyleFromName(const QString &Name)
{
    static const char *const names[] = {"Solid", "Dash",        "Dot",       "DashDot",  "DashDotDot",
                                        "Clear", "InsideFrame", "UserStyle", "Alternate"};
    for (int i = 0; i < int(std::size(names)); ++i)
        if (Name == QLatin1String(names[i]))
            return i;
    return 2;
}

// ---- the walk ----------------------------------------------------------------------------------------------

bool TksDM::SessionTransportIsVerifiedTls() const
{
    // Peer and host are always verified on HTTPS; the other transports carry no certificate check.
    QString url;
    if (CallNewSrv)
        url = ServerURL;
    else if (WebConnection && ActiveConnection == static_cast<TCustomRemoteServer *>(WebConnection.get()))
        url = WebConnection->URL();
    return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool TksDM::kHandleError(QObject *Sender, const QString &ErrorMessage, IXMLRequest &Request, bool HandleSilenty,
                         QString &AllMessages, bool &MustRepeat, const QString &MessageWhileWaiting,
                         QLabel *MessageLabel)
{
    const int cursorAtEntry = ScreenCursor();
    AutoRefreshForbidden = true;
    MustRepeat = false;
    AllMessages.clear();
    TReplyWalk walk(*this, Sender, Request, HandleSilenty, AllMessages, MustRepeat);
    walk.MessageWhileWaiting = MessageWhileWaiting;
    walk.MessageLabel = MessageLabel;
    // A step that raises leaves the cursor as the user had it and lets the grids refresh again.
    auto reset = ScopeGuard([this] { AutoRefreshForbidden = false; });
    auto cursorBack = ScopeGuard([cursorAtEntry] { SetScreenCursor(cursorAtEntry); });
    _ClientLog(QStringLiteral("kHandleErrors: ") + ErrorMessage);

    if (!ErrorMessage.contains(QStringLiteral("§§"))) {
        const QString text = DoLocalizeFromEnc(ErrorMessage);
        walk.Append(text);
        if (!HandleSilenty)
            ShowErrorBox(text);
        cursorBack.dismiss();
    } else {
        const IXMLBody body = Request.Body();
        const IXMLReconcileMessagesList messages = body.ReconcileMessages();
        int index = 0;
        bool stepBack = false;
        // The count is read on every pass: messages that a type appends are walked too.
        while (index < messages.Count()) {
            walk.Msg = messages[index];
            walk.MsgIndex = index;
            // A step back shows the earlier page again, handled or not.
            if (!stepBack && walk.Handled()) {
                ++index;
                continue;
            }
            stepBack = false;
            walk.FixedValue = walk.Msg.ChildValueAsBoolean("FixedValue", false);
            walk.RequestSendType = body.ChildValueAsInteger("RequestSendType", 1);
            const int msgType = walk.Msg.ChildValueAsInteger("MsgType", 0);
            _ClientLog(QStringLiteral("kHandleErrors: MsgType = ") + QString::number(msgType));
            switch (RunStep(walk, EffectiveType(*this, walk.Msg, msgType))) {
            case TStepEnd::Normal:
                walk.ProcessedMessages.append(QString::number(index));
                ++index;
                break;
            case TStepEnd::Skipped:
                ++index;
                break;
            case TStepEnd::Stopped:
                cursorBack.dismiss();
                return false;
            case TStepEnd::Ended:
                cursorBack.dismiss();
                return walk.Result;
            case TStepEnd::SteppedBack:
                index = walk.ProcessedMessages.takeLast().toInt();
                stepBack = true;
                break;
            }
        }
        // A repeat ends the call here, with the cursor put back: the main window is nudged after the last pass.
        if (MustRepeat) {
            body.Set_ReconcileLevel(body.ChildValueAsInteger("ReconcileLevel", 0) + 1);
            return walk.Result;
        }
        cursorBack.dismiss();
    }
    // The main window waits for a receive of its subject area.
    if (NudgeMainStartTimer)
        NudgeMainStartTimer();
    return walk.Result;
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
        const QString text = DoLocalizeFromEnc(message.ChildValue("MsgCaption"));
        result = result.isEmpty() ? text : result + QStringLiteral("\r\n") + text;
        message.Set_Handled(true);
    }
    return result;
}

void TksDM::kHandleReconcileError(QObject *Sender, TDataSet *, const std::exception &E, int UpdateKind, int &Action,
                                  TClientDataSet *ClientDataSet, IXMLRequest &Request)
{
    // A deleted record the server refused comes back; other changes stay as the user left them.
    Action = UpdateKind == ukDelete ? raCancel : raAbort;
    QString allMessages;
    bool mustRepeat = false;
    kHandleError(Sender, MessageOf(E), Request, false, allMessages, mustRepeat);
    if (mustRepeat) {
        Action = raCorrect;
        if (ApplyUpdatesStep && ClientDataSet)
            ApplyUpdatesStep(ClientDataSet, 0);
    }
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
