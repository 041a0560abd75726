#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/MetadataHandlers.h"
#include "StandIn/AppServer/Passwords.h"
#include "StandIn/AppServer/Statement.h"

#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int kRequestTypeExecute = 52;

// ---- small helpers ---------------------------------------------------------------------------------

int IntegerValue(const QString &text, int defaultValue)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

// A password check costs the same for a name that is no user: a salt and hash of no password.
const QString kNoUserSalt = QStringLiteral("6e6f2075736572206e6f2070617373");
const QString kNoUserHash = QStringLiteral("0000000000000000000000000000000000000000000000000000000000000000");

// ---- log-in and log-off ------------------------------------------------------------------------------

struct TUser
{
    qint64 Id = -1;
    QString UserName, FullName, Language, Salt, Hash, Initials, EMail, Phone;
    int WrongPasswords = 0;
    bool IsAdmin = false;
};

bool FindUser(sqlite3 *db, const QString &userName, TUser &user)
{
    TStatement s(db, "SELECT id, user_name, full_name, language, password_salt, password_hash, wrong_passwords, "
                     "initials, email, phone, is_admin FROM dv_user WHERE user_name = ?1 AND active = 1");
    s.Bind(1, userName);
    if (!s.Step())
        return false;
    user.Id = s.Int(0);
    user.UserName = s.Text(1);
    user.FullName = s.Text(2);
    user.Language = s.Text(3);
    user.Salt = s.Text(4);
    user.Hash = s.Text(5);
    user.WrongPasswords = int(s.Int(6));
    user.Initials = s.Text(7);
    user.EMail = s.Text(8);
    user.Phone = s.Text(9);
    user.IsAdmin = s.Int(10) != 0;
    return true;
}

void Refuse(TRequestContext &ctx, int wrongPasswords)
{
    ctx.SetBodyValue("kuaSessionId", QStringLiteral("-1"));
    ctx.SetBodyValue("SubDetailViewPosition", QString::number(wrongPasswords));
    ctx.AddReconcileMessage(1, 1, QString(), QStringLiteral("Napačno uporabniško ime ali geslo."));
}

// The user's variables, one "name=value" line each: what the server knows of the user, then the rows the
// demo keeps for the user.
QString UserVariables(sqlite3 *db, const TUser &user)
{
    QStringList lines;
    auto add = [&](const QString &name, const QString &value) { lines << name + QLatin1Char('=') + value; };
    add(QStringLiteral("§CUSR§"), QString::number(user.Id));
    add(QStringLiteral("§CMUSR§"), QString::number(user.Id));
    add(QStringLiteral("§CUSRNAME§"), user.FullName);
    add(QStringLiteral("§FULLCUSRNAME§"), user.FullName);
    add(QStringLiteral("§CUSRUSERNAME§"), user.UserName);
    add(QStringLiteral("§PASSWORDUSERNAME§"), user.UserName);
    add(QStringLiteral("§CUSRINITIALS§"), user.Initials);
    add(QStringLiteral("§CUSRINITIALSLF§"), user.Initials);
    add(QStringLiteral("§CUSREMAIL§"), user.EMail);
    add(QStringLiteral("§CUSRPHONE§"), user.Phone);
    add(QStringLiteral("§USERISADMIN§"), user.IsAdmin ? QStringLiteral("1") : QStringLiteral("0"));
    add(QStringLiteral("§LOGINTIME§"), StampNow());
    add(QStringLiteral("§SQLDataBaseType§"), QStringLiteral("1"));
    add(QStringLiteral("§MetaBaseVersion§"), QStringLiteral("1"));
    add(QStringLiteral("§DBSCHEMAPREFIX§"), QStringLiteral("dbo."));
    add(QStringLiteral("§MAX_intRecurrentMessageId§"), QStringLiteral("0"));
    add(QStringLiteral("§MAX_ResponseId§"), QStringLiteral("0"));
    add(QStringLiteral("§FourEyesPrinciple§"), QStringLiteral("0"));
    add(QStringLiteral("§SupportedLanguages§"), Meta(db, "supported_languages"));
    // The metadata's highest row version and the last change of the roles, which the cache compares.
    add(QStringLiteral("§MAX_kRowVersion§"), MetadataMaxRowVersionHex(db));
    add(QStringLiteral("§RolesModified§"), MetadataRolesModified(db));
    TStatement s(db, "SELECT name, value FROM dv_user_variable WHERE user_id = ?1 ORDER BY rowid");
    s.Bind(1, user.Id);
    while (s.Step())
        add(s.Text(0), s.Text(1));
    return lines.join(QStringLiteral("\r\n"));
}

// The newer client this server holds for --login-fault update, as twelve digits.
const QString kNewerClientVersion = QStringLiteral("099000000000");
// The application --login-fault redirect sends the client to on the web application server.
const QString kRedirectApplication = QStringLiteral("SorvelDemoWeb");

// The faults answered before the user is checked; true when the reply is complete.
bool LoginFaultBeforeCheck(TRequestContext &ctx)
{
    const QString &fault = ctx.Server().LoginFault();
    if (fault == QLatin1String("appcert")) {
        ctx.SetBodyValue("kuaRequestTypeId", QStringLiteral("50"));
        ctx.SetBodyValue("kuaSessionId", QStringLiteral("-1"));
        return true;
    }
    if (fault == QLatin1String("abandon")) {
        ctx.SetBodyValue("kuaSessionId", QStringLiteral("-1"));
        return true;
    }
    if (fault == QLatin1String("askpassword") && ctx.Server().TakeLoginFaultCount() == 0) {
        ctx.SetBodyValue("kuaSessionId", QStringLiteral("-1"));
        ctx.AddReconcileMessage(62, 1, QString(), ctx.BodyValue("LoginUsername").trimmed());
        return true;
    }
    return false;
}

// The faults that change a good log-in's reply.
void LoginFaultAfterCheck(TRequestContext &ctx, QStringList &variables)
{
    const QString &fault = ctx.Server().LoginFault();
    if (fault == QLatin1String("update")) {
        ctx.SetBodyValue("ClientVersion", kNewerClientVersion);
        ctx.SetBodyValue("ClientProductVersion", kNewerClientVersion);
    } else if (fault == QLatin1String("redirect-always") ||
               (fault == QLatin1String("redirect") && ctx.Server().TakeLoginFaultCount() == 0)) {
        variables << QStringLiteral("REDIR_WebAppAddress=") + ctx.Server().LoginRedirectAddress()
                  << QStringLiteral("REDIR_WebAppAddress2=")
                  << QStringLiteral("REDIR_WebAppApplication=") + kRedirectApplication;
    }
}

// Log-in: a known, active user with the right password gets a new session and the session's values.
void Login(TRequestContext &ctx)
{
    if (LoginFaultBeforeCheck(ctx))
        return;
    sqlite3 *db = ctx.Db();
    const QString userName = ctx.BodyValue("LoginUsername").trimmed();
    TUser user;
    const bool known = FindUser(db, userName, user);
    QString password;
    const bool readable = DecipherPassword(ctx.BodyValue("LoginPassword"), password);
    // Every attempt pays for one password check, so that the time of the reply tells nothing either.
    const bool matches = PasswordMatches(password, known ? user.Salt : kNoUserSalt, known ? user.Hash : kNoUserHash);
    const bool good = known && readable && matches;
    password.fill(QLatin1Char(' '));
    if (!good) {
        // A name that is no user is counted, stored and answered as a user's wrong password is.
        const int wrong = ctx.Server().WrongPasswordCounted(userName);
        ctx.DelayReply(ctx.Server().LoginFailed(userName));
        Refuse(ctx, wrong);
        return;
    }
    // The database the client names must be this server's; an empty name asks for it.
    const QString database = Meta(db, "sql_database_name");
    const QString asked = ctx.BodyValue("SQLDatabaseName").trimmed();
    if (!asked.isEmpty() && asked.compare(database, Qt::CaseInsensitive) != 0) {
        ctx.SetBodyValue("kuaSessionId", QStringLiteral("-1"));
        ctx.AddReconcileMessage(1, 1, QString(), QStringLiteral("Baza \"%1\" na tem strežniku ne obstaja.").arg(asked));
        return;
    }
    ctx.Server().WrongPasswordsForgotten(userName);
    ctx.Server().LoginSucceeded(userName);
    const QString askedLanguage = ctx.BodyValue("LoginLanguage").trimmed();
    const QStringList supported = Meta(db, "supported_languages").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const QString language = supported.contains(askedLanguage) ? askedLanguage : user.Language;
    ctx.SetBodyValue("kuaSessionId", QString::number(ctx.Server().OpenSession(user.Id, language)));
    ctx.SetBodyValue("SQLServerName", Meta(db, "sql_server_name"));
    ctx.SetBodyValue("SQLDatabaseName", database);
    ctx.SetBodyValue("LoginUsername", user.UserName);
    ctx.SetBodyValue("LoginLanguage", language);
    QStringList variables{UserVariables(db, user)};
    LoginFaultAfterCheck(ctx, variables);
    ctx.SetBodyValue("DetailViewSelectedRows", variables.join(QStringLiteral("\r\n")));
    ctx.SetBodyValue("SubDetailViewSelectedRows", MetadataVersionText(db));
    ctx.SetBodyValue("SubDetailViewPosition", QStringLiteral("0"));
    // The user's plain preferences (type 0: a name and a value); the other kinds travel with the cache.
    {
        TStatement s(db, "SELECT FieldName, Value FROM kusUserPreference WHERE kusUserId = ?1 AND PreferenceType = 0"
                         " AND FieldName IS NOT NULL ORDER BY FOrder, kusUserPreferenceId");
        s.Bind(1, user.Id);
        while (s.Step())
            ctx.AddListItem("UserPreferences", {{"FieldName", s.Text(0)}, {"Value", s.Text(1)}});
    }
    // Without the update fault the client's own version is the one this server holds: no self-update.
}

// A log-off of a number that names no open session ends nothing and is answered as any other.
void Logoff(TRequestContext &ctx)
{
    bool ok = false;
    const qint64 session = ctx.BodyValue("kuaSessionId").trimmed().toLongLong(&ok);
    if (ok && ctx.Server().SessionUser(session) >= 0)
        ctx.Server().EndSession(session);
    ctx.SetBodyValue("kuaSessionId", QStringLiteral("-1"));
}

// ---- execution requests ------------------------------------------------------------------------------
// The demo's server procedures, named in ServerData. Some talk with the client through repeated requests:
// the client raises ReconcileLevel before every repeat, so the server needs no state between passes.
//   dv_RepeatOnce    pass 1 empties ClientData and ServerData and asks for a repeat; pass 2 requires both
//                    back and answers with the ClientData it got in MasterViewSelectedRows.
//   dv_RepeatKeep    pass 1 sends its own ClientData and asks for a repeat; pass 2 answers with what came.
//   dv_RepeatForever asks for a repeat on every pass (a faulty procedure the client must give up on).
void Execute(TRequestContext &ctx)
{
    ctx.SessionUser();
    const QString procedure = ctx.BodyValue("ServerData");
    const int pass = std::max(IntegerValue(ctx.BodyValue("ReconcileLevel"), 0), 0) + 1;
    const QString clientData = ctx.BodyValue("ClientData");
    auto askRepeat = [&] { ctx.AddReconcileMessage(2, 2, procedure, QStringLiteral("Obdelava se nadaljuje.")); };
    if (procedure == QLatin1String("dv_RepeatOnce")) {
        if (pass == 1) {
            ctx.SetBodyValue("ClientData", QString());
            ctx.SetBodyValue("ServerData", QString());
            askRepeat();
        } else if (clientData.isEmpty()) {
            ctx.AddReconcileMessage(1, 1, QString(), QStringLiteral("Ponovljena zahteva nima podatkov odjemalca."));
        } else {
            ctx.SetBodyValue("MasterViewSelectedRows", clientData);
        }
    } else if (procedure == QLatin1String("dv_RepeatKeep")) {
        if (pass == 1) {
            ctx.SetBodyValue("ClientData", QStringLiteral("server:") + clientData);
            askRepeat();
        } else {
            ctx.SetBodyValue("MasterViewSelectedRows", clientData);
        }
    } else if (procedure == QLatin1String("dv_RepeatForever")) {
        askRepeat();
    } else {
        ctx.AddReconcileMessage(1, 1, QString(), QStringLiteral("Postopek \"%1\" ne obstaja.").arg(procedure));
    }
}

} // namespace

void RegisterBasicHandlers(THandlerRegistry &registry)
{
    registry.Register(101, Login);
    registry.Register(104, Logoff);
    registry.Register(kRequestTypeExecute, Execute);
}
