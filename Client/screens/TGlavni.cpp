#include "Client/screens/TGlavni.h"

#include "Client/grid/TGridFrame.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/xml/XMLDocument.h"

#include <QLabel>
#include <QVBoxLayout>

TGlavni::TGlavni(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Glavni"));
    auto *layout = new QVBoxLayout(this);
    Placeholder = new QLabel(this);
    Placeholder->setObjectName(QStringLiteral("Placeholder"));
    Placeholder->setAlignment(Qt::AlignCenter);
    Placeholder->setWordWrap(true);
    layout->addWidget(Placeholder);
    // The window's request document, which its grids write into and read from.
    RequestDoc = std::make_shared<TXMLDocument>();
    if (ksDM)
        Request = ksDM->GetNullRequest(*RequestDoc);
    MasterFrame = new TGridFrame(this);
    MasterFrame->setObjectName(QStringLiteral("MasterFrame"));
    MasterFrame->IsMasterView = true;
    MasterFrame->SimpleFilterKindBtnClick(nullptr);
    MasterFrame->AfterCreate(this);
    layout->addWidget(MasterFrame, 1);
}

TGlavni::~TGlavni() = default;

TClientDataSet *TGlavni::MasterDataSet() const { return MasterFrame->ClientDataSet.get(); }

QString TGlavni::MasterPrimaryIndexFields() const { return MasterFrame->PrimaryIndexFields; }

QString TGlavni::PlaceholderText() const
{
    // The screen's caption from the cache when it is there; the ids name it in any case.
    QString screen;
    if (ksDM && FNodeInfo.ksScreenId != -1 && ksDM->ksScreenCDS->Active() && ksDM->LocateScreen(FNodeInfo.ksScreenId))
        if (const TField *caption = ksDM->ksScreenCDS->FindField(QStringLiteral("Caption")))
            screen = caption->AsString() + QLatin1Char('\n');
    return QStringLiteral("%1\n%2ksScreenId %3, ksDMxId %4")
            .arg(NodeText, screen)
            .arg(FNodeInfo.ksScreenId)
            .arg(FNodeInfo.ksDMxId);
}

void TGlavni::ShowNode() { Placeholder->setText(PlaceholderText()); }
