#pragma once

// The PDF viewer of a document field: the pages of one document version in a scrolling view, with
// printing switched on or off. The viewer does not fetch documents itself: it asks its document source
// (the data module sets one for all viewers) for the PDF of a version id.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QPdfDocument;
class QPdfView;
class QLabel;
class PCustomFilterInfo;

class TkPDFViewer : public QWidget
{
public:
    explicit TkPDFViewer(QWidget *parent = nullptr);
    ~TkPDFViewer() override;

    // The version to load when the viewer is next shown (-1: none) and the one it shows (-1: none).
    int IDToBeLoaded = -1;
    int LastLoadedId = -1;
    bool CanPrint = true;

    // The PDF bytes of a document version; empty when there is none.
    using TDocumentSource = std::function<QByteArray(int DocumentVersionId)>;
    static void SetDocumentSource(TDocumentSource Source);

    // The parts and the language of the viewer's texts.
    void LoadComponents();
    void SetLanguage(const QString &Language);
    // Loads the version through the document source; a version without a PDF leaves the viewer empty.
    void LoadPDF(int DocumentVersionId);
    // The PDF of a document version, of a record's current document version (version -1 with the record's
    // view and position) or of a report of a record (version -1, the report id), fetched by the data module
    // (TksDM::FetchViewerPdf); the viewer is empty when there is none.
    void LoadPDF(int ksDocumentVersionId, int Instance_ksViewId, int Instance_PositionId, int ksReportId,
                 const QList<PCustomFilterInfo *> &Filters, int ksViewId, int Original_ksProgTreeId);
    // A viewer in a screen window's right frame.
    bool IsRightFrameViewer = false;
    // Shows PDF bytes; false (the viewer empty) when they are no PDF.
    bool LoadData(const QByteArray &Pdf);
    int PageCount() const;
    // The focus on the page view, so that the keys page through the document.
    void FocusScrollBox();
    QPdfView *PageView() const { return view; }

private:
    QPdfDocument *document;
    QPdfView *view;
    QLabel *empty;
    QString language;
};
