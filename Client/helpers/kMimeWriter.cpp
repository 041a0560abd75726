/*
 * Encodes the pieces of a mail message: body text as quoted-printable, header text, attachments as
 * base64 lines, and HTML whose local pictures and sounds travel with the mail. InlineElementPass
 * rewrites the references in the HTML to cid: keys and returns the key and path of each, so that
 * the parts can be written under the same keys. The functions share no state, and failures of
 * reading or writing a device are thrown as Exception.
 */
#include "Client/helpers/kMimeWriter.h"

#include "Platform/rtl/Exception.h"
#include "Platform/xml/HTMLDocument.h"

#include <QFileInfo>
#include <QIODevice>

namespace {

const char kHex[] = "0123456789ABCDEF";

void WriteAll(QIODevice &out, const QByteArray &bytes)
{
    if (out.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("The mail message cannot be written: %1").arg(out.errorString()));
}

} // namespace

QByteArray QuotedPrintableEncode(const QByteArray &utf8)
{
    QByteArray out;
    out.reserve(utf8.size() + utf8.size() / 4 + 16);
    int column = 0;
    // A piece is never split, so a code stays whole on its line: at column 73 a three-character
    // code moves to the next line, while a single character still fits.
    const auto put = [&](const char *piece, int length) {
        // A soft break keeps every line within 76 characters, the "=" included.
        if (column + length > 75) {
            out += "=\r\n";
            column = 0;
        }
        out.append(piece, length);
        column += length;
    };
    const qsizetype n = utf8.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Unsigned, because a negative char would give a negative index into kHex below.
        const unsigned char c = uchar(utf8[i]);
        if (c == '\r' && i + 1 < n && utf8[i + 1] == '\n')
            continue; // the "\n" that follows writes the break
        // A lone "\r" or "\n" becomes a full "\r\n" as well.
        if (c == '\n' || c == '\r') {
            out += "\r\n";
            column = 0;
            continue;
        }
        // The end of the text counts as a line end, so a last blank is coded too: "a " gives
        // "a=20".
        const bool lineEnds = i + 1 >= n || utf8[i + 1] == '\n' || utf8[i + 1] == '\r';
        // Blanks before a line end would be lost on the way; "=" and everything outside printable ASCII
        // are written as codes; a leading "." is coded so that no line reads as the end of the message.
        const bool plain = (c >= 33 && c <= 126 && c != '=' && !(c == '.' && column == 0)) ||
                           ((c == ' ' || c == '\t') && !lineEnds);
        if (plain) {
            const char ch = char(c);
            put(&ch, 1);
        } else {
            // The high four bits come first: "é" is the bytes C3 A9 in UTF-8 and gives "=C3=A9".
            const char code[3] = {'=', kHex[c >> 4], kHex[c & 15]};
            put(code, 3);
        }
    }
    return out;
}

// One character outside printable ASCII, a tab included, puts the whole text into the base64 form:
// "é" gives "=?UTF-8?B?w6k=?=". Otherwise the text stays as it is.
QByteArray MimeHeaderText(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 32 || c.unicode() > 126)
            return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
    return text.toLatin1();
}

void WriteBase64Lines(QIODevice &in, QIODevice &out)
{
    // 57 bytes make one line of 76 characters: a block of whole lines encodes without carrying over.
    constexpr qint64 kLineBytes = 57, kBlockLines = 4096;
    QByteArray block(kLineBytes * kBlockLines, Qt::Uninitialized);
    QByteArray lines;
    lines.reserve(kBlockLines * 78);
    for (;;) {
        qint64 got = 0;
        // A device may return less than asked before its end. The block is filled up first, since
        // a partly filled one would put "=" padding in the middle of the output.
        while (got < block.size()) {
            const qint64 r = in.read(block.data() + got, block.size() - got);
            if (r < 0)
                throw Exception(QStringLiteral("The file of the mail cannot be read: %1").arg(in.errorString()));
            if (r == 0)
                break;
            got += r;
        }
        // Reached with nothing when the input is empty or ends exactly at a block's end; no empty
        // line is written.
        if (got == 0)
            return;
        // Encodes straight from the block's memory without a copy, which holds because the block
        // is not refilled until the next round.
        const QByteArray encoded = QByteArray::fromRawData(block.constData(), got).toBase64();
        lines.resize(0);
        // Only the last line may be shorter: 100 bytes encode to 136 characters, written as lines
        // of 76 and 60.
        for (qsizetype pos = 0; pos < encoded.size(); pos += 76) {
            lines.append(encoded.constData() + pos, qMin<qsizetype>(76, encoded.size() - pos));
            lines.append("\r\n", 2);
        }
        WriteAll(out, lines);
        if (got < block.size())
            return;
    }
}

QString HtmlVisibleText(const QString &html)
{
    THTMLDocument doc;
    doc.Load(html);
    return THTMLDocument::InnerText(doc.Body());
}

// Handles images, then background sounds, then the body's background. An element that is passed
// over keeps its reference unchanged and gets no line in the result.
TInlineElements InlineElementPass(const QString &html, const std::function<bool(const QString &path)> &mayEmbed)
{
    THTMLDocument doc;
    doc.Load(html);
    TInlineElements result;
    const std::vector<THTMLDocument::TElement> images = doc.ElementsByTagName("img");
    for (size_t i = 0; i < images.size(); ++i) {
        const QString src = THTMLDocument::Attribute(images[i], "src");
        // Covers https as well; these pictures stay on their server.
        if (src.left(4).toUpper() == QLatin1String("HTTP"))
            continue;
        QString path = src;
        path.replace(QStringLiteral("%20"), QStringLiteral(" "));
        // file:///home/... names /home/...: the scheme and the empty host go, the path keeps its "/".
        if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            path = path.mid(5);
            if (path.startsWith(QLatin1String("//")))
                path = path.mid(2);
        }
        // mayEmbed is asked last, so for images it sees only non-empty paths, already without %20
        // and the file: scheme.
        if (path.isEmpty() || src.startsWith(QLatin1String("cid:"), Qt::CaseInsensitive) ||
            src.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) || !mayEmbed(path))
            continue;
        // The number is the image's place among all img elements, so skipped ones leave gaps: if
        // the first of two is on the web, the second is still Element2.
        const QString key = QStringLiteral("Element") + QString::number(i + 1);
        result.Lines << key + QLatin1Char('=') + path;
        THTMLDocument::SetAttribute(images[i], "src", QStringLiteral("cid:") + key);
    }
    THTMLDocument::TElement body = doc.Body();
    int sound = 0;
    for (THTMLDocument::TElement e : doc.ElementsByTagName("bgsound")) {
        ++sound;
        const QString src = THTMLDocument::Attribute(e, "src");
        if (src.isEmpty() || !mayEmbed(src))
            continue;
        // The hyphen keeps the sounds' keys apart from the images': Element-1 and Element1 can
        // both occur.
        const QString key = QStringLiteral("Element-") + QString::number(sound);
        result.Lines << key + QLatin1Char('=') + src;
        THTMLDocument::SetAttribute(e, "src", QStringLiteral("cid:") + key);
    }
    if (body) {
        const QString background = THTMLDocument::Attribute(body, "background").replace(QStringLiteral("%20"),
                                                                                        QStringLiteral(" "));
        if (!background.isEmpty() && mayEmbed(background)) {
            result.Lines << QStringLiteral("Element-BGIMG=") + background;
            THTMLDocument::SetAttribute(body, "background", QStringLiteral("cid:Element-BGIMG"));
        }
    }
    // Written out last, so that the text holds all the replaced references.
    result.Html = doc.OuterHTML(doc.Root());
    return result;
}

// The subtype is the suffix as it stands: "logo.png" gives image/png.
QByteArray InlineContentType(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty())
        return "application/octet-stream";
    return "image/" + suffix.toLatin1();
}
