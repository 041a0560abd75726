/*
 * Runs a line edit whose text holds exactly one character per mask position, with the blank
 * character where nothing is filled in. Values enter through SetText, which lays them over the
 * positions, and leave through Text, which turns blanks into spaces and keeps or drops the
 * literals. Keys and pasted text go through TypeChar and ClearRange, which change input positions
 * and leave literals alone. These edits set the modified flag; SetText clears it and records the
 * text that Reset returns to. On leaving, a modified masked text is checked for unfilled required
 * positions before OnExit is asked.
 */
#include "Platform/ui/MaskEdit.h"

#include "Platform/rtl/Exception.h"
#include "Platform/ui/Sound.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

TMaskEdit::TMaskEdit(QWidget *parent)
    : QLineEdit(parent)
{
}

// The value is read under the old mask before that is replaced, then laid out under the new one.
// SetText clears the modified flag, so the flag is saved and put back around it.
void TMaskEdit::SetEditMask(const QString &value)
{
    const QString old = Text();
    const bool wasModified = modified;
    editMask = value;
    mask = ParseEditMask(value);
    // An unescaped "!" steers trimming and gets no position, while "\!" is a literal and keeps its
    // place. Indexes into positions therefore match the shown text, not mask.items.
    positions.clear();
    for (const TMaskItem &item : mask.items)
        if (!(item.kind == TMaskItem::Literal && !item.escaped && item.mask == QLatin1Char('!')))
            positions.push_back(item);
    // Pasting, dropping and the menu would bypass the positions.
    setContextMenuPolicy(IsMasked() ? Qt::NoContextMenu : Qt::DefaultContextMenu);
    setDragEnabled(false);
    setAcceptDrops(!IsMasked());
    SetText(old);
    modified = wasModified;
}

// For "99:99" with "_" as blank and ":" as time separator this gives "__:__".
QString TMaskEdit::BlankText() const
{
    QString s;
    s.reserve(qsizetype(positions.size()));
    for (const TMaskItem &p : positions)
        s += p.kind == TMaskItem::Input ? mask.blank : p.literal;
    return s;
}

QString TMaskEdit::Shown() const
{
    // A text set past the positions (clear(), setText) is read as far as it fits.
    const QString t = text();
    if (t.size() == qsizetype(positions.size()))
        return t;
    QString edit = BlankText();
    for (qsizetype i = 0; i < edit.size() && i < t.size(); ++i)
        if (positions[size_t(i)].kind == TMaskItem::Input)
            edit[i] = t[i];
    return edit;
}

// With literals kept, "7_:05" gives "7 :05" and nothing is trimmed, so the length stays that of
// the mask. Without them, "12__" under "0000;0;_" gives "12", or under a mask with "!" spaces are
// cut at the start instead.
QString TMaskEdit::Text() const
{
    if (!IsMasked())
        return text();
    const QString edit = Shown();
    QString out;
    for (size_t i = 0; i < positions.size(); ++i) {
        const QChar c = qsizetype(i) < edit.size() ? edit[qsizetype(i)] : mask.blank;
        if (positions[i].kind == TMaskItem::Input)
            out += c == mask.blank ? QLatin1Char(' ') : c;
        else if (mask.saveLiterals)
            out += positions[i].literal;
    }
    if (!mask.saveLiterals) {
        if (mask.trimLeading) {
            qsizetype n = 0;
            while (n < out.size() && out[n] == QLatin1Char(' '))
                ++n;
            out.remove(0, n);
        } else {
            while (!out.isEmpty() && out.back() == QLatin1Char(' '))
                out.chop(1);
        }
    }
    return out;
}

// Walks the positions and the value side by side, v being the next character of the value to use.
// The result becomes the new starting point for Reset.
void TMaskEdit::SetText(const QString &value)
{
    if (!IsMasked()) {
        setText(value);
    } else {
        QString edit = BlankText();
        qsizetype v = 0;
        for (size_t i = 0; i < positions.size() && v < value.size(); ++i) {
            const TMaskItem &p = positions[i];
            if (p.kind != TMaskItem::Input) {
                // A value with literals has a character for this place; it is passed over without
                // comparing it.
                if (mask.saveLiterals)
                    ++v;
                continue;
            }
            // With literals in the value a short part ends at its literal: "7:05" fills "99:99" as "7 :05".
            if (mask.saveLiterals && i + 1 < positions.size() && value[v] != QLatin1Char(' ')) {
                // Finds the literal that ends this run of input positions. In "7:05" the second
                // position meets ":" and stays blank without advancing v, so that the literal's
                // own position consumes it and "05" lands after it.
                size_t next = i;
                while (next < positions.size() && positions[next].kind == TMaskItem::Input)
                    ++next;
                if (next < positions.size() && value[v] == positions[next].literal)
                    continue; // this position stays blank; the literal is taken at its own place
            }
            // A character the position refuses is used up all the same and leaves a blank: "1x3"
            // in "999" becomes "1_3". A space counts as blank.
            const QChar c = p.Converted(value[v++]);
            if (c != QLatin1Char(' ') && p.Accepts(c, mask.blank))
                edit[qsizetype(i)] = c;
        }
        setText(edit);
    }
    savedEdit = text();
    modified = false;
}

// Takes the value in its shown form, index for index, so characters at literal places are ignored
// and refused ones leave blanks. Neither the modified flag nor the text for Reset changes.
void TMaskEdit::SetEditText(const QString &value)
{
    if (!IsMasked()) {
        setText(value);
        return;
    }
    QString edit = BlankText();
    for (qsizetype i = 0; i < edit.size() && i < value.size(); ++i) {
        const QChar c = positions[size_t(i)].Converted(value[i]);
        if (positions[size_t(i)].kind == TMaskItem::Input && (c == mask.blank || positions[size_t(i)].Accepts(c, mask.blank)))
            edit[i] = c;
    }
    setText(edit);
}

void TMaskEdit::Reset()
{
    if (!modified)
        return;
    setText(savedEdit);
    modified = false;
}

QString MaskEditInvalidValueText()
{
    return QStringLiteral("Invalid input value.  Use escape key to abandon changes");
}

// Blank positions that are not required, such as "9", pass. The caret is put on the first missing
// position before the exception leaves, so the user lands where input is needed.
void TMaskEdit::ValidateEdit()
{
    if (!IsMasked())
        return;
    const QString edit = Shown();
    for (size_t i = 0; i < positions.size(); ++i) {
        const TMaskItem &p = positions[i];
        if (p.kind == TMaskItem::Input && p.required
            && (qsizetype(i) >= edit.size() || edit[qsizetype(i)] == mask.blank)) {
            setCursorPosition(int(i));
            throw Exception(MaskEditInvalidValueText());
        }
    }
}

// A masked text the user has not modified is not checked, so an incomplete value set by code does
// not trap the focus. The exception from ValidateEdit keeps the focus here just as a false from
// OnExit does.
bool TMaskEdit::CanExit()
{
    if (IsMasked() && modified)
        ValidateEdit();
    return !OnExit || OnExit();
}

// The starting position itself counts, whereas PrevInput begins one before its argument: at caret
// 3 in "99:99" this gives 3 and PrevInput gives 1, past the separator.
int TMaskEdit::NextInput(int from) const
{
    for (int i = std::max(from, 0); i < int(positions.size()); ++i)
        if (positions[size_t(i)].kind == TMaskItem::Input)
            return i;
    return -1;
}

int TMaskEdit::PrevInput(int before) const
{
    for (int i = std::min(before, int(positions.size())) - 1; i >= 0; --i)
        if (positions[size_t(i)].kind == TMaskItem::Input)
            return i;
    return -1;
}

// The flag is set only when the text differs, so stepping over a literal does not mark the edit as
// modified. After the second digit of "99:99" the cursor 2 moves on to 3; with no input position
// left, the caret goes to the end.
void TMaskEdit::Store(const QString &edit, int cursor)
{
    if (edit != text()) {
        modified = true;
        setText(edit);
    }
    // The caret stands on the next position the user fills, past literals.
    const int next = NextInput(cursor);
    setCursorPosition(next < 0 ? int(edit.size()) : next);
}

// Blanks the input positions from "from" up to but not including "to". Nothing is removed, so the
// text keeps its length and later characters do not shift.
void TMaskEdit::ClearRange(int from, int to)
{
    QString edit = Shown();
    for (int i = from; i < to && i < int(edit.size()); ++i)
        if (positions[size_t(i)].kind == TMaskItem::Input)
            edit[i] = mask.blank;
    if (edit != text()) {
        modified = true;
        setText(edit);
    }
    setCursorPosition(from);
}

// Returns false when the character is refused, which is what stops a paste.
bool TMaskEdit::TypeChar(QChar c)
{
    // A refused character leaves the selection as it is; an accepted one replaces it.
    const bool selection = hasSelectedText();
    const int selFrom = selection ? selectionStart() : -1;
    const int selTo = selection ? selFrom + int(selectedText().size()) : -1;
    const int cursor = selection ? selFrom : cursorPosition();
    const int p = NextInput(cursor);
    if (p >= 0)
        c = positions[size_t(p)].Converted(c); // ">" and "<" convert what is typed
    // Typing a literal steps over it: the one under the caret, or the one the caret just went past.
    auto isLiteral = [&](int i) {
        return i >= 0 && i < int(positions.size()) && positions[size_t(i)].kind != TMaskItem::Input
            && positions[size_t(i)].literal == c;
    };
    if (isLiteral(cursor)) {
        Store(Shown(), cursor + 1);
        return true;
    }
    // After "12" the caret already stands past the separator, so a typed ":" is taken silently
    // here. A position that accepts the character, as "C" does, gets it instead.
    if (isLiteral(cursor - 1) && (p < 0 || !positions[size_t(p)].Accepts(c, mask.blank)))
        return true;
    if (p < 0 || !positions[size_t(p)].Accepts(c, mask.blank)) {
        MessageBeep();
        return false;
    }
    // The target p was found before clearing and remains right, since clearing keeps every
    // position in place; the text must be read again afterwards.
    if (selection)
        ClearRange(selFrom, selTo);
    QString edit = Shown();
    edit[p] = c;
    Store(edit, p + 1);
    return true;
}

// Each character goes through the same rules as typing, so "12:30" fills "99:99" with its
// separator. The first refused one ends the paste, and those before it stay.
void TMaskEdit::PasteText(const QString &s)
{
    for (const QChar c : s)
        if (!TypeChar(c))
            break;
}

// OnKeyDown comes first unless keyDownOffered is set, and a true from it ends the handling. With a
// writable mask, the keys that change text are handled here, because QLineEdit would insert and
// delete characters and break the one-per-position layout.
void TMaskEdit::keyPressEvent(QKeyEvent *event)
{
    if (!keyDownOffered && OnKeyDown && OnKeyDown(event))
        return;
    // A masked read-only edit swallows Escape; its other keys go to QLineEdit, which does not edit
    // read-only text.
    if (!IsMasked() || isReadOnly()) {
        if (IsMasked() && event->key() == Qt::Key_Escape) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    // Accepted in advance for all the returns below; keys passed on at the end are set back to
    // ignored first.
    event->accept();
    switch (event->key()) {
    case Qt::Key_Escape:
        Reset();
        return;
    case Qt::Key_Backspace:
        if (hasSelectedText()) {
            ClearRange(selectionStart(), selectionStart() + int(selectedText().size()));
        } else if (const int p = PrevInput(cursorPosition()); p >= 0) {
            // Backspace skips literals: at caret 3 in "99:99" it blanks position 1 and leaves the
            // caret there.
            ClearRange(p, p + 1);
        }
        return;
    case Qt::Key_Delete:
        if (shift) { // cut
            if (hasSelectedText()) {
                QApplication::clipboard()->setText(selectedText());
                ClearRange(selectionStart(), selectionStart() + int(selectedText().size()));
            }
            return;
        }
        if (hasSelectedText())
            ClearRange(selectionStart(), selectionStart() + int(selectedText().size()));
        else if (const int p = NextInput(cursorPosition()); p >= 0)
            ClearRange(p, p + 1);
        return;
    case Qt::Key_Insert:
        if (shift) {
            PasteText(QApplication::clipboard()->text());
            return;
        }
        break;
    case Qt::Key_V:
        if (ctrl) {
            PasteText(QApplication::clipboard()->text());
            return;
        }
        break;
    case Qt::Key_X:
        if (ctrl) {
            if (hasSelectedText()) {
                QApplication::clipboard()->setText(selectedText());
                ClearRange(selectionStart(), selectionStart() + int(selectedText().size()));
            }
            return;
        }
        break;
    case Qt::Key_Z: case Qt::Key_Y:
        if (ctrl)
            return; // the line edit's undo knows nothing of the positions
        break;
    default: break;
    }
    const QString t = event->text();
    // A single character from code 32 up, without Ctrl or Alt, counts as typing. Arrows, Home or
    // Ctrl+C fall through to QLineEdit.
    if (!ctrl && !(mods & Qt::AltModifier) && t.size() == 1 && t[0].unicode() >= 32) {
        TypeChar(t[0]);
        return;
    }
    event->ignore();
    QLineEdit::keyPressEvent(event);
}
