#pragma once

#include "Platform/richtext/RichEdit.h"
#include "Platform/richtext/RichFieldBinding.h"

class TDataSet;

// Whether a data set lets no control change it: not open, or a table marked read-only.
bool DataSetBlocksEditing(const TDataSet *ds);

// A rich edit bound to a memo or blob field: it shows the field's RTF (or plain text) and writes its
// text back as RTF (plain text with PlainText) when the record is written. The user's first change puts
// the data set into edit state and marks the field modified; a field that cannot be changed makes the
// edit read-only. Leaving the edit writes the record; an error there keeps the focus in it.
class TDBRichEdit : public TRichFieldEdit<TRichEdit>
{
public:
    explicit TDBRichEdit(QWidget *parent = nullptr);
    ~TDBRichEdit() override;

    // A file the user loads is a change of the field.
    void LoadFromFile(const QString &fileName) override;
};
