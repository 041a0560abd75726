#include "Client/controls/kPDFViewer.h"

#include "Client/session/TksDM.h"

#include <QBuffer>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QVBoxLayout>

namespace {

TkPDFViewer::TDocumentSource &Source()
{
    static TkPDFViewer::TDocumentSource source;
    return source;
}

} // namespace

void TkPDFViewer::SetDocumentSource(TDocumentSource Source_) { Source() = std::move(Source_); }

TkPDFViewer::TkPDFViewer(QWidget *parent)
    : QWidget(parent)
    , document(new QPdfDocument(this))
    , view(new QPdfView(this))
    , empty(new QLabel(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(view, 1);
    column->addWidget(empty, 1);
    view->setDocument(document);
    view->setPageMode(QPdfView::PageMode::MultiPage);
    view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view->setObjectName(QStringLiteral("PageScrollBox"));
    empty->setAlignment(Qt::AlignCenter);
    view->hide();
}

TkPDFViewer::~TkPDFViewer() = default;

void TkPDFViewer::LoadComponents() { SetLanguage(language); }

void TkPDFViewer::SetLanguage(const QString &Language)
{
    language = Language;
    empty->setText(language.isEmpty() || language == QLatin1String("SVN") ? QStringLiteral("Ni dokumenta")
                                                                          : QStringLiteral("No document"));
}

void TkPDFViewer::LoadPDF(int DocumentVersionId)
{
    LastLoadedId = DocumentVersionId;
    LoadData(Source() && DocumentVersionId >= 0 ? Source()(DocumentVersionId) : QByteArray());
}

void TkPDFViewer::LoadPDF(int ksDocumentVersionId, int Instance_ksViewId, int Instance_PositionId, int ksReportId,
                          const QList<PCustomFilterInfo *> &Filters, int ksViewId, int Original_ksProgTreeId)
{
    IDToBeLoaded = -1;
    QByteArray pdf;
    int shown = -1;
    if (ksDM)
        pdf = ksDM->FetchViewerPdf(ksDocumentVersionId, Instance_ksViewId, Instance_PositionId, ksReportId, Filters,
                                   ksViewId, Original_ksProgTreeId, shown);
    LastLoadedId = LoadData(pdf) ? shown : -1;
}

bool TkPDFViewer::LoadData(const QByteArray &Pdf)
{
    document->close();
    delete findChild<QBuffer *>(QStringLiteral("PdfBytes"));
    bool ok = false;
    if (Pdf.startsWith("%PDF")) {
        auto *buffer = new QBuffer(this);
        buffer->setObjectName(QStringLiteral("PdfBytes"));
        buffer->setData(Pdf);
        buffer->open(QIODevice::ReadOnly);
        document->load(buffer);
        ok = document->status() == QPdfDocument::Status::Ready && document->pageCount() > 0;
    }
    view->setVisible(ok);
    empty->setVisible(!ok);
    return ok;
}

int TkPDFViewer::PageCount() const { return document->status() == QPdfDocument::Status::Ready ? document->pageCount() : 0; }

void TkPDFViewer::FocusScrollBox() { view->setFocus(); }
