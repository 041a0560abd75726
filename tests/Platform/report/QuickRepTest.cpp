/*
 * Builds reports in code, prepares them, exports them to PDF and checks the text, order and page
 * sizes found in the file. The usual path is a data set filled row by row, a TQuickRep with bands
 * and their printables, then Prepare, which lays out the pages, and ExportToPdf, which writes
 * them. Handlers such as OnPrint and AfterPrint act during that layout, so all of them are set
 * before Prepare. Composite reports are tested the same way, with several member reports run as
 * one document. Positions are given in report pixels, 96 to the inch, and compared with PDF
 * points, 72 to the inch.
 */
#include "ReportTestUtil.h"

#include "Platform/report/QRDBText.h"
#include "Platform/report/QRExpr.h"
#include "Platform/report/QRGroup.h"
#include "Platform/report/QRLabel.h"
#include "Platform/report/QRPrintable.h"
#include "Platform/report/QRRichText.h"
#include "Platform/report/QRRichView.h"
#include "Platform/report/QRSubDetail.h"
#include "Platform/report/QRSysData.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/rtl/NumberFormat.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace ReportTest;

namespace {

// Left and top are in report pixels within the band. The width of 300 is only a start value, which
// the alignment test replaces.
TQRLabel *Label(TQRBand *band, const QString &caption, double left = 0, double top = 2)
{
    auto *l = new TQRLabel(band);
    l->Caption = caption;
    l->SetBounds(left, top, 300, 17);
    return l;
}

// The data set is given to each text on its own, so a band can print from a table other than the
// report's, as the sub-detail test does.
TQRDBText *Text(TQRBand *band, TDataSet *ds, const QString &field, double left)
{
    auto *t = new TQRDBText(band);
    t->DataSet = ds;
    t->DataField = field;
    t->SetBounds(left, 2, 150, 17);
    return t;
}

// With reset set, an aggregate starts again after each print, as a group footer needs; a grand
// total leaves it off and keeps gathering.
TQRExpr *Expr(TQRBand *band, const QString &expression, double left, bool reset = false)
{
    auto *e = new TQRExpr(band);
    e->Expression = expression;
    e->ResetAfterPrint = reset;
    e->SetBounds(left, 2, 200, 17);
    return e;
}

// The folder and the files in it go when this object does, so a test must read its PDF while the
// Out is still in scope.
struct Out
{
    QTemporaryDir dir;
    QString File(const QString &name) const { return dir.filePath(name + QStringLiteral(".pdf")); }
};

// 100 rows in groups of 25 with headers, footers with subtotals and a grand total in the summary.
TEST(QuickRep, GroupsWithSumsOverPages)
{
    auto ds = MakeTable();
    for (int i = 1; i <= 100; ++i)
        AddRow(*ds, i, QStringLiteral("G%1").arg((i - 1) / 25 + 1), i);
    TQuickRep report;
    report.DataSet = ds.get();
    auto *header = new TQRGroup(&report);
    // A new group starts when the value of this expression changes, so the rows must come sorted
    // by it. (i - 1) / 25 + 1 puts rows 1 to 25 in G1 and row 26 in G2.
    header->Expression = QStringLiteral("Rows.Grp");
    header->Height = 22;
    Expr(header, QStringLiteral("'Group ' + Grp"), 0);
    auto *footer = new TQRBand(&report, rbGroupFooter);
    footer->Height = 22;
    // The link makes this footer close the group of that header.
    header->FooterBand = footer;
    Expr(footer, QStringLiteral("'Subtotal ' + Grp"), 0);
    // Without the reset the second footer would show the running 1275 instead of its own 950.
    Expr(footer, QStringLiteral("SUM(Rows.Amount)"), 300, true)->Mask = QStringLiteral("0.00");
    auto *detail = new TQRBand(&report, rbDetail);
    detail->Height = 20;
    // The handler gets the field's text and may change it before it is printed. The prefix keeps
    // ids apart from the amounts, which are the same numbers.
    Text(detail, ds.get(), QStringLiteral("Id"), 0)->OnPrint = [](QObject *, QString &v) { v = QStringLiteral("row") + v; };
    Text(detail, ds.get(), QStringLiteral("Amount"), 200);
    auto *summary = new TQRBand(&report, rbSummary);
    // No reset here, so sum and count run over all four groups: 100 * 101 / 2 = 5050.
    Expr(summary, QStringLiteral("'Total ' + STR(SUM(Amount)) + ' in ' + STR(COUNT())"), 0);

    ASSERT_TRUE(report.Prepare());
    Out out;
    ASSERT_TRUE(report.ExportToPdf(out.File(QStringLiteral("groups"))));
    const QStringList pages = PdfPages(out.File(QStringLiteral("groups")));
    ASSERT_EQ(pages.size(), report.PageCount());
    ASSERT_GE(pages.size(), 3);
    const QString all = pages.join(QLatin1Char('\n'));
    // Split into whole words, because a plain search for row1 would also be met by row10 or
    // row100.
    const QStringList words = all.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (int i = 1; i <= 100; ++i)
        EXPECT_TRUE(words.contains(QStringLiteral("row%1").arg(i))) << i;
    // Subtotals of 1..25, 26..50, ... and the footer shows the group it closes.
    EXPECT_TRUE(all.contains(QStringLiteral("Subtotal G1"))) << all.toStdString();
    for (double sum : {325.0, 950.0, 1575.0, 2200.0})
        EXPECT_TRUE(all.contains(FormatFloat(QStringLiteral("0.00"), sum))) << sum;
    EXPECT_TRUE(all.contains(QStringLiteral("Total 5050 in 100")));
    // Positions in the joined text stand for print order: the footer of G1, then the header of G2,
    // then the first row of G2.
    EXPECT_LT(all.indexOf(QStringLiteral("Group G2")), all.indexOf(QStringLiteral("row26")));
    EXPECT_LT(all.indexOf(QStringLiteral("Subtotal G1")), all.indexOf(QStringLiteral("Group G2")));
    // A second prepare gives the same pages.
    ASSERT_TRUE(report.Prepare());
    // The sums, groups and data set position must start afresh in each Prepare, or the second run
    // would come out with other pages.
    EXPECT_EQ(int(report.Pages().size()), pages.size());
}

// A label's text sits where the text box of its alignment puts it: at the box's top, against its left or
// right edge or about its middle, a label wider than its box running over the box's edge.
TEST(QuickRep, LabelsSitInTheirBoxByAlignment)
{
    const struct
    {
        TQRAlignment alignment;
        QString caption;
        double width;
    } cases[] = {
            {taLeftJustifyQR, QStringLiteral("Levo"), 300},
            {taRightJustifyQR, QStringLiteral("Desno"), 300},
            {taCenterQR, QStringLiteral("Sredina"), 300},
            {taRightJustifyQR, QStringLiteral("Predolgo besedilo"), 40},
    };
    for (const auto &c : cases) {
        TQuickRep report;
        // With no margins at the left and top, the label's place in the band is also its place on
        // the page.
        report.Page.LeftMargin = report.Page.TopMargin = 0;
        auto *title = new TQRBand(&report, rbTitle);
        title->Height = 40;
        TQRLabel *label = Label(title, c.caption, 100, 10);
        label->Width = c.width;
        label->Alignment = c.alignment;
        ASSERT_TRUE(report.Prepare());
        Out out;
        ASSERT_TRUE(report.ExportToPdf(out.File(QStringLiteral("align"))));
        const QRectF at = PdfTextBounds(out.File(QStringLiteral("align")), 0, c.caption);
        // An empty rectangle means the caption was not found, and the comparisons below would then
        // measure nothing.
        ASSERT_FALSE(at.isNull()) << c.caption.toStdString();
        // Report pixels to points.
        const double left = 100 * 0.75, right = (100 + c.width) * 0.75, top = 10 * 0.75;
        // The width is measured with the label's own font in report pixels, and 72 / 96 = 0.75
        // turns it into points. A box at 100 with width 300 thus runs from 75 to 300 points.
        const double textWidth = QRText::TextWidth(label->Font, c.caption) * 0.75;
        // For the caption wider than its 40-pixel box, right is 105 points and right - textWidth
        // falls left of the box's edge at 75: the text keeps its right edge and runs out on the
        // left.
        const double expected = c.alignment == taLeftJustifyQR    ? left
                                : c.alignment == taRightJustifyQR ? right - textWidth
                                                                  : (left + right - textWidth) / 2;
        EXPECT_NEAR(at.left(), expected, 1.0) << c.caption.toStdString();
        // The glyphs start below the box's top by the font's own room above them.
        EXPECT_GE(at.top(), top - 0.5) << c.caption.toStdString();
        EXPECT_LT(at.top(), top + 3.0) << c.caption.toStdString();
    }
}

// The counting pass lays the pages out without their drawing: its count is the drawn report's, and
// output after it still has every text.
TEST(QuickRep, CountedPagesAreDrawnForOutput)
{
    auto ds = MakeTable();
    for (int i = 1; i <= 120; ++i)
        AddRow(*ds, i, QStringLiteral("A"), i);
    TQuickRep report;
    report.DataSet = ds.get();
    auto *detail = new TQRBand(&report, rbDetail);
    Text(detail, ds.get(), QStringLiteral("Id"), 0)->OnPrint = [](QObject *, QString &v) { v = QStringLiteral("row") + v; };
    ASSERT_TRUE(report.Prepare());
    // Taken before CountPages, which lays the report out again and sets the count anew.
    const int drawnCount = report.PageCount();
    ASSERT_GE(drawnCount, 2);
    ASSERT_TRUE(report.CountPages());
    EXPECT_EQ(report.PageCount(), drawnCount);
    Out out;
    // Exported straight after the counting pass, with no Prepare between: the export itself has to
    // see that the pages are drawn.
    ASSERT_TRUE(report.ExportToPdf(out.File(QStringLiteral("counted"))));
    const QStringList pages = PdfPages(out.File(QStringLiteral("counted")));
    ASSERT_EQ(pages.size(), drawnCount);
    EXPECT_TRUE(pages.front().contains(QStringLiteral("row1"))) << pages.front().toStdString();
    EXPECT_TRUE(pages.back().contains(QStringLiteral("row120"))) << pages.back().toStdString();
}

TEST(QuickRep, ForceNewPageStartsEachGroupOnItsPage)
{
    auto ds = MakeTable();
    for (int i = 1; i <= 9; ++i)
        AddRow(*ds, i, QStringLiteral("G%1").arg((i - 1) / 3 + 1), i);
    TQuickRep report;
    report.DataSet = ds.get();
    auto *header = new TQRGroup(&report);
    header->Expression = QStringLiteral("Grp");
    // The break comes between groups, not ahead of the first one: three groups must give three
    // pages, with no blank page at the start.
    header->ForceNewPage = true;
    Expr(header, QStringLiteral("'Group ' + Grp"), 0);
    auto *detail = new TQRBand(&report, rbDetail);
    Text(detail, ds.get(), QStringLiteral("Id"), 0);
    ASSERT_TRUE(report.Prepare());
    Out out;
    ASSERT_TRUE(report.ExportToPdf(out.File(QStringLiteral("force"))));
    const QStringList pages = PdfPages(out.File(QStringLiteral("force")));
    ASSERT_EQ(pages.size(), 3);
    // startsWith holds the group header to the top of its page, not merely to being somewhere on
    // it.
    for (int g = 0; g < 3; ++g)
        EXPECT_TRUE(pages[g].startsWith(QStringLiteral("Group G%1").arg(g + 1))) << pages[g].toStdString();
}

TEST(QuickRep, PageFooterAtTheBottomAndChildAfterItsParent)
{
    auto ds = MakeTable();
    for (int i = 1; i <= 3; ++i)
        AddRow(*ds, i, QStringLiteral("A"), i);
    TQuickRep report;
    report.DataSet = ds.get();
    auto *pageHeader = new TQRBand(&report, rbPageHeader);
    Label(pageHeader, QStringLiteral("Heading"));
    auto *detail = new TQRBand(&report, rbDetail);
    Text(detail, ds.get(), QStringLiteral("Id"), 0);
    // Tied to the detail band, the child prints after every row, which gives the three "under" in
    // the text below.
    auto *child = new TQRChildBand(&report, detail);
    Label(child, QStringLiteral("under"), 20);
    auto *footer = new TQRBand(&report, rbPageFooter);
    footer->Height = 20;
    // Data keeps its default here, which prints the page number after Text: "Page 1".
    auto *page = new TQRSysData(footer);
    page->Text = QStringLiteral("Page ");
    page->SetBounds(0, 2, 100, 17);
    ASSERT_TRUE(report.Prepare());
    Out out;
    const QString file = out.File(QStringLiteral("footer"));
    ASSERT_TRUE(report.ExportToPdf(file));
    const QStringList pages = PdfPages(file);
    ASSERT_EQ(pages.size(), 1);
    // simplified() folds line breaks and runs of blanks into single blanks, so only the words and
    // their order are compared.
    EXPECT_EQ(pages[0].simplified(), QStringLiteral("Heading 1 under 2 under 3 under Page 1"));
    // A4 at 72 points per inch; the footer sits above the 10 mm bottom margin, within its 20 pixels.
    const QSizeF paper = PdfPageSize(file, 0);
    EXPECT_NEAR(paper.height(), 841.9, 1);
    // The file's page as pixels at 96 per inch: ink in the footer's 20 pixels above the 10 mm margin,
    // none below it and none in the middle of the page.
    QPdfDocument doc;
    doc.load(file);
    // A4 is 210 x 297 mm, at 96 pixels per inch 793.7 x 1122.5, rounded up to 794 x 1123.
    QImage image(794, 1123, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The rendered page can have a transparent background, which would read as dark; drawn
        // over white, only real ink is dark. The block ends the painter before the pixels are
        // read.
        QPainter onWhite(&image);
        onWhite.drawImage(0, 0, doc.render(0, image.size()));
    }
    // A row has ink when at least one pixel is darker than middle grey, so faint smoothing at the
    // edges of letters does not count.
    const auto inkInRow = [&](int y) {
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
        return false;
    };
    bool footerInk = false;
    // The 10 mm margin is 37.8 pixels, about 38, and the footer's 20 pixels lie above it: the rows
    // from 58 to 39 above the page's end.
    for (int y = image.height() - 58; y < image.height() - 38; ++y)
        footerInk = footerInk || inkInRow(y);
    EXPECT_TRUE(footerInk);
    // Starts two rows below the footer's edge, to allow for rounding and smoothing there.
    for (int y = image.height() - 36; y < image.height(); ++y)
        EXPECT_FALSE(inkInRow(y)) << y;
    // Draws the prepared page directly, without the PDF; at 100 it has the same pixel size as the
    // image above.
    EXPECT_EQ(QRPages::Render(report.Pages()[0], 100).size(), QSize(794, 1123));
    EXPECT_FALSE(inkInRow(image.height() / 2));
}

// A memo of 150 lines stretches its band over three pages and loses no line.
TEST(QuickRep, StretchingMemoSplitsOverPages)
{
    auto ds = MakeTable();
    QStringList lines;
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("line%1").arg(i);
    AddRow(*ds, 1, QStringLiteral("A"), 1, lines.join(QLatin1Char('\n')));
    AddRow(*ds, 2, QStringLiteral("A"), 2, QStringLiteral("after"));
    TQuickRep report;
    report.DataSet = ds.get();
    auto *detail = new TQRBand(&report, rbDetail);
    detail->Height = 20;
    auto *memo = Text(detail, ds.get(), QStringLiteral("Memo"), 0);
    // The band is 20 pixels high and the memo far taller: stretching makes the band grow with its
    // text, and what does not fit goes on to the next page.
    memo->AutoStretch = true;
    memo->Width = 400;
    auto *footer = new TQRBand(&report, rbPageFooter);
    Label(footer, QStringLiteral("foot"));
    ASSERT_TRUE(report.Prepare());
    Out out;
    const QString file = out.File(QStringLiteral("memo"));
    ASSERT_TRUE(report.ExportToPdf(file));
    const QStringList pages = PdfPages(file);
    ASSERT_GE(pages.size(), 2);
    QStringList seen;
    for (const QString &p : pages) {
        // The footer must close every page, also those where the memo is cut, so the split has to
        // leave room for it.
        EXPECT_TRUE(p.trimmed().endsWith(QStringLiteral("foot")));
        for (const QString &w : p.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            if (w.startsWith(QStringLiteral("line")))
                seen << w;
    }
    // Comparing the whole sequence finds a line lost at a page break as well as one printed twice
    // or out of order.
    EXPECT_EQ(seen.join(QLatin1Char(' ')).toStdString(), lines.join(QLatin1Char(' ')).toStdString());
    // The next record follows the end of the memo, so it has to appear on the last page.
    EXPECT_TRUE(pages.last().contains(QStringLiteral("after")));
}

// Three member reports, each numbered "&P/&C" on its own, with the counts of a first pass.
TEST(QuickRep, CompositeNumbersPagesPerMember)
{
    // The reports hold plain pointers to these data sets. Declared first, the data sets are
    // destroyed last and outlive the reports.
    std::vector<std::unique_ptr<TClientDataSet>> data;
    std::vector<std::unique_ptr<TQuickRep>> reports;
    std::map<TQuickRep *, int> counts;
    // Only the second member runs over more than one page; the short ones around it show whether
    // the numbering starts again on both sides.
    const int rows[] = {3, 120, 10};
    for (int r = 0; r < 3; ++r) {
        data.push_back(MakeTable());
        for (int i = 1; i <= rows[r]; ++i)
            AddRow(*data.back(), i, QStringLiteral("A"), i);
        auto report = std::make_unique<TQuickRep>();
        report->DataSet = data.back().get();
        auto *detail = new TQRBand(report.get(), rbDetail);
        Text(detail, data.back().get(), QStringLiteral("Id"), 0);
        auto *footer = new TQRBand(report.get(), rbPageFooter);
        auto *sys = new TQRSysData(footer);
        // The marks are left in the text for the handler to fill in. With Data set away from the
        // page number, the numbers printed come from the handler alone.
        sys->Text = QStringLiteral("R%1 &P/&C").arg(r + 1);
        sys->Data = qrsReportTitle;
        // The plain pointer stays good after the move below, which hands over ownership and leaves
        // the report at its address. It also serves as the key into counts.
        TQuickRep *self = report.get();
        sys->OnPrint = [self, &counts](QObject *, QString &v) {
            v.replace(QStringLiteral("&P"), QString::number(self->PageNumber()))
                .replace(QStringLiteral("&C"), QString::number(counts[self]));
        };
        reports.push_back(std::move(report));
    }
    TQRCompositeReport composite;
    // Composite.Prepare runs twice and asks for the members through this handler; if the first
    // run's entries stayed in the list, the page total asserted below would be too high.
    composite.OnAddReports = [&](TQRCompositeReport *c) {
        for (auto &r : reports)
            c->Reports.push_back(r.get());
    };
    ASSERT_TRUE(composite.Prepare());
    // In the first pass counts is still empty and &C prints 0. The second pass lays out the same
    // pages with the real totals.
    for (auto &r : reports)
        counts[r.get()] = r->PageCount();
    ASSERT_TRUE(composite.Prepare());
    Out out;
    const QString file = out.File(QStringLiteral("composite"));
    ASSERT_TRUE(composite.ExportToPdf(file));
    const QStringList pages = PdfPages(file);
    // One page for the first member, the counted pages of the second and one for the third.
    ASSERT_EQ(pages.size(), 1 + counts[reports[1].get()] + 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("R1 1/1"))) << pages[0].toStdString();
    EXPECT_TRUE(pages[1].contains(QStringLiteral("R2 1/%1").arg(counts[reports[1].get()])));
    // PageNumber counts within the member, so the last page of R2 carries its own total twice,
    // although it is a later page of the composite.
    EXPECT_TRUE(pages[pages.size() - 2].contains(QStringLiteral("R2 %1/%1").arg(counts[reports[1].get()])));
    EXPECT_TRUE(pages.last().contains(QStringLiteral("R3 1/1")));
}

// The composite's paper takes every member page that fits on it; a larger page keeps its own sheet.
TEST(QuickRep, CompositePagesComeOutOnItsPaperWhereTheyFit)
{
    struct Member
    {
        const char *paper;
        TQROrientation orientation;
    };
    // Upright A5, A4 on its side and upright A3: a page smaller than the composite's paper, one
    // equal to it and one larger.
    const Member members[] = {{"A5", poPortrait}, {"A4", poLandscape}, {"A3", poPortrait}};
    std::vector<std::unique_ptr<TQuickRep>> reports;
    for (const Member &m : members) {
        auto report = std::make_unique<TQuickRep>();
        report->Page.PaperSize = QString::fromLatin1(m.paper);
        report->Page.Orientation = m.orientation;
        // Without a data set the report asks this handler whether there is another row. The
        // counter lives in the lambda, so the first call answers yes and later ones no: one detail
        // band, one page.
        report->OnNeedData = [n = 0](TQuickRep *, bool &more) mutable { more = n++ == 0; };
        Label(new TQRBand(report.get(), rbDetail), QStringLiteral("page"));
        reports.push_back(std::move(report));
    }
    TQRCompositeReport composite;
    composite.OnAddReports = [&](TQRCompositeReport *c) {
        for (auto &r : reports)
            c->Reports.push_back(r.get());
    };
    // Only the orientation is set; the paper stays at its default, A4, which on its side is 842 x
    // 595 points.
    composite.Page.Orientation = poLandscape;
    ASSERT_TRUE(composite.Prepare());
    Out out;
    const QString file = out.File(QStringLiteral("paper"));
    ASSERT_TRUE(composite.ExportToPdf(file));
    QStringList sizes;
    for (int page = 0; page < 3; ++page) {
        const QSizeF size = PdfPageSize(file, page);
        sizes << QStringLiteral("%1x%2").arg(qRound(size.width())).arg(qRound(size.height()));
    }
    // The A5 page of about 420 x 595 points fits and comes out on the composite's 842 x 595. A3 is
    // 1191 points high, more than 595, and keeps its own size.
    EXPECT_EQ(sizes, (QStringList{QStringLiteral("842x595"), QStringLiteral("842x595"), QStringLiteral("842x1191")}));
}

// A sub-detail under each master record with its header and a footer summing its own rows.
TEST(QuickRep, SubDetailPerMasterRecord)
{
    auto master = MakeTable(QStringLiteral("M"));
    auto detail = MakeTable(QStringLiteral("D"));
    for (int i = 1; i <= 2; ++i)
        AddRow(*master, i, QStringLiteral("m%1").arg(i), 0);
    // (i - 1) / 2 + 1 gives rows 1 and 2 to m1 and rows 3 and 4 to m2, with amounts 10 to 40.
    for (int i = 1; i <= 4; ++i)
        AddRow(*detail, i, QStringLiteral("m%1").arg((i - 1) / 2 + 1), i * 10);
    TQuickRep report;
    report.DataSet = master.get();
    auto *mband = new TQRBand(&report, rbDetail);
    Text(mband, master.get(), QStringLiteral("Grp"), 0);
    // Runs after the master band is printed and before the sub-detail reads its rows, so the
    // filter already holds the current master's key. Set later, the sub-detail would print the
    // rows of the record before.
    mband->AfterPrint = [&](TQRBand *, bool) {
        const QString key = master->FieldByName(QStringLiteral("Grp"))->AsString();
        detail->SetFilter(QStringLiteral("Grp = '%1'").arg(key));
        detail->SetFiltered(true);
    };
    auto *sub = new TQRSubDetail(&report);
    sub->DataSet = detail.get();
    // The prefix tells a detail row's amount from a sum in the extracted text.
    Text(sub, detail.get(), QStringLiteral("Amount"), 40)->OnPrint = [](QObject *, QString &v) { v = QLatin1Char('d') + v; };
    sub->HeaderBand = new TQRBand(&report, rbGroupHeader);
    Label(sub->HeaderBand, QStringLiteral("head"), 40);
    sub->FooterBand = new TQRBand(&report, rbGroupFooter);
    // The reset starts the sum again for each master record: without it the second footer would
    // show 100 instead of 70.
    auto *sum = Expr(sub->FooterBand, QStringLiteral("'sum ' + STR(SUM(D.Amount))"), 40, true);
    // Ties the sum to the sub-detail, so it gathers once per detail row and not once per master
    // record.
    sum->Master = sub;
    ASSERT_TRUE(report.Prepare());
    Out out;
    const QString file = out.File(QStringLiteral("sub"));
    ASSERT_TRUE(report.ExportToPdf(file));
    EXPECT_EQ(PdfPages(file).join(QLatin1Char(' ')).simplified(),
              QStringLiteral("m1 head d10 d20 sum 30 m2 head d30 d40 sum 70"));
}

TEST(QuickRep, PaperSizesAndOrientation)
{
    TQuickRep report;
    // The default paper is A4: 210 mm / 25.4 * 96 = 793.7 pixels.
    EXPECT_NEAR(report.PaperSizePixels().width(), 793.7, 0.1);
    report.Page.PaperSize = QStringLiteral("Letter");
    EXPECT_NEAR(report.PaperSizeMM().width(), 215.9, 0.1);
    report.Page.PaperSize = QStringLiteral("Custom");
    report.Page.Width = 100;
    report.Page.Length = 50;
    report.Page.Orientation = poLandscape;
    // Landscape swaps the two sides whatever their proportion: 100 wide and 50 long becomes 50 x
    // 100, although that stands upright.
    EXPECT_EQ(report.PaperSizeMM(), QSizeF(50, 100));
    report.Page.PaperSize = QStringLiteral("nonsense");
    report.Page.Orientation = poPortrait;
    // An unknown paper name falls back to A4; the 100 and 50 left over from the custom size are
    // not used.
    EXPECT_EQ(report.PaperSizeMM(), QSizeF(210, 297));
}

} // namespace

namespace {

// Makes rvxml test data out of short RTF: the text is read into a document with its styles, and
// both are saved in the other form.
QByteArray RvxmlOf(const QByteArray &rtf)
{
    QTextDocument doc;
    TRVStyle style;
    RvFromRtf(rtf, doc, style);
    return SaveRvxml(doc, style);
}

} // namespace

// Stored documents in their own forms: one given whole, the others from a memo field per row (rvxml and
// RTF); a text that is no document prints as itself.
TEST(QuickRep, RichViewPrintsStoredDocuments)
{
    auto ds = MakeTable();
    // The memo field holds text, so the rvxml bytes are decoded as UTF-8 on the way in.
    AddRow(*ds, 1, QStringLiteral("A"), 1, QString::fromUtf8(RvxmlOf("{\\rtf1\\ansi Prvi {\\b dokument} rvxml\\par}")));
    AddRow(*ds, 2, QStringLiteral("A"), 2, QStringLiteral("{\\rtf1\\ansi Drugi dokument RTF\\par}"));
    AddRow(*ds, 3, QStringLiteral("A"), 3, QStringLiteral("samo besedilo"));
    TQuickRep report;
    report.DataSet = ds.get();
    auto *title = new TQRBand(&report, rbTitle);
    auto *fixed = new TQRRichView(title);
    fixed->SetBounds(0, 0, 500, 20);
    fixed->SetDocument(RvxmlOf("{\\rtf1\\ansi Glava porocila\\par}"));
    // Bytes given as a whole document must be one. The refused call leaves the earlier document in
    // place: its text is still expected in the output below.
    EXPECT_THROW(fixed->SetDocument("ni dokument"), Exception);
    auto *detail = new TQRBand(&report, rbDetail);
    auto *view = new TQRRichView(detail);
    view->DataSet = ds.get();
    // The same view prints a different form on each row, so the form has to be recognised from
    // each value anew.
    view->DataField = QStringLiteral("Memo");
    view->SetBounds(0, 0, 500, 20);
    ASSERT_TRUE(report.Prepare());
    Out out;
    ASSERT_TRUE(report.ExportToPdf(out.File(QStringLiteral("richview"))));
    const QString all = PdfPages(out.File(QStringLiteral("richview"))).join(QLatin1Char('\n'));
    // "Prvi dokument rvxml" has a bold word in the middle; it must come out as one run of text
    // with its blanks kept.
    for (const char *text : {"Glava porocila", "Prvi dokument rvxml", "Drugi dokument RTF", "samo besedilo"})
        EXPECT_TRUE(all.contains(QLatin1String(text))) << text << "\n" << all.toStdString();
    // Had the form not been recognised, the value would print as plain text with its tags showing.
    EXPECT_FALSE(all.contains(QLatin1String("<rvxml"))) << all.toStdString();
    EXPECT_LT(all.indexOf(QLatin1String("Prvi")), all.indexOf(QLatin1String("Drugi")));
}
