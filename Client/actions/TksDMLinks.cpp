// Links that reopen a place of the program, and running a server action from outside an edit form.
#include "Client/session/TksDM.h"

#include "Client/actions/ActivityLinks.h"
#include "Client/edit/TClientEdit.h"

#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kOfficeChecks.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/PFilterInfo.h"
#include "Client/screens/TGlavni.h"
#include "Client/shell/Mainp.h"
#include "Client/shell/MainpRules.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include <QAbstractButton>
#include <QTabBar>
#include <QTreeWidgetItem>

namespace {

// The number stored for the selected tab of a visible tab row, else -1.
int ActiveTab(const QTabBar *bar, const QStringList &tabs)
{
    // isVisibleTo asks whether the bar would show if its window were shown, so a minimised or
    // hidden window still gives its tab. The bounds checks cover a bar with no selection (index
    // -1) and a bar with more tabs than stored numbers.
    if (!bar || !bar->isVisibleTo(bar->window()) || bar->currentIndex() < 0 || bar->currentIndex() >= tabs.size())
        return -1;
    bool ok = false;
    const int id = tabs.at(bar->currentIndex()).toInt(&ok);
    return ok ? id : -1;
}

// The grid's layout when it is not its screen view's default (column of the screen-view row), else -1.
int ChangedLayout(const TGridFrame *frame, const char *defaultColumn)
{
    if (!frame || frame->Current_ksScreenViewId == -1 || frame->Current_ksLayoutId == -1 || !ksDM->ksScreenViewCDS->Active())
        return -1;
    TClientDataSet *views = ksDM->ksScreenViewCDS.get();
    // The lookup leaves the shared table on the matching row, and FindField below reads the
    // default from that row, so the lookup has to come first.
    if (!kLocate(views, QStringLiteral("ksScreenViewId"), {Variant(frame->Current_ksScreenViewId)}))
        return -1;
    const TField *f = views->FindField(QString::fromLatin1(defaultColumn));
    bool ok = false;
    const int byDefault = f ? f->AsString().toInt(&ok) : -1;
    // With default 12 and current layout 12 this gives -1, which keeps the key out of the link;
    // with current layout 15 it gives 15. A missing or non-numeric default leaves ok false, so the
    // current layout is returned.
    return ok && byDefault == frame->Current_ksLayoutId ? -1 : frame->Current_ksLayoutId;
}

// A value that would end or split its pair ("&", "=", "#", "?", a line break) is encoded as Text is; any
// other stays as written, so that existing links read the same.
QString LinkValue(const QString &value)
{
    // One such character gets the whole value encoded: 12 stays 12, while a filter text like
    // City=Rome goes through LinkTextEncode because of its equals sign.
    for (const QChar c : value)
        if (c == QLatin1Char('&') || c == QLatin1Char('=') || c == QLatin1Char('#') || c == QLatin1Char('?') ||
            c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            return LinkTextEncode(value);
    return value;
}

} // namespace

// Keeps only filters that are a PFilterInfo and were changed by the user. Entries are joined with
// a bar, as in City=Rome|Year=2020, and a Negation of "1" puts the NOT mark between the equals
// sign and the value. When no filter qualifies the text is empty, and the link then leaves the key
// out.
QString TksDM::LinkFilterText(const QList<PCustomFilterInfo *> &Filters)
{
    QStringList entries;
    for (const PCustomFilterInfo *f : Filters)
        if (const auto *info = dynamic_cast<const PFilterInfo *>(f); info && info->ModifiedByUser)
            entries << info->FieldName + QLatin1Char('=') +
                               (info->Negation == QLatin1String("1") ? QStringLiteral("<NOT>") : QString()) + info->Value();
    return entries.join(QLatin1Char('|'));
}

QString TksDM::VariableText(const QString &Code)
{
    if (!ksVariableCDS || !ksVariableCDS->Active())
        return QString();
    TClientDataSetRecords variables(ksVariableCDS.get());
    return GetVariableValue(Code, &variables, false).ToString();
}

// Collects key and value pairs from the node's info and, when a screen window is given, from its
// tabs, grids and filters, then joins those that carry a value. Without a window the window-only
// keys fall back to -1, 0 or empty. Besides returning the link, it updates ContextInfo in the node
// info it used.
QString TksDM::GenerateLinkFromContext(int ActionType, QTreeWidgetItem *Node, TGlavni *cGlavni, int Master_ActionId,
                                       int Detail_ActionId, int SubDetail_ActionId)
{
    if (!Node && cGlavni)
        Node = cGlavni->TreeNode;
    // A node, passed in or taken from the window, supplies the info; a window without a tree node
    // uses its own FNodeInfo. With neither there is nothing to link to and the result is empty.
    PNodeInfo *info = Node ? NodeInfoOf(Node) : (cGlavni ? &cGlavni->FNodeInfo : nullptr);
    if (!info)
        return QString();
    QString text = cGlavni ? cGlavni->NodeText : QString();
    bool hasChildren = false;
    int imageIndex = cGlavni ? cGlavni->NodeImageIndex : -1;
    int selectedIndex = cGlavni ? cGlavni->NodeSelectedIndex : -1;
    if (Node) {
        text = Node->text(0);
        hasChildren = TMain::NodeHasChildren(Node);
        // The static_cast relies on this type value marking a TProgTreeNode; other nodes keep the
        // window's image indexes, or -1 without a window.
        if (Node->type() == QTreeWidgetItem::UserType + 1) {
            imageIndex = static_cast<TProgTreeNode *>(Node)->ImageIndex;
            selectedIndex = static_cast<TProgTreeNode *>(Node)->SelectedIndex;
        }
    }

    QList<std::pair<const char *, QString>> pairs;
    const auto add = [&pairs](const char *key, const QString &value) { pairs.append({key, value}); };
    const auto addInt = [&add](const char *key, int value) { add(key, QString::number(value)); };
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    add("ConnectionType", ConnectionType);
    add("ConnectionAddress", ConnectionType.compare(QLatin1String("DCOM"), Qt::CaseInsensitive) == 0
                                     ? ComputerName
                                     : (WebConnection ? WebConnection->URL() : QString()));
    addInt("ActionType", ActionType);
    addInt("ksProgramModuleId", info->ksProgramModuleId);
    addInt("ksDMxId", info->ksDMxId);
    addInt("ksScreenId", info->ksScreenId);
    addInt("ksProgTreeId", info->ksProgTreeId);
    addInt("Original_ksProgTreeId", info->Original_ksProgTreeId);
    add("Text", LinkTextEncode(text));
    add("HasChildren", flag(hasChildren));
    addInt("ImageIndex", imageIndex);
    addInt("SelectedIndex", selectedIndex);
    add("PrefixKeyField", info->PrefixKeyField);
    add("PrefixKey", info->PrefixKey);
    add("SQLFilter_FieldValues", info->SQLFilter_FieldValues);
    addInt("SQLFilter_ksViewSpecId", info->SQLFilter_ksViewSpecId);
    addInt("SQLFilter_ksScreenViewId", info->SQLFilter_ksScreenViewId);
    addInt("SQLFilter_ksScreenViewLayoutId", info->SQLFilter_ksScreenViewLayoutId);
    addInt("SQLFilter_ksLayoutId", info->SQLFilter_ksLayoutId);
    addInt("SQLFilter_ksSfkId", info->SQLFilter_ksSfkId);
    addInt("SQLFilterType", info->SQLFilterType);
    add("IsFromFilter", flag(info->IsFromFilter));
    add("URL", info->URL);
    // This is 0 only when the parent's ksDMxId is 1 and the node's own is not: parent 1 with own 5
    // gives 0, while parent 1 with own 1, or parent 3 with own 5, gives 1.
    add("FilterAlsoRoot", flag(!(info->Parent_ksDMxId == 1 && info->ksDMxId != 1)));
    const bool window = cGlavni != nullptr;
    addInt("MasterActiveTab", window ? ActiveTab(cGlavni->MasterTabControl, cGlavni->MasterTabs) : -1);
    addInt("DetailActiveTab", window ? ActiveTab(cGlavni->DetailTabControl, cGlavni->DetailTabs) : -1);
    addInt("SubDetailActiveTab", window ? ActiveTab(cGlavni->SubDetailTabControl, cGlavni->SubDetailTabs) : -1);
    addInt("Master_ksLayoutId", window ? ChangedLayout(cGlavni->MasterFrame, "ksLayoutId") : -1);
    // Detail and sub-detail grids both compare with Detail_ksLayoutId, while the master grid
    // compares with ksLayoutId; each looks in the row of its own screen view.
    addInt("Detail_ksLayoutId", window ? ChangedLayout(cGlavni->DetailFrame, "Detail_ksLayoutId") : -1);
    addInt("SubDetail_ksLayoutId", window ? ChangedLayout(cGlavni->SubDetailFrame, "Detail_ksLayoutId") : -1);
    addInt("RootPositionId", info->RootPositionId);
    addInt("Master_ActionId", Master_ActionId);
    addInt("Detail_ActionId", Detail_ActionId);
    addInt("SubDetail_ActionId", SubDetail_ActionId);
    // A grid counts as opened once its table holds data.
    const auto opened = [window](const TGridFrame *f) { return window && f && f->ClientDataSet->Active(); };
    add("MasterGridWasAlreadyOpened", flag(opened(cGlavni ? cGlavni->MasterFrame : nullptr)));
    add("DetailGridWasAlreadyOpened", flag(opened(cGlavni ? cGlavni->DetailFrame : nullptr)));
    add("SubDetailGridWasAlreadyOpened", flag(opened(cGlavni ? cGlavni->SubDetailFrame : nullptr)));
    const auto filters = [window](const TGridFrame *f) { return window && f ? LinkFilterText(f->Filters) : QString(); };
    add("MasterFilters", filters(cGlavni ? cGlavni->MasterFrame : nullptr));
    add("DetailFilters", filters(cGlavni ? cGlavni->DetailFrame : nullptr));
    add("SubDetailFilters", filters(cGlavni ? cGlavni->SubDetailFrame : nullptr));

    QString link = QStringLiteral("dv:") + SQLDatabaseName;
    bool first = true;
    for (const auto &[key, value] : pairs) {
        // Empty and -1 count as not set and are dropped; 0 is kept, so a false flag is still
        // written. The variable first changes only after a pair is written, so the question mark
        // stands before the first kept pair, as in dv:Db?ActionType=2&ksDMxId=5.
        if (value.isEmpty() || value == QLatin1String("-1"))
            continue;
        // Text was already encoded when it was added, so it must not pass through LinkValue and
        // risk being encoded twice.
        link += (first ? QLatin1Char('?') : QLatin1Char('&')) + QString::fromLatin1(key) + QLatin1Char('=') +
                (qstrcmp(key, "Text") == 0 ? value : LinkValue(value));
        first = false;
    }
    // Each call that gets this far overwrites ContextInfo, and empties it unless SaveClientState
    // is 1, so no earlier link stays behind.
    info->ContextInfo = VariableText(QStringLiteral("SaveClientState")) == QLatin1String("1") ? link : QString();
    return link;
}

QString TksDM::ObjectActivityCaption(int ksObjectActivityId)
{
    if (!ksObjectActivityCDS || !ksObjectActivityCDS->Active() ||
        !kLocate(ksObjectActivityCDS.get(), QStringLiteral("ksObjectActivityId"), {Variant(ksObjectActivityId)}))
        return QString();
    const TField *caption = ksObjectActivityCDS->FindField(QStringLiteral("Caption"));
    return caption ? caption->AsString() : QString();
}

// Link and Title are assigned only on success; each false return leaves them as they were.
bool ActivityButtonLink(QObject *Button, QString &Link, QString &Title)
{
    if (!Button || !ksDM)
        return false;
    const int tag = Button->property("Tag").toInt();
    int master = -1, detail = -1, subDetail = -1;
    // The button belongs to the first edit form or grid frame that holds it: an edit form's button runs on
    // its record, a grid's on the grid's level.
    QObject *holder = Button->parent();
    while (holder && !qobject_cast<TClientEdit *>(holder) && !qobject_cast<TGridFrame *>(holder))
        holder = holder->parent();
    if (!holder)
        return false;
    // The tag goes to one level and the other two stay -1, so they drop out of the link: tag 7 on
    // a detail grid writes Detail_ActionId=7 and no other action id.
    if (const auto *frame = qobject_cast<TGridFrame *>(holder))
        (frame->IsMasterView ? master : frame->IsSubDetailView ? subDetail : detail) = tag;
    else
        master = tag;
    auto *screen = dynamic_cast<TGlavni *>(ksDM->GetGlavniFromSender(holder));
    if (!screen)
        return false;
    Link = ksDM->GenerateLinkFromContext(2, screen->TreeNode, screen, master, detail, subDetail);
    const auto *button = qobject_cast<const QAbstractButton *>(Button);
    Title = (screen->TreeNode ? screen->TreeNode->text(0) : screen->NodeText) + QStringLiteral(" - ") +
            (button ? button->text() : Button->property("Caption").toString());
    return true;
}

void SendLinkByEmailPupClick(QObject *Sender, QObject *Button)
{
    QString link, title;
    if (!Sender || !ActivityButtonLink(Button, link, title))
        return;
    const QString item = Sender->objectName();
    // The menu item's object name picks the target, ignoring letter case. The tests run in this
    // order, and a name that matches none of them does nothing.
    if (item.contains(QLatin1String("ByEmail"), Qt::CaseInsensitive))
        ComposeMail(QString(), title, link, nullptr, QString(), QString());
    else if (item.contains(QLatin1String("ClipBoard"), Qt::CaseInsensitive))
        // The title is the user's text and the link may hold quotes: both are escaped in the anchor.
        CopyHtmlToClipboard(QStringLiteral("<a href=\"") + link.toHtmlEscaped() + QStringLiteral("\">") +
                                    title.toHtmlEscaped() + QStringLiteral("</a>"),
                            link);
    else if (item.contains(QLatin1String("Desktop"), Qt::CaseInsensitive))
        CreateDesktopLinkEntry(link, title);
}
