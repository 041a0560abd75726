// The grid's keys, mouse and typing on a frame over a table built here: Enter's walk through the editable
// columns, the node and group keys, the activities' short cuts, double-clicks on column edges, openers,
// tick cells, moved columns, the wheel, and characters that start a quick search.
#include "Client/controls/kCSDBGrid.h"
#include "Client/grid/GridHost.h"
#include "Client/helpers/kShortCuts.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"
#include "tests/Client/grid/GridViewFixture.h"
#include "tests/Client/grid/RecordingEditHost.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

constexpr int kKeysView = 7;

class GridKeysTest : public GridViewTest
{
protected:
    GridKeysTest()
    {
        FillTable(dm->ksViewSpecCDS.get(),
                  QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;ksSfkId:i;EditEnabledConstrFields:s;ParentField:s"),
                  {{1, kKeysView, "A", 1, "", ""},
                   {2, kKeysView, "B", 1, "", ""},
                   {3, kKeysView, "T", 9, "", ""},
                   {4, kKeysView, "C", 9, "Id=99", ""},
                   {5, kKeysView, "S", 90002, "", ""},
                   {6, kKeysView, "P", 1, "", "Zaklep"}});
        NewFrame(QStringLiteral("Id:i;A:s;B:s;T:s;C:s;S:s;P:s;Zaklep:s"),
                 {{11, "a1", "b1", "0", "0", "", "", "0"}, {12, "a2", "b2", "0", "0", "", "", "1"},
                  {13, "a3", "b3", "1", "0", "", "", "0"}});
        frame->ClientDataSet->MergeChangeLog();
        frame->Current_ksViewId = kKeysView;
        frame->PrimaryIndexFields = QStringLiteral("Id");
        frame->Beep = [this] { ++beeps; };
        frame->resize(900, 400);
        frame->show();
        QApplication::processEvents();
    }

    int Key(int key, Qt::KeyboardModifiers shift = Qt::NoModifier)
    {
        frame->GridKeyDown(frame->Grid, key, shift);
        return key;
    }
    void SelectCell(int row, int column)
    {
        frame->ClientDataSet->SetRecNo(row);
        frame->Grid->setCurrentIndex(frame->Grid->model()->index(row - 1, column));
    }
    int Column() const { return frame->Grid->currentIndex().column(); }
    int Row() const { return frame->ClientDataSet->RecNo(); }
    void EditInGrid(const char *fields)
    {
        frame->Grid->AllowGridEditing = true;
        frame->GridEditFields = QString::fromLatin1(fields);
    }

    int beeps = 0;
};

TEST_F(GridKeysTest, EnterWalksTheEditableColumnsAndThenTheNextRow)
{
    struct Case
    {
        const char *name, *editFields, *tickField;
        int startColumn;
        // (row, column) after each Enter
        std::vector<std::pair<int, int>> after;
    };
    const Case cases[] = {
        {"two fields", "A;B;", "", 1, {{1, 2}, {2, 1}, {2, 2}}},
        {"one field", "A", "", 1, {{2, 1}, {3, 1}}},
        {"a visible tick column", "A;B;T;", "T", 1, {{2, 1}, {3, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditInGrid(c.editFields);
        frame->GridCheckBoxField = QString::fromLatin1(c.tickField);
        SelectCell(1, c.startColumn);
        for (const auto &[row, column] : c.after) {
            EXPECT_EQ(Key(Qt::Key_Return), 0);
            EXPECT_EQ(Row(), row);
            EXPECT_EQ(Column(), column);
        }
    }
}

TEST_F(GridKeysTest, NodeAndGroupKeysAreSwallowedWhereTheyApply)
{
    NewFrame(QStringLiteral("Id:i;Naziv:s;grp__Level:i;grp__IsLeaf:i;grp__Visible:i"),
             {{1, "P1", 0, 0, 1}, {2, "L1", 1, 1, 0}, {3, "L2", 0, 1, 1}});
    frame->DisplayType = 4;
    frame->PrimaryIndexFields = QStringLiteral("Id");
    TClientDataSet *ds = frame->ClientDataSet.get();
    ds->MergeChangeLog();
    // Right opens the closed node, Left closes it; on a leaf both are swallowed and change nothing.
    ds->First();
    EXPECT_EQ(Key(Qt::Key_Right), 0);
    EXPECT_EQ(ds->FieldByName("grp__Visible")->AsInteger(), 2);
    ds->SetRecNo(2);
    EXPECT_EQ(ds->FieldByName("Naziv")->AsString(), QStringLiteral("L1"));
    EXPECT_EQ(Key(Qt::Key_Left), 0);
    EXPECT_EQ(ds->FieldByName("grp__Visible")->AsInteger(), 1);
    ds->First();
    EXPECT_EQ(Key(Qt::Key_Left), 0);
    EXPECT_EQ(ds->FieldByName("grp__Visible")->AsInteger(), 1);
    // In a plain list the grid moves as usual.
    frame->DisplayType = 0;
    EXPECT_EQ(Key(Qt::Key_Left), int(Qt::Key_Left));
}

// A data-set wizard: its Next button counts the clicks.
class TNextWizard : public QWidget, public IksGridWizardHost
{
public:
    TNextWizard() : next(new QPushButton(QStringLiteral("Naprej"), this))
    {
        next->setObjectName(QStringLiteral("NextBtn"));
        connect(next, &QPushButton::clicked, this, [this] { ++clicks; });
    }
    QWidget *GridHostWidget() override { return this; }
    IXMLRequest *GridHostRequest() override { return nullptr; }
    void Retry() override {}

    QPushButton *next;
    int clicks = 0;
};

TEST_F(GridKeysTest, OnAWizardEnterOnTheLastRowF10AndADoubleClickGoToNext)
{
    FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;TreeIsLeafField:s;TreePositionField:s"), {{kKeysView, "", ""}});
    TNextWizard wizard;
    wizard.show();
    wizard.activateWindow();
    QApplication::processEvents();
    frame->IsOnWizard = true;
    frame->ParentWizard = &wizard;
    int opened = 0;
    dm->OpenEditStep = [&opened](TOpenEditCall &) { return ++opened; };
    frame->Navigator->SetVisibleButtons(NavButton(nbEdit));

    // Enter on the last row's editable column: the focus goes to Next, which is not pressed.
    EditInGrid("A");
    SelectCell(3, 1);
    EXPECT_EQ(Key(Qt::Key_Return), 0);
    EXPECT_EQ(Row(), 3);
    EXPECT_TRUE(wizard.next->hasFocus());
    EXPECT_EQ(wizard.clicks, 0);
    // Enter on an earlier row moves to the next one.
    SelectCell(2, 1);
    EXPECT_EQ(Key(Qt::Key_Return), 0);
    EXPECT_EQ(Row(), 3);

    // F10 presses Next.
    EXPECT_EQ(Key(Qt::Key_F10), 0);
    EXPECT_EQ(wizard.clicks, 1);

    // A double-click on a row: Next where the grid is not edited, the record's form where it is.
    const QPoint cell = frame->Grid->viewport()->geometry().topLeft() + QPoint(10, 5);
    frame->DblClickPoint = [&] { return cell; };
    frame->Grid->AllowGridEditing = false;
    frame->GridDblClick(nullptr);
    EXPECT_EQ(wizard.clicks, 2);
    EXPECT_EQ(opened, 0);
    frame->Grid->AllowGridEditing = true;
    frame->GridDblClick(nullptr);
    EXPECT_EQ(wizard.clicks, 2);
    EXPECT_EQ(opened, 1);

    // Off the wizard F10 is no key of the grid's.
    frame->IsOnWizard = false;
    EXPECT_EQ(Key(Qt::Key_F10), int(Qt::Key_F10));
    frame->ParentWizard = nullptr;
}

TEST_F(GridKeysTest, CtrlASelectsAllAndF5Refreshes)
{
    frame->SelectAllBtn->setVisible(true);
    frame->Grid->SetOptions(frame->Grid->Options() | dgMultiSelect);
    EXPECT_EQ(Key(Qt::Key_A, Qt::ControlModifier), 0);
    EXPECT_EQ(frame->Grid->SelectedRows().Count(), 3);
    EXPECT_EQ(Key(Qt::Key_A), int(Qt::Key_A));

    frame->Navigator->SetVisibleButtons(NavButton(nbRefresh));
    const size_t refreshes = frame->RefreshCalls.size();
    EXPECT_EQ(Key(Qt::Key_F5), 0);
    EXPECT_EQ(frame->RefreshCalls.size(), refreshes + 1);
}

TEST_F(GridKeysTest, ShortCutsCompareTheKeyWithItsModifiers)
{
    int plain = 0, withCtrl = 0;
    const auto button = [this](int id, int &clicks) {
        auto *b = new QToolButton(frame->ButtonsPanel);
        b->setObjectName(QStringLiteral("ObjectActivity%1").arg(id));
        QObject::connect(b, &QToolButton::clicked, [&clicks] { ++clicks; });
        b->show();
    };
    button(5, plain);
    button(6, withCtrl);
    frame->nnShortCuts->Add(QStringLiteral("F7"), QStringLiteral("5"));
    frame->nnShortCuts->Add(QStringLiteral("Ctrl+F7"), QStringLiteral("6"));
    EXPECT_EQ(Key(Qt::Key_F7), 0);
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(withCtrl, 0);
    EXPECT_EQ(Key(Qt::Key_F7, Qt::ControlModifier), 0);
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(withCtrl, 1);
    EXPECT_EQ(Key(Qt::Key_F7, Qt::ShiftModifier), int(Qt::Key_F7));
    EXPECT_EQ(plain + withCtrl, 2);
}

TEST(ShortCutTexts, TextsAndKeysGiveOneCode)
{
    EXPECT_EQ(TextToShortCut(QStringLiteral("F7")), KeyToShortCut(Qt::Key_F7, Qt::NoModifier));
    EXPECT_EQ(TextToShortCut(QStringLiteral("Ctrl+F7")), KeyToShortCut(Qt::Key_F7, Qt::ControlModifier));
    EXPECT_EQ(TextToShortCut(QStringLiteral("Shift+Ctrl+A")),
              KeyToShortCut(Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier));
    EXPECT_NE(TextToShortCut(QStringLiteral("Ctrl+F7")), TextToShortCut(QStringLiteral("F7")));
    EXPECT_EQ(KeyToShortCut(Qt::Key_F7, Qt::KeypadModifier), TextToShortCut(QStringLiteral("F7")));
    EXPECT_EQ(TextToShortCut(QString()), 0);
    EXPECT_EQ(TextToShortCut(QStringLiteral("  ")), 0);
    EXPECT_EQ(TextToShortCut(QStringLiteral("Ctrl+Nič")), 0);
}

TEST_F(GridKeysTest, ATitleDoubleClickNearAColumnsRightEdgeFitsIt)
{
    TkCSDBGrid *grid = frame->Grid;
    frame->ClientDataSet->Edit();
    frame->ClientDataSet->FieldByName("A")->SetAsString(QStringLiteral("a rather long value"));
    frame->ClientDataSet->Post();
    grid->setColumnWidth(1, 300);
    const QPoint cells = grid->viewport()->geometry().topLeft();
    const int edge = grid->columnViewportPosition(1) + grid->columnWidth(1);
    struct Case
    {
        int dx, dy;
        bool fits;
    };
    // dy < 0 is the title row; the blank area below the rows is no cell either.
    for (const Case &c : {Case{5, -5, false}, Case{-4, -5, false}, Case{4, -5, true}}) {
        SCOPED_TRACE(c.dx);
        grid->setColumnWidth(1, 300);
        frame->DblClickPoint = [&] { return cells + QPoint(edge + c.dx, c.dy); };
        frame->GridDblClick(grid);
        EXPECT_EQ(grid->columnWidth(1) != 300, c.fits);
    }
    // Fitted to the longest value, in whole "0" widths, and written into the layout.
    const QFontMetrics metrics(grid->font());
    const int zero = metrics.horizontalAdvance(QLatin1Char('0'));
    EXPECT_EQ(grid->columnWidth(1) % zero, 0);
    EXPECT_GE(grid->columnWidth(1), metrics.horizontalAdvance(QStringLiteral("a rather long value")));
    EXPECT_LT(grid->columnWidth(1), 300);
    EXPECT_EQ(frame->Current_Diff_DisplayWidth->Value("A").toInt() * zero, grid->columnWidth(1));

    // Below the last row, away from every edge: nothing opens.
    int opened = 0;
    dm->OpenEditStep = [&opened](TOpenEditCall &) { return ++opened; };
    frame->Navigator->SetVisibleButtons(NavButton(nbEdit));
    frame->DblClickPoint = [&] { return cells + QPoint(edge - 40, grid->viewport()->height() - 5); };
    frame->GridDblClick(grid);
    EXPECT_EQ(opened, 0);
}

TEST_F(GridKeysTest, OpenersAreHitInsideTheirBoundsOnly)
{
    NewFrame(QStringLiteral("Id:i;Naziv:s;grp__Level:i;grp__IsLeaf:i;grp__Visible:i"), {{1, "P1", 1, 0, 1}});
    frame->DisplayType = 4;
    frame->PrimaryIndexFields = QStringLiteral("Id");
    frame->FieldFor_SQL_GRUPIRANJE_DREVO = QStringLiteral("Naziv");
    frame->ClientDataSet->MergeChangeLog();
    const int x0 = frame->Grid->columnViewportPosition(1) + 20;
    struct Case
    {
        int x, visible;
    };
    for (const Case &c : {Case{x0, 1}, Case{x0 + 15, 1}, Case{x0 + 1, 2}, Case{x0 + 14, 1}}) {
        SCOPED_TRACE(c.x - x0);
        frame->Grid->MouseDownCoordiantes = QPoint(c.x, 30);
        frame->GridCellClick(1);
        EXPECT_EQ(frame->ClientDataSet->FieldByName("grp__Visible")->AsInteger(), c.visible);
    }
}

TEST_F(GridKeysTest, TickCellsToggleWhereTheirConditionHolds)
{
    EditInGrid("T;C;");
    TClientDataSet *ds = frame->ClientDataSet.get();
    ds->First();
    frame->GridCellClick(3);
    EXPECT_EQ(ds->FieldByName("T")->AsString(), QStringLiteral("1"));
    EXPECT_THROW(frame->GridCellClick(4), EAbort);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(ds->FieldByName("C")->AsString(), QStringLiteral("0"));

    // Typing: space toggles a tick, another key beeps; a locked field beeps on every key.
    SelectCell(1, 3);
    QChar space(QLatin1Char(' '));
    frame->GridKeyPress(frame->Grid, space);
    EXPECT_TRUE(space.isNull());
    EXPECT_EQ(ds->FieldByName("T")->AsString(), QStringLiteral("0"));
    QChar x(QLatin1Char('x'));
    frame->GridKeyPress(frame->Grid, x);
    EXPECT_TRUE(x.isNull());
    EXPECT_EQ(beeps, 2);
    EditInGrid("P;");
    SelectCell(2, 6);
    QChar p(QLatin1Char('p'));
    frame->GridKeyPress(frame->Grid, p);
    EXPECT_TRUE(p.isNull());
    EXPECT_EQ(beeps, 3);
}

TEST_F(GridKeysTest, ColumnsOutsideTheLayoutTellTheyComeBack)
{
    frame->Current_Diff_DisplayLabel->SetText(QStringLiteral("A=A\r\nB=B\r\nT=T"));
    dialogs.AnswerMessageBox(IDOK);
    frame->GridColumnMoved(0, 0);
    EXPECT_EQ(dialogs.Last().Text,
              QStringLiteral("Tega stolpca ni možno premikati zato bo stolpec po osveževanju zopet na prejšnjem mestu."));
    EXPECT_TRUE(frame->MovingColumns);
    // "B" dragged to the front: its entry moves there and the layout has changed.
    frame->Grid->horizontalHeader()->moveSection(2, 0);
    EXPECT_EQ(frame->Current_Diff_DisplayLabel->Name(0), QStringLiteral("B"));
    EXPECT_TRUE(frame->LayoutChanged());
}

TEST_F(GridKeysTest, WholeWheelNotchesMoveOneRecordEach)
{
    struct Case
    {
        std::vector<int> deltas;
        int row;
    };
    const Case cases[] = {{{120}, 2}, {{60, 60}, 2}, {{60}, 3}, {{-120}, 3}, {{240}, 1}, {{-40, -40, -40}, 3}};
    for (const Case &c : cases) {
        frame->WheelRemainder = 0;
        frame->ClientDataSet->SetRecNo(3);
        if (c.deltas[0] < 0)
            frame->ClientDataSet->SetRecNo(2);
        for (int d : c.deltas)
            frame->GridWheel(d);
        EXPECT_EQ(Row(), c.row) << c.deltas.size() << " x " << c.deltas[0];
    }
}

TEST_F(GridKeysTest, TypedCharactersStartAQuickSearch)
{
    struct Case
    {
        QChar key;
        bool searches;
    };
    const Case cases[] = {{QLatin1Char('A'), true},  {QChar(268), true},        {QLatin1Char('_'), true},
                          {QLatin1Char('\''), false}, {QLatin1Char('('), false}, {QLatin1Char(' '), false},
                          {QChar(0x00E9), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.key).toStdString());
        frame->SimpleFind->setCurrentText(QStringLiteral("prej"));
        QChar key = c.key;
        frame->GridKeyPress(frame->Grid, key);
        EXPECT_EQ(key.isNull(), c.searches);
        EXPECT_EQ(frame->SimpleFind->currentText(), c.searches ? QString(c.key) : QStringLiteral("prej"));
        if (c.searches && frame->SimpleFind->lineEdit()) {
            EXPECT_EQ(frame->SimpleFind->lineEdit()->cursorPosition(), 1);
        }
    }
    // An empty grid searches in the quick filter.
    frame->ClientDataSet->EmptyDataSet();
    frame->SimpleFilter->setEnabled(true);
    QChar a(QLatin1Char('A'));
    frame->GridKeyPress(frame->Grid, a);
    EXPECT_EQ(frame->SimpleFilter->currentText(), QStringLiteral("A"));
}

TEST_F(GridKeysTest, AScannedSsccLosesItsApplicationIdentifier)
{
    EditInGrid("S;");
    TField *s = frame->ClientDataSet->FieldByName("S");
    frame->ClientDataSet->Edit();
    for (const auto &[typed, stored] : {std::pair{"00123456789012345678", "123456789012345678"},
                                        std::pair{"01123456789012345678", "01123456789012345678"},
                                        std::pair{"123456789012345678", "123456789012345678"}}) {
        frame->GridFieldSetText(s, QString::fromLatin1(typed));
        EXPECT_EQ(s->AsString(), QString::fromLatin1(stored));
    }
    frame->ClientDataSet->Cancel();
}

// On an edit form a row given up with Escape has the form look at its changes again, as a posted one does;
// a frame its host has begun to free takes no focus entry any more.
TEST_F(GridKeysTest, OnAnEditFormACancelledRowIsLookedAtAndAFreedFrameTakesNoFocus)
{
    TRecordingEditHost host;
    frame->IsOnEdit = true;
    frame->ParentEdit = &host;
    TClientDataSet *ds = frame->ClientDataSet.get();
    ds->First();
    ds->Edit();
    ds->FieldByName("A")->SetAsString(QStringLiteral("changed"));
    const int before = host.Updates;
    ds->Cancel();
    EXPECT_EQ(host.Updates, before + 1);
    EXPECT_EQ(ds->FieldByName("A")->AsString(), QStringLiteral("a1"));
    // Elsewhere a cancel asks no form.
    frame->IsOnEdit = false;
    ds->Edit();
    ds->Cancel();
    EXPECT_EQ(host.Updates, before + 1);

    frame->IsOnEdit = false;
    frame->ParentEdit = nullptr;
    screen.LastFocusedControl = nullptr;
    frame->GridEnter();
    EXPECT_EQ(screen.LastFocusedControl.data(), frame->Grid);
    screen.LastFocusedControl = nullptr;
    frame->BeforeDestroy(&screen);
    frame->GridEnter();
    EXPECT_EQ(screen.LastFocusedControl.data(), nullptr);
}

// A frame freed while its grid has the keyboard focus: the grid's focus leaves as it goes, and the frame
// does not read the grid on its way out.
TEST_F(GridKeysTest, AFrameFreedWithItsGridFocusedReadsNoGridOnTheWayOut)
{
    frame->Grid->AllowGridEditing = true;
    frame->activateWindow();
    QApplication::setActiveWindow(frame.get());
    frame->Grid->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(frame->Grid->hasFocus());
    frame.reset();
    SUCCEED();
}

// A row change without a column change (a grid that was empty and filled) opens the in-place editor again
// on an editable column, and closes it on a tick column.
TEST_F(GridKeysTest, ARowChangeArmsTheInPlaceEditorOfTheCurrentColumn)
{
    EditInGrid("A;B;T;");
    const struct
    {
        int column;
        bool editing;
    } cases[] = {{2, true}, {3, false}, {0, false}};
    frame->Grid->ColumnField(3)->Tag = 3;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.column);
        SelectCell(1, c.column);
        frame->Grid->SetOptions(c.editing ? frame->Grid->Options() & ~unsigned(dgEditing)
                                          : frame->Grid->Options() | dgEditing);
        frame->DoCurrentRecordChange(frame->ClientDataSet.get(), false, false, true, nullptr);
        EXPECT_EQ((frame->Grid->Options() & dgEditing) != 0, c.editing);
    }
}

} // namespace
