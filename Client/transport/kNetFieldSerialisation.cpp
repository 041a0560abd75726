/*
 * Converts field values between data sets, XML attribute texts, stored texts and the rows of a
 * managed data set. FieldToXmlAttribute chooses a value text by field type and draws on the
 * escape, date and float helpers, while FieldToStoredText uses the float form that may keep an
 * exponent. The type mappings are plain lookups that raise on a type they do not list. The two
 * copy functions run in opposite directions: one rebuilds a managed data set from all rows, the
 * other brings the changed columns of its current row back into the current record.
 */
#include "Client/transport/kNetFieldSerialisation.h"

#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kDataSetHelpers.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/transport/TNetDataSet.h"

#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Compression.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"

namespace {

QString ValueText(const Variant &v)
{
    return VarToStr(v);
}

// ftFMTBcd counts as a float here, although both type mappings below raise for it.
bool IsFloatLike(TFieldType t) { return t == ftFloat || t == ftBCD || t == ftFMTBcd || t == ftCurrency; }

} // namespace

QString XmlEscape(const QString &text)
{
    QString s = text;
    // The ampersand has to go first: the later replacements add ampersands of their own, and
    // escaping those again would turn a less-than sign into &amp;lt;.
    s.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    s.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    s.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    s.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    s.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    // An XML parser normalises literal line breaks in an attribute value to blanks; written as
    // character references they survive.
    s.replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    s.replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    return s;
}

QString XmlUnescape(const QString &text)
{
    QString s = text;
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&apos;"), QLatin1String("'"));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    return s;
}

// Each part is zero-padded to a fixed width, so callers can cut by position: the date is the first
// 10 characters, the time of day the 8 from index 11, and the first 19 leave out the milliseconds.
QString DateTimeToIsoText(TDateTime value)
{
    int y, m, d, h, n, s, z;
    DecodeDateTime(value, y, m, d, h, n, s, z);
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
            .arg(y, 4, 10, QLatin1Char('0'))
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(d, 2, 10, QLatin1Char('0'))
            .arg(h, 2, 10, QLatin1Char('0'))
            .arg(n, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'))
            .arg(z, 3, 10, QLatin1Char('0'));
}

QString FloatToXmlText(double value)
{
    QString s = FloatToStr(value);
    // An exponent is not wanted in the XML text, so 1E-5 is written again as 0.00001. The pattern
    // stops at eight decimals, which makes 1E-9 a plain 0.
    if (s.contains(QLatin1Char('E'), Qt::CaseInsensitive))
        s = FormatFloat(QStringLiteral("#######0.########"), value);
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    return s;
}

// Replaces just the configured decimal separator and leaves an exponent alone, unlike
// FloatToXmlText.
QString FloatToDotString(double value)
{
    QString s = FloatToStr(value);
    const QChar sep = FormatSettings().DecimalSeparator;
    if (sep != QLatin1Char('.'))
        s.replace(sep, QLatin1Char('.'));
    return s;
}

QString XmlAttributeName(const QString &name)
{
    // An XML name may not start with a digit, and names starting with "xml" are reserved: "1st"
    // becomes "_XMLPREFIX_1st" and "XmlData" becomes "_XMLPREFIX_XmlData". An empty name passes
    // unchanged.
    if ((!name.isEmpty() && name[0].isDigit()) || name.left(3).toUpper() == QLatin1String("XML"))
        return QStringLiteral("_XMLPREFIX_") + name;
    return name;
}

QString FieldToXmlAttribute(const QString &attributeName, const TField *field, bool useOldValue)
{
    if (!field)
        return QString();
    const Variant value = useOldValue ? field->OldValue() : field->Value();
    // IsNull speaks for the current value, so an old value has to be tested through its variant.
    if (useOldValue ? VarIsNull(value) : field->IsNull())
        return QString();

    const QString name = XmlAttributeName(attributeName);

    QString text;
    switch (field->DataType()) {
    case ftBlob:
        // Base64 has no character that needs escaping. Old bytes are unpacked from the variant,
        // current ones are read from the field.
        text = QString::fromLatin1(Base64Encode(useOldValue ? VarArrayToBytes(value) : field->AsBytes(), 0));
        break;
    case ftDateTime: text = DateTimeToIsoText(value.ToDateTime()); break;
    case ftBytes: text = XmlEscape(QString::fromLatin1(Base64Encode(VarArrayToBytes(value), 0))); break;
    case ftFloat: text = FloatToXmlText(value.ToDouble()); break;
    // The remaining types, among them currency and BCD, take the general variant text;
    // RowAttribute in kNewServerDocuments.cpp handles those numbers before they get here.
    default: text = XmlEscape(ValueText(value)); break;
    }
    // The leading blank lets callers append attributes to an element one after another.
    return QLatin1Char(' ') + name + QStringLiteral("=\"") + text + QLatin1Char('"');
}

QString FieldToStoredText(const TField *field)
{
    const QString text = FieldCurrentText(field);
    // An empty text returns before the typed reads, so a field without a value does not become a
    // zero or a zero date.
    if (text.isEmpty())
        return text;
    if (field->DataType() == ftDateTime)
        return FormatStoredDateTime(false, true, false, FieldCurrentDateTime(field), false);
    if (IsFloatLike(field->DataType()))
        return FloatToDotString(FieldCurrentFloat(field));
    return text;
}

QString NetTypeNameOfFieldType(TFieldType t)
{
    switch (t) {
    case ftString:
    case ftMemo:
    case ftWideString:
    case ftWideMemo: return QStringLiteral("System.String");
    case ftSmallint: return QStringLiteral("System.Int16");
    case ftInteger:
    case ftAutoInc: return QStringLiteral("System.Int32");
    case ftWord: return QStringLiteral("System.Byte");
    case ftBoolean: return QStringLiteral("System.Boolean");
    case ftFloat:
    case ftCurrency:
    case ftBCD: return QStringLiteral("System.Double");
    case ftDate:
    case ftDateTime: return QStringLiteral("System.DateTime");
    case ftBytes:
    case ftVarBytes:
    case ftBlob: return QStringLiteral("System.Byte[]");
    case ftLargeint: return QStringLiteral("System.Int64");
    case ftVariant: return QStringLiteral("System.Object");
    default: break;
    }
    // These two are constants cast from plain ordinals, not members of the enumeration, and are
    // compared after the switch.
    if (t == ftExtended)
        return QStringLiteral("System.Double");
    if (t == ftSingle)
        return QStringLiteral("System.Single");
    throw Exception(QStringLiteral("Field type %1 is not supported.").arg(int(t)));
}

// Follows the grouping of NetTypeNameOfFieldType, with a number instead of a name; ftExtended
// shares the code of ftFloat.
int NetTypeCodeOfFieldType(TFieldType t)
{
    switch (t) {
    case ftString:
    case ftMemo:
    case ftWideString:
    case ftWideMemo: return 22;
    case ftSmallint: return 16;
    case ftInteger:
    case ftAutoInc: return 8;
    case ftWord: return 20;
    case ftBoolean: return 2;
    case ftFloat:
    case ftCurrency:
    case ftBCD: return 5;
    case ftDateTime: return 4;
    case ftBytes:
    case ftVarBytes:
    case ftBlob: return 21;
    case ftLargeint: return 0;
    case ftVariant: return 23;
    default: break;
    }
    if (t == ftExtended)
        return 5;
    if (t == ftSingle)
        return 6;
    throw Exception(QStringLiteral("Field type %1 is not supported.").arg(int(t)));
}

// Not an exact inverse of NetTypeNameOfFieldType: each string type comes back as a wide one, and
// System.Decimal and System.Guid are accepted although no field type is written under those names.
TFieldType FieldTypeOfNetTypeName(const QString &n, int size)
{
    // Size 0 and the largest 32-bit integer both mean no length limit. System.String with size 50
    // gives ftWideString, with size 0 ftWideMemo; byte arrays split the same way into ftVarBytes
    // and ftBlob.
    const bool sized = size != 0 && size != 2147483647;
    if (n == QLatin1String("System.Int16"))
        return ftSmallint;
    if (n == QLatin1String("System.Byte"))
        return ftWord;
    if (n == QLatin1String("System.Int32"))
        return ftInteger;
    if (n == QLatin1String("System.Int64"))
        return ftLargeint;
    if (n == QLatin1String("System.String"))
        return sized ? ftWideString : ftWideMemo;
    if (n == QLatin1String("System.DateTime"))
        return ftDateTime;
    if (n == QLatin1String("System.Byte[]"))
        return sized ? ftVarBytes : ftBlob;
    if (n == QLatin1String("System.Single"))
        return ftSingle;
    if (n == QLatin1String("System.Double") || n == QLatin1String("System.Decimal"))
        return ftFloat;
    if (n == QLatin1String("System.Boolean"))
        return ftBoolean;
    if (n == QLatin1String("System.Guid"))
        return ftGuid;
    throw Exception(QStringLiteral("Managed type %1 is not supported.").arg(n));
}

// Walks the whole source from the first row, so controls are disabled and the position is
// bookmarked before the walk and put back by the guard below.
void CopyDataSetToNetDataSet(TDataSet *dataSet, TNetDataSet *netDataSet)
{
    dataSet->DisableControls();
    const TBookmark mark = dataSet->GetBookmark();
    // Runs on a normal return and on an exception alike. It refers to the bookmark instead of
    // copying it, so the bookmark must stay declared before the guard and thereby outlive it.
    struct Restore
    {
        TDataSet *ds;
        const TBookmark &mark;
        ~Restore()
        {
            // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
            RunClosingStep([&] {
                ds->EnableControls();
                try {
                    if (ds->BookmarkValid(mark))
                        ds->GotoBookmark(mark);
                } catch (...) {
                    // a position that cannot be restored is left where the copy ended
                }
            });
        }
    } restore{dataSet, mark};

    netDataSet->BeginLoad();
    netDataSet->ClearFields();
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField *f = dataSet->Fields(i);
        if (f->DataType() != ftDataSet)
            netDataSet->Fields().Add(f->FieldName(), f->DataType());
    }
    const int columns = netDataSet->FieldCount();
    dataSet->First();
    while (!dataSet->Eof()) {
        netDataSet->Append();
        for (int c = 0; c < columns; ++c) {
            TNetField *nf = netDataSet->Fields().Field(c);
            // Columns are matched by name, because a skipped nested data set shifts the positions:
            // column 2 here may be field 3 in the source.
            const TField *f = dataSet->FindField(nf->fieldName());
            if (f && !f->IsNull())
                nf->SetValue(f->Value());
        }
        dataSet->Next();
    }
    netDataSet->EndLoad();
    // Accepted after loading, so that the copied rows become the baseline against which later
    // edits count as changes.
    netDataSet->AcceptChanges();
}

// Leaves the record in edit or insert state after writing; posting is up to the caller.
void CopyNetChangesToDataSet(TNetDataSet *netDataSet, TDataSet *dataSet)
{
    const int columns = netDataSet->FieldCount();
    for (int c = 0; c < columns; ++c) {
        TNetField *nf = netDataSet->Fields().Field(c);
        TField *f = dataSet->FindField(nf->fieldName());
        if (!f || !nf->IsChanged())
            continue;
        const Variant managed = nf->value();
        // Nulls are sorted out first: two nulls count as equal, one null as a difference, and the
        // values themselves are compared when both are present.
        const bool fieldNull = f->IsNull(), managedNull = VarIsNull(managed);
        if (fieldNull && managedNull)
            continue;
        if (!fieldNull && !managedNull && VarSameValue(f->Value(), managed))
            continue;
        // Edit is delayed until a real difference turns up, so a record whose values all match is
        // not put into edit state.
        if (dataSet->State() != dsEdit && dataSet->State() != dsInsert)
            dataSet->Edit();
        f->SetValue(managed);
    }
}

Variant InflateBase64ToByteArray(const QString &text)
{
    if (text.isEmpty())
        return Variant::Null();
    // The text is decoded first and inflated second, the reverse of how such a portion is packed.
    const QByteArray packed = Base64DecodeSkipping(text.toLatin1());
    return VarArrayFromBytes(DecompressBytes(packed));
}
