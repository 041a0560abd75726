#include "StandIn/AppServer/ViewerHandlers.h"

#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Compression.h"
#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/PacketWriter.h"
#include "StandIn/AppServer/ReportHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <QStringList>

// The documents a PDF viewer shows (154): a document version by its id, or the current version of a
// record's document by the record's view and position; the demo's versions are small PDFs made from their
// title and text. The special days of a calendar (157) for the scheduler's range.

namespace {

QString ViewerPacked(const QByteArray &content)
{
    const QByteArray packed = CompressBytes(content);
    QByteArray out;
    out.append(char(16)).append(char(32)).append(char(64)).append(char(packed.size() % 255));
    out.append(packed);
    return QString::fromLatin1(Base64Encode(out));
}

// PDF text: Latin-1 with its three special characters escaped; letters beyond it lose their marks.
QByteArray ViewerPdfText(const QString &text)
{
    QString plain = text.normalized(QString::NormalizationForm_D);
    QByteArray out;
    for (const QChar c : plain) {
        if (c.unicode() >= 0x300 && c.unicode() <= 0x36F)
            continue;
        const char ch = c.unicode() < 0x80 ? char(c.unicode()) : '?';
        if (ch == '(' || ch == ')' || ch == '\\')
            out.append('\\');
        out.append(ch);
    }
    return out;
}

// A one-page PDF with a title and lines of text, its cross-reference table counted.
QByteArray SmallPdf(const QString &title, const QStringList &lines)
{
    QByteArray content = "BT /F1 20 Tf 60 770 Td (" + ViewerPdfText(title) + ") Tj ET\n";
    int y = 730;
    for (const QString &line : lines) {
        content += "BT /F1 12 Tf 60 " + QByteArray::number(y) + " Td (" + ViewerPdfText(line) + ") Tj ET\n";
        y -= 18;
    }
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << int(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = int(pdf.size());
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const int o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

void ViewerDocument(TRequestContext &ctx)
{
    // The report runner asks for a report's document to mail (purpose 5).
    if (IsReportMailRequest(ctx))
        return ReportMailDocument(ctx);
    bool ok = false;
    qint64 version = ctx.BodyValue("ServerData").trimmed().toLongLong(&ok);
    if (!ok)
        version = -1;
    if (version < 0) {
        const qint64 view = ctx.BodyValue("Master_ksViewId").trimmed().toLongLong(&ok);
        const qint64 position = ok ? ctx.BodyValue("MasterViewPosition").trimmed().toLongLong(&ok) : -1;
        if (!ok || view < 0 || position < 0)
            throw Exception(QStringLiteral("Request 154 names neither a document version nor a record."));
        TStatement current(ctx.Db(), "SELECT id FROM dv_viewer_document WHERE view_id = ?1 AND position_id = ?2 "
                                     "AND is_current = 1 ORDER BY id DESC LIMIT 1");
        current.Bind(1, view);
        current.Bind(2, position);
        if (!current.Step()) {
            // A record without a document: the viewer stays empty.
            ctx.SetBodyValue("ClientData", QString());
            ctx.SetBodyValue("ServerData", QStringLiteral("-1"));
            return;
        }
        version = current.Int(0);
    }
    TStatement st(ctx.Db(), "SELECT title, body FROM dv_viewer_document WHERE id = ?1");
    st.Bind(1, version);
    if (!st.Step())
        throw Exception(QStringLiteral("Document version %1 does not exist.").arg(version));
    ctx.SetBodyValue("ClientData", ViewerPacked(SmallPdf(st.Text(0), st.Text(1).split(QLatin1Char('\n')))));
    ctx.SetBodyValue("ServerData", QString::number(version));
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

QString PackedSmallPdf(const QString &title, const QStringList &lines) { return ViewerPacked(SmallPdf(title, lines)); }

void RegisterViewerHandlers(THandlerRegistry &registry)
{
    registry.Register(154, ViewerDocument);
    registry.Register(157, SpecialDays);
}
