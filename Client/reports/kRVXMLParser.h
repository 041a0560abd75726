#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TClientDataSet;
class TField;
class TXMLTag;
class TXMLTree;
class Variant;
struct TSchedulerNames;

// The rich-text template engine. Its tree operations work on rvxml documents held as XML trees
// (docs/rvxml.md) without evaluating markers: inserting one document into another at an item, copying a
// node, the texts of a node, margins, hyperlink highlighting and quoting HTML attributes. The evaluator
// finds the markers of one kind in the items of a tree, asks its owner for their values and rewrites the
// tree (kRVXMLParserMarkers.cpp); field texts for templates are in kRVXMLParserFieldText.cpp.
class TkRVXMLParser
{
public:
    // (Sender, FieldKind, FieldName, in-out Value).
    using TOnGetValue =
        std::function<void(TkRVXMLParser *Sender, const QString &FieldKind, const QString &FieldName, QString &Value)>;
    // (Sender, CDS, Pogoji, in-out IsOK): IsOK arrives true.
    using TOnValidateCondition =
        std::function<void(TkRVXMLParser *Sender, TClientDataSet *CDS, const QString &Pogoji, bool &IsOK)>;
    // (Sender, tree, ToPixles): converts tree to pixels (true) or to twips (false).
    using TOnConvertXMLTree = std::function<void(TkRVXMLParser *Sender, TXMLTree &tree, bool ToPixles)>;

    TkRVXMLParser();
    ~TkRVXMLParser();
    TkRVXMLParser(const TkRVXMLParser &) = delete;
    TkRVXMLParser &operator=(const TkRVXMLParser &) = delete;

    // ---- fields --------------------------------------------------------------------------------------
    QString Language; // handed to the schedule describer
    TOnGetValue OnGetValue;
    TOnValidateCondition OnValidateCondition;
    TOnConvertXMLTree OnConvertXMLTree;
    // ";"-separated keys of the selected rows; moves skip rows whose key is not among them.
    QString DSSelectedRows;
    // Display texts of value-list fields: field name, "_", view id, value, "=", text. Not owned.
    const QStringList *nnDDListValues = nullptr;
    const QStringList *nnParams = nullptr; // not owned
    // (align name, item) pairs from `align:` options, for the table engine.
    std::vector<std::pair<QString, TXMLTag *>> nodesToAlignToTabel;
    int ksViewId = -1;
    int PositionId = 0;
    bool HTMLMode = false;
    bool DeleteUnusedFields = true;
    bool LeaveFieldsOnFirstLevel = false;
    QString FieldFor_SQL_GRUPIRANJE_DREVO;
    bool EvaluateLinksSeperatly = false;
    bool DebugMode = false;
    QString DebugPath;

    // With DebugMode, appends the line to "ReportGeneratorLog.log" in DebugPath; never fails its caller.
    void WriteDebugLog(const QString &value) const;

    // ---- the evaluator (kRVXMLParserMarkers.cpp) -------------------------------------------------------
    // Evaluates the markers of one kind in the items of node and below it. CDS may be null; CDS_RowInd is
    // the row index for "{index}" (-1 in header rows), CDS_ColumnIndex the field index for "{data}" or -1,
    // IDFieldName the key field for DSSelectedRows; UseBoldFont makes every evaluated item bold.
    void FindAndEvaluate_XmlTag(TXMLTag *node, const QString &FieldKind, TClientDataSet *CDS, int CDS_RowInd,
                                int CDS_ColumnIndex, const QString &IDFieldName, bool UseBoldFont);
    // Removes the items of false condition regions from node and, recursively, from its children.
    void ClearConditions(TXMLTag *tree);
    // A field's value as template text (kRVXMLParserFieldText.cpp).
    QString GetFieldText(TClientDataSet *CDS, TField *Field, const Variant &PredefinedValue);

    // ---- tree operations (kRVXMLParserTree.cpp) --------------------------------------------------------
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

    // What evaluating one text found besides its value (kRVXMLParserMarkers.cpp).
    struct TMarkerFlags
    {
        bool Found = false; // a marker with its closing sign
        bool FitToCell = false, ExcludeRow = false, BreakPage = false, ClearLine = false;
        QString CellColor, AlignName;
        bool XmlResult = false; // the value is an rvxml sub-document
    };
    // The markers of one kind in text replaced by their values.
    QString EvaluateText(const QString &text, const QString &FieldKind, TClientDataSet *CDS, int CDS_RowInd,
                         int CDS_ColumnIndex, const QString &IDFieldName, TMarkerFlags &flags);

private:
    QString EvaluateMarker(const QString &marker, const QString &FieldKind, TClientDataSet *CDS, int CDS_RowInd,
                           int CDS_ColumnIndex, const QString &IDFieldName, TMarkerFlags &flags);
    bool ConditionHolds(TClientDataSet *CDS, const QString &condition);
    void MoveInDataSet(TClientDataSet *CDS, int moves, const QString &IDFieldName);
    QString DisplayListText(const QString &fieldName, const QString &value) const;

    std::unique_ptr<TSchedulerNames> schedulerNames; // for schedule descriptions, made on first need
    TXMLTree *walkTree = nullptr;                // the tree of the walk in progress, for sub-documents
    QString markerBuffer;                        // the text of the marker being evaluated, its room kept
    bool evaluating = false;                     // a text is being evaluated (markerBuffer is in use)
};
