/*
 * Keeps the program tree in step with the server and turns the choice of a node into an open
 * screen. An expansion enters at OnItemExpanded; TreeViewExpanding builds a request from the
 * node's PNodeInfo, and LoadTreeRows merges the reply's rows into the children, each filled by
 * SetToNode and SetToNodeInfo from the row and its parent. A selection enters at
 * OnCurrentItemChanged, where TreeViewChanging may refuse it before TreeViewChange finds or
 * creates the window. The paths share flags (DoNotLoadTree, TreeLoading, ExpandingRefused,
 * RevertingSelection) that keep the code's own changes to the tree from being handled as the
 * user's. Node pointers are also held outside the tree, so ForgetSubtree has to run before nodes
 * are deleted.
 */
#include "Client/shell/Mainp.h"
#include "Client/shell/MainpNodeScreens.h"
#include "Client/shell/MainpRules.h"

#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"
#include "Platform/rtl/NumberFormat.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHash>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTreeWidget>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <vector>

// The program tree: every node owns its data (TProgTreeNode); the children of a node come from the server
// (request 1) each time it expands, as rows of a view whose cached settings name the fields that carry a
// node's ids, caption, images and leaf flag.

namespace {

// The tag by which NodeInfoOf and SetToNode decide that an item may be cast to TProgTreeNode. Qt
// reserves the values below UserType for itself.
constexpr int kProgTreeNodeType = QTreeWidgetItem::UserType + 1;

// A node's key as the reply's key field gives it: the decimal text of a number, else the text itself.
QString KeyText(const QString &text)
{
    bool ok = false;
    // Parsing and printing again gives one spelling per number: " 007" and "7" both become "7",
    // which is what QString::number makes of a ksProgTreeId. Text that is no int, or is too large
    // for one, comes back untouched, spaces included.
    const int value = text.trimmed().toInt(&ok);
    return ok ? QString::number(value) : text;
}

// The tree settings of the reply's view (columns of the cached view row; an empty value is absent).
struct TTreeSettings
{
    QString DMxIdField, ScreenIdField, KeyField, PositionField, ImageIndexField, SelectedIndexField, IsLeafField,
            HasChildrenField;
    QStringList CaptionFields;
    int NodeImage = -1, NodeSelected = -1, LeafImage = -1, LeafSelected = -1;
};

// A missing column, a null and a blank value all come back as an empty string, so callers need a
// single isEmpty test. The view itself must not be null.
QString ViewText(const TClientDataSet *view, const char *column)
{
    const TField *f = view->FindField(QString::fromLatin1(column));
    return f && !f->IsNull() ? f->AsString().trimmed() : QString();
}

TTreeSettings ReadTreeSettings(TksDM &dm)
{
    const TClientDataSet *view = dm.ksViewCDS.get();
    TTreeSettings s;
    s.DMxIdField = ViewText(view, "TreeDMxIdField");
    s.ScreenIdField = ViewText(view, "TreeScreenIdField");
    s.KeyField = ViewText(view, "TreeMemberIdField");
    // Without a member id field the view's primary index serves as the key. The text is looked up
    // as one field name, and LoadTreeRows throws when the reply has no such field.
    if (s.KeyField.isEmpty())
        s.KeyField = ViewText(view, "PrimaryIndexFields");
    s.PositionField = ViewText(view, "TreePositionField");
    s.ImageIndexField = ViewText(view, "TreeImageIndexField");
    s.SelectedIndexField = ViewText(view, "TreeSelectedIndexField");
    s.IsLeafField = ViewText(view, "TreeIsLeafField");
    s.HasChildrenField = ViewText(view, "TreeHasChildrenField");
    const QString captions = ViewText(view, "CaptionFields");
    if (!captions.isEmpty())
        s.CaptionFields = captions.split(QLatin1Char(';'));
    // An empty or non-numeric column falls back to 1, 2, 12 or 13. The numbers go through
    // GetImageIndex here, so LoadTreeRows uses these four as they are and converts only the values
    // it reads from a row.
    s.NodeImage = dm.GetImageIndex(StrToIntDef(ViewText(view, "TreeNodeImgIndex"), 1));
    s.NodeSelected = dm.GetImageIndex(StrToIntDef(ViewText(view, "TreeNodeSelIndex"), 2));
    s.LeafImage = dm.GetImageIndex(StrToIntDef(ViewText(view, "TreeLeafImgIndex"), 12));
    s.LeafSelected = dm.GetImageIndex(StrToIntDef(ViewText(view, "TreeLeafSelIndex"), 13));
    return s;
}

// The view specification's edit masks of the caption fields, put on the reply's fields.
void ApplyCaptionEditMasks(TksDM &dm, int ksViewId, const QStringList &captionFields, TClientDataSet &reply)
{
    // The scan moves the cursor of the shared specification data set and leaves it at the end; a
    // caller that needs its position must restore it.
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    if (captionFields.isEmpty() || !specs->Active())
        return;
    const TField *viewF = specs->FindField(QStringLiteral("ksViewId"));
    const TField *nameF = specs->FindField(QStringLiteral("FieldName"));
    const TField *maskF = specs->FindField(QStringLiteral("EditMask"));
    if (!viewF || !nameF || !maskF)
        return;
    // The field pointers taken above read the current record, so they follow the cursor through
    // the loop. If several records give a mask for the same field, the last one stays.
    for (specs->First(); !specs->Eof(); specs->Next()) {
        if (viewF->AsInteger() != ksViewId || maskF->AsString().isEmpty())
            continue;
        for (const QString &name : captionFields)
            if (name.compare(nameF->AsString(), Qt::CaseInsensitive) == 0)
                if (TField *target = reply.FindField(name))
                    target->EditMask = dm.TvoriEditMask(maskF->AsString(), &reply);
    }
}

// Lets an optional column be read without a test: an absent field reads as empty text.
QString FieldText(const TField *f) { return f ? f->AsString() : QString(); }

// Whether item lies in the subtree of root (root included).
bool InSubtree(const QTreeWidgetItem *item, const QTreeWidgetItem *root)
{
    // Climbs from the item to its ancestors, so the cost is the depth of the item and not the size
    // of the subtree. A null item gives false, which lets callers pass pointers that may be unset.
    for (; item; item = item->parent())
        if (item == root)
            return true;
    return false;
}

// Looks at direct children only and returns the first match. The id is compared as text, so idText
// must have the form KeyText produces.
QTreeWidgetItem *ChildWithTreeId(QTreeWidgetItem *node, const QString &idText)
{
    for (int i = 0; i < node->childCount(); ++i) {
        const PNodeInfo *info = NodeInfoOf(node->child(i));
        if (info && QString::number(info->ksProgTreeId) == idText)
            return node->child(i);
    }
    return nullptr;
}

} // namespace

// Null for a null node and for an item of another type. The result points into the node and dies
// with it.
PNodeInfo *NodeInfoOf(QTreeWidgetItem *node)
{
    return node && node->type() == kProgTreeNodeType ? &static_cast<TProgTreeNode *>(node)->Info : nullptr;
}

// Fills Info from V and from what the parent P passes down; a null P means a top-level node. For
// Original_ksProgTreeId, a node with id 73 under a DMx-1 parent gets 73, and its descendants keep
// 73 as long as their parents are not DMx 1 themselves. A top-level node keeps the value given in
// V only when it is not DMx 1 and has no children; otherwise it takes its own id.
void SetToNodeInfo(PNodeInfo &Info, const PNodeInfo *P, const TNodeValues &V)
{
    Info.ksProgramModuleId = V.ksProgramModuleId;
    Info.ksDMxId = V.ksDMxId;
    Info.ksScreenId = V.ksScreenId;
    Info.ksProgTreeId = V.ksProgTreeId;
    // Every node below a DMx-1 node carries the program-tree id of the branch it belongs to.
    if (!P)
        Info.Original_ksProgTreeId = V.ksDMxId != 1 && !V.HasChildren ? V.Original_ksProgTreeId : V.ksProgTreeId;
    else if (P->ksDMxId == 1)
        Info.Original_ksProgTreeId = V.ksProgTreeId;
    else
        Info.Original_ksProgTreeId = P->Original_ksProgTreeId;
    Info.ksObjectId = V.ksObjectId;
    Info.ksObjectStatusId = V.ksObjectStatusId;
    // A top-level node counts as lying under DMx 1. The screen id below depends on this: say A, of
    // DMx 7 and screen 20, lies under a DMx-1 node. Its child B gets Parent_ksScreenId 20 because
    // A's Parent_ksDMxId is 1, and B's child gets 20 too, copied from B, whatever B's own screen
    // is.
    Info.Parent_ksDMxId = P ? P->ksDMxId : 1;
    if (!P)
        Info.Parent_ksScreenId = 1;
    else
        Info.Parent_ksScreenId = P->Parent_ksDMxId == 1 ? P->ksScreenId : P->Parent_ksScreenId;
    Info.PrefixKeyField = V.PrefixKeyField.left(PNodeInfo::kMaxPrefixKeyField);
    Info.PrefixKey = V.PrefixKey;
    // A filter is taken over as a whole, never mixed. The node's own wins if it has a view
    // specification or ksSfkId; otherwise the parent's applies, but only within the same DMx;
    // otherwise everything is reset, with -1 for no id.
    if (V.SQLFilter_ksViewSpecId != -1 || V.SQLFilter_ksSfkId != -1) {
        Info.SQLFilter_FieldValues = V.SQLFilter_FieldValues;
        Info.SQLFilter_ksViewSpecId = V.SQLFilter_ksViewSpecId;
        Info.SQLFilter_ksScreenViewId = V.SQLFilter_ksScreenViewId;
        Info.SQLFilter_ksScreenViewLayoutId = V.SQLFilter_ksScreenViewLayoutId;
        Info.SQLFilter_ksLayoutId = V.SQLFilter_ksLayoutId;
        Info.SQLFilter_ksSfkId = V.SQLFilter_ksSfkId;
        Info.SQLFilterType = V.SQLFilterType;
    } else if (P && P->ksDMxId == V.ksDMxId) {
        Info.SQLFilter_FieldValues = P->SQLFilter_FieldValues;
        Info.SQLFilter_ksViewSpecId = P->SQLFilter_ksViewSpecId;
        Info.SQLFilter_ksScreenViewId = P->SQLFilter_ksScreenViewId;
        Info.SQLFilter_ksScreenViewLayoutId = P->SQLFilter_ksScreenViewLayoutId;
        Info.SQLFilter_ksLayoutId = P->SQLFilter_ksLayoutId;
        Info.SQLFilter_ksSfkId = P->SQLFilter_ksSfkId;
        Info.SQLFilterType = P->SQLFilterType;
    } else {
        Info.SQLFilter_FieldValues.clear();
        Info.SQLFilter_ksViewSpecId = Info.SQLFilter_ksScreenViewId = Info.SQLFilter_ksScreenViewLayoutId =
                Info.SQLFilter_ksLayoutId = Info.SQLFilter_ksSfkId = -1;
        Info.SQLFilterType = 0;
    }
    // Below the top level this comes from the parent alone; the value in V counts only for a node
    // without a parent.
    Info.IsFromFilter = P ? P->IsFromFilter : V.IsFromFilter;
    Info.URL = V.URL;
    Info.FilterAlsoRoot = V.FilterAlsoRoot;
    Info.RootPositionId = V.RootPositionId;
    Info.RootFilterValues = V.RootFilterValues;
    Info.ksFormId = V.ksFormId;
}

bool TMain::NodeHasChildren(const QTreeWidgetItem *Node)
{
    // A node whose children have not been requested yet has a child count of 0, so the indicator
    // stands in for them.
    return Node && (Node->childCount() > 0 || Node->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator);
}

void TMain::SetNodeHasChildren(QTreeWidgetItem *Node, bool HasChildren)
{
    // The forced indicator gives a still empty node an arrow, and opening it is what fetches the
    // children. The other policy still shows an arrow once real children are there.
    Node->setChildIndicatorPolicy(HasChildren ? QTreeWidgetItem::ShowIndicator
                                              : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// The new node belongs to the parent or, with a null Parent, to the tree. Parent also goes to
// SetToNode, since part of the node's data is inherited.
QTreeWidgetItem *TMain::AddNode(QTreeWidget *Tree, QTreeWidgetItem *Parent, const TNodeValues &Values)
{
    auto *node = new TProgTreeNode;
    if (Parent)
        Parent->addChild(node);
    else
        Tree->addTopLevelItem(node);
    SetToNode(node, Parent, Values);
    return node;
}

void TMain::SetToNode(QTreeWidgetItem *Node, QTreeWidgetItem *Parent, const TNodeValues &Values)
{
    Node->setText(0, Values.Text);
    SetNodeHasChildren(Node, Values.HasChildren);
    // An item of another type gets only the caption and the arrow; it has no Info to fill.
    if (Node->type() != kProgTreeNodeType)
        return;
    auto *n = static_cast<TProgTreeNode *>(Node);
    // Setting the icon is skipped when both indexes are unchanged, which spares needless updates
    // on a reload. The isNull test covers a node that has no icon yet although its indexes already
    // match.
    if (n->ImageIndex != Values.ImageIndex || n->SelectedIndex != Values.SelectedIndex || Node->icon(0).isNull()) {
        n->ImageIndex = Values.ImageIndex;
        n->SelectedIndex = Values.SelectedIndex;
        Node->setIcon(0, NodeIcon(Values.ImageIndex, Values.SelectedIndex));
    }
    // Works on a copy so that RootFilterValues can be emptied: a node filled through here never
    // carries them, whatever the caller passed.
    TNodeValues values = Values;
    values.RootFilterValues.clear();
    SetToNodeInfo(n->Info, NodeInfoOf(Parent), values);
}

QIcon TMain::NodeIcon(int ImageIndex, int SelectedIndex)
{
    // Packs both indexes into one key, the normal image in the upper 32 bits and the selected one
    // in the lower. The cast to quint32 matters for -1, which would otherwise sign-extend and
    // overwrite the upper half.
    const qint64 key = (qint64(ImageIndex) << 32) | quint32(SelectedIndex);
    const auto found = IconCache.constFind(key);
    if (found != IconCache.constEnd())
        return *found;
    QIcon icon;
    // An index outside Images adds no pixmap for its mode. The icon is cached as it is, even with
    // neither pixmap.
    if (ksDM && ImageIndex >= 0 && ImageIndex < ksDM->Images.size())
        icon.addPixmap(ksDM->Images.at(ImageIndex), QIcon::Normal);
    if (ksDM && SelectedIndex >= 0 && SelectedIndex < ksDM->Images.size())
        icon.addPixmap(ksDM->Images.at(SelectedIndex), QIcon::Selected);
    IconCache.insert(key, icon);
    return icon;
}

void TMain::ExpandNode(QTreeWidgetItem *Node)
{
    if (Node && !Node->isExpanded())
        Node->setExpanded(true);
}

void TMain::OnItemExpanded(QTreeWidgetItem *Node)
{
    if (ExpandingRefused)
        return;
    // Stays true if loading throws: the node then remains open and TreeViewExpanded still runs.
    // EAbort ends the loading silently, other exceptions are shown.
    bool allowed = true;
    try {
        allowed = TreeViewExpanding(Node);
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        ShowErrorBox(e.Message());
    }
    if (!allowed) {
        // The node is already open when this handler runs, so a refusal has to close it again. The
        // flag makes the handler ignore an expansion raised meanwhile.
        TFlagScope refusing(ExpandingRefused);
        Node->setExpanded(false);
        return;
    }
    TreeViewExpanded(Node);
}

// Returns false only when the node may not open. A failed request, an unreadable reply or a node
// without Info still returns true, because true does not mean that children were loaded.
bool TMain::TreeViewExpanding(QTreeWidgetItem *N)
{
    // DoNotLoadTree lets code open a node it has just filled without sending another request for
    // it.
    if (DoNotLoadTree || !ksDM)
        return true;
    PNodeInfo *I = NodeInfoOf(N);
    if (!I)
        return true;
    // In client mode 1 only the program tree's own nodes open.
    if (ksDM->ClientMode == 1 && I->ksDMxId != 1) {
        QApplication::beep();
        return false;
    }
    // Restores the cursor on every way out, the early returns and exceptions included. During
    // TreeViewItemsUpdating the cursor is left alone.
    struct TCursor
    {
        bool on;
        explicit TCursor(bool on) : on(on)
        {
            if (on)
                SetHourglassCursor();
        }
        ~TCursor()
        {
            if (on)
                SetDefaultCursor();
        }
    } cursor(!TreeViewItemsUpdating);

    // TreeRequest is a member that serves both ways: it is filled here, and after DoServerRequest
    // the reply is read from the same object.
    TreeRequest = ksDM->GetNullRequest(*TreeRequestDoc);
    TXMLBody body = TreeRequest.Body();
    body.Set_kuaRequestTypeId(1);
    body.Set_ksProgramModuleId(I->ksProgramModuleId);
    body.Set_ksDMxId(I->ksDMxId);
    body.Set_ksScreenId(I->ksScreenId);
    body.Set_ksProgTreeId(I->ksProgTreeId);
    body.Set_Original_ksProgTreeId(I->Original_ksProgTreeId);
    // With FilterAlsoRoot the node is sent as its own parent DMx.
    body.Set_Parent_ksDMxId(I->FilterAlsoRoot ? I->ksDMxId : I->Parent_ksDMxId);
    body.FilterValues().Clear();
    // A prefix key becomes one filter value in the request. Only the last field of a list counts:
    // "A;T.B" leaves "T.B" for LastNameSegment, and without a semicolon lastIndexOf gives -1, so
    // mid(0) takes the whole text.
    if (!I->PrefixKeyField.isEmpty()) {
        const QString fieldName = LastNameSegment(I->PrefixKeyField.mid(I->PrefixKeyField.lastIndexOf(QLatin1Char(';')) + 1));
        QString value = I->PrefixKey;
        // A value containing § is resolved in two steps: first from the records of ksVariableCDS,
        // if that is open, then, if a § is still left, by PretvoriPrekoVsehSpremenljivk.
        if (ksDM->ksVariableCDS->Active() && value.contains(QChar(0x00A7))) {
            TClientDataSetRecords variables(ksDM->ksVariableCDS.get());
            value = ExpandVariables(value, &variables);
        }
        if (value.contains(QChar(0x00A7)))
            value = ksDM->PretvoriPrekoVsehSpremenljivk(this, fieldName, nullptr, value, false);
        TXMLFilterValues fv = body.FilterValues().Add();
        fv.Set_HasNewValue(false);
        fv.Set_AndRelation(true);
        fv.Set_Negation(false);
        fv.Set_FieldName(fieldName);
        // The stored PrefixKey decides the operator, not the expanded value: a variable that
        // expands to nothing is still sent with 1.
        fv.Set_Operator(I->PrefixKey.isEmpty() ? 10 : 1);
        fv.Set_Value(value);
        fv.Set_NonconvertedValue(value);
        fv.Set_OnForeignTable(false);
        fv.Set_FilterPurpose(1);
        fv.Set_FilterType(4);
        fv.Set_FilterValueType(0);
    }
    // Only the first opening of a top-level node in DDMode can ask for several levels at once,
    // down to Root_ksProgTreeId. The final selection is wanted in that case even if no such root
    // id is set.
    const bool isRootWithoutChildren = !N->parent() && N->childCount() == 0;
    bool multiLevel = false;
    if (DDMode && isRootWithoutChildren && Root_HasChildren && Root_ksProgTreeId != -1) {
        body.Set_DetailViewSelectedRows(QString::number(Root_ksProgTreeId));
        multiLevel = true;
    } else {
        body.Set_DetailViewSelectedRows(QString());
    }
    const bool selectAtEnd = DDMode && isRootWithoutChildren;
    // This field carries the client mode here, not selected rows; likewise SubDetail_VisibleFields
    // below carries the structure names, or stays empty.
    body.Set_SubDetailViewSelectedRows(QString::number(ksDM->ClientMode));
    QString structureNames;
    if (ksDM->SQLDatabaseName.toUpper() == QLatin1String("ZEZIZUDEZ") && I->ksDMxId == 1) {
        QStringList names;
        for (int i = 0; i < ksDM->StructureVersions.Count(); ++i)
            names << ksDM->StructureVersions.Name(i);
        structureNames = names.join(QLatin1Char(','));
    }
    body.Set_SubDetail_VisibleFields(structureNames);

    TClientDataSet &cds = *TreeViewClientDataSet;
    if (cds.Active())
        cds.Close();
    // A failed request changes nothing: the node keeps its children.
    if (!ksDM->DoServerRequest(TreeRequest, QString(), this))
        return true;
    {
        // The encoded text is dropped from the request once decoded, as the packet holds the data.
        // An undecodable or empty packet is treated like a failed request, and the children stay
        // as they are.
        QByteArray packet;
        const bool decoded = TryBase64Decode(TreeRequest.Body().ClientData().toLatin1(), packet);
        TreeRequest.Body().Set_ClientData(QString());
        if (!decoded || packet.isEmpty())
            return true;
        cds.SetData(packet);
    }
    ksDM->LocateDMx(I->ksDMxId);
    // A reply naming a view the cache lacks adds no nodes.
    LoadTreeRows(N, TreeRequest.Body().Master_ksViewId(), multiLevel, selectAtEnd);
    return true;
}

// Works in one of two ways. For a single level it reconciles the children of N with the reply:
// kept by key, refreshed, created or deleted, then attached in the reply's order. For several
// levels it adds nodes directly and walks down from N as the level column changes. Expects the
// reply open in TreeViewClientDataSet.
void TMain::LoadTreeRows(QTreeWidgetItem *N, int ksViewId, bool MultiLevel, bool SelectAtEnd)
{
    TClientDataSet &cds = *TreeViewClientDataSet;
    const PNodeInfo *I = NodeInfoOf(N);
    if (!I || !ksDM->LocateView(ksViewId, false))
        return;
    const int viewId = ksViewId;
    // Asking for several levels is not enough; a reply without the level column is loaded as a
    // single level.
    const bool multiLevel = MultiLevel && cds.FindField(QStringLiteral("tttLEVEL"));
    const bool selectAtEnd = SelectAtEnd;
    const TTreeSettings s = ReadTreeSettings(*ksDM);
    // Has to precede the loop, which builds the captions from these fields.
    ApplyCaptionEditMasks(*ksDM, viewId, s.CaptionFields, cds);

    const bool bracket = !TreeViewItemsUpdating;
    if (bracket)
        TreeView->setUpdatesEnabled(false);
    // Turns painting back on at every exit, the exception for a missing key field included.
    // Nothing is switched when an outer TreeViewItemsUpdating is in force.
    struct TUpdates
    {
        QTreeWidget *tree;
        bool on;
        ~TUpdates()
        {
            if (on)
                tree->setUpdatesEnabled(true);
        }
    } updates{TreeView, bracket};

    // Checked before any child is detached, so a reply without its key field leaves the tree as it
    // was.
    const TField *keyF = cds.FindField(s.KeyField);
    if (!keyF)
        throw Exception(QStringLiteral("The program tree's reply has no key field \"%1\".").arg(s.KeyField));
    const TField *dmxF = s.DMxIdField.isEmpty() ? nullptr : cds.FindField(s.DMxIdField);
    const TField *screenF = s.ScreenIdField.isEmpty() ? nullptr : cds.FindField(s.ScreenIdField);
    // The module is read from the reply only together with a DMx field; otherwise the rows inherit
    // the module of the node above.
    const TField *moduleF = dmxF ? cds.FindField(QStringLiteral("ksProgramModuleId")) : nullptr;
    const TField *hasChildrenF = s.HasChildrenField.isEmpty() ? nullptr : cds.FindField(s.HasChildrenField);
    const TField *isLeafF = s.IsLeafField.isEmpty() ? nullptr : cds.FindField(s.IsLeafField);
    const TField *imageF = s.ImageIndexField.isEmpty() ? nullptr : cds.FindField(s.ImageIndexField);
    const TField *selectedF = s.SelectedIndexField.isEmpty() ? nullptr : cds.FindField(s.SelectedIndexField);
    const TField *urlF = cds.FindField(QStringLiteral("URL"));
    const TField *formF = cds.FindField(QStringLiteral("ksFormId"));
    const TField *rootPositionF = cds.FindField(QStringLiteral("RootPositionId"));
    const TField *levelF = multiLevel ? cds.FindField(QStringLiteral("tttLEVEL")) : nullptr;
    const TField *positionF = s.PositionField.isEmpty() ? nullptr : cds.FindField(s.PositionField);

    // The reload works on the children detached (so that neither removals nor moves cost a search of the
    // list); the selection inside them is put back when they return.
    std::optional<TFlagScope> loading;
    // Held in an optional so that it can end before the function does: the selection made at the
    // end must reach OnCurrentItemChanged as a real one.
    loading.emplace(TreeLoading);
    // Noted before takeChildren, since detaching the children makes the tree lose a current item
    // among them. N itself stays attached and needs no restoring.
    QTreeWidgetItem *current = TreeView->currentItem();
    const bool currentBelow = current && current != N && InSubtree(current, N);
    // Children whose keys the reply no longer lists go with their subtrees; the others are kept by key.
    QHash<QString, QTreeWidgetItem *> existing;
    QList<QTreeWidgetItem *> before;
    // A first pass over the reply gathers its keys, so each old child can be kept or dropped at
    // once.
    if (!multiLevel && N->childCount() > 0) {
        QSet<QString> replyKeys;
        replyKeys.reserve(cds.RecordCount());
        for (cds.First(); !cds.Eof(); cds.Next())
            replyKeys.insert(KeyText(keyF->AsString()));
        before = N->takeChildren();
        existing.reserve(before.size());
        for (QTreeWidgetItem *child : before) {
            const PNodeInfo *info = NodeInfoOf(child);
            const QString key = QString::number(info ? info->ksProgTreeId : -1);
            // A second child with a key already kept is dropped as well, so each key leads to one
            // node.
            if (replyKeys.contains(key) && !existing.contains(key)) {
                existing.insert(key, child);
            } else {
                // A current item that goes with its subtree must not be selected again below.
                if (currentBelow && InSubtree(current, child))
                    current = nullptr;
                // Must come before the delete, while the ancestors of the remembered nodes can
                // still be followed.
                ForgetSubtree(child);
                delete child;
            }
        }
    }

    // The node whose children are being filled: N throughout for a single level, moving downwards
    // for several.
    QTreeWidgetItem *C = N;
    std::vector<QTreeWidgetItem *> ordered;
    ordered.reserve(size_t(cds.RecordCount()));
    QSet<QTreeWidgetItem *> placed;
    cds.First();
    // Starts from the first row's level, so that row goes directly under N whatever number the
    // levels begin with.
    int currentLevel = levelF && !cds.Eof() ? StrToIntDef(levelF->AsString(), 0) : 0;
    for (; !cds.Eof(); cds.Next()) {
        if (levelF) {
            const int level = StrToIntDef(levelF->AsString(), 0);
            // A change of level goes down one step. With levels 1, 1, 2 the first two rows become
            // children of N; the third opens N, moves C to the child its position field names (say
            // 12), or to the first child if there is no such field, and is added there. If that
            // child is not found, the loading stops.
            if (level != currentLevel) {
                currentLevel = level;
                {
                    TFlagScope internal(DoNotLoadTree);
                    C->setExpanded(true);
                }
                QTreeWidgetItem *next = positionF ? ChildWithTreeId(C, KeyText(positionF->AsString()))
                                                  : (C->childCount() > 0 ? C->child(0) : nullptr);
                if (!next)
                    break;
                C = next;
            }
        }
        const QString key = KeyText(keyF->AsString());
        QTreeWidgetItem *node = existing.value(key, nullptr);
        const PNodeInfo &cInfo = *NodeInfoOf(C);
        TNodeValues v;
        v.ksDMxId = dmxF ? StrToIntDef(dmxF->AsString(), -1) : cInfo.ksDMxId;
        if (screenF) {
            v.ksScreenId = StrToIntDef(screenF->AsString(), -1);
            // A row without a screen takes the one of the node above, but only if it has the same
            // DMx as the expanded node; for another DMx it stays -1.
            if (v.ksScreenId == -1 && I->ksDMxId == v.ksDMxId)
                v.ksScreenId = cInfo.ksScreenId;
        } else {
            v.ksScreenId = cInfo.ksScreenId;
        }
        v.ksProgramModuleId = moduleF ? StrToIntDef(moduleF->AsString(), -1) : cInfo.ksProgramModuleId;
        const QString leafValue = FieldText(isLeafF);
        // An explicit children field takes precedence over the leaf field. With neither,
        // HasChildren keeps the default of TNodeValues.
        if (hasChildrenF)
            v.HasChildren = hasChildrenF->AsString() == QLatin1String("1");
        else if (isLeafF)
            v.HasChildren = leafValue == QLatin1String("0");
        // The look follows the leaf field alone: without that field a row gets the leaf images
        // even if it has children. An image field in the reply overrides both.
        const bool nodeLook = isLeafF && leafValue == QLatin1String("0");
        v.ImageIndex = imageF ? ksDM->GetImageIndex(StrToIntDef(imageF->AsString(), -1)) : (nodeLook ? s.NodeImage : s.LeafImage);
        v.SelectedIndex = selectedF ? ksDM->GetImageIndex(StrToIntDef(selectedF->AsString(), -1))
                                    : (nodeLook ? s.NodeSelected : s.LeafSelected);
        v.URL = FieldText(urlF);
        v.ksFormId = FieldText(formF);
        v.RootPositionId = rootPositionF ? StrToIntDef(rootPositionF->AsString(), -1) : -1;
        v.Text = ksDM->GetCurentCaption(&cds, s.CaptionFields);
        // A key that is no number is stored as -1. On the next reload such a child matches no key
        // in the reply, so it is deleted and built anew.
        v.ksProgTreeId = StrToIntDef(keyF->AsString(), -1);
        v.IsLeaf = leafValue;
        if (!node) {
            if (levelF) {
                node = AddNode(TreeView, C, v);
            } else {
                // Attached once, in the reply's order, after the loop.
                node = new TProgTreeNode;
                SetToNode(node, C, v);
            }
        } else {
            SetToNode(node, C, v);
        }
        // Keeps a node from being listed twice when the reply repeats its key, since an item can
        // have only one place among the children.
        if (!levelF && !placed.contains(node)) {
            placed.insert(node);
            ordered.push_back(node);
        }
    }

    if (!levelF) {
        // The children take the reply's order; a child the reply lists twice stays at its first place.
        N->addChildren(QList<QTreeWidgetItem *>(ordered.begin(), ordered.end()));
        if (currentBelow && current && TreeView->currentItem() != current)
            TreeView->setCurrentItem(current);
    } else if (!cds.Eof() || cds.RecordCount() > 0) {
        // The cursor stands on the last row or on the one that stopped the loop. Its parent id
        // names the node to end on: C itself, or the child of C with that id.
        if (const TField *parentF = cds.FindField(QStringLiteral("tttPARENT_Id"))) {
            const QString parentId = KeyText(parentF->AsString());
            if (parentId != QString::number(NodeInfoOf(C)->ksProgTreeId))
                if (QTreeWidgetItem *child = ChildWithTreeId(C, parentId))
                    C = child;
        }
    }
    // From here selection changes count again.
    loading.reset();
    if (selectAtEnd) {
        // The selection handler expands a closed node that has children; the flag keeps that from
        // sending a request.
        TFlagScope internal(DoNotLoadTree);
        IzberiNode(C, DDMode);
    }
    // C is N, or the node reached at the end of several levels. If it has no children now, its
    // arrow disappears.
    SetNodeHasChildren(C, C->childCount() > 0);
}

// Clears each pointer to a node in the subtree but deletes nothing. History entries are set to
// null and not removed, so the positions of the others do not shift.
void TMain::ForgetSubtree(QTreeWidgetItem *Root)
{
    if (InSubtree(ClickedNode, Root))
        ClickedNode = nullptr;
    if (InSubtree(PressedNode, Root))
        PressedNode = nullptr;
    if (CurGlavni && InSubtree(CurGlavni->TreeNode, Root))
        CurGlavni->TreeNode = nullptr;
    for (QTreeWidgetItem *&node : HistoryNodes)
        if (InSubtree(node, Root))
            node = nullptr;
}

bool TMain::TreeViewChanging(QTreeWidgetItem *Node)
{
    const PNodeInfo *info = NodeInfoOf(Node);
    if (!info)
        return true;
    // Such a node acts as a button: it runs its command and refuses the selection, whether or not
    // the target was opened. In client mode 1, or with a ksFormId, it is selected like any other
    // node.
    if (info->URL.startsWith(QLatin1String("SHELLEXECUTE:")) && info->ksFormId.isEmpty() &&
        !(ksDM && ksDM->ClientMode == 1)) {
        OpenShellCommandNode(*info);
        return false;
    }
    // The place being left goes into the history, unless a back or forward step is moving there. The exit
    // check of a docked record edit form comes with its topic; nothing else may keep the selection from moving.
    if (!IsBackOrFwdOperation)
        NavigateHistory(0);
    return true;
}

bool TMain::OpenShellCommandNode(const PNodeInfo &Info)
{
    // 13 is the length of "SHELLEXECUTE:"; the rest is the target.
    const QString target = Info.URL.mid(13).trimmed();
    if (!ConfirmOkCancel(QString(), ::DoLocalize(257, QStringLiteral("Odpri")) + QStringLiteral(" \"") + target +
                                            QStringLiteral("\"?")))
        return false;
    // Only an existing file or a web address is opened, by the desktop; nothing goes through a shell.
    QUrl url;
    // The file test comes first because a path with a drive letter could also be read as a URL
    // whose scheme is that letter. A web address must include its scheme and a host.
    const QFileInfo file(target);
    if (!target.isEmpty() && file.exists()) {
        url = QUrl::fromLocalFile(file.absoluteFilePath());
    } else {
        const QUrl web(target, QUrl::StrictMode);
        const QString scheme = web.scheme().toLower();
        if (web.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
            !web.host().isEmpty())
            url = web;
    }
    if (url.isEmpty()) {
        ShowWarningBox(::DoLocalize(1164, QStringLiteral("Pri odpiranju \"%s1%\" je prišlo do napake: %s2%"),
                                    {target, QStringLiteral("\r\n") +
                                                     QStringLiteral("ni obstoječa datoteka ne spletni naslov.")}));
        return false;
    }
    // OpenShellTarget, when set, takes the place of the desktop's own opening.
    const bool opened = OpenShellTarget ? OpenShellTarget(url) : QDesktopServices::openUrl(url);
    if (!opened)
        ShowErrorBox(::DoLocalize(1164, QStringLiteral("Pri odpiranju \"%s1%\" je prišlo do napake: %s2%"),
                                  {target, QString()}));
    return opened;
}

void TMain::TreeViewChange(QTreeWidgetItem *N)
{
    if (TreeViewChangeNotAllowed)
        return;
    const PNodeInfo *info = NodeInfoOf(N);
    // A back or forward step's context comes with the history; without one the node alone opens.
    if (!TreeViewIsCollapsing && N && !N->isExpanded() && NodeHasChildren(N))
        ExpandNode(N);
    // Comes after the expansion above, so childCount already includes children just loaded. In
    // mode 5, browsing DMx-1 nodes that have children keeps the mode; choosing any other node
    // switches to mode 3.
    if (ProgramStarted && Current_TREEVIEW == 5 && !TreeViewIsCollapsing && N &&
        (N->childCount() == 0 || !info || info->ksDMxId != 1))
        NastaviDrevo(3);
    // During the start, pinned tabs take precedence: the first is activated and the node opens no
    // screen of its own.
    if (!DDMode && !ProgramStarted && !PinedTabs.isEmpty()) {
        TFlagScope force(ForceInMainWindow);
        ActivateTab(0);
        return;
    }
    if (!NodeOpensAScreen(N))
        return;
    const int screenId = info ? info->ksScreenId : -1;
    // Each node has its tab: the window in view is reused only while it shows nothing or this node; a
    // node open in another tab brings that tab forward.
    if (CurGlavni && !IsReusableScreen(*this, CurGlavni, N))
        CurGlavni = FindReusableScreen(*this, N);
    // Reached with null when there was no window, or when no open one can be reused for this node.
    if (!CurGlavni)
        CreateNewGlavni(this, false, false, screenId);
    // The node is assigned first because the activation lays the window out for it.
    AssignTreeNodeToGlavni(CurGlavni, N);
    // The activation lays the window out; a window with nothing to show stays hidden. A back or forward
    // step carries the entry's link.
    ActivateForm(CurGlavni, true, IsBackOrFwdOperation ? HistoryList.value(HistoryListPoz) : QString());
}

void TMain::OnCurrentItemChanged(QTreeWidgetItem *Current, QTreeWidgetItem *Previous)
{
    // A reload moving the nodes it owns is no choice of the user's.
    if (RevertingSelection || TreeLoading)
        return;
    // The history records the node being left, which the tree no longer calls current.
    HistoryLeftNode = Previous;
    // HistoryLeftNode is set only for the duration of this call, in which NavigateHistory records
    // the place being left.
    const bool allowed = TreeViewChanging(Current);
    HistoryLeftNode = nullptr;
    if (!allowed) {
        TFlagScope reverting(RevertingSelection);
        TreeView->setCurrentItem(Previous);
        return;
    }
    TreeViewChange(Current);
    ShowTreePath();
}

void TMain::IzberiNode(QTreeWidgetItem *Node, bool TryFocusToGrid)
{
    if (!Node || TreeView->currentItem() == Node)
        return;
    TreeView->setCurrentItem(Node);
    // Needed although the selection handler does it too: the handler returns before that step when
    // the change is refused or a reload is running.
    ShowTreePath();
    // Tested after the selection, which may have replaced or created CurGlavni.
    if (TryFocusToGrid && CurGlavni)
        FocusFormGrid(CurGlavni);
}

QTreeWidgetItem *TMain::NajdiChildNode(int ksProgTreeId) const
{
    // Searches only the direct children already loaded under the current node; nothing is
    // requested from the server.
    QTreeWidgetItem *selected = TreeView->currentItem();
    if (!selected)
        return nullptr;
    for (int i = 0; i < selected->childCount(); ++i) {
        const PNodeInfo *info = NodeInfoOf(selected->child(i));
        if (info && info->ksProgTreeId == ksProgTreeId)
            return selected->child(i);
    }
    return nullptr;
}

QString TMain::TreeNodePath(QTreeWidgetItem *Node) const
{
    if (!Node)
        return QString();
    // The first top-level item is left out of the path: a node B under A under it gives "A\B".
    // Under another top-level item X that caption is included, and the first item itself gives its
    // own caption.
    const QTreeWidgetItem *first = TreeView->topLevelItemCount() > 0 ? TreeView->topLevelItem(0) : nullptr;
    QString path = Node->text(0);
    if (Node == first)
        return path;
    for (QTreeWidgetItem *p = Node->parent(); p && p != first; p = p->parent())
        path = p->text(0) + QLatin1Char('\\') + path;
    return path;
}

void TMain::ShowTreePath()
{
    if (!TreeTabControl)
        return;
    QTreeWidgetItem *selected = TreeView->currentItem();
    QString text;
    // With no selection or a top-level node the window title is shown. The path below stops before
    // the parentless item, so no top-level caption appears in it.
    if (!selected || !selected->parent()) {
        text = windowTitle();
    } else {
        QStringList captions;
        for (QTreeWidgetItem *p = selected; p && p->parent(); p = p->parent())
            captions.prepend(p->text(0));
        text = captions.join(QStringLiteral(" \\ "));
    }
    if (TreeTabControl->count() == 0)
        TreeTabControl->addTab(QString());
    TreeTabControl->setTabText(0, text);
    const auto *node = selected && selected->type() == kProgTreeNodeType ? static_cast<TProgTreeNode *>(selected) : nullptr;
    // The selected image is passed for both modes, so the tab shows the node as it looks when
    // chosen.
    TreeTabControl->setTabIcon(0, node ? NodeIcon(node->SelectedIndex, node->SelectedIndex) : QIcon());
}

void TMain::TreeViewExpanded(QTreeWidgetItem *Node)
{
    // The docked panel widens, 10 pixels at a time, while the captions need more room than the tree has
    // (as a horizontal scroll bar would show), up to 0.8 of the window's width.
    if (Current_TREEVIEW == 5 || !PanelLevaStranW->isVisible())
        return;
    // Measuring each caption takes time, so very large branches do not widen the panel.
    if (!Node || Node->childCount() > 2000)
        return;
    // Counts the children's level: 2 for the children of a top-level node. With an indentation of
    // 20, icon 16, widest caption 150, frame 1 and scroll bar 17, needed is 40 + 16 + 150 + 8 + 2
    // + 17 = 233, and a panel of 200 grows to 240.
    int depth = 1;
    for (const QTreeWidgetItem *p = Node; p; p = p->parent())
        ++depth;
    const QFontMetrics fm = TreeView->fontMetrics();
    int widest = 0;
    for (int i = 0; i < Node->childCount(); ++i)
        widest = std::max(widest, fm.horizontalAdvance(Node->child(i)->text(0)));
    const int needed = depth * TreeView->indentation() + TreeView->iconSize().width() + widest + 8 +
                       2 * TreeView->frameWidth() + TreeView->verticalScrollBar()->sizeHint().width();
    int w = PanelLevaStranW->width();
    if (w >= needed)
        return;
    // The limit is tested before each step, so the last one may pass it slightly: in a window 1000
    // wide, 795 still becomes 805. The panel is never narrowed here.
    while (w < needed && w < 0.8 * width())
        w += 10;
    PanelLevaStranW->setFixedWidth(w);
}
