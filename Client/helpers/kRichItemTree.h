#pragma once

// What the edit form reads of a rich-text document's items, as the rich-text engine offers them: the
// items in document order with their style, text and tag, and tables by rows and cells.

#include <QString>

class IRichItemList;

// A table item's cells; a cell absorbed by a merged neighbour has no document (null).
class IRichTable
{
public:
    virtual ~IRichTable() = default;
    virtual int RowCount() const = 0;
    virtual int ColCount() const = 0;
    virtual const IRichItemList *Cell(int Row, int Col) const = 0;
};

// The items of one document (or of one table cell).
class IRichItemList
{
public:
    // Item styles below zero are item kinds; zero and above name a text style.
    enum : int { rvsHotspot = -4, rvsHotPicture = -10, rvsTable = -60 };
    virtual ~IRichItemList() = default;
    virtual int ItemCount() const = 0;
    virtual int ItemStyle(int Index) const = 0;
    // For a text item: whether its text style is a hyperlink style.
    virtual bool IsHyperlinkText(int Index) const = 0;
    virtual QString ItemText(int Index) const = 0;
    virtual QString ItemTag(int Index) const = 0;
    // For a table item; null otherwise.
    virtual const IRichTable *ItemTable(int Index) const = 0;
};

// The "§" placeholders kept in the tags of hyperlink items (hyperlink texts that are not empty, hot spots,
// hot pictures), tables row by row and cell by cell, each appended to Text on a line of its own.
void CollectPlaceholderTags(const IRichItemList &Document, QString &Text);
