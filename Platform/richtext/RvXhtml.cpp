/*
 * Writes a document as an XHTML page in UTF-8, with all formatting in style attributes. The walk
 * starts at the root frame and sends each element on as a table or a paragraph; a table walks its
 * cells in the same way, so nested tables come out by recursion. Everything is appended to one
 * string in document order, which is why an element has to be closed before the next begins.
 * Pictures go through the caller's hook when there is one and are otherwise embedded in the page.
 */
#include "Platform/richtext/RvXhtml.h"

#include "Platform/richtext/RVStyle.h"
#include "Platform/richtext/Rvxml.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

QString Esc(const QString &text) { return text.toHtmlEscaped(); }

// Only properties the format really carries are written, so the rest is inherited from the page.
// Family names stand in single quotes because the whole style goes into a double-quoted attribute.
QString CharStyle(const QTextCharFormat &f)
{
    QString s;
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty())
        s += QStringLiteral("font-family:'%1';").arg(families.first());
    if (f.fontPointSize() > 0)
        s += QStringLiteral("font-size:%1pt;").arg(f.fontPointSize());
    if (f.fontWeight() >= QFont::Bold)
        s += QStringLiteral("font-weight:bold;");
    if (f.fontItalic())
        s += QStringLiteral("font-style:italic;");
    // Both lines have to share one declaration: a second text-decoration would replace the first
    // instead of adding to it.
    if (f.fontUnderline() || f.fontStrikeOut())
        s += QStringLiteral("text-decoration:%1;")
                 .arg(f.fontUnderline() && f.fontStrikeOut() ? QStringLiteral("underline line-through")
                      : f.fontUnderline()                   ? QStringLiteral("underline")
                                                            : QStringLiteral("line-through"));
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        s += QStringLiteral("color:%1;").arg(f.foreground().color().name());
    // A format can carry a background brush that paints nothing; its colour must not be written.
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
        s += QStringLiteral("background-color:%1;").arg(f.background().color().name());
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        s += QStringLiteral("vertical-align:super;");
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript)
        s += QStringLiteral("vertical-align:sub;");
    return s;
}

class TXhtml
{
public:
    explicit TXhtml(const TRvPictureHook &hook) : hook(hook) {}
    QString out;

    void Flow(QTextFrame::iterator it, QTextFrame::iterator end)
    {
        // At each step the iterator stands on either a child frame or a block. Child frames that
        // are not tables match neither branch and are passed over with their content.
        for (; it != end; ++it) {
            if (auto *table = qobject_cast<QTextTable *>(it.currentFrame()))
                Table(table);
            else if (it.currentBlock().isValid())
                Block(it.currentBlock());
        }
    }

private:
    void Block(const QTextBlock &b)
    {
        const QTextBlockFormat bf = b.blockFormat();
        // A block's length counts its closing separator, so 1 means empty. A filler is left out
        // only while it is empty; once it holds text it is written like any other paragraph.
        if (b.length() <= 1 && bf.boolProperty(RvProp::Filler))
            return;
        QString style;
        const Qt::Alignment a = bf.alignment();
        if (a & Qt::AlignHCenter)
            style += QStringLiteral("text-align:center;");
        else if (a & Qt::AlignRight)
            style += QStringLiteral("text-align:right;");
        else if (a & Qt::AlignJustify)
            style += QStringLiteral("text-align:justify;");
        if (bf.leftMargin() > 0)
            style += QStringLiteral("margin-left:%1px;").arg(qRound(bf.leftMargin()));
        if (bf.rightMargin() > 0)
            style += QStringLiteral("margin-right:%1px;").arg(qRound(bf.rightMargin()));
        // Tested against zero, not for being positive, because a hanging indent is negative.
        if (bf.textIndent() != 0)
            style += QStringLiteral("text-indent:%1px;").arg(qRound(bf.textIndent()));
        // Browsers give paragraphs a vertical margin of their own, which would add gaps between
        // the lines.
        style += QStringLiteral("margin-top:0;margin-bottom:0;");
        out += QStringLiteral("<p style=\"%1\">").arg(style);
        // List items stay ordinary paragraphs with a bullet and a hard space in front, whatever
        // the style of the list.
        if (b.textList())
            out += QStringLiteral("&#8226;&#160;");
        bool any = false;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            // Pictures and check boxes must be caught before the test for other objects below,
            // which would skip them as well.
            if (cf.isImageFormat()) {
                Picture(cf.toImageFormat());
                any = true;
                continue;
            }
            if (cf.objectType() == RvCheckBoxObject) {
                out += cf.boolProperty(RvProp::Checked) ? QStringLiteral("&#9746;") : QStringLiteral("&#9744;");
                any = true;
                continue;
            }
            // Page breaks and other objects leave nothing in the page. A paragraph that holds
            // nothing else counts as empty and gets the line break below.
            if (cf.objectType() != QTextFormat::NoObject)
                continue;
            // Escaping comes first, or the markup put in by the next two lines would be escaped
            // too: "a<b" and a tab become "a&lt;b" and four hard spaces. Plain spaces would be
            // collapsed into one, and the hard space is written by number because XML itself knows
            // no "nbsp".
            QString text = Esc(f.text());
            text.replace(u'\t', QStringLiteral("&#160;&#160;&#160;&#160;"));
            text.replace(QChar::LineSeparator, QStringLiteral("<br/>"));
            const bool link = cf.isAnchor() && !cf.anchorHref().isEmpty();
            if (link)
                out += QStringLiteral("<a href=\"%1\">").arg(Esc(cf.anchorHref()));
            // One call fills both places at once, so a "%1" or "%2" in the user's text is not
            // taken for a place to fill.
            out += QStringLiteral("<span style=\"%1\">%2</span>").arg(CharStyle(cf), text);
            if (link)
                out += QStringLiteral("</a>");
            any = true;
        }
        // A paragraph without content would collapse to no height; the break keeps the empty line
        // visible.
        if (!any)
            out += QStringLiteral("<br/>");
        out += QStringLiteral("</p>\n");
    }

    void Picture(const QTextImageFormat &f)
    {
        const QString cls = f.stringProperty(RvProp::PictureClass);
        QByteArray bytes = f.property(RvProp::PictureBytes).toByteArray();
        if (bytes.isEmpty()) {
            // The bytes may instead be kept as hex among the item's attributes, a flat list of
            // names and values in turn. The bound i + 1 leaves out a last name that has no value.
            const QStringList attrs = f.property(RvProp::ItemAttrs).toStringList();
            for (qsizetype i = 0; i + 1 < attrs.size(); i += 2)
                if (attrs[i] == u"img")
                    RvHexToBytes(attrs[i + 1], bytes);
        }
        QString src;
        // A hook decides alone, for every picture class, and may be handed empty bytes. Without
        // one only PNG and JPEG are embedded; other classes leave the source empty and no picture
        // is written, just as when the hook returns nothing.
        if (hook)
            src = hook(bytes, cls, qRound(f.width()), qRound(f.height()));
        else if (cls == u"TPngImage" || cls == u"TJPEGImage")
            src = QStringLiteral("data:image/%1;base64,%2")
                      .arg(cls == u"TPngImage" ? QStringLiteral("png") : QStringLiteral("jpeg"),
                           QString::fromLatin1(bytes.toBase64()));
        if (src.isEmpty())
            return;
        out += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\" alt=\"\"/>")
                   .arg(Esc(src))
                   .arg(qRound(f.width()))
                   .arg(qRound(f.height()));
    }

    void Table(QTextTable *t)
    {
        const QTextTableFormat tf = t->format();
        QString style = QStringLiteral("border-collapse:collapse;");
        // A width of variable type is left out, so the browser sizes the table by its content.
        if (tf.width().type() == QTextLength::PercentageLength)
            style += QStringLiteral("width:%1%;").arg(tf.width().rawValue());
        else if (tf.width().type() == QTextLength::FixedLength)
            style += QStringLiteral("width:%1px;").arg(qRound(tf.width().rawValue()));
        // Kept for the cells as well, since each one draws this border in its own style.
        const int border = qMax(0, qRound(tf.border()));
        out += QStringLiteral("<table style=\"%1\" border=\"%2\" cellpadding=\"%3\" cellspacing=\"0\">\n")
                   .arg(style)
                   .arg(border)
                   .arg(qRound(tf.cellPadding()));
        for (int r = 0; r < t->rows(); ++r) {
            out += QStringLiteral("<tr>");
            for (int c = 0; c < t->columns(); ++c) {
                const QTextTableCell cell = t->cellAt(r, c);
                // For a place covered by a merged cell, cellAt gives that cell, whose row and
                // column are those of its top left corner. It is written only there: a cell across
                // columns 0 and 1 appears at 0 with colspan 2 and is skipped at 1.
                if (cell.row() != r || cell.column() != c)
                    continue;
                out += QStringLiteral("<td");
                if (cell.columnSpan() > 1)
                    out += QStringLiteral(" colspan=\"%1\"").arg(cell.columnSpan());
                if (cell.rowSpan() > 1)
                    out += QStringLiteral(" rowspan=\"%1\"").arg(cell.rowSpan());
                const QTextCharFormat cf = cell.format();
                QString cs = QStringLiteral("border:%1px solid #000000;").arg(border);
                if (cf.hasProperty(QTextFormat::BackgroundBrush) && cf.background().style() != Qt::NoBrush)
                    cs += QStringLiteral("background-color:%1;").arg(cf.background().color().name());
                out += QStringLiteral(" style=\"%1\">").arg(cs);
                // The cell's content goes through the same walk as the page, tables inside it
                // included.
                Flow(cell.begin(), cell.end());
                out += QStringLiteral("</td>");
            }
            out += QStringLiteral("</tr>\n");
        }
        out += QStringLiteral("</table>\n");
    }

    // Held by reference, so the hook has to outlive this object; in RvToXhtml it is the caller's
    // argument and does.
    const TRvPictureHook &hook;
};

} // namespace

QByteArray RvToXhtml(const QTextDocument &document, const TRVStyle &, const TRvPictureHook &hook)
{
    TXhtml x(hook);
    x.out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><meta http-equiv=\"Content-Type\" "
                           "content=\"text/html; charset=utf-8\"/></head><body>\n");
    x.Flow(document.rootFrame()->begin(), document.rootFrame()->end());
    x.out += QStringLiteral("</body></html>\n");
    // The encoding has to agree with the one named in the XML declaration and the meta element
    // above.
    return x.out.toUtf8();
}
