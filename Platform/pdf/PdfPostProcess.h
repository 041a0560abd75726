#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

#include <vector>

// Finishing of PDF files that are already written: a picture over every page, encryption and link
// annotations. Every operation rewrites the file through a temporary in its folder and a rename, so on
// failure (false, with the reason in Error) the file is as it was.
namespace PdfPostProcess {

// The largest picture (in pixels) that a stamp decodes.
constexpr qint64 MaxStampPicturePixels = 40LL * 1000 * 1000;

// The picture in Bytes (PNG, JPEG, BMP ...); a null image when it does not decode or is larger than the cap.
QImage DecodeCappedImage(const QByteArray &Bytes);

// Draws Picture over each page, stretched to the page's visible width and height.
bool StampPicture(const QString &FileName, const QImage &Picture, QString *Error = nullptr);

struct TPdfPermissions
{
    bool Print = true, Modify = true, Copy = true, Annotate = true;
};
// 128-bit AES with the user password (may be empty: opens without asking) and the owner password.
bool Encrypt(const QString &FileName, const QString &UserPassword, const QString &OwnerPassword,
             const TPdfPermissions &Permissions, QString *Error = nullptr);

// A link to Uri over Rect of page PageIndex (from 0); Rect in points from the page's top-left corner.
struct TPdfUriLink
{
    int PageIndex = 0;
    QRectF Rect;
    QString Uri;
};
bool AddUriLinks(const QString &FileName, const std::vector<TPdfUriLink> &Links, QString *Error = nullptr);

// The file read and written again unchanged (what every operation above costs at the least).
bool Rewrite(const QString &FileName, QString *Error = nullptr);

// The number of pages, -1 when the file is not a PDF qpdf can read.
int PageCount(const QString &FileName);

} // namespace PdfPostProcess
