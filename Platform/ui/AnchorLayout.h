#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

// The edges a child control keeps its distance to when its parent is resized. Left and right together
// stretch it; right alone moves it with the right edge; neither keeps its centre where it was in
// proportion. The same for top and bottom.
enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;
constexpr TAnchors kDefaultAnchors = akLeft | akTop;

// Anchoring of the children of one parent widget that places them at absolute positions. Setting a
// child's anchors takes its distances to the parent's edges as they are at that moment; every later
// resize of the parent moves or stretches the child to keep them. Children without anchors set stay
// where they are (left and top).
class TAnchorLayout : public QObject
{
    Q_OBJECT

public:
    explicit TAnchorLayout(QWidget *parent);
    ~TAnchorLayout() override;

    // The layout of parent, made on the first call.
    static TAnchorLayout *Of(QWidget *parent);
    // The layout of parent when it has one.
    static TAnchorLayout *Find(const QWidget *parent);

    TAnchors Anchors(const QWidget *child) const;
    void SetAnchors(QWidget *child, TAnchors anchors);
    // The child's geometry becomes the reference again (after the owner moved or sized it by hand).
    void Remember(QWidget *child);
    // Applies the anchors for the parent's current size; the parent's resizes call it.
    void Apply();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TAnchored
    {
        QPointer<QWidget> Child;
        TAnchors Anchors = kDefaultAnchors;
        QRect Bounds;     // the child's geometry when it was remembered
        QSize ParentSize; // the parent's size then
    };
    QWidget *parentWidget;
    QHash<const QWidget *, TAnchored> anchored;
    bool applying = false;
};
