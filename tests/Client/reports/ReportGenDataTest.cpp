/*
 * Runs the report generator's handlers and helpers against small in-memory data sets and checks
 * the results. Simple cases call one function with a table of inputs; the print handlers are
 * called directly with hand-built bands, or hooked onto a report that is then prepared. State
 * carries over between calls in a generator: group sums, the band log, the pass number and the
 * current page. The order of calls within a test therefore matters. The tracking and page-number
 * tests depend on two passes, where the first gathers positions or page counts and the second uses
 * them.
 */
#include "Client/reports/kReportGen.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/report/QRCompositeReport.h"
#include "Platform/report/QRDBText.h"
#include "Platform/report/QRExpr.h"
#include "Platform/report/QRGroup.h"
#include "Platform/report/QRSubDetail.h"
#include "Platform/report/QRSysData.h"
#include "Platform/report/QuickRep.h"
#include "Platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each entry is a name with an optional type suffix: "Id:i" makes an integer field, ":f" a float,
// and a bare "Naziv" a string, because value(1) is then empty. The definitions must be added
// before CreateDataSet. The caller owns the result, so it has to outlive the controls that point
// to it.
std::unique_ptr<TClientDataSet> Table(const QString &name, const QStringList &fields)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->setObjectName(name);
    for (const QString &f : fields) {
        const QStringList p = f.split(QLatin1Char(':'));
        ds->FieldDefs()->Add(p[0], p.value(1) == QLatin1String("i") ? ftInteger : p.value(1) == QLatin1String("f") ? ftFloat : ftString, 40);
    }
    ds->CreateDataSet();
    return ds;
}

// Values go in by position, so there may not be more of them than fields. A "<null>" entry, or a
// missing one at the end, leaves its field unassigned.
void Row(TClientDataSet &ds, const QStringList &values)
{
    ds.Append();
    for (int i = 0; i < values.size(); ++i)
        if (values[i] != QLatin1String("<null>"))
            ds.Fields(i)->SetAsString(values[i]);
    ds.Post();
}

TEST(ReportGenPageSize, PaperNamesToPixels)
{
    // Millimetres become pixels through inches, rounded to the nearest: 210 / 25.4 * 96 = 793.7
    // gives 794, and 297 / 25.4 * 96 = 1122.5 gives 1123.
    EXPECT_EQ(TkReportGenerator::MMToPixels(210, 96), 794);
    EXPECT_EQ(TkReportGenerator::MMToPixels(297, 96), 1123);
    // Names match in any case and with spaces around them. Sizes written in the name are
    // millimetres, so custom100x50 gives 378 by 189. AUTO 80 sets the width only and keeps the A4
    // height; landscape "1" swaps the sides. An unknown name, or CUSTOM without sizes, falls back
    // to A4.
    const struct { const char *paper, *landscape; int w, h; } cases[] = {
        {"custom100x50", "0", 378, 189},
        {"CUSTOM", "0", 794, 1123},
        {"AUTO 80", "0", 302, 1123},
        {"A5", "1", 794, 559},
        {" b4 ", "0", 945, 1334},
        {"nonsense", "0", 794, 1123},
    };
    for (const auto &c : cases) {
        int w = 0, h = 0;
        TkReportGenerator::GetPageSize(w, h, 96, QString::fromLatin1(c.paper), QString::fromLatin1(c.landscape));
        EXPECT_EQ(w, c.w) << c.paper;
        EXPECT_EQ(h, c.h) << c.paper;
    }
    TQuickRep report;
    // Unlike GetPageSize, this lookup trims spaces but respects case, so "letter" ends up as A4.
    // The report is reused, which also shows that the fallback overwrites the Letter set just
    // before.
    const struct { const char *name, *paper; } names[] = {{" Letter ", "Letter"}, {"letter", "A4"}, {"Legal", "Legal"}};
    for (const auto &n : names) {
        TkReportGenerator::SetQuickRepPaperSize(&report, QString::fromLatin1(n.name));
        EXPECT_EQ(report.Page.PaperSize.toStdString(), n.paper) << n.name;
    }
    TkReportGenerator::SetQuickRepPaperSize(&report, QStringLiteral("A6"));
    EXPECT_NEAR(report.PaperSizePixels().width(), 438, 0.5);
    EXPECT_NEAR(report.PaperSizePixels().height(), 618, 0.5);
}

TEST(ReportGenMarkers, PlainKinds)
{
    TkReportGenerator gen;
    auto ds = Table(QStringLiteral("C"), {QStringLiteral("Naziv"), QStringLiteral("Kraj")});
    Row(*ds, {QStringLiteral("Firma d.o.o."), QStringLiteral("Ljubljana")});
    gen.ClientDataSet = ds.get();
    // The first two strings of an entry both serve as lookup names: Naziv is found by its first,
    // Amount by its second. The list at the end holds the values, and with two of them the cases
    // below expect the second.
    gen.PrintFields = {{QStringLiteral("Naziv"), QStringLiteral("Name"), QStringLiteral("S"), {QStringLiteral("@NULLSTRING@")}},
                       {QStringLiteral("Znesek"), QStringLiteral("Amount"), QStringLiteral("F"), {QStringLiteral("1"), QStringLiteral("2")}},
                       {QStringLiteral("Kupec_Link"), QString(), QStringLiteral("S"), {QString(), QStringLiteral("dv:?x=1")}}};
    gen.ReportNumber = 1;
    // Semicolon-separated name=value pairs. The doc. marker gives 15 from here in mode 4 but an
    // empty text in mode 1, while param: reads the same string in mode 1.
    gen.DocumentData = QStringLiteral("Stevilka=15;Datum=1.1.2026");
    gen.FReportTitle = QStringLiteral("Računi");
    gen.UserLongName = QStringLiteral("Ana Novak");
    // The § signs around a name are optional. A field or plain marker that cannot be resolved
    // returns its own name, whereas an unknown kind returns an empty string.
    const struct { const char *kind, *name, *value; int mode; } cases[] = {
        {"field", "§field:Amount§", "2", 1},
        {"field", "field:Nothing", "Nothing", 1},
        {"field", "§Naziv§", "Firma d.o.o.", 1},  // "@NULLSTRING@", then the data set's field
        {"link", "link:Kupec", "dv:?x=1", 1},
        {"doc", "§doc.Stevilka§", "", 1},
        {"doc", "§doc.Stevilka§", "15", 4},
        {"param", "§param:Datum§", "1.1.2026", 1},
        {"§", "§Title§", "Računi", 1},
        {"§", "§CUSRNAME§", "Ana Novak", 1},
        {"§", "§UNKNOWN§", "UNKNOWN", 1},
        {"nosuchkind", "x", "", 1},
    };
    for (const auto &c : cases) {
        gen.PrintMode = c.mode;
        // The § sign takes more than one byte in UTF-8, so these literals must go through
        // fromUtf8; fromLatin1 would split it into two characters.
        EXPECT_EQ(gen.EvaluateMarkerValue(QString::fromUtf8(c.kind), QString::fromUtf8(c.name)).toStdString(), c.value)
            << c.kind << " " << c.name;
    }
    // For an image, value is both input and output: the text passed in is replaced by the
    // converted one.
    QString value = QStringLiteral("AQL/");
    gen.GetMarkerValue(nullptr, QStringLiteral("image"), QString(), value);
    EXPECT_EQ(value, QStringLiteral("0102FF"));
}

TEST(ReportGenMarkers, PictureOptionsDefaultWhatIsMissing)
{
    // Width, height and format are separated by semicolons and default one by one to 400, 300 and
    // PNG. A size that is not a number counts as missing, so "x;y;BMP" keeps its BMP but gets 400
    // by 300.
    const struct { const char *options; int w, h; const char *format; } cases[] = {
        {"200;100;JPG", 200, 100, "JPG"}, {"200", 200, 300, "PNG"}, {"", 400, 300, "PNG"}, {"x;y;BMP", 400, 300, "BMP"},
    };
    for (const auto &c : cases) {
        int w = 0, h = 0;
        QString f;
        TkReportGenerator::PictureOptions(QString::fromLatin1(c.options), w, h, f);
        EXPECT_EQ(w, c.w) << c.options;
        EXPECT_EQ(h, c.h) << c.options;
        EXPECT_EQ(f.toStdString(), c.format) << c.options;
    }
}

TEST(ReportGenDebug, FilesOnlyInDebugMode)
{
    QTemporaryDir dir;
    TkReportGenerator gen;
    gen.DebugLog(QStringLiteral("Info"), QStringLiteral("ignored")); // no folder needed outside debug mode
    gen.DebugMode = true;
    EXPECT_THROW(gen.DebugLog(QStringLiteral("Info"), QStringLiteral("x")), Exception);
    // The test never creates the Log folder, so the first write has to do it.
    gen.DebugLogPath = dir.path() + QStringLiteral("/Log/");
    gen.DebugLog(QStringLiteral("Info"), QStringLiteral("first"));
    gen.DebugLog(QStringLiteral("SQL"), QStringLiteral("select 1"));
    // The dump shares its file counter with the SQL entry before it: the statement takes _0 and
    // the tree takes _1. Swapping these calls would change both names.
    gen.DebugDumpXml(QStringLiteral("<a/>"), QStringLiteral("Tree"));
    QFile log(dir.filePath(QStringLiteral("Log/ReportGeneratorLog.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(log.readAll());
    // The pattern is anchored at both ends and spans the whole file, so it also proves that the
    // ignored message, the one that threw and the SQL text did not get into the log.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4} \\d\\d \\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: first\\r\\n$")).match(line).hasMatch())
        << line.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Log/ReportGeneratorSQL_0.sql"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Log/Tree_1.xml"))));
}

TEST(ReportGenPermission, ViewsTheUserMaySee)
{
    TkReportGenerator gen;
    auto views = Table(QStringLiteral("V"), {QStringLiteral("ksViewId:i")});
    Row(*views, {QStringLiteral("7")});
    gen.ksViewCDS = views.get();
    EXPECT_NO_THROW(gen.CheckViewPermission(7));
    // Written out instead of EXPECT_THROW because the message is checked too. FAIL() returns from
    // the test, so it is not caught by the handler below.
    try {
        gen.CheckViewPermission(8);
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("You do not have permission to view this data."));
    }
}

// Coded values, value lists, tree captions and running group totals as the print event formats them.
TEST(ReportGenPrinting, FormatPrintedValue)
{
    TkReportGenerator gen;
    TQuickRep report;
    auto ds = Table(QStringLiteral("D"), {QStringLiteral("Status:i"), QStringLiteral("Vrsta")});
    Row(*ds, {QStringLiteral("3"), QStringLiteral("1;3")});
    // The field's Tag selects how its value is formatted: Status with 1 prints "#", while Vrsta
    // with 3 goes through the value list.
    ds->FieldByName(QStringLiteral("Status"))->Tag = 1;
    ds->FieldByName(QStringLiteral("Vrsta"))->Tag = 3;
    auto *band = new TQRBand(&report, rbDetail);
    band->Tag = 12; // the view id
    auto *status = new TQRDBText(band);
    status->DataSet = ds.get();
    status->DataField = QStringLiteral("Status");
    auto *kind = new TQRDBText(band);
    kind->DataSet = ds.get();
    kind->DataField = QStringLiteral("Vrsta");
    // Keys are built from field name, view id and code. "1;3" is split, looked up as Vrsta_12_1
    // and Vrsta_12_3, and joined to "Da, Ne"; code 2 has no entry and prints as empty.
    gen.nnDDListValues = {QStringLiteral("Vrsta_12_1=Da"), QStringLiteral("Vrsta_12_3=Ne")};
    QString v = QStringLiteral("3");
    gen.FormatPrintedValue(status, v);
    EXPECT_EQ(v, QStringLiteral("#"));
    v = QStringLiteral("1;3");
    gen.FormatPrintedValue(kind, v);
    EXPECT_EQ(v, QStringLiteral("Da, Ne"));
    v = QStringLiteral("2");
    gen.FormatPrintedValue(kind, v);
    EXPECT_EQ(v, QString());

    // Group totals: the innermost group's printed values add to the outer groups' and the report's.
    gen.Pass = 2;
    gen.FGroupBy = {QStringLiteral("A"), QStringLiteral("B")};
    auto *inner = new TQRExpr(band);
    inner->setObjectName(QStringLiteral("FSUMTYPE31701AmountX"));
    auto *outer = new TQRExpr(band);
    outer->setObjectName(QStringLiteral("FSUMTYPE31700AmountX"));
    outer->Mask = QStringLiteral("0.00");
    auto *total = new TQRExpr(band);
    total->setObjectName(QStringLiteral("FSUMTYPE32199AmountX"));
    // The printed text is parsed back with a dot for thousands and a comma for decimals, so the
    // sums become 1000.50 + 2.50 = 1003.
    for (const char *printed : {"1.000,50", "2,50"}) {
        v = QString::fromLatin1(printed);
        gen.FormatPrintedValue(inner, v);
    }
    v = QStringLiteral("ignored");
    // The incoming text is discarded in favour of the collected sum, formatted with the mask.
    // Printing also clears that sum, which is why the next call gives an empty string.
    gen.FormatPrintedValue(outer, v);
    EXPECT_EQ(v, QStringLiteral("1003,00"));
    v = QStringLiteral("x");
    gen.FormatPrintedValue(outer, v);
    EXPECT_EQ(v, QString()); // printed once, then gone
    v = QString();
    gen.FormatPrintedValue(total, v);
    // The report total is still 1003 after the outer group printed: that neither cleared it nor
    // added the group's sum a second time. Without a mask no decimals appear.
    EXPECT_EQ(v, QStringLiteral("1003"));

    // Tree captions: level, the next row's level and the node's state.
    auto tree = Table(QStringLiteral("T"), {QStringLiteral("trv__Caption"), QStringLiteral("trv__Level:i"),
                                            QStringLiteral("trv__IsLeaf:i"), QStringLiteral("trv__Expanded:i")});
    // Root is an expanded node with a deeper row after it, so it gets «; the leaf gets a dash.
    // Each level indents by four more spaces, here 3 and then 7.
    Row(*tree, {QStringLiteral("Root"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1")});
    Row(*tree, {QStringLiteral("Leaf"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")});
    auto *caption = new TQRDBText(band);
    caption->DataSet = tree.get();
    caption->DataField = QStringLiteral("trv__Caption");
    tree->First();
    v = QStringLiteral(" Root ");
    gen.FormatPrintedValue(caption, v);
    EXPECT_EQ(v, QStringLiteral("   !---« Root"));
    // Finding the next row's level means looking ahead in the data set, so the handler must put
    // the cursor back or the report would skip rows.
    EXPECT_EQ(tree->RecNo(), 1);
    tree->Next();
    v = QStringLiteral("Leaf");
    gen.FormatPrintedValue(caption, v);
    EXPECT_EQ(v, QStringLiteral("       !---- Leaf"));
}

TEST(ReportGenPrinting, RecordTypeBitsAndNonBlankLines)
{
    TkReportGenerator gen;
    TQuickRep report;
    auto ds = Table(QStringLiteral("S"), {QStringLiteral("ksRecordTypeId:i"), QStringLiteral("Text")});
    Row(*ds, {QStringLiteral("0"), QStringLiteral("  ")});
    auto *sub = new TQRSubDetail(&report);
    sub->DataSet = ds.get();
    auto *text = new TQRDBText(sub);
    text->DataSet = ds.get();
    text->DataField = QStringLiteral("Text");
    text->Height = 15;
    // Bit 1 suppresses the band, 2 makes it bold, 4 doubles its height, and 8 with 16 draws the
    // top and bottom lines. The order of cases matters: the plain rows after the bold and the
    // double-height one show that font and height are reset on each call instead of building up.
    const struct { int bits; bool print, bold, top, bottom; double height; } cases[] = {
        {0, true, false, false, false, 15}, {1, false, false, false, false, 15}, {2, true, true, false, false, 15},
        {4, true, false, false, false, 30}, {8 | 16, true, false, true, true, 15},
    };
    for (const auto &c : cases) {
        ds->Edit();
        ds->FieldByName(QStringLiteral("ksRecordTypeId"))->SetAsInteger(c.bits);
        ds->Post();
        bool print = true;
        gen.SubDetailRecordTypeBeforePrint(sub, print);
        EXPECT_EQ(print, c.print) << c.bits;
        EXPECT_EQ(sub->Font.bold(), c.bold) << c.bits;
        EXPECT_EQ(sub->Frame.DrawTop, c.top) << c.bits;
        EXPECT_EQ(sub->Frame.DrawBottom, c.bottom) << c.bits;
        EXPECT_EQ(sub->Height, c.height) << c.bits;
    }
    bool print = true;
    // The text field holds two spaces, which count as blank, so the band is suppressed.
    gen.NonBlankLineBeforePrint(sub, print);
    EXPECT_FALSE(print);
    ds->Edit();
    ds->FieldByName(QStringLiteral("Text"))->SetAsString(QStringLiteral("x"));
    ds->Post();
    // The handler's previous call left this false, so it is set again before the next one.
    print = true;
    gen.NonBlankLineBeforePrint(sub, print);
    EXPECT_TRUE(print);
    // The payment slip prints once per report.
    report.setObjectName(QStringLiteral("R1"));
    gen.SingleReport = &report;
    bool first = true, second = true;
    gen.SlipBandBeforePrint(sub, first);
    gen.SlipBandBeforePrint(sub, second);
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
}

// Pass 2 against a scripted log of pass 1 (page length 1000).
TEST(ReportGenTracking, ScriptedBandLog)
{
    TQuickRep report;
    report.Page.PaperSize = QStringLiteral("Custom");
    report.Page.TopMargin = report.Page.BottomMargin = 0;
    // The length is given in millimetres: 1000 pixels at 96 per inch. With no top or bottom
    // margin, the positions in the log below can be read against a page of exactly 1000.
    report.Page.Length = 1000 * 25.4 / 96;
    auto *band = new TQRBand(&report, rbDetail);
    auto *header = new TQRGroup(&report);
    ASSERT_NEAR(report.PageLength(), 1000, 0.01);
    struct Case
    {
        const char *name;
        std::vector<TBandInfoType> log;
        int bandCount; // the record this band is
        TQRBand *which;
        int tag;
        bool moves;
    };
    // The end may be smaller than the start, because it is measured on the end page: 950 to 300
    // over pages 1 and 2 means the band ran over the break.
    const auto rec = [](int type, double start, double end, int sp, int ep) {
        TBandInfoType r;
        r.BandType = type;
        r.StartPosition = start;
        r.EndPosition = end;
        r.StartPage = sp;
        r.EndPage = ep;
        return r;
    };
    // A last band starting at 950 leaves 50 of 1000 and moves; one starting at 300 stays. For a
    // group header the limit is three quarters, 750, so 800 moves and 700 stays. The header cases
    // have three records, so the header is neither last nor second to last and only its own rule
    // applies. Tag 99 turns the move off.
    const Case cases[] = {
        {"last across a page, little left", {rec(rbDetail, 950, 300, 1, 2)}, 1, band, 0, true},
        {"last across a page, much left", {rec(rbDetail, 300, 200, 1, 2)}, 1, band, 0, false},
        {"last across a page, tag 99", {rec(rbDetail, 950, 300, 1, 2)}, 1, band, 99, false},
        {"second-to-last low and short", {rec(rbDetail, 700, 800, 1, 1), rec(rbDetail, 800, 100, 1, 2)}, 1, band, 0, true},
        {"second-to-last high", {rec(rbDetail, 600, 700, 1, 1), rec(rbDetail, 800, 100, 1, 2)}, 1, band, 0, false},
        {"group header below 3/4", {rec(rbGroupHeader, 800, 820, 1, 1), rec(rbDetail, 820, 840, 1, 1), rec(rbDetail, 840, 860, 1, 1)}, 1, header, 0, true},
        {"group header above 3/4", {rec(rbGroupHeader, 700, 720, 1, 1), rec(rbDetail, 720, 740, 1, 1), rec(rbDetail, 740, 760, 1, 1)}, 1, header, 0, false},
        {"group header, tag 99", {rec(rbGroupHeader, 800, 820, 1, 1), rec(rbDetail, 820, 840, 1, 1), rec(rbDetail, 840, 860, 1, 1)}, 1, header, 99, false},
    };
    for (const Case &c : cases) {
        TkReportGenerator gen;
        gen.Pass = 2;
        gen.BandList = c.log;
        // Set to one less than the record number, as if the bands before this one had already been
        // printed.
        gen.BandCount = c.bandCount - 1;
        c.which->Tag = c.tag;
        report.Prepare(); // leaves no page break pending
        bool print = true;
        gen.TrackBandBeforePrint(c.which, print);
        EXPECT_EQ(report.NewPagePending(), c.moves) << c.name;
        // Moving a band only requests a new page; the band itself must still print.
        EXPECT_TRUE(print);
    }
}

// Two passes over a report whose second group header lands low on the first page: in pass 2 it moves
// to the next page with its rows.
TEST(ReportGenTracking, GroupHeaderNearTheBottomMovesToTheNextPage)
{
    auto ds = Table(QStringLiteral("R"), {QStringLiteral("Grp"), QStringLiteral("Id:i")});
    for (int i = 1; i <= 41; ++i)
        Row(*ds, {i <= 40 ? QStringLiteral("A") : QStringLiteral("B"), QString::number(i)});
    // Declared before the report, so it is destroyed after it; the hooks below hold a reference to
    // it.
    TkReportGenerator gen;
    TQuickRep report;
    report.DataSet = ds.get();
    report.BeforePrint = [&](TQuickRep *r, bool &p) { gen.ReportBeforePrint(r, p); };
    auto *header = new TQRGroup(&report);
    header->Expression = QStringLiteral("Grp");
    header->Height = 20;
    auto *caption = new TQRExpr(header);
    caption->Expression = QStringLiteral("'Group ' + Grp");
    auto *detail = new TQRBand(&report, rbDetail);
    detail->Height = 20;
    auto *id = new TQRDBText(detail);
    id->DataSet = ds.get();
    id->DataField = QStringLiteral("Id");
    // Both bands need both hooks. A band left out would be missing from the log, and the record
    // numbers of pass 2 would no longer match those of pass 1.
    for (TQRBand *b : {static_cast<TQRBand *>(header), detail}) {
        b->BeforePrint = [&](TQRBand *band, bool &p) { gen.TrackBandBeforePrint(band, p); };
        b->AfterPrint = [&](TQRBand *band, bool printed) { gen.TrackBandAfterPrint(band, printed); };
    }
    ASSERT_TRUE(report.Prepare());
    EXPECT_EQ(report.PageCount(), 1);
    // 41 rows and 2 group headers. The first header and 40 rows take indexes 0 to 40, so index 41
    // is the header of group B.
    ASSERT_EQ(gen.BandList.size(), 43u);
    EXPECT_GT(gen.BandList[41].StartPosition, report.PageLength() * 3 / 4);
    ASSERT_TRUE(report.Prepare());
    // The test never sets Pass itself; the hooks have to advance it between the two runs.
    EXPECT_EQ(gen.Pass, 2);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("moved.pdf"));
    ASSERT_TRUE(report.ExportToPdf(file));
    QProcess p;
    // Needs pdftotext on the path. Without it the output is empty, the split gives a single piece,
    // and the size check below stops the test.
    p.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
    p.waitForFinished(30000);
    // pdftotext ends every page with a form feed, so even one page gives two pieces, the last one
    // empty. The size check thus only guards the indexing; the proof of the move is where "Group
    // B" appears.
    const QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    ASSERT_GE(pages.size(), 2);
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Group B")));
    EXPECT_TRUE(pages[1].trimmed().startsWith(QStringLiteral("Group B")));
}

// Pages numbered per member report of a composite: "&P/&C" with the counts of the first pass.
TEST(ReportGenPrinting, CompositePageNumbersPerMember)
{
    TkReportGenerator gen;
    std::vector<std::unique_ptr<TQuickRep>> reports;
    std::vector<std::unique_ptr<TClientDataSet>> data;
    std::vector<QStringList> seen(3);
    for (int r = 0; r < 3; ++r) {
        data.push_back(Table(QStringLiteral("D%1").arg(r), {QStringLiteral("Id:i")}));
        // The middle report gets 100 rows and the others 2, so its page count differs from theirs
        // and is read from the report, not written into the test.
        for (int i = 0; i < (r == 1 ? 100 : 2); ++i)
            Row(*data.back(), {QString::number(i)});
        auto report = std::make_unique<TQuickRep>();
        report->setObjectName(QStringLiteral("Rep%1").arg(r));
        report->DataSet = data.back().get();
        new TQRBand(report.get(), rbDetail);
        auto *footer = new TQRBand(report.get(), rbPageFooter);
        auto *page = new TQRSysData(footer);
        page->Text = QStringLiteral("&P/&C");
        // The footer prints once per page, so each list collects one entry per page. The loop
        // variable r is captured by value, since it is gone by the time the hook runs.
        page->OnPrint = [&gen, &seen, r](QObject *s, QString &v) {
            gen.FormatPrintedValue(s, v);
            seen[size_t(r)] << v;
        };
        // The list holds a plain pointer and must be filled before the move below, which leaves
        // report empty. The object itself stays where it is, so the pointer remains valid.
        gen.MultiReportList.push_back(report.get());
        reports.push_back(std::move(report));
    }
    TQRCompositeReport composite;
    gen.MultiReport = &composite;
    composite.OnAddReports = [&](TQRCompositeReport *c) { gen.CompositeAddReports(c); };
    ASSERT_TRUE(composite.Prepare());
    // Counts are added in the same order as the members in MultiReportList, and only after the
    // first run, when they are known.
    for (auto &r : reports)
        gen.ReportPageNoList << QString::number(r->PageCount());
    // Drops the footers of the first run, printed before the counts were known.
    for (auto &s : seen)
        s.clear();
    // Puts the page tracking back to the start of the first member; otherwise the second run would
    // go on from where the first one ended.
    gen.ActiveReport = QStringLiteral("Rep0");
    gen.CurrentPage = 0;
    ASSERT_TRUE(composite.Prepare());
    EXPECT_EQ(seen[0], QStringList{QStringLiteral("1/1")});
    ASSERT_EQ(seen[1].size(), reports[1]->PageCount());
    // Numbering starts again at 1 for each member. Counted through the whole composite, this page
    // would be 2, as Rep0 fills one page.
    EXPECT_EQ(seen[1].first(), QStringLiteral("1/%1").arg(reports[1]->PageCount()));
    EXPECT_EQ(seen[1].last(), QStringLiteral("%1/%1").arg(reports[1]->PageCount()));
    EXPECT_EQ(seen[2], QStringList{QStringLiteral("1/1")});
}

} // namespace
