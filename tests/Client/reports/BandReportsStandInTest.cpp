// The demo's band reports end to end against the stand-in server: the partners' list over the grid
// printout and the invoice with its address window, lines and amount due, printed to PDF through the
// PreparePrinter seam and previewed through the desktop's PDF program.
#include "Client/grid/TGridFrame.h"
#include "Client/reports/kReportRunner.h"
#include "Client/screens/TGlavni.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Variant.h"
#include "tests/Client/grid/GridStandIn.h"
#include "tests/support/PdfText.h"
#include "tests/support/PreviewWatermark.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrinter>

namespace band_reports_stand_in_test {

constexpr int kPartnersScreen = 11;
constexpr int kInvoicesScreen = 13;

class BandReportsStandIn : public GridStandInTest
{
protected:
    BandReportsStandIn() : saved(ReportRunnerSteps()) {}
    ~BandReportsStandIn() override { ReportRunnerSteps() = saved; }
    void SetUp() override
    {
        GridStandInTest::SetUp();
        Open();
        dm->PrinterNames = [] { return QStringList{QStringLiteral("PDF")}; };
        printed = env.Path(QStringLiteral("printed.pdf"));
        dm->PreparePrinter = [this](QPrinter &printer, const QString &) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(printed);
        };
        dm->ShellOpenStep = [this](const QString &file, const QString &parameters) {
            opened << file + QLatin1Char('|') + parameters;
            return 42;
        };
        ReportRunnerSteps().PdfProgram = [] { return QStringLiteral("pdfviewer"); };
    }
    TGridFrame *Frame(int screen)
    {
        TGridFrame *f = OpenScreen(screen)->MasterFrame;
        EXPECT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
        return f;
    }
    void SetReportField(int report, const char *field, const QString &value)
    {
        TClientDataSet *r = dm->ksReportCDS.get();
        ASSERT_TRUE(r->Locate(QStringLiteral("ksReportId"), Variant(report), {}));
        r->Edit();
        r->FieldByName(QLatin1String(field))->SetAsString(value);
        r->Post();
    }
    TReportRunnerSteps saved;
    QString printed;
    QStringList opened;
};

TEST_F(BandReportsStandIn, ThePartnersListPrintsEveryPartnerUnderItsHeaders)
{
    TGridFrame *f = Frame(kPartnersScreen);
    ASSERT_EQ(f->ClientDataSet->RecordCount(), Count("SELECT COUNT(*) FROM partner"));
    ASSERT_EQ(f->ClientDataSet->RecordCount(), 300);
    dialogs.AnswerPrintDialog(0, 1, -1);
    f->RunGridReport(2, false, 3);
    ASSERT_TRUE(QFile::exists(printed));
    const QStringList pages = PdfPages(printed);
    ASSERT_GE(pages.size(), 2);
    int rows = 0;
    for (int p = 0; p < pages.size(); ++p) {
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Seznam partnerjev"))) << "the page header on page " << p + 1;
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Stran %1/%2").arg(p + 1).arg(pages.size()))) << pages[p].toStdString();
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Naziv"))) << "the column header on page " << p + 1;
        rows += int(pages[p].count(QStringLiteral("SI56 ")));
    }
    EXPECT_EQ(rows, 300) << "every partner's account, once";
    f->ClientDataSet->First();
    EXPECT_TRUE(pages[0].contains(f->ClientDataSet->FieldByName(QStringLiteral("Naziv"))->AsString()));
}

TEST_F(BandReportsStandIn, APreviewOpensTheWatermarkedPdfInTheDesktopsProgram)
{
    UseRedPreviewWatermark(*dm);
    SetReportField(3, "DirectPrintUnavailable", QStringLiteral("3"));
    TGridFrame *f = Frame(kPartnersScreen);
    f->RunGridReport(1, true, 3);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].startsWith(QStringLiteral("pdfviewer|"))) << opened[0].toStdString();
    QString file = opened[0].section(QLatin1Char('|'), 1);
    file.remove(QLatin1Char('"'));
    ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
    QPdfDocument pdf;
    pdf.load(file);
    ASSERT_GT(pdf.pageCount(), 1);
    // The watermark's red over the page's corner.
    const QImage page = pdf.render(0, (pdf.pagePointSize(0) / 4).toSize());
    EXPECT_TRUE(IsWatermarkRed(page.pixel(3, 3)));
}

TEST_F(BandReportsStandIn, TheInvoicePrintsItsAddressInTheWindowItsLinesAndTotal)
{
    TGridFrame *f = Frame(kInvoicesScreen);
    TClientDataSet rows;
    rows.CloneCursor(f->ClientDataSet.get(), false, false);
    ASSERT_TRUE(rows.Locate(QStringLiteral("Stevilka"), Variant(QStringLiteral("2024-0001")), {}));
    f->SetSelectedRows(rows.FieldByName(f->PrimaryIndexFields)->AsString(), f->PrimaryIndexFields);
    dialogs.AnswerPrintDialog(0, 1, -1);
    QString file;
    f->PrintReportForSelectedRows(2, 2, 1, dm->Language, file, QString(), QString(), -1);
    ASSERT_TRUE(QFile::exists(printed));
    const QStringList pages = PdfPages(printed);
    ASSERT_EQ(pages.size(), 1);
    const QString text = pages[0];
    for (const char *part : {"Račun 2024-0001", "Kovinarstvo Kranj d.o.o.", "Ljubljanska cesta 12", "4000 Kranj",
                             "Postavke", "Vijak M8", "Svetovanje", "60", "90", "Za plačilo: 150,00 EUR", "Sorvel d.o.o.",
                             "Stran 1 od 1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("§"))) << text.toStdString();
    // The address in the window of a window envelope: about 20 mm from the left, 45 mm from the top.
    QPdfDocument pdf;
    pdf.load(printed);
    const QString all = pdf.getAllText(0).text();
    const qsizetype at = all.indexOf(QStringLiteral("Ljubljanska"));
    ASSERT_GE(at, 0);
    const QRectF where = pdf.getSelectionAtIndex(0, int(at), 11).boundingRectangle();
    const double mm = 25.4 / 72;
    EXPECT_NEAR(where.left() * mm, 20, 3) << where.left() * mm;
    EXPECT_GT(where.top() * mm, 40);
    EXPECT_LT(where.top() * mm, 70);
}

} // namespace band_reports_stand_in_test
