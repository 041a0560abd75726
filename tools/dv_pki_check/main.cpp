// dv_pki_check COMMAND ARGS...
//
// Signs and checks XML documents with the user's certificate stores (DV_CERT_STORE_ROOT moves them), for
// checks by hand and the demo. Each command is a row of the table below.

#include "Client/documents/kPKI.h"
#include "Client/transport/kConsoleSession.h"
#include "Platform/pki/PkiStore.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>

#include <libxml/tree.h>

#include <cstdio>

namespace {

constexpr int UsageError = 2;

QByteArray ReadWhole(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("cannot read \"%1\": %2").arg(path, f.errorString()));
    return f.readAll();
}

// sign FILE [--xades] [--out OUT]: an enveloped signature of the document element with the first
// certificate of the "MY" store that has its key; the file is replaced unless OUT is given.
int RunSign(const QStringList &args)
{
    QString file, out;
    bool xades = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--xades"))
            xades = true;
        else if (args[i] == QLatin1String("--out") && i + 1 < args.size())
            out = args[++i];
        else if (file.isEmpty())
            file = args[i];
        else
            return UsageError;
    }
    if (file.isEmpty())
        return UsageError;
    if (out.isEmpty())
        out = file;
    TPkiStore store(QStringLiteral("MY"));
    TPkiCertificatePtr signer;
    for (const TPkiCertificatePtr &c : store.Certificates())
        if (c->HasKey()) {
            signer = c;
            break;
        }
    if (!signer)
        throw Exception(QStringLiteral("the \"MY\" store (%1) holds no certificate with its key.").arg(PkiStoreFolder(QStringLiteral("MY"))));
    TXMLDocument doc;
    doc.LoadFromBytes(ReadWhole(file));
    TkPKI pki;
    pki.SetMyCert(QString(), signer->FingerPrintText());
    QStringList props;
    if (xades)
        props << QDateTime::currentDateTime().toString(Qt::ISODate);
    pki.ClearExistingSignature({doc.DocumentElement()}, true, TXMLNode());
    pki.SignXML({doc.DocumentElement()}, props, true, TXMLNode(), 1, QString(), QStringLiteral("dv-signature"), false);
    QSaveFile f(out);
    if (!f.open(QIODevice::WriteOnly) || f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") < 0
        || f.write(doc.DocumentElement().XMLBytes()) < 0 || !f.commit())
        throw Exception(QStringLiteral("cannot write \"%1\".").arg(out));
    std::printf("signed %s by %s\n", qPrintable(out), qPrintable(signer->SubjectSimple()));
    return 0;
}

// The signed elements of a document: the document element for a whole-document reference, else the
// elements whose Id a reference names.
QList<TXMLNode> SignedNodes(TXMLDocument &doc)
{
    TXMLNode root = doc.DocumentElement();
    QList<TXMLNode> nodes;
    QStringList ids;
    bool whole = false;
    for (xmlNode *c = root.Handle()->children; c; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || qstrcmp(reinterpret_cast<const char *>(c->name), "Signature") != 0)
            continue;
        for (xmlNode *s = c->children; s; s = s->next) {
            if (s->type != XML_ELEMENT_NODE || qstrcmp(reinterpret_cast<const char *>(s->name), "SignedInfo") != 0)
                continue;
            for (xmlNode *r = s->children; r; r = r->next) {
                if (r->type != XML_ELEMENT_NODE || qstrcmp(reinterpret_cast<const char *>(r->name), "Reference") != 0)
                    continue;
                if (xmlHasProp(r, reinterpret_cast<const xmlChar *>("Type")))
                    continue;
                xmlChar *uri = xmlGetNoNsProp(r, reinterpret_cast<const xmlChar *>("URI"));
                const QString u = uri ? QString::fromUtf8(reinterpret_cast<const char *>(uri)) : QString();
                xmlFree(uri);
                if (u.isEmpty())
                    whole = true;
                else
                    ids << u.mid(1);
            }
        }
        break;
    }
    if (whole || ids.isEmpty())
        nodes << root;
    std::function<void(xmlNode *)> walk = [&](xmlNode *n) {
        for (xmlNode *c = n->children; c; c = c->next) {
            if (c->type != XML_ELEMENT_NODE)
                continue;
            xmlChar *id = xmlGetNoNsProp(c, reinterpret_cast<const xmlChar *>("Id"));
            if (id && ids.contains(QString::fromUtf8(reinterpret_cast<const char *>(id))))
                nodes << TXMLNode(root.DocData(), c);
            xmlFree(id);
            walk(c);
        }
    };
    if (!ids.isEmpty())
        walk(root.Handle());
    return nodes;
}

// verify FILE [--language CODE]: the check's result (0 no decision, 1 valid, 2 invalid) and its text.
int RunVerify(const QStringList &args)
{
    if (args.isEmpty() || (args.size() != 1 && args.size() != 3))
        return UsageError;
    TXMLDocument doc;
    doc.LoadFromBytes(ReadWhole(args[0]));
    TkPKI pki;
    if (args.size() == 3 && args[1] == QLatin1String("--language"))
        pki.Language = args[2];
    const int result = pki.VerifiedXML(SignedNodes(doc));
    std::printf("%d\n", result);
    if (result != 1)
        std::printf("%s\n", qPrintable(pki.ErrorMsg()));
    else if (pki.FRecipientSigningCert)
        std::printf("signed by %s\n", qPrintable(pki.FRecipientSigningCert->SubjectSimple()));
    return result == 1 ? 0 : 1;
}

// thumbprint FILE: the fingerprint and subject of each certificate in a certificate or PKCS#7 file.
int RunThumbprint(const QStringList &args)
{
    if (args.size() != 1)
        return UsageError;
    const std::vector<TPkiCertificatePtr> certs = PkiReadCertificates(ReadWhole(args[0]));
    if (certs.empty())
        throw Exception(QStringLiteral("Unknown certificate type!"));
    for (const TPkiCertificatePtr &c : certs)
        std::printf("%s  %s\n", qPrintable(c->FingerPrintText()), qPrintable(c->SubjectSimple()));
    return 0;
}

struct TCommand
{
    const char *Name;
    int (*Run)(const QStringList &args);
    const char *Usage;
};

const TCommand Commands[] = {
    {"sign", RunSign, "sign FILE [--xades] [--out OUT]  an enveloped signature with the \"MY\" store's certificate"},
    {"verify", RunVerify, "verify FILE [--language CODE]    prints 1 valid, 2 invalid or 0 no decision, and why"},
    {"thumbprint", RunThumbprint, "thumbprint FILE                  the fingerprints of a certificate or PKCS#7 file"},
};

int Usage()
{
    std::fputs("usage: dv_pki_check COMMAND ARGS...\n", stderr);
    for (const TCommand &c : Commands)
        std::fprintf(stderr, "  %s\n", c.Usage);
    return UsageError;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallConsoleMessageFilter();
    TConsoleDialogService console;
    SetDialogService(&console);
    const QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    for (const TCommand &c : Commands) {
        if (args.front() != QLatin1String(c.Name))
            continue;
        try {
            const int status = c.Run(args.mid(1));
            if (status == UsageError)
                std::fprintf(stderr, "usage: dv_pki_check %s\n", c.Usage);
            return status;
        } catch (const Exception &e) {
            std::fprintf(stderr, "dv_pki_check %s: %s\n", c.Name, e.Message().toLocal8Bit().constData());
            return 1;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "dv_pki_check %s: %s\n", c.Name, e.what());
            return 1;
        }
    }
    return Usage();
}
