/*
 * Builds a window of four linked grid levels (master, detail, sub-detail and right), each a tab
 * bar above a grid frame inside nested splitters, and arranges a level when one of its tabs is
 * chosen. A tab change looks up the tab's screen view in the data module's cached table and sets
 * up the frame; the first three levels also write their view and layout ids into the request
 * document before the frame arranges itself from it. The tab lists run parallel to the tab bars
 * and decide whether an index is valid. Components are built before FormCreate links the frames,
 * and FormDestroy undoes that once.
 */
#include "Client/screens/TGlavni.h"

#include "Client/edit/TClientEdit.h"
#include "Client/grid/GridMetadata.h"
#include "Client/grid/GridWidthWatch.h"
#include "Client/grid/TGridFrame.h"
#include "Client/grid/TGridFrameNew.h"
#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Client/shell/Mainp.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/MultiLineTabBar.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {


// A delimited list: entries separated by commas or blanks; double quotes group an entry.
QStringList DelimitedEntries(const QString &text)
{
    // The any flag remembers that a quote was seen, so a quoted empty entry counts while repeated
    // delimiters add nothing: the text a,,"b c" "" gives a, then b c, then one empty entry.
    QStringList entries;
    QString current;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            // Inside quotes a doubled quote stands for one literal quote, and the second is
            // skipped: "a""b" gives a"b.
            if (quoted && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                current += c;
                ++i;
            } else {
                quoted = !quoted;
                any = true;
            }
        } else if (!quoted && (c == QLatin1Char(',') || c.isSpace())) {
            if (any || !current.isEmpty())
                entries << current;
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    // The last entry has no delimiter after it, so it is added here. A quote that is never closed
    // takes the rest of the text, commas and blanks included, into this entry.
    if (any || !current.isEmpty())
        entries << current;
    return entries;
}

// Puts a new tab bar above the given frame in a panel owned by parent. The bar is handed back
// through the reference argument, and the frame gets the panel as its Qt parent, so it is hidden
// and deleted with the panel.
QWidget *LevelPanel(QWidget *parent, const char *name, QTabBar *&bar, TGridFrame *frame)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name) + QStringLiteral("Panel"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A level with many tabs shows them in rows, as a multi-line tab control, none hidden behind arrows.
    bar = new TMultiLineTabBar(panel);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setDocumentMode(true);
    bar->setExpanding(false);
    // A click on a tab leaves the keyboard focus where it was; the change handlers rely on this
    // when they remember the focused widget and give it the focus back.
    bar->setFocusPolicy(Qt::NoFocus);
    // With this policy Qt sends customContextMenuRequested, which CreateComponents connects to the
    // tab pop-up menu.
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    bar->hide();
    layout->addWidget(bar);
    frame->setParent(panel);
    layout->addWidget(frame, 1);
    return panel;
}

} // namespace

TGlavni::TGlavni(QWidget *parent) : TGlavni(parent, false) {}

// RequestDoc exists before the body runs because FormCreate, through WindowRequest, makes the
// window's request inside it. XmlFrames picks the class of all four frames and cannot be changed
// later.
TGlavni::TGlavni(QWidget *parent, bool XmlFrames) : QWidget(parent), RequestDoc(std::make_unique<TXMLDocument>())
{
    setObjectName(QStringLiteral("Glavni"));
    CreateComponents(XmlFrames);
    // FormCreate uses the frames straight away, so it must follow CreateComponents. The qualified
    // name states what holds in a constructor anyway: an override in a derived class would not run
    // here.
    TGlavni::FormCreate();
}

TGlavni::~TGlavni()
{
    // FormDestroy may have run before this; its Destroying flag then makes this call do nothing.
    RunClosingStep([&] { FormDestroy(); });
}

// Creates the widgets from the outside in and connects them. The order matters: frames before the
// panels that take them over, and panels in their splitters before the splitter handles are asked
// for.
void TGlavni::CreateComponents(bool XmlFrames)
{
    const auto frame = [this, XmlFrames](const char *name) -> TGridFrame * {
        // FormCreate later tells the two kinds apart by casting MasterFrame to TGridFrameNew.
        TGridFrame *f = XmlFrames ? new TGridFrameNew(this) : new TGridFrame(this);
        f->setObjectName(QString::fromLatin1(name));
        // Owner keeps pointing to the window after LevelPanel has given the frame another Qt
        // parent.
        f->Owner = this;
        return f;
    };
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FilterPanel = new QWidget(this);
    FilterPanel->setObjectName(QStringLiteral("FilterPanel"));
    auto *filters = new QHBoxLayout(FilterPanel);
    filters->setContentsMargins(2, 2, 2, 2);
    CardsToolBar = new QWidget(FilterPanel);
    FilterToolBar = new QWidget(FilterPanel);
    FilterFPanel = new QWidget(FilterPanel);
    CardsToolBar->setObjectName(QStringLiteral("CardsToolBar"));
    FilterToolBar->setObjectName(QStringLiteral("FilterToolBar"));
    FilterFPanel->setObjectName(QStringLiteral("FilterFPanel"));
    for (QWidget *w : {CardsToolBar, FilterToolBar, FilterFPanel})
        filters->addWidget(w);
    layout->addWidget(FilterPanel);
    FilterPanel->hide();

    MasterFrame = frame("MasterFrame");
    DetailFrame = frame("DetailFrame");
    SubDetailFrame = frame("SubDetailFrame");
    RightFrame = frame("RightFrame");

    // The outer splitter holds the vertical one and the right level side by side, so the right
    // level runs along the full height of the other three.
    PanelRight = new QSplitter(Qt::Horizontal, this);
    PanelRight->setObjectName(QStringLiteral("PanelRight"));
    PanelMDS = new QSplitter(Qt::Vertical, PanelRight);
    PanelMDS->setObjectName(QStringLiteral("PanelMDS"));
    MasterTabPanel = LevelPanel(PanelMDS, "MasterTabControl", MasterTabControl, MasterFrame);
    DetailTabPanel = LevelPanel(PanelMDS, "DetailTabControl", DetailTabControl, DetailFrame);
    SubDetailTabPanel = LevelPanel(PanelMDS, "SubDetailTabControl", SubDetailTabControl, SubDetailFrame);
    RightTabPanel = LevelPanel(PanelRight, "RightTabControl", RightTabControl, RightFrame);
    // Adding the panels in this order fixes their positions as 0, 1 and 2, on which the handle
    // numbers below and the splitterMoved handler depend.
    for (QWidget *w : {MasterTabPanel, DetailTabPanel, SubDetailTabPanel})
        PanelMDS->addWidget(w);
    PanelRight->addWidget(PanelMDS);
    PanelRight->addWidget(RightTabPanel);
    // Extra width goes to the three stacked levels; the right level's own width is set by
    // PlaceRightWidth.
    PanelRight->setStretchFactor(0, 1);
    PanelRight->setStretchFactor(1, 0);
    // Every splitter resizes live and none snaps a level closed.
    for (QSplitter *s : {PanelMDS, PanelRight}) {
        s->setHandleWidth(5);
        s->setChildrenCollapsible(false);
        s->setOpaqueResize(true);
    }
    // Handle n lies just before widget n, and handle 0 is never shown. So handle 1 parts master
    // from detail and handle 2 detail from sub-detail. Before the widgets were added there would
    // be no such handles.
    MasterDetailSplitter = PanelMDS->handle(1);
    SubDetailSplitter = PanelMDS->handle(2);
    RightSplitter = PanelRight->handle(1);
    MasterDetailSplitter->setObjectName(QStringLiteral("MasterDetailSplitter"));
    SubDetailSplitter->setObjectName(QStringLiteral("SubDetailSplitter"));
    RightSplitter->setObjectName(QStringLiteral("RightSplitter"));
    // The right level takes its width from the window's (PlaceRightWidth): once laid out, and as the
    // window is made wider or narrower.
    WatchWidth(PanelRight, [this] {
        // A hidden or minimised right level is left alone, so a resize of the window does not give
        // it back its full width.
        if (RightTabPanel->isVisible() && !RightFrame->FrameMinimized)
            PlaceRightWidth();
    });
    layout->addWidget(PanelRight, 1);
    DetailTabPanel->hide();
    SubDetailTabPanel->hide();
    RightTabPanel->hide();
    MasterFrame->hide();
    BuildPopupMenus();

    // Qt sends currentChanged for changes made by code too, and with -1 when a bar loses its last
    // tab. That is why the handlers check the index against their tab list first.
    connect(MasterTabControl, &QTabBar::currentChanged, this, [this](int index) { MasterTabControlChange(index); });
    connect(DetailTabControl, &QTabBar::currentChanged, this, [this](int index) { DetailTabControlChange(index); });
    connect(SubDetailTabControl, &QTabBar::currentChanged, this,
            [this](int index) { SubDetailTabControlChange(index); });
    connect(RightTabControl, &QTabBar::currentChanged, this, [this](int index) { RightTabControlChange(index); });
    for (QTabBar *bar : {MasterTabControl, DetailTabControl, SubDetailTabControl, RightTabControl}) {
        // The filter brings mouse releases and resizes of the bars to eventFilter, since a click
        // on the tab that is already current sends no currentChanged.
        bar->installEventFilter(this);
        connect(bar, &QTabBar::customContextMenuRequested, this,
                [this, bar](const QPoint &point) { TabControlPopupMenuPopup(bar, point); });
    }
    // The index is the number of the moved handle: 1 is the one between master and detail, and the
    // only other one in this splitter is 2.
    connect(PanelMDS, &QSplitter::splitterMoved, this, [this](int, int index) {
        if (index == 1)
            MasterDetailSplitterMoved();
        else
            SubDetailSplitterMoved();
    });
    connect(PanelRight, &QSplitter::splitterMoved, this, [this](int, int) { RightSplitterMoved(); });
}

void TGlavni::BuildPopupMenus()
{
    TabControlPopupMenu = new QMenu(this);
    TabControlPopupMenu->setObjectName(QStringLiteral("TabControlPopupMenu"));
    TranslateScreenViewPup = TabControlPopupMenu->addAction(QStringLiteral("Translate ..."));
    TranslateScreenViewPup->setObjectName(QStringLiteral("TranslateScreenViewPup"));
    TabControlPopupMenu->addSeparator();
    Pokaivsepodatkezavihka1 = TabControlPopupMenu->addAction(QStringLiteral("Pokaži vse podatke zavihka"));
    Pokaivsepodatkezavihka1->setObjectName(QStringLiteral("Pokaivsepodatkezavihka1"));
    connect(TranslateScreenViewPup, &QAction::triggered, this, [this] { TranslateScreenViewPupClick(); });
    connect(Pokaivsepodatkezavihka1, &QAction::triggered, this, [this] { Pokaivsepodatkezavihka1Click(); });

    ObjectActivityPopupMenu = new QMenu(this);
    ObjectActivityPopupMenu->setObjectName(QStringLiteral("ObjectActivityPopupMenu"));
    TranslateObjecActivityPup = ObjectActivityPopupMenu->addAction(QStringLiteral("Translate ..."));
    TranslateObjecActivityPup->setObjectName(QStringLiteral("TranslateObjecActivityPup"));
    ObjectActivityPopupMenu->addSeparator();
    MenuItem1 = ObjectActivityPopupMenu->addAction(QStringLiteral("Pokaži vse podatke aktivnosti"));
    MenuItem1->setObjectName(QStringLiteral("MenuItem1"));
    ObjectActivityPopupMenu->addSeparator();
    actSendLinkByEmailPup = ObjectActivityPopupMenu->addAction(QStringLiteral("Pošlji bližnjico po E-pošti"));
    actSendLinkToClipBoardPup = ObjectActivityPopupMenu->addAction(QStringLiteral("Pošlji bližnjico v odložišče"));
    actSendLinkToDesktopPup = ObjectActivityPopupMenu->addAction(QStringLiteral("Ustvari bližnjico na namizju"));
    actSendLinkByEmailPup->setObjectName(QStringLiteral("actSendLinkByEmailPup"));
    actSendLinkToClipBoardPup->setObjectName(QStringLiteral("actSendLinkToClipBoardPup"));
    actSendLinkToDesktopPup->setObjectName(QStringLiteral("actSendLinkToDesktopPup"));
    // Visibility and texts are set at each opening, so they follow the current user and language.
    // The tab menu needs no such connection, because TabControlPopupMenuPopup sets it up and then
    // opens it.
    connect(ObjectActivityPopupMenu, &QMenu::aboutToShow, this, [this] { ObjectActivityPopupMenuPopup(); });
}

// ---- life ----------------------------------------------------------------------------------------------------

void TGlavni::FormCreate()
{
    // -1 means that the window has no tab in the main window; FormActivate and FormDestroy both
    // test for it.
    MultiTabIndex = -1;
    MasterFrame->IsMasterView = true;
    // The parent links form a tree and not one chain: sub-detail hangs on detail, while detail and
    // right both hang on master. ChooseDetailTab uses the link of its frame without a null check,
    // so both lower levels must have one.
    MasterFrame->ParentFrame = nullptr;
    DetailFrame->IsDetailView = true;
    DetailFrame->ParentFrame = MasterFrame;
    SubDetailFrame->IsSubDetailView = true;
    SubDetailFrame->ParentFrame = DetailFrame;
    RightFrame->IsRightView = true;
    RightFrame->ParentFrame = MasterFrame;
    for (TGridFrame *f : Frames())
        f->SimpleFilterKindBtnClick(nullptr);
    // The frames write into and read from the window's request; their lists exist from here on.
    if (ksDM) {
        WindowRequest();
        // A main window that serves as a lookup chooser hands its field over to every request.
        // The newer server's screens name no chooser field.
        if (TMain *main = qobject_cast<TMain *>(parent());
            main && main->Root_SQLFilter_ksViewSpecId != -1 && !qobject_cast<TGridFrameNew *>(MasterFrame))
            Request.Body().EditContext().Set_Source_DD_ksViewSpecId(main->Root_SQLFilter_ksViewSpecId);
    }
    // Comes last, when each frame has its role, its parent link and, if there is a data module,
    // the window's request.
    for (TGridFrame *f : Frames())
        f->AfterCreate(this);
}

void TGlavni::FormDestroy()
{
    // Both an explicit call and the destructor may get here; the flag is set before any work, so a
    // call that comes back during the clean-up also ends at once.
    if (Destroying)
        return;
    Destroying = true;
    delete WebBrowser;
    WebBrowser = nullptr;
    delete Memo;
    Memo = nullptr;
    // Lower levels go before the level they hang on, so a frame's ParentFrame has not yet been
    // through BeforeDestroy when its own turn comes.
    for (TGridFrame *f : {RightFrame, SubDetailFrame, DetailFrame, MasterFrame})
        f->BeforeDestroy(this);
    MasterTabs.clear();
    DetailTabs.clear();
    SubDetailTabs.clear();
    RightTabs.clear();
    Root_FilterValues.clear();
    // The index is copied and reset before the main window is called, so anything that
    // DeleteMultiTab sets off finds a window without a tab and does not remove it twice.
    if (MultiTabIndex >= 0) {
        const int index = MultiTabIndex;
        MultiTabIndex = -1;
        if (TMain *main = TMain::MainWindow())
            main->DeleteMultiTab(index, SenderForm, false);
    }
}

void TGlavni::FormClose()
{
    // Edit forms the window opened keep no pointer to a frame that goes with it.
    for (TClientEdit *edit : findChildren<TClientEdit *>())
        edit->DetailFrame = nullptr;
    // deleteLater waits for the event loop, since this runs inside the window's own closeEvent. A
    // modal window is left to the code that opened it, which may still read from it.
    if (!isModal())
        deleteLater();
}

void TGlavni::closeEvent(QCloseEvent *Event)
{
    QWidget::closeEvent(Event);
    // The base class or an override may refuse the close; the window then stays and must keep its
    // edit forms linked.
    if (Event->isAccepted())
        FormClose();
}

void TGlavni::FormActivate()
{
    // A floating window makes itself the main window's active form.
    if (parentWidget() && !isWindow())
        return;
    // A window in DDMode or without a main-window tab has nothing to activate there.
    if (DDMode || MultiTabIndex < 0)
        return;
    TMain *main = TMain::MainWindow();
    // While the main window is activating a form, the activation event this causes must not start
    // another one.
    if (main && !main->ActivateFormInProgress)
        main->ActivateForm(this, false, nullptr, false);
}

void TGlavni::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    // ActivationChange comes both when a window gains and when it loses activation; isActiveWindow
    // lets only the gain through.
    if (Event->type() == QEvent::ActivationChange && isWindow() && isActiveWindow())
        FormActivate();
}

bool TGlavni::eventFilter(QObject *Watched, QEvent *Event)
{
    // Nothing is swallowed here: after the level's handler has run, the event still goes on to the
    // tab bar.
    if (Event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
        if (Watched == MasterTabControl)
            MasterTabControlMouseUp();
        else if (Watched == DetailTabControl)
            DetailTabControlMouseUp();
        else if (Watched == SubDetailTabControl)
            SubDetailTabControlMouseUp();
        else if (Watched == RightTabControl)
            RightTabControlMouseUp();
    } else if (Event->type() == QEvent::Resize) {
        if (auto *bar = qobject_cast<QTabBar *>(Watched))
            TabControlResize(bar);
    }
    return QWidget::eventFilter(Watched, Event);
}

// Parents come before the levels that hang on them; FormDestroy needs the reverse and so lists the
// frames itself.
QList<TGridFrame *> TGlavni::Frames() const { return {MasterFrame, DetailFrame, SubDetailFrame, RightFrame}; }

// Makes the request on first use and returns the member itself, so all callers work on the same
// one. Without a data module it stays null, which the tab handlers test before they use it.
IXMLRequest &TGlavni::WindowRequest()
{
    if (Request.IsNull() && ksDM)
        Request = ksDM->GetNullRequest(*RequestDoc);
    return Request;
}

TClientDataSet *TGlavni::MasterDataSet() const { return MasterFrame->ClientDataSet.get(); }

QString TGlavni::MasterPrimaryIndexFields() const { return MasterFrame->PrimaryIndexFields; }

void TGlavni::HideScreenControls()
{
    FilterPanel->hide();
    // Each panel is hidden on its own as well as PanelRight: a panel hidden explicitly stays
    // hidden when PanelRight is shown again, so ShowArranged brings back only the master level.
    for (QWidget *w : {MasterTabPanel, DetailTabPanel, SubDetailTabPanel, RightTabPanel})
        w->hide();
    PanelRight->hide();
}

void TGlavni::ShowArranged()
{
    PanelRight->show();
    MasterTabPanel->show();
    MasterFrame->show();
    const TPaintLock lock(this);
}

// ---- tab choices ---------------------------------------------------------------------------------------------

void TGlavni::MasterTabControlChange(int Index)
{
    if (Index < 0 || Index >= MasterTabs.size() || !ksDM || WindowRequest().IsNull())
        return;
    // 1
    RightTabs.clear();
    // The lower levels depend on the chosen master tab. With their lists empty, the index check in
    // their handlers turns away late signals from the old tabs until the lists are filled again.
    DetailTabs.clear();
    SubDetailTabs.clear();
    // Hiding the frame can take the focus away, and arranging may delete the focused widget. The
    // QPointer then turns null, and focus is given back only if the widget still exists and
    // nothing else has taken it.
    QPointer<QWidget> active = QApplication::focusWidget();
    MasterFrame->hide();
    for (TGridFrame *f : Frames())
        f->FrameMinimized = f->SetTo_FrameMinimized = false;
    // 2-3
    if (MasterFrame->Current_ksDMxId != -1)
        ksDM->LocateDMx(MasterFrame->Current_ksDMxId);
    // This table is shared and has one current row: kLocate moves it and the Meta calls read from
    // it, so nothing may move it in between.
    TClientDataSet *rows = ksDM->ksScreenViewCDS.get();
    const int screenViewId = MasterTabs.at(Index).toInt();
    if (!rows->Active() || !kLocate(rows, QStringLiteral("ksScreenViewId"), {Variant(screenViewId)}))
        return;
    // 4
    const TXMLBody body = Request.Body();
    body.Set_Master_ksViewId(MetaNumber(rows, "ksViewId", -1));
    body.Set_Master_ksLayoutId(MetaNumber(rows, "ksLayoutId", -1));
    MasterFrame->Current_ksScreenViewId = screenViewId;
    // A missing type reads as -1 and is raised to 0; a type of 3 stays 3.
    MasterFrame->FrameType = qMax(0, MetaNumber(rows, "ScreenViewType", -1));
    // The frame gets one connection per line: A=B,C=D becomes two lines, A=B and C=D.
    MasterFrame->MasterRecordConnections->SetText(DelimitedEntries(MetaText(rows, "MasterConnections")).join(QStringLiteral("\r\n")));
    if (!PrepareTabFrame(MasterFrame, screenViewId))
        return;
    // 5
    {
        // The block ends the lock before the focus is given back below.
        const TPaintLock lock(this);
        MasterFrame->DoArrange(RequestDoc.get(), false, true, false, nullptr, -1, false, false);
        MasterFrame->show();
    }
    // 6
    if (active && !QApplication::focusWidget())
        SafeSetFocus(active);
}

void TGlavni::DetailTabControlChange(int Index) { ChooseDetailTab(1, Index); }

bool TGlavni::PrepareTabFrame(TGridFrame *Frame, int ksScreenViewId)
{
    // Accepts every tab. On false, both callers return before DoArrange and leave the frame
    // hidden.
    Q_UNUSED(Frame);
    Q_UNUSED(ksScreenViewId);
    return true;
}

void TGlavni::SubDetailTabControlChange(int Index) { ChooseDetailTab(2, Index); }

// Shared by the detail level (Level 1) and the sub-detail level (any other value). A new detail
// tab also empties the sub-detail list and resets that frame's minimised state, while a sub-detail
// tab leaves the levels above untouched.
void TGlavni::ChooseDetailTab(int Level, int Index)
{
    const QStringList &tabs = Level == 1 ? DetailTabs : SubDetailTabs;
    if (Index < 0 || Index >= tabs.size() || !ksDM || WindowRequest().IsNull())
        return;
    TGridFrame *frame = Level == 1 ? DetailFrame : SubDetailFrame;
    if (Level == 1) {
        SubDetailTabs.clear();
        for (TGridFrame *f : {DetailFrame, SubDetailFrame})
            f->FrameMinimized = f->SetTo_FrameMinimized = false;
    } else {
        SubDetailFrame->FrameMinimized = SubDetailFrame->SetTo_FrameMinimized = false;
    }
    QPointer<QWidget> active = QApplication::focusWidget();
    frame->hide();
    TClientDataSet *rows = ksDM->ksScreenViewCDS.get();
    if (!rows->Active() || !kLocate(rows, QStringLiteral("ksScreenViewId"), {Variant(tabs.at(Index).toInt())}))
        return;
    const TXMLBody body = Request.Body();
    if (Level == 1) {
        // A lower level's tab takes its view and layout from the row's Detail_ columns. The
        // sub-detail branch reads the same columns and differs only in the request fields it
        // fills.
        body.Set_Detail_ksViewId(MetaNumber(rows, "Detail_ksViewId", -1));
        body.Set_Detail_ksLayoutId(MetaNumber(rows, "Detail_ksLayoutId", -1));
    } else {
        body.Set_SubDetail_ksViewId(MetaNumber(rows, "Detail_ksViewId", -1));
        body.Set_SubDetail_ksLayoutId(MetaNumber(rows, "Detail_ksLayoutId", -1));
    }
    frame->Current_ksScreenViewId = tabs.at(Index).toInt();
    frame->FrameType = qMax(0, MetaNumber(rows, "ScreenViewType", -1));
    frame->MasterRecordConnections->SetText(MetaText(rows, "MasterConnections"));
    if (!PrepareTabFrame(frame, frame->Current_ksScreenViewId))
        return;
    {
        const TPaintLock lock(this);
        frame->DoArrange(RequestDoc.get(), false, false, false, nullptr, -1, false, false);
        frame->show();
        // The user's choice stays at the next row change one level up.
        frame->ParentFrame->TryToPreserveDetailTab = true;
    }
    if (active && !QApplication::focusWidget())
        SafeSetFocus(active);
}

void TGlavni::RightTabControlChange(int Index)
{
    if (Index < 0 || Index >= RightTabs.size() || !ksDM)
        return;
    // Read before the reset two lines below, which would lose it.
    const bool wasMinimized = RightFrame->FrameMinimized;
    RightFrame->hide();
    RightFrame->FrameMinimized = RightFrame->SetTo_FrameMinimized = false;
    TClientDataSet *rows = ksDM->ksScreenViewCDS.get();
    // Entries of this list may carry more text after an equals sign; only the part before it is
    // the id, so 57=Notes and 57 both give 57.
    const int id = RightTabs.at(Index).section(QLatin1Char('='), 0, 0).toInt();
    if (!rows->Active() || !kLocate(rows, QStringLiteral("ksScreenViewId"), {Variant(id)}))
        return;
    RightFrame->Current_ksScreenViewId = id;
    RightFrame->FrameType = qMax(0, MetaNumber(rows, "ScreenViewType", -1));
    RightFrame->MasterRecordConnections->SetText(MetaText(rows, "MasterConnections"));
    // The right level is arranged without the request document: no view or layout ids are written,
    // and so a null request is no obstacle above.
    RightFrame->ArrangeSpecialFrame();
    RightFrame->show();
    if (wasMinimized)
        RightFrame->DoShowHideFrame(false);
}

void TGlavni::MasterTabControlMouseUp()
{
    // A click on a tab of a minimised level opens it again, even when the tab was already current.
    // The detail and sub-detail handlers do the same.
    if (MasterFrame->FrameMinimized)
        MasterFrame->DoShowHideFrame(false);
}

void TGlavni::DetailTabControlMouseUp()
{
    if (DetailFrame->FrameMinimized)
        DetailFrame->DoShowHideFrame(false);
}

void TGlavni::SubDetailTabControlMouseUp()
{
    if (SubDetailFrame->FrameMinimized)
        SubDetailFrame->DoShowHideFrame(false);
}

void TGlavni::RightTabControlMouseUp()
{
    // With a single tab a click works as a switch, opening the level or folding it. With several
    // tabs it never folds, as the click may just have chosen another tab.
    if (RightFrame->FrameMinimized)
        RightFrame->DoShowHideFrame(false);
    else if (RightTabControl->count() == 1)
        RightFrame->DoShowHideFrame(true);
}

void TGlavni::TabControlResize(QTabBar *TabControl)
{
    // Only a frame whose ShowHideFrameBtn currently sits in this bar needs its buttons placed
    // again.
    for (TGridFrame *f : Frames())
        if (TabControlOf(f) == TabControl && f->ShowHideFrameBtn->parentWidget() == TabControl)
            f->PozicionirajRefreshBtn(TabControl);
}

void TGlavni::MasterFrameSimpleFilterBtnClick() { MasterFrame->SimpleFilterBtnClick(); }

// ---- tab pop-up menu -----------------------------------------------------------------------------------------

int TGlavni::ScreenViewIdOfTab(const QTabBar *TabControl, int Index) const
{
    // Position n in a list belongs to tab n of its bar, so the two must be filled and emptied
    // together. An unknown bar, an index out of range or an entry that does not start with a
    // number gives -1.
    const QStringList *tabs = TabControl == MasterTabControl      ? &MasterTabs
                              : TabControl == DetailTabControl    ? &DetailTabs
                              : TabControl == SubDetailTabControl ? &SubDetailTabs
                              : TabControl == RightTabControl     ? &RightTabs
                                                                  : nullptr;
    if (!tabs || Index < 0 || Index >= tabs->size())
        return -1;
    return StrToIntDef(tabs->at(Index).section(QLatin1Char('='), 0, 0), -1);
}

void TGlavni::TabControlPopupMenuPopup(QTabBar *TabControl, const QPoint &Point)
{
    // The bar and the tab are kept in members because the menu actions fire later and do not say
    // which tab was clicked.
    PopupTabControl = TabControl;
    auto *rows = qobject_cast<TMultiLineTabBar *>(TabControl);
    // A multi-line bar has its own hit test for its rows. A click beside the tabs gives -1, which
    // hides both actions.
    PopupTabIndex = rows ? rows->TabAt(Point) : TabControl ? TabControl->tabAt(Point) : -1;
    const bool onTab = PopupTabIndex >= 0;
    const bool admin = ksDM && (ksDM->UserIsAdmin == QLatin1String("1") || ksDM->UserIsAdmin == QLatin1String("2"));
    TranslateScreenViewPup->setVisible(onTab && ksDM && ksDM->TranslationPossible);
    Pokaivsepodatkezavihka1->setVisible(onTab && admin);
    // With both actions hidden only the separator would be left, so the menu is not opened at all.
    if (TabControl && TabControl->isVisible() && (TranslateScreenViewPup->isVisible() || Pokaivsepodatkezavihka1->isVisible()))
        TabControlPopupMenu->popup(TabControl->mapToGlobal(Point));
}

void TGlavni::TranslateScreenViewPupClick()
{
    // The id is looked up again at the click, so a list emptied while the menu was open gives -1
    // and nothing happens.
    const int id = ScreenViewIdOfTab(PopupTabControl, PopupTabIndex);
    if (!ksDM || id == -1)
        return;
    const QString translated = ksDM->DoTranslate(PopupTabControl->tabText(PopupTabIndex), 9, QStringLiteral("Caption"), id,
                                                 ksDM->ksScreenViewCDS.get(), QString(), 1);
    PopupTabControl->setTabText(PopupTabIndex, translated);
}

void TGlavni::Pokaivsepodatkezavihka1Click()
{
    const int id = ScreenViewIdOfTab(PopupTabControl, PopupTabIndex);
    // The editor opens only when the cached table is active and holds a row with this id.
    if (!ksDM || id == -1 || !ksDM->ksScreenViewCDS->Active() ||
        !kLocate(ksDM->ksScreenViewCDS.get(), QStringLiteral("ksScreenViewId"), {Variant(id)}))
        return;
    ksDM->OpenEdit(this, nullptr, 9, id, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1, -1,
                   false, -1, QString());
}

void TGlavni::ObjectActivityPopupMenuPopup()
{
    const bool admin = ksDM && (ksDM->UserIsAdmin == QLatin1String("1") || ksDM->UserIsAdmin == QLatin1String("2"));
    TranslateObjecActivityPup->setVisible(ksDM && ksDM->TranslationPossible);
    MenuItem1->setVisible(admin);
    // Without a data module the texts set by BuildPopupMenus stay.
    if (!ksDM)
        return;
    actSendLinkByEmailPup->setText(ksDM->DoLocalize(804, QStringLiteral("Pošlji bližnjico po E-pošti")));
    actSendLinkToClipBoardPup->setText(ksDM->DoLocalize(805, QStringLiteral("Pošlji bližnjico v odložišče")));
    actSendLinkToDesktopPup->setText(ksDM->DoLocalize(806, QStringLiteral("Ustvari bližnjico na namizju")));
}

void TGlavni::WebBrowserBeforeNavigate2()
{
    // No embedded browser here changes the floating-point control word: the flag only marks the pair.
    DoChange8087CW = true;
}

void TGlavni::WebBrowserNavigateComplete2() { DoChange8087CW = false; }

void TGlavni::ShowRootFilterCaption(const QString &Caption)
{
    if (TMain *main = TMain::MainWindow())
        main->SetMultiTabCaption(MultiTabIndex, Caption);
    // The title is set as well as the tab caption, since it is what shows when the window floats
    // on its own.
    setWindowTitle(Caption);
}

