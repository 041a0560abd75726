#pragma once

// Which screen window a program-tree node opens in (MainpScreens.cpp): each node has a tab of its own, and a
// folder whose screen shows nothing opens none.
class TGlavni;
class TMain;
class QTreeWidgetItem;

// Whether the node may open in the screen window: a docked window that shows no node yet, or shows this one.
bool IsReusableScreen(const TMain &Main, const TGlavni *Glavni, QTreeWidgetItem *Node);
// The first docked screen window that the node may open in; nil when none.
TGlavni *FindReusableScreen(const TMain &Main, QTreeWidgetItem *Node);
// Whether opening the node shows anything: an address, a form, or a screen with a view. A folder whose
// screen has none opens no window, so that the tab in view stays as it is.
bool NodeOpensAScreen(QTreeWidgetItem *Node);
// The first node from From on, in the tree's order, that opens a screen; folders on the way are expanded
// (their children loaded). Nil when none does.
QTreeWidgetItem *FirstNodeWithAScreen(TMain &Main, QTreeWidgetItem *From);
