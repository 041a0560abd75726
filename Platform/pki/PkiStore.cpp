/*
 * Keeps certificates, their keys and revocation lists as plain files, one folder per store name.
 * The TPkiStore constructor reads the folder through PkiReadStoreFile, the searches then work on
 * that list in memory, and Add and Remove change folder and list together. Protected PKCS#12 files
 * draw on a prompt and remembered passwords shared by the whole process under one mutex, so the
 * prompt has to be set before a store holding such files is opened. Revocation lists stay outside
 * the class and are read from the folder on each call.
 */
#include "Platform/pki/PkiStore.h"

#include "Platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <mutex>

namespace {

// Store files are small; anything larger is not a certificate.
constexpr qint64 kMaxStoreFile = 1 << 20;

// The lock covers both prompt and known. Readers copy what they need and release it before they
// call the prompt.
struct TPasswords
{
    std::mutex lock;
    TPkiPasswordPrompt prompt;
    QHash<QString, QString> known; // file → password, for this session only
};

TPasswords &Passwords()
{
    static TPasswords p;
    return p;
}

QByteArray ReadSmallFile(const QString &path)
{
    QFile f(path);
    // A missing, unreadable, oversized or empty file all end as an empty array, which callers take
    // as "nothing here". A file of exactly 1048576 bytes is still read.
    if (f.size() > kMaxStoreFile || !f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

EVP_PKEY *ReadPemKey(const QByteArray &bytes)
{
    // The BIO reads the bytes in place without copying them, so they must outlive it.
    BIO *bio = BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size()));
    // An encrypted PEM key is not asked for: the callback's empty password fails it.
    EVP_PKEY *k = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, const_cast<char *>(""));
    BIO_free(bio);
    ERR_clear_error();
    return k;
}

bool ParsePkcs12(PKCS12 *p12, const char *password, X509 **cert, EVP_PKEY **key)
{
    // A container that opens but holds no certificate leaves *cert null and counts as a failure
    // too. Further certificates in it are dropped.
    const bool ok = PKCS12_parse(p12, password, key, cert, nullptr) == 1 && *cert;
    ERR_clear_error();
    return ok;
}

TPkiCertificatePtr ReadPkcs12(const QString &path, const QByteArray &bytes)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    PKCS12 *p12 = d2i_PKCS12(nullptr, &p, bytes.size());
    if (!p12) {
        ERR_clear_error();
        return nullptr;
    }
    X509 *cert = nullptr;
    EVP_PKEY *key = nullptr;
    // An empty password and no password at all are different things in PKCS#12, so both are tried
    // before anyone is asked.
    bool ok = ParsePkcs12(p12, "", &cert, &key) || ParsePkcs12(p12, nullptr, &cert, &key);
    if (!ok) {
        TPasswords &pw = Passwords();
        // Password and prompt are copied out under the lock, which is then released: the prompt
        // may wait long on the user, and it may itself call SetPkiPasswordPrompt or
        // ForgetPkiPasswords without a deadlock.
        std::unique_lock<std::mutex> guard(pw.lock);
        QString password = pw.known.value(path);
        bool have = pw.known.contains(path);
        const TPkiPasswordPrompt prompt = pw.prompt;
        guard.unlock();
        // Three tries in all. A remembered password uses up the first one silently; if it no
        // longer fits, have turns false and tries two and three ask. With nothing remembered, all
        // three ask. A missing prompt or a refusal ends the loop at once.
        for (int attempt = 0; !ok && attempt < 3; ++attempt) {
            if (!have && !(prompt && prompt(path, password)))
                break;
            ok = ParsePkcs12(p12, password.toUtf8().constData(), &cert, &key);
            have = false;
            // Only a password that opened the file is remembered, and it replaces an outdated one
            // for the same path.
            if (ok) {
                guard.lock();
                pw.known.insert(path, password);
                guard.unlock();
            }
        }
        password.fill(QLatin1Char('\0'));
    }
    PKCS12_free(p12);
    if (!ok)
        return nullptr;
    return std::make_shared<TPkiCertificate>(cert, key, path);
}

QStringList StoreFilePatterns()
{
    // The ".key" and ".crl" files that may lie in the same folder are left out, so they do not
    // show up among the skipped files.
    return {QStringLiteral("*.pem"), QStringLiteral("*.crt"), QStringLiteral("*.cer"), QStringLiteral("*.der"),
            QStringLiteral("*.p12"), QStringLiteral("*.pfx")};
}

} // namespace

QString PkiStoreRoot()
{
    QString root = qEnvironmentVariable("DV_CERT_STORE_ROOT");
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/dv/certstores");
    return root;
}

// Upper case makes "my" and "MY" the same folder on a case-sensitive file system as well.
QString PkiStoreFolder(const QString &storeName) { return PkiStoreRoot() + QLatin1Char('/') + storeName.toUpper(); }

void SetPkiPasswordPrompt(TPkiPasswordPrompt prompt)
{
    TPasswords &pw = Passwords();
    std::lock_guard<std::mutex> guard(pw.lock);
    pw.prompt = std::move(prompt);
}

void ForgetPkiPasswords()
{
    TPasswords &pw = Passwords();
    std::lock_guard<std::mutex> guard(pw.lock);
    for (QString &s : pw.known)
        s.fill(QLatin1Char('\0'));
    pw.known.clear();
}

TPkiCertificatePtr PkiReadStoreFile(const QString &path)
{
    const QFileInfo fi(path);
    const QByteArray bytes = ReadSmallFile(path);
    if (bytes.isEmpty())
        return nullptr;
    const QString ext = fi.suffix().toLower();
    if (ext == QLatin1String("p12") || ext == QLatin1String("pfx"))
        return ReadPkcs12(path, bytes);
    std::vector<TPkiCertificatePtr> certs = PkiReadCertificates(bytes);
    if (certs.empty())
        return nullptr;
    // Only the first certificate of a file counts; a chain in one PEM file yields one entry.
    TPkiCertificatePtr cert = certs.front();
    cert->SetFile(path);
    // The text matches plain and typed headings alike, such as "BEGIN RSA PRIVATE KEY-----". If
    // the file gives no usable key, one is looked for beside it: completeBaseName cuts the last
    // suffix only, so "a.b.pem" leads to "a.b.key".
    EVP_PKEY *key = bytes.contains("PRIVATE KEY-----") ? ReadPemKey(bytes) : nullptr;
    if (!key) {
        const QString keyFile = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".key");
        if (QFileInfo::exists(keyFile))
            key = ReadPemKey(ReadSmallFile(keyFile));
    }
    if (key)
        cert->SetKey(key);
    return cert;
}

X509_CRL *PkiReadCrl(const QByteArray &bytes)
{
    X509_CRL *crl = nullptr;
    if (bytes.contains("-----BEGIN X509 CRL-----")) {
        BIO *bio = BIO_new_mem_buf(bytes.constData(), static_cast<int>(bytes.size()));
        crl = PEM_read_bio_X509_CRL(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
    } else {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        crl = d2i_X509_CRL(nullptr, &p, bytes.size());
    }
    ERR_clear_error();
    return crl;
}

std::vector<X509_CRL *> PkiReadStoreCrls(const QString &storeName)
{
    std::vector<X509_CRL *> list;
    const QDir dir(PkiStoreFolder(storeName));
    // Files that hold no readable list are passed over silently, and a missing folder gives an
    // empty result.
    for (const QFileInfo &fi : dir.entryInfoList({QStringLiteral("*.crl")}, QDir::Files, QDir::Name))
        if (X509_CRL *crl = PkiReadCrl(ReadSmallFile(fi.filePath())))
            list.push_back(crl);
    return list;
}

X509_CRL *PkiAddStoreCrl(const QString &storeName, const QByteArray &bytes)
{
    X509_CRL *crl = PkiReadCrl(bytes);
    if (!crl)
        return nullptr;
    const QString folder = PkiStoreFolder(storeName);
    QDir().mkpath(folder);
    // The name depends on the issuer's name alone, so a newer list lands on the path of the older
    // one. The hash is written in hex without padding: 0x1a2b gives "1a2b.crl".
    const QString path = folder + QLatin1Char('/')
                         + QString::number(qulonglong(X509_NAME_hash_ex(X509_CRL_get_issuer(crl), nullptr, nullptr, nullptr)), 16)
                         + QStringLiteral(".crl");
    unsigned char *der = nullptr;
    const int n = i2d_X509_CRL(crl, &der);
    // The list is stored as DER whichever form came in. QSaveFile puts the new file in place only
    // at commit, so a failed write leaves the earlier list intact.
    QSaveFile f(path);
    const bool ok = n > 0 && f.open(QIODevice::WriteOnly) && f.write(reinterpret_cast<const char *>(der), n) == n && f.commit();
    OPENSSL_free(der);
    if (!ok) {
        X509_CRL_free(crl);
        throw Exception(QStringLiteral("The revocation list cannot be written into the store \"%1\".").arg(storeName));
    }
    return crl;
}

TPkiStore::TPkiStore(const QString &storeName) : name(storeName.toUpper())
{
    const QDir dir(PkiStoreFolder(name));
    // Sorting by name fixes the order of the list, and with it which of several matches a search
    // returns first.
    for (const QFileInfo &fi : dir.entryInfoList(StoreFilePatterns(), QDir::Files, QDir::Name))
        if (TPkiCertificatePtr c = PkiReadStoreFile(fi.filePath()))
            certs.push_back(std::move(c));
        else
            skipped << fi.fileName();
}

TPkiCertificatePtr TPkiStore::FindByThumbprint(const QByteArray &thumbprint, const TPkiCertificate *previous) const
{
    // The previous certificate is recognised by its address, not its content. One that is not in
    // this list moves the search to the end, and the result is null.
    auto it = certs.begin();
    if (previous) {
        while (it != certs.end() && it->get() != previous)
            ++it;
        if (it != certs.end())
            ++it;
    }
    for (; it != certs.end(); ++it)
        if ((*it)->Thumbprint() == thumbprint)
            return *it;
    return nullptr;
}

TPkiCertificatePtr TPkiStore::FindBySubject(const QString &part) const
{
    for (const TPkiCertificatePtr &c : certs)
        if (c->SubjectSimple().contains(part, Qt::CaseInsensitive))
            return c;
    return nullptr;
}

void TPkiStore::Add(const TPkiCertificatePtr &cert)
{
    const QString folder = PkiStoreFolder(name);
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("The certificate store \"%1\" cannot be created.").arg(name));
    const QByteArray thumb = cert->Thumbprint();
    const QString path = folder + QLatin1Char('/') + QString::fromLatin1(thumb.toHex().toUpper()) + QStringLiteral(".pem");
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert->Cert());
    // The null cipher writes the key unencrypted, the only form ReadPemKey can read back.
    if (cert->HasKey())
        PEM_write_bio_PrivateKey(bio, cert->Key(), nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    QSaveFile f(path);
    bool ok = f.open(QIODevice::WriteOnly);
    // The permissions are narrowed while the file is still empty, before the key's bytes go into
    // it.
    if (ok && cert->HasKey())
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ok = ok && f.write(data, n) == n && f.commit();
    BIO_free(bio);
    if (!ok)
        throw Exception(QStringLiteral("The certificate cannot be written into the store \"%1\".").arg(name));
    // Another file of the same certificate is replaced by this one.
    for (auto it = certs.begin(); it != certs.end();) {
        // The path just written is spared; a copy under another name, say "server.pfx", is deleted
        // so that the next reading does not list the certificate twice.
        if ((*it)->Thumbprint() == thumb) {
            if ((*it)->File() != path && !(*it)->File().isEmpty())
                QFile::remove((*it)->File());
            it = certs.erase(it);
        } else {
            ++it;
        }
    }
    // This has to follow the loop: if the same object was already listed, its old path was needed
    // there to delete the old file.
    cert->SetFile(path);
    certs.push_back(cert);
}

bool TPkiStore::Remove(const QByteArray &thumbprint)
{
    bool found = false;
    // The loop runs to the end because the folder may hold the same certificate in several files;
    // all entries with the thumbprint go.
    for (auto it = certs.begin(); it != certs.end();) {
        if ((*it)->Thumbprint() == thumbprint) {
            if (!(*it)->File().isEmpty())
                QFile::remove((*it)->File());
            it = certs.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found;
}
