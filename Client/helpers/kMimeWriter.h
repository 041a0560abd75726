#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;

// The pieces of the MIME messages the mail component composes.

// Quoted-printable of UTF-8 text: line breaks become CR LF, lines at most 76 characters with soft breaks.
QByteArray QuotedPrintableEncode(const QByteArray &utf8);
// A header text: as it stands when it is printable ASCII, else an RFC 2047 word in UTF-8.
QByteArray MimeHeaderText(const QString &text);
// Base64 of everything in `in`, in lines of 76 characters ending in CR LF, read and written in blocks.
// Raises Exception when writing fails.
void WriteBase64Lines(QIODevice &in, QIODevice &out);
// The visible text of an HTML document's body (CR LF between lines).
QString HtmlVisibleText(const QString &html);

// The HTML body with its local files as "cid:" references and the inline element list ("key=path" lines):
// "Element<n>" for the n-th image counted over all images, "Element-<m>" for the m-th background sound,
// "Element-BGIMG" for the body's background. Web images stay references; a local file mayEmbed refuses
// stays a plain reference too (its number is still taken).
struct TInlineElements
{
    QString Html;
    QStringList Lines;
};
TInlineElements InlineElementPass(const QString &html, const std::function<bool(const QString &path)> &mayEmbed);
// "image/<extension>" for an inline part, "application/octet-stream" without an extension.
QByteArray InlineContentType(const QString &path);
