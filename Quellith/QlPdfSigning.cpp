/*
 * Signs a PDF by appending an incremental update that holds a detached CMS signature and, when a
 * font is found, a few lines of visible text. The two public entry points, one for files and one
 * for bytes in memory, look up the certificate and key in the MY store, fill a TPdfLook and hand
 * it to SignCaught, which calls Sign and turns exceptions into a text. The order within Sign is
 * fixed: draw, embed the font, write the update with a gap, settle the byte range, read the
 * covered bytes back, sign them, fill the gap. One entry point returns a failure as text, the
 * other throws it as EQlFailure. The font override is shared between calls under a mutex.
 */
#include "Quellith/QlPdfSigning.h"

#include "Platform/rtl/WholeFile.h"
#include "Quellith/QlCertificates.h"
#include "Quellith/QlCom.h"
#include "Quellith/QlCrypto.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/ess.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <fontconfig/fontconfig.h>
#include <podofo/podofo.h>

#include <memory>
#include <mutex>
#include <string>

namespace {

// Room for the DER signature in the document, as hexadecimal digits.
constexpr size_t kSignatureRoom = 32768;

// Frees the CMS structure on each way out, so the throws in CadesSignature need no cleanup of it.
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
// The memory BIO reads the caller's buffer in place, so that buffer must outlive the BIO.
struct BioDeleter
{
    void operator()(BIO *p) const { BIO_free(p); }
};

// Takes the oldest error of the thread's OpenSSL queue and then empties the queue, so that a later
// failure does not report a leftover. With nothing queued the text is what alone.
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
    // CMS_PARTIAL puts off digesting and signing until CMS_final, which leaves room to add the
    // certificate attribute first. CMS_DETACHED keeps the document out of the result, and
    // CMS_BINARY stops the line-end translation that would change the digest.
    const unsigned flags = CMS_DETACHED | CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP;
    std::unique_ptr<CMS_ContentInfo, CmsDeleter> cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    if (!cms)
        throw OpenSslError("CMS_sign");
    // The signer info belongs to cms and is not freed here.
    CMS_SignerInfo *si = CMS_add1_signer(cms.get(), cert, key, EVP_sha256(), flags);
    if (!si)
        throw OpenSslError("CMS_add1_signer");
    // The signing certificate is bound into the signed attributes, so that it cannot be swapped.
    ESS_SIGNING_CERT_V2 *sc = OSSL_ESS_signing_cert_v2_new_init(EVP_sha256(), cert, nullptr, 0);
    if (!sc)
        throw OpenSslError("signing certificate");
    // A null pointer makes OpenSSL allocate the buffer, which must go back through OPENSSL_free.
    unsigned char *der = nullptr;
    const int derLength = i2d_ESS_SIGNING_CERT_V2(sc, &der);
    ESS_SIGNING_CERT_V2_free(sc);
    if (derLength <= 0)
        throw OpenSslError("signing certificate");
    // The call copies the encoded sequence, so der can be released before the result is checked.
    const int added = CMS_signed_add1_attr_by_NID(si, NID_id_smime_aa_signingCertificateV2, V_ASN1_SEQUENCE, der,
                                                  derLength);
    OPENSSL_free(der);
    if (added != 1)
        throw OpenSslError("signing certificate attribute");
    // Digests the data, completes the signed attributes and signs them. The certificate attribute
    // has to be in place by now: one added later would not be covered by the signature.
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

// How the signature looks: invisible, or its text in a rectangle of a page.
struct TPdfLook
{
    // Set by the entry points only when a font file was found; the document is signed either way.
    bool Visible = false;
    int PageIndex = 0;  // from 0
    bool UsePosition = false; // Position against the page's size, else Rect as given
    int Position = 0;
    // Margins and signature size, read by Sign only with UsePosition.
    TQlPdfPlacement Placement;
    QRectF Rect;
    QStringList Lines;
    QString FontFile;
    double FontSize = 8;
    unsigned Color = 0; // 0x00BBGGRR
};

// The cast picks PoDoFo's UTF-8 constructor; as plain char the bytes would be taken for a
// single-byte encoding and letters such as Č would be lost.
PoDoFo::PdfString PdfText(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return PoDoFo::PdfString(reinterpret_cast<const PoDoFo::pdf_utf8 *>(utf8.constData()));
}

// Draws the lines into a form object as large as rect and makes it the widget's look. Coordinates
// inside start at the rectangle's own lower left corner, so only its width and height count here.
void DrawAppearance(PoDoFo::PdfMemDocument &document, PoDoFo::PdfAnnotation *widget, const TPdfLook &look, const QRectF &rect)
{
    using namespace PoDoFo;
    PdfXObject appearance(PdfRect(0, 0, rect.width(), rect.height()), &document);
    PdfPainter painter;
    painter.SetPage(&appearance);
    const QByteArray fontFile = QFile::encodeName(look.FontFile);
    const QByteArray family = QFileInfo(look.FontFile).completeBaseName().toUtf8();
    // A subset of the font with two-byte glyph codes and a map back to Unicode: the signer's name keeps every
    // letter (Č, Ć, Đ have no WinAnsi code), and the text can be found and copied.
    PdfFont *font = document.CreateFontSubset(family.constData(), false, false, false,
                                              PdfEncodingFactory::GlobalIdentityEncodingInstance(), fontFile.constData());
    if (!font)
        throw QStringLiteral("The signature's font cannot be loaded.");
    font->SetFontSize(float(look.FontSize));
    painter.SetFont(font);
    // Red is the lowest byte: 0x000000FF gives (1, 0, 0) and 0x00FF0000 gives (0, 0, 1), pure
    // blue.
    painter.SetColor((look.Color & 0xFF) / 255.0, ((look.Color >> 8) & 0xFF) / 255.0, ((look.Color >> 16) & 0xFF) / 255.0);
    // Baselines go down from the top edge by 1.2 times the font size. At height 50 and size 8 they
    // are 40.4, 30.8, 21.2 and 11.6, which holds the four lines of a page's signature. Lines are
    // not wrapped.
    const double line = look.FontSize * 1.2;
    double y = rect.height() - line;
    for (const QString &text : look.Lines) {
        painter.DrawText(2, y, PdfText(text));
        y -= line;
    }
    painter.FinishPage();
    widget->SetAppearanceStream(&appearance);
}

// The document's bytes signed into the output file.
void Sign(const QByteArray &input, const QString &outputFile, X509 *cert, EVP_PKEY *key, TPdfLook look)
{
    using namespace PoDoFo;
    // The library's own tracing would go to the host's standard output.
    PdfError::EnableLogging(false);
    PdfError::EnableDebug(false);
    const QByteArray output = QFile::encodeName(outputFile);
    PdfMemDocument document;
    // Loaded for update: the existing bytes stay as they are and changes are appended, which
    // leaves the byte ranges of earlier signatures untouched.
    document.LoadFromBuffer(input.constData(), long(input.size()), true);
    if (document.GetPageCount() < 1)
        throw QStringLiteral("The document has no pages.");
    // The index counts from 0 and the message from 1: with three pages, index 3 is refused as page
    // 4. A page number of 0 arrives as index -1 and is refused too.
    if (look.PageIndex < 0 || look.PageIndex >= document.GetPageCount())
        throw QStringLiteral("The document has no page %1.").arg(look.PageIndex + 1);
    PdfAcroForm *form = document.GetAcroForm();
    // Signatures exist and the document is only appended to from here on.
    form->GetObject()->GetDictionary().AddKey(PdfName("SigFlags"), PdfObject(pdf_int64(3)));
    // Keeps viewers from building the field's look anew in place of the one drawn here.
    form->SetNeedAppearances(false);
    PdfPage *page = document.GetPage(look.PageIndex);
    QRectF rect = look.Rect;
    if (look.UsePosition) {
        // The basic positions are measured on the first page.
        const PdfRect size = document.GetPage(0)->GetPageSize();
        const TQlPdfPlacement &p = look.Placement;
        rect = QlPdfSignatureRect(look.Position, size.GetWidth(), size.GetHeight(), p.LeftMargin, p.RightMargin,
                                  p.TopMargin, p.BottomMargin, p.SignatureWidth, p.SignatureHeight);
    }
    // A signature field needs a widget even when nothing is shown; the empty rectangle marks it as
    // invisible.
    PdfAnnotation *widget =
            page->CreateAnnotation(ePdfAnnotation_Widget, look.Visible ? PdfRect(rect.x(), rect.y(), rect.width(), rect.height())
                                                                       : PdfRect(0, 0, 0, 0));
    if (look.Visible) {
        widget->SetFlags(ePdfAnnotationFlags_Print);
        DrawAppearance(document, widget, look, rect);
    } else {
        widget->SetFlags(ePdfAnnotationFlags_Hidden | ePdfAnnotationFlags_Invisible);
    }
    PdfSignatureField field(widget, form, &document);
    field.SetFieldName(PdfString("Signature"));
    field.SetSignatureReason(PdfString("Podpis dokumenta"));
    field.SetSignatureDate(PdfDate());
    // The file is truncated on opening, so outputFile must be the temporary name that SignCaught
    // passes and not the caller's own file.
    PdfOutputDevice file(output.constData(), true);
    PdfSignOutputDevice signer(&file);
    // The size must be set before the beacon is taken. The beacon is a placeholder that the signer
    // recognises while the update is written, and so learns where the signature belongs.
    signer.SetSignatureSize(kSignatureRoom);
    field.SetSignature(*signer.GetSignatureBeacon());
    // Tells a verifier to expect CAdES, in line with the attribute added in CadesSignature. It
    // must be set before writing, because this dictionary entry is itself among the signed bytes.
    field.GetSignatureObject()->GetDictionary().AddKey(PdfName("SubFilter"), PdfName("ETSI.CAdES.detached"));
    // The subset holds the glyphs drawn so far; the incremental update does not embed it on its own.
    document.EmbedSubsetFonts();
    document.WriteUpdate(&signer, true);
    if (!signer.HasSignaturePosition())
        throw QStringLiteral("The signature's place was not written.");
    // The byte range lies within the signed bytes, so it needs its final numbers before they are
    // read back. ReadForSignature leaves out the gap, which can therefore be filled afterwards.
    signer.AdjustByteRange();
    signer.Seek(0);
    std::string signedBytes;
    char buffer[65536];
    for (size_t n; (n = signer.ReadForSignature(buffer, sizeof buffer)) > 0;)
        signedBytes.append(buffer, n);
    const std::string signature = CadesSignature(signedBytes, cert, key);
    // Each byte takes two hexadecimal digits: 16384 bytes just fill the 32768 digits, and 16385
    // are refused.
    if (signature.size() * 2 > kSignatureRoom)
        throw QStringLiteral("The signature is larger than its place in the document.");
    signer.SetSignature(PdfData(signature.data(), signature.size()));
    signer.Flush();
}

// The signing itself; "" or the reason. The signed document is written beside the output file and takes
// its place only when whole: a failure leaves nothing of it, and an earlier file of that name as it was.
QString SignCaught(const QByteArray &input, const QString &outputFile, X509 *cert, EVP_PKEY *key, const TPdfLook &look)
{
    // Empty means success, so whatever is thrown below must carry a text. The QString messages
    // come from Sign and its helpers and pass unchanged.
    QString error;
    try {
        TWholeFileByName whole(outputFile);
        Sign(input, whole.TempName(), cert, key, look);
        // Sign's output device is local to Sign and thus already closed when the file gets its
        // final name.
        whole.Commit();
    } catch (const PoDoFo::PdfError &e) {
        error = QStringLiteral("The PDF document cannot be signed: ") + QString::fromLatin1(PoDoFo::PdfError::ErrorMessage(e.GetError()));
    } catch (const QString &text) {
        error = text;
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    return error;
}

// Also the answer for a certificate that is present without its private key, since both entry
// points test the two together.
QString NotFoundText(const QString &thumbprint)
{
    return QStringLiteral("SignPDF: Certificate with thumbprint ''") + thumbprint + QStringLiteral("'' could not be found.");
}

// The certificate's names for the text: its common name (else the subject's values) and the issuer's.
void CertificateNames(const TPkiCertificatePtr &cert, QString &simpleName, QString &issuerName)
{
    // These defaults stand when the store's list has no entry with this thumbprint.
    simpleName = cert->SubjectSimple();
    issuerName = QString();
    const QString thumbprint = QString::fromLatin1(cert->Thumbprint().toHex().toUpper());
    for (const TQlCertificateInfo &info : QlReadCertificateStore(QStringLiteral("MY")))
        if (info.Thumbprint.compare(thumbprint, Qt::CaseInsensitive) == 0) {
            // An empty common name does not replace the default. The loop runs on after a match,
            // so the last matching entry decides.
            if (!info.SubjectCommonName.isEmpty())
                simpleName = info.SubjectCommonName;
            issuerName = info.IssuerCommonName;
        }
}

// Local time, for the visible text only; Sign sets the field's own date separately.
QString SigningTime() { return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")); }

} // namespace

// Positions run from right to left, 0 to 2 along the top and 3 to 5 along the bottom. A number
// outside that range ends at the top right, like 0.
QRectF QlPdfSignatureRect(int position, double pageWidth, double pageHeight, double leftMargin, double rightMargin,
                          double topMargin, double bottomMargin, double width, double height)
{
    // On a page of 595 by 842 with margins of 40 and a signature of 130 by 50, left is 40, centre
    // 232.5, right 425, bottom 40 and top 752.
    const double left = leftMargin, centre = pageWidth / 2 - width / 2, right = pageWidth - rightMargin - width;
    const double bottom = bottomMargin, top = pageHeight - topMargin - height;
    switch (position) {
    case 5: return QRectF(left, bottom, width, height);
    case 4: return QRectF(centre, bottom, width, height);
    case 3: return QRectF(right, bottom, width, height);
    case 2: return QRectF(left, top, width, height);
    case 1: return QRectF(centre, top, width, height);
    default: return QRectF(right, top, width, height);
    }
}

namespace {
// Guards givenFont, which may be set on one thread while another signs.
std::mutex givenFontLock;
QString givenFont;
} // namespace

// The file is not tried here; one that cannot be loaded shows only when DrawAppearance uses it.
void QlSetPdfSignatureFont(const QString &file)
{
    std::lock_guard g(givenFontLock);
    givenFont = file;
}

// A given font wins over the search. The lock covers only the copy of its name, not the slower
// work with fontconfig.
QString QlPdfSignatureFontFile()
{
    {
        std::lock_guard g(givenFontLock);
        if (!givenFont.isEmpty())
            return givenFont;
    }
    static const char *const families[] = {"Arial", "Tahoma", "Verdana", "Times New Roman", "Georgia"};
    // Repeated calls do no harm: fontconfig returns at once when it is already initialised.
    if (!FcInit())
        return QString();
    for (const char *family : families) {
        FcPattern *pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
        // Slant and weight keep the italic and bold files of the family out of the list.
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
        FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
        FcObjectSet *objects = FcObjectSetBuild(FC_FILE, nullptr);
        // A list, not a match: a font standing in for the family does not count.
        FcFontSet *fonts = FcFontList(nullptr, pattern, objects);
        QString file;
        // The path points into the font set, so it is copied before the set is destroyed below.
        for (int i = 0; fonts && i < fonts->nfont && file.isEmpty(); ++i) {
            FcChar8 *path = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) == FcResultMatch && path)
                file = QFile::decodeName(reinterpret_cast<const char *>(path));
        }
        if (fonts)
            FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        if (!file.isEmpty())
            return file;
    }
    return QString();
}

QStringList QlPdfPageSignatureText(const QString &simpleName, const QString &issuerName, const QString &serial,
                                   const QString &time)
{
    return {QStringLiteral("Podpisnik: ") + simpleName, time, QStringLiteral("Izdajatelj: ") + issuerName,
            QStringLiteral("Št. certifikata: ") + serial};
}

// Signs on the first page with the margins, size and 8 point text of the defaults. The result is
// empty or the reason of the failure.
QString QlSignPdf(const QString &inputFile, const QString &outputFile, const QString &thumbprint, bool saveAsPdfA,
                  int signaturePosition, int signatureColor)
{
    // PDF/A output is not made: the document keeps its own form.
    Q_UNUSED(saveAsPdfA)
    if (inputFile.isEmpty() || !QFile::exists(inputFile))
        return QStringLiteral("The file \"%1\" does not exist.").arg(inputFile);
    if (outputFile.isEmpty())
        return QStringLiteral("No file was named for the signed document.");
    if (QFile(inputFile).size() > (qint64(1) << 31))
        return QStringLiteral("The file \"%1\" is too large to sign.").arg(inputFile);
    const TPkiCertificatePtr cert = QlFindCertificateIn(QStringLiteral("MY"), thumbprint);
    if (!cert || !cert->HasKey())
        return NotFoundText(thumbprint);
    QFile in(inputFile);
    if (!in.open(QIODevice::ReadOnly))
        return QStringLiteral("The file \"%1\" cannot be read.").arg(inputFile);
    TPdfLook look;
    look.FontFile = QlPdfSignatureFontFile();
    look.Visible = !look.FontFile.isEmpty();
    look.UsePosition = true;
    // A negative position counts as 0, the top right.
    look.Position = signaturePosition >= 0 ? signaturePosition : 0;
    // Zero or less leaves the text black.
    if (signatureColor > 0)
        look.Color = unsigned(signatureColor);
    QString simpleName, issuerName;
    CertificateNames(cert, simpleName, issuerName);
    look.Lines = {QStringLiteral("Podpis:"), simpleName, SigningTime()};
    // The input is read whole before the output file is begun.
    return SignCaught(in.readAll(), outputFile, cert->Cert(), cert->Key(), look);
}

// Takes the same path as QlSignPdf, but through a file in a temporary folder, because the signer
// writes a file and reads it back. The folder and the signed copy go when dir is destroyed.
QByteArray QlSignPdfBytes(const QByteArray &pdf, const QString &thumbprint, const TQlPdfPlacement &placement,
                          bool saveAsPdfA, bool allowChanges)
{
    // Never a certifying signature, whether later changes are allowed or not; PDF/A is not made.
    Q_UNUSED(saveAsPdfA)
    Q_UNUSED(allowChanges)
    const TPkiCertificatePtr cert = QlFindCertificateIn(QStringLiteral("MY"), thumbprint);
    if (!cert || !cert->HasKey())
        throw EQlFailure(NotFoundText(thumbprint));
    TPdfLook look;
    look.FontFile = QlPdfSignatureFontFile();
    look.Visible = !look.FontFile.isEmpty();
    look.FontSize = placement.FontSize > 0 ? placement.FontSize : 8;
    look.Placement = placement;
    if (placement.UseCustomCoordinates) {
        // Page 1 becomes index 0; a number outside the document is refused by Sign.
        look.PageIndex = placement.PageNumber - 1;
        look.Rect = QRectF(placement.SignaturePositionX, placement.SignaturePositionY, placement.SignatureWidth,
                           placement.SignatureHeight);
    } else {
        // PageNumber is not read on this branch: a basic position goes on the first page.
        look.UsePosition = true;
        look.Position = placement.SignatureDefaultPositionIndex;
    }
    QString simpleName, issuerName;
    CertificateNames(cert, simpleName, issuerName);
    look.Lines = QlPdfPageSignatureText(simpleName, issuerName, cert->SerialDecimal(), SigningTime());
    QTemporaryDir dir;
    if (!dir.isValid())
        throw EQlFailure(QStringLiteral("No temporary folder for signing."));
    const QString out = dir.filePath(QStringLiteral("signed.pdf"));
    const QString failure = SignCaught(pdf, out, cert->Cert(), cert->Key(), look);
    if (!failure.isEmpty())
        throw EQlFailure(failure);
    // Declared after dir, so it is closed before the folder is removed.
    QFile signedFile(out);
    if (!signedFile.open(QIODevice::ReadOnly))
        throw EQlFailure(QStringLiteral("The signed document is missing."));
    return signedFile.readAll();
}
