/*
 * Binds a plain text editor to a field in both directions. Show copies the field's text into the
 * editor, and the showing flag keeps that copy from being taken for typing. A change by the user
 * passes through Changed, which needs edit state before it marks the link modified; OnUpdateData
 * later stores the text.
 */
#include "Platform/dbctrls/DBMemo.h"

#include "Platform/data/DataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"

#include <QKeyEvent>

TDBMemo::TDBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , link(std::make_unique<TFieldDataLink>())
{
    setTabChangesFocus(true);
    link->OnDataChange = [this] { Show(); };
    link->OnUpdateData = [this] {
        if (TField *f = link->Field())
            f->SetAsString(toPlainText());
    };
    connect(this, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
}

TDBMemo::~TDBMemo()
{
    link->OnDataChange = nullptr;
    link->OnUpdateData = nullptr;
}

TDataSource *TDBMemo::DataSource() const { return link->DataSource(); }
void TDBMemo::SetDataSource(TDataSource *source)
{
    link->SetDataSource(source);
    Show();
}
QString TDBMemo::DataField() const { return link->FieldName(); }
void TDBMemo::SetDataField(const QString &name)
{
    link->SetFieldName(name);
    Show();
}
TField *TDBMemo::Field() const { return link->Field(); }

void TDBMemo::Show()
{
    showing = true;
    // Lowers the flag on every way out, an exception included.
    struct Done { bool &flag; ~Done() { flag = false; } } done{showing};
    const TField *f = link->Field();
    const QString text = f ? f->AsString() : QString();
    // Setting equal text again would still reset the cursor and the undo history.
    if (toPlainText() != text)
        setPlainText(text);
}

void TDBMemo::Changed()
{
    if (showing)
        return;
    // When edit state is refused, the field's text replaces what was typed.
    if (!link->Editing() && !link->Edit()) {
        Show();
        return;
    }
    link->Modify();
}

void TDBMemo::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !WantReturns) {
        event->ignore();
        return;
    }
    const bool typing = !event->text().isEmpty() && event->text().at(0).isPrint();
    if ((typing || enter) && !isReadOnly()) {
        if (!link->CanModify() && link->Field()) {
            event->accept();
            return;
        }
        // Selected text is about to be replaced, so it does not count: with MaxLength 10, ten
        // characters of which three are selected give 7, and the key passes.
        if (MaxLength > 0 && toPlainText().size() - textCursor().selectedText().size() >= MaxLength) {
            event->accept();
            return;
        }
    }
    // Escape drops a pending change; without one the key goes to the base editor.
    if (event->key() == Qt::Key_Escape && link->Modified()) {
        link->Reset();
        Show();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TDBMemo::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (link->Modified())
        link->UpdateRecord();
}
