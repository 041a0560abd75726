// The report object: pages of a document formatted one by one into heights of their own and drawn.
#include "Platform/richtext/RVReportHelper.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextTable>

#include <gtest/gtest.h>

namespace {

const QString kStyle = QStringLiteral("<style><font name=\"Normal\" fontname=\"Arial\" size=\"10\"/>"
                                      "<font name=\"Link\" fontname=\"Arial\" size=\"10\" jump=\"1\"/>"
                                      "<para name=\"Left\"/></style>");

QByteArray Doc(const QString &items) { return (QStringLiteral("<rvxml>") + kStyle + QStringLiteral("<document>") + items + QStringLiteral("</document></rvxml>")).toUtf8(); }

QString Paragraphs(int n, const QString &prefix = QStringLiteral("Vrstica "))
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QStringLiteral("<text>%1%2</text>").arg(prefix).arg(i);
    return s;
}

QString Table(int rows, int header, const QString &extraRowAttr = {})
{
    QString s = QStringLiteral("<table rows=\"%1\" cols=\"2\" headerrowcount=\"%2\" cellborderwidth=\"1\">").arg(rows).arg(header);
    for (int r = 0; r < rows; ++r)
        s += QStringLiteral("<row%3><cell><text>%1</text></cell><cell><text>%2</text></cell></row>")
                     .arg(r == 0 ? QStringLiteral("Glava") : QStringLiteral("R%1").arg(r))
                     .arg(r * 10)
                     .arg(r == 5 ? extraRowAttr : QString());
    return s + QStringLiteral("</table>");
}

int FormatAll(TRVReportHelper &h, const std::vector<int> &heights)
{
    int n = 0;
    while (h.FormatNextPage(heights[std::min(size_t(n), heights.size() - 1)]))
        ++n;
    return n;
}

QImage Draw(TRVReportHelper &h, int page, int w, int height)
{
    QImage img(w, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    h.DrawPageAt(0, 0, page, p, height);
    return img;
}

} // namespace

TEST(RVReportHelper, PagesTakeWholeLinesIntoTheirOwnHeights)
{
    TRVReportHelper h;
    h.LoadRvxml(Doc(Paragraphs(60)));
    h.Init(300, 1800);
    const int full = h.DocumentHeight();
    ASSERT_GT(full, 0);
    // Every page its own height: a small first page, then larger ones.
    const std::vector<int> heights{400, 1200};
    const int pages = FormatAll(h, heights);
    ASSERT_EQ(pages, h.PagesCount());
    EXPECT_GT(pages, 2);
    EXPECT_TRUE(h.Finished());
    EXPECT_FALSE(h.FormatNextPage(1200)) << "nothing left";
    int sum = 0;
    for (int p = 1; p <= pages; ++p) {
        EXPECT_LE(h.PageHeight(p), heights[std::min(size_t(p - 1), heights.size() - 1)]) << p;
        EXPECT_GT(h.PageHeight(p), 0) << p;
        sum += h.PageHeight(p);
    }
    EXPECT_LE(sum, full + pages);
    EXPECT_EQ(h.FirstItemOfPage(1).Text, QStringLiteral("Vrstica 0"));
    // A page starts with a whole paragraph line: its text is one of the paragraphs.
    for (int p = 2; p <= pages; ++p)
        EXPECT_TRUE(h.FirstItemOfPage(p).Text.startsWith(QStringLiteral("Vrstica "))) << p;

    // The same document at another resolution scales its heights.
    TRVReportHelper h600;
    h600.LoadRvxml(Doc(Paragraphs(60)));
    h600.Init(600, 3600);
    EXPECT_NEAR(h600.DocumentHeight(), 2 * full, 4);

    // An empty document is one page of nothing.
    TRVReportHelper empty;
    empty.Init(300, 1000);
    EXPECT_FALSE(empty.HasItems());
    EXPECT_TRUE(empty.FormatNextPage(500));
    EXPECT_FALSE(empty.FormatNextPage(500));
    EXPECT_EQ(empty.PagesCount(), 1);
    EXPECT_EQ(empty.PageHeight(1), 0);
}

TEST(RVReportHelper, PageBreaksAndTheFirstItemOfAPage)
{
    TRVReportHelper h;
    h.LoadRvxml(Doc(QStringLiteral("<text>Ena</text><pagebreak/><utext>§flippage§</utext><pagebreak/><text>Dve</text>")));
    h.Init(96, 600);
    EXPECT_EQ(FormatAll(h, {1000}), 3);
    EXPECT_EQ(h.FirstItemOfPage(1).Text, QStringLiteral("Ena"));
    EXPECT_EQ(h.FirstItemOfPage(2).Text, QStringLiteral("§flippage§"));
    EXPECT_EQ(h.FirstItemOfPage(3).Text, QStringLiteral("Dve"));
}

TEST(RVReportHelper, TableRowsStayWholeAndHeaderRowsRepeat)
{
    TRVReportHelper h;
    h.LoadRvxml(Doc(Table(40, 1)));
    h.Init(96, 400);
    const int pages = FormatAll(h, {200});
    ASSERT_GT(pages, 2);
    EXPECT_EQ(h.FirstItemOfPage(2).Kind, TRvItemKind::Table);
    // The header row stands at the top of the pages the table continues on: the same pixels as on page 1.
    const QImage p1 = Draw(h, 1, 400, 200), p2 = Draw(h, 2, 400, 200);
    constexpr int band = 10;
    if (qEnvironmentVariableIsSet("DV_DUMP_PAGES")) {
        p1.save(QStringLiteral("/tmp/rvh_p1.png"));
        p2.save(QStringLiteral("/tmp/rvh_p2.png"));
    }
    // Columns holding ink in the band, compared (glyphs may sit a fraction of a pixel apart).
    const auto inked = [](const QImage &img, int x) {
        for (int y = 2; y < band; ++y)
            if (qGray(img.pixel(x, y)) < 128)
                return true;
        return false;
    };
    int same = 0, ink = 0;
    for (int x = 0; x < 400; ++x) {
        same += inked(p1, x) == inked(p2, x);
        ink += inked(p2, x);
    }
    EXPECT_GT(ink, 10) << "the header row's text is there";
    EXPECT_GE(same, 392);
    EXPECT_NE(p1.copy(0, 0, 400, 200), p2.copy(0, 0, 400, 200));

    // A row break attribute starts a new page before that row.
    TRVReportHelper b;
    b.LoadRvxml(Doc(Table(10, 0, QStringLiteral(" breakpage=\"1\""))));
    b.Init(96, 400);
    EXPECT_EQ(FormatAll(b, {5000}), 2);

    // A row taller than a page is cut rather than lost, and the count ends.
    TRVReportHelper tall;
    QString rows;
    tall.LoadRvxml(Doc(QStringLiteral("<table rows=\"1\" cols=\"1\"><row><cell>") + Paragraphs(80) +
                       QStringLiteral("</cell></row></table>")));
    tall.Init(96, 400);
    const int cut = FormatAll(tall, {300});
    EXPECT_GT(cut, 2);
    EXPECT_LT(cut, 100);
}

TEST(RVReportHelper, BorderAndHyperlinkHooks)
{
    TRVReportHelper h;
    h.LoadRvxml(Doc(QStringLiteral("<text textstyleno=\"1\" tag=\"http://sign:Podpis1\">Podpis</text>") + Table(3, 0)));
    std::vector<TRvTableBorderArgs> borders;
    h.OnDrawTableBorder = [&](TRvTableBorderArgs &a) {
        borders.push_back(a);
        a.DoDefault = false;
    };
    std::vector<std::pair<QRect, QString>> links;
    h.OnDrawHyperlink = [&](int page, const QRect &r, const QString &tag) {
        EXPECT_EQ(page, 1);
        links.emplace_back(r, tag);
    };
    h.Init(192, 800);
    ASSERT_EQ(FormatAll(h, {2000}), 1);
    const QImage img = Draw(h, 1, 800, 2000);
    ASSERT_EQ(borders.size(), 1u + 6u) << "the table and each of its cells";
    EXPECT_EQ(borders[0].Row, -1);
    EXPECT_EQ(borders[1].Row, 0);
    EXPECT_EQ(borders[1].Col, 0);
    EXPECT_EQ(borders[1].Width, 1);
    EXPECT_EQ(borders[1].Resolution, 192);
    EXPECT_LT(borders[1].Rect.right(), borders[2].Rect.left() + 2) << "cells side by side";
    EXPECT_LT(borders[1].Rect.bottom(), borders[3].Rect.top() + 2) << "rows one below the other";
    // The handler drew nothing and the document's own lines are hidden: no dark pixel on a cell's edge.
    const QRect cell = borders[1].Rect;
    EXPECT_EQ(img.pixelColor(cell.left() + cell.width() / 2, cell.top()).lightness(), 255);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].second, QStringLiteral("http://sign:Podpis1"));
    EXPECT_GT(links[0].first.width(), 10);
    EXPECT_LT(links[0].first.bottom(), borders[0].Rect.top() + 2);
}


// A table's lines are drawn where the table stands: a table as wide as the page ends at its right edge, its
// top at the paragraph before it and its bottom at the one after it; an empty paragraph right after it keeps
// its line, as in the document.
TEST(RVReportHelper, ATablesLinesStandWhereTheTableIsLaidOut)
{
    const struct
    {
        const char *border, *padding;
        const char *firstCell; // the attributes of the first cell: its content in the middle of a taller row
    } cases[] = {{"1", "3", ""}, {"1", "0", ""}, {"0", "2", ""}, {"3", "1", ""}, {"1", "3", " valign=\"middle\""}};
    for (const auto &c : cases) {
        const std::string what = std::string(c.border) + "/" + c.padding + c.firstCell;
        TRVReportHelper h;
        h.LoadRvxml(Doc(QStringLiteral("<text>Pred tabelo</text><table rows=\"2\" cols=\"2\" width=\"-100\" borderwidth=\"1\" "
                                       "cellborderwidth=\"%1\" cellhpadding=\"%2\"><row><cell%3><text>a</text></cell><cell><text>b</text>"
                                       "<text>b2</text></cell></row><row><cell><text>c</text></cell><cell><text>d</text></cell></row></table>"
                                       "<text></text><text>Za tabelo</text>")
                                .arg(QLatin1String(c.border), QLatin1String(c.padding), QLatin1String(c.firstCell))));
        QRect table;
        int cells = 0;
        h.OnDrawTableBorder = [&](TRvTableBorderArgs &a) {
            if (a.Row < 0)
                table = a.Rect;
            else
                ++cells;
            a.DoDefault = false;
        };
        const int w = 400;
        h.Init(96, w);
        ASSERT_EQ(FormatAll(h, {100000}), 1) << what;
        Draw(h, 1, w, h.PageHeight(1) + 10);
        QAbstractTextDocumentLayout *layout = h.Document().documentLayout();
        const QRectF before = layout->blockBoundingRect(h.Document().begin());
        const QTextBlock lastBlock = h.Document().lastBlock();
        const QRectF after = layout->blockBoundingRect(lastBlock);
        EXPECT_EQ(lastBlock.text(), QStringLiteral("Za tabelo")) << what;
        EXPECT_EQ(cells, 4) << what;
        EXPECT_EQ(table.left(), 0) << what;
        EXPECT_EQ(table.right(), w - 1) << what << ": the right line on the page";
        EXPECT_EQ(table.top(), qRound(before.bottom())) << what;
        // The empty paragraph's line lies between the table and the last paragraph.
        EXPECT_NEAR(after.top() - (table.bottom() + 1), before.height(), 1) << what;
    }
}

// A table whose lines the report draws itself is laid out otherwise (see UnCollapse); every line of text
// and every page cut stays where the document's own lines put them.
TEST(RVReportHelper, DrawingTheBordersItselfMovesNothing)
{
    const struct
    {
        const char *border, *padding;
        int width;
    } cases[] = {{"1", "1", 400}, {"1", "0", 400}, {"0", "2", 400}, {"1", "3", 90}, {"3", "1", 400}, {"15", "15", 400}};
    for (const auto &c : cases) {
        QString rows;
        for (int r = 0; r < 30; ++r)
            rows += QStringLiteral("<row><cell><text>R%1</text></cell><cell><text>%2</text></cell></row>")
                            .arg(r)
                            .arg(r % 7 == 0 ? QStringLiteral("besedilo, ki se v ozki celici prelomi v več vrstic") : QString::number(r));
        const QByteArray doc = Doc(QStringLiteral("<text>Pred tabelo</text><table rows=\"30\" cols=\"2\" headerrowcount=\"1\" "
                                                  "cellborderwidth=\"%1\" cellhpadding=\"%2\">")
                                           .arg(QLatin1String(c.border), QLatin1String(c.padding)) +
                                   rows + QStringLiteral("</table><text>Za tabelo</text>"));
        TRVReportHelper own, drawn;
        own.LoadRvxml(doc);
        drawn.LoadRvxml(doc);
        drawn.OnDrawTableBorder = [](TRvTableBorderArgs &a) { a.DoDefault = false; };
        own.Init(96, c.width);
        drawn.Init(96, c.width);
        const std::string what = std::string(c.border) + "/" + c.padding + "/" + std::to_string(c.width);
        for (QTextBlock a = own.Document().begin(), b = drawn.Document().begin(); a.isValid() && b.isValid(); a = a.next(), b = b.next())
            ASSERT_EQ(own.Document().documentLayout()->blockBoundingRect(a), drawn.Document().documentLayout()->blockBoundingRect(b))
                    << what << " " << a.text().toStdString();
        ASSERT_EQ(FormatAll(own, {150}), FormatAll(drawn, {150})) << what;
        for (int p = 1; p <= own.PagesCount(); ++p)
            EXPECT_EQ(own.PageHeight(p), drawn.PageHeight(p)) << what << " page " << p;
        // Laid out again at the same width after no change: the same pages.
        drawn.Init(96, c.width);
        EXPECT_EQ(FormatAll(drawn, {150}), own.PagesCount()) << what;
    }
}

// A table whose lines the report draws itself and whose cells hold paragraphs only is drawn by the report
// object rather than by the layout: the same pixels as the layout's drawing of the same page, the text before
// and after it, paragraphs of several lines and cells of several paragraphs included; a table it does not draw
// itself (a cell over two columns) is drawn by the layout as before.
TEST(RVReportHelper, APlainTableDrawsAsTheLayoutDrawsIt)
{
    const struct
    {
        const char *what;
        QString cell; // the items of the second column's cells
        QString span; // the row before the last, or empty for a plain one
    } cases[] = {
            {"one line", QStringLiteral("<text>%1</text>"), {}},
            {"paragraphs", QStringLiteral("<text>%1</text><text>druga vrstica celice</text>"), {}},
            {"wrapped", QStringLiteral("<text>%1 besedilo, ki se v ozki celici prelomi v več vrstic</text>"), {}},
            {"span", QStringLiteral("<text>%1</text>"),
             QStringLiteral("<row><cell colspan=\"2\"><text>čez oba stolpca</text></cell></row>")},
    };
    for (const auto &c : cases) {
        QString rows;
        for (int r = 0; r < 12; ++r)
            rows += QStringLiteral("<row><cell><text>R%1</text></cell><cell>%2</cell></row>").arg(r).arg(c.cell.arg(r * 10));
        rows += c.span + QStringLiteral("<row><cell><text>konec</text></cell><cell><text>.</text></cell></row>");
        TRVReportHelper h;
        h.LoadRvxml(Doc(QStringLiteral("<text>Pred tabelo</text><table rows=\"14\" cols=\"2\" cellborderwidth=\"1\" cellhpadding=\"2\">") +
                        rows + QStringLiteral("</table><text>Za tabelo</text>")));
        h.OnDrawTableBorder = [](TRvTableBorderArgs &a) { a.DoDefault = false; };
        const int w = 300, scale = 2;
        h.Init(96 * scale, w * scale);
        ASSERT_EQ(FormatAll(h, {100000}), 1) << c.what;
        const int height = h.PageHeight(1) + 10;
        const QImage own = Draw(h, 1, w * scale, height);
        QImage layout(w * scale, height, QImage::Format_RGB32);
        layout.fill(Qt::white);
        {
            QPainter p(&layout);
            p.scale(scale, scale);
            p.setClipRect(QRectF(0, 0, w, double(height) / scale));
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.palette.setColor(QPalette::Text, Qt::black);
            ctx.clip = QRectF(0, 0.25, w, std::max(0.0, double(h.PageHeight(1)) / scale - 0.5));
            h.Document().documentLayout()->draw(&p, ctx);
        }
        EXPECT_EQ(own, layout) << c.what;
        int ink = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < w * scale; ++x)
                ink += qGray(own.pixel(x, y)) < 128;
        EXPECT_GT(ink, 500) << c.what << ": the table's text is there";
    }
}
