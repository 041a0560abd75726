#include "Client/helpers/kSystemVariables.h"

#include "Client/helpers/kDateHelpers.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"

#include <QHash>
#include <QList>
#include <QVarLengthArray>

#include <cmath>
#include <limits>
#include <optional>
#include <typeinfo>
#include <utility>

// --- Resolved fields ------------------------------------------------------------------------------

namespace {

class TNamedField : public TRecordSource::Field
{
public:
    TNamedField(const TRecordSource *source, const QString &name) : source(source), name(name) {}
    bool IsNull() const override { return source->FieldIsNull(name); }
    QString Text() const override { return source->FieldText(name); }
    TDateTime DateTime() const override { return source->FieldDateTime(name); }

private:
    const TRecordSource *source;
    QString name;
};

class TDataSetFieldReader : public TRecordSource::Field
{
public:
    explicit TDataSetFieldReader(TField *field) : field(field) {}
    bool IsNull() const override { return !field || field->IsNull(); }
    QString Text() const override { return field ? field->AsString() : QString(); }
    TDateTime DateTime() const override { return field && !field->IsNull() ? field->AsDateTime() : TDateTime(0); }

private:
    TField *field;
};

} // namespace

std::unique_ptr<TRecordSource::Field> TRecordSource::ResolveField(const QString &fieldName) const
{
    return std::make_unique<TNamedField>(this, fieldName);
}

// --- TClientDataSetRecords ------------------------------------------------------------------------

TClientDataSetRecords::TClientDataSetRecords(TClientDataSet *dataSet) : dataSet(dataSet) {}
TClientDataSetRecords::~TClientDataSetRecords() = default;

void TClientDataSetRecords::First() { dataSet->First(); }
void TClientDataSetRecords::Next() { dataSet->Next(); }
bool TClientDataSetRecords::Eof() const { return dataSet->Eof(); }

TRecordFieldKind TClientDataSetRecords::FieldKindOf(const QString &fieldName) const
{
    TField *f = dataSet ? dataSet->FindField(fieldName) : nullptr;
    if (!f)
        return TRecordFieldKind::Missing;
    if (f->DataType() == ftDataSet && dynamic_cast<TDataSetField *>(f))
        return TRecordFieldKind::NestedDataSet;
    if (IsDateTimeType(f->DataType()))
        return TRecordFieldKind::DateTime;
    if (IsNumericType(f->DataType()))
        return TRecordFieldKind::Numeric;
    return TRecordFieldKind::Text;
}

bool TClientDataSetRecords::FieldIsNull(const QString &fieldName) const
{
    TField *f = dataSet->FindField(fieldName);
    return !f || f->IsNull();
}

QString TClientDataSetRecords::FieldText(const QString &fieldName) const
{
    TField *f = dataSet->FindField(fieldName);
    return f ? f->AsString() : QString();
}

Variant TClientDataSetRecords::FieldValue(const QString &fieldName) const
{
    TField *f = dataSet->FindField(fieldName);
    return f ? f->Value() : Variant::Null();
}

TDateTime TClientDataSetRecords::FieldDateTime(const QString &fieldName) const
{
    TField *f = dataSet->FindField(fieldName);
    return f && !f->IsNull() ? f->AsDateTime() : TDateTime(0);
}

int TClientDataSetRecords::NestedCount(const QString &fieldName, bool changes) const
{
    auto *f = dynamic_cast<TDataSetField *>(dataSet->FindField(fieldName));
    TClientDataSet *nested = f ? f->NestedDataSet() : nullptr;
    if (!nested || !nested->Active())
        return 0;
    return changes ? nested->ChangeCount() : nested->RecordCount();
}

bool TClientDataSetRecords::IsNested() const { return dataSet->DataSetField() != nullptr; }

TRecordSource *TClientDataSetRecords::ParentSource()
{
    TDataSetField *owner = dataSet->DataSetField();
    auto *master = owner ? dynamic_cast<TClientDataSet *>(owner->DataSet()) : nullptr;
    if (!master)
        return nullptr;
    if (!parent || parent->DataSet() != master)
        parent = std::make_unique<TClientDataSetRecords>(master);
    return parent.get();
}

std::unique_ptr<TRecordSource::Field> TClientDataSetRecords::ResolveField(const QString &fieldName) const
{
    return std::make_unique<TDataSetFieldReader>(dataSet->FindField(fieldName));
}

int TClientDataSetRecords::Position() const { return dataSet->RecNo(); }
void TClientDataSetRecords::MoveTo(int position) { dataSet->SetRecNo(position); }

// --- Variables ------------------------------------------------------------------------------------

namespace {

double WholeDay(TDateTime value) { return std::floor(value.Value()); }

bool RowValidOn(TRecordSource *ds, double day)
{
    if (!ds->FieldIsNull(QStringLiteral("ValidSince"))
        && WholeDay(ds->FieldDateTime(QStringLiteral("ValidSince"))) > day)
        return false;
    if (!ds->FieldIsNull(QStringLiteral("ValidThru"))
        && WholeDay(ds->FieldDateTime(QStringLiteral("ValidThru"))) < day)
        return false;
    return true;
}

bool SameCode(TRecordSource *ds, const QString &code)
{
    return ds->FieldText(QStringLiteral("Code")).compare(code, Qt::CaseInsensitive) == 0;
}

// "§name§" with the offset cut off at the first "+" (or else the first "-").
void SplitOffset(const QString &name, QString &code, QString &offsetText)
{
    // The first "+", else the first "-", found in one pass over the short name.
    qsizetype pos = -1;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c == u'+') {
            pos = i;
            break;
        }
        if (c == u'-' && pos < 0)
            pos = i;
    }
    if (pos < 0) {
        code = name;
        offsetText.clear();
    } else {
        code = name.left(pos);
        offsetText = name.mid(pos);
    }
}

// The variables table read once for one expansion: by case-folded code (compared as SameCode does), the
// rows of the first run of that code, which is all LocateVariable looks at.
class TVariableIndex
{
public:
    explicit TVariableIndex(TRecordSource *ds)
    {
        if (!ds)
            return;
        const auto code = ds->ResolveField(QStringLiteral("Code"));
        const auto since = ds->ResolveField(QStringLiteral("ValidSince"));
        const auto thru = ds->ResolveField(QStringLiteral("ValidThru"));
        constexpr double unbounded = std::numeric_limits<double>::infinity();
        QString previous;
        bool first = true;
        // The list of the current run, null while a later run of a code already seen is skipped.
        QList<Row> *run = nullptr;
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const int position = ds->Position();
            if (position < 0) {
                usable = false;
                return;
            }
            QString key = code->Text().toCaseFolded();
            if (first || key != previous) {
                run = rows.contains(key) ? nullptr : &rows[key];
                previous = std::move(key);
                first = false;
            }
            if (run)
                run->append({position, since->IsNull() ? -unbounded : WholeDay(since->DateTime()),
                             thru->IsNull() ? unbounded : WholeDay(thru->DateTime()), QString(), false});
        }
    }

    // False when the source cannot return to a row directly.
    bool Usable() const { return usable; }

    struct Row
    {
        int position;
        double since, thru;
        // The row's text without an offset, once read, for the kinds whose text only its row decides.
        mutable QString text;
        mutable bool textKept = false;
    };

    // The row LocateVariable would stop on, or null.
    const Row *Find(const QString &code, double day) const
    {
        // The code folded on the stack: a lookup per placeholder allocates nothing.
        QVarLengthArray<QChar, 64> folded;
        bool simple = true;
        for (const QChar c : code) {
            if (c.isSurrogate()) {
                simple = false;
                break;
            }
            folded.append(c.toCaseFolded());
        }
        const auto it = simple ? rows.constFind(QString::fromRawData(folded.constData(), folded.size()))
                               : rows.constFind(code.toCaseFolded());
        if (it == rows.constEnd())
            return nullptr;
        for (const Row &row : *it)
            if (row.since <= day && row.thru >= day)
                return &row;
        return nullptr;
    }

private:
    QHash<QString, QList<Row>> rows;
    bool usable = true;
};

// The index of the variables table last expanded from, kept until that table's rows change: texts are
// expanded many times between two synchronisations. One per thread, as the tables are.
// The index of the platform's table last expanded from, kept until that table tells of a change: texts are
// expanded many times between two synchronisations. A table whose controls are off tells nothing until they
// are on again, and one whose filter handler can change its answer unseen tells nothing at all: theirs is
// not kept. One per thread, as the tables are.
class TVariableIndexCache : private TDataLink
{
public:
    TVariableIndexCache() { SetDataSource(&source); }
    ~TVariableIndexCache() { SetDataSource(nullptr); }

    std::shared_ptr<const TVariableIndex> IndexOf(TRecordSource *ds)
    {
        TClientDataSet *table = Keepable(ds);
        if (table && index && !changed && source.DataSet() == table)
            return index;
        // Building reads the rows, which moves the cursor; a kept index leaves it where the lookup puts it.
        auto built = std::make_shared<const TVariableIndex>(ds);
        if (table) {
            source.SetDataSet(table);
            changed = false;
            index = built;
        } else {
            index.reset();
        }
        return built;
    }

private:
    static TClientDataSet *Keepable(TRecordSource *ds)
    {
        if (!ds || typeid(*ds) != typeid(TClientDataSetRecords))
            return nullptr;
        TClientDataSet *table = static_cast<TClientDataSetRecords *>(ds)->DataSet();
        if (!table || !table->Active() || table->ControlsDisabled() || (table->Filtered() && table->OnFilterRecord))
            return nullptr;
        return table;
    }
    void ActiveChanged() override { changed = true; }
    void DataSetChanged() override { changed = true; }
    void DataSetScrolled(int) override {}
    void RecordChanged(TField *) override { changed = true; }
    void LayoutChanged() override { changed = true; }

    TDataSource source;
    std::shared_ptr<const TVariableIndex> index;
    bool changed = true;
};

std::shared_ptr<const TVariableIndex> VariableIndexOf(TRecordSource *ds)
{
    thread_local TVariableIndexCache cache;
    return cache.IndexOf(ds);
}

// The variable's text comes from its row's values alone: not a date kind, whose text the date formats give.
bool TextDecidedByRow(TRecordSource *ds)
{
    switch (StrToIntDef(ds->FieldText(QStringLiteral("ksSfkId")).trimmed(), -1)) {
    case 3: case 2018: case 2019: case 2020: case 2021: case 2095:
    case 24: case 31: case 2107: case 30: case 2108: case 91: case 92:
        return false;
    default:
        return true;
    }
}

QString VariableParseError(const QString &text)
{
    return QStringLiteral("Error when parsing \"\r\n\r\n") + text + QStringLiteral("\r\n\r\n\". Check notation.");
}

} // namespace

bool LocateVariable(const QString &code, TRecordSource *ds, TDateTime onDate)
{
    if (!ds)
        return false;
    const double day = WholeDay(onDate.Value() == 0 ? Date() : onDate);
    ds->First();
    while (!ds->Eof() && !SameCode(ds, code))
        ds->Next();
    for (; !ds->Eof(); ds->Next()) {
        if (!SameCode(ds, code))
            return false;
        if (RowValidOn(ds, day))
            return true;
    }
    return false;
}

Variant GetVariableValue(const QString &code, TRecordSource *ds, bool asVariant, TDateTime onDate)
{
    if (LocateVariable(code, ds, onDate))
        return VariableRecordValue(ds, QString(), asVariant);
    return asVariant ? Variant::Null() : Variant(QString());
}

Variant VariableRecordValue(TRecordSource *ds, const QString &offsetText, bool asVariant)
{
    const int kind = StrToIntDef(ds->FieldText(QStringLiteral("ksSfkId")).trimmed(), -1);
    QString digits = offsetText;
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    const int offset = StrToIntDef(digits, 0);
    const bool dateNull = ds->FieldIsNull(QStringLiteral("DateValue"));
    // An empty date stays empty whatever the offset.
    const TDateTime date = dateNull ? TDateTime(0) : TDateTime(ds->FieldDateTime(QStringLiteral("DateValue")) + offset);
    auto dateResult = [&](const QString &text) -> Variant {
        if (!asVariant)
            return text;
        return dateNull ? Variant::Null() : Variant(date);
    };
    switch (kind) {
    case 3: case 2018: case 2019: case 2020: case 2021: case 2095:
        return dateResult(DateToYmdText(date));
    case 24: case 31: case 2107:
        return dateResult(FormatStoredDateTime(true, false, true, date, false));
    case 30: case 2108:
        return dateResult(DateTimeToYmdHnsText(date));
    case 91:
        return dateResult(dateNull ? QString() : TimeToHhNnText(false, false, date));
    case 92:
        return dateResult(dateNull ? QString() : TimeToHhNnText(true, false, date));
    case 2001: case 2008:
        return QString();
    case 2061: case 2071:
        return ds->FieldText(QStringLiteral("ImageValue"));
    default:
        if (asVariant)
            return ds->FieldValue(QStringLiteral("FValue"));
        return ds->FieldText(QStringLiteral("FValue"));
    }
}

bool LocateVariablePlaceholder(const QString &text, QString &offsetText, TRecordSource *ds, TDateTime onDate)
{
    offsetText.clear();
    const QChar mark(0x00A7);
    if (text.size() < 2 || text.front() != mark || text.back() != mark)
        return false;
    QString code;
    SplitOffset(text.mid(1, text.size() - 2), code, offsetText);
    return LocateVariable(code, ds, onDate);
}

QString ResolveVariableText(const QString &text, TRecordSource *ds)
{
    QString offsetText;
    if (LocateVariablePlaceholder(text, offsetText, ds, 0))
        return VariableRecordValue(ds, offsetText, false).ToString();
    return text;
}

namespace {

// The expansion; the names used are listed only for a caller that wants them.
void Expand(const QString &text, TRecordSource *ds, QString *usedNames, QString &result, bool semicolonsToCommas,
            TDateTime onDate);

} // namespace

QString ExpandVariables(const QString &text, TRecordSource *ds, TDateTime onDate)
{
    QString result;
    Expand(text, ds, nullptr, result, false, onDate);
    return result;
}

void ExpandVariablesEx(const QString &text, TRecordSource *ds, QString &usedNames, QString &result,
                       bool semicolonsToCommas, TDateTime onDate)
{
    usedNames.clear();
    Expand(text, ds, &usedNames, result, semicolonsToCommas, onDate);
}

namespace {

void Expand(const QString &text, TRecordSource *ds, QString *usedNames, QString &result, bool semicolonsToCommas,
            TDateTime onDate)
{
    const QString mark(QChar(0x00A7));
    // Taken on the first placeholder, so texts without any do not read the table.
    std::shared_ptr<const TVariableIndex> index;
    const double day = WholeDay(onDate.Value() == 0 ? Date() : onDate);
    // A kept text needs no move of the cursor; it ends on the last variable's row all the same.
    int cursorAt = -1, lastRow = -1;
    result = ScanMarkedPlaceholders(
        text, mark, mark,
        [&](const QString &name, QString &value) {
            if (!index)
                index = VariableIndexOf(ds);
            QString offsetText;
            if (index->Usable()) {
                QString code;
                SplitOffset(name, code, offsetText);
                const TVariableIndex::Row *row = index->Find(code, day);
                if (!row)
                    return false;
                lastRow = row->position;
                if (offsetText.isEmpty() && row->textKept) {
                    value = row->text;
                } else {
                    ds->MoveTo(row->position);
                    cursorAt = row->position;
                    value = VariableRecordValue(ds, offsetText, false).ToString();
                    if (offsetText.isEmpty() && TextDecidedByRow(ds)) {
                        row->text = value;
                        row->textKept = true;
                    }
                }
            } else if (!LocateVariablePlaceholder(mark + name + mark, offsetText, ds, onDate)) {
                return false;
            } else {
                cursorAt = lastRow = -1;
                value = VariableRecordValue(ds, offsetText, false).ToString();
            }
            if (semicolonsToCommas)
                value.replace(QLatin1Char(';'), QLatin1Char(','));
            if (usedNames) {
                if (!usedNames->isEmpty())
                    *usedNames += QStringLiteral(", ");
                *usedNames += name;
            }
            return true;
        },
        [&text] { return VariableParseError(text); });
    if (lastRow != -1 && lastRow != cursorAt)
        ds->MoveTo(lastRow);
}

} // namespace

QString ExpandDatePlaceholders(const QString &text, bool withTime)
{
    const QString mark(QChar(0x00A7));
    return ScanMarkedPlaceholders(
        text, mark, mark,
        [&](const QString &name, QString &value) {
            const QString placeholder = mark + name + mark;
            if (IsDatePlaceholder(placeholder)) {
                value = DateTimeToStoredTextFull(withTime, EvaluateDatePlaceholder(placeholder));
                return true;
            }
            if (IsFormattedDatePlaceholder(placeholder)) {
                value = FormatDatePlaceholder(placeholder);
                return true;
            }
            return false;
        },
        [&text] { return QStringLiteral("Error parsing:\r\n\r\n") + text + QStringLiteral("\r\n\r\nCheck the notation."); });
}

QString ScanMarkedPlaceholders(const QString &source, const QString &openMarker, const QString &closeMarker,
                               const TPlaceholderEvaluator &evaluate, const std::function<QString()> &parseErrorMessage)
{
    // The names handed out lie in these characters: a shared copy keeps them even when an evaluator's
    // record move changes the caller's string.
    const QString text = source;
    QString result;
    result.reserve(text.size());
    qsizetype pos = 0;
    const QChar quote('"');
    for (;;) {
        // A marker of one character (the usual "§") is found as a character, without a string search.
        const qsizetype open = openMarker.size() == 1 ? text.indexOf(openMarker.front(), pos) : text.indexOf(openMarker, pos);
        if (open < 0)
            break;
        result += QStringView(text).mid(pos, open - pos);
        const qsizetype innerStart = open + openMarker.size();
        const qsizetype close = closeMarker.size() == 1 ? text.indexOf(closeMarker.front(), innerStart)
                                                        : text.indexOf(closeMarker, innerStart);
        if (close < 0 || close == innerStart)
            throw Exception(parseErrorMessage());
        // The name lies in the text, not copied: the text outlives the evaluation. A placeholder without
        // a quote, the usual one, is its name whole.
        const QStringView inner(text.constData() + innerStart, close - innerStart);
        QStringView prefix, suffix, name = inner;
        if (name.contains(quote)) {
            if (name.startsWith(quote)) {
                const qsizetype q = name.indexOf(quote, 1);
                prefix = q < 0 ? name.mid(1) : name.mid(1, q - 1);
                name = q < 0 ? QStringView() : name.mid(q + 1);
            }
            const qsizetype q = name.indexOf(quote);
            if (q >= 0) {
                // The closing quote's character is cut off the suffix, as the text's own chop would.
                suffix = name.mid(q + 1);
                if (!suffix.isEmpty())
                    suffix.chop(1);
                name = name.left(q);
            }
        }
        QString value;
        if (evaluate(QString::fromRawData(name.data(), name.size()), value)) {
            if (!value.isEmpty()) {
                result += prefix;
                result += value;
                result += suffix;
            }
        } else {
            result += openMarker;
            result += inner;
            result += closeMarker;
        }
        pos = close + closeMarker.size();
    }
    result += QStringView(text).mid(pos);
    return result;
}
