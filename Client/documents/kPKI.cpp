/*
 * Manages the certificate slots of the PKI component: it selects certificates from the stores,
 * loads one from text, exports them and shows them in dialogs. The stores open on first need
 * through Initialize. The selecting setters run through SelectCert, which empties the slot,
 * searches, checks the keys and only then fills it. Each side has a general certificate and a
 * signing one; the general one can serve for signing until a separate one is set, which the Int
 * members record. Changing a general certificate also drops the message session key.
 */
#include "Client/documents/kPKI.h"

#include "Platform/pki/PkiStore.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"

#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <openssl/x509.h>

#include <mutex>

namespace {

const char kPemBegin[] = "-----BEGIN CERTIFICATE-----";
const char kPemEnd[] = "-----END CERTIFICATE-----";

// Own certificates are selected one at a time within the process: two components that load the same key
// at once would both prompt for its password.
std::mutex &SetMyCertMutex()
{
    // One mutex for the whole process, shared by the component instances and created on first use.
    static std::mutex m;
    return m;
}

QString PkiDateText(const ASN1_TIME *t)
{
    // A missing or unreadable time gives an empty string. The tm fields count years from 1900 and
    // months from 0, so tm_year 125 with tm_mon 0 becomes January 2025; the UTC value is then
    // shown in local time.
    struct tm tm = {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return QString();
    const QDateTime utc(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                        Qt::UTC);
    return utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// The password of a PKCS#12 file in the store, asked through the dialog service; kept for the session by
// the store layer, never logged.
bool AskStorePassword(const QString &file, QString &password)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Geslo digitalnega potrdila"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Vnesite geslo za datoteko \"%1\":").arg(file), &dialog));
    auto *edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("Password"));
    edit->setEchoMode(QLineEdit::Password);
    layout->addWidget(edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // On cancel the caller's password variable stays untouched.
    if (Dialogs().ExecModalForm(&dialog) != QDialog::Accepted)
        return false;
    password = edit->text();
    edit->clear();
    return true;
}

} // namespace

TkPKI::TkPKI(QObject *AOwner) : QObject(AOwner) { ReadRevocationSettings(); }

// TPkiStore is only declared in the header, so the destructor has to stand where its full type is
// known. Certificates are let go before the stores they came from.
TkPKI::~TkPKI()
{
    if (!FInitialized)
        return;
    FMySigningCertInt.reset();
    FMyCert.reset();
    FMySigningCert.reset();
    FRecipientCert.reset();
    FRecipientSigningCertInt.reset();
    FRecipientSigningCert.reset();
    ReleaseSessionKey();
    FMyStore.reset();
    FRecipientStore.reset();
    FContentCipher = nullptr;
    FInitialized = false;
}

QString TkPKI::Txt(const QString &slovenian, const QString &english) const
{
    // The comparison is exact: "svn" in lower case selects English.
    return Language.isEmpty() || Language == QLatin1String("SVN") ? slovenian : english;
}

void TkPKI::Debug(const QString &msg)
{
    if (DebugMode && OnDebug)
        OnDebug(this, msg);
}

void TkPKI::ReleaseSessionKey()
{
    // Overwrites the key bytes first, since clear alone would only let the memory go.
    FSessionKey.fill('\0');
    FSessionKey.clear();
}

// Runs once. UseMyForRecipient is read here only, so it must be set before the first selection; a
// later change does not switch the recipients' store.
void TkPKI::Initialize()
{
    if (FInitialized)
        return;
    SetPkiPasswordPrompt(AskStorePassword);
    // The recipients' store is the user's "DV", or the personal one when recipients are picked from it.
    FRecipientStore = std::make_unique<TPkiStore>(UseMyForRecipient ? QStringLiteral("MY") : QStringLiteral("DV"));
    FMyStore = std::make_unique<TPkiStore>(QStringLiteral("MY"));
    // Enveloped messages carry their content under 3DES in CBC mode.
    FContentCipher = "des-ede3-cbc";
    // Set last, so an exception above leaves the component uninitialised and the next call tries
    // again.
    FInitialized = true;
    Debug(QStringLiteral("PKI initialized"));
}

TPkiCertificatePtr TkPKI::FindCertByFingerPrint(const TPkiStore &Store, const QString &FingerPrint,
                                                const TPkiCertificate *PreviousCert)
{
    // The text is brought to the common key form and turned into hash bytes for the store search;
    // a null PreviousCert starts at the beginning.
    const QByteArray hash = QByteArray::fromHex(PkiFingerPrintKey(FingerPrint).toLatin1());
    return Store.FindByThumbprint(hash, PreviousCert);
}

// Does the work behind the setters. My and MyPublic share the same fields and differ in whether a
// private key is required. Old content is dropped before the search, so a failed selection leaves
// the slot empty rather than keeping the previous certificate.
void TkPKI::SelectCert(TSlot slot, const QString &Subject, const QString &FingerPrint)
{
    QString *subject = nullptr, *finger = nullptr;
    switch (slot) {
    case TSlot::My:
    case TSlot::MyPublic: subject = &FMyCertSubject; finger = &FMyCertFingerPrint; break;
    case TSlot::MySigning: subject = &FMySigningCertSubject; finger = &FMySigningCertFingerPrint; break;
    case TSlot::Recipient: subject = &FRecipientCertSubject; finger = &FRecipientCertFingerPrint; break;
    case TSlot::RecipientSigning:
        subject = &FRecipientSigningCertSubject;
        finger = &FRecipientSigningCertFingerPrint;
        break;
    }
    if (Subject.isEmpty() && FingerPrint.isEmpty())
        return;
    if (Subject == *subject && FingerPrint == *finger)
        return;
    Initialize();

    // What the slot held goes first, with the message session key where the slot's key made it.
    switch (slot) {
    case TSlot::My:
    case TSlot::MyPublic:
        // A signing certificate that was merely borrowed from the general slot goes with it, while
        // a separately selected one stays.
        if (!FMySigningCertInt)
            FMySigningCert.reset();
        FMyCert.reset();
        FMyHasPrivateKey = false;
        ReleaseSessionKey();
        break;
    case TSlot::MySigning:
        FMySigningCertInt.reset();
        FMySigningCert.reset();
        break;
    case TSlot::Recipient:
        if (!FRecipientSigningCertInt)
            FRecipientSigningCert.reset();
        FRecipientCert.reset();
        ReleaseSessionKey();
        break;
    case TSlot::RecipientSigning:
        FRecipientSigningCertInt.reset();
        FRecipientSigningCert.reset();
        break;
    }
    // Cleared before the search, so that after a failure the same values are not taken as already
    // selected.
    subject->clear();
    finger->clear();

    const bool own = slot == TSlot::My || slot == TSlot::MySigning || slot == TSlot::MyPublic;
    const TPkiStore &store = own ? *FMyStore : *FRecipientStore;
    TPkiCertificatePtr cert;
    // The fingerprint wins when both are given; the subject is then not compared with the
    // certificate found, only remembered.
    if (!FingerPrint.isEmpty()) {
        const QString wanted = PkiFingerPrintKey(FingerPrint);
        const TPkiCertificate *previous = nullptr;
        // The old certificate is replaced only after the search returns, so previous stays valid
        // during the call. When the store runs out, cert ends up null and the check below raises.
        while ((cert = FindCertByFingerPrint(store, FingerPrint, previous))) {
            if (PkiFingerPrintKey(cert->FingerPrintText()) == wanted)
                break;
            previous = cert.get();
        }
    } else {
        cert = store.FindBySubject(Subject);
    }
    const QString prefix = slot == TSlot::My          ? QStringLiteral("Error when initializing private key (")
                           : slot == TSlot::MySigning ? QStringLiteral("Error when initializing private signing key (")
                                                      : QStringLiteral("Error when initializing public key (");
    if (!cert)
        throw Exception(prefix + QStringLiteral("CertFindCertificateInStore error: ") + PkiNotFoundText() + QLatin1Char(')'));
    // Only the own slots that sign or decrypt need a private key; MyPublic passes without one.
    if ((slot == TSlot::My || slot == TSlot::MySigning) && !cert->HasKey())
        throw Exception(prefix + QStringLiteral("CryptAcquireCertificatePrivateKey error: ")
                        + PkiErrorText(QStringLiteral("The store holds no private key of the certificate."))
                        + QLatin1Char(')'));
    if (!cert->PublicKey())
        throw Exception(QStringLiteral("Error when initializing public key (CryptImportPublicKeyInfo error: ")
                        + PkiErrorText() + QLatin1Char(')'));

    // Reached only after the checks have passed, so a slot never receives a certificate that
    // failed one of them.
    switch (slot) {
    case TSlot::My:
        FMyCert = cert;
        FMyHasPrivateKey = true;
        if (!FMySigningCertInt)
            FMySigningCert = cert;
        break;
    // FMySigningCert is not filled from here, because no private key was asked for; it stays empty
    // unless a signing certificate was selected separately.
    case TSlot::MyPublic:
        FMyCert = cert;
        break;
    case TSlot::MySigning:
        FMySigningCertInt = cert;
        FMySigningCert = cert;
        break;
    case TSlot::Recipient:
        FRecipientCert = cert;
        if (!FRecipientSigningCertInt)
            FRecipientSigningCert = cert;
        break;
    case TSlot::RecipientSigning:
        FRecipientSigningCertInt = cert;
        FRecipientSigningCert = cert;
        break;
    }
    *subject = Subject.isEmpty() ? cert->SubjectSimple() : Subject;
    *finger = FingerPrint;
    Debug(QStringLiteral("Certificate selected: ") + cert->SubjectSimple());
}

void TkPKI::SetMyCert(const QString &Subject, const QString &FingerPrint)
{
    // Held through the whole selection, so a second thread starts its own only when the first has
    // finished or raised.
    std::lock_guard<std::mutex> guard(SetMyCertMutex());
    SelectCert(TSlot::My, Subject, FingerPrint);
}

void TkPKI::SetMySigningCert(const QString &Subject, const QString &FingerPrint)
{
    SelectCert(TSlot::MySigning, Subject, FingerPrint);
}

void TkPKI::SetMyPublicCert(const QString &Subject, const QString &FingerPrint)
{
    SelectCert(TSlot::MyPublic, Subject, FingerPrint);
}

void TkPKI::SetRecipientCert(const QString &Subject, const QString &FingerPrint)
{
    SelectCert(TSlot::Recipient, Subject, FingerPrint);
}

void TkPKI::SetRecipientSigningCert(const QString &Subject, const QString &FingerPrint)
{
    SelectCert(TSlot::RecipientSigning, Subject, FingerPrint);
}

// Cert is both input and output and is overwritten only at the end, so an exception leaves the
// caller's bytes as they were.
void TkPKI::Cert2DER(QByteArray &Cert, const QString &Subject)
{
    const std::vector<TPkiCertificatePtr> certs = PkiReadCertificates(Cert);
    if (certs.empty()) {
        // A PKCS#7 message without certificates decodes, yet holds none.
        if (!Cert.isEmpty() && PkiLooksLikeCertificateData(Cert))
            throw Exception(QStringLiteral("Certificate not found!"));
        throw Exception(QStringLiteral("Unknown certificate type!"));
    }
    TPkiCertificatePtr found;
    // Without a subject the first certificate is taken, otherwise the first whose display name
    // contains the text in any case: "test" finds "My Test CA".
    if (Subject.isEmpty()) {
        found = certs.front();
    } else {
        for (const TPkiCertificatePtr &c : certs)
            if (c->SubjectSimple().contains(Subject, Qt::CaseInsensitive)) {
                found = c;
                break;
            }
        if (!found)
            throw Exception(QStringLiteral("Error when converting certificate (CertFindCertificateInStore error: ")
                            + PkiNotFoundText() + QLatin1Char(')'));
    }
    Cert = found->Der();
}

// Loads a check certificate straight from text instead of a store. Unlike SelectCert it assigns
// the slot last, so a failed load keeps the certificate held before.
void TkPKI::SetRecipientSigningCertB64(const QByteArray &X509Certificate)
{
    Initialize();
    QByteArray text = X509Certificate;
    for (const char *line : {kPemBegin, kPemEnd}) {
        // The search runs on lower-case copies, yet the position fits the original because
        // lowering ASCII keeps the length. Text without the marker lines passes unchanged.
        const qsizetype at = text.toLower().indexOf(QByteArray(line).toLower());
        if (at >= 0)
            text.remove(at, qsizetype(qstrlen(line)));
    }
    QByteArray der = Base64Decode(text, TBase64Mode::Lenient);
    Cert2DER(der, QString());
    // d2i_X509 moves the pointer it is given past the parsed bytes, hence a separate variable.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *x = d2i_X509(nullptr, &p, der.size());
    if (!x)
        throw Exception(QStringLiteral("Error when initializing public signing key 2 (CertCreateContext error: ")
                        + PkiErrorText() + QLatin1Char(')'));
    auto cert = std::make_shared<TPkiCertificate>(x);
    if (!cert->PublicKey())
        throw Exception(QStringLiteral("Error when initializing public signing key 2 (CryptImportPublicKeyInfo error: ")
                        + PkiErrorText() + QLatin1Char(')'));
    // Setting the Int member marks the certificate as separate, so a later SetRecipientCert does
    // not replace it.
    FRecipientSigningCertInt = cert;
    FRecipientSigningCert = cert;
}

QString TkPKI::GetMyCertSubjectFULL() { return FMyCert ? FMyCert->SubjectSimple() : QString(); }
QString TkPKI::GetMySigningCertSubjectFULL() { return FMySigningCert ? FMySigningCert->SubjectSimple() : QString(); }
QString TkPKI::GetRecipientCertSubjectFULL() { return FRecipientCert ? FRecipientCert->SubjectSimple() : QString(); }
// Answers for a separately selected or loaded certificate only; one borrowed from the recipient
// slot gives an empty string here, whereas the fingerprint getter reports it.
QString TkPKI::GetRecipientSigningCertSubjectFULL()
{
    return FRecipientSigningCertInt ? FRecipientSigningCertInt->SubjectSimple() : QString();
}
QString TkPKI::GetMyCertFingerPrint() { return FMyCert ? FMyCert->FingerPrintText() : QString(); }
QString TkPKI::GetMySigningCertFingerPrint() { return FMySigningCert ? FMySigningCert->FingerPrintText() : QString(); }
QString TkPKI::GetRecipientCertFingerPrint() { return FRecipientCert ? FRecipientCert->FingerPrintText() : QString(); }
QString TkPKI::GetRecipientSigningCertFingerPrint()
{
    return FRecipientSigningCert ? FRecipientSigningCert->FingerPrintText() : QString();
}

QByteArray TkPKI::ExportPublicCertB64(const TPkiCertificatePtr &Cert)
{
    if (!Cert)
        return QByteArray();
    // The first marker is wrapped in QByteArray so that the pluses join bytes. Nothing follows the
    // end marker, not even a line break.
    return QByteArray(kPemBegin) + "\r\n" + Base64Encode(Cert->Der()) + "\r\n" + kPemEnd;
}

QByteArray TkPKI::ExportMyPublicCertB64() { return ExportPublicCertB64(FMyCert); }
QByteArray TkPKI::ExportRecipientPublicCertB64() { return ExportPublicCertB64(FRecipientCert); }

// Leaves the slots alone and just returns the choice; a caller that wants the certificate in use
// has to select it itself. Cancelling gives an empty string.
QString TkPKI::SelectUserCertificate(const QString &Title, const QString &Description, QWidget *ParentWindow)
{
    Initialize();
    QDialog dialog(ParentWindow);
    dialog.setObjectName(QStringLiteral("SelectUserCertificate"));
    dialog.setWindowTitle(Title);
    auto *layout = new QVBoxLayout(&dialog);
    if (!Description.isEmpty())
        layout->addWidget(new QLabel(Description, &dialog));
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("Certificates"));
    const std::vector<TPkiCertificatePtr> &certs = FMyStore->Certificates();
    // Rows are added in the order of certs, so the row number later serves as the index into it.
    for (const TPkiCertificatePtr &c : certs)
        list->addItem(c->SubjectSimple() + QStringLiteral("  (") + c->IssuerSimple() + QStringLiteral(", ")
                      + PkiDateText(X509_get0_notAfter(c->Cert())) + QLatin1Char(')'));
    if (!certs.empty())
        list->setCurrentRow(0);
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    if (Dialogs().ExecModalForm(&dialog) != QDialog::Accepted)
        return QString();
    const int row = list->currentRow();
    // With an empty store the list has no current row (-1), and accepting the dialog still yields
    // an empty string.
    if (row < 0 || row >= int(certs.size()))
        return QString();
    return QString::fromLatin1(Base64Encode(certs[size_t(row)]->Der()));
}

void TkPKI::ShowCertificate(const TPkiCertificatePtr &Cert, QWidget *ParentWindow, const QString &DialogCaption)
{
    if (!Cert)
        return;
    QDialog dialog(ParentWindow);
    dialog.setObjectName(QStringLiteral("ShowCertificate"));
    dialog.setWindowTitle(DialogCaption.isEmpty() ? Txt(QStringLiteral("Digitalno potrdilo"), QStringLiteral("Certificate"))
                                                  : DialogCaption);
    auto *layout = new QVBoxLayout(&dialog);
    auto *view = new QTextBrowser(&dialog);
    view->setObjectName(QStringLiteral("Details"));
    // Labels and values are matched by position, six of each. A new row needs a label in both
    // languages and a value at the same place, or the loop reads the wrong value or runs past the
    // end.
    const QString rows = Txt(QStringLiteral("Izdano za|Izdajatelj|Velja od|Velja do|Serijska številka|Prstni odtis"),
                             QStringLiteral("Issued to|Issued by|Valid from|Valid to|Serial number|Thumbprint"));
    const QStringList names = rows.split(QLatin1Char('|'));
    const QStringList values = {Cert->SubjectX500(), Cert->IssuerX500(), PkiDateText(X509_get0_notBefore(Cert->Cert())),
                                PkiDateText(X509_get0_notAfter(Cert->Cert())),
                                QString::fromLatin1(Cert->SerialBytes().toHex(' ').toUpper()), Cert->FingerPrintText()};
    // Names from the certificate may contain characters such as < or &, so they are escaped before
    // entering the HTML. Both arguments go in with one arg call, so a "%2" inside a text is not
    // replaced again.
    QString html = QStringLiteral("<table>");
    for (int i = 0; i < names.size(); ++i)
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(names[i].toHtmlEscaped(), values[i].toHtmlEscaped());
    view->setHtml(html + QStringLiteral("</table>"));
    layout->addWidget(view);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // Close carries the reject role, so the box emits rejected rather than accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    Dialogs().ExecModalForm(&dialog);
}

void TkPKI::ShowRecipientCertificate(QWidget *ParentWindow, const QString &DialogCaption)
{
    // Shows nothing while no recipient certificate is selected, since ShowCertificate returns at
    // once on null.
    ShowCertificate(FRecipientCert, ParentWindow, DialogCaption);
}
