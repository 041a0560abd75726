// The rich-text template reports of the demo as a user gets them: the report run against the stand-in server
// for the first partner, written to PDF, and its pages rendered.
//   template  the partners' contract (report 970): PREFIX-p1.png and PREFIX-p2.png
//   flipped   the partners' notice (report 971): its three pages side by side in PREFIX.png
#include "tools/WindowShot.h"

#include "Client/helpers/Request.h"
#include "Client/reports/kReportGen.h"
#include "Client/reports/kReportRunner.h"
#include "Client/session/TksDM.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>

#include <cstdio>

namespace {

// Turns one page, counted from 0, into a picture with a thin grey border, so that the white paper
// stands out from its surroundings.
QImage Render(QPdfDocument &document, int page)
{
    // 100 dpi: the page as it reads on a screen.
    const QSize size = (document.pagePointSize(page) * 100.0 / 72.0).toSize();
    // At 100 dpi an A4 page of 595 x 842 points gives 826 x 1169 pixels.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.drawImage(0, 0, document.render(page, size));
    painter.setPen(QColor(160, 160, 160));
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height;
    // without the -1 the right and bottom edges would fall outside the image.
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: dv_template_shot template|flipped PREFIX\n");
        return 2;
    }
    const QString kind = QString::fromLocal8Bit(argv[1]), prefix = QString::fromLocal8Bit(argv[2]);
    // Any word other than "flipped" is handled as the template report.
    const int report = kind == u"flipped" ? 971 : 970;
    TStandInLogOn session;
    // The log-on comes before the first use of ksDM below.
    session.LogIn(QStringLiteral("demo"));
    TXMLDocument reply;
    IXMLRequest request = ksDM->GetNullRequest(reply);
    request.Body().Set_kuaRequestTypeId(34);
    const TXMLPrintProcessor pp = request.Body().PrintProcessor();
    pp.Set_ksReportId(report);
    pp.Set_PrintMode(1);
    pp.Print_Id().Add(1);
    if (!ksDM->DoServerRequest(request)) {
        std::fprintf(stderr, "dv_template_shot: the print request failed\n");
        return 1;
    }
    const QString pdf = prefix + QStringLiteral(".pdf");
    // The result is judged by the file alone, so a PDF left from an earlier run would pass for a
    // new one.
    QFile::remove(pdf);
    // Must be set before RunReport, as it gives the generator the output path.
    ReportRunnerSteps().PrepareGenerator = [&pdf](TkReportGenerator &g) { g.FGeneratedFileName = pdf; };
    TRunReportArgs a;
    a.ViewId = 1;
    a.ReportId = report;
    a.PrintMode = 4;
    // Read from the request again after the server call, not taken from the earlier pp.
    a.PrintProcessor = request.Body().PrintProcessor();
    RunReport(a);
    QPdfDocument document;
    document.load(pdf);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
        std::fprintf(stderr, "dv_template_shot: %s was not written\n", qPrintable(pdf));
        return 1;
    }
    if (kind != u"flipped") {
        // A one-page document gives only -p1.png; pages after the second are not saved.
        for (int p = 0; p < std::min(2, document.pageCount()); ++p)
            if (!Render(document, p).save(prefix + QStringLiteral("-p%1.png").arg(p + 1)))
                return 1;
        return 0;
    }
    // Pages are rendered first because the canvas needs their total width and greatest height.
    // Three A4 pages give 3 * (826 + 20) + 20 = 2558 by 1169 + 40 = 1209 pixels.
    std::vector<QImage> pages;
    int width = 0, height = 0;
    for (int p = 0; p < document.pageCount(); ++p) {
        pages.push_back(Render(document, p));
        width += pages.back().width() + 20;
        height = std::max(height, pages.back().height());
    }
    QImage all(width + 20, height + 40, QImage::Format_ARGB32);
    all.fill(QColor(90, 90, 90));
    QPainter painter(&all);
    int x = 20;
    for (const QImage &page : pages) {
        // Lower pages are centred against the highest: one of 826 pixels beside 1169 starts at 20
        // + 343 / 2 = 191.
        painter.drawImage(x, 20 + (height - page.height()) / 2, page);
        x += page.width() + 20;
    }
    painter.end();
    return all.save(prefix + QStringLiteral(".png")) ? 0 : 1;
}
