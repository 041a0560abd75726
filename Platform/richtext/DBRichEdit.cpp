/*
 * Ties a rich edit to a data set field by handing TRichFieldBinding callbacks that load, save and
 * convert the edit's content.
 */
#include "Platform/richtext/DBRichEdit.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/richtext/RichFieldBinding.h"
#include "Platform/rtl/AnsiText.h"

#include <QKeyEvent>
#include <QTextDocument>

bool DataSetBlocksEditing(const TDataSet *ds)
{
    if (!ds || !ds->Active())
        return true;
    // The cast gives null for other kinds of data set, which therefore count as editable once
    // open.
    const auto *table = dynamic_cast<const TClientDataSet *>(ds);
    return table && table->ReadOnly;
}

TDBRichEdit::TDBRichEdit(QWidget *parent) : TRichFieldEdit<TRichEdit>(parent)
{
    TRichFieldBinding::TEdit e;
    e.Widget = this;
    e.Load = [this](const QByteArray &bytes) { LoadFromBytes(bytes); };
    e.Save = [this] { return SaveToBytes(); };
    // Memo fields keep RTF as text in the stored code page; plain text as UTF-8.
    e.ReadMemo = [this](const QString &memo) { return PlainText ? memo.toUtf8() : ToAnsi(memo); };
    // Latin-1 turns each RTF byte into the character of the same value, so 0xE9 becomes U+00E9 and
    // no byte is rejected.
    e.WriteMemo = [this](const QByteArray &bytes) { return PlainText ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes); };
    e.Loading = [this] { return Loading(); };
    binding = std::make_unique<TRichFieldBinding>(std::move(e));
}

TDBRichEdit::~TDBRichEdit() = default;

void TDBRichEdit::LoadFromFile(const QString &fileName)
{
    // Edit state comes before the new text, and Changed after it; a load that throws never reaches
    // Changed.
    binding->EnterEdit();
    TRichEdit::LoadFromFile(fileName);
    binding->Changed();
}
