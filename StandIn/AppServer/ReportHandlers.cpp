/*
 * Checks print requests, records them in dv_print_request and fills the PrintProcessor element
 * with what the client needs to print. The handlers begin with the fault switch and the session,
 * parse ids strictly through Number, and call Keep before they change the body. Request and reply
 * share one XML body, so what is added to PrintProcessor travels back beside what was received. A
 * bad id or mode ends the request with an exception.
 */
#include "StandIn/AppServer/ReportHandlers.h"

#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/DocumentHandlers.h"
#include "StandIn/AppServer/PrintTables.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/Statement.h"
#include "StandIn/AppServer/ViewerHandlers.h"

#include <QStringList>

#include <libxml/tree.h>

// The print requests check what the client sends and keep it in dv_print_request, so that tests read
// back what travelled; the print itself is the client's.

namespace {

// Strict on purpose of the callers: " 12 " gives 12, while an empty text or "12a" throws, with
// what naming the element at fault.
qint64 Number(const QString &text, const char *what)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw Exception(QStringLiteral("%1 is not a number: \"%2\".").arg(QLatin1String(what), text));
    return n;
}

// Stores the request in the form in which the body holds it at this moment, so it has to run
// before a handler overwrites the view or the position.
void Keep(TRequestContext &ctx, const QString &printIds, const QString &globalFilters)
{
    xmlNode *pp = XmlChild(ctx.BodyNode(), "PrintProcessor");
    TStatement st(ctx.Db(), "INSERT INTO dv_print_request (request_type, view_id, position, report_id, print_mode, "
                            "report_purpose, language, print_ids, global_filters, client_data, program_module_id) "
                            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    // The request type is bound as a number; the values from the body are kept as text, without
    // being parsed.
    st.Bind(1, qint64(ctx.RequestType()));
    st.Bind(2, ctx.BodyValue("Master_ksViewId"));
    st.Bind(3, ctx.BodyValue("MasterViewPosition"));
    st.Bind(4, XmlElementText(XmlChild(pp, "ksReportId")));
    st.Bind(5, XmlElementText(XmlChild(pp, "PrintMode")));
    st.Bind(6, XmlElementText(XmlChild(pp, "ReportPurpose")));
    st.Bind(7, XmlElementText(XmlChild(pp, "Language")));
    st.Bind(8, printIds);
    st.Bind(9, globalFilters);
    st.Bind(10, ctx.BodyValue("ClientData"));
    st.Bind(11, ctx.BodyValue("ksProgramModuleId"));
    st.Step();
}

// Joins the filters into one text, for example "Year=2024;Unit=3"; without filters it is empty.
QString GlobalFilters(TRequestContext &ctx)
{
    QStringList pairs;
    for (xmlNode *item : XmlChildren(ctx.BodyNode(), "GlobalFilterValues"))
        pairs << XmlElementText(XmlChild(item, "FieldName")) + QLatin1Char('=') + XmlElementText(XmlChild(item, "Value"));
    return pairs.join(QLatin1Char(';'));
}

// Serves requests 34, 153 and 165, which differ in the modes they accept and in what is added to
// the reply. The checks stand before Keep, so a request refused by them leaves no row behind.
void PrintRequest(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    xmlNode *pp = XmlChild(ctx.BodyNode(), "PrintProcessor");
    if (!pp)
        throw Exception(QStringLiteral("Request 34 carries no PrintProcessor."));
    const qint64 reportId = Number(XmlElementText(XmlChild(pp, "ksReportId")), "ksReportId");
    TStatement report(ctx.Db(), "SELECT 1 FROM ksReport WHERE ksReportId = ?1");
    report.Bind(1, reportId);
    if (!report.Step())
        throw Exception(QStringLiteral("Report %1 does not exist.").arg(reportId));
    // 1 preview, 2 print, 4 a file the client produces for an upload, 5 e-mail; 153 prints here (7); 165
    // mails the documents of several records from here (recorded, nothing is sent).
    const qint64 mode = Number(XmlElementText(XmlChild(pp, "PrintMode")), "PrintMode");
    const bool onServer = ctx.RequestType() == 153;
    // Checked apart because the next test would also let modes 1, 2 and 4 through for request 165.
    if (ctx.RequestType() == 165 && mode != 5)
        throw Exception(QStringLiteral("Request 165 mails documents, not print mode %1.").arg(mode));
    // Mode 7 belongs to request 153 alone: it is refused for the other requests, and 153 refuses
    // everything else.
    if (onServer ? mode != 7 : (mode != 1 && mode != 2 && mode != 4 && mode != 5))
        throw Exception(QStringLiteral("Print mode %1 is not known to request %2.").arg(mode).arg(ctx.RequestType()));
    const QList<xmlNode *> ids = XmlChildren(pp, "Print_Id");
    const QString purpose = XmlElementText(XmlChild(pp, "ReportPurpose")).trimmed();
    // Purpose 8 asks for the print fields of the filters alone.
    const bool filterFields = ctx.RequestType() == 34 && purpose == QLatin1String("8");
    if (ids.isEmpty() && !filterFields)
        throw Exception(QStringLiteral("Request %1 names no record to print.").arg(ctx.RequestType()));
    // Parsing every id before Keep means one bad id refuses the request. The numbers are written
    // out anew, so " 7" and "8" are kept as "7;8".
    QStringList printIds;
    for (xmlNode *id : ids)
        printIds << QString::number(Number(XmlElementText(id), "Print_Id"));
    // The PrintProcessor goes back as it came: the client's runner reads it.
    Keep(ctx, printIds.join(QLatin1Char(';')), GlobalFilters(ctx));
    if (filterFields) {
        // One print field per filter sent: "filter:" and its field, valued "field:value".
        for (xmlNode *filter : XmlChildren(ctx.BodyNode(), "FilterValues")) {
            // A filter on Year with the value 2024 becomes a field named "filter:Year" with the
            // value "Year:2024".
            const QString name = XmlElementText(XmlChild(filter, "FieldName"));
            xmlNode *field = xmlNewChild(pp, nullptr, BAD_CAST "PrintField", nullptr);
            SetXmlChildText(field, "FieldName", QStringLiteral("filter:") + name);
            SetXmlChildText(field, "FieldAlias", QString());
            SetXmlChildText(field, "DataType", QStringLiteral("1"));
            SetXmlChildText(field, "Value", name + QLatin1Char(':') + XmlElementText(XmlChild(filter, "Value")));
        }
    }
    // Tables are added for a client that prints by itself; a print on the server is answered with
    // a message instead.
    if (!onServer)
        AddPrintTables(ctx, pp, reportId, printIds, purpose == QLatin1String("7"));
    if (onServer)
        ctx.AddReconcileMessage(2, 0, QString(), QStringLiteral("Izpis %1 se tiska na strežniku.").arg(reportId));
}

// The template texts of a view as print fields: the caption as the name and the text's id as the type.
void AddTemplateTexts(TRequestContext &ctx, xmlNode *pp, qint64 viewId)
{
    // Sorting by id after FOrder keeps the order stable when two texts share the same FOrder.
    TStatement texts(ctx.Db(), "SELECT id, caption FROM dv_template_text WHERE ksViewId = ?1 ORDER BY FOrder, id");
    texts.Bind(1, viewId);
    while (texts.Step()) {
        xmlNode *field = xmlNewChild(pp, nullptr, BAD_CAST "PrintField", nullptr);
        SetXmlChildText(field, "FieldName", texts.Text(1));
        SetXmlChildText(field, "DataType", QString::number(texts.Int(0)));
    }
}

// Request 152 may come without a PrintProcessor, so one is created under the body for the reply to
// fill.
xmlNode *PrintProcessorOf(TRequestContext &ctx)
{
    xmlNode *pp = XmlChild(ctx.BodyNode(), "PrintProcessor");
    return pp ? pp : xmlNewChild(ctx.BodyNode(), nullptr, BAD_CAST "PrintProcessor", nullptr);
}

// 152: a document version (view 710) names its view, record and report, with the view's template texts;
// another view lists its template texts, or, with a text's id in Master_ksLayoutId, gives that text.
void DocumentVersionReport(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    const qint64 viewId = Number(ctx.BodyValue("Master_ksViewId"), "Master_ksViewId");
    // Must come before the branch for view 710, which replaces the view and position in the body.
    // A request whose version or text is then not found is therefore kept as well.
    Keep(ctx, QString(), QString());
    if (viewId != 710) {
        const qint64 textId = Number(ctx.BodyValue("Master_ksLayoutId"), "Master_ksLayoutId");
        // -1 asks for the list of texts; any other number is the id of one text.
        if (textId == -1) {
            AddTemplateTexts(ctx, PrintProcessorOf(ctx), viewId);
            return;
        }
        // Both the id and the view have to match, so a text cannot be fetched through another
        // view.
        TStatement text(ctx.Db(), "SELECT rvxml FROM dv_template_text WHERE id = ?1 AND ksViewId = ?2");
        text.Bind(1, textId);
        text.Bind(2, viewId);
        if (!text.Step())
            throw Exception(QStringLiteral("Template text %1 of view %2 does not exist.").arg(textId).arg(viewId));
        ctx.SetBodyValue("Master_RequiredFields", text.Text(0));
        return;
    }
    // The position changes its meaning here: it arrives as the version's id and leaves as the
    // record's. Version 15 stored with view 120, record 7 and report 3 is answered as view 120,
    // position 7 and ksReportId 3, with the texts of view 120.
    const qint64 version = Number(ctx.BodyValue("MasterViewPosition"), "MasterViewPosition");
    TStatement st(ctx.Db(), "SELECT ksViewId, RecordId, ksReportId FROM kdsDocumentVersion WHERE kdsDocumentVersionId = ?1");
    st.Bind(1, version);
    if (!st.Step())
        throw Exception(QStringLiteral("Document version %1 does not exist.").arg(version));
    ctx.SetBodyValue("Master_ksViewId", QString::number(st.Int(0)));
    ctx.SetBodyValue("MasterViewPosition", QString::number(st.Int(1)));
    xmlNode *pp = PrintProcessorOf(ctx);
    SetXmlChildText(pp, "ksReportId", QString::number(st.Int(2)));
    AddTemplateTexts(ctx, pp, st.Int(0));
}

// Takes no ids from a PrintProcessor, so nothing is parsed here: the request is kept as it came
// and AnswerBatchPrint builds the reply.
void ClientDataRequest(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    Keep(ctx, QString(), QString());
    AnswerBatchPrint(ctx);
}

} // namespace

// Only looks at the body and changes nothing, so it can be asked before a handler is chosen.
// Without a PrintProcessor the answer is false.
bool IsReportMailRequest(TRequestContext &ctx)
{
    xmlNode *pp = XmlChild(ctx.BodyNode(), "PrintProcessor");
    return pp && XmlElementText(XmlChild(pp, "ReportPurpose")).trimmed() == QLatin1String("5");
}

// Answers with one record's document as a PDF. The ids are checked before Keep, but the configured
// refusal and the report lookup come after it, so those two outcomes still leave a kept request.
void ReportMailDocument(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    xmlNode *pp = XmlChild(ctx.BodyNode(), "PrintProcessor");
    const qint64 reportId = Number(XmlElementText(XmlChild(pp, "ksReportId")), "ksReportId");
    const QList<xmlNode *> ids = XmlChildren(pp, "Print_Id");
    if (ids.size() != 1)
        throw Exception(QStringLiteral("Request 154 mails the document of one record, not %1.").arg(ids.size()));
    const qint64 id = Number(XmlElementText(ids.first()), "Print_Id");
    Keep(ctx, QString::number(id), GlobalFilters(ctx));
    // A text set under mail_document_refusal is returned in MasterViewNextCode and no document is
    // made; an empty one lets the request go on.
    if (const QString refusal = Meta(ctx.Db(), "mail_document_refusal"); !refusal.isEmpty()) {
        ctx.SetBodyValue("MasterViewNextCode", refusal);
        return;
    }
    TStatement report(ctx.Db(), "SELECT Caption FROM ksReport WHERE ksReportId = ?1");
    report.Bind(1, reportId);
    if (!report.Step())
        throw Exception(QStringLiteral("Report %1 does not exist.").arg(reportId));
    // Cleared so that a value the client sent in this field does not come back looking like a
    // refusal.
    ctx.SetBodyValue("MasterViewNextCode", QString());
    ctx.SetBodyValue("MasterViewSelectedRows",
                     PackedSmallPdf(report.Text(0), {QStringLiteral("Dokument zapisa %1").arg(id)}));
}

void RegisterReportHandlers(THandlerRegistry &registry)
{
    registry.Register(34, PrintRequest);
    registry.Register(153, PrintRequest);
    registry.Register(165, PrintRequest);
    registry.Register(152, DocumentVersionReport);
    registry.Register(167, ClientDataRequest);
}
