/*
 * Checks a ruler widget: its indent and margin setters, mouse drags of markers and of a margin
 * edge, the scale ticks and the painted pixels. The fixture builds a new ruler for each test, so
 * the expected numbers follow from its starting positions. Drag sends a press, a move and a
 * release to one marker, after which the tests read the indents back and compare the recorded
 * callbacks. Positions are ruler pixels, with the left margin beginning at BorderLeft, 5 pixels
 * in.
 */
#include "Client/controls/anlRuler.h"
#include "Platform/ui/Colors.h"

#include <QApplication>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A ruler of 300 pixels over a rich edit, shown, with its defaults: right indent 250, first and left 45,
// MinIndentDist 50, RulerTab 10.
class RulerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(300, 200);
        ruler = new TanlRuler(&window);
        edit = new QTextEdit(&window);
        edit->setGeometry(0, 25, 300, 175);
        ruler->SetRichedit(edit);
        window.show();
        // A fatal failure in SetUp makes gtest skip the test body, so no test clicks into a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // Presses a marker a few pixels into it, moves the mouse by dx and lets go.
    void Drag(TIndentID id, int dx, bool checkGuide = false)
    {
        TRulerMarker *m = ruler->Marker(id);
        // Kept in ruler pixels and taken before the press, because m->x() changes as the marker
        // follows the mouse.
        const QPoint start(m->x() + 4, m->y() + 3);
        QTest::mousePress(m, Qt::LeftButton, {}, QPoint(4, 3));
        if (checkGuide) {
            // Has to be read while the button is down, as the release sets the guide line back to
            // -1.
            EXPECT_EQ(ruler->GuideLineX(), m->x() + 4);
        }
        // Moves go to the pressed marker, in its own pixels, wherever it has moved to.
        QTest::mouseMove(m, m->mapFrom(ruler, start + QPoint(dx, 0)));
        // Mapped again, since the move may have shifted the marker: if it went from 45 to 60 for
        // dx 17, the same ruler point is now at 4 + 17 - 15 = 6 inside it.
        QTest::mouseRelease(m, Qt::LeftButton, {}, m->mapFrom(ruler, start + QPoint(dx, 0)));
    }
    QWidget window;
    TanlRuler *ruler = nullptr;
    QTextEdit *edit = nullptr;
};

TEST_F(RulerTest, IgnoresIndentsTooCloseOrOutside)
{
    struct Case
    {
        const char *name;
        void (TanlRuler::*set)(int);
        int (TanlRuler::*get)() const;
        int value;
        int expected;
    };
    // The distance must be more than 50, not equal to it: 250 - 200 = 50 is ignored while 250 -
    // 199 = 51 is taken, and 95 - 45 = 50 is ignored again. An ignored value leaves the default in
    // place.
    const Case cases[] = {
        {"left within MinIndentDist of the right", &TanlRuler::SetIndentLeft, &TanlRuler::IndentLeft, 200, 45},
        {"left just beyond it", &TanlRuler::SetIndentLeft, &TanlRuler::IndentLeft, 199, 199},
        {"first within MinIndentDist of the right", &TanlRuler::SetIndentFirst, &TanlRuler::IndentFirst, 230, 45},
        {"right within MinIndentDist of the left", &TanlRuler::SetIndentRight, &TanlRuler::IndentRight, 95, 250},
        {"right at the width less 4", &TanlRuler::SetIndentRight, &TanlRuler::IndentRight, 296, 250},
        {"right just inside", &TanlRuler::SetIndentRight, &TanlRuler::IndentRight, 295, 295},
        {"negative", &TanlRuler::SetIndentFirst, &TanlRuler::IndentFirst, -1, 45},
    };
    for (const Case &c : cases) {
        TanlRuler r;
        (r.*c.set)(c.value);
        EXPECT_EQ((r.*c.get)(), c.expected) << c.name;
    }
}

TEST_F(RulerTest, DraggingSnapsAndMovesTheRightMarkers)
{
    std::vector<std::pair<std::string, TIndentID>> events;
    ruler->OnIndentClick = [&](TanlRuler *, TIndentID id) { events.push_back({"click", id}); };
    ruler->OnIndentChange = [&](TanlRuler *, TIndentID id) { events.push_back({"change", id}); };
    ruler->OnIndentDrag = [&](TanlRuler *, TIndentID id) { events.push_back({"drag", id}); };

    // 45 dragged 17 pixels: the largest multiple of 10 not above 62.
    Drag(riFirst, 17, true);
    EXPECT_EQ(ruler->IndentFirst(), 60);
    EXPECT_EQ(ruler->IndentLeft(), 45);
    EXPECT_EQ(ruler->GuideLineX(), -1) << "the guide line goes with the drag";
    EXPECT_EQ(events, (std::vector<std::pair<std::string, TIndentID>>{{"click", riFirst}, {"drag", riFirst},
                                                                       {"change", riFirst}}));

    // The left marker moves the left indent (and the both-left marker) only.
    Drag(riLeft, 20);
    // 45 + 20 = 65 snaps down to 60.
    EXPECT_EQ(ruler->IndentLeft(), 60);
    EXPECT_EQ(ruler->Marker(riBothLeft)->x(), 60);
    EXPECT_EQ(ruler->IndentFirst(), 60);

    // The both-left marker keeps the first line's distance.
    ruler->SetIndentFirst(80);
    Drag(riBothLeft, 30);
    EXPECT_EQ(ruler->IndentLeft(), 90);
    EXPECT_EQ(ruler->IndentFirst(), 110);
}

TEST_F(RulerTest, TheLeftMarginMovesTheLeftIndents)
{
    std::vector<TMarginID> changes;
    ruler->OnMarginChange = [&](TanlRuler *, TMarginID id) { changes.push_back(id); };
    ruler->SetMarginLeft(40);
    // The indents move by the change of the margin, here 10 pixels, and not by its new value.
    EXPECT_EQ(ruler->IndentFirst(), 55);
    EXPECT_EQ(ruler->IndentLeft(), 55);
    EXPECT_EQ(ruler->IndentRight(), 250);
    ruler->SetMarginRight(30);
    EXPECT_EQ(ruler->IndentRight(), 240);
    // A drag of the left margin edge (at the border plus the margin) snaps to RulerTab.
    QTest::mousePress(ruler, Qt::LeftButton, {}, QPoint(45, 12));
    QTest::mouseMove(ruler, QPoint(68, 12));
    QTest::mouseRelease(ruler, Qt::LeftButton, {}, QPoint(68, 12));
    // The mouse at 68 less the border of 5 gives 63, which snaps to 60; the margin grew by 20, so
    // the left indent goes from 55 to 75.
    EXPECT_EQ(ruler->MarginLeft(), 60);
    EXPECT_EQ(ruler->IndentLeft(), 75);
    // One entry for the drag: SetMarginLeft and SetMarginRight called from code report nothing.
    EXPECT_EQ(changes, std::vector<TMarginID>{rmLeft});
}

TEST_F(RulerTest, NumbersTheScaleByFactor)
{
    ruler->SetFactor(2);
    std::vector<int> numbers;
    for (const TRulerTick &t : ruler->Ticks())
        if (t.Type == TRulerTick::Number && t.X > ruler->BorderLeft() + ruler->MarginLeft())
            numbers.push_back(t.Value);
    ASSERT_GE(numbers.size(), 3u);
    EXPECT_EQ(std::vector<int>(numbers.begin(), numbers.begin() + 3), (std::vector<int>{2, 4, 6}));
    for (const TRulerTick &t : ruler->Ticks())
        EXPECT_NE(t.X, ruler->BorderLeft() + ruler->MarginLeft()) << "nothing at the margin edge";
}

TEST_F(RulerTest, AZeroMarginShowsItsHandleInShadow)
{
    const QColor shadow = ColorToQColor(clBtnShadow);
    const QColor face = ColorToQColor(clBtnFace);
    ASSERT_NE(shadow, face);
    ruler->SetMarginLeft(0);
    QImage picture = ruler->grab().toImage();
    // With a margin of 0 the handle sits right at the border, x = 5; with 30 it is at 5 + 30 = 35.
    EXPECT_EQ(picture.pixelColor(5, 8), shadow);
    ruler->SetMarginLeft(30);
    picture = ruler->grab().toImage();
    EXPECT_EQ(picture.pixelColor(35, 8), face);
    EXPECT_EQ(picture.pixelColor(20, 8), shadow) << "the margin itself";
}

} // namespace
