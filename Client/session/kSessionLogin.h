#pragma once

#include "Client/helpers/Request.h"

#include <QString>

class QLabel;
class TXMLDocument;
class TksDM;

// The log-in request and its reply as far as they need no login form: the form, the --login-check
// command and the tests share them.

struct TLoginInput
{
    QString UserName;
    // Plain here; it travels and stays in the session only enciphered.
    QString Password;
    // The count of wrong passwords the server last reported.
    int NumWrongPwd = 0;
    bool Repeated = false;
    // The certificate choice of the form: 0 none, 1 the certificate alone, 2 certificate and password.
    int CertChoice = 0;
    // Whether the form shows the user-name field (it does not for a certificate log-in).
    bool UserNameShown = true;
    // The server asked for the password of a certificate log-in (message type 62).
    bool PasswordAsked = false;
};

// What a log-in reply carries beside the session's own values.
struct TLoginReplyValues
{
    // A redirect to the web application server: address, backup address, application id.
    QString RedirAddress, RedirAddress2, RedirApplication;
    QString SupportedLanguages;
    // "!DNU!" in SubDetail_DisplayWidths: the managed library's components are not updated.
    bool SkipComponentUpdate = false;
    QString ApplicationTitle;
    bool RedirectPending() const { return !RedirAddress.isEmpty() && !RedirApplication.isEmpty(); }
};

struct TLoginResult
{
    bool Ok = false;
    // The server's messages or the failure, when not Ok.
    QString ErrorText;
    int NumWrongPwd = 0;
    // The reply's request type (50 or 51: the server demands an application certificate).
    int ReplyRequestType = 0;
    // The call went through, but the server gave no session (type 101 and session -1).
    bool Abandoned = false;
    TLoginReplyValues Values;
};

// Points the session at a server: an "http://" or "https://" address of the gateway (the "httpsrvr.dll"
// path is added when missing) or "dll:" followed by the server library (a file name or path in the
// program folder, or that folder, where the library's usual name is taken).
void UseServerAddress(TksDM &dm, const QString &address);
// The usual file name of the server library of this system.
QString DefaultServerLibraryName();

// A null request of the session made into the log-in request (type 101).
void FillLoginRequest(TksDM &dm, const IXMLRequest &request, const TLoginInput &input);
// The session and the user's values from the reply of a successful log-in.
void TakeLoginReply(TksDM &dm, const IXMLRequest &reply, TLoginReplyValues *values = nullptr);
// What the log-in request shows while it waits.
QString LoginWaitText();
// The whole log-in through the session's pipeline. With silent set the server's messages are not shown
// but returned. Transport failures raise. The first log-in (not Repeated) ends with DoOnCreate unless
// callOnCreate is false (the login form calls it after its own checks).
TLoginResult LogInToServer(TksDM &dm, TXMLDocument &requestDoc, const TLoginInput &input, bool silent,
                           QLabel *messageLabel = nullptr, bool callOnCreate = true);
