/*
 * Opens the XML signature window and supplies the check behind it. Show_VerifyXMLSigForm connects
 * the window to this module, and the window calls OnXMLDsigVerify once a file has loaded. That
 * check first tests the schema in reporting projects, then reads the file again from disk, has
 * TkPKI verify it and hands verdict, reason and signer back to the window. In other projects TkPKI
 * is also given GetCertByKeyNameCallback, which fetches certificates from the server through the
 * shared WorkRequest.
 */
#include "Client/session/TksDM.h"

#include "Client/documents/VerifyXMLSigForm.h"
#include "Client/documents/kPKI.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocData.h"
#include "Platform/xml/XMLDocument.h"

#include <QFile>
#include <QPlainTextEdit>

#include <libxml/tree.h>

namespace {

// The reporting schema's namespace name when the variable names none (an installation value).
const char kReportingSchemaNs[] = "http://www.bsi.si/PPRendal";

// n must be null or an element: ns is read without a look at the node type, so the callers that
// walk the tree test the type first.
bool InNs(const xmlNode *n, const QString &ns)
{
    return n && n->ns && n->ns->href && QString::fromUtf8(reinterpret_cast<const char *>(n->ns->href)) == ns;
}

// Searches n, its following siblings and everything below them, so a match at any depth counts.
bool HasElement(xmlNode *n, const char *name, const QString &ns)
{
    for (; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && qstrcmp(reinterpret_cast<const char *>(n->name), name) == 0 && InNs(n, ns))
            return true;
        if (HasElement(n->children, name, ns))
            return true;
    }
    return false;
}

// Looks at direct children only, unlike HasElement, and gives null for a null parent.
xmlNode *ChildInNs(xmlNode *parent, const char *name, const QString &ns)
{
    for (xmlNode *c = parent ? parent->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && qstrcmp(reinterpret_cast<const char *>(c->name), name) == 0 && InNs(c, ns))
            return c;
    return nullptr;
}

} // namespace

void TksDM::Show_VerifyXMLSigForm(QObject *Sender, bool AskForFile, const QString &FromXML)
{
    Q_UNUSED(Sender);
    // The window deletes itself on close. Its callbacks hold this module's pointer, so the module
    // must outlive it.
    auto *form = new TVerifyXMLSigForm();
    form->CreateTempFile = [this](const QString &extension) { return CreateTempFile(extension); };
    if (ReportingProjectNames.contains(ProjectName)) {
        QFile xsl(GetClientDataLocalAppDataPath() + QStringLiteral("xsl/PPRendal2.xsl"));
        if (xsl.open(QIODevice::ReadOnly))
            form->XslMemo()->setPlainText(FromAnsi(xsl.readAll()));
    }
    // Has to be set before OpenCommand or OpenXML, since both run the check before they return.
    // Without a handler the verdict would stay 0, not verified.
    form->OnVerify = [this](TVerifyXMLSigForm *kForm, TXMLDocument &doc, int &Valid, QString &ErrorMessage,
                            const QString &FileName) { OnXMLDsigVerify(kForm, doc, Valid, ErrorMessage, FileName); };
    if (AskForFile) {
        form->OpenCommand();
        if (!form->OpenDialogExecuted) {
            delete form; // never shown
            return;
        }
        form->show();
        return;
    }
    form->OpenXML(ToAnsi(FromXML));
    form->show();
}

void TksDM::OnXMLDsigVerify(TVerifyXMLSigForm *kForm, TXMLDocument &XMLDoc, int &Valid, QString &ErrorMessage,
                            const QString &FileName)
{
    Valid = 0;
    const bool reporting = ReportingProjectNames.contains(ProjectName);
    QString ns;
    if (reporting) {
        ns = VariableText(QStringLiteral("Kavet_PPRendalSchemaNS"));
        if (ns.isEmpty())
            ns = QString::fromLatin1(kReportingSchemaNs);
        // An inactive document gives a null root, which InNs rejects, so it ends in the schema
        // message too.
        xmlNode *root = XMLDoc.Active() ? xmlDocGetRootElement(XMLDoc.Data()->Doc()) : nullptr;
        if (!InNs(root, ns) || !HasElement(root, "VodilniStavek", ns) || !HasElement(root, "Sporocila", ns)) {
            ErrorMessage = DoLocalize(611, QStringLiteral("Napaka pri XML validaciji.")) + QStringLiteral("\r\n")
                           + DoLocalize(612, QStringLiteral("XML ni veljaven za shemo \"%s1%\"."), {ns});
            return;
        }
    }
    try {
        TkPKI pki(kForm);
        pki.Language = Language;
        // The signer's revocation lists and responder are reached as the server is: through its proxy.
        if (WebConnection && ActiveConnection == WebConnection.get()) {
            pki.Proxy = WebConnection->Proxy;
            pki.ProxyByPass = WebConnection->ProxyByPass;
            pki.ProxyUserName = WebConnection->ProxyUserName;
            pki.ProxyPassword = WebConnection->ProxyPassword;
        }
        // The file is read again: the check sees the bytes on disk, white space as it stands.
        TXMLDocument doc;
        QFile f(FileName);
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(f.errorString());
        doc.LoadFromBytes(f.readAll());
        TXMLNode root = doc.DocumentElement();
        if (!reporting) {
            Valid = pki.VerifiedXML({root}, [this](TkPKI *sender, const QString &keyName, QStringList &certs) {
                GetCertByKeyNameCallback(sender, keyName, certs);
            });
        } else {
            // Only direct children of the root are taken. An element nested deeper passes
            // HasElement above but gives a null node here, and the verdict is then 0.
            const QList<TXMLNode> nodes = {TXMLNode(root.DocData(), ChildInNs(root.Handle(), "VodilniStavek", ns)),
                                           TXMLNode(root.DocData(), ChildInNs(root.Handle(), "Sporocila", ns))};
            Valid = nodes[0].IsNull() || nodes[1].IsNull() ? 0 : pki.VerifiedXML(nodes);
            // A reason that TkPKI has already given is kept; the schema message only fills an
            // empty one.
            if (Valid == 0 && pki.ErrorMsg().isEmpty())
                pki.SetErrorMsg(DoLocalize(612, QStringLiteral("XML ni veljaven za shemo \"%s1%\"."), {ns}));
        }
        // Done whatever the verdict, so an invalid signature also shows its signer. It replaces
        // the name the window took from the document, and FClientCert is what makes the signer
        // link open a certificate.
        if (pki.FRecipientSigningCert) {
            const TCertInfo info = pki.GetCertificateInfo(nullptr, pki.FRecipientSigningCert).front();
            kForm->SetSigner(info.CommonName, info.Issuer);
            kForm->FClientCert = QString::fromLatin1(Base64Encode(pki.FRecipientSigningCert->Der()));
        }
        if (Valid != 1)
            ErrorMessage = pki.ErrorMsg();
        // An intact signature of a certificate that fails its own check (expired, revoked, untrusted) keeps
        // its status, and the reason row says what the certificate's check found.
        else if (pki.FRecipientSigningCert && !pki.CertIsValid(pki.FRecipientSigningCert, false))
            ErrorMessage = pki.ErrorMsg();
    } catch (const Exception &e) {
        // A step after VerifiedXML can throw as well, so a verdict of 1 already stored must be
        // taken back.
        Valid = 0;
        ErrorMessage = e.Message();
    }
}

// Asks the server with request 130 for the certificates of a key name. Without a session or a
// successful reply B64Certs keeps what it held.
void TksDM::GetCertByKeyNameCallback(TkPKI *Sender, const QString &KeyName, QStringList &B64Certs)
{
    Q_UNUSED(Sender);
    if (WorkRequest.IsNull() || kuaSessionId == -1)
        return;
    SetToWorkRequest(130, -1, -1);
    TXMLBody body = WorkRequest.Body();
    body.Set_ksProgramModuleId(ProjectKind(ProjectName, SQLDatabaseName));
    body.Set_MasterViewPositionChanged(false);
    body.Set_ServerData(KeyName);
    if (!DoServerRequest(WorkRequest))
        return;
    B64Certs.clear();
    // Empty parts are dropped: "A||B|" gives the two entries A and B.
    for (const QString &cert : WorkRequest.Body().ClientData().split(QLatin1Char('|'), Qt::SkipEmptyParts))
        B64Certs << cert;
}
