// Row selection: the selected (or ticked) rows as a text of keys, a selection restored from such a text,
// and the select, select all, deselect all and invert commands.
#include "Client/grid/TGridFrame.h"
#include "Client/controls/kDataSetWalk.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/Sound.h"

#include <QAction>
#include <QToolButton>

namespace {

// Keeps two kinds of row selection behind the same commands: bookmarks in the grid, or ticks
// stored in a checkbox field of the rows. TickMode decides which one a command works on. Ticks are
// set only where the view's column spec exists, and its condition is tested against the dataset's
// current record, so bulk commands walk the rows and test each one. Bookmark selections can also
// be turned into a semicolon-separated text of keys and built again from such a text.
QString JoinKeys(const QStringList &values) { return values.join(QLatin1Char(';')); }

} // namespace

bool TGridFrame::TickMode() const { return Grid->AllowGridEditing && !GridCheckBoxField.isEmpty(); }

// Gives the first grid column bound to the tick field, or -1 when the grid doesn't show it.
int TGridFrame::TickColumn() const
{
    for (int c = 0; c < Grid->DataColumnCount(); ++c) {
        const TField *f = Grid->ColumnField(c);
        if (f && f->FieldName() == GridCheckBoxField)
            return c;
    }
    return -1;
}

bool TGridFrame::RowMeetsTickCondition(bool &Found)
{
    // Found tells a missing column spec from a row that fails its condition; both return false,
    // but callers stop altogether on the first.
    Found = false;
    if (!ksDM || !ksDM->ksViewSpecCDS || !ksDM->ksViewSpecCDS->Active())
        return false;
    TClientDataSet *specs = ksDM->ksViewSpecCDS.get();
    if (!kLocate(specs, QStringLiteral("ksViewId;FieldName"), {Variant(Current_ksViewId), Variant(GridCheckBoxField)}))
        return false;
    Found = true;
    const TField *condition = specs->FindField(QStringLiteral("EditEnabledConstrFields"));
    const QString text = condition ? condition->AsString() : QString();
    // An empty condition accepts every row. Otherwise the answer holds only for the record
    // ClientDataSet stands on now.
    return text.trimmed().isEmpty() || ksDM->ZapisIzpolnjujePogoje(ClientDataSet.get(), text, true);
}

// WhenNothing says what stands in for an empty selection: 1 gives the current row, 2 gives all
// rows, and any other value gives an empty text.
QString TGridFrame::GetSelectedRowsCode(int WhenNothing, const QString &FldName, bool CanUseGridCheckBoxField)
{
    TClientDataSet *ds = ClientDataSet.get();
    if (!ds->Active())
        return QString();
    const TField *field = ds->FindField(FldName);
    if (!field)
        return QString();
    TDataSetWalk walk(ds);
    // Rows that no longer exist drop out of the grid's selection.
    TBookmarkList &selected = Grid->SelectedRows();
    // Goes backwards because removing an entry shifts the later ones down; a forward loop would
    // skip the entry after each removal.
    for (int i = selected.Count() - 1; i >= 0; --i)
        if (!ds->BookmarkValid(selected.Items(i)))
            selected.Remove(TBookmark(selected.Items(i)));

    QStringList result;
    if (CanUseGridCheckBoxField && TickMode()) {
        const TField *tick = ds->FindField(GridCheckBoxField);
        QStringList fallback;
        // The current row's key must be read before First moves the cursor away from it.
        if (WhenNothing == 1)
            fallback << field->AsString();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const QString value = field->AsString();
            if (value.isEmpty())
                continue;
            // Fallback keys are gathered only until the first tick turns up. With keys 5, 7, 9 and
            // only 7 ticked the result is "7"; with no tick and WhenNothing 2 it is "5;7;9".
            if (tick && tick->AsString() == QLatin1String("1"))
                result << value;
            else if (WhenNothing == 2 && result.isEmpty())
                fallback << value;
        }
        if (result.isEmpty() && (WhenNothing == 1 || WhenNothing == 2))
            result = fallback;
    } else if (selected.Count() == 0) {
        if (WhenNothing == 1) {
            result << field->AsString();
        } else if (WhenNothing == 2) {
            for (ds->First(); !ds->Eof(); ds->Next())
                if (!field->AsString().isEmpty())
                    result << field->AsString();
        }
    } else {
        for (int i = 0; i < selected.Count(); ++i) {
            ds->GotoBookmark(selected.Items(i));
            if (!field->AsString().isEmpty())
                result << field->AsString();
        }
    }
    // The current row's key is added without a check for empty, so an empty one is dropped here.
    result.removeAll(QString());
    return JoinKeys(result);
}

// Passes false for the ticks, so this returns the grid's own selection even in tick mode.
QString TGridFrame::GetSelectedRows(int WhenNothing) { return GetSelectedRowsCode(WhenNothing, PrimaryIndexFields, false); }

void TGridFrame::SetSelectedRows(const QString &SelRows, const QString &FldName)
{
    TClientDataSet *ds = ClientDataSet.get();
    TBookmarkList &selected = Grid->SelectedRows();
    // Cleared before the checks, so an empty text or an unknown field leaves nothing selected.
    selected.Clear();
    if (!ds->Active() || SelRows.isEmpty() || !ds->FindField(FldName)) {
        Grid->viewport()->update();
        return;
    }
    TDataSetWalk walk(ds);
    // A second cursor on the same rows seeks each key on an index of the key field; the frame's own
    // cursor keeps its index and its record, and the bookmarks are the same rows'.
    TClientDataSet keys;
    keys.CloneCursor(ds, true);
    // FindKey searches on the active index, so the key field has to be made the index first.
    keys.SetIndexFieldNames(FldName);
    const TField *keyField = keys.FieldByName(FldName);
    const bool numeric = dynamic_cast<const TNumericField *>(keyField) != nullptr;
    for (const QString &part : SelRows.split(QLatin1Char(';'))) {
        if (part.isEmpty())
            continue;
        Variant key(part);
        // A numeric key is searched for as a number; a part that doesn't convert is skipped and
        // the remaining parts are still tried.
        if (numeric) {
            bool ok = false;
            const qint64 n = part.toLongLong(&ok);
            if (!ok)
                continue; // no row of a numeric key holds it
            key = Variant(n);
        }
        if (keys.FindKey({key}))
            selected.Add(keys.GetBookmark());
    }
    Grid->viewport()->update();
}

void TGridFrame::SelectBtnClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    TClientDataSet *ds = ClientDataSet.get();
    if (TickMode()) {
        const int column = TickColumn();
        if (column < 0 || !ds->Active() || ds->IsEmpty())
            return;
        bool found = false;
        const bool meets = RowMeetsTickCondition(found);
        if (!found)
            return;
        if (!meets) {
            if (Beep)
                Beep();
            else
                MessageBeep();
            // Ends the command with a silent exception after the sound, so the tick is not touched
            // on a row that fails the condition.
            Abort();
        }
        // Passes an empty text where the bulk commands pass "0" or "1", leaving the new state to
        // SetCheckCellValue.
        SetCheckCellValue(column, QString());
        return;
    }
    Grid->ToggleCurrentRowSelected();
    RefreshRecordNumberLabel(Grid);
}

void TGridFrame::TickFittingRows(const QString &Value)
{
    TClientDataSet *ds = ClientDataSet.get();
    const int column = TickColumn();
    if (column < 0 || !ds->Active())
        return;
    bool found = false;
    // Only Found matters here: the current row may fail the condition while others meet it, so the
    // result is ignored.
    RowMeetsTickCondition(found);
    if (!found)
        return;
    TDataSetWalk walk(ds, nullptr, true);
    for (ds->First(); !ds->Eof(); ds->Next()) {
        bool rowFound = false;
        // Rows that fail the condition keep the tick they have.
        if (RowMeetsTickCondition(rowFound))
            SetCheckCellValue(column, Value);
    }
}

void TGridFrame::DeselectAllBtnClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (TickMode()) {
        TickFittingRows(QStringLiteral("0"));
        return;
    }
    Grid->SelectedRows().Clear();
    Grid->viewport()->update();
    RefreshRecordNumberLabel(Grid);
}

void TGridFrame::SelectAllBtnClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    TClientDataSet *ds = ClientDataSet.get();
    if (!ds->Active())
        return;
    if (TickMode()) {
        TickFittingRows(QStringLiteral("1"));
        return;
    }
    TBookmarkList &selected = Grid->SelectedRows();
    // When every record is already selected there is nothing to add, and the walk is spared.
    if (selected.Count() >= ds->RecordCount())
        return;
    {
        // The inner block ends the walk before the grid is repainted and the label refreshed.
        TDataSetWalk walk(ds, nullptr, true);
        for (ds->First(); !ds->Eof(); ds->Next())
            selected.Add(ds->GetBookmark());
    }
    Grid->viewport()->update();
    RefreshRecordNumberLabel(Grid);
}

void TGridFrame::ObrniIzborPupClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    TClientDataSet *ds = ClientDataSet.get();
    if (!ds->Active())
        return;
    int column = -1;
    if (TickMode()) {
        bool found = false;
        RowMeetsTickCondition(found);
        if (!found)
            return;
        column = TickColumn();
    }
    {
        TDataSetWalk walk(ds, nullptr, true);
        TBookmarkList &selected = Grid->SelectedRows();
        const TField *tick = column >= 0 ? ds->FindField(GridCheckBoxField) : nullptr;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            if (column >= 0) {
                bool rowFound = false;
                const bool meets = RowMeetsTickCondition(rowFound);
                const bool ticked = tick && tick->AsString() == QLatin1String("1");
                // A fitting row changes its tick, while a row that fails the condition is set to
                // "0" whatever it held, unlike in TickFittingRows.
                SetCheckCellValue(column, meets && !ticked ? QStringLiteral("1") : QStringLiteral("0"));
            } else {
                // Without ticks, each row's bookmark is taken out if it is selected and added if
                // it is not.
                const TBookmark b = ds->GetBookmark();
                if (selected.Contains(b))
                    selected.Remove(b);
                else
                    selected.Add(b);
            }
        }
    }
    Grid->viewport()->update();
    RefreshRecordNumberLabel(Grid);
}

void TGridFrame::ConnectSelection()
{
    // Handlers run through RunGuarded, with the button or menu item named as sender.
    connect(SelectBtn, &QToolButton::clicked, this, [this] { RunGuarded(SelectBtn, [this] { SelectBtnClick(SelectBtn); }); });
    connect(SelectAllBtn, &QToolButton::clicked, this, [this] { RunGuarded(SelectAllBtn, [this] { SelectAllBtnClick(SelectAllBtn); }); });
    connect(DeselectAllBtn, &QToolButton::clicked, this,
            [this] { RunGuarded(DeselectAllBtn, [this] { DeselectAllBtnClick(DeselectAllBtn); }); });
    // The menu items are optional: a null result just leaves that command unconnected, and the
    // select-all item shares the button's handler.
    if (QAction *item = MenuItem(QStringLiteral("IzberiVsePup")))
        connect(item, &QAction::triggered, this, [this, item] { RunGuarded(item, [this, item] { SelectAllBtnClick(item); }); });
    if (QAction *item = MenuItem(QStringLiteral("ObrniIzborPup")))
        connect(item, &QAction::triggered, this, [this, item] { RunGuarded(item, [this, item] { ObrniIzborPupClick(item); }); });
}
