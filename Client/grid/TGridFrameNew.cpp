#include "Client/grid/TGridFrameNew.h"

#include "Platform/xml/XMLTree.h"

TGridFrameNew::TGridFrameNew(QWidget *parent) : TGridFrame(parent) {}

TGridFrameNew::~TGridFrameNew() = default;

void TGridFrameNew::SetGridContext(const QString &Context)
{
    if (Context.trimmed().isEmpty()) {
        FGridContext.reset();
        return;
    }
    auto tree = std::make_unique<TXMLTree>();
    tree->LoadFromString(Context);
    FGridContext = std::move(tree);
}

void TGridFrameNew::DoArrange(TXMLDocument *NewRequest, bool CompleteReset, bool GetDataFromTreeNode,
                              bool TrySavePosition, PContextInfo *ContextInfo, int TryRefreshOnlyThisId,
                              bool TreeViewChange, bool ScreenViewLayoutChange)
{
    ArrangeCalls.push_back({NewRequest, CompleteReset, GetDataFromTreeNode, TrySavePosition, ContextInfo,
                            TryRefreshOnlyThisId, TreeViewChange, ScreenViewLayoutChange});
}

bool TGridFrameNew::xDoRefreshDataSet(bool CreateFilters, int ActAsTreeExpandId, bool TrySavePosition,
                                      int TryRefreshOnlyThisId, bool TryRefreshOnlyCurrentRecord, bool ResetFilters,
                                      bool SortFieldsReseted, int kuaRequestTypeId, bool RefreshedByUser,
                                      bool ResetFiltersWithSQL, PContextInfo *ContextInfo,
                                      int TrySavePosition_UseThisId)
{
    Q_UNUSED(ActAsTreeExpandId);
    Q_UNUSED(TrySavePosition);
    Q_UNUSED(TryRefreshOnlyThisId);
    Q_UNUSED(TryRefreshOnlyCurrentRecord);
    Q_UNUSED(ResetFilters);
    Q_UNUSED(SortFieldsReseted);
    Q_UNUSED(ResetFiltersWithSQL);
    Q_UNUSED(ContextInfo);
    Q_UNUSED(TrySavePosition_UseThisId);
    RefreshCalls.push_back({CreateFilters, kuaRequestTypeId, RefreshedByUser});
    LastRefreshOutcome = TRefreshOutcome::NothingSent;
    return true;
}
