// The newer server's field exit: every accepted change of a field goes to the edit container as one
// "updateEdit" with the change packet; the answer brings data and schema, and the form is arranged again.
#include "Client/edit/CEditNew.h"

#include "Client/controls/kDBComboBox.h"
#include "Client/edit/TEditRecord.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/session/TksDM.h"
#include "Client/session/kViewSpecOverrides.h"
#include "Client/transport/kNetFieldSerialisation.h"
#include "Client/transport/kNewServerDocuments.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBMemo.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/richtext/DBRichEdit.h"
#include "Platform/richtext/DBRichViewEdit.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/ExitVeto.h"
#include "Platform/ui/MaskEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace {

// Empty text covers a missing table, a closed one and an unknown column. For "ksSfkId" it becomes
// kind -1 in CompExitChanged, which matches none of the special kinds.
QString EditNewRow(const TClientDataSet *table, const char *column)
{
    const TField *f = table && table->Active() ? table->FindField(QString::fromLatin1(column)) : nullptr;
    return f ? f->AsString() : QString();
}

// Objects are found as image fragments and give their name, links give their target. The image
// test comes first, so an image inside a link counts by its name. Tags are joined without a
// separator, and names or targets without "§" are left out.
void PlaceholderTagsOfBlock(const QTextBlock &block, QString &tags)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            const QString tag = format.toImageFormat().name();
            if (tag.contains(QStringLiteral("§")))
                tags += tag;
        } else if (format.isAnchor() && !fragment.text().isEmpty()) {
            const QString tag = format.anchorHref();
            if (tag.contains(QStringLiteral("§")))
                tags += tag;
        }
    }
}

// Declared ahead because frames and cells call each other: a cell can hold a table, whose cells
// can hold frames again.
void PlaceholderTagsOfFrame(const QTextFrame *frame, QString &tags);

void PlaceholderTagsOfCell(const QTextTableCell &cell, QString &tags)
{
    for (auto it = cell.begin(); !it.atEnd(); ++it) {
        if (const QTextFrame *child = it.currentFrame())
            PlaceholderTagsOfFrame(child, tags);
        else
            PlaceholderTagsOfBlock(it.currentBlock(), tags);
    }
}

void PlaceholderTagsOfFrame(const QTextFrame *frame, QString &tags)
{
    if (const auto *table = qobject_cast<const QTextTable *>(frame)) {
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                // For a cell merged over columns 0 and 1 of row 0, cellAt returns the same cell
                // for both, with column() 0. Only c = 0 passes the test, so its tags are collected
                // once.
                const QTextTableCell cell = table->cellAt(r, c);
                // A merged cell is visited once, at its first row and column.
                if (cell.row() == r && cell.column() == c)
                    PlaceholderTagsOfCell(cell, tags);
            }
        return;
    }
    // The iterator stands either on a child frame or on a block, and currentFrame() is null for a
    // block. Descending at that very place keeps the tags in document order.
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame *child = it.currentFrame())
            PlaceholderTagsOfFrame(child, tags);
        else
            PlaceholderTagsOfBlock(it.currentBlock(), tags);
    }
}

} // namespace

QString CollectPlaceholderTags(const QTextDocument &Document)
{
    QString tags;
    PlaceholderTagsOfFrame(Document.rootFrame(), tags);
    return tags;
}

// Reads the value from the field itself, so whatever is to be sent must already be written there.
QString FieldChangeXml(const TField *Field)
{
    if (!Field)
        return QStringLiteral("<Schema></Schema><Data></Data>");
    const QString name = Field->FieldName();
    // Numbers, dates and blobs come in their invariant text; any other value is the field's own text.
    const QString invariant = FieldValueToXmlText(Field, true);
    // The invariant text may already be escaped, and the value is escaped once more when the
    // packet is built. For the text "A&B" the escaped own text equals the invariant one, so the
    // raw "A&B" is taken and escaped just once. A number shown as 1,5 differs from its invariant
    // 1.5, so the invariant form goes out.
    const QString value = !Field->IsNull() && Field->DataType() != ftBlob && XmlEscape(Field->AsString()) == invariant
                                  ? Field->AsString()
                                  : invariant;
    // The name appears twice: as an attribute value it only needs escaping, but as the Row's
    // attribute name it must be a valid XML name.
    return QStringLiteral("<Schema><Field FieldName=\"") + XmlEscape(name) + QStringLiteral("\"/></Schema><Data><Row ") +
           XmlAttributeName(name) + QStringLiteral("=\"") + XmlEscape(value) + QStringLiteral("\" /></Data>");
}

void TClientEditNew::ExitCompanions(QWidget *Control, const QString &fieldName)
{
    if (!XMLBasedEdit) {
        TClientEdit::ExitCompanions(Control, fieldName);
        return;
    }
    // A rich edit or a document editor: its text and placeholders go into the plain companion; the layers'
    // header and footer keep their plain texts.
    QTextEdit *rich = dynamic_cast<TDBRichEdit *>(Control);
    if (!rich)
        rich = dynamic_cast<TDBRichViewEdit *>(Control);
    TClientDataSet *record = ClientDataSet.get();
    if (!rich || !record)
        return;
    // The companion's name depends on the session's language. A record without such a field is
    // left alone and isn't put into edit state.
    const QString plain = PlainVariantFileName(fieldName, ksDM->Language);
    TField *companion = record->FindField(plain);
    if (companion && plain != QLatin1String("RT_LayerHeader_Plain") && plain != QLatin1String("RT_LayerFooter_Plain")) {
        EnsureRecordEditing(record);
        // toPlainText() gives a link's visible words but not its target, so the tags are added
        // behind the text. "Dear name" with the link target "§Name" is stored as "Dear name§Name".
        companion->SetAsString(rich->toPlainText() + CollectPlaceholderTags(*rich->document()));
    }
}

// 1 is the base's BeginCompExit.
void TClientEditNew::CompExitChanged(QWidget *Control, bool DoCheck, const QString &fieldName, TField *field,
                                     QString &value)
{
    if (!XMLBasedEdit) {
        TClientEdit::CompExitChanged(Control, DoCheck, fieldName, field, value);
        return;
    }
    TksDM &dm = *ksDM;
    TClientDataSet *record = ClientDataSet.get();
    // 2.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor is on a stack, so each set needs its restore; the guard gives it on all the
    // early returns below as well.
    const auto done = ScopeGuard([this] {
        // 6.
        QApplication::restoreOverrideCursor();
        CurrentCompExitViewSpecId.clear();
    });
    const IXMLBody body = Request.Body();
    const int viewId = body.Master_ksViewId();
    dm.LocateView(viewId, true);
    TViewSpecOverridesScope overrides(dm, Request);
    TClientDataSet *schema = DSchemaCDS.get();
    // Besides testing that the field exists, this places the schema on its row, and the reads of
    // "ksViewSpecId" and "ksSfkId" below depend on that position.
    if (!schema->Active() || !kLocate(schema, QStringLiteral("ksViewId;FieldName"),
                                      std::vector<Variant>{Variant(viewId), Variant(fieldName)})) {
        ShowErrorBox(dm.DoLocalize(740, QStringLiteral("Polje \"%s1%\" ne obstaja v ViewDefs."), {fieldName}));
        return;
    }
    CurrentCompExitViewSpecId = EditNewRow(schema, "ksViewSpecId");
    // 3.
    const int kind = StrToIntDef(EditNewRow(schema, "ksSfkId").trimmed(), -1);
    // Without a field there is nothing to write back, so the conversions by kind are skipped and
    // the value goes on as it came.
    if (field) {
        if (kind == 71 || kind == 2006 || kind == 90002) {
            if (!CipherExitValue(Control, field, kind, value))
                return;
        } else if ((kind == 90003 && value.size() > 10) || (kind == 90004 && value.size() > 12)) {
            // Keeps the end of the text: for kind 90003 "001234567890" becomes "1234567890". The
            // field is written too, because FieldChangeXml sends the field's content and not this
            // variable.
            value = value.right(kind == 90003 ? 10 : 12);
            EnsureRecordEditing(record);
            field->SetAsString(value);
        }
    }
    // 4.
    if (DoCheck) {
        if (dm.ksViewSpecCDS && dm.ksViewSpecCDS->Active())
            kLocate(dm.ksViewSpecCDS.get(), QStringLiteral("ksViewId;FieldName"),
                    std::vector<Variant>{Variant(viewId), Variant(fieldName)});
        // A failed check ends the exit here: nothing is sent and OldCompValue stays.
        if (!CheckExitValue(Control, fieldName))
            return;
    }
    overrides.Cancel();
    // 5: the one change to the container; its answer carries the rules' effects.
    if (value != OldCompValue) {
        // Emptied first, so the request names this one change and none left from an earlier exit.
        body.SenderField().Clear();
        TXMLSenderField sent = body.SenderField().Add();
        sent.Set_FieldName(fieldName);
        sent.Set_OldValue(OldCompValue);
        sent.Set_NewValue(value);
        body.Lookup().Clear();
        // Posted before the request, so that no edit is open on the record while an answer is
        // loaded.
        if (IsRecordEditing(record))
            record->Post();
        bool newData = false;
        bool accepted = false;
        try {
            accepted = DoDataRequest(IsFromEdit ? 10 : 9, false, QString(), false, false, newData, -1, field);
        } catch (const std::exception &e) {
            // An exception counts as a refusal: it is shown, accepted stays false and the focus
            // goes back as after a plain refusal. Only the own Exception type has Message();
            // others give their what() text.
            const auto *own = dynamic_cast<const Exception *>(&e);
            ShowErrorBox(own ? own->Message() : QString::fromUtf8(e.what()));
        }
        if (!accepted) {
            // OldCompValue keeps the last accepted value, so leaving the control again with the
            // refused one still counts as a change and is sent again. The flag is set before the
            // focus moves, as moving it can run the control's enter handling.
            DoNotSet_OldCompValue = true;
            SendFocusBack(Control);
            return;
        }
        // Moves on only after acceptance. When 5 is changed to 7 and accepted, leaving the control
        // again with 7 sends nothing.
        OldCompValue = value;
        OldEM.clear();
        praviFormShow(nullptr, false, true, true, true, -1, false);
    }
    // Also reached when the value is unchanged and no request was made.
    UpdateChanged();
}
