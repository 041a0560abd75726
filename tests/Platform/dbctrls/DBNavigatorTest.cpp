/*
 * Drives a navigator bar over a three-record table and checks which buttons are enabled, where the
 * cursor lands and which hooks run. The bar reaches the table through a data source, so moves,
 * edits and the loss of the data set all show in the buttons. A click passes the before-action
 * hook first, then the delete confirmation where one applies, and the click event comes last.
 */
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/dbctrls/DBNavigator.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

class DBNavigatorTest : public ::testing::Test
{
protected:
    DBNavigatorTest()
    {
        ds.FieldDefs()->Add("Id", ftInteger);
        ds.CreateDataSet();
        for (int i = 1; i <= 3; ++i)
            ds.AppendRecord({Variant(i)});
        // Appending leaves the cursor on the last record, so First is needed for the tests to
        // start at record 1.
        ds.MergeChangeLog();
        ds.First();
        source.SetDataSet(&ds);
        nav.SetDataSource(&source);
    }

    // The enabled buttons, as their initials: F P N L I D E S(post) C R.
    QString Enabled() const
    {
        // Indexed by the TNavigateBtn value, so the letters must stay in the order of that enum
        // and number kNavigateBtnCount.
        static const char initials[] = "FPNLIDESCR";
        QString out;
        for (int i = 0; i < kNavigateBtnCount; ++i)
            if (nav.ButtonEnabled(TNavigateBtn(i)))
                out += QLatin1Char(initials[i]);
        return out;
    }

    // Destruction runs in reverse order: the navigator goes before the source it points to, and
    // the source before the data set.
    TClientDataSet ds;
    TDataSource source;
    TDBNavigator nav;
};

TEST_F(DBNavigatorTest, ButtonsFollowTheDataSet)
{
    struct TCase
    {
        const char *name;
        std::function<void()> step;
        QString enabled;
        int recNo;
    } cases[] = {
        {"at the first record", [] {}, "NLIDER", 1},
        {"next", [&] { nav.BtnClick(nbNext); }, "FPNLIDER", 2},
        {"last", [&] { nav.BtnClick(nbLast); }, "FPIDER", 3},
        {"editing", [&] { nav.BtnClick(nbEdit); }, "SCR", 3},
        {"cancelled", [&] { nav.BtnClick(nbCancel); }, "FPIDER", 3},
        {"a disabled button does nothing", [&] { EXPECT_FALSE(nav.BtnClick(nbNext)); }, "FPIDER", 3},
        {"first", [&] { nav.BtnClick(nbFirst); }, "NLIDER", 1},
        {"deleted: the next record, not at the start", [&] { nav.BtnClick(nbDelete); }, "FPNLIDER", 1},
    };
    // The steps share one table, so each starts where the one before it ended, and their order
    // matters. Cancel, for instance, returns to record 3 with the same buttons as before the edit.
    for (const TCase &c : cases) {
        c.step();
        EXPECT_EQ(Enabled(), c.enabled) << c.name;
        EXPECT_EQ(ds.RecNo(), c.recNo) << c.name;
    }
    EXPECT_EQ(ds.RecordCount(), 2);
    source.SetDataSet(nullptr);
    EXPECT_EQ(Enabled(), QString()) << "without a data set";
}

TEST_F(DBNavigatorTest, TheBeforeActionHookCanStopAClickAndTheDeleteIsConfirmed)
{
    std::vector<TNavigateBtn> seen, clicked;
    nav.BeforeAction = [&](TNavigateBtn b) {
        seen.push_back(b);
        if (b == nbInsert)
            throw EAbort();
    };
    // The click event follows a button that did its work, with the data set already moved on.
    nav.OnClick = [&](TNavigateBtn b) {
        clicked.push_back(b);
        EXPECT_EQ(ds.State(), dsBrowse);
    };
    // The EAbort from the hook does not leave BtnClick; it only turns the result into false.
    EXPECT_FALSE(nav.BtnClick(nbInsert));
    EXPECT_EQ(ds.State(), dsBrowse);
    bool answer = false;
    nav.OnConfirmDelete = [&] { return answer; };
    EXPECT_FALSE(nav.BtnClick(nbDelete));
    EXPECT_EQ(ds.RecordCount(), 3);
    // The callback would still answer false, but with ConfirmDelete off it no longer stops the
    // delete.
    nav.ConfirmDelete = false;
    EXPECT_TRUE(nav.BtnClick(nbDelete));
    EXPECT_EQ(ds.RecordCount(), 2);
    // The hook saw the declined delete too, as it runs before the question; the click event did
    // not.
    EXPECT_EQ(seen, (std::vector<TNavigateBtn>{nbInsert, nbDelete, nbDelete}));
    EXPECT_EQ(clicked, (std::vector<TNavigateBtn>{nbDelete}));
}

TEST_F(DBNavigatorTest, VisibleButtonsAndHints)
{
    nav.SetVisibleButtons(NavButton(nbFirst) | NavButton(nbRefresh));
    nav.SetHint(nbRefresh, QStringLiteral("Osveži (F5)"));
    // The bar itself is never shown here, so isVisibleTo asks whether the button would appear if
    // it were.
    EXPECT_FALSE(nav.Button(nbNext)->isVisibleTo(&nav));
    EXPECT_TRUE(nav.Button(nbRefresh)->isVisibleTo(&nav));
    EXPECT_EQ(nav.Button(nbRefresh)->toolTip(), QStringLiteral("Osveži (F5)"));
    EXPECT_EQ(nav.Hint(nbRefresh), QStringLiteral("Osveži (F5)"));
}

} // namespace
