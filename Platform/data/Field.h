#pragma once

#include "Platform/data/DB.h"
#include "Platform/rtl/Currency.h"
#include "Platform/rtl/DateTime.h"

#include <QByteArray>
#include <QString>

#include <functional>

class TDataSet;
class TClientDataSet;
class TField;
class Variant;

using TFieldNotifyEvent = std::function<void(TField *sender)>;
using TFieldGetTextEvent = std::function<void(TField *sender, QString &text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField *sender, const QString &text)>;

// One column of a data set. The field reads and writes the data set's current record (the edit buffer
// while editing). Types have their subclasses for their own properties; the value access is common.
class TField
{
public:
    TField(TDataSet *dataSet, const QString &fieldName, TFieldType dataType, int size = 0);
    virtual ~TField();
    TField(const TField &) = delete;
    TField &operator=(const TField &) = delete;

    TDataSet *DataSet() const { return dataSet; }
    const QString &FieldName() const { return fieldName; }
    TFieldType DataType() const { return dataType; }
    TFieldKind FieldKind() const { return fieldKind; }
    void SetFieldKind(TFieldKind kind) { fieldKind = kind; }
    bool Calculated() const { return fieldKind == fkCalculated || fieldKind == fkLookup; }
    int FieldNo() const { return fieldNo; }
    // Position among the data set's fields (column order); setting it moves the field.
    int Index() const;
    void SetIndex(int value);

    int Tag = 0;
    QString DisplayLabel() const { return displayLabel.isEmpty() ? fieldName : displayLabel; }
    void SetDisplayLabel(const QString &value) { displayLabel = value; }
    QString DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const;
    void SetDisplayWidth(int value) { displayWidth = value; }
    bool Visible = true;
    TAlignment Alignment = taLeftJustify;
    bool Required = false;
    bool ReadOnly = false;
    QString EditMask;
    QString DefaultExpression;
    int Size() const { return size; }
    void SetSize(int value) { size = value; }
    bool CanModify() const;
    // Whether a typed character can be part of the field's text: digits and signs for integers, also the
    // decimal separator and the exponent for floating-point and decimal numbers; any for the others.
    bool IsValidChar(QChar c) const;

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // Value access. Reading a null gives "", 0, false or the empty date, so that screens and callers read any
    // field without a null test first; a text that does not convert raises EConvertError.
    bool IsNull() const;
    void Clear();
    QString AsString() const;
    void SetAsString(const QString &value);
    int AsInteger() const;
    void SetAsInteger(int value);
    qint64 AsLargeInt() const;
    void SetAsLargeInt(qint64 value);
    double AsFloat() const;
    void SetAsFloat(double value);
    Currency AsCurrency() const;
    void SetAsCurrency(Currency value);
    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray &value);
    Variant Value() const;
    void SetValue(const Variant &value);
    Variant AsVariant() const;
    void SetAsVariant(const Variant &value);

    // Old value: the value before the record's first change (the stored value when unchanged). New
    // value: the value being written; unassigned in a delta when the field did not change. Current
    // value: the stored value.
    Variant OldValue() const;
    Variant NewValue() const;
    Variant CurValue() const;
    void SetNewValue(const Variant &value);

    // The text for display (DisplayFormat, OnGetText) and for editing (EditFormat).
    QString DisplayText() const;
    QString Text() const;
    void SetText(const QString &value);
    // The text as the field's type gives it, without OnGetText (for a handler that changes only one of
    // the two texts).
    QString TypeText(bool displayText) const { return GetDisplayOrEditText(displayText); }

    // Keeps the value given; used by the data set to fire OnValidate/OnChange.
    void Validate();
    void Change();
    void FocusControl();

    // Where the table keeps the value: a column of the stored record (data and internal calculated
    // fields) or of the calculated-field buffer; -1 for neither. Set when the data set opens.
    int storeCol = -1;
    int calcCol = -1;

protected:
    virtual QString GetDisplayOrEditText(bool displayText) const;

private:
    friend class TDataSet;
    friend class TClientDataSet;
    TDataSet *dataSet;
    QString fieldName;
    QString displayLabel;
    TFieldType dataType;
    TFieldKind fieldKind = fkData;
    int size;
    int displayWidth = -1;
    int fieldNo = 0; // 1-based column of the stored record, 0 for calculated fields
};

class TStringField : public TField
{
public:
    TStringField(TDataSet *ds, const QString &name, int size = 20, TFieldType type = ftString)
        : TField(ds, name, type, size) {}
    bool FixedChar = false;
};
class TWideStringField : public TStringField
{
public:
    TWideStringField(TDataSet *ds, const QString &name, int size = 20, TFieldType type = ftWideString)
        : TStringField(ds, name, size, type) {}
};
class TGuidField : public TStringField
{
public:
    TGuidField(TDataSet *ds, const QString &name) : TStringField(ds, name, 38, ftGuid) {}
};

class TNumericField : public TField
{
public:
    TNumericField(TDataSet *ds, const QString &name, TFieldType type, int size = 0)
        : TField(ds, name, type, size) { Alignment = taRightJustify; }
    QString DisplayFormat;
    QString EditFormat;

protected:
    QString GetDisplayOrEditText(bool displayText) const override;
};
class TIntegerField : public TNumericField
{
public:
    TIntegerField(TDataSet *ds, const QString &name, TFieldType type = ftInteger) : TNumericField(ds, name, type) {}
};
class TSmallintField : public TIntegerField
{
public:
    TSmallintField(TDataSet *ds, const QString &name) : TIntegerField(ds, name, ftSmallint) {}
};
class TWordField : public TIntegerField
{
public:
    TWordField(TDataSet *ds, const QString &name) : TIntegerField(ds, name, ftWord) {}
};
class TAutoIncField : public TIntegerField
{
public:
    TAutoIncField(TDataSet *ds, const QString &name) : TIntegerField(ds, name, ftAutoInc) {}
};
class TLargeintField : public TNumericField
{
public:
    TLargeintField(TDataSet *ds, const QString &name) : TNumericField(ds, name, ftLargeint) {}
};
class TFloatField : public TNumericField
{
public:
    TFloatField(TDataSet *ds, const QString &name, TFieldType type = ftFloat) : TNumericField(ds, name, type) {}
    bool Currency = false; // display as money when no format is set
    int Precision = 15;
};
class TCurrencyField : public TFloatField
{
public:
    TCurrencyField(TDataSet *ds, const QString &name) : TFloatField(ds, name, ftCurrency) { Currency = true; }
};
class TBCDField : public TNumericField
{
public:
    TBCDField(TDataSet *ds, const QString &name, int size = 4, TFieldType type = ftBCD)
        : TNumericField(ds, name, type, size) {}
    bool Currency = false;
    int Precision = 18;
};
class TFMTBCDField : public TBCDField
{
public:
    TFMTBCDField(TDataSet *ds, const QString &name, int size = 8) : TBCDField(ds, name, size, ftFMTBcd) {}
};
class TBooleanField : public TField
{
public:
    TBooleanField(TDataSet *ds, const QString &name) : TField(ds, name, ftBoolean) {}
    // "True;False" texts; empty shows "True" and "False".
    QString DisplayValues;

protected:
    QString GetDisplayOrEditText(bool displayText) const override;
};
class TDateTimeField : public TField
{
public:
    TDateTimeField(TDataSet *ds, const QString &name, TFieldType type = ftDateTime) : TField(ds, name, type) {}
    QString DisplayFormat;

protected:
    QString GetDisplayOrEditText(bool displayText) const override;
};
class TDateField : public TDateTimeField
{
public:
    TDateField(TDataSet *ds, const QString &name) : TDateTimeField(ds, name, ftDate) {}
};
class TTimeField : public TDateTimeField
{
public:
    TTimeField(TDataSet *ds, const QString &name) : TDateTimeField(ds, name, ftTime) {}
};
class TSQLTimeStampField : public TDateTimeField
{
public:
    TSQLTimeStampField(TDataSet *ds, const QString &name) : TDateTimeField(ds, name, ftTimeStamp) {}
};
class TBinaryField : public TField
{
public:
    TBinaryField(TDataSet *ds, const QString &name, TFieldType type, int size) : TField(ds, name, type, size) {}
};
class TBytesField : public TBinaryField
{
public:
    TBytesField(TDataSet *ds, const QString &name, int size = 16) : TBinaryField(ds, name, ftBytes, size) {}
};
class TVarBytesField : public TBinaryField
{
public:
    TVarBytesField(TDataSet *ds, const QString &name, int size = 16) : TBinaryField(ds, name, ftVarBytes, size) {}
};
class TBlobField : public TField
{
public:
    TBlobField(TDataSet *ds, const QString &name, TFieldType type = ftBlob) : TField(ds, name, type) {}
    qsizetype BlobSize() const;
};
class TMemoField : public TBlobField
{
public:
    TMemoField(TDataSet *ds, const QString &name, TFieldType type = ftMemo) : TBlobField(ds, name, type) {}
};
class TWideMemoField : public TMemoField
{
public:
    TWideMemoField(TDataSet *ds, const QString &name) : TMemoField(ds, name, ftWideMemo) {}
};
class TGraphicField : public TBlobField
{
public:
    TGraphicField(TDataSet *ds, const QString &name) : TBlobField(ds, name, ftGraphic) {}
};

// A field holding a nested table. Its rows are reached through NestedDataSet, which follows the
// owner's current record; posting in it writes back into the owner's record.
class TDataSetField : public TField
{
public:
    TDataSetField(TDataSet *ds, const QString &name);
    ~TDataSetField() override;
    TClientDataSet *NestedDataSet() const;

private:
    friend class TClientDataSet;
    mutable TClientDataSet *nested = nullptr;
};

// A field that shows a maintained aggregate of its data set.
class TAggregateField : public TField
{
public:
    TAggregateField(TDataSet *ds, const QString &name) : TField(ds, name, ftUnknown) { SetFieldKind(fkAggregate); }
    QString Expression;
    QString IndexName;
    int GroupingLevel = 0;
    QString DisplayFormat;
    bool Active = false;
};

// Creates the field class that fits a type.
TField *CreateFieldOfType(TDataSet *ds, const QString &name, TFieldType type, int size);
