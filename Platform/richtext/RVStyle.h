#pragma once

#include "Platform/xml/XMLTree.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>

#include <memory>
#include <vector>

// The style sheet of one rich-text document: its text styles (`font`), paragraph styles (`para`) and
// list styles (`list`), numbered from 0 within each kind in order of appearance, and the units its
// lengths are written in. The `style` element is kept as read, attribute order and elements it does not
// know included, so that a document written back carries the same style sheet.
class TRVStyle
{
public:
    enum TKind { skText, skPara, skList };

    TRVStyle();
    ~TRVStyle();
    TRVStyle(const TRVStyle &other);
    TRVStyle &operator=(const TRVStyle &other);

    // Replaces the sheet with a copy of a `style` element (null: the default sheet of one text and one
    // paragraph style, in pixels).
    void Assign(const TXMLTag *style);
    // The sheet as a `style` element added under parent.
    void WriteTo(TXMLTag &parent) const;
    const TXMLTag &Tag() const { return *tag; }

    // Lengths in twips (1/1440 inch) when `units` is "twips", else in pixels at 96 per inch.
    bool Twips() const;
    void SetTwips(bool twips);
    // A length of the sheet's units in pixels, and back.
    double ToPixels(double value) const { return Twips() ? value / 15.0 : value; }
    double FromPixels(double pixels) const { return Twips() ? pixels * 15.0 : pixels; }

    int Count(TKind kind) const { return int(index[kind].size()); }
    TXMLTag *Style(TKind kind, int no) const; // null outside 0..Count-1
    // Appends a copy; returns its number.
    int Add(TKind kind, const TXMLTag &style);
    // The first style of that kind equal to the given one (name, attributes in order, children), or -1.
    int Find(TKind kind, const TXMLTag &style) const;
    int FindOrAdd(TKind kind, const TXMLTag &style);
    // Removes the styles not in used (a flag per number) and returns the new number of each old one
    // (-1 for a removed style).
    std::vector<int> Delete(TKind kind, const std::vector<bool> &used);

    // How text of a style looks: font name, size in points (10 when absent), bold, italic, underline,
    // strikeout, colour and background colour ("clNone" or absent: none).
    QTextCharFormat CharFormat(int textStyleNo) const;
    // How a paragraph of a style sits: alignment, indents and spacing in pixels.
    QTextBlockFormat BlockFormat(int paraStyleNo) const;
    // Whether a text style is a hyperlink style (`jump` "1").
    bool IsJump(int textStyleNo) const;
    // A text style like base but with the look of format: the first equal one, appended when there is none.
    int TextStyleFor(int base, const QTextCharFormat &format);
    int ParaStyleFor(int base, const QTextBlockFormat &format);

private:
    void Reindex();
    std::unique_ptr<TXMLTag> tag;
    std::vector<TXMLTag *> index[3];
    mutable std::vector<QTextCharFormat> charCache;
    mutable std::vector<QTextBlockFormat> blockCache;
    mutable std::vector<bool> charCached, blockCached;
};

// Two style elements are equal when their names, attributes (pairwise in order, name and value) and
// children (recursively) are.
bool RvTagsEqual(const TXMLTag &a, const TXMLTag &b);
