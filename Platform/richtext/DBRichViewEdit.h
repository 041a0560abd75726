#pragma once

#include "Platform/richtext/RichFieldBinding.h"
#include "Platform/richtext/RichViewEdit.h"

// The document field's editor: the rich-text editor bound to a memo or blob field holding a document. A
// blob holds it in the native form or as rvxml, a memo as rvxml; RTF is read too. A change is written
// back in the form the field held (native for an empty blob or RTF, rvxml for every memo). Content that
// is no document this editor reads shows as its text and stays read-only, so that it is never
// overwritten by what the editor shows of it. OnLoadDocument is raised after each document shown.
class TDBRichViewEdit : public TRichFieldEdit<TRichViewEdit>
{
public:
    explicit TDBRichViewEdit(QWidget *parent = nullptr);
    ~TDBRichViewEdit() override;

    // Whether documents can be changed here at all.
    static constexpr bool EditsDocuments = true;

    // The form the field's content was read in.
    enum class TStoredForm { Empty, Native, Rvxml, Rtf, NoDocument };
    TStoredForm StoredForm() const { return form; }

private:
    void Show(const QByteArray &bytes);
    QByteArray Content();
    TStoredForm form = TStoredForm::Empty;
};
