#include "Client/documents/TPDFPreviewFrm.h"

#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kNetClientCalls.h"
#include "Client/session/TksDM.h"
#include "Platform/rtl/Exception.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

TPDFPreviewFrm::TPDFPreviewFrm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(DoLocalize(-1, QStringLiteral("Predogled")));
    auto *layout = new QVBoxLayout(this);
    pages = new QStackedWidget(this);
    Document = new QPdfDocument(this);
    View = new QPdfView(pages);
    View->setDocument(Document);
    View->setPageMode(QPdfView::PageMode::MultiPage);
    View->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    auto *scroll = new QScrollArea(pages);
    Image = new QLabel(scroll);
    Image->setAlignment(Qt::AlignCenter);
    scroll->setWidget(Image);
    scroll->setWidgetResizable(true);
    pages->addWidget(View);
    pages->addWidget(scroll);
    layout->addWidget(pages, 1);
    buttons = new QWidget(this);
    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    PrintBtn = new QPushButton(DoLocalize(-1, QStringLiteral("Natisni")), buttons);
    CloseBtn = new QPushButton(DoLocalize(-1, QStringLiteral("Zapri")), buttons);
    row->addWidget(PrintBtn);
    row->addWidget(CloseBtn);
    layout->addWidget(buttons);
    PrintBtn->setEnabled(false);
    connect(PrintBtn, &QPushButton::clicked, this, [this] { PrintData(-1, false); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 700);
}

TPDFPreviewFrm::~TPDFPreviewFrm()
{
    // The document reads from the buffer until it is closed.
    Document->close();
}

void TPDFPreviewFrm::ShowImage(const QString &Data)
{
    QByteArray bytes;
    UnpackBase64ToStream(Data, bytes);
    QImage image;
    if (!image.loadFromData(bytes))
        throw Exception(DoLocalize(-1, QStringLiteral("Slike ni bilo moč prebrati.")));
    Image->setPixmap(QPixmap::fromImage(image));
    pages->setCurrentIndex(1);
    PrintBtn->setEnabled(false);
}

void TPDFPreviewFrm::LoadData(const QString &Data, bool PrintEnabled)
{
    Document->close();
    pdfDevice.close();
    pdf.clear();
    UnpackBase64ToStream(Data, pdf);
    pdfDevice.setBuffer(&pdf);
    pdfDevice.open(QIODevice::ReadOnly);
    Document->load(&pdfDevice);
    if (Document->status() != QPdfDocument::Status::Ready || Document->pageCount() < 1) {
        Document->close();
        throw Exception(DoLocalize(-1, QStringLiteral("Dokument ni veljaven PDF.")));
    }
    pages->setCurrentIndex(0);
    printEnabled = PrintEnabled;
    PrintBtn->setEnabled(PrintEnabled);
}

void TPDFPreviewFrm::PrintData(int ksReportId, bool DoNotShowPrinterDialog)
{
    if (pdf.isEmpty() || !ksDM)
        return;
    int copies = 1, bin = 0;
    const int printer = ksDM->kPrinterDialog(copies, bin, ksReportId, DoNotShowPrinterDialog);
    if (printer < 0)
        return;
    ksDM->PrintPdfData(pdf, printer, copies, bin);
}

int TPDFPreviewFrm::PageCount() const { return Document->pageCount(); }
int TPDFPreviewFrm::CurrentPage() const { return View->pageNavigator()->currentPage(); }

void TPDFPreviewFrm::GoToPage(int page)
{
    if (PageCount() < 1)
        return;
    page = std::clamp(page, 0, PageCount() - 1);
    View->pageNavigator()->jump(page, {}, View->pageNavigator()->currentZoom());
}

void TPDFPreviewFrm::FirstPDFPage() { GoToPage(0); }
void TPDFPreviewFrm::LastPDFPage() { GoToPage(PageCount() - 1); }
void TPDFPreviewFrm::NextPDFPage() { GoToPage(CurrentPage() + 1); }
void TPDFPreviewFrm::PrevPDFPage() { GoToPage(CurrentPage() - 1); }

void TPDFPreviewFrm::Zoom(int Delta)
{
    zoom = std::clamp(zoom + Delta, 25, 300);
    View->setZoomMode(QPdfView::ZoomMode::Custom);
    View->setZoomFactor(zoom / 100.0);
}

// ---- with signing ----------------------------------------------------------------------------------------

TPDFPreviewSignForm::TPDFPreviewSignForm(QWidget *parent) : TPDFPreviewFrm(parent)
{
    auto *row = static_cast<QHBoxLayout *>(ButtonRow()->layout());
    ClearBtn = new QPushButton(DoLocalize(-1, QStringLiteral("Počisti")), ButtonRow());
    NextBtn = new QPushButton(DoLocalize(-1, QStringLiteral("Podpiši")), ButtonRow());
    CancelBtn = CloseBtn;
    CancelBtn->setText(DoLocalize(126, QStringLiteral("Prekliči")));
    row->insertWidget(1, ClearBtn);
    row->insertWidget(2, NextBtn);
    NextBtn->setDefault(true);
    connect(NextBtn, &QPushButton::clicked, this, &TPDFPreviewSignForm::NextBtnClick);
}

void TPDFPreviewSignForm::NextBtnClick()
{
    if (DigitalSign) {
        // Signed beside the document and moved over it only when the signature is whole.
        const QString signedFile = FileName + QStringLiteral(".signed.pdf");
        const QString outcome = NetClientSignPdfOutcome(FileName, signedFile, DigitalSignCert, false,
                                                        DigitalSignaturePosition, DigitalSignatureColor);
        if (outcome != QLatin1String("OK")) {
            QFile::remove(signedFile);
            ShowErrorBox(DoLocalize(1156, QStringLiteral("Napaka pri podpisovanju PDF datoteke: ") + outcome));
            return;
        }
        QFile::remove(FileName);
        if (!QFile::rename(signedFile, FileName)) {
            QFile::remove(signedFile);
            ShowErrorBox(DoLocalize(-1, QStringLiteral("Podpisanega dokumenta ni bilo moč zapisati.")));
            return;
        }
    }
    done(1);
}
