#include "StandIn/AppServer/PdfActivityHandlers.h"

#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/DemoPdf.h"
#include "StandIn/AppServer/Statement.h"

#include <libxml/tree.h>

namespace {

// The invoice's current document as the viewer shows it.
TDemoPdf InvoiceDocument(TRequestContext &ctx, qint64 invoice)
{
    TStatement st(ctx.Db(), "SELECT title, body, pages, comment, layer_text FROM dv_viewer_document WHERE view_id = 3 "
                            "AND position_id = ?1 AND is_current = 1 ORDER BY id DESC LIMIT 1");
    st.Bind(1, invoice);
    if (!st.Step())
        throw Exception(QStringLiteral("Račun %1 nima dokumenta.").arg(invoice));
    TDemoPdf pdf;
    pdf.Title = st.Text(0);
    pdf.Lines = st.Text(1).split(QLatin1Char('\n'));
    pdf.Pages = int(st.Int(2));
    pdf.Comment = st.Text(3);
    pdf.LayerText = st.Text(4);
    return pdf;
}

void AddPdfMessage(TRequestContext &ctx, int type, const QByteArray &pdf, const QString &params)
{
    ctx.AddListItem("ReconcileMessages", {{"MsgType", QString::number(type)},
                                          {"ID", QStringLiteral("4")},
                                          {"ksViewId", QStringLiteral("0")},
                                          {"MsgCode", QStringLiteral("true")},
                                          {"MsgCaption", QString::fromLatin1(pdf.toBase64())},
                                          {"HashToSign", params},
                                          {"ErrLevel", QStringLiteral("0")},
                                          {"Handled", QStringLiteral("0")}});
}

// The signed PDF of a handled message 65 the request brings back; empty when there is none.
QString SignedPdf(TRequestContext &ctx)
{
    QString value;
    for (xmlNode *m : XmlChildren(ctx.BodyNode(), "ReconcileMessages")) {
        if (XmlElementText(XmlChild(m, "MsgType")).trimmed() == QLatin1String("65"))
            if (xmlNode *spec = XmlChild(m, "UserInputSpec"))
                value = XmlElementText(XmlChild(spec, "Value"));
        xmlUnlinkNode(m);
        xmlFreeNode(m);
    }
    return value;
}

} // namespace

bool RunPdfMessageActivity(TRequestContext &ctx, const QString &code, const QList<qint64> &rows)
{
    if (code != QLatin1String("PREDOGLED") && code != QLatin1String("PODPISI"))
        return false;
    if (rows.isEmpty())
        throw Exception(QStringLiteral("Aktivnost nima računa, na katerem bi se izvedla."));
    const qint64 invoice = rows.first();
    TDemoPdf pdf = InvoiceDocument(ctx, invoice);
    if (code == QLatin1String("PREDOGLED")) {
        AddPdfMessage(ctx, 24, DemoPdfBytes(pdf), QString());
        return true;
    }
    const QString signedPdf = SignedPdf(ctx);
    if (!signedPdf.isEmpty()) {
        TStatement keep(ctx.Db(), "INSERT INTO dv_signed_document (user_id, invoice_id, pdf) VALUES (?1, ?2, ?3)");
        keep.Bind(1, ctx.SessionUser());
        keep.Bind(2, invoice);
        keep.Bind(3, signedPdf);
        keep.Step();
        return true;
    }
    // The signature goes in the picture above the line "Podpis kupca".
    pdf.Pages = 1;
    pdf.Comment.clear();
    pdf.LayerText.clear();
    pdf.Lines << QString() << QStringLiteral("Prejel in potrjuje kupec:") << QStringLiteral("Podpis kupca");
    pdf.Pictures = {QSize(200, 50)};
    AddPdfMessage(ctx, 65, DemoPdfBytes(pdf),
                  QStringLiteral("ManualSign=1\r\nManualSignImageIndex=-1\r\nManualSignatureMinPoints=10\r\n"
                                 "ManualSignatureBorderStyle=Dash\r\nNextBtnCaption=Podpiši\r\nTitle=Podpis računa"));
    return true;
}
