#include "Platform/richtext/DBRichEdit.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/AnsiText.h"

#include <QKeyEvent>
#include <QTextDocument>

namespace {

bool IsBlob(const TField *f) { return f->DataType() == ftBlob || f->DataType() == ftGraphic; }

} // namespace

bool DataSetBlocksEditing(const TDataSet *ds)
{
    if (!ds || !ds->Active())
        return true;
    const auto *table = dynamic_cast<const TClientDataSet *>(ds);
    return table && table->ReadOnly;
}

bool TDBRichEdit::CanModify() const { return link->CanModify() && !DataSetBlocksEditing(link->DataSet()); }

TDBRichEdit::TDBRichEdit(QWidget *parent)
    : TRichEdit(parent)
    , link(std::make_unique<TFieldDataLink>())
{
    link->OnDataChange = [this] { DataChanged(); };
    link->OnEditingChange = [this] { ApplyReadOnly(); };
    link->OnUpdateData = [this] {
        TField *f = link->Field();
        const QByteArray bytes = SaveToBytes();
        if (IsBlob(f))
            f->SetAsBytes(bytes);
        else
            f->SetAsString(PlainText ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes));
    };
    connect(document(), &QTextDocument::contentsChanged, this, [this] { ContentsChanged(); });
    setReadOnly(true);
}

void TDBRichEdit::SetReadOnly(bool value)
{
    readOnlyWanted = value;
    ApplyReadOnly();
}

void TDBRichEdit::ApplyReadOnly() { setReadOnly(readOnlyWanted || !CanModify()); }

TDBRichEdit::~TDBRichEdit()
{
    link->OnDataChange = nullptr;
    link->OnEditingChange = nullptr;
    link->OnUpdateData = nullptr;
}

TDataSource *TDBRichEdit::DataSource() const { return link->DataSource(); }
void TDBRichEdit::SetDataSource(TDataSource *source) { link->SetDataSource(source); }
QString TDBRichEdit::DataField() const { return link->FieldName(); }
void TDBRichEdit::SetDataField(const QString &name) { link->SetFieldName(name); }
TField *TDBRichEdit::Field() const { return link->Field(); }

void TDBRichEdit::DataChanged()
{
    // The data set entering edit state for the user's change announces the record again: the edit
    // keeps its text, caret and undo steps.
    if (entering)
        return;
    showing = true;
    struct Done { bool &flag; ~Done() { flag = false; } } done{showing};
    TField *f = link->Field();
    ApplyReadOnly();
    // Memo fields keep RTF as text in the stored code page; blob fields as bytes.
    const QByteArray bytes =
        !f ? QByteArray() : IsBlob(f) ? f->AsBytes() : (PlainText ? f->AsString().toUtf8() : ToAnsi(f->AsString()));
    // The record announced again unchanged (its data set entering edit state for a toolbar's change):
    // the caret and the selection stay where the user has them.
    if (f && link->Editing() && !link->Modified() && bytes == shown)
        return;
    shown = bytes;
    LoadFromBytes(bytes);
}

void TDBRichEdit::EnterEdit()
{
    if (!link->Field() || link->Editing())
        return;
    entering = true;
    struct Done { bool &flag; ~Done() { flag = false; } } done{entering};
    link->Edit();
}

void TDBRichEdit::ContentsChanged()
{
    if (showing || Loading() || !link->Field())
        return;
    EnterEdit();
    link->Modify();
}

void TDBRichEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && link->Field()) {
        // The field's text comes back, whatever the edit shows.
        shown.clear();
        link->Reset();
        event->accept();
        return;
    }
    // The data set goes into edit state before the change, so that a refusal leaves the text alone.
    const int key = event->key();
    const QString text = event->text();
    const bool plainKey = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool changes = (plainKey && !text.isEmpty() && (text[0].unicode() >= 32 || key == Qt::Key_Return
                                                           || key == Qt::Key_Enter || key == Qt::Key_Tab))
        || key == Qt::Key_Backspace || key == Qt::Key_Delete || event->matches(QKeySequence::Paste)
        || event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo);
    if (changes && link->Field() && !isReadOnly())
        EnterEdit();
    TRichEdit::keyPressEvent(event);
}

void TDBRichEdit::insertFromMimeData(const QMimeData *source)
{
    EnterEdit();
    TRichEdit::insertFromMimeData(source);
}

bool TDBRichEdit::CanExit()
{
    link->UpdateRecord();
    return true;
}

void TDBRichEdit::LoadFromFile(const QString &fileName)
{
    EnterEdit();
    TRichEdit::LoadFromFile(fileName);
    if (link->Field() && link->Editing())
        link->Modify();
}
