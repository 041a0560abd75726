#pragma once

#include "Platform/richtext/DBRichEdit.h"

#include <functional>

// The document field's view: a memo or blob field holding a document, shown read-only. RTF shows as
// rich text; a document stored as XML and any other content show as their text. Nothing is written
// back into the field, so a document the view cannot show whole is never overwritten by what it shows.
class TDBRichViewEdit : public TDBRichEdit
{
public:
    explicit TDBRichViewEdit(QWidget *parent = nullptr);

    // The view stays read-only whatever is asked.
    void SetReadOnly(bool) { TDBRichEdit::SetReadOnly(true); }
    // Whether documents can be changed here at all.
    static constexpr bool EditsDocuments = false;
    // Raised after the field's document was shown.
    std::function<void(QObject *Sender)> OnLoadDocument;
};
