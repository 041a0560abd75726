// The XML signature window over documents signed in the test: what its header shows for valid, invalid
// and unchecked documents, the XAdES block, the reporting schema's check and key names answered by the
// stand-in server's request 130.

#include "tests/Client/documents/PkiFixtures.h"
#include "tests/support/StandInSession.h"

#include "Client/documents/VerifyXMLSigForm.h"
#include "Client/documents/kPKI.h"
#include "Client/session/TksDM.h"
#include "Platform/xml/XMLDocument.h"

#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>

using namespace pkitest;

namespace {

// Signs a small invoice with certificates made in the test, opens it in the signature window and
// reads the outcome from the window's labels by object name. The fixture fills the certificate
// stores, Signed() makes the document, and Opened() sets the window's callbacks before OpenXML,
// because the check runs from inside that call. The last test instead puts certificates into the
// server's database and calls the data module's check directly.
QString LabelText(QWidget *form, const char *name)
{
    auto *l = form->findChild<QLabel *>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("(none)");
}

bool Shown(QWidget *form, const char *name)
{
    auto *w = form->findChild<QWidget *>(QLatin1String(name));
    // Asks for the widget's own hidden flag: isVisible() would also be false whenever a parent
    // isn't on screen.
    return w && !w->isHidden();
}

// The label has to exist, since its palette is read at once.
QColor TextColor(QWidget *form, const char *name)
{
    return form->findChild<QLabel *>(QLatin1String(name))->palette().color(QPalette::WindowText);
}

const QByteArray kInvoice = "<Racun><Stevilka>2026-0001</Stevilka>\n<Znesek>243,40</Znesek></Racun>";

class XmlSigViewer : public TempEnvTest
{
protected:
    void SetUp() override
    {
        // Signing and checking both find their certificates below this folder, so it has to be set
        // before either.
        env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
        // The serial number 0x1234 is shown by the window in decimal, as 4660.
        signer = MakeCert("Demo Uporabnik", 0, 0x1234, nullptr, -1);
        env.WriteFile(QStringLiteral("stores/MY/demo.pem"), Pem(signer.get(), 0));
        env.WriteFile(QStringLiteral("stores/ROOT/demo.pem"), Pem(signer.get())); // trusted as its own root
    }

    // The invoice signed with the certificate (enveloped; XAdES with a signing time when asked).
    QByteArray Signed(bool xades, quint8 keyInfo = 1)
    {
        TXMLDocument doc;
        doc.LoadFromBytes(kInvoice);
        TkPKI pki;
        // Part of the name is enough to find "Demo Uporabnik".
        pki.SetMyCert(QStringLiteral("Demo"), QString());
        pki.SignXML({doc.DocumentElement()}, xades ? QStringList{QStringLiteral("2026-12-17T08:15:00")} : QStringList(), true,
                    TXMLNode(), keyInfo, QStringLiteral("demo-kljuc"), QStringLiteral("sig"), false);
        // The signature lies inside the root element, so the root's bytes carry both the invoice
        // and its signature.
        return doc.DocumentElement().XMLBytes();
    }

    // A window of the data module's service with the document opened in it.
    std::unique_ptr<TVerifyXMLSigForm> Opened(TksDM &dm, const QByteArray &xml)
    {
        auto form = std::make_unique<TVerifyXMLSigForm>();
        // The unique_ptr owns the window; deletion on close would free it a second time.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        int n = 0;
        // The counter lives in the lambda's own copy of n, so one window gets tmp-1, tmp-2 and so
        // on, and the next window starts at 1 again.
        form->CreateTempFile = [this, n](const QString &ext) mutable {
            return env.Path(QStringLiteral("tmp-%1.%2").arg(++n).arg(ext));
        };
        // The data module is held by reference and has to outlive the window.
        form->OnVerify = [&dm](TVerifyXMLSigForm *f, TXMLDocument &doc, int &valid, QString &message, const QString &file) {
            dm.OnXMLDsigVerify(f, doc, valid, message, file);
        };
        form->OpenXML(xml);
        return form;
    }

    TX509 signer;
};

TEST_F(XmlSigViewer, HeaderShowsWhatTheCheckDecided)
{
    TksDM dm;
    const QByteArray xades = Signed(true);
    // One digit of the signed amount changes while the signature stays as it was, so the digest no
    // longer fits.
    const QByteArray tampered = QByteArray(xades).replace("243,40", "243,41");
    struct Case
    {
        const char *Name;
        QByteArray Xml;
        const char *Status;
        bool Green, XadesShown, ErrorShown;
        QString ErrorStart;
    } cases[] = {
        {"valid XAdES", xades, "VELJAVEN", true, true, false, QString()},
        {"plain signature", Signed(false), "VELJAVEN", true, false, false, QString()},
        {"tampered", tampered, "NEVELJAVEN", false, true, true,
         QStringLiteral("Napaka pri preverjanju XML podpisa: Podatki so se po podpisu spremenili.")},
        {"no XML", "to ni XML", "NEPREVERJEN", false, false, true, QStringLiteral("Napaka pri nalaganju XML datoteke.\r\nDatoteka \"")},
    };
    // A failed check reads NEVELJAVEN, while text that can't be loaded was never checked and reads
    // NEPREVERJEN. The tampered document still shows its XAdES block, as that depends on what the
    // signature holds and not on the outcome. Errors are compared by their start only, because the
    // loading message goes on with a file name.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        auto form = Opened(dm, c.Xml);
        EXPECT_EQ(LabelText(form.get(), "StatusValue"), QString::fromLatin1(c.Status));
        EXPECT_EQ(TextColor(form.get(), "StatusValue") == QColor(0, 128, 0), c.Green);
        EXPECT_EQ(Shown(form.get(), "XAdES"), c.XadesShown);
        EXPECT_EQ(Shown(form.get(), "ErrorValue"), c.ErrorShown);
        if (!c.ErrorStart.isEmpty()) {
            EXPECT_TRUE(LabelText(form.get(), "ErrorValue").startsWith(c.ErrorStart)) << LabelText(form.get(), "ErrorValue").toStdString();
        }
        if (c.Green) {
            EXPECT_TRUE(LabelText(form.get(), "SignerValue").contains(QStringLiteral("Demo Uporabnik")));
            EXPECT_EQ(LabelText(form.get(), "IssuerValue"), QStringLiteral("Demo Uporabnik"));
            EXPECT_FALSE(form->FClientCert.isEmpty());
        }
    }
    auto form = Opened(dm, xades);
    EXPECT_EQ(LabelText(form.get(), "SigningTime"), QStringLiteral("2026-12-17T08:15:00"));
    EXPECT_EQ(LabelText(form.get(), "CertIssuer"), QStringLiteral("C=SI, O=Demo d.o.o., CN=Demo Uporabnik"));
    EXPECT_EQ(LabelText(form.get(), "SerialNumber"), QStringLiteral("4660"));
    // A second file clears the first one's signer before its own check.
    form->OpenXML("<ni-zaprt>");
    EXPECT_TRUE(form->FClientCert.isEmpty());
    EXPECT_EQ(LabelText(form.get(), "SignerValue"), QStringLiteral("Neznan"));
    EXPECT_EQ(LabelText(form.get(), "StatusValue"), QStringLiteral("NEPREVERJEN"));
}

TEST_F(XmlSigViewer, AnIntactSignatureOfAFailingCertificateShowsWhy)
{
    TksDM dm;
    struct Case
    {
        const char *Name;
        std::function<void()> Prepare;
        QString Reason;
    } cases[] = {
        {"untrusted", [&] { QFile::remove(env.Path(QStringLiteral("stores/ROOT/demo.pem"))); },
         QStringLiteral("Certifikat ni izdan s strani zaupanja vrednega overitelja.")},
        {"expired",
         [&] {
             // The validity is moved wholly into the past. Both stores are then written again: the
             // row before removed the ROOT copy, and without it the certificate would be untrusted
             // as well as expired.
             SetValidity(signer.get(), -400, -30, 0);
             env.WriteFile(QStringLiteral("stores/MY/demo.pem"), Pem(signer.get(), 0));
             env.WriteFile(QStringLiteral("stores/ROOT/demo.pem"), Pem(signer.get()));
         },
         QStringLiteral("Certifikat ali eden od certifikatov v verigi ni časovno veljaven.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Runs before Signed(), so the document is signed with the certificate as this row left
        // it.
        c.Prepare();
        auto form = Opened(dm, Signed(true));
        // The status speaks of the signature alone; what is wrong with the certificate appears
        // only in the error label.
        EXPECT_EQ(LabelText(form.get(), "StatusValue"), QStringLiteral("VELJAVEN"));
        EXPECT_TRUE(Shown(form.get(), "ErrorValue"));
        EXPECT_EQ(LabelText(form.get(), "ErrorValue"), c.Reason);
    }
}

TEST_F(XmlSigViewer, TwoCertificatesLeaveTheSignerUnknownUntilTheCheck)
{
    TksDM dm;
    QByteArray xml = Signed(false);
    // The second certificate goes into an Object inside the Signature element. An enveloped
    // signature leaves that whole element out of the document's digest, so the check still
    // succeeds.
    const QByteArray extra = "<ds:Object><ds:X509Data><ds:X509Certificate>" + Der(MakeCert("Drugi", 1, 2).get()).toBase64()
                             + "</ds:X509Certificate></ds:X509Data></ds:Object>";
    xml.replace("</ds:Signature>", extra + "</ds:Signature>");
    TVerifyXMLSigForm form;
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.CreateTempFile = [this](const QString &ext) { return env.Path(QStringLiteral("two.") + ext); };
    QString signerBefore;
    form.OnVerify = [&](TVerifyXMLSigForm *f, TXMLDocument &doc, int &valid, QString &message, const QString &file) {
        // Read before the check is passed on, this is what the window made of the document alone:
        // with two certificates in it, the signer can't be told yet. The check then finds the one
        // whose key fits.
        signerBefore = LabelText(f, "SignerValue");
        dm.OnXMLDsigVerify(f, doc, valid, message, file);
    };
    form.OpenXML(xml);
    EXPECT_EQ(signerBefore, QStringLiteral("Neznan"));
    EXPECT_TRUE(LabelText(&form, "SignerValue").contains(QStringLiteral("Demo Uporabnik")));
    EXPECT_EQ(LabelText(&form, "StatusValue"), QStringLiteral("VELJAVEN"));
}

TEST_F(XmlSigViewer, ReportingDeploymentsNeedTheSchemasElements)
{
    TksDM dm;
    dm.ProjectName = QStringLiteral("KAVET");
    // Listing the project here turns on the schema check. The same invoice with the same kind of
    // signature reads VELJAVEN without it, so only the missing schema elements hold it back.
    dm.ReportingProjectNames = {QStringLiteral("KAVET")};
    auto form = Opened(dm, Signed(true));
    EXPECT_EQ(LabelText(form.get(), "StatusValue"), QStringLiteral("NEPREVERJEN"));
    EXPECT_EQ(LabelText(form.get(), "ErrorValue"),
              QStringLiteral("Napaka pri XML validaciji.\r\nXML ni veljaven za shemo \"http://www.bsi.si/PPRendal\"."));
}

// Needs a login and the server's database in place of a bare data module, so its test fills the
// certificate store itself.
class XmlSigKeyName : public StandInSessionTest
{
};

TEST_F(XmlSigKeyName, TheServersCertificatesOfAKeyNameCheckTheSignature)
{
    env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
    const TX509 cert = MakeCert("Ključni Podpisnik", 0, 9);
    const TX509 other = MakeCert("Tuji", 1, 10);
    env.WriteFile(QStringLiteral("stores/MY/k.pem"), Pem(cert.get(), 0));
    TksDM &dm = LoggedIn();
    {
        sqlite3 *db = server->Db();
        // The foreign certificate is stored first under the same key name, so a check that tried
        // only the first answer would fail.
        for (X509 *x : {other.get(), cert.get()}) {
            const QByteArray sql = "INSERT INTO dv_key_certificate (key_name, certificate) VALUES ('demo-kljuc', '"
                                   + Der(x).toBase64() + "')";
            ASSERT_EQ(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
    }
    TXMLDocument doc;
    doc.LoadFromBytes(kInvoice);
    TkPKI signerPki;
    signerPki.SetMyCert(QStringLiteral("Ključni"), QString());
    // Names the key "demo-kljuc", the name both rows were stored under.
    signerPki.SignXML({doc.DocumentElement()}, {}, true, TXMLNode(), 4, QStringLiteral("demo-kljuc"), QStringLiteral("k"), false);
    const QString file = env.WriteFile(QStringLiteral("kljuc.xml"), doc.DocumentElement().XMLBytes());

    TVerifyXMLSigForm form;
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    TXMLDocument shown;
    // Loaded anew from the bytes, so the check works on the document as a reader gets it and not
    // on the signer's own object.
    shown.LoadFromBytes(doc.DocumentElement().XMLBytes());
    // Starts at a value other than the expected 1, so a handler that sets nothing is noticed.
    int valid = -1;
    QString message;
    dm.OnXMLDsigVerify(&form, shown, valid, message, file);
    EXPECT_EQ(valid, 1) << message.toStdString();
    // The window must keep the certificate that fitted, not the first one the server listed.
    EXPECT_EQ(form.FClientCert, QString::fromLatin1(Der(cert.get()).toBase64()));

    // The list starts with an entry, so an empty list afterwards shows that an unknown key name
    // clears it and doesn't merely add nothing.
    QStringList certs{QStringLiteral("ostane")};
    dm.GetCertByKeyNameCallback(nullptr, QStringLiteral("neznan-kljuc"), certs);
    EXPECT_TRUE(certs.isEmpty());
}

} // namespace
