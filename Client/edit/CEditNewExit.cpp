// The newer server's field exit: every accepted change of a field goes to the edit container as one
// "updateEdit" with the change packet; the answer brings data and schema, and the form is arranged again.
#include "Client/edit/CEditNew.h"

#include "Client/controls/kDBComboBox.h"
#include "Client/edit/TEditRecord.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kNewServerDocuments.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/session/TksDM.h"
#include "Client/transport/kNetFieldSerialisation.h"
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

bool EditNewOwnText(const QWidget *control)
{
    if (qobject_cast<const QLineEdit *>(control))
        return !dynamic_cast<const TMaskEdit *>(control);
    if (qobject_cast<const QPlainTextEdit *>(control))
        return !dynamic_cast<const TDBMemo *>(control);
    return false;
}

QString EditNewControlText(const QWidget *control)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(control))
        return edit->text();
    if (auto *memo = qobject_cast<const QPlainTextEdit *>(control))
        return memo->toPlainText();
    return QString();
}

QString EditNewRow(const TClientDataSet *table, const char *column)
{
    const TField *f = table && table->Active() ? table->FindField(QString::fromLatin1(column)) : nullptr;
    return f ? f->AsString() : QString();
}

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
                const QTextTableCell cell = table->cellAt(r, c);
                // A merged cell is visited once, at its first row and column.
                if (cell.row() == r && cell.column() == c)
                    PlaceholderTagsOfCell(cell, tags);
            }
        return;
    }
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

QString FieldChangeXml(const TField *Field)
{
    if (!Field)
        return QStringLiteral("<Schema></Schema><Data></Data>");
    const QString name = Field->FieldName();
    // Numbers, dates and blobs come in their invariant text; any other value is the field's own text.
    const QString invariant = FieldValueToXmlText(Field, true);
    const QString value = !Field->IsNull() && Field->DataType() != ftBlob && XmlEscape(Field->AsString()) == invariant
                                  ? Field->AsString()
                                  : invariant;
    return QStringLiteral("<Schema><Field FieldName=\"") + XmlEscape(name) + QStringLiteral("\"/></Schema><Data><Row ") +
           XmlAttributeName(name) + QStringLiteral("=\"") + XmlEscape(value) + QStringLiteral("\" /></Data>");
}

void TClientEditNew::CompExit(QWidget *Control, bool DoCheck)
{
    if (!XMLBasedEdit) {
        TClientEdit::CompExit(Control, DoCheck);
        return;
    }
    if (Destroying)
        return;
    DoNotSet_OldCompValue = false;
    const QString fieldName = Control ? CompFieldName(Control) : QString();
    if (fieldName.isEmpty())
        return;
    TksDM &dm = *ksDM;
    TClientDataSet *record = ClientDataSet.get();
    TField *field = CompField(Control);
    if (auto *check = dynamic_cast<TExitCheck *>(Control); check && !EditNewOwnText(Control) &&
                                                          (qobject_cast<QLineEdit *>(Control) ||
                                                           qobject_cast<QPlainTextEdit *>(Control))) {
        try {
            if (!check->CanExit())
                return;
        } catch (const std::exception &) {
            return; // the edit's own exit check shows why when the focus change ends
        }
    }
    // 1.
    QString value = CompValue(Control);
    if (!Control->hasFocus())
        HighlightComp(Control, false);
    if (auto *list = dynamic_cast<TkCheckListBox *>(Control); list && field) {
        value = list->GetCheckedValues(QStringLiteral("\r\n"));
        if (value != OldCompValue) {
            EnsureRecordEditing(record);
            field->SetAsString(value);
            if (field->AsString().isEmpty())
                field->Clear();
        }
    }
    if (field && field->DataType() == ftWideString && field->EditMask.contains(QLatin1String(";1")) &&
        IsRecordEditing(record)) {
        value = field->AsString().trimmed();
        field->SetAsString(value);
    }
    if (value == OldCompValue)
        return;
    // A rich edit or a document editor: its text goes into the plain companion.
    QTextEdit *rich = dynamic_cast<TDBRichEdit *>(Control);
    if (!rich)
        rich = dynamic_cast<TDBRichViewEdit *>(Control);
    if (rich && field && record) {
        const QString plain = PlainVariantFileName(fieldName, dm.Language);
        TField *companion = record->FindField(plain);
        if (companion && plain != QLatin1String("RT_LayerHeader_Plain") && plain != QLatin1String("RT_LayerFooter_Plain")) {
            EnsureRecordEditing(record);
            companion->SetAsString(rich->toPlainText() + CollectPlaceholderTags(*rich->document()));
        }
    }
    // 2.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto done = ScopeGuard([this] {
        // 6.
        QApplication::restoreOverrideCursor();
        CurrentCompExitViewSpecId.clear();
    });
    const IXMLBody body = Request.Body();
    const int viewId = body.Master_ksViewId();
    dm.LocateView(viewId, true);
    int overrides = dm.ApplyViewSpecOverrides(Request);
    const auto cancelOverrides = ScopeGuard([&] {
        if (overrides != -1)
            dm.CancelViewSpecOverrides(overrides);
    });
    TClientDataSet *schema = DSchemaCDS.get();
    if (!schema->Active() || !kLocate(schema, QStringLiteral("ksViewId;FieldName"),
                                      std::vector<Variant>{Variant(viewId), Variant(fieldName)})) {
        ShowErrorBox(dm.DoLocalize(740, QStringLiteral("Polje \"%s1%\" ne obstaja v ViewDefs."), {fieldName}));
        return;
    }
    CurrentCompExitViewSpecId = EditNewRow(schema, "ksViewSpecId");
    // 3.
    const int kind = StrToIntDef(EditNewRow(schema, "ksSfkId").trimmed(), -1);
    if (field) {
        if (kind == 71 || kind == 2006 || kind == 90002) {
            if (!CipherExitValue(Control, field, kind, value))
                return;
        } else if ((kind == 90003 && value.size() > 10) || (kind == 90004 && value.size() > 12)) {
            value = value.right(kind == 90003 ? 10 : 12);
            EnsureRecordEditing(record);
            field->SetAsString(value);
        }
    }
    // 4.
    if (DoCheck) {
        QString message;
        const int index = CompListIndex(fieldName);
        if (dm.ksViewSpecCDS && dm.ksViewSpecCDS->Active())
            kLocate(dm.ksViewSpecCDS.get(), QStringLiteral("ksViewId;FieldName"),
                    std::vector<Variant>{Variant(viewId), Variant(fieldName)});
        if (index >= 0 && !CheckCompValue(Control, index, message)) {
            const QString shownText = EditNewControlText(Control);
            if (!(message == OldEM && shownText == OldEMValue)) {
                OldEM = message;
                OldEMValue = shownText;
                DoNotSet_OldCompValue = true;
                ShowInfoBox(message);
                if (auto *edit = qobject_cast<QLineEdit *>(Control))
                    edit->setModified(false);
                SendFocusBack(Control);
                return;
            }
        }
    }
    if (overrides != -1)
        dm.CancelViewSpecOverrides(overrides);
    overrides = -1;
    // 5: the one change to the container; its answer carries the rules' effects.
    if (value != OldCompValue) {
        body.SenderField().Clear();
        TXMLSenderField sent = body.SenderField().Add();
        sent.Set_FieldName(fieldName);
        sent.Set_OldValue(OldCompValue);
        sent.Set_NewValue(value);
        body.Lookup().Clear();
        if (IsRecordEditing(record))
            record->Post();
        bool newData = false;
        bool accepted = false;
        try {
            accepted = DoDataRequest(IsFromEdit ? 10 : 9, false, QString(), false, false, newData, -1, field);
        } catch (const std::exception &e) {
            const auto *own = dynamic_cast<const Exception *>(&e);
            ShowErrorBox(own ? own->Message() : QString::fromUtf8(e.what()));
        }
        if (!accepted) {
            DoNotSet_OldCompValue = true;
            SendFocusBack(Control);
            return;
        }
        OldCompValue = value;
        OldEM.clear();
        praviFormShow(nullptr, false, true, true, true, -1, false);
    }
    UpdateChanged();
}
