// The record edit form's size after a construction pass, the stretching of controls to their tab and
// the anchors that make controls follow the form's right and bottom edges.
#include "Client/edit/TClientEdit.h"

#include "Client/helpers/kShellHelpers.h"
#include "Client/session/TksDM.h"
#include "Client/shell/WizForm.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/ui/AnchorLayout.h"
#include "Platform/ui/Screen.h"

#include <QLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace {

// The tab's index on its page control with a visible tab; -1 when the control shows none.
int ActiveVisiblePage(QTabWidget *pages)
{
    const int current = pages->currentIndex();
    // An empty control has a current index of -1 and a hidden current tab is mapped to -1 too, so
    // callers only test for a negative result.
    return current >= 0 && pages->isTabVisible(current) ? current : -1;
}

int FirstVisiblePage(QTabWidget *pages)
{
    for (int i = 0; i < pages->count(); ++i)
        if (pages->isTabVisible(i))
            return i;
    return -1;
}

// Where a page's contents start below the tab row.
int PageTop(QTabWidget *pages) { return pages->tabBar()->sizeHint().height() + 2; }

TEditScrollBox *ScrollBoxOf(QWidget *sheet)
{
    // Only direct children are searched, so a scroll box nested deeper in the sheet is not picked
    // up. A null sheet gives null, which lets callers pass currentWidget() unchecked.
    return sheet ? sheet->findChild<TEditScrollBox *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// Surrounding blanks are ignored, so " 640 " gives 640, while blank or non-numeric text gives -1,
// which the callers read as "no minimum set".
int OptionalSize(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : -1;
}

} // namespace

// Runs after the controls are built, because it works from each tab's measured MinWidth, MinHeight
// and VisibleCompsNo. It measures and hides tabs first, then settles which page controls show,
// then sizes the form, and fits the current tabs last.
void TClientEdit::FinalSizing()
{
    TksDM &dm = *ksDM;
    const QRect work = ScreenWorkArea();
    // Heights and neededWidth are maxima, since tabs of one control share the same area;
    // captionsWidth is a sum, since captions stand side by side.
    int mainHeight = 0, headerHeight = 0, neededWidth = 0, captionsWidth = 0;
    for (const auto &entry : TabList) {
        TTabInfo &t = *entry.second;
        const bool header = t.GridStyle == 6 || t.GridStyle == 8;
        QTabWidget *pages = header ? HeaderPageControl : ePageControl;
        const int index = pages->indexOf(t.TabSheet);
        // Tabs built on demand and tabs already hidden add nothing to the form's size.
        if (t.TabOnDemand || (index >= 0 && !pages->isTabVisible(index)))
            continue;
        const bool fields = t.GridStyle == 0 || t.GridStyle == 5 || header;
        // Only these grid styles are hidden when they have no visible controls; tabs of other
        // styles stay even with a count of zero.
        if (fields && t.VisibleCompsNo == 0) {
            if (index >= 0)
                pages->setTabVisible(index, false);
            continue;
        }
        t.ScrollBox->SetRange(t.MinWidth + LeftMargin / 2, t.MinHeight + TopMargin / 2);
        if (header) {
            // Header tabs count only while current, whereas the main tabs reserve room for the
            // tallest of them all.
            if (pages->currentWidget() == t.TabSheet)
                headerHeight = std::max(headerHeight, t.MinHeight);
        } else {
            mainHeight = std::max(mainHeight, t.MinHeight);
        }
        neededWidth = std::max(neededWidth, t.MinWidth);
        // The extra letters leave room around each caption.
        captionsWidth += TextWidth(pages->font(), pages->tabText(index) + QStringLiteral("MMM"));
        // A scroll box sitting directly in a wizard form sizes that form as well. With panels of
        // 40 and 50, a MinHeight of 300 and a TopMargin of 10, the height is 400, capped at the
        // work area; a missing panel counts as 0.
        if (auto *wizard = qobject_cast<TWizardForm *>(t.ScrollBox->parentWidget())) {
            const auto *headerPanel = wizard->findChild<QWidget *>(QStringLiteral("HeaderPanel"));
            const auto *footerPanel = wizard->findChild<QWidget *>(QStringLiteral("FooterPanel"));
            const int h = (headerPanel ? headerPanel->height() : 0) + (footerPanel ? footerPanel->height() : 0) +
                          t.MinHeight + TopMargin;
            wizard->resize(std::min(work.width(), t.MinWidth + LeftMargin), std::min(work.height(), h));
        }
    }
    const int frame = 2 * (ePageControl->x() + 4);
    // The wider of contents and tab row wins: with a frame of 20, a LeftMargin of 8, contents of
    // 500 and captions of 620, the result is max(528, 640) = 640.
    const int W = std::max(neededWidth + frame + LeftMargin, frame + captionsWidth);

    const int viewId = Request.Body().Master_ksViewId();
    // The minimum sizes below are read from the current record of ksViewCDS, so the view must be
    // located first. A failure throws before the form is resized, though empty tabs are already
    // hidden by then.
    if (!dm.LocateView(viewId, false))
        throw Exception(dm.DoLocalize(739, QStringLiteral("View ne obstaja v ksViewCDS")));
    // A dataset without this column gives a blank text, which later counts as no minimum.
    const QString minWidthText = dm.ksViewCDS->FindField(QStringLiteral("EditMinWidth"))
                                         ? dm.ksViewCDS->FieldByName(QStringLiteral("EditMinWidth"))->AsString()
                                         : QString();
    const QString minHeightText = dm.ksViewCDS->FindField(QStringLiteral("EditMinHeight"))
                                          ? dm.ksViewCDS->FieldByName(QStringLiteral("EditMinHeight"))->AsString()
                                          : QString();

    // A visible current tab is left as it is; only a control whose current tab is hidden moves to
    // its first visible one. With none visible, the control itself is hidden below.
    for (QTabWidget *pages : {ePageControl, HeaderPageControl})
        if (ActiveVisiblePage(pages) < 0 && FirstVisiblePage(pages) >= 0)
            pages->setCurrentIndex(FirstVisiblePage(pages));
    const bool mainShown = ActiveVisiblePage(ePageControl) >= 0;
    const bool headerShown = ActiveVisiblePage(HeaderPageControl) >= 0;
    ePageControl->setVisible(mainShown);
    HeaderPageControl->setVisible(headerShown);
    HeaderSplitter->setVisible(mainShown && headerShown);
    // Laying out at once makes the y() positions read below reflect the controls just shown or
    // hidden.
    if (layout())
        layout()->activate();

    dm._ClientLog(QStringLiteral("Screen.WorkAreaHeight = ") + QString::number(work.height()));
    dm._ClientLog(QStringLiteral("ePageControl.Top = ") + QString::number(ePageControl->y()));
    dm._ClientLog(QStringLiteral("MaxH = ") + QString::number(mainHeight));
    if (mainShown)
        dm._ClientLog(QStringLiteral("ePageControl.ActivePage.Top = ") + QString::number(PageTop(ePageControl)));
    dm._ClientLog(QStringLiteral("TopMargin = ") + QString::number(TopMargin));

    // Above the main tabs the header tabs are as high as the active one needs; alone they fill the form.
    if (headerShown && mainShown) {
        HeaderPageControl->setFixedHeight(PageTop(HeaderPageControl) + headerHeight + TopMargin);
    } else {
        // Lifts the fixed height an earlier pass may have set, since that pins both the minimum
        // and the maximum.
        HeaderPageControl->setMinimumHeight(0);
        HeaderPageControl->setMaximumHeight(QWIDGETSIZE_MAX);
    }

    // Once CustomSized is set the form keeps its size, but the original size is still recorded and
    // the tabs are still fitted.
    if (!CustomSized) {
        const int borderWidth = frameGeometry().width() - width();
        const int borderHeight = frameGeometry().height() - height();
        const int w = std::max(W, GetToolbarWidth() + TopRightPanel->sizeHint().width());
        const int minWidth = OptionalSize(minWidthText);
        // The configured minimum is an outer width, so the border is taken off. With a border of
        // 16 and w of 600, a minimum of 800 gives 789, while 610 does not exceed 616 and gives
        // 605.
        int clientWidth = minWidth >= 0 && minWidth > borderWidth + w ? minWidth + 5 - borderWidth : w + 5;
        if (clientWidth < PickBtn->width() + MaxHeadingRight)
            clientWidth = PickBtn->width() + MaxHeadingRight;
        const int pageControlTop = mainShown || headerShown
                                           ? (mainShown ? ePageControl : HeaderPageControl)->y()
                                           : TopPanel->sizeHint().height();
        int h = pageControlTop + mainHeight;
        if (headerHeight > 0 && mainHeight == 0)
            h = pageControlTop + headerHeight;
        if (mainShown)
            h += PageTop(ePageControl) + TopMargin;
        else if (headerShown)
            // Header tabs alone: their tab row and margin count as the main tabs' would.
            h += PageTop(HeaderPageControl) + TopMargin;
        const int minHeight = OptionalSize(minHeightText);
        const int clientHeight = minHeight >= 0 && minHeight > borderHeight + h ? minHeight + 5 - borderHeight : h + 5;
        // The cap applies to the outer size, but resize() takes the size without the frame. A
        // client height of 1100 with a border of 40 on a work area of 1040 becomes 1000.
        const int outerWidth = std::min(clientWidth + borderWidth, work.width());
        const int outerHeight = std::min(clientHeight + borderHeight, work.height());
        resize(outerWidth - borderWidth, outerHeight - borderHeight);
        if (layout())
            layout()->activate();
        dm._ClientLog(QStringLiteral("ClientHeight = ") + QString::number(height()));
    }
    Original_Height = height();
    Original_Width = width();
    // Must follow the resize, because stretching uses the scroll box's client size.
    ShowActiveTab();
}

void TClientEdit::ShowActiveTab()
{
    // What showing a tab runs: the stretched controls fitted, the anchors taken over.
    for (QTabWidget *pages : {ePageControl, HeaderPageControl}) {
        if (!pages->currentWidget())
            continue;
        if (TEditScrollBox *box = ScrollBoxOf(pages->currentWidget()))
            box->FitContent();
        // Passing false for IsOnResize lets the stretching run before the form is activated.
        DoJustifyComps(pages == HeaderPageControl, false);
        ApplyChildAnchors(ScrollBoxOf(pages->currentWidget()));
    }
}

void TClientEdit::DoJustifyComps(bool OnHeaderPageControl, bool IsOnResize)
{
    if (Destroying || (IsOnResize && !EditActivated))
        return;
    QTabWidget *pages = OnHeaderPageControl ? HeaderPageControl : ePageControl;
    TEditScrollBox *box = ScrollBoxOf(pages->currentWidget());
    if (!box)
        return;
    box->FitContent();
    QWidget *content = box->Content();
    for (const QString &entry : std::as_const(JustifyWidthComps)) {
        auto *c = qobject_cast<QWidget *>(Component(entry.toInt()));
        // The entries are component indexes for the whole form; controls on other tabs are skipped
        // until their tab is current.
        if (!c || c->parentWidget() != content)
            continue;
        // With a client width of 500, x of 120 and LeftMargin of 8 the control becomes 372 wide; a
        // control starting beyond the edge gets 0, not a negative width.
        c->resize(std::max(0, box->ClientWidth() - c->x() - LeftMargin), c->height());
        if (!c->inherits("TChromiumBrowser")) {
            // One pixel more and back: the control lays its contents out anew.
            c->resize(c->width() + 1, c->height());
            c->resize(c->width() - 1, c->height());
        }
        // Find may return null, so an anchor layout is updated if there is one but not created
        // here.
        if (TAnchorLayout *anchors = TAnchorLayout::Find(content))
            anchors->Remember(c);
    }
    for (const QString &entry : std::as_const(JustifyHeightComps)) {
        auto *c = qobject_cast<QWidget *>(Component(entry.toInt()));
        if (!c || c->parentWidget() != content)
            continue;
        c->resize(c->width(), std::max(0, box->ClientHeight() - c->y() - LeftMargin));
        if (!c->inherits("TChromiumBrowser")) {
            c->resize(c->width(), c->height() + 1);
            c->resize(c->width(), c->height() - 1);
        }
        if (TAnchorLayout *anchors = TAnchorLayout::Find(content))
            anchors->Remember(c);
    }
}

void TClientEdit::ApplyChildAnchors(QWidget *Control)
{
    // Entries are removed as they are applied, so once the lists are used up later calls end here.
    if (!Control || (RightAnchors.isEmpty() && BottomAnchors.isEmpty() && NoTopAnchors.isEmpty() && NoLeftAnchors.isEmpty()))
        return;
    auto *box = qobject_cast<TEditScrollBox *>(Control);
    // Controls on a tab are children of the scroll box's content widget, not of the box itself.
    QWidget *parent = box ? box->Content() : Control;
    TAnchorLayout *layout = nullptr;
    for (int i = 0; i < ComponentCount(); ++i) {
        auto *w = qobject_cast<QWidget *>(Component(i));
        if (!w || w->parentWidget() != parent)
            continue;
        // The semicolons on both sides keep index 1 from matching inside ";12;".
        const QString token = QLatin1Char(';') + QString::number(i) + QLatin1Char(';');
        // Starts from the defaults, then adds or strips edges. A control in both RightAnchors and
        // NoLeftAnchors ends up tied to the right edge and no longer to the left.
        TAnchors anchors = kDefaultAnchors;
        bool changed = false;
        auto take = [&](QString &list, auto apply) {
            if (!list.contains(token))
                return;
            apply();
            list.remove(token);
            changed = true;
        };
        take(RightAnchors, [&] { anchors |= akRight; });
        take(BottomAnchors, [&] { anchors |= akBottom; });
        take(NoTopAnchors, [&] { anchors &= ~TAnchors(akTop); });
        take(NoLeftAnchors, [&] { anchors &= ~TAnchors(akLeft); });
        if (!changed)
            continue;
        // Fetched only when the first control needs it, so a parent without listed controls is
        // left alone.
        if (!layout)
            layout = TAnchorLayout::Of(parent);
        layout->SetAnchors(w, anchors);
    }
}

int TClientEdit::GetToolbarWidth() const
{
    int width = 0;
    // isHidden() looks at the button's own state, so the width is right even before the form is on
    // screen, when isVisible() would be false for every button.
    for (QPushButton *button : ButtonsPanel->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
        if (!button->isHidden())
            width += button->sizeHint().width();
    return width;
}

void TClientEdit::FormResize()
{
    ArrangeTopPanel();
    // Resizes during creation, before activation or while the form is being shown do not count; a
    // later one makes FinalSizing keep the size.
    if (EditCreated && EditActivated && !IsInFormShow)
        CustomSized = true;
}

void TClientEdit::ePageControlResize()
{
    DoJustifyComps(false, true);
    PlaceDetailFrame();
}

void TClientEdit::HeaderPageControlResize() { DoJustifyComps(true, true); }

void TClientEdit::HeaderPanelResize()
{
    // A panel without the Tag property reads as 0 and is therefore arranged; a nonzero Tag turns
    // the arranging off.
    if (HeaderPanel->property("Tag").toInt() == 0)
        ArrangeControlsInRows(HeaderPanel);
}
