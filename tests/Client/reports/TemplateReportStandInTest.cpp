// The partners' contract from the stand-in server: the definition in the session's report table, the print
// request's answer with the partner's name and invoices, the report run to a PDF and to a mail body.
#include "Client/helpers/Request.h"
#include "Client/reports/kReportGen.h"
#include "Client/reports/kReportRunner.h"
#include "Platform/data/ClientDataSet.h"
#include "tests/support/PdfText.h"
#include "tests/support/StandInSession.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace template_report_stand_in_test {

class TemplateReportStandIn : public StandInSessionTest
{
protected:
    TemplateReportStandIn() : saved(ReportRunnerSteps()) {}
    ~TemplateReportStandIn() override { ReportRunnerSteps() = saved; }
    void SetUp() override
    {
        StartServer();
        CreatedSession();
    }
    // The answer's print processor of request 34 for the contract of one partner.
    TXMLPrintProcessor PrintRequest(int partner, int report = 970)
    {
        IXMLRequest request = dm->GetNullRequest(reply);
        request.Body().Set_kuaRequestTypeId(34);
        const TXMLPrintProcessor pp = request.Body().PrintProcessor();
        pp.Set_ksReportId(report);
        pp.Set_PrintMode(1);
        pp.Print_Id().Add(partner);
        EXPECT_TRUE(dm->DoServerRequest(request));
        return request.Body().PrintProcessor();
    }
    TReportRunnerSteps saved;
    TXMLDocument reply;
};

TEST_F(TemplateReportStandIn, TheContractOfAPartnerIsATwoPagePdfAndAMailBody)
{
    const TXMLPrintProcessor pp = PrintRequest(1);
    ASSERT_EQ(pp.PrintTable().Count(), 1);
    TRunReportArgs a;
    a.ViewId = 1;
    a.ReportId = 970;
    a.PrintMode = 4;
    a.PrintProcessor = pp;
    a.Language = QStringLiteral("SI");
    QString generated;
    ReportRunnerSteps().PrepareGenerator = [&](TkReportGenerator &g) {
        g.FGeneratedFileName = env.Path(QStringLiteral("pogodba.pdf"));
        generated = g.FGeneratedFileName;
    };
    RunReport(a);
    ASSERT_TRUE(QFile::exists(generated));
    const QStringList pages = PdfPages(generated);
    ASSERT_EQ(pages.size(), 2) << pages.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Kovinarstvo Kranj d.o.o."))) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("2024-0001")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("150,00")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Stran: 1/2")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Stran: 2/2")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("DALVENOR"))) << "the letterhead on the first page";
    EXPECT_FALSE(pages[1].contains(QStringLiteral("DALVENOR")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Priloga: splošni pogoji"))) << "the second page's footer";
    EXPECT_FALSE(pages[0].contains(QStringLiteral("§")));

    // By mail (the definition's SendByEmail "1"): the body as HTML for the mail program.
    QString body;
    ReportRunnerSteps().ComposeMail = [&](const QString &, const QString &, const QString &Body, const QStringList *) { body = Body; };
    ReportRunnerSteps().PrepareGenerator = nullptr;
    a.PrintMode = 5;
    RunReport(a);
    EXPECT_TRUE(body.contains(QStringLiteral("Kovinarstvo Kranj d.o.o."))) << body.left(400).toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("2024-0001")));
    EXPECT_TRUE(body.contains(QStringLiteral("<table")));
}

TEST_F(TemplateReportStandIn, TheNoticePrintsItsWideTableOnATurnedPage)
{
    TRunReportArgs a;
    a.ViewId = 1;
    a.ReportId = 971;
    a.PrintMode = 4;
    a.PrintProcessor = PrintRequest(1, 971);
    QString generated;
    ReportRunnerSteps().PrepareGenerator = [&](TkReportGenerator &g) {
        g.FGeneratedFileName = env.Path(QStringLiteral("obvestilo.pdf"));
        generated = g.FGeneratedFileName;
    };
    RunReport(a);
    const QStringList pages = PdfPages(generated);
    ASSERT_EQ(pages.size(), 3) << pages.join(QStringLiteral("\n---\n")).toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Kovinarstvo Kranj d.o.o.")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Vijak M8"))) << pages[1].toStdString();
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Z DDV")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("Lep pozdrav")));
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("3"), generated});
    info.waitForFinished(30000);
    const QString sizes = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_TRUE(sizes.contains(QRegularExpression(QStringLiteral("Page +1 size: +595[.0-9]* x 84[12]")))) << sizes.toStdString();
    EXPECT_TRUE(sizes.contains(QRegularExpression(QStringLiteral("Page +2 size: +84[12][.0-9]* x 595")))) << "turned";
    EXPECT_TRUE(sizes.contains(QRegularExpression(QStringLiteral("Page +3 size: +595[.0-9]* x 84[12]"))));
}

} // namespace template_report_stand_in_test
