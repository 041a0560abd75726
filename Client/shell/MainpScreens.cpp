// The main window's links and the placement of screen windows.
#include "Client/shell/Mainp.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"

#include <QHash>
#include <QLayout>
#include <QTabBar>
#include <QTreeWidgetItem>

void TMain::ProcessUrl(const QString &Url, bool AsyncProcess)
{
    PendingLinks.append(Url);
    if (AsyncProcess)
        QMetaObject::invokeMethod(this, &TMain::ProcessPendingLinks, Qt::QueuedConnection);
    else
        ProcessPendingLinks();
}

void TMain::ProcessPendingLinks()
{
    while (!PendingLinks.isEmpty()) {
        const QString link = PendingLinks.takeLast();
        const qsizetype q = link.indexOf(QLatin1Char('?'));
        QHash<QString, QString> values;
        for (const QString &part : link.mid(q + 1).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            if (eq > 0)
                values.insert(part.left(eq).toLower(), part.mid(eq + 1));
        }
        const int actionType = values.value(QStringLiteral("actiontype")).toInt();
        bool ok = false;
        const int screenId = values.value(QStringLiteral("ksscreenid")).toInt(&ok);
        if (q < 0 || (actionType != 1 && actionType != 2) || !ok) {
            ShowInfoBox(QStringLiteral("Povezave te vrste še ni mogoče odpreti: %1").arg(link));
            continue;
        }
        // A screen link opens its screen in the current screen window.
        if (!CurGlavni)
            CreateNewGlavni(this, MultiTabControl->currentIndex(), false, screenId);
        PNodeInfo info;
        info.ksScreenId = screenId;
        info.ksProgTreeId = values.value(QStringLiteral("ksprogtreeid"), QStringLiteral("-1")).toInt();
        info.ksDMxId = values.value(QStringLiteral("ksdmxid"), QStringLiteral("-1")).toInt();
        if (info.ksDMxId == -1 && ksDM && ksDM->ksScreenCDS->Active() && ksDM->LocateScreen(screenId))
            info.ksDMxId = ksDM->ksScreenCDS->FieldByName(QStringLiteral("ksDMxId"))->AsInteger();
        CurGlavni->FNodeInfo.Assign(info);
        CurGlavni->TreeNode = nullptr;
        CurGlavni->NodeText = MultiTabControl->tabText(MultiTabControl->currentIndex());
        CurGlavni->ShowNode();
        ActivateForm(CurGlavni, true, QString());
    }
}

TGlavni *TMain::CreateNewGlavni(QObject *Sender, int MultiTabIndex, bool ClassicView, int ksScreenId)
{
    Q_UNUSED(Sender);
    Q_UNUSED(ClassicView);
    auto *glavni = new TGlavni(PanelDesnaStran);
    PanelDesnaStran->layout()->addWidget(glavni);
    glavni->MultiTabIndex = MultiTabIndex;
    glavni->DDMode = DDMode;
    glavni->SenderForm = this;
    glavni->FNodeInfo.ksScreenId = ksScreenId;
    CurGlavni = glavni;
    return glavni;
}

void TMain::AssignTreeNodeToGlavni(TGlavni *Glavni, QTreeWidgetItem *Node)
{
    if (!Glavni)
        return;
    if (const PNodeInfo *info = NodeInfoOf(Node))
        Glavni->FNodeInfo.Assign(*info);
    Glavni->TreeNode = Node;
    Glavni->NodeText = Node ? Node->text(0) : QString();
    if (Node && Node->type() == QTreeWidgetItem::UserType + 1) {
        const auto *n = static_cast<const TProgTreeNode *>(Node);
        Glavni->NodeImageIndex = n->ImageIndex;
        Glavni->NodeSelectedIndex = n->SelectedIndex;
    }
    Glavni->ShowNode();
}
