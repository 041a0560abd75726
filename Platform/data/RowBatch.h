#pragma once

#include "Platform/data/DB.h"

#include <QString>
#include <QStringView>

#include <memory>

class TField;
class TFieldDefs;
class Variant;

// Rows built apart from any table, for a table of the given field definitions, and handed to it whole
// (TClientDataSet::ReplaceRows): a reader that fails half way through its input leaves the table as it was,
// and a long load goes without the edit cycle of each row. A row starts with every column null; each setter
// converts and checks its value as a field of the column would (a text too long is cut, a number outside
// an integer type's range raises EDatabaseError).
class TRowBatch
{
public:
    explicit TRowBatch(const TFieldDefs &defs);
    ~TRowBatch();
    TRowBatch(const TRowBatch &) = delete;
    TRowBatch &operator=(const TRowBatch &) = delete;

    int ColumnCount() const;
    const QString &ColumnName(int col) const;
    TFieldType ColumnType(int col) const;
    int RowCount() const;

    void SetInt(int col, qint64 value);
    void SetFloat(int col, double value);
    void SetDateTime(int col, double days); // a TDateTime's value
    void SetText(int col, QStringView value);
    void SetValue(int col, const Variant &value);
    // The value of a data field of a table with the same definitions, in its current record, as it stands.
    void SetFromField(int col, const TField *field);
    // Adds the row built so far; the next one starts null.
    void AddRow();

private:
    friend class TClientDataSet;
    struct Private;
    std::unique_ptr<Private> d;
};
