#pragma once

#include <QPointer>
#include <QToolButton>

// A flat square button that sits against the right edge of another widget, its associate (a date button
// on a date edit, a schedule button on its edit): as high and as wide as the associate is high, its left
// at the associate's right, its top at the associate's top, in the associate's parent. It follows the
// associate when that is resized or moved, and shows and hides with it. The associate is not owned: when it is
// destroyed the button forgets it (AssociateDestroyed).
class TkDockedButton : public QToolButton
{
public:
    explicit TkDockedButton(QWidget *parent = nullptr);
    ~TkDockedButton() override;

    QWidget *Associate() const { return associate; }
    // Docks the button on the widget (nullptr: undocks). The button moves into the associate's parent
    // when it is elsewhere.
    void SetAssociate(QWidget *widget);
    // Places the button against the associate again (nothing without one).
    void Dock();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The associate is being destroyed; it is already forgotten.
    virtual void AssociateDestroyed() {}

private:
    QPointer<QWidget> associate;
    QMetaObject::Connection destroyedConnection;
};
