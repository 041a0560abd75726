/*
 * Handles two requests: one replies with the server's version text, the other stores a certificate
 * the user sends. Both handlers run the fault switch first and then ask for the session's user,
 * before they build a reply or write a row. The import takes its input out of the body's reconcile
 * messages, parses it with OpenSSL to get the subject, inserts the row and answers with a message
 * of its own.
 */
#include "StandIn/AppServer/ShellHandlers.h"

#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <QByteArray>

#include <libxml/tree.h>
#include <openssl/x509.h>

namespace {

QString MetaOr(sqlite3 *db, const char *name, const QString &fallback)
{
    const QString v = Meta(db, name);
    return v.isEmpty() ? fallback : v;
}

void AboutBox(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    ctx.SetBodyValue("ClientData", MetaOr(ctx.Db(), "server_version", QStringLiteral("1.0.0.0")) + QLatin1Char('|') +
                                           MetaOr(ctx.Db(), "server_date", QStringLiteral("01.01.2026 00:00:00")));
}

// The messages the request carries leave the reply: the server answers with its own.
void TakeMessages(TRequestContext &ctx, QString &code, int &sfk, QString &value)
{
    for (xmlNode *m : XmlChildren(ctx.BodyNode(), "ReconcileMessages")) {
        // The first message with a code supplies all three values; later ones are only removed.
        if (code.isEmpty()) {
            code = XmlElementText(XmlChild(m, "MsgCode"));
            xmlNode *spec = XmlChild(m, "UserInputSpec");
            sfk = XmlElementText(XmlChild(spec, "ksSfkId")).toInt();
            value = XmlElementText(XmlChild(spec, "Value"));
        }
        // xmlFreeNode does not detach a node, so without the unlink the body would keep pointing
        // at freed memory.
        xmlUnlinkNode(m);
        xmlFreeNode(m);
    }
}

void ImportCertificate(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    const qint64 user = ctx.SessionUser();
    QString code, value;
    int sfk = -1;
    TakeMessages(ctx, code, sfk, value);
    if (code != QLatin1String("SELECT_CERT_FILE") || sfk != 83)
        throw Exception(QStringLiteral("Request 172 needs one SELECT_CERT_FILE message of kind 83, not \"%1\" of %2").arg(code).arg(sfk));
    // A character outside Base64 makes the result empty, so bad text and an empty value both end
    // in the message below.
    const QByteArray der = QByteArray::fromBase64(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // d2i_X509 advances the pointer it is given, hence a separate one.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *cert = der.isEmpty() ? nullptr : d2i_X509(nullptr, &p, long(der.size()));
    if (!cert) {
        ctx.AddReconcileMessage(1, 1, QString(), QStringLiteral("Digitalnega potrdila ni mogoče prebrati."));
        return;
    }
    char subject[256] = {};
    // The subject belongs to the certificate, so it is copied out before X509_free; a longer one
    // is cut to fit.
    X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof subject - 1);
    X509_free(cert);
    TStatement st(ctx.Db(), "INSERT INTO dv_user_certificate (user_id, subject, certificate) VALUES (?1, ?2, ?3)");
    st.Bind(1, user);
    st.Bind(2, QString::fromUtf8(subject));
    // The Base64 text is stored as it came, not the decoded bytes.
    st.Bind(3, value);
    st.Step();
    ctx.AddReconcileMessage(2, 0, QString(), QStringLiteral("Digitalno potrdilo \"%1\" je uvoženo.").arg(QString::fromUtf8(subject)));
}

} // namespace

void RegisterShellHandlers(THandlerRegistry &registry)
{
    registry.Register(122, AboutBox);
    registry.Register(172, ImportCertificate);
}
