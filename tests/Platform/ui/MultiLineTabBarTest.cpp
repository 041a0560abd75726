// The tab row that wraps: rows by the width, the room kept for a button, hit-testing and choosing by its
// own geometry, and the height a layout gives it.
#include "Platform/ui/MultiLineTabBar.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(MultiLineTabBar, TabsWrapIntoRowsByTheWidth)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new TMultiLineTabBar(&host);
    layout->addWidget(bar);
    layout->addStretch(1);
    EXPECT_EQ(bar->RowsAt(500), 0) << "no tabs, no row";
    for (int i = 0; i < 6; ++i)
        bar->addTab(QStringLiteral("Zavihek %1").arg(i + 1));
    const int tab = bar->TabRect(0).width();
    ASSERT_GT(tab, 0);
    struct Case
    {
        int width, reserve, rows;
    } cases[] = {{6 * tab + 10, 0, 1}, {3 * tab + 10, 0, 2}, {3 * tab + 10, tab, 3}, {tab / 2, 0, 6}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        bar->SetRightReserve(c.reserve);
        EXPECT_EQ(bar->RowsAt(c.width), c.rows);
        EXPECT_EQ(bar->heightForWidth(c.width), c.rows * bar->TabRect(0).height());
    }

    bar->SetRightReserve(0);
    host.resize(3 * tab + 10, 300);
    host.show();
    QApplication::processEvents();
    EXPECT_EQ(bar->RowCount(), 2);
    EXPECT_EQ(bar->height(), 2 * bar->TabRect(0).height()) << "the layout gives every row its height";
    // The fourth tab starts the second row; a click there chooses it.
    const QRect fourth = bar->TabRect(3);
    EXPECT_EQ(fourth.left(), 0);
    EXPECT_EQ(fourth.top(), bar->TabRect(0).height());
    EXPECT_EQ(bar->TabAt(fourth.center()), 3);
    EXPECT_EQ(bar->TabAt(QPoint(bar->width() - 2, fourth.center().y())), -1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, fourth.center());
    EXPECT_EQ(bar->currentIndex(), 3);
    bar->removeTab(5);
    bar->removeTab(4);
    bar->removeTab(3);
    QApplication::processEvents();
    EXPECT_EQ(bar->RowCount(), 1);
    EXPECT_EQ(bar->height(), bar->TabRect(0).height());
}

} // namespace
namespace {

// The chosen tab's raised look stays in its own row: the row below looks the same whichever tab above is
// chosen.
TEST(MultiLineTabBar, TheChosenTabDrawsNothingOverTheRowBelow)
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new TMultiLineTabBar(&host);
    layout->addWidget(bar);
    layout->addStretch(1);
    for (const char *t : {"Partnerji", "Izdani računi", "Plačilni nalogi", "Cenik artiklov", "Moji partnerji"})
        bar->addTab(QString::fromUtf8(t));
    host.resize(bar->TabRect(0).width() + bar->TabRect(1).width() + 10, 200);
    host.show();
    QApplication::processEvents();
    ASSERT_GE(bar->RowCount(), 2);
    const QRect below = bar->TabRect(2);
    ASSERT_GT(below.top(), bar->TabRect(0).top());
    QImage shown[2];
    for (int chosen = 0; chosen < 2; ++chosen) {
        bar->setCurrentIndex(chosen);
        QApplication::processEvents();
        shown[chosen] = bar->grab(below).toImage();
    }
    EXPECT_EQ(shown[0], shown[1]);
}

} // namespace
