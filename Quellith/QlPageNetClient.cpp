/*
 * Answers the "netClient" requests of a page: sending requests to the session server, signing PDF
 * documents with a certificate, and capturing a signature on the pad to attach it to a document.
 * QlPageNetClientCall picks the member and reports through handled whether it knew it. The signing
 * members share the thumbprint kept in TQlPageSigning, so a certificate picked once serves later
 * calls. Documents and pictures travel as Base64 text, and the server's named actions fetch and
 * store them.
 */
#include "Quellith/QlPageNetClient.h"

#include "Quellith/QlCertificates.h"
#include "Quellith/QlCom.h"
#include "Quellith/QlCrypto.h"
#include "Quellith/QlLog.h"
#include "Quellith/QlPdfSigning.h"
#include "Quellith/QlServerCalls.h"
#include "Quellith/QlSession.h"
#include "Quellith/QlSessionFiles.h"
#include "Quellith/QlSignaturePads.h"


#include "Quellith/QlPageCall.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {


// The user picks one of the personal certificates ("MY"); empty when none was picked.
QString ChooseCertificate()
{
    return QlChooseCertificate(QStringLiteral("Certificates"), QStringLiteral("Select one to sign"),
                               QlReadCertificateStore(QStringLiteral("MY")));
}

QString Thumbprint(TQlPageSigning &signing)
{
    // The session's own certificate comes first, then the one picked earlier, and only then is the
    // user asked. The pick is stored in signing for the next call; when nothing was picked it
    // stays empty, so the next call asks again.
    QString t = TQlSession::Instance().ClientCertificateThumbprint();
    if (t.isEmpty())
        t = signing.ChosenThumbprint;
    if (t.isEmpty())
        t = signing.ChosenThumbprint = ChooseCertificate();
    if (t.isEmpty())
        throw EQlFailure(QStringLiteral("CertificateNotFound"));
    return t;
}

// The placement record of a page's document information.
TQlPdfPlacement PlacementOf(const QJsonObject &info)
{
    TQlPdfPlacement p;
    // A field that is missing or not a JSON number keeps the record's own default, so the text
    // "12" counts as absent.
    auto number = [&](const char *name, double fallback) { return info.value(QLatin1String(name)).toDouble(fallback); };
    p.FontSize = number("FontSize", p.FontSize);
    p.TopMargin = number("TopMargin", p.TopMargin);
    p.BottomMargin = number("BottomMargin", p.BottomMargin);
    p.LeftMargin = number("LeftMargin", p.LeftMargin);
    p.RightMargin = number("RightMargin", p.RightMargin);
    p.SignatureWidth = number("SignatureWidth", p.SignatureWidth);
    p.SignatureHeight = number("SignatureHeight", p.SignatureHeight);
    // toInt falls back for numbers that are not whole as well, so 2.5 gives 0 here and page 1 for
    // PageNumber.
    p.SignatureDefaultPositionIndex = info.value(QLatin1String("SignatureDefaultPositionIndex")).toInt(0);
    p.UseCustomCoordinates = info.value(QLatin1String("UseCustomCoordinates")).toBool(false);
    p.SignaturePositionX = number("SignaturePositionX", 0);
    p.SignaturePositionY = number("SignaturePositionY", 0);
    p.PageNumber = info.value(QLatin1String("PageNumber")).toInt(1);
    return p;
}

// A basic position with margins: the x margin stands for the left or right one, the y margin for the
// bottom or top one.
TQlPdfPlacement PlacementOf(int position, double marginX, double marginY, double width, double height, double fontSize)
{
    TQlPdfPlacement p;
    p.SignatureDefaultPositionIndex = position;
    // Both sides get the same margin, so the value holds whichever side the position index
    // selects. Fields not set here keep the record's defaults.
    p.LeftMargin = p.RightMargin = marginX;
    p.TopMargin = p.BottomMargin = marginY;
    p.SignatureWidth = width;
    p.SignatureHeight = height;
    p.FontSize = fontSize;
    return p;
}

// Runs a named action of the server and hands its output to the page as a plain value.
QVariant ActionNumber(const QString &code, const QJsonObject &input)
{
    return QlActionOutput(QlNamedAction(code, input, true)).toVariant();
}

QVariant SendImage(int docVersionId, const QByteArray &image, const QJsonObject &placement, bool withPosition)
{
    // Stops before the server is called, so an empty capture does not reach the document.
    if (image.isEmpty())
        throw EQlFailure(QStringLiteral("The signature pad gave no picture."));
    QJsonObject input = placement;
    input.insert(QStringLiteral("kdsDocumentVersionId"), docVersionId);
    input.insert(QStringLiteral("signatureImage"), QString::fromLatin1(image.toBase64()));
    // The action has to fit the placement's fields: withPosition goes with the object from
    // Position, its absence with the one from Placeholder. The document id and the picture are
    // added beside those fields at the same level.
    return ActionNumber(withPosition ? QStringLiteral("Signing.ManualVersionDocIdWithPosition")
                                     : QStringLiteral("Signing.ManualVersionDocId"),
                        input);
}

QJsonObject Position(double left, double top, double width, double height)
{
    return {{QStringLiteral("left"), left}, {QStringLiteral("top"), top}, {QStringLiteral("width"), width},
            {QStringLiteral("height"), height}};
}

QJsonObject Placeholder(int index, bool findByTag)
{
    return {{QStringLiteral("signaturePlaceholderIndex"), index}, {QStringLiteral("findByTag"), findByTag}};
}

} // namespace

QString QlPageSendRequest(const QString &url, const QString &method, const QString &body64, const QString &accept,
                          const QString &contentType)
{
    QString base = TQlSession::Instance().ServerUrl();
    // Joins with exactly one slash, whatever the two sides bring: a base without its slash gets
    // one, and "//api/x" loses both of its own. The url is appended in every case, so even a full
    // address becomes a path below the session server's.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString path = url;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    // Decoding stops at a malformed character and the request is not sent. An empty body is valid
    // and gives empty bytes.
    const auto body = QByteArray::fromBase64Encoding(body64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!body)
        throw EQlFailure(QStringLiteral("BODY:") + body64 + QLatin1Char('!'));
    // Arguments left empty keep the defaults of the settings.
    TQlHttpSettings s;
    if (!method.isEmpty())
        s.Method = method.toLatin1();
    if (!accept.isEmpty())
        s.Accept = accept.toLatin1();
    if (!contentType.isEmpty())
        s.ContentType = contentType.toLatin1();
    try {
        const QByteArray bytes = *body;
        // A GET without content passes no body at all, while another method with empty content
        // passes an empty one.
        const TQlHttpReply reply = TQlSession::Instance().Request(base + path, bytes.isEmpty() && s.Method == "GET" ? nullptr : &bytes, s);
        const QString text = QString::fromUtf8(reply.Body);
        // The page gets the status and the first line of the body: a reply 200 with "OK", a line
        // break and more gives "200: OK".
        return QStringLiteral("%1: ").arg(reply.Status) + text.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
    } catch (const EQlFailure &e) {
        // A failed request comes back as text and is not thrown, so the page must look for "ERROR:
        // " in a result. With an HTTP status the server's body is added.
        if (e.HttpStatus > 0)
            return QStringLiteral("ERROR: ") + e.Message() + QStringLiteral(" CONTENT:") + e.HttpBody;
        return QStringLiteral("ERROR: ") + e.Message();
    }
}

QVariant QlPageNetClientCall(const QString &m, const QVariantList &a, TQlPageSigning &signing, bool &handled)
{
    // Set first because the members return from many places; only the fall-through at the end
    // takes it back.
    handled = true;
    if (m == QLatin1String("SendRequest"))
        return QlPageSendRequest(PageArg(a, 0), PageArg(a, 1), PageArg(a, 2), PageArg(a, 3), PageArg(a, 4));
    if (m == QLatin1String("IsCurrentCertificateThumbprint"))
        return TQlSession::Instance().HasClientCertificate();
    if (m == QLatin1String("GetUserCertificates")) {
        // Asks even when a certificate was picked before, and the answer replaces it. Picking none
        // clears the earlier choice and returns false.
        signing.ChosenThumbprint = ChooseCertificate();
        return !signing.ChosenThumbprint.isEmpty();
    }
    if (m == QLatin1String("AttachElectronicSignature2")) {
        // Text that is not a JSON object gives an empty object, which ends in the same error as
        // missing content.
        const QJsonObject info = QJsonDocument::fromJson(PageArg(a, 0).toUtf8()).object();
        const QString content = info.value(QStringLiteral("Content")).toString();
        if (content.isEmpty())
            throw EQlFailure(QStringLiteral("DocumentContentIsEmpty"));
        // Called outside the try, so a missing certificate keeps its plain "CertificateNotFound"
        // and does not get the "ErrorSigning: " prefix.
        const QString thumbprint = Thumbprint(signing);
        try {
            return QString::fromLatin1(QlSignPdfBytes(QByteArray::fromBase64(content.toLatin1()), thumbprint, PlacementOf(info),
                                                      PageBoolArg(a, 1, false), PageBoolArg(a, 2, true))
                                               .toBase64());
        } catch (const EQlFailure &e) {
            throw EQlFailure(QStringLiteral("ErrorSigning: ") + e.Message());
        }
    }
    if (m == QLatin1String("AttachElectronicSignature")) {
        const int docVersionId = PageIntArg(a, 0, 0);
        // Comes before the document is fetched, so a user without a certificate causes no
        // download.
        const QString thumbprint = Thumbprint(signing);
        const QByteArray pdf = QlActionBytes(QlActionOutput(QlNamedAction(
                QStringLiteral("Signing.GetDocumentContent"), {{QStringLiteral("kdsDocumentVersionId"), docVersionId}}, true)));
        QByteArray signedPdf;
        try {
            // Arguments 3 to 8 are position, x margin, y margin, width, height and font size; left
            // out, they give position 0, margins of 40, a field of 130 by 50 and size 8.
            signedPdf = QlSignPdfBytes(pdf, thumbprint,
                                       PlacementOf(PageIntArg(a, 3, 0), PageIntArg(a, 4, 40), PageIntArg(a, 5, 40),
                                                   PageIntArg(a, 6, 130), PageIntArg(a, 7, 50), PageIntArg(a, 8, 8)),
                                       PageBoolArg(a, 1, false), PageBoolArg(a, 2, true));
        } catch (const EQlFailure &) {
            throw EQlFailure(QStringLiteral("CertificateNotFound"));
        }
        // The signed file is saved under the same document version id it was fetched with.
        return ActionNumber(QStringLiteral("Signing.SaveDocumentVersionFile"),
                            {{QStringLiteral("kdsDocumentVersionId"), docVersionId},
                             {QStringLiteral("file"), QString::fromLatin1(signedPdf.toBase64())}});
    }
    if (m == QLatin1String("StartSignatureCapture")) {
        QlStepOverPad().StartCapture();
        return QVariant();
    }
    if (m == QLatin1String("StopSignatureCapture")) {
        // Ends the capture and drops the picture; StopSignatureCapture2 is the member that returns
        // it.
        QlStepOverPad().StopCaptureBytes();
        return QVariant();
    }
    if (m == QLatin1String("StopSignatureCapture2")) {
        const QByteArray image = QlStepOverPad().StopCaptureBytes();
        // An empty capture becomes null, which the page can tell from a picture.
        return image.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(image.toBase64()));
    }
    if (m == QLatin1String("StopSignatureCaptureAndAttachToDoc"))
        return SendImage(PageIntArg(a, 0, 0), QlStepOverPad().StopCaptureBytes(),
                         Position(a.value(1).toDouble(), a.value(2).toDouble(), a.value(3).toDouble(), a.value(4).toDouble()), true);
    // The trailing 2 in the member's name is what turns findByTag on; without it the placeholder
    // is given by index alone.
    if (m == QLatin1String("StopSignatureCaptureAndAttachToDocWithPlaceholder") ||
        m == QLatin1String("StopSignatureCaptureAndAttachToDocWithPlaceholder2"))
        return SendImage(PageIntArg(a, 0, 0), QlStepOverPad().StopCaptureBytes(),
                         Placeholder(PageIntArg(a, 1, 0), m.endsWith(QLatin1Char('2'))), false);
    // The picture comes from the page here and not from the pad. Width and height may be left out
    // and are then sent as -1, whereas a missing left or top becomes 0.
    if (m == QLatin1String("AttachManualSignatureToPdfWithPosition"))
        return SendImage(PageIntArg(a, 0, 0), QByteArray::fromBase64(PageArg(a, 1).toLatin1()),
                         Position(a.value(2).toDouble(), a.value(3).toDouble(), a.size() > 4 ? a.value(4).toDouble() : -1,
                                  a.size() > 5 ? a.value(5).toDouble() : -1),
                         true);
    if (m == QLatin1String("AttachManualSignatureToPdfWithPlaceholder"))
        return SendImage(PageIntArg(a, 0, 0), QByteArray::fromBase64(PageArg(a, 1).toLatin1()),
                         Placeholder(PageIntArg(a, 2, 0), PageBoolArg(a, 3, false)), false);
    if (m == QLatin1String("AttachSignatureTest")) {
        QFile f(PageArg(a, 1));
        if (!f.open(QIODevice::ReadOnly))
            throw EQlFailure(QStringLiteral("Could not find file '%1'.").arg(PageArg(a, 1)));
        return SendImage(PageIntArg(a, 0, 0), f.readAll(), Placeholder(PageIntArg(a, 2, 0), true), false);
    }
    if (m == QLatin1String("IsStepOverPadConnected"))
        return QlStepOverPad().IsConnected();
    // No member matched; the caller learns it from handled, since the null result alone could also
    // come from a member that has nothing to return.
    handled = false;
    return QVariant();
}
