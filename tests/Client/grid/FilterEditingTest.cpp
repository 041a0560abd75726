// Editing a grid's filter from its buttons and the change passed on: when the grid reloads, which
// synchronised grid receives the value, the child filters' master values and the screen window's caption.
#include "Client/controls/kMaskEdit.h"
#include "Client/grid/EditFltr.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/PFilterInfo.h"
#include "Platform/rtl/Exception.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QToolButton>

namespace {

// Two views, so that each grid has specification rows of its own; the ksViewId column decides
// which grid a row belongs to.
constexpr int kMasterView = 40;
constexpr int kDetailView = 41;

// Master and detail grid of one screen, tied together by numbers: the ksViewSpecId of a row, the
// id passed to CreateFilter and the absolute value of a button's Tag are the same. Tags 2 and -2
// both lead to the "Kraj" filter. The cases queue the dialog's answer first, then call the grid's
// handler and look at the filters and at RefreshCalls.
class FilterEditingTest : public SessionTablesTest
{
protected:
    FilterEditingTest()
    {
        // "Kraj" names "Posta" in ChildFields, which makes the latter its child filter. The detail
        // view spells its field "NAZIV" in capitals, so passing a change on depends on comparing
        // names without regard to case.
        FillTable(dm->ksViewSpecCDS.get(),
                  QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;ksSfkId:i;ChildFields:s;FilterVisible:s;"
                                 "FilterEnabled:s;EmptyAllowed:s;RangeValueAllowed:s;MultiValueAllowed:s"),
                  {{1, kMasterView, "Naziv", 1, "", "1", "1", "1", "0", "0"},
                   {2, kMasterView, "Kraj", 1, "Posta", "1", "1", "1", "0", "0"},
                   {3, kMasterView, "Posta", 1, "", "1", "1", "1", "0", "0"},
                   {4, kMasterView, "Status", 4, "", "1", "1", "1", "0", "0"},
                   {11, kDetailView, "NAZIV", 1, "", "1", "1", "1", "0", "0"}});
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i"), {{kMasterView}, {kDetailView}});
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;EditMask:s"), {{1, ""}, {4, ""}});
        Setup(master, kMasterView);
        master.IsMasterView = true;
        Setup(detail, kDetailView);
        detail.IsDetailView = true;
        // The link by which a change finds its way between the two grids.
        detail.ParentFrame = &master;
        // A tag missing from this list has no button, and Button then returns null.
        for (int tag : {1, 2, -1, -2, -3, -4, 11, -11}) {
            buttons.push_back(std::make_unique<QToolButton>());
            buttons.back()->setProperty("Tag", tag);
        }
    }
    void Setup(TGridFrame &frame, int view)
    {
        frame.Owner = &screen;
        frame.AfterCreate(&screen);
        frame.Owner = &screen;
        frame.Current_ksViewId = view;
    }
    // The returned pointer is the filter the frame itself works with, so a case can adjust it and
    // later read the result from it. Filters are appended in the order of the calls. The field
    // name may differ in case from the specification row.
    static PFilterInfo *Add(TGridFrame &frame, int id, const char *field, const char *caption, int kind = 1)
    {
        PFilterInfo *f = frame.CreateFilter(id);
        f->FieldName = QString::fromLatin1(field);
        f->Caption = QString::fromLatin1(caption);
        f->ksSfkId = kind;
        f->Visible = QStringLiteral("1");
        f->Enabled = QStringLiteral("1");
        f->Negation = QStringLiteral("0");
        f->NegationAllowed = QStringLiteral("1");
        f->EmptyAllowed = QStringLiteral("1");
        return f;
    }
    QToolButton *Button(int tag)
    {
        for (auto &b : buttons)
            if (b->property("Tag").toInt() == tag)
                return b.get();
        return nullptr;
    }
    // The user types the text into the dialog's editor and accepts.
    void AnswerWith(const QString &text)
    {
        // The text is captured by copy, because the lambda runs later, when the dialog opens and
        // this function has returned. The cast is unchecked: queue this answer only before a call
        // whose next modal form is the filter dialog.
        dialogs.AnswerModalForm([text](QDialog *form) {
            auto *dialog = static_cast<TEditFilter *>(form);
            dialog->TextEOd->SetText(text);
            dialog->ButtonVReduClick();
        });
    }

    // Must stay declared before the two references, which are bound to its frames while the
    // members are initialised in order.
    TGlavni screen;
    TGridFrame &master = *screen.MasterFrame;
    TGridFrame &detail = *screen.DetailFrame;
    std::vector<std::unique_ptr<QToolButton>> buttons;
};

TEST_F(FilterEditingTest, WhetherAChangeReloadsTheGridAtOnce)
{
    // With one visible filter a change reloads the grid even at ExecuteSQLOnStartUp 0. With three
    // visible the setting decides: 0 leaves the reload to the user, 1 reloads, 2 reloads only when
    // the grid was opened before, and 3 does not reload even then.
    struct Case
    {
        const char *name;
        int shownFilters;
        int executeOnStartUp;
        bool opened;
        bool refreshed;
    } cases[] = {
            {"one filter", 1, 0, false, true},
            {"several, the user refreshes", 3, 0, false, false},
            {"several, loaded on start-up", 3, 1, false, true},
            {"several, never by itself", 3, 3, true, false},
            {"several, on demand, not yet opened", 3, 2, false, false},
            {"several, on demand, opened", 3, 2, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A frame per case, so that RefreshCalls and the changed-layout state start empty.
        TGridFrame frame(&screen);
        Setup(frame, kMasterView);
        PFilterInfo *naziv = Add(frame, 1, "Naziv", "Naziv");
        Add(frame, 2, "Kraj", "Kraj");
        Add(frame, 3, "Posta", "Pošta");
        // Hides filters from the end: with shownFilters 1 indexes 1 and 2 go, with 3 the loop does
        // not run. "Naziv" at index 0, the one edited, stays visible in every case.
        for (int i = c.shownFilters; i < 3; ++i)
            frame.Filters[i]->Visible = QStringLiteral("0");
        frame.ExecuteSQLOnStartUp = c.executeOnStartUp;
        frame.GridWasAlreadyOpened = c.opened;
        AnswerWith(QStringLiteral("Kovina"));
        frame.EditFilterValue(Button(-1));
        EXPECT_EQ(naziv->Value(), QStringLiteral("Kovina"));
        EXPECT_TRUE(naziv->ModifiedByUser);
        EXPECT_TRUE(frame.LayoutChanged());
        EXPECT_EQ(frame.RefreshCalls.size(), c.refreshed ? 1u : 0u);
        // Element 0 exists only when a reload was expected.
        if (c.refreshed) {
            EXPECT_TRUE(frame.RefreshCalls[0].RefreshedByUser);
        }
    }
}

TEST_F(FilterEditingTest, ClicksThatChangeNothing)
{
    PFilterInfo *naziv = Add(master, 1, "Naziv", "Naziv");
    // The same text as the one typed below, so the dialog is accepted but the value does not
    // change.
    naziv->FValue = QStringLiteral("A");
    // An unchanged accept.
    AnswerWith(QStringLiteral("A"));
    master.EditFilterValue(Button(-1));
    EXPECT_TRUE(master.RefreshCalls.empty());
    EXPECT_FALSE(naziv->ModifiedByUser);
    // Cancelled.
    dialogs.AnswerModalForm([](QDialog *form) { form->reject(); });
    master.EditFilterValue(Button(1));
    EXPECT_TRUE(master.RefreshCalls.empty());
    // A disabled filter: no dialog, no negation change.
    naziv->Enabled = QStringLiteral("0");
    // No dialog answer is queued for these two calls, as neither may open one.
    master.EditFilterValue(Button(-1));
    master.NegationBtnClick(Button(-1));
    EXPECT_EQ(naziv->Negation, QStringLiteral("0"));
    EXPECT_TRUE(master.RefreshCalls.empty());

    // A pick-list kind without values.
    Add(master, 4, "Status", "Status", 4);
    dialogs.AnswerMessageBox(IDOK);
    master.EditFilterValue(Button(-4));
    // Stops the test if no box came, since back() on an empty list is undefined.
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_EQ(dialogs.Shown().back().Text, QStringLiteral("Filter nima na voljo nobene vrednosti."));

    // A button whose view-specification row is gone.
    auto stray = std::make_unique<QToolButton>();
    // Made on the spot because Button(-99) would return null, and a null button passes the check,
    // as the last line shows.
    stray->setProperty("Tag", -99);
    EXPECT_THROW(master.CheckFilterViewSpec(stray.get()), Exception);
    EXPECT_TRUE(master.CheckFilterViewSpec(nullptr));
}

TEST_F(FilterEditingTest, SystemValuesChildFieldsAndNegation)
{
    PFilterInfo *naziv = Add(master, 1, "Naziv", "Naziv");
    naziv->FValue = QStringLiteral("@EMPTY@");
    // The system value is held in two places. Once a real text is entered both have to change, or
    // the filter would still count as "@EMPTY@".
    naziv->SistemskaVrednost = QStringLiteral("@EMPTY@");
    AnswerWith(QStringLiteral("Kovina"));
    master.EditFilterValue(Button(-1));
    EXPECT_EQ(naziv->Value(), QStringLiteral("Kovina"));
    EXPECT_TRUE(naziv->SistemskaVrednost.isEmpty());

    PFilterInfo *kraj = Add(master, 2, "Kraj", "Kraj");
    // Written in lower case while ChildFields says "Posta", so the child is found only if case is
    // ignored.
    PFilterInfo *posta = Add(master, 3, "posta", "Pošta");
    posta->FValue = QStringLiteral("1000");
    AnswerWith(QStringLiteral("Ljubljana"));
    master.EditFilterValue(Button(2));
    EXPECT_EQ(kraj->Value(), QStringLiteral("Ljubljana"));
    // The child learns its parent's new value through MasterValue but keeps a value of its own:
    // its display text, not set in this case, comes out as "1000".
    EXPECT_EQ(posta->MasterValue, QStringLiteral("Ljubljana"));
    EXPECT_EQ(posta->DisplayText, QStringLiteral("1000"));

    // The edits above may have reloaded the grid already, so only the growth by one is checked.
    const size_t before = master.RefreshCalls.size();
    master.NegationBtnClick(Button(-2));
    EXPECT_EQ(kraj->Negation, QStringLiteral("1"));
    EXPECT_EQ(master.RefreshCalls.size(), before + 1) << "loaded on start-up: the change reloads";
    master.NegationBtnClick(Button(-2));
    EXPECT_EQ(kraj->Negation, QStringLiteral("0"));
}

TEST_F(FilterEditingTest, ChangesTravelBetweenSynchronisedGrids)
{
    PFilterInfo *naziv = Add(master, 1, "Naziv", "Naziv");
    // The switch is set on the detail grid alone and governs both directions.
    detail.SynchronizeFilters = 1;
    // Down: the detail grid had no such filter; it is made from its own view specification.
    naziv->SetValue(QStringLiteral("Kovina"));
    naziv->Negation = QStringLiteral("1");
    naziv->DisplayText = QStringLiteral("Kovina");
    // Called directly, without a dialog, so only the passing on of the change is under test.
    master.DoFilterChanged(naziv);
    PCustomFilterInfo *copy = FindFilterInfoByFieldName(detail.Filters, QStringLiteral("Naziv"));
    ASSERT_NE(copy, nullptr);
    // Id 11 is the detail view's row. A plain copy of the master's filter would have brought id 1.
    EXPECT_EQ(copy->ksViewSpecId, 11);
    EXPECT_EQ(copy->Value(), QStringLiteral("Kovina"));
    EXPECT_EQ(copy->Negation, QStringLiteral("1"));
    EXPECT_EQ(copy->DisplayText, QStringLiteral("Kovina"));
    EXPECT_TRUE(detail.RefreshCalls.empty()) << "the grid below is not reloaded here";

    // Up: value and display text, not negation.
    auto *own = static_cast<PFilterInfo *>(copy);
    own->SetValue(QStringLiteral("Les"));
    own->DisplayText = QStringLiteral("Les");
    // Differs from the master's "1" on purpose; with equal values the check below could not tell
    // whether negation travelled up.
    own->Negation = QStringLiteral("0");
    detail.DoFilterChanged(own);
    EXPECT_EQ(naziv->Value(), QStringLiteral("Les"));
    EXPECT_EQ(naziv->DisplayText, QStringLiteral("Les"));
    EXPECT_EQ(naziv->Negation, QStringLiteral("1"));

    // Not synchronised: nothing travels.
    detail.SynchronizeFilters = 0;
    naziv->SetValue(QStringLiteral("Mlin"));
    master.DoFilterChanged(naziv);
    // The detail filter still has "Les" from the step before, not the master's new "Mlin".
    EXPECT_EQ(copy->Value(), QStringLiteral("Les"));
}

TEST_F(FilterEditingTest, RootFiltersNameTheScreenWindow)
{
    Add(master, 2, "Kraj", "Kraj")->DisplayText = QStringLiteral("Ljubljana");
    Add(master, 4, "Status", "Status", 4)->DisplayText = QStringLiteral("Potrjen");
    // Entries are field=value and are matched without regard to case, so "KRAJ" finds "Kraj".
    // "Manjka" has no filter and is left out. The caption is built from the filters' Caption and
    // DisplayText and not from the value after "=", hence "Status: Potrjen" and not "Status: 2".
    screen.Root_FilterValues = QStringList{QStringLiteral("KRAJ=Ljubljana"), QStringLiteral("Manjka=1"),
                                           QStringLiteral("Status=2")};
    master.RefreshRootFilters();
    EXPECT_EQ(screen.windowTitle(), QStringLiteral("Kraj: Ljubljana, Status: Potrjen"));
    // When no entry matches, the earlier title has to go instead of staying on the window.
    screen.Root_FilterValues = QStringList{QStringLiteral("Manjka=1")};
    master.RefreshRootFilters();
    EXPECT_EQ(screen.windowTitle(), QString());
    // Only the master grid names the window.
    screen.Root_FilterValues = QStringList{QStringLiteral("Naziv=1")};
    // This filter does match the root value, so the title stays empty only because the grid is the
    // detail one.
    Add(detail, 11, "Naziv", "Naziv")->DisplayText = QStringLiteral("x");
    detail.RefreshRootFilters();
    EXPECT_EQ(screen.windowTitle(), QString());
}

} // namespace
