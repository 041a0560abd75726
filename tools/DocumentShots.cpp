// The documents' windows: the PDF preview, the question before a certificate signs a document, the
// confirmation with the link to the certificate's details, and the XML signature window over a signed
// invoice, a changed copy and a file that is no XML.
#include "tools/WindowShot.h"

#include "Client/transport/TNetClient.h"
#include "Client/reports/RVARibbonFrm.h"
#include "Client/reports/TksDMRichText.h"
#include "Client/actions/TActionWizards.h"
#include "Client/controls/kPDFViewer.h"
#include "Client/documents/TPDFPreviewFrm.h"
#include "Client/documents/TkMailDialog.h"
#include "Client/documents/VerifyXMLSigForm.h"
#include "Client/documents/kPKI.h"
#include "Client/helpers/kStyleSettings.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDM.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLDocument.h"

#include <QTemporaryDir>
#include <QFile>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

// A one-page invoice in the picture's language.
QByteArray SampleInvoice(const QString &language)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter p(&writer);
    QFont title = p.font();
    title.setPointSize(20);
    title.setBold(true);
    p.setFont(title);
    p.drawText(50, 80, TText{u"Račun 2026-0142", u"Invoice 2026-0142"}.In(language));
    QFont body = p.font();
    body.setPointSize(11);
    body.setBold(false);
    p.setFont(body);
    const QStringList lines = TText{u"Sorvel d.o.o., Dunajska cesta 5, 1000 Ljubljana\n\nKupec: Trgovina Čebelica d.d.\n"
                                    u"Datum: 15.12.2026\n\nMoka T-500, 25 kg          40 × 18,50      740,00\n"
                                    u"Kvas, 500 g                120 × 4,25      510,00\n\nSkupaj za plačilo:                       1.250,00 EUR",
                                    u"Sorvel d.o.o., Dunajska cesta 5, 1000 Ljubljana\n\nCustomer: Trgovina Čebelica d.d.\n"
                                    u"Date: 15.12.2026\n\nFlour T-500, 25 kg         40 × 18.50      740.00\n"
                                    u"Yeast, 500 g               120 × 4.25      510.00\n\nTotal due:                               1,250.00 EUR"}
                                      .In(language)
                                      .split(QLatin1Char('\n'));
    int y = 130;
    for (const QString &line : lines) {
        p.drawText(50, y, line);
        y += 18;
    }
    p.drawRect(40, 40, 515, y);
    p.end();
    return bytes;
}

std::unique_ptr<QWidget> PdfPreviewShot(const QString &language)
{
    auto form = std::make_unique<TPDFPreviewFrm>();
    form->pdfViewer->SetLanguage(language);
    form->LoadData(QString::fromLatin1(SampleInvoice(language).toBase64()), true);
    form->setWindowTitle(TText{u"Predogled", u"Preview"}.In(language));
    form->resize(800, 600);
    return form;
}

int SignConfirmShot(const QString &language)
{
    return ConfirmDelete(TText{u"Podpis z digitalnim potrdilom Ana Novak (Sorvel CA, velja do 31.12.2027)?",
                               u"Sign with the digital certificate Ana Novak (Sorvel CA, valid until 31.12.2027)?"}
                                 .In(language));
}

int SignLinkShot(const QString &language)
{
    return ShowLinkMessageDialog(
            TText{u"Z digitalnim potrdilom podpisujete pogodbo 2026-17\nz Mlinom Kranj d.o.o.",
                  u"You are signing contract 2026-17\nwith Mlin Kranj d.o.o. with your digital certificate."}
                    .In(language),
            TText{u"Potrditev", u"Confirmation"}.In(language), TMsgDlgType::mtConfirmation,
            {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
            {TText{u"Podpiši", u"Sign"}.In(language), TText{u"Prekliči", u"Cancel"}.In(language)},
            TText{u"Kliknite tukaj za podrobnosti digitalnega potrdila", u"Click here for the certificate's details"}
                    .In(language),
            [] {});
}

// A certificate of the name signed by the issuer's key (itself when none), as PEM with its key when asked.
X509 *ShotCertificate(const char *cn, EVP_PKEY *key, X509 *issuer, EVP_PKEY *issuerKey, long serial)
{
    X509 *x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    X509_gmtime_adj(X509_getm_notBefore(x), -86400);
    X509_gmtime_adj(X509_getm_notAfter(x), 365L * 86400);
    X509_set_pubkey(x, key);
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "C", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("SI"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>("Sorvel d.o.o."), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char *>(cn), -1, -1, 0);
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509_sign(x, issuer ? issuerKey : key, EVP_sha256());
    return x;
}

void WriteShotPem(const QString &file, X509 *x, EVP_PKEY *key)
{
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, x);
    if (key)
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(data, n);
    BIO_free(bio);
}

// The demo's invoice signed with XAdES properties by "Demo Uporabnik" of the demo authority, which the
// picture's own stores trust.
QByteArray ShotSignedInvoice()
{
    static QTemporaryDir stores;
    qputenv("DV_CERT_STORE_ROOT", QFile::encodeName(stores.path()));
    EVP_PKEY *caKey = EVP_RSA_gen(2048), *userKey = EVP_RSA_gen(2048);
    X509 *ca = ShotCertificate("Sorvel Demo CA", caKey, nullptr, nullptr, 1);
    X509 *user = ShotCertificate("Demo Uporabnik", userKey, ca, caKey, 0x2A17);
    WriteShotPem(stores.filePath(QStringLiteral("ROOT/ca.pem")), ca, nullptr);
    WriteShotPem(stores.filePath(QStringLiteral("MY/demo.pem")), user, userKey);
    X509_free(user);
    X509_free(ca);
    EVP_PKEY_free(userKey);
    EVP_PKEY_free(caKey);
    TXMLDocument doc;
    doc.LoadFromBytes("<Racun><Stevilka>2026-0142</Stevilka>\n<Kupec>Trgovina Čebelica d.d.</Kupec>\n"
                      "<Znesek>1.250,00</Znesek></Racun>");
    TkPKI pki;
    pki.SetMyCert(QStringLiteral("Demo Uporabnik"), QString());
    pki.SignXML({doc.DocumentElement()}, {QStringLiteral("2026-12-17T08:15:00")}, true, TXMLNode(), 1, QString(),
                QStringLiteral("podpis"), false);
    return doc.DocumentElement().XMLBytes();
}

// The window of the data module's service over a document of the kind.
std::unique_ptr<QWidget> XmlSigShot(const QString &language, int kind)
{
    static TStandInLogOn logOn;
    logOn.LogIn(ShotUser(language));
    QByteArray xml = kind == 2 ? QByteArray("Račun 2026-0142: to ni dokument XML.") : ShotSignedInvoice();
    if (kind == 1)
        xml.replace("1.250,00", "1.950,00");
    auto form = std::make_unique<TVerifyXMLSigForm>();
    form->CreateTempFile = [](const QString &extension) { return ksDM->CreateTempFile(extension); };
    form->OnVerify = [](TVerifyXMLSigForm *f, TXMLDocument &doc, int &valid, QString &message, const QString &file) {
        ksDM->OnXMLDsigVerify(f, doc, valid, message, file);
    };
    form->OpenXML(xml);
    form->resize(900, 640);
    return form;
}

} // namespace

// The compose window with a record's link, two addresses, an attachment and a high priority.
std::unique_ptr<QWidget> MailDialogShot(const QString &language)
{
    static TkMailDialog dialog;
    dialog.Language = language;
    dialog.VisibleComps = kFrom | kTo | kCc | kBcc;
    dialog.CCReadOnly = false;
    dialog.PlainText = true;
    dialog.From.Address = QStringLiteral("demo@sorvel-demo.si");
    dialog.Recipients.Clear();
    TkMailAddress &to = dialog.Recipients.Add();
    to.Name = QStringLiteral("Ana Novak");
    to.Address = QStringLiteral("ana@sorvel-demo.si");
    dialog.CcList.Clear();
    dialog.CcList.Add().Address = QStringLiteral("racunovodstvo@sorvel-demo.si");
    dialog.Subject = TText{u"Partner: Trgovina Čebelica d.d.", u"Partner: Trgovina Čebelica d.d."}.In(language);
    dialog.Body = TText{u"Pozdravljeni,\n\npošiljam bližnjico do partnerja:\n"
                        u"dv:SorvelDemo?ConnectionType=HTTP&ViewId=2&PositionId=3&ActivePage=1\n\nLep pozdrav",
                        u"Hello,\n\nhere is the link to the partner:\n"
                        u"dv:SorvelDemo?ConnectionType=HTTP&ViewId=2&PositionId=3&ActivePage=1\n\nBest regards"}
                          .In(language)
                          .split(QLatin1Char('\n'));
    dialog.InsertFields = {QStringLiteral("Partner=Trgovina Čebelica d.d."), QStringLiteral("Datum=15.12.2026")};
    dialog.Priority = mpHigh;
    dialog.Attachments = {QStringLiteral("/tmp/Racun-2026-0142.pdf")};
    return std::unique_ptr<QWidget>(dialog.CreateForm(false, nullptr));
}

// The document editor on a contract template: a field marker, a row-type table and a misspelled word.
std::unique_ptr<QWidget> RVEditorShot(const QString &language)
{
    static QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Pogodba.xml"));
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><style units=\"twips\">"
                "<font name=\"Normal\" fontname=\"Arial\" size=\"11\" unicode=\"1\"/>"
                "<font name=\"Heading\" fontname=\"Arial\" size=\"16\" bold=\"1\" unicode=\"1\"/>"
                "<font name=\"Link\" fontname=\"Arial\" size=\"11\" jump=\"1\" color=\"clBlue\" unicode=\"1\"/>"
                "<para name=\"Left\"/></style><document>"
                "<text textstyleno=\"1\">Pogodba o sodelovanju</text>"
                "<text>Partner: </text><text br=\"0\" textstyleno=\"2\" tag=\"§field:Naziv§\">Naziv</text>"
                "<text>Kraj in datum: Ljubljana, §CDAY§</text>"
                "<text>Stranki se dogovorita o dobavi blaga in storitev po ceniku, ki je priloga te pogoodbe.</text>"
                "<table rows=\"2\" cols=\"2\"><row><cell><text>Artikel</text></cell><cell><text>Količina</text></cell></row>"
                "<row><cell><text textstyleno=\"2\" tag=\"{n_row}{text:cl:}\">N_ROW</text><text br=\"0\"> {Naziv}</text></cell>"
                "<cell><text>{Kolicina}</text></cell></row></table>"
                "</document></rvxml>")
                        .toUtf8());
    f.close();
    auto e = std::make_unique<TRVEditor>();
    e->FileName = file;
    e->kdsDocumentVersionId = 501;
    e->CheckedOut = true;
    e->Title = QStringLiteral("Pogodba.xml");
    e->SetLanguage(language == QLatin1String("SVN") ? QStringLiteral("Slovenian") : QStringLiteral("English (US)"));
    e->resize(1000, 640);
    return e;
}

// The library's syntax editor on a template marker, with its completion tables.
int SyntaxEditorShot(const QString &)
{
    TNetClient client(nullptr, QApplication::applicationDirPath());
    client.OpenSyntaxEditor(0, QStringLiteral("SELECT p.Naziv, p.Kraj\nFROM Partner p\nWHERE (p.Id = §field:PartnerId§)\n"
                                              "-- §system:Firma§"),
                            QString(), -1, true, false, true, QString());
    return 0;
}

// The field picker's first step, as the editor's "dv Polja" asks it: the kinds of field to insert.
int InsertFieldShot(const QString &)
{
    RegisterActionWizards();
    TksDM dm;
    RichTextFieldMarker(dm, -1);
    return 0;
}

std::vector<TShot> DocumentShots()
{
    return {{"pdf-preview", PdfPreviewShot},
            {"sign-confirm", nullptr, SignConfirmShot},
            {"sign-link", nullptr, SignLinkShot},
            {"mail-dialog", MailDialogShot},
            {"xmlsig-valid", [](const QString &language) { return XmlSigShot(language, 0); }},
            {"xmlsig-invalid", [](const QString &language) { return XmlSigShot(language, 1); }},
            {"xmlsig-unverified", [](const QString &language) { return XmlSigShot(language, 2); }},
            {"rveditor", RVEditorShot},
            {"syntax-editor", nullptr, SyntaxEditorShot},
            {"dialog-insert-field", nullptr, InsertFieldShot}};
}
