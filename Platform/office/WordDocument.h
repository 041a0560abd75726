#pragma once

#include <QString>

#include <vector>

struct _xmlDoc;
struct _xmlNode;

// The main part of a .docx (word/document.xml) held as a libxml2 tree, with the fields, tables and
// sections the report templates use. Nodes stay owned by the document.
class TWordDocument
{
public:
    // A field of the body: a legacy text form field (FORMTEXT, with its form data) or a merge field
    // (MERGEFIELD, complex or simple). Begin and End are the first and last node of the field inside its
    // paragraph (the same node for a simple field).
    struct TField
    {
        _xmlNode *Begin = nullptr, *End = nullptr;
        QString Format;   // form field: the text-input format text
        QString Bookmark; // form field: its name
        QString MergeName; // merge field: the data field it names
        bool IsFormField() const { return MergeName.isEmpty(); }
    };

    // Raises Exception for a file that is no Word package.
    explicit TWordDocument(const QString &fileName);
    ~TWordDocument();
    TWordDocument(const TWordDocument &) = delete;
    TWordDocument &operator=(const TWordDocument &) = delete;

    _xmlNode *Body() const { return body; }
    // The fields inside node, in document order.
    std::vector<TField> Fields(_xmlNode *node) const;
    std::vector<TField> FormFields(_xmlNode *node) const;
    // The field gives way to the text (line breaks become breaks), in the character style of its result.
    void ReplaceField(const TField &field, const QString &text);
    // The field gives way to runs (w:r elements of the given WordprocessingML fragment, in the main
    // namespace); paragraphs of the fragment after the first follow the field's paragraph.
    void ReplaceFieldWithParagraphs(const TField &field, const QByteArray &paragraphsXml);
    void DeleteField(const TField &field);
    // The field gives way to a run of its style whose empty text node is returned, to be filled later.
    _xmlNode *ReplaceFieldWithSlot(const TField &field);
    // Text nodes of node that carry the attribute, in document order.
    static std::vector<_xmlNode *> MarkedTexts(_xmlNode *node, const char *attribute);
    // Sets a text node's text (plain, no markup).
    static void SetText(_xmlNode *textNode, const QString &text);

    // The tables of the body in order (tables in cells belong to their table).
    std::vector<_xmlNode *> Tables() const;
    static std::vector<_xmlNode *> Rows(_xmlNode *table);
    static std::vector<_xmlNode *> Cells(_xmlNode *row);
    // A copy of row inserted before before (at the end when before is null); returns the copy.
    static _xmlNode *InsertRowCopy(_xmlNode *table, _xmlNode *row, _xmlNode *before);
    static void DeleteNode(_xmlNode *node);
    // The texts of the node's paragraphs, one line each; cells joined by a tab.
    static QString Text(_xmlNode *node);
    // The cell's text without blanks at either end, keeping its paragraphs and the first run's style.
    static void TrimCellText(_xmlNode *cell);
    QString Text() const { return Text(body); }

    // Letters: the body's content (all but its closing section properties) taken out as the template
    // of one letter; each copy appended after the first starts a new section (a new page).
    void TakeBodyTemplate();
    std::vector<_xmlNode *> AppendBodyCopy();

    _xmlDoc *Document() const { return doc; }
    // Writes the tree back into the package.
    void Save();

private:
    QString fileName;
    _xmlDoc *doc = nullptr;
    _xmlNode *body = nullptr;
    std::vector<_xmlNode *> bodyTemplate;
    int copies = 0;
};

// The text of a .docx (paragraphs as lines, table cells joined by a tab), for checks and previews.
QString WordDocumentText(const QString &fileName);
