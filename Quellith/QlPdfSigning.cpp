#include "Quellith/QlPdfSigning.h"

#include "Quellith/QlCertificates.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/ess.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <podofo/podofo.h>

#include <memory>
#include <string>

namespace {

// Room for the DER signature in the document, as hexadecimal digits.
constexpr size_t kSignatureRoom = 32768;

struct CmsDeleter
{
    void operator()(CMS_ContentInfo *p) const { CMS_ContentInfo_free(p); }
};
struct PdfX509Deleter
{
    void operator()(X509 *p) const { X509_free(p); }
};
struct PdfKeyDeleter
{
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
};
struct BioDeleter
{
    void operator()(BIO *p) const { BIO_free(p); }
};

QString OpenSslError(const char *what)
{
    const unsigned long code = ERR_get_error();
    char text[256] = {0};
    if (code)
        ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return QString::fromLatin1(what) + (code ? QStringLiteral(": ") + QString::fromLatin1(text) : QString());
}

// The detached signature of the signed byte ranges.
std::string CadesSignature(const std::string &data, X509 *cert, EVP_PKEY *key)
{
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    std::unique_ptr<CMS_ContentInfo, CmsDeleter> cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    if (!cms)
        throw OpenSslError("CMS_sign");
    CMS_SignerInfo *si = CMS_add1_signer(cms.get(), cert, key, EVP_sha256(), flags);
    if (!si)
        throw OpenSslError("CMS_add1_signer");
    // The signing certificate is bound into the signed attributes, so that it cannot be swapped.
    ESS_SIGNING_CERT_V2 *sc = OSSL_ESS_signing_cert_v2_new_init(EVP_sha256(), cert, nullptr, 0);
    if (!sc)
        throw OpenSslError("signing certificate");
    unsigned char *der = nullptr;
    const int derLength = i2d_ESS_SIGNING_CERT_V2(sc, &der);
    ESS_SIGNING_CERT_V2_free(sc);
    if (derLength <= 0)
        throw OpenSslError("signing certificate");
    const int added = CMS_signed_add1_attr_by_NID(si, NID_id_smime_aa_signingCertificateV2, V_ASN1_SEQUENCE, der,
                                                  derLength);
    OPENSSL_free(der);
    if (added != 1)
        throw OpenSslError("signing certificate attribute");
    std::unique_ptr<BIO, BioDeleter> in(BIO_new_mem_buf(data.data(), int(data.size())));
    if (!in || CMS_final(cms.get(), in.get(), nullptr, flags) != 1)
        throw OpenSslError("CMS_final");
    unsigned char *out = nullptr;
    const int outLength = i2d_CMS_ContentInfo(cms.get(), &out);
    if (outLength <= 0)
        throw OpenSslError("i2d_CMS_ContentInfo");
    std::string result(reinterpret_cast<const char *>(out), size_t(outLength));
    OPENSSL_free(out);
    return result;
}

void Sign(const QString &inputFile, const QString &outputFile, X509 *cert, EVP_PKEY *key)
{
    using namespace PoDoFo;
    // The library's own tracing would go to the host's standard output.
    PdfError::EnableLogging(false);
    PdfError::EnableDebug(false);
    const QByteArray input = QFile::encodeName(inputFile);
    const QByteArray output = QFile::encodeName(outputFile);
    PdfMemDocument document;
    document.Load(input.constData(), true);
    if (document.GetPageCount() < 1)
        throw QStringLiteral("The document has no pages.");
    PdfAcroForm *form = document.GetAcroForm();
    // Signatures exist and the document is only appended to from here on.
    form->GetObject()->GetDictionary().AddKey(PdfName("SigFlags"), PdfObject(pdf_int64(3)));
    form->SetNeedAppearances(false);
    PdfPage *page = document.GetPage(0);
    PdfAnnotation *widget = page->CreateAnnotation(ePdfAnnotation_Widget, PdfRect(0, 0, 0, 0));
    widget->SetFlags(ePdfAnnotationFlags_Hidden | ePdfAnnotationFlags_Invisible);
    PdfSignatureField field(widget, form, &document);
    field.SetFieldName(PdfString("Signature") );
    field.SetSignatureReason(PdfString("Podpis dokumenta"));
    field.SetSignatureDate(PdfDate());
    PdfOutputDevice file(output.constData(), true);
    PdfSignOutputDevice signer(&file);
    signer.SetSignatureSize(kSignatureRoom);
    field.SetSignature(*signer.GetSignatureBeacon());
    field.GetSignatureObject()->GetDictionary().AddKey(PdfName("SubFilter"), PdfName("ETSI.CAdES.detached"));
    document.WriteUpdate(&signer, true);
    if (!signer.HasSignaturePosition())
        throw QStringLiteral("The signature's place was not written.");
    signer.AdjustByteRange();
    signer.Seek(0);
    std::string signedBytes;
    char buffer[65536];
    for (size_t n; (n = signer.ReadForSignature(buffer, sizeof buffer)) > 0;)
        signedBytes.append(buffer, n);
    const std::string signature = CadesSignature(signedBytes, cert, key);
    if (signature.size() * 2 > kSignatureRoom)
        throw QStringLiteral("The signature is larger than its place in the document.");
    signer.SetSignature(PdfData(signature.data(), signature.size()));
    signer.Flush();
}

} // namespace

QString QlSignPdf(const QString &inputFile, const QString &outputFile, const QString &thumbprint, bool saveAsPdfA,
                  int signaturePosition, int signatureColor)
{
    // The signature is invisible: its position and colour, and PDF/A, are not applied.
    Q_UNUSED(saveAsPdfA)
    Q_UNUSED(signaturePosition)
    Q_UNUSED(signatureColor)
    if (inputFile.isEmpty() || !QFile::exists(inputFile))
        return QStringLiteral("The file \"%1\" does not exist.").arg(inputFile);
    if (outputFile.isEmpty())
        return QStringLiteral("No file was named for the signed document.");
    if (QFile(inputFile).size() > (qint64(1) << 31))
        return QStringLiteral("The file \"%1\" is too large to sign.").arg(inputFile);
    X509 *rawCert = nullptr;
    EVP_PKEY *rawKey = nullptr;
    if (!QlLoadSigningCertificate(thumbprint, &rawCert, &rawKey))
        return QStringLiteral("No certificate with a private key has the thumbprint \"%1\".").arg(thumbprint);
    const std::unique_ptr<X509, PdfX509Deleter> cert(rawCert);
    const std::unique_ptr<EVP_PKEY, PdfKeyDeleter> key(rawKey);
    QString error;
    try {
        Sign(inputFile, outputFile, cert.get(), key.get());
    } catch (const PoDoFo::PdfError &e) {
        error = QStringLiteral("The PDF document cannot be signed: ") + QString::fromLatin1(PoDoFo::PdfError::ErrorMessage(e.GetError()));
    } catch (const QString &text) {
        error = text;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!error.isEmpty())
        QFile::remove(outputFile);
    return error;
}
