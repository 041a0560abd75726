/*
 * Finds rows of client data sets by key through an index, and lays a stored layout over a view's
 * row and over its field rows. Each merge takes the data set's save point before it edits and
 * returns it; the revert functions set that number back to undo the merge. Per-field overrides
 * arrive as "field=value" lists in the layout's Diff_ columns, are parsed once, and are then
 * applied to every field row of the view. Lookups may switch the index, so the code that walks or
 * merges rows remembers the old order and puts it back, also when an exception passes through.
 */
#include "Client/helpers/kLocateAndLayout.h"

#include "Client/helpers/kDataSetHelpers.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/rtl/Variant.h"

#include <QSet>
#include <QStringList>

#include <vector>

namespace {

// Limits only key values that arrive as a variant array; the kLocate that takes a vector does not
// check it.
constexpr int MaxKeyValues = 7;

bool SameText(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The fields of the current index; "" for the default order.
QString CurrentIndexFields(const TClientDataSet *dataSet)
{
    // Field names win over an index name. A name that is not among the definitions gives "" like
    // the default order, so SelectKeyIndex then picks an index itself.
    if (!dataSet->IndexFieldNames().isEmpty())
        return dataSet->IndexFieldNames();
    const QString name = dataSet->IndexName();
    if (name.isEmpty())
        return QString();
    const int i = dataSet->IndexDefs()->IndexOf(name);
    return i < 0 ? QString() : dataSet->IndexDefs()->Items(i)->Fields;
}

// Whole field names only: "Id" does not begin "IdParent".
bool FieldsBeginWith(const QString &fields, const QString &keyFields)
{
    // The added semicolon is what keeps the match to whole names: "ksViewId;FOrder" begins with
    // "ksViewId", and a shorter index than the key never matches.
    return SameText(fields, keyFields) || fields.startsWith(keyFields + QLatin1Char(';'), Qt::CaseInsensitive);
}

// A single value becomes a list of one. The bounds come from the array itself, so it need not
// start at 0: bounds 0 to 7 make 8 values and throw. kLocate calls this before it touches the
// index, so a key that is too long leaves the data set as it was.
std::vector<Variant> KeyValueList(const Variant &keyValues)
{
    std::vector<Variant> values;
    if (!VarIsArray(keyValues)) {
        values.push_back(keyValues);
        return values;
    }
    const int low = VarArrayLowBound(keyValues, 1), high = VarArrayHighBound(keyValues, 1);
    if (high - low + 1 > MaxKeyValues)
        throw Exception(QStringLiteral("kLocate does not support so many fields. Rewrite kLocate in ClientFun."));
    for (int i = low; i <= high; ++i)
        values.push_back(keyValues.GetElement({i}));
    return values;
}

// Expects the pair read before the switch. With both empty, setting the empty index name brings
// back the default order.
void RestoreIndex(TClientDataSet *dataSet, const QString &indexName, const QString &indexFieldNames)
{
    if (!indexFieldNames.isEmpty())
        dataSet->SetIndexFieldNames(indexFieldNames);
    else
        dataSet->SetIndexName(indexName);
}

// A Diff_ column: one "field=value" line per field, names without regard to case.
class TDiffList
{
public:
    // An empty list lists no field; this stands for an optional column the layout table does not
    // have.
    TDiffList() = default;
    explicit TDiffList(const QString &text)
    {
        QString plain = text;
        plain.remove(QLatin1Char('\r'));
        lines = plain.split(QLatin1Char('\n'));
        // A closing line break leaves one empty piece, and so does an empty text. Dropping it
        // makes "A=1\r\nB=2\r\n" two lines and "" none. Empty lines further up stay and count in
        // the numbering.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    // Line number of the name, -1 when it is not listed.
    int IndexOfName(const QString &name) const
    {
        // The first match wins when a name is repeated. Lines without "=" are passed over but
        // still count, which matters because the line number becomes FOrder.
        for (int i = 0; i < lines.size(); ++i) {
            const int eq = lines[i].indexOf(QLatin1Char('='));
            if (eq >= 0 && SameText(lines[i].left(eq), name))
                return i;
        }
        return -1;
    }
    bool Listed(const QString &name, QString &value) const
    {
        const int i = IndexOfName(name);
        if (i < 0)
            return false;
        // Cuts at the first "=" only, so "Code=a=b" gives "a=b". "Code=" is listed with an empty
        // value, which is not the same as not being listed; in the latter case value is left
        // untouched.
        value = lines[i].mid(lines[i].indexOf(QLatin1Char('=')) + 1);
        return true;
    }

private:
    QStringList lines;
};

TDiffList ReadDiff(const TClientDataSet *layout, const QString &column, bool optional)
{
    if (optional && !layout->FindField(column))
        return TDiffList();
    return TDiffList(layout->FieldByName(column)->AsString());
}

// Writes a column of the current row, putting the row into edit mode only for a real change.
void SetColumn(TClientDataSet *dataSet, const QString &column, const QString &text)
{
    TField *field = dataSet->FieldByName(column);
    if (field->AsString() == text)
        return;
    // Only the first change of a row calls Edit; later ones find it in edit mode already. A row
    // without changes stays in browse mode, and MergeLayoutIntoViewSpec uses that to decide
    // whether to post.
    if (dataSet->State() == dsBrowse)
        dataSet->Edit();
    field->SetAsString(text);
}

// Empty, blank, "0" and "0.00" all count as zero; text that is no number does not. It spares rows
// whose column is merely empty from being rewritten to "0".
bool IsZeroText(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return text.trimmed().isEmpty() || (ok && v == 0);
}

struct TSpecDiffs
{
    TDiffList sum, groupBy, aggregate, label, width, format, range, caption, filterValue, filterVisible,
        filterEnabled, negation, emptyAllowed, purpose, negationAllowed;
};

// Works on the current row and leaves posting to the caller. Columns follow one of two rules: some
// are reset when the layout does not list the field, the others then keep the view's own value.
void MergeSpecRow(TClientDataSet *spec, const TSpecDiffs &d)
{
    const QString n = spec->FieldByName(QStringLiteral("FieldName"))->AsString();
    QString v;
    if (d.sum.Listed(n, v))
        SetColumn(spec, QStringLiteral("FSum"), v);
    else if (!IsZeroText(spec->FieldByName(QStringLiteral("FSum"))->AsString()))
        SetColumn(spec, QStringLiteral("FSum"), QStringLiteral("0"));

    // Compared with the exact text "0", so unlike FSum an empty value is rewritten to "0" here.
    if (d.groupBy.Listed(n, v))
        SetColumn(spec, QStringLiteral("FGroupBy"), v);
    else if (spec->FieldByName(QStringLiteral("FGroupBy"))->AsString() != QLatin1String("0"))
        SetColumn(spec, QStringLiteral("FGroupBy"), QStringLiteral("0"));

    if (d.aggregate.Listed(n, v)) {
        bool ok = false;
        const int id = v.trimmed().toInt(&ok);
        // A listed value that is no whole number is stored as 0, the same as an unlisted field.
        SetColumn(spec, QStringLiteral("ksAgregateFunctionId"), QString::number(ok ? id : 0));
    } else if (!IsZeroText(spec->FieldByName(QStringLiteral("ksAgregateFunctionId"))->AsString())) {
        SetColumn(spec, QStringLiteral("ksAgregateFunctionId"), QStringLiteral("0"));
    }

    // Being listed under the labels is what makes a field visible, and its place in the list is
    // its order, counted from 0: the second line gets FOrder 1. An unlisted field is only hidden;
    // its label and order stay.
    if (d.label.Listed(n, v)) {
        SetColumn(spec, QStringLiteral("Visible"), QStringLiteral("1"));
        SetColumn(spec, QStringLiteral("FOrder"), QString::number(d.label.IndexOfName(n)));
        SetColumn(spec, QStringLiteral("DisplayLabel"), v);
    } else if (spec->FieldByName(QStringLiteral("Visible"))->AsString() != QLatin1String("0")) {
        SetColumn(spec, QStringLiteral("Visible"), QStringLiteral("0"));
    }

    // Keeps the view's value for an unlisted field, while a line such as "Code=" does overwrite it
    // with empty text.
    const auto setWhenListed = [&](const TDiffList &list, const QString &column) {
        QString value;
        if (list.Listed(n, value))
            SetColumn(spec, column, value);
    };
    setWhenListed(d.width, QStringLiteral("DisplayWidth"));
    setWhenListed(d.format, QStringLiteral("DisplayFormat"));
    setWhenListed(d.range, QStringLiteral("RangeValueAllowed"));
    setWhenListed(d.caption, QStringLiteral("Caption"));

    // The view's own filter value does not survive a layout that leaves the field out.
    if (d.filterValue.Listed(n, v))
        SetColumn(spec, QStringLiteral("FilterValue"), v);
    else if (!spec->FieldByName(QStringLiteral("FilterValue"))->AsString().isEmpty())
        SetColumn(spec, QStringLiteral("FilterValue"), QString());

    // A field that can never be a visible filter stays hidden whatever the layout says.
    if (d.filterVisible.Listed(n, v) && spec->FieldByName(QStringLiteral("IsFilter"))->AsString() != QLatin1String("2"))
        SetColumn(spec, QStringLiteral("FilterVisible"), v);
    else if (spec->FieldByName(QStringLiteral("FilterVisible"))->AsString() != QLatin1String("0"))
        SetColumn(spec, QStringLiteral("FilterVisible"), QStringLiteral("0"));

    setWhenListed(d.filterEnabled, QStringLiteral("FilterEnabled"));
    setWhenListed(d.negation, QStringLiteral("Negation"));
    setWhenListed(d.emptyAllowed, QStringLiteral("EmptyAllowed"));
    setWhenListed(d.purpose, QStringLiteral("FilterPurpose"));
    setWhenListed(d.negationAllowed, QStringLiteral("NegationAllowed"));
}

} // namespace

namespace LayoutMerge {

// Searches under a fitting index and then returns to the caller's order, so the caller's index is
// the same before and after, whether the row is found or not.
bool kLocate(TClientDataSet *dataSet, const QString &keyFields, const Variant &keyValues)
{
    const std::vector<Variant> values = KeyValueList(keyValues);
    const QString oldName = dataSet->IndexName(), oldFieldNames = dataSet->IndexFieldNames();
    const bool changed = SelectKeyIndex(dataSet, keyFields);
    bool found = false;
    try {
        found = dataSet->FindKey(values);
    } catch (...) {
        if (changed)
            RestoreIndex(dataSet, oldName, oldFieldNames);
        throw;
    }
    // The current index already began with the key fields, so there is nothing to put back.
    if (!changed)
        return found;
    // Going back to the old index must not move the cursor. For a key of one field this is checked
    // by reading its text before and after the switch; a key of several fields is not checked.
    const TField *single = keyFields.contains(QLatin1Char(';')) ? nullptr : dataSet->FindField(keyFields.trimmed());
    const QString before = single ? single->AsString() : QString();
    RestoreIndex(dataSet, oldName, oldFieldNames);
    if (single && single->AsString() != before)
        throw Exception(QStringLiteral("Record position has changed when changing index in klocate function for  ")
                        + dataSet->Name() + QStringLiteral(" (Fields ") + keyFields + QStringLiteral(")!!!"));
    return found;
}

} // namespace LayoutMerge

// Returns true when it switched the index, which tells the caller there is an order to restore. An
// index already defined for the fields is preferred; EnsureDataSetIndex is used only when there is
// none.
bool SelectKeyIndex(TClientDataSet *dataSet, const QString &keyFields)
{
    if (FieldsBeginWith(CurrentIndexFields(dataSet), keyFields))
        return false;
    if (const TIndexDef *def = dataSet->IndexDefs()->GetIndexForFields(keyFields, true))
        dataSet->SetIndexName(def->Name);
    else
        (void)EnsureDataSetIndex(dataSet, QString(), keyFields, false, true, false);
    return true;
}

// Unlike the one in LayoutMerge, this leaves the chosen index in force, so a caller that depends
// on the earlier row order has to restore it.
bool kLocate(TClientDataSet *dataSet, const QString &keyFields, const std::vector<Variant> &keyValues)
{
    // A cache table that was never loaded holds nothing to find.
    if (!dataSet->Active())
        return false;
    (void)SelectKeyIndex(dataSet, keyFields);
    return dataSet->FindKey(keyValues);
}

int MergeLayoutIntoView(int layoutId, TClientDataSet *viewDataSet, TClientDataSet *layoutDataSet)
{
    // Taken before the first edit and returned on every path, so a caller can revert in the same
    // way when there was no layout (-1) or no matching row.
    const int savePoint = viewDataSet->SavePoint();
    if (layoutId == -1 || !layoutDataSet->Locate(QStringLiteral("ksLayoutId"), Variant(layoutId), 0))
        return savePoint;
    if (!viewDataSet->Locate(QStringLiteral("ksViewId"), layoutDataSet->FieldByName(QStringLiteral("ksViewId"))->Value(), 0))
        return savePoint;

    // Entries must be in upper case, because field names are upper-cased before the lookup. Every
    // other column outside the Diff_ group is written to the view field of the same name, so a
    // layout column without such a field belongs here.
    static const QSet<QString> notCopied = {
        QStringLiteral("KSLAYOUTID"), QStringLiteral("KSVIEWID"), QStringLiteral("CODE"),
        QStringLiteral("PRINT_CAPTION"), QStringLiteral("ISDEFAULT"), QStringLiteral("SYSTEMLAYOUT"),
        QStringLiteral("CANVIEW_KUSUSERID"), QStringLiteral("CANEDIT_KUSUSERID"),
        QStringLiteral("APPLYFILTERVALUES"), QStringLiteral("DEFAULT_ACTIONSFROM"),
        QStringLiteral("DEFAULT_ACTIONSFROM_FIELD"), QStringLiteral("DEFAULT_REPORTSFROM"),
        QStringLiteral("REFRESHONVIEWS"), QStringLiteral("SCHEDULERSETTINGS"),
    };
    // Decides for both IsFixedSQL and FixedSQL: they are copied together or not at all.
    const bool fixedSqlCopied = viewDataSet->FindField(QStringLiteral("IsFixedSQL")) != nullptr;

    viewDataSet->Edit();
    for (int i = 0; i < layoutDataSet->FieldCount(); ++i) {
        const TField *from = layoutDataSet->Fields(i);
        const QString upper = from->FieldName().toUpper();
        // The Diff_ columns hold values per field and are merged by MergeLayoutIntoViewSpec.
        if (notCopied.contains(upper) || upper.startsWith(QLatin1String("DIFF_")))
            continue;
        if ((upper == QLatin1String("ISFIXEDSQL") || upper == QLatin1String("FIXEDSQL")) && !fixedSqlCopied)
            continue;
        // Empty values are copied as well, so the layout replaces the view's value instead of only
        // filling gaps.
        viewDataSet->FieldByName(from->FieldName())->SetAsString(from->AsString());
    }
    viewDataSet->Post();
    return savePoint;
}

int MergeLayoutIntoViewSpec(int layoutId, TClientDataSet *viewSpecDataSet, TClientDataSet *layoutDataSet)
{
    const int savePoint = viewSpecDataSet->SavePoint();
    if (layoutId == -1 || !layoutDataSet->Locate(QStringLiteral("ksLayoutId"), Variant(layoutId), 0))
        return savePoint;

    // The lists and the view id are read once, ahead of the row loop, from the layout row just
    // located. Only format, range and caption may be absent from the layout table.
    TSpecDiffs d;
    d.sum = ReadDiff(layoutDataSet, QStringLiteral("Diff_FSum"), false);
    d.groupBy = ReadDiff(layoutDataSet, QStringLiteral("Diff_FGroupBy"), false);
    d.aggregate = ReadDiff(layoutDataSet, QStringLiteral("Diff_AgregateFunction"), false);
    d.label = ReadDiff(layoutDataSet, QStringLiteral("Diff_DisplayLabel"), false);
    d.width = ReadDiff(layoutDataSet, QStringLiteral("Diff_DisplayWidth"), false);
    d.format = ReadDiff(layoutDataSet, QStringLiteral("Diff_DisplayFormat"), true);
    d.range = ReadDiff(layoutDataSet, QStringLiteral("Diff_RangeValueAllowed"), true);
    d.caption = ReadDiff(layoutDataSet, QStringLiteral("Diff_Caption"), true);
    d.filterValue = ReadDiff(layoutDataSet, QStringLiteral("Diff_FilterValue"), false);
    d.filterVisible = ReadDiff(layoutDataSet, QStringLiteral("Diff_FilterVisible"), false);
    d.filterEnabled = ReadDiff(layoutDataSet, QStringLiteral("Diff_FilterEnabled"), false);
    d.negation = ReadDiff(layoutDataSet, QStringLiteral("Diff_FilterNegation"), false);
    d.emptyAllowed = ReadDiff(layoutDataSet, QStringLiteral("Diff_FilterEmptyAllowed"), false);
    d.purpose = ReadDiff(layoutDataSet, QStringLiteral("Diff_FilterPurpose"), false);
    d.negationAllowed = ReadDiff(layoutDataSet, QStringLiteral("Diff_NegationAllowed"), false);
    const Variant viewId = layoutDataSet->FieldByName(QStringLiteral("ksViewId"))->Value();

    const QString oldName = viewSpecDataSet->IndexName(), oldFieldNames = viewSpecDataSet->IndexFieldNames();
    // The loop below stops at the first row of another view, so it needs an order that keeps the
    // rows of one view together.
    viewSpecDataSet->SetIndexName(QStringLiteral("kViewViewSpec"));
    try {
        if (LayoutMerge::kLocate(viewSpecDataSet, QStringLiteral("ksViewId"), viewId)) {
            // The field object is fetched once and gives the value of whichever row is current, so
            // the loop condition follows Next.
            const TField *rowView = viewSpecDataSet->FieldByName(QStringLiteral("ksViewId"));
            while (!viewSpecDataSet->Eof() && VarSameValue(rowView->Value(), viewId)) {
                MergeSpecRow(viewSpecDataSet, d);
                // Only rows that SetColumn really changed are in edit mode, and they are posted
                // before the cursor moves on.
                if (viewSpecDataSet->State() == dsEdit)
                    viewSpecDataSet->Post();
                viewSpecDataSet->Next();
            }
        }
    } catch (...) {
        // Drops the row being edited before the index is switched back; rows posted earlier in the
        // loop keep their merged values.
        viewSpecDataSet->Cancel();
        RestoreIndex(viewSpecDataSet, oldName, oldFieldNames);
        throw;
    }
    RestoreIndex(viewSpecDataSet, oldName, oldFieldNames);
    return savePoint;
}

// The save point must come from a merge into the same data set. Going back to it also takes away
// other edits made since then.
void RevertOverrides(TClientDataSet *dataSet, int savePoint) { dataSet->SetSavePoint(savePoint); }
void RevertViewSpecLayout(TClientDataSet *dataSet, int savePoint) { dataSet->SetSavePoint(savePoint); }
void RevertViewLayout(TClientDataSet *dataSet, int savePoint) { dataSet->SetSavePoint(savePoint); }
