#pragma once

#include "Platform/ui/MaskEdit.h"

#include <functional>

// The masked edit of lookup keys and filter texts. Delete on a masked edit walks forward: after a
// single character was deleted the next one is selected (the whole text at the end), so that repeated
// Delete clears the positions one by one as the user sees them.
class TkMaskEdit : public TMaskEdit
{
public:
    explicit TkMaskEdit(QWidget *parent = nullptr);

    // Back to the text the edit had before the user changed it.
    void Reset() { TMaskEdit::Reset(); }
    // The selection when Delete last went down.
    int DeleteSelStart = 0;
    int DeleteSelLength = 0;

    // Hooks of the control that owns the edit (keys going down come through OnKeyDown): entry, a key
    // going up (true: taken), a click.
    std::function<void()> OnEnter;
    std::function<bool(QKeyEvent *event)> OnKeyUp;
    std::function<void()> OnClick;

    // Selects the character after start, or everything when start is at the last shown position.
    void SelectAfter(int start);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};
