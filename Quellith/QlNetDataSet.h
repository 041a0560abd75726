#pragma once

// The library's small in-memory table handed to the host: typed columns, rows with their original and
// current values, a cursor, a located subset with a sort, and one field object per column.

#include "Quellith/QlCom.h"

#include <QMap>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class TQlNetField;

class TQlNetDataSet final : public INetDataSet, public IQlEventSource, public TQlComObject
{
public:
    TQlNetDataSet();
    ~TQlNetDataSet() override;

    QL_UNKNOWN_MEMBERS
    QL_DISPATCH_MEMBERS
    QlStatus Advise(const QlGuid &eventsIid, IQlDispatch *sink, uint32_t *cookie) noexcept override;
    QlStatus Unadvise(uint32_t cookie) noexcept override;

    // The table's own work, also used by the library (the certificate list).
    TQlNetField *AddColumn(const QString &name, const QString &typeName);
    void RemoveColumn(const QString &name);
    void ClearData();
    void AddNewRow();
    void DeleteRow();
    void AcceptChanges();
    void RejectChanges();
    bool DoLocate(const QString &fieldNames, const Variant &value, const QString &sortKeyOrFields);
    void ClearLocate();
    void AddSort(const QString &sortKey, const QString &fieldNames);
    int RecordCount() const;
    int Index() const { return index; }
    void SetCurrentPosition(int newIndex);
    int ColumnCount() const { return static_cast<int>(columns.size()); }
    TQlNetField *FieldAt(int i) const;
    // -1 when none; names compared ignoring case unless the table is case-sensitive, an exact match first.
    int ColumnIndex(const QString &name) const;
    static QStringList ParamsFromSql(const QString &sql);
    void SetTableName(const QString &name) { tableName = name; }
    // Leaves a located subset, clears the table and reads the file (a ".xml" or ".dt" one; any other
    // name leaves the table empty).
    void LoadFromFile(const QString &fileName);
    // A loaded row, unchanged: its values in column order, converted to the columns' types.
    void AppendLoadedRow(const std::vector<Variant> &values);

    // Value access of the fields: the current row's value of a column.
    bool HasRows() const { return RecordCount() > 0; }
    Variant CurrentValue(int column) const;
    void SetCurrentValue(int column, const Variant &value);
    bool CurrentValueChanged(int column) const;
    QString ColumnType(int column) const;
    void SetColumnType(int column, const QString &typeName);
    Variant ColumnProperty(int column, const QString &name) const;
    void SetColumnProperty(int column, const QString &name, const Variant &value);
    QString ColumnName(int column) const;

private:
    struct Column
    {
        QString Name;
        QString TypeName;
        QMap<QString, Variant> Props;
        TQlNetField *Field = nullptr;
    };
    struct Row
    {
        std::vector<Variant> Original, Current;
        bool HasOriginal = false, HasCurrent = true;
    };
    using RowPtr = std::shared_ptr<Row>;

    // Orders rows, and a row against wanted key values, by the key columns.
    struct TKeyLess
    {
        const std::vector<int> &Columns;
        bool CaseSensitive;
        bool operator()(const RowPtr &a, const RowPtr &b) const;
        bool operator()(const RowPtr &a, const std::vector<Variant> &key) const;
        bool operator()(const std::vector<Variant> &key, const RowPtr &b) const;
    };
    // The current rows sorted by those columns, built on first use and dropped by any change.
    const std::vector<RowPtr> &DataView(const std::vector<int> &keyColumns);
    // Reads a table file: ".xml" the table XML, ".dt" the same gzip-compressed.
    void LoadTableFile(const QString &fileName);

    void *QueryInterfaceImpl(const QlGuid &iid);
    const std::vector<RowPtr> &Active() const { return inLocate ? located : rows; }
    Row &CurrentRow() const;
    void LeaveLocate();
    void BuildMembers();

    TQlMemberTable members{QStringLiteral("NetDataSet")};
    TQlEventPoint events{IID_INetDataSetEvents};
    std::vector<Column> columns;
    std::vector<RowPtr> rows;
    std::vector<RowPtr> located;
    bool inLocate = false;
    int index = 0;
    QMap<QString, QString> sortValues;
    std::map<std::vector<int>, std::vector<RowPtr>> dataViews;
    bool caseSensitive = false;
    int commandTimeout = 30;
    QString tableName;
    bool includeTableSchema = false;
    bool logToKuaRequest = true;
    bool flagProperty = false;
    QString lastFileName;
    struct Parameter
    {
        QString Name;
        int ProviderType;
        Variant Value;
    };
    std::vector<Parameter> parameters;
};

class TQlNetField final : public INetField, public TQlComObject
{
public:
    // Unattached (made from its class): every access fails.
    TQlNetField();
    TQlNetField(TQlNetDataSet *dataSet, const QString &columnName);
    ~TQlNetField() override;

    QL_UNKNOWN_MEMBERS
    QL_DISPATCH_MEMBERS

    const QString &ColumnName() const { return columnName; }
    void Rename(const QString &name) { columnName = name; }
    void Detach() { dataSet = nullptr; }

private:
    void *QueryInterfaceImpl(const QlGuid &iid);
    int Column() const;
    void BuildMembers();

    TQlMemberTable members{QStringLiteral("NetField")};
    TQlNetDataSet *dataSet = nullptr; // the data set owns the field; it detaches it when it goes
    QString columnName;
};

// The table of a table XML document (docs/table-xml.md) into a data set; raises with the reason.
void QlLoadTableXml(TQlNetDataSet &dataSet, const QByteArray &xml);
// A gzip table file's inflated bytes (capped); raises for a cut or damaged stream.
QByteArray QlInflateTableFile(const QByteArray &gzip);

// A value converted to a column's type; raises naming the column.
Variant QlToColumnType(const Variant &value, const QString &typeName, const QString &column);
// The order of the locate's sorted views, consistent with its key equality.
int QlKeyCompare(const Variant &a, const Variant &b, bool caseSensitive);

// The provider type a column of that value type reports when none is stored.
int QlDefaultProviderType(const QString &typeName);
// Whether a column may have that value type.
bool QlKnownColumnType(const QString &typeName);
