/*
 * Shows a field's bytes as a document and turns the document back into bytes for the field. Show
 * detects the stored form and records it in form, which Content later reads to choose between
 * native bytes and rvxml, so each path through Show has to set it.
 */
#include "Platform/richtext/DBRichViewEdit.h"

#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/richtext/RichFieldBinding.h"
#include "Platform/richtext/Rtf.h"
#include "Platform/richtext/RvNative.h"

#include <QKeyEvent>
#include <QTextDocument>

#include <exception>

TDBRichViewEdit::TDBRichViewEdit(QWidget *parent) : TRichFieldEdit<TRichViewEdit>(parent)
{
    TRichFieldBinding::TEdit e;
    e.Widget = this;
    e.Load = [this](const QByteArray &bytes) { Show(bytes); };
    e.Save = [this] { return Content(); };
    // A memo holds its document as rvxml text.
    e.ReadMemo = [](const QString &memo) { return memo.toUtf8(); };
    e.WriteMemo = [](const QByteArray &bytes) { return QString::fromUtf8(bytes); };
    binding = std::make_unique<TRichFieldBinding>(std::move(e));
}

TDBRichViewEdit::~TDBRichViewEdit() = default;

void TDBRichViewEdit::Show(const QByteArray &bytes)
{
    bool noDocument = false;
    if (bytes.trimmed().isEmpty()) {
        Clear();
        form = TStoredForm::Empty;
    } else {
        // Whatever is neither native nor RTF is tried as rvxml, so unknown content is recognised
        // only by the load throwing.
        const TStoredForm read = IsRvNative(bytes) ? TStoredForm::Native : IsRtf(bytes) ? TStoredForm::Rtf : TStoredForm::Rvxml;
        try {
            LoadFromBytes(bytes); // raises OnLoadDocument
            form = read;
            binding->SetLocked(false);
            // Returning here keeps OnLoadDocument from being raised a second time below.
            return;
        } catch (const std::exception &) {
            // Shown as it stands, never written back.
            setPlainText(QString::fromUtf8(bytes));
            document()->setModified(false);
            form = TStoredForm::NoDocument;
            noDocument = true;
        }
    }
    // Empty content also unlocks, so an empty field can be filled after a locked one was shown.
    binding->SetLocked(noDocument);
    if (OnLoadDocument)
        OnLoadDocument(this);
}

QByteArray TDBRichViewEdit::Content()
{
    const TField *f = Field();
    // Without a field this is false, and Content gives rvxml.
    const bool blob = f && (f->DataType() == ftBlob || f->DataType() == ftGraphic);
    return blob && form != TStoredForm::Rvxml ? SaveNative() : SaveRvxmlBytes();
}
