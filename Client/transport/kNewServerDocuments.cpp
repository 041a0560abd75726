/*
 * Builds the XML documents for data changes, schemas and filter contexts as text, and fills in the
 * values of a filter context held as a tree. Change rows go through RowAttribute, which writes
 * numbers, dates and times in an invariant form and hands other values to FieldToXmlAttribute.
 * Filter values and FieldValueToXmlText share FieldValueText instead, which shortens date-times to
 * seconds and can reduce a blob to a presence mark. Field lists are compared without regard to
 * case, and an empty one selects all fields. Nothing is kept between calls, but the data set
 * passed for all rows is moved.
 */
#include "Client/transport/kNewServerDocuments.h"

#include "Client/helpers/kSmallHelpers.h"
#include "Client/helpers/kTextHelpers.h"
#include "Client/transport/kNetFieldSerialisation.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLTree.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// The invariant text of a value for types whose platform text follows the user's regional settings.
bool InvariantText(TFieldType type, const Variant &value, QString &text)
{
    // Returns false and leaves text untouched for types not listed. The value must not be null,
    // which both callers check beforehand. For 5 March 2024, 14:07:09.250, a date gives
    // 2024-03-05, a time 14:07:09 and a date-time 2024-03-05T14:07:09.
    switch (type) {
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftFloat:
        text = FloatToXmlText(value.ToDouble());
        return true;
    // DateTimeToIsoText gives yyyy-mm-ddThh:nn:ss.zzz; each type keeps its part of it.
    case ftDate: text = DateTimeToIsoText(value.ToDateTime()).left(10); return true;
    case ftTime: text = DateTimeToIsoText(value.ToDateTime()).mid(11, 8); return true;
    case ftDateTime:
    case ftTimeStamp: text = DateTimeToIsoText(value.ToDateTime()).left(19); return true;
    default: return false;
    }
}

// One attribute of a Row element: FieldToXmlAttribute, with every number and date written invariant.
QString RowAttribute(const QString &name, const TField *field, bool useOldValue)
{
    const Variant value = useOldValue ? field->OldValue() : field->Value();
    QString text;
    // Date-times are kept away from InvariantText because FieldToXmlAttribute writes them with
    // milliseconds, which InvariantText would cut off. Null and empty values also go there.
    if (VarIsNull(value) || VarIsEmpty(value) || field->DataType() == ftDateTime ||
        !InvariantText(field->DataType(), value, text))
        return FieldToXmlAttribute(name, field, useOldValue);
    // No escaping is needed, since InvariantText yields plain numbers, dates and times.
    return QLatin1Char(' ') + XmlAttributeName(name) + QStringLiteral("=\"") + text + QLatin1Char('"');
}

// Names are stored in upper case, so a lookup has to convert its own name with toUpper as well.
QSet<QString> UpperNames(const QString &list, const QString &separator)
{
    QStringList items;
    SplitText(items, list, separator);
    QSet<QString> names;
    for (const QString &item : items)
        names.insert(item.toUpper());
    return names;
}

// Null, empty and zero-length values all count as no bytes, so a blob that went from null to empty
// is not reported as changed.
bool BytesDiffer(const Variant &a, const Variant &b)
{
    const QByteArray x = VarIsNull(a) || VarIsEmpty(a) ? QByteArray() : VarArrayToBytes(a);
    const QByteArray y = VarIsNull(b) || VarIsEmpty(b) ? QByteArray() : VarArrayToBytes(b);
    return x != y;
}

// Deliberately separate from NetTypeNameOfFieldType and not interchangeable with it: BCD types are
// System.Decimal here instead of System.Double, ftBytes is System.TimeSpan, and a type not listed
// becomes System.String instead of raising.
QString SchemaDataType(TFieldType type)
{
    switch (type) {
    case ftInteger: return QStringLiteral("System.Int32");
    case ftSmallint: return QStringLiteral("System.Int16");
    case ftWord: return QStringLiteral("System.Byte");
    case ftLargeint: return QStringLiteral("System.Int64");
    case ftDateTime: return QStringLiteral("System.DateTime");
    case ftBytes: return QStringLiteral("System.TimeSpan");
    case ftFloat: return QStringLiteral("System.Double");
    case ftBCD:
    case ftFMTBcd: return QStringLiteral("System.Decimal");
    case ftBoolean: return QStringLiteral("System.Boolean");
    case ftBlob:
    case ftVarBytes: return QStringLiteral("System.Byte[]");
    default: return QStringLiteral("System.String");
    }
}

// A numeric field answers with its DisplayFormat even when that is empty, so its EditMask is not
// consulted. A TDateTimeField whose type is not ftDateTime falls through to EditMask.
QString DisplayFormatOf(const TField *field)
{
    if (const auto *n = dynamic_cast<const TNumericField *>(field))
        return n->DisplayFormat;
    if (const auto *d = dynamic_cast<const TDateTimeField *>(field); d && field->DataType() == ftDateTime)
        return d->DisplayFormat;
    return field->EditMask;
}

// The value's text, escaped for an attribute written as text, or raw for a tree that escapes on saving.
QString FieldValueText(const TField *field, bool full, bool escaped)
{
    if (!field)
        return QString();
    if (field->DataType() == ftBlob) {
        if (field->IsNull())
            return QString();
        // Without full, "1" just tells that the blob has content, which spares the encoding.
        return full ? QString::fromLatin1(Base64Encode(field->AsBytes())) : QStringLiteral("1");
    }
    if (field->IsNull())
        return QString();
    QString text;
    // Returned without escaping in both modes, as these texts have no character that XML would
    // need escaped.
    if (InvariantText(field->DataType(), field->Value(), text))
        return text;
    return escaped ? XmlEscape(field->AsString()) : field->AsString();
}

} // namespace

QString FieldValueToXmlText(const TField *field, bool full) { return FieldValueText(field, full, true); }

// Writes one Row per record and collects the record numbers and changed field names for the
// attributes of the Data element. Three records of which the second has a changed QTY and the
// third is new give Update="2,QTY" and Insert="3".
QString BuildDataChangeXml(TClientDataSet *dataSet, const QString &refreshViewSpecs, const QString &fieldList,
                           bool allRows)
{
    const QSet<QString> wanted = UpperNames(fieldList, QStringLiteral(";"));
    QStringList updates, inserts, deletes;
    QString rows;
    // Counts from 1 in the order the rows are written; the header attributes refer to rows by this
    // number, so every processed record must add exactly one Row.
    int number = 0;
    auto processRecord = [&] {
        ++number;
        const TUpdateStatus status = dataSet->UpdateStatus();
        if (status == usInserted)
            inserts << QString::number(number);
        else if (status == usDeleted)
            deletes << QString::number(number);
        QStringList changed;
        QString row = QStringLiteral("<Row");
        for (int i = 0; i < dataSet->FieldCount(); ++i) {
            const TField *f = dataSet->Fields(i);
            if (!wanted.isEmpty() && !wanted.contains(f->FieldName().toUpper()))
                continue;
            const QString &name = f->FieldName();
            // Inserted, deleted and unmodified records carry their current values; a comparison
            // with old values is made for modified records alone.
            if (status != usModified) {
                row += RowAttribute(name, f, false);
                continue;
            }
            try {
                const Variant oldValue = f->OldValue();
                // In a delta the changed form of a row leaves unchanged fields unassigned.
                const Variant newValue = f->NewValue();
                const bool unassigned = VarIsEmpty(newValue);
                if (f->DataType() == ftBlob) {
                    // Blobs are compared by their bytes. A changed blob is listed in the header,
                    // but its old content is not sent.
                    if (!unassigned && BytesDiffer(f->Value(), oldValue))
                        changed << name;
                    // An unassigned field has its value in the old form of the row, so the last
                    // argument switches to the old value.
                    row += RowAttribute(name, f, unassigned);
                } else if (unassigned || f->Tag != 0 || VarSameValue(f->Value(), oldValue)) {
                    // A field with a non-zero Tag is written with its current value and not listed
                    // as changed, even when the value differs.
                    row += RowAttribute(name, f, unassigned);
                } else {
                    // A QTY changed from 5 to 7 gives QTY__OriginalValue="5" followed by QTY="7".
                    // A null on either side writes no attribute for that side, but the name is
                    // still listed as changed, which is how setting a field to null shows.
                    row += RowAttribute(name + QStringLiteral("__OriginalValue"), f, true);
                    row += RowAttribute(name, f, false);
                    changed << name;
                }
            } catch (const Exception &) {
                // A value that cannot be read is sent as an unchanged field would be.
                row += RowAttribute(name, f, false);
            }
        }
        // Fields are separated by commas and records by semicolons: rows 2 and 4 may give
        // "2,QTY,NAME;4,QTY". A modified record without a listed field still appears, as "2,".
        if (status == usModified)
            updates << QString::number(number) + QLatin1Char(',') + changed.join(QLatin1Char(','));
        rows += row + QStringLiteral("/>");
    };
    if (allRows) {
        for (dataSet->First(); !dataSet->Eof(); dataSet->Next())
            processRecord();
        dataSet->Last();
    } else {
        // The single record gets number 1 wherever it stands in the data set.
        processRecord();
    }
    // Built after the rows, because the lists are complete only then; an attribute whose list is
    // empty is left out.
    QStringList header;
    if (!updates.isEmpty())
        header << QStringLiteral("Update=\"") + updates.join(QLatin1Char(';')) + QLatin1Char('"');
    if (!inserts.isEmpty())
        header << QStringLiteral("Insert=\"") + inserts.join(QLatin1Char(';')) + QLatin1Char('"');
    if (!deletes.isEmpty())
        header << QStringLiteral("Delete=\"") + deletes.join(QLatin1Char(';')) + QLatin1Char('"');
    if (!refreshViewSpecs.isEmpty())
        header << QStringLiteral("RefreshKsViewSpecs=\"") + refreshViewSpecs + QLatin1Char('"');
    return QStringLiteral("<Data ") + header.join(QLatin1Char(' ')) + QLatin1Char('>') + rows + QStringLiteral("</Data>");
}

QString BuildSchemaXml(TDataSet *dataSet, const QString &transposedFields, const QString &fieldList)
{
    const QSet<QString> wanted = UpperNames(fieldList, QStringLiteral(";"));
    const QSet<QString> transposed = UpperNames(transposedFields, QStringLiteral(" ;"));
    QString xml = QStringLiteral("<Schema>");
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField *f = dataSet->Fields(i);
        if (!wanted.isEmpty() && !wanted.contains(f->FieldName().toUpper()))
            continue;
        xml += QStringLiteral("<Field FieldName=\"") + XmlEscape(f->FieldName()) + QStringLiteral("\" Label=\"") +
               XmlEscape(f->DisplayLabel()) + QStringLiteral("\" Visible=\"") + (f->Visible ? QLatin1Char('1') : QLatin1Char('0')) +
               QStringLiteral("\" DataType=\"") + SchemaDataType(f->DataType()) + QLatin1Char('"');
        const QString format = DisplayFormatOf(f);
        if (!format.isEmpty())
            xml += QStringLiteral(" DisplayFormat=\"") + XmlEscape(format) + QLatin1Char('"');
        // The transposed list is matched against the name after StripQualifier, whereas fieldList
        // above is matched against the full field name.
        if (transposed.contains(StripQualifier(f->FieldName()).toUpper()))
            xml += QStringLiteral(" IsTranspondField=\"1\"");
        // Written just for a Tag of 0; any other Tag leaves the attribute out.
        if (f->Tag == 0)
            xml += QStringLiteral(" Enabled=\"0\"");
        xml += QStringLiteral(" />");
    }
    return xml + QStringLiteral("</Schema>");
}

QString BuildFilterContextXml(const QString &lines)
{
    // An empty text gives no document at all, while a text of nothing but line breaks gives an
    // empty Context element.
    if (lines.isEmpty())
        return QString();
    QString xml = QStringLiteral("<Context>");
    // The CR LF pair stands first in the pattern so that it matches as one break.
    for (const QString &line : lines.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")))) {
        if (line.isEmpty())
            continue;
        // Splits at the first equals sign, so "NAME=a=b" gives the name NAME and the value a=b. A
        // line without one becomes a name with an empty value.
        const int eq = line.indexOf(QLatin1Char('='));
        const QString name = eq >= 0 ? line.left(eq) : line;
        const QString value = eq >= 0 ? line.mid(eq + 1) : QString();
        xml += QStringLiteral("<Filter FieldName=\"") + XmlEscape(name) + QStringLiteral("\" Value=\"") + XmlEscape(value) +
               QStringLiteral("\" />");
    }
    return xml + QStringLiteral("</Context>");
}

// Changes the tree in place and looks at the direct children of the root element alone.
void FillContextFilterValues(TXMLTag *tree, TDataSet *first, TDataSet *second, TDataSet *third,
                             const TFilterInfoList &filters)
{
    if (!tree)
        return;
    // A tree may have an unnamed top node around the document element; then its first child is the
    // root.
    TXMLTag *root = tree->Count() && tree->Name().isEmpty() ? tree->Items(0) : tree;
    // Chosen once for all filters: a field missing from this data set is not looked up in the next
    // one.
    TDataSet *dataSet = first ? first : second ? second : third;
    for (int i = 0; i < root->Count(); ++i) {
        TXMLTag *child = root->Items(i);
        TXMLParams &params = child->Params();
        if (!params.Has(QStringLiteral("FilterType")))
            continue;
        const QString type = params.GetValueByName(QStringLiteral("FilterType"));
        if (type != QLatin1String("0") && type != QLatin1String("1") && type != QLatin1String("6") &&
            type != QLatin1String("11"))
            continue;
        // From here on the filter has a Value attribute, even if no value is found for it below.
        if (!params.Has(QStringLiteral("Value")))
            params.Add(QStringLiteral("Value"), QString());
        if (type == QLatin1String("0")) {
            if (!params.Has(QStringLiteral("FieldName")))
                continue;
            // Without a matching description the value already present is kept.
            if (const PCustomFilterInfo *info =
                    FindFilterInfoByFieldName(filters, params.GetValueByName(QStringLiteral("FieldName"))))
                params.SetValueByName(QStringLiteral("Value"), info->Value());
            continue;
        }
        // Without a Source the filter names no field: its value stays as the server sent it.
        if (!params.Has(QStringLiteral("Source")))
            continue;
        const TField *field = dataSet ? dataSet->FindField(params.GetValueByName(QStringLiteral("Source"))) : nullptr;
        // Passed unescaped, because the tree escapes on saving. A missing data set or field gives
        // an empty text, which overwrites the value that was there; a blob gives "1" when it has
        // content.
        params.SetValueByName(QStringLiteral("Value"), FieldValueText(field, false, false));
    }
}

bool IsXmlDataRequestType(int requestType)
{
    switch (requestType) {
    case 4: case 5: case 6: case 9: case 33: case 117: return true;
    default: return false;
    }
}
