#pragma once

// The steps of converting a report definition's bands and Word template into rich-text sections, on the
// rvxml tree of a document (root `rvxml` with its `style` and `document`): split markers joined, table
// markers rewritten with their two conditional lines, hyperlink tags turned into template markers and
// template tables given their row markers.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class TXMLTag;

// How often c stands in text.
int CountChar(const QString &text, QChar c);

// What the syntax check found: the text of a broken marker, or the tag of two consecutive items that
// link the same target; both empty when nothing.
struct TTemplateSyntaxFinding
{
    QString Broken;
    QString Duplicate;
    bool Found() const { return !Broken.isEmpty() || !Duplicate.isEmpty(); }
};

// The document of an rvxml root (or the root itself when it is a `document`).
TXMLTag *RvDocumentOf(TXMLTag &root);

// The text styles to the default character set; markers split over two or three pieces of text joined
// into the first; table markers with texts for rows and for none rewritten as "§table:table_n:name§"
// after their conditional lines (n from 1); then, when no marker was broken, the cells of tables checked
// the same way and consecutive duplicate hyperlinks looked for. The first finding ends the check.
TTemplateSyntaxFinding CheckTemplateSyntax(TXMLTag &root);
// One cell's items: a piece joined with the next one only; nested tables likewise.
TTemplateSyntaxFinding CheckTableCellSyntax(TXMLTag &cell);

// A hyperlink's tag as a template marker (Convert): "dv:" and what stands before it dropped, "kind.table.
// name" as "kind:[table]name", "a.b" as "a:b", "{recordno}" in any case as "{index}."; then every From
// replaced by To.
QString ConvertHyperlinkTag(const QString &Tag, const QString &From, const QString &To, bool Convert);
// The tags of every element below element, converted.
void ConvertTagsInTree(TXMLTag &element);
// The table names the body's plain text names: the text after "table:" of each marker holding it.
QStringList TemplateTableNames(const QString &BodyPlain);
// The group fields of a layout code ("Diff_FGroupBy" lines of the layout); none when unknown.
using TLayoutGroupFields = std::function<QStringList(const QString &LayoutCode)>;
// The template tables of the document given their row markers, the naming row removed and their marker
// put before them; LinkStyle is the text style of the inserted row markers.
void ConvertTemplateTables(TXMLTag &document, const QStringList &TableNames, int LinkStyle,
                           const TLayoutGroupFields &GroupFields);
// A converted Word template: hyperlink styles without underline and colour, the template tables, every tag
// converted, and the markers "left->right" of the body's plain text put in place of "§field:right§".
void ConvertTemplateXml(TXMLTag &root, const QString &BodyPlain, const TLayoutGroupFields &GroupFields);
// A Word document's body (word/document.xml) as an rvxml text: its paragraphs and runs as text, each
// text-input form field as a hyperlink over its result to "dv:§format§", or "dv:§field.result§" without a
// format; raises when the XML cannot be read.
QByteArray WordDocumentAsRvxml(const QByteArray &documentXml);
// Every text style Unicode with the default character set.
void ForceUnicodeStyles(TXMLTag &root);
