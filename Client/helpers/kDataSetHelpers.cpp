/*
 * Helpers around data sets that keep no state of their own. The index functions look for a fitting
 * index, add one when none fits and, if asked, switch to it through SelectIndex, which can return
 * to the current record. The FieldCurrent functions read a field's value in an ordinary table or
 * in a delta, where a change may leave the new value unassigned. The rest copies fields by name,
 * moves bytes to and from the clipboard, interprets edit masks and handles nested tables.
 */
#include "Client/helpers/kDataSetHelpers.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/rtl/Variant.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Blank parts are dropped and names trimmed: "A; ;B;" gives A and B.
QStringList SplitFieldNames(const QString &fields)
{
    QStringList out;
    for (const QString &part : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

// An empty list of names gives true, which lets EnsureDataSetIndexEx accept a call without
// descending fields.
bool AllFieldsPresent(const TDataSet *dataSet, const QString &fields)
{
    for (const QString &name : SplitFieldNames(fields))
        if (!dataSet->FindField(name))
            return false;
    return true;
}

// Field lists are compared as whole texts, so case is ignored but order counts: "A;B" and "B;A"
// are different indexes.
bool SameText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A definition added by these helpers marks its direction through its descending fields only, so
// either mark counts as descending.
bool IsDescendingDef(const TIndexDef *def)
{
    return (def->Options & ixDescending) || !def->DescFields.isEmpty();
}

// The key of the current record in the fields of the second index definition, as texts; empty when
// there is nothing to keep.
bool RememberPosition(TClientDataSet *dataSet, QString &keyFields, Variant &keyValue)
{
    TIndexDefs *defs = dataSet->IndexDefs();
    if (!dataSet->Active() || defs->Count() <= 2 || defs->Items(1)->Fields.isEmpty())
        return false;
    keyFields = defs->Items(1)->Fields;
    const std::vector<TField *> list = dataSet->GetFieldList(keyFields);
    // Locate takes a plain value for one key field and an array for several, hence the two forms.
    if (list.size() == 1) {
        keyValue = Variant(list.front()->AsString());
    } else {
        std::vector<Variant> texts;
        for (TField *f : list)
            texts.emplace_back(f->AsString());
        keyValue = VarArrayOf(texts);
    }
    return true;
}

// Decides the one open case, when the position should be kept but there was none to remember:
// First goes to the first record, StayUnlessKept leaves the cursor where the switch put it.
// Without the wish to keep the position both go to the first record.
enum class TAfterSwitch { First, StayUnlessKept };

void SelectIndex(TClientDataSet *dataSet, const QString &indexName, bool keepPosition, TAfterSwitch otherwise)
{
    // When the index is already in use nothing moves, not even to the first record. Index field
    // names set on the data set mean another order is in force, so the switch is then made in
    // spite of the equal name.
    if (SameText(dataSet->IndexName(), indexName) && dataSet->IndexFieldNames().isEmpty())
        return;
    QString keyFields;
    Variant keyValue;
    // Must be read before SetIndexName, while the cursor is still on the user's record.
    const bool remembered = RememberPosition(dataSet, keyFields, keyValue);
    dataSet->SetIndexName(indexName);
    if (keepPosition && remembered)
        (void)dataSet->Locate(keyFields, keyValue, 0);
    else if (!keepPosition || otherwise == TAfterSwitch::First)
        dataSet->First();
}

QString NewIndexName(TClientDataSet *dataSet, const QString &indexName)
{
    return indexName.isEmpty() ? QStringLiteral("Index%1").arg(dataSet->IndexDefs()->Count()) : indexName;
}

// Tells a mask from a bare length, since both can consist of digits: "0000" and "99999" are masks,
// "20" is a length.
bool IsRealMask(const QString &text)
{
    return text.startsWith(QLatin1Char('0')) || text.contains(QLatin1String("000"))
        || text.contains(QLatin1String("999"));
}

bool IsAllDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A delta is recognised by the Tag of its client data set alone; whoever opens one must set
// DeltaDataSetTag, or the FieldCurrent functions read it like an ordinary table.
const TClientDataSet *DeltaOf(const TField *field)
{
    const auto *cds = qobject_cast<const TClientDataSet *>(field->DataSet());
    return cds && cds->Tag == DeltaDataSetTag ? cds : nullptr;
}

// The new value, or the old one when the new one was not assigned.
Variant DeltaValue(const TField *field)
{
    // Only an unassigned new value falls back to the old one. A null new value is a real change to
    // null and is returned as such.
    const Variant nv = field->NewValue();
    return VarIsClear(nv) ? field->OldValue() : nv;
}

} // namespace

// Returns the name of the index found or added, and an empty string when the data set is closed,
// no fields are given or one of them is missing. An existing index has to match in fields and
// direction, and in name only when the caller gave one.
QString EnsureDataSetIndex(TClientDataSet *dataSet, const QString &indexName, const QString &fields,
                           bool descending, bool select, bool keepPosition)
{
    if (!dataSet || !dataSet->Active() || fields.isEmpty() || !AllFieldsPresent(dataSet, fields))
        return QString();
    TIndexDefs *defs = dataSet->IndexDefs();
    defs->Update();
    QString name;
    for (int i = 0; i < defs->Count(); ++i) {
        const TIndexDef *def = defs->Items(i);
        if (SameText(def->Fields, fields) && (indexName.isEmpty() || SameText(def->Name, indexName))
            && IsDescendingDef(def) == descending) {
            name = def->Name;
            break;
        }
    }
    if (name.isEmpty()) {
        name = NewIndexName(dataSet, indexName);
        const QStringList list = SplitFieldNames(fields);
        // Only the last field is passed as descending: "A;B" sorts A upwards and B downwards. The
        // non-empty DescFields is also what lets IsDescendingDef recognise this index on the next
        // call.
        dataSet->AddIndex(name, fields, ixCaseInsensitive, descending ? list.last() : QString(), fields);
        defs->Update();
    }
    if (select)
        SelectIndex(dataSet, name, keepPosition, TAfterSwitch::First);
    return name;
}

QString EnsureDataSetIndexEx(TClientDataSet *dataSet, const QString &indexName, const QString &fields,
                             const QString &descFields, bool select, int groupingLevel, bool keepPosition)
{
    if (!dataSet || !dataSet->Active() || fields.isEmpty() || !AllFieldsPresent(dataSet, fields)
        || !AllFieldsPresent(dataSet, descFields))
        return QString();
    TIndexDefs *defs = dataSet->IndexDefs();
    defs->Update();
    QString name;
    for (int i = 0; i < defs->Count(); ++i) {
        const TIndexDef *def = defs->Items(i);
        // An index descending through its option can have empty DescFields too and would pass the
        // comparison below, so it is ruled out first.
        if (descFields.isEmpty() && IsDescendingDef(def))
            continue;
        if (SameText(def->Fields, fields) && SameText(def->DescFields, descFields)
            && (indexName.isEmpty() || SameText(def->Name, indexName))) {
            name = def->Name;
            break;
        }
    }
    if (name.isEmpty()) {
        name = NewIndexName(dataSet, indexName);
        // The grouping level counts only for an index added here. One that was found keeps its
        // own, whatever the caller asked for; negative levels become 0.
        dataSet->AddIndex(name, fields, ixCaseInsensitive, descFields, fields,
                          groupingLevel > 0 ? groupingLevel : 0);
        defs->Update();
    }
    if (select)
        SelectIndex(dataSet, name, keepPosition, TAfterSwitch::StayUnlessKept);
    return name;
}

bool VarIsBlank(const Variant &value) { return VarIsClear(value) || VarIsNull(value); }

void CopyMatchingFieldValues(TDataSet *source, TDataSet *target)
{
    // Calculated fields are written only while the target is calculating its fields; at other
    // times just the data fields are filled. The function neither starts an edit nor posts, so the
    // caller must have the target in a state that accepts values. Target fields without a namesake
    // in the source keep their value.
    const bool calculating = target->State() == dsCalcFields;
    for (int i = 0; i < target->FieldCount(); ++i) {
        TField *field = target->Fields(i);
        if (field->FieldKind() != fkData && !(calculating && field->FieldKind() == fkCalculated))
            continue;
        const TField *from = source->FindField(field->FieldName());
        if (!from)
            continue;
        if (from->IsNull())
            field->Clear();
        else
            field->SetValue(from->Value());
    }
}

QString FieldCurrentText(const TField *field)
{
    if (!DeltaOf(field))
        return field->AsString();
    const Variant nv = field->NewValue();
    if (!VarIsClear(nv))
        return VarToStr(nv);
    // Only the old value is guarded. An error in converting the new value goes to the caller.
    try {
        return VarToStr(field->OldValue());
    } catch (const Exception &) {
        return QString(); // an old value that has no text form
    }
}

double FieldCurrentFloat(const TField *field)
{
    if (!DeltaOf(field))
        return field->AsFloat();
    // Null and unassigned both count as 0 here, as in FieldCurrentDateTime, so a caller cannot
    // tell a missing value from a real zero.
    const Variant v = DeltaValue(field);
    return VarIsBlank(v) ? 0.0 : v.ToDouble();
}

TDateTime FieldCurrentDateTime(const TField *field)
{
    if (!DeltaOf(field))
        return field->AsDateTime();
    const Variant v = DeltaValue(field);
    return VarIsBlank(v) ? TDateTime(0) : v.ToDateTime();
}

double DataSetFieldCurrentFloat(const TDataSet *dataSet, const QString &fieldName)
{
    return FieldCurrentFloat(dataSet->FieldByName(fieldName));
}

TDateTime DataSetFieldCurrentDateTime(const TDataSet *dataSet, const QString &fieldName)
{
    return FieldCurrentDateTime(dataSet->FieldByName(fieldName));
}

void ClipboardFormatToStream(QIODevice *stream, const QString &format)
{
    // Without the format on the clipboard the stream stays untouched, position included. Otherwise
    // the bytes go in at the current position and the stream is rewound for reading.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat(format))
        return;
    const QByteArray bytes = data->data(format);
    stream->write(bytes);
    stream->seek(0);
}

void StreamToClipboardFormat(const QBuffer *stream, const QString &format)
{
    auto *data = new QMimeData;
    // Takes the whole buffer, wherever its position stands.
    data->setData(format, stream->data());
    QGuiApplication::clipboard()->setMimeData(data); // the clipboard owns it from here on
}

// Completes a mask to its three parts. "000" becomes "000;0; " and "00/00;1;" gets the missing
// blank at its end, while "20" is a length and gives an empty mask. LengthFromEditMask reads the
// same text for its length.
QString NormalizeEditMask(const QString &maskText)
{
    if (maskText.isEmpty() || maskText == QLatin1String("*"))
        return maskText;
    if (IsAllDigits(maskText) && !IsRealMask(maskText))
        return QString();
    if (!maskText.contains(QLatin1Char(';')))
        return maskText + QStringLiteral(";0; ");
    if (maskText.endsWith(QLatin1String(";1;")) || maskText.endsWith(QLatin1String(";0;")))
        return maskText + QLatin1Char(' ');
    return maskText;
}

int LengthFromEditMask(const QString &maskText)
{
    // Real masks must be sorted out before the conversion, or "0000" would be read as a number.
    // "20" gives 20; a text that is no number gives 0, as does an empty one.
    if (maskText.isEmpty() || IsRealMask(maskText))
        return 0;
    bool ok = false;
    const int length = maskText.toInt(&ok);
    return ok ? length : 0;
}

// ---- nested tables ---------------------------------------------------------------------------------------------

namespace {

// Null for a missing data set, an unknown name or a field that holds no table, so callers can pass
// names unchecked and test just the result.
TClientDataSet *NestedTable(TDataSet *dataSet, const QString &name)
{
    auto *field = dynamic_cast<TDataSetField *>(dataSet ? dataSet->FindField(name) : nullptr);
    return field ? field->NestedDataSet() : nullptr;
}

} // namespace

void ListNestedDataSetFields(TDataSet *dataSet, QStringList &list)
{
    // Cleared even when there is no data set, so names from an earlier call never remain.
    list.clear();
    if (!dataSet)
        return;
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        if (dataSet->Fields(i)->DataType() == ftDataSet)
            list << dataSet->Fields(i)->FieldName();
}

bool AnyNestedDataSetHasRecords(TDataSet *dataSet, const QStringList &list)
{
    for (const QString &name : list) {
        TClientDataSet *nested = NestedTable(dataSet, name);
        // Closed or unknown tables count as having no records and are not opened for the question.
        if (nested && nested->Active() && !nested->IsEmpty())
            return true;
    }
    return false;
}

void ClearNestedDataSets(TDataSet *dataSet, const QStringList &list)
{
    for (const QString &name : list) {
        TClientDataSet *nested = NestedTable(dataSet, name);
        if (!nested || !nested->Active())
            continue;
        // Records go one by one until the table is empty. A Delete that throws ends the whole
        // call, leaving the remaining records and the tables further down the list as they were.
        nested->First();
        while (!nested->IsEmpty())
            nested->Delete();
    }
}
