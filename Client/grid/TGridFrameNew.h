#pragma once

#include "Client/grid/TGridFrame.h"

#include <QString>

#include <memory>

class TXMLTree;

// The grid frame of the newer server's XML-based screens: it works on the grid context the screen answer
// gave for its screen view. So far it keeps that context and records its arrangements as its base does.
class TGridFrameNew : public TGridFrame
{
    Q_OBJECT

public:
    explicit TGridFrameNew(QWidget *parent = nullptr);
    ~TGridFrameNew() override;

    // The grid's id on the newer server.
    QString GridId;
    // The context text (XML, UTF-8) becomes the frame's grid context; an empty text clears it. Raises on
    // text that is no XML.
    void SetGridContext(const QString &Context);
    const TXMLTree *GridContext() const { return FGridContext.get(); }
    // The newer server arranges and loads its grids through its own actions; so far these record the
    // calls as the base class lists them and load nothing.
    void DoArrange(TXMLDocument *NewRequest, bool CompleteReset, bool GetDataFromTreeNode, bool TrySavePosition,
                   PContextInfo *ContextInfo, int TryRefreshOnlyThisId, bool TreeViewChange,
                   bool ScreenViewLayoutChange) override;
    bool xDoRefreshDataSet(bool CreateFilters, int ActAsTreeExpandId, bool TrySavePosition, int TryRefreshOnlyThisId,
                           bool TryRefreshOnlyCurrentRecord, bool ResetFilters, bool SortFieldsReseted,
                           int kuaRequestTypeId, bool RefreshedByUser, bool ResetFiltersWithSQL,
                           PContextInfo *ContextInfo, int TrySavePosition_UseThisId) override;

private:
    std::unique_ptr<TXMLTree> FGridContext;
};
