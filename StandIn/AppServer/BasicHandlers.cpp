#include "StandIn/AppServer/AppServer.h"

#include "Platform/rtl/Exception.h"

#include <QByteArray>
#include <QDateTime>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sqlite3.h>

namespace {

constexpr int kPasswordRounds = 10000;

bool PasswordMatches(const QString &password, const QString &saltHex, const QString &hashHex)
{
    const QByteArray salt = QByteArray::fromHex(saltHex.toLatin1());
    const QByteArray expected = QByteArray::fromHex(hashHex.toLatin1());
    if (salt.isEmpty() || expected.size() != 32)
        return false;
    const QByteArray utf8 = password.toUtf8();
    unsigned char actual[32];
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), kPasswordRounds, EVP_sha256(), 32, actual) != 1)
        return false;
    return CRYPTO_memcmp(actual, expected.constData(), 32) == 0;
}

// Log-in: a known, active user with the right password gets a new session id.
void Login(TRequestContext &ctx)
{
    const QByteArray user = ctx.BodyValue("LoginUsername").toUtf8();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(ctx.Db(),
                       "SELECT id, password_salt, password_hash FROM dv_user WHERE user_name = ?1 AND active = 1", -1,
                       &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, user.constData(), int(user.size()), SQLITE_TRANSIENT);
    int userId = -1;
    QString salt, hash;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        userId = sqlite3_column_int(stmt, 0);
        salt = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
        hash = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2)));
    }
    sqlite3_finalize(stmt);
    if (userId < 0 || !PasswordMatches(ctx.BodyValue("LoginPassword"), salt, hash)) {
        ctx.SetBodyValue("kuaSessionId", QStringLiteral("-1"));
        ctx.AddReconcileMessage(1, 1, QString(), QStringLiteral("Napačno uporabniško ime ali geslo."));
        return;
    }
    sqlite3_prepare_v2(ctx.Db(), "INSERT INTO dv_session (user_id, started) VALUES (?1, ?2)", -1, &stmt, nullptr);
    sqlite3_bind_int(stmt, 1, userId);
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd hh:mm:ss")).toLatin1();
    sqlite3_bind_text(stmt, 2, now.constData(), int(now.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw Exception(QString::fromUtf8(sqlite3_errmsg(ctx.Db())));
    ctx.SetBodyValue("kuaSessionId", QString::number(sqlite3_last_insert_rowid(ctx.Db())));
}

void Logoff(TRequestContext &ctx)
{
    bool ok = false;
    const qint64 session = ctx.BodyValue("kuaSessionId").toLongLong(&ok);
    if (!ok)
        return;
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(ctx.Db(), "UPDATE dv_session SET ended = ?2 WHERE id = ?1 AND ended IS NULL", -1, &stmt,
                       nullptr);
    sqlite3_bind_int64(stmt, 1, session);
    const QByteArray now = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd hh:mm:ss")).toLatin1();
    sqlite3_bind_text(stmt, 2, now.constData(), int(now.size()), SQLITE_TRANSIENT);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    ctx.SetBodyValue("kuaSessionId", QStringLiteral("-1"));
}

} // namespace

void RegisterBasicHandlers(THandlerRegistry &registry)
{
    registry.Register(101, Login);
    registry.Register(104, Logoff);
}
