/*
 * Presents a managed table to the program as a data set, turning each cursor move, column access
 * and value read or write into a numbered dispatch call on an interface pointer. A table has to be
 * attached with ConnectTo() before the data set can make such calls; only the SQL text and the
 * parameters live here. The column list is read from the table on first use, with one wrapper per
 * column whose class follows the managed type name. Wrappers cache the column name but no values,
 * so each read asks the managed column again. The reader at the end offers the current row to code
 * that reads records, choosing by wrapper class.
 */
#include "Client/transport/TNetDataSet.h"

#include "Client/transport/kNetFieldSerialisation.h"
#include "Client/transport/kOleClasses.h"

#include "Platform/rtl/NumberFormat.h"

namespace {

// The largest 32-bit int; Size() reports a column of this size as 0.
constexpr int kUnlimitedSize = 2147483647;

} // namespace

// ---- field --------------------------------------------------------------------------------------------

TNetField::TNetField(TNetDataSet *owner) : owner(owner) {}
TNetField::~TNetField() = default;

// Does not read the name: ReadFieldName() has to follow, or fieldName() stays empty.
void TNetField::ConnectTo(const TQlPtr<IQlDispatch> &svrIntf) { FIntf = svrIntf; }

void TNetField::Connect()
{
    // A column given by ConnectTo() is kept; an object is created only when there is none.
    if (!FIntf)
        FIntf = CreateComObjectAs<IQlDispatch>(CLSID_NetField, IID_INetField);
}

const TQlPtr<IQlDispatch> &TNetField::DefaultInterface()
{
    // A field without a column gets its own object here instead of failing, unlike the data set,
    // whose DefaultInterface() raises.
    Connect();
    return FIntf;
}

// The local copy also serves as the dictionary key: Enter() and Remove() both build the key from
// it, so it must not change while the field is in the list.
void TNetField::ReadFieldName() { _FieldName = Get(NetFieldDisp::FieldName).ToString(); }

Variant TNetField::Get(int32_t dispId) { return QlCall(DefaultInterface(), dispId); }
void TNetField::Put(int32_t dispId, const Variant &value) { QlPut(DefaultInterface(), dispId, value); }

// A field without an owner never counts as rowless, so its reads go on to the null test and the
// column.
bool TNetField::NoRows() { return owner && owner->RecordCount() == 0; }

// Null and an empty table are left to the managed column here, whereas AsFloat() and AsDateTime()
// test for both first.
QString TNetField::AsString() { return Get(NetFieldDisp::AsString).ToString(); }
void TNetField::SetAsString(const QString &value) { SetValue(value); }
int TNetField::AsInteger() { return Get(NetFieldDisp::AsInteger).ToInt(); }
void TNetField::SetAsInteger(int value) { SetValue(value); }

TFieldType TNetField::dataType()
{
    const QString typeName = Get(NetFieldDisp::DataType).ToString();
    // The raw size is wanted here; Size() would turn the unlimited value, and the size of other
    // types, into 0.
    const int size = Get(NetFieldDisp::Size).ToInt();
    return FieldTypeOfNetTypeName(typeName, size);
}

void TNetField::SetDataType(TFieldType value) { Put(NetFieldDisp::DataType, NetTypeNameOfFieldType(value)); }

QString TNetField::AsBase64String()
{
    // The row count comes first, so with an empty table the column is not even asked whether it is
    // null.
    if (NoRows() || IsNull())
        return QString();
    return Get(NetFieldDisp::AsBase64String).ToString();
}
void TNetField::SetAsBase64String(const QString &value) { SetValue(value); }

double TNetField::AsFloat()
{
    // Null and an empty table both read as 0; a caller that must tell them from a real 0 asks
    // IsNull() and the row count itself, as FieldText() does.
    if (NoRows() || IsNull())
        return 0;
    return Get(NetFieldDisp::AsFloat).ToDouble();
}
void TNetField::SetAsFloat(double value) { SetValue(value); }

TDateTime TNetField::AsDateTime()
{
    if (NoRows() || IsNull())
        return TDateTime(0);
    return Get(NetFieldDisp::AsDateTime).ToDateTime();
}
void TNetField::SetAsDateTime(TDateTime value) { SetValue(value); }

Variant TNetField::value()
{
    if (NoRows() || IsNull())
        return Variant::Null();
    return Get(NetFieldDisp::Value);
}

// The typed setters and Clear() all end here and write the one Value property, whatever the
// column's type.
void TNetField::SetValue(const Variant &value)
{
    // Resolved first, so that the type test below sees the type of the value itself and not that
    // of a reference to it.
    const Variant v = value.Deref();
    const TVarType t = VarType(v);
    // Native texts go as the automation's wide text.
    if (t == varString || t == varUString)
        Put(NetFieldDisp::Value, Variant(v.ToString()));
    else
        Put(NetFieldDisp::Value, v);
}

bool TNetField::IsNull() { return Get(NetFieldDisp::IsNull).ToBool(); }
bool TNetField::AsBoolean() { return Get(NetFieldDisp::AsBoolean).ToBool(); }
void TNetField::SetAsBoolean(bool value) { SetValue(value); }

QByteArray TNetField::AsBytes()
{
    if (IsNull())
        return QByteArray();
    return Get(NetFieldDisp::AsBytes).ToBytes();
}

void TNetField::SetAsBytes(const QByteArray &value)
{
    // An empty array is stored as null, and AsBytes() reads null back as an empty array, so the
    // two cannot be told apart after a write.
    SetValue(value.isEmpty() ? Variant::Null() : Variant(value));
}

bool TNetField::IsKey() { return Get(NetFieldDisp::IsKey).ToBool(); }
// Like the setters below, this changes a property of the column and not the row's value, so it
// goes through Put() and not SetValue().
void TNetField::SetIsKey(bool value) { Put(NetFieldDisp::IsKey, value); }
bool TNetField::AutoIncrement() { return Get(NetFieldDisp::AutoIncrement).ToBool(); }
void TNetField::SetAutoIncrement(bool value) { Put(NetFieldDisp::AutoIncrement, value); }
bool TNetField::ReadOnly() { return Get(NetFieldDisp::ReadOnly).ToBool(); }
void TNetField::SetReadOnly(bool value) { Put(NetFieldDisp::ReadOnly, value); }
int TNetField::OracleProviderType() { return Get(NetFieldDisp::OracleProviderType).ToInt(); }
void TNetField::SetOracleProviderType(int value) { Put(NetFieldDisp::OracleProviderType, value); }
int TNetField::MsProviderType() { return Get(NetFieldDisp::MsProviderType).ToInt(); }
void TNetField::SetMsProviderType(int value) { Put(NetFieldDisp::MsProviderType, value); }

int TNetField::Size()
{
    const QString typeName = Get(NetFieldDisp::DataType).ToString();
    // Only text and byte arrays report a size: a System.Int32 column gives 0 without being asked
    // for one, a System.String of 50 gives 50, and one of 2147483647 gives 0.
    if (typeName != QLatin1String("System.String") && typeName != QLatin1String("System.Byte[]"))
        return 0;
    const int size = Get(NetFieldDisp::Size).ToInt();
    return size == kUnlimitedSize ? 0 : size;
}

void TNetField::SetSize(int value) { Put(NetFieldDisp::Size, value); }
bool TNetField::IsChanged() { return Get(NetFieldDisp::IsChanged).ToBool(); }
// The position in the owner's column list, which this call may load; -1 without an owner or once
// Remove() has taken the field out.
int TNetField::FieldNo() { return owner ? owner->Fields().IndexOf(this) : -1; }
void TNetField::Clear() { SetValue(Variant::Null()); }

// Names are compared exactly, case included. The class chosen here decides later how FieldKindOf()
// and FieldText() treat the column, and a type without a match raises, which makes LoadFields()
// give up the whole list.
std::unique_ptr<TNetField> CreateNetFieldForType(const QString &t, TNetDataSet *owner)
{
    if (t == QLatin1String("System.Int32"))
        return std::make_unique<TNetIntegerField>(owner);
    if (t == QLatin1String("System.Int16"))
        return std::make_unique<TNetSmallintField>(owner);
    if (t == QLatin1String("System.Byte"))
        return std::make_unique<TNetWordField>(owner);
    if (t == QLatin1String("System.Int64"))
        return std::make_unique<TNetLargeIntField>(owner);
    if (t == QLatin1String("System.DateTime"))
        return std::make_unique<TNetDateTimeField>(owner);
    // A time span is wrapped as bytes and not as a date, so FieldKindOf() reports it as text.
    if (t == QLatin1String("System.TimeSpan"))
        return std::make_unique<TNetBytesField>(owner);
    if (t == QLatin1String("System.Double") || t == QLatin1String("System.Single"))
        return std::make_unique<TNetFloatField>(owner);
    if (t == QLatin1String("System.Decimal") || t == QLatin1String("SqlDecimal"))
        return std::make_unique<TNetFMTBCDField>(owner);
    if (t == QLatin1String("System.Boolean"))
        return std::make_unique<TNetBooleanField>(owner);
    if (t == QLatin1String("System.Byte[]"))
        return std::make_unique<TNetBlobField>(owner);
    // A Guid is handled as text, in the same class as a string.
    if (t == QLatin1String("System.String") || t == QLatin1String("System.Guid"))
        return std::make_unique<TNetWideStringField>(owner);
    throw Exception(QStringLiteral("Unsupported .Net DataType (\"%1\")!").arg(t));
}

// ---- fields -------------------------------------------------------------------------------------------

TNetFields::~TNetFields() = default;

// The public lookups, Add() and Remove() call this first. Enter() must not: LoadFields() uses it
// while FieldsLoaded is still false, and the load would start again inside itself.
void TNetFields::EnsureLoaded()
{
    if (!FieldsLoaded)
        LoadFields();
}

int TNetFields::Count()
{
    EnsureLoaded();
    return int(FList.size());
}

TNetField *TNetFields::Field(int index)
{
    EnsureLoaded();
    // Valid indexes run from 0 to Count() - 1, so an empty list refuses 0 as well.
    if (index < 0 || index >= int(FList.size()))
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
    return FList[size_t(index)].get();
}

int TNetFields::IndexOf(const TNetField *field)
{
    EnsureLoaded();
    // Compared by address and not by name, so a wrapper of another data set is not found even when
    // its column has the same name.
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i].get() == field)
            return int(i);
    return -1;
}

TNetField *TNetFields::FindField(const QString &fieldName)
{
    EnsureLoaded();
    // The pointer still belongs to the list; it is dead once the column is removed or the list is
    // cleared or reloaded.
    return FieldDict.value(fieldName.toUpper(), nullptr);
}

TNetField *TNetFields::FieldByName(const QString &fieldName)
{
    TNetField *f = FindField(fieldName);
    if (!f)
        throw Exception(QStringLiteral("Field \"%1\" not found!").arg(fieldName));
    return f;
}

void TNetFields::Enter(std::unique_ptr<TNetField> field)
{
    // The key is checked before either container changes, so a duplicate leaves the list as it was
    // and the rejected wrapper is freed.
    const QString key = field->fieldName().toUpper();
    // Names that differ only in case cannot share the dictionary.
    if (FieldDict.contains(key))
        throw Exception(QStringLiteral("Duplicates not allowed"));
    // Has to come before the move below, which leaves field empty.
    FieldDict.insert(key, field.get());
    FList.push_back(std::move(field));
}

TNetField *TNetFields::Add(const QString &name) { return Add(name, ftWideString); }

TNetField *TNetFields::Add(const QString &name, TFieldType fieldType)
{
    // Without this the new wrapper would join a list still marked as not loaded, and the next
    // access would rebuild that list and free the wrapper just returned.
    EnsureLoaded();
    const QString typeName = NetTypeNameOfFieldType(fieldType);
    const Variant column = FDataSet->Call(NetDataSetDisp::AddColumn, {name, typeName});
    std::unique_ptr<TNetField> field = CreateNetFieldForType(typeName, FDataSet);
    field->ConnectTo(QlDispatchOf(column));
    // The name is read back from the new column, so the key is the name the managed table holds
    // and not the argument.
    field->ReadFieldName();
    TNetField *added = field.get();
    Enter(std::move(field));
    return added;
}

std::unique_ptr<TNetField> TNetFields::Remove(TNetField *field)
{
    EnsureLoaded();
    std::unique_ptr<TNetField> taken;
    for (auto it = FList.begin(); it != FList.end(); ++it)
        if (it->get() == field) {
            // Held here, the wrapper outlives its list entry; its name is still needed below.
            taken = std::move(*it);
            FList.erase(it);
            break;
        }
    // A field that is not in this list gives null, and the managed table is left alone.
    if (!taken)
        return taken;
    FieldDict.remove(taken->fieldName().toUpper());
    FDataSet->Call(NetDataSetDisp::RemoveColumn, {taken->fieldName()});
    return taken;
}

void TNetFields::Clear()
{
    // Taking the last entry each time means that erasing it shifts no other. Each step also
    // removes the column from the managed table and frees the wrapper, since the returned pointer
    // is dropped.
    while (!FList.empty())
        Remove(FList.back().get());
    FieldDict.clear();
    // The next access reads the columns from the table anew.
    FieldsLoaded = false;
}

void TNetFields::LoadFields()
{
    // A table that fails to load leaves no half list behind: the next access tries again whole.
    FList.clear();
    FieldDict.clear();
    try {
        const int count = FDataSet->Call(NetDataSetDisp::FieldCount).ToInt();
        // Columns Id (System.Int32) and Name (System.String) give a TNetIntegerField and a
        // TNetWideStringField in that order, under the keys ID and NAME.
        for (int i = 0; i < count; ++i) {
            const TQlPtr<IQlDispatch> column = QlDispatchOf(FDataSet->Call(NetDataSetDisp::FieldByIndex, {i}));
            // Asked of the column directly, because the wrapper's class depends on the answer and
            // no wrapper exists yet.
            const QString typeName = QlCall(column, NetFieldDisp::DataType).ToString();
            std::unique_ptr<TNetField> field = CreateNetFieldForType(typeName, FDataSet);
            field->ConnectTo(column);
            // Must precede Enter(), which files the field under this name.
            field->ReadFieldName();
            Enter(std::move(field));
        }
    } catch (...) {
        FList.clear();
        FieldDict.clear();
        throw;
    }
    FieldsLoaded = true;
}

// ---- parameters ---------------------------------------------------------------------------------------

int TNetParameter::ProviderType()
{
    // A flag marks the code as known because a caller may set any number, 0 included. Once it is
    // set, a later change of DataType no longer alters the code.
    if (!FProviderTypeSet) {
        FProviderType = NetTypeCodeOfFieldType(DataType);
        FProviderTypeSet = true;
    }
    return FProviderType;
}

void TNetParameter::SetProviderType(int value)
{
    FProviderType = value;
    FProviderTypeSet = true;
}

TNetParameter *TNetParameters::AddParameter()
{
    // Each parameter is its own allocation, so pointers handed out earlier stay valid while the
    // list grows, until Clear().
    items.push_back(std::make_unique<TNetParameter>());
    return items.back().get();
}

TNetParameter *TNetParameters::FindParam(const QString &name)
{
    // AddParameter() does not check names; among equal ones the first added wins.
    for (auto &p : items)
        if (p->Name == name)
            return p.get();
    return nullptr;
}

TNetParameter *TNetParameters::ParamByName(const QString &name)
{
    TNetParameter *p = FindParam(name);
    if (!p)
        throw Exception(QStringLiteral("Parameter \"%1\" not found.").arg(name));
    return p;
}

// ---- data set -----------------------------------------------------------------------------------------

TNetDataSet::TNetDataSet(TNetClient *owner)
    : FFields(std::make_unique<TNetFields>(this)),
      FParameters(std::make_unique<TNetParameters>(this)),
      FSql(std::make_unique<TSql>()),
      owner(owner)
{
}

TNetDataSet::~TNetDataSet()
{
    // After Disconnect() there is nothing to call, and the managed table keeps its contents.
    if (FIntf) {
        // An exception leaving a destructor would end the program, so a failure is only reported.
        try {
            ClearFields();
        } catch (const std::exception &e) {
            qWarning("Emptying a managed table failed: %s", e.what());
        }
    }
    // The wrappers hold pointers to columns, so they go before the table's own pointer.
    FFields.reset();
    FParameters.reset();
    FSql.reset();
    FIntf.reset();
}

void TNetDataSet::ConnectTo(const TQlPtr<IQlDispatch> &svrIntf)
{
    Disconnect();
    FIntf = svrIntf;
}

// Only a check: unlike TNetField::Connect(), it creates nothing.
void TNetDataSet::Connect()
{
    if (!FIntf)
        throw Exception(QStringLiteral("TNetDataSet component is not connected!"));
}

// Drops the pointer alone; wrappers, parameters and SQL text stay.
void TNetDataSet::Disconnect() { FIntf.reset(); }

const TQlPtr<IQlDispatch> &TNetDataSet::DefaultInterface()
{
    Connect();
    return FIntf;
}

// Methods and property reads both pass through here, and an unattached table raises before
// anything is sent. Property writes use QlPut() instead.
Variant TNetDataSet::Call(int32_t dispId, const std::vector<Variant> &args) { return QlCall(DefaultInterface(), dispId, args); }

void TNetDataSet::Next() { Call(NetDataSetDisp::Next); }
void TNetDataSet::Prior() { Call(NetDataSetDisp::Prev); }
void TNetDataSet::First() { Call(NetDataSetDisp::First); }
void TNetDataSet::Last() { Call(NetDataSetDisp::Last); }
bool TNetDataSet::Eof() { return Call(NetDataSetDisp::Eof).ToBool(); }
int TNetDataSet::GetCurrentPosition() { return Call(NetDataSetDisp::GetCurrentPosition).ToInt(); }
void TNetDataSet::SetCurrentPosition(int newIndex) { Call(NetDataSetDisp::SetCurrentPosition, {newIndex}); }
int TNetDataSet::RecordCount() { return Call(NetDataSetDisp::RecordCount).ToInt(); }

bool TNetDataSet::DoLocate(const QString &fieldName, const Variant &value, const QString &sortKeyOrFields)
{
    return Call(NetDataSetDisp::DoLocate, {fieldName, value, sortKeyOrFields}).ToBool();
}

bool TNetDataSet::Locate(const QString &keyFields, const Variant &keyValues, int)
{
    // No sort key is named; a caller that has one passes it to DoLocate().
    return DoLocate(keyFields, keyValues, QString());
}

void TNetDataSet::ClearLocate() { Call(NetDataSetDisp::ClearLocate); }
void TNetDataSet::AddSort(const QString &sortKey, const QString &fieldNames) { Call(NetDataSetDisp::AddSort, {sortKey, fieldNames}); }
void TNetDataSet::AcceptChanges() { Call(NetDataSetDisp::AcceptChanges); }
void TNetDataSet::RejectChanges() { Call(NetDataSetDisp::RejectChanges); }
void TNetDataSet::Append() { Call(NetDataSetDisp::AddNewRow); }
void TNetDataSet::Delete() { Call(NetDataSetDisp::DeleteRow); }
void TNetDataSet::BeginLoad() { Call(NetDataSetDisp::BeginLoad); }
void TNetDataSet::EndLoad() { Call(NetDataSetDisp::EndLoad); }

void TNetDataSet::LoadFromFile(const QString &fileName)
{
    // Replacing the list frees the wrappers without sending RemoveColumn, as Clear() would, and
    // leaves the new list unloaded, so the next access reads the columns as they are after the
    // load. Field pointers obtained earlier are dead from here on.
    FFields = std::make_unique<TNetFields>(this);
    Call(NetDataSetDisp::LoadFromFile, {fileName});
}

void TNetDataSet::ClearFields()
{
    // Removes the loaded columns one by one; the call after it then clears what the table still
    // holds.
    FFields->Clear();
    Call(NetDataSetDisp::ClearData);
}

void TNetDataSet::AddParamsFromSql()
{
    const QString names = Call(NetDataSetDisp::AddParamsFromSql, {FSql->Text}).ToString();
    // Splitting an empty text would still give one empty line, and so a parameter without a name.
    if (names.isEmpty())
        return;
    QStringList lines = names.split(QStringLiteral("\r\n"));
    // The names "A" and "B" on two lines add two parameters in that order, after those already in
    // the list.
    for (const QString &line : lines) {
        TNetParameter *p = FParameters->AddParameter();
        p->Name = line;
        // A starting type; a caller that changes it must do so before ProviderType() is first
        // read, which fixes the code.
        p->DataType = ftWideString;
    }
}

bool TNetDataSet::CaseSensitive() { return Call(NetDataSetDisp::CaseSensitive).ToBool(); }
void TNetDataSet::SetCaseSensitive(bool value) { QlPut(DefaultInterface(), NetDataSetDisp::CaseSensitive, value); }
int TNetDataSet::CommandTimeout() { return Call(NetDataSetDisp::CommandTimeout).ToInt(); }
void TNetDataSet::SetCommandTimeout(int value) { QlPut(DefaultInterface(), NetDataSetDisp::CommandTimeout, value); }
QString TNetDataSet::TableName() { return Call(NetDataSetDisp::TableName).ToString(); }
void TNetDataSet::SetTableName(const QString &value) { QlPut(DefaultInterface(), NetDataSetDisp::TableName, value); }
bool TNetDataSet::IncludeTableSchema() { return Call(NetDataSetDisp::IncludeTableSchema).ToBool(); }
void TNetDataSet::SetIncludeTableSchema(bool value) { QlPut(DefaultInterface(), NetDataSetDisp::IncludeTableSchema, value); }
bool TNetDataSet::LogToKuaRequest() { return Call(NetDataSetDisp::LogToKuaRequest).ToBool(); }
void TNetDataSet::SetLogToKuaRequest(bool value) { QlPut(DefaultInterface(), NetDataSetDisp::LogToKuaRequest, value); }

// ---- record reader ------------------------------------------------------------------------------------

TRecordFieldKind TNetDataSetRecords::FieldKindOf(const QString &fieldName) const
{
    TNetField *f = dataSet->FindField(fieldName);
    if (!f)
        return TRecordFieldKind::Missing;
    if (dynamic_cast<TNetDateTimeField *>(f))
        return TRecordFieldKind::DateTime;
    // Also matches the derived classes, so integer, large integer, decimal and float columns are
    // all numeric. Booleans, blobs and time spans fall through to text.
    if (dynamic_cast<TNetNumericField *>(f))
        return TRecordFieldKind::Numeric;
    return TRecordFieldKind::Text;
}

bool TNetDataSetRecords::FieldIsNull(const QString &fieldName) const
{
    TNetField *f = dataSet->FindField(fieldName);
    // A missing column counts as null, and so does any column while the table has no rows.
    return !f || dataSet->RecordCount() == 0 || f->IsNull();
}

QString TNetDataSetRecords::FieldText(const QString &fieldName) const
{
    // The null test for numbers is repeated below because AsFloat() turns null into 0: a null
    // amount has to read as empty text and not as "0". Integer columns skip the formatting and use
    // AsString().
    TNetField *f = dataSet->FindField(fieldName);
    if (!f)
        return QString();
    // Numbers with the program's own separators, so that they read back as the conditions expect.
    if (dynamic_cast<TNetFloatField *>(f) || dynamic_cast<TNetFMTBCDField *>(f))
        return dataSet->RecordCount() == 0 || f->IsNull() ? QString() : FloatToStr(f->AsFloat());
    return f->AsString();
}

Variant TNetDataSetRecords::FieldValue(const QString &fieldName) const
{
    TNetField *f = dataSet->FindField(fieldName);
    return f ? f->value() : Variant::Null();
}

TDateTime TNetDataSetRecords::FieldDateTime(const QString &fieldName) const
{
    TNetField *f = dataSet->FindField(fieldName);
    // A missing column gives the same zero date as a null one; FieldKindOf() tells them apart.
    return f ? f->AsDateTime() : TDateTime(0);
}
