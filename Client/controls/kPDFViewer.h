#pragma once

// The PDF viewer panel: one page at a time as a picture rendered by poppler, with a toolbar for printing,
// choosing another version, document or file of the record, choosing a page, paging, rotating, zooming,
// the comment link and the signature information. Its PDF comes from the server (a document version,
// request 154, with the version signature echoed so that an unchanged version is not sent again), from a
// report the client makes, from data handed in, or from a file. It also prints PDF files unseen.

#include "Client/controls/IkPDFViewer.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class PCustomFilterInfo;
class QLabel;
class QMenu;
class QPrinter;
class QScrollArea;
class QToolBar;
class QToolButton;
class TImageList;
namespace Poppler {
class Document;
}

class TkPDFViewer : public QWidget, public IkPDFViewer
{
public:
    explicit TkPDFViewer(QWidget *AOwner = nullptr);
    ~TkPDFViewer() override;

    // The parts of the panel; the texts of the language (empty or "SVN" Slovenian, else English).
    void LoadComponents();
    void SetLanguage(const QString &_Language);
    void SetImages(TImageList *Images);

    // A document version (ksReportId -1 or no position: request 154) or a report of a record (request 34
    // and the report generator).
    void LoadPDF(int kdsDocumentVersionId, int pdf_Instance_IsViewId, int pdf_Instance_PositionId, int ksReportId,
                 const QList<PCustomFilterInfo *> &Filters, int Filters_ksViewId, int Original_ksProgTreeId);
    // A document version on its own.
    void LoadPDF(int kdsDocumentVersionId);
    // Packed or plain Base64 PDF data, or the file when there is none.
    void LoadPDFData(const QString &PdfData, bool PrintEnabled, const QString &PdfFileName = QString());
    // PDF bytes as they are (a file the client opens itself).
    void LoadPDFBytes(const QByteArray &Pdf, bool PrintEnabled);
    // A JPEG picture as (packed) Base64, in place of a PDF.
    void LoadImage(const QString &Data);

    // The shown document on the printer the report's dialog gives; nothing when it is cancelled. The job is
    // named after the document's title (a report's PDF carries the report's), "Print" when it has none.
    void PrintPDF(int ksReportId, bool DoNotShowPrinterDialog);
    // The pages the shown PDF was written from, printed as they were drawn (vectors and text) on the prepared
    // printer with the chosen copies, bin and duplex (-1: the printer's own); false when the printer does not
    // take the job. Without it the PDF's pages go to the printer as pictures.
    std::function<bool(QPrinter &Printer, int Copies, int Bin, int Duplex)> PrintSource;
    // A PDF file on the named printer (the dialog when none); raises "Error loading PDF file.".
    void PrintFile(const QString &FileName, const QString &PrinterName, int Copies, int UserBinCode);
    // The client's one way of printing a PDF: every page rendered by poppler at the printer's resolution
    // (bin and duplex -1 leave the printer's own). False when poppler cannot read the PDF; raises
    // StartError when the printer does not take the job.
    static bool PrintPdfBytes(const QByteArray &Pdf, const QString &PrinterName, int Copies, int Bin, int Duplex,
                              const QString &Title, const QString &StartError);

    void FirstPDFPage() override;
    void LastPDFPage() override;
    void NextPDFPage() override;
    void PrevPDFPage() override;
    void Zoom(int delta) override;
    void ZoomTo(int Value); // a zoom menu item
    void GoToPage(int Page); // a page menu item
    void Rotate(int Quarter); // +90 clockwise, -90 anticlockwise
    void FocusScrollBox();
    // True when the wheel was taken (paging, scrolling or zoom).
    bool ScrollBoxMouseWheel(Qt::KeyboardModifiers Shift, int WheelDelta);

    // The resolution a zoom renders at: the zoom up to 100, then slower (200 gives 160, 300 gives 200).
    static int RenderResolution(int Zoom);
    // The resolution, lowered where a page of these points would exceed 100 megapixels.
    static double BoundedResolution(const QSizeF &Points, double Resolution);

    // The print button is shown (the edit form hides it for documents that may not be printed).
    bool CanPrint = true;

    QString Language;
    int CurrentPage = 0;
    int AllPages = 0;
    int PDFRotation = 0;
    int LastLoadedId = -2;
    QString LastLoaded_FileAndSize;
    int IDToBeLoaded = -2;
    int LastInstanceIsViewId = -1;
    int LastInstancePositionId = -1;
    bool IsRightView = false;

    QWidget *pdf_panelTop = nullptr;
    QLabel *pdf_status = nullptr;
    QToolBar *pdf_toolbar2 = nullptr;
    QScrollArea *pdf_scroll = nullptr;
    QWidget *pdf_panelForImage = nullptr;
    QLabel *pdf_image = nullptr;
    QToolButton *pdf_tsignature = nullptr, *pdf_commentLabel = nullptr, *pdf_zoomLabel = nullptr,
                *pdf_rotate_cw = nullptr, *pdf_rotate_acw = nullptr, *pdf_nextBtn = nullptr, *pdf_prevBtn = nullptr,
                *pdf_currentPageLabel = nullptr, *pdf_files = nullptr, *pdf_versions = nullptr,
                *pdf_documents = nullptr, *pdf_printBtn = nullptr;
    QMenu *pdf_zoom_menu = nullptr, *pdf_currentPage_menu = nullptr, *pdf_files_menu = nullptr,
          *pdf_ver_menu = nullptr, *pdf_doc_menu = nullptr;
    // The bytes of the shown PDF (printing, the signing form).
    const QByteArray &PdfBytes() const { return pdfBytes; }
    Poppler::Document *Document() const { return kit.get(); }
    int PageCount() const { return kit ? AllPages : 0; }
    // The page as rendered last (before it went on screen).
    const QImage &PageImage() const { return pageImage; }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void RenderPage(int Page, int ZoomValue, bool Focus);
    void ShowNoPreview();
    void Layout();
    void ApplyTexts();
    void ChooseDocument(QMenu *Menu, QAction *Item);
    void ChooseFile(QAction *Item);
    QToolButton *Button(int Tag, int ImageId, bool Menu);
    QImage Turned(const QImage &Image, int Quarter) const;
    int PanelLeft(int Width) const;

    std::unique_ptr<Poppler::Document> kit;
    QByteArray pdfBytes;
    QImage pageImage;
    QWidget *canvas = nullptr;
    QAction *tsignatureAction = nullptr, *tbsepAction = nullptr;
    TImageList *images = nullptr;
    bool isMouseDown = false;
    QPoint mouseDown;
    int shownRotation = 0;
};
