/*
 * Gives typed and textual access to one column, while the value itself stays in the owning data
 * set. Typed getters read through Value() and convert; setters end in SetValue(), which checks
 * ReadOnly and hands the value on. Shown and edited texts come from an OnGetText handler when
 * there is one, otherwise from the virtual GetDisplayOrEditText, where numeric, boolean and date
 * fields apply their formats. A field enters its data set's list on construction and leaves it on
 * destruction.
 */
#include "Platform/data/Field.h"

#include "Platform/data/DataSet.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

#include <algorithm>

// The registration runs inside the base constructor, so during AddField the object is still a
// plain TField: the overrides and properties of its subclass are not there yet.
TField::TField(TDataSet *dataSet, const QString &fieldName, TFieldType dataType, int size)
    : dataSet(dataSet)
    , fieldName(fieldName)
    , dataType(dataType)
    , size(size)
{
    if (dataSet)
        dataSet->AddField(this);
}

TField::~TField()
{
    // The subclass part is already destroyed here, so RemoveField may use nothing beyond TField
    // itself.
    if (dataSet)
        dataSet->RemoveField(this);
}

int TField::Index() const
{
    if (!dataSet)
        return -1;
    // The position is searched for on each call rather than stored, so it needs no upkeep when
    // fields move.
    for (int i = 0; i < dataSet->FieldCount(); ++i)
        if (dataSet->Fields(i) == this)
            return i;
    return -1;
}

void TField::SetIndex(int value)
{
    if (!dataSet)
        return;
    auto &v = dataSet->fields;
    const auto it = std::find(v.begin(), v.end(), this);
    if (it == v.end())
        return;
    v.erase(it);
    // The limit is taken after the removal, so the largest index means the last place. With A B C
    // D, moving A to 2 gives B C A D, and moving it to 9 clamps to 3 and gives B C D A.
    value = std::clamp(value, 0, int(v.size()));
    v.insert(v.begin() + value, this);
    if (dataSet->fieldIndexShared)
        dataSet->InvalidateFieldIndex();
    // Sent even when the field lands where it was.
    dataSet->DataEvent(deLayoutChange);
}

int TField::DisplayWidth() const
{
    // An explicit width of 0 counts too; only a negative one, the initial -1, falls back to the
    // type's default.
    if (displayWidth >= 0)
        return displayWidth;
    switch (dataType) {
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar: case ftGuid: return size;
    case ftBoolean: return 5;
    case ftDateTime: case ftTimeStamp: return 18;
    default: return 10;
    }
}

bool TField::CanModify() const
{
    if (ReadOnly || !dataSet)
        return false;
    // Calculated, lookup and aggregate fields are refused whatever ReadOnly says. The data set's
    // own state is not considered here.
    return fieldKind == fkData || fieldKind == fkInternalCalc;
}

bool TField::IsValidChar(QChar c) const
{
    // Characters are judged one at a time without their position, so "1-2" passes for an integer
    // and is left for the conversion in SetAsString to reject.
    const bool digitOrSign = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+')
        || c == QLatin1Char('-');
    switch (dataType) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
        return digitOrSign;
    case ftFloat: case ftCurrency:
        return digitOrSign || c == FormatSettings().DecimalSeparator || c == QLatin1Char('E')
            || c == QLatin1Char('e');
    case ftBCD: case ftFMTBcd:
        return digitOrSign || c == FormatSettings().DecimalSeparator;
    default:
        return true;
    }
}

bool TField::IsNull() const { return dataSet->FieldIsNull(this); }

void TField::Clear() { SetValue(Variant::Null()); }

// The state passed here selects which version of the record is read, independent of the data set's
// present state. The value access needs an attached data set.
Variant TField::Value() const { return dataSet->GetFieldValue(this, dsBrowse); }
Variant TField::AsVariant() const { return Value(); }
void TField::SetAsVariant(const Variant &value) { SetValue(value); }
Variant TField::OldValue() const { return dataSet->GetFieldValue(this, dsOldValue); }
Variant TField::NewValue() const { return dataSet->GetFieldValue(this, dsNewValue); }
Variant TField::CurValue() const { return dataSet->GetFieldValue(this, dsCurValue); }
void TField::SetNewValue(const Variant &value) { SetValue(value); }

void TField::SetValue(const Variant &value)
{
    // The states dsSetKey and dsCalcFields let a write through, so that key values and calculated
    // results can be put into read-only fields.
    if (ReadOnly && dataSet->State() != dsSetKey && dataSet->State() != dsCalcFields)
        throw EDatabaseError(QStringLiteral("Field '%1' cannot be modified").arg(DisplayName()));
    dataSet->SetFieldValue(this, value);
}

QString TField::AsString() const
{
    switch (dataType) {
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar: case ftGuid: case ftMemo:
    case ftWideMemo: case ftFmtMemo:
        return dataSet->GetFieldText(this);
    // The value is kept as text with a '.' whatever the locale; with ',' as separator, "12.50"
    // reads as "12,50". SetAsString makes the reverse change.
    case ftFMTBcd: {
        QString s = dataSet->GetFieldText(this);
        s.replace(QLatin1Char('.'), FormatSettings().DecimalSeparator);
        return s;
    }
    default: break;
    }
    const Variant v = Value();
    if (VarIsNull(v) || VarIsEmpty(v))
        return QString();
    switch (dataType) {
    case ftBoolean: return v.ToBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: return QString::number(v.ToInt64());
    case ftFloat: case ftCurrency: return FloatToStr(v.ToDouble());
    case ftBCD: return CurrToStr(v.ToCurrency());
    case ftDate: return DateToStr(v.ToDateTime());
    case ftTime: return TimeToStr(v.ToDateTime());
    case ftDateTime: case ftTimeStamp: return DateTimeToStr(v.ToDateTime());
    // Bytes become one Latin-1 character each, the counterpart of toLatin1 in SetAsString.
    default: return QString::fromLatin1(v.ToBytes());
    }
}

void TField::SetAsString(const QString &value)
{
    switch (dataType) {
    case ftString: case ftWideString: case ftFixedChar: case ftFixedWideChar: case ftGuid: case ftMemo:
    case ftWideMemo: case ftFmtMemo:
        // Text fields leave before the empty test below, so an empty text is passed on as a text,
        // whereas for the other types it clears the field.
        SetValue(Variant(value));
        return;
    default: break;
    }
    if (value.isEmpty()) {
        Clear();
        return;
    }
    switch (dataType) {
    case ftBoolean: {
        // The full text or its first letter is accepted, in either case: with "Yes;No", "y" is
        // true and "NO" is false, while "True" raises an error. The true text is tried first, so
        // with "On;Off" a lone "o" means true. If the second part is missing, f is empty and
        // matches nothing, as value is not empty here.
        QString t = QStringLiteral("True"), f = QStringLiteral("False");
        if (auto *bf = dynamic_cast<TBooleanField *>(this); bf && !bf->DisplayValues.isEmpty()) {
            const QStringList parts = bf->DisplayValues.split(QLatin1Char(';'));
            t = parts.value(0);
            f = parts.value(1);
        }
        if (value.compare(t, Qt::CaseInsensitive) == 0 || (t.size() > 0 && value.compare(t.left(1), Qt::CaseInsensitive) == 0))
            SetAsBoolean(true);
        else if (value.compare(f, Qt::CaseInsensitive) == 0 || (f.size() > 0 && value.compare(f.left(1), Qt::CaseInsensitive) == 0))
            SetAsBoolean(false);
        else
            throw EConvertError(QStringLiteral("'%1' is not a valid boolean value for field '%2'").arg(value, DisplayName()));
        return;
    }
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
        SetValue(Variant(qint64(StrToInt64(value))));
        return;
    case ftFloat: SetValue(Variant(StrToFloat(value))); return;
    case ftCurrency: case ftBCD: SetValue(Variant(StrToCurr(value))); return;
    // The conversion serves only as a check that raises an error for a bad number. Its result is
    // dropped because a double would lose digits beyond about 17; the text itself is stored, with
    // '.' as separator.
    case ftFMTBcd: {
        (void)StrToFloat(value);
        SetValue(Variant(QString(value).replace(FormatSettings().DecimalSeparator, QLatin1Char('.'))));
        return;
    }
    case ftDate: SetValue(Variant(StrToDate(value))); return;
    case ftTime: SetValue(Variant(StrToTime(value))); return;
    case ftDateTime: case ftTimeStamp: SetValue(Variant(StrToDateTime(value))); return;
    default: SetValue(Variant(value.toLatin1())); return;
    }
}

int TField::AsInteger() const
{
    const Variant v = Value();
    // Null has to be caught before any conversion; the other numeric getters follow the same order
    // of null, text, then the variant's own conversion.
    if (VarIsNull(v) || VarIsEmpty(v))
        return 0;
    if (VarIsStr(v))
        return StrToInt(v.ToString());
    return v.ToInt();
}
void TField::SetAsInteger(int value) { SetValue(Variant(value)); }

qint64 TField::AsLargeInt() const
{
    const Variant v = Value();
    if (VarIsNull(v) || VarIsEmpty(v))
        return 0;
    if (VarIsStr(v))
        return StrToInt64(v.ToString());
    return v.ToInt64();
}
void TField::SetAsLargeInt(qint64 value) { SetValue(Variant(value)); }

double TField::AsFloat() const
{
    const Variant v = Value();
    if (VarIsNull(v) || VarIsEmpty(v))
        return 0;
    if (VarIsStr(v))
        return StrToFloat(v.ToString());
    return v.ToDouble();
}
void TField::SetAsFloat(double value) { SetValue(Variant(value)); }

Currency TField::AsCurrency() const
{
    const Variant v = Value();
    if (VarIsNull(v) || VarIsEmpty(v))
        return Currency();
    if (VarIsStr(v))
        return StrToCurr(v.ToString());
    return v.ToCurrency();
}
void TField::SetAsCurrency(Currency value) { SetValue(Variant(value)); }

bool TField::AsBoolean() const
{
    const Variant v = Value();
    if (VarIsNull(v) || VarIsEmpty(v))
        return false;
    return v.ToBool();
}
void TField::SetAsBoolean(bool value) { SetValue(Variant(value)); }

TDateTime TField::AsDateTime() const
{
    const Variant v = Value();
    if (VarIsNull(v) || VarIsEmpty(v))
        return TDateTime(0);
    if (VarIsStr(v))
        return StrToDateTime(v.ToString());
    return v.ToDateTime();
}
void TField::SetAsDateTime(TDateTime value) { SetValue(Variant(value)); }

QByteArray TField::AsBytes() const
{
    const Variant v = Value();
    if (VarIsNull(v) || VarIsEmpty(v))
        return QByteArray();
    if (VarIsArray(v))
        return v.ToBytes();
    // Values that are not byte arrays are given as the UTF-8 of their text, so an "é" counts as
    // two bytes, in BlobSize as well.
    return v.ToString().toUtf8();
}
void TField::SetAsBytes(const QByteArray &value) { SetValue(Variant(value)); }

QString TField::GetDisplayOrEditText(bool) const { return AsString(); }

QString TField::DisplayText() const
{
    // The handler replaces the type's text completely: t starts empty and stays so if the handler
    // sets nothing. A handler that wants the default must call TypeText, since DisplayText would
    // call it again without end.
    if (OnGetText) {
        QString t;
        OnGetText(const_cast<TField *>(this), t, true);
        return t;
    }
    return GetDisplayOrEditText(true);
}

QString TField::Text() const
{
    if (OnGetText) {
        QString t;
        OnGetText(const_cast<TField *>(this), t, false);
        return t;
    }
    return GetDisplayOrEditText(false);
}

void TField::SetText(const QString &value)
{
    // With a handler, nothing is stored unless the handler does it itself.
    if (OnSetText)
        OnSetText(this, value);
    else
        SetAsString(value);
}

void TField::Validate()
{
    if (OnValidate)
        OnValidate(this);
}

void TField::Change()
{
    if (OnChange)
        OnChange(this);
}

void TField::FocusControl()
{
    // The field travels as an integer in the event's argument, so the receiver has to cast it back
    // to TField *.
    if (dataSet)
        dataSet->DataEvent(deFocusControl, reinterpret_cast<qintptr>(this));
}

QString TNumericField::GetDisplayOrEditText(bool displayText) const
{
    if (IsNull())
        return QString();
    // EditFormat counts only for editing; when it is empty, DisplayFormat is used for the edit
    // text too.
    const QString fmt = (displayText || EditFormat.isEmpty()) ? DisplayFormat : EditFormat;
    const int decimals = FormatSettings().CurrencyDecimals;
    switch (DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
        return fmt.isEmpty() ? QString::number(AsLargeInt()) : FormatFloat(fmt, double(AsLargeInt()));
    case ftFloat: case ftCurrency: {
        // The cast is unchecked: a numeric field of type ftFloat or ftCurrency must be a
        // TFloatField, as CreateFieldOfType makes it. The same holds for ftBCD and TBCDField
        // below.
        const auto *ff = static_cast<const TFloatField *>(this);
        const double v = AsFloat();
        if (!fmt.isEmpty())
            return FormatFloat(fmt, v);
        // Money is shown with its currency sign but edited as a plain fixed number, so that the
        // edit text can be parsed again.
        if (ff->Currency)
            return displayText ? FloatToStrF(v, ffCurrency, ff->Precision, decimals)
                               : FloatToStrF(v, ffFixed, ff->Precision, decimals);
        return FloatToStrF(v, ffGeneral, ff->Precision, 0);
    }
    case ftBCD: {
        const auto *bf = static_cast<const TBCDField *>(this);
        const Currency v = AsCurrency();
        if (!fmt.isEmpty())
            return FormatCurr(fmt, v);
        if (bf->Currency)
            return displayText ? CurrToStrF(v, ffCurrency, decimals) : CurrToStrF(v, ffFixed, decimals);
        return CurrToStr(v);
    }
    // ftFMTBcd comes here because its value is a text: without a format AsString shows it in full,
    // with one it goes through a double.
    default:
        return fmt.isEmpty() ? AsString() : FormatFloat(fmt, AsFloat());
    }
}

QString TBooleanField::GetDisplayOrEditText(bool) const
{
    // AsBoolean gives false for a null, so without this test a null would show the false text.
    if (IsNull())
        return QString();
    if (DisplayValues.isEmpty())
        return AsString();
    const QStringList parts = DisplayValues.split(QLatin1Char(';'));
    // With only one part, as in "Yes", false shows as an empty text.
    return AsBoolean() ? parts.value(0) : parts.value(1);
}

QString TDateTimeField::GetDisplayOrEditText(bool displayText) const
{
    if (IsNull())
        return QString();
    if (displayText && !DisplayFormat.isEmpty())
        return FormatDateTime(DisplayFormat, AsDateTime());
    // The edit text ignores DisplayFormat, since SetAsString reads back the standard form and not
    // a custom one.
    return AsString();
}

qsizetype TBlobField::BlobSize() const { return AsBytes().size(); }

// The new field has already added itself to ds when it is returned, so the caller must not add it
// again. The size counts only for text, BCD and byte types; the others drop it. An unknown type
// throws before anything is created.
TField *CreateFieldOfType(TDataSet *ds, const QString &name, TFieldType type, int size)
{
    switch (type) {
    case ftString: case ftFixedChar: {
        auto *f = new TStringField(ds, name, size, type);
        f->FixedChar = type == ftFixedChar;
        return f;
    }
    case ftWideString: case ftFixedWideChar: {
        return new TWideStringField(ds, name, size, type);
    }
    case ftGuid: return new TGuidField(ds, name);
    case ftSmallint: return new TSmallintField(ds, name);
    case ftInteger: return new TIntegerField(ds, name);
    case ftWord: return new TWordField(ds, name);
    case ftAutoInc: return new TAutoIncField(ds, name);
    case ftLargeint: return new TLargeintField(ds, name);
    case ftBoolean: return new TBooleanField(ds, name);
    case ftFloat: return new TFloatField(ds, name);
    case ftCurrency: return new TCurrencyField(ds, name);
    case ftBCD: return new TBCDField(ds, name, size);
    case ftFMTBcd: return new TFMTBCDField(ds, name, size);
    case ftDate: return new TDateField(ds, name);
    case ftTime: return new TTimeField(ds, name);
    case ftDateTime: return new TDateTimeField(ds, name);
    case ftTimeStamp: return new TSQLTimeStampField(ds, name);
    case ftBytes: return new TBytesField(ds, name, size);
    case ftVarBytes: return new TVarBytesField(ds, name, size);
    case ftMemo: case ftFmtMemo: return new TMemoField(ds, name, type);
    case ftWideMemo: return new TWideMemoField(ds, name);
    case ftGraphic: return new TGraphicField(ds, name);
    case ftBlob: case ftTypedBinary: case ftOraBlob: return new TBlobField(ds, name, type);
    case ftDataSet: return new TDataSetField(ds, name);
    default:
        throw EDatabaseError(QStringLiteral("Field '%1' is of an unknown type (%2)").arg(name).arg(int(type)));
    }
}
