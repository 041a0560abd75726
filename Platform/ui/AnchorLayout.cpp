/*
 * Moves and stretches the children of one widget when that widget is resized. The layout is a
 * child object of the widget, found again by its object name, and watches it through an event
 * filter. A resize leads to Apply, which works out each child's place from the bounds and parent
 * size stored as a pair by SetAnchors or Remember. Because that pair stays the starting point,
 * rounding does not add up over a series of resizes.
 */
#include "Platform/ui/AnchorLayout.h"

#include <QEvent>

#include <algorithm>
#include <QWidget>

namespace {

// One axis: the new start and length for a parent length that went from oldParent to newParent.
void Axis(bool nearEdge, bool farEdge, int start, int length, int oldParent, int newParent, int &newStart,
          int &newLength)
{
    // Start 10 and length 80 in a parent growing from 100 to 150: both edges give length 130, the
    // far edge alone start 60, neither edge start 35 (centre 50 becomes 75).
    const int delta = newParent - oldParent;
    newStart = start;
    newLength = length;
    if (nearEdge && farEdge)
        newLength = std::max(0, length + delta);
    else if (farEdge)
        newStart = start + delta;
    else if (!nearEdge && oldParent > 0)
        // The centre keeps its place in proportion to the parent.
        newStart = int((qint64(2 * start + length) * newParent / oldParent - length) / 2);
}

} // namespace

TAnchorLayout::TAnchorLayout(QWidget *parent) : QObject(parent), parentWidget(parent)
{
    setObjectName(QStringLiteral("AnchorLayout"));
    parent->installEventFilter(this);
}

TAnchorLayout::~TAnchorLayout() = default;

TAnchorLayout *TAnchorLayout::Of(QWidget *parent)
{
    if (TAnchorLayout *existing = Find(parent))
        return existing;
    // The parent owns the new object, so the layout is deleted along with its widget.
    return new TAnchorLayout(parent);
}

TAnchorLayout *TAnchorLayout::Find(const QWidget *parent)
{
    return parent ? parent->findChild<TAnchorLayout *>(QStringLiteral("AnchorLayout"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

TAnchors TAnchorLayout::Anchors(const QWidget *child) const
{
    const auto it = anchored.constFind(child);
    return it == anchored.constEnd() ? kDefaultAnchors : it->Anchors;
}

void TAnchorLayout::SetAnchors(QWidget *child, TAnchors anchors)
{
    if (!child || child->parentWidget() != parentWidget)
        return;
    TAnchored &a = anchored[child];
    a.Child = child;
    a.Anchors = anchors;
    // Bounds and parent size must be taken together, as Apply measures the change from this pair.
    a.Bounds = child->geometry();
    a.ParentSize = parentWidget->size();
}

void TAnchorLayout::Remember(QWidget *child)
{
    const auto it = anchored.find(child);
    if (it == anchored.end())
        return;
    it->Bounds = child->geometry();
    it->ParentSize = parentWidget->size();
}

void TAnchorLayout::Apply()
{
    // setGeometry can run code that leads back here, and a nested pass would walk the hash while
    // the outer one does.
    if (applying)
        return;
    applying = true;
    const QSize now = parentWidget->size();
    for (auto it = anchored.begin(); it != anchored.end();) {
        // The QPointer turns null when the widget is destroyed; the hash key would still hold the
        // old address.
        QWidget *child = it->Child.data();
        // A child that went away or moved to another parent is no longer this layout's.
        if (!child || child->parentWidget() != parentWidget) {
            it = anchored.erase(it);
            continue;
        }
        const TAnchors k = it->Anchors;
        if (k != kDefaultAnchors) {
            int x, w, y, h;
            Axis(k & akLeft, k & akRight, it->Bounds.x(), it->Bounds.width(), it->ParentSize.width(), now.width(), x, w);
            Axis(k & akTop, k & akBottom, it->Bounds.y(), it->Bounds.height(), it->ParentSize.height(), now.height(), y, h);
            child->setGeometry(x, y, w, h);
        }
        ++it;
    }
    applying = false;
}

bool TAnchorLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget && event->type() == QEvent::Resize)
        Apply();
    return QObject::eventFilter(watched, event);
}
