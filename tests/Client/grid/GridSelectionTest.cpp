// Row selection: the selection read as a text of keys (grid selection and tick mode), restored from one,
// and the select commands, each leaving the cursor on its row.
#include "Platform/rtl/Exception.h"
#include "tests/Client/grid/GridViewFixture.h"

#include <QLabel>

namespace {

// The fixture puts five rows into a frame whose view specification allows ticking Izbran only
// where Stanje is 1. Two of the rows are special: the third has no key and the fourth fails that
// condition. The tests read, restore and change the selection, either as selected grid rows or, in
// tick mode, as values of Izbran. Helpers write and read all ticks as one string, a character per
// row. Many checks also compare RecNo, because the commands walk the table and must return.
constexpr int kSelectionView = 31;

// A frame whose tick writer can be made to fail.
class TTickFrame : public TGridFrame
{
public:
    bool FailTicks = false;
    int Ticks = 0;
    void SetCheckCellValue(int Column, const QString &Value) override
    {
        // Counted before the throw, so that refused ticks are counted as well.
        ++Ticks;
        if (FailTicks)
            throw Exception(QStringLiteral("tick refused"));
        TGridFrame::SetCheckCellValue(Column, Value);
    }
};

class GridSelectionTest : public GridViewTest
{
protected:
    GridSelectionTest()
    {
        FillTable(dm->ksViewSpecCDS.get(), QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;EditEnabledConstrFields:s"),
                  {{1, kSelectionView, "Izbran", "Stanje=1"}});
        tickFrame = std::make_unique<TTickFrame>();
        tickFrame->Owner = &screen;
        tickFrame->IsMasterView = true;
        tickFrame->AfterCreate(&screen);
        tickFrame->Current_ksViewId = kSelectionView;
        tickFrame->PrimaryIndexFields = QStringLiteral("Sifra");
        // Replaces the sound with a counter the tests can check.
        tickFrame->Beep = [this] { ++beeps; };
        // Key, tick, tick condition; one row without a key.
        MakeViewTable(*tickFrame->ClientDataSet, QStringLiteral("Sifra:s;Izbran:s;Stanje:s"),
                      {{Variant("K1"), Variant("0"), Variant("1")},
                       {Variant("K2"), Variant("1"), Variant("1")},
                       {Variant(""), Variant("1"), Variant("1")},
                       {Variant("K4"), Variant("1"), Variant("0")},
                       {Variant("K5"), Variant("0"), Variant("1")}});
        tickFrame->Grid->ColumnsChanged();
        ds = tickFrame->ClientDataSet.get();
    }
    // Destroys the frame while the beep counter it writes to and the screen that owns it still
    // exist.
    ~GridSelectionTest() override { tickFrame.reset(); }

    // Tick mode needs both settings: an editable grid and the name of the tick field.
    void TickMode(bool on)
    {
        tickFrame->Grid->AllowGridEditing = on;
        tickFrame->GridCheckBoxField = on ? QStringLiteral("Izbran") : QString();
    }
    // Writes straight to the table, so neither the tick condition nor FailTicks applies. Expects
    // one character per row and leaves the cursor on the first row.
    void SetTicks(const QString &ticks)
    {
        int i = 0;
        for (ds->First(); !ds->Eof(); ds->Next(), ++i) {
            ds->Edit();
            ds->FieldByName("Izbran")->SetAsString(ticks.mid(i, 1));
            ds->Post();
        }
        ds->First();
    }
    // Reads the ticks in row order and returns to the bookmarked row, so that it can be called
    // between checks of the cursor.
    QString Ticks()
    {
        QString out;
        const TBookmark b = ds->GetBookmark();
        for (ds->First(); !ds->Eof(); ds->Next())
            out += ds->FieldByName("Izbran")->AsString();
        ds->GotoBookmark(b);
        return out;
    }
    // Adds rows to the selection in the order given and leaves the cursor on the last of them.
    void SelectRows(std::initializer_list<int> recNos)
    {
        for (int r : recNos) {
            ds->SetRecNo(r);
            tickFrame->Grid->SetCurrentRowSelected(true);
        }
    }

    std::unique_ptr<TTickFrame> tickFrame;
    TClientDataSet *ds = nullptr;
    int beeps = 0;
};

TEST_F(GridSelectionTest, ReadingTheSelection)
{
    struct TCase
    {
        const char *name;
        bool tickMode;
        QString ticks;
        std::vector<int> selected;
        int current;
        // Passed on for the case of an empty selection: 1 gives the current row's key, 2 every
        // non-empty key, 0 and 3 nothing.
        int whenNothing;
        bool useTicks;
        QString expected;
    };
    const TCase cases[] = {
        {"GetSelectedRows ignores ticks", true, "01110", {}, 2, 0, false, ""},
        {"ticked rows in tick mode, the empty key left out", true, "01110", {}, 1, 0, true, "K2;K4"},
        {"tick mode, nothing ticked, 2: every non-empty key", true, "00000", {}, 1, 2, true, "K1;K2;K4;K5"},
        {"tick mode, nothing ticked, 1: the current row's key", true, "00000", {}, 4, 1, true, "K4"},
        {"tick mode, nothing ticked, 0: empty", true, "00000", {}, 4, 0, true, ""},
        {"nothing selected, 0", false, "00000", {}, 2, 0, true, ""},
        {"nothing selected, 1", false, "00000", {}, 2, 1, true, "K2"},
        {"nothing selected, 1 on the row without a key", false, "00000", {}, 3, 1, true, ""},
        {"nothing selected, 2", false, "00000", {}, 2, 2, true, "K1;K2;K4;K5"},
        {"nothing selected, 3", false, "00000", {}, 2, 3, true, ""},
        {"selected rows in the order selected, the empty key never", false, "00000", {5, 3, 1}, 2, 0, true, "K5;K1"},
    };
    for (const TCase &c : cases) {
        TickMode(c.tickMode);
        SetTicks(c.ticks);
        // The cases share one frame, so the previous selection has to go first.
        tickFrame->Grid->SelectedRows().Clear();
        for (int r : c.selected)
            SelectRows({r});
        // Set after selecting, because selecting moves the cursor.
        ds->SetRecNo(c.current);
        const QString got = c.useTicks ? tickFrame->GetSelectedRowsCode(c.whenNothing, "Sifra", true)
                                       : tickFrame->GetSelectedRows(c.whenNothing);
        EXPECT_EQ(got.toStdString(), c.expected.toStdString()) << c.name;
        EXPECT_EQ(ds->RecNo(), c.current) << c.name;
    }
}

// Restoring replaces what was selected: K1 is gone afterwards.
TEST_F(GridSelectionTest, RestoringASelection)
{
    SelectRows({1, 2});
    ds->SetRecNo(4);
    // "nobody" matches no row, and the empty part after the last semicolon must not select the row
    // without a key. The order K5, K2 follows the text.
    tickFrame->SetSelectedRows("K5;nobody;K2;", "Sifra");
    EXPECT_EQ(tickFrame->Grid->SelectedRows().Count(), 2);
    EXPECT_EQ(tickFrame->GetSelectedRows(0), QStringLiteral("K5;K2"));
    EXPECT_EQ(ds->RecNo(), 4);
    tickFrame->SetSelectedRows("", "Sifra");
    EXPECT_EQ(tickFrame->Grid->SelectedRows().Count(), 0);

    // A numeric key is sought as a number; a part that is none is skipped.
    TGridFrame &f = NewFrame(QStringLiteral("Id:i;Naziv:s"), {{Variant(10), Variant("a")}, {Variant(20), Variant("b")}});
    f.PrimaryIndexFields = QStringLiteral("Id");
    // Only 20 is found: x is not a number, and 30 is a number without a row.
    f.SetSelectedRows("20;x;30", "Id");
    EXPECT_EQ(f.GetSelectedRows(0), QStringLiteral("20"));
}

TEST_F(GridSelectionTest, CommandsOnTheGridSelection)
{
    ds->SetRecNo(2);
    tickFrame->SelectBtnClick(nullptr);
    EXPECT_EQ(tickFrame->GetSelectedRows(0), QStringLiteral("K2"));
    EXPECT_TRUE(tickFrame->RecordNumberLabel->text().contains(QLatin1String("(1)")));
    tickFrame->ObrniIzborPupClick(nullptr);
    // All five rows but K2; the row without a key counts here, although it never appears in the
    // key text.
    EXPECT_EQ(tickFrame->Grid->SelectedRows().Count(), 4);
    EXPECT_EQ(ds->RecNo(), 2);
    tickFrame->SelectAllBtnClick(nullptr);
    EXPECT_EQ(tickFrame->Grid->SelectedRows().Count(), 5);
    EXPECT_EQ(ds->RecNo(), 2);
    // With every row selected select all does nothing, not even rewriting the counter.
    tickFrame->RecordNumberLabel->setText(QStringLiteral("untouched"));
    tickFrame->SelectAllBtnClick(nullptr);
    EXPECT_EQ(tickFrame->RecordNumberLabel->text(), QStringLiteral("untouched"));
    tickFrame->DeselectAllBtnClick(nullptr);
    EXPECT_EQ(tickFrame->Grid->SelectedRows().Count(), 0);
    EXPECT_EQ(ds->RecNo(), 2);
}

// The ticks carry over from one command to the next, so each expected string starts from the one
// before.
TEST_F(GridSelectionTest, CommandsInTickMode)
{
    TickMode(true);
    SetTicks(QStringLiteral("01110"));
    ds->SetRecNo(1);
    tickFrame->SelectBtnClick(nullptr);
    EXPECT_EQ(Ticks(), QStringLiteral("11110"));
    // A row failing the tick condition beeps and keeps its tick.
    ds->SetRecNo(4);
    EXPECT_THROW(tickFrame->SelectBtnClick(nullptr), EAbort);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Ticks(), QStringLiteral("11110"));
    // Bulk commands skip (select all, deselect all) or untick (invert) rows failing the condition.
    tickFrame->DeselectAllBtnClick(nullptr);
    // Row 4 fails the condition and is skipped, so its tick is the only one left.
    EXPECT_EQ(Ticks(), QStringLiteral("00010"));
    EXPECT_EQ(ds->RecNo(), 4);
    tickFrame->SelectAllBtnClick(nullptr);
    EXPECT_EQ(Ticks(), QStringLiteral("11111"));
    tickFrame->ObrniIzborPupClick(nullptr);
    // All five were ticked, and inverting clears row 4 too, although it fails the condition.
    EXPECT_EQ(Ticks(), QStringLiteral("00000"));
    tickFrame->ObrniIzborPupClick(nullptr);
    // Inverting back ticks the four permitted rows; row 4 stays unticked.
    EXPECT_EQ(Ticks(), QStringLiteral("11101"));
    EXPECT_EQ(ds->RecNo(), 4);
    // In tick mode the commands leave the grid's own selection empty.
    EXPECT_EQ(tickFrame->Grid->SelectedRows().Count(), 0);
}

// Each bulk command is stopped by an exception from the tick writer and must still clean up after
// itself.
TEST_F(GridSelectionTest, AFailingTickWriterLeavesTheCursorAndTheTableAsTheyWere)
{
    TickMode(true);
    SetTicks(QStringLiteral("00000"));
    ds->SetRecNo(3);
    tickFrame->FailTicks = true;
    bool scrolled = false;
    ds->AfterScroll = [&](TDataSet *) { scrolled = true; };
    for (auto command : {&TGridFrame::SelectAllBtnClick, &TGridFrame::DeselectAllBtnClick, &TGridFrame::ObrniIzborPupClick}) {
        SetTicks(QStringLiteral("11111"));
        // Row 3 is neither the first nor the last, so a cursor left behind by the walk would be
        // noticed.
        ds->SetRecNo(3);
        scrolled = false;
        EXPECT_THROW((tickFrame.get()->*command)(nullptr), Exception);
        EXPECT_EQ(ds->RecNo(), 3);
        EXPECT_FALSE(ds->ControlsDisabled());
        // A command that takes the scroll handler off during its walk has to put it back even when
        // it throws.
        EXPECT_TRUE(bool(ds->AfterScroll));
    }
    // Shows that the tick writer was really reached.
    EXPECT_GT(tickFrame->Ticks, 0);
}

} // namespace
