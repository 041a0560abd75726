/*
 * Extends the database grid with a footer of column totals, range selection and record-wise
 * keyboard movement. UpdateFooterSections rebuilds the footer's sections from the column geometry
 * and then calls RefreshAggregates, which fills in their texts from the dataset's aggregates or
 * from custom ones computed by a handler. Custom results stay in customCache until CacheLink hears
 * of a data change. Mouse and key handlers choose between the base grid's behaviour and their own,
 * and pass handler exceptions to ReportUiError.
 */
#include "Client/controls/kCSDBGrid.h"

#include "Client/controls/kCSFooterControl.h"
#include "Client/controls/kDataSetWalk.h"
#include "Client/controls/kDBDuration.h"
#include "Platform/data/Aggregates.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ExitVeto.h"

#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cstdlib>
#include <map>
#include <optional>

// Custom aggregates hold until the table's rows or values change; scrolling keeps them.
class TkCSDBGrid::CacheLink : public TDataLink
{
public:
    explicit CacheLink(TkCSDBGrid *g) : g(g) {}
    TkCSDBGrid *g;

protected:
    void ActiveChanged() override { g->customCache.clear(); }
    void DataSetChanged() override { g->customCache.clear(); }
    void DataSetScrolled(int) override
    {
        // The footer's looks may follow the current record.
        if (g->footer)
            g->footer->update();
    }
    void RecordChanged(TField *) override { g->customCache.clear(); }
};

TkCSDBGrid::TkCSDBGrid(QWidget *parent)
    : TDBGrid(parent)
    , cacheLink(std::make_unique<CacheLink>(this))
{
    // This fires for every width change, in code or by the user, so it only notes the column.
    // eventFilter decides on the mouse release whether to report it.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) { resizedColumn = column; });
    horizontalHeader()->viewport()->installEventFilter(this);
    // A model reset is the moment to notice a new data source; a link left on the old one would no
    // longer clear the cache for the table on show.
    connect(Model(), &QAbstractItemModel::modelReset, this, [this] {
        if (cacheLink->DataSource() != DataSource())
            cacheLink->SetDataSource(DataSource());
    });
}

TkCSDBGrid::~TkCSDBGrid()
{
    // From here on FooterUsable answers false, so late calls do not touch the dataset. The
    // footer's back pointer is cleared because the footer can outlive the grid.
    destroying = true;
    if (footer)
        footer->grid = nullptr;
}

void TkCSDBGrid::SetFooterComponent(TkCSFooterControl *value)
{
    footer = value;
    // The back link is made only when the footer has no grid yet; a footer already tied to a grid
    // keeps it.
    if (footer && !footer->GridComponent())
        footer->SetGridComponent(this);
}

void TkCSDBGrid::SetCustomAggregates(const QStringList &value)
{
    customAggregates = value;
    customLines.clear();
    // Each line reads "field=formula" and is indexed by its upper-case field name. try_emplace
    // keeps the first line of a duplicated field, so later ones are ignored.
    for (int i = 0; i < customAggregates.size(); ++i)
        customLines.try_emplace(customAggregates[i].section(QLatin1Char('='), 0, 0).toUpper(), i);
    customCache.clear();
}

// RefreshAggregates casts the dataset to TClientDataSet without a check and relies on this test
// having passed.
bool TkCSDBGrid::FooterUsable() const
{
    if (destroying || !footer || !DataSource())
        return false;
    TDataSet *ds = DataSet();
    return ds && ds->Active() && qobject_cast<TClientDataSet *>(ds);
}

// The offset is taken off twice: once to turn LeftCol into a data column, once to skip the
// indicator's section. With LeftCol 3 and an offset of 1, section 1 is data column 2, the first
// one visible.
int TkCSDBGrid::SectionDataColumn(int section) const
{
    return (LeftCol() - IndicatorOffset()) + (section - IndicatorOffset());
}

void TkCSDBGrid::TopLeftChanged() { UpdateFooterSections(); }

void TkCSDBGrid::UpdateFooterSections(bool, bool)
{
    if (!FooterUsable() || rebuilding)
        return;
    if (cacheLink->DataSource() != DataSource())
        cacheLink->SetDataSource(DataSource());
    // Setting the font and height below can lead back here through layout events. The flag stops
    // that nested call, and the guard object resets it even if something throws.
    rebuilding = true;
    struct Done { bool &flag; ~Done() { flag = false; } } done{rebuilding};
    LeftVisibleC = LeftCol();
    footer->setFont(footer->parentWidget() ? footer->parentWidget()->font() : font());
    footer->setFixedHeight(fontMetrics().height() + 6);

    std::vector<TkCSFooterControl::Section> sections;
    // The sections line up with the grid's own geometry: the row header stands for the indicator.
    const int frame = frameWidth();
    if (HasOption(dgIndicator))
        sections.push_back({frame + verticalHeader()->width(), QString(), -1});
    const int first = LeftCol() - IndicatorOffset();
    // A section is never narrower than one "0" plus padding. The footer's font must be set before
    // this, as its metrics are used.
    const int minimum = footer->fontMetrics().horizontalAdvance(QStringLiteral("0")) + 6 + ActColLineWidth();
    for (int c = first; c < DataColumnCount(); ++c) {
        int width = ColumnWidth(c);
        // Without an indicator section to carry it, the grid's frame is added to the first column
        // so that the later borders still line up.
        if (c == first && !HasOption(dgIndicator))
            width += frame;
        sections.push_back({std::max(width, minimum), QString(), c});
    }
    // A wide filler with no data column covers the space to the right of the last column.
    sections.push_back({1000, QString(), -1});
    footer->Sections = std::move(sections);
    footer->update();
    RefreshAggregates();
}

// The walk is opened by the first formula that needs it and then shared, so a refresh served
// wholly from the cache never starts one. The caller owns it and ends it.
QString TkCSDBGrid::ComputeCustomAggregate(const QString &fieldName, const QString &formula,
                                           std::optional<TDataSetWalk> &walk)
{
    QString value;
    if (OnGetCustomAggregateValue) {
        TDataSet *ds = DataSet();
        if (!walk)
            walk.emplace(ds, this);
        OnGetCustomAggregateValue(ds, fieldName, formula, value);
    }
    return value;
}

void TkCSDBGrid::RefreshAggregates()
{
    if (!FooterUsable())
        return;
    // All texts are cleared first, so a column that no longer has a value goes blank instead of
    // keeping its old total.
    for (TkCSFooterControl::Section &s : footer->Sections)
        s.Text.clear();
    auto *ds = static_cast<TClientDataSet *>(DataSet());
    TAggregates *aggregates = ds->Aggregates();
    if ((!aggregates || aggregates->Count() == 0) && customAggregates.isEmpty()) {
        footer->update();
        return;
    }
    // Each column's aggregate by its name, the first of a name as Find gives it.
    QHash<QString, TAggregate *> byName;
    for (int i = 0, n = aggregates ? aggregates->Count() : 0; i < n; ++i) {
        TAggregate *a = aggregates->Items(i);
        const QString key = a->AggregateName.toUpper();
        if (!byName.contains(key))
            byName.insert(key, a);
    }
    // The custom aggregates not yet known are worked out in one walk over the table; they join the
    // cache once it is over.
    std::map<QString, QString> computed;
    {
        std::optional<TDataSetWalk> walk;
        for (int c = 0; c < DataColumnCount(); ++c) {
            TField *f = ColumnField(c);
            // A dataset aggregate named after the field takes precedence, and its custom formula
            // is not even computed.
            if (!f || byName.contains(f->FieldName().toUpper()))
                continue;
            const QString key = f->FieldName().toUpper();
            // Two columns showing the same field share one computation.
            if (customCache.count(key) || computed.count(key))
                continue;
            const int line = CustomAggregateLine(f->FieldName());
            if (line >= 0)
                computed[key] = ComputeCustomAggregate(f->FieldName(), customAggregates[line].section(QLatin1Char('='), 1), walk);
        }
    }
    // The results were held apart until now because a notification reaching CacheLink during the
    // walk empties customCache and would have dropped them.
    for (auto &[key, value] : computed)
        customCache[key] = std::move(value);
    const QFontMetrics fm = footer->fontMetrics();
    for (int c = 0; c < DataColumnCount(); ++c) {
        TField *f = ColumnField(c);
        if (!f)
            continue;
        QString text;
        TAggregate *a = byName.value(f->FieldName().toUpper());
        if (a) {
            const Variant v = a->Value();
            // A blank aggregate counts as 0 and is still formatted, so the footer shows a zero and
            // not an empty section.
            const double number = VarToStr(v).isEmpty() ? 0.0 : v.ToDouble();
            auto *numeric = dynamic_cast<TNumericField *>(f);
            // Fields tagged 9 or 10 hold durations, and this test comes before DisplayFormat,
            // which is therefore ignored for them.
            if (f->Tag == 9 || f->Tag == 10)
                text = DurationToText(Variant(number), f->Tag == 10);
            else if (numeric && !numeric->DisplayFormat.isEmpty())
                text = FormatFloat(numeric->DisplayFormat, number);
            else
                text = FloatToStr(number);
        } else {
            const auto known = customCache.find(f->FieldName().toUpper());
            if (known == customCache.end())
                continue;
            text = known->second;
        }
        // Inverse of SectionDataColumn: with LeftCol 3 and an offset of 1, SectionDataColumn(0) is
        // 1, so data column 2 lands in section 1.
        const int section = c - SectionDataColumn(0);
        if (section < 0 || section >= footer->SectionCount())
            continue;
        // The text and one "0" fit the section, or the text loses characters at its end.
        while (!text.isEmpty() && fm.horizontalAdvance(text + QLatin1Char('0')) > footer->Sections[size_t(section)].Width)
            text.chop(1);
        footer->Sections[size_t(section)].Text = text;
    }
    footer->update();
}

// Gives the index into customAggregates, or -1 when the field has no line. The case of the name
// does not matter.
int TkCSDBGrid::CustomAggregateLine(const QString &fieldName) const
{
    const auto line = customLines.find(fieldName.toUpper());
    return line == customLines.end() ? -1 : line->second;
}

// Selects from the current record to the pressed row, both included. Rows count from 0 and records
// from 1: with record 3 current and targetRow 6, records 3 to 7 are added. Without Ctrl, selected
// runs touching the range, from 8 upwards and from 2 downwards, are then dropped; selected records
// beyond a gap stay.
void TkCSDBGrid::SelectRange(int targetRow, bool ctrl)
{
    TDataSet *ds = DataSet();
    const int start = ds->RecNo();
    const int target = targetRow + 1;
    // A record number below 1 means there is no current record to start from.
    if (start < 1 || target < 1)
        return;
    TDataSetWalk walk(ds);
    // The range goes into the selection in one pass; the caller repaints once.
    TBookmarkList &selection = SelectedRows();
    const int step = target >= start ? 1 : -1;
    selection.Reserve(std::abs(target - start) + 1);
    // The end test comes after the add, so a range of one record is selected too.
    for (int r = start;; r += step) {
        ds->SetRecNo(r);
        selection.Add(ds->GetBookmark());
        if (r == target)
            break;
    }
    if (ctrl)
        return;
    // Selected records that directly continue the range beyond either end are unselected.
    auto unselectRun = [&](int from, int direction) {
        // The run ends at the first unselected record or at either end of the table.
        for (int r = from; r >= 1 && r <= ds->RecordCount(); r += direction) {
            ds->SetRecNo(r);
            const TBookmark b = ds->GetBookmark();
            if (!selection.Contains(b))
                break;
            selection.Remove(b);
        }
    };
    unselectRun(target + step, step);
    unselectRun(start - step, -step);
}

// The presses that bypass the base grid's handling still reach the cell-click handler: the frame opens and
// closes groups and toggles ticks there.
void TkCSDBGrid::CellClicked(int column)
{
    if (!OnCellClick)
        return;
    // Exceptions must not leave a Qt event handler, so they are reported here.
    try {
        OnCellClick(column);
    } catch (...) {
        ReportUiError(std::current_exception());
    }
}

void TkCSDBGrid::mousePressEvent(QMouseEvent *event)
{
    MouseDownCoordiantes = event->position().toPoint();
    const QModelIndex at = indexAt(MouseDownCoordiantes);
    const bool dataRow = at.isValid() && HasOption(dgMultiSelect) && DataSet() && DataSet()->Active();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool left = event->button() == Qt::LeftButton;
    bool ctrlAdded = false;
    // Shift+press ends here: the current record stays as the range's start, and neither the
    // cell-click nor the position handler is called.
    if (dataRow && left && (mods & Qt::ShiftModifier)) {
        try {
            SelectRange(at.row(), mods & Qt::ControlModifier);
        } catch (...) {
            ReportUiError(std::current_exception());
        }
        RepaintRows();
        event->accept();
        return;
    }
    // Calling QTableView directly skips TDBGrid's own press handling. ctrlAdded then makes a plain
    // press notify OnUpdateRecordPosition just as a Ctrl+press does.
    if (dataRow && left && !(mods & Qt::ControlModifier)) {
        // A plain press moves the current record and keeps the selection as it is.
        QTableView::mousePressEvent(event);
        ctrlAdded = true;
        CellClicked(at.column());
    } else if (dataRow && left && AllowGridEditing) {
        QTableView::mousePressEvent(event); // Ctrl+press leaves the selection alone while cells are edited
        CellClicked(at.column());
    } else {
        TDBGrid::mousePressEvent(event);
    }
    // Looking 5 pixels to the left makes a press just past a border count for the column before
    // it: if column 2 starts at x 200, a press at 203 looks at 198 and gives column 1.
    const QModelIndex border = indexAt(MouseDownCoordiantes - QPoint(5, 0));
    pressColumn = border.isValid() ? border.column() : -1;
    if (((mods & Qt::ControlModifier) || ctrlAdded) && OnUpdateRecordPosition) {
        try {
            OnUpdateRecordPosition();
        } catch (...) {
            ReportUiError(std::current_exception());
        }
    }
}

bool TkCSDBGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader()->viewport()) {
        // A press forgets widths changed earlier in code, so the release reports only a resize
        // that happened in between.
        if (event->type() == QEvent::MouseButtonPress)
            resizedColumn = -1;
        else if (event->type() == QEvent::MouseButtonRelease && resizedColumn >= 0) {
            const int column = resizedColumn;
            // Cleared before the handler runs, so the same resize cannot be reported twice, even
            // if the handler throws.
            resizedColumn = -1;
            if (OnColumnResized) {
                try {
                    OnColumnResized(column);
                } catch (...) {
                    ReportUiError(std::current_exception());
                }
            }
        }
    }
    return TDBGrid::eventFilter(watched, event);
}

// Keys with Shift or Ctrl go to the base grid, which may change the selection, and navigation
// among them is then reported. Plain navigation keys move the dataset directly. Left and Right
// step through records too, unless cells can be edited, when the base grid needs them.
void TkCSDBGrid::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool navigation = key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End
        || key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
        TDBGrid::keyPressEvent(event);
        if (navigation && OnUpdateRecordPosition) {
            try {
                OnUpdateRecordPosition();
            } catch (...) {
                ReportUiError(std::current_exception());
            }
        }
        return;
    }
    if (!navigation || ((key == Qt::Key_Left || key == Qt::Key_Right) && AllowGridEditing)) {
        TDBGrid::keyPressEvent(event);
        return;
    }
    TDataSet *ds = DataSet();
    event->accept();
    try {
        if (OnKeyDown)
            OnKeyDown(event);
        // Tested after OnKeyDown because that handler may have closed the dataset.
        if (!ds || !ds->Active())
            return;
        switch (key) {
        case Qt::Key_PageUp: ds->MoveBy(-VisibleRowCount()); break;
        case Qt::Key_PageDown: ds->MoveBy(VisibleRowCount()); break;
        case Qt::Key_Home: ds->First(); break;
        case Qt::Key_End: ds->Last(); break;
        case Qt::Key_Up: case Qt::Key_Left: ds->Prior(); break;
        // Down and Right both arrive here, as the other navigation keys have their own cases.
        default: ds->Next(); break;
        }
    } catch (...) {
        ReportUiError(std::current_exception());
    }
}
