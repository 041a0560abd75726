/*
 * Turns a document into RTF by writing the paragraphs into a buffer of their own first and the
 * header last. The order matters: the font and colour tables fill while the text is walked, as
 * runs ask for the number of their font and colour, so the tables are complete only when the body
 * is. Blocks are taken in document order whatever frame holds them, so the paragraphs of table
 * cells come out as ordinary ones. Text and font names share one escaping routine.
 */
#include "Platform/richtext/Rtf.h"

#include "Platform/rtl/AnsiText.h"

#include <QColor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

#include <cmath>
#include <vector>

namespace {

// RTF lengths are whole twips, twenty to a point: a margin worth 36 points gives 720.
int Twips(double pixels) { return int(std::lround(PixelsToPoints(pixels) * 20.0)); }

QString FamilyOf(const QTextCharFormat &f, const QTextDocument &doc)
{
    // A format can name several families or none; the first one counts, and the document's font
    // fills in when it is missing or empty.
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        return families.first();
    return doc.defaultFont().family();
}

// Gives the place of the value, adding it at the end when it is new. Numbers already written into
// the body stay right only because entries are never moved or removed.
int IndexOf(std::vector<QString> &list, const QString &value)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == value)
            return int(i);
    list.push_back(value);
    return int(list.size()) - 1;
}

int IndexOf(std::vector<QRgb> &list, QRgb value)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == value)
            return int(i);
    list.push_back(value);
    return int(list.size()) - 1;
}

// Text as RTF writes it: ASCII as it stands (the three specials escaped), every other letter as "\u"
// with its Windows-1250 byte for readers that know no "\u".
void AppendText(QByteArray &out, const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out.append('\\').append(char(u));
        } else if (u == '\t') {
            out.append("\\tab ");
        } else if (u == QChar::LineSeparator || u == '\n') {
            out.append("\\line ");
        } else if (u == QChar::ParagraphSeparator) {
            out.append("\\par ");
        } else if (u >= 0x20 && u < 0x80) {
            out.append(char(u));
        } else if (u < 0x20) {
            // Tab and line feed were handled above; the other control characters have no place in
            // RTF text and are dropped.
            continue;
        } else {
            const QByteArray ansi = ToAnsi(QString(c));
            const unsigned char stand = ansi.isEmpty() ? '?' : static_cast<unsigned char>(ansi[0]);
            // RTF takes the code unit as a signed 16-bit number: U+20AC gives 8364, but U+FFFD
            // gives -3. A character outside the basic plane is two code units and so yields two
            // escapes.
            out.append("\\u").append(QByteArray::number(int(static_cast<qint16>(u))));
            if (stand >= 0x80)
                out.append("\\'").append(QByteArray::number(stand, 16).rightJustified(2, '0'));
            else
                out.append(char(stand == '\\' || stand == '{' || stand == '}' ? '?' : stand));
        }
    }
}

} // namespace

QByteArray WriteRtf(const QTextDocument &document)
{
    // The default font takes number 0, which "\deff0" and the "\f0" of the bullets rely on.
    std::vector<QString> fonts{document.defaultFont().family()};
    std::vector<QRgb> colors;
    QByteArray body;
    bool firstBlock = true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!firstBlock)
            body.append("\\par\r\n");
        firstBlock = false;
        const QTextBlockFormat bf = block.blockFormat();
        // Clears what the paragraph before has set; that is why zero indents can be left out
        // below.
        body.append("\\pard");
        if (block.textList())
            body.append("{\\pntext\\f0\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent0{\\pntxtb\\'B7}}");
        const Qt::Alignment align = bf.alignment() & Qt::AlignHorizontal_Mask;
        if (align & Qt::AlignHCenter)
            body.append("\\qc");
        else if (align & Qt::AlignRight)
            body.append("\\qr");
        else if (align & Qt::AlignJustify)
            body.append("\\qj");
        else
            body.append("\\ql");
        if (const int li = Twips(bf.leftMargin()))
            body.append("\\li").append(QByteArray::number(li));
        if (const int ri = Twips(bf.rightMargin()))
            body.append("\\ri").append(QByteArray::number(ri));
        if (const int fi = Twips(bf.textIndent()))
            body.append("\\fi").append(QByteArray::number(fi));
        body.append(' ');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat cf = fragment.charFormat();
            const double points = cf.fontPointSize() > 0 ? cf.fontPointSize() : document.defaultFont().pointSizeF();
            body.append("{\\f").append(QByteArray::number(IndexOf(fonts, FamilyOf(cf, document))));
            // Sizes are in half points, so 10.5 points are written as 21.
            body.append("\\fs").append(QByteArray::number(std::lround(points * 2)));
            if (cf.fontWeight() >= QFont::Bold)
                body.append("\\b");
            if (cf.fontItalic())
                body.append("\\i");
            if (cf.fontUnderline())
                body.append("\\ul");
            // Numbers are one higher than the place in the list, because entry 0 of the written
            // table is the empty one, the reader's automatic colour.
            if (cf.hasProperty(QTextFormat::ForegroundBrush))
                body.append("\\cf").append(QByteArray::number(IndexOf(colors, cf.foreground().color().rgb()) + 1));
            // Ends the last control word; the reader swallows this space, and without it leading
            // letters or digits of the text would be taken into that word.
            body.append(' ');
            AppendText(body, fragment.text());
            body.append('}');
        }
    }

    QByteArray out("{\\rtf1\\ansi\\ansicpg1250\\deff0\\uc1{\\fonttbl");
    for (size_t i = 0; i < fonts.size(); ++i) {
        out.append("{\\f").append(QByteArray::number(qulonglong(i))).append("\\fnil\\fcharset238 ");
        AppendText(out, fonts[i]);
        out.append(";}");
    }
    out.append("}\r\n");
    if (!colors.empty()) {
        out.append("{\\colortbl ;");
        for (const QRgb c : colors)
            out.append("\\red").append(QByteArray::number(qRed(c))).append("\\green").append(QByteArray::number(qGreen(c)))
                .append("\\blue").append(QByteArray::number(qBlue(c))).append(';');
        out.append("}\r\n");
    }
    out.append(body);
    out.append("}\r\n");
    return out;
}
