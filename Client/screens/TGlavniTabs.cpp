/*
 * Lays out the stacked master, detail and subdetail levels and the right-hand panel, and rebuilds
 * the tabs of a level from the cached screen views. RefreshDetailTabs notes the selected tab,
 * clears the level, scans the rows, writes the chosen view into the request and shows the frame.
 * When the paint lock ends, ResumePainting calls PostimajTabControle, which decides alignments and
 * heights, and ApplyTabControlSizes turns them into splitter sizes. Boxes holds alignment and
 * height of the three stacked levels, while RightTabs lists the right tabs as id=level. Sizes set
 * by the splitters are stored per user and read back at layout.
 */
#include "Client/screens/TGlavni.h"

#include "Client/controls/kBrowserMessages.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/PContextInfo.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/MultiLineTabBar.h"

#include <QComboBox>
#include <QScreen>
#include <QtGlobal>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

namespace {



// A stored height or width; 0 when none is stored or it is no number.
int StoredSize(const QString &Key)
{
    if (!ksDM)
        return 0;
    bool ok = false;
    const int value = ksDM->GetFromCurrentUser(Key).trimmed().toInt(&ok);
    // Zero and negative numbers count as not stored, so callers can use 0 as the sign to take a
    // default.
    return ok && value > 0 ? value : 0;
}

} // namespace

// ---- the paint lock ------------------------------------------------------------------------------------------

void TGlavni::HoldPainting()
{
    // Painting stays off until ResumePainting, so half-built tab rows are not drawn.
    setUpdatesEnabled(false);
    WindowUpdateLocked = true;
}

void TGlavni::ResumePainting()
{
    try {
        // The layout is done while painting is still off, and the window then shows its final
        // state at once.
        PostimajTabControle();
        for (TGridFrame *f : Frames())
            f->RefreshShowHideFrameBtn();
    } catch (const std::exception &e) {
        // The lock's end raises nothing; the layout's failure is logged and painting resumes regardless.
        qWarning("Screen window layout failed: %s", e.what());
    }
    // Reached after a failed layout as well; otherwise the window would stay without repaints.
    setUpdatesEnabled(true);
    WindowUpdateLocked = false;
}

// ---- levels --------------------------------------------------------------------------------------------------

int TGlavni::LevelOf(const TGridFrame *Frame) const
{
    // The numbers 0 to 2 are also the indexes into Boxes. The right frame is 3 and has no box, and
    // a frame of another window gives -1.
    if (Frame == MasterFrame)
        return 0;
    if (Frame == DetailFrame)
        return 1;
    if (Frame == SubDetailFrame)
        return 2;
    if (Frame == RightFrame)
        return 3;
    return -1;
}

QWidget *TGlavni::TabPanelOf(const TGridFrame *Frame) const
{
    switch (LevelOf(Frame)) {
    case 0: return MasterTabPanel;
    case 1: return DetailTabPanel;
    case 2: return SubDetailTabPanel;
    case 3: return RightTabPanel;
    default: return nullptr;
    }
}

QTabBar *TGlavni::TabControlOf(const TGridFrame *Frame) const
{
    switch (LevelOf(Frame)) {
    case 0: return MasterTabControl;
    case 1: return DetailTabControl;
    case 2: return SubDetailTabControl;
    case 3: return RightTabControl;
    default: return nullptr;
    }
}

bool TGlavni::TabControlVisible(const QTabBar *TabControl) const
{
    // Looks at the panel around the tab row, not at the row itself, which can be empty and hidden
    // while its level is shown. isHidden also works before the window is on the screen, when
    // isVisible would still be false.
    return TabControl && TabControl->parentWidget() && !TabControl->parentWidget()->isHidden();
}

bool TGlavni::TabControlVisible(const TGridFrame *Frame) const
{
    const QWidget *panel = TabPanelOf(Frame);
    return panel && !panel->isHidden();
}

TGlavni::TTabAlign TGlavni::Align(const TGridFrame *Frame) const
{
    const int level = LevelOf(Frame);
    // The right frame and unknown frames have no box and read as taTop.
    return level >= 0 && level < 3 ? Boxes[level].Align : taTop;
}

void TGlavni::SetAlign(const TGridFrame *Frame, TTabAlign Value)
{
    const int level = LevelOf(Frame);
    if (level >= 0 && level < 3)
        Boxes[level].Align = Value;
}

int TGlavni::TabControlHeight(const TGridFrame *Frame) const
{
    const int level = LevelOf(Frame);
    // The right panel answers with its real height, the stacked levels with the height last given
    // to them.
    if (level == 3)
        return RightTabPanel->height();
    return level >= 0 ? Boxes[level].Height : 0;
}

void TGlavni::SetTabControlHeight(const TGridFrame *Frame, int Value)
{
    const int level = LevelOf(Frame);
    if (level >= 0 && level < 3)
        Boxes[level].Height = qMax(0, Value);
}

// Two tab rows with a find box 24 high give 2 * 24 + 10 = 58.
int TGlavni::MinimizedTabControlHeight(int Rows, int SimpleFindHeight) { return Rows * SimpleFindHeight + 10; }

int TGlavni::TabRows(const QTabBar *TabControl)
{
    if (!TabControl || TabControl->count() == 0)
        return 0;
    const auto *rows = qobject_cast<const TMultiLineTabBar *>(TabControl);
    // A plain tab bar with tabs counts as one row; the multi-line bar reports its own count, taken
    // as at least 1.
    return rows ? std::max(1, rows->RowCount()) : 1;
}

int TGlavni::MinimizedHeightOf(const TGridFrame *Frame) const
{
    // Without tabs the row count is 0, which leaves the bare margin of 10.
    return MinimizedTabControlHeight(TabRows(TabControlOf(Frame)), Frame->SimpleFind->sizeHint().height());
}

int TGlavni::OwnerClientHeight() const
{
    const QWidget *owner = parentWidget() ? parentWidget()->window() : this;
    // A window that opens maximised (the first log-in's main window, before it is shown) still has its
    // default size: the levels take their shares of the height it is about to get.
    if (!owner->isVisible() && owner->isMaximized())
        if (const QScreen *screen = owner->screen())
            return screen->availableGeometry().height();
    return owner->height();
}

// Turns Boxes into splitter sizes, so alignments and heights must be set first. The client level
// takes what the others leave, and its computed height is written back to its box.
void TGlavni::ApplyTabControlSizes()
{
    const TGridFrame *frames[3] = {MasterFrame, DetailFrame, SubDetailFrame};
    QWidget *panels[3] = {MasterTabPanel, DetailTabPanel, SubDetailTabPanel};
    int visible = 0, client = -1, fixed = 0;
    for (int i = 0; i < 3; ++i) {
        if (panels[i]->isHidden())
            continue;
        ++visible;
        // The first shown client level wins; a second one would count with its fixed height.
        if (Boxes[i].Align == taClient && client < 0)
            client = i;
        else
            fixed += Boxes[i].Height;
    }
    // Without a client-aligned level the last shown one takes the rest.
    if (client < 0)
        for (int i = 2; i >= 0 && client < 0; --i)
            if (!panels[i]->isHidden()) {
                client = i;
                // The loop above had counted this level as fixed, so its height is taken out
                // again.
                fixed -= Boxes[i].Height;
            }
    // With a height of 910, handles of 5 and three shown levels this is 900. If the two fixed
    // levels take 300 and 200, the client level gets 400.
    const int total = PanelMDS->height() - qMax(0, visible - 1) * PanelMDS->handleWidth();
    QList<int> sizes;
    for (int i = 0; i < 3; ++i) {
        const bool shown = !panels[i]->isHidden();
        // A minimized level shows its tab row only.
        const_cast<TGridFrame *>(frames[i])->setVisible(shown && !frames[i]->FrameMinimized);
        // Before the splitter has a height the total is not positive, and the stored heights are
        // kept instead of being overwritten with 0.
        if (i == client && total > 0)
            Boxes[i].Height = qMax(0, total - fixed);
        sizes << (shown ? Boxes[i].Height : 0);
        PanelMDS->setStretchFactor(i, i == client ? 1 : 0);
    }
    // Placing the sizes from code must not look like the user dragging a splitter.
    const QSignalBlocker quiet(PanelMDS);
    PanelMDS->setSizes(sizes);
}

// ---- frame state and stored positions ------------------------------------------------------------------------

QString TGlavni::GetFrameVis() const
{
    // One digit per stacked level: "_121" means that the detail alone is minimized. Hidden levels
    // read as 1. The text is part of the keys for stored heights, so each combination keeps its
    // own.
    QString state = QStringLiteral("_");
    for (const TGridFrame *f : {MasterFrame, DetailFrame, SubDetailFrame})
        state += TabControlVisible(f) && f->FrameMinimized ? QLatin1Char('2') : QLatin1Char('1');
    return state;
}

int TGlavni::SelectedRightTabLevel() const
{
    if (RightTabs.isEmpty())
        return 1;
    // Without a selected tab the first entry is used.
    const int index = RightTabControl && RightTabControl->currentIndex() >= 0 ? RightTabControl->currentIndex() : 0;
    // The index is capped because the tab bar can hold more tabs than the list has entries.
    const QString entry = RightTabs.value(qMin(index, int(RightTabs.size()) - 1));
    if (!entry.contains(QLatin1Char('=')))
        return 1;
    bool ok = false;
    // The level follows the equals sign, so "57=2" gives 2; an entry that cannot be read gives 1.
    const int level = entry.section(QLatin1Char('='), 1).trimmed().toInt(&ok);
    return ok ? level : 1;
}

void TGlavni::SaveSplitterPositions(const QString &Splitter)
{
    if (Splitter == QLatin1String("MASTER"))
        MasterDetailSplitterMoved();
    else if (Splitter == QLatin1String("DETAIL"))
        SubDetailSplitterMoved();
    else if (Splitter == QLatin1String("RIGHT"))
        RightSplitterMoved();
}

void TGlavni::MasterDetailSplitterMoved()
{
    if (!ksDM || WindowRequest().IsNull())
        return;
    // The splitter's own sizes once it is on the screen; before, the heights set last.
    const QList<int> sizes = PanelMDS->sizes();
    // Sizes are taken over just when all three parts exist and the master has a real height; a 0
    // from an unfinished layout would replace a good value.
    if (PanelMDS->isVisible() && !MasterTabPanel->isHidden() && sizes.size() == 3 && sizes.at(0) > 0)
        Boxes[0].Height = sizes.at(0);
    // For screen 12 with nothing minimized the key is "MasterTabControlHeight_12_111".
    // PostimajTabControle builds the same key to read the height back.
    ksDM->SetToCurrentUser(QStringLiteral("MasterTabControlHeight_") + QString::number(Request.Body().ksScreenId()) +
                                   GetFrameVis(),
                           QString::number(Boxes[0].Height));
}

void TGlavni::SubDetailSplitterMoved()
{
    if (!ksDM || WindowRequest().IsNull())
        return;
    const QList<int> sizes = PanelMDS->sizes();
    // The second splitter stores the height of the detail, the level above it.
    if (PanelMDS->isVisible() && !DetailTabPanel->isHidden() && sizes.size() == 3 && sizes.at(1) > 0)
        Boxes[1].Height = sizes.at(1);
    ksDM->SetToCurrentUser(QStringLiteral("DetailTabControlHeight_") + QString::number(Request.Body().ksScreenId()) +
                                   GetFrameVis(),
                           QString::number(Boxes[1].Height));
}

void TGlavni::RightSplitterMoved()
{
    if (!ksDM || WindowRequest().IsNull())
        return;
    const int width = RightTabPanel->width();
    // This key has no frame state, so one width per screen serves every combination of minimized
    // levels.
    ksDM->SetToCurrentUser(QStringLiteral("RightTabControlWidth_") + QString::number(Request.Body().ksScreenId()),
                           QString::number(width));
}

int TGlavni::DefaultRightWidth() const
{
    int value;
    if (RightFrame->FrameType == 5) {
        // A document viewer is as wide as a page at the user's zoom, with room for its scroll bar when
        // the page is higher than the frame.
        const int zoom = GetDefaultPdfPreviewZoom();
        // Multiplied before dividing to keep the precision: zoom 75 gives 635 and zoom 100 gives
        // 846.
        value = zoom * 635 / 75;
        // At zoom 100 the page is 1248 high, so a lower frame gets the scroll bar's width added.
        if (zoom * 936 / 75 > RightFrame->height())
            value += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    } else {
        value = width() / 4;
    }
    // At most four fifths of the window: with 1000 the limit is 800, which leaves room for the
    // grids.
    return qMin(value, width() * 4 / 5);
}

QString TGlavni::RightWidthKey()
{
    // The result reads like "12:5" for screen 12 and frame type 5. A change of either makes
    // PostimajTabControle place the width again.
    const QString screen = WindowRequest().IsNull() ? QStringLiteral("-1") : QString::number(Request.Body().ksScreenId());
    return screen + QLatin1Char(':') + QString::number(RightFrame->FrameType);
}

void TGlavni::PlaceRightWidth()
{
    const QString screen = WindowRequest().IsNull() ? QStringLiteral("-1") : QString::number(Request.Body().ksScreenId());
    int width = StoredSize(QStringLiteral("RightTabControlWidth_") + screen);
    if (width == 0)
        width = DefaultRightWidth();
    const QList<int> sizes = PanelRight->sizes();
    // value gives 0 for a missing entry, so a splitter without sizes yields a total of 0.
    const int total = sizes.value(0) + sizes.value(1);
    const QSignalBlocker quietSplitter(PanelRight);
    // A total of 1200 and a width of 300 are shared as 900 and 300. When the total is too small
    // for that, the panel itself is resized.
    if (total > width)
        PanelRight->setSizes({total - width, width});
    else
        RightTabPanel->resize(width, RightTabPanel->height());
    // Before the window is laid out the splitter has no width to share: the width watch places it then.
    if (total > 0 && PanelRight->isVisible())
        RightWidthPlacedFor = RightWidthKey();
}

// ---- layout of the tab controls -------------------------------------------------------------------------------

void TGlavni::PostimajTabControle()
{
    // 1
    for (TGridFrame *f : {MasterFrame, DetailFrame, SubDetailFrame, RightFrame})
        if (f->SetTo_FrameMinimized && !f->FrameMinimized)
            f->DoShowHideFrame(true);
    // The states are read after the loop above has carried out pending minimizing, since all the
    // choices below rest on them.
    const bool detailShown = TabControlVisible(DetailFrame);
    const bool subShown = TabControlVisible(SubDetailFrame);
    const bool masterMin = MasterFrame->FrameMinimized;
    const bool detailMin = DetailFrame->FrameMinimized;
    const bool subMin = SubDetailFrame->FrameMinimized;
    // 2
    const int collapsed = int(masterMin) + int(!detailShown || detailMin) + int(!subShown || subMin);
    const QString screen = WindowRequest().IsNull() ? QStringLiteral("-1") : QString::number(Request.Body().ksScreenId());
    // Taken after the minimizing too, so the stored heights looked up belong to the state now
    // shown.
    const QString state = GetFrameVis();
    const int owner = OwnerClientHeight();
    // A minimized level gets the height of its tab row, then a stored height counts, then a share
    // of the window: 300 of 900 with three open levels, 450 when one or more are collapsed.
    const auto heightOf = [&](const TGridFrame *frame, const char *key) {
        if (frame->FrameMinimized)
            return MinimizedHeightOf(frame);
        if (const int stored = StoredSize(QLatin1String(key) + screen + state))
            return stored;
        const int fallback = collapsed > 0 ? owner / 2 : owner / 3;
        return qMin(fallback, owner * 9 / 10);
    };
    // 3
    if (!detailShown || (detailMin && (!subShown || subMin))) {
        // No open level lies below, so the master takes the whole rest.
        SetAlign(MasterFrame, taClient);
    } else {
        SetAlign(MasterFrame, taTop);
        SetTabControlHeight(MasterFrame, heightOf(MasterFrame, "MasterTabControlHeight_"));
    }
    // 4
    if (detailShown) {
        // Without an open subdetail the detail fills the rest, or sits at the bottom when
        // minimized. With one it gets a fixed height and the subdetail fills the rest.
        if (!subShown || subMin)
            SetAlign(DetailFrame, detailMin ? taBottom : taClient);
        else
            SetAlign(DetailFrame, taTop);
        // A client level needs no height here, because ApplyTabControlSizes works it out from the
        // others.
        if (Align(DetailFrame) != taClient)
            SetTabControlHeight(DetailFrame, heightOf(DetailFrame, "DetailTabControlHeight_"));
    } else {
        SetAlign(DetailFrame, taClient);
    }
    // 5
    if (subShown) {
        SetAlign(SubDetailFrame, subMin ? taBottom : taClient);
        if (subMin)
            SetTabControlHeight(SubDetailFrame, MinimizedHeightOf(SubDetailFrame));
    } else {
        SetAlign(SubDetailFrame, taBottom);
        SetTabControlHeight(SubDetailFrame, 0);
    }
    // 6: the splitters go with the level below them (QSplitter hides a hidden widget's handle).
    MasterDetailSplitter->setEnabled((!masterMin && !detailMin) || (subShown && !masterMin && detailMin && !subMin));
    // This splitter needs an open level on both sides, as a minimized one keeps the height of its
    // tab row.
    SubDetailSplitter->setEnabled(!detailMin && !subMin);
    for (QTabBar *bar : {MasterTabControl, DetailTabControl, SubDetailTabControl})
        bar->setVisible(TabControlVisible(bar) && bar->count() > 0);
    // Must follow the alignments and heights set above, which it reads.
    ApplyTabControlSizes();

    // 7
    RightTabPanel->setVisible(!RightTabs.isEmpty());
    RightSplitter->setEnabled(!RightFrame->FrameMinimized);
    if (!RightTabs.isEmpty()) {
        // Finds the tab of the view the right frame shows now. If it is still listed the frame is
        // just refreshed; otherwise the first tab is opened in its place.
        int index = -1;
        for (int i = 0; i < RightTabs.size() && index < 0; ++i)
            if (RightTabs.at(i).section(QLatin1Char('='), 0, 0).toInt() == RightFrame->Current_ksScreenViewId)
                index = i;
        // Selecting the tab from code must not run the handler for a user's tab change, since the
        // frame is set up right here.
        const QSignalBlocker quiet(RightTabControl);
        if (index >= 0) {
            RightTabControl->setCurrentIndex(index);
            RightFrame->RefreshSpecialFrame();
        } else {
            // Taken over in both directions: step 1 can just minimize, while here a pending false
            // opens the frame.
            RightFrame->FrameMinimized = RightFrame->SetTo_FrameMinimized;
            RightTabControl->setCurrentIndex(0);
            const int id = RightTabs.first().section(QLatin1Char('='), 0, 0).toInt();
            TClientDataSet *rows = ksDM ? ksDM->ksScreenViewCDS.get() : nullptr;
            RightFrame->Current_ksScreenViewId = id;
            if (rows && rows->Active() && kLocate(rows, QStringLiteral("ksScreenViewId"), {Variant(id)})) {
                // Type and connections are set before the frame is arranged. A view without a row
                // in the cached table keeps the frame's former values.
                RightFrame->FrameType = qMax(0, MetaNumber(rows, "ScreenViewType", -1));
                RightFrame->MasterRecordConnections->SetText(MetaText(rows, "MasterConnections"));
            }
            RightFrame->ArrangeSpecialFrame();
        }
        // 8
        if (RightFrame->FrameMinimized) {
            RightTabControl->setShape(QTabBar::RoundedWest);
            // The tabs stand upright here, so the strip is as wide as the text is high plus 8: a
            // text height of 17 gives 25.
            const int strip = RightTabControl->fontMetrics().boundingRect(QStringLiteral("Hj")).height() + 8;
            RightTabPanel->setFixedWidth(strip);
            RightFrame->hide();
            // Forgetting the placed width makes the frame get its width again when it is opened.
            RightWidthPlacedFor.clear();
        } else {
            RightTabControl->setShape(QTabBar::RoundedNorth);
            // The two limits undo the fixed width of the minimized strip; with it the splitter
            // could not widen the panel.
            RightTabPanel->setMinimumWidth(0);
            RightTabPanel->setMaximumWidth(QWIDGETSIZE_MAX);
            RightFrame->show();
            // Placed once per screen and frame type, so a width the user has dragged survives
            // later layouts.
            if (RightWidthPlacedFor != RightWidthKey())
                PlaceRightWidth();
        }
        RightTabControl->setVisible(RightTabControl->count() > 0);
    }
}

// ---- tab rebuilds ---------------------------------------------------------------------------------------------

bool TGlavni::RefreshDetailTabs(bool TryToPreserveCurrent, int DETAIL_LEVEL, int Current_ksScreenViewId,
                                PContextInfo *ContextInfo, bool ExecDoRefresh)
{
    // Returns true when the selected tab is the requested or the former one. A bad level, or a
    // window without a request, changes nothing.
    if (!ksDM || DETAIL_LEVEL < 1 || DETAIL_LEVEL > 3 || WindowRequest().IsNull())
        return false;
    const int level = DETAIL_LEVEL;
    TGridFrame *frame = level == 1 ? DetailFrame : level == 2 ? SubDetailFrame : RightFrame;
    TGridFrame *parent = level == 1 ? MasterFrame : level == 2 ? DetailFrame : SubDetailFrame;
    QTabBar *tabControl = level == 1 ? DetailTabControl : level == 2 ? SubDetailTabControl : RightTabControl;
    // The right level has no list of its own: its tabs live in RightTabs, together with those that
    // levels 1 and 2 add.
    QStringList *tabs = level == 1 ? &DetailTabs : level == 2 ? &SubDetailTabs : nullptr;
    TClientDataSet *rows = ksDM->ksScreenViewCDS.get();
    const TXMLBody body = Request.Body();
    bool result = false;

    // 1
    const bool found = rows->Active() && kLocate(rows, QStringLiteral("ksScreenViewId"), {Variant(Current_ksScreenViewId)});
    // Each flag guards the reads of its column below. With a flag off, rows have no layer, no
    // condition and no minimized state, and a lone tab stays visible.
    const bool hasAlwaysOnLayer = ksDM->ksScreenView_JeAlwaysShowOnLayer;
    const bool hasVisConstraint = ksDM->ksScreenView_VisConstraintFieldsSo;
    const bool hasShowAlone = ksDM->ksScreenView_ShowTabWhenAloneJe;
    const bool hasFrameMinimized = ksDM->ksScreenView_FrameMinimizedJe;
    // 2
    int preferred = -1, previous = -1;
    LevelChoice(level, TryToPreserveCurrent, ContextInfo, preferred, previous);
    int previousRight = -1;
    // Remembered now because DropRightTabsFrom may remove the tab. Step 10 checks whether it came
    // back.
    if (const int r = RightTabControl->currentIndex(); r >= 0 && r < RightTabs.size())
        previousRight = RightTabs.at(r).section(QLatin1Char('='), 0, 0).toInt();
    bool rightMinimized = RightFrame->SetTo_FrameMinimized;
    // 3
    int detailsFrom = -1;
    if (found && ksDM->DetailsFrom_ksScreenViewIdJe)
        detailsFrom = MetaNumber(rows, "DetailsFrom_ksScreenViewId", -1);
    const QString alwaysShowDetailTabs = found ? MetaText(rows, "AlwaysShowDetailTabs") : QString();
    // Falls back to the request's screen when the parent view has no row.
    const int ownScreen = found ? MetaNumber(rows, "ksScreenId", -1) : body.ksScreenId();

    // 4: the lock ends with this rebuild unless an outer one holds it
    const TPaintLock lock(this);
    const QSignalBlocker quietTabs(tabControl);
    const QSignalBlocker quietRight(RightTabControl);

    // 5
    if (tabs)
        tabs->clear();
    // The id list is emptied but the tab bar keeps its tabs, which the scan renames and step 9
    // trims.
    DropRightTabsFrom(level);

    // 6
    int keptView = -1, keptLayout = -1;
    // The ids saved here are put back when the same tab is selected again.
    ClearLevelView(level, keptView, keptLayout);

    // 7
    TClientDataSet *parentData = parent->ClientDataSet.get();
    // A frame of another type than 0 counts as having data. A grid needs records, or
    // AlwaysShowDetailTabs "1" together with the structure check.
    const bool parentHasData =
            parent->FrameType != 0 ||
            (parentData->Active() &&
             (!parentData->IsEmpty() ||
              (alwaysShowDetailTabs == QLatin1String("1") && ksDM->CheckModuleStructure(2, QStringLiteral("001.072")))));
    bool showAlone = true;
    bool minimizedToApply = false;

    // 8
    if (!DDMode && parentHasData && rows->Active()) {
        int screen = ownScreen;
        int masterToMatch = Current_ksScreenViewId;
        bool secondScan = false;
        for (;;) {
            // Goes to the screen's first row and reads on until the screen id changes, which
            // relies on the rows of one screen standing together.
            bool more = kLocate(rows, QStringLiteral("ksScreenId"), {Variant(screen)});
            for (; more && !rows->Eof() && MetaNumber(rows, "ksScreenId", -1) == screen; rows->Next()) {
                const QString onLayer = hasAlwaysOnLayer ? MetaText(rows, "AlwaysShowOnLayer").trimmed() : QString();
                const bool qualifies = (masterToMatch != -1 && MetaNumber(rows, "Master_ksScreenViewId", -1) == masterToMatch) ||
                                       (level == 2 && onLayer == QLatin1String("3")) ||
                                       (level == 1 && onLayer == QLatin1String("2"));
                if (!qualifies)
                    continue;
                const int id = MetaNumber(rows, "ksScreenViewId", -1);
                if (hasVisConstraint) {
                    const QString condition = MetaText(rows, "VisConstraintFields");
                    if (!condition.trimmed().isEmpty()) {
                        // The condition reads the cached table's row: keep our place in it.
                        const QByteArray here = rows->GetBookmark();
                        // The condition is tested against the parent's data and filters. A row
                        // that fails is skipped before it can become a tab or be selected.
                        const bool holds = ksDM->ZapisIzpolnjujePogoje(parentData, condition, false, &parent->Filters,
                                                                      nullptr, 2, QStringLiteral("ksScreenView"), id);
                        if (rows->BookmarkValid(here))
                            rows->GotoBookmark(here);
                        if (!holds)
                            continue;
                    }
                }
                const QString caption = MetaText(rows, "Caption");
                if (onLayer == QLatin1String("4")) {
                    RightTabControl->addTab(caption);
                    // The level is stored with the id so that DropRightTabsFrom can later remove
                    // the tabs this level added.
                    RightTabs << QStringLiteral("%1=%2").arg(id).arg(level);
                    if (hasFrameMinimized && MetaText(rows, "FrameMinimized") == QLatin1String("1"))
                        rightMinimized = true;
                    continue;
                }
                if (!tabs)
                    continue;
                tabs->append(QString::number(id));
                // The list and the bar grow in step, so this is the tab's index in both.
                const int position = int(tabs->size()) - 1;
                if (position < tabControl->count())
                    tabControl->setTabText(position, caption);
                else
                    tabControl->addTab(caption);
                // The first tab alone decides, since it is the one that would stand alone.
                if (tabs->size() == 1 && hasShowAlone)
                    ReadShowTabWhenAlone(rows, showAlone);
                if (position != 0 && id != preferred)
                    continue;
                // The selected row.
                result = id == preferred || id == previous;
                const int view = MetaNumber(rows, "Detail_ksViewId", -1);
                int layout = MetaNumber(rows, "Detail_ksLayoutId", -1);
                const int contextLayout = ContextInfo ? (level == 1 ? ContextInfo->Detail_ksLayoutId
                                                                    : ContextInfo->SubDetail_ksLayoutId)
                                                      : -1;
                if (contextLayout != -1) {
                    layout = contextLayout;
                    parent->TryToPreserveDetailTab = true;
                }
                // If the same tab stays selected and no context asks otherwise, the view and
                // layout that were open stay open instead of the row's defaults.
                const bool keep = !ContextInfo && result;
                if (level == 1) {
                    body.Set_Detail_ksViewId(keep ? keptView : view);
                    body.Set_Detail_ksLayoutId(keep ? keptLayout : layout);
                } else {
                    body.Set_SubDetail_ksViewId(keep ? keptView : view);
                    body.Set_SubDetail_ksLayoutId(keep ? keptLayout : layout);
                }
                tabControl->setCurrentIndex(position);
                frame->Current_ksScreenViewId = id;
                frame->FrameType = qMax(0, MetaNumber(rows, "ScreenViewType", -1));
                frame->MasterRecordConnections->SetText(MetaText(rows, "MasterConnections"));
                // A tab that stays selected keeps its minimized state; a newly chosen one takes it
                // from its row.
                if (!result)
                    minimizedToApply = hasFrameMinimized && MetaText(rows, "FrameMinimized") == QLatin1String("1");
            }
            if (secondScan || detailsFrom == -1)
                break;
            secondScan = true;
            // The view lending its details may belong to another screen, so the second pass takes
            // the screen id from the row found here.
            if (!kLocate(rows, QStringLiteral("Master_ksScreenViewId"), {Variant(detailsFrom)}))
                break;
            screen = MetaNumber(rows, "ksScreenId", -1);
            masterToMatch = detailsFrom;
        }
    }

    // 9
    if (tabs) {
        // Cuts off tabs left from a longer former row: with five before and three now, the last
        // two go.
        while (tabControl->count() > tabs->size())
            tabControl->removeTab(tabControl->count() - 1);
        if (tabControl->count() < 2 && !showAlone)
            while (tabControl->count() > 0)
                tabControl->removeTab(0);
    }
    // 10
    if (!result && tabs)
        frame->SetTo_FrameMinimized = minimizedToApply;
    bool previousRightKept = false;
    for (const QString &entry : std::as_const(RightTabs))
        previousRightKept = previousRightKept || entry.section(QLatin1Char('='), 0, 0).toInt() == previousRight;
    // A former right tab that is still listed leaves the pending minimized state alone; without
    // one the state gathered from the rows applies.
    if (!previousRightKept)
        RightFrame->SetTo_FrameMinimized = rightMinimized;

    // The right frame is arranged by PostimajTabControle. For the other levels ShowLevelTabs
    // arranges a changed choice, and an unchanged one is reloaded if the caller asked for it.
    if (!tabs)
        return result;
    // 11-12
    if (ShowLevelTabs(level, !result || parent->ArrangingFrame, ContextInfo) && result && !parent->ArrangingFrame &&
        ExecDoRefresh)
        frame->DoRefreshDataSet(false, false, -1, false, false, false, -1, false, nullptr, -1);
    // 13-14: the lock's end lays the tab controls out
    return result;
}

// Gives the tab to select and the one selected so far, with -1 for none. It reads the tab lists
// and must be called before they are cleared.
void TGlavni::LevelChoice(int Level, bool TryToPreserveCurrent, const PContextInfo *ContextInfo, int &Preferred,
                          int &Previous) const
{
    const QStringList *tabs = Level == 1 ? &DetailTabs : Level == 2 ? &SubDetailTabs : nullptr;
    const QTabBar *tabControl = Level == 1 ? DetailTabControl : SubDetailTabControl;
    const auto selectedId = [&]() {
        // The right level and a level whose panel is hidden have no selected tab here.
        if (!tabs || !TabControlVisible(tabControl))
            return -1;
        const int index = tabControl->currentIndex();
        return index >= 0 && index < tabs->size() ? tabs->at(index).toInt() : -1;
    };
    Preferred = -1;
    // A context decides even when it names no tab: its -1 leads to the first one, whatever
    // TryToPreserveCurrent says.
    if (ContextInfo && Level < 3)
        Preferred = Level == 1 ? ContextInfo->DetailActiveTab : ContextInfo->SubDetailActiveTab;
    else if (TryToPreserveCurrent)
        Preferred = selectedId();
    Previous = selectedId();
}

void TGlavni::ReadShowTabWhenAlone(const TClientDataSet *Rows, bool &ShowAlone)
{
    const QString alone = MetaText(Rows, "ShowTabWhenAlone").trimmed();
    // Blank text leaves the caller's value, which both callers start as true.
    if (!alone.isEmpty())
        ShowAlone = alone == QLatin1String("1");
}

void TGlavni::DropRightTabsFrom(int Level)
{
    // Runs backwards so that removing an entry does not shift those still to be checked. Levels
    // have one digit, so comparing them as text is enough: level 2 keeps "57=1" and drops "60=2"
    // and "61=3".
    for (int i = int(RightTabs.size()) - 1; i >= 0; --i)
        if (RightTabs.at(i).section(QLatin1Char('='), 1) >= QString::number(Level)) {
            RightTabs.removeAt(i);
            // The tab at the same index goes too, which keeps list and bar in step.
            if (i < RightTabControl->count())
                RightTabControl->removeTab(i);
        }
    if (RightTabs.isEmpty())
        while (RightTabControl->count() > 0)
            RightTabControl->removeTab(0);
}

void TGlavni::ClearLevelView(int Level, int &KeptView, int &KeptLayout)
{
    const TXMLBody body = Request.Body();
    // Saves the level's view and layout and sets the request to -1, so a level that ends up empty
    // asks for no view. Level 3 leaves request and outputs unchanged.
    if (Level == 1) {
        KeptView = body.Detail_ksViewId();
        KeptLayout = body.Detail_ksLayoutId();
        body.Set_Detail_ksViewId(-1);
        body.Set_Detail_ksLayoutId(-1);
        body.Set_Detail_ksEditTabId(-1);
    } else if (Level == 2) {
        KeptView = body.SubDetail_ksViewId();
        KeptLayout = body.SubDetail_ksLayoutId();
        body.Set_SubDetail_ksViewId(-1);
        body.Set_SubDetail_ksLayoutId(-1);
        body.Set_SubDetail_ksEditTabId(-1);
    }
}

bool TGlavni::ShowLevelTabs(int Level, bool Arrange, PContextInfo *ContextInfo)
{
    TGridFrame *frame = Level == 1 ? DetailFrame : SubDetailFrame;
    QTabBar *tabControl = Level == 1 ? DetailTabControl : SubDetailTabControl;
    const bool visible = !(Level == 1 ? DetailTabs : SubDetailTabs).isEmpty();
    // The id list decides, not the tab bar: a lone tab whose row was emptied still shows its
    // level.
    TabPanelOf(frame)->setVisible(visible);
    tabControl->setVisible(visible && tabControl->count() > 0);
    // Without a detail there is no parent for the subdetail, so that panel goes too.
    if (!visible && Level == 1)
        SubDetailTabPanel->hide();
    if (!visible) {
        // With these ids at -1 the hidden frame counts as holding no view, which is what
        // RefreshDetailFor tests before it reloads.
        frame->Current_ksProgramModuleId = frame->Current_ksViewId = frame->Current_ksDMxId = frame->Current_ksScreenId =
                frame->Current_ksLayoutId = -1;
        return false;
    }
    frame->show();
    // An unchanged frame is just shown; the caller decides whether it also needs new data.
    if (Arrange)
        frame->DoArrange(RequestDoc.get(), false, false, false, ContextInfo, -1, false, false);
    return true;
}
