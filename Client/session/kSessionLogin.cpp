/*
 * Turns the user's input into a log-in request, sends it and copies a successful reply into the
 * session object. LogInToServer drives the sequence: it takes an empty request, has
 * FillLoginRequest fill it, sends it through the session, and passes it on to TakeLoginReply only
 * when the server accepted the log-in. One request object serves both ways, so after the call its
 * body holds the reply. UseServerAddress stands apart: it sets the active connection, so a change
 * of server belongs before the log-in. All of them work on the same TksDM, and a refused log-in
 * leaves the values TakeLoginReply would set as they were.
 */
#include "Client/session/kSessionLogin.h"

#include "Client/ClientVersion.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kStringCipher.h"
#include "Client/session/TksDM.h"
#include "Client/transport/RequestTypes.h"
#include "Client/transport/TDCOMConnection.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/xml/XMLDocument.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Blank or non-numeric text gives the default, so a damaged number in the reply never fails the
// log-in.
int IntegerOr(const QString &text, int defaultValue) { return StrToIntDef(text.trimmed(), defaultValue); }

// Names are matched exactly, with case and the § signs. An unknown name changes nothing, and when
// a name comes twice the later line wins.
void TakeUserVariable(TksDM &dm, const QString &name, const QString &value)
{
    if (name == QStringLiteral("§CUSR§"))
        dm.kusUserId = IntegerOr(value, -1);
    else if (name == QStringLiteral("§CEMPL§"))
        dm.keEmployeeId = value;
    else if (name == QStringLiteral("§CMUSR§"))
        dm.Master_kusUserId = IntegerOr(value, -1);
    else if (name == QStringLiteral("§CUSRNAME§"))
        dm.UserLongName = value;
    else if (name == QStringLiteral("§CUSRUSERNAME§"))
        dm.UserUserName = value;
    else if (name == QStringLiteral("§CUSRINITIALS§"))
        dm.UserInitials = value;
    else if (name == QStringLiteral("§CUSRINITIALSLF§"))
        dm.UserInitialsLF = value;
    else if (name == QStringLiteral("§FULLCUSRNAME§"))
        dm.FullUserLongName = value;
    else if (name == QStringLiteral("§PASSWORDUSERNAME§"))
        dm.PasswordUserName = value;
    else if (name == QStringLiteral("§CUSREMAIL§"))
        dm.UserEMail = value;
    else if (name == QStringLiteral("§CUSRPHONE§"))
        dm.UserPhone = value;
    else if (name == QStringLiteral("§USERISADMIN§"))
        dm.UserIsAdmin = value;
    else if (name == QStringLiteral("§CLIENT_LOOK_TYPE§")) {
        // Only the first character counts: "12" is stored as "1" and turns the classic view off,
        // while an empty value leaves both texts empty and turns it on. The Orig copy starts out
        // equal to the working value.
        dm.OrigClientLookType = dm.ClientLookType = value.left(1);
        dm.ClassicView = value.left(1) != QLatin1String("1");
    } else if (name == QStringLiteral("§CLIENT_EXIT_CONFIRMATION§"))
        dm.OrigClientExitConfirmation = dm.ClientExitConfirmation = value.left(1);
    else if (name == QStringLiteral("§TREEVIEW_LOOK_TYPE§"))
        dm.OrigTreeViewLookType = dm.TreeViewLookType = IntegerOr(value, 2);
    else if (name == QStringLiteral("§LOGINTIME§"))
        dm.LoginTime = ParseStoredDateTime(value);
    else if (name == QStringLiteral("§MAX_intRecurrentMessageId§"))
        dm.MAX_intRecurrentMessageId = IntegerOr(value, 0);
    else if (name == QStringLiteral("§MAX_ResponseId§"))
        dm.MAX_ResponseId = IntegerOr(value, 0);
    else if (name == QStringLiteral("§SQLDataBaseType§"))
        dm.SQLDataBaseType = IntegerOr(value, 1);
    else if (name == QStringLiteral("§MetaBaseVersion§"))
        dm.MetaBaseVersion = IntegerOr(value, 0);
    else if (name == QStringLiteral("§DBSCHEMAPREFIX§"))
        dm.DBSchemaPrefix = value.isEmpty() ? QStringLiteral("dbo.") : value;
    else if (name == QStringLiteral("§MAX_kRowVersion§"))
        dm.MAX_kRowVersionHex = value;
    else if (name == QStringLiteral("§RolesModified§"))
        dm.RolesModified = value;
    else if (name == QStringLiteral("§FourEyesPrinciple§"))
        dm.FourEyesPrinciple = value == QLatin1String("1");
}

// Gets the same lines as TakeUserVariable. No name is known to both, so each line ends up in one
// place at most.
void TakeReplyValue(TLoginReplyValues &values, const QString &name, const QString &value)
{
    if (name == QLatin1String("REDIR_WebAppAddress"))
        values.RedirAddress = value;
    else if (name == QLatin1String("REDIR_WebAppAddress2"))
        values.RedirAddress2 = value;
    else if (name == QLatin1String("REDIR_WebAppApplication"))
        values.RedirApplication = value;
    else if (name == QStringLiteral("§SupportedLanguages§"))
        values.SupportedLanguages = value;
}

bool ProgramFolderWritable() { return QFileInfo(QCoreApplication::applicationDirPath()).isWritable(); }

} // namespace

QString DefaultServerLibraryName() { return QStringLiteral("libdv_appserver.so"); }

// The "dll:" prefix, in any case, selects the library connection; everything else is taken as a
// web address. Both branches set ActiveConnection and ConnectionType together, and the two must
// stay in step.
void UseServerAddress(TksDM &dm, const QString &address)
{
    if (address.startsWith(QLatin1String("dll:"), Qt::CaseInsensitive)) {
        QString library = address.mid(4);
        // "dll:" alone gives the default name, "dll:/srv/app" with a folder there gives
        // "/srv/app/libdv_appserver.so", and other text is used as the library path unchanged.
        if (library.isEmpty() || QFileInfo(library).isDir())
            library = library.isEmpty() ? DefaultServerLibraryName()
                                        : library + QLatin1Char('/') + DefaultServerLibraryName();
        dm.DCOMConnection->DllPath = library;
        dm.DCOMConnection->SQLServerName = dm.SQLServerName;
        dm.DCOMConnection->SQLDatabaseName = dm.SQLDatabaseName;
        dm.ActiveConnection = dm.DCOMConnection.get();
        dm.ConnectionType = QStringLiteral("DLL");
        return;
    }
    QString url = address;
    if (!url.contains(QLatin1String("httpsrvr.dll"), Qt::CaseInsensitive)) {
        if (!url.endsWith(QLatin1Char('/')))
            url += QLatin1Char('/');
        url += QStringLiteral("httpsrvr.dll");
    }
    dm.WebConnection->SetURL(url);
    // The default name is a fallback only: a GUID or a name set earlier on the connection is kept.
    if (dm.WebConnection->ServerGUID.isEmpty() && dm.WebConnection->ServerName.isEmpty())
        dm.WebConnection->ServerName = QString::fromLatin1(TDCOMConnection::DefaultServerName);
    dm.ActiveConnection = dm.WebConnection.get();
    // The scheme is read back from the connection, so this has to follow SetURL.
    dm.ConnectionType = dm.WebConnection->URLScheme() == INTERNET_SCHEME_HTTPS ? QStringLiteral("HTTPS")
                                                                               : QStringLiteral("HTTP");
}

// Writes to the session as well as to the request: LoginUserName is always replaced, Password only
// when a password belongs to this kind of log-in.
void FillLoginRequest(TksDM &dm, const IXMLRequest &request, const TLoginInput &input)
{
    const IXMLHeader header = request.Header();
    header.Set_ApplicationCertificate(QString());
    header.Set_ApplicationCertificateFingerPrint(QString());
    const IXMLBody body = request.Body();
    // A repeated log-in names the session it continues; a first one sends -1, the value for no
    // session.
    body.Set_kuaSessionId(input.Repeated ? dm.kuaSessionId : -1);
    body.Set_kuaRequestTypeId(REQUEST_TYPE_LOGIN);
    body.Set_ksProgramModuleId(ProjectKind(dm.ProjectName, dm.SQLDatabaseName));
    dm.LoginUserName = input.UserName.trimmed();
    // The one request that carries the password, enciphered; the session keeps only that form. A
    // certificate alone names the user; with a password the server still takes the name from it.
    QString cipher;
    EncryptText(input.Password, cipher);
    // A shown name is sent trimmed. When it is hidden, a certificate alone sends an empty name,
    // and choice 2 leaves the element as the null request had it.
    if (input.UserNameShown) {
        body.Set_LoginUsername(dm.LoginUserName);
    } else if (input.CertChoice != 2) {
        body.Set_LoginUsername(QString());
    }
    if (input.UserNameShown || input.CertChoice == 2) {
        body.Set_LoginPassword(cipher);
        dm.Password = cipher;
    } else {
        // Here the session's Password is left alone. The cipher goes out only after the server
        // asked for it; otherwise the element is sent empty.
        body.Set_LoginPassword(input.PasswordAsked ? cipher : QString());
    }
    body.Set_ClientVersion(ClientVersion::VersionDigits());
    body.Set_ClientProductVersion(ClientVersion::VersionDigits());
    body.Set_LoginComputerName(GetWindowsComputerName());
    body.Set_LoginLanguage(dm.Language);
    body.Set_SQLServerName(dm.SQLServerName);
    body.Set_SQLDatabaseName(dm.SQLDatabaseName);
    // The wrong-password count travels in this element both ways: LogInToServer reads the new
    // count from it when a log-in fails, and the caller hands it back with the next try.
    body.Set_SubDetailViewPosition(input.NumWrongPwd);
    if (input.Repeated)
        body.Set_Detail_RequiredFields(QStringLiteral("1"));
    // No managed runtime versions to report on this system.
    body.Set_ClientData(QStringLiteral("InstalledNetFrameworks="));
    body.Set_DetailViewPosition(ProgramFolderWritable() ? 0 : 1);
}

// Expects the reply of an accepted log-in, as it overwrites the session without checking. The
// values argument may be null; the extra values are then read and dropped.
void TakeLoginReply(TksDM &dm, const IXMLRequest &reply, TLoginReplyValues *values)
{
    TLoginReplyValues own;
    TLoginReplyValues &v = values ? *values : own;
    // Emptied first, so a struct used for an earlier log-in keeps no old redirect or title.
    v = TLoginReplyValues();
    const IXMLBody body = reply.Body();
    dm.kuaSessionId = body.ChildValueAsInteger("kuaSessionId", -1);
    dm.SQLServerName = body.ChildValue("SQLServerName");
    dm.SQLDatabaseName = body.ChildValue("SQLDatabaseName");
    dm.UserName = body.ChildValue("LoginUsername");
    // These three are reset because a reply may leave their lines out. The other user variables
    // keep their previous value when their line is missing.
    dm.MAX_kRowVersionHex.clear();
    dm.RolesModified.clear();
    dm.FourEyesPrinciple = false;
    // The two-character break stands first in the pattern, so "\r\n" counts as one line end and
    // not two.
    const QStringList lines = body.ChildValue("DetailViewSelectedRows").split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &line : lines) {
        // The first "=" divides the line, so a value may contain more of them: "A=b=c" gives the
        // name "A" and the value "b=c". Lines without a name or without "=" are skipped.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0) {
            TakeUserVariable(dm, line.left(eq), line.mid(eq + 1));
            TakeReplyValue(v, line.left(eq), line.mid(eq + 1));
        }
    }
    dm.Server_StructureVersions = body.ChildValue("SubDetailViewSelectedRows");
    dm.Domain = body.ChildValue("LoginDomain");
    // Replaces the cipher that FillLoginRequest stored with what the server returned.
    dm.Password = body.ChildValue("LoginPassword");
    dm.ComputerName = body.ChildValue("LoginComputerName");
    dm.ClientVersion = body.ChildValue("ClientVersion");
    dm.ClientProductVersion = body.ChildValue("ClientProductVersion");
    dm.Language = body.ChildValue("LoginLanguage");
    // Cleared before filling, or a repeated log-in would add the preferences a second time.
    dm.UserPreferences.Clear();
    const IXMLUserPreferencesList preferences = body.UserPreferences();
    const int count = preferences.Count();
    for (int i = 0; i < count; ++i) {
        const IXMLUserPreferences item = preferences[i];
        dm.UserPreferences.Add(item.ChildValue("FieldName"), item.ChildValue("Value"));
    }
    v.SkipComponentUpdate = body.ChildValue("SubDetail_DisplayWidths") == QLatin1String("!DNU!");
    // The element's presence, not its text, decides: an empty title is a title too.
    v.ApplicationTitle = !body.FindChild("MasterViewNextCode").IsNull() ? body.ChildValue("MasterViewNextCode") : QString();
}

QString LoginWaitText() { return LocalizeText(1, QStringLiteral("Poteka prijava na strežnik...")); }

TLoginResult LogInToServer(TksDM &dm, TXMLDocument &requestDoc, const TLoginInput &input, bool silent,
                           QLabel *messageLabel, bool callOnCreate)
{
    TLoginResult result;
    // Copied again because the database names in the session may have changed since
    // UseServerAddress handed them to the library connection.
    if (dm.DCOMConnection && dm.ActiveConnection == dm.DCOMConnection.get()) {
        dm.DCOMConnection->SQLServerName = dm.SQLServerName;
        dm.DCOMConnection->SQLDatabaseName = dm.SQLDatabaseName;
    }
    dm._ClientLog(QStringLiteral("Začetek - prijava"), true);
    dm._ClientTimeLog(QStringLiteral("START"), 0);
    IXMLRequest request = dm.GetNullRequest(requestDoc);
    FillLoginRequest(dm, request, input);
    const bool ok = dm.DoServerRequest(request, LoginWaitText(),
                                       nullptr, messageLabel, silent);
    const IXMLBody body = request.Body();
    // Read before the result is checked, so the caller gets the reply type for failed log-ins too.
    result.ReplyRequestType = body.ChildValueAsInteger("kuaRequestTypeId", -1);
    if (!ok) {
        result.NumWrongPwd = IntegerOr(body.ChildValue("SubDetailViewPosition"), 0);
        // The server's own messages come first; the fixed text only makes sure that a failure
        // never returns without one.
        result.ErrorText = dm.kGetAllHandleErrors(QStringLiteral("§§"), request);
        if (result.ErrorText.isEmpty())
            result.ErrorText = QStringLiteral("The log-in failed.");
        return result;
    }
    // The call itself succeeded here, yet the reply is no log-in, so it must not reach
    // TakeLoginReply.
    if (result.ReplyRequestType == 50 || result.ReplyRequestType == 51) {
        result.ErrorText = QStringLiteral("Client and server are not compatible. Server forces application certificate.");
        return result;
    }
    // A missing session element reads as -1 too and ends the same way. Abandoned lets the caller
    // tell this case from a refused log-in.
    if (result.ReplyRequestType == REQUEST_TYPE_LOGIN &&
        body.ChildValueAsInteger("kuaSessionId", -1) == -1) {
        result.ErrorText = QStringLiteral("The server gave no session.");
        result.Abandoned = true;
        return result;
    }
    TakeLoginReply(dm, request, &result.Values);
    // Follows TakeLoginReply, so the session already holds the new user's values when it runs.
    if (!input.Repeated && callOnCreate)
        dm.DoOnCreate(nullptr);
    result.Ok = true;
    return result;
}
