#pragma once

#include <QString>

#include <functional>

class TXMLTag;
class TXMLTree;

// The rich-text template engine. Its tree operations work on rvxml documents held as XML trees
// (docs/rvxml.md) without evaluating markers: inserting one document into another at an item, copying a
// node, the texts of a node, margins, hyperlink highlighting and quoting HTML attributes.
class TkRVXMLParser
{
public:
    // (Sender, tree, ToPixles): converts tree to pixels (true) or to twips (false).
    using TOnConvertXMLTree = std::function<void(TkRVXMLParser *Sender, TXMLTree &tree, bool ToPixles)>;

    TOnConvertXMLTree OnConvertXMLTree;
    bool DebugMode = false;
    QString DebugPath;

    // With DebugMode, appends the line to "ReportGeneratorLog.log" in DebugPath; never fails its caller.
    void WriteDebugLog(const QString &value) const;

    // Replaces the child at nodeIndex of node's parent (node itself) by copies of the items of subTree's
    // document. Unless SamoVsebina, the node's paragraph indent is carried into the inserted paragraphs
    // (not with NeUpostevajParentLeftIdent) and subTree's styles are merged into mainTree's, its references
    // renumbered. subTree is changed on the way.
    void InsertXMLinMainDocument_XmlTag(TXMLTree &mainTree, TXMLTree &subTree, TXMLTag *node, int nodeIndex,
                                        bool SamoVsebina, bool NeUpostevajParentLeftIdent,
                                        bool DoNotCopyStylesToMain);
    // Every attribute, the value and, recursively, every child of sourceTag added to destTag.
    static void CopyXMLTag(const TXMLTag *sourceTag, TXMLTag *destTag);
    // For each child: a `text`/`utext` item adds a blank and its text (and a blank and its tag when it has
    // one); any other child adds its own node texts.
    static QString GetNodeTexts(const TXMLTag *node);
    // `leftmargin` and `rightmargin` on the document, or on every section's document.
    static void SetMargins(TXMLTree &tree, int LeftMargin, int RightMargin);
    // Every hyperlink font gets the background "clSilver".
    static void HighLightHyperlinks(TXMLTree &tree);
    // HTML made readable as XML: unquoted attribute values quoted.
    static QString CheckAndConvertHTML(const QString &html);
};
