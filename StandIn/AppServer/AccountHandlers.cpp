// The change of a user's password (105) and the web application's connection parameters (168).
#include "StandIn/AppServer/AppServer.h"
#include "Platform/rtl/ScopeGuard.h"
#include "StandIn/AppServer/Passwords.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <QStringList>

#include <algorithm>

#include <libxml/tree.h>
#include <sqlite3.h>

namespace {

xmlNode *FirstChild(xmlNode *parent, const char *name)
{
    for (xmlNode *n = parent ? parent->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0)
            return n;
    return nullptr;
}

int WholeNumber(const QString &text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

void Fail(TRequestContext &ctx, const QString &text) { ctx.AddReconcileMessage(1, 1, QString(), text); }

// The password travels back only as the client enciphered it; the old one and the repetition never.
void ClearPasswordFields(TRequestContext &ctx)
{
    ctx.SetBodyValue("ClientData", QString());
    ctx.SetBodyValue("SubDetailViewSelectedRows", QString());
}

// 105: LoginPassword the old password, ClientData the new one, SubDetailViewSelectedRows its repetition
// (each enciphered), ServerData the user, SubDetailViewPosition the client's count of wrong attempts.
// A wrong old password raises the count, which the reply reports; the client gives up at 99.
void ChangePassword(TRequestContext &ctx)
{
    sqlite3 *db = ctx.Db();
    const qint64 sessionUser = ctx.SessionUser();
    const QString userName = ctx.BodyValue("ServerData").trimmed();
    const QString newCipher = ctx.BodyValue("ClientData");
    QString oldPassword, newPassword, repeated;
    const bool readable = DecipherPassword(ctx.BodyValue("LoginPassword"), oldPassword) &&
                          DecipherPassword(newCipher, newPassword) &&
                          DecipherPassword(ctx.BodyValue("SubDetailViewSelectedRows"), repeated);
    ClearPasswordFields(ctx);
    ctx.SetBodyValue("LoginPassword", QString());
    // The plain passwords are wiped on every way out, a raising statement included.
    auto wipe = ScopeGuard([&] {
        oldPassword.fill(QLatin1Char(' '));
        newPassword.fill(QLatin1Char(' '));
        repeated.fill(QLatin1Char(' '));
    });

    TStatement find(db, "SELECT id, password_salt, password_hash, wrong_passwords FROM dv_user "
                        "WHERE user_name = ?1 AND active = 1");
    find.Bind(1, userName);
    const bool known = find.Step();
    const qint64 userId = known ? find.Int(0) : -1;
    TStatement admin(db, "SELECT is_admin FROM dv_user WHERE id = ?1");
    admin.Bind(1, sessionUser);
    const bool isAdmin = admin.Step() && admin.Int(0) == 1;
    // A user changes their own password; an administrator anybody's.
    if (!known || (userId != sessionUser && !isAdmin)) {
        Fail(ctx, QStringLiteral("Gesla uporabnika \"%1\" ni mogoče zamenjati.").arg(userName));
        return;
    }
    const int wrong = int(find.Int(3));
    if (!readable || !PasswordMatches(oldPassword, find.Text(1), find.Text(2))) {
        const int count = std::max(wrong, WholeNumber(ctx.BodyValue("SubDetailViewPosition"), 0)) + 1;
        TStatement s(db, "UPDATE dv_user SET wrong_passwords = ?2 WHERE id = ?1");
        s.Bind(1, userId);
        s.Bind(2, qint64(count));
        s.Step();
        ctx.SetBodyValue("SubDetailViewPosition", QString::number(count));
        Fail(ctx, QStringLiteral("Staro geslo ni pravilno."));
        return;
    }
    if (newPassword != repeated || newPassword.isEmpty()) {
        ctx.SetBodyValue("SubDetailViewPosition", QString::number(wrong));
        Fail(ctx, newPassword.isEmpty() ? QStringLiteral("Novo geslo ne sme biti prazno.")
                                        : QStringLiteral("Novo geslo in ponovitev se ne ujemata."));
        return;
    }
    QString salt, hash;
    HashPassword(newPassword, salt, hash);
    TStatement s(db, "UPDATE dv_user SET password_salt = ?2, password_hash = ?3, wrong_passwords = 0 WHERE id = ?1");
    s.Bind(1, userId);
    s.Bind(2, salt);
    s.Bind(3, hash);
    s.Step();
    ctx.SetBodyValue("LoginPassword", newCipher);
    ctx.SetBodyValue("SubDetailViewPosition", QStringLiteral("0"));
}

// The server variables of the web application's parameters, in the order the client sends them.
const char *const kWebAppVariables[] = {"WebAppApplication", "WebAppAddress", "WebAppAddress2",
                                        "WebAppInternalAddress"};

void SetVariable(sqlite3 *db, const QString &code, const QString &value)
{
    TStatement update(db, "UPDATE ksVariable SET FValue = ?2 WHERE Code = ?1");
    update.Bind(1, code);
    update.Bind(2, value);
    update.Step();
    if (sqlite3_changes(db) > 0)
        return;
    TStatement insert(db, "INSERT INTO ksVariable (ksVariableId, Code, Caption, ksSfkId, FValue) VALUES "
                          "((SELECT COALESCE(MAX(ksVariableId), 0) + 1 FROM ksVariable), ?1, ?1, 1, ?2)");
    insert.Bind(1, code);
    insert.Bind(2, value);
    insert.Step();
}

// 168: MasterViewIsInsert false tests the internal address (Master_SortFields) from the server, whose
// outcome the dv_meta switch "webapp_internal_test" sets ("fail" fails it); true stores the four
// parameters, the FieldName of the print processor's PrintField items.
void WebAppParameters(TRequestContext &ctx)
{
    // The addresses are everyone's: only an administrator tests or changes them.
    if (!UserIsAdmin(ctx.Db(), ctx.SessionUser()))
        throw Exception(QStringLiteral("Naslove spletne aplikacije lahko spremeni le administrator."));
    CheckFaultSwitch(ctx);
    sqlite3 *db = ctx.Db();
    const QString insert = ctx.BodyValue("MasterViewIsInsert").trimmed().toLower();
    if (insert != QLatin1String("true") && insert != QLatin1String("1")) {
        if (Meta(db, "webapp_internal_test") == QLatin1String("fail"))
            Fail(ctx, QStringLiteral("The server cannot reach the internal address %1.")
                              .arg(ctx.BodyValue("Master_SortFields")));
        return;
    }
    QStringList values;
    xmlNode *processor = FirstChild(ctx.BodyNode(), "PrintProcessor");
    for (xmlNode *n = processor ? processor->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST "PrintField") == 0)
            values << XmlElementText(FirstChild(n, "FieldName"));
    if (values.size() != 4) {
        Fail(ctx, QStringLiteral("Four parameters are expected, %1 came.").arg(values.size()));
        return;
    }
    for (int i = 0; i < 4; ++i)
        SetVariable(db, QString::fromLatin1(kWebAppVariables[i]), values[i]);
}

} // namespace

void RegisterAccountHandlers(THandlerRegistry &registry)
{
    registry.Register(105, ChangePassword);
    registry.Register(168, WebAppParameters);
}
