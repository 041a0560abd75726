#include "StandIn/AppServer/ViewerHandlers.h"

#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Compression.h"
#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/DemoPdf.h"
#include "StandIn/AppServer/PacketWriter.h"
#include "StandIn/AppServer/ReportHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <QStringList>

#include <libxml/tree.h>

// The documents a PDF viewer shows (154): a document version by its id, or the current version of a
// record's document by the record's view and position, with the record's other versions, documents and
// files; the demo's versions are PDFs made from their title and text. The special days of a calendar (157) for the scheduler's range.

namespace {

QString ViewerPacked(const QByteArray &content)
{
    const QByteArray packed = CompressBytes(content);
    QByteArray out;
    out.append(char(16)).append(char(32)).append(char(64)).append(char(packed.size() % 255));
    out.append(packed);
    return QString::fromLatin1(Base64Encode(out));
}

QByteArray VersionPdf(const QString &title, const QString &body, int pages, const QString &comment, const QString &layer)
{
    TDemoPdf pdf;
    pdf.Title = title;
    pdf.Lines = body.split(QLatin1Char('\n'));
    pdf.Pages = pages;
    pdf.Comment = comment;
    pdf.LayerText = layer;
    return DemoPdfBytes(pdf);
}

void AddText(xmlNode *parent, const char *name, const QString &value)
{
    xmlNewTextChild(parent, nullptr, BAD_CAST name, BAD_CAST value.toUtf8().constData());
}

xmlNode *PrintProcessorNode(TRequestContext &ctx)
{
    xmlNode *pp = XmlChild(ctx.BodyNode(), "PrintProcessor");
    return pp ? pp : xmlNewChild(ctx.BodyNode(), nullptr, BAD_CAST "PrintProcessor", nullptr);
}

// A record's document versions: the version asked for (or the record's current one) as packed PDF data,
// its signature (file and size), the version groups as PrintField items (FieldName the document, DataType
// its current version, Value the versions and kValue their captions) and the record's other files as
// PrintTable items. A version whose signature the client sends back is answered "CURRENT_VERSION_IS_OK".
void ViewerDocument(TRequestContext &ctx)
{
    // The report runner asks for a report's document to mail (purpose 5).
    if (IsReportMailRequest(ctx))
        return ReportMailDocument(ctx);
    bool ok = false;
    qint64 version = ctx.BodyValue("MasterViewPosition").trimmed().toLongLong(&ok);
    if (!ok)
        version = -1;
    if (version < 0) {
        const qint64 view = ctx.BodyValue("Detail_ksViewId").trimmed().toLongLong(&ok);
        const qint64 position = ok ? ctx.BodyValue("DetailViewPosition").trimmed().toLongLong(&ok) : -1;
        if (!ok || view < 0 || position < 0)
            throw Exception(QStringLiteral("Request 154 names neither a document version nor a record."));
        TStatement current(ctx.Db(), "SELECT id FROM dv_viewer_document WHERE view_id = ?1 AND position_id = ?2 "
                                     "AND is_current = 1 ORDER BY id DESC LIMIT 1");
        current.Bind(1, view);
        current.Bind(2, position);
        if (!current.Step()) {
            // A record without a document: the viewer shows the server's text.
            ctx.SetBodyValue("MasterViewSelectedRows", QString());
            ctx.SetBodyValue("MasterViewNextCode", QStringLiteral("Zapis nima dokumenta."));
            return;
        }
        version = current.Int(0);
    }
    TStatement st(ctx.Db(), "SELECT view_id, position_id, title, body, file_name, print_allowed, signature, pages, "
                            "comment, layer_text FROM dv_viewer_document WHERE id = ?1");
    st.Bind(1, version);
    if (!st.Step())
        throw Exception(QStringLiteral("Document version %1 does not exist.").arg(version));
    const qint64 view = st.Int(0), position = st.Int(1);
    const QByteArray pdf = VersionPdf(st.Text(2), st.Text(3), int(st.Int(7)), st.Text(8), st.Text(9));
    // The version, its file and its size: another version never passes for the one the client shows.
    const QString signature = QString::number(version) + QLatin1Char(':') + st.Text(4) + QLatin1Char(':') + QString::number(pdf.size());
    ctx.SetBodyValue("MasterViewPosition", QString::number(version));
    if (ctx.BodyValue("DetailViewSelectedRows") == signature) {
        ctx.SetBodyValue("MasterViewSelectedRows", QString());
        ctx.SetBodyValue("MasterViewNextCode", QStringLiteral("CURRENT_VERSION_IS_OK"));
        return;
    }
    ctx.SetBodyBytes("MasterViewSelectedRows", ViewerPacked(pdf).toLatin1());
    ctx.SetBodyValue("MasterViewNextCode", QString());
    ctx.SetBodyValue("DetailViewSelectedRows", signature);
    ctx.SetBodyValue("MasterViewInsertIsLeaf", st.Text(4));
    ctx.SetBodyValue("MasterViewPositionChanged", st.Int(5) ? QStringLiteral("true") : QStringLiteral("false"));
    ctx.SetBodyValue("Detail_FSum", st.Text(6));

    xmlNode *pp = PrintProcessorNode(ctx);
    TStatement groups(ctx.Db(), "SELECT document_id, MAX(document_caption), COALESCE(MAX(CASE WHEN is_current = 1 THEN id END), "
                                "MAX(id)) FROM dv_viewer_document WHERE view_id = ?1 AND position_id = ?2 "
                                "GROUP BY document_id ORDER BY document_id");
    groups.Bind(1, view);
    groups.Bind(2, position);
    while (groups.Step()) {
        xmlNode *field = xmlNewChild(pp, nullptr, BAD_CAST "PrintField", nullptr);
        AddText(field, "FieldName", QString::number(groups.Int(0)));
        AddText(field, "FieldAlias", groups.Text(1));
        AddText(field, "DataType", QString::number(groups.Int(2)));
        TStatement versions(ctx.Db(), "SELECT id, version_caption FROM dv_viewer_document WHERE view_id = ?1 AND "
                                      "position_id = ?2 AND document_id = ?3 ORDER BY id");
        versions.Bind(1, view);
        versions.Bind(2, position);
        versions.Bind(3, groups.Int(0));
        QStringList captions;
        while (versions.Step()) {
            AddText(field, "Value", QString::number(versions.Int(0)));
            captions << versions.Text(1);
        }
        for (const QString &caption : captions)
            AddText(field, "kValue", caption);
    }
    TStatement files(ctx.Db(), "SELECT name, title, body FROM dv_viewer_file WHERE view_id = ?1 AND position_id = ?2 ORDER BY id");
    files.Bind(1, view);
    files.Bind(2, position);
    while (files.Step()) {
        xmlNode *table = xmlNewChild(pp, nullptr, BAD_CAST "PrintTable", nullptr);
        AddText(table, "FieldName", files.Text(0));
        AddText(table, "Value", ViewerPacked(VersionPdf(files.Text(1), files.Text(2), 1, QString(), QString())));
    }
}

void SpecialDays(TRequestContext &ctx)
{
    const QString calendar = ctx.BodyValue("MasterViewNextCode").trimmed();
    const QString from = ctx.BodyValue("Detail_SortFields").trimmed(), to = ctx.BodyValue("Detail_RequiredFields").trimmed();
    if (from.size() != 8 || to.size() != 8)
        throw Exception(QStringLiteral("Request 157 needs its range as two dates yyyymmdd."));
    TStatement st(ctx.Db(), "SELECT day, caption, color FROM dv_special_day WHERE calendar = ?1 AND day BETWEEN ?2 AND ?3 "
                            "ORDER BY day");
    st.Bind(1, calendar);
    st.Bind(2, from);
    st.Bind(3, to);
    int rows = 0;
    const QByteArray packet = RowsPacket(st, QStringLiteral("dv_special_day"),
                                         {{QStringLiteral("Day"), ftDateTime, 0},
                                          {QStringLiteral("Caption"), ftWideString, 100},
                                          {QStringLiteral("Color"), ftWideString, 20}},
                                         &rows, 5000);
    ctx.SetBodyValue("ClientData", rows ? QString::fromLatin1(Base64Encode(packet)) : QString());
}

} // namespace

QString PackedSmallPdf(const QString &title, const QStringList &lines)
{
    return ViewerPacked(VersionPdf(title, lines.join(QLatin1Char('\n')), 1, QString(), QString()));
}

void RegisterViewerHandlers(THandlerRegistry &registry)
{
    registry.Register(154, ViewerDocument);
    registry.Register(157, SpecialDays);
}
