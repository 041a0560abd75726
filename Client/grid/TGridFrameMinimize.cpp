/*
 * Minimizes and restores the levels of a grid screen, which are stacked as master, detail and
 * subdetail, with a right frame handled apart. A click reaches DoShowHideFrame, which refuses to
 * minimize the last expanded level, changes alignments and heights so that another level fills the
 * space, and then refreshes the buttons of the three levels. Restoring relies on heights stored in
 * the frames while hiding, so the two branches must be changed together. RefreshShowHideFrameBtn
 * sets a button's text, state and parent widget, and PozicionirajRefreshBtn then places it on the
 * tab bar.
 */
#include "Client/grid/TGridFrame.h"

#include "Client/grid/GridHost.h"
#include "Client/grid/GridMetadata.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/MultiLineTabBar.h"

#include <QComboBox>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The button turns red while the mouse is over it.
class THoverColour : public QObject
{
public:
    // The frame is also the Qt parent, so it deletes the filter and nobody else has to keep or
    // free it.
    explicit THoverColour(TGridFrame *frame) : QObject(frame), frame(frame) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Enter)
            frame->ShowHideFrameBtnMouseEnter();
        else if (event->type() == QEvent::Leave)
            frame->ShowHideFrameBtnMouseLeave();
        // The base implementation returns false, so the button still receives the event and does
        // its own hover handling.
        return QObject::eventFilter(watched, event);
    }

private:
    TGridFrame *frame;
};

void SetTextColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::ButtonText, colour);
    w->setPalette(p);
}

} // namespace

// Meant to run once per frame: a second call would add a second connection, and one click would
// then toggle the state twice.
void TGridFrame::ConnectShowHideFrameBtn()
{
    connect(ShowHideFrameBtn, &QToolButton::clicked, this, [this] { ShowHideFrameBtnClick(); });
    ShowHideFrameBtn->installEventFilter(new THoverColour(this));
}

void TGridFrame::ShowHideFrameBtnClick() { DoShowHideFrame(!FrameMinimized); }

void TGridFrame::ShowHideFrameBtnMouseEnter() { SetTextColour(ShowHideFrameBtn, Qt::red); }

void TGridFrame::ShowHideFrameBtnMouseLeave() { SetTextColour(ShowHideFrameBtn, Qt::black); }

// Does nothing when the owner is not a TGridScreenHost. The order matters throughout: old heights
// are read before they are overwritten, and the flags change only after the layout, because the
// tests in between need the previous state.
void TGridFrame::DoShowHideFrame(bool DoHide)
{
    auto *w = dynamic_cast<TGridScreenHost *>(Owner);
    if (!w)
        return;
    // 1
    if (this == w->RightFrame) {
        // The right frame is outside the stack, so no heights are stored and the rule about the
        // last expanded level does not apply.
        FrameMinimized = SetTo_FrameMinimized = DoHide;
        w->PostimajTabControle();
        RefreshShowHideFrameBtn();
        return;
    }
    // 2: a screen of one level keeps the wish until a level below comes
    if (!w->TabControlVisible(w->DetailFrame))
        return;
    // On each exit from here on, a refusal included, the wish is brought back in line with the
    // actual state. The guard stands after the return above so that a wish on a single-level
    // screen survives.
    auto settle = ScopeGuard([this] { SetTo_FrameMinimized = FrameMinimized; });
    TGridFrame *M = w->MasterFrame;
    TGridFrame *D = w->DetailFrame;
    TGridFrame *S = w->SubDetailFrame;
    const bool subShown = w->TabControlVisible(S);
    // A level that is not shown counts as collapsed, which lets the same tests serve screens of
    // two and of three levels.
    const auto collapsed = [w](const TGridFrame *f) { return !w->TabControlVisible(f) || f->FrameMinimized; };
    const auto height = [w](const TGridFrame *f) { return w->TabControlHeight(f); };
    QTabBar *bar = w->TabControlOf(this);
    // Collected before any flag changes: the other visible levels that are already minimized. Both
    // height corrections and the final reset to full heights use this list.
    const QList<TGridFrame *> others = [&] {
        QList<TGridFrame *> list;
        for (TGridFrame *f : {M, D, S})
            if (f != this && w->TabControlVisible(f) && f->FrameMinimized)
                list << f;
        return list;
    }();

    if (DoHide) {
        // 3.1: the fully expanded heights
        if (!M->FrameMinimized && !D->FrameMinimized && (!subShown || !S->FrameMinimized)) {
            // Stored only while no level is minimized, so the saved heights belong together.
            // Hiding a second level leaves them as they are.
            M->OrigTabControl_Height = height(M);
            D->OrigTabControl_Height = height(D);
            if (subShown)
                S->OrigTabControl_Height = height(S);
        }
        // 3.2: one level stays expanded
        const bool refused = this == M   ? collapsed(D) && collapsed(S)
                             : this == D ? M->FrameMinimized && collapsed(S)
                                         : M->FrameMinimized && D->FrameMinimized;
        // With two levels and the detail minimized, hiding the master is refused: the detail is
        // collapsed and the absent subdetail counts as collapsed too.
        if (refused)
            return;
        // 3.3
        OldTabControl_Height = height(this);
        OldTabControl_ClearTabs = bar->count() == 0;
        // A bar without tabs gets a temporary one labelled like the layout button, which gives the
        // minimized level a tab bar to show and to carry the button. Signals are blocked so that
        // listeners do not take it for a real tab change.
        if (OldTabControl_ClearTabs) {
            const QSignalBlocker quiet(bar);
            bar->addTab(LayoutBtn->text());
        }
        // The stored height excludes what the other minimized levels have stored. A level 300
        // high, with 200 stored by another, keeps 100; restoring it while the other is still
        // minimized adds the 200 again.
        for (const TGridFrame *f : others)
            OldTabControl_Height -= f->OldTabControl_Height;
        // 3.4
        if (this == M) {
            w->SetAlign(M, TGridScreenHost::taTop);
        } else if (this == D) {
            // With nothing expanded below, the detail moves to the bottom edge and the master
            // fills the rest. Otherwise it stays on top and the subdetail fills.
            if (collapsed(S)) {
                w->SetAlign(D, TGridScreenHost::taBottom);
                w->SetAlign(M, TGridScreenHost::taClient);
            } else {
                w->SetAlign(D, TGridScreenHost::taTop);
                w->SetAlign(S, TGridScreenHost::taClient);
            }
        } else {
            w->SetAlign(S, TGridScreenHost::taBottom);
            // The space goes to the nearest expanded level above: the detail, or the master when
            // the detail is minimized as well.
            if (D->FrameMinimized) {
                w->SetAlign(D, TGridScreenHost::taBottom);
                w->SetAlign(M, TGridScreenHost::taClient);
            } else {
                w->SetAlign(D, TGridScreenHost::taClient);
            }
        }
        // 3.5
        w->SetTabControlHeight(this, w->MinimizedHeightOf(this));
        // 3.6: the focus goes to the level that takes the space
        const bool focused = (GridHasFocus ? GridHasFocus() : Grid->hasFocus()) || SimpleFind->hasFocus() ||
                             SimpleFilter->hasFocus();
        // Focus moves only if it was inside this frame, so hiding a level does not take it from
        // elsewhere.
        if (focused) {
            // The refusal test above guarantees that the fallback in each branch is an expanded
            // level.
            TGridFrame *target = this == M   ? (collapsed(D) ? S : D)
                                 : this == D ? (w->TabControlVisible(S) && !S->FrameMinimized ? S : M)
                                             : (w->TabControlVisible(D) && !D->FrameMinimized ? D : M);
            SafeSetFocus(target->Grid);
        }
    } else {
        // 4.1
        if (OldTabControl_ClearTabs && bar->count() > 0) {
            const QSignalBlocker quiet(bar);
            bar->removeTab(0);
        }
        // Clearing the flag keeps a later restore from removing a real tab.
        OldTabControl_ClearTabs = false;
        // 4.2
        for (const TGridFrame *f : others)
            OldTabControl_Height += f->OldTabControl_Height;
        // 4.3
        if (this == M) {
            w->SetAlign(M, TGridScreenHost::taTop);
            w->SetTabControlHeight(M, OldTabControl_Height);
        } else if (this == D) {
            // A master that fills the space means the detail sits minimized at the bottom. The
            // master gives up what the detail gains: at heights 375 and 25 with 300 stored, it
            // shrinks to 100.
            if (w->Align(M) == TGridScreenHost::taClient) {
                w->SetAlign(M, TGridScreenHost::taTop);
                w->SetTabControlHeight(M, height(M) + height(D) - OldTabControl_Height);
                w->SetAlign(D, TGridScreenHost::taClient);
            } else {
                w->SetAlign(D, TGridScreenHost::taTop);
            }
            w->SetTabControlHeight(D, OldTabControl_Height);
        } else {
            // The minimized height must be read before the next line overwrites it, since the
            // master's new height is worked out from it.
            const int before = height(S);
            w->SetTabControlHeight(S, OldTabControl_Height);
            if (w->Align(D) == TGridScreenHost::taClient) {
                w->SetAlign(D, TGridScreenHost::taTop);
            } else {
                w->SetAlign(M, TGridScreenHost::taTop);
                w->SetAlign(D, TGridScreenHost::taTop);
                // The master pays for the growth: 350 high, with the subdetail going from 25 to
                // 200, it ends at 175.
                w->SetTabControlHeight(M, height(M) + before - OldTabControl_Height);
            }
            w->SetAlign(S, TGridScreenHost::taClient);
        }
        // 4.4: nothing minimized any more: the fully expanded heights
        if (others.isEmpty()) {
            // This was the last minimized level, so the saved full heights replace the ones worked
            // out above.
            w->SetTabControlHeight(M, M->OrigTabControl_Height);
            w->SetTabControlHeight(D, D->OrigTabControl_Height);
            if (subShown)
                w->SetTabControlHeight(S, S->OrigTabControl_Height);
        }
        // 4.5
        SafeSetFocus(Grid);
    }
    // 5
    FrameMinimized = SetTo_FrameMinimized = DoHide;
    w->PostimajTabControle();
    // The other levels need a refresh too, because one change can make another level the last
    // expanded one, or end that state, and so disable or enable its button.
    for (TGridFrame *f : {M, D, S})
        f->RefreshShowHideFrameBtn();
    // 6
    if (!DoHide && FrameType != 0 && SpecialFrame_NeedsToBeRefreshed)
        RefreshSpecialFrame();
}

void TGridFrame::RefreshShowHideFrameBtn()
{
    auto *w = dynamic_cast<TGridScreenHost *>(Owner);
    QTabBar *bar = w ? w->TabControlOf(this) : nullptr;
    // 1
    if (!bar || (this == w->MasterFrame && !w->TabControlVisible(w->DetailFrame))) {
        ShowHideFrameBtn->hide();
        return;
    }
    // 2
    const auto collapsed = [w](const TGridFrame *f) { return !w->TabControlVisible(f) || f->FrameMinimized; };
    // An absent level is counted here as well. Two levels, both expanded, give 1 and the buttons
    // work; once one is minimized the count is 2 and the other can no longer be hidden, matching
    // the refusal in DoShowHideFrame.
    const int count = int(w->MasterFrame->FrameMinimized) + int(collapsed(w->DetailFrame)) + int(collapsed(w->SubDetailFrame));
    // 3
    if (FrameMinimized) {
        ShowHideFrameBtn->setEnabled(true);
        ShowHideFrameBtn->setIcon(QIcon());
        ShowHideFrameBtn->setText(QStringLiteral("[+]"));
        ShowHideFrameBtn->setToolTip(ksDM ? ksDM->DoLocalize(960, QStringLiteral("Pokaži podrobnosti"))
                                          : QStringLiteral("Pokaži podrobnosti"));
    } else {
        ShowHideFrameBtn->setText(QStringLiteral("[-]"));
        ShowHideFrameBtn->setToolTip(ksDM ? ksDM->DoLocalize(959, QStringLiteral("Skrij podrobnosti"))
                                          : QStringLiteral("Skrij podrobnosti"));
        ShowHideFrameBtn->setEnabled(this == w->RightFrame || count < 2);
    }
    // 4
    if (FrameMinimized && this == w->RightFrame) {
        // A minimized right frame shows no button, so restoring it takes a call from elsewhere.
        ShowHideFrameBtn->hide();
        return;
    }
    ShowHideFrameBtn->show();
    if (!FrameMinimized && bar->count() == 0) {
        if (ShowHideFrameBtn->parentWidget() != CommonToolPanel) {
            // Qt hides a widget when its parent changes, so it has to be shown again. The same
            // holds for the move to the tab bar below.
            ShowHideFrameBtn->setParent(CommonToolPanel);
            ShowHideFrameBtn->show();
        }
        // The size must be settled before the move, which uses the width to align the button with
        // the panel's right edge.
        ShowHideFrameBtn->adjustSize();
        ShowHideFrameBtn->move(CommonToolPanel->width() - ShowHideFrameBtn->width(), 3);
        ShowHideFrameBtn->raise();
        return;
    }
    if (ShowHideFrameBtn->parentWidget() != bar) {
        ShowHideFrameBtn->setParent(bar);
        ShowHideFrameBtn->show();
    }
    // As high as one row of tabs, however many rows there are.
    auto *rows = qobject_cast<TMultiLineTabBar *>(bar);
    const int rowHeight = rows && rows->count() > 0 ? rows->TabRect(0).height() : bar->sizeHint().height();
    // A row 24 high gives a button of 20, and very low rows still give 10. This has to precede the
    // positioning, which reads the width.
    ShowHideFrameBtn->resize(ShowHideFrameBtn->sizeHint().width(), qMax(10, rowHeight - 4));
    PozicionirajRefreshBtn(bar);
}

void TGridFrame::PozicionirajRefreshBtn(QTabBar *TabControl)
{
    if (!TabControl || TabControl->count() == 0)
        return;
    const int right = TabControl->width();
    const int width = ShowHideFrameBtn->width();
    // Tabs in rows leave the button its room at the end of the first row and never scroll.
    int tabs = TabControl->tabRect(TabControl->count() - 1).right() + 1;
    if (auto *rows = qobject_cast<TMultiLineTabBar *>(TabControl)) {
        // The reserve is set before the tabs are measured, because it can change which of them fit
        // in the first row.
        rows->SetRightReserve(width + 2);
        // The last tab may be in a lower row, so its edge is discarded and only tabs of the top
        // row are measured.
        tabs = 0;
        for (int i = 0; i < rows->count(); ++i)
            if (const QRect r = rows->TabRect(i); r.top() == 0)
                tabs = std::max(tabs, r.right() + 1);
    }
    // A scrolling row keeps its arrows at the right end.
    const int left = tabs > right ? right - 2 * width + 3 : right - width;
    // On a bar 300 wide with a button of 20, tabs ending at 280 put it at 280, while tabs running
    // to 350 move it left to 263.
    ShowHideFrameBtn->move(left, 0);
    // A button over the last tab stands out.
    const bool overlaps = FrameMinimized && tabs >= right - (width + 2);
    // Without auto-raise the button keeps its frame drawn even when the mouse is elsewhere. With
    // the same 300 and 20, this applies to a minimized level whose tabs reach 278 or more.
    ShowHideFrameBtn->setAutoRaise(!overlaps);
    ShowHideFrameBtn->raise();
}
