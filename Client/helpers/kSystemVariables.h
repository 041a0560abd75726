#pragma once

#include "Platform/rtl/DateTime.h"

#include <QString>

#include <functional>
#include <memory>

class Variant;
class TDataSet;
class TClientDataSet;

// Kind of a field as the record readers compare it.
enum class TRecordFieldKind { Missing, Text, Numeric, DateTime, NestedDataSet };

// The current record of a data set, read by field name (names compared ignoring case). The platform's
// table is served by TClientDataSetRecords; the managed data set serves its own adapter.
class TRecordSource
{
public:
    virtual ~TRecordSource() = default;

    // One field resolved by name for repeated reads of whichever row is current.
    class Field
    {
    public:
        virtual ~Field() = default;
        virtual bool IsNull() const = 0;
        virtual QString Text() const = 0;
        virtual TDateTime DateTime() const = 0;
    };
    // The default reads through the by-name calls below; adapters can resolve the name once.
    virtual std::unique_ptr<Field> ResolveField(const QString &fieldName) const;

    // Position of the current row and a direct return to it; -1 when the source cannot go back directly.
    virtual int Position() const { return -1; }
    virtual void MoveTo(int /*position*/) {}

    // Navigation over the rows in the data set's order.
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;

    virtual TRecordFieldKind FieldKindOf(const QString &fieldName) const = 0;
    bool HasField(const QString &fieldName) const { return FieldKindOf(fieldName) != TRecordFieldKind::Missing; }
    virtual bool FieldIsNull(const QString &fieldName) const = 0;
    // The current text of the field ("" when missing).
    virtual QString FieldText(const QString &fieldName) const = 0;
    virtual Variant FieldValue(const QString &fieldName) const = 0;
    virtual TDateTime FieldDateTime(const QString &fieldName) const = 0;
    // Records (or with changes the change-log entries) of a nested data-set field; 0 when not one.
    virtual int NestedCount(const QString &fieldName, bool changes) const = 0;

    // Whether this data set is the nested table of a parent record, and that parent.
    virtual bool IsNested() const = 0;
    virtual TRecordSource *ParentSource() = 0;
    // The managed data set answers true: it supports neither parent prefixes nor the detail test.
    virtual bool IsManaged() const { return false; }
};

// Adapter of the platform's in-memory table. The data set must outlive the adapter.
class TClientDataSetRecords : public TRecordSource
{
public:
    explicit TClientDataSetRecords(TClientDataSet *dataSet);
    ~TClientDataSetRecords() override;

    void First() override;
    void Next() override;
    bool Eof() const override;
    TRecordFieldKind FieldKindOf(const QString &fieldName) const override;
    bool FieldIsNull(const QString &fieldName) const override;
    QString FieldText(const QString &fieldName) const override;
    Variant FieldValue(const QString &fieldName) const override;
    TDateTime FieldDateTime(const QString &fieldName) const override;
    int NestedCount(const QString &fieldName, bool changes) const override;
    bool IsNested() const override;
    TRecordSource *ParentSource() override;
    std::unique_ptr<Field> ResolveField(const QString &fieldName) const override;
    int Position() const override;
    void MoveTo(int position) override;

    TClientDataSet *DataSet() const { return dataSet; }

private:
    TClientDataSet *dataSet;
    std::unique_ptr<TClientDataSetRecords> parent;
};

// System variables (columns Code, ValidSince, ValidThru, ksSfkId, DateValue, ImageValue, FValue) and
// their placeholders between two "§" signs. OnDate 0 means today.
bool LocateVariable(const QString &code, TRecordSource *variablesDataSet, TDateTime onDate = 0);
Variant GetVariableValue(const QString &code, TRecordSource *variablesDataSet, bool asVariant,
                         TDateTime onDate = 0);
// The current row's value by its field kind, offsetText days added to date kinds.
Variant VariableRecordValue(TRecordSource *variablesDataSet, const QString &offsetText, bool asVariant);
bool LocateVariablePlaceholder(const QString &text, QString &offsetText, TRecordSource *variablesDataSet,
                               TDateTime onDate = 0);
QString ResolveVariableText(const QString &text, TRecordSource *variablesDataSet);
QString ExpandVariables(const QString &text, TRecordSource *variablesDataSet, TDateTime onDate = 0);
void ExpandVariablesEx(const QString &text, TRecordSource *variablesDataSet, QString &usedNames,
                       QString &result, bool semicolonsToCommas, TDateTime onDate = 0);
QString ExpandDatePlaceholders(const QString &text, bool withTime);

// The marker scan shared by the placeholder expanders. evaluate gets the placeholder's name and returns
// whether it is known, with its value; unknown placeholders stay as written. An empty placeholder or an
// opening marker without a closing one raises Exception(parseErrorMessage()); the message, which quotes the
// whole text, is made only then. The name handed to evaluate lies in text itself: an evaluator that keeps it
// past the call keeps a copy of its characters.
using TPlaceholderEvaluator = std::function<bool(const QString &name, QString &value)>;
QString ScanMarkedPlaceholders(const QString &text, const QString &openMarker, const QString &closeMarker,
                               const TPlaceholderEvaluator &evaluate, const std::function<QString()> &parseErrorMessage);
