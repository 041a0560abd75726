// The form's size after a pass: minimum sizes of the view, the work area, tabs that count, a user's own
// size; stretching to the tab and anchors when the form is resized.
#include "tests/Client/edit/EditFormFixture.h"

#include "Platform/rtl/Exception.h"
#include "Platform/ui/Screen.h"

#include <QApplication>
#include <QRect>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

namespace {

class EditSizing : public EditFormTest
{
protected:
    // The work area outlives the fixture object, so it is reset in the destructor, which runs even
    // when an ASSERT has ended the test early.
    ~EditSizing() override { SetScreenWorkArea(QRect()); }

    // Reads the fixture's current form, so after another call of Form it returns the new form's
    // box. The tab index is not checked and must be below the size of TabList.
    TEditScrollBox *Box(int tab = 0) const { return form->TabList[size_t(tab)].second->ScrollBox; }

    // Sets EditActivated by hand instead of waiting for the activation timer; without it a later
    // resize would not count as the user's. A failed ASSERT in here leaves only this helper, and
    // the calling test goes on.
    void Show(TClientEdit &f)
    {
        f.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        f.EditActivated = true;
        QApplication::processEvents();
    }
};

TEST_F(EditSizing, TheFormTakesWhatItsTabsNeedWithinTheViewsMinimumAndTheWorkArea)
{
    SetScreenWorkArea(QRect(0, 0, 1600, 1000));
    // The form ends 5 pixels above a view minimum that takes effect: 900 gives 905 and 700 gives
    // 705. The work area is an exact cap, so a minimum height of 900 on a screen 300 high gives
    // 300.
    struct
    {
        const char *name;
        QString minWidth, minHeight;
        QString width; // display width of the one field
        QRect work;
        // An expectedWidth of -2 asks only that the form stays below 900, for the case where the
        // minimum has no effect and the exact width depends on the fields.
        int expectedWidth, expectedHeight; // -1: not checked
    } cases[] = {
        {"the view's minimum width", "900", "", "10", QRect(0, 0, 1600, 1000), 905, -1},
        {"the view's minimum height", "", "700", "10", QRect(0, 0, 1600, 1000), -1, 705},
        {"a minimum below the need counts for nothing", "50", "", "10", QRect(0, 0, 1600, 1000), -2, -1},
        {"wider than the work area", "", "", "200", QRect(0, 0, 400, 300), 400, -1},
        {"taller than the work area", "", "900", "10", QRect(0, 0, 1600, 300), -1, 300},
    };
    for (const auto &c : cases) {
        SetScreenWorkArea(c.work);
        Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).DisplayWidth(c.width), TSpecRow(2, QStringLiteral("B"))},
                 QString(), c.minWidth, c.minHeight);
        TClientEdit &f = Form(QStringLiteral("A;B"));
        f.DoAfterCreate(&f);
        const TTabInfo &t = *f.TabList[0].second;
        if (c.expectedWidth >= 0) {
            EXPECT_EQ(f.width(), c.expectedWidth) << c.name;
        }
        if (c.expectedWidth == -2) {
            EXPECT_LT(f.width(), 900) << c.name;
        }
        if (c.expectedHeight >= 0) {
            EXPECT_EQ(f.height(), c.expectedHeight) << c.name;
        }
        // The scroll range is the tab's need plus half a margin in whole pixels: 19 / 2 adds 9 to
        // the width and 21 / 2 adds 10 to the height.
        EXPECT_EQ(Box()->HorzRange(), t.MinWidth + 19 / 2) << c.name;
        EXPECT_EQ(Box()->VertRange(), t.MinHeight + 21 / 2) << c.name;
        EXPECT_EQ(f.Original_Width, f.width()) << c.name;
        EXPECT_EQ(f.Original_Height, f.height()) << c.name;
    }
    // The scroll box lets the wide tab scroll within the work area's width.
    TClientEdit &f = *form;
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).DisplayWidth(QStringLiteral("200"))});
    // Set before the form is arranged, since the arrangement reads the work area. The scroll bar's
    // maximum is above 0 only when the content is wider than the visible part.
    SetScreenWorkArea(QRect(0, 0, 400, 300));
    Form(QStringLiteral("A")).DoAfterCreate(form.get());
    Show(*form);
    EXPECT_GT(Box()->horizontalScrollBar()->maximum(), 0);
    Q_UNUSED(f);
}

TEST_F(EditSizing, AUsersOwnSizeSurvivesAReArrangement)
{
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")), TSpecRow(2, QStringLiteral("B"))});
    TClientEdit &f = Form(QStringLiteral("A;B"));
    // While this flag is on, the form's own sizing is not taken for a resize by the user. It has
    // to be off again before the resize below, or CustomSized would stay false.
    f.IsInFormShow = true;
    f.DoAfterCreate(&f);
    Show(f);
    f.IsInFormShow = false;
    EXPECT_FALSE(f.CustomSized);
    f.resize(700, 500);
    QApplication::processEvents();
    EXPECT_TRUE(f.CustomSized);
    f.IsInFormShow = true;
    // The second arrangement would normally set the size from the fields; with CustomSized on it
    // has to keep 700 x 500.
    f.DoAfterCreate(nullptr);
    f.IsInFormShow = false;
    EXPECT_EQ(f.size(), QSize(700, 500));
}

TEST_F(EditSizing, ResizingInsideTheShowStepOrBeforeActivationIsNoUserSize)
{
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A"))});
    TClientEdit &f = Form(QStringLiteral("A"));
    f.DoAfterCreate(&f);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    // Here only the missing activation keeps the resize from counting. For the second resize the
    // form is activated and only IsInFormShow holds it back, so each condition is tested without
    // the other.
    f.resize(640, 480);
    QApplication::processEvents();
    EXPECT_FALSE(f.CustomSized);
    f.EditActivated = true;
    f.IsInFormShow = true;
    f.resize(650, 490);
    QApplication::processEvents();
    EXPECT_FALSE(f.CustomSized);
}

TEST_F(EditSizing, ATabWhoseFieldsAreAllHiddenLosesItsTabAndDoesNotCount)
{
    const std::vector<TTabRow> tabs = {TTabRow(1, QStringLiteral("Osnovno")), TTabRow(2, QStringLiteral("Skrito"))};
    Metadata(tabs, {TSpecRow(1, QStringLiteral("A")),
                    TSpecRow(2, QStringLiteral("B")).OnTab(QStringLiteral("2")).DisplayWidth(QStringLiteral("150")).EditVisible(QStringLiteral("0"))});
    TClientEdit &f = Form(QStringLiteral("A;B"));
    f.DoAfterCreate(&f);
    EXPECT_TRUE(f.ePageControl->isTabVisible(0));
    EXPECT_FALSE(f.ePageControl->isTabVisible(1));
    // The hidden field is 150 characters wide. At 7 pixels a character it alone would need 1050,
    // so a form narrower than that has left the second tab out.
    EXPECT_LT(f.width(), 150 * 7);
}

TEST_F(EditSizing, WithOnlyHeaderTabsTheFormIsAsHighAsTheActiveOne)
{
    const std::vector<TTabRow> tabs = {TTabRow(1, QStringLiteral("Glava")).Style(QStringLiteral("6")),
                                       TTabRow(2, QStringLiteral("Dodatno")).Style(QStringLiteral("6"))};
    Metadata(tabs, {TSpecRow(1, QStringLiteral("A")), TSpecRow(2, QStringLiteral("B")).OnTab(QStringLiteral("2")),
                    TSpecRow(3, QStringLiteral("C")).OnTab(QStringLiteral("2")).InsertLine(QStringLiteral("6"))});
    TClientEdit &f = Form(QStringLiteral("A;B;C"));
    f.DoAfterCreate(&f);
    EXPECT_TRUE(f.ePageControl->isHidden());
    EXPECT_TRUE(f.HeaderSplitter->isHidden());
    EXPECT_FALSE(f.HeaderPageControl->isHidden());
    ASSERT_EQ(f.HeaderPageControl->currentIndex(), 0);
    // The first tab's one row (25 + 21) below the tab row and its margin.
    const int rowAndMargin = f.HeaderPageControl->tabBar()->sizeHint().height() + 2 + 21 + 5;
    EXPECT_EQ(f.height(), f.HeaderPageControl->y() + 46 + rowAndMargin);
    // With the other tab active, the form follows it: down to C's row (175 + 21).
    f.HeaderPageControl->setCurrentIndex(1);
    // The arrangement is run again after the switch and measures the tab that is active at that
    // moment, so the form grows by 196 - 46 = 150 pixels.
    f.DoAfterCreate(nullptr);
    EXPECT_EQ(f.height(), f.HeaderPageControl->y() + 196 + rowAndMargin);
}

TEST_F(EditSizing, StretchedAndAnchoredControlsFollowTheForm)
{
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A")).DisplayWidth(QStringLiteral("0")),
                      TSpecRow(2, QStringLiteral("B")).DisplayWidth(QStringLiteral("-10")),
                      TSpecRow(3, QStringLiteral("C")).InsertLine(QStringLiteral("0"))});
    TClientEdit &f = Form(QStringLiteral("A;B;C"));
    f.DoAfterCreate(&f);
    Show(f);
    // Taken after the form is shown and settled, so the later differences come from the resize
    // alone.
    const int cLeft = Control("C")->x(), bWidth = Control("B")->width();
    const int before = Box()->ClientWidth();
    f.resize(f.width() + 120, f.height() + 40);
    QApplication::processEvents();
    // The growth is measured on the scroll box instead of being taken as 120, because the controls
    // follow the box's client width. If it were 0, the checks on B and C would pass without
    // anything having moved, hence the ASSERT.
    const int grown = Box()->ClientWidth() - before;
    ASSERT_GT(grown, 0);
    // The width-0 control ends LeftMargin before the box's right edge.
    EXPECT_EQ(Control("A")->x() + Control("A")->width(), Box()->ClientWidth() - 19);
    // The stretching control grows, the one right of it moves.
    EXPECT_EQ(Control("B")->width(), bWidth + grown);
    EXPECT_EQ(Control("C")->x(), cLeft + grown);
}

TEST_F(EditSizing, AViewMissingAtTheEndOfThePassIsAnError)
{
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("A"))});
    TClientEdit &f = Form(QStringLiteral("A"));
    f.DoAfterCreate(&f);
    const QSize size = f.size();
    // The view table now holds only view 2, so the form's own view is no longer found when the
    // sizes are worked out.
    FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s"), {{Variant(2), Variant(QStringLiteral("Drug"))}});
    // A plain try block is used because the message is checked as well as the type. The size
    // compared afterwards shows that the error comes before the form is resized.
    try {
        f.FinalSizing();
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("View ne obstaja v ksViewCDS"));
    }
    EXPECT_EQ(f.size(), size);
}

} // namespace
