// The session's request pipeline: null and work requests, data portions, the exchange with the server
// and its repeats, the wait messages and the re-login.
#include "Client/session/TksDM.h"

#include "Client/helpers/TWaitMessage.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kNewRequest.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/transport/kWebConnection.h"
#include "Client/transport/RequestTypes.h"
#include "Client/transport/TCustomRemoteServer.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/kAppExceptionHandler.h"
#include "Client/transport/kLogMasking.h"
#include "Client/transport/wire/kDataBlockInterpreter.h"
#include "Client/transport/wire/kPayload.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLParser.h"

#include <QCoreApplication>
#include <QWidget>

namespace {

// Compared in ExecServerRequest, where the newer server's log-off step runs only once the exchange
// for the log-out request has returned.
constexpr int REQUEST_TYPE_LOGOUT = 104;

// One cap for the reply's whole road: the decoder inflates no more than the XML reader would then read.
static_assert(kMaxInflatedSize <= TXMLParseLimits{}.MaxBytes, "a reply text the reader refuses is never inflated");

// These texts are functions rather than constants, so LocalizeText runs when a message is shown
// and not while the program is loading.
QString Text637() { return LocalizeText(637, QStringLiteral("Program deluje brez povezave. Ta možnost trenutno ni mogoča.")); }
QString Text638() { return LocalizeText(638, QStringLiteral("Dekriptiranje odgovora strežnika ni uspelo.")); }
QString Text639() { return LocalizeText(639, QStringLiteral("Odgovor strežnika:")); }
QString Text640() { return LocalizeText(640, QStringLiteral("Pri branju odgovora strežnika je prišlo do napake:")); }
QString Text641()
{
    return LocalizeText(641, QStringLiteral("Dekriptiranje ni uspelo - podatki serverja niso kriptirani."));
}

// The body's request type as the pipeline reads it: a missing or malformed value is no type.
int RequestTypeOf(const IXMLRequest &request) { return request.Body().ChildValueAsInteger("kuaRequestTypeId", -1); }

} // namespace

// Fills the caller's document with the session's values as they are at this moment. A session id
// that changes later is not seen by the finished request; DoServerRequest and RepeatLogin write
// the current one into the body.
IXMLRequest TksDM::GetNullRequest(TXMLDocument &RequestDoc)
{
    // The password is not part of a null request: the log-in and re-login requests put it in themselves.
    return FillNewRequest(RequestDoc, SQLServerName, SQLDatabaseName, UserName, QString(), Domain, Language,
                          kuaSessionId, DebugMode ? 1 : 0, ComputerName, ClientVersion);
}

// Prepares an existing request for its next use. Besides the three values it resets the reconcile
// level and drops the messages of the previous exchange, so that they are not sent along or taken
// for new ones.
void TksDM::SetToRequest(const IXMLRequest &Request, int kuaRequestTypeId, int Master_ksViewId,
                         int MasterViewPosition)
{
    const IXMLBody body = Request.Body();
    body.Set_kuaRequestTypeId(kuaRequestTypeId);
    body.Set_Master_ksViewId(Master_ksViewId);
    body.Set_MasterViewPosition(MasterViewPosition);
    // AddReconcileMessage numbers a message one above this level, so a message added to a freshly
    // prepared request gets level 1.
    body.Set_ReconcileLevel(0);
    body.ReconcileMessages().Clear();
}

// Valid only after the log-in has created WorkRequest; an earlier call throws instead of writing
// into a null document.
void TksDM::SetToWorkRequest(int kuaRequestTypeId, int Master_ksViewId, int MasterViewPosition)
{
    if (WorkRequest.IsNull())
        throw Exception(QStringLiteral("The work request does not exist before the log-in."));
    SetToRequest(WorkRequest, kuaRequestTypeId, Master_ksViewId, MasterViewPosition);
}

// Takes the first '@'-separated portion off the front of WholeXMLData and returns it decoded; the
// caller's text is the reading position. "QUJD@REVG" gives the block QUJD and leaves REVG, the
// next call takes REVG and leaves an empty text, and the one after returns Null. Null also stands
// for an empty portion, so the end is told by the empty text and not by Null alone.
Variant TksDM::GetNextPortionOfData(QString &WholeXMLData, bool Base64DecodeOnly)
{
    _ClientLog(QStringLiteral(".GetNextPortionOfData"));
    if (WholeXMLData.isEmpty())
        return Variant::Null();
    const qsizetype at = WholeXMLData.indexOf(QLatin1Char('@'));
    // A separator in front means an empty portion. Only that one character is removed, so the
    // portions behind it keep their places: "A@@B" yields A, then Null, then B.
    if (at == 0) {
        WholeXMLData.remove(0, 1);
        return Variant::Null();
    }
    QString block;
    if (at < 0) {
        _ClientLog(QStringLiteral(".Result := Base64Decode(WholeXMLData)"));
        block = WholeXMLData;
        WholeXMLData.clear();
    } else {
        _ClientLog(QStringLiteral(".Result := Base64Decode(Copy(WholeXMLData, 1, Idx - 1))"));
        block = WholeXMLData.left(at);
        // The separator goes together with the block. Left in place, it would stand first at the
        // next call and be reported as an empty portion.
        WholeXMLData.remove(0, at + 1);
    }
    // The text is already shortened: a block that fails to decode is not offered again.
    const QString ansi = QString::fromLatin1(block.toLatin1());
    // With Base64DecodeOnly the caller gets the bytes as they were packed; otherwise they are
    // inflated as well.
    if (Base64DecodeOnly)
        return Base64ToByteArray(ansi);
    return Variant(DecompressBytes(Base64DecodeSkipping(ansi.toLatin1())));
}

// Sends the request, hands the reply to kHandleError and sends again while the server asks for it.
// Request is both input and output: after an exchange that could be read it holds the reply. The
// result is true only when the last exchange and its error handling both succeeded. Exceptions
// from the transport pass through to the caller, with the wait message cleared.
bool TksDM::DoServerRequest(IXMLRequest &Request, const QString &MessageWhileWaiting, QObject *Sender,
                            QLabel *MessageLabel, bool HandleErrorsSilenty, bool DoNotClearReconcileMessages)
{
    // Reset ahead of the early exits, so a zero after the call tells that ExecServerRequest was
    // never reached.
    LastRequestExchanges = 0;
    if (CallNewSrv)
        SessionNetClient();
    if (CallNewSrv && ClearMainMessageLabel)
        ClearMainMessageLabel();
    bool result = false;
    if (!Sender)
        Sender = DialogOwnerForm();

    // Read before the loop, because afterwards Request holds the reply and its type need not be
    // the one that was asked for.
    const int requestType = RequestTypeOf(Request);
    // Without a session only the log-in goes out; nothing else is sent, logged or shown.
    if (requestType != REQUEST_TYPE_LOGIN && kuaSessionId == -1)
        return false;
    // The session's requests go one at a time: one asked while another waits (a timer, a queued call) is
    // refused before it touches anything, never sent in between.
    if (TkWebConnection::ExchangeWaiting())
        TkWebConnection::RefuseWhileWaiting();
    if (WebConnection)
        WebConnection->WaitText = MessageWhileWaiting;

    _ClientLog(QStringLiteral("Server request ") + QString::number(requestType));
    {
        const IXMLBody body = Request.Body();
        // The session's current values replace whatever the request held, so one built before a
        // re-login still goes out under the present session. This is done once: a repeat sends the
        // values that came back in the reply.
        body.Set_kuaSessionId(kuaSessionId);
        body.Set_ClientMode(ClientMode);
        body.Set_TrackChanges_ksCollectionId(TrackChanges_ksCollectionId);
        body.Set_TrackChanges_ksProgramModuleId(TrackChanges_ksProgramModuleId);
        if (!DoNotClearReconcileMessages)
            body.ReconcileMessages().Clear();
    }
    // Copied now because ExecServerRequest replaces Request with the reply; the end of the loop
    // puts them back when a repeat needs them.
    const QString savedClientData = Request.Body().ChildValue("ClientData");
    const QString savedServerData = Request.Body().ChildValue("ServerData");

    // Runs on every way out, exceptions included. Unlike the guard inside the loop it also runs
    // when the waiting text is empty, and it comes after the error handling, which is given the
    // same text and label.
    auto clearWait = ScopeGuard([&] { ClearWaitMessage(MessageLabel); });
    int repeats = 0;
    for (;;) {
        if (!MessageWhileWaiting.isEmpty())
            ShowWaitMessage(MessageWhileWaiting, MessageLabel, 2000);
        bool exchanged;
        {
            // The inner scope ends before kHandleError is called, so the wait message is gone by
            // the time the error handling may open a dialog.
            auto clearAfterExchange = ScopeGuard([&] {
                if (!MessageWhileWaiting.isEmpty())
                    ClearWaitMessage(MessageLabel);
            });
            // Counted before the call, so an exchange that ends in an exception is counted too.
            ++LastRequestExchanges;
            exchanged = ExecServerRequest(Request);
        }
        // The newer server may answer with another session id, which is then used for the requests
        // that follow. A reply without a readable id falls back to the current one and changes
        // nothing. While the id is still -1 nothing is taken over here.
        if (CallNewSrv && kuaSessionId != -1) {
            const int replySession = Request.Body().ChildValueAsInteger("kuaSessionId", kuaSessionId);
            if (replySession != kuaSessionId)
                kuaSessionId = replySession;
        }
        _ClientLog(QStringLiteral("kHandleError"));
        QString allMessages;
        bool mustRepeat = false;
        // Called also after a failed exchange, because ExecServerRequest may have left a reconcile
        // message in the request that still has to be handled.
        const bool handled = kHandleError(Sender, QStringLiteral("§§"), Request, HandleErrorsSilenty, allMessages,
                                          mustRepeat, MessageWhileWaiting, MessageLabel);
        result = exchanged && handled;
        _ClientLog(result ? QStringLiteral("Errors handled ok") : QStringLiteral("Errors handled not ok!!!"));
        // A failed exchange or a failed handling ends the loop even if a repeat was asked for.
        if (!result || !mustRepeat)
            break;
        _ClientLog(QStringLiteral("MustRepeat"));
        // The first exchange is not a repeat, so the server is asked at most kMaxRequestRepeats +
        // 1 times. With a limit of 3, the fourth reply that asks for a repeat raises the counter
        // to 4 and stops the loop.
        if (++repeats > kMaxRequestRepeats) {
            // A server that never stops asking would hold the program here for ever.
            AddReconcileMessage(Request, 1, 1, QString(),
                                LocalizeText(-1, QStringLiteral("Strežnik je zahtevo ponovno zahteval več kot "
                                                                "%s1%-krat, zato je bila prekinjena."),
                                             {QString::number(kMaxRequestRepeats)}));
            // The message just added goes through the same handler as the server's own; a wish to
            // repeat is dropped here, since the loop ends in any case.
            bool ignored = false;
            kHandleError(Sender, QStringLiteral("§§"), Request, HandleErrorsSilenty, allMessages, ignored,
                         MessageWhileWaiting, MessageLabel);
            _ClientLog(QStringLiteral("Too many repeats"), false, true);
            result = false;
            break;
        }
        // The reply goes out again; payloads it emptied get back what the caller sent.
        const IXMLBody body = Request.Body();
        // Only an empty payload is filled in; one that the server did return goes back as it came.
        if (!savedClientData.isEmpty() && body.ChildValue("ClientData").isEmpty())
            body.Set_ClientData(savedClientData);
        if (!savedServerData.isEmpty() && body.ChildValue("ServerData").isEmpty())
            body.Set_ServerData(savedServerData);
    }

    const IXMLBody reply = Request.Body();
    // A reply without these values resets them to -1, and the next request carries that -1. If the
    // first exchange failed before a reply was parsed, Request still holds the values written
    // above and they read back unchanged.
    TrackChanges_ksCollectionId = reply.ChildValueAsInteger("TrackChanges_ksCollectionId", -1);
    TrackChanges_ksProgramModuleId = reply.ChildValueAsInteger("TrackChanges_ksProgramModuleId", -1);
    const int debugMode = reply.ChildValueAsInteger("DebugMode", 0);
    // A reply without DebugMode counts as 0 and switches the mode off, while any other number,
    // such as 2, leaves the mode, the net client and the button as they were.
    if (debugMode == 0 || debugMode == 1) {
        DebugMode = debugMode == 1;
        if (NetClient)
            NetClient->SetDebugMode(DebugMode, false);
        if (SetDebugModeButton)
            SetDebugModeButton(DebugMode);
    }
    _ClientLog(QStringLiteral("Finished server request"));
    return result;
}

// Makes one exchange over the newer server's client or the chosen connection, then decodes and
// parses the reply into Request. Problems with the reply are shown or recorded and give false; a
// missing connection or a failed call throws. False does not mean that Request is untouched: an
// unencrypted reply is already loaded when it is refused.
bool TksDM::ExecServerRequest(IXMLRequest &Request)
{
    _ClientLog(QStringLiteral("ExecServerRequest"));
    // Type and caption are kept in locals because they are needed after Request has been replaced
    // by the reply.
    const int requestType = RequestTypeOf(Request);
    const QString caption = RequestTypeCaption(requestType).toUpper();
    _ClientTimeLog(QStringLiteral("ZAČETEK ") + caption, 1);

    const IXMLHeader header = Request.Header();
    // The request may be a reply sent back for a repeat, so certificate values from the earlier
    // round are emptied first. The two signing values are filled again only under DoSign.
    header.Set_Certificate(QString());
    header.Set_CertificateFingerPrint(QString());
    header.Set_SignCertificate(QString());
    header.Set_SignCertificateFingerPrint(QString());
    if (DoSign) {
        _ClientLog(QStringLiteral("DoSign"));
        header.Set_SignCertificate(SelectedCertificateSubject);
        header.Set_SignCertificateFingerPrint(SelectedCertificateThumbprint);
    }
    if (OffLine) {
        ShowAlertBox(Text637());
        return false;
    }

    Variant reply;
    if (CallNewSrv) {
        _ClientLog(QStringLiteral("ExecHttpServerRequest"));
        // A log-in without a database name first runs the newer server's own log-in step.
        // ExecHttpServerRequest empties the name after an expired session, so the log-in that
        // follows comes this way again.
        if (requestType == REQUEST_TYPE_LOGIN && SQLDatabaseName.isEmpty()) {
            if (!NewServerLoginStep)
                throw Exception(QStringLiteral("The newer server's log-in is not available in this program."));
            if (!NewServerLoginStep())
                return false;
            const IXMLBody body = Request.Body();
            // The body was filled before the step ran, so the session, database, server and module
            // are written again from the fields as they stand after it.
            body.Set_kuaSessionId(kuaSessionId);
            body.Set_SQLDatabaseName(SQLDatabaseName);
            body.Set_SQLServerName(SQLServerName);
            body.Set_ksProgramModuleId(ProjectKind(ProjectName, SQLDatabaseName));
        }
        QString signature;
        reply = ExecHttpServerRequest(Request, QString(), false, signature);
        if (requestType == REQUEST_TYPE_LOGOUT && NewServerLogoffStep)
            NewServerLogoffStep();
        _ClientLog(QStringLiteral("ExecHttpServerRequest completed"));
    } else {
        if (!ActiveConnection)
            throw Exception(QStringLiteral("No connection to the application server has been chosen."));
        _ClientLog(QStringLiteral("ActiveConnection.Open"));
        // The local pointer makes the guard close the same connection that was opened, even if
        // ActiveConnection changes during the call. The guard stands before Open, so Close also
        // runs when Open throws.
        TCustomRemoteServer *connection = ActiveConnection;
        auto close = ScopeGuard([connection] { connection->Close(); });
        connection->Open();
        // The document goes out as its own UTF-8: a large file's Base64 is not copied into a text and back.
        const Variant request = EncodePayloadUtf8(Request.XMLBytes(), false, false, true, nullptr, 5);
        const Variant server = connection->AppServer();
        // The server hands its answer back through the by-reference argument, which fills reply.
        DispatchCall(*server.ToDispatch(), QStringLiteral("ServerRequest"), {request, Variant::Ref(reply)});
    }

    // The reply stays UTF-8 from the payload to the parser: a data packet's Base64 can be hundreds of
    // megabytes, and the parsed document is what the readers use.
    QByteArray utf8;
    // Kept outside the try block, as the text is: the catch block shows an excerpt of the text,
    // and the code is checked again after parsing.
    int code = DECODE_OK;
    try {
        _ClientLog(QStringLiteral("DecodeRequest"));
        bool compressed = false, encrypted = false;
        quint8 kind = 0;
        code = DecodePayloadUtf8(reply, utf8, 0, nullptr, compressed, encrypted, kind);
        _ClientLog(QStringLiteral("Msg = ") + QString::number(code));
        // An unencrypted reply is let through at this point and refused only after parsing, so
        // that the message about it can be added to the loaded document.
        if (code != DECODE_OK && code != DECODE_ERR_DATA_NOT_CRYPTED) {
            ShowAlertBox(Text638());
            return false;
        }
        _ClientLog(QStringLiteral("ReloadXMLRequest"));
        // A plain byte search before parsing: a reply without this exact tag, for instance an HTML
        // error page, is shown as an excerpt instead of a parser error.
        if (!QByteArrayView(utf8).contains("<Request>")) {
            const QString shown = ReplyExcerptUtf8(utf8);
            _ClientLog(QStringLiteral("The server's reply is no request document:\r\n\"") + shown + QLatin1Char('"'),
                       false, true);
            ShowErrorBox(Text639() + QLatin1Char(' ') + shown);
            return false;
        }
        Request = ReloadRequestFromUtf8(Request, utf8);
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        const QString shown = ReplyExcerptUtf8(utf8);
        _ClientLog(QStringLiteral("Error occurred while reading server response:\r\n\"") + message +
                           QStringLiteral("\".\r\n\r\nServer response:\r\n\"") + shown + QLatin1Char('"'),
                   false, true, CurrentStackTrace());
        ShowAlertBox(Text640() + QStringLiteral("\r\n\"") + message + QStringLiteral("\".\r\n\r\n") + Text639() +
                     QStringLiteral("\r\n\"") + shown + QLatin1Char('"'));
        return false;
    }

    _ClientLog(QStringLiteral("Msg = DECODE_ERR_DATA_NOT_CRYPTED"));
    // Only the certificate installation may be answered without encryption. For other types the
    // message goes into the reply, where kHandleError finds it, and false keeps DoServerRequest
    // from repeating.
    if (code == DECODE_ERR_DATA_NOT_CRYPTED && requestType != kuaRequestType_INSTALLAPPCERT) {
        AddReconcileMessage(Request, 4, 1, QString(), Text641());
        return false;
    }
    _ClientLog(QStringLiteral("DoSign"));
    _ClientLog(QStringLiteral("Request.Body.kuaRequestTypeId <> REQUEST_TYPE_LOGIN) and"));
    _ClientLog(QStringLiteral("ClientTimeLog"));
    _ClientTimeLog(QStringLiteral("KONEC ") + caption, 2);
    _ClientLog(QStringLiteral("Finished ExecServerRequest"));
    return true;
}

// Sends the request, or fetches a file when FileName is given, and tries again after each
// successful re-login. The loop ends with a result, with an error other than an expired session,
// or when the re-login does not succeed.
Variant TksDM::ExecHttpServerRequest(IXMLRequest &Request, const QString &FileName, bool, QString &Signature)
{
    SessionNetClient();
    for (;;) {
        Variant result = Variant(QString());
        try {
            if (FileName.isEmpty()) {
                // Encoded anew on each pass, because RepeatLogin writes the new session id into
                // Request; bytes kept from the first pass would carry the old one.
                result = NetClient->ServerRequest(EncodePayloadUtf8(Request.XMLBytes(), false, false, true, nullptr, 5));
            } else {
                Signature.clear();
                result = NetClient->dvSrvGetFile(FileName, Signature);
            }
            return result;
        } catch (const std::exception &e) {
            const QString message = QString::fromUtf8(e.what());
            // The expired session is recognised from the exception's text, and both parts must be
            // there: "401 Unauthorized" leads to the re-login, while "error 401" alone is thrown
            // on to the caller.
            if (!message.contains(QLatin1String("401")) || !message.contains(QLatin1String("Unauthorized")))
                throw Exception(message);
            SQLDatabaseName.clear();
            if (RepeatLogin(&Request))
                continue;
            // The user gave up the log-in: the program ends, this exchange with an empty reply.
            if (QCoreApplication::instance())
                QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
            return Variant(QString());
        }
    }
}

// A status other than 200 is shown but does not decide the result: CheckServerAnswerError judges
// outData in either case. NewServerRequestStep, when set, takes the place of the net client.
bool TksDM::DoNewServerRequest(const QString &Action, const QString &inData, QString &outData)
{
    if (ClearMainMessageLabel)
        ClearMainMessageLabel();
    outData.clear();
    const int status = NewServerRequestStep ? NewServerRequestStep(Action, inData, outData)
                                            : SessionNetClient().NewServerRequest(Action, inData, outData);
    if (status != 200)
        ShowErrorBox(QStringLiteral("Server returned error ") + QString::number(status));
    return CheckServerAnswerError(outData);
}

// Returns true only when the form reports a log-in; a closing program or a missing form counts as
// a refusal. The order matters: the session id is read after the form has run, so that the waiting
// request gets the new one.
bool TksDM::RepeatLogin(IXMLRequest *CurrentRequest)
{
    if (QCoreApplication::closingDown() || !RepeatLoginForm)
        return false;
    if (!RepeatLoginForm())
        return false;
    if (CurrentRequest && !CurrentRequest->IsNull())
        CurrentRequest->Body().Set_kuaSessionId(kuaSessionId);
    if (NetClient)
        NetClient->LoginWasSuccessful();
    return true;
}

// The parameter hides the session's field of the same name, so the form gets the user named by the
// caller.
bool TksDM::UserChangePasswordWizard(const QString &UserName)
{
    return ChangePasswordForm ? ChangePasswordForm(UserName) : false;
}

void TksDM::ShowWaitMessage(const QString &wMessage, QLabel *MessageLabel, int)
{
    // A window shown before goes; a label stays shown, as it shows the text at once: hidden first, it would
    // be laid out and painted again for the same text.
    ClearWaitMessage(nullptr);
    TWaitMessage *window = OpenWaitMessage(wMessage, MessageLabel);
    WaitMessageObject = window;
    if (window) {
        // The window frees itself when closed; the pointer must not outlive it.
        connect(window, &QObject::destroyed, this, [this, window] {
            // An older window may be destroyed after a newer one was opened; the comparison keeps
            // its late signal from clearing the newer pointer.
            if (WaitMessageObject == window)
                WaitMessageObject = nullptr;
        });
    }
}

void TksDM::ClearWaitMessage(QLabel *MessageLabel)
{
    // A window shown before is closed also when this call names a label.
    TWaitMessage *window = qobject_cast<TWaitMessage *>(WaitMessageObject);
    // Emptied before the window is closed, so a call that arrives during the closing does not find
    // the same window and close it twice.
    WaitMessageObject = nullptr;
    if (window)
        CloseWaitMessage(window, nullptr);
    // A null label is left alone, which ShowWaitMessage relies on to close an old window without
    // hiding the label.
    if (MessageLabel)
        HideWaitLabel(MessageLabel);
}

// Appends a client-side message to the request, in the same list as the server's. The body's level
// is only read, never raised: at level 2, two messages added one after the other both get level 3.
void TksDM::AddReconcileMessage(const IXMLRequest &Request, int rmMsgType, int rmErrLevel, const QString &rmMsgCode,
                                const QString &rmMsgCaption)
{
    const IXMLBody body = Request.Body();
    const int level = body.ChildValueAsInteger("ReconcileLevel", 0);
    const IXMLReconcileMessages item = body.ReconcileMessages().Add();
    item.Set_MsgCode(rmMsgCode);
    item.Set_MsgType(rmMsgType);
    QString caption = rmMsgCaption;
    // Type 7 may stay without a caption; other types get the general text, so no empty error is
    // shown.
    if (rmMsgType != 7 && caption.isEmpty())
        caption = LocalizeText(484, QStringLiteral("<Neznana napaka> "));
    item.Set_MsgCaption(caption);
    item.Set_ErrLevel(rmErrLevel);
    item.Set_ReconcileLevel(level + 1);
    item.Set_Handled(false);
}

// The data set's fetch carries the whole work request as XML in OwnerData, or an empty text before
// the log-in has created it.
void TksDM::WorkCDSBeforeGetRecords(QObject *, Variant &OwnerData)
{
    OwnerData = WorkRequest.IsNull() ? Variant(QString()) : Variant(WorkRequest.XML());
}

void TksDM::WorkCDSReconcileError(TDataSet *DataSet, const std::exception &E, int UpdateKind, int &Action)
{
    kHandleReconcileError(DialogOwnerForm(), DataSet, E, UpdateKind, Action, WorkCDS.get(), WorkRequest);
}

// These four leave the data set as the caller passed it, in line with OffLineExecuteActivity,
// which runs nothing.
void TksDM::OffLineOpenClientDataSet(TClientDataSet *, int) {}
void TksDM::OffLinePostClientDataSet(TClientDataSet *, int) {}
void TksDM::OffLineCancelClientDataSet(TClientDataSet *, bool, int) {}
void TksDM::OffLineAppendClientDataSet(QObject *, TClientDataSet *, int, const QList<PCustomFilterInfo *> &) {}

bool TksDM::OffLineExecuteActivity(QObject *, const IXMLRequest &, TClientDataSet *, int, int, const QString &)
{
    // Nothing runs offline: the callers treat false as an activity that was not run.
    return false;
}
