/*
 * Checks that a docked button keeps to the right edge of its associated control as a square of
 * that control's height, follows its moves and visibility, and lets go when detached or when the
 * control is destroyed.
 */
#include "Client/controls/kDockedButton.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

TEST(DockedButton, SitsOnTheRightEdgeAndFollowsTheAssociate)
{
    QWidget form;
    auto *edit = new QLineEdit(&form);
    edit->setGeometry(10, 20, 80, 22);
    form.show();
    QWidget elsewhere;
    auto *button = new TkDockedButton(&elsewhere);
    button->SetAssociate(edit);
    // Associating moves the button to the edit's own parent, since both must share one coordinate
    // system: x is 10 + 80.
    EXPECT_EQ(button->parentWidget(), &form);
    EXPECT_EQ(button->geometry(), QRect(90, 20, 22, 22));

    edit->setGeometry(5, 30, 100, 26);
    EXPECT_EQ(button->geometry(), QRect(105, 30, 26, 26));

    edit->hide();
    EXPECT_TRUE(button->isHidden());
    edit->show();
    EXPECT_FALSE(button->isHidden());

    button->SetAssociate(nullptr);
    // After detaching, the button stays at its last place, 5 + 100 from the left.
    edit->move(0, 0);
    EXPECT_EQ(button->geometry().topLeft(), QPoint(105, 30));
}

TEST(DockedButton, ForgetsAnAssociateThatIsDestroyed)
{
    struct TProbe : TkDockedButton
    {
        using TkDockedButton::TkDockedButton;
        int destroyedCalls = 0;
        void AssociateDestroyed() override { ++destroyedCalls; }
    };
    QWidget form;
    auto *edit = new QLineEdit(&form);
    auto *button = new TProbe(&form);
    button->SetAssociate(edit);
    delete edit;
    EXPECT_EQ(button->Associate(), nullptr);
    EXPECT_EQ(button->destroyedCalls, 1);
    button->Dock(); // nothing to dock on
}
