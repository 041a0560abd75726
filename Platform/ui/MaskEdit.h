#pragma once

#include "Platform/ui/EditMask.h"
#include "Platform/ui/ExitVeto.h"

#include <QLineEdit>

#include <functional>

// The text of the failure of a required mask position: the application's handler recognises it and asks
// about the value instead of showing it.
QString MaskEditInvalidValueText();

// A one-line edit with an edit mask in the notation of the metadata ("9" an optional digit, "0" a
// required one, "L"/"l" letters, "A"/"a" letters or digits, "C"/"c" any character, "#" digit or sign,
// ">" "<" case, "\" a literal, ":" "/" the separators; ";1; " saves literals, blank character " ").
// The edit shows every position (EditText): literals as they are, empty positions as the blank character.
// Typing overwrites the position under the caret, skips literals, and refuses (with a beep) a character
// the position does not take. Text is the value: with literals saved the edit text with blanks as spaces,
// otherwise only the typed positions, trailing blanks trimmed ("!" in the mask: leading ones).
// Without a mask it is a plain line edit.

class TMaskEdit : public QLineEdit, public TExitCheck
{
public:
    explicit TMaskEdit(QWidget *parent = nullptr);

    QString EditMask() const { return editMask; }
    // The current value is kept, fitted into the new mask.
    void SetEditMask(const QString &mask);
    bool IsMasked() const { return !mask.IsEmpty(); }
    const TEditMask &Mask() const { return mask; }

    QString Text() const;
    void SetText(const QString &value); // the value as Text gives it; clears Modified
    QString EditText() const { return text(); }
    void SetEditText(const QString &value);

    bool Modified() const { return modified; }
    void SetModified(bool value) { modified = value; }
    // Back to the text the edit had before the user changed it.
    void Reset();
    // Raises an Exception naming the invalid input when a required position is empty.
    void ValidateEdit();

    bool CanExit() override;

    // Set by a control docked on the edit (a date button): the exit check after the edit's own, false
    // keeping the focus; and a key handler that sees every key first, true when it took the key.
    std::function<bool()> OnExit;
    std::function<bool(QKeyEvent *event)> OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // A character typed at the caret (or over the selection); false when refused (the edit has beeped).
    bool TypeChar(QChar c);
    // Set while a derived edit's key handler, which has already offered the key to OnKeyDown, runs this one.
    bool keyDownOffered = false;

private:
    QString BlankText() const;
    QString Shown() const; // the edit text with every position present
    int NextInput(int from) const; // first input position at or after from; -1 when none
    int PrevInput(int before) const;
    void ClearRange(int from, int to);
    void PasteText(const QString &s);
    void Store(const QString &edit, int cursor);

    QString editMask;
    TEditMask mask;
    std::vector<TMaskItem> positions; // shown positions (no "!")
    QString savedEdit;
    bool modified = false;
};
