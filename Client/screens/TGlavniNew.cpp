/*
 * Runs a screen window whose tabs come from ScreenTabsCDS and whose grid frames take a grid id and
 * a context text. RefreshDetailTabs rebuilds one level below its parent: it notes the present
 * choice, clears the level, scans the tab table, writes the chosen view and layout into the
 * request and lets ShowLevelTabs arrange the frame. PrepareTabFrame hands a single frame the
 * settings of its tab. Both look up the context in TabsContext under the screen view id, and both
 * move the current row of ScreenTabsCDS.
 */
#include "Client/screens/TGlavniNew.h"

#include "Client/grid/GridMetadata.h"
#include "Client/grid/PContextInfo.h"
#include "Client/grid/TGridFrameNew.h"
#include "Client/helpers/kFieldDefs.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"

#include <QSignalBlocker>
#include <QTabBar>

TGlavniNew::TGlavniNew(QWidget *parent) : TGlavni(parent, true), ScreenTabsCDS(std::make_unique<TClientDataSet>())
{
    // The table takes the fields of the server's screen answer; the answer fills it at every layout.
    if (ksDM && ksDM->ScreenTabFieldDefs)
        ScreenTabsCDS->FieldDefs()->Assign(*ksDM->ScreenTabFieldDefs);
}

TGlavniNew::~TGlavniNew()
{
    // Named with its class, so the call is fixed to this class's step, which runs the base
    // window's step first.
    RunClosingStep([&] { TGlavniNew::FormDestroy(); });
}

void TGlavniNew::FormDestroy()
{
    TGlavni::FormDestroy();
    // Released after the base step. From here on the null tests in PrepareTabFrame and
    // RefreshDetailTabs make them return false.
    ScreenTabsCDS.reset();
    TabsContext.reset();
}

// Returns false, with the frame untouched, when the frame is no TGridFrameNew, the table is closed
// or the tab has no row. On success the table stays on the tab's row.
bool TGlavniNew::PrepareTabFrame(TGridFrame *Frame, int ksScreenViewId)
{
    auto *frame = qobject_cast<TGridFrameNew *>(Frame);
    TClientDataSet *tabs = ScreenTabsCDS.get();
    if (!frame || !tabs || !tabs->Active() || !kLocate(tabs, QStringLiteral("ksScreenViewId"), {Variant(ksScreenViewId)}))
        return false;
    frame->GridId = MetaText(tabs, "GridId");
    frame->SetGridContext(TabsContext ? TabsContext->Value(QString::number(ksScreenViewId)) : QString());
    return true;
}

bool TGlavniNew::RefreshDetailTabs(bool TryToPreserveCurrent, int DETAIL_LEVEL, int Current_ksScreenViewId,
                                   PContextInfo *ContextInfo, bool ExecDoRefresh)
{
    // The newer screens arrange instead of refreshing: their frames load with the tab's context.
    Q_UNUSED(ExecDoRefresh);
    TClientDataSet *rows = ScreenTabsCDS.get();
    if (!ksDM || DETAIL_LEVEL < 1 || DETAIL_LEVEL > 3 || WindowRequest().IsNull() || !rows)
        return false;
    // Level 1 is the detail under the master, 2 the subdetail under the detail, 3 the right frame
    // under the subdetail. Level 3 has no id list of its own, so tabs is null there.
    const int level = DETAIL_LEVEL;
    TGridFrame *frame = level == 1 ? DetailFrame : level == 2 ? SubDetailFrame : RightFrame;
    TGridFrame *parent = level == 1 ? MasterFrame : level == 2 ? DetailFrame : SubDetailFrame;
    QTabBar *tabControl = level == 1 ? DetailTabControl : level == 2 ? SubDetailTabControl : RightTabControl;
    QStringList *tabs = level == 1 ? &DetailTabs : level == 2 ? &SubDetailTabs : nullptr;
    const TXMLBody body = Request.Body();

    int preferred = -1, previous = -1;
    // Must come before the lists are cleared below, because it reads the selected tab from them.
    LevelChoice(level, TryToPreserveCurrent, ContextInfo, preferred, previous);

    // The parent screen view's row gives the detail settings.
    const bool parentRow = rows->Active() && kLocate(rows, QStringLiteral("ksScreenViewId"), {Variant(Current_ksScreenViewId)});
    // Both settings are taken now, since the scan moves the table off the parent's row.
    const int detailsFrom = parentRow ? MetaNumber(rows, "DetailsFrom_ksScreenViewId", -1) : -1;
    const bool alwaysShowDetailTabs = parentRow && MetaText(rows, "AlwaysShowDetailTabs") == QLatin1String("1");

    const TPaintLock lock(this);
    const QSignalBlocker quietTabs(tabControl);
    const QSignalBlocker quietRight(RightTabControl);
    if (tabs) {
        tabs->clear();
        while (tabControl->count() > 0)
            tabControl->removeTab(0);
    }
    DropRightTabsFrom(level);
    int keptView = -1, keptLayout = -1;
    // Sets the level's view, layout and edit tab ids in the request to -1, which is what stays
    // there when no tab is chosen.
    ClearLevelView(level, keptView, keptLayout);

    const TClientDataSet *parentData = parent->ClientDataSet.get();
    const bool parentHasRow = parentData->Active() && !parentData->IsEmpty();
    bool result = false, showAlone = true;
    QString selectedGrid;
    int selectedTab = -1;
    // A parent without a current record gets no tabs below it unless its own row has
    // AlwaysShowDetailTabs "1".
    if (!DDMode && (parentHasRow || alwaysShowDetailTabs) && rows->Active()) {
        const bool layered = ksDM->ksScreenView_JeAlwaysShowOnLayer;
        const auto scan = [&](int masterToMatch) {
            for (rows->First(); !rows->Eof(); rows->Next()) {
                const QString onLayer = layered ? MetaText(rows, "AlwaysShowOnLayer").trimmed() : QString();
                // The -1 test keeps rows without a master, which also read as -1, from matching a
                // missing parent. Layer "3" adds a row to the subdetail level and "2" to the
                // detail level, whatever its master.
                const bool qualifies = (masterToMatch != -1 && MetaNumber(rows, "Master_ksScreenViewId", -1) == masterToMatch) ||
                                       (level == 2 && onLayer == QLatin1String("3")) ||
                                       (level == 1 && onLayer == QLatin1String("2"));
                if (!qualifies || MetaText(rows, "Visible") == QLatin1String("0"))
                    continue;
                const int id = MetaNumber(rows, "ksScreenViewId", -1);
                const QString caption = MetaText(rows, "Caption");
                // Such a row got here through its master, as the layer tests above accept "2" and
                // "3". It is stored as id=level, so view 57 found at level 1 becomes "57=1".
                if (onLayer == QLatin1String("4")) {
                    RightTabControl->addTab(caption);
                    RightTabs << QStringLiteral("%1=%2").arg(id).arg(level);
                    continue;
                }
                if (!tabs)
                    continue;
                tabs->append(QString::number(id));
                const int position = tabControl->addTab(caption);
                if (tabs->size() == 1)
                    ReadShowTabWhenAlone(rows, showAlone);
                // The first tab is taken provisionally and the preferred one replaces it. With
                // tabs 10, 20 and 30 and 20 preferred, 10 is selected first, 20 then overwrites
                // all its settings and 30 is skipped.
                if (position != 0 && id != preferred)
                    continue;
                // True when the selected tab is the requested one or the one shown before; the
                // last selected row decides.
                result = id == preferred || id == previous;
                int layout = MetaNumber(rows, "Detail_ksLayoutId", -1);
                // A layout named by the context wins over the row's own one, and the parent is
                // told to keep its detail tab.
                if (const int asked = ContextInfo ? (level == 1 ? ContextInfo->Detail_ksLayoutId : ContextInfo->SubDetail_ksLayoutId)
                                                  : -1;
                    asked != -1) {
                    layout = asked;
                    parent->TryToPreserveDetailTab = true;
                }
                if (level == 1) {
                    body.Set_Detail_ksViewId(MetaNumber(rows, "Detail_ksViewId", -1));
                    body.Set_Detail_ksLayoutId(layout);
                } else {
                    body.Set_SubDetail_ksViewId(MetaNumber(rows, "Detail_ksViewId", -1));
                    body.Set_SubDetail_ksLayoutId(layout);
                }
                tabControl->setCurrentIndex(position);
                frame->Current_ksScreenViewId = id;
                frame->FrameType = qMax(0, MetaNumber(rows, "ScreenViewType", -1));
                selectedGrid = MetaText(rows, "GridId");
                selectedTab = id;
            }
        };
        scan(Current_ksScreenViewId);
        // A view that takes its details from another scans that one's children as well.
        if (detailsFrom != -1 && kLocate(rows, QStringLiteral("Master_ksScreenViewId"), {Variant(detailsFrom)}))
            scan(detailsFrom);
    }
    // Done after both scans, so the frame gets the id and context of the final choice and not of
    // the provisional first tab.
    if (selectedTab != -1)
        if (auto *xmlFrame = qobject_cast<TGridFrameNew *>(frame)) {
            xmlFrame->GridId = selectedGrid;
            xmlFrame->SetGridContext(TabsContext ? TabsContext->Value(QString::number(selectedTab)) : QString());
        }
    // Empties the tab row but not the id list, so ShowLevelTabs still shows the level, without
    // tabs.
    if (tabs && tabControl->count() < 2 && !showAlone)
        while (tabControl->count() > 0)
            tabControl->removeTab(0);

    // The right level's frame follows its tab row when the lock's end lays the tab controls out.
    if (!tabs)
        return result;
    // The frame is arranged when the choice changed or the parent is being arranged itself;
    // otherwise it is left as it stands.
    ShowLevelTabs(level, !result || parent->ArrangingFrame, ContextInfo);
    return result;
}
