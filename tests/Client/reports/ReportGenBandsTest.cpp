// Band reports of the generator: list tables of grids and print-processor tables, plain and rich-view
// sections, the first-page header's address window, composites and mail bodies.
#include "Client/helpers/Request.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/reports/kQRBarcode.h"
#include "Client/reports/kReportGen.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/report/QRCompositeReport.h"
#include "Platform/report/QRExpr.h"
#include "Platform/report/QRGroup.h"
#include "Platform/report/QRLabel.h"
#include "Platform/report/QRRichText.h"
#include "Platform/report/QRRichView.h"
#include "Platform/report/QRShape.h"
#include "Platform/report/QRSubDetail.h"
#include "Platform/report/QuickRep.h"
#include "Platform/richtext/Rtf.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/Client/session/CacheTestUtil.h"
#include "tests/support/PdfText.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

std::unique_ptr<TClientDataSet> Table(const QString &fields, const std::vector<std::vector<Variant>> &rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->SetData(TestPacket(fields, rows, 400));
    ds->Open();
    return ds;
}

const QString kViewFields = QStringLiteral(
        "ksViewId:i;Caption:s;Print_FitToPage:s;Print_LinesBetween:s;Print_ColumnHeader:s;Print_SerialNumber:s;"
        "Print_AutoStrechDisabled:s;Print_SummaryText:s;Print_SumBorder:s;Print_NoBorder:s;Print_GroupByFooterText:s;"
        "IconFields:s;Print_FontName:s;Print_FontSize:s;Print_Landscape:s");
const QString kReportFields = QStringLiteral(
        "ksReportId:i;ksViewId:i;Code:s;Caption:s;ReportType:s;ExcelFormPrint:s;SendByEmail:s;FontName:s;FontSize:s;"
        "TopMargin:s;BottomMargin:s;LeftMargin:s;RightMargin:s;ReportFileNameField:s;SummaryText:s;GroupByFooterText:s;"
        "FirstPageHeader_Plain:m;FirstPageHeader:m;Address_Plain:m;Address:m;PageHeader_Plain:m;PageHeader:m;Body:m;"
        "PageFooter_Plain:m;PageFooter:m;Summary_Plain:m;Summary:m;RT_Summary:m;RT_Body:m;Landscape:s;PaperSize:s");

// Print options of the view by their names (Print_FitToPage, ...).
using TViewOptions = std::map<QString, QString>;

// A generator over one view (1), its report definitions, variables and a grid of partners.
struct TBandFixture
{
    TkReportGenerator gen;
    std::unique_ptr<TClientDataSet> views, specs, reports, variables, grid;

    explicit TBandFixture(const TViewOptions &o = {})
    {
        std::vector<Variant> row{1, "Partnerji"};
        for (const QString &f : kViewFields.split(QLatin1Char(';')).mid(2)) {
            const auto at = o.find(f.section(QLatin1Char(':'), 0, 0));
            row.emplace_back(at == o.end() ? QString() : at->second);
        }
        views = Table(kViewFields, {row});
        specs = Table(QStringLiteral("ksViewId:i;FieldName:s;FOrder:i;DisplayLabel:s;DisplayWidth:i;Visible:s;FSum:s;"
                                     "FGroupBy:s;ksSfkId:i;ksAgregateFunctionId:i"),
                      {});
        variables = Table(QStringLiteral("Code:s;FValue:s;ImageValue:m;ksSfkId:i"), {});
        gen.ksViewCDS = views.get();
        gen.ksViewSpecCDS = specs.get();
        gen.ksVariableCDS = variables.get();
        gen.ksViewId = 1;
    }

    void Grid(int rows, const QString &label = QStringLiteral("Naziv"))
    {
        grid = std::make_unique<TClientDataSet>();
        grid->FieldDefs()->Add(QStringLiteral("Naziv"), ftString, 30);
        grid->FieldDefs()->Add(QStringLiteral("Kraj"), ftString, 20);
        grid->FieldDefs()->Add(QStringLiteral("Znesek"), ftFloat);
        grid->FieldDefs()->Add(QStringLiteral("Koda"), ftString, 20);
        grid->CreateDataSet();
        grid->FieldByName(QStringLiteral("Naziv"))->SetDisplayLabel(label);
        grid->FieldByName(QStringLiteral("Naziv"))->SetDisplayWidth(30);
        grid->FieldByName(QStringLiteral("Kraj"))->SetDisplayWidth(15);
        grid->FieldByName(QStringLiteral("Znesek"))->SetDisplayWidth(12);
        grid->FieldByName(QStringLiteral("Koda"))->SetDisplayWidth(10);
        for (int i = 0; i < rows; ++i)
            grid->AppendRecord({Variant(QStringLiteral("Partner %1").arg(i + 1)),
                                Variant(i % 2 ? QStringLiteral("Kranj") : QStringLiteral("Celje")), Variant(10.0 * (i + 1)),
                                Variant(QStringLiteral("K%1").arg(i + 1))});
        grid->First();
        gen.ClientDataSet = grid.get();
        gen.DMx_Print = true;
    }

    // A report to put the table on, and its band chain.
    TQRBand *Start()
    {
        gen.SingleReport = new TQuickRep();
        gen.ReportFont = gen.SingleReport->Font;
        return nullptr;
    }
    ~TBandFixture() { delete gen.SingleReport; }
};

std::vector<TQRBand *> BandsOf(TQuickRep *r, TQRBandType type)
{
    std::vector<TQRBand *> out;
    for (TQRBand *b : r->Bands())
        if (b->BandType == type)
            out.push_back(b);
    return out;
}

template <class T> std::vector<T *> ControlsOf(TQuickRep *r)
{
    std::vector<T *> out;
    for (TQRBand *b : r->Bands())
        for (TQRPrintable *c : b->Controls())
            if (auto *t = qobject_cast<T *>(c))
                out.push_back(t);
    return out;
}

TQRLabel *LabelWith(TQuickRep *r, const QString &caption)
{
    for (TQRLabel *l : ControlsOf<TQRLabel>(r))
        if (l->Caption == caption)
            return l;
    return nullptr;
}

TQRSubDetail *DetailOf(TQuickRep *r)
{
    const auto subs = BandsOf(r, rbSubDetail);
    return subs.empty() ? nullptr : static_cast<TQRSubDetail *>(subs.front());
}

QString WritePdf(TQuickRep *r, const QTemporaryDir &dir)
{
    const QString file = dir.filePath(QStringLiteral("r.pdf"));
    EXPECT_TRUE(r->Prepare());
    EXPECT_TRUE(r->ExportToPdf(file));
    return file;
}

// ---- list tables -------------------------------------------------------------------------------------------

TEST(ReportGenListTable, GroupsHiddenFieldsAndColumnWidths)
{
    TBandFixture f;
    f.Grid(4, QStringLiteral("X"));
    f.gen.FGroupBy = {QStringLiteral("Kraj=1"), QStringLiteral("Koda=9")};
    f.gen.FSum = {QStringLiteral("Znesek=1")};
    f.grid->FieldByName(QStringLiteral("Naziv"))->SetDisplayWidth(1);
    TQRBand *band = f.Start();
    f.gen.AddListTable(QString(), QString(), QString(), band);
    TQuickRep *r = f.gen.SingleReport;
    // The column header and one group level: Koda ("9") is neither a column nor a group.
    EXPECT_EQ(BandsOf(r, rbGroupHeader).size(), 2u);
    EXPECT_EQ(LabelWith(r, QStringLiteral("Koda")), nullptr);
    EXPECT_NE(LabelWith(r, QStringLiteral("Kraj:")), nullptr) << "the group's caption";
    EXPECT_EQ(LabelWith(r, QStringLiteral("Kraj")), nullptr) << "a grouped field is no column";
    // DisplayWidth 1: as wide as the bold caption.
    TQRLabel *x = LabelWith(r, QStringLiteral("X"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(int(x->Width), f.gen.CaptionWidth(QStringLiteral("X"), f.gen.ReportFont));
    // The totals' names carry what the print handler reads.
    QStringList names;
    for (TQRExpr *e : ControlsOf<TQRExpr>(r))
        names << e->objectName();
    EXPECT_TRUE(names.contains(QStringLiteral("FSUMTYPE10099Znesek"))) << names.join(u',').toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("FSUMTYPE10000Znesek"))) << names.join(u',').toStdString();
    EXPECT_EQ(band, BandsOf(r, rbGroupFooter).front()) << "the chain goes on from the table's summary";
}

TEST(ReportGenListTable, WrapsOnlyWithoutGroups)
{
    for (const bool grouped : {false, true}) {
        TBandFixture f;
        f.Grid(2);
        for (const char *name : {"Naziv", "Kraj", "Znesek", "Koda"})
            f.grid->FieldByName(QLatin1String(name))->SetDisplayWidth(40);
        if (grouped)
            f.gen.FGroupBy = {QStringLiteral("Koda=1")};
        TQRBand *band = f.Start();
        f.gen.AddListTable(QString(), QString(), QString(), band);
        const TQRLabel *kraj = LabelWith(f.gen.SingleReport, QStringLiteral("Znesek"));
        const TQRLabel *naziv = LabelWith(f.gen.SingleReport, QStringLiteral("Naziv"));
        ASSERT_TRUE(kraj && naziv);
        if (grouped)
            EXPECT_EQ(kraj->Top, naziv->Top) << "a table with groups never wraps";
        else
            EXPECT_GT(kraj->Top, naziv->Top) << "the third column of 280 pixels goes to a second row";
    }
}

TEST(ReportGenListTable, GroupTotalsOnlyDisableTheSummary)
{
    TBandFixture f;
    f.Grid(4);
    f.gen.FGroupBy = {QStringLiteral("Kraj=1")};
    f.gen.FSum = {QStringLiteral("Znesek=5")};
    TQRBand *band = f.Start();
    f.gen.AddListTable(QString(), QString(), QString(), band);
    TQuickRep *r = f.gen.SingleReport;
    const auto footers = BandsOf(r, rbGroupFooter);
    ASSERT_EQ(footers.size(), 2u);
    TQRBand *summary = footers[0];
    EXPECT_FALSE(summary->Enabled) << "only its caption";
    EXPECT_EQ(summary->Tag, 99);
    bool groupSum = false;
    for (TQRPrintable *c : footers[1]->Controls())
        if (auto *e = qobject_cast<TQRExpr *>(c))
            groupSum = groupSum || e->Expression.startsWith(QLatin1String("SUM("));
    EXPECT_TRUE(groupSum);
}

TEST(ReportGenListTable, RightToLeftCaptionsAndRowNumbers)
{
    TBandFixture f(TViewOptions{{QStringLiteral("Print_SerialNumber"), QStringLiteral("1")}});
    f.gen.RightToLeft = true;
    f.Grid(2);
    f.gen.FGroupBy = {QStringLiteral("Kraj=1")};
    TQRBand *band = f.Start();
    f.gen.AddListTable(QString(), QString(), QString(), band);
    TQuickRep *r = f.gen.SingleReport;
    EXPECT_NE(LabelWith(r, QStringLiteral(":Kraj")), nullptr);
    TQRExpr *number = nullptr;
    for (TQRExpr *e : ControlsOf<TQRExpr>(r))
        if (e->objectName() == QLatin1String("ZapSt"))
            number = e;
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->Mask, QStringLiteral("###"));
    EXPECT_EQ(number->Expression, QStringLiteral("COUNT"));
    // Columns run from the right edge leftwards.
    const TQRLabel *naziv = LabelWith(r, QStringLiteral("Naziv"));
    ASSERT_NE(naziv, nullptr);
    EXPECT_GT(naziv->Left, r->BandWidth() / 2);
}

TEST(ReportGenListTable, BarcodeHeightFollowsItsWidth)
{
    TBandFixture f;
    f.Start();
    auto *band = new TQRBand(f.gen.SingleReport, rbTitle);
    const int h = int(TkQRBarcode(nullptr).Height);
    const struct { int width, height; } cases[] = {{140, h * 200 / 100 + 16}, {10, h * 20 / 100 + 16}};
    for (const auto &c : cases) {
        const int bottom = f.gen.AddPrintControl(band, band, QStringLiteral("123"), QString(), QString(), 8, 0, 5, c.width, 0,
                                                 false, false, 0);
        EXPECT_EQ(bottom, 5 + c.height) << c.width;
        EXPECT_EQ(int(band->Control(band->ControlCount() - 1)->Width), c.width);
    }
}

TEST(ReportGenListTable, FarSideNeverMovesLeftAndFitScalesDown)
{
    {
        TBandFixture f(TViewOptions{{QStringLiteral("Print_FitToPage"), QStringLiteral("2")}});
        f.Grid(2);
        for (const char *name : {"Naziv", "Kraj", "Znesek"})
            f.grid->FieldByName(QLatin1String(name))->SetDisplayWidth(60);
        f.gen.FGroupBy = {QStringLiteral("Koda=1")};
        TQRBand *band = f.Start();
        f.gen.AddListTable(QString(), QString(), QString(), band);
        const TQRLabel *naziv = LabelWith(f.gen.SingleReport, QStringLiteral("Naziv"));
        ASSERT_NE(naziv, nullptr);
        EXPECT_EQ(int(naziv->Left), 2) << "at the left edge: R stays 0";
    }
    {
        TBandFixture f(TViewOptions{{QStringLiteral("Print_FitToPage"), QStringLiteral("1")}});
        f.Grid(2);
        for (const char *name : {"Naziv", "Kraj", "Znesek", "Koda"})
            f.grid->FieldByName(QLatin1String(name))->SetDisplayWidth(60);
        TQRBand *band = f.Start();
        f.gen.AddListTable(QString(), QString(), QString(), band);
        const TQRLabel *koda = LabelWith(f.gen.SingleReport, QStringLiteral("Koda"));
        ASSERT_NE(koda, nullptr);
        EXPECT_EQ(koda->Top, LabelWith(f.gen.SingleReport, QStringLiteral("Naziv"))->Top) << "scaled, not wrapped";
        EXPECT_LE(koda->Left + koda->Width, f.gen.SingleReport->BandWidth());
        EXPECT_TRUE(DetailOf(f.gen.SingleReport)->Frame.DrawBottom == false);
    }
}

TEST(ReportGenListTable, OwnLinesPrintOnlyWhenNotBlank)
{
    TBandFixture f;
    f.Grid(2);
    f.gen.FSum = {QStringLiteral("Koda=6"), QStringLiteral("Kraj=7")};
    TQRBand *band = f.Start();
    f.gen.AddListTable(QString(), QString(), QString(), band);
    TQRSubDetail *detail = DetailOf(f.gen.SingleReport);
    ASSERT_NE(detail, nullptr);
    TQRBand *first = detail->ChildBand;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->ChildBand, nullptr) << "each own line is the child of the one before";
    EXPECT_NE(qobject_cast<TkQRBarcode *>(first->Control(0)), nullptr) << "Kraj (7) as a barcode, first in field order";
    EXPECT_EQ(LabelWith(f.gen.SingleReport, QStringLiteral("Koda")), nullptr) << "no column";
    TQRBand *kodaLine = first->ChildBand;
    bool print = true;
    kodaLine->BeforePrint(kodaLine, print);
    EXPECT_TRUE(print);
    f.grid->Edit();
    f.grid->FieldByName(QStringLiteral("Koda"))->SetAsString(QStringLiteral("  "));
    f.grid->Post();
    kodaLine->BeforePrint(kodaLine, print);
    EXPECT_FALSE(print);
}

TEST(ReportGenListTable, RunningGroupTotalsPrint)
{
    TBandFixture f;
    f.Grid(6);
    f.grid->SetIndexFieldNames(QStringLiteral("Kraj"));
    f.gen.FGroupBy = {QStringLiteral("Kraj=1")};
    f.gen.FSum = {QStringLiteral("Znesek=1")};
    f.grid->FieldByName(QStringLiteral("Znesek"))->SetDisplayWidth(12);
    TQRBand *band = f.Start();
    f.gen.AddListTable(QString(), QString(), QString(), band);
    QTemporaryDir dir;
    const QStringList pages = PdfPages(WritePdf(f.gen.SingleReport, dir));
    ASSERT_EQ(pages.size(), 1);
    const QString text = pages[0];
    // Celje: 10 + 30 + 50, Kranj: 20 + 40 + 60, all: 210.
    EXPECT_TRUE(text.contains(QStringLiteral("Skupaj - Kraj:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("90"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("120"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Skupaj:"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("210"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Partner 6")));
}

TEST(ReportGenListTable, EmptyDataGivesItsTextOrNothing)
{
    for (const QString &empty : {QString(), QStringLiteral("Ni podatkov.")}) {
        TBandFixture f;
        f.Grid(0);
        TQRBand *band = f.Start();
        f.gen.AddListTable(QString(), QString(), empty, band);
        EXPECT_EQ(DetailOf(f.gen.SingleReport), nullptr);
        EXPECT_EQ(LabelWith(f.gen.SingleReport, empty) != nullptr, !empty.isEmpty());
    }
}

// ---- plain sections ----------------------------------------------------------------------------------------

QString Rtf(const QString &text, int points = 10)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    QTextCharFormat fmt;
    fmt.setFontFamilies({QStringLiteral("Arial")});
    fmt.setFontPointSize(points);
    c.insertText(text, fmt);
    return QString::fromLatin1(WriteRtf(doc));
}

QString Expanded(TkReportGenerator &gen, const QString &text, int points = 10)
{
    QTextDocument doc;
    ReadRtf(Rtf(text, points).toLatin1(), doc);
    gen.ExpandRichTextMarkers(doc);
    return doc.toPlainText();
}

TEST(ReportGenSections, FieldFilterSystemAndPlaceholderMarkers)
{
    TBandFixture f;
    f.gen.PrintFields = {{QStringLiteral("Naziv"), QStringLiteral("N"), QStringLiteral("1"), {QStringLiteral("Kovina d.o.o.")}},
                         {QStringLiteral("Prazno"), QString(), QStringLiteral("1"), {QStringLiteral("@NULLSTRING@")}},
                         {QStringLiteral("filter:Kraj"), QString(), QStringLiteral("1"), {QStringLiteral("Kraj:Kranj")}},
                         {QStringLiteral("Sam"), QString(), QStringLiteral("1"), {QStringLiteral("§field:Sam§!")}}};
    f.variables = Table(QStringLiteral("Code:s;FValue:s;ksSfkId:i"), {{"Valuta", "EUR", 1}});
    f.gen.ksVariableCDS = f.variables.get();
    f.gen.FReportTitle = QStringLiteral("Račun");
    const struct { const char *in, *out; } cases[] = {
            {"Kupec: §field:Naziv§\nNaprej", "Kupec: Kovina d.o.o.\nNaprej"},
            {"Alias: §field:N§.", "Alias: Kovina d.o.o.."},
            {"A §field:cl:Prazno§ ostalo\nNaprej", "A \nNaprej"},
            {"A §field:Prazno§ ostalo\nNaprej", "A  ostalo\nNaprej"},
            {"§field:cl:Prazno§\nNaprej", "Naprej"},
            {"Neznano §field:Nic§ ostane", "Neznano §field:Nic§ ostane"},
            {"Kraj: §filter:Kraj§!", "Kraj: Kranj!"},
            {"Valuta §system:Valuta§.", "Valuta EUR."},
            {"§Title§ ostane §Nic§", "Račun ostane §Nic§"},
            {"Sam: §field:Sam§", "Sam: §field:Sam§!"}, // a value is not expanded again
    };
    for (const auto &c : cases)
        EXPECT_EQ(Expanded(f.gen, QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

TEST(ReportGenSections, TimePlaceholders)
{
    TBandFixture f;
    const QString time = Expanded(f.gen, QStringLiteral("§CTIME§"));
    const QString both = Expanded(f.gen, QStringLiteral("§CDAYTIME§"));
    const QString day = Expanded(f.gen, QStringLiteral("§CDAY§"));
    EXPECT_FALSE(time.contains(QStringLiteral("§")));
    EXPECT_FALSE(time.contains(day)) << time.toStdString();
    EXPECT_TRUE(both.contains(day)) << both.toStdString();
    EXPECT_GT(both.size(), day.size());
}

TEST(ReportGenSections, CompanyAddressIsLaidOut)
{
    TBandFixture f;
    f.gen.CompanyAddressFields = QStringLiteral("Podjetje");
    f.gen.FilterDisplayTexts = {QStringLiteral("Podjetje=Podjetje:12 Kovinarstvo Kranj d.o.o. Cesta 1 4000 Kranj")};
    QTextDocument doc;
    ReadRtf(Rtf(QStringLiteral("§filter:Podjetje§")).toLatin1(), doc);
    f.gen.ExpandRichTextMarkers(doc);
    const QStringList lines = doc.toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6) << doc.toPlainText().toStdString();
    EXPECT_EQ(lines[0].trimmed(), QStringLiteral("Kovinarstvo"));
    EXPECT_EQ(lines[1].trimmed(), QStringLiteral("Kranj"));
    EXPECT_EQ(lines[2].trimmed(), QStringLiteral("d.o.o."));
    EXPECT_EQ(lines[3].trimmed(), QStringLiteral("Cesta"));
    EXPECT_EQ(lines[4].trimmed(), QString());
    EXPECT_EQ(lines[5].simplified(), QStringLiteral("1 -4000 Kranj"));
    // The name is bold.
    QTextCursor c(&doc);
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
}

struct TReportFixture : TBandFixture
{
    // One report definition (id 1, view 1) with the given sections.
    void Report(const std::map<QString, QString> &fields)
    {
        std::vector<Variant> row;
        for (const QString &f : kReportFields.split(QLatin1Char(';'))) {
            const QString name = f.section(QLatin1Char(':'), 0, 0);
            if (name == QLatin1String("ksReportId") || name == QLatin1String("ksViewId"))
                row.emplace_back(1);
            else
                row.emplace_back(fields.count(name) ? fields.at(name) : QString());
        }
        reports = Table(kReportFields, {row});
        gen.ksReportCDS = reports.get();
        gen.ksReportId = 1;
    }
    void PrintIds(int count, const std::vector<std::pair<QString, QStringList>> &fields = {})
    {
        pp = GetRequest(doc).Body().PrintProcessor();
        for (int i = 0; i < count; ++i)
            pp.Print_Id().Add(i + 1);
        for (const auto &[name, values] : fields) {
            const IXMLPrintField f = pp.PrintField().Add();
            f.Set_FieldName(name);
            f.Set_DataType(1);
            for (const QString &v : values)
                f.Value().Add(v);
        }
        gen.PrintProcessor = pp;
    }
    TXMLDocument doc;
    IXMLPrintProcessor pp;
    ~TReportFixture() { gen.ReleaseReport(true); }
};

TEST(ReportGenBandReport, AddressAloneMakesTheWindow)
{
    TReportFixture f;
    f.Report({{QStringLiteral("Code"), QStringLiteral("RACUN")}, {QStringLiteral("ReportType"), QStringLiteral("1")},
              {QStringLiteral("Address_Plain"), QStringLiteral("Naslov")},
              {QStringLiteral("Address"), Rtf(QStringLiteral("§field:Naziv§\nCesta 1"))},
              {QStringLiteral("LeftMargin"), QStringLiteral("10")}, {QStringLiteral("TopMargin"), QStringLiteral("10")}});
    f.PrintIds(1, {{QStringLiteral("Naziv"), {QStringLiteral("Kovina d.o.o.")}}});
    f.gen.GenerateReport();
    ASSERT_TRUE(f.gen.FReportGenerated);
    TQuickRep *r = f.gen.SingleReport;
    const auto titles = BandsOf(r, rbTitle);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0]->Height, 260);
    ASSERT_EQ(titles[0]->ControlCount(), 1);
    auto *address = qobject_cast<TQRRichText *>(titles[0]->Control(0));
    ASSERT_NE(address, nullptr);
    const int margin = int(TQuickRep::MMToPixels(10));
    EXPECT_EQ(int(address->Left), 75 - margin);
    EXPECT_EQ(int(address->Top), 160 - margin);
    EXPECT_TRUE(address->Document()->toPlainText().contains(QStringLiteral("Kovina d.o.o.")));
}

TEST(ReportGenBandReport, SeveralIdsMakeOneComposite)
{
    TReportFixture f;
    f.Report({{QStringLiteral("Code"), QStringLiteral("RACUN")}, {QStringLiteral("ReportType"), QStringLiteral("1")},
              {QStringLiteral("Body"), Rtf(QStringLiteral("Račun §field:Stevilka§"))},
              {QStringLiteral("PageFooter_Plain"), QStringLiteral("x")},
              {QStringLiteral("PageFooter"), Rtf(QStringLiteral("§PageNumber:Stran &P/&C§"))},
              {QStringLiteral("ReportFileNameField"), QStringLiteral("Račun\\ [Stevilka]")}});
    f.PrintIds(3, {{QStringLiteral("Stevilka"), {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3")}}});
    f.gen.GenerateReport();
    ASSERT_EQ(f.gen.FReportType, TkReportGenerator::rtComposite);
    ASSERT_EQ(f.gen.MultiReportList.size(), 3u);
    {
        // A data-set report with several ids keeps every one of them too.
        TReportFixture d;
        d.Grid(2);
        d.Report({{QStringLiteral("Code"), QStringLiteral("RACUN")}, {QStringLiteral("ReportType"), QStringLiteral("1")}});
        d.PrintIds(2);
        d.gen.GenerateReport();
        EXPECT_EQ(d.gen.FReportType, TkReportGenerator::rtComposite);
        EXPECT_EQ(d.gen.MultiReportList.size(), 2u);
    }
    EXPECT_EQ(f.gen.ReportPageNoList, (QStringList{QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")}));
    EXPECT_EQ(f.gen.FReportTitle, QStringLiteral("Račun A3")) << "the title without its \"\\\"";
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("c.pdf"));
    ASSERT_TRUE(f.gen.MultiReport->Prepare());
    ASSERT_TRUE(f.gen.MultiReport->ExportToPdf(file));
    const QStringList pages = PdfPages(file);
    ASSERT_EQ(pages.size(), 3) << "each member on pages of its own, no empty page between";
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Račun A%1").arg(i + 1))) << pages[i].toStdString();
        EXPECT_TRUE(pages[i].contains(QStringLiteral("Stran 1/1"))) << pages[i].toStdString();
    }
}

// The composite job is on A4, turned when its reports lie.
TEST(ReportGenBandReport, TheCompositeIsOnA4TurnedForLyingReports)
{
    for (const bool landscape : {false, true}) {
        SCOPED_TRACE(landscape);
        TReportFixture f;
        f.Report({{QStringLiteral("Code"), QStringLiteral("RACUN")}, {QStringLiteral("ReportType"), QStringLiteral("1")},
                  {QStringLiteral("PaperSize"), QStringLiteral("A5")},
                  {QStringLiteral("Landscape"), landscape ? QStringLiteral("1") : QStringLiteral("0")},
                  {QStringLiteral("Body"), Rtf(QStringLiteral("Račun"))}});
        f.PrintIds(2);
        f.gen.GenerateReport();
        ASSERT_NE(f.gen.MultiReport, nullptr);
        EXPECT_EQ(f.gen.MultiReport->Page.PaperSize, QStringLiteral("A4"));
        EXPECT_EQ(f.gen.MultiReport->Page.Orientation, landscape ? poLandscape : poPortrait);
    }
}

TEST(ReportGenBandReport, TableTakesTheMarkersFont)
{
    for (const bool defaultReport : {false, true}) {
        TReportFixture f;
        f.Grid(3);
        f.Report({{QStringLiteral("Code"), defaultReport ? QStringLiteral("DEFAULT_REPORT") : QStringLiteral("SEZNAM")},
                  {QStringLiteral("ReportType"), QStringLiteral("0")}, {QStringLiteral("FontName"), QStringLiteral("Arial")},
                  {QStringLiteral("FontSize"), QStringLiteral("11")},
                  {QStringLiteral("Body"), Rtf(QStringLiteral("Seznam\n§table:Partnerji:§\nKonec"), 8)}});
        f.gen.GenerateReport();
        ASSERT_TRUE(f.gen.FReportGenerated);
        const TQRLabel *naziv = LabelWith(f.gen.SingleReport, QStringLiteral("Naziv"));
        ASSERT_NE(naziv, nullptr);
        EXPECT_EQ(naziv->Font.pointSize(), defaultReport ? 11 : 8) << defaultReport;
        EXPECT_NE(LabelWith(f.gen.SingleReport, QStringLiteral("Partnerji")), nullptr) << "the table's caption";
    }
}

TEST(ReportGenBandReport, BarcodeMarkerPlacesABarcode)
{
    TReportFixture f;
    f.Report({{QStringLiteral("Code"), QStringLiteral("NALEPKA")}, {QStringLiteral("ReportType"), QStringLiteral("1")},
              {QStringLiteral("Body"), Rtf(QStringLiteral("Koda: §field:barcode:10:20:Code§ konec"), 120)}});
    f.PrintIds(1, {{QStringLiteral("Code"), {QStringLiteral("ABC123")}}});
    f.gen.GenerateReport();
    const auto codes = ControlsOf<TkQRBarcode>(f.gen.SingleReport);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(int(codes[0]->Width), 120);
    EXPECT_EQ(int(codes[0]->Left), 10);
    EXPECT_EQ(int(codes[0]->Top), 20);
    EXPECT_EQ(codes[0]->Bar_Caption, QStringLiteral("ABC123"));
    const auto texts = ControlsOf<TQRRichText>(f.gen.SingleReport);
    ASSERT_FALSE(texts.empty());
    EXPECT_FALSE(texts[0]->Document()->toPlainText().contains(QStringLiteral("barcode")));
}

TEST(ReportGenBandReport, SectionThatIsNotRtfEndsTheReport)
{
    TReportFixture f;
    f.Report({{QStringLiteral("Code"), QStringLiteral("X")}, {QStringLiteral("ReportType"), QStringLiteral("1")},
              {QStringLiteral("Body"), QStringLiteral("{\\rtf1 {{{{ never closed")}});
    f.PrintIds(2);
    EXPECT_THROW(f.gen.GenerateReport(), Exception);
    EXPECT_FALSE(f.gen.FReportGenerated);
    EXPECT_EQ(f.gen.SingleReport, nullptr) << "nothing half-made stays";
    EXPECT_EQ(f.gen.MultiReport, nullptr);
}

// ---- rich-view sections ------------------------------------------------------------------------------------

QString Rvxml(const QString &body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><style>"
                          "<font name=\"Normal\" fontname=\"Arial\" size=\"10\"/>"
                          "<font name=\"Bold\" fontname=\"Arial\" size=\"10\" bold=\"1\"/>"
                          "<font name=\"Link\" fontname=\"Arial\" size=\"10\" underline=\"1\" jump=\"1\"/>"
                          "<para name=\"Left\"/></style><document>") +
           body + QStringLiteral("</document></rvxml>");
}

TEST(ReportGenRichBands, MarkersLinesCellsAndPasses)
{
    TReportFixture f;
    f.variables = Table(QStringLiteral("Code:s;FValue:s;ksSfkId:i"), {{"Danes", "§CDAY§", 1}});
    f.gen.ksVariableCDS = f.variables.get();
    f.Report({{QStringLiteral("RT_Body"),
               Rvxml(QStringLiteral("<text>Prvi §field:cl:Prazno§</text><text>Drugi [§field:Prazno§]</text>"
                                    "<text>Sistem §system:Danes§</text>"
                                    "<table rows=\"1\" cols=\"1\"><row><cell><text>Celica §field:Naziv§</text></cell></row>"
                                    "</table><text>Konec</text>"))}});
    f.gen.PrintFields = {{QStringLiteral("Prazno"), QString(), QStringLiteral("1"), {QString()}},
                         {QStringLiteral("Naziv"), QString(), QStringLiteral("1"), {QStringLiteral("Kovina")}}};
    QTextDocument doc;
    TRVStyle style;
    f.gen.LoadRichViewSection(QStringLiteral("RT_Body"), doc, style);
    const QString text = doc.toPlainText();
    EXPECT_FALSE(text.contains(QStringLiteral("Prvi"))) << "cl: with an empty value takes its line";
    EXPECT_TRUE(text.contains(QStringLiteral("Drugi []"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Celica Kovina"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("§"))) << "the system value's placeholder expanded: " << text.toStdString();
    // An unchanged marker ends its kind's pass; every occurrence of a changed one is replaced.
    f.gen.FReportTitle = QStringLiteral("§Title§");
    EXPECT_EQ(f.gen.ExpandTextMarkers(QStringLiteral("§Title§ §Filters§")), QStringLiteral("§Title§ §Filters§"));
    f.gen.FReportTitle = QStringLiteral("Račun");
    f.gen.Filters = QStringLiteral("Kraj");
    EXPECT_EQ(f.gen.ExpandTextMarkers(QStringLiteral("§Title§ §Filters§ §Title§")), QStringLiteral("Račun Kraj Račun"));
}

TEST(ReportGenRichBands, MailBodyLinksAndPictures)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const QString body = Rvxml(
            QStringLiteral("<text>Pozdravljeni &lt;§field:Naziv§&gt;</text>"
                           "<text textstyleno=\"2\" tag=\"https://x.si/?p=§field:Naziv§\">povezava</text>"
                           "<hotimage class=\"TPngImage\" img=\"") +
            QString::fromLatin1(png.toHex().toUpper()) + QStringLiteral("\"/>"));
    QTemporaryDir dir;
    for (const bool ownFolder : {true, false}) {
        TReportFixture f;
        f.Report({{QStringLiteral("Code"), QStringLiteral("OBVESTILO")}, {QStringLiteral("SendByEmail"), QStringLiteral("1")},
                  {QStringLiteral("RT_Summary"), body}, {QStringLiteral("Caption"), QStringLiteral("Obvestilo")}});
        f.PrintIds(1, {{QStringLiteral("Naziv"), {QStringLiteral("A&B")}}});
        f.gen.PrintMode = 5;
        f.gen.HTMLImgPath = ownFolder ? dir.path() + QLatin1Char('/') : QString();
        f.gen.SQLDatabaseName = QStringLiteral("dv_test_mail");
        f.gen.GenerateReport();
        const QString html = f.gen.HTMLContent;
        EXPECT_TRUE(html.contains(QStringLiteral("A&amp;B"))) << "texts escaped: " << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("https://x.si/?p=A&amp;B"))) << "the link's marker: " << html.toStdString();
        if (ownFolder) {
            EXPECT_TRUE(html.contains(QStringLiteral("src=\"#kntMsgAttachmentFolder#img1.png\""))) << html.toStdString();
            EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("img1.png"))));
        } else {
            EXPECT_FALSE(html.contains(QStringLiteral("kntMsgAttachmentFolder")));
            const qsizetype at = html.indexOf(QStringLiteral("img1.png"));
            ASSERT_GE(at, 0) << html.toStdString();
            const qsizetype src = html.lastIndexOf(QStringLiteral("src=\""), at) + 5;
            EXPECT_TRUE(QFile::exists(html.mid(src, at + 8 - src))) << html.mid(src, at + 8 - src).toStdString();
        }
        EXPECT_EQ(f.gen.FReportTitle, QStringLiteral("Obvestilo"));
        EXPECT_TRUE(f.gen.FReportGenerated);
    }
}

TEST(ReportGenRichBands, PrintedBandKeepsLinkTargets)
{
    TReportFixture f;
    f.Report({{QStringLiteral("Code"), QStringLiteral("X")}, {QStringLiteral("ReportType"), QStringLiteral("1")},
              {QStringLiteral("RT_Body"),
               Rvxml(QStringLiteral("<text textstyleno=\"2\" tag=\"§field:Naziv§\">povezava §field:Naziv§</text>"))}});
    f.PrintIds(1, {{QStringLiteral("Naziv"), {QStringLiteral("Kovina")}}});
    f.gen.GenerateReport();
    const auto views = ControlsOf<TQRRichView>(f.gen.SingleReport);
    ASSERT_EQ(views.size(), 1u);
    views[0]->PrintText();
    const QTextDocument *doc = views[0]->Document();
    EXPECT_TRUE(doc->toPlainText().contains(QStringLiteral("povezava Kovina")));
    QTextCursor c(const_cast<QTextDocument *>(doc));
    c.setPosition(2);
    EXPECT_EQ(c.charFormat().anchorHref(), QStringLiteral("§field:Naziv§"));
}

} // namespace
