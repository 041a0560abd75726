// The grid's keyboard and mouse: double-clicks that open a record, a node or a group or fit a column, the
// openers and tick cells of a single click, the keys of nodes and groups, search and refresh, the activity
// short cuts, typing into the quick search, in-grid editing's column walk and posts, moved columns and the
// wheel.
#include "Client/grid/TGridFrame.h"

#include "Client/controls/kCSFooterControl.h"
#include "Client/controls/kDataSetWalk.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/GridHostSteps.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/GridPainting.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kShortCuts.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/Sound.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <QToolButton>
#include <QToolTip>

namespace {

// The key and click handlers read these columns to choose between ExpandCDS and CollapsCDS and
// leave the writing to those two methods.
const QString kKeysGroupVisible = QStringLiteral("grp__Visible");
const QString kKeysGroupIsLeaf = QStringLiteral("grp__IsLeaf");
const QString kKeysGroupLevel = QStringLiteral("grp__Level");

// The value is read as text, so it does not matter which type the column has. A missing field, a
// null and text that is no number all give 0, which lets callers pass the result of FindField
// unchecked.
int KeysNumber(const TField *f) { return f && !f->IsNull() ? StrToIntDef(f->AsString().trimmed(), 0) : 0; }

// Asks for the widget's own hidden flag and not for isVisible, so a control on a page that is not
// on screen at the moment still counts as shown.
bool KeysShown(const QWidget *w) { return w && !w->isHidden(); }

// The key and mouse events of the grid, its cells and its titles, handed to the frame.
class TGridInputWatcher : public QObject
{
public:
    // The frame is the QObject parent and owns the watcher, so nobody has to delete it.
    explicit TGridInputWatcher(TGridFrame *frame) : QObject(frame), frame(frame) {}

    // One watcher serves three widgets, the grid, its viewport and the titles' viewport, so the
    // cases compare watched before they act. Returning true keeps the event from the widget, false
    // lets Qt go on with it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        TkCSDBGrid *grid = frame->Grid;
        switch (event->type()) {
        case QEvent::KeyPress: {
            if (watched != grid)
                return false;
            auto *key = static_cast<QKeyEvent *>(event);
            bool swallowed = false;
            TGridFrame::RunGuarded([&] {
                int code = key->key();
                // The key goes through two stages. GridKeyDown gets the code by reference and sets
                // it to 0 when it has used the key; otherwise a printable character goes to
                // GridKeyPress, which reports the same by clearing it. A key neither has taken
                // goes on to the grid, which then moves or edits as usual.
                frame->GridKeyDown(grid, code, key->modifiers());
                if (code == 0) {
                    swallowed = true;
                    return;
                }
                const QString text = key->text();
                if (text.size() == 1 && text[0].isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                    QChar c = text[0];
                    frame->GridKeyPress(grid, c);
                    swallowed = c.isNull();
                }
            });
            return swallowed;
        }
        case QEvent::FocusIn:
            if (watched == grid)
                TGridFrame::RunGuarded([this] { frame->GridEnter(); });
            return false;
        case QEvent::FocusOut:
            if (watched == grid)
                TGridFrame::RunGuarded([this] { frame->GridExit(); });
            return false;
        case QEvent::MouseButtonDblClick: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // The event's point is relative to the widget that got it, the cells or the titles.
            // GridDblClick expects grid coordinates, so the point is mapped first.
            const QPoint at = static_cast<QWidget *>(watched)->mapTo(grid, mouse->position().toPoint());
            TGridFrame::RunGuarded([&] {
                const auto keep = frame->DblClickPoint;
                // GridDblClick asks DblClickPoint for the place before it falls back on the
                // cursor. The event's own point is put there for this one call, and the earlier
                // function comes back both after a normal return and after an exception.
                frame->DblClickPoint = [at] { return at; };
                try {
                    frame->GridDblClick(grid);
                } catch (...) {
                    frame->DblClickPoint = keep;
                    throw;
                }
                frame->DblClickPoint = keep;
            });
            // The event ends here, so the grid's and the header's own reactions to a double-click
            // do not run on top of GridDblClick.
            return true;
        }
        case QEvent::MouseButtonPress:
            if (watched == grid->viewport()) {
                auto *mouse = static_cast<QMouseEvent *>(event);
                const QPoint at = mouse->position().toPoint();
                TGridFrame::RunGuarded([&] { frame->GridMouseDown(mouse->button(), mouse->modifiers(), at.x(), at.y()); });
            }
            return false;
        case QEvent::MouseMove:
            if (watched == grid->viewport()) {
                auto *mouse = static_cast<QMouseEvent *>(event);
                const QPoint at = mouse->position().toPoint();
                TGridFrame::RunGuarded([&] { frame->GridMouseMove(mouse->modifiers(), mouse->buttons(), at.x(), at.y()); });
            }
            return false;
        case QEvent::Wheel:
            if (watched == grid->viewport()) {
                auto *wheel = static_cast<QWheelEvent *>(event);
                const int delta = wheel->angleDelta().y();
                TGridFrame::RunGuarded([&] { frame->GridWheel(delta); });
                // Swallowed so that the view does not scroll by itself: the wheel moves the
                // current record, in GridWheel.
                return true;
            }
            return false;
        default:
            return false;
        }
    }

private:
    TGridFrame *frame;
};

// The view-specification row of a field of the frame's view made current; false when there is none.
bool LocateFieldSpec(const TGridFrame &frame, const QString &fieldName)
{
    if (!ksDM || !ksDM->ksViewSpecCDS || !ksDM->ksViewSpecCDS->Active())
        return false;
    // The lookup moves the cursor of the shared ksViewSpecCDS, and that row is the result:
    // EditConditionHolds and the reads of ksSfkId and ParentField take whatever row is current.
    // Call this first, use them only after true, and locate nothing else in that table in between.
    return kLocate(ksDM->ksViewSpecCDS.get(), QStringLiteral("ksViewId;FieldName"),
                   {Variant(frame.Current_ksViewId), Variant(fieldName)});
}

// The edit condition of the current view-specification row on the frame's current record.
bool EditConditionHolds(TGridFrame &frame)
{
    // ksDM and its table are used without a check, so a successful LocateFieldSpec has to come
    // first. A missing condition column or a blank condition leaves the field editable.
    const TField *condition = ksDM->ksViewSpecCDS->FindField(QStringLiteral("EditEnabledConstrFields"));
    const QString text = condition ? condition->AsString() : QString();
    return text.trimmed().isEmpty() || ksDM->ZapisIzpolnjujePogoje(frame.ClientDataSet.get(), text, true);
}

void SoundBeep(TGridFrame &frame)
{
    if (frame.Beep)
        frame.Beep();
    else
        MessageBeep();
}

bool InEditFields(const TGridFrame &frame, const QString &fieldName)
{
    return !fieldName.isEmpty() && ItemPosInList(fieldName, frame.GridEditFields, QStringLiteral(";"), false) > 0;
}

// The grid's selected data column (-1 none) and its field.
int SelectedColumn(const TGridFrame &frame) { return frame.Grid->currentIndex().isValid() ? frame.Grid->currentIndex().column() : -1; }

TField *ColumnTableField(const TGridFrame &frame, int column)
{
    // The column's field serves only for its name; the field returned is the one of that name in
    // ClientDataSet. A column of -1 or past the last gives null, so SelectedColumn can be passed
    // in directly.
    const TField *f = column >= 0 && column < frame.Grid->DataColumnCount() ? frame.Grid->ColumnField(column) : nullptr;
    return f ? frame.ClientDataSet->FindField(f->FieldName()) : nullptr;
}

void SelectColumn(TGridFrame &frame, int column)
{
    TDBGrid *grid = frame.Grid;
    // Without a current cell the row comes from the table: RecNo counts from 1 and model rows from
    // 0, and the lower limit of 0 covers a RecNo of 0. Setting the index to another column also
    // fires the connection made in ConnectKeys, so GridColExit posts a pending edit on the way.
    const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : std::max(frame.ClientDataSet->RecNo() - 1, 0);
    if (column < 0) {
        grid->setCurrentIndex(grid->model()->index(row, 0));
        return;
    }
    grid->setCurrentIndex(grid->model()->index(row, column));
}

// The next column from Start that Enter walks to in in-grid editing; -1 when there is none.
int NextEditableColumn(TGridFrame &frame, int Start)
{
    if (!frame.GridCheckBoxField.isEmpty()) {
        // While a tick column is on show Enter does not walk through the columns, and the caller
        // goes to the next record instead.
        const int tick = frame.TickColumn();
        if (tick >= 0 && !frame.Grid->isColumnHidden(tick))
            return -1;
    }
    const int last = frame.Grid->DataColumnCount() - 1;
    // The walk needs at least two listed fields, recognised by the semicolon between them. Start
    // may lie one past the last column, as it does when Enter is pressed in the last one.
    if (!frame.GridEditFields.contains(QLatin1Char(';')) || Start > last)
        return -1;
    // With columns A, B, C and the edit fields "A;C", a Start of 1 passes over B and gives 2,
    // provided C has a specification row and its condition holds on the current record. The
    // condition is tested anew on every call, so the answer can differ from record to record.
    for (int c = std::max(Start, 0); c <= last; ++c) {
        const TField *f = ColumnTableField(frame, c);
        if (!f || f->FieldName().compare(frame.GridCheckBoxField, Qt::CaseInsensitive) == 0 || !InEditFields(frame, f->FieldName()))
            continue;
        if (!LocateFieldSpec(frame, f->FieldName()) || !EditConditionHolds(frame))
            continue;
        return c;
    }
    return -1;
}

// Characters that start a quick search when typed into the grid.
bool StartsSearch(QChar c)
{
    // The test goes by Unicode value. The ranges take in digits, unaccented letters and some
    // punctuation, and the single values from 262 up are the letters ć, č, š and ž in both cases.
    // The space, 32, lies outside, so it never starts a search.
    const ushort u = c.unicode();
    return (u >= 33 && u <= 38) || (u >= 42 && u <= 57) || (u >= 65 && u <= 90) || u == 95 || (u >= 97 && u <= 122) ||
           u == 262 || u == 263 || u == 268 || u == 269 || u == 352 || u == 353 || u == 381 || u == 382;
}

// The grid's viewport x of a data column's left edge.
int ColumnViewportLeft(const TGridFrame &frame, int column) { return frame.Grid->columnViewportPosition(column); }

} // namespace

void TGridFrame::ConnectKeys()
{
    // Run this once for a frame, as a second call would connect everything twice. The grid must
    // already have its model, because the selection model connected below belongs to that model.
    // Three filters are needed since Qt sends keys and focus to the grid itself, but mouse events
    // to the viewport under the pointer.
    auto *watcher = new TGridInputWatcher(this);
    Grid->installEventFilter(watcher);
    Grid->viewport()->installEventFilter(watcher);
    Grid->horizontalHeader()->viewport()->installEventFilter(watcher);
    // Without tracking Qt reports moves only while a button is held, and GridMouseMove would
    // neither follow the row under the pointer nor notice that the buttons are up.
    Grid->viewport()->setMouseTracking(true);
    Grid->OnCellClick = [this](int column) { GridCellClick(column); };
    // Leaving a column posts an in-grid edit; the next column decides whether its editor may open.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentColumnChanged, this, [this] {
        // The order matters: GridColExit posts the edit of the column being left before
        // GridColEnter switches editing on or off for the new one.
        RunGuarded([this] {
            GridColExit();
            GridColEnter();
        });
    });
    // Columns may be dragged to another place; the layout's column list follows (GridColumnMoved).
    Grid->horizontalHeader()->setSectionsMovable(true);
    // The signal gives the logical index first, which is not used, and then the old and new visual
    // positions.
    connect(Grid->horizontalHeader(), &QHeaderView::sectionMoved, this, [this](int, int from, int to) {
        RunGuarded([this, from, to] { GridColumnMoved(from, to); });
    });
    // TGroupWalk takes AfterPost away while it opens or closes groups and puts it back afterwards,
    // so its many posts of grp__Visible do not run ClientDataSetAfterPost.
    ClientDataSet->AfterPost = [this](TDataSet *ds) { ClientDataSetAfterPost(ds); };
    ClientDataSet->AfterCancel = [this](TDataSet *ds) { ClientDataSetAfterCancel(ds); };
    for (QToolButton *b : {MoveUpBtn, MoveDownBtn, MoveUpDownBtn})
        connect(b, &QToolButton::clicked, this, [this, b] { RunGuarded(b, [this, b] { MoveUpBtnClick(b); }); });
    for (const char *name : {"ExpandAllPup", "CollapseAllPup"})
        if (QAction *item = MenuItem(QString::fromLatin1(name)))
            connect(item, &QAction::triggered, this, [this, item] { RunGuarded(item, [this, item] { ExpandAllPupClick(item); }); });
}

// ---- double-click --------------------------------------------------------------------------------------------

void TGridFrame::GridDblClick(QObject *Sender)
{
    // A null Sender means the call comes from the Enter key: the pointer's place then says
    // nothing, and the test of titles and column edges is left out. Otherwise the first thing that
    // applies wins: fitting a column, opening or closing a group, opening the record, opening the
    // node.
    TksDM &dm = *ksDM;
    TClientDataSet *ds = ClientDataSet.get();
    // 1
    const QPoint at = DblClickPoint ? DblClickPoint() : Grid->mapFromGlobal(QCursor::pos());
    // From here on the point is relative to the cells. If the viewport starts 24 pixels down, a
    // point at 10 becomes -14, and a negative y means the title row.
    const QPoint inCells = at - Grid->viewport()->geometry().topLeft();
    // 2: the title row or no cell: the right edges of the columns
    const bool titleRow = inCells.y() < 0;
    const bool noCell = !Grid->indexAt(inCells).isValid();
    if (Sender && (titleRow || noCell)) {
        for (int c = 0; c < Grid->DataColumnCount(); ++c) {
            if (Grid->isColumnHidden(c))
                continue;
            const int width = Grid->ColumnWidth(c);
            const int edge = ColumnViewportLeft(*this, c) + width;
            if (edge <= 0)
                continue;
            // The edge can be hit from 3 pixels before it to 4 after it: for an edge at 200 that
            // is x from 197 to 204. Columns that end at or left of the viewport's border were
            // passed over above, as their edges cannot be seen.
            if (inCells.x() - edge <= 4 && edge - inCells.x() <= 3) {
                FitColumnWidth(c, edge - width);
                return;
            }
        }
        if (titleRow || !ds->Active() || ds->IsEmpty())
            return;
        // Below the last row: nothing to open.
        return;
    }
    // 3
    dm.LocateView(Current_ksViewId, true);
    if (Current_ksDMxId != -1 && !dm.LocateDMx(Current_ksDMxId))
        throw Exception(dm.DoLocalize(614, QStringLiteral("DMx s številko \"%s1%\" ne obstaja."),
                                      {QString::number(Current_ksDMxId)}));
    const TClientDataSet *view = dm.ksViewCDS.get();
    const QString leafField = MetaText(view, "TreeIsLeafField");
    const QString positionField = MetaText(view, "TreePositionField");
    const bool hasRow = ds->Active() && !ds->IsEmpty();
    // 4
    bool openNode = false;
    if ((IsMasterView || DisplayType == 2) && !leafField.isEmpty() && !positionField.isEmpty()
        && (DisplayType == 1 || DisplayType == 2) && hasRow) {
        // A leaf value of "0" marks a node with children. When the row does not say so, a master
        // view also asks the main tree with the row's key, so a row can open as a node because of
        // children that only the tree knows.
        const TField *leaf = ds->FindField(leafField);
        openNode = leaf && leaf->AsString() == QLatin1String("0");
        if (!openNode && IsMasterView && ds->FindField(PrimaryIndexFields))
            openNode = MainTreeHasChild(CurrentRowKey(false));
    }
    // 5
    if (IsOnDezaDizu && hasRow) {
        // The mark is written twice: into the shown table and into the row of GridClientDataSet
        // with the same msg_PositionId, so that the two agree. ReadOnly is lifted before each
        // write, as the field may not accept a value otherwise. A table without the field is
        // passed over.
        if (TField *read = ds->FindField(QStringLiteral("msg_Read"))) {
            read->ReadOnly = false;
            ds->Edit();
            read->SetAsString(QStringLiteral("1"));
            ds->Post();
            TClientDataSet *all = GridClientDataSet.get();
            const TField *position = ds->FindField(QStringLiteral("msg_PositionId"));
            if (all->Active() && position && all->FindField(QStringLiteral("msg_Read"))
                && all->Locate(QStringLiteral("msg_PositionId"), position->Value(), TLocateOptions())) {
                all->FindField(QStringLiteral("msg_Read"))->ReadOnly = false;
                all->Edit();
                all->FindField(QStringLiteral("msg_Read"))->SetAsString(QStringLiteral("1"));
                all->Post();
            }
        }
    }
    // 6
    if (DisplayType == 5 && hasRow && ds->FindField(kKeysGroupVisible)) {
        // On a group header the double-click only changes the group: state 1 opens it, 2 closes
        // it. The return below holds for any other state too, so a header is never opened as a
        // record.
        const QString group = GetCurrentGroupByColumn();
        if (!group.isEmpty()) {
            const int visible = KeysNumber(ds->FindField(kKeysGroupVisible));
            if (visible == 1)
                ExpandCDS(group);
            else if (visible == 2)
                CollapsCDS(group);
            return;
        }
    }
    // Where the record goes depends on the host. With GetOwnerDDMode and none of the four host
    // flags set the row is picked; in a wizard without in-grid editing the double-click presses
    // the wizard's next button; in the remaining cases it acts as the navigator's edit button.
    if (!openNode) {
        // 7: open the record
        if (!IsOnEdit && !IsIndependentOnEdit && !IsOnWizard && !IsOnDezaDizu && GetOwnerDDMode()) {
            PickPupClick(nullptr);
        } else if (!IsOnWizard || Grid->AllowGridEditing) {
            ClickNavigatorButton(nbEdit, true);
        } else if (QPushButton *next = HostWizardNextButton(*this)) {
            next->click();
        }
        return;
    }
    // 8: open the node
    if (DisplayType == 2)
        ExpandOrCollapse(true, true);
    if (IsMasterView && dm.LocateDMx(Current_ksDMxId))
        SelectMainTreeChild(dm.GetCurentPosition(ds, PrimaryIndexFields, true, true));
}

// ---- keys ------------------------------------------------------------------------------------------------------

void TGridFrame::GridKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(Sender);
    TClientDataSet *ds = ClientDataSet.get();
    const bool open = ds->Active();
    const bool hasRow = open && !ds->IsEmpty();
    // A Key of 0 tells the event filter that the key is used up. The cases that return this way
    // end the handling, while those that break go on to the activities' short cuts below.
    const auto swallow = [&Key] { Key = 0; };
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const int column = SelectedColumn(*this);
        const TField *field = ColumnTableField(*this, column);
        if (Grid->AllowGridEditing && field && GridEditFields.contains(field->FieldName(), Qt::CaseInsensitive)) {
            if (GridEditFields.contains(QLatin1Char(';'))) {
                // Enter goes to the right and then on to the next record. With editable columns 1
                // and 3 it moves from 1 to 3, and from 3 to column 1 of the record below.
                const int next = NextEditableColumn(*this, column + 1);
                if (next >= 0) {
                    SelectColumn(*this, next);
                    return swallow();
                }
            }
            // On the last record of a wizard's table there is nothing below to go to, so the focus
            // passes to the wizard's next button, which is not pressed yet.
            if (IsOnWizard && hasRow && ds->RecNo() == ds->RecordCount()) {
                if (QPushButton *next = HostWizardNextButton(*this))
                    next->setFocus();
                return swallow();
            }
            ds->Next();
            // Without an editable column the column stays where it was.
            if (const int first = NextEditableColumn(*this, 0); first >= 0)
                SelectColumn(*this, first);
            return swallow();
        }
        // Outside in-grid editing Enter does what a double-click on the row does. The null sender
        // leaves out the test of the mouse position.
        GridDblClick(nullptr);
        return swallow();
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // One step in the key's direction: Right opens a closed node or group, Left closes an open one.
        const bool right = Key == Qt::Key_Right;
        if (DisplayType == 2 && open) {
            ExpandOrCollapse(right, !right);
            return swallow();
        }
        const auto step = [&](const QString &group) {
            // State 1 is a closed header and 2 an open one, so Right on an open group or Left on a
            // closed one changes nothing. The callers swallow the key all the same, and the
            // selected cell does not jump sideways.
            const int visible = KeysNumber(ds->FindField(kKeysGroupVisible));
            if (right && visible == 1)
                ExpandCDS(group);
            else if (!right && visible == 2)
                CollapsCDS(group);
        };
        if (DisplayType == 5 && open && ds->FindField(kKeysGroupVisible)) {
            // Only a header row gives a group name. On other rows the arrow is not taken here and
            // moves between the columns as usual.
            if (const QString group = GetCurrentGroupByColumn(); !group.isEmpty()) {
                step(group);
                return swallow();
            }
        }
        if (DisplayType == 4 && hasRow && ds->FindField(kKeysGroupIsLeaf) && ds->FindField(kKeysGroupVisible)
            && (right || ds->FindField(kKeysGroupLevel))) {
            // Only rows with a leaf value of 0 can open or close. On a leaf the arrow is swallowed
            // without effect.
            if (KeysNumber(ds->FindField(kKeysGroupIsLeaf)) == 0)
                step(PrimaryIndexFields);
            return swallow();
        }
        break;
    }
    case Qt::Key_A:
        if (Shift & Qt::ControlModifier) {
            if (KeysShown(SelectAllBtn))
                SelectAllBtn->click();
            // Swallowed even when the button is hidden, so that the grid's own select-all does not
            // step in.
            return swallow();
        }
        break;
    case Qt::Key_F3:
        // Without rows there is nothing to search, so F3 leads to the filter box. With rows it
        // repeats the search for the text in the find box, or goes to that box when it is empty.
        if (!hasRow) {
            if (SimpleFilter->isEnabled() && KeysShown(SimpleFilter))
                SimpleFilter->setFocus();
            return swallow();
        }
        if (KeysShown(SimpleFindBtn)) {
            if (!SimpleFind->currentText().isEmpty())
                SimpleFindBtn->click();
            else
                SimpleFind->setFocus();
            return swallow();
        }
        break;
    case Qt::Key_F5:
        if ((Navigator->VisibleButtons() & NavButton(nbRefresh)) && open) {
            Navigator->BtnClick(nbRefresh);
            return swallow();
        }
        break;
    case Qt::Key_F10:
        if (IsOnWizard) {
            if (QPushButton *next = HostWizardNextButton(*this)) {
                // The focus moves first, so the control being left gets its exit handling, such as
                // the post in GridExit, before the wizard goes on. The click follows only if the
                // button really took the focus, which a disabled one does not.
                next->setFocus();
                if (next->hasFocus())
                    next->click();
            }
            return swallow();
        }
        break;
    default:
        break;
    }
    // The activities' short cuts: key and modifiers together, so that Ctrl+F7 never starts an F7 activity.
    const int code = KeyToShortCut(Key, Shift);
    if (code == 0 || !nnShortCuts)
        return;
    for (int i = 0; i < nnShortCuts->Count(); ++i) {
        // The first entry with this key combination decides. If its button is missing, hidden or
        // disabled, the search still ends, but the key is not swallowed and goes on to the grid.
        if (TextToShortCut(nnShortCuts->Name(i)) != code)
            continue;
        auto *button = ButtonsPanel->findChild<QAbstractButton *>(QStringLiteral("ObjectActivity") + nnShortCuts->ValueFromIndex(i));
        if (button && KeysShown(button) && button->isEnabled()) {
            button->click();
            swallow();
        }
        return;
    }
}

// ---- typing --------------------------------------------------------------------------------------------------

void TGridFrame::GridKeyPress(QObject *Sender, QChar &Key)
{
    Q_UNUSED(Sender);
    TClientDataSet *ds = ClientDataSet.get();
    // Decides between the two search boxes further down: a table with rows is searched through
    // SimpleFind, an empty or closed one goes to SimpleFilter.
    const bool filled = ds->Active() && !ds->IsEmpty();
    // 1
    const int column = SelectedColumn(*this);
    const TField *field = ColumnTableField(*this, column);
    if (Grid->AllowGridEditing && field && InEditFields(*this, field->FieldName()) && filled
        && LocateFieldSpec(*this, field->FieldName())) {
        TClientDataSet *specs = ksDM->ksViewSpecCDS.get();
        if (specs->FindField(QStringLiteral("EditEnabledConstrFields")) && !EditConditionHolds(*this)) {
            SoundBeep(*this);
            Key = QChar();
            return;
        }
        const int kind = MetaNumber(specs, "ksSfkId", -1);
        // These two kinds are the tick cells. Space makes the same call as a click in
        // GridCellClick and any other character only beeps. Either way the character is cleared,
        // so typing on a tick cell never starts a quick search.
        if (kind == 9 || kind == 4) {
            if (Key == QLatin1Char(' '))
                SetCheckCellValue(column, QString());
            else
                SoundBeep(*this);
            Key = QChar();
            return;
        }
        // The specification may name another field of the same record as ParentField; while that
        // one holds "1", this cell refuses typing.
        const QString parentField = MetaText(specs, "ParentField");
        if (const TField *parent = parentField.isEmpty() ? nullptr : ds->FindField(parentField);
            parent && parent->AsString() == QLatin1String("1")) {
            SoundBeep(*this);
            Key = QChar();
            return;
        }
    }
    // 2: the cell's editor takes the key
    if (Grid->AllowGridEditing) {
        // A focused widget inside the viewport is an open cell editor. Key stays as it is, so the
        // character is not used for the search.
        const QWidget *focus = QApplication::focusWidget();
        if (focus && focus != Grid && Grid->viewport()->isAncestorOf(focus))
            return;
    }
    // 3
    if (!StartsSearch(Key))
        return;
    QComboBox *box = filled ? SimpleFind : SimpleFilter;
    if (!filled && !box->isEnabled())
        return;
    box->setFocus();
    box->setCurrentText(QString(Key));
    // The typed character has replaced the box's text. With no selection and the cursor after it,
    // the next one is appended: typing a and then b gives "ab" and not just "b".
    if (QLineEdit *edit = box->lineEdit()) {
        edit->deselect();
        edit->setCursorPosition(1);
    }
    Key = QChar();
}

void TGridFrame::GridFieldSetText(TField *Field, const QString &Text)
{
    // The kind stays -1 when in-grid editing is off or the field has no specification row, and
    // GridEditSetText gets the text either way.
    int kind = -1;
    if (Grid->AllowGridEditing && !Field->FieldName().isEmpty() && LocateFieldSpec(*this, Field->FieldName()))
        kind = MetaNumber(ksDM->ksViewSpecCDS.get(), "ksSfkId", -1);
    GridEditSetText(Field, kind, Text);
}

// ---- single click ----------------------------------------------------------------------------------------------

void TGridFrame::GridCellClick(int Column)
{
    TClientDataSet *ds = ClientDataSet.get();
    const bool open = ds->Active();
    const bool hasRow = open && !ds->IsEmpty();
    // The click event brings only the column, so the place inside the cell comes from the point
    // stored when the button went down.
    const int x = Grid->MouseDownCoordiantes.x();
    // Both ends are excluded: an opener that starts at 40 reacts from 41 to 54.
    const auto between = [](int value, int from) { return from < value && value < from + 15; };
    // 1: the linear tree's opener
    if (DisplayType == 2 && open && Column == 0) {
        // Each level moves the opener 20 pixels to the right, so at level 2 it starts 40 pixels
        // from the column's left edge. A missing trv__Level counts as level 0.
        const int level = KeysNumber(ds->FindField(QStringLiteral("trv__Level")));
        if (between(x - ColumnViewportLeft(*this, 0), 20 * level))
            ExpandOrCollapse(true, true);
        return;
    }
    // 2: the grouping tree's opener
    if (DisplayType == 4 && hasRow && ds->FindField(kKeysGroupIsLeaf) && ds->FindField(kKeysGroupLevel) && ds->FindField(kKeysGroupVisible)
        && KeysNumber(ds->FindField(kKeysGroupIsLeaf)) == 0) {
        const int treeColumn = ColumnIndexOfField(FieldFor_SQL_GRUPIRANJE_DREVO);
        if (treeColumn >= 0) {
            // With the tree column at 100 and a node of level 1 the opener starts at 120 and takes
            // clicks from 121 to 134. A click beside it falls through to the tick cells below.
            const int x0 = ColumnViewportLeft(*this, treeColumn) + 20 * KeysNumber(ds->FindField(kKeysGroupLevel));
            if (between(x, x0)) {
                if (KeysNumber(ds->FindField(kKeysGroupVisible)) == 1)
                    ExpandCDS(PrimaryIndexFields);
                else
                    CollapsCDS(PrimaryIndexFields);
                return;
            }
        }
    }
    // 3: the compressed header's opener, where the painter draws it
    if (DisplayType == 5 && hasRow && ds->FindField(kKeysGroupVisible)) {
        const QString group = GetCurrentGroupByColumn();
        if (!group.isEmpty()) {
            const QStringList levels = LevelledGroupEntries(*this);
            const int levelsColumn = levels.isEmpty() ? -1 : ColumnIndexOfField(levels.first());
            if (levelsColumn >= 0) {
                // The openers stand in the column of the first levelled entry, 20 pixels further
                // right for each later one. A group that is not among them gives -1, which is
                // raised to 0, the place of the first.
                const int x0 = ColumnViewportLeft(*this, levelsColumn) + 20 * std::max(int(levels.indexOf(group)), 0);
                if (between(x, x0)) {
                    const int visible = KeysNumber(ds->FindField(kKeysGroupVisible));
                    if (visible == 1)
                        ExpandCDS(group);
                    else if (visible == 2)
                        CollapsCDS(group);
                }
            }
            // A header row ends here even when the opener was missed, so its cells never act as
            // tick cells.
            return;
        }
    }
    // 4: a tick cell
    const TField *field = ColumnTableField(*this, Column);
    if (!Grid->AllowGridEditing || !field || !InEditFields(*this, field->FieldName()) || !hasRow)
        return;
    if (!LocateFieldSpec(*this, field->FieldName()))
        return;
    const int kind = MetaNumber(ksDM->ksViewSpecCDS.get(), "ksSfkId", -1);
    if (kind != 9 && kind != 4)
        return;
    // The condition is tested against the clicked record. Where it fails, the beep and Abort come
    // before SetCheckCellValue, so the tick stays as it was.
    if (!EditConditionHolds(*this)) {
        SoundBeep(*this);
        Abort();
    }
    SetCheckCellValue(Column, QString());
}

// ---- columns, focus, posts -------------------------------------------------------------------------------------

void TGridFrame::GridColEnter()
{
    if (!Grid->AllowGridEditing || !ClientDataSet->Active() || ClientDataSet->IsEmpty())
        return;
    const TField *field = ColumnTableField(*this, SelectedColumn(*this));
    // A field with Tag 3 stays closed for editing even when it is listed in the edit fields.
    const bool editable = field && InEditFields(*this, field->FieldName()) && field->Tag != 3;
    // Only the dgEditing bit changes; the grid's other options pass through.
    Grid->SetOptions(editable ? Grid->Options() | dgEditing : Grid->Options() & ~unsigned(dgEditing));
}

void TGridFrame::GridColExit()
{
    if (!Grid->AllowGridEditing)
        return;
    TClientDataSet *ds = ClientDataSet.get();
    // Runs on each change of column, so most calls find nothing to post; the state test above
    // keeps Post to a row that is being edited or inserted.
    if (ds->State() == dsEdit || ds->State() == dsInsert)
        ds->Post();
}

void TGridFrame::GridEnter()
{
    if (Destroying)
        return;
    SetHostLastFocusedControl(*this, Grid);
    if (Grid->AllowGridEditing && SelectedColumn(*this) >= 0)
        GridColEnter();
}

void TGridFrame::GridExit()
{
    // A frame being freed: its grid loses the focus as it goes and is no longer whole.
    if (Destroying || !Grid->AllowGridEditing)
        return;
    TClientDataSet *ds = ClientDataSet.get();
    if (ds->State() != dsEdit && ds->State() != dsInsert)
        return;
    // The flag is up only while the row is posted. It is lowered on the failing path too, before
    // the exception goes on to the caller, as it would otherwise stay set for later posts.
    NePreverjajDaJeAktivenGrid = true;
    try {
        ds->Post();
    } catch (...) {
        NePreverjajDaJeAktivenGrid = false;
        throw;
    }
    NePreverjajDaJeAktivenGrid = false;
}

void TGridFrame::ClientDataSetAfterPost(TDataSet *DataSet)
{
    Q_UNUSED(DataSet);
    // A posted row of a grid on an edit form is a change of the form's record: its save buttons follow.
    if (IsOnEdit && ParentEdit)
        ParentEdit->UpdateChanged();
    // The footer is computed anew only where rows can be edited in place or belong to a form or
    // wizard, and only while it is visible.
    const bool recompute = IsOnEdit || IsOnWizard || Grid->AllowGridEditing;
    if (recompute && CSFooterControl && CSFooterControl->isVisible())
        Grid->UpdateFooterSections(true, true);
}

void TGridFrame::ClientDataSetAfterCancel(TDataSet *DataSet)
{
    Q_UNUSED(DataSet);
    // A row given up with Escape may bring the form's record back to unchanged.
    if (IsOnEdit && ParentEdit)
        ParentEdit->UpdateChanged();
}

void TGridFrame::GridColumnMoved(int FromIndex, int ToIndex)
{
    Q_UNUSED(FromIndex);
    MovingColumns = true;
    // ToIndex is a visual position, but the grid's fields are kept by logical index, which does
    // not change when columns are dragged. The translation finds the column that now stands there.
    const int logical = Grid->horizontalHeader()->logicalIndex(ToIndex);
    const TField *field = logical >= 0 && logical < Grid->DataColumnCount() ? Grid->ColumnField(logical) : nullptr;
    const QString name = field ? LayoutColumnName(field->FieldName()) : QString();
    const int at = name.isEmpty() ? -1 : Current_Diff_DisplayLabel->IndexOfName(name);
    // A column without an entry in the layout list cannot keep a new place. The user is told that
    // it returns on the next refresh, and the stored layout stays unchanged.
    if (at < 0) {
        ShowInfoBox(ksDM->DoLocalize(658, QStringLiteral("Tega stolpca ni možno premikati zato bo stolpec po osveževanju "
                                                         "zopet na prejšnjem mestu.")));
        return;
    }
    QStringList lines = Current_Diff_DisplayLabel->Lines();
    const int to = std::min(ToIndex, int(lines.size()) - 1);
    lines.move(at, to);
    Current_Diff_DisplayLabel->SetText(lines.join(QStringLiteral("\r\n")));
    SetLayoutChanged(true);
}

// ---- mouse -----------------------------------------------------------------------------------------------------

void TGridFrame::GridMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)
{
    Q_UNUSED(Button);
    Q_UNUSED(X);
    Q_UNUSED(Y);
    // The modifiers are kept for code that runs after the press. JeBilMouseDown stays set until
    // GridMouseMove sees the pointer move with no button and no modifier held.
    GridShiftState = Shift;
    JeBilMouseDown = true;
}

void TGridFrame::GridMouseMove(Qt::KeyboardModifiers Shift, Qt::MouseButtons Buttons, int X, int Y)
{
    Q_UNUSED(X);
    const int row = Grid->rowAt(Y);
    // Work is done only when the pointer reaches another row; hiding the hint then keeps the text
    // of the previous row from standing over the new one. Below the last row rowAt gives -1.
    if (row != MouseRowIndex) {
        MouseRowIndex = row;
        if (ShowHint != 0) {
            Grid->setToolTipDuration(row >= 0 ? -1 : 0);
            QToolTip::hideText();
        }
    }
    if (Buttons == Qt::NoButton && Shift == Qt::NoModifier)
        JeBilMouseDown = false;
}

void TGridFrame::GridWheel(int Delta)
{
    // Fine wheels and touchpads send parts of a notch: they add up, and each whole notch moves a record.
    WheelRemainder += Delta;
    // Qt reports 120 for one notch of an ordinary wheel. Three parts of 50 give 0, 0 and then 1
    // notch at 150, with 30 left over. The division rounds towards zero, so turning the other way
    // works alike: -130 gives -1 and leaves -10.
    const int notches = WheelRemainder / 120;
    WheelRemainder -= notches * 120;
    TClientDataSet *ds = ClientDataSet.get();
    if (notches != 0 && ds->Active())
        ds->MoveBy(-notches);
}

void TGridFrame::ButtonsPanelResize()
{
    // A Tag property of 1 exempts the panel from the arranging; an unset one reads as 0.
    if (ButtonsPanel->property("Tag").toInt() == 1)
        return;
    // The panel holds the height of its rows: free it for the new count of rows, then hold that.
    ButtonsPanel->setMinimumHeight(0);
    ButtonsPanel->setMaximumHeight(QWIDGETSIZE_MAX);
    ArrangeControlsInRows(ButtonsPanel);
    // Read after the arranging, which needs the freed limits to give the panel its new height.
    // setFixedHeight sets both limits again, which is why both were lifted above.
    ButtonsPanel->setFixedHeight(ButtonsPanel->height());
}

// ---- fitting a column ------------------------------------------------------------------------------------------

void TGridFrame::FitColumnWidth(int Column, int ColumnLeft)
{
    if (Column < 0 || Column >= Grid->DataColumnCount())
        return;
    TField *field = ColumnTableField(*this, Column);
    if (!field)
        return;
    TClientDataSet *ds = ClientDataSet.get();
    const QFontMetrics cells(Grid->font());
    const QFontMetrics titles(Grid->horizontalHeader()->font());
    // The title's width is the starting point, so an empty or closed table fits the column to its
    // title.
    int widest = titles.horizontalAdvance(Grid->model()->headerData(Column, Qt::Horizontal).toString());
    const bool memo = field->DataType() == ftMemo || field->DataType() == ftWideMemo;
    if (ds->Active() && !ds->IsEmpty()) {
        TDataSetWalk walk(ds, Grid);
        // Values repeat: each distinct text is measured once.
        QHash<QString, int> measured;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            // Memo fields are measured by their stored text, the others by the formatted text that
            // the cells show.
            const QString text = memo ? field->AsString() : field->DisplayText();
            auto it = measured.constFind(text);
            if (it == measured.constEnd())
                it = measured.insert(text, cells.horizontalAdvance(text));
            widest = std::max(widest, it.value());
        }
    }
    // The text stands 2 pixels inside the cell on either side.
    widest += 4;
    // A long text may widen the column only as far as the viewport's right border, counted from
    // the column's left edge.
    widest = std::min(widest, Grid->viewport()->width() - ColumnLeft);
    const int zero = std::max(1, cells.horizontalAdvance(QLatin1Char('0')));
    // Rounds up to whole widths of the digit 0. With 7 pixels for a digit, 50 becomes 56 and 49
    // stays 49. The lower limit of one digit covers a column that starts at or beyond the right
    // border, where the cap above gives zero or less.
    const int width = std::max(zero, (widest + zero - 1) / zero * zero);
    // The first visible column is remembered before the resize and set again at the end, so
    // fitting a column does not leave the grid scrolled sideways.
    const int leftCol = Grid->LeftCol();
    Grid->setColumnWidth(Column, width);
    GridColumnResized(Column);
    Grid->SetLeftCol(leftCol);
}
