// Children anchored to their parent's edges keep their distances to those edges when the parent is
// resized: both edges stretch, the far edge alone moves, neither keeps the centre in proportion.
#include "Platform/ui/AnchorLayout.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(AnchorLayout, ChildrenKeepTheirDistancesToTheirAnchoredEdges)
{
    const struct
    {
        const char *name;
        TAnchors anchors;
        QRect after; // the child at (20, 30, 40, 10) in a 200 x 100 parent, then the parent 300 x 150
    } cases[] = {
            {"left and top", kDefaultAnchors, QRect(20, 30, 40, 10)},
            {"left, top and right: stretches", akLeft | akTop | akRight, QRect(20, 30, 140, 10)},
            {"top and right: moves", akTop | akRight, QRect(120, 30, 40, 10)},
            {"left and bottom: moves down", akLeft | akBottom, QRect(20, 80, 40, 10)},
            {"all four: stretches both ways", akLeft | akTop | akRight | akBottom, QRect(20, 30, 140, 60)},
            {"top alone: the centre in proportion", akTop, QRect(40, 30, 40, 10)},
    };
    for (const auto &c : cases) {
        QWidget parent;
        parent.resize(200, 100);
        auto *child = new QWidget(&parent);
        child->setGeometry(20, 30, 40, 10);
        TAnchorLayout::Of(&parent)->SetAnchors(child, c.anchors);
        parent.resize(300, 150);
        // A hidden parent gets its resize event when shown; the layout applies it the same way.
        TAnchorLayout::Of(&parent)->Apply();
        EXPECT_EQ(child->geometry(), c.after) << c.name;
    }
}

TEST(AnchorLayout, OneLayoutPerParentAndChildrenThatLeftAreForgotten)
{
    QWidget parent, other;
    parent.resize(100, 100);
    TAnchorLayout *layout = TAnchorLayout::Of(&parent);
    EXPECT_EQ(TAnchorLayout::Of(&parent), layout);
    EXPECT_EQ(TAnchorLayout::Find(&other), nullptr);
    auto *child = new QWidget(&parent);
    child->setGeometry(10, 10, 20, 20);
    layout->SetAnchors(child, akTop | akRight);
    EXPECT_EQ(layout->Anchors(child), TAnchors(akTop | akRight));
    child->setParent(&other);
    parent.resize(150, 100);
    layout->Apply();
    EXPECT_EQ(child->geometry(), QRect(10, 10, 20, 20));
    delete child;
    layout->Apply();
    // A child of another parent cannot be anchored here.
    auto *stranger = new QWidget(&other);
    layout->SetAnchors(stranger, akRight);
    EXPECT_EQ(layout->Anchors(stranger), kDefaultAnchors);
}

} // namespace
