#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <QStringList>

// PDF documents signed with a certificate of the personal store: an incremental update that adds a
// signature field whose value is a detached CAdES signature (PAdES baseline B: SHA-256, the signing
// certificate referenced in the signed attributes). The field is visible, with the signature's text in an
// embedded subset of the font with a map back to Unicode, when a font for it is found; otherwise invisible.

// The rectangle (x, y, width, height; PDF points from the lower left) of a basic position 0-5 on a page.
QRectF QlPdfSignatureRect(int position, double pageWidth, double pageHeight, double leftMargin, double rightMargin,
                          double topMargin, double bottomMargin, double width, double height);
// The font file of the signature: the first of Arial, Tahoma, Verdana, Times New Roman and Georgia that
// fontconfig finds; "" when none is installed.
QString QlPdfSignatureFontFile();
// Tests give the signature a font of their own; an empty name goes back to the search.
void QlSetPdfSignatureFont(const QString &file);

// `SignPDF`: empty on success, else the error text; the output file is then not left behind.
QString QlSignPdf(const QString &inputFile, const QString &outputFile, const QString &thumbprint, bool saveAsPdfA,
                  int signaturePosition, int signatureColor);

// Where the pages' signatures go: the placement record of a page's document.
struct TQlPdfPlacement
{
    double FontSize = 8;
    double TopMargin = 40, BottomMargin = 40, LeftMargin = 40, RightMargin = 40;
    double SignatureWidth = 130, SignatureHeight = 50;
    int SignatureDefaultPositionIndex = 0;
    bool UseCustomCoordinates = false;
    double SignaturePositionX = 0, SignaturePositionY = 0;
    int PageNumber = 1;
};
// A page's document signed in memory: the signed bytes. Throws EQlFailure with the reason.
QByteArray QlSignPdfBytes(const QByteArray &pdf, const QString &thumbprint, const TQlPdfPlacement &placement,
                          bool saveAsPdfA, bool allowChanges);
// The text of a page's signature ("Podpisnik: ..." with the time, the issuer and the serial number).
QStringList QlPdfPageSignatureText(const QString &simpleName, const QString &issuerName, const QString &serial,
                                   const QString &time);
