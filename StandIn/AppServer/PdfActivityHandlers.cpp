/*
 * Answers two PDF activities on an invoice by adding messages to the reply. Both start from the
 * invoice's current document, read from the database into a TDemoPdf. The preview sends it
 * straight back as message 24. Signing takes two requests: the first finds no signed PDF in the
 * body and sends message 65 with a copy prepared for signing, the second brings the signed PDF,
 * which is stored, confirmed and previewed. No state is kept between the two; the message in the
 * body alone tells them apart.
 */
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
    // If several documents of the invoice are marked current, the one with the highest id wins.
    TStatement st(ctx.Db(), "SELECT title, body, pages, comment, layer_text FROM dv_viewer_document WHERE view_id = 30 "
                            "AND position_id = ?1 AND is_current = 1 ORDER BY id DESC LIMIT 1");
    st.Bind(1, invoice);
    if (!st.Step())
        throw Exception(QStringLiteral("Račun %1 nima dokumenta.").arg(invoice));
    TDemoPdf pdf;
    pdf.Title = st.Text(0);
    // The body is stored as one text and split at line feeds, blank lines included, so line
    // positions in the PDF follow the stored text.
    pdf.Lines = st.Text(1).split(QLatin1Char('\n'));
    pdf.Pages = int(st.Int(2));
    pdf.Comment = st.Text(3);
    pdf.LayerText = st.Text(4);
    return pdf;
}

QString InvoiceNumber(TRequestContext &ctx, qint64 invoice)
{
    // The number is used for texts shown to the user, so a missing invoice row falls back to the
    // id instead of raising.
    TStatement st(ctx.Db(), "SELECT number FROM invoice WHERE id = ?1");
    st.Bind(1, invoice);
    return st.Step() ? st.Text(0) : QString::number(invoice);
}

// The PDF as (packed) Base64 text, as the client reads it back.
void AddPdfMessage(TRequestContext &ctx, int type, const QString &pdf, const QString &params)
{
    // The PDF travels in MsgCaption and the signing parameters in HashToSign; a preview passes no
    // parameters.
    ctx.AddListItem("ReconcileMessages", {{"MsgType", QString::number(type)},
                                          {"ID", QStringLiteral("4")},
                                          {"ksViewId", QStringLiteral("0")},
                                          {"MsgCode", QStringLiteral("true")},
                                          {"MsgCaption", pdf},
                                          {"HashToSign", params},
                                          {"ErrLevel", QStringLiteral("0")},
                                          {"Handled", QStringLiteral("0")}});
}

// The signed PDF of a handled message 65 the request brings back; empty when there is none.
QString SignedPdf(TRequestContext &ctx)
{
    // With several messages 65 that carry a UserInputSpec, the last one's value is kept.
    QString value;
    for (xmlNode *m : XmlChildren(ctx.BodyNode(), "ReconcileMessages")) {
        if (XmlElementText(XmlChild(m, "MsgType")).trimmed() == QLatin1String("65"))
            if (xmlNode *spec = XmlChild(m, "UserInputSpec"))
                value = XmlElementText(XmlChild(spec, "Value"));
        // Each ReconcileMessages element is removed from the body, whatever its type, and only
        // after its value was read. Unlinking must come first, because xmlFreeNode does not take
        // the node out of its parent's child list.
        xmlUnlinkNode(m);
        xmlFreeNode(m);
    }
    return value;
}

} // namespace

bool RunPdfMessageActivity(TRequestContext &ctx, const QString &code, const QList<qint64> &rows)
{
    // Other codes return before the rows are looked at, so an activity that is not handled here is
    // not refused for having none.
    if (code != QLatin1String("PREDOGLED") && code != QLatin1String("PODPISI"))
        return false;
    if (rows.isEmpty())
        throw Exception(QStringLiteral("Aktivnost nima računa, na katerem bi se izvedla."));
    // Further rows are ignored: the activity works on one invoice per request.
    const qint64 invoice = rows.first();
    // Read before the two codes part, so an invoice without a document raises even when a signed
    // PDF comes back.
    TDemoPdf pdf = InvoiceDocument(ctx, invoice);
    if (code == QLatin1String("PREDOGLED")) {
        AddPdfMessage(ctx, 24, QString::fromLatin1(DemoPdfBytes(pdf).toBase64()), QString());
        return true;
    }
    // Empty on the first request of a signing, which then falls through to message 65 below.
    const QString signedPdf = SignedPdf(ctx);
    if (!signedPdf.isEmpty()) {
        const QString fileName = QStringLiteral("Račun %1 (podpisan).pdf").arg(InvoiceNumber(ctx, invoice));
        TStatement keep(ctx.Db(), "INSERT INTO dv_signed_document (user_id, invoice_id, file_name, pdf) VALUES (?1, ?2, ?3, ?4)");
        keep.Bind(1, ctx.SessionUser());
        keep.Bind(2, invoice);
        keep.Bind(3, fileName);
        keep.Bind(4, signedPdf);
        keep.Step();
        // The user hears what became of the signature and sees the signed document as it was kept.
        ctx.AddListItem("ReconcileMessages", {{"MsgType", QStringLiteral("2")},
                                              {"MsgCaption", QStringLiteral("Račun %1 je podpisan. Podpisani dokument \"%2\" je "
                                                                            "shranjen na strežniku; predogled ga pokaže.")
                                                                     .arg(InvoiceNumber(ctx, invoice), fileName)},
                                              {"ErrLevel", QStringLiteral("0")},
                                              {"Handled", QStringLiteral("0")}});
        // The preview shows the text just stored, not a PDF built anew from the invoice's
        // document, which would lack the signature.
        AddPdfMessage(ctx, 24, signedPdf, QString());
        return true;
    }
    // The signature goes in the picture above the line "Podpis kupca", then the user's certificate signs.
    pdf.Pages = 1;
    // The copy to sign leaves out the stored comment and layer text. Only this local object
    // changes; the stored document stays as it was.
    pdf.Comment.clear();
    pdf.LayerText.clear();
    pdf.Lines << QString() << QStringLiteral("Prejel in potrjuje kupec:") << QStringLiteral("Podpis kupca");
    pdf.Pictures = {QSize(200, 50)};
    pdf.PicturesBeforeLine = int(pdf.Lines.size()) - 1;
    // The parameters are name=value lines parted by CR LF and travel beside the PDF in the same
    // message.
    AddPdfMessage(ctx, 65, QString::fromLatin1(DemoPdfBytes(pdf).toBase64()),
                  QStringLiteral("ManualSign=1\r\nManualSignImageIndex=-1\r\nManualSignatureMinPoints=10\r\n"
                                 "ManualSignatureBorderStyle=Dash\r\nDigitalSign=1\r\nDigitalSignCert=MY\r\n"
                                 "NextBtnCaption=Podpiši\r\nTitle=Podpis računa"));
    return true;
}
