/*
 * Carries filter settings between a grid frame's filter objects and the filter items of its XML
 * request. WriteFilterItems rebuilds the item list on each pass: it layers view specification,
 * layout, screen-view layout, context and master values per field, creates or updates the filter
 * object, then appends tree, quick-filter and program-tree items. TakeFilterValuesFromReply brings
 * values and captions from the slot back into the filter objects. CheckRequiredFilters and
 * OpenMissingRequiredFilter look for a visible filter that must have a value but has none. These
 * methods share Filters and the body in RequestSlot(), so the order of clearing, reading and
 * writing matters.
 */
#include "Client/grid/TGridFrame.h"

#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/PContextInfo.h"
#include "Client/grid/kFilterValueText.h"
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kFieldReferences.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kMaskValidation.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/DateFormat.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/Sound.h"

#include <QComboBox>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>

#include <cstdlib>

namespace {

// The five filter columns of a layout or screen-view layout row, as name-value lists.
struct TFilterColumns
{
    TNameValueList Value, Visible, Enabled, Negation, EmptyAllowed;
    // Set only by Read. Screen-view layout entries are consulted only when this is true; the
    // layout's lists are consulted regardless, because wizard presets can be put into them without
    // a row having been read.
    bool Present = false;

    void Read(const TClientDataSet *row)
    {
        Value.SetText(MetaText(row, "Diff_FilterValue"));
        Visible.SetText(MetaText(row, "Diff_FilterVisible"));
        Enabled.SetText(MetaText(row, "Diff_FilterEnabled"));
        Negation.SetText(MetaText(row, "Diff_FilterNegation"));
        EmptyAllowed.SetText(MetaText(row, "Diff_FilterEmptyAllowed"));
        Present = true;
    }
};

// The layout's filter value for the field; a field the layout does not list has the view specification's.
QString LayoutValue(const TFilterColumns &layout, const TClientDataSet *specs, const QString &field)
{
    // Being listed decides, not having text: a layout entry with an empty value still wins over a
    // value in the view specification.
    return layout.Value.IndexOfName(field) >= 0 ? layout.Value.Value(field) : MetaText(specs, "FilterValue");
}

// Looks up a "name=value" line without regard to case; the first match wins. For the name City,
// "city=Oslo" gives "Oslo". The found flag separates "City=" (listed, empty) from a name that is
// not there, since both return an empty string.
QString Line(const QStringList &lines, const QString &name, bool &found)
{
    // The equals sign belongs to the prefix so that Id does not match a line such as "IdParent=5".
    const QString prefix = name + QLatin1Char('=');
    for (const QString &line : lines)
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            found = true;
            return line.mid(prefix.size());
        }
    found = false;
    return QString();
}

int NumberOr0(const QString &text) { return StrToIntDef(text.trimmed(), 0); }

// Settings 0 and 4 both mean hidden. Empty or non-numeric text reads as 0 and so counts as hidden
// too.
bool HiddenSetting(const QString &visible)
{
    const int v = NumberOr0(visible);
    return v == 0 || v == 4;
}

// Fills the fixed elements every special item shares.
IXMLFilterValues AddItem(const IXMLBody &body, int ksViewId, const QString &fieldName, int filterType)
{
    const IXMLFilterValues item = body.FilterValues().Add();
    item.Set_HasNewValue(false);
    item.Set_AndRelation(true);
    item.Set_Negation(false);
    item.Set_ksViewId(ksViewId);
    item.Set_FieldName(fieldName);
    item.Set_OnForeignTable(false);
    item.Set_FilterPurpose(1);
    item.Set_FilterType(filterType);
    item.Set_FilterValueType(0);
    return item;
}

// Writes the same text to both value elements. Ordinary field items set the two separately,
// because there the converted value can differ from the filter's own.
void SetValue(const IXMLFilterValues &item, const QString &value)
{
    item.Set_Value(value);
    item.Set_NonconvertedValue(value);
}

// The field's own item in the request, or a new one.
IXMLFilterValues ItemOf(const IXMLBody &body, const QString &fieldName)
{
    // Only an item of type 0 is reused, and a missing FilterType counts as 0; tree, quick-filter
    // and other special items for the same field are passed over. A newly added item is blank, so
    // the caller has to fill in every element it needs.
    const IXMLFilterValuesList list = body.FilterValues();
    for (int i = 0; i < list.Count(); ++i)
        if (list[i].FieldName().compare(fieldName, Qt::CaseInsensitive) == 0 && list[i].ChildValueAsInteger("FilterType", 0) == 0)
            return list[i];
    return list.Add();
}

bool IsDateTimeKind(int kind)
{
    // The page is chosen from the kind alone, with an empty second argument; kinds 91 and 92 count
    // as date kinds whatever page they get.
    const TFilterValuePage page = FilterValuePageOf(kind, QString());
    return page == TFilterValuePage::Datum || page == TFilterValuePage::DatumInUra || kind == 91 || kind == 92;
}

bool IsFloatKind(int kind) { return kind == 5 || kind == 2098 || kind == 2099; }

} // namespace

// Maps a button caption to its operator code by exact match, so the caller trims the caption
// first. An unknown caption gives 0, which WriteFilterItems treats as "set no operator".
int TGridFrame::QuickFilterOperator(const QString &Caption)
{
    static const struct
    {
        const char *caption;
        // WriteFilterItems holds the reverse table, indexed by these codes, to restore the button
        // from a wizard's item. A change here has to be made there as well.
        int code;
    } operators[] = {{"=I", 1}, {"<>I", 2}, {">=I", 4}, {"<=I", 6}, {"I..", 7}, {"..I", 8}, {".I.", 9}, {".X.", 12}};
    for (const auto &o : operators)
        if (Caption == QLatin1String(o.caption))
            return o.code;
    return 0;
}

// Prepares quick-filter text for the field's kind. Value is filled in every case, but the result
// is false only for a float kind whose text is not a number: for kind 5, "12a" with "=I" is
// refused, while "12a" with "I.." is accepted because that operator returns before the check.
bool TGridFrame::QuickFilterValue(int ksSfkId, const QString &OperatorCaption, const QString &Text, QString &Value)
{
    Value = Text;
    const int op = QuickFilterOperator(OperatorCaption);
    if (op == 7 || op == 8 || op == 9 || op == 12)
        return true;
    if (IsDateTimeKind(ksSfkId)) {
        TDateTime date;
        // Text that does not read as a date stays in Value as typed and is still accepted; only a
        // successful parse changes it to the year-month-day form.
        if (TryStrToDate(Text.trimmed(), date))
            Value = DateToYmdText(date);
        return true;
    }
    if (IsFloatKind(ksSfkId)) {
        // A parse status, not a marker value: every number the user can type is one. The user's locale or
        // the invariant form ("5.5") reads.
        const QString text = Text.trimmed();
        double number = 0;
        bool invariant = false;
        text.toDouble(&invariant);
        // The parsed number is dropped: Value keeps the text as the user typed it, and only the
        // verdict is returned.
        return TryStrToFloat(text, number) || invariant;
    }
    return true;
}

void TGridFrame::RecomputeFilterDisplayText(PFilterInfo *Filter, bool Single, bool WithRequest)
{
    TksDM &dm = *ksDM;
    // The request is handed on only if the caller wants it and the grid is not on a wizard;
    // otherwise the display text is worked out with a null request.
    IXMLRequest *request = WithRequest && !IsOnWizard ? RequestSlot() : nullptr;
    if (Single)
        Filter->DisplayText = dm.FilterGetDisplayTextForValue(this, Filter->FieldName, Filter->ksSfkId, Filter->ksViewSpecId,
                                                              Filter->MasterValue, Filter->Value(), Filter->PickValues,
                                                              Filter->PickList, Filter->EditMask, Filter->DisplayFormat,
                                                              request);
    else
        Filter->DisplayText = dm.FilterGetDisplayTextForMultiValue(
                this, Filter->FieldName, Filter->ksSfkId, Filter->ksViewSpecId, Filter->MasterValue, Filter->Value(),
                Filter->PickValues, Filter->PickList, Filter->EditMask, Filter->DisplayFormat, request);
}

// Finds an earlier filter whose value a field may take over. AlreadyExistsFrom tells the source: 1
// for the kept filters of this frame, 2 for the parent frame's filters. Kept filters are searched
// only while creating and only for a field that is not hidden, by SQL field name or by field name
// depending on KeepFilters.
PFilterInfo *TGridFrame::Get_AlreadyExists(const QString &SQLFieldName, const QString &FieldName,
                                           const QString &FilterVisible, bool CreateFilters, int &AlreadyExistsFrom)
{
    PFilterInfo *found = nullptr;
    if (CreateFilters) {
        AlreadyExistsFrom = 0;
        if (!HiddenSetting(FilterVisible)) {
            if (KeepFilters == 1)
                found = static_cast<PFilterInfo *>(FindFilterInfoBySqlFieldName(KeepFilters_Filters, SQLFieldName));
            else if (KeepFilters == 2)
                found = static_cast<PFilterInfo *>(FindFilterInfoByFieldName(KeepFilters_Filters, FieldName));
            if (found)
                AlreadyExistsFrom = 1;
        }
    }
    // The parent is the second choice, asked only when no kept filter matched. This also runs when
    // no filters are being created, which lets an update pass copy a changed parent value into
    // this frame.
    if (!found && !IsMasterView && ParentFrame && (SynchronizeFilters == 2 || SynchronizeFilters == 3)) {
        found = static_cast<PFilterInfo *>(FindFilterInfoByFieldName(ParentFrame->Filters, FieldName));
        if (found)
            AlreadyExistsFrom = 2;
    }
    return found;
}

// Rebuilds the filter items and master field values of the request. It returns false only when a
// refresh by the user meets quick-filter text that does not fit the field; the field items are
// already written by then, but the quick-filter item and those after it are not.
bool TGridFrame::WriteFilterItems(TFilterItemsPass &Pass)
{
    TksDM &dm = *ksDM;
    IXMLRequest *slot = RequestSlot();
    const IXMLBody body = slot->Body();
    auto *screen = dynamic_cast<TGridScreenHost *>(Owner);

    // Wizard presets: the items a wizard left in its request.
    TNameValueList presetValues, presetNegations;
    if (IsOnWizard && ArrangingFrame) {
        const IXMLFilterValuesList list = body.FilterValues();
        for (int i = 0; i < list.Count(); ++i) {
            const IXMLFilterValues item = list[i];
            if (item.FieldName().isEmpty())
                continue;
            // Type 1 is the quick-filter item. It goes back into the quick-filter controls, and
            // the end of this pass builds a fresh item from them; the other items become presets
            // for their fields.
            if (item.ChildValueAsInteger("FilterType", 0) == 1) {
                SimpleFilter->setCurrentText(item.Value());
                // A field missing from the combo box is added first. Otherwise findData would
                // return -1, nothing would be selected, and the quick filter would be left out at
                // the end of the pass.
                if (SimpleFilterL->findData(item.FieldName()) < 0)
                    SimpleFilterL->addItem(item.FieldName(), item.FieldName());
                SimpleFilterL->setCurrentIndex(SimpleFilterL->findData(item.FieldName()));
                // Indexed by operator code, the reverse of the table in QuickFilterOperator. Codes
                // without a caption hold an empty string and leave the button as it is.
                static const char *const captions[] = {"", "=I", "<>I", "", ">=I", "", "<=I", "I..", "..I", ".I.",
                                                       "", "", ".X."};
                const int op = item.ChildValueAsInteger("Operator", 0);
                if (op > 0 && op < 13 && *captions[op])
                    SimpleFilterKindBtn->setText(QString::fromLatin1(captions[op]));
            } else {
                presetValues.SetValue(item.FieldName(), item.Value());
                presetNegations.SetValue(item.FieldName(),
                                         item.ChildValueAsBoolean("Negation", false) ? QStringLiteral("1") : QStringLiteral("0"));
            }
        }
    }
    // Clearing must come after the presets are read, since they sit in this same list. Without it
    // each pass would add its items to those of the pass before.
    body.FilterValues().Clear();
    body.TransposeFields().Clear();
    Pass.MasterFieldValues.clear();

    // The working lists of the layout and the screen-view layout.
    TFilterColumns layout, svl;
    // This stays true even if the layout row cannot be located; the lists are then empty and each
    // field falls back to the view specification.
    const bool withLayout = Current_ksLayoutId != -1;
    if (withLayout && dm.ksLayoutCDS->Active() && dm.LocateLayout(Current_ksLayoutId))
        layout.Read(dm.ksLayoutCDS.get());
    // Presets overwrite the layout's own entries, so a wizard's value wins over the layout's. A
    // screen-view layout entry for the same field still wins over both.
    for (int i = 0; i < presetValues.Count(); ++i)
        layout.Value.SetValue(presetValues.Name(i), presetValues.ValueFromIndex(i));
    for (int i = 0; i < presetNegations.Count(); ++i)
        layout.Negation.SetValue(presetNegations.Name(i), presetNegations.ValueFromIndex(i));
    TClientDataSet *svlTable = dm.ksScreenViewLayoutCDS.get();
    if (withLayout && Current_ksScreenViewLayoutId != -1 && svlTable->Active() && MetaHas(svlTable, "Diff_FilterValue") &&
        svlTable->Locate(QStringLiteral("ksScreenViewLayoutId"), Variant(Current_ksScreenViewLayoutId), 0))
        svl.Read(svlTable);

    QStringList contextFilters;
    if (Pass.ContextInfo) {
        const QString &text = IsMasterView      ? Pass.ContextInfo->MasterFilters
                              : IsSubDetailView ? Pass.ContextInfo->SubDetailFilters
                                                : Pass.ContextInfo->DetailFilters;
        // Each part is a "field=value" line and the bar separates them. "City=Oslo|Status=<NOT>3"
        // gives City the value "Oslo", and Status the value "3" with negation switched on.
        contextFilters = text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    }
    // True for a master view on the first tab. An index below 1 covers tab 0 as well as -1, which
    // a tab bar reports when it has no current tab.
    const bool firstTab = IsMasterView && screen && (!screen->MasterTabControl || screen->MasterTabControl->currentIndex() < 1);
    // True when the request fetches the children of one tree node. Per-field connections are then
    // ignored and filters with purpose 4 are left out.
    const bool treeExpansion = DisplayType == 2 && Pass.ActAsTreeExpandId != -1;
    const int progTreeId = body.ksProgTreeId();
    const PNodeInfo node = screen ? screen->FNodeInfo : PNodeInfo();

    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    if (specs->Active()) {
        // The loop reads settings from the current row throughout, so whatever is called inside it
        // has to leave the cursor of this dataset where it is.
        for (specs->First(); !specs->Eof(); specs->Next()) {
            if (MetaNumber(specs, "ksViewId", -1) != Current_ksViewId)
                continue;
            const int id = MetaNumber(specs, "ksViewSpecId", -1);
            const QString F = MetaText(specs, "FieldName");
            const QString sqlField = MetaText(specs, "SQLFieldName");
            const int kind = MetaNumber(specs, "ksSfkId", -1);
            if (kind != -1)
                dm.LocateSfk(kind);

            // Settings of the field
            QString value, visible, negation, enabled, emptyAllowed;
            TFilterOverrides overrides;
            bool inList = false;
            // A root value comes before layout and specification values. An empty one counts as
            // none, because the later steps test the text and not inList.
            if (firstTab)
                value = Line(screen->Root_FilterValues, F, inList);
            if (!withLayout) {
                visible = MetaText(specs, "FilterVisible");
                negation = MetaText(specs, "Negation");
                enabled = MetaText(specs, "FilterEnabled");
                emptyAllowed = MetaText(specs, "EmptyAllowed");
                if (value.isEmpty())
                    value = MetaText(specs, "FilterValue");
            } else {
                // A layout lists the fields it differs in; any other keeps the view specification's setting.
                const auto setting = [&](TNameValueList TFilterColumns::*list, const char *column, bool &flag, QString &base) {
                    const QString fromLayout = (layout.*list).IndexOfName(F) >= 0 ? (layout.*list).Value(F)
                                                                                  : MetaText(specs, column);
                    if (svl.Present && (svl.*list).IndexOfName(F) >= 0) {
                        flag = true;
                        base = fromLayout.left(1);
                        return (svl.*list).Value(F);
                    }
                    return fromLayout;
                };
                visible = setting(&TFilterColumns::Visible, "FilterVisible", overrides.VisibleIzOverridov,
                                  overrides.VisibleBrezOverrida);
                negation = setting(&TFilterColumns::Negation, "Negation", overrides.NegationIzOverridov,
                                   overrides.NegationBrezOverrida);
                enabled = setting(&TFilterColumns::Enabled, "FilterEnabled", overrides.EnabledIzOverridov,
                                  overrides.EnabledBrezOverrida);
                emptyAllowed = setting(&TFilterColumns::EmptyAllowed, "EmptyAllowed", overrides.EmptyAllowedIzOverridov,
                                       overrides.EmptyAllowedBrezOverrida);
                // The value follows the same three layers, but its underlying text is kept whole,
                // where the settings above keep one character. A value already found in the root
                // list skips the layers and records no override.
                if (value.isEmpty()) {
                    const QString fromLayout = LayoutValue(layout, specs, F);
                    if (svl.Present && svl.Value.IndexOfName(F) >= 0) {
                        overrides.VrednostIzOverridov = true;
                        overrides.VrednostBrezOverrida = fromLayout;
                        value = svl.Value.Value(F);
                    } else {
                        value = fromLayout;
                    }
                }
            }
            bool inContext = false;
            const QString contextValue = Line(contextFilters, F, inContext);
            // A context value replaces whatever the layers gave, even when it is empty. The five
            // characters removed are the "<NOT>" mark, which turns into the negation setting.
            if (inContext) {
                value = contextValue;
                if (value.startsWith(QLatin1String("<NOT>"))) {
                    value.remove(0, 5);
                    negation = QStringLiteral("1");
                }
            }
            // A chooser's mapping from the lookup's record: for a filter the user sees or one that needs a value.
            if (firstTab && !screen->Root_FilterMappings.isEmpty()) {
                bool mapped = false;
                const QString mappedValue = Line(screen->Root_FilterMappings, F, mapped);
                // Applied after the context, so a mapped value wins over a context value for the
                // same field.
                if (mapped && (visible != QLatin1String("0") || emptyAllowed == QLatin1String("0")))
                    value = mappedValue;
            }
            // Must start at 0: outside creation, Get_AlreadyExists writes it only when it finds a
            // parent filter.
            int existingFrom = 0;
            PFilterInfo *existing = Get_AlreadyExists(sqlField, F, visible, Pass.CreateFilters, existingFrom);
            bool connectionFound = false;
            // Compound connections travel as one item at the end of the pass, so no field is
            // treated as connected here. The same holds while a tree node is being expanded.
            const QString connection =
                    Pass.CompoundConnections || treeExpansion ? QString() : Line(Pass.Connections, F, connectionFound);
            const bool connectionField = DependsOnMaster() && connectionFound;

            // Creating the filter
            if (Pass.CreateFilters) {
                const QString alias = KeepFilterAliases ? KeepFilterAliases->Value(F) : QString();
                const bool aliasValue = !alias.isEmpty() && FilterAliasValues && !FilterAliasValues->Value(alias).isEmpty();
                // A filter is left out only if it is hidden and empty in every layer. Where a
                // screen-view layout blanks a layout value of "5", the filter is still created,
                // because its VrednostBrezOverrida holds the "5" that a layout save needs.
                const bool none = !connectionField && HiddenSetting(visible) &&
                                  (!overrides.VisibleIzOverridov || HiddenSetting(overrides.VisibleBrezOverrida)) &&
                                  value.isEmpty() && (!overrides.VrednostIzOverridov || overrides.VrednostBrezOverrida.isEmpty()) &&
                                  !aliasValue && (!existing || existing->Value().isEmpty());
                if (!none)
                    CreateFilter(id, false, FilterFPanel, value, negation, visible, enabled, emptyAllowed, connectionField,
                                 slot, existing, existingFrom, overrides);
                // CreateFilter has already received the earlier filter. Dropping it here keeps the
                // parent copy further down from overwriting the new filter's value.
                existing = nullptr;
            }

            // Updating the filter
            PFilterInfo *f = FilterByViewSpecId(id);
            // Null for a field whose filter was left out above; such a field gets no ordinary
            // item, though the tree and prefix-key steps still run for it.
            if (f) {
                // Remembered so that the parent's value is copied later only if nothing in this
                // pass has changed the filter.
                const QString before = f->Value();
                if (inContext)
                    f->ModifiedByUser = true;
                // A reset goes back to the stored sources: the global or computer value if the
                // filter is of that sort, otherwise the same three layers as at creation. Root,
                // context and mapped values take no part. A select statement is also kept in SQL,
                // and any other value empties SQL.
                if (Pass.ResetFilters) {
                    QString reset;
                    if (f->GlobalFilter)
                        reset = dm.Get_GlobalFilter(F);
                    else if (f->ComputerFilter)
                        reset = dm.Get_ComputerFilter(F);
                    else if (!withLayout)
                        reset = MetaText(specs, "FilterValue");
                    else if (svl.Present && svl.Value.IndexOfName(F) >= 0)
                        reset = svl.Value.Value(F);
                    else
                        reset = LayoutValue(layout, specs, F);
                    f->SetValue(reset);
                    f->SQL = IsSelectFilterValue(reset) ? reset : QString();
                    f->ModifiedByUser = false;
                    RecomputeFilterDisplayText(f, false, true);
                }
                if (Pass.ResetFiltersWithSQL && !f->SQL.isEmpty()) {
                    f->ModifiedByUser = false;
                    RecomputeFilterDisplayText(f, false, true);
                }
                if (connectionField) {
                    // An empty connection and the marker differ. Both leave the filter empty, but
                    // only the truly empty one sets GetEmptyResult; the marker stands for an empty
                    // value that does not ask for an empty result.
                    if (connection.isEmpty())
                        GetEmptyResult = true;
                    f->SetValue(connection == QLatin1String("<PRAZEN_MASTER_FILTER>") ? QString() : connection);
                    RecomputeFilterDisplayText(f, false, true);
                }
                if (f->SistemskaVrednost == QStringLiteral("§MASTER_ID§")) {
                    // Stays -1 when there is no parent or its dataset is closed, so the filter
                    // always gets a number and never an empty text.
                    int key = -1;
                    if (ParentFrame && ParentFrame->ClientDataSet && ParentFrame->ClientDataSet->Active())
                        key = dm.GetCurentPosition(ParentFrame->ClientDataSet.get(), ParentFrame->PrimaryIndexFields, false, true);
                    f->SetValue(QString::number(key));
                    RecomputeFilterDisplayText(f, true, true);
                }
                if (f->Value() == before && existing && existingFrom == 2) {
                    f->SetValue(existing->Value());
                    f->Negation = existing->Negation;
                    f->DisplayText = existing->DisplayText;
                }
                // Shares the value under the field's alias, where the creation step finds it for a
                // field with the same alias. Select statements are kept out, so the shared list
                // holds plain values.
                if (!IsSelectFilterValue(f->Value()) && KeepFilterAliases && KeepFilterAliases->IndexOfName(F) >= 0 &&
                    FilterAliasValues)
                    FilterAliasValues->SetValue(KeepFilterAliases->Value(F), f->Value());
                if (!Pass.CreateFilters && !Pass.ResetFilters && f->Changed)
                    RecomputeFilterDisplayText(f, true, true);

                // The ordinary item
                const bool purposeSkips = treeExpansion && f->Purpose == QLatin1Char('4');
                // A master-detail filter is written only when its field is connected in this pass.
                // Empty filters are normally skipped, but a layout save writes them too, so that
                // the saved layout also covers filters without a value.
                if ((!f->IsMasterDetailFilter || connectionField) && !purposeSkips &&
                    (!f->Value().isEmpty() || !f->SQL.isEmpty() || Pass.LayoutSave)) {
                    const IXMLFilterValues item = body.FilterValues().Add();
                    item.Set_HasNewValue(false);
                    item.Set_AndRelation(true);
                    // A layout save writes the setting as it was before the screen-view layout
                    // overrode it; otherwise the override would end up in the layout itself.
                    // Value, visible, enabled and empty-allowed below follow the same rule.
                    const bool negated = Pass.LayoutSave && f->NegationIzOverridov ? f->NegationBrezOverrida == QLatin1String("1")
                                                                                   : f->Negation == QLatin1String("1");
                    item.Set_Negation(negated);
                    item.Set_ksViewId(MetaNumber(specs, "ksViewId", -1));
                    item.Set_FieldName(F);
                    f->ConvertedValue = dm.PretvoriPrekoVsehSpremenljivk(this, F, nullptr, f->Value(), true);
                    item.Set_Value(f->ConvertedValue);
                    item.Set_ModifiedByUser(f->ModifiedByUser);
                    // Value carries the converted text, this one the unconverted. A layout save
                    // prefers the source over its result: first the value before an override, then
                    // the system value, then the select statement. With a select in SQL and a
                    // current value of "5", a normal request sends "5" and a save stores the
                    // select.
                    QString nonconverted = f->Value();
                    if (Pass.LayoutSave) {
                        if (f->VrednostIzOverridov)
                            nonconverted = f->VrednostBrezOverrida;
                        else if (!f->SistemskaVrednost.isEmpty())
                            nonconverted = f->SistemskaVrednost;
                        else if (IsSelectFilterValue(f->SQL))
                            nonconverted = f->SQL;
                    }
                    item.Set_NonconvertedValue(nonconverted);
                    item.Set_OnForeignTable(f->OnForeignTable == QLatin1String("1"));
                    item.Set_FilterPurpose(f->Purpose.isDigit() ? f->Purpose.digitValue() : 1);
                    item.Set_FilterType(f->IsMasterDetailFilter ? 6 : 0);
                    item.Set_FilterValueType(f->FilterValueType);
                    if (Pass.LayoutSave) {
                        const QString vis = f->VisibleIzOverridov ? f->VisibleBrezOverrida : f->Visible;
                        const QString en = f->EnabledIzOverridov ? f->EnabledBrezOverrida : f->Enabled;
                        const QString ea = f->EmptyAllowedIzOverridov ? f->EmptyAllowedBrezOverrida : f->EmptyAllowed;
                        // The tests differ on empty text: an empty visible setting means hidden,
                        // while an empty enabled or empty-allowed setting means true, because only
                        // "0" switches those off.
                        item.Set_Visible(!(vis.isEmpty() || vis == QLatin1String("0") || vis == QLatin1String("4")));
                        item.Set_Enabled(en != QLatin1String("0"));
                        item.Set_EmptyAllowed(ea != QLatin1String("0"));
                    }
                    // A dollar sign marks references to fields of the master record. Their values
                    // are collected from the dataset being edited for a grid independent on an
                    // edit form, otherwise from the parent grid, and are sent in the master field
                    // list below.
                    if (f->SQL.contains(QLatin1Char('$'))) {
                        TDataSet *source = IsIndependentOnEdit ? (ParentEdit ? ParentEdit->EditDataSet() : nullptr)
                                                               : (ParentFrame ? ParentFrame->ClientDataSet.get() : nullptr);
                        if (source)
                            csGeatherFieldValues(Pass.MasterFieldValues, false, f->SQL, nullptr, false, false, nullptr, 0,
                                                 QStringLiteral("$"), QStringLiteral("$"), 1, true, source);
                    }
                } else if (f->Value().isEmpty()) {
                    f->ConvertedValue.clear();
                }
            }

            // Tree position items
            if (!Pass.TreePositionField.isEmpty() && F.compare(Pass.TreePositionField, Qt::CaseInsensitive) == 0) {
                const int viewId = MetaNumber(specs, "ksViewId", -1);
                if (IsMasterView && (DisplayType == 1 || DisplayType == 4)) {
                    // Reuses the field's ordinary item if there is one and turns it into the
                    // tree's type 2 item, so a value the user filtered by is replaced by the tree
                    // position.
                    const IXMLFilterValues fixed = ItemOf(body, F);
                    fixed.Set_HasNewValue(false);
                    fixed.Set_AndRelation(true);
                    fixed.Set_Negation(false);
                    fixed.Set_ksViewId(viewId);
                    fixed.Set_FieldName(F);
                    fixed.Set_OnForeignTable(false);
                    fixed.Set_FilterPurpose(1);
                    fixed.Set_FilterValueType(0);
                    int position = -1;
                    // The program-tree id comes first, then the root position. An id of 7 gives
                    // operator 1 with value "7"; with neither set, the item gets operator 10 and
                    // an empty value, and the position stays -1.
                    if (progTreeId != -1) {
                        fixed.Set_Operator(1);
                        position = progTreeId;
                        SetValue(fixed, QString::number(progTreeId));
                    } else if (RootPositionId == -1) {
                        fixed.Set_Operator(10);
                        SetValue(fixed, QString());
                    } else {
                        fixed.Set_Operator(1);
                        position = RootPositionId;
                        SetValue(fixed, QString::number(RootPositionId));
                    }
                    fixed.Set_FilterType(2);
                    Pass.TreePositionValue = position;
                }
                // Display type 4 in a master view gets this item besides the one above, and the
                // position found here is the one left in TreePositionValue.
                if (DisplayType == 2 || DisplayType == 4) {
                    const IXMLFilterValues item = AddItem(body, viewId, F, 3);
                    const bool noRow = !ClientDataSet->Active() || ClientDataSet->IsEmpty();
                    int position = -1;
                    if (Pass.ActAsTreeExpandId == -1 && progTreeId != -1 && IsMasterView) {
                        item.Set_Operator(1);
                        position = progTreeId;
                    } else if ((noRow || Pass.ActAsTreeExpandId == -1) && (IsMasterView || Pass.TreeMemberIdField.isEmpty())) {
                        if (progTreeId != -1 || RootPositionId == -1) {
                            item.Set_Operator(10);
                        } else {
                            item.Set_Operator(1);
                            position = RootPositionId;
                        }
                    } else {
                        item.Set_Operator(1);
                        position = Pass.ActAsTreeExpandId;
                    }
                    SetValue(item, position == -1 ? QStringLiteral("-1") : QString::number(position));
                    Pass.TreePositionValue = position;
                }
            }

            // The program-tree node's prefix key
            if (IsMasterView && screen && !node.PrefixKeyField.isEmpty() &&
                node.PrefixKeyField.compare(sqlField, Qt::CaseInsensitive) == 0 &&
                !(DisplayType == 2 && (Pass.ActAsTreeExpandId != -1 || progTreeId != -1))) {
                // The node's key overrides the user's own filter on this field, since ItemOf
                // returns the ordinary item and its value and type are rewritten. The condition
                // leaves out display type 2 when a node is expanded or a program-tree id is set.
                const IXMLFilterValues item = ItemOf(body, F);
                item.Set_HasNewValue(false);
                item.Set_AndRelation(true);
                item.Set_Negation(false);
                item.Set_ksViewId(MetaNumber(specs, "ksViewId", -1));
                item.Set_FieldName(F);
                // An empty key still produces an item, with operator 10 in place of the comparison
                // by operator 1.
                item.Set_Operator(node.PrefixKey.isEmpty() ? 10 : 1);
                TClientDataSetRecords variables(dm.ksVariableCDS.get());
                SetValue(item, ExpandVariables(node.PrefixKey, dm.ksVariableCDS->Active() ? &variables : nullptr));
                item.Set_OnForeignTable(false);
                item.Set_FilterPurpose(1);
                item.Set_FilterType(4);
                item.Set_FilterValueType(0);
            }
            // Runs for each field of the view, with or without a filter.
            GatherMasterFieldValues(sqlField, F, Pass.MasterFieldValues);
        }
    }

    // The master field values
    body.MasterFieldValues().Clear();
    // Splits at the first equals sign only, so "Note=a=b" gives the name Note and the value "a=b".
    for (const QString &line : std::as_const(Pass.MasterFieldValues)) {
        const IXMLMasterFieldValues item = body.MasterFieldValues().Add();
        item.Set_FieldName(line.section(QLatin1Char('='), 0, 0));
        item.Set_Value(line.section(QLatin1Char('='), 1));
    }

    // The quick filter
    const QString quickText = SimpleFilter->currentText();
    if (!quickText.isEmpty() && SimpleFilterL->currentIndex() >= 0) {
        QString field = SimpleFilterL->currentData().toString();
        const QString caption = SimpleFilterKindBtn->text().trimmed();
        QString value = quickText;
        // Stays -1 when the field is not in the view's specification; the text is then sent
        // without a check. The search runs before trv__Caption is replaced by CaptionFields,
        // because it compares against single field names.
        int kind = -1;
        for (specs->First(); specs->Active() && !specs->Eof(); specs->Next())
            if (MetaNumber(specs, "ksViewId", -1) == Current_ksViewId &&
                MetaText(specs, "FieldName").compare(field, Qt::CaseInsensitive) == 0) {
                kind = MetaNumber(specs, "ksSfkId", -1);
                break;
            }
        if (field.compare(QLatin1String("trv__Caption"), Qt::CaseInsensitive) == 0)
            field = CaptionFields;
        if (kind != -1 && !QuickFilterValue(kind, caption, quickText, value)) {
            // A refresh by the user stops here with the focus back on the text. Any other refresh
            // goes on: the box is cleared and the item is written with an empty value.
            if (Pass.RefreshedByUser) {
                MessageBeep();
                SimpleFilter->setFocus();
                return false;
            }
            SimpleFilter->setCurrentText(QString());
            value.clear();
        }
        const IXMLFilterValues item = AddItem(body, Current_ksViewId, field, 1);
        if (const int op = QuickFilterOperator(caption))
            item.Set_Operator(op);
        SetValue(item, value);
        item.Set_ModifiedByUser(true);
    }

    // The program-tree node's SQL filter
    if (IsMasterView && screen && (node.SQLFilter_ksViewSpecId != -1 || node.SQLFilter_ksSfkId != -1)) {
        // The field name is empty because the filter belongs to the node and not to one field. It
        // is identified by a view specification with its screen view and layout ids or, failing
        // that, by the ksSfkId alone.
        const IXMLFilterValues item = AddItem(body, Current_ksViewId, QString(), node.SQLFilterType == 4 ? 10 : 9);
        if (node.SQLFilter_ksViewSpecId != -1) {
            item.Set_ksViewSpecId(node.SQLFilter_ksViewSpecId);
            item.Set_ksScreenViewId(node.SQLFilter_ksScreenViewId);
            item.Set_ksScreenViewLayoutId(node.SQLFilter_ksScreenViewLayoutId);
            item.Set_ksLayoutId(node.SQLFilter_ksLayoutId);
        } else {
            item.Set_ksSfkId(node.SQLFilter_ksSfkId);
        }
        item.Set_IsFromFilter(node.IsFromFilter);
        SetValue(item, node.SQLFilter_FieldValues);
    }

    // The compound connection
    if (DependsOnMaster() && Pass.CompoundConnections) {
        // Takes the place of the per-field connections that the loop ignored. The edit tab id or
        // the screen view id tells which connection the values belong to.
        const IXMLFilterValues item = AddItem(body, Current_ksViewId, QString(), 9);
        SetValue(item, CompoundConnectionValues(Pass.ConnectionText));
        if (IsIndependentOnEdit)
            item.Set_ksEditTabId(Current_ksEditTabId);
        else
            item.Set_ksScreenViewId(Current_ksScreenViewId);
    }
    return true;
}

// Makes the request ask for an empty result when a visible filter that must not be empty has no
// value. The first such filter ends the search. The message is held back when the filters were
// just created or reset. The flag goes into the request body, so this has to run before the
// request is sent.
void TGridFrame::CheckRequiredFilters(bool FiltersCreatedOrReset)
{
    TksDM &dm = *ksDM;
    const bool ddMode = GetOwnerDDMode();
    for (PCustomFilterInfo *f : std::as_const(Filters)) {
        if (!dm.FilterJeVisible(f, ddMode) || f->EmptyAllowed != QLatin1String("0") || !f->Value().isEmpty())
            continue;
        if (!FiltersCreatedOrReset)
            ShowInfoBox(dm.DoLocalize(570, QStringLiteral("Filter \"%s1%\" nima vrednosti."), {f->Caption}));
        RequestSlot()->Body().Set_DMxGetEmptyResultSet(true);
        return;
    }
}

// Copies what came back in the slot into the filter objects. Each item is matched to a filter by
// field name; lookups supply the display text, and the item itself can supply a new value.
void TGridFrame::TakeFilterValuesFromReply()
{
    TksDM &dm = *ksDM;
    IXMLRequest *slot = RequestSlot();
    if (!slot || slot->IsNull())
        return;
    const IXMLBody body = slot->Body();
    const IXMLFilterValuesList items = body.FilterValues();
    const IXMLLookupList lookups = body.Lookup();
    for (int i = 0; i < items.Count(); ++i) {
        const IXMLFilterValues item = items[i];
        const int type = item.ChildValueAsInteger("FilterType", 0);
        // The quick-filter item (1) and the tree item (3) can carry the same field name as an
        // ordinary filter. Taking their value would overwrite what that filter holds.
        if (type == 1 || type == 3 || type == 5)
            continue;
        auto *f = static_cast<PFilterInfo *>(FindFilterInfoByFieldName(Filters, item.FieldName()));
        if (!f)
            continue;
        for (int k = 0; k < lookups.Count(); ++k) {
            const IXMLLookup lookup = lookups[k];
            if (lookup.FieldName().compare(item.FieldName(), Qt::CaseInsensitive) != 0)
                continue;
            // Three parallel lists separated by semicolons. The number of values decides how many
            // entries are shown, and a missing caption or code counts as empty. Value "1;2" with
            // caption "Red;Blue" gives the display text "Red;Blue" when the filter's KeyLength is
            // 0.
            const QStringList captions = dm.DoLocalizeFromEnc(lookup.Caption().trimmed()).split(QLatin1Char(';'));
            const QStringList codes = dm.DoLocalizeFromEnc(lookup.AnswerCode()).split(QLatin1Char(';'));
            const QStringList values = dm.DoLocalizeFromEnc(lookup.Value()).split(QLatin1Char(';'));
            QString display, value;
            for (qsizetype p = 0; p < values.size(); ++p) {
                const QString caption = p < captions.size() ? captions[p].trimmed() : QString();
                const QString code = p < codes.size() ? codes[p] : QString();
                QString text = caption;
                // With a key length set, the code is shown together with the caption, formatted by
                // the edit mask if the filter has one.
                if (f->KeyLength != 0 && !code.isEmpty()) {
                    const QString shown = f->EditMask.isEmpty() ? code : FormatMaskText(f->EditMask, code);
                    text = LookupFilterDisplayItem(shown.trimmed(), caption);
                }
                display += (p == 0 ? QString() : QStringLiteral(";")) + text;
                value += (p == 0 ? QString() : QStringLiteral(";")) + values[p];
            }
            f->DisplayText = display;
            // Only a filter with a select statement takes its value from the lookup. The item is
            // brought into line and its flag cleared, so the check after the loop does not treat
            // the value as new and replace the display text built here.
            if (!f->SQL.isEmpty()) {
                f->SetValue(value);
                item.Set_Value(value);
                item.Set_HasNewValue(false);
                if (KeepFilterAliases && FilterAliasValues && KeepFilterAliases->IndexOfName(f->FieldName) >= 0)
                    FilterAliasValues->SetValue(KeepFilterAliases->Value(f->FieldName), value);
                f->ConvertedValue = value;
            }
        }
        // A filter with a system value ignores a mere difference and changes only when the item is
        // flagged as new. Clearing the flag keeps the same value from being taken again on another
        // call.
        if (item.ChildValueAsBoolean("HasNewValue", false) || (item.Value() != f->Value() && f->SistemskaVrednost.isEmpty())) {
            item.Set_HasNewValue(false);
            f->SetValue(dm.DoLocalizeFromEnc(item.Value()));
            f->ConvertedValue = f->Value();
            RecomputeFilterDisplayText(f, false, false);
        }
    }
}

// Opens the editor of the first visible filter that must have a value and lacks one. Unlike
// CheckRequiredFilters, it also counts a value that only stands for emptiness as lacking.
void TGridFrame::OpenMissingRequiredFilter()
{
    TksDM &dm = *ksDM;
    const bool ddMode = GetOwnerDDMode();
    for (PCustomFilterInfo *f : std::as_const(Filters)) {
        if (!dm.FilterJeVisible(f, ddMode) || f->EmptyAllowed != QLatin1String("0") ||
            !(f->Value().isEmpty() || IsEmptinessFilterValue(f->Value())))
            continue;
        for (QObject *child : FilterFPanel->widget()->children())
            if (child->property("Tag").toInt() == f->ksViewSpecId) {
                EditFilterValue(child);
                return;
            }
        // The search ends at the first filter lacking a value even if no control matches it, so at
        // most one editor is opened.
        return;
    }
}
