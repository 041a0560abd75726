#pragma once

// The grid painter's decisions: what one cell or title shows, as plain values computed from the row
// being read and the frame's lists, without a widget or a canvas. TGridFramePainting.cpp draws them.

#include "Platform/data/DB.h"
#include "Platform/ui/Colors.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TField;
class TGridFrame;

// Display codes a field's Tag carries (the set-up derives them from the field kind).
enum TCellDisplayCode {
    dcStateFlag = 1, dcEnciphered = 2, dcCheckBox = 3, dcLongText = 4, dcRowVersion = 6, dcCodeList = 7,
    dcColour = 8, dcDuration = 9, dcDurationSeconds = 10, dcSchedule = 12,
};

// The display code a field kind draws with (a column's Tag); 0 for a kind drawn as plain text. Both
// frames' set-ups take it, the pick lists' dcCodeList apart.
int DisplayCodeOfKind(int sfk);

// Picture ids of the tree and group openers.
enum : int { kOpenerClosed = 138, kOpenerOpen = 139, kOpenerClosedHot = 140, kOpenerOpenHot = 141 };

// What the painter knows of the cell beside the row: its place, its states and the grid's.
struct TCellPaintInput
{
    QRect Rect;
    int DataCol = 0;
    int RowNumber = 0;             // the record number, from 1; 0 when it cannot be read
    bool HasRecord = true;         // the grid row holds a record
    bool IsLastRecord = false;     // the table's last record
    bool Marked = false;           // among the grid's selected rows
    bool Selected = false;         // the grid's cell state
    bool Focused = false;
    bool GridFocused = false;      // the grid has the input focus
    bool AlwaysShowSelection = false;
    bool IsCurrentRow = false;     // the table's current record
    int IndexGroupingLevel = 0;    // grouping levels of the table's current index
    int ImageWidth = 16;           // W of the picture list
    TColor DefaultColor = clWindow;
    TColor GridColor = clWindow;
    TFont Font;                    // the grid's font, before the cell's rules
    // First, middle or last of its group at a level of the current index, for the row being read.
    std::function<TGroupPosInds(int Level)> GroupState;
};

// One text of a cell. At: top-left corner at (X, Y), clipped to the cell. RightAligned: ends 2 pixels
// before the cell's right edge. Default: the grid's default cell text (aligned as the column).
struct TCellText
{
    enum TKind { At, RightAligned, Default };
    TKind Kind = At;
    int X = 0, Y = 0;
    QString Text;
};

// One picture of a cell by picture id: at (X, Y), or centred in the cell.
struct TCellPicture
{
    int Id = -1;
    int X = 0, Y = 0;
    bool Centred = false;
};

// The decision for one data cell.
struct TCellPaint
{
    TColor Brush = clWindow;
    bool Fill = true;
    TFont Font;
    bool Bold = false;
    bool FontColorSet = false;     // the rules changed the font colour
    std::vector<TCellText> Texts;
    std::vector<TCellPicture> Pictures;
    // The tree's connector: from (ConnectorFrom, ConnectorY) to (ConnectorTo, ConnectorY); none when To < 0.
    int ConnectorFrom = -1, ConnectorTo = -1, ConnectorY = 0;
    TColor ConnectorColor = clBtnFace;
    bool EraseBottomLine = false;  // the bottom line in the brush colour
    bool GridBottomLine = false;   // the bottom line in the grid's colour: a group reads as one block
    bool RightLine = false;        // silver
    bool TopLine = false;          // silver, one pixel above the cell
    // The decision as one line: "brush=255 bold text='A, C' pic=-1", positions after "@".
    QString ToString() const;
};

// The cell's decision for the row the table is reading (inside its row reading, or the current row).
TCellPaint DecideColumnCell(TGridFrame &Frame, const TCellPaintInput &In, TField *Field);

// The decision for one title cell.
struct TTitlePaint
{
    bool Repaint = false;          // the cell is filled in the title colour and Lines written
    int FillLeftInset = 0;         // the fill starts this many pixels right of the cell's left edge
    QStringList Lines;             // each at (Rect.Left + 1, y), y from Rect.Top + 1 growing by line height
    bool Bold = false;
    QString ToString() const;
};

// Caption is the column's title as the grid shows it.
TTitlePaint DecideColumnTitle(const TGridFrame &Frame, int DataCol, const QString &FieldName, const QString &Caption);
// The height the title row needs for the lines (one pixel above, each line the text height of "A" + 2).
int TitleRowHeightFor(int LineCount, int LineHeight);

// The entries of the grouping list valued "1" or "2" and available in the data, in order.
QStringList LevelledGroupEntries(const TGridFrame &Frame);
// The grouping entry whose column carries every level in the compressed display: the first entry
// valued "1" or "2", else the first entry; empty without entries.
QString CompressedTitleEntry(const TGridFrame &Frame);
// A colour rule's value as a colour: a number, a "cl" name, or a field of the row holding either;
// false when it resolves to none.
bool ResolveColourRule(const QString &Rule, const TField *Owner, TColor &Colour);
