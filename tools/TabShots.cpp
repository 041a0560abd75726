// The main window's tab row: two pinned tabs, three screens in ordinary tabs with a hot close button, the
// new-tab tab; and the tab menu open on a screen's tab.
#include "tools/WindowShot.h"

#include "Client/screens/TGlavni.h"
#include "Client/shell/Mainp.h"

#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

namespace {

QTreeWidgetItem *FindNode(QTreeWidgetItem *node, int id)
{
    if (const PNodeInfo *info = NodeInfoOf(node); info && info->ksProgTreeId == id)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QTreeWidgetItem *found = FindNode(node->child(i), id))
            return found;
    return nullptr;
}

// The screens of three nodes in tabs of their own; the middle one shown.
void OpenScreens(TMain *m)
{
    QTreeWidgetItem *root = m->TreeView->topLevelItem(0);
    for (int folder : {100, 200})
        if (QTreeWidgetItem *f = FindNode(root, folder))
            m->ExpandNode(f);
    QWidget *middle = nullptr;
    for (int id : {101, 102, 202}) {
        QTreeWidgetItem *node = FindNode(root, id);
        if (!node)
            continue;
        const int tab = m->GetNewMultiTab();
        TGlavni *glavni = m->CreateNewGlavni(m, tab, false, NodeInfoOf(node)->ksScreenId);
        m->AssignTreeNodeToGlavni(glavni, node);
        m->SetMultiTabCaption(tab, node->text(0));
        m->ActivateForm(glavni, false, nullptr, false);
        if (id == 102)
            middle = glavni;
    }
    m->ActivateForm(middle, false, nullptr, false);
    m->MultiTabControl->grab();
}

std::unique_ptr<QWidget> TabsShot(const QString &language, bool menu)
{
    static TStandInLogOn logOn;
    std::unique_ptr<QWidget> window = logOn.MainWindow(ShotUser(language), 2);
    auto *m = static_cast<TMain *>(window.get());
    QTimer::singleShot(600, m, [m, menu] {
        OpenScreens(m);
        if (menu) {
            const QRect tab = m->MultiTabControl->TabRect(3);
            m->MultiTabMenuPopup(tab.center());
            m->MultiTabMenu->popup(m->MultiTabControl->mapToGlobal(tab.center()));
            return;
        }
        // The mouse over the close button of the fifth tab.
        m->FCloseButtonShowHot = true;
        m->FCloseButtonMouseDownIndex = 4;
        m->MultiTabControl->setToolTip(QString());
        m->MultiTabControl->update();
    });
    return window;
}

} // namespace

std::vector<TShot> TabShots()
{
    return {
            {"tabs", [](const QString &language) { return TabsShot(language, false); }},
            {"tabmenu", [](const QString &language) { return TabsShot(language, true); }},
    };
}
