#pragma once

#include "Client/documents/IkPDFViewer.h"

#include <QBuffer>
#include <QByteArray>
#include <QDialog>
#include <QString>

class QLabel;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QStackedWidget;
class TNetClient;

// The preview of a PDF document or a picture that the server sends: the pages in a scrolling view, a
// print button when printing is allowed. Shown modally through the dialog service.
class TPDFPreviewFrm : public QDialog, public IkPDFViewer
{
    Q_OBJECT

public:
    explicit TPDFPreviewFrm(QWidget *parent = nullptr);
    ~TPDFPreviewFrm() override;

    // Picture data as (packed) Base64.
    void ShowImage(const QString &Data);
    // PDF data as (packed) Base64; raises when it is no PDF document.
    void LoadData(const QString &Data, bool PrintEnabled);
    // Prints the loaded document on the printer chosen for the report (-1: none); nothing when the
    // printer dialog is cancelled.
    void PrintData(int ksReportId, bool DoNotShowPrinterDialog);

    int PageCount() const;
    int CurrentPage() const;
    int ZoomPercent() const { return zoom; }
    bool PrintEnabled() const { return printEnabled; }
    const QByteArray &Pdf() const { return pdf; }

    void FirstPDFPage() override;
    void LastPDFPage() override;
    void NextPDFPage() override;
    void PrevPDFPage() override;
    void Zoom(int Delta) override;

    QPushButton *PrintBtn = nullptr;
    QPushButton *CloseBtn = nullptr;

protected:
    QWidget *ButtonRow() const { return buttons; }
    QPdfDocument *Document = nullptr;
    QPdfView *View = nullptr;

private:
    void GoToPage(int page);
    QByteArray pdf;
    QBuffer pdfDevice;
    bool printEnabled = false;
    int zoom = 100;
    QStackedWidget *pages = nullptr;
    QLabel *Image = nullptr;
    QWidget *buttons = nullptr;
};

// The preview in which the user signs: with a certificate (DigitalSign) on OK; the settings the server
// gives. OK writes the signed document into FileName and closes with modal result 1.
class TPDFPreviewSignForm : public TPDFPreviewFrm
{
    Q_OBJECT

public:
    explicit TPDFPreviewSignForm(QWidget *parent = nullptr);

    QString FileName;
    TNetClient *NetClient = nullptr;
    int ShowOnMonitor = 0;
    QString MonitorSearchString;
    bool ManualSign = true;
    int ManualSignImageIndex = 0;
    int ManualSignatureMinPoints = 20;
    int ManualSignatureColor = 0;
    int ManualSignatureWidth = 3;
    int ManualSignatureBorderColor = 0x808080;
    int ManualSignatureBorderWidth = 1;
    int ManualSignatureBorderStyle = 2;
    bool StepOverSignaturePad = false;
    bool DigitalSign = false;
    QString DigitalSignCert;
    int DigitalSignaturePosition = 0;
    int DigitalSignatureColor = 0;
    bool DigitalSignaturesFromCardOnly = false;

    QPushButton *NextBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QPushButton *ClearBtn = nullptr;

    // OK: signs FileName in place when DigitalSign is set, then closes with 1; a failed signature keeps
    // the form open after an error box.
    void NextBtnClick();
};
