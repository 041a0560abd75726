/*
 * Builds the signature window, loads an XML file into it and shows the outcome of the check.
 * OpenCommand and OpenXML both set FFileName, call LoadXML and pass its error, or an empty text,
 * to Verify. Verify fills the signer from the document, lets OnVerify decide, and then sets
 * status, reason and the XAdES block. For a valid signature it also runs LoadXSL, which turns the
 * document into HTML with the stylesheet held in the XSL memo. FXMLDoc and FFileName must describe
 * the same file when Verify runs, as the handler receives both.
 */
#include "Client/documents/VerifyXMLSigForm.h"
#include "Client/documents/kPKI.h"
#include "Client/documents/kPKIXmlNames.h"

#include "Client/session/TksDM.h"
#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLDocData.h"
#include "Platform/xml/XMLDocument.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStyle>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

namespace {

// Without a data module the given text is used as it is, so the window also works outside a
// session.
QString Loc(int id, const QString &text) { return ksDM ? ksDM->DoLocalize(id, text) : text; }

QLabel *NamedLabel(const char *name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Elements of that local name and namespace anywhere below n, in document order.
void CollectElements(xmlNode *n, const char *name, const char *href, QList<xmlNode *> &out)
{
    // Siblings are walked in the loop and children by recursion, so the depth of the calls follows
    // the nesting of the document and not its length. A null n ends at once.
    for (; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && qstrcmp(reinterpret_cast<const char *>(n->name), name) == 0 && n->ns
            && qstrcmp(reinterpret_cast<const char *>(n->ns->href), href) == 0)
            out << n;
        CollectElements(n->children, name, href, out);
    }
}

// The type is tested before ns is read. That order matters for the parent of a root element, which
// is the document node and has no ns field of its own.
bool IsElement(const xmlNode *n, const char *name, const char *href)
{
    return n && n->type == XML_ELEMENT_NODE && qstrcmp(reinterpret_cast<const char *>(n->name), name) == 0 && n->ns
           && qstrcmp(reinterpret_cast<const char *>(n->ns->href), href) == 0;
}

// Gathers signing times, and issuer names and serial numbers whose parent is a XAdES IssuerSerial.
// The same two names also occur in a signature's KeyInfo under a parent of the DSig namespace; the
// parent test leaves those out.
void CollectXades(xmlNode *n, QList<xmlNode *> &out)
{
    for (; n; n = n->next) {
        if (IsElement(n, "SigningTime", PkiXml::XAdES)
            || ((IsElement(n, "X509IssuerName", PkiXml::DSig) || IsElement(n, "X509SerialNumber", PkiXml::DSig))
                && IsElement(n->parent, "IssuerSerial", PkiXml::XAdES)))
            out << n;
        CollectXades(n->children, out);
    }
}

// Joins the text of the node and all its descendants. libxml2 allocates the result, so it has to
// be released here after the copy.
QString ElementText(xmlNode *n)
{
    xmlChar *t = xmlNodeGetContent(n);
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(t));
    xmlFree(t);
    return s;
}

// QSaveFile puts the target in place only on commit. After a failed open or a short write there is
// no commit, and a file already there stays as it was.
bool WriteWhole(const QString &file, const QByteArray &bytes)
{
    QSaveFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

} // namespace

TVerifyXMLSigForm::TVerifyXMLSigForm(QWidget *parent) : QWidget(parent, Qt::Window), FXMLDoc(std::make_unique<TXMLDocument>())
{
    setObjectName(QStringLiteral("VerifyXMLSigForm"));
    // Closing destroys the object, so the window must be created with new and its pointer not used
    // after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(820, 640);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *menuBar = new QMenuBar(this);
    fileMenu = menuBar->addMenu(QString());
    openAction = fileMenu->addAction(QString(), this, [this] { OpenCommand(); });
    exitAction = fileMenu->addAction(QString(), this, [this] { close(); });
    outer->setMenuBar(menuBar);

    auto *tools = new QToolBar(this);
    // The menu and the tool bar share this action, so its text and icon are set once for both.
    tools->addAction(openAction);
    closeAction = tools->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QString(), this, [this] { close(); });
    openAction->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    toolStatusIcon = NamedLabel("StatusIcon", tools);
    toolStatusText = NamedLabel("StatusText", tools);
    tools->addSeparator();
    tools->addWidget(toolStatusIcon);
    tools->addWidget(toolStatusText);
    outer->addWidget(tools);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("Header"));
    auto *grid = new QGridLayout(header);
    statusCaption = NamedLabel("StatusCaption", header);
    statusValue = NamedLabel("StatusValue", header);
    signerCaption = NamedLabel("SignerCaption", header);
    signerValue = NamedLabel("SignerValue", header);
    signerValue->setCursor(Qt::PointingHandCursor);
    // The text is taken as markup at all times, which lets the name be a link; SetSigner therefore
    // has to escape what it inserts.
    signerValue->setTextFormat(Qt::RichText);
    connect(signerValue, &QLabel::linkActivated, this, [this] { SignerClicked(); });
    issuerCaption = NamedLabel("IssuerCaption", header);
    issuerValue = NamedLabel("IssuerValue", header);
    errorCaption = NamedLabel("ErrorCaption", header);
    errorValue = NamedLabel("ErrorValue", header);
    errorValue->setWordWrap(true);
    errorValue->setMinimumWidth(490);
    QFont bold = statusValue->font();
    bold.setBold(true);
    statusValue->setFont(bold);
    // Each pair takes one row and moves the counter on. The four pairs use rows 0 to 3, so the
    // XAdES block below lands in row 4, across both columns.
    int row = 0;
    for (auto [caption, value] : {std::pair{statusCaption, statusValue}, {signerCaption, signerValue},
                                  {issuerCaption, issuerValue}, {errorCaption, errorValue}}) {
        grid->addWidget(caption, row, 0, Qt::AlignTop);
        grid->addWidget(value, row++, 1);
    }
    xadesBlock = new QGroupBox(header);
    xadesBlock->setObjectName(QStringLiteral("XAdES"));
    auto *xgrid = new QGridLayout(xadesBlock);
    xgrid->setVerticalSpacing(2);
    timeCaption = NamedLabel("SigningTimeCaption", xadesBlock);
    timeValue = NamedLabel("SigningTime", xadesBlock);
    certIssuerCaption = NamedLabel("CertIssuerCaption", xadesBlock);
    certIssuerValue = NamedLabel("CertIssuer", xadesBlock);
    serialCaption = NamedLabel("SerialCaption", xadesBlock);
    serialValue = NamedLabel("SerialNumber", xadesBlock);
    int xrow = 0;
    for (auto [caption, value] : {std::pair{timeCaption, timeValue}, {certIssuerCaption, certIssuerValue},
                                  {serialCaption, serialValue}}) {
        xgrid->addWidget(caption, xrow, 0);
        xgrid->addWidget(value, xrow++, 1);
    }
    grid->addWidget(xadesBlock, row, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    header->setMaximumHeight(249);
    outer->addWidget(header);

    pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("Pages"));
    // Starts with a heading only; LoadXSL adds the web view to this page's layout when the first
    // transformation succeeds.
    documentPage = new QWidget(pages);
    auto *dl = new QVBoxLayout(documentPage);
    documentHeader = NamedLabel("DocumentHeader", documentPage);
    dl->addWidget(documentHeader);
    auto *xmlPage = new QWidget(pages);
    auto *xl = new QVBoxLayout(xmlPage);
    xmlHeader = NamedLabel("XmlHeader", xmlPage);
    xmlView = new QPlainTextEdit(xmlPage);
    xmlView->setObjectName(QStringLiteral("XmlView"));
    xmlView->setReadOnly(true);
    xl->addWidget(xmlHeader);
    xl->addWidget(xmlView);
    auto *xslPage = new QWidget(pages);
    auto *sl = new QVBoxLayout(xslPage);
    xslHeader = new QLabel(QStringLiteral("Transformacija za reprezentacijo podpisanih podatkov"), xslPage);
    xslMemo = new QPlainTextEdit(xslPage);
    xslMemo->setObjectName(QStringLiteral("XslMemo"));
    sl->addWidget(xslHeader);
    sl->addWidget(xslMemo);
    pages->addTab(documentPage, QString());
    pages->addTab(xmlPage, QString());
    pages->addTab(xslPage, QStringLiteral("XSL"));
    // Tabs are addressed by the order in which they were added: 0 document, 1 XML, 2 XSL.
    // Localize, LoadXML and LoadXSL use the same numbers, so a new tab in front would shift them.
    // The hidden XSL page still serves as the store of the stylesheet text.
    pages->setTabVisible(2, false);
    pages->setTabVisible(0, false);
    outer->addWidget(pages, 1);

    // Localize and Verify write to the labels, tabs and actions, and a valid result reads the XSL
    // memo, so both calls come after all of these exist.
    Localize();
    Verify(QString()); // an empty window: nothing checked yet
    errorValue->clear();
}

// Defined here because the header only declares TXMLDocument, and the unique_ptr needs the full
// type to delete it.
TVerifyXMLSigForm::~TVerifyXMLSigForm() = default;

// Sets the fixed captions only. The status words and the unknown signer text are looked up in
// Verify, so they change with the next check.
void TVerifyXMLSigForm::Localize()
{
    setWindowTitle(Loc(1582, QStringLiteral("Preverjanje XML datoteke")));
    fileMenu->setTitle(Loc(1583, QStringLiteral("Datoteka")));
    openAction->setText(Loc(1584, QStringLiteral("Odpri datoteko ...")));
    exitAction->setText(Loc(1585, QStringLiteral("Izhod")));
    closeAction->setText(Loc(1585, QStringLiteral("Izhod")));
    statusCaption->setText(Loc(1589, QStringLiteral("Status digitalnega podpisa:")));
    signerCaption->setText(Loc(1590, QStringLiteral("Podpisnik:")));
    issuerCaption->setText(Loc(1591, QStringLiteral("Overitlej digitalnega podpisa:")));
    errorCaption->setText(Loc(1592, QStringLiteral("Vzrok:")));
    xadesBlock->setTitle(Loc(1593, QStringLiteral("Podpisni atributi")));
    timeCaption->setText(Loc(1594, QStringLiteral("Podpisnikov čas:")));
    certIssuerCaption->setText(Loc(1595, QStringLiteral("Overitelj podpisnikovega potrdila:")));
    serialCaption->setText(Loc(1596, QStringLiteral("Serijska številka podpisnikovega potrdila:")));
    documentHeader->setText(Loc(1597, QStringLiteral("Podpisani podatki")));
    xmlHeader->setText(Loc(1601, QStringLiteral("Izvorni podatki")));
    pages->setTabText(0, Loc(1602, QStringLiteral("Dokument")));
    pages->setTabText(1, Loc(1603, QStringLiteral("XML dokument")));
}

void TVerifyXMLSigForm::showEvent(QShowEvent *event)
{
    // Texts are fetched again on each show, so a language chosen since the constructor ran takes
    // effect.
    Localize();
    QWidget::showEvent(event);
    raise();
    activateWindow();
}

// Gives the name of a file for the given extension, written without a dot, from the session's
// function when one is set.
QString TVerifyXMLSigForm::TempFile(const QString &extension)
{
    if (CreateTempFile)
        return CreateTempFile(extension);
    // Each window its own name: a shared one would be overwritten by the next window.
    QTemporaryFile f(QDir::tempPath() + QStringLiteral("/dv_XXXXXX.") + extension);
    // The object goes out of scope on return and would otherwise take the file with it. The file
    // has to be opened before fileName is asked, since the X placeholders are replaced only then.
    f.setAutoRemove(false);
    f.open();
    return f.fileName();
}

void TVerifyXMLSigForm::OpenCommand()
{
    // Reset first because the command can run many times in one window. After a cancel it stays
    // false, which is how Show_VerifyXMLSigForm knows to drop a window that was never shown; the
    // earlier document and result remain.
    OpenDialogExecuted = false;
    TFileDialogRequest request;
    request.Owner = this;
    request.Title = Loc(1598, QStringLiteral("Odpri datoteko"));
    request.Filter = Loc(1599, QStringLiteral("Datoteke XML")) + QStringLiteral("|*.XML");
    QStringList files;
    if (!Dialogs().OpenFile(request, files) || files.isEmpty())
        return;
    FFileName = files.front();
    OpenDialogExecuted = true;
    // Painting is held back until the check is done, so the new text does not appear beside the
    // old verdict.
    setUpdatesEnabled(false);
    const bool loaded = LoadXML(FFileName);
    Verify(loaded ? QString() : FErrMsg);
    setUpdatesEnabled(true);
}

void TVerifyXMLSigForm::OpenXML(const QByteArray &aXML)
{
    // The text goes through a file because the handler gets a file name and reads the signed bytes
    // from disk itself.
    const QString file = TempFile(QStringLiteral("xml"));
    WriteWhole(file, aXML);
    FFileName = file;
    const bool loaded = LoadXML(FFileName);
    Verify(loaded ? QString() : FErrMsg);
}

// Loads the file into FXMLDoc and shows its text, without judging the signature. On failure it
// returns false and leaves the reason in FErrMsg, which is not cleared by a later success, so read
// it only after false.
bool TVerifyXMLSigForm::LoadXML(const QString &FileName)
{
    // The certificate belongs to the previous file; left in place, the signer link could open it
    // for the new one.
    FClientCert.clear();
    errorValue->setText(QString(80, QLatin1Char(' ')));
    pages->setTabVisible(0, false);
    bool ok = false;
    QByteArray bytes;
    try {
        // A stub replaces the previous document before the file is touched. If the file cannot be
        // opened, Verify then looks at the stub and not at the last document.
        FXMLDoc->LoadFromXML(QStringLiteral("<xml></xml>"));
        QFile f(FileName);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(f.errorString());
        bytes = f.readAll();
        FXMLDoc->LoadFromBytes(bytes);
        ok = true;
    } catch (const Exception &e) {
        FErrMsg = QStringLiteral("Napaka pri nalaganju XML datoteke.\r\nDatoteka \"") + FileName
                  + QStringLiteral("\" ni veljavna (") + e.Message().trimmed() + QLatin1Char(')');
    }
    // Shows the root element as the parser holds it, so a declaration or comment outside the root
    // is not in the view.
    xmlView->setPlainText(ok ? QString::fromUtf8(FXMLDoc->DocumentElement().XMLBytes()) : QString());
    return ok;
}

// The common name comes from a certificate and goes into a rich text label, so it is escaped. The
// issuer label gets its text as it is.
void TVerifyXMLSigForm::SetSigner(const QString &commonName, const QString &issuer)
{
    signerValue->setText(QStringLiteral("<a href=\"cert\">%1</a>").arg(commonName.toHtmlEscaped()));
    issuerValue->setText(issuer);
}

// Shows a load error when ErrorMsg is set, and runs the check only when it is empty and a file
// name is known. In both other cases the verdict stays 0.
void TVerifyXMLSigForm::Verify(const QString &ErrorMsg)
{
    const QString unknown = Loc(1600, QStringLiteral("Neznan"));
    // Clears the signer of the last file, so a document without a readable certificate does not
    // keep an old name.
    signerValue->setText(unknown);
    issuerValue->setText(unknown);
    int valid = 0;
    QString message = ErrorMsg;
    xmlNode *root = FXMLDoc->Active() ? xmlDocGetRootElement(FXMLDoc->Data()->Doc()) : nullptr;
    if (ErrorMsg.isEmpty() && !FFileName.isEmpty()) {
        QList<xmlNode *> certs;
        CollectElements(root, "X509Certificate", PkiXml::DSig, certs);
        // With several certificates it is not clear from the document which one signed, so the
        // name waits for the handler. With exactly one it is shown at once, and the handler may
        // still replace it through SetSigner.
        if (certs.size() == 1) {
            try {
                TkPKI pki;
                const TCertInfo info = pki.GetCertificateInfo(ElementText(certs.front()).toLatin1());
                SetSigner(info.CommonName, info.Issuer);
            } catch (const Exception &) {
                // A certificate text that does not decode leaves the signer unknown; the check says why.
            }
        }
        // The handler changes valid and message by reference. Without a handler the verdict stays
        // 0 and the window reads not verified.
        if (OnVerify)
            OnVerify(this, *FXMLDoc, valid, message, FFileName);
    }
    QPalette red = errorValue->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    QPalette green = statusValue->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    // Only 1 counts as valid. A 2 shows the text for invalid, and 0 or any other value the one for
    // not verified.
    if (valid == 1) {
        toolStatusText->setText(Loc(1587, QStringLiteral("Veljaven")));
        toolStatusIcon->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16, 16));
        statusValue->setText(Loc(1587, QStringLiteral("Veljaven")).toUpper());
        statusValue->setPalette(green);
        // The certificate's own check, when it failed, stands beside the intact signature.
        errorCaption->setVisible(!message.isEmpty());
        errorValue->setVisible(!message.isEmpty());
        errorValue->setText(message);
        errorValue->setPalette(red);
        // Reached for a valid signature only, so other documents are not transformed.
        LoadXSL(QString());
    } else {
        const bool invalid = valid == 2;
        const QString text = invalid ? Loc(1588, QStringLiteral("Neveljaven")) : Loc(1612, QStringLiteral("Nepreverjen"));
        toolStatusText->setText(text);
        toolStatusIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(16, 16));
        statusValue->setText(text.toUpper());
        statusValue->setPalette(red);
        errorCaption->setVisible(true);
        errorValue->setVisible(true);
        errorValue->setText(message);
        errorValue->setPalette(red);
    }
    // The XAdES block: the signing time and the issuer and serial of the signer's certificate, exactly
    // those three in document order.
    QList<xmlNode *> found;
    CollectXades(root, found);
    // A certificate list with two entries gives 1 + 2 * 2 = 5 nodes, and two signatures with one
    // entry each give 6; the block is hidden in both cases, since its three rows fit one signer.
    const bool xades = !FFileName.isEmpty() && found.size() == 3;
    xadesBlock->setVisible(xades);
    if (xades) {
        timeValue->setText(ElementText(found[0]));
        certIssuerValue->setText(ElementText(found[1]));
        serialValue->setText(ElementText(found[2]));
    }
}

// Parses the memo's text as a stylesheet, applies it to FXMLDoc, writes the HTML to a temporary
// file and loads that into the web view. It returns true once the file is written and the load has
// been started.
bool TVerifyXMLSigForm::LoadXSL(const QString &S)
{
    Q_UNUSED(S);
    const QString text = xslMemo->toPlainText();
    if (text.isEmpty())
        return false;
    bool ok = false;
    const QByteArray xsl = ToAnsi(text);
    // The encoding given here takes precedence over one declared in the stylesheet, which no
    // longer fits after the text has been converted by ToAnsi.
    xmlDoc *xslDoc = xmlReadMemory(xsl.constData(), int(xsl.size()), nullptr, "windows-1250",
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (xslDoc) {
        // On success the stylesheet owns xslDoc and frees it with itself. On failure the document
        // is still ours and must be freed here, once.
        xsltStylesheetPtr sheet = xsltParseStylesheetDoc(xslDoc);
        if (!sheet)
            xmlFreeDoc(xslDoc);
        else {
            // The transformation writes no files, makes no folders and reads nothing from the network.
            xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
            for (xsltSecurityOption o : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK,
                                         XSLT_SECPREF_WRITE_NETWORK})
                xsltSetSecurityPrefs(prefs, o, xsltSecurityForbid);
            xsltTransformContextPtr ctx = xsltNewTransformContext(sheet, FXMLDoc->Data()->Doc());
            // The limits have to be attached to the context before the transformation starts, and
            // the same context must be passed to it, or they have no effect.
            xsltSetCtxtSecurityPrefs(prefs, ctx);
            xmlDoc *result = xsltApplyStylesheetUser(sheet, FXMLDoc->Data()->Doc(), nullptr, nullptr, nullptr, ctx);
            if (result) {
                xmlChar *out = nullptr;
                int len = 0;
                // A transformation with no output can succeed and leave out null, so both are
                // tested.
                if (xsltSaveResultToString(&out, &len, result, sheet) == 0 && out) {
                    const QString file = TempFile(QStringLiteral("html"));
                    ok = WriteWhole(file, QByteArray(reinterpret_cast<const char *>(out), len));
                    if (ok) {
                        // Made on first use and kept for later documents. Scripts and access to
                        // remote addresses are switched off before anything is loaded, because the
                        // page is built from the content of the opened document.
                        if (!documentView) {
                            documentView = new QWebEngineView(documentPage);
                            documentView->setObjectName(QStringLiteral("DocumentView"));
                            documentView->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
                            documentView->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
                            documentPage->layout()->addWidget(documentView);
                        }
                        documentView->load(QUrl::fromLocalFile(file));
                    }
                }
                xmlFree(out);
                xmlFreeDoc(result);
            }
            // The context refers to the stylesheet and the preferences, so it is freed first.
            xsltFreeTransformContext(ctx);
            xsltFreeSecurityPrefs(prefs);
            xsltFreeStylesheet(sheet);
        }
    }
    pages->setTabVisible(0, false);
    return ok;
}

void TVerifyXMLSigForm::SignerClicked()
{
    // The link can be visible without a certificate here: Verify sets the name from the document,
    // but FClientCert is filled by the handler. The click then does nothing.
    if (FClientCert.isEmpty())
        return;
    // Our certificate window in place of the system's viewer of a ".cer" file.
    TkPKI pki;
    pki.Language = ksDM ? ksDM->Language : QString();
    const std::vector<TPkiCertificatePtr> certs = PkiReadCertificates(FClientCert.toLatin1());
    if (!certs.empty())
        pki.ShowCertificate(certs.front(), this, QString());
}
