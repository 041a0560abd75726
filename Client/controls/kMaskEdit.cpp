/*
 * Adds two things to the masked edit: the forward walk of Delete and hooks for its owner. The key
 * press stores what was selected, the base class then deletes, and the key release uses the stored
 * length to decide whether the next character gets selected.
 */
#include "Client/controls/kMaskEdit.h"

#include <QKeyEvent>
#include <QMouseEvent>

TkMaskEdit::TkMaskEdit(QWidget *parent) : TMaskEdit(parent) {}

void TkMaskEdit::SelectAfter(int start)
{
    const int shown = int(EditText().size());
    // With five shown characters, start 3 selects position 4; start 4 has nothing after it, so
    // everything is selected.
    if (start < shown - 1)
        setSelection(start + 1, 1);
    else
        selectAll();
}

void TkMaskEdit::keyPressEvent(QKeyEvent *event)
{
    // Delete's selection is taken before the edit clears it (and before the owner sees the key).
    if (event->key() == Qt::Key_Delete) {
        DeleteSelStart = selectionLength() > 0 ? selectionStart() : cursorPosition();
        DeleteSelLength = selectionLength();
    }
    TMaskEdit::keyPressEvent(event);
}

void TkMaskEdit::keyReleaseEvent(QKeyEvent *event)
{
    if (OnKeyUp && OnKeyUp(event))
        return;
    if (event->key() == Qt::Key_Delete && DeleteSelLength == 1 && IsMasked()) {
        SelectAfter(selectionLength() > 0 ? selectionStart() : cursorPosition());
        event->accept();
        return;
    }
    TMaskEdit::keyReleaseEvent(event);
}

void TkMaskEdit::focusInEvent(QFocusEvent *event)
{
    TMaskEdit::focusInEvent(event);
    if (OnEnter)
        OnEnter();
}

void TkMaskEdit::mouseReleaseEvent(QMouseEvent *event)
{
    TMaskEdit::mouseReleaseEvent(event);
    if (OnClick && event->button() == Qt::LeftButton)
        OnClick();
}
