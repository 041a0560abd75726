// The PDF viewer panel: a record's document versions from the stand-in (request 154: the version signature
// echoed, "CURRENT_VERSION_IS_OK", the menus from the reply), and on documents of the test's own making the
// rendering resolution, zoom, rotation, the wheel's paging, the texts of both languages, the comment link
// and the system's layer.

#include "tests/support/PreviewWatermark.h"
#include "tests/support/StandInSession.h"

#include "Client/controls/kBrowserMessages.h"
#include "Client/controls/kPDFViewer.h"
#include "Client/helpers/kBase64Texts.h"
#include "StandIn/AppServer/DemoPdf.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>

#include <poppler/qt6/poppler-qt6.h>

#include <gtest/gtest.h>

namespace {

QStringList Captions(QMenu *menu)
{
    QStringList out;
    // A checked entry gets a leading star, so one comparison covers the order, the texts and which
    // entry is chosen.
    for (QAction *a : menu->actions())
        out << (a->isChecked() ? QStringLiteral("*") : QString()) + a->text();
    return out;
}

bool ButtonShown(TkPDFViewer &v, QToolButton *b)
{
    // Asks the action kept in the button's "Action" property, which must hold a QAction. The tests
    // using this never call show on the viewer, and a widget in a window that is not shown reports
    // itself invisible whatever its own state.
    return qobject_cast<QAction *>(b->property("Action").value<QObject *>())->isVisible();
}

QString PdfData(const TDemoPdf &pdf) { return QString::fromLatin1(DemoPdfBytes(pdf).toBase64()); }

// Pixels that are clearly red (the layer's text).
int RedPixels(const QImage &image)
{
    int n = 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            // The limits leave out black text and pale edge pixels: (255, 128, 128) is not
            // counted, (200, 40, 40) is.
            n += c.red() > 150 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
        }
    return n;
}

class PdfViewer : public StandInSessionTest
{
protected:
    // The viewer comes back sized but not shown; a test that needs it on the screen calls show
    // itself. An empty language gives the Slovene texts.
    std::unique_ptr<TkPDFViewer> Viewer(const QString &language = QString())
    {
        auto v = std::make_unique<TkPDFViewer>();
        v->resize(900, 700);
        v->LoadComponents();
        v->SetLanguage(language);
        return v;
    }

    // The body of the last request of that type the server received, and how many came.
    QString LastViewerRequest(int type = 154, int *count = nullptr)
    {
        // The lock is held for the whole walk through the server's list of received documents.
        std::lock_guard guard(server->Lock());
        QString xml;
        int n = 0;
        for (const TReceivedDocument &d : server->Scenarios().Received())
            if (d.RequestType == type) {
                // Overwritten at each match, so the last request of the type wins; with no match
                // the text stays empty and the count is 0.
                xml = d.Xml;
                ++n;
            }
        if (count)
            *count = n;
        return xml;
    }
};

TEST_F(PdfViewer, AVersionOfTheInvoiceBringsItsVersionsDocumentsFilesAndSignature)
{
    LoggedIn();
    SetDefaultPdfPreviewZoom(100);
    auto v = Viewer();
    // The version's id comes first, then view 30 and position 1, which reappear in the comment
    // link below; the fourth argument is a report's id, -1 for none.
    v->LoadPDF(3801, 30, 1, -1, {}, -1, -1);
    ASSERT_EQ(v->PageCount(), 3);
    EXPECT_EQ(v->LastLoadedId, 3801);
    EXPECT_EQ(Captions(v->pdf_ver_menu), QStringList({QStringLiteral("*Verzija 2 (podpisana)"), QStringLiteral("Verzija 1 (osnutek)")}));
    EXPECT_EQ(v->pdf_versions->text(), QStringLiteral("Verzija 2 (podpisana)"));
    EXPECT_EQ(Captions(v->pdf_doc_menu), QStringList({QStringLiteral("*Račun"), QStringLiteral("Dobavnica")}));
    EXPECT_EQ(Captions(v->pdf_files_menu), QStringList({QStringLiteral("*Racun-1.pdf"), QStringLiteral("Cenik-2024.pdf")}));
    for (QToolButton *b : {v->pdf_versions, v->pdf_documents, v->pdf_files})
        EXPECT_TRUE(ButtonShown(*v, b));
    EXPECT_EQ(v->pdf_tsignature->text(), QStringLiteral("Podpisal: Ana Novak, 16.01.2024 09:12"));
    EXPECT_TRUE(ButtonShown(*v, v->pdf_commentLabel));
    EXPECT_EQ(v->pdf_commentLabel->toolTip(), QStringLiteral("dv:Sorvel?ActionType=1&ViewId=30&PositionId=1"));
    EXPECT_TRUE(v->pdf_printBtn->isEnabled());
    // Starts with the version's id and the file name; the next request for the same version sends
    // it back.
    const QString signature = v->LastLoaded_FileAndSize;
    EXPECT_TRUE(signature.startsWith(QStringLiteral("3801:Racun-1.pdf:"))) << signature.toStdString();

    // The same version again: the signature goes back, the page and the menus stay.
    v->NextPDFPage();
    // Page 2 is the marker: had the document been loaded anew, the viewer would not still be on it
    // after the second LoadPDF.
    ASSERT_EQ(v->CurrentPage, 2);
    v->LoadPDF(3801, 30, 1, -1, {}, -1, -1);
    EXPECT_TRUE(LastViewerRequest().contains(QStringLiteral("<DetailViewSelectedRows>") + signature)) << LastViewerRequest().toStdString();
    EXPECT_EQ(v->CurrentPage, 2);
    EXPECT_EQ(v->pdf_ver_menu->actions().size(), 2);

    // The older version from the menu: not printable; another file from the files menu.
    v->pdf_ver_menu->actions().at(1)->trigger();
    // No event loop runs here, so whatever the reload gave to deleteLater is deleted now, and the
    // steps below have to work with the current menus.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(v->LastLoadedId, 10501);
    EXPECT_EQ(v->PageCount(), 1);
    EXPECT_FALSE(v->pdf_printBtn->isEnabled());
    // Printing is allowed per document: it was off for the older version and is on again for this
    // file.
    v->pdf_files_menu->actions().at(1)->trigger();
    EXPECT_EQ(v->pdf_files->text(), QStringLiteral("Cenik-2024.pdf"));
    EXPECT_TRUE(v->pdf_printBtn->isEnabled());
}

TEST_F(PdfViewer, OneVersionOfOneDocumentShowsNoMenusAndARecordWithoutOneTheServersText)
{
    LoggedIn();
    auto v = Viewer();
    v->LoadPDF(1, 4101, 1, -1, {}, -1, -1);
    ASSERT_EQ(v->PageCount(), 1);
    // With a single version, document and file there is nothing to choose from, so the whole group
    // of buttons stays hidden.
    for (QToolButton *b : {v->pdf_versions, v->pdf_documents, v->pdf_files, v->pdf_commentLabel, v->pdf_tsignature})
        EXPECT_FALSE(ButtonShown(*v, b)) << b->toolTip().toStdString();

    // The record's current version, then a record without a document.
    v->LoadPDF(-1, 30, 2, -1, {}, -1, -1);
    EXPECT_EQ(v->PageCount(), 1);
    v->LoadPDF(-1, 30, 999999, -1, {}, -1, -1);
    EXPECT_EQ(v->pdf_status->text(), QStringLiteral("Zapis nima dokumenta."));
    // isHidden reports an explicit hide, which also holds for a viewer that was never shown;
    // isVisible would be false here in either case.
    EXPECT_FALSE(v->pdf_status->isHidden());
    EXPECT_TRUE(v->pdf_toolbar2->isHidden());
    EXPECT_TRUE(v->pdf_panelForImage->isHidden());
}

TEST_F(PdfViewer, AReportOfARecordIsMadeByTheGeneratorAndShownWithItsWatermark)
{
    // The reports and views come with the session's metadata.
    StartServer();
    CreatedSession();
    SetDefaultPdfPreviewZoom(100);
    // A red picture in place of the demo's watermark, so that it shows at the page's corner.
    UseRedPreviewWatermark(*dm);
    // The invoice's band report, here one that only the server prints: its preview carries the watermark.
    constexpr int kInvoice = 1;
    TClientDataSet *reports = dm->ksReportCDS.get();
    // Locate leaves the dataset on the report's row, which Edit and Post then change in the
    // client's own copy; this has to happen before LoadPDF looks the report up.
    ASSERT_TRUE(reports->Locate(QStringLiteral("ksReportId"), Variant(kInvoice), 0));
    reports->Edit();
    reports->FieldByName(QStringLiteral("DirectPrintUnavailable"))->SetAsString(QStringLiteral("2"));
    reports->Post();
    auto v = Viewer();
    v->LoadPDF(-1, 30, 1, kInvoice, {}, -1, -1);
    ASSERT_GE(v->PageCount(), 1);
    int asked = 0;
    const QString request = LastViewerRequest(34, &asked);
    // One request of type 34 makes the report; the count is compared again further down.
    EXPECT_EQ(asked, 1);
    for (const char *part : {"<ksReportId>1</ksReportId>", "<PrintMode>4</PrintMode>", "<ReportPurpose>1</ReportPurpose>"})
        EXPECT_TRUE(request.contains(QLatin1String(part))) << part << "\n" << request.toStdString();
    EXPECT_TRUE(v->pdf_printBtn->isEnabled());
    const std::unique_ptr<Poppler::Page> page = v->Document()->page(0);
    ASSERT_TRUE(page);
    // A null rectangle asks Poppler for the text of the whole page.
    EXPECT_TRUE(page->text(QRectF()).contains(QStringLiteral("2024-0001"))) << page->text(QRectF()).toStdString();
    // A pixel close to the top left corner is enough, since the red picture reaches into it.
    EXPECT_TRUE(IsWatermarkRed(v->PageImage().pixel(3, 3))) << std::hex << v->PageImage().pixel(3, 3);
    // The made file is the viewer's own: a report of a record has no version to echo.
    EXPECT_TRUE(v->LastLoaded_FileAndSize.isEmpty());

    // A report the cache does not know asks the server nothing and shows what was shown.
    v->LoadPDF(-1, 30, 1, 999999, {}, -1, -1);
    // Called only for the count: it is still 1, so the unknown report led to no request, and the
    // pages shown before remain.
    LastViewerRequest(34, &asked);
    EXPECT_EQ(asked, 1);
    EXPECT_GE(v->PageCount(), 1);
}

TEST_F(PdfViewer, ZoomSetsTheResolutionAndStaysWithinItsRange)
{
    NewDataModule();
    // Up to 100 the resolution equals the zoom. Above that it grows more slowly, so 200 gives 160
    // and 300 gives 200.
    const struct { int zoom, resolution; } table[] = {{25, 25}, {75, 75}, {100, 100}, {150, 133}, {200, 160}, {300, 200}};
    for (const auto &c : table)
        EXPECT_EQ(TkPDFViewer::RenderResolution(c.zoom), c.resolution) << c.zoom;

    SetDefaultPdfPreviewZoom(100);
    auto v = Viewer();
    v->LoadPDFData(PdfData({}), true);
    // The page measures 595 by 842 points, 72 to the inch: 595 / 72 * 100 = 826.4 and 842 / 72 *
    // 100 = 1169.4, rounded to whole pixels.
    EXPECT_EQ(v->PageImage().size(), QSize(826, 1169));
    EXPECT_EQ(v->pdf_panelForImage->size(), QSize(826, 1169));
    v->pdf_zoom_menu->actions().last()->trigger(); // 300 %
    EXPECT_EQ(GetDefaultPdfPreviewZoom(), 300);
    // Zoom 300 renders at 200 dots per inch: 595 / 72 * 200 = 1652.8, rounded up to 1653.
    EXPECT_EQ(v->PageImage().size(), QSize(1653, 2339));
    EXPECT_EQ(v->pdf_zoomLabel->text(), QStringLiteral("300 %"));
    // Zoom adds its argument to the current value and stops at the ends: 300 + 25 stays 300, 300 -
    // 275 gives 25, and 25 - 25 stays 25.
    v->Zoom(25);
    EXPECT_EQ(GetDefaultPdfPreviewZoom(), 300);
    v->Zoom(-275);
    EXPECT_EQ(GetDefaultPdfPreviewZoom(), 25);
    EXPECT_EQ(v->PageImage().size(), QSize(207, 292));
    v->Zoom(-25);
    EXPECT_EQ(GetDefaultPdfPreviewZoom(), 25);
    // Every viewer takes the same zoom.
    auto other = Viewer();
    other->LoadPDFData(PdfData({}), true);
    EXPECT_EQ(other->pdf_zoomLabel->text(), QStringLiteral("25 %"));

    // A page that would exceed 100 megapixels is rendered smaller.
    EXPECT_EQ(TkPDFViewer::BoundedResolution(QSizeF(595, 842), 200), 200);
    // 14400 points are 200 inches, so 200 dots per inch would make 40000 pixels a side. At 50 a
    // side has 10000 pixels, exactly 100 megapixels. The second check, with one dot per inch more,
    // makes sure the page is not reduced further than needed.
    const double bounded = TkPDFViewer::BoundedResolution(QSizeF(14400, 14400), 200);
    EXPECT_LE(14400 * bounded / 72 * 14400 * bounded / 72, 100e6);
    EXPECT_GT(14400 * (bounded + 1) / 72 * 14400 * (bounded + 1) / 72, 100e6);
}

TEST_F(PdfViewer, TurnsStayOnTheNextPageAndFourReturnToNone)
{
    NewDataModule();
    SetDefaultPdfPreviewZoom(50);
    TDemoPdf pdf;
    pdf.Pages = 2;
    pdf.Title = QStringLiteral("Obrnjena stran");
    auto v = Viewer();
    v->LoadPDFData(PdfData(pdf), true);
    v->NextPDFPage();
    // Page 2 without a turn, kept as the reference for the turned pictures below.
    const QImage upright = v->PageImage();
    v->PrevPDFPage();
    // Turned while on page 1, so that the later look at page 2 shows the turn belongs to the
    // viewer and not to one page.
    v->pdf_rotate_cw->click();
    EXPECT_EQ(v->PDFRotation, 90);
    EXPECT_EQ(v->pdf_panelForImage->size(), upright.size().transposed());
    v->pdf_rotate_cw->click();
    v->NextPDFPage();
    EXPECT_EQ(v->PDFRotation, 180);
    EXPECT_EQ(v->PageImage(), upright.transformed(QTransform().rotate(180)));
    v->pdf_rotate_cw->click();
    // The fourth quarter turn brings 360, which is kept as 0; a turn the other way from there is
    // kept as -90, not as 270.
    v->pdf_rotate_cw->click();
    EXPECT_EQ(v->PDFRotation, 0);
    EXPECT_EQ(v->PageImage(), upright);
    v->pdf_rotate_acw->click();
    EXPECT_EQ(v->PDFRotation, -90);
    // Leaving the page and coming back has it rendered again, which shows that the negative turn
    // is kept too.
    v->PrevPDFPage();
    v->NextPDFPage();
    EXPECT_EQ(v->PageImage(), upright.transformed(QTransform().rotate(-90)));
}

TEST_F(PdfViewer, TheWheelPagesAtTheEndsOfAPage)
{
    NewDataModule();
    SetDefaultPdfPreviewZoom(100);
    TDemoPdf pdf;
    pdf.Pages = 3;
    auto v = Viewer();
    // Shown so that the layout gives the scroll bar a range; the test needs a page taller than the
    // visible area, as the assertion below makes sure.
    v->show();
    v->LoadPDFData(PdfData(pdf), true);
    QScrollBar *bar = v->pdf_scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    v->LastPDFPage();
    ASSERT_EQ(v->CurrentPage, 3);
    bar->setValue(bar->maximum());
    // At the bottom of the last page there is nowhere to go: the wheel step counts as handled, but
    // page and position stay.
    EXPECT_TRUE(v->ScrollBoxMouseWheel({}, -120));
    EXPECT_EQ(v->CurrentPage, 3);
    EXPECT_EQ(bar->value(), bar->maximum());
    bar->setValue(0);
    // Up from the top of a page goes to the previous one and lands at its bottom, so that reading
    // continues upwards without a jump.
    EXPECT_TRUE(v->ScrollBoxMouseWheel({}, 120));
    EXPECT_EQ(v->CurrentPage, 2);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Down within the page scrolls; Ctrl zooms.
    bar->setValue(0);
    EXPECT_TRUE(v->ScrollBoxMouseWheel({}, -120));
    // One wheel step of 120 moves the page by 25 pixels.
    EXPECT_EQ(bar->value(), 25);
    // With Ctrl the same step changes the zoom instead, by 25: from 100 to 125.
    EXPECT_TRUE(v->ScrollBoxMouseWheel(Qt::ControlModifier, 120));
    EXPECT_EQ(GetDefaultPdfPreviewZoom(), 125);
}

TEST_F(PdfViewer, TextsFollowTheLanguage)
{
    NewDataModule();
    // An empty language and SVN give the Slovene texts; USA and DEU both give the English ones.
    const struct { const char *language, *print, *next, *page, *comments, *status; } table[] = {
            {"", "Natisni", "Naprej", "Stran: 1/1", "Komentarji ...", "Predogleda ni mogoče prikazati!"},
            {"SVN", "Natisni", "Naprej", "Stran: 1/1", "Komentarji ...", "Predogleda ni mogoče prikazati!"},
            {"USA", "Print", "Forward", "Page: 1/1", "Comments ...", "Preview cannot be shown!"},
            {"DEU", "Print", "Forward", "Page: 1/1", "Comments ...", "Preview cannot be shown!"},
    };
    for (const auto &c : table) {
        SCOPED_TRACE(c.language);
        auto v = Viewer(QString::fromLatin1(c.language));
        v->LoadPDFData(PdfData({}), true);
        EXPECT_EQ(v->pdf_printBtn->text(), QString::fromUtf8(c.print));
        EXPECT_EQ(v->pdf_nextBtn->toolTip(), QString::fromUtf8(c.next));
        EXPECT_EQ(v->pdf_currentPageLabel->text(), QString::fromUtf8(c.page));
        EXPECT_EQ(v->pdf_commentLabel->text(), QString::fromUtf8(c.comments));
        // This data does not load as a document, so the status text takes its place and the
        // toolbar is hidden, although a valid document was shown just before.
        v->LoadPDFData(QStringLiteral("bmkgUERG"), true);
        EXPECT_EQ(v->pdf_status->text(), QString::fromUtf8(c.status));
        EXPECT_TRUE(v->pdf_toolbar2->isHidden());
    }
}

TEST_F(PdfViewer, TheCommentLinkAndTheSystemsLayer)
{
    NewDataModule();
    SetDefaultPdfPreviewZoom(100);
    auto v = Viewer();
    TDemoPdf plain;
    plain.Comment = QStringLiteral("Samo opomba");
    v->LoadPDFData(PdfData(plain), true);
    // A comment alone does not bring up the button; the one below, with a dv: link in it, does.
    EXPECT_FALSE(ButtonShown(*v, v->pdf_commentLabel));

    TDemoPdf marked;
    marked.Comment = QStringLiteral("Glej dv:Sorvel?ActionType=1&ViewId=3");
    marked.LayerText = QStringLiteral("PREJETO");
    const QByteArray bytes = DemoPdfBytes(marked);
    v->LoadPDFData(QString::fromLatin1(bytes.toBase64()), true);
    EXPECT_TRUE(ButtonShown(*v, v->pdf_commentLabel));
    EXPECT_EQ(v->pdf_commentLabel->toolTip(), marked.Comment);
    // The layer is hidden in the file and shown by the viewer.
    const std::unique_ptr<Poppler::Document> asStored = Poppler::Document::loadFromData(bytes);
    ASSERT_TRUE(asStored);
    EXPECT_EQ(RedPixels(asStored->page(0)->renderToImage(100, 100)), 0);
    EXPECT_GT(RedPixels(v->PageImage()), 50);
    // The same document without the layer's text has no red at all, so the red counted above comes
    // from the layer and not from the page.
    TDemoPdf unmarked = marked;
    unmarked.LayerText.clear();
    v->LoadPDFData(PdfData(unmarked), true);
    EXPECT_EQ(RedPixels(v->PageImage()), 0);
}

} // namespace
