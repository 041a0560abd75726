// The history of the places the user visited through the program tree: the back and forward buttons.
#include "Client/shell/Mainp.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Client/shell/MainpRules.h"

#include <QApplication>
#include <QTreeWidget>

namespace {

// Whether the node is still somewhere in the tree.
bool InTree(const QTreeWidget *Tree, const QTreeWidgetItem *Node)
{
    if (!Node)
        return false;
    const QTreeWidgetItem *top = Node;
    while (top->parent())
        top = top->parent();
    return Tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(top)) >= 0;
}

} // namespace

QString TMain::CurrentPlaceLink()
{
    return ContextLink(5, HistoryLeftNode ? HistoryLeftNode : TreeView->currentItem(), CurGlavni);
}

void TMain::NavigateHistory(int Operation)
{
    QTreeWidgetItem *selected = HistoryLeftNode ? HistoryLeftNode : TreeView->currentItem();
    if (!selected)
        return;
    const QString current = CurrentPlaceLink();
    switch (Operation) {
    case 0:
        THistoryStep::Record(HistoryList, HistoryNodes, HistoryListPoz, current, selected);
        return;
    case 1:
        if (!THistoryStep::Back(HistoryList, HistoryNodes, HistoryListPoz, current, selected))
            return;
        break;
    case 2:
        if (!THistoryStep::Forward(HistoryList, HistoryNodes, HistoryListPoz, current))
            return;
        break;
    default:
        return;
    }
    TFlagScope step(IsBackOrFwdOperation);
    QTreeWidgetItem *node = HistoryNodes.value(HistoryListPoz);
    const QString link = HistoryList.value(HistoryListPoz);
    // A node that went with a reload of its parent is gone; the position stays where the step put it.
    if (!InTree(TreeView, node)) {
        ShowErrorBox(::DoLocalize(603, QStringLiteral("\"%s1%\" ni več na voljo"), {link}));
        return;
    }
    const bool treeFocused = TreeView->hasFocus();
    IzberiNode(node, !treeFocused);
}

void TMain::HBackSBtnClick(QObject *Sender)
{
    const bool back = Sender && Sender->objectName() == QLatin1String("HBackSBtn");
    // A screen showing a page walks the page's own history first; a page with nowhere to go falls back to
    // the node history without a message.
    if (CurGlavni && WebHistoryStep && WebHistoryStep(CurGlavni, back))
        return;
    NavigateHistory(back ? 1 : 2);
}
