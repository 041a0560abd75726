/*
 * Prints list and text reports to real PDF files, reads their text back page by page and checks
 * what a reader would find there. A test with rows fills an in-memory data set, hands it to the
 * report together with its options, and calls Pripravi before it prints or looks at bands. The
 * Printed helper then prepares the report, exports it and extracts the text, so the expectations
 * work on plain strings. Where the text alone would not show a band's decision, the band's own
 * handler is called or counted. The last test comes in from outside, through the data module and
 * the plain-text helper, with the printer output turned into a PDF file.
 */
#include "Client/helpers/kPlainTextPrint.h"
#include "Client/reports/TextPr.h"
#include "Client/reports/VrDokPr.h"
#include "Client/session/TksDM.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/report/QRImage.h"
#include "Platform/report/QRLabel.h"
#include "Platform/report/QRRichText.h"
#include "Platform/report/QRSubDetail.h"

#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Gives one string per page by splitting the output of pdftotext at the form feed that closes each
// page. Two pages arrive as "a\fb\f" and split into "a", "b" and an empty rest, which is dropped.
// Just one piece is removed, so a blank last page still counts as a page. When the program cannot
// be started the output is empty and so is the returned list, which is why callers check the size
// or use value(0) before they index.
QStringList PdfPageTexts(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Row i carries the number i as both Sifra and Znesek, so a sum over n rows is n(n+1)/2, and the
// town alternates: odd rows are Kranj, even rows Celje. Just Naziv and Kraj get a display label;
// the tests look for these labels to tell a column header from the data.
std::unique_ptr<TClientDataSet> Partners(int count, const QString &name = QStringLiteral("Partnerji"))
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->setObjectName(name);
    ds->FieldDefs()->Add(QStringLiteral("Sifra"), ftInteger);
    ds->FieldDefs()->Add(QStringLiteral("Naziv"), ftString, 30);
    ds->FieldDefs()->Add(QStringLiteral("Kraj"), ftString, 20);
    ds->FieldDefs()->Add(QStringLiteral("Znesek"), ftFloat);
    ds->CreateDataSet();
    ds->FieldByName(QStringLiteral("Naziv"))->SetDisplayLabel(QStringLiteral("Naziv partnerja"));
    ds->FieldByName(QStringLiteral("Kraj"))->SetDisplayLabel(QStringLiteral("Kraj sedeža"));
    for (int i = 1; i <= count; ++i) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Sifra"))->SetAsInteger(i);
        ds->FieldByName(QStringLiteral("Naziv"))->SetAsString(QStringLiteral("Partner%1").arg(i));
        ds->FieldByName(QStringLiteral("Kraj"))->SetAsString(i % 2 ? QStringLiteral("Kranj") : QStringLiteral("Celje"));
        ds->FieldByName(QStringLiteral("Znesek"))->SetAsFloat(i);
        ds->Post();
    }
    // Appending leaves the cursor on the last row, so it is put back to the start for the caller.
    ds->First();
    return ds;
}

// Holds one test's output; the PDF lives in the temporary directory and goes away with this
// object. The ASSERT macros need a function returning void and leave only Of, not the test that
// called it, so after a failed step the test runs on with the earlier or empty pages.
struct Printed
{
    QTemporaryDir dir;
    QStringList pages;
    QString file;
    void Of(TQuickRep &report, const QString &name)
    {
        file = dir.filePath(name + QStringLiteral(".pdf"));
        ASSERT_TRUE(report.Prepare());
        ASSERT_TRUE(report.ExportToPdf(file));
        pages = PdfPageTexts(file);
    }
};

TEST(VrstaDokPrn, ColumnHeaderAtTheStartAndOnEveryPage)
{
    // 120 rows are meant to overflow the first page, as the per-page checks below need at least
    // two.
    auto ds = Partners(120);
    TVrstaDokPrn report;
    report.RepTitle->Caption = QStringLiteral("Seznam partnerjev");
    report.Filtri->Caption = QStringLiteral("Kraj: vsi");
    report.Detail1->DataSet = ds.get();
    report.SumFields1 = QStringLiteral("Znesek=1");
    report.PrintNumber1 = true;
    ASSERT_TRUE(report.Pripravi());
    report.OvrednotiPolja({});
    Printed out;
    out.Of(report, QStringLiteral("list"));
    ASSERT_GE(out.pages.size(), 2);
    EXPECT_TRUE(out.pages[0].contains(QStringLiteral("Seznam partnerjev")));
    EXPECT_TRUE(out.pages[0].contains(QStringLiteral("Kraj: vsi")));
    for (int p = 0; p < out.pages.size(); ++p) {
        EXPECT_TRUE(out.pages[p].contains(QStringLiteral("Stran: %1").arg(p + 1))) << p;
        // Exactly one header per page: a second one on the first page would mean that the header
        // at the start of the list and the one repeated at the top of pages had both printed.
        EXPECT_EQ(out.pages[p].count(QStringLiteral("Naziv partnerja")), 1) << p;
    }
    EXPECT_FALSE(out.pages[1].contains(QStringLiteral("Seznam partnerjev")));
    const QString all = out.pages.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("1.")) && all.contains(QStringLiteral("120.")));
    EXPECT_TRUE(all.contains(QStringLiteral("Partner120")));
    // 120 * 121 / 2 = 7260.
    EXPECT_TRUE(all.contains(QStringLiteral("7260"))) << "the total of 1..120";
}

TEST(VrstaDokPrn, GroupFooterOnlyWithMoreThanOneRecord)
{
    // One row gives a single Kranj group. Four rows give Kranj, Celje, Kranj, Celje, as groups
    // follow the row order and equal towns that are apart are not merged.
    for (int rows : {1, 4}) {
        auto ds = Partners(rows);
        TVrstaDokPrn report;
        report.Detail1->DataSet = ds.get();
        report.GroupByField = QStringLiteral("Kraj");
        report.SumFields1 = QStringLiteral("Znesek=1");
        ASSERT_TRUE(report.Pripravi());
        report.OvrednotiPolja({});
        int footers = 0;
        // The handler also hears of footers that were held back, so just those with the printed
        // flag set are counted.
        report.GroupByFooter->AfterPrint = [&](TQRBand *, bool printed) { footers += printed ? 1 : 0; };
        Printed out;
        out.Of(report, QStringLiteral("group"));
        const QString all = out.pages.join(QLatin1Char('\n'));
        EXPECT_TRUE(all.contains(QStringLiteral("Kraj: Kranj"))) << all.toStdString();
        EXPECT_EQ(all.contains(QStringLiteral("Kraj: Celje")), rows > 1);
        // The partners alternate between the towns: every row starts a group.
        EXPECT_EQ(footers, rows == 1 ? 0 : 4) << rows;
        // The grouped field is no column of its own.
        EXPECT_FALSE(all.contains(QStringLiteral("Kraj sedeža")));
    }
}

TEST(VrstaDokPrn, DetailNumbersRestartUnderEachMasterRow)
{
    auto master = Partners(3, QStringLiteral("M"));
    auto detail = std::make_unique<TClientDataSet>();
    detail->setObjectName(QStringLiteral("D"));
    detail->FieldDefs()->Add(QStringLiteral("Partner"), ftInteger);
    detail->FieldDefs()->Add(QStringLiteral("Racun"), ftString, 20);
    detail->CreateDataSet();
    // Two accounts for each partner, R1-1 to R3-2, six rows in all.
    for (int p = 1; p <= 3; ++p)
        for (int r = 1; r <= 2; ++r) {
            detail->Append();
            detail->FieldByName(QStringLiteral("Partner"))->SetAsInteger(p);
            detail->FieldByName(QStringLiteral("Racun"))->SetAsString(QStringLiteral("R%1-%2").arg(p).arg(r));
            detail->Post();
        }
    // Moving the master brings its details, as a linked detail does.
    master->AfterScroll = [&](TDataSet *ds) {
        // Each move replaces the filter: on master row 2 it reads "Partner = 2" and leaves R2-1
        // and R2-2.
        detail->SetFilter(QStringLiteral("Partner = %1").arg(ds->FieldByName(QStringLiteral("Sifra"))->AsInteger()));
        detail->SetFiltered(true);
    };
    TVrstaDokPrn report;
    report.Detail1->DataSet = master.get();
    report.Detail2->DataSet = detail.get();
    report.MasterDetail = true;
    report.PrintNumber2 = true;
    report.IconFieldsD = QStringLiteral("Partner");
    ASSERT_TRUE(report.Pripravi());
    report.OvrednotiPolja({});
    Printed out;
    out.Of(report, QStringLiteral("md"));
    // Runs of blanks and line ends shrink to one space, so a row number and the account beside it
    // read as "1. R1-1" whatever the column gap. The searches below depend on that single space.
    const QString all = out.pages.join(QLatin1Char(' ')).simplified();
    // Three masters with two details each give "1. R" and "2. R" three times. Numbers running on
    // from master to master would reach 6, so "1. R" would come once and "3. R" would appear.
    EXPECT_EQ(all.count(QStringLiteral("1. R")), 3) << all.toStdString();
    EXPECT_EQ(all.count(QStringLiteral("2. R")), 3) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("3. R")));
    // The details have to stand between their own master row and the next one.
    EXPECT_LT(all.indexOf(QStringLiteral("Partner1 ")), all.indexOf(QStringLiteral("R1-1")));
    EXPECT_LT(all.indexOf(QStringLiteral("R1-2")), all.indexOf(QStringLiteral("Partner2 ")));
}

TEST(VrstaDokPrn, FirmHeaderFromVariablesOrLogo)
{
    const std::map<QString, QString> firm = {
        {QStringLiteral("Company_Name"), QStringLiteral("Dalvenor d.o.o.")},
        {QStringLiteral("Company_Activity"), QStringLiteral("Trgovina")},
        {QStringLiteral("Company_Department"), QStringLiteral("Prodaja")},
        {QStringLiteral("Company_Street"), QStringLiteral("Glavna 1")},
        {QStringLiteral("Company_City"), QStringLiteral("1000 Ljubljana")},
        {QStringLiteral("Company_Telephone"), QStringLiteral("01 123")},
        {QStringLiteral("Company_Account"), QStringLiteral("SI56 0201")},
    };
    TVrstaDokPrn report;
    report.Variable = [&](const QString &code) {
        const auto it = firm.find(code);
        // A code without an entry yields an empty text, the same as an unset variable.
        return it == firm.end() ? QString() : it->second;
    };
    // Seven variables become five lines: activity and department share one, street and city
    // another, while telephone and account get a prefix.
    EXPECT_EQ(report.FirmHeaderLines().join(QLatin1Char('|')).toStdString(),
              "Dalvenor d.o.o.|Trgovina - Prodaja|Glavna 1, 1000 Ljubljana|Tel.: 01 123|TR: SI56 0201");
    ASSERT_TRUE(report.Pripravi());
    // Text header and logo exclude each other; the logo case below expects the opposite pair.
    EXPECT_TRUE(report.GlavaRT->Enabled);
    EXPECT_FALSE(report.Glava->Enabled);
    // One text block for each header line.
    EXPECT_EQ(report.GlavaRT->Document()->blockCount(), 5);
    Printed out;
    out.Of(report, QStringLiteral("firm"));
    EXPECT_TRUE(out.pages.value(0).contains(QStringLiteral("Trgovina - Prodaja")));

    // Nothing set: an empty text area as high as an empty line.
    TVrstaDokPrn empty;
    ASSERT_TRUE(empty.Pripravi());
    EXPECT_TRUE(empty.FirmHeaderLines().isEmpty());
    EXPECT_TRUE(empty.GlavaRT->Enabled);
    EXPECT_TRUE(empty.GlavaRT->Document()->toPlainText().isEmpty());
    EXPECT_NEAR(empty.GlavaRT->Height, QRText::LineHeight(empty.GlavaRT->Font), 3);

    // A logo wider than the band: scaled to the band less 4 with its aspect kept.
    TVrstaDokPrn logo;
    // 2000 by 400 is an aspect of 5 to 1. If the band were 704 wide, the logo would come out 700
    // by 140 and the page header 144 high, the logo's height plus 4.
    QImage picture(2000, 400, QImage::Format_RGB32);
    picture.fill(Qt::red);
    logo.CompanyLogo = picture;
    ASSERT_TRUE(logo.Pripravi());
    EXPECT_TRUE(logo.Glava->Enabled);
    EXPECT_FALSE(logo.GlavaRT->Enabled);
    const double h = logo.Glava->Height;
    EXPECT_NEAR(logo.Glava->Width / h, 5.0, 0.05);
    EXPECT_LE(logo.Glava->Width, logo.BandWidth() - 4 + 0.01);
    EXPECT_NEAR(logo.PageHeader->Height, h + 4, 0.01);
}

TEST(VrstaDokPrn, NoTitleBandWithoutTitleAndFilter)
{
    auto ds = Partners(2);
    TVrstaDokPrn report;
    report.Detail1->DataSet = ds.get();
    ASSERT_TRUE(report.Pripravi());
    bool print = true;
    // The handler is called by hand because it reports its decision through the flag it gets by
    // reference.
    report.TitleB->BeforePrint(report.TitleB, print);
    EXPECT_FALSE(print);
    report.Filtri->Caption = QStringLiteral("x");
    // The flag is still false from the first call, so it turns true only if the handler sets it
    // both ways.
    report.TitleB->BeforePrint(report.TitleB, print);
    EXPECT_TRUE(print);
}

TEST(TTextPrn, LinesUnderTitleOverPages)
{
    TTextPrn report;
    QStringList lines;
    for (int i = 1; i <= 90; ++i)
        lines << QStringLiteral("vrstica %1").arg(i);
    report.SetLines(lines);
    report.TextTitle->Caption = QStringLiteral("Naslov");
    report.TextSubTitle->Caption = QStringLiteral("Podnaslov");
    Printed out;
    out.Of(report, QStringLiteral("text"));
    ASSERT_GE(out.pages.size(), 2);
    EXPECT_TRUE(out.pages[0].contains(QStringLiteral("Naslov")));
    EXPECT_TRUE(out.pages[0].contains(QStringLiteral("Stran 1")));
    EXPECT_TRUE(out.pages[1].contains(QStringLiteral("Stran 2")));
    EXPECT_TRUE(out.pages.last().contains(QStringLiteral("vrstica 90")));
    bool print = true;
    // The same report is printed a second time. Without both captions the title band is left out,
    // but the lines themselves must still come.
    report.TextTitle->Caption.clear();
    report.TextSubTitle->Caption.clear();
    report.QRBand1->BeforePrint(report.QRBand1, print);
    EXPECT_FALSE(print);
    out.Of(report, QStringLiteral("untitled"));
    EXPECT_TRUE(out.pages.value(0).contains(QStringLiteral("vrstica 1")));
}

// The data module's list printout and the helpers' plain-text printing go through the reports to a
// PDF printer of the data module's printer seam.
TEST(ReportPrinting, ListAndTextPrintoutsOnThePrinter)
{
    TksDM dm;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    dm.PrinterNames = [] { return QStringList{QStringLiteral("PDF")}; };
    // Turns whatever printer was picked into a PDF writer, so no real printer is needed.
    dm.PreparePrinter = [&pdf](QPrinter &printer, const QString &) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    auto ds = Partners(5);
    TksDM::TListPrintout p;
    p.PrintMode = 2;
    // An index into PrinterNames, which offers a single name here.
    p.PrinterIndex = 0;
    p.Title = QStringLiteral("Partnerji");
    p.MasterDataSet = ds.get();
    // Starts from row 2, as a printout that merely went back to the first row would otherwise pass
    // the check below.
    ds->Next();
    dm.VrstaDokPrint(p);
    EXPECT_EQ(ds->RecNo(), 2) << "the grid's row is kept";
    const QStringList pages = PdfPageTexts(pdf);
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Partnerji")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Stran: 1")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Partner5")));

    const QString text = dir.filePath(QStringLiteral("text.pdf"));
    // The function hands out a reference to a setting that outlives this test. It is cleared after
    // the printing, or later plain-text prints would aim at a directory that is gone by then.
    PlainTextPrintFile() = text;
    PrintPlainText({QStringLiteral("prva"), QStringLiteral("druga")}, QStringLiteral("Besedilo"), QStringLiteral("pod"),
                   QFont(QStringLiteral("Courier New"), 10), false);
    PlainTextPrintFile().clear();
    const QStringList textPages = PdfPageTexts(text);
    ASSERT_EQ(textPages.size(), 1);
    EXPECT_TRUE(textPages[0].contains(QStringLiteral("Besedilo")));
    EXPECT_TRUE(textPages[0].contains(QStringLiteral("Stran 1")));
    EXPECT_TRUE(textPages[0].contains(QStringLiteral("druga")));
}

} // namespace
