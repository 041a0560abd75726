/*
 * Turns the row being read and the frame's layout lists into plain paint values for cells and
 * titles. DecideColumnCell settles the row's brush, lets the colour rule and then the style rule
 * override brush and font, and hands the cell to the linear tree, the group column, the grouping
 * tree or the ordinary cell code. The order matters, since each stage writes into the same
 * TCellPaint and a later one replaces what an earlier one chose. Field values come from the
 * dataset's current record, so the caller has to be positioned on the right row first. Titles take
 * a separate path through DecideColumnTitle, which shares the grouping list with the cells.
 */
#include "Client/grid/GridPainting.h"

#include "Client/controls/kDBDuration.h"
#include "Client/controls/kScheduler.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kStyleSettings.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

bool IsLevelledValue(const QString &v) { return v == QLatin1String("1") || v == QLatin1String("2"); }
// The grouping list maps a field name to "1" to "4". Entries valued "1" or "2" can get a group
// column in display types 3 and 5, while "3" and "4" are left out when indents are counted.
// Another value gives the column no grouping level.
bool IsGroupValue(const QString &v)
{
    return v == QLatin1String("1") || v == QLatin1String("2") || v == QLatin1String("3") || v == QLatin1String("4");
}
bool IsUnlevelledValue(const QString &v) { return v == QLatin1String("3") || v == QLatin1String("4"); }

// A picture or colour number; -1 for a text that is none.
int NumberOr(const QString &text, int fallback = -1)
{
    // An empty text also leaves ok false, so a missing field, which FieldText returns as empty,
    // ends in the fallback just like a text that is no number.
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// A missing dataset, a missing field and an empty value all give an empty text. Where the
// difference matters, ask HasField first.
QString FieldText(const TDataSet *ds, const QString &name)
{
    const TField *f = ds ? ds->FindField(name) : nullptr;
    return f ? f->AsString() : QString();
}

bool HasField(const TDataSet *ds, const QString &name) { return ds && ds->FindField(name); }

bool Available(const TGridFrame &frame, const QString &name)
{
    return frame.Available_Diff_FGroupBy && frame.Available_Diff_FGroupBy->Value(name) == QLatin1String("1");
}

// Entries valued "3" or "4" before position gi.
int UnlevelledBefore(const TNameValueList &groupBy, int gi)
{
    // Subtracting this count from a position gives the indent step. With entries valued 1, 3, 2
    // the third has position 2 and one unlevelled entry before it, so its step is 1. A position of
    // -1 gives 0.
    int n = 0;
    for (int k = 0; k < gi && k < groupBy.Count(); ++k)
        if (IsUnlevelledValue(groupBy.ValueFromIndex(k)))
            ++n;
    return n;
}

// The group value of a field: its list caption for code lists, else its text on one line.
QString GroupValue(const TGridFrame &frame, const TField *f)
{
    if (!f)
        return QString();
    // The whole stored text is one key here, such as "Field_A", whereas DisplayCodeCell splits a
    // list of codes at the semicolons. A code without a caption gives whatever the list returns
    // for an unknown name, not the code itself.
    if (f->Tag == dcCodeList)
        return frame.nnDDListValues->Value(f->FieldName() + QLatin1Char('_') + f->AsString());
    return f->AsString().replace(kCrLf, QStringLiteral(" "));
}

// A text outside these cases, "4" and the empty text among them, gives -1, which Picture drops, so
// the cell stays blank.
int PictureForFlag(const QString &v)
{
    if (v == QLatin1String("1"))
        return 166;
    if (v == QLatin1String("0"))
        return 167;
    if (v == QLatin1String("2"))
        return 168;
    if (v == QLatin1String("3"))
        return 39;
    if (v == QLatin1String("5"))
        return 747;
    return -1;
}

// Dropping -1 here lets callers pass on the result of a lookup without testing it.
void Picture(TCellPaint &p, int id, int x, int y, bool centred = false)
{
    if (id != -1)
        p.Pictures.push_back(TCellPicture{id, x, y, centred});
}

void Text(TCellPaint &p, int x, int y, const QString &text, TCellText::TKind kind = TCellText::At)
{
    p.Texts.push_back(TCellText{kind, x, y, text});
}

QString ColourText(TColor c) { return c < 0 ? ColorToString(c) : QString::number(c); }

// Step 6: the style rule of the column.
void ApplyStyleRule(TGridFrame &frame, const TCellPaintInput &in, const TField *field, TCellPaint &p)
{
    const QString rule = frame.ExtraLayoutSettingsField->Value(field->FieldName());
    if (rule.isEmpty())
        return;
    const bool editing = frame.Grid && frame.Grid->AllowGridEditing;
    QString settings, prefix;
    // A rule containing "=" holds the settings themselves; otherwise it names a field of the row
    // that holds them. In the first form the current row of an editable grid counts as selected
    // too, in the second just In.Selected does. The FOCUSED prefix is taken when the settings
    // mention it; without that a focused cell can still get SELECTED.
    if (rule.contains(QLatin1Char('='))) {
        settings = rule;
        if (editing && in.Focused && settings.toUpper().contains(QLatin1String("FOCUSED")))
            prefix = QStringLiteral("FOCUSED");
        else if (in.Selected || (editing && in.IsCurrentRow))
            prefix = QStringLiteral("SELECTED");
    } else {
        settings = FieldText(field->DataSet(), rule);
        if (editing && in.Focused && settings.toUpper().contains(QLatin1String("FOCUSED")))
            prefix = QStringLiteral("FOCUSED");
        else if (in.Selected)
            prefix = QStringLiteral("SELECTED");
    }
    QStringList work;
    const TColor before = p.Font.Color;
    try {
        ApplyStyleSettings(p.Font, settings, &work, prefix);
    } catch (const Exception &) {
        // A colour that is no colour keeps the settings before it; the cell still paints.
    }
    // The flag is raised but not cleared, because a selected row may already have set it. A rule
    // that ends on the same colour leaves it as it was.
    if (p.Font.Color != before)
        p.FontColorSet = true;
}

// Step 10.3: the picture of an icon field, -1 for none.
int IconPicture(const TGridFrame &frame, const TField *f)
{
    const QString name = f->FieldName();
    // The frame's icon list, keyed by field name and value, comes first. An entry found there is
    // final: if it is no number the cell has no picture, and the sources below are not tried.
    const QString stored = frame.nnIconValues->Value(name + QLatin1Char('_') + f->AsString());
    if (!stored.isEmpty())
        return NumberOr(stored);
    // In the tree's leaf field a value of "0" takes the node picture, and anything else, an empty
    // value included, takes the leaf picture.
    if (!frame.TreeIsLeafField.isEmpty() && name.compare(frame.TreeIsLeafField, Qt::CaseInsensitive) == 0)
        return NumberOr(f->AsString() == QLatin1String("0") ? frame.TreeNodeImgIndex : frame.TreeLeafImgIndex);
    return NumberOr(f->AsString());
}

bool ListedIn(const QString &list, const QString &name)
{
    const QStringList items = list.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &i : items)
        if (i.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Steps 8: a group column of the grouped displays.
void GroupColumn(TGridFrame &frame, const TCellPaintInput &in, TField *field, TCellPaint &p)
{
    const QRect &r = in.Rect;
    const TDataSet *ds = field->DataSet();
    const TNameValueList &groupBy = *frame.Current_Diff_FGroupBy;
    const QString name = field->FieldName();
    // Takes the striping of even rows back out, so a group column has one background. The test
    // compares colours, so a brush from the selection or a colour rule stays unless it equals the
    // stripe colour.
    if (p.Brush == DarkerColor(in.DefaultColor))
        p.Brush = in.DefaultColor;
    const int gi = groupBy.IndexOfName(name);
    // The field's "__O" companion tells the row's role for this group: 1 is the footer, -1 the
    // header, and 0, also used when the column is missing or empty, an ordinary row.
    const int role = NumberOr(FieldText(ds, name + QStringLiteral("__O")), 0);
    const int visible = NumberOr(FieldText(ds, QStringLiteral("grp__Visible")), 0);
    if (role == 1) {
        Text(p, r.left() + 2, r.top() + 2, frame.Current_Print_GroupByFooterText);
    } else if (role == -1) {
        Picture(p, visible == 2 ? kOpenerOpen : kOpenerClosed, r.left(), r.top());
        // Leaves room for the opener: with pictures 16 wide x is 18 and the text starts 20 pixels
        // from the cell's left edge.
        const int x = in.ImageWidth + 2;
        p.Bold = true;
        Text(p, r.left() + 2 + x, r.top() + 2, GroupValue(frame, field));
        p.EraseBottomLine = true;
        // The line lies one pixel above the cell, so the first row goes without it, as does a row
        // whose number could not be read and is 0.
        p.TopLine = in.RowNumber > 1;
    } else if (Available(frame, QStringLiteral("Total_Ord")) && FieldText(ds, QStringLiteral("Total_Ord")) == QLatin1String("1")
               && groupBy.Count() > 0 && groupBy.Name(0).compare(name, Qt::CaseInsensitive) == 0) {
        // The total row writes its caption in the column of the first grouping entry; the other
        // group columns go on to the branches below.
        p.Bold = true;
        Text(p, r.left() + 2, r.top() + 2, frame.Current_Print_SummaryText);
        p.TopLine = true;
    } else if (Available(frame, QStringLiteral("Data_Ord")) && frame.DisplayType == 3) {
        // Levels here run in steps of two from 3: the entry at position 0 asks for level 3, the
        // one at position 1 for level 5. This differs from the gi + 1 used in DecideColumnCell, so
        // the two are not interchangeable.
        const int level = 2 * gi + 3;
        // Without the callback each row counts as both first and last of its group, so the value
        // shows on each row that has one and no joining bottom line is set.
        const TGroupPosInds state = in.GroupState ? in.GroupState(level) : (gbFirst | gbLast);
        // Rows inside a group get their bottom line in the grid's colour, which joins them into
        // one block. The last row of a group and the table's last record are left out.
        const bool bottomLine = !in.IsLastRecord && !(state & gbLast);
        if ((state & gbFirst) && !FieldText(ds, name + QStringLiteral("__G")).isEmpty()) {
            Text(p, r.left() + 2, r.top() + 2, GroupValue(frame, field));
            p.TopLine = in.RowNumber > 1;
        }
        p.GridBottomLine = bottomLine;
    } else {
        const int n = gi - UnlevelledBefore(groupBy, gi);
        // In the compressed display the column at step 0 also draws the headers of the other
        // entries, each at its own indent. This column's own header was handled above, so the loop
        // looks for another entry whose role is -1 and stops at the first.
        if (frame.DisplayType == 5 && n == 0) {
            for (int i = 0; i < groupBy.Count(); ++i) {
                const QString entry = groupBy.Name(i);
                if (!Available(frame, entry) || NumberOr(FieldText(ds, entry + QStringLiteral("__O")), 0) != -1)
                    continue;
                // Each step is 20 pixels. For entries valued 1, 3, 2, a header of the third has m
                // = 1, so its opener stands at left + 20 and, with pictures 16 wide, its text at
                // left + 42.
                const int m = i - UnlevelledBefore(groupBy, i);
                Picture(p, visible == 2 ? kOpenerOpen : kOpenerClosed, r.left() + 20 * m, r.top());
                p.Bold = true;
                Text(p, r.left() + 2 + 20 * m + in.ImageWidth + 4, r.top() + 2, GroupValue(frame, ds->FindField(entry)));
                break;
            }
        }
        // Set even when no header was found, so the empty part of a group column shows no lines
        // between its rows.
        p.EraseBottomLine = true;
    }
    p.RightLine = true;
}

// Step 9: the column that carries the grouping tree.
void GroupingTreeColumn(TGridFrame &frame, const TCellPaintInput &in, TField *field, TCellPaint &p)
{
    const QRect &r = in.Rect;
    const TDataSet *ds = field->DataSet();
    // Offsets add up from the level. At level 2 with pictures 16 wide, the opener stands at left +
    // 40, the node picture at left + 58 and the text at left + 78; without a node picture the text
    // moves back to left + 60.
    int x = 20 * NumberOr(FieldText(ds, QStringLiteral("grp__Level")), 0);
    int pic = -1;
    const int leaf = NumberOr(FieldText(ds, QStringLiteral("grp__IsLeaf")), 1);
    const bool open = NumberOr(FieldText(ds, QStringLiteral("grp__Visible")), 0) == 2;
    // Both values are nodes, but -1 has no opener and still keeps its place, so its picture lines
    // up with its siblings. A missing or unreadable grp__IsLeaf was read as 1 above and counts as
    // a leaf.
    if (leaf == 0 || leaf == -1) {
        if (leaf != -1)
            Picture(p, open ? kOpenerOpen : kOpenerClosed, r.left() + x, r.top());
        x += in.ImageWidth + 2;
        // An open node takes the selected-picture field when one is configured. If that field
        // holds no number the node has no picture, because the choice among the three sources
        // rests on the configuration and not on the value.
        if (!frame.TreeSelectedIndexField.isEmpty() && open)
            pic = NumberOr(FieldText(ds, frame.TreeSelectedIndexField));
        else if (!frame.TreeImageIndexField.isEmpty())
            pic = NumberOr(FieldText(ds, frame.TreeImageIndexField));
        else
            pic = NumberOr(frame.TreeNodeImgIndex);
    } else {
        x += in.ImageWidth + 2;
        if (!frame.TreeImageIndexField.isEmpty()) {
            pic = NumberOr(FieldText(ds, frame.TreeImageIndexField));
        } else {
            // Without a picture field a leaf borrows its picture from the icon fields, in list
            // order, and the first that yields a number wins. The tree's leaf field tries the
            // configured leaf picture before its own value.
            for (const QString &icon : frame.IconFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const TField *f = ds->FindField(icon.trimmed());
                if (!f)
                    continue;
                int n = -1;
                if (!frame.TreeIsLeafField.isEmpty() && f->FieldName().compare(frame.TreeIsLeafField, Qt::CaseInsensitive) == 0)
                    n = NumberOr(frame.TreeLeafImgIndex);
                if (n == -1)
                    n = NumberOr(f->AsString());
                if (n != -1) {
                    pic = n;
                    break;
                }
            }
        }
    }
    if (pic != -1) {
        Picture(p, pic, r.left() + x, r.top());
        x += in.ImageWidth + 2;
    }
    Text(p, r.left() + 2 + x, r.top() + 2, field->AsString().replace(kCrLf, QStringLiteral(" ")));
    p.RightLine = true;
}

// Step 7: the node column of the linear tree. False when the row is no tree row.
void LinearTreeColumn(const TCellPaintInput &in, TField *field, TCellPaint &p)
{
    const QRect &r = in.Rect;
    const TDataSet *ds = field->DataSet();
    const QString levelText = FieldText(ds, QStringLiteral("trv__Level"));
    // A row without a level keeps just what the earlier steps decided. The caller does not fall
    // back to the default text, so the cell stays empty.
    if (levelText.isEmpty())
        return;
    // A grid that always shows its selection highlights the node whenever it is selected;
    // otherwise the cell needs the focus as well.
    const bool hot = in.AlwaysShowSelection ? in.Selected : (in.Selected && in.Focused);
    // From here x is a position in the grid, not an offset in the cell. At level 2 in a cell
    // starting at 0, a closed node has its opener at 40, its connector from 55 to 59, its picture
    // at 60 and, with pictures 16 wide, its text at 80.
    int x = r.left() + 20 * NumberOr(levelText, 0);
    const TField *leafField = ds->FindField(QStringLiteral("trv__IsLeaf"));
    const TField *openField = ds->FindField(QStringLiteral("trv__Expanded"));
    // A missing or null column reads as false, so such a row is drawn as a closed node.
    const bool leaf = leafField && !leafField->IsNull() && leafField->AsBoolean();
    const bool open = openField && !openField->IsNull() && openField->AsBoolean();
    if (leaf) {
        // A leaf has no opener, so its connector starts further left, at x + 9 instead of x + 15,
        // and fills part of the opener's place.
        p.ConnectorFrom = x + 9;
    } else {
        Picture(p, open ? (hot ? kOpenerOpenHot : kOpenerOpen) : (hot ? kOpenerClosedHot : kOpenerClosed), x, r.top());
        p.ConnectorFrom = x + 15;
    }
    p.ConnectorTo = x + 19;
    p.ConnectorY = r.top() + 8;
    p.ConnectorColor = hot ? cl3DLight : clBtnFace;
    x += 20;
    const int image = NumberOr(FieldText(ds, QStringLiteral("trv_ImageIndex")));
    if (image != -1) {
        Picture(p, image, x, r.top());
        x += in.ImageWidth + 4;
    }
    Text(p, x, r.top() + 2, field->DisplayText());
    p.RightLine = true;
}

// Step 10.3: the display codes with a painting of their own; false for a field without one.
bool DisplayCodeCell(TGridFrame &frame, const TCellPaintInput &in, TField *f, TCellPaint &p)
{
    const QRect &r = in.Rect;
    const int cx = r.left(), cy = r.top();
    switch (f->Tag) {
    case dcStateFlag:
        Picture(p, PictureForFlag(f->AsString()), cx, cy, true);
        return true;
    case dcCheckBox:
        // A null or any value other than the two states shows nothing. The function still returns
        // true, so the caller does not write the raw value as text.
        if (f->DataType() == ftBoolean)
            Picture(p, f->IsNull() ? -1 : (f->AsBoolean() ? 166 : 167), cx, cy, true);
        else
            Picture(p, f->AsString() == QLatin1String("1") ? 166 : f->AsString() == QLatin1String("0") ? 167 : -1, cx, cy,
                    true);
        return true;
    case dcLongText:
        // Keeps at most as many characters as the cell has pixels, so a long memo is cut before
        // its line breaks are replaced. The lower bound of 0 matters because QString::left returns
        // the whole string for a negative length.
        Text(p, r.left() + 2, r.top() + 2, f->AsString().left(std::max(r.width(), 0)).replace(kCrLf, QStringLiteral(" ")));
        return true;
    case dcRowVersion:
        Text(p, r.left() + 2, r.top() + 2, RowVersionToText(f->Value()));
        return true;
    case dcCodeList: {
        QStringList texts;
        // The value may hold several codes: "A;C" shows both captions joined by a comma. Codes are
        // looked up untrimmed, and those without a caption are left out.
        for (const QString &code : f->AsString().split(QLatin1Char(';'))) {
            const QString t = frame.nnDDListValues->Value(f->FieldName() + QLatin1Char('_') + code);
            if (!t.isEmpty())
                texts << t;
        }
        Text(p, r.left() + 2, r.top() + 2, texts.join(QStringLiteral(", ")));
        return true;
    }
    case dcColour: {
        // The cell shows the colour as its background and writes no number. It replaces the brush
        // chosen so far, a colour rule's included, and a marked or selected row is told apart by
        // the darker shade. -1 stands for no colour and leaves the brush alone.
        const int colour = NumberOr(f->AsString());
        if (colour != -1)
            p.Brush = (in.Marked || ((in.Selected || in.Focused) && in.GridFocused)) ? DarkerColor(colour) : colour;
        return true;
    }
    case dcDuration:
    case dcDurationSeconds:
        // The 0 is a placeholder, since a right-aligned text is placed from the cell's right edge.
        Text(p, 0, r.top() + 2, DurationToText(f->Value(), f->Tag == dcDurationSeconds), TCellText::RightAligned);
        return true;
    case dcSchedule: {
        // Built at the first schedule cell and kept in the frame, so later cells reuse it. This is
        // why the painter needs a frame it can change.
        if (!frame.kScheduler) {
            frame.kScheduler = new TkScheduler(&frame);
            frame.kScheduler->hide(); // it only describes schedules here
        }
        // Set for each cell and before the description is asked for, so a changed session language
        // takes effect without a new scheduler.
        frame.kScheduler->Language = ksDM ? ksDM->Language : QString();
        QString text;
        try {
            frame.kScheduler->SetSchedulerString(f->AsString());
            text = frame.kScheduler->SchedulerDescription();
        } catch (const Exception &) {
            text = f->AsString(); // a schedule text that does not read shows as stored
        }
        Text(p, r.left() + 2, r.top() + 2, text);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool ResolveColourRule(const QString &Rule, const TField *Owner, TColor &Colour)
{
    auto resolve = [&](const QString &text) {
        const QString t = text.trimmed();
        bool ok = false;
        const int n = t.toInt(&ok);
        if (ok) {
            Colour = n;
            return true;
        }
        return t.startsWith(QLatin1String("cl"), Qt::CaseInsensitive) && IdentToColor(t, Colour);
    };
    if (Rule.trimmed().isEmpty())
        return false;
    // The rule's own text is tried before the row, so a field named like a known colour is not
    // consulted.
    if (resolve(Rule))
        return true;
    // The field's content must itself be a number or a colour name; it is not followed to a
    // further field.
    const TField *named = Owner && Owner->DataSet() ? Owner->DataSet()->FindField(Rule.trimmed()) : nullptr;
    return named && resolve(named->AsString());
}

TCellPaint DecideColumnCell(TGridFrame &Frame, const TCellPaintInput &In, TField *Field)
{
    TCellPaint p;
    p.Font = In.Font;
    // Read before the field is looked at, so the frame needs its grouping list even for a column
    // without a field.
    const TNameValueList &groupBy = *Frame.Current_Diff_FGroupBy;
    const bool selOrFoc = In.Selected || In.Focused;

    const QString name = Field ? Field->FieldName() : QString();
    int level = 0;
    const int gi = Field ? groupBy.IndexOfName(name) : -1;
    // The level is the entry's position plus one, so the second entry gives level 2. It stays 0
    // when the table's index does no grouping, and the column is then striped like any other.
    if (In.IndexGroupingLevel > 0 && gi >= 0 && IsGroupValue(groupBy.ValueFromIndex(gi)))
        level = gi + 1;
    p.Bold = name.startsWith(QLatin1String("999."));

    // The row's brush.
    if (In.Marked) {
        // Marking is tested before selection, so a marked row keeps its own brushes whether or not
        // the grid has the focus, and it does not get the highlight's font colour.
        p.Brush = selOrFoc ? clRed : 8947967;
    } else if (selOrFoc) {
        p.Brush = In.GridFocused ? clMenuHighlight : clGray;
        // In an editable grid without the focus the selected cell turns grey but keeps its own
        // font colour.
        if (In.GridFocused || !(Frame.Grid && Frame.Grid->AllowGridEditing)) {
            p.FontColorSet = true;
            p.Font.Color = clHighlightText;
        }
    } else if (level > 0 || In.RowNumber % 2 == 1) {
        // A column with a grouping level is not striped, so the rows of a group share one
        // background. A row number of 0 counts as even and takes the darker shade.
        p.Brush = In.DefaultColor;
    } else {
        p.Brush = DarkerColor(In.DefaultColor);
    }
    // Cells of a column without a field.
    if (!Field) {
        // The grey of a selection without the focus is replaced here too; the marked and the
        // focused highlight brushes stay.
        if (!In.Marked && !(selOrFoc && In.GridFocused))
            p.Brush = DarkerColor(In.DefaultColor);
        p.RightLine = true;
        return p;
    }
    // Leaves before the first field value is read: a grid row without a record gets its background
    // and nothing else.
    if (!In.HasRecord)
        return p;

    // The colour rule.
    TColor colour = 0;
    // A rule that resolves to no colour leaves the row's brush. One that does resolve replaces the
    // highlight, so a selected cell shows a darker shade of its own colour.
    if (Frame.ColorFields->IndexOfName(name) >= 0 && ResolveColourRule(Frame.ColorFields->Value(name), Field, colour))
        p.Brush = (In.Marked || (selOrFoc && In.GridFocused)) ? DarkerColor(colour) : colour;

    // Runs after the selection has set its font colour, so a style rule can override that.
    ApplyStyleRule(Frame, In, Field, p);

    const TDataSet *ds = Field->DataSet();
    if (Frame.DisplayType == 2 && In.DataCol == 0) {
        LinearTreeColumn(In, Field, p);
    } else if ((Frame.DisplayType == 3 || Frame.DisplayType == 5) && gi >= 0 && IsLevelledValue(groupBy.ValueFromIndex(gi))
               && Available(Frame, name)) {
        GroupColumn(Frame, In, Field, p);
        // Group columns and the grouping tree set their own lines, so both return here and skip
        // the closing step. The linear tree and ordinary cells run on into it.
        return p;
    } else if (Frame.DisplayType == 4 && HasField(ds, QStringLiteral("grp__Level")) && HasField(ds, QStringLiteral("grp__IsLeaf"))
               && HasField(ds, QStringLiteral("grp__Visible"))
               && name.compare(Frame.FieldFor_SQL_GRUPIRANJE_DREVO, Qt::CaseInsensitive) == 0) {
        GroupingTreeColumn(Frame, In, Field, p);
        return p;
    } else {
        if (Frame.DisplayType == 3 || Frame.DisplayType == 5) {
            if (Available(Frame, QStringLiteral("Total_Ord")) && FieldText(ds, QStringLiteral("Total_Ord")) == QLatin1String("1"))
                p.Bold = true;
            // A header or footer row of any available group is bold across its ordinary cells, not
            // just in the group's column. The loop ends as soon as bold is set.
            for (int i = 0; i < groupBy.Count() && !p.Bold; ++i) {
                const QString entry = groupBy.Name(i);
                if (!Available(Frame, entry))
                    continue;
                const int role = NumberOr(FieldText(ds, entry + QStringLiteral("__O")), 0);
                if (role == -1 || role == 1)
                    p.Bold = true;
            }
        }
        // A grouped column shows its value on the first row of the group. Later rows get neither
        // text nor picture, nor the brush of a colour field. A level deeper than the index groups
        // by, or a missing callback, shows the value on each row.
        const bool repeated = level > 0 && In.IndexGroupingLevel >= level && In.GroupState
                              && !(In.GroupState(level) & gbFirst);
        if (!repeated) {
            // The icon list is asked first, so a field in it draws its picture even when its Tag
            // carries a display code.
            if (ListedIn(Frame.IconFields, name))
                Picture(p, IconPicture(Frame, Field), In.Rect.left(), In.Rect.top(), true);
            else if (!DisplayCodeCell(Frame, In, Field, p))
                Text(p, In.Rect.left() + 2, In.Rect.top() + 2, Field->DisplayText(), TCellText::Default);
        }
    }
    // The closing step: a group reads as one block.
    if (Frame.DisplayType != 3 && Frame.DisplayType != 5 && level > 0 && In.GroupState
        && !(In.GroupState(level) & gbLast))
        p.GridBottomLine = true;
    return p;
}

QString TCellPaint::ToString() const
{
    QStringList out;
    // The line leaves out the connector's height and colour, the Fill flag and any font change
    // other than the colour, so two decisions differing just in those read the same.
    out << QStringLiteral("brush=") + ColourText(Brush);
    if (FontColorSet)
        out << QStringLiteral("font=") + ColourText(Font.Color);
    if (Bold)
        out << QStringLiteral("bold");
    for (const TCellText &t : Texts) {
        QString s = QStringLiteral("text='") + t.Text + QLatin1Char('\'');
        if (t.Kind == TCellText::At)
            s += QStringLiteral("@%1,%2").arg(t.X).arg(t.Y);
        else if (t.Kind == TCellText::RightAligned)
            s += QStringLiteral("@right");
        out << s;
    }
    // The absence of a picture is written out, while absent lines, texts and connectors are simply
    // not mentioned.
    if (Pictures.empty())
        out << QStringLiteral("pic=-1");
    for (const TCellPicture &pic : Pictures)
        out << (pic.Centred ? QStringLiteral("pic=%1@centre").arg(pic.Id) : QStringLiteral("pic=%1@%2,%3").arg(pic.Id).arg(pic.X).arg(pic.Y));
    if (ConnectorTo >= 0)
        out << QStringLiteral("connector=%1-%2").arg(ConnectorFrom).arg(ConnectorTo);
    if (TopLine)
        out << QStringLiteral("top");
    if (EraseBottomLine)
        out << QStringLiteral("erase");
    if (GridBottomLine)
        out << QStringLiteral("bottom");
    if (RightLine)
        out << QStringLiteral("right");
    return out.join(QLatin1Char(' '));
}

QStringList LevelledGroupEntries(const TGridFrame &Frame)
{
    QStringList out;
    const TNameValueList &groupBy = *Frame.Current_Diff_FGroupBy;
    for (int i = 0; i < groupBy.Count(); ++i)
        if (IsLevelledValue(groupBy.ValueFromIndex(i)) && Available(Frame, groupBy.Name(i)))
            out << groupBy.Name(i);
    return out;
}

QString CompressedTitleEntry(const TGridFrame &Frame)
{
    const TNameValueList &groupBy = *Frame.Current_Diff_FGroupBy;
    // Availability in the data is not asked here, unlike in LevelledGroupEntries, so the chosen
    // column may itself be missing from the joined labels.
    for (int i = 0; i < groupBy.Count(); ++i)
        if (IsLevelledValue(groupBy.ValueFromIndex(i)))
            return groupBy.Name(i);
    return groupBy.Count() > 0 ? groupBy.Name(0) : QString();
}

TTitlePaint DecideColumnTitle(const TGridFrame &Frame, int DataCol, const QString &FieldName, const QString &Caption)
{
    Q_UNUSED(DataCol);
    TTitlePaint t;
    if (Frame.DisplayType == 5) {
        // The compressed display repaints one title and leaves the others to the grid, with no
        // line splitting or bold. When CompressedTitleEntry falls back to an unlevelled first
        // entry, the value test below rejects it and that title is kept too.
        const QString entry = CompressedTitleEntry(Frame);
        if (entry.isEmpty() || FieldName.compare(entry, Qt::CaseInsensitive) != 0
            || !IsLevelledValue(Frame.Current_Diff_FGroupBy->Value(entry)))
            return t;
        // An entry without a display label shows its field name: A labelled "Country" and B
        // without a label give "Country | B".
        QStringList labels;
        for (const QString &e : LevelledGroupEntries(Frame)) {
            const QString label = Frame.Current_Diff_DisplayLabel->Value(e);
            labels << (label.isEmpty() ? e : label);
        }
        t.Repaint = true;
        t.FillLeftInset = 1;
        t.Lines << labels.join(QStringLiteral(" | "));
        return t;
    }
    // Titles of "999." fields are bold; the grid's header draws every title in one font.
    t.Bold = FieldName.startsWith(QLatin1String("999."));
    // The marker breaks the caption into lines, so "Net/NL/total" is written as two. A caption
    // that has no marker and is not bold keeps Repaint false and stays with the grid.
    if (Caption.contains(QLatin1String("/NL/"))) {
        t.Repaint = true;
        t.Lines = Caption.split(QStringLiteral("/NL/"));
    } else if (t.Bold) {
        t.Repaint = true;
        t.Lines << Caption;
    }
    return t;
}

// Two lines of height 13 need 1 + 2 * 15 = 31 pixels.
int TitleRowHeightFor(int LineCount, int LineHeight) { return 1 + LineCount * (LineHeight + 2); }

QString TTitlePaint::ToString() const
{
    if (!Repaint)
        return QStringLiteral("kept");
    // The three texts go to one arg() call, which fills the places in a single pass, so a "%2"
    // inside a caption stays as it is.
    return QStringLiteral("lines='%1'%2%3")
        .arg(Lines.join(QLatin1Char('|')), FillLeftInset ? QStringLiteral(" inset") : QString(),
             Bold ? QStringLiteral(" bold") : QString());
}

// A field's Tag carries this code to DisplayCodeCell. For 0 that function returns false, and the
// cell gets the grid's default text.
int DisplayCodeOfKind(int sfk)
{
    switch (sfk) {
    case 34: case 381: case 2105: return dcStateFlag;
    case 2006: return dcEnciphered;
    case 9: case 46: case 69: case 2004: return dcCheckBox;
    case 2: case 2056: case 2073: case 2074: return dcLongText;
    case 95: return dcRowVersion;
    case 2009: return dcColour;
    case 2098: return dcDuration;
    case 2099: return dcDurationSeconds;
    case 94: return dcSchedule;
    default: return 0;
    }
}
