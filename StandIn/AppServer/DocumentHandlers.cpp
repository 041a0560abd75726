#include "StandIn/AppServer/DocumentHandlers.h"

#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <QSet>
#include <QStringList>

#include <libxml/tree.h>

// The server keeps its offline documents in dv_offline_document; the client answers with the ids its
// folder holds, and each pass sends the documents it lacks (two at a time, so that the dialogue takes
// several requests) and deletes the withdrawn ones it still holds. The switch docsync_repeat sends the same
// document on every pass, as a server whose writes never reach the client would.

namespace {

constexpr int kDocumentsPerPass = 2;

// The messages of the earlier pass, answered; this pass answers with its own.
void ClearMessages(TRequestContext &ctx)
{
    for (xmlNode *m : XmlChildren(ctx.BodyNode(), "ReconcileMessages")) {
        xmlUnlinkNode(m);
        xmlFreeNode(m);
    }
}

void OfflineDocuments(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    const qint64 user = ctx.SessionUser();
    QString held = ctx.BodyValue("MasterViewSelectedRows");
    bool asked = false;
    {
        for (xmlNode *m : XmlChildren(ctx.BodyNode(), "ReconcileMessages")) {
            const QString code = XmlElementText(XmlChild(m, "MsgCode"));
            const QString answer = XmlElementText(XmlChild(m, "AnswerCode"));
            if (code == QLatin1String("GETLIST")) {
                held = answer;
                asked = true;
            } else if (code.startsWith(QLatin1String("SENDLIST")) && !answer.isEmpty()) {
                // The client refused the package: the dialogue ends, and the refusal is kept.
                TStatement st(ctx.Db(), "INSERT INTO dv_offline_refusal (user_id, text) VALUES (?1, ?2)");
                st.Bind(1, user);
                st.Bind(2, answer);
                st.Step();
                ClearMessages(ctx);
                return;
            }
        }
    }
    ClearMessages(ctx);
    if (!asked) {
        ctx.AddReconcileMessage(32, 0, QStringLiteral("GETLIST"), QString());
        return;
    }
    QSet<QString> clientIds;
    for (const QString &id : held.split(QLatin1Char(','), Qt::SkipEmptyParts))
        clientIds.insert(id.trimmed());
    const bool repeatSame = Meta(ctx.Db(), "docsync_repeat") == QLatin1String("1");
    QStringList writes, deletes;
    TStatement st(ctx.Db(), "SELECT id, path, version, content, withdrawn FROM dv_offline_document WHERE user_id = ?1 "
                            "ORDER BY id");
    st.Bind(1, user);
    while (st.Step()) {
        const QString id = QString::number(st.Int(0));
        const QString tag = st.Text(2) + QStringLiteral("§DOC//") + id;
        if (st.Int(4)) {
            // A withdrawn document goes from every folder that still holds it.
            if (clientIds.contains(id))
                deletes << tag + QLatin1Char('|') + st.Text(1);
            continue;
        }
        if ((clientIds.contains(id) && !(repeatSame && writes.isEmpty())) || writes.size() >= kDocumentsPerPass)
            continue;
        writes << st.Text(1) + QLatin1Char('|') + tag + QLatin1Char('|') + st.Text(3);
    }
    if (writes.isEmpty() && deletes.isEmpty())
        return; // in step: no further command ends the dialogue
    QString package = writes.join(QLatin1Char('#'));
    if (!deletes.isEmpty())
        package = deletes.join(QLatin1Char('#')) + QLatin1Char('$') + package;
    ctx.AddReconcileMessage(32, 0, QStringLiteral("GETLIST"), QString());
    ctx.AddReconcileMessage(32, 0, QStringLiteral("SENDLIST"), package);
}

// The certificates of a key name, Base64 joined by "|"; none: an empty text.
void KeyNameCertificates(TRequestContext &ctx)
{
    ctx.SessionUser();
    TStatement st(ctx.Db(), "SELECT certificate FROM dv_key_certificate WHERE key_name = ?1 ORDER BY id");
    st.Bind(1, ctx.BodyValue("ServerData"));
    QStringList certs;
    while (st.Step())
        certs << st.Text(0);
    ctx.SetBodyValue("ClientData", certs.join(QLatin1Char('|')));
}

// A package of the central bank's B2B service booked (164): the package's id, the report group ("1" or "2")
// and the content, which must be there.
void BookB2BPackage(TRequestContext &ctx)
{
    const QString id = ctx.BodyValue("MasterViewSelectedRows").trimmed();
    const QString group = ctx.BodyValue("SubDetailViewSelectedRows").trimmed();
    const QString content = ctx.BodyValue("DetailViewSelectedRows").trimmed();
    if (id.isEmpty() || (group != QLatin1String("1") && group != QLatin1String("2")) || content.isEmpty())
        throw Exception(QStringLiteral("Request 164 needs a package id, its report group 1 or 2 and its content."));
    TStatement st(ctx.Db(), "INSERT INTO dv_b2b_booking (package_id, report_group, content, program_module) "
                            "VALUES (?1, ?2, ?3, ?4)");
    st.Bind(1, id);
    st.Bind(2, group);
    st.Bind(3, content);
    st.Bind(4, qint64(ctx.BodyValue("ksProgramModuleId").trimmed().toLongLong()));
    st.Step();
}

} // namespace

bool AnswerBatchPrint(TRequestContext &ctx)
{
    const QStringList ids = ctx.BodyValue("ClientData").split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (ids.isEmpty())
        return false;
    bool ok = false;
    const qint64 first = ids.first().trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    TStatement st(ctx.Db(), "SELECT package, closing_text FROM dv_print_document WHERE id = ?1");
    st.Bind(1, first);
    if (!st.Step())
        throw Exception(QStringLiteral("Document %1 is not there to print.").arg(first));
    // The list left shrinks by the document sent, unless the switch keeps it as it came.
    const QStringList rest = Meta(ctx.Db(), "batchprint_no_shrink") == QLatin1String("1") ? ids : ids.mid(1);
    ctx.AddReconcileMessage(47, 0, rest.join(QLatin1Char(';')) + QStringLiteral("§§") + st.Text(1), st.Text(0));
    return true;
}

void RegisterDocumentHandlers(THandlerRegistry &registry)
{
    registry.Register(138, OfflineDocuments);
    registry.Register(130, KeyNameCertificates);
    registry.Register(164, BookB2BPackage);
}
