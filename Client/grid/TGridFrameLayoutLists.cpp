/*
 * Loads the per-column differences that a saved layout makes to a view into the frame's name/value
 * lists. There are two sources: a saved layout row, optionally joined by a screen view layout row,
 * or the view's own column specs. Both paths empty the lists first, so nothing from the previous
 * layout survives a failed lookup. Rows come from the shared tables in ksDM, whose cursors these
 * methods move. The small functions before them turn listed text into codes and widths, with a
 * fixed fallback for text that is not a number.
 */
#include "Client/grid/TGridFrame.h"

#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"

bool IsTransposingFunction(int Code)
{
    return Code == afTranspose || Code == afTransposeWithSum || Code == afTransposed || Code == afTransposedWithSum;
}

// Takes the text before the first colon and then before the first equals sign, so "3:Sum" and
// "3=Sum" both give 3. Empty text or a code that is not a number gives ptNone.
int PrintTotalCode(const QString &Value)
{
    const QString code = Value.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('='), 0, 0).trimmed();
    return StrToIntDef(code, ptNone);
}

// Empty or non-numeric text falls back to a width of 10.
int ListedDisplayWidth(const QString &Text) { return StrToIntDef(Text.trimmed(), 10); }

QString TGridFrame::LayoutColumnName(const QString &FieldName) { return StripQualifier(FieldName); }

QStringList TGridFrame::LayoutDiffListNames()
{
    // The prefixes are not uniform: the filter purpose, negation and Available_ names have no
    // "Current_", so a name cannot be built from a column name by rule.
    return {QStringLiteral("Current_Diff_AgregateFunction"), QStringLiteral("Current_Diff_RequiredFields"),
            QStringLiteral("Current_Diff_VisConstraintFields"), QStringLiteral("Current_SVL_Diff_Visible"),
            QStringLiteral("Current_Diff_DisplayFormat"), QStringLiteral("Current_Diff_RangeValueAllowed"),
            QStringLiteral("Diff_FilterPurpose"), QStringLiteral("Diff_NegationAllowed"),
            QStringLiteral("Current_SVL_Diff_RangeValueAllowed"), QStringLiteral("SVL_Diff_FilterPurpose"),
            QStringLiteral("SVL_Diff_NegationAllowed"), QStringLiteral("Current_Diff_Caption"),
            QStringLiteral("Current_SVL_Diff_Caption"), QStringLiteral("Current_Diff_DisplayLabel"),
            QStringLiteral("Current_Diff_DisplayWidth"), QStringLiteral("Current_Diff_FSum"),
            QStringLiteral("Current_Diff_FGroupBy"), QStringLiteral("Current_SchedulerSettings"),
            QStringLiteral("Available_Diff_FGroupBy"), QStringLiteral("Current_Diff_SortFields")};
}

// The two print texts are not reset here. FillLayoutDifferences clears them itself, while
// FillLayoutDifferencesFromViewSpecs leaves them as they were.
void TGridFrame::ClearLayoutDifferences()
{
    for (TNameValueList *list : LayoutDiffLists())
        if (list)
            list->Clear();
    Current_RefreshOnViews.clear();
}

namespace {

// A column the table lacks reads as empty text, so callers cannot tell it from a column that is
// there but empty.
QString ColumnText(const TClientDataSet *table, const char *column)
{
    const TField *f = table->FindField(QString::fromLatin1(column));
    return f ? f->AsString() : QString();
}

void SetFromColumn(TNameValueList *list, const TClientDataSet *table, const char *column)
{
    if (list)
        list->SetText(ColumnText(table, column));
}

} // namespace

// When the layout row is not found, the lists stay empty and the print texts end up with their
// localized defaults.
void TGridFrame::FillLayoutDifferences(int ksLayoutId, int ksScreenViewLayoutId)
{
    ClearLayoutDifferences();
    Current_Print_SummaryText.clear();
    Current_Print_GroupByFooterText.clear();
    // The column reads below take the current row, so they depend on LocateLayout having put the
    // table on the wanted layout.
    if (ksDM && ksDM->ksLayoutCDS->Active() && ksDM->LocateLayout(ksLayoutId)) {
        const TClientDataSet *layout = ksDM->ksLayoutCDS.get();
        struct TColumnList
        {
            TNameValueList *List;
            const char *Column;
        };
        const TColumnList columns[] = {
            {Current_Diff_DisplayLabel.get(), "Diff_DisplayLabel"},
            {Current_Diff_DisplayWidth.get(), "Diff_DisplayWidth"},
            {Current_Diff_AgregateFunction.get(), "Diff_AgregateFunction"},
            {Current_Diff_FSum.get(), "Diff_FSum"},
            {Current_Diff_FGroupBy.get(), "Diff_FGroupBy"},
            {Current_Diff_RequiredFields.get(), "Diff_RequiredFields"},
            {Current_Diff_VisConstraintFields.get(), "Diff_VisConstraintFields"},
            {Current_Diff_DisplayFormat.get(), "Diff_DisplayFormat"},
            {Current_Diff_RangeValueAllowed.get(), "Diff_RangeValueAllowed"},
            {Diff_FilterPurpose.get(), "Diff_FilterPurpose"},
            {Diff_NegationAllowed.get(), "Diff_NegationAllowed"},
            {Current_Diff_Caption.get(), "Diff_Caption"},
            {Current_SchedulerSettings.get(), "SchedulerSettings"},
        };
        for (const TColumnList &c : columns)
            SetFromColumn(c.List, layout, c.Column);
        Current_Print_SummaryText = ColumnText(layout, "Print_SummaryText");
        Current_Print_GroupByFooterText = ColumnText(layout, "Print_GroupByFooterText");
        Current_RefreshOnViews = ColumnText(layout, "RefreshOnViews");
    }
    // An id of -1 means no screen view layout is in force, and the lists filled in this block then
    // stay empty.
    if (ksDM && ksScreenViewLayoutId != -1 && ksDM->ksScreenViewLayoutCDS->Active() &&
        kLocate(ksDM->ksScreenViewLayoutCDS.get(), QStringLiteral("ksScreenViewLayoutId"),
                std::vector<Variant>{Variant(ksScreenViewLayoutId)})) {
        const TClientDataSet *svl = ksDM->ksScreenViewLayoutCDS.get();
        // Some of these columns have the same names as columns of the layout table. They go to
        // separate SVL lists, so the screen view layout's values do not overwrite the layout's.
        SetFromColumn(Current_SVL_Diff_Visible.get(), svl, "Diff_Visible");
        SetFromColumn(Current_SVL_Diff_RangeValueAllowed.get(), svl, "Diff_RangeValueAllowed");
        SetFromColumn(SVL_Diff_FilterPurpose.get(), svl, "Diff_FilterPurpose");
        SetFromColumn(SVL_Diff_NegationAllowed.get(), svl, "Diff_NegationAllowed");
        SetFromColumn(Current_SVL_Diff_Caption.get(), svl, "Diff_Caption");
    }
    // Tested after the row is read, so the default covers both a missing layout and a layout whose
    // text is empty.
    if (Current_Print_SummaryText.isEmpty())
        Current_Print_SummaryText = DoLocalize(kPrintSummaryTextId, QStringLiteral("Skupaj"));
    if (Current_Print_GroupByFooterText.isEmpty())
        Current_Print_GroupByFooterText = DoLocalize(kPrintGroupByFooterTextId, QStringLiteral("Skupaj"));
}

void TGridFrame::FillLayoutDifferencesFromViewSpecs(int ksViewId)
{
    ClearLayoutDifferences();
    if (!ksDM || !ksDM->ksViewSpecCDS->Active())
        return;
    TClientDataSet *specs = ksDM->ksViewSpecCDS.get();
    const TField *view = specs->FindField(QStringLiteral("ksViewId"));
    if (!view)
        return;
    // The loop moves the shared table and leaves it at its end, so a caller cannot count on its
    // earlier row. The view field is fetched once and gives the value of whichever row is current.
    for (specs->First(); !specs->Eof(); specs->Next()) {
        if (view->AsInteger() != ksViewId)
            continue;
        // The qualifier is stripped so that entries are keyed by the bare column name.
        const QString name = LayoutColumnName(ColumnText(specs, "FieldName"));
        // Added, not set: a visible column with an empty label keeps its line.
        if (ColumnText(specs, "Visible") == QLatin1String("1"))
            Current_Diff_DisplayLabel->Add(name, ColumnText(specs, "DisplayLabel"));
        Current_Diff_DisplayWidth->Add(name, ColumnText(specs, "DisplayWidth"));
        // Zero, empty and non-numeric values all mean no aggregate function, and such a column
        // gets no entry. FSum below follows the same rule.
        const QString function = ColumnText(specs, "ksAgregateFunctionId");
        if (StrToIntDef(function, 0) != 0)
            Current_Diff_AgregateFunction->SetValue(name, function);
        const QString sum = ColumnText(specs, "FSum");
        if (StrToIntDef(sum, 0) != 0)
            Current_Diff_FSum->SetValue(name, sum);
        // Only levels 1 to 4 are kept: 2 is stored as "2", while 0, 5 or unreadable text leaves
        // the column out of the grouping list.
        const int groupBy = StrToIntDef(ColumnText(specs, "FGroupBy"), 0);
        if (groupBy >= 1 && groupBy <= 4)
            Current_Diff_FGroupBy->SetValue(name, QString::number(groupBy));
    }
}
