/*
 * Shows a PDF page by page with zoom, turning and paging, and prints it. LoadPDF gets the document
 * from the server or from a report file, LoadPDFData unpacks base64 or reads a file, and both lead
 * to LoadPDFBytes, which opens the Poppler document and has the first page rendered. RenderPage
 * makes pageImage, hands it to the page label and calls Layout to place it. Paging and zooming
 * render again, while Rotate turns the picture already made. The controls exist only after
 * LoadComponents, so the load methods call it first.
 */
#include "Client/controls/kPDFViewer.h"

#include "Client/controls/JpgImg.h"
#include "Client/controls/kBrowserMessages.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kPlainTextPrint.h"
#include "Client/helpers/Request.h"
#include "Client/session/TksDM.h"
#include "Client/session/kPdfKit.h"
#include "Platform/report/PdfPrintJob.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/ImageList.h"
#include "Platform/xml/XMLDocument.h"

#include <QAbstractItemModel>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <poppler/qt6/poppler-annotation.h>
#include <poppler/qt6/poppler-optcontent.h>
#include <poppler/qt6/poppler-qt6.h>

#include <cmath>

namespace {

// A page is never rendered larger than this many pixels: a hostile page size cannot exhaust memory.
constexpr double kMaxPagePixels = 100e6;

// An empty language counts as Slovenian; a code other than SVN gets the English texts.
bool Slovenian(const QString &language)
{
    return language.isEmpty() || language == QLatin1String("SVN");
}

// The scroll box hands its wheel to the viewer first.
class TkPdfScrollBox : public QScrollArea
{
public:
    TkPdfScrollBox(TkPDFViewer *viewer, QWidget *parent) : QScrollArea(parent), viewer(viewer) {}

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        // The viewer answers false when there is nothing to scroll and no other page, and the
        // scroll area then treats the wheel in its usual way.
        if (viewer->ScrollBoxMouseWheel(event->modifiers(), event->angleDelta().y()))
            event->accept();
        else
            QScrollArea::wheelEvent(event);
    }

private:
    TkPDFViewer *viewer;
};

// The page picture, painted from the rendered image as it is: a page at 300 % is not copied once more into
// a pixmap on every page change.
class TkPdfPageImage : public QLabel
{
public:
    using QLabel::QLabel;
    // QImage shares its pixels, so keeping the picture here makes no copy. The label takes exactly
    // the picture's size, which paintEvent relies on.
    void SetImage(const QImage &image)
    {
        shown = image;
        clear();
        resize(image.size());
        update();
    }
    // Lets go of the picture, after which paintEvent falls back to plain label painting. The
    // viewer's own pageImage is not touched.
    void Forget()
    {
        shown = QImage();
        clear();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (shown.isNull()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter p(this);
        // Only the part that needs painting is drawn. One rectangle serves as target and source
        // because label and picture have the same size and origin.
        p.drawImage(event->rect(), shown, event->rect());
    }

private:
    QImage shown;
};

// Returns a document ready for rendering, or null for empty bytes, unreadable data, a document
// locked by a password or one without pages. Callers therefore test for null only and can count on
// at least one page.
std::unique_ptr<Poppler::Document> OpenKitDocument(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return nullptr;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked() || document->numPages() < 1)
        return nullptr;
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return document;
}

// The printer by its name with the job's copies, bin, duplex and name, as the data module prepares it.
void SetUpKitPrinter(QPrinter &printer, const QString &printerName, int copies, int bin, int duplex, const QString &title)
{
    printer.setPrinterName(printerName);
    printer.setCopyCount(std::max(1, copies));
    // Duplex and bin numbers are cast to the Qt enums only when they lie in range. A value of -1,
    // which the print methods pass when nothing was chosen, leaves the printer's own setting as it
    // is.
    if (duplex >= 0 && duplex <= QPrinter::DuplexShortSide)
        printer.setDuplex(QPrinter::DuplexMode(duplex));
    if (bin >= 0 && bin <= QPrinter::LastPaperSource)
        printer.setPaperSource(QPrinter::PaperSource(bin));
    printer.setDocName(title);
    // The hook of the data module runs last, so it sees the finished settings and can still change
    // them.
    if (ksDM && ksDM->PreparePrinter)
        ksDM->PreparePrinter(printer, printerName);
}

// A print queue gets the PDF itself, its text as text. Elsewhere every page at its own size, centred,
// rendered at the printer's resolution.
void PrintKitDocument(Poppler::Document &document, const QByteArray &bytes, const QString &printerName, int copies, int bin,
                      int duplex, const QString &title, const QString &startError)
{
    QPrinter printer(QPrinter::HighResolution);
    SetUpKitPrinter(printer, printerName, copies, bin, duplex, title);
    switch (SendPdfToQueue(printer, bytes, title)) {
    case TPdfJobResult::Sent:
        return;
    case TPdfJobResult::Failed:
        // The queue refused the job (stopped, not accepting, gone): nothing was printed.
        RaisePrinterNotAvailable();
    case TPdfJobResult::NoQueue:
        break;
    }
    QPainter painter;
    if (!painter.begin(&printer))
        throw Exception(startError);
    const int pages = document.numPages();
    for (int i = 0; i < pages; ++i) {
        // QPainter::begin has already opened the first sheet, so newPage is needed from the second
        // page on. It runs before the page is loaded, so a page that cannot be loaded leaves its
        // sheet blank and the later ones keep their places.
        if (i > 0)
            printer.newPage();
        const std::unique_ptr<Poppler::Page> page = document.page(i);
        if (!page)
            continue;
        const QSizeF points = page->pageSizeF();
        // Paper shows no more than 600 dots per inch; more would only cost memory.
        const double dpi = TkPDFViewer::BoundedResolution(points, std::min(printer.resolution(), 600));
        const QImage image = page->renderToImage(dpi, dpi);
        const QRect target = painter.viewport();
        // A point is 1/72 inch. On a 600 dpi printer an A4 page of 595 x 842 points covers about
        // 4958 x 7017 device pixels, whatever resolution the image was rendered at; drawImage
        // stretches the image to this size.
        QSizeF drawn = points * printer.resolution() / 72.0;
        // A page larger than the paper is turned when that fits it better, then centred.
        const bool turn = (drawn.width() > drawn.height()) != (target.width() > target.height()) &&
                          (drawn.width() > target.width() || drawn.height() > target.height());
        // The saved state keeps the turn of one page from carrying over to the next.
        painter.save();
        if (turn) {
            // After the shift and the turn the origin lies in the paper's top right corner, x runs
            // down the sheet and y runs to the left. That is why room below has the paper's width
            // and height swapped.
            painter.translate(target.width(), 0);
            painter.rotate(90);
        }
        const QSizeF room = turn ? QSizeF(target.height(), target.width()) : QSizeF(target.size());
        // Nothing is shrunk to fit: a page larger than the room gets a negative offset and loses
        // the same amount on opposite sides.
        painter.drawImage(QRectF(QPointF((room.width() - drawn.width()) / 2, (room.height() - drawn.height()) / 2), drawn),
                          image);
        painter.restore();
    }
    painter.end();
}

// A menu's items go later: the item being chosen may be the one that reloads the menu.
void ClearMenu(QMenu *menu)
{
    // actions() returns a list of its own, so items can be taken out of the menu during the loop.
    for (QAction *item : menu->actions()) {
        menu->removeAction(item);
        item->deleteLater();
    }
}

} // namespace

// Lowers a resolution so that the page stays within kMaxPagePixels. The pixel count grows with the
// square of the resolution, hence the square root. A page of 7200 x 7200 points at 200 dpi would
// have 20000 x 20000 = 400 million pixels; the factor is sqrt(100 / 400) = 0.5, so 100 dpi comes
// back, which gives 10000 x 10000. Rounding down keeps the result under the limit.
double TkPDFViewer::BoundedResolution(const QSizeF &Points, double Resolution)
{
    const double pixels = Points.width() * Resolution / 72.0 * Points.height() * Resolution / 72.0;
    if (pixels <= kMaxPagePixels || pixels <= 0)
        return Resolution;
    return std::floor(Resolution * std::sqrt(kMaxPagePixels / pixels));
}

// Up to 100 % the zoom itself is the resolution in dpi. Above that the growth is damped: 200 gives
// 200 / 1.25 = 160 and 300 gives 300 / 1.5 = 200. At 100 the divisor is 1, so there is no jump
// between the two ranges.
int TkPDFViewer::RenderResolution(int Zoom)
{
    if (Zoom <= 100)
        return Zoom;
    return int(std::lround(Zoom / (Zoom * 0.0025 + 0.75)));
}

TkPDFViewer::TkPDFViewer(QWidget *AOwner) : QWidget(AOwner) {}

TkPDFViewer::~TkPDFViewer() = default;

// Makes a button as a child of the toolbar without placing it; LoadComponents adds it later in the
// wanted order. SetImages reads the ImageId property to find the icon, and a negative id makes a
// button with text only. With Menu set, a click opens the attached menu at once.
QToolButton *TkPDFViewer::Button(int Tag, int ImageId, bool Menu)
{
    auto *b = new QToolButton(pdf_toolbar2);
    b->setProperty("Tag", Tag);
    b->setProperty("ImageId", ImageId);
    b->setToolButtonStyle(ImageId >= 0 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    b->setMinimumSize(35, 35);
    if (Menu)
        b->setPopupMode(QToolButton::InstantPopup);
    return b;
}

void TkPDFViewer::LoadComponents()
{
    // pdf_panelTop doubles as the sign that the controls exist, so the load methods can call this
    // each time without building them twice.
    if (pdf_panelTop)
        return;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    pdf_panelTop = new QWidget(this);
    pdf_panelTop->setFixedHeight(37);
    pdf_panelTop->setObjectName(QStringLiteral("pdf_panelTop"));
    pdf_status = new QLabel(pdf_panelTop);
    pdf_status->setGeometry(10, 10, 200, 25);
    pdf_status->setObjectName(QStringLiteral("pdf_status"));
    pdf_toolbar2 = new QToolBar(pdf_panelTop);
    pdf_toolbar2->setObjectName(QStringLiteral("pdf_toolbar2"));
    pdf_toolbar2->setGeometry(2, 1, 1200, 35);
    pdf_toolbar2->setIconSize(QSize(16, 16));
    pdf_toolbar2->hide();

    pdf_scroll = new TkPdfScrollBox(this, this);
    pdf_scroll->setObjectName(QStringLiteral("PageScrollBox"));
    pdf_scroll->setBackgroundRole(QPalette::Dark);
    pdf_scroll->setWidgetResizable(false);
    pdf_scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // No parent is given because setWidget below hands the canvas to the scroll area, which then
    // owns it.
    canvas = new QWidget;
    canvas->resize(500, 500);
    pdf_panelForImage = new QWidget(canvas);
    pdf_panelForImage->setObjectName(QStringLiteral("TkPDFViewer"));
    pdf_panelForImage->setFocusPolicy(Qt::ClickFocus);
    pdf_panelForImage->resize(500, 500);
    pdf_panelForImage->hide();
    // The static_casts to TkPdfPageImage in the other methods rely on the label being created as
    // this type.
    pdf_image = new TkPdfPageImage(pdf_panelForImage);
    pdf_image->setCursor(Qt::PointingHandCursor);
    pdf_image->installEventFilter(this);
    pdf_scroll->setWidget(canvas);
    // The page is placed again whenever the scroll box's client area changes.
    pdf_scroll->viewport()->installEventFilter(this);
    column->addWidget(pdf_panelTop);
    column->addWidget(pdf_scroll, 1);

    // Created in this order and shown right to left: the print button comes first.
    pdf_tsignature = Button(0, -1, false);
    pdf_commentLabel = Button(-6, 334, false);
    pdf_zoomLabel = Button(-5, 491, true);
    pdf_rotate_cw = Button(90, 515, false);
    pdf_rotate_acw = Button(-90, 516, false);
    pdf_nextBtn = Button(0, 492, false);
    pdf_prevBtn = Button(0, 493, false);
    pdf_currentPageLabel = Button(-4, -1, true);
    pdf_files = Button(-3, 78, true);
    pdf_versions = Button(-1, 264, true);
    pdf_documents = Button(-2, 13, true);
    pdf_printBtn = Button(0, 76, false);
    pdf_tsignature->setText(QStringLiteral("Uporabnik in čas podpisa ..."));
    // The style's pictures until an image list gives the system's own.
    const std::pair<QToolButton *, QStyle::StandardPixmap> fallback[] = {
            {pdf_printBtn, QStyle::SP_FileDialogDetailedView}, {pdf_nextBtn, QStyle::SP_ArrowForward},
            {pdf_prevBtn, QStyle::SP_ArrowBack}, {pdf_rotate_cw, QStyle::SP_BrowserReload},
            {pdf_rotate_acw, QStyle::SP_BrowserReload}, {pdf_commentLabel, QStyle::SP_MessageBoxInformation},
            {pdf_files, QStyle::SP_FileIcon}, {pdf_versions, QStyle::SP_FileDialogListView},
            {pdf_documents, QStyle::SP_DirIcon}};
    for (const auto &[button, picture] : fallback)
        button->setIcon(style()->standardIcon(picture));
    const QList<QToolButton *> order = {pdf_printBtn,  pdf_documents,     pdf_versions, pdf_files,
                                        pdf_currentPageLabel, pdf_prevBtn, pdf_nextBtn,  pdf_rotate_acw,
                                        pdf_rotate_cw, pdf_zoomLabel,     pdf_commentLabel};
    // A widget inside a toolbar is shown and hidden through the action that addWidget returns, not
    // through the widget itself. Each button therefore carries its action in the "Action"
    // property, which the load methods read back for setVisible.
    for (QToolButton *b : order)
        b->setProperty("Action", QVariant::fromValue(static_cast<QObject *>(pdf_toolbar2->addWidget(b))));
    tbsepAction = pdf_toolbar2->addSeparator();
    tsignatureAction = pdf_toolbar2->addWidget(pdf_tsignature);
    pdf_tsignature->setProperty("Action", QVariant::fromValue(static_cast<QObject *>(tsignatureAction)));
    tbsepAction->setVisible(false);
    tsignatureAction->setVisible(false);
    // These four stay hidden until a load finds something for them: a comment link, or more than
    // one file, version or document.
    for (QToolButton *b : {pdf_commentLabel, pdf_files, pdf_versions, pdf_documents})
        qobject_cast<QAction *>(b->property("Action").value<QObject *>())->setVisible(false);

    pdf_zoom_menu = new QMenu(this);
    for (const int z : {25, 50, 75, 100, 200, 300}) {
        QAction *item = pdf_zoom_menu->addAction(QString::number(z) + QStringLiteral(" %"));
        item->setCheckable(true);
        item->setData(z);
        connect(item, &QAction::triggered, this, [this, z] { ZoomTo(z); });
    }
    pdf_zoomLabel->setMenu(pdf_zoom_menu);
    pdf_currentPage_menu = new QMenu(this);
    pdf_currentPageLabel->setMenu(pdf_currentPage_menu);
    pdf_files_menu = new QMenu(this);
    pdf_files->setMenu(pdf_files_menu);
    pdf_ver_menu = new QMenu(this);
    pdf_versions->setMenu(pdf_ver_menu);
    pdf_doc_menu = new QMenu(this);
    pdf_documents->setMenu(pdf_doc_menu);

    connect(pdf_commentLabel, &QToolButton::clicked, this, [this] { ShowInfoBox(pdf_commentLabel->toolTip()); });
    connect(pdf_rotate_cw, &QToolButton::clicked, this, [this] { Rotate(90); });
    connect(pdf_rotate_acw, &QToolButton::clicked, this, [this] { Rotate(-90); });
    connect(pdf_nextBtn, &QToolButton::clicked, this, [this] { NextPDFPage(); });
    connect(pdf_prevBtn, &QToolButton::clicked, this, [this] { PrevPDFPage(); });
    connect(pdf_printBtn, &QToolButton::clicked, this, [this] {
        // Printing errors end here in a message box, because an exception must not pass through
        // Qt's signal delivery.
        try {
            PrintPDF(-1, false);
        } catch (const Exception &e) {
            ShowErrorBox(e.Message());
        }
    });
    // SetLanguage may have been called before the controls existed, when ApplyTexts returned
    // without doing anything, so the texts are set now.
    ApplyTexts();
}

void TkPDFViewer::SetLanguage(const QString &_Language)
{
    Language = _Language;
    ApplyTexts();
}

void TkPDFViewer::ApplyTexts()
{
    if (!pdf_panelTop)
        return;
    const bool sl = Slovenian(Language);
    const auto text = [sl](const char *s, const char *e) { return sl ? QString::fromUtf8(s) : QString::fromUtf8(e); };
    // The loading text is written only when the status is empty with the toolbar hidden, or when
    // it still shows that text in either language. Another message, such as the one of
    // ShowNoPreview, survives a change of language.
    if (!pdf_toolbar2->isVisible() && pdf_status->text().isEmpty())
        pdf_status->setText(text("Nalaganje predogleda ...", "Loading preview ..."));
    else if (pdf_status->text() == QStringLiteral("Nalaganje predogleda ...") || pdf_status->text() == QStringLiteral("Loading preview ..."))
        pdf_status->setText(text("Nalaganje predogleda ...", "Loading preview ..."));
    pdf_commentLabel->setText(text("Komentarji ...", "Comments ..."));
    // With a valid Link the tooltip holds the comment text from the PDF. It must stay, because a
    // click on the button shows this tooltip in a message box.
    if (!pdf_commentLabel->property("Link").isValid())
        pdf_commentLabel->setToolTip(text("Komentarji", "Comments"));
    pdf_zoomLabel->setToolTip(QStringLiteral("Zoom"));
    pdf_zoomLabel->setText(QString::number(GetDefaultPdfPreviewZoom()) + QStringLiteral(" %"));
    pdf_rotate_cw->setToolTip(text("Obrni", "Rotate CW"));
    pdf_rotate_acw->setToolTip(text("Obrni", "Rotate ACW"));
    pdf_nextBtn->setToolTip(text("Naprej", "Forward"));
    pdf_prevBtn->setToolTip(text("Nazaj", "Back"));
    pdf_currentPageLabel->setToolTip(text("Strani", "Pages"));
    pdf_currentPageLabel->setText(text("Stran: ", "Page: ") + QString::number(CurrentPage) + QLatin1Char('/') +
                                  QString::number(AllPages));
    pdf_files->setToolTip(text("Datoteke", "Files"));
    pdf_versions->setToolTip(text("Verzije", "Versions"));
    pdf_documents->setToolTip(text("Dokumenti", "Documents"));
    pdf_printBtn->setToolTip(text("Natisni", "Print"));
    pdf_printBtn->setText(text("Natisni", "Print"));
}

void TkPDFViewer::SetImages(TImageList *Images)
{
    images = Images;
    if (!pdf_toolbar2 || !images)
        return;
    for (QToolButton *b : pdf_toolbar2->findChildren<QToolButton *>()) {
        const int id = b->property("ImageId").toInt();
        // The id goes through the data module's index when there is a data module. If no icon is
        // found, the standard picture from LoadComponents stays.
        const QIcon icon = id >= 0 ? images->Icon(ksDM ? ksDM->GetImageIndex(id) : id) : QIcon();
        if (!icon.isNull())
            b->setIcon(icon);
    }
}

// ---- loading ---------------------------------------------------------------------------------------------

void TkPDFViewer::LoadPDF(int kdsDocumentVersionId)
{
    // Repeats the view and position of the last request. The -1 for the report keeps the call out
    // of the report branch.
    LoadPDF(kdsDocumentVersionId, LastInstanceIsViewId, LastInstancePositionId, -1, {}, -1, -1);
}

// Gets a PDF from one of two sources. With a report id and a position the data module makes a
// report file; otherwise the server is asked for a document version, or for the record given by
// view and position. The reply first fills the menus for versions, documents and files, then its
// PDF is shown. The ids of the request are remembered, so that the one-argument LoadPDF and the
// menus can ask again for the same record.
void TkPDFViewer::LoadPDF(int kdsDocumentVersionId, int pdf_Instance_IsViewId, int pdf_Instance_PositionId,
                          int ksReportId, const QList<PCustomFilterInfo *> &Filters, int Filters_ksViewId,
                          int Original_ksProgTreeId)
{
    LoadComponents();
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    SetHourglassCursor();
    // The guard puts the normal cursor back on each return below and also when an exception leaves
    // the method.
    const auto restore = ScopeGuard([] { SetDefaultCursor(); });
    if (ksReportId != -1 && pdf_Instance_PositionId != -1) {
        const QString file = dm.MakeViewerReportPdf(ksReportId, pdf_Instance_PositionId, Filters, Filters_ksViewId,
                                                    Original_ksProgTreeId, this);
        if (!file.isEmpty())
            LoadPDFData(QString(), true, file);
        return;
    }
    if (kdsDocumentVersionId < 0 && (pdf_Instance_IsViewId < 0 || pdf_Instance_PositionId < 0)) {
        // Neither a version nor a record (a row not chosen yet): nothing to ask the server for.
        LastLoadedId = kdsDocumentVersionId;
        pdf_toolbar2->hide();
        static_cast<TkPdfPageImage *>(pdf_image)->Forget();
        pdf_panelForImage->hide();
        return;
    }
    TXMLDocument requestDoc;
    IXMLRequest request = dm.GetNullRequest(requestDoc);
    {
        const IXMLBody body = request.Body();
        body.Set_kuaRequestTypeId(154);
        body.PrintProcessor().Set_ksReportId(-1);
        body.PrintProcessor().Set_Language(Language);
        body.Set_ksProgramModuleId(12);
        body.Set_MasterViewPosition(kdsDocumentVersionId);
        body.Set_Detail_ksViewId(pdf_Instance_IsViewId);
        body.Set_DetailViewPosition(pdf_Instance_PositionId);
        body.Set_Detail_RequiredFields(QString());
        body.Set_ReconcileLevel(0);
        // When the same version is asked for again, the mark from its last reply goes along, and
        // the answer can be CURRENT_VERSION_IS_OK instead of the whole document. The comparison
        // must come before LastLoadedId takes the new id below, or it would match each time.
        body.Set_DetailViewSelectedRows(kdsDocumentVersionId == LastLoadedId ? LastLoaded_FileAndSize : QString());
    }
    LastLoadedId = kdsDocumentVersionId;
    LastInstanceIsViewId = pdf_Instance_IsViewId;
    LastInstancePositionId = pdf_Instance_PositionId;
    if (!dm.DoServerRequest(request, QString(), this))
        return;
    // The reply arrives in the same request object, so its body is fetched again after the call.
    const IXMLBody reply = request.Body();
    // The reply uses general fields for its own data: MasterViewSelectedRows holds the PDF in
    // base64, MasterViewNextCode an answer code or the message shown when no PDF came, and
    // MasterViewPosition the id of the shown version.
    const QString pdfData = reply.MasterViewSelectedRows();
    // The document on screen is still current. The check stands before the menus are cleared, so
    // that everything stays as it is.
    if (reply.MasterViewNextCode() == QLatin1String("CURRENT_VERSION_IS_OK"))
        return;
    LastLoaded_FileAndSize = reply.DetailViewSelectedRows();

    const IXMLPrintProcessor pp = reply.PrintProcessor();
    const int current = reply.MasterViewPosition();
    const QString currentText = QString::number(current);
    // Each print field stands for one document: its values are the ids of the versions, and kValue
    // holds their captions at the same positions. The ids are compared as trimmed text.
    const auto holdsCurrent = [&currentText](const IXMLPrintField &f) {
        for (int i = 0; i < f.Value().Count(); ++i)
            if (f.Value()[i].trimmed() == currentText)
                return true;
        return false;
    };
    const auto makeItem = [](QMenu *menu, const QString &caption, bool checked) {
        QAction *item = menu->addAction(caption);
        item->setCheckable(true);
        item->setChecked(checked);
        return item;
    };
    // Versions: the group that holds the shown version, a later match counting.
    ClearMenu(pdf_ver_menu);
    QString group;
    for (int i = 0; i < pp.PrintField().Count(); ++i)
        if (holdsCurrent(pp.PrintField()[i]))
            group = QString::number(pp.PrintField()[i].FieldName().trimmed().toInt());
    // If no field holds the shown version, group is empty, the loop does not run and the versions
    // button is hidden further down.
    for (int i = 0; i < pp.PrintField().Count() && !group.isEmpty(); ++i) {
        const IXMLPrintField f = pp.PrintField()[i];
        if (f.FieldName().trimmed() != group)
            continue;
        for (int k = 0; k < f.Value().Count(); ++k) {
            const int tag = f.Value()[k].trimmed().toInt();
            // There may be fewer captions than ids; a version without one gets an empty caption
            // instead of a read past the end.
            QAction *item = makeItem(pdf_ver_menu, k < f.kValue().Count() ? f.kValue()[k] : QString(), tag == current);
            item->setData(tag);
            if (tag == current)
                pdf_versions->setText(item->text());
            connect(item, &QAction::triggered, this, [this, item] { ChooseDocument(pdf_ver_menu, item); });
        }
        break;
    }
    // Documents: one per version group.
    ClearMenu(pdf_doc_menu);
    for (int i = 0; i < pp.PrintField().Count(); ++i) {
        const IXMLPrintField f = pp.PrintField()[i];
        const bool mine = holdsCurrent(f);
        QAction *item = makeItem(pdf_doc_menu, f.FieldAlias(), mine);
        // DataType carries the version id to load for this document: ChooseDocument turns the
        // item's data into a number and passes it to LoadPDF.
        item->setData(f.DataType());
        if (mine)
            pdf_documents->setText(item->text());
        connect(item, &QAction::triggered, this, [this, item] { ChooseDocument(pdf_doc_menu, item); });
    }
    // Files: the shown PDF, then the record's other files.
    ClearMenu(pdf_files_menu);
    if (!pdfData.isEmpty()) {
        QAction *item = makeItem(pdf_files_menu, reply.MasterViewInsertIsLeaf(), true);
        // The item carries the whole base64 content, so ChooseFile can show a file without asking
        // the server again.
        item->setData(pdfData);
        pdf_files->setText(item->text());
    }
    for (int i = 0; i < pp.PrintTable().Count(); ++i) {
        const IXMLPrintTable t = pp.PrintTable()[i];
        QAction *item = makeItem(pdf_files_menu, t.FieldName(), false);
        item->setData(t.Value().Count() > 0 ? t.Value()[0] : QString());
    }
    for (QAction *item : pdf_files_menu->actions())
        connect(item, &QAction::triggered, this, [this, item] { ChooseFile(item); });
    // A single entry offers no choice, so a button appears only when its menu has at least two.
    for (const auto &[button, menu] : {std::pair{pdf_versions, pdf_ver_menu}, std::pair{pdf_documents, pdf_doc_menu},
                                       std::pair{pdf_files, pdf_files_menu}})
        qobject_cast<QAction *>(button->property("Action").value<QObject *>())->setVisible(menu->actions().size() > 1);

    if (!reply.Detail_FSum().isEmpty()) {
        pdf_tsignature->setText(reply.Detail_FSum());
        tsignatureAction->setVisible(true);
        tbsepAction->setVisible(true);
    }
    if (pdfData.isEmpty()) {
        pdf_status->setText(dm.DoLocalizeFromEnc(reply.MasterViewNextCode()));
        pdf_status->show();
        pdf_toolbar2->hide();
        static_cast<TkPdfPageImage *>(pdf_image)->Forget();
        pdf_panelForImage->hide();
        return;
    }
    // MasterViewPositionChanged decides here whether the print button is enabled.
    LoadPDFData(pdfData, reply.MasterViewPositionChanged());
}

void TkPDFViewer::ChooseDocument(QMenu *Menu, QAction *Item)
{
    Q_UNUSED(Menu);
    // A checkable item flips on its click: the state before it is the opposite.
    if (!Item->isChecked()) {
        // The click was on the entry already chosen and took its mark away, so the mark is put
        // back and nothing is loaded.
        Item->setChecked(true);
        return;
    }
    LastLoadedId = Item->data().toInt();
    LoadPDF(LastLoadedId, LastInstanceIsViewId, LastInstancePositionId, -1, {}, -1, -1);
}

void TkPDFViewer::ChooseFile(QAction *Item)
{
    if (!Item->isChecked()) {
        Item->setChecked(true);
        return;
    }
    // The items belong to no exclusive group, so the marks of the others must be cleared by hand.
    for (QAction *other : pdf_files_menu->actions())
        other->setChecked(other == Item);
    pdf_files->setText(Item->text());
    LoadPDFData(Item->data().toString(), true);
}

// Switches to the state without a page: the message is visible, the toolbar and the picture are
// not. The open document is left alone, so after a failed RenderPage kit is still set, while
// LoadPDFBytes has already dropped it before it calls this.
void TkPDFViewer::ShowNoPreview()
{
    pdf_status->setText(Slovenian(Language) ? QStringLiteral("Predogleda ni mogoče prikazati!")
                                            : QStringLiteral("Preview cannot be shown!"));
    pdf_status->show();
    pdf_toolbar2->hide();
    static_cast<TkPdfPageImage *>(pdf_image)->Forget();
    pdf_panelForImage->hide();
}

void TkPDFViewer::LoadPDFData(const QString &PdfData, bool PrintEnabled, const QString &PdfFileName)
{
    LoadComponents();
    // Base64 data wins over a file name. If both are empty or the file cannot be opened, bytes
    // stays empty and LoadPDFBytes shows the message instead of a page.
    QByteArray bytes;
    if (!PdfData.isEmpty()) {
        UnpackBase64ToStream(PdfData, bytes);
    } else if (!PdfFileName.isEmpty()) {
        QFile file(PdfFileName);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    LoadPDFBytes(bytes, PrintEnabled);
}

void TkPDFViewer::LoadPDFBytes(const QByteArray &Pdf, bool PrintEnabled)
{
    LoadComponents();
    PDFRotation = 0;
    // The old document goes before the new one is tried. After a failed load kit is therefore
    // null, and RenderPage, Rotate and PrintPDF return at once instead of working on the previous
    // document.
    kit.reset();
    pdfBytes.clear();
    if (!EnsurePdfKitLibrary()) {
        ShowNoPreview();
        return;
    }
    kit = OpenKitDocument(Pdf);
    if (!kit) {
        ShowNoPreview();
        return;
    }
    // The raw bytes are kept beside the opened document because PrintKitDocument may send the PDF
    // itself to a print queue.
    pdfBytes = Pdf;
    CurrentPage = 1;
    AllPages = kit->numPages();
    ClearMenu(pdf_currentPage_menu);
    for (int n = 1; n <= AllPages; ++n) {
        QAction *item = pdf_currentPage_menu->addAction(QString::number(n));
        item->setCheckable(true);
        item->setChecked(n == 1);
        item->setData(n);
        connect(item, &QAction::triggered, this, [this, n] { GoToPage(n); });
    }
    // The comment link: the first text of the first page's annotations that holds a link of the system.
    QString link;
    if (const std::unique_ptr<Poppler::Page> first = kit->page(0))
        for (const std::unique_ptr<Poppler::Annotation> &a : first->annotations())
            if (a && a->contents().contains(QLatin1String("dv:"))) {
                link = a->contents();
                break;
            }
    // An invalid QVariant stands for "no link"; ApplyTexts tests it with isValid before it
    // replaces the tooltip.
    pdf_commentLabel->setProperty("Link", link.isEmpty() ? QVariant() : QVariant(link));
    pdf_commentLabel->setToolTip(link.isEmpty() ? (Slovenian(Language) ? QStringLiteral("Komentarji") : QStringLiteral("Comments"))
                                                : link);
    qobject_cast<QAction *>(pdf_commentLabel->property("Action").value<QObject *>())->setVisible(!link.isEmpty());
    // The system's own layer is always shown.
    if (QAbstractItemModel *layers = kit->hasOptionalContent() ? kit->optionalContentModel() : nullptr) {
        // A std::function is needed because the lambda calls itself to reach layers nested in
        // others. The walk must come before RenderPage, which draws the layers in the state set
        // here.
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int r = 0; r < layers->rowCount(parent); ++r) {
                const QModelIndex index = layers->index(r, 0, parent);
                if (index.data(Qt::DisplayRole).toString() == QLatin1String("dv"))
                    layers->setData(index, Qt::Checked, Qt::CheckStateRole);
                walk(index);
            }
        };
        walk(QModelIndex());
    }
    pdf_toolbar2->show();
    pdf_toolbar2->setEnabled(true);
    // PrintEnabled only greys the button out for this document, while CanPrint on the next line
    // removes it from the toolbar.
    pdf_printBtn->setEnabled(PrintEnabled);
    qobject_cast<QAction *>(pdf_printBtn->property("Action").value<QObject *>())->setVisible(CanPrint);
    pdf_status->hide();
    pdf_panelForImage->show();
    Layout();
    const int zoom = GetDefaultPdfPreviewZoom();
    for (QAction *item : pdf_zoom_menu->actions())
        item->setChecked(item->data().toInt() == zoom);
    pdf_zoomLabel->setText(QString::number(zoom) + QStringLiteral(" %"));
    // Loading a document does not take the focus, unlike paging and zooming, which pass true.
    RenderPage(1, zoom, false);
}

void TkPDFViewer::LoadImage(const QString &Data)
{
    LoadComponents();
    pdf_toolbar2->setEnabled(false);
    pdf_panelForImage->show();
    pdf_status->hide();
    QByteArray bytes;
    UnpackBase64ToStream(Data, bytes);
    // The buffer works on bytes itself, so bytes must live as long as the stream does. The
    // fallback below reads the same array again.
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    TDBJPEGImage jpeg;
    // The JPEG reader comes first. If it throws and Qt's own loaders cannot read the bytes either,
    // the bare throw passes the first exception on to the caller.
    try {
        jpeg.LoadFromStream(&stream);
        pageImage = jpeg.Picture();
    } catch (const Exception &) {
        // Not a JPEG: any other picture the toolkit reads is shown as it is.
        if (!pageImage.loadFromData(bytes))
            throw;
    }
    static_cast<TkPdfPageImage *>(pdf_image)->SetImage(pageImage);
    pdf_panelForImage->resize(pageImage.size());
    Layout();
}

// ---- rendering -------------------------------------------------------------------------------------------

int TkPDFViewer::PanelLeft(int Width) const
{
    // A right view, or a page at least as wide as the viewport, starts at the left edge. Otherwise
    // the page is centred: 600 pixels in a viewport of 1000 start at 200.
    if (IsRightView || Width >= pdf_scroll->viewport()->width())
        return 0;
    return std::max(0, int(std::lround((pdf_scroll->viewport()->width() - Width) / 2.0)));
}

// Quarter is in degrees: 90 turns clockwise, -90 the other way. Width and height of the result are
// swapped, so the callers must resize the panel afterwards.
QImage TkPDFViewer::Turned(const QImage &Image, int Quarter) const
{
    QTransform turn;
    turn.rotate(Quarter);
    return Image.transformed(turn);
}

void TkPDFViewer::RenderPage(int Page, int ZoomValue, bool Focus)
{
    if (!kit || Page < 1 || Page > AllPages)
        return;
    double resolution = RenderResolution(ZoomValue);
    setUpdatesEnabled(false);
    // Painting stays off until the sizes and the new picture fit together, so no half-changed page
    // is drawn. The guard switches it on again on the early returns as well.
    const auto unlock = ScopeGuard([this] { setUpdatesEnabled(true); });
    pdf_currentPageLabel->setText((Slovenian(Language) ? QStringLiteral("Stran: ") : QStringLiteral("Page: ")) +
                                  QString::number(Page) + QLatin1Char('/') + QString::number(AllPages));
    // Poppler counts pages from 0, the viewer from 1.
    const std::unique_ptr<Poppler::Page> page = kit->page(Page - 1);
    if (!page)
        return;
    // The page's size as shown: a page turned by 90 or 270 degrees comes with width and height swapped.
    const QSizeF points = page->pageSizeF();
    resolution = BoundedResolution(points, resolution);
    // At zoom 300, which is 200 dpi, an A4 page of 595 x 842 points becomes 1653 x 2339 pixels.
    const QSize size(int(std::lround(points.width() * resolution / 72.0)), int(std::lround(points.height() * resolution / 72.0)));
    pdf_panelForImage->resize(size);
    pdf_panelForImage->move(PanelLeft(size.width()), 0);
    QImage image = page->renderToImage(resolution, resolution, 0, 0, size.width(), size.height());
    if (image.isNull()) {
        ShowNoPreview();
        return;
    }
    // The turns the user made are made again on every fresh page.
    shownRotation = 0;
    // The fresh picture is not turned yet, so it is turned in quarters until it matches
    // PDFRotation: 180 takes two turns of 90, and -270 takes three of -90. Rotate resets the sum
    // at a full circle, so three turns are enough for quarter steps, and the count of 4 only makes
    // sure that the loop ends.
    for (int turns = 0; PDFRotation != shownRotation && turns < 4; ++turns) {
        const int quarter = PDFRotation > 0 ? 90 : -90;
        image = Turned(image, quarter);
        shownRotation += quarter;
    }
    // The turned picture is kept, because Rotate starts its next quarter from it.
    pageImage = image;
    pdf_panelForImage->resize(image.size());
    static_cast<TkPdfPageImage *>(pdf_image)->SetImage(image);
    Layout();
    if (Focus)
        pdf_scroll->setFocus();
}

// Turns the picture on screen without rendering it again. PDFRotation adds up the quarters and
// returns to 0 at a full circle, so 270 + 90 gives 0. RenderPage applies the same sum to each page
// it draws, so the turn holds for the whole document until LoadPDFBytes sets it back.
void TkPDFViewer::Rotate(int Quarter)
{
    if (!kit || pageImage.isNull())
        return;
    pageImage = Turned(pageImage, Quarter);
    PDFRotation += Quarter;
    if (PDFRotation >= 360 || PDFRotation <= -360)
        PDFRotation = 0;
    shownRotation = PDFRotation;
    static_cast<TkPdfPageImage *>(pdf_image)->SetImage(pageImage);
    pdf_panelForImage->resize(pageImage.size());
    Layout();
}

void TkPDFViewer::Layout()
{
    if (!pdf_panelForImage)
        return;
    const QSize panel = pdf_panelForImage->size();
    pdf_panelForImage->move(PanelLeft(panel.width()), 0);
    // The scroll area takes its ranges from the canvas, so the canvas covers the panel together
    // with its left offset, and is at least one pixel in each direction.
    canvas->resize(std::max(panel.width() + pdf_panelForImage->x(), 1), std::max(panel.height(), 1));
    // A toolbar that wraps into rows makes the top strip taller.
    int bottom = 0;
    for (QToolButton *b : pdf_toolbar2->findChildren<QToolButton *>())
        if (b->isVisible())
            bottom = std::max(bottom, b->y());
    // The lowest visible button tells the number of rows: y = 0 gives one row and the usual height
    // of 37, while y = 35 gives round(1.17) + 1 = 2 rows and a height of 70.
    const int rows = int(std::lround(bottom / 30.0)) + 1;
    pdf_panelTop->setFixedHeight(pdf_toolbar2->isVisible() ? std::max(37, rows * 35) : 37);
    // The toolbar follows the width of the viewer, but stays between 100 and 1200 pixels.
    pdf_toolbar2->resize(std::min(1200, std::max(width() - 4, 100)), pdf_panelTop->height() - 2);
}

void TkPDFViewer::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    Layout();
}

// ---- paging and zoom -------------------------------------------------------------------------------------

void TkPDFViewer::NextPDFPage()
{
    if (!pdf_panelForImage || !kit)
        return;
    // On the last page the number stays the same and that page is simply rendered again.
    CurrentPage = std::min(CurrentPage + 1, AllPages);
    RenderPage(CurrentPage, GetDefaultPdfPreviewZoom(), true);
}

void TkPDFViewer::PrevPDFPage()
{
    if (!pdf_panelForImage || !kit)
        return;
    // Before the first page there is nothing to draw: the number goes back to 1 and the picture
    // stays.
    if (--CurrentPage < 1) {
        CurrentPage = 1;
        return;
    }
    RenderPage(CurrentPage, GetDefaultPdfPreviewZoom(), true);
}

void TkPDFViewer::FirstPDFPage()
{
    if (!pdf_panelForImage || !kit || CurrentPage == 1)
        return;
    CurrentPage = 1;
    RenderPage(CurrentPage, GetDefaultPdfPreviewZoom(), true);
}

void TkPDFViewer::LastPDFPage()
{
    if (!pdf_panelForImage || !kit || CurrentPage == AllPages)
        return;
    CurrentPage = AllPages;
    RenderPage(CurrentPage, GetDefaultPdfPreviewZoom(), true);
}

void TkPDFViewer::GoToPage(int Page)
{
    // A click flips only the chosen item, so all marks are set anew from the page numbers in the
    // items' data.
    for (QAction *item : pdf_currentPage_menu->actions())
        item->setChecked(item->data().toInt() == Page);
    RenderPage(Page, GetDefaultPdfPreviewZoom(), true);
    CurrentPage = Page;
}

void TkPDFViewer::Zoom(int delta)
{
    // A step that would leave the range of 25 to 300 is dropped as a whole rather than cut: at
    // 290, adding 25 changes nothing.
    const int value = GetDefaultPdfPreviewZoom() + delta;
    if (value < 25 || value > 300 || !pdf_zoomLabel)
        return;
    pdf_zoomLabel->setText(QString::number(value) + QStringLiteral(" %"));
    // The stored zoom is what the paging methods read for the next page and LoadPDFBytes for the
    // next document.
    SetDefaultPdfPreviewZoom(value);
    RenderPage(CurrentPage, value, true);
}

void TkPDFViewer::ZoomTo(int Value)
{
    pdf_zoomLabel->setText(QString::number(Value) + QStringLiteral(" %"));
    for (QAction *item : pdf_zoom_menu->actions())
        item->setChecked(item->data().toInt() == Value);
    SetDefaultPdfPreviewZoom(Value);
    RenderPage(CurrentPage, Value, true);
}

void TkPDFViewer::FocusScrollBox()
{
    if (pdf_scroll && pdf_scroll->focusPolicy() != Qt::NoFocus && pdf_scroll->isEnabled())
        pdf_scroll->setFocus();
}

bool TkPDFViewer::ScrollBoxMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta)
{
    if (!pdf_scroll)
        return false;
    const bool ctrl = (ksDM && ksDM->CtrlPressed) || Shift.testFlag(Qt::ControlModifier);
    if (ctrl) {
        // Only the direction of the wheel counts: each event changes the zoom by one step of 25,
        // however far the wheel was turned.
        Zoom(WheelDelta > 0 ? 25 : -25);
        return true;
    }
    QScrollBar *bar = pdf_scroll->verticalScrollBar();
    const bool hasBar = bar->maximum() > bar->minimum();
    // With nothing to scroll and no other page, false gives the wheel back to the scroll box.
    if (!hasBar && AllPages <= 1)
        return false;
    const int before = bar->value();
    if (WheelDelta < 0) {
        bar->setValue(before + 25);
        // An unchanged value means that the bar was already at its end, or that there is no bar to
        // move. So one wheel step reaches the bottom, and only the next one turns to the following
        // page, which then starts at its top.
        if (bar->value() == before && CurrentPage < AllPages) {
            NextPDFPage();
            bar->setValue(bar->minimum());
        }
    } else {
        bar->setValue(before - 25);
        if (bar->value() == before && CurrentPage > 1) {
            PrevPDFPage();
            // Going back continues at the bottom of the previous page. This must follow
            // PrevPDFPage, since the maximum depends on the size of the page now shown.
            bar->setValue(bar->maximum());
        }
    }
    return true;
}

bool TkPDFViewer::eventFilter(QObject *Watched, QEvent *Event)
{
    // The resize is only observed here; the event goes on to the viewport as usual.
    if (pdf_scroll && Watched == pdf_scroll->viewport() && Event->type() == QEvent::Resize)
        Layout();
    if (Watched != pdf_image)
        return QWidget::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *e = static_cast<QMouseEvent *>(Event);
        isMouseDown = true;
        // Pointer position and scroll value are stored as one sum, so a move only has to subtract
        // the new pointer: a press at x = 500 with the bar at 100 stores 600, and a move to 450
        // sets the bar to 150. The coordinates are global because the label itself moves while the
        // page scrolls.
        mouseDown = e->globalPosition().toPoint() + QPoint(pdf_scroll->horizontalScrollBar()->value(),
                                                           pdf_scroll->verticalScrollBar()->value());
        // The page takes the focus, the scroll positions stay.
        const int h = pdf_scroll->horizontalScrollBar()->value(), v = pdf_scroll->verticalScrollBar()->value();
        pdf_panelForImage->setFocus();
        pdf_scroll->horizontalScrollBar()->setValue(h);
        pdf_scroll->verticalScrollBar()->setValue(v);
        return true;
    }
    case QEvent::MouseMove:
        if (isMouseDown) {
            // Dragging the page: the scroll positions follow the pointer.
            const QPoint p = static_cast<QMouseEvent *>(Event)->globalPosition().toPoint();
            pdf_scroll->horizontalScrollBar()->setValue(mouseDown.x() - p.x());
            pdf_scroll->verticalScrollBar()->setValue(mouseDown.y() - p.y());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        isMouseDown = false;
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(Watched, Event);
}

// ---- printing --------------------------------------------------------------------------------------------

void TkPDFViewer::PrintPDF(int ksReportId, bool DoNotShowPrinterDialog)
{
    if (!kit || !ksDM)
        return;
    TksDM &dm = *ksDM;
    int copies = 1, bin = -1;
    // The dialog can change copies and bin, and its result is an index into AvailablePrinters; -1
    // ends the job without a message.
    const int index = dm.kPrinterDialog(copies, bin, ksReportId, DoNotShowPrinterDialog);
    if (index == -1)
        return;
    const int duplex = dm.GetDuplexSelection();
    const QStringList printers = dm.AvailablePrinters();
    // The list is fetched after the dialog, so the index is checked against it before use.
    if (index < 0 || index >= printers.size())
        return;
    // The job goes by the document's name in the printer's queue.
    const QString ownTitle = kit->info(QStringLiteral("Title")).trimmed();
    const QString title = ownTitle.isEmpty() ? QStringLiteral("Print") : ownTitle;
    const QString startError = QStringLiteral("Error loading PDF file.");
    // Without a PrintSource the shown PDF is printed. With one, the callback gets the prepared
    // printer and does the printing itself, and its false is turned into the start error.
    if (!PrintSource) {
        PrintKitDocument(*kit, pdfBytes, printers[index], copies, bin, duplex, title, startError);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    SetUpKitPrinter(printer, printers[index], copies, bin, duplex, title);
    if (!PrintSource(printer, copies, bin, duplex))
        throw Exception(startError);
}

bool TkPDFViewer::PrintPdfBytes(const QByteArray &Pdf, const QString &PrinterName, int Copies, int Bin, int Duplex,
                                const QString &Title, const QString &StartError)
{
    // Opens a document of its own, so the one on screen plays no part in the job. The result false
    // means that the bytes could not be opened as a PDF; errors during printing come as
    // exceptions.
    const std::unique_ptr<Poppler::Document> document = OpenKitDocument(Pdf);
    if (!document)
        return false;
    PrintKitDocument(*document, Pdf, PrinterName, Copies, Bin, Duplex, Title, StartError);
    return true;
}

void TkPDFViewer::PrintFile(const QString &FileName, const QString &PrinterName, int Copies, int UserBinCode)
{
    if (!EnsurePdfKitLibrary())
        throw Exception(QStringLiteral("Error loading PDF file."));
    // The job is named after the file, without its extension and the part after its last "_".
    QString title = QFileInfo(FileName).fileName();
    // This counts on an extension of a dot and three letters: "Order_12_345.pdf" becomes
    // "Order_12_345" and then, without its last part, "Order_12".
    title.chop(4);
    if (title.contains(QLatin1Char('_')))
        title = title.left(title.lastIndexOf(QLatin1Char('_')));
    QString printer = PrinterName;
    int copies = Copies;
    // Without a printer name the user is asked, and the number of copies then comes from the
    // dialog instead of the argument. Choosing no printer returns quietly, without an exception.
    if (printer.isEmpty()) {
        if (!ksDM)
            return;
        copies = 1;
        int bin = UserBinCode;
        const int index = ksDM->kPrinterDialog(copies, bin, -1, false);
        const QStringList printers = ksDM->AvailablePrinters();
        if (index < 0 || index >= printers.size())
            return;
        printer = printers[index];
    }
    // Without a data module -1 is passed, and SetUpKitPrinter then leaves the printer's duplex
    // setting alone.
    const int duplex = ksDM ? ksDM->GetDuplexSelection() : -1;
    QFile file(FileName);
    // A file that cannot be opened and one that is no usable PDF end in the same exception.
    if (!file.open(QIODevice::ReadOnly) ||
        !PrintPdfBytes(file.readAll(), printer, copies, UserBinCode, duplex, title, QStringLiteral("Error loading PDF file.")))
        throw Exception(QStringLiteral("Error loading PDF file."));
}
