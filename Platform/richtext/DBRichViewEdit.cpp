#include "Platform/richtext/DBRichViewEdit.h"

#include "Platform/data/DataSource.h"

TDBRichViewEdit::TDBRichViewEdit(QWidget *parent) : TDBRichEdit(parent)
{
    TDBRichEdit::SetReadOnly(true);
    TFieldDataLink &link = DataLink();
    link.OnDataChange = [this, shown = link.OnDataChange] {
        if (shown)
            shown();
        if (OnLoadDocument)
            OnLoadDocument(this);
    };
}
