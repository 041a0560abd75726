/*
 * Keeps a button glued to the right edge of another widget by watching that widget's events.
 * SetAssociate installs the event filter, and eventFilter answers moves, resizes, shows and hides.
 * One filter and one destroyed connection exist at a time, so both are removed before the
 * associate changes.
 */
#include "Client/controls/kDockedButton.h"

#include <QEvent>

TkDockedButton::TkDockedButton(QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true); // flat until the mouse is over it
    setFocusPolicy(Qt::NoFocus);
}

TkDockedButton::~TkDockedButton()
{
    if (associate) {
        disconnect(destroyedConnection);
        associate->removeEventFilter(this);
    }
}

void TkDockedButton::SetAssociate(QWidget *widget)
{
    if (widget == associate)
        return;
    if (associate) {
        disconnect(destroyedConnection);
        associate->removeEventFilter(this);
    }
    associate = widget;
    if (!widget)
        return;
    if (widget->parentWidget() && parentWidget() != widget->parentWidget()) {
        // setParent hides the widget it moves, so a button whose isHidden was false has to be
        // shown again.
        const bool wasHidden = isHidden();
        setParent(widget->parentWidget());
        if (!wasHidden)
            show();
    }
    widget->installEventFilter(this);
    destroyedConnection = connect(widget, &QObject::destroyed, this, [this] {
        associate = nullptr;
        AssociateDestroyed();
    });
    Dock();
}

void TkDockedButton::Dock()
{
    if (!associate)
        return;
    // An associate at 10, 5 sized 120 by 22 puts the button at 130, 5 sized 22 by 22.
    const QRect r = associate->geometry();
    setGeometry(r.x() + r.width(), r.y(), r.height(), r.height());
}

bool TkDockedButton::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == associate) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move: Dock(); break;
        case QEvent::Show: Dock(); show(); break;
        case QEvent::Hide: hide(); break;
        default: break;
        }
    }
    return QToolButton::eventFilter(watched, event);
}
