#pragma once

#include "Client/transport/Request.h"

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
};

struct TLoginResult
{
    bool Ok = false;
    // The server's messages or the failure, when not Ok.
    QString ErrorText;
    int NumWrongPwd = 0;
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
void TakeLoginReply(TksDM &dm, const IXMLRequest &reply);
// The whole log-in through the session's pipeline. With silent set the server's messages are not shown
// but returned. Transport failures raise.
TLoginResult LogInToServer(TksDM &dm, TXMLDocument &requestDoc, const TLoginInput &input, bool silent,
                           QLabel *messageLabel = nullptr);
