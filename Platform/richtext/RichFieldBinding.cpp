#include "Platform/richtext/RichFieldBinding.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/richtext/DBRichEdit.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QKeyEvent>
#include <QTextDocument>
#include <QTextEdit>

namespace {

bool IsBlob(const TField *f) { return f->DataType() == ftBlob || f->DataType() == ftGraphic; }

} // namespace

TRichFieldBinding::TRichFieldBinding(TEdit e) : edit(std::move(e)), link(std::make_unique<TFieldDataLink>())
{
    link->OnDataChange = [this] { DataChanged(); };
    link->OnEditingChange = [this] { ApplyReadOnly(); };
    link->OnUpdateData = [this] {
        TField *f = link->Field();
        const QByteArray bytes = edit.Save();
        if (IsBlob(f))
            f->SetAsBytes(bytes);
        else
            f->SetAsString(edit.WriteMemo(bytes));
    };
    QObject::connect(edit.Widget->document(), &QTextDocument::contentsChanged, edit.Widget, [this] { ContentsChanged(); });
    edit.Widget->setReadOnly(true);
}

TRichFieldBinding::~TRichFieldBinding()
{
    link->OnDataChange = nullptr;
    link->OnEditingChange = nullptr;
    link->OnUpdateData = nullptr;
}

bool TRichFieldBinding::CanModify() const { return link->CanModify() && !DataSetBlocksEditing(link->DataSet()); }

void TRichFieldBinding::SetReadOnly(bool value)
{
    readOnlyWanted = value;
    ApplyReadOnly();
}

void TRichFieldBinding::SetLocked(bool value)
{
    locked = value;
    ApplyReadOnly();
}

void TRichFieldBinding::ApplyReadOnly() { edit.Widget->setReadOnly(readOnlyWanted || locked || !CanModify()); }

void TRichFieldBinding::DataChanged()
{
    // The data set entering edit state for the user's change announces the record again: the edit
    // keeps its text, caret and undo steps.
    if (entering)
        return;
    showing = true;
    const auto done = ScopeGuard([this] { showing = false; });
    TField *f = link->Field();
    ApplyReadOnly();
    const QByteArray bytes = !f ? QByteArray() : IsBlob(f) ? f->AsBytes() : edit.ReadMemo(f->AsString());
    // The record announced again unchanged (its data set entering edit state for a toolbar's change):
    // the caret and the selection stay where the user has them.
    if (f && link->Editing() && !link->Modified() && bytes == shown)
        return;
    shown = bytes;
    edit.Load(bytes);
    ApplyReadOnly();
    if (edit.Shown)
        edit.Shown();
}

void TRichFieldBinding::EnterEdit()
{
    if (!link->Field() || link->Editing())
        return;
    entering = true;
    const auto done = ScopeGuard([this] { entering = false; });
    link->Edit();
}

void TRichFieldBinding::ContentsChanged()
{
    if (showing || (edit.Loading && edit.Loading()) || !link->Field())
        return;
    EnterEdit();
    link->Modify();
}

void TRichFieldBinding::Changed()
{
    EnterEdit();
    if (link->Field() && link->Editing())
        link->Modify();
}

bool TRichFieldBinding::KeyPress(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && link->Field()) {
        // The field's content comes back, whatever the edit shows.
        shown.clear();
        link->Reset();
        event->accept();
        return true;
    }
    // The data set goes into edit state before the change, so that a refusal leaves the text alone.
    const int key = event->key();
    const QString text = event->text();
    const bool plainKey = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool changes = (plainKey && !text.isEmpty() &&
                          (text[0].unicode() >= 32 || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab)) ||
                         key == Qt::Key_Backspace || key == Qt::Key_Delete || event->matches(QKeySequence::Paste) ||
                         event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo);
    if (changes && link->Field() && !edit.Widget->isReadOnly())
        EnterEdit();
    return false;
}

bool TRichFieldBinding::CanExit()
{
    link->UpdateRecord();
    return true;
}
