#include "Client/screens/TGlavniNew.h"

#include "Client/grid/GridMetadata.h"
#include "Client/grid/TGridFrameNew.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Variant.h"

TGlavniNew::TGlavniNew(QWidget *parent) : TGlavni(parent, true), ScreenTabsCDS(std::make_unique<TClientDataSet>()) {}

TGlavniNew::~TGlavniNew() = default;

bool TGlavniNew::PrepareTabFrame(TGridFrame *Frame, int ksScreenViewId)
{
    auto *frame = qobject_cast<TGridFrameNew *>(Frame);
    TClientDataSet *tabs = ScreenTabsCDS.get();
    if (!frame || !tabs->Active() || !kLocate(tabs, QStringLiteral("ksScreenViewId"), {Variant(ksScreenViewId)}))
        return false;
    frame->GridId = MetaText(tabs, "GridId");
    frame->SetGridContext(TabsContext ? TabsContext->Value(QString::number(ksScreenViewId)) : QString());
    return true;
}
