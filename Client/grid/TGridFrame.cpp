#include "Client/grid/TGridFrame.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/xml/XMLDocument.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TGridFrame::TGridFrame(QWidget *parent)
    : QWidget(parent), ClientDataSet(std::make_unique<TClientDataSet>()), RequestDoc(std::make_unique<TXMLDocument>())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    SimpleFilterBtn = new QPushButton(QStringLiteral("="), this);
    SimpleFilterBtn->setObjectName(QStringLiteral("SimpleFilterBtn"));
    SimpleFilterBtn->setFixedWidth(24);
    bar->addWidget(SimpleFilterBtn);
    bar->addStretch();
    layout->addLayout(bar);
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    layout->addWidget(Grid);
}

TGridFrame::~TGridFrame() = default;

void TGridFrame::AfterCreate(QWidget *Host)
{
    // The buttons' own captions and images come with the grid's set-up from its view.
    Q_UNUSED(Host);
}

void TGridFrame::BeforeDestroy(QWidget *Host)
{
    Q_UNUSED(Host);
    if (ClientDataSet->Active())
        ClientDataSet->Close();
}

void TGridFrame::SimpleFilterKindBtnClick(QObject *Sender)
{
    if (!Sender)
        SimpleFilterKind = 0;
}

void TGridFrame::DoOnAutoRefresh()
{
    if (Refreshing)
        return;
    Refreshing = true;
    ++AutoRefreshCount;
    Refreshing = false;
}

void TGridFrame::DoArrange(TXMLDocument *NewRequest, bool CompleteReset, bool GetDataFromTreeNode, bool TrySavePosition,
                           PContextInfo *ContextInfo, int TryRefreshOnlyThisId, bool TreeViewChange,
                           bool ScreenViewLayoutChange)
{
    ArrangeCalls.push_back({NewRequest, CompleteReset, GetDataFromTreeNode, TrySavePosition, ContextInfo,
                            TryRefreshOnlyThisId, TreeViewChange, ScreenViewLayoutChange});
}
