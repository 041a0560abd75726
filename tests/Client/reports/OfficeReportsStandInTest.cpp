// The Office templates and the payment slip against the stand-in server: the print request's answer
// (request 34) fills the demo's workbook and Word offer, and the UPN slip of a payment order prints to PDF.
#include "Client/helpers/Request.h"
#include "Client/reports/kReportGen.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/office/SheetReader.h"
#include "Platform/office/WordDocument.h"
#include "Platform/report/QRBand.h"
#include "Platform/report/QRFonts.h"
#include "Platform/report/QuickRep.h"
#include "Platform/rtl/Variant.h"
#include "tests/support/StandInSession.h"

#include <QPdfDocument>
#include <QTemporaryDir>

namespace office_reports_stand_in_test {

class OfficeReportsStandIn : public StandInSessionTest
{
protected:
    void SetUp() override
    {
        StartServer();
        CreatedSession();
    }
    TXMLPrintProcessor PrintRequest(int report, const QList<int> &ids)
    {
        IXMLRequest request = dm->GetNullRequest(reply);
        request.Body().Set_kuaRequestTypeId(34);
        const TXMLPrintProcessor pp = request.Body().PrintProcessor();
        pp.Set_ksReportId(report);
        pp.Set_PrintMode(4);
        for (int id : ids)
            pp.Print_Id().Add(id);
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns
        // nothing. The print processor is then looked up again in the answered request instead of
        // returning pp, which was filled before sending.
        EXPECT_TRUE(dm->DoServerRequest(request));
        return request.Body().PrintProcessor();
    }
    void Prepare(TkReportGenerator &gen, int report)
    {
        gen.ksReportCDS = dm->ksReportCDS.get();
        gen.ksViewCDS = dm->ksViewCDS.get();
        gen.ksViewSpecCDS = dm->ksViewSpecCDS.get();
        gen.ksLayoutCDS = dm->ksLayoutCDS.get();
        gen.ksSfkCDS = dm->ksSfkCDS.get();
        gen.ksVariableCDS = dm->ksVariableCDS.get();
        gen.ksReportId = report;
        // Locating also moves the data set to the report's record. A report number that the demo
        // data lacks ends Prepare here with a recorded failure, before the output paths are set.
        ASSERT_TRUE(dm->ksReportCDS->Locate(QStringLiteral("ksReportId"), Variant(report), TLocateOptions()));
        const QString data = folder.path() + QLatin1Char('/');
        gen.Excel_OutputFilePath = data + QStringLiteral("Excel/");
        gen.Word_OutputFilePath = data + QStringLiteral("Word/");
        gen.PDF_OutputFilePath = data + QStringLiteral("PDF/");
        gen.UserUserName = QStringLiteral("demo");
        gen.UserLongName = QStringLiteral("Demo uporabnik");
    }
    TXMLDocument reply;
    QTemporaryDir folder;
};

TEST_F(OfficeReportsStandIn, TheInvoiceExportFillsTheWorkbookAndTheOfferTheDocument)
{
    TkReportGenerator gen;
    Prepare(gen, 990);
    gen.PrintProcessor = PrintRequest(990, {1});
    gen.RunOfficeTemplateReport();
    EXPECT_EQ(gen.FReportType, TkReportGenerator::rtExcel);
    EXPECT_EQ(gen.FGeneratedFileName, folder.path() + QStringLiteral("/Excel/Izvoz računa 2024-0001.xlsx"));
    QStringList cells;
    // Cells are kept as "row:column=value", both counted from 1 although the reader's row and the
    // vector index start at 0: row 6, index 4 with 60 becomes "7:5=60". Empty and date cells are
    // left out.
    ReadFirstSheet(gen.FGeneratedFileName, [&](int row, const std::vector<TSheetCell> &values) {
        for (size_t c = 0; c < values.size(); ++c)
            if (values[c].Kind == TSheetCell::ckText)
                cells << QStringLiteral("%1:%2=%3").arg(row + 1).arg(c + 1).arg(values[c].Text);
            else if (values[c].Kind == TSheetCell::ckNumber)
                cells << QStringLiteral("%1:%2=%3").arg(row + 1).arg(c + 1).arg(values[c].Number);
    });
    EXPECT_TRUE(cells.contains(QStringLiteral("1:2=2024-0001"))) << cells.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(cells.contains(QStringLiteral("3:2=demo")));
    EXPECT_TRUE(cells.contains(QStringLiteral("7:2=Vijak M8"))) << cells.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(cells.contains(QStringLiteral("7:5=60"))) << "the lines' values as numbers";
    EXPECT_TRUE(cells.contains(QStringLiteral("8:5=90")));
    // The total of the two lines above: 60 + 90 = 150.
    EXPECT_TRUE(cells.contains(QStringLiteral("4:5=150")));

    // A second generator, so that the type and file name checked below cannot come from the
    // workbook run.
    TkReportGenerator word;
    Prepare(word, 991);
    word.PrintProcessor = PrintRequest(991, {1});
    word.RunOfficeTemplateReport();
    EXPECT_EQ(word.FReportType, TkReportGenerator::rtWord);
    const QString text = WordDocumentText(word.FGeneratedFileName);
    EXPECT_TRUE(text.contains(QStringLiteral("Ponudba 2024-0001"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("1.\tVijak M8"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Pripravil: Demo uporabnik"))) << text.toStdString();
}

TEST_F(OfficeReportsStandIn, TheUpnSlipOfAPaymentOrderPrintsToPdf)
{
    InstallReportFontConfig();
    TkReportGenerator gen;
    Prepare(gen, 4);
    gen.PrintProcessor = PrintRequest(4, {1});
    gen.SlipScreenPPI = 96;
    TQuickRep report;
    auto *band = new TQRBand(&report, rbPageFooter);
    gen.AddUpnSlip(band);
    const QString pdf = folder.path() + QStringLiteral("/upn.pdf");
    ASSERT_TRUE(report.Prepare());
    ASSERT_TRUE(report.ExportToPdf(pdf));
    QPdfDocument doc;
    // The page text is read only from a document that loaded; ASSERT leaves the test otherwise.
    // Page index 0 is the first page.
    ASSERT_EQ(doc.load(pdf), QPdfDocument::Error::None);
    const QString text = doc.getAllText(0).text();
    EXPECT_TRUE(text.contains(QStringLiteral("***129,19"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Plačilo računa 2024-0001"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Tržaška cesta 12"))) << text.toStdString();
    // The same amount as in "***129,19", written in cents and filled with zeros to 11 digits:
    // 12919 becomes 00000012919.
    EXPECT_TRUE(text.contains(QStringLiteral("00000012919"))) << text.toStdString();
}

} // namespace office_reports_stand_in_test
