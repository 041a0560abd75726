#pragma once

// The managed library's table as a small data set of the program: the table and its cursor
// (TNetDataSet), its column list loaded on first use and found by name (TNetFields), and one wrapper per
// column (TNetField and its typed classes, which callers test: a date field, a numeric field).

#include "Client/helpers/kSystemVariables.h"
#include "Client/transport/kManagedBridge.h"

#include "Platform/data/DB.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class TNetClient;
class TNetDataSet;

class TNetField
{
public:
    explicit TNetField(TNetDataSet *owner);
    virtual ~TNetField();
    TNetField(const TNetField &) = delete;
    TNetField &operator=(const TNetField &) = delete;

    void ConnectTo(const TQlPtr<IQlDispatch> &svrIntf);
    // Never attached: a new field object of the library's class (it belongs to no table).
    void Connect();
    void Disconnect() { FIntf.reset(); }
    const TQlPtr<IQlDispatch> &DefaultInterface();

    QString AsString();
    void SetAsString(const QString &value);
    int AsInteger();
    void SetAsInteger(int value);
    QString fieldName() const { return _FieldName; }
    TFieldType dataType();
    void SetDataType(TFieldType value);
    void SetFieldType(TFieldType value) { SetDataType(value); }
    QString AsBase64String();
    void SetAsBase64String(const QString &value);
    // A double: amounts keep their precision.
    double AsFloat();
    void SetAsFloat(double value);
    TDateTime AsDateTime();
    void SetAsDateTime(TDateTime value);
    Variant value();
    void SetValue(const Variant &value);
    bool IsNull();
    bool AsBoolean();
    void SetAsBoolean(bool value);
    QByteArray AsBytes();
    void SetAsBytes(const QByteArray &value);
    bool IsKey();
    void SetIsKey(bool value);
    bool AutoIncrement();
    void SetAutoIncrement(bool value);
    bool ReadOnly();
    void SetReadOnly(bool value);
    int OracleProviderType();
    void SetOracleProviderType(int value);
    int MsProviderType();
    void SetMsProviderType(int value);
    int Size();
    void SetSize(int value);
    bool IsChanged();
    int FieldNo();
    TNetDataSet *DataSet() const { return owner; }
    void Clear();

    // Reads the column name once, when attached.
    void ReadFieldName();

private:
    bool NoRows();
    Variant Get(int32_t dispId);
    void Put(int32_t dispId, const Variant &value);

    TQlPtr<IQlDispatch> FIntf;
    QString _FieldName;
    TNetDataSet *owner;
};

class TNetBlobField : public TNetField
{
public:
    using TNetField::TNetField;
};
class TNetNumericField : public TNetField
{
public:
    using TNetField::TNetField;
};
class TNetIntegerField : public TNetNumericField
{
public:
    using TNetNumericField::TNetNumericField;
};
class TNetSmallintField : public TNetIntegerField
{
public:
    using TNetIntegerField::TNetIntegerField;
};
class TNetWordField : public TNetIntegerField
{
public:
    using TNetIntegerField::TNetIntegerField;
};
class TNetLargeIntField : public TNetNumericField
{
public:
    using TNetNumericField::TNetNumericField;
};
class TNetFMTBCDField : public TNetNumericField
{
public:
    using TNetNumericField::TNetNumericField;
};
class TNetFloatField : public TNetNumericField
{
public:
    using TNetNumericField::TNetNumericField;
};
class TNetStringField : public TNetField
{
public:
    using TNetField::TNetField;
};
class TNetWideStringField : public TNetStringField
{
public:
    using TNetStringField::TNetStringField;
};
class TNetBinaryField : public TNetField
{
public:
    using TNetField::TNetField;
};
class TNetBytesField : public TNetBinaryField
{
public:
    using TNetBinaryField::TNetBinaryField;
};
class TNetDateTimeField : public TNetField
{
public:
    using TNetField::TNetField;
};
class TNetBooleanField : public TNetField
{
public:
    using TNetField::TNetField;
};

// The typed wrapper for a managed type name; raises "Unsupported .Net DataType (\"name\")!".
std::unique_ptr<TNetField> CreateNetFieldForType(const QString &netTypeName, TNetDataSet *owner);

class TNetFields
{
public:
    explicit TNetFields(TNetDataSet *dataSet) : FDataSet(dataSet) {}
    // Frees the wrappers without touching the managed table.
    ~TNetFields();
    TNetFields(const TNetFields &) = delete;
    TNetFields &operator=(const TNetFields &) = delete;

    int Count();
    TNetField *Field(int index);
    TNetField *operator[](int index) { return Field(index); }
    int IndexOf(const TNetField *field);
    TNetDataSet *DataSet() const { return FDataSet; }

    // Names compared ignoring case.
    TNetField *FindField(const QString &fieldName);
    // Raises "Field \"name\" not found!".
    TNetField *FieldByName(const QString &fieldName);
    TNetField *Add(const QString &name);
    TNetField *Add(const QString &name, TFieldType fieldType);
    // Takes the column out of the managed table; the wrapper goes to the caller.
    std::unique_ptr<TNetField> Remove(TNetField *field);
    void Clear();
    void LoadFields();
    bool FieldsLoaded = false;

private:
    void EnsureLoaded();
    void Enter(std::unique_ptr<TNetField> field);

    std::vector<std::unique_ptr<TNetField>> FList;
    QHash<QString, TNetField *> FieldDict;
    TNetDataSet *FDataSet;
};

class TNetParameter
{
public:
    QString Name;
    Variant value;
    TFieldType DataType = ftUnknown;
    // Computed from DataType on first read (the type's provider code) and kept.
    int ProviderType();
    void SetProviderType(int value);

private:
    bool FProviderTypeSet = false;
    int FProviderType = 0;
};

class TNetParameters
{
public:
    explicit TNetParameters(TNetDataSet *owner) : owner(owner) {}
    TNetParameter *AddParameter();
    // Names compared exactly.
    TNetParameter *FindParam(const QString &name);
    // Raises "Parameter \"name\" not found.".
    TNetParameter *ParamByName(const QString &name);
    void Refresh() {}
    int Count() const { return int(items.size()); }
    TNetParameter *Items(int index) { return items.at(size_t(index)).get(); }
    void Clear() { items.clear(); }

private:
    TNetDataSet *owner;
    std::vector<std::unique_ptr<TNetParameter>> items;
};

class TSql
{
public:
    QString Text;
    void Add(const QString &text) { Text += text; }
};

class TNetDataSet
{
public:
    explicit TNetDataSet(TNetClient *owner = nullptr);
    // Empties the managed table (as every holder of it then sees) and frees the wrappers.
    ~TNetDataSet();
    TNetDataSet(const TNetDataSet &) = delete;
    TNetDataSet &operator=(const TNetDataSet &) = delete;

    void ConnectTo(const TQlPtr<IQlDispatch> &svrIntf);
    // Raises "TNetDataSet component is not connected!" when no table is attached.
    void Connect();
    void Disconnect();
    const TQlPtr<IQlDispatch> &DefaultInterface();
    bool Connected() const { return static_cast<bool>(FIntf); }
    TNetClient *Owner() const { return owner; }

    void Next();
    void Prior();
    void First();
    void Last();
    bool Eof();
    int GetCurrentPosition();
    int RecNo() { return GetCurrentPosition(); }
    void SetCurrentPosition(int newIndex);
    bool Bof() { return RecNo() == 0; }
    int RecordCount();
    bool IsEmpty() { return RecordCount() == 0; }

    bool DoLocate(const QString &fieldName, const Variant &value, const QString &sortKeyOrFields);
    // The options are ignored.
    bool Locate(const QString &keyFields, const Variant &keyValues, int options = 0);
    void ClearLocate();
    void AddSort(const QString &sortKey, const QString &fieldNames);

    void AcceptChanges();
    void RejectChanges();
    void Append();
    void Delete();
    void BeginLoad();
    void EndLoad();
    void LoadFromFile(const QString &fileName);
    // Values are written field by field; these do nothing.
    void Edit() {}
    void Post() {}
    void Close() {}

    TNetField *FieldByName(const QString &fieldName) { return FFields->FieldByName(fieldName); }
    TNetField *FindField(const QString &fieldName) { return FFields->FindField(fieldName); }
    int FieldCount() { return FFields->Count(); }
    // Frees the wrappers and empties the managed table of rows and columns.
    void ClearFields();

    // One parameter per name the library finds in the SQL text.
    void AddParamsFromSql();

    TNetFields &Fields() { return *FFields; }
    TNetParameters &Parameters() { return *FParameters; }
    TSql &sql() { return *FSql; }
    QString CommandText() const { return FSql->Text; }
    void SetCommandText(const QString &text) { FSql->Text = text; }

    bool CaseSensitive();
    void SetCaseSensitive(bool value);
    int CommandTimeout();
    void SetCommandTimeout(int value);
    QString TableName();
    void SetTableName(const QString &value);
    bool IncludeTableSchema();
    void SetIncludeTableSchema(bool value);
    bool LogToKuaRequest();
    void SetLogToKuaRequest(bool value);

    Variant Call(int32_t dispId, const std::vector<Variant> &args = {});

private:
    std::unique_ptr<TNetFields> FFields;
    std::unique_ptr<TNetParameters> FParameters;
    std::unique_ptr<TSql> FSql;
    TQlPtr<IQlDispatch> FIntf;
    TNetClient *owner;
};

// The current row of a managed data set as the record readers (conditions, variables) read it.
class TNetDataSetRecords : public TRecordSource
{
public:
    explicit TNetDataSetRecords(TNetDataSet *dataSet) : dataSet(dataSet) {}

    void First() override { dataSet->First(); }
    void Next() override { dataSet->Next(); }
    bool Eof() const override { return dataSet->Eof(); }
    TRecordFieldKind FieldKindOf(const QString &fieldName) const override;
    bool FieldIsNull(const QString &fieldName) const override;
    QString FieldText(const QString &fieldName) const override;
    Variant FieldValue(const QString &fieldName) const override;
    TDateTime FieldDateTime(const QString &fieldName) const override;
    int NestedCount(const QString &, bool) const override { return 0; }
    bool IsNested() const override { return false; }
    TRecordSource *ParentSource() override { return nullptr; }
    bool IsManaged() const override { return true; }
    int Position() const override { return dataSet->RecNo(); }
    void MoveTo(int position) override { dataSet->SetCurrentPosition(position); }

private:
    TNetDataSet *dataSet;
};
