#pragma once

#include "Platform/richtext/RVStyle.h"
#include "Platform/rtl/Exception.h"

#include <QByteArray>
#include <QTextFormat>

class QTextCursor;
class QTextDocument;

// rvxml, the system's XML form of rich text (docs/rvxml.md), read into a QTextDocument and written back.
// What the document model does not interpret rides in format properties, so that a document read and
// written without changes gives the same tree, attribute order included.

// A document that cannot be read: tables nested too deep, an item inside a table that is no row.
class ERvxmlError : public Exception
{
public:
    using Exception::Exception;
};

// Tables inside cells inside tables: deeper than any template the reader refuses.
inline constexpr int MaxRvTableDepth = 32;
// Most cells (rows times columns, spans included) one table may lay out.
inline constexpr qint64 MaxRvTableCells = 200'000;

// The most cells a table read on this thread may have: MaxRvTableCells, unless the program reads its own
// generated parts of a large table, which are as large as their part of records makes them.
class TRvTableCellLimit
{
public:
    TRvTableCellLimit();
    ~TRvTableCellLimit();
    TRvTableCellLimit(const TRvTableCellLimit &) = delete;
    TRvTableCellLimit &operator=(const TRvTableCellLimit &) = delete;
    // Tables of up to cells cells (never fewer than MaxRvTableCells) while this object lives.
    void Allow(qint64 cells);
    static qint64 Current();

private:
    qint64 previous;
};
// A picture larger than this is kept as bytes and drawn as a placeholder.
inline constexpr qint64 MaxRvPicturePixels = 100'000'000;

// The kinds of item a paragraph holds.
enum class TRvItemKind { Text, UText, Tab, PageBreak, HotImage, CheckBox, Table, Other };

// Format properties the reader sets and the writer reads.
namespace RvProp {
enum : int {
    // characters (QTextCharFormat, QTextImageFormat)
    ItemKind = QTextFormat::UserProperty + 0x5200, // int, TRvItemKind
    ItemAttrs,                                     // QStringList: name, value, name, value ... as read
    ItemId,                                        // int: keeps two items of one look apart
    TextStyleNo,                                   // int
    ItemXml,                                       // QString: an item the model does not know, whole
    PictureBytes,                                  // QByteArray: a picture's data (also a metafile's)
    PictureClass,                                  // QString: "TPngImage", "TJPEGImage", "TMetafile"
    Checked,                                       // bool: the check box
    // paragraphs (QTextBlockFormat; the block's char format holds the attributes of an empty paragraph)
    ParaStyleNo,
    Filler, // bool: a block the layout needs (after a table, an empty cell) that holds no item
    // tables (QTextTableFormat, QTextTableCellFormat)
    TableAttrs, // QStringList
    RowAttrs,   // QVariantList of QStringList, one per row
    CellAttrs,  // QStringList
    // the document (root frame format)
    Envelope,      // QStringList: for each child of the container, its name and, for those other than
                   // style and document, its XML
    DocumentAttrs, // QStringList: the `document` element's attributes
};
}

// Object types of the inline items drawn by RvObjects.
enum : int {
    RvCheckBoxObject = QTextFormat::UserObject + 0x52,
    RvPageBreakObject,
    RvOpaqueObject,
};

// Replaces document's content and style with what container holds: its `style` and its `document` (or,
// without a `document`, nothing: an empty document). Other children are kept for WriteRvxml.
void ReadRvxml(const TXMLTag &container, QTextDocument &document, TRVStyle &style);
// Adds `style`, `document` and the kept children under container, in the order they were read.
void WriteRvxml(const QTextDocument &document, const TRVStyle &style, TXMLTag &container);

// A whole rvxml text (root element `rvxml`), through the safe parser; EDOMParseError for bad XML.
void LoadRvxml(const QByteArray &bytes, QTextDocument &document, TRVStyle &style);
// The whole document: the declaration, then `rvxml` with its kept attributes, in UTF-8.
QByteArray SaveRvxml(const QTextDocument &document, const TRVStyle &style);

// The selection of cursor as an rvxml text of its own (with the whole style sheet).
QByteArray SelectionToRvxml(const QTextCursor &cursor, const TRVStyle &style);
// Inserts an rvxml text at the cursor: its styles are merged into style (an equal style is reused, others
// appended) and its items refer to the merged numbers. With keepDocumentStyles the inserted items take
// the document's styles 0 instead (placeholder pictures).
void InsertRvxml(QTextCursor &cursor, TRVStyle &style, const QByteArray &bytes, bool keepDocumentStyles = false);

// Removes from the `style` element of an rvxml container the text, paragraph and list styles no item of
// its `document` uses (style 0 of each kind stays), and renumbers the items' references. Whether any went.
bool RvDeleteUnusedStyles(TXMLTag &container);
// Merges the styles of a sub-document into mainStyle (an equal style is reused, others appended) and points
// the references under subDocument (`textstyleno`, `parastyleno`, `styleno` of markers) at the merged
// numbers, each reference once.
void RvMergeStyles(TRVStyle &mainStyle, const TRVStyle &subStyle, TXMLTag &subDocument);
// Converts the lengths of a container's style sheet and items between pixels and twips (15 twips a
// pixel) and sets its `units`.
void RvConvertUnits(TXMLTag &container, bool toTwips);

// Gives every paragraph and run of text whose look was changed in the document (or that has no style
// number, as text read from RTF) the style number of an equal style, appending styles as needed; list
// paragraphs without a marker get one of a bullet list style.
void RvSyncStyles(QTextDocument &document, TRVStyle &style);
// Reads RTF (ReadRtf) and gives its text the styles of its look.
void RvFromRtf(const QByteArray &rtf, QTextDocument &document, TRVStyle &style);

// Two hex digits per byte; false for an odd length or another character.
bool RvHexToBytes(const QString &hex, QByteArray &out);
