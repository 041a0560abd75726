// The grid frame's painting: the painter's decisions (GridPainting.cpp) drawn on the grid's canvas, the
// column titles' retouching and the footer's own aggregates.
#include "Client/grid/GridPainting.h"
#include "Client/grid/TGridFrame.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace {

// Grouping levels of the table's current index (0 for none or a field index).
int IndexGroupingLevel(TClientDataSet *ds)
{
    const QString name = ds->IndexName();
    if (name.isEmpty())
        return 0;
    TIndexDefs *defs = ds->IndexDefs();
    const int at = defs->IndexOf(name);
    return at < 0 ? 0 : defs->Items(at)->GroupingLevel;
}

// The pointer leads into ksDM->Images and holds only until that list changes. No session, a
// negative id or an index outside the list gives null, and the caller then skips the picture.
const QPixmap *PictureOf(int id)
{
    if (!ksDM || id < 0)
        return nullptr;
    const int index = ksDM->GetImageIndex(id);
    return index >= 0 && index < ksDM->Images.size() ? &ksDM->Images[index] : nullptr;
}

} // namespace

// The handlers capture this, so the grid must not paint once the frame is gone. They are assigned,
// not added, so a second call replaces them.
void TGridFrame::ConnectPainting()
{
    // The frame paints every data cell itself.
    Grid->SetDefaultDrawing(false);
    Grid->OnDrawColumnCell = [this](QPainter &canvas, const QRect &rect, int dataCol, TField *field,
                                    TDBGrid::TDrawState state) { GridDrawColumnCell(canvas, rect, dataCol, field, state); };
    Grid->OnDrawTitle = [this](QPainter &canvas, const QRect &rect, int dataCol) {
        GridDrawColumnTitleCell(canvas, rect, dataCol);
    };
    Grid->OnGetCustomAggregateValue = [this](TDataSet *ds, const QString &field, const QString &formula, QString &value) {
        GridGetCustomAggregateValue(ds, field, formula, value);
    };
}

// Gathers the cell's state, lets DecideColumnCell choose colours, texts, pictures and lines, then
// draws them in a fixed order: the fill, then pictures, texts and connector inside the clip, then
// the border lines. Each later layer covers the earlier ones.
void TGridFrame::GridDrawColumnCell(QPainter &Canvas, const QRect &Rect, int DataCol, TField *Field,
                                    TDBGrid::TDrawState State)
{
    TClientDataSet *ds = ClientDataSet.get();
    if (!ds->Active())
        return;
    TCellPaintInput in;
    in.Rect = Rect;
    in.DataCol = DataCol;
    // Row counts from 0, so row 0 is number 1; a negative row gives 0.
    in.RowNumber = State.Row >= 0 ? State.Row + 1 : 0;
    in.IsLastRecord = State.Row + 1 >= Grid->Model()->rowCount();
    // The bookmark is that of the table's current record, so the table must stand on the row being
    // drawn; GroupState below relies on the same. The count is tested first, so no bookmark is
    // taken when nothing is selected.
    in.Marked = Grid->SelectedRows().Count() > 0 && Grid->SelectedRows().Contains(ds->GetBookmark());
    in.Selected = State.Selected;
    in.Focused = State.Focused;
    in.GridFocused = GridHasFocus ? GridHasFocus() : Grid->hasFocus();
    in.AlwaysShowSelection = Grid->HasOption(dgAlwaysShowSelection);
    in.IsCurrentRow = State.Row == Grid->Model()->CurrentRow();
    in.IndexGroupingLevel = IndexGroupingLevel(ds);
    in.ImageWidth = ksDM && !ksDM->Images.isEmpty() ? ksDM->Images.first().width() : 16;
    in.DefaultColor = ksDM && ksDM->DefaultColor.isValid() ? QColorToColor(ksDM->DefaultColor) : ColorToRGB(clWindow);
    in.GridColor = QColorToColor(Grid->palette().color(QPalette::Base));
    in.Font = TFont{Grid->font(), clWindowText};
    in.GroupState = [ds](int level) { return ds->GetGroupState(level); };

    TCellPaint paint;
    try {
        paint = DecideColumnCell(*this, in, Field);
    } catch (const Exception &) {
        // A value the rules cannot read leaves the cell in its band colour; painting never raises.
        paint = TCellPaint();
        paint.Brush = in.DefaultColor;
    }

    // The line pixels right and below the cell, as the rules name them.
    const int right = Rect.right() + 1, bottom = Rect.bottom() + 1;
    if (paint.Fill)
        Canvas.fillRect(Rect, ColorToQColor(paint.Brush));
    Canvas.save();
    // Keeps long text and pictures from running into the next cell. The restore must undo it
    // before the border lines, which lie just outside Rect and would be cut off.
    Canvas.setClipRect(Rect);
    QFont font = paint.Font.Font;
    if (paint.Bold)
        font.setBold(true);
    Canvas.setFont(font);
    for (const TCellPicture &p : paint.Pictures) {
        const QPixmap *pixmap = PictureOf(p.Id);
        if (!pixmap)
            continue;
        // A picture 16 wide in a cell 40 wide starts 12 from the left when centred; otherwise X
        // and Y are canvas coordinates, not offsets in the cell.
        const QPoint at = p.Centred ? QPoint(Rect.left() + (Rect.width() - pixmap->width()) / 2,
                                             Rect.top() + (Rect.height() - pixmap->height()) / 2)
                                    : QPoint(p.X, p.Y);
        Canvas.drawPixmap(at, *pixmap);
    }
    Canvas.setPen(ColorToQColor(paint.Font.Color));
    // Measured after bold is applied, as a bold text is usually wider and could otherwise pass the
    // right edge.
    const QFontMetrics fm(font);
    for (const TCellText &t : paint.Texts) {
        switch (t.Kind) {
        case TCellText::At:
            Canvas.drawText(QRect(t.X, t.Y, std::max(right - t.X, 0), Rect.height()), Qt::AlignLeft | Qt::AlignTop, t.Text);
            break;
        case TCellText::RightAligned: {
            // With right at 160 and a text 40 wide, x is 118, which leaves 2 pixels free at the
            // edge.
            const int x = right - fm.horizontalAdvance(t.Text) - 2;
            Canvas.drawText(QRect(x, t.Y, right - x, Rect.height()), Qt::AlignLeft | Qt::AlignTop, t.Text);
            break;
        }
        case TCellText::Default: {
            const TAlignment a = Grid->Model()->Column(DataCol).Alignment;
            const Qt::Alignment h = a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
            Canvas.drawText(Rect.adjusted(2, 0, -2, 0), int(h | Qt::AlignVCenter), t.Text);
            break;
        }
        }
    }
    if (paint.ConnectorTo >= 0) {
        Canvas.setPen(ColorToQColor(paint.ConnectorColor));
        Canvas.drawLine(paint.ConnectorFrom, paint.ConnectorY, paint.ConnectorTo, paint.ConnectorY);
    }
    Canvas.restore();
    // If both flags are set the grid colour wins; erasing alone draws the line in the cell's own
    // brush.
    if (paint.EraseBottomLine || paint.GridBottomLine) {
        Canvas.setPen(ColorToQColor(paint.GridBottomLine ? in.GridColor : paint.Brush));
        Canvas.drawLine(Rect.left(), bottom, right, bottom);
    }
    Canvas.setPen(ColorToQColor(clSilver));
    if (paint.RightLine)
        Canvas.drawLine(right, Rect.top(), right, bottom);
    if (paint.TopLine)
        Canvas.drawLine(Rect.left(), Rect.top() - 1, right, Rect.top() - 1);
}

void TGridFrame::GridDrawColumnTitleCell(QPainter &Canvas, const QRect &Rect, int DataCol)
{
    if (DataCol < 0 || DataCol >= Grid->DataColumnCount() || !Current_Diff_FGroupBy)
        return;
    const TField *field = Grid->ColumnField(DataCol);
    const QString fieldName = field ? field->FieldName() : Grid->Model()->Column(DataCol).FieldName;
    const TTitlePaint title = DecideColumnTitle(*this, DataCol, fieldName, ColumnTitle(DataCol));
    if (!title.Repaint)
        return;
    QFont font = Grid->horizontalHeader()->font();
    font.setBold(title.Bold);
    Canvas.setFont(font);
    // The fill begins FillLeftInset pixels in, which leaves that strip at the left edge untouched.
    Canvas.fillRect(Rect.adjusted(title.FillLeftInset, 0, 0, 0), Grid->palette().color(QPalette::Button));
    Canvas.setPen(Grid->palette().color(QPalette::ButtonText));
    const QFontMetrics fm(font);
    const int lineHeight = fm.boundingRect(QStringLiteral("A")).height();
    int y = Rect.top() + 1;
    for (const QString &line : title.Lines) {
        Canvas.drawText(QRect(Rect.left() + 1, y, Rect.width() - 1, lineHeight + 2), Qt::AlignLeft | Qt::AlignTop, line);
        y += lineHeight + 2;
    }
    if (DisplayType != 5 && title.Lines.size() > 1 && y > Grid->TitleRowHeight()) {
        // Raised after this paint; a later title of one line never lowers it.
        QPointer<TkCSDBGrid> grid = Grid;
        // The timer is tied to the grid and the guarded pointer is tested again, so a grid
        // destroyed in the meantime is not touched.
        QTimer::singleShot(0, Grid, [grid, y] {
            if (grid)
                grid->RaiseTitleRowHeight(y);
        });
    }
}

// Fills Value only where a rule applies and otherwise leaves the caller's text as it was. FIRST,
// LAST and the total row move the passed table's cursor and leave it there.
void TGridFrame::GridGetCustomAggregateValue(TDataSet *DataSet, const QString &FieldName, const QString &Formula,
                                             QString &Value)
{
    auto *ds = qobject_cast<TClientDataSet *>(DataSet);
    if (!ds || !ds->Active())
        return;
    TField *field = ds->FindField(FieldName);
    // These two display types ignore the formula: their total is the last record, recognised by a
    // 1 in Total_Ord.
    if (DisplayType == 3 || DisplayType == 5) {
        if (!ds->FindField(QStringLiteral("Total_Ord")))
            return;
        ds->Last();
        // The total row's text as the report templates format a field: its display text.
        if (ds->FieldByName(QStringLiteral("Total_Ord"))->AsString() == QLatin1String("1") && field)
            Value = field->DisplayText();
        return;
    }
    const QString kind = Formula.trimmed().toUpper();
    if (kind == QLatin1String("LAST") || kind == QLatin1String("FIRST")) {
        if (kind == QLatin1String("LAST"))
            ds->Last();
        else
            ds->First();
        if (field)
            Value = field->DisplayText();
    } else if (kind == QLatin1String("SUMLAST")) {
        // The sum is not computed here but read from a parameter stored with the table, such as
        // SUM_GROUPBREAKBALANCE_Amount for a field Amount.
        const Variant param = ds->GetOptionalParam(QStringLiteral("SUM_GROUPBREAKBALANCE_") + FieldName);
        if (auto *numeric = dynamic_cast<TNumericField *>(field)) {
            double number = 0;
            if (VarIsNumeric(param)) {
                number = param.ToDouble();
            } else if (VarIsStr(param)) {
                bool ok = false;
                number = param.ToString().trimmed().toDouble(&ok);
                if (!ok)
                    number = 0;
            }
            // Without a format of its own the number shows at most two decimals and drops trailing
            // zeros.
            Value = FormatFloat(numeric->DisplayFormat.isEmpty() ? QStringLiteral("0.##") : numeric->DisplayFormat, number);
        } else {
            Value = VarToStr(param);
        }
    }
}
