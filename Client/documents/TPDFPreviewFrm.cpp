/*
 * Shows a PDF in a dialog and, in the derived form, has it signed by hand, with a certificate, or
 * both. FormShow reads the document's pictures, settles which one the signature replaces, shapes
 * the signature box after it and picks the screen. NextBtnClick then finishes a pad capture,
 * places the handwritten signature, signs with the certificate and accepts, in that order, because
 * changing the file's content after the digital signature would invalidate it. FormShow and
 * PutSignatureIntoPdf load the file separately and share only a picture number, so both rely on
 * the order that PdfPictures gives.
 */
#include "Client/documents/TPDFPreviewFrm.h"

#include "Client/controls/kPDFViewer.h"
#include "Client/documents/kSignatureE.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDM.h"
#include "Client/session/kNetClientCalls.h"
#include "Client/transport/TNetClient.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/Colors.h"
#include "Platform/ui/DialogService.h"

#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <podofo/podofo.h>

#include <set>

namespace {

// Style 2 and any number without a case give a dotted line; 6 is drawn solid, like 0.
Qt::PenStyle BorderPenStyle(int style)
{
    switch (style) {
    case 0: return Qt::SolidLine;
    case 1: return Qt::DashLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    case 6: return Qt::SolidLine;
    default: return Qt::DotLine;
    }
}

// The image objects of the pages' resources, in page order, each once.
std::vector<PoDoFo::PdfObject *> PdfPictures(PoDoFo::PdfMemDocument &document)
{
    using namespace PoDoFo;
    // The pointers belong to the document and are valid only while it lives.
    std::vector<PdfObject *> out;
    // Pages may share a picture, so references already met are skipped: with A on page 1 and A and
    // B on page 2 the result is A, B, and B is picture number 2.
    std::set<PdfReference> seen;
    for (int p = 0; p < document.GetPageCount(); ++p) {
        PdfPage *page = document.GetPage(p);
        PdfObject *resources = page ? page->GetResources() : nullptr;
        if (!resources || !resources->IsDictionary())
            continue;
        PdfObject *xobjects = resources->GetIndirectKey(PdfName("XObject"));
        if (!xobjects || !xobjects->IsDictionary())
            continue;
        for (const auto &[name, value] : xobjects->GetDictionary().GetKeys()) {
            // The entry is resolved for inspection, while the reference itself stays in value,
            // where the duplicate check below needs it.
            PdfObject *object = value->IsReference() ? document.GetObjects().GetObject(value->GetReference()) : value;
            if (!object || !object->IsDictionary())
                continue;
            // Other XObjects, such as forms, are passed over, and pictures nested inside a form
            // are not searched for.
            const PdfObject *subtype = object->GetDictionary().GetKey(PdfName("Subtype"));
            if (!subtype || !subtype->IsName() || subtype->GetName() != PdfName("Image"))
                continue;
            if (value->IsReference() && !seen.insert(value->GetReference()).second)
                continue;
            out.push_back(object);
        }
    }
    return out;
}

QSize PictureSize(const PoDoFo::PdfObject *picture)
{
    // A missing or non-numeric entry counts as 0. FormShow refuses such a size before it divides
    // by the height.
    const PoDoFo::PdfDictionary &d = picture->GetDictionary();
    const PoDoFo::PdfObject *w = d.GetKey(PoDoFo::PdfName("Width")), *h = d.GetKey(PoDoFo::PdfName("Height"));
    return QSize(w && w->IsNumber() ? int(w->GetNumber()) : 0, h && h->IsNumber() ? int(h->GetNumber()) : 0);
}

QByteArray RgbBytes(const QImage &image)
{
    // QImage pads each scan line to a multiple of four bytes, while PDF samples are packed. A row
    // 5 pixels wide takes 16 bytes in the image but 15 here, so the rows are copied one by one
    // without the padding.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    bytes.reserve(rgb.width() * rgb.height() * 3);
    for (int y = 0; y < rgb.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(rgb.constScanLine(y)), rgb.width() * 3);
    return bytes;
}

// The document read from the file's bytes, which stay in Bytes for the document's life: the file itself can
// then be written again.
void LoadPdf(PoDoFo::PdfMemDocument &document, const QString &fileName, QByteArray &bytes)
{
    PoDoFo::PdfError::EnableLogging(false);
    PoDoFo::PdfError::EnableDebug(false);
    QFile file(fileName);
    // A file that cannot be opened raises the same PdfError as one that cannot be parsed, so
    // callers need one handler for both.
    if (!file.open(QIODevice::ReadOnly))
        PODOFO_RAISE_ERROR(PoDoFo::ePdfError_FileNotFound);
    bytes = file.readAll();
    document.LoadFromBuffer(bytes.constData(), long(bytes.size()));
}

} // namespace

QList<QSize> PdfPictureSizes(const QByteArray &Pdf)
{
    // The sizes come in the order that FormShow counts in: the entry at index 0 is the picture
    // that ManualSignImageIndex 1 selects.
    QList<QSize> sizes;
    try {
        PoDoFo::PdfError::EnableLogging(false);
        PoDoFo::PdfMemDocument document;
        document.LoadFromBuffer(Pdf.constData(), long(Pdf.size()));
        for (const PoDoFo::PdfObject *picture : PdfPictures(document))
            sizes << PictureSize(picture);
    } catch (const PoDoFo::PdfError &) {
        // Not a PDF document: no pictures.
    }
    return sizes;
}

// ---- the preview ---------------------------------------------------------------------------------------

TPDFPreviewFrm::TPDFPreviewFrm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("PDF Preview"));
    resize(847, 436);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pdfViewer = new TkPDFViewer(this);
    pdfViewer->LoadComponents();
    // Without the data module the viewer gets an empty language and no images.
    pdfViewer->SetLanguage(ksDM ? ksDM->Language : QString());
    if (ksDM)
        pdfViewer->SetImages(ksDM->EditImages.get());
    layout->addWidget(pdfViewer, 1);
    PrintBtn = pdfViewer->pdf_printBtn;
}

TPDFPreviewFrm::~TPDFPreviewFrm() = default;

void TPDFPreviewFrm::ShowImage(const QString &Data)
{
    if (pdfViewer)
        pdfViewer->LoadImage(Data);
}

void TPDFPreviewFrm::LoadData(const QString &Data, bool PrintEnabled)
{
    if (pdfViewer)
        pdfViewer->LoadPDFData(Data, PrintEnabled);
}

void TPDFPreviewFrm::PrintData(int ksReportId, bool DoNotShowPrinterDialog)
{
    if (pdfViewer)
        pdfViewer->PrintPDF(ksReportId, DoNotShowPrinterDialog);
}

int TPDFPreviewFrm::PageCount() const { return pdfViewer ? pdfViewer->PageCount() : 0; }

void TPDFPreviewFrm::FormClose()
{
    // PrintBtn was taken from the viewer, so it is cleared together with it. After this the
    // loading and printing methods do nothing and PageCount answers 0; a second call deletes a
    // null pointer, which has no effect.
    delete pdfViewer;
    pdfViewer = nullptr;
    PrintBtn = nullptr;
}

void TPDFPreviewFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show event runs FormShow. The flag is set before the call because the signing
    // form's FormShow may call show() itself, which sends another show event from inside the
    // first.
    if (shown)
        return;
    shown = true;
    FormShow();
}

void TPDFPreviewFrm::done(int r)
{
    // Accepting, rejecting and closing the window all end in done, so the viewer is released here
    // for each of them.
    FormClose();
    QDialog::done(r);
}

// ---- with signing --------------------------------------------------------------------------------------

TPDFPreviewSignForm::TPDFPreviewSignForm(QWidget *parent) : TPDFPreviewFrm(parent)
{
    setWindowTitle(QStringLiteral("Form1"));
    // The cast relies on the base constructor having installed a QVBoxLayout. The viewer is taken
    // out of it and put into a splitter, so that the user can divide the height between the
    // document and the signature panel.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    layout->removeWidget(pdfViewer);
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setHandleWidth(3);
    Splitter->setChildrenCollapsible(false);
    layout->addWidget(Splitter, 1);
    Splitter->addWidget(pdfViewer);
    FooterPanel = new QWidget(Splitter);
    FooterPanel->setObjectName(QStringLiteral("FooterPanel"));
    FooterPanel->setMinimumHeight(60);
    FooterPanel->resize(FooterPanel->width(), 161);
    Splitter->addWidget(FooterPanel);
    // When the window grows, the extra height goes to the viewer and the footer keeps its own.
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 0);
    Splitter->setSizes({400, 161});
    BottomLine = new QFrame(FooterPanel);
    BottomLine->setFrameShape(QFrame::HLine);
    BottomLine->setFrameShadow(QFrame::Sunken);
    SignatureEdit = new TkSignatureEdit(FooterPanel);
    SignatureEdit->setObjectName(QStringLiteral("SignatureEdit"));
    SignatureEdit->setGeometry(141, 24, 353, 113);
    Image = new QLabel(FooterPanel);
    Image->setGeometry(0, 24, 64, 64);
    Image->setAttribute(Qt::WA_TranslucentBackground);
    const auto text = [](int id, const char *fallback) {
        return ksDM ? ksDM->DoLocalize(id, QString::fromUtf8(fallback)) : QString::fromUtf8(fallback);
    };
    NextBtn = new QPushButton(text(-1, "Naprej >"), FooterPanel);
    NextBtn->setDefault(true);
    CancelBtn = new QPushButton(text(126, "Prekliči"), FooterPanel);
    ClearBtn = new QPushButton(text(-1, "Počisti"), FooterPanel);
    CaptureBtn = new QPushButton(text(-1, "Začni podpis"), FooterPanel);
    CaptureBtn->hide();
    for (QPushButton *b : {NextBtn, CancelBtn, ClearBtn, CaptureBtn})
        b->resize(120, 28);
    WindowsPinTimer = new QTimer(this);
    WindowsPinTimer->setInterval(100);
    connect(NextBtn, &QPushButton::clicked, this, &TPDFPreviewSignForm::NextBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ClearBtn, &QPushButton::clicked, this, &TPDFPreviewSignForm::ClearBtnClick);
    connect(CaptureBtn, &QPushButton::clicked, this, &TPDFPreviewSignForm::CaptureBtnClick);
    // The footer changes size with the window and also when the splitter is dragged. Watching the
    // panel itself catches both, and eventFilter then lays out its controls again.
    FooterPanel->installEventFilter(this);
}

TPDFPreviewSignForm::~TPDFPreviewSignForm()
{
    // SignatureEdit may still point to the image that padPicture owns. Members are destroyed
    // before the QWidget base deletes the child widgets, so without this the edit would outlive
    // its image with a dangling pointer.
    if (SignatureEdit)
        SignatureEdit->SignatureImage = nullptr;
}

bool TPDFPreviewSignForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FooterPanel && Event->type() == QEvent::Resize)
        FooterPanelResize();
    return TPDFPreviewFrm::eventFilter(Watched, Event);
}

// Returns a screen number counted from 1. SearchString holds texts separated by semicolons, and
// the first screen whose name, manufacturer, model or serial number contains one of them wins,
// regardless of case. With three screens and "abc; pad", a second screen of model "SignPad" gives
// 2; when nothing matches, the last screen, 3, is the answer.
int TPDFPreviewSignForm::FindMonitor(const QString &SearchString)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    const QStringList texts = SearchString.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (int i = 0; i < screens.size(); ++i) {
        const QString id = screens[i]->name() + QLatin1Char(' ') + screens[i]->manufacturer() + QLatin1Char(' ') +
                           screens[i]->model() + QLatin1Char(' ') + screens[i]->serialNumber();
        for (const QString &t : texts)
            if (id.contains(t.trimmed(), Qt::CaseInsensitive))
                return i + 1;
    }
    return int(screens.size());
}

void TPDFPreviewSignForm::FormShow()
{
    TksDM *dm = ksDM;
    // Remembered for FormClose, which puts the pointer back, since the form may move to another
    // screen.
    MousePos = QCursor::pos();
    SignatureEdit->setVisible(ManualSign);
    ClearBtn->setVisible(ManualSign);
    Image->setVisible(ManualSign);
    Splitter->handle(1)->setVisible(ManualSign);
    if (!ManualSign) {
        // Without a handwritten signature the footer needs only one row of buttons. With the image
        // 64 high and the buttons 28, it gets max(64, 56) = 64 pixels; the viewer gets the rest,
        // but at least 100.
        const int height = std::max(Image->height(), 2 * NextBtn->height());
        Splitter->setSizes({std::max(100, this->height() - height), height});
    }
    SignatureEdit->SetSignatureMinPoints(ManualSignatureMinPoints);
    SignatureEdit->SetSignatureColor(ColorToQColor(TColor(ManualSignatureColor)));
    SignatureEdit->SetSignatureWidth(ManualSignatureWidth);
    SignatureEdit->SetBorderColor(ColorToQColor(TColor(ManualSignatureBorderColor)));
    SignatureEdit->SetBorderWidth(ManualSignatureBorderWidth);
    SignatureEdit->SetBorderStyle(BorderPenStyle(ManualSignatureBorderStyle));
    // Taken before the user does anything, and handed to SelectUserCert later if a certificate has
    // to be chosen.
    if (DigitalSignaturesFromCardOnly && dm)
        dm->GetUserCerts(OldCerts);

    QList<QSize> pictures;
    try {
        // Declared before the document so that it is destroyed after it: LoadPdf needs the bytes
        // to last as long as the document.
        QByteArray bytes;
        PoDoFo::PdfMemDocument document;
        LoadPdf(document, FileName, bytes);
        for (const PoDoFo::PdfObject *picture : PdfPictures(document))
            pictures << PictureSize(picture);
    } catch (const PoDoFo::PdfError &) {
        ShowErrorBox(QStringLiteral("Quick PDF: FileName could not be loaded."));
        return;
    }
    // -1 selects the last picture: with three pictures the number becomes 3. With none it becomes
    // 0, and the block below is skipped.
    if (ManualSignImageIndex == -1)
        ManualSignImageIndex = int(pictures.size());
    if (ManualSignImageIndex > 0) {
        if (pictures.size() < ManualSignImageIndex) {
            ShowInfoBox(dm ? dm->DoLocalize(1621, QStringLiteral("PDF dokument ne vsebuje slike s številko %s1%. Vstavljanje podpisa ne bo možno."),
                                            {QString::number(ManualSignImageIndex)})
                           : QString());
            return;
        }
        // ManualSignImageIndex counts from 1, the list from 0.
        const QSize size = pictures[ManualSignImageIndex - 1];
        if (size.width() <= 0 || size.height() <= 0) {
            ShowErrorBox(QStringLiteral("Quick PDF: Signature Image could not be selected."));
            return;
        }
        SignatureImageID = ManualSignImageIndex;
        // A placeholder of 300 by 100 gives 3.0. The footer is laid out again at once, because its
        // earlier resize events came before the ratio was known.
        ImageRatio = double(size.width()) / size.height();
        FooterPanelResize();
    }
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Screens are counted from 1, and -1 stands for the last one. A search text overrides either
    // choice. A number outside the range becomes 0, and the window then stays where it is.
    if (ShowOnMonitor == -1)
        ShowOnMonitor = int(screens.size());
    if (!MonitorSearchString.isEmpty())
        ShowOnMonitor = FindMonitor(MonitorSearchString);
    if (ShowOnMonitor >= 1 && ShowOnMonitor <= screens.size()) {
        setGeometry(screens[ShowOnMonitor - 1]->geometry());
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        // Changing a window flag hides a visible window, so it has to be shown again.
        show();
    } else {
        ShowOnMonitor = 0;
    }
    if (StepOverSignaturePad) {
        // While the pad captures, the Next button ends the capture instead of going on. The edit
        // is disabled so that the mouse cannot draw in it; it only displays the pad's picture.
        StartCapture(NextBtn, QStringLiteral("Končaj podpis"));
        SignatureEdit->DoNotAutoRepaint = true;
        SignatureEdit->setEnabled(false);
    }
}

void TPDFPreviewSignForm::StartCapture(QPushButton *Button, const QString &StopCaption)
{
    if (!NetClient)
        return;
    try {
        NetClient->StartCaptureOnStepOverSignaturePad();
    } catch (const Exception &e) {
        ShowErrorBox(e.Message());
        return;
    }
    // The caption and the mode change only after the pad has started, so a failed start leaves the
    // button as it was.
    Button->setText(StopCaption);
    CaptureMode = true;
}

void TPDFPreviewSignForm::StopCapture(QPushButton *Button, const QString &StartCaption)
{
    if (!NetClient)
        return;
    Button->setText(StartCaption);
    // Cleared before the pad is asked for its result. Even if that call fails, the form has left
    // capture mode and the next press of Next goes on to the signature check.
    CaptureMode = false;
    try {
        SignatureFileName = NetClient->StopCaptureOnStepOverSignaturePad(SignatureEdit->width(), SignatureEdit->height());
    } catch (const Exception &e) {
        ShowErrorBox(e.Message());
        return;
    }
    if (!SignatureFileName.isEmpty() && QFile::exists(SignatureFileName)) {
        auto picture = std::make_unique<QImage>();
        if (picture->load(SignatureFileName, "PNG")) {
            // padPicture owns the image and the edit only holds a pointer to it, so the pointer is
            // renewed right after the old image is released. Setting Signed lets the picture pass
            // the check in NextBtnClick as a drawn signature would.
            padPicture = std::move(picture);
            SignatureEdit->SignatureImage = padPicture.get();
            SignatureEdit->Signed = true;
            SignatureEdit->update();
        }
    }
}

void TPDFPreviewSignForm::CaptureBtnClick()
{
    if (CaptureMode)
        StopCapture(CaptureBtn, QStringLiteral("Začni podpis"));
    else
        StartCapture(CaptureBtn, QStringLiteral("Končaj"));
}

void TPDFPreviewSignForm::ClearBtnClick()
{
    // The edit lets go of the image before padPicture frees it.
    SignatureEdit->SignatureImage = nullptr;
    padPicture.reset();
    SignatureEdit->Clear();
    if (StepOverSignaturePad) {
        if (CaptureMode)
            StopCapture(NextBtn, QStringLiteral("Zaključi"));
        StartCapture(NextBtn, QStringLiteral("Končaj podpis"));
    }
}

void TPDFPreviewSignForm::FooterPanelResize()
{
    if (!FooterPanel || !SignatureEdit)
        return;
    const int footerWidth = FooterPanel->width();
    BottomLine->setGeometry(0, 0, footerWidth, 2);
    if (ManualSign) {
        // The box keeps its height and takes the placeholder's shape, so that the signature is not
        // distorted when it fills that place: at a height of 113 and a ratio of 3.0 it becomes 339
        // wide.
        if (ImageRatio > 0)
            SignatureEdit->resize(int(SignatureEdit->height() * ImageRatio), SignatureEdit->height());
        SignatureEdit->move((footerWidth - SignatureEdit->width()) / 2, SignatureEdit->y());
        // In a footer 1000 wide, a box 339 wide is centred at x = 330, and the buttons stand at
        // 330 + 339 + 28 = 697. From the box's top at 24 they follow every 34 pixels: 24, 58, 92
        // and 126.
        const int left = SignatureEdit->x() + SignatureEdit->width() + NextBtn->height();
        int top = SignatureEdit->y();
        for (QPushButton *b : {NextBtn, ClearBtn, CancelBtn, CaptureBtn}) {
            b->move(left, top);
            top += b->height() + 6;
        }
        Image->move(SignatureEdit->x() - Image->width(), SignatureEdit->y());
    } else {
        // Next stands at the right edge with Cancel to its left. With buttons of 120 by 28 in a
        // footer 1000 wide, Next is at 1000 - 120 - 14 = 866 and Cancel at 866 - 120 - 7 = 739.
        NextBtn->move(footerWidth - NextBtn->width() - NextBtn->height() / 2, NextBtn->height() / 2);
        CancelBtn->move(NextBtn->x() - CancelBtn->width() - NextBtn->height() / 4, NextBtn->y());
    }
}

bool TPDFPreviewSignForm::PutSignatureIntoPdf(const QString &SignatureFile)
{
    using namespace PoDoFo;
    QImage picture;
    if (!picture.load(SignatureFile, "PNG") || picture.isNull()) {
        ShowErrorBox(QStringLiteral("Signature image cuold not be loaded from base64 string."));
        return false;
    }
    try {
        QByteArray bytes;
        PdfMemDocument document;
        LoadPdf(document, FileName, bytes);
        const QByteArray rgb = RgbBytes(picture);
        const std::vector<PdfObject *> pictures = PdfPictures(document);
        if (SignatureImageID > 0 && SignatureImageID <= int(pictures.size())) {
            // The placeholder's image becomes the signature: the page keeps its place and size.
            PdfObject *placeholder = pictures[SignatureImageID - 1];
            PdfDictionary &d = placeholder->GetDictionary();
            // These entries describe how the old picture was masked, decoded and compressed, and
            // would be applied to the new samples if they stayed. Filter returns with the Set call
            // below, which records the compression it uses.
            for (const char *key : {"SMask", "Mask", "Decode", "DecodeParms", "ImageMask", "Filter", "Intent"})
                d.RemoveKey(PdfName(key));
            d.AddKey(PdfName("Width"), PdfObject(pdf_int64(picture.width())));
            d.AddKey(PdfName("Height"), PdfObject(pdf_int64(picture.height())));
            // Eight bits in each of three colours match the three bytes per pixel that RgbBytes
            // delivers; the width and height must match them too, or readers would cut the rows in
            // the wrong places.
            d.AddKey(PdfName("BitsPerComponent"), PdfObject(pdf_int64(8)));
            d.AddKey(PdfName("ColorSpace"), PdfName("DeviceRGB"));
            TVecFilters filters;
            filters.push_back(ePdfFilter_FlateDecode);
            // The object is replaced in place and its references stay as they are, so each spot in
            // the document that draws this picture now shows the signature.
            placeholder->GetStream()->Set(rgb.constData(), pdf_long(rgb.size()), filters);
        } else {
            // At its own size with its bottom edge on the last page's bottom edge, at the left margin.
            PdfPage *page = document.GetPage(document.GetPageCount() - 1);
            PdfImage image(&document);
            image.SetImageColorSpace(ePdfColorSpace_DeviceRGB);
            PdfMemoryInputStream stream(rgb.constData(), pdf_long(rgb.size()));
            image.SetImageData(unsigned(picture.width()), unsigned(picture.height()), 8, &stream);
            PdfPainter painter;
            painter.SetPage(page);
            // PDF coordinates start at the bottom left. One pixel becomes one unit of 1/72 inch,
            // so a signature 353 pixels wide covers 353 of the 595 units of an A4 page.
            painter.DrawImage(0, 0, &image);
            painter.FinishPage();
        }
        // Written beside the document and moved over it only when whole.
        const QString written = FileName + QStringLiteral(".new");
        // Set up before the write, so that a partly written file is also removed when Write
        // throws. After a successful move nothing is left under this name.
        const auto dropWritten = ScopeGuard([&] { QFile::remove(written); });
        document.Write(QFile::encodeName(written).constData());
        try {
            // The document is replaced in one step: never missing, and kept when the move fails.
            MoveFileOver(written, FileName);
        } catch (const EFileWrite &e) {
            ShowErrorBox(FileFailureText(e));
            return false;
        }
    } catch (const PdfError &e) {
        ShowErrorBox(QStringLiteral("Quick PDF: FileName could not be loaded.") + QLatin1Char(' ') +
                     QString::fromLatin1(PdfError::ErrorMessage(e.GetError())));
        return false;
    }
    return true;
}

void TPDFPreviewSignForm::NextBtnClick()
{
    TksDM *dm = ksDM;
    // The returns below leave the form open with a result of 0; only accept at the end reports
    // success.
    setResult(0);
    if (CaptureMode) {
        // The user sees the pad's picture and presses again to finish.
        StopCapture(NextBtn, QStringLiteral("Zaključi"));
        return;
    }
    if (ManualSign) {
        if (!SignatureEdit->Signed) {
            ShowErrorBox(dm ? dm->DoLocalize(1622, QStringLiteral("Podpišite se v okno za podpis.")) : QString());
            return;
        }
        // A pad capture has already left its picture in a file. Otherwise the drawing is saved
        // now, to a temporary file or, without the data module, beside the document.
        if (SignatureFileName.isEmpty() || !QFile::exists(SignatureFileName)) {
            SignatureFileName = dm ? dm->CreateTempFile(QStringLiteral(".png")) : FileName + QStringLiteral(".png");
            SignatureEdit->SaveSignatureToFile(SignatureFileName);
        }
        const bool placed = PutSignatureIntoPdf(SignatureFileName);
        // The picture file goes whether or not it was placed. The cleared name makes another press
        // save the signature anew instead of looking for the deleted file.
        QFile::remove(SignatureFileName);
        SignatureFileName.clear();
        if (!placed)
            return;
    }
    if (DigitalSign && dm) {
        // "MY" refers to the certificate already selected in the data module; any other value is
        // taken as the thumbprint itself. If the result is empty the user is asked, and choosing
        // none ends the click with the form still open.
        QString thumbprint = DigitalSignCert == QLatin1String("MY") ? dm->SelectedCertificateThumbprint : DigitalSignCert;
        if (thumbprint.isEmpty()) {
            thumbprint = dm->SelectUserCert(QString(), ShowOnMonitor, DigitalSignaturesFromCardOnly ? &OldCerts : nullptr);
            if (thumbprint.isEmpty())
                return;
        }
        // The certificate signs only after the user agreed, the document and the certificate named.
        QStringList certificates;
        dm->GetUserCerts(certificates);
        QString displayName;
        // Each line is read as thumbprint=name, and the thumbprints are compared without blanks or
        // case. "AB 12=CN=Office" matches "ab12", and everything after the first equals sign,
        // "CN=Office", is the name to show.
        for (const QString &line : std::as_const(certificates))
            if (line.section(QLatin1Char('='), 0, 0).remove(QLatin1Char(' ')).compare(QString(thumbprint).remove(QLatin1Char(' ')),
                                                                                      Qt::CaseInsensitive) == 0) {
                displayName = line.section(QLatin1Char('='), 1);
                break;
            }
        // No name means that no listed certificate has this thumbprint, so signing stops before
        // the question is asked.
        if (displayName.isEmpty()) {
            ShowErrorBox(dm->DoLocalize(1154, QStringLiteral("Digitalnega potrdila (%s1%) ni bilo moč najti."), {thumbprint}));
            return;
        }
        // The question names the document by the window's title, or by the bare file name when the
        // title is empty.
        const QString document = windowTitle().isEmpty() ? QFileInfo(FileName).fileName() : windowTitle();
        if (ConfirmDelete(dm->DoLocalize(kConfirmSignDocumentTextId,
                                         QStringLiteral("Podpišem dokument \"%s1%\" z digitalnim potrdilom %s2%?"),
                                         {document, displayName})) != IDYES)
            return;
        // Signed beside the document and moved over it only when the signature is whole.
        const QString signedFile = FileName + QStringLiteral(".signed.pdf");
        // The outcome is "OK" or a text to show. A failed move below replaces "OK" with its own
        // text, so both kinds of failure reach the same clean-up and message.
        QString outcome = NetClientSignPdfOutcome(FileName, signedFile, thumbprint, false, DigitalSignaturePosition,
                                                  DigitalSignatureColor);
        if (outcome == QLatin1String("OK")) {
            // The unsigned document stays until the signed one has taken its place in one step.
            try {
                MoveFileOver(signedFile, FileName);
            } catch (const EFileWrite &e) {
                outcome = dm->DoLocalize(kSignedFileNotWrittenTextId, QStringLiteral("Podpisanega dokumenta ni bilo moč zapisati.")) +
                          QLatin1Char(' ') + FileFailureText(e);
            }
        }
        if (outcome != QLatin1String("OK")) {
            // Whatever was written under the signed name is dropped, and the document under
            // FileName stays as it was before the certificate step.
            QFile::remove(signedFile);
            ShowErrorBox(dm->DoLocalize(1156, QStringLiteral("Napaka pri podpisovanju PDF datoteke: ")) + outcome);
            return;
        }
    }
    // Reached only when each requested step has succeeded; accept ends in done, which releases the
    // viewer.
    accept();
}

void TPDFPreviewSignForm::FormClose()
{
    TPDFPreviewFrm::FormClose();
    // Done on cancelling as well as on accepting, since both close the form through done.
    QCursor::setPos(MousePos);
}
