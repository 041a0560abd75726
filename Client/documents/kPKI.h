#pragma once

// The certificate service: the certificate stores, four certificate slots with their keys, digests and
// raw signatures, XML signature checks and XML signing. Its texts come in Slovenian and English pairs
// chosen by Language ("SVN" or empty: Slovenian). Members are implemented by topic: kPKI.cpp (state, slots,
// fingerprints, export, dialogs), kPKIDigests.cpp (digests and signatures), kPKIC14N.cpp (canonical forms),
// kPKIVerifyXML.cpp (signature checks), kPKISignXML.cpp (signing).

#include "Platform/pki/PkiCertificate.h"
#include "Platform/xml/XMLNode.h"

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;
class QWidget;
class TPkiStore;
struct TPkiRevocationSettings;
struct _xmlNode;
struct _xmlDoc;

// The key usages of a certificate.
enum TCertUsageItem : quint8 {
    icuDataEnciphermentKey = 0x01,
    icuDigitalSignatureKey = 0x02,
    icuKeyAgreementKey = 0x04,
    icuKeyCertSignKey = 0x08,
    icuKeyEnciphermentKey = 0x10,
    icuNonRepudiationKey = 0x20,
    icuOfflineCrlSignKey = 0x40,
};
Q_DECLARE_FLAGS(TCertUsage, TCertUsageItem)
Q_DECLARE_OPERATORS_FOR_FLAGS(TCertUsage)

// What the system shows of a certificate, wherever it presents one.
struct TCertInfo
{
    QString CommonName;   // the subject's display name: its common name, else its first attribute
    QString SerialNumber; // upper-case hexadecimal pairs, most significant first, one blank between
    QString Issuer;       // the issuer's display name
    QString IssuerFULL;
    double ValidSince = 0, ValidThru = 0; // UTC, days since 30.12.1899
    QString X500Subject;  // one attribute a line (CR LF), the last of the encoded name first
    QString SubjectFULL;
    QString SignatureAlgorithm;
    quint32 KeyLength = 0;
    QString ThumbPrint;
    QString AuthorityKeyId; // hexadecimal pairs; "" without the extension
    QString SubjectKeyId;
    bool CompanyCertificate = false; // the certificate belongs to a legal person
    TCertUsage Usage;
    QString UsageStr;
    QByteArray Certb64; // PEM
    QByteArray CRL;     // the distribution points, a line each
};
using TCertsInfo = QList<TCertInfo>;

struct TInstalledCertInfo
{
    QString Subject, FingerPrint;
    double ValidSince = 0, ValidThru = 0; // UTC
};

struct TUpdatedCRLInfo
{
    QString Issuer;
    double ThisUpdate = 0, NextUpdate = 0; // UTC
};

class TkPKI;
using TkOnDebug = std::function<void(QObject *Sender, const QString &Msg)>;
// Adds Base64 certificates (DER, optionally between the PEM lines) for a KeyName, one an entry.
// Decides whether a certificate belongs to a legal person; Result starts false. Policies are the
// certificate's policy identifiers, CertInfo the record filled so far.
using TkOnIsCompanyCert =
        std::function<void(QObject *Sender, bool &Result, const QStringList &Policies, const TCertInfo &CertInfo)>;
using TRequestCertByKeyName = std::function<void(TkPKI *Sender, const QString &KeyName, QStringList &B64Certs)>;

class TkPKI : public QObject
{
public:
    explicit TkPKI(QObject *AOwner = nullptr);
    ~TkPKI() override;

    // Properties.
    const QString &MyCertSubject() const { return FMyCertSubject; }
    const QString &MySigningCertSubject() const { return FMySigningCertSubject; }
    const QString &RecipientCertSubject() const { return FRecipientCertSubject; }
    const QString &RecipientSigningCertSubject() const { return FRecipientSigningCertSubject; }
    QString ErrorMsg() const { return FErrorMsg.trimmed(); }
    void SetErrorMsg(const QString &text) { FErrorMsg = text; }
    bool AutoEncryptMode = false;
    // The transaction-server setting (machine stores) is not built; the desktop client never sets it.
    bool RunningInsideMTS = false;
    bool UseMyForRecipient = false;
    QString ServerApplicationName;
    bool DebugMode = false;
    TkOnDebug OnDebug;
    TkOnIsCompanyCert OnIsCompanyCert;
    // The issuer names (simple-name form) of the central bank's own authorities; empty: the machine setting
    // "CentralBankCertIssuers" (";" between) of the client's key.
    QStringList CentralBankIssuerNames;

    // Revocation asked online. The machine settings of the client's key (SOFTWARE\Sorvel\dv\Client) give
    // the defaults when the component is made: "OnlineRevocation" ("0": the stores' lists alone),
    // "UseOCSP" ("0": distribution points only), "RevocationTimeout" (seconds for each fetch),
    // "RevocationCacheFolder". Answers are kept in the cache folder until their next update. On the
    // window's thread the fetches run on a thread of their own behind the wait window, whose Cancel ends
    // them as fetches without an answer.
    bool OnlineRevocation = true;
    bool UseOCSP = true;
    int RevocationTimeout = 10;
    QString RevocationCacheFolder; // "": <data folder>/Sorvel/ClientData/RevocationCache
    // The program's proxy for the fetches (the data module gives its connection's), as the connection has it.
    QString Proxy, ProxyByPass, ProxyUserName, ProxyPassword;

    QString Language; // "SVN" or empty: Slovenian texts; anything else: English
    // The four certificates in use.
    TPkiCertificatePtr FMyCert, FRecipientCert, FMySigningCert, FRecipientSigningCert;
    TXMLNode FSignatureRootNode; // where the last signature was placed

    // Selecting the slots' certificates: by fingerprint (blanks and case ignored), else by a part of the
    // subject (case ignored, the first match). Both empty, or both as selected: nothing happens.
    void SetMyCert(const QString &Subject, const QString &FingerPrint);
    void SetMySigningCert(const QString &Subject, const QString &FingerPrint);
    void SetMyPublicCert(const QString &Subject, const QString &FingerPrint);
    void SetRecipientCert(const QString &Subject, const QString &FingerPrint);
    void SetRecipientSigningCert(const QString &Subject, const QString &FingerPrint);
    // The certificate for checking signatures from Base64 or PEM (a PKCS#7 message: its first certificate).
    void SetRecipientSigningCertB64(const QByteArray &X509Certificate);

    QString GetMyCertSubjectFULL();
    QString GetMySigningCertSubjectFULL();
    QString GetRecipientCertSubjectFULL();
    QString GetRecipientSigningCertSubjectFULL();
    QString GetMyCertFingerPrint();
    QString GetMySigningCertFingerPrint();
    QString GetRecipientCertFingerPrint();
    QString GetRecipientSigningCertFingerPrint();

    // The next certificate of the store after PreviousCert whose SHA-1 hash is the fingerprint.
    TPkiCertificatePtr FindCertByFingerPrint(const TPkiStore &Store, const QString &FingerPrint,
                                             const TPkiCertificate *PreviousCert);
    // Replaces the bytes (a certificate or PKCS#7, DER or Base64) by the DER bytes of one certificate.
    void Cert2DER(QByteArray &Cert, const QString &Subject);
    QByteArray ExportPublicCertB64(const TPkiCertificatePtr &Cert);
    QByteArray ExportMyPublicCertB64();
    QByteArray ExportRecipientPublicCertB64();
    // The user picks a certificate of the own store: its DER bytes in Base64 on one line, or "".
    QString SelectUserCertificate(const QString &Title, const QString &Description, QWidget *ParentWindow);
    void ShowCertificate(const TPkiCertificatePtr &Cert, QWidget *ParentWindow, const QString &DialogCaption);
    void ShowRecipientCertificate(QWidget *ParentWindow, const QString &DialogCaption);

    // Certificate information: every certificate of the bytes (a certificate or PKCS#7, DER or Base64) in
    // message order, or the one given; from bare Base64 one entry.
    TCertsInfo GetCertificateInfo(const QByteArray *Cert, const TPkiCertificatePtr &fCert);
    TCertInfo GetCertificateInfo(const QByteArray &CertB64);

    // Installing certificates: a client certificate into the recipients' store (replacing), a root or an
    // intermediate one into "ROOT" or "CA" (one already there is no error). Revocation lists go into the
    // recipients' store, replacing the issuer's earlier one.
    TInstalledCertInfo InstallClientCert(const QByteArray &ClientCert, bool TrustedRootCert, bool SubRootCert);
    TInstalledCertInfo InstallClientCert(const QByteArray &ClientCert);
    void InstallCACert(const QByteArray &Cert, bool Root);
    TUpdatedCRLInfo UpdateCRL(const QByteArray &CRL);
    // The certificate's chain up to a root of "ROOT" (intermediates of "CA"), revocation checked for every
    // certificate but the root: a current list of the stores, else (OnlineRevocation) the certificate's
    // OCSP responder, else the lists of its distribution points; false with the reasons in ErrorMsg.
    // Without an answer the revocation status is unknown (and offline where a source was named but did
    // not answer): only FailOnCRLServerNotAvailable fails it.
    bool CertIsValid(const TPkiCertificatePtr &Cert, bool FailOnCRLServerNotAvailable);
    bool RecipientCertIsValid(bool IncSigningCert, bool FailOnCRLServerNotAvailable);
    // The program's signed files (CMS signed-data carrying the file) whose signer chains to "ROOT";
    // false with the reason in ErrorMsg.
    bool VerifiedExe(const QString &FileName);

    // The usages' names joined by ", ".
    static QString UsageStr(TCertUsage Usage);
    // Display names of the own certificates still valid with the usages (all of them when SubSet, else
    // any), and of every recipient certificate; at most 50, in store order. SubjectS gets "fingerprint=subject".
    void GetInstalledMyCerts(QStringList &S, TCertUsage Usage, QStringList *SubjectS, bool SubSet);
    void GetInstalledRecipientCerts(QStringList &S, QStringList *SubjectS);
    TCertUsage GetInstalledMyCertUsage(const QString &Subject, const QString &FingerPrint);

    // Message encryption for the recipient certificate. The envelope forms carry a flag byte (1 compressed,
    // 2 encrypted, 8 new form): the CMS form (EnvelopedData, 3DES-CBC) of the UTF-16LE text, the 8-bit
    // bytes or the stream; the old form (a seed under RSA, 3DES from its SHA-1); the new form (a session key
    // kept across messages, UTF-8 text). Failures raise.
    void Encrypt(QIODevice &SS, QByteArray &aDest, bool Compress);
    void Encrypt(const QByteArray &aSrc, QByteArray &aDest, bool Compress);
    void Encrypt(const QString &aSrc, QByteArray &aDest, bool Compress);
    void EncryptOLD(const QByteArray &aSrc, QByteArray &aDest, bool Compress);
    void EncryptOLD(const QString &aSrc, QByteArray &aDest, bool Compress);
    void EncryptNEW(const QString &aSrc, QByteArray &aDest, bool Compress);
    // The CMS bytes alone over the text's UTF-8 (deflated first when Compress is set, which nothing marks).
    void EncryptCMS(const QString &aSrc, QByteArray &aDest, bool Compress);
    void CreateSessionKey();
    // Raises when a key wrapped for the recipient cannot be unwrapped with the own key.
    void Test();
    // The session-key area the next new-form message carries.
    const QByteArray &SessionKeyArea() const { return FSessionKeyArea; }
    // Decryption with the own certificate: 0, or an error code (-1, NTE_BAD_DATA, CRYPT_E_NO_DECRYPT_CERT:
    // a message made for another certificate) with the reason in ErrorMsg. The text overload reads every
    // form; the stream overload writes the plain bytes; the 8-bit one takes the old and the CMS form.
    int Decrypt(const QByteArray &aSrc, QString &aDest);
    int Decrypt(const QByteArray &aSrc, QIODevice &aDestStream);
    int Decrypt(const QByteArray &aSrc, QByteArray &aDest);
    // The content of a CMS message for the own certificate, as it stands (never inflated).
    int DecryptCMS(const QByteArray &aSrc, QByteArray &aDest);

    // Digests and raw signatures (RSA with SHA-1, PKCS#1 v1.5, most significant byte first, Base64).
    QString GetHash(const QByteArray &aContent);
    QString GetHash(const char *pbData, quint32 cbData);
    // The text in the system code page; one line when NoCRLF, else lines of 76 joined by CR LF.
    QString Signature(const QString &aContent, bool NoCRLF);
    // The text's UTF-16LE bytes; one line.
    QString Signature(const QString &aContent);
    // The bytes as they are (the canonical UTF-8 of a signed document).
    QString SignatureOfBytes(const QByteArray &bytes, bool NoCRLF);
    // The given Base64 SHA-1 value signed as the digest; one line.
    QString SignHash(const QByteArray &aHash);
    bool Verified(const QByteArray &aContentUtf8, const QByteArray &aSignature);
    bool VerifiedAnsi(const QString &aContent, const QByteArray &aSignature); // the system code page
    bool Verified(const QString &aContent, const QByteArray &aSignature);     // UTF-16LE
    bool Verified(const char *pbData, quint32 szData, const QByteArray &aSignature);

    // XML signature check: 0 no decision, 1 valid, 2 invalid; ErrorMsg says why when not 1.
    int VerifiedXML(const QList<TXMLNode> &Nodes, const TRequestCertByKeyName &OnCertRequest = nullptr);
    // The older entry: decides nothing, always false.
    bool VerifyXML(const TXMLNode &doc, const TRequestCertByKeyName &OnCertRequest = nullptr);

    // XML signing (XML-DSig, optionally with XAdES 1.1.1 signed properties). KeyInfoKinds bit 0: the
    // certificate, else bit 2: KeyName, 0: no key info.
    void SignXML(const QList<TXMLNode> &Nodes, const QStringList &Ids, const QStringList &SignedProps, bool SignNow,
                 QString &SignedInfoDigest, TXMLNode &SignatureValueNode, bool Enveloped, const TXMLNode &Root,
                 quint8 KeyInfoKinds, const QString &KeyName, const QString &SignatureId, bool GuidPrefix);
    void SignXML(const QList<TXMLNode> &Nodes, const QStringList &SignedProps, bool SignNow, QString &SignedInfoDigest,
                 TXMLNode &SignatureValueNode, bool Enveloped, const TXMLNode &Root, quint8 KeyInfoKinds,
                 const QString &KeyName, const QString &SignatureId, bool GuidPrefix);
    void SignXML(const QList<TXMLNode> &Nodes, const QStringList &Ids, const QStringList &SignedProps, bool Enveloped,
                 const TXMLNode &Root, quint8 KeyInfoKinds, const QString &KeyName, const QString &SignatureId,
                 bool GuidPrefix);
    void SignXML(const QList<TXMLNode> &Nodes, const QStringList &SignedProps, bool Enveloped, const TXMLNode &Root,
                 quint8 KeyInfoKinds, const QString &KeyName, const QString &SignatureId, bool GuidPrefix);
    void ClearExistingSignature(const QList<TXMLNode> &Nodes, bool Enveloped, const TXMLNode &Root);

    // Canonical forms (inclusive C14N 1.0 without comments) of an element with the namespace declarations
    // in scope at the context node; the digest as Base64 SHA-1.
    QString CanonicalDigest(_xmlNode *Element, _xmlNode *Context);
    QByteArray CanonicalBytes(_xmlNode *Element, _xmlNode *Context);

private:
    void Initialize();
    void ReadRevocationSettings();
    QString RevocationCachePath() const;
    void FillRevocationSettings(TPkiRevocationSettings &settings);
    QString Txt(const QString &slovenian, const QString &english) const;
    void Debug(const QString &msg);
    enum class TSlot { My, MySigning, MyPublic, Recipient, RecipientSigning };
    void SelectCert(TSlot slot, const QString &Subject, const QString &FingerPrint);
    void ReleaseSessionKey();
    QByteArray SignDigestBytes(const QByteArray &data, bool dataIsHash, const char *stepPrefix);
    bool VerifyBytes(const char *data, qsizetype size, const QByteArray &aSignature);
    // The namespace declarations in scope at the context node, as attributes for the element's start tag.
    QByteArray DeclareInheritedNamespaces(_xmlNode *Context, _xmlNode *Element);
    QByteArray CanonicalOf(const QByteArray &xml, _xmlNode *Element, _xmlNode *Context);
    // The digest of the element's canonical form without one subtree (the whole document without its
    // signature), read in place.
    QString CanonicalDigestWithout(_xmlNode *Element, _xmlNode *Excluded, _xmlNode *Context);
    bool CheckSignedProperties(_xmlNode *Reference, _xmlNode *Sig, const QString &CertText);
    int Fail(int code, const QString &slovenian, const QString &english);
    TCertInfo FillCertInfo(const TPkiCertificatePtr &c);
    bool IsCompanyCert(X509 *x, const TCertInfo &info);
    QStringList CentralBankIssuers();
    void ListStoreCerts(const TPkiStore &Store, QStringList &S, QStringList *SubjectS, const TCertUsage *Usage, bool SubSet);
    void RequireRecipientForEncryption();
    QByteArray CmsEnvelope(const QByteArray &content, qsizetype headroom);
    void EncryptCMSForm(const QByteArray &content, QByteArray &aDest, bool Compress);
    void EncryptOldForm(const QByteArray &content, QByteArray &aDest, bool Compress);
    int DecryptFail(int code, const QString &text);
    int DecryptCmsBytes(const char *data, qsizetype size, QByteArray &plain, const QString &step1, const QString &step2);
    int ImportSessionKeyArea(const char *area, qsizetype s);
    int DecryptEnvelope(const QByteArray &aSrc, QByteArray &plain, bool &isText16, bool eightBit);

    QString FErrorMsg;
    bool FInitialized = false;
    std::unique_ptr<TPkiStore> FRecipientStore, FMyStore;
    QString FMyCertSubject, FMyCertFingerPrint;
    QString FMySigningCertSubject, FMySigningCertFingerPrint;
    QString FRecipientCertSubject, FRecipientCertFingerPrint;
    QString FRecipientSigningCertSubject, FRecipientSigningCertFingerPrint;
    TPkiCertificatePtr FMySigningCertInt;       // a separately selected signing certificate
    TPkiCertificatePtr FRecipientSigningCertInt; // a separately loaded certificate for checks
    bool FMyHasPrivateKey = false;               // SetMyPublicCert selects the own certificate without it
    bool FForceOldCrypt = false;
    QByteArray FSessionKey;     // the message session key (3DES, 24 bytes); empty when none
    QByteArray FSessionKeyArea; // what new-form messages carry of it
    const char *FContentCipher = nullptr; // the CMS content cipher, set at initialisation
};
