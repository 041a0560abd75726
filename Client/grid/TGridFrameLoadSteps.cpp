// Steps of a load that the grid frame and the newer server's frame take alike: whether one row may be
// asked again, whether the grid loads rows at all, the one-row filter item, the grouped displays' rows.
#include "Client/grid/TGridFrame.h"

#include "Client/grid/GridMetadata.h"
#include "Client/grid/PContextInfo.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"

#include <QComboBox>

namespace {

// An empty name or a closed table gives false before any lookup, so callers may pass a key name
// that is not set. The table pointer itself must not be null once a name is given.
bool HasLoadedField(const TClientDataSet *ds, const QString &name)
{
    return !name.isEmpty() && ds->Active() && ds->FindField(name) != nullptr;
}

} // namespace

// LastListedDisplay is the upper end of the display types that are refused, starting at 2: with 4,
// types 2, 3 and 4 give false while 5 goes on to the fixed SQL checks. The layout is asked before
// the view, and the first of them that is found decides alone.
bool TGridFrame::SingleRowRefreshAllowed(int Id, int LastListedDisplay) const
{
    TksDM &dm = *ksDM;
    if (dm.OffLine || Id == -1 || (DisplayType >= 2 && DisplayType <= LastListedDisplay) || IsOnEdit || IsOnWizard ||
        IsOnDezaDizu || !HasLoadedField(ClientDataSet.get(), PrimaryIndexFields))
        return false;
    // A fixed SQL gives its rows as a whole: one of them cannot be asked for.
    if (Current_ksLayoutId != -1 && dm.ksLayoutCDS->Active() && dm.LocateLayout(Current_ksLayoutId))
        return MetaText(dm.ksLayoutCDS.get(), "IsFixedSQL") != QLatin1String("1");
    // Reached only when no layout was located, so a layout without fixed SQL allows the refresh
    // even if its view has it. A view that cannot be located falls through to true.
    if (dm.FixedSQL_Exists_On_View && dm.LocateView(Current_ksViewId, false))
        return MetaText(dm.ksViewCDS.get(), "IsFixedSQL") != QLatin1String("1");
    return true;
}

// The return value says whether the caller goes on with the load, not whether the request
// succeeded. Result is written only when this returns false; after true the caller still has to
// set its own.
bool TGridFrame::SendLoadRequest(IXMLRequest &Request, bool LayoutSave, bool &Result)
{
    if (!ksDM->DoServerRequest(Request, QString(), this, nullptr, false, false)) {
        LastRefreshOutcome = TRefreshOutcome::Stopped;
        Result = false;
        return false;
    }
    // A layout save is finished once the server has answered, so false here comes with Result true
    // and the outcome Loaded.
    if (LayoutSave) {
        LastRefreshOutcome = TRefreshOutcome::Loaded;
        Result = true;
        return false;
    }
    return true;
}

void TGridFrame::ResetForLoad(bool CreateFilters, bool LayoutSave)
{
    // ApplyGroupedRows adds to this list from the fields that arrive, so a load must start with it
    // empty. A layout save keeps the entries of the rows already shown.
    if (!LayoutSave)
        Available_Diff_FGroupBy->Clear();
    nnIconValues->Clear();
    if (!CreateFilters)
        return;
    // New filters start without a quick filter or find.
    SimpleFilter->setCurrentText(QString());
    SimpleFind->setCurrentText(QString());
    SimpleFilterL->clear();
    SimpleFindL->clear();
    SimpleFilterKindBtnClick(nullptr);
}

void TGridFrame::DecideEmptyResult(bool SingleRow, bool RefreshedByUser, bool CreateFilters, bool SortFieldsReseted,
                                   const PContextInfo *ContextInfo)
{
    // The flag is taken from the context only when filters are created, and for a master view only
    // if its sort fields were also reset; otherwise it keeps its earlier value. Without a context
    // it becomes false.
    if (CreateFilters && !(IsMasterView && !SortFieldsReseted))
        GridWasAlreadyOpened = ContextInfo && (IsMasterView      ? ContextInfo->MasterGridWasAlreadyOpened
                                               : IsSubDetailView ? ContextInfo->SubDetailGridWasAlreadyOpened
                                                                 : ContextInfo->DetailGridWasAlreadyOpened);
    // Modes 0 and 2 differ only for a refresh by the user that also creates filters: 0 loads rows,
    // 2 still asks for an empty result unless another condition holds. Any other mode always loads
    // rows.
    if (ExecuteSQLOnStartUp == 0)
        GetEmptyResult = !(SingleRow || GridWasAlreadyOpened || RefreshedByUser || IsOnEdit);
    else if (ExecuteSQLOnStartUp == 2)
        GetEmptyResult = !(SingleRow || GridWasAlreadyOpened || (RefreshedByUser && !CreateFilters) || IsOnEdit);
    else
        GetEmptyResult = false;
}

void TGridFrame::ContextPosition(const PContextInfo &ContextInfo, int &Key, int &RowNumber) const
{
    // Key and RowNumber must come from the same level, so both choices test master first, then
    // subdetail, and fall back to detail.
    Key = IsMasterView      ? ContextInfo.MasterViewPosition
          : IsSubDetailView ? ContextInfo.SubDetailViewPosition
                            : ContextInfo.DetailViewPosition;
    RowNumber = IsMasterView      ? ContextInfo.MasterViewPosition_RecNo
                : IsSubDetailView ? ContextInfo.SubDetailViewPosition_RecNo
                                  : ContextInfo.DetailViewPosition_RecNo;
}

// Adds one condition that the primary index field equals Id, next to whatever filter values the
// body already holds. PrimaryIndexFields must name a field, which SingleRowRefreshAllowed checks.
void TGridFrame::AddSingleRowFilterItem(const TXMLBody &Body, int Id)
{
    const IXMLFilterValues key = Body.FilterValues().Add();
    key.Set_HasNewValue(false);
    key.Set_AndRelation(true);
    key.Set_Negation(false);
    key.Set_ksViewId(Current_ksViewId);
    key.Set_FieldName(PrimaryIndexFields);
    key.Set_Operator(1);
    key.Set_Value(QString::number(Id));
    key.Set_NonconvertedValue(QString::number(Id));
    key.Set_OnForeignTable(false);
    key.Set_FilterPurpose(1);
    key.Set_FilterType(5);
    key.Set_FilterValueType(0);
    // Overrides an empty result asked for earlier in the same body, since the one row is wanted
    // back.
    Body.Set_DMxGetEmptyResultSet(false);
}

// Works on the fields of the loaded table, so it must run after the rows have arrived. Display
// types other than 3, 4 and 5, or rows without grp__Visible, leave everything unchanged.
void TGridFrame::ApplyGroupedRows()
{
    TClientDataSet *ds = ClientDataSet.get();
    if ((DisplayType != 3 && DisplayType != 4 && DisplayType != 5) || !HasLoadedField(ds, QStringLiteral("grp__Visible")))
        return;
    if (DisplayType != 3)
        ds->SetFilter(QStringLiteral("grp__Visible = 1 OR grp__Visible = 2"));
    if (HasLoadedField(ds, QStringLiteral("Data_Ord")))
        Available_Diff_FGroupBy->Add(QStringLiteral("Data_Ord"), QStringLiteral("1"));
    if (!HasLoadedField(ds, QStringLiteral("Total_Ord")))
        return;
    Available_Diff_FGroupBy->Add(QStringLiteral("Total_Ord"), QStringLiteral("1"));
    // Lft becomes the position of the first group field whose value is 1 or 2, and stays 0 if
    // there is none. Values 0, 2, 1 give Lft = 1.
    Lft = 0;
    for (int i = 0; i < Current_Diff_FGroupBy->Count(); ++i) {
        const QString code = Current_Diff_FGroupBy->ValueFromIndex(i);
        if (code == QLatin1String("1") || code == QLatin1String("2")) {
            Lft = i;
            break;
        }
    }
    for (int i = 0; i < Current_Diff_FGroupBy->Count(); ++i) {
        const QString f = Current_Diff_FGroupBy->Name(i);
        if (!HasLoadedField(ds, f + QStringLiteral("__O")) || !HasLoadedField(ds, f + QStringLiteral("__G")))
            continue;
        Available_Diff_FGroupBy->Add(f, QStringLiteral("1"));
        // In display 5 only the group field at Lft keeps its column; with Lft = 1 the fields at 0
        // and 2 are hidden. Fields without both helper columns were skipped above and are not
        // touched.
        if (DisplayType == 5 && i != Lft)
            if (TField *hidden = ds->FindField(f))
                hidden->Visible = false;
    }
}
