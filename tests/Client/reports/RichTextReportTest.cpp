// Rich-text template reports written to PDF (and to a PDF printer) and read back by the positions of
// their words: which section stands on which page, page numbers, flipped pages, encryption and PDF/A.
#include "Client/reports/kReportGen.h"

#include "Client/reports/kReportRunner.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/richtext/RVReportHelper.h"
#include "Platform/richtext/RvNative.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/rtl/Exception.h"
#include "tests/Client/reports/PdfEncryption.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <map>

namespace rich_text_report_test {

const QString kStyle = QStringLiteral("<style><font name=\"Normal\" fontname=\"Arial\" size=\"10\"/>"
                                      "<font name=\"Link\" fontname=\"Arial\" size=\"10\" jump=\"1\"/>"
                                      "<para name=\"Left\"/></style>");

QByteArray Section(const QString &items)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml>") + kStyle + QStringLiteral("<document>") + items +
            QStringLiteral("</document></rvxml>"))
            .toUtf8();
}

QString Lines(int n, const QString &prefix = QStringLiteral("Vrstica"))
{
    QString s;
    for (int i = 1; i <= n; ++i)
        s += QStringLiteral("<text>%1%2</text>").arg(prefix).arg(i);
    return s;
}

// The words of each page with their top edge in points (pdftotext's boxes).
struct TPdfWords
{
    std::vector<std::multimap<QString, double>> pages;
    std::vector<QSizeF> sizes;
    double Top(int page, const QString &word) const
    {
        if (page < 0 || page >= int(pages.size()))
            return -1;
        const auto at = pages[size_t(page)].find(word);
        return at == pages[size_t(page)].end() ? -1 : at->second;
    }
    bool Has(int page, const QString &word) const { return Top(page, word) >= 0; }
};

TPdfWords ReadWords(const QString &file, const QString &password = {})
{
    QProcess p;
    QStringList args{QStringLiteral("-bbox")};
    if (!password.isEmpty())
        args << QStringLiteral("-upw") << password;
    p.start(QStringLiteral("pdftotext"), args << file << QStringLiteral("-"));
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    TPdfWords words;
    static const QRegularExpression page(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    static const QRegularExpression word(QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    const QStringList parts = html.split(QStringLiteral("</page>"));
    for (const QString &part : parts) {
        const auto m = page.match(part);
        if (!m.hasMatch())
            continue;
        words.sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
        std::multimap<QString, double> list;
        auto it = word.globalMatch(part);
        while (it.hasNext()) {
            const auto w = it.next();
            list.emplace(w.captured(2), w.captured(1).toDouble());
        }
        words.pages.push_back(std::move(list));
    }
    return words;
}

class RichTextReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        def = std::make_unique<TClientDataSet>();
        for (const char *name : {"Code", "Caption", "ReportType", "PaperSize", "Landscape", "LeftMargin", "RightMargin", "TopMargin",
                                 "BottomMargin", "PDFMode", "DirectPrintUnavailable", "AddLayerOnDocument", "RV_Header_Print",
                                 "RV_LayerFooter_PrintPages", "ksReportId", "ReportFileNameField"})
            def->FieldDefs()->Add(QLatin1String(name), ftString, 60);
        for (const char *name : {"RT_Summary", "RT_PageHeader", "RT_FirstPageHeader", "RT_PageFooter", "RT_Address",
                                 "SecondPageFooter", "RT_LayerHeader", "RT_LayerFooter"})
            def->FieldDefs()->Add(QLatin1String(name), ftBlob);
        def->CreateDataSet();
        def->Append();
        Set("Code", QStringLiteral("POGODBA"));
        Set("Caption", QStringLiteral("Pogodba"));
        Set("ReportType", QStringLiteral("8"));
        Set("PaperSize", QStringLiteral("A4"));
        for (const char *m : {"LeftMargin", "RightMargin", "TopMargin", "BottomMargin"})
            Set(m, QStringLiteral("15"));
        Set("ksReportId", QStringLiteral("8001"));
        def->Post();
        gen.ksReportCDS = def.get();
        gen.PrintMode = 4;
        gen.FGeneratedFileName = Pdf();
    }
    void Set(const char *field, const QString &value)
    {
        if (def->State() != dsInsert && def->State() != dsEdit)
            def->Edit();
        def->FieldByName(QLatin1String(field))->SetAsString(value);
    }
    void SetSection(const char *field, const QString &items)
    {
        if (def->State() != dsInsert && def->State() != dsEdit)
            def->Edit();
        def->FieldByName(QLatin1String(field))->SetAsBytes(Section(items));
        def->Post();
    }
    void Done()
    {
        if (def->State() == dsInsert || def->State() == dsEdit)
            def->Post();
    }
    QString Pdf(const QString &name = QStringLiteral("report.pdf")) const { return dir.filePath(name); }
    TPdfWords Run()
    {
        Done();
        gen.GenerateRichTextReport();
        EXPECT_TRUE(gen.FReportGenerated);
        return ReadWords(gen.FGeneratedFileName);
    }

    QTemporaryDir dir;
    std::unique_ptr<TClientDataSet> def;
    TkReportGenerator gen;
};

TEST_F(RichTextReportTest, HeadersAndFootersByPage)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<const char *, const char *>> sections; // field, word
        std::vector<std::vector<const char *>> expected;             // words on pages 1, 2, 3
        std::vector<const char *> absent;                            // words on no page
    };
    const std::vector<Case> cases{
            {"header only", {{"RT_PageHeader", "GLAVA"}}, {{"GLAVA"}, {"GLAVA"}, {"GLAVA"}}, {}},
            {"first page header",
             {{"RT_PageHeader", "GLAVA"}, {"RT_FirstPageHeader", "PRVAGLAVA"}},
             {{"PRVAGLAVA"}, {"GLAVA"}, {"GLAVA"}},
             {}},
            {"three footers",
             {{"RT_PageFooter", "NOGA"}, {"RT_Address", "PRVANOGA"}, {"SecondPageFooter", "DRUGANOGA"}},
             {{"PRVANOGA"}, {"DRUGANOGA"}, {"NOGA"}},
             {}},
            {"layers absent without the switch", {{"RT_LayerHeader", "SLOJ"}}, {{}, {}, {}}, {"SLOJ"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SetSection("RT_Summary", Lines(150));
        for (const auto &[field, word] : c.sections)
            SetSection(field, QStringLiteral("<text>%1</text>").arg(QLatin1String(word)));
        const TPdfWords w = Run();
        ASSERT_EQ(w.pages.size(), 3u);
        for (size_t p = 0; p < 3; ++p) {
            for (const char *word : c.expected[p])
                EXPECT_TRUE(w.Has(int(p), QLatin1String(word))) << "page " << p + 1 << " " << word;
            // A page shows only its own header and footer.
            for (const auto &section : c.sections) {
                const auto &word = section.second;
                const bool wanted = std::find_if(c.expected[p].begin(), c.expected[p].end(),
                                                 [&](const char *x) { return QLatin1String(x) == QLatin1String(word); }) !=
                                    c.expected[p].end();
                EXPECT_EQ(w.Has(int(p), QLatin1String(word)), wanted) << "page " << p + 1 << " " << word;
            }
        }
        for (const char *word : c.absent)
            for (size_t p = 0; p < 3; ++p)
                EXPECT_FALSE(w.Has(int(p), QLatin1String(word)));
        EXPECT_TRUE(w.Has(0, QStringLiteral("Vrstica1")));
        EXPECT_TRUE(w.Has(2, QStringLiteral("Vrstica150")));
    }
}

TEST_F(RichTextReportTest, DisabledHeaderKeepsItsRoomAndPageNumbersCount)
{
    SetSection("RT_Summary", Lines(150));
    SetSection("RT_PageHeader", QStringLiteral("<text>GLAVA</text><text>druga vrstica glave</text>"));
    SetSection("RT_PageFooter", QStringLiteral("<text>§PageNumber:Stran: &amp;P/&amp;c§ in §PageNumber:&amp;P§</text>"));
    const TPdfWords drawn = Run();
    ASSERT_EQ(drawn.pages.size(), 3u);
    const double bodyTop = drawn.Top(0, QStringLiteral("Vrstica1"));
    EXPECT_GT(bodyTop, drawn.Top(0, QStringLiteral("GLAVA")));
    // Only the first page-number marker of a section is replaced; a lower-case c counts too.
    EXPECT_TRUE(drawn.Has(0, QStringLiteral("1/3")));
    EXPECT_TRUE(drawn.Has(2, QStringLiteral("3/3")));
    EXPECT_TRUE(drawn.Has(1, QStringLiteral("§PageNumber:&amp;P§")));

    gen.DisabledPrintSections = QStringLiteral("Footer=0;Header=1");
    gen.FGeneratedFileName = Pdf(QStringLiteral("disabled.pdf"));
    const TPdfWords hidden = Run();
    EXPECT_FALSE(hidden.Has(0, QStringLiteral("GLAVA")));
    EXPECT_NEAR(hidden.Top(0, QStringLiteral("Vrstica1")), bodyTop, 0.5) << "the header's room stays empty";
    EXPECT_TRUE(hidden.Has(0, QStringLiteral("1/3")));
}

TEST_F(RichTextReportTest, DisabledSectionsListIsNamesAndValues)
{
    const struct
    {
        const char *list;
        bool headerOff;
    } cases[] = {
            {"Header=1", true},
            {"Header=0", false},
            {"Footer=1", false},
            {"Footer=1;Header=1", true},
            {"FirstPageHeader=1", false},     // another section's name that ends alike
            {"Header=10", false},             // only the value 1 disables
            {"header=1", true},               // a section name in any case
            {"Footer=1; Header = 1 ", true},  // blanks around names and values
            {"Header=0;Header=1", false},     // the first entry of a name counts
            {"Header", false},
            {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TkReportGenerator::PrintSectionDisabled(QString::fromUtf8(c.list).split(QLatin1Char(';'), Qt::SkipEmptyParts),
                                                          QStringLiteral("Header")),
                  c.headerOff)
                << c.list;
}

TEST_F(RichTextReportTest, PageNumberSubstitution)
{
    const struct
    {
        const char *xml;
        int page, count;
        const char *expected;
    } cases[] = {
            {"<text>§PageNumber:Stran: &amp;P/&amp;C§</text>", 3, 10, "<text>Stran: 3/10</text>"},
            {"<text>§PageNumber:&amp;p od &amp;c§ §PageNumber:&amp;P§</text>", 2, 4, "<text>2 od 4 §PageNumber:&amp;P§</text>"},
            {"<text>brez številke</text>", 1, 1, "<text>brez številke</text>"},
            {"<text>§PageNumber:odprto</text>", 1, 1, "<text>§PageNumber:odprto</text>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TkReportGenerator::SubstitutePageNumber(QString::fromUtf8(c.xml), c.page, c.count), QString::fromUtf8(c.expected));
}

TEST_F(RichTextReportTest, LayersAndTheirPages)
{
    SetSection("RT_Summary", Lines(150));
    SetSection("RT_LayerHeader", QStringLiteral("<text>PISEMSKAGLAVA</text>"));
    SetSection("RT_LayerFooter", QStringLiteral("<text>SLOJNOGA</text>"));
    Set("AddLayerOnDocument", QStringLiteral("2"));
    Set("RV_LayerFooter_PrintPages", QStringLiteral("1"));
    const TPdfWords w = Run();
    ASSERT_EQ(w.pages.size(), 3u);
    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE(w.Has(p, QStringLiteral("PISEMSKAGLAVA"))) << p;
    EXPECT_TRUE(w.Has(0, QStringLiteral("SLOJNOGA")));
    EXPECT_FALSE(w.Has(1, QStringLiteral("SLOJNOGA")));
    // Layers take no room: the body starts at the top of the page area, over the layer.
    EXPECT_NEAR(w.Top(0, QStringLiteral("Vrstica1")), w.Top(0, QStringLiteral("PISEMSKAGLAVA")), 0.5);
}

TEST_F(RichTextReportTest, FlippedRegionTurnsItsPages)
{
    SetSection("RT_Summary", Lines(10, QStringLiteral("Pred")) +
                                     QStringLiteral("<text tag=\"§flippage§\">Obrat</text>") + Lines(5, QStringLiteral("Siroko")) +
                                     QStringLiteral("<text tag=\"§flippage§\">Obrat</text>") + Lines(5, QStringLiteral("Po")));
    const TPdfWords w = Run();
    ASSERT_EQ(w.pages.size(), 3u);
    EXPECT_LT(w.sizes[0].width(), w.sizes[0].height());
    EXPECT_GT(w.sizes[1].width(), w.sizes[1].height()) << "the flipped page is turned";
    EXPECT_LT(w.sizes[2].width(), w.sizes[2].height());
    EXPECT_TRUE(w.Has(0, QStringLiteral("Pred1")));
    EXPECT_TRUE(w.Has(1, QStringLiteral("Siroko1")));
    EXPECT_TRUE(w.Has(2, QStringLiteral("Po1")));
    for (int p = 0; p < 3; ++p)
        EXPECT_FALSE(w.Has(p, QStringLiteral("§flippage§"))) << "marker pages are not output";
}

TEST_F(RichTextReportTest, PrinterLeavesOutSwitchedSectionsAndPrintsFlippedPagesAsJobs)
{
    TksDM dm;
    std::vector<QString> jobs;
    dm.PrinterNames = [] { return QStringList{QStringLiteral("PDF")}; };
    dm.PreparePrinter = [&](QPrinter &printer, const QString &) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        jobs.push_back(Pdf(QStringLiteral("job%1.pdf").arg(jobs.size())));
        printer.setOutputFileName(jobs.back());
    };
    SetSection("RT_Summary", Lines(30));
    SetSection("RT_PageHeader", QStringLiteral("<text>GLAVA</text>"));
    Set("RV_Header_Print", QStringLiteral("1"));
    const TPdfWords pdf = Run();
    EXPECT_TRUE(pdf.Has(0, QStringLiteral("GLAVA"))) << "the switch is for the printer only";

    gen.PrintMode = 2;
    gen.PrIndex = 0;
    gen.FGeneratedFileName.clear();
    Done();
    gen.GenerateRichTextReport();
    ASSERT_EQ(jobs.size(), 1u);
    const TPdfWords printed = ReadWords(jobs[0]);
    ASSERT_EQ(printed.pages.size(), 1u);
    EXPECT_FALSE(printed.Has(0, QStringLiteral("GLAVA")));

    jobs.clear();
    SetSection("RT_Summary", Lines(3, QStringLiteral("Pred")) + QStringLiteral("<text tag=\"§flippage§\">Obrat</text>") +
                                     Lines(3, QStringLiteral("Siroko")) +
                                     QStringLiteral("<text tag=\"§flippage§\">Obrat</text>") + Lines(3, QStringLiteral("Po")));
    gen.GenerateRichTextReport();
    ASSERT_EQ(jobs.size(), 3u) << "a job for each change of orientation";
    EXPECT_TRUE(ReadWords(jobs[1]).Has(0, QStringLiteral("Siroko1")));
    const TPdfWords turned = ReadWords(jobs[1]);
    ASSERT_EQ(turned.sizes.size(), 1u);
    EXPECT_GT(turned.sizes[0].width(), turned.sizes[0].height());

    // AUTO paper: one page as long as the laid-out body and the margins.
    jobs.clear();
    SetSection("RT_Summary", Lines(120));
    Set("PaperSize", QStringLiteral("AUTO"));
    Done();
    gen.GenerateRichTextReport();
    ASSERT_EQ(jobs.size(), 1u);
    const TPdfWords endless = ReadWords(jobs[0]);
    ASSERT_EQ(endless.pages.size(), 1u);
    EXPECT_TRUE(endless.Has(0, QStringLiteral("Vrstica120")));
    EXPECT_GT(endless.sizes[0].height(), 842 * 1.5);
}

TEST_F(RichTextReportTest, PasswordPdfAAndFileNames)
{
    SetSection("RT_Summary", Lines(5));
    gen.PDFPassword = QStringLiteral("skrivnost");
    Run();
    {
        const TPdfEncryption e = ReadPdfEncryption(gen.FGeneratedFileName.toLocal8Bit().toStdString(), "skrivnost");
        EXPECT_TRUE(e.encrypted);
        EXPECT_TRUE(e.printHighRes);
        EXPECT_FALSE(e.modifyAll);
        EXPECT_FALSE(e.extractAll);
        ASSERT_TRUE(e.detailsRead);
        EXPECT_TRUE(e.aesStreams) << "128-bit AES";
        // The reader's password opens it for reading and printing only: were it the owner's too, any
        // reader could lift the restriction.
        EXPECT_FALSE(e.ownerPassword) << "the user's password is the owner's";
    }
    QFile written(gen.FGeneratedFileName);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_FALSE(written.readAll().contains("skrivnost")) << "the password is not in the file";
    written.close();
    gen.PDFPassword.clear();

    // PDF/A: not in a watermarked preview, but in the file of the same definition.
    Set("PDFMode", QStringLiteral("1"));
    Set("DirectPrintUnavailable", QStringLiteral("2"));
    const auto pdfA = [&](int mode) {
        gen.PrintMode = mode;
        gen.FGeneratedFileName = Pdf(QStringLiteral("a%1.pdf").arg(mode));
        Run();
        QFile f(gen.FGeneratedFileName);
        f.open(QIODevice::ReadOnly);
        return f.readAll().contains("pdfaid:part");
    };
    EXPECT_FALSE(pdfA(1));
    EXPECT_TRUE(pdfA(4));

    // A taken name that cannot be deleted gives the numbered one.
    gen.PrintMode = 4;
    gen.FGeneratedFileName.clear();
    gen.FReportTitle.clear();
    Set("Caption", QStringLiteral("Pogodba: *zasedeno*"));
    gen.CallFromClient = true;
    gen.ApplicationId = QStringLiteral("dvtest_") + QString::number(QCoreApplication::applicationPid());
    gen.kuaSessionId = 7;
    Done();
    gen.GenerateRichTextReport();
    const QString plain = gen.FGeneratedFileName;
    EXPECT_TRUE(plain.endsWith(QStringLiteral("/Pogodba   zasedeno .pdf"))) << plain.toStdString();
    const auto keptRemove = ReportRunnerSteps().RemoveFile;
    ReportRunnerSteps().RemoveFile = [](const QString &) { return false; };
    gen.FGeneratedFileName.clear();
    gen.GenerateRichTextReport();
    ReportRunnerSteps().RemoveFile = keptRemove;
    EXPECT_TRUE(gen.FGeneratedFileName.endsWith(QStringLiteral("/Pogodba   zasedeno (1).pdf"))) << gen.FGeneratedFileName.toStdString();
    QFile::remove(plain);
    QFile::remove(gen.FGeneratedFileName);
}

TEST_F(RichTextReportTest, ExportedBodyAndTheRvxmlBesideThePdf)
{
    SetSection("RT_Summary", QStringLiteral("<text>§field:Naziv§</text>"));
    SetSection("RT_PageHeader", QStringLiteral("<text>GLAVA</text>"));
    gen.PrintFields = {{QStringLiteral("Naziv"), QString(), QStringLiteral("1"), {QStringLiteral("Podjetje d.o.o.")}}};
    QByteArray native;
    gen.RVFExportedBody = &native;
    Done();
    gen.GenerateRichTextReport();
    EXPECT_FALSE(QFile::exists(Pdf())) << "nothing printed";
    EXPECT_FALSE(gen.FReportGenerated);
    ASSERT_TRUE(IsRvNative(native));
    QTextDocument doc;
    TRVStyle style;
    LoadRvNative(native, doc, style);
    EXPECT_EQ(doc.toPlainText().trimmed(), QStringLiteral("Podjetje d.o.o."));

    gen.RVFExportedBody = nullptr;
    gen.ExportRVXMLToFile = true;
    Run();
    QFile xml(Pdf(QStringLiteral("report.xml")));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(xml.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<Body>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<Header>")));
    EXPECT_TRUE(text.contains(QStringLiteral("Podjetje d.o.o.")));
    EXPECT_TRUE(text.contains(QStringLiteral("PaperSize=\"A4\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("ksReportId=\"8001\"")));

    // The export printed again as evaluated content: the same words, markers not evaluated again.
    gen.ExportRVXMLToFile = false;
    gen.PrintFields.clear();
    gen.RVXMLFileName = xml.fileName();
    gen.FGeneratedFileName = Pdf(QStringLiteral("again.pdf"));
    const TPdfWords again = Run();
    EXPECT_TRUE(again.Has(0, QStringLiteral("Podjetje")));
    EXPECT_TRUE(again.Has(0, QStringLiteral("GLAVA")));
}

TEST_F(RichTextReportTest, MailBodyNamesItsPicturesAndLinks)
{
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    {
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        picture.save(&b, "PNG");
    }
    SetSection("RT_Summary", QStringLiteral("<text>Spoštovani §field:Naziv§</text>"
                                            "<hotimage class=\"TPngImage\" width=\"4\" height=\"3\" img=\"%1\"/>"
                                            "<text textstyleno=\"1\" tag=\"https://primer.si/racun\">račun</text>")
                                     .arg(QString::fromLatin1(png.toHex().toUpper())));
    gen.PrintFields = {{QStringLiteral("Naziv"), QString(), QStringLiteral("1"), {QStringLiteral("Podjetje d.o.o.")}}};
    gen.HTMLImgPath = dir.path();
    gen.HTMLImgPrefix = QStringLiteral("slika");
    Done();
    gen.GenerateMailBody();
    EXPECT_TRUE(gen.HTMLContent.contains(QStringLiteral("Spoštovani Podjetje d.o.o."))) << gen.HTMLContent.toStdString();
    EXPECT_TRUE(gen.HTMLContent.contains(QStringLiteral("#kntMsgAttachmentFolder#slika1.png")));
    EXPECT_TRUE(gen.HTMLContent.contains(QStringLiteral("href=\"https://primer.si/racun\"")));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("slika1.png"))));
}

TEST(ReportPageServices, BordersControlsAndCharts)
{
    TkReportGenerator gen;
    QImage img(60, 40, QImage::Format_RGB32);
    const auto draw = [&](bool twips, int width, int resolution, int row) {
        img.fill(Qt::white);
        QPainter p(&img);
        TRvTableBorderArgs a;
        a.Painter = &p;
        a.Width = width;
        a.Resolution = resolution;
        a.Row = row;
        a.Col = row;
        a.Rect = QRect(10, 10, 40, 20);
        a.Top = true;
        a.Right = a.Bottom = a.Left = false;
        gen.UnitsAreTwips = twips;
        gen.DrawTableBorder(a);
        EXPECT_FALSE(a.DoDefault);
        int thick = 0;
        for (int y = 0; y < 40; ++y)
            thick += qGray(img.pixel(30, y)) < 128;
        return thick;
    };
    EXPECT_EQ(draw(true, 5, 300, 0), 1) << "5 twips at 300 dpi";
    EXPECT_EQ(draw(true, 0, 300, 0), 0) << "width 0 draws nothing";
    EXPECT_EQ(draw(true, 30, 600, 0), 13) << "30 twips at 600 dpi, a filled bar";
    EXPECT_EQ(draw(false, 2, 192, 0), 4) << "pixels at 96 per inch";
    // A cell shows only its visible sides; the table (row -1) all four.
    EXPECT_EQ(qGray(img.pixel(10, 20)), 255);
    draw(false, 1, 96, -1);
    EXPECT_LT(qGray(img.pixel(10, 20)), 128);

    QTextCharFormat box;
    box.setObjectType(RvCheckBoxObject);
    box.setProperty(RvProp::Checked, true);
    const QImage checked = gen.DrawControlPicture(box, QSize(28, 28));
    ASSERT_EQ(checked.size(), QSize(28, 28));
    EXPECT_LT(qGray(checked.pixel(0, 14)), 128) << "the frame";
    EXPECT_TRUE(gen.DrawControlPicture(QTextCharFormat(), QSize(10, 10)).isNull());

    // A chart of a layout code that does not exist gives no picture.
    TClientDataSet layouts;
    layouts.FieldDefs()->Add(QStringLiteral("ksLayoutId"), ftInteger);
    layouts.FieldDefs()->Add(QStringLiteral("Code"), ftString, 20);
    layouts.CreateDataSet();
    TClientDataSet rows;
    rows.FieldDefs()->Add(QStringLiteral("A"), ftInteger);
    rows.CreateDataSet();
    gen.ksLayoutCDS = &layouts;
    gen.ClientDataSet = &rows;
    gen.DMx_Print = true;
    EXPECT_EQ(gen.BuildChartImage(QStringLiteral("table:graf-NEOBSTAJA"), 400, 300), QString());
    QString value = QStringLiteral("table:graf-NEOBSTAJA");
    gen.GetMarkerValue(nullptr, QStringLiteral("CHART"), QStringLiteral("400;300"), value);
    EXPECT_EQ(value, QString()) << "the evaluator's chart request";

    // The chart placeholder of chart layouts.
    TXMLTree tree;
    tree.LoadFromString(QStringLiteral("<rvxml><style units=\"twips\"/><document><text>Uvod</text><text parastyleno=\"2\">§table:§</text></document></rvxml>"));
    gen.AvailablePageWidthMM = 180;
    TXMLTag *document = tree.DocumentElement()->GetTagByName(QStringLiteral("document"));
    gen.PlaceChartPlaceholder(document);
    TXMLTag *chart = document->Items(1);
    EXPECT_EQ(chart->Name(), QStringLiteral("hotimage"));
    EXPECT_EQ(chart->Params().GetValueByName(QStringLiteral("width")), QStringLiteral("10205"));
    EXPECT_EQ(chart->Params().GetValueByName(QStringLiteral("height")), QStringLiteral("7653"));
    EXPECT_EQ(chart->Params().GetValueByName(QStringLiteral("spacing")), QStringLiteral("15"));
    EXPECT_EQ(chart->Params().GetValueByName(QStringLiteral("tag")), QStringLiteral("§table:§"));
    EXPECT_EQ(chart->Params().GetValueByName(QStringLiteral("parastyleno")), QStringLiteral("2"));
}

TEST_F(RichTextReportTest, EvaluatedContentToPdf)
{
    const QString content = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><options PaperSize=\"A5\" LeftMargin=\"10\"/>"
                                           "<documents><Body>") +
                            kStyle + QStringLiteral("<document>") + Lines(3) +
                            QStringLiteral("</document></Body><Footer>") + kStyle +
                            QStringLiteral("<document><text>§PageNumber:Stran &amp;P§</text></document></Footer></documents></rvxml>");
    gen.PrintXmlContentToPDF(Pdf(QStringLiteral("content.pdf")), content);
    const TPdfWords w = ReadWords(Pdf(QStringLiteral("content.pdf")));
    ASSERT_EQ(w.pages.size(), 1u);
    EXPECT_NEAR(w.sizes[0].width(), 148 * 72 / 25.4, 1) << "A5";
    EXPECT_TRUE(w.Has(0, QStringLiteral("Vrstica3")));
    EXPECT_TRUE(w.Has(0, QStringLiteral("Stran")));
    EXPECT_FALSE(QFile::exists(Pdf(QStringLiteral("content.pdf.part"))));
}

} // namespace rich_text_report_test
