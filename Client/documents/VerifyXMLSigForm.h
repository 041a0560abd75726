#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QGroupBox;
class QPlainTextEdit;
class QTabWidget;
class QAction;
class QMenu;
class QWebEngineView;
class TXMLDocument;
class TVerifyXMLSigForm;

// Valid: 1 valid, 2 invalid, anything else not verified; ErrorMessage says why when not valid.
using TkOnVerify = std::function<void(TVerifyXMLSigForm *kForm, TXMLDocument &xmlDoc, int &Valid,
                                      QString &ErrorMessage, const QString &FileName)>;

// The window in which the user opens a signed XML document and sees whether its signature holds, who
// signed it and, for XAdES signatures, the signing time and the signer certificate's issuer and serial.
// The decision is OnVerify's (the data module's verification service); the window only shows it.
class TVerifyXMLSigForm : public QWidget
{
public:
    explicit TVerifyXMLSigForm(QWidget *parent = nullptr);
    ~TVerifyXMLSigForm() override;

    TkOnVerify OnVerify;
    QString FClientCert;            // the signer's certificate, Base64 of its DER bytes; "" without one
    bool OpenDialogExecuted = false;
    // Where the window's temporary files go (the session's unique names); unset: the system's temporary folder.
    std::function<QString(const QString &Extension)> CreateTempFile;

    // The open dialog, then the file's load and check.
    void OpenCommand();
    // The text (8-bit, the system code page) written to a temporary file, loaded and checked.
    void OpenXML(const QByteArray &aXML);
    bool LoadXML(const QString &FileName);
    // The transformation of the XSL page over the document into the document view.
    bool LoadXSL(const QString &S);
    void Verify(const QString &ErrorMsg);

    const QString &FileName() const { return FFileName; }
    QPlainTextEdit *XslMemo() const { return xslMemo; }
    void SetSigner(const QString &commonName, const QString &issuer);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Localize();
    void SignerClicked();
    QString TempFile(const QString &extension);

    QString FFileName;
    QString FErrMsg;
    std::unique_ptr<TXMLDocument> FXMLDoc;
    QLabel *statusCaption, *statusValue, *signerCaption, *signerValue, *issuerCaption, *issuerValue;
    QLabel *errorCaption, *errorValue;
    QGroupBox *xadesBlock;
    QLabel *timeCaption, *timeValue, *certIssuerCaption, *certIssuerValue, *serialCaption, *serialValue;
    QLabel *toolStatusText, *toolStatusIcon;
    QLabel *documentHeader, *xmlHeader, *xslHeader;
    QTabWidget *pages;
    QWidget *documentPage;
    QWebEngineView *documentView = nullptr; // made when a transformation is first shown
    QPlainTextEdit *xmlView, *xslMemo;
    QMenu *fileMenu;
    QAction *openAction, *exitAction, *closeAction;
};
