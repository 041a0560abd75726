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
