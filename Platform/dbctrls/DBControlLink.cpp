/*
 * Moves text between a line edit and a field, and tells the user's changes from the program's by
 * three flags. While showing is set, DataChanged is filling the control and TextChanged ignores
 * the signal; while entering is set, DataChanged leaves the typed text alone. The updated flag
 * means that the text still counts as the field's own, and it holds TextChanged back until editing
 * begins or Entered is called.
 */
#include "Platform/dbctrls/DBControlLink.h"

#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/Sound.h"

#include <QKeyEvent>
#include <QLineEdit>

TDBControlLink::TDBControlLink(QLineEdit *control)
    : control(control)
    , link(std::make_unique<TFieldDataLink>())
{
    link->OnDataChange = [this] { DataChanged(); };
    link->OnUpdateData = [this] {
        if (link->Field() && OnWriteField)
            OnWriteField(link->Field());
    };
}

TDBControlLink::~TDBControlLink()
{
    // Both handlers capture this object, so they go before the link is destroyed.
    link->OnDataChange = nullptr;
    link->OnUpdateData = nullptr;
}

TDataSource *TDBControlLink::DataSource() const { return link->DataSource(); }
void TDBControlLink::SetDataSource(TDataSource *source) { link->SetDataSource(source); }
QString TDBControlLink::DataField() const { return link->FieldName(); }
void TDBControlLink::SetDataField(const QString &name) { link->SetFieldName(name); }
TField *TDBControlLink::Field() const { return link->Field(); }
bool TDBControlLink::Editing() const { return link->Editing(); }

void TDBControlLink::EnterEdit()
{
    // The data set entering edit state announces the record again; the control keeps what the user has
    // typed rather than showing the unchanged field.
    entering = true;
    // Clears the flag even when Edit throws; left set, it would stop every later record from being
    // shown.
    struct Done { bool &flag; ~Done() { flag = false; } } done{entering};
    link->Edit();
}

void TDBControlLink::DataChanged()
{
    if (entering) {
        // KeyPress enters edit state before the control takes the key. Clearing updated here lets
        // the TextChanged that follows mark the field modified.
        updated = !link->Editing();
        return;
    }
    showing = true;
    struct Done { bool &flag; ~Done() { flag = false; } } done{showing};
    // Showing the same text again (the data set entering edit state as the user types) keeps the caret
    // and the selection where the user has them.
    const QString before = control->text();
    const int cursor = control->cursorPosition();
    const int selStart = control->selectionStart();
    const int selLength = int(control->selectedText().size());
    // Declared after done, so it is destroyed first and the caret is put back while showing is
    // still set.
    struct Keep
    {
        QLineEdit *c; const QString &before; int cursor, selStart, selLength;
        ~Keep()
        {
            // A different text keeps the caret where setting it left the caret, as the old
            // position belongs to the old text.
            if (c->text() != before)
                return;
            if (selStart >= 0 && selLength > 0)
                c->setSelection(selStart, selLength);
            else
                c->setCursorPosition(cursor);
        }
    } keep{control, before, cursor, selStart, selLength};
    if (TField *f = link->Field()) {
        updated = !link->Editing();
        if (OnShowField)
            OnShowField(f);
    } else if (OnClear) {
        OnClear();
    } else {
        control->clear();
    }
}

bool TDBControlLink::KeyPress(QKeyEvent *event)
{
    TField *f = link->Field();
    if (!f)
        return false;
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (key == Qt::Key_Escape) {
        link->Reset();
        control->selectAll();
        event->accept();
        return true;
    }
    const QString text = event->text();
    const bool ctrl = mods & Qt::ControlModifier;
    // Tab (9) and Enter (13) give a character below 32 and so do not count as typed; nor does a
    // key that gives more than one character.
    const bool typed = !ctrl && !(mods & Qt::AltModifier) && text.size() == 1 && text[0].unicode() >= 32;
    if (typed && !f->IsValidChar(text[0]) && !(OnAlwaysAllowed && OnAlwaysAllowed(text[0]))) {
        MessageBeep();
        event->accept();
        return true;
    }
    const bool changes = typed || key == Qt::Key_Backspace || key == Qt::Key_Delete
        || (key == Qt::Key_Insert && (mods & Qt::ShiftModifier)) || (ctrl && (key == Qt::Key_V || key == Qt::Key_X));
    if (changes && !control->isReadOnly())
        EnterEdit();
    // The control still has to handle the key itself, even when edit state was entered for it.
    return false;
}

void TDBControlLink::TextChanged()
{
    if (showing || !link->Field() || updated)
        return;
    EnterEdit();
    link->Modify();
}

void TDBControlLink::WriteOnExit()
{
    try {
        link->UpdateRecord();
    } catch (...) {
        control->selectAll();
        // The focus is taken back before the same exception goes on to the caller.
        SetFocusUnchecked(control);
        throw;
    }
}
