#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class QTimer;
class QToolButton;
class TkPDFViewer;
class TkSignatureEdit;
class TNetClient;

// The preview of a PDF document or a picture that the server sends: a PDF viewer filling the form. Shown
// modally through the dialog service.
class TPDFPreviewFrm : public QDialog
{
    Q_OBJECT

public:
    explicit TPDFPreviewFrm(QWidget *parent = nullptr);
    ~TPDFPreviewFrm() override;

    TkPDFViewer *pdfViewer = nullptr;
    // The viewer's print button.
    QToolButton *PrintBtn = nullptr;

    // Picture data as (packed) Base64.
    void ShowImage(const QString &Data);
    // PDF data as (packed) Base64; data that is no PDF shows the viewer's status text.
    void LoadData(const QString &Data, bool PrintEnabled);
    // Prints the shown document on the printer chosen for the report (-1: none).
    void PrintData(int ksReportId, bool DoNotShowPrinterDialog);
    int PageCount() const;

    virtual void FormShow() {}
    // Frees the viewer.
    virtual void FormClose();

    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool shown = false;
};

// The preview in which the user signs: a signature drawn with the mouse, a pen or a signature pad goes into
// the PDF (replacing a placeholder picture, else at the last page's bottom left), then optionally a
// certificate's signature. The opener sets the fields from the message's parameters; OK leaves the signed
// PDF in FileName.
class TPDFPreviewSignForm : public TPDFPreviewFrm
{
    Q_OBJECT

public:
    explicit TPDFPreviewSignForm(QWidget *parent = nullptr);
    ~TPDFPreviewSignForm() override;

    QString FileName;
    TNetClient *NetClient = nullptr;
    int ShowOnMonitor = 0;
    QString MonitorSearchString;
    bool ManualSign = true;
    int ManualSignImageIndex = 0;
    int ManualSignatureMinPoints = 20;
    int ManualSignatureColor = 0;        // 0x00BBGGRR
    int ManualSignatureWidth = 3;
    int ManualSignatureBorderColor = 0x808080;
    int ManualSignatureBorderWidth = 1;
    int ManualSignatureBorderStyle = 2;  // the pen styles from "Solid" (0) to "Alternate" (8)
    bool StepOverSignaturePad = false;
    bool DigitalSign = false;
    QString DigitalSignCert;
    int DigitalSignaturePosition = 0;
    int DigitalSignatureColor = 0;
    bool DigitalSignaturesFromCardOnly = false;

    QSplitter *Splitter = nullptr;
    QWidget *FooterPanel = nullptr;
    QFrame *BottomLine = nullptr;
    TkSignatureEdit *SignatureEdit = nullptr;
    QLabel *Image = nullptr;
    QPushButton *NextBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QPushButton *ClearBtn = nullptr;
    QPushButton *CaptureBtn = nullptr;
    QTimer *WindowsPinTimer = nullptr;

    // The placeholder picture (its number among the PDF's pictures, 0 for none) and its width / height.
    int SignatureImageID = 0;
    double ImageRatio = 0;
    QStringList OldCerts;
    QString SignatureFileName;
    bool CaptureMode = false;
    QPoint MousePos;

    void FormShow() override;
    void FormClose() override;
    void NextBtnClick();
    void ClearBtnClick();
    void CaptureBtnClick();
    void FooterPanelResize();

    // The number (1-based) of the monitor whose name, model or serial number holds one of the ";"-separated
    // texts; the last monitor when none does.
    static int FindMonitor(const QString &SearchString);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void StartCapture(QPushButton *Button, const QString &StopCaption);
    void StopCapture(QPushButton *Button, const QString &StartCaption);
    bool PutSignatureIntoPdf(const QString &SignatureFile);
    std::unique_ptr<QImage> padPicture;
};

// The pictures of a PDF document, in page order, each once: their pixel sizes.
QList<QSize> PdfPictureSizes(const QByteArray &Pdf);
