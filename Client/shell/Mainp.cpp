/*
 * Runs the program's main window and, in drop-down mode, the same window as a chooser for picking
 * a record. Construction builds the widgets and the session's hooks; AfterFormShow, which needs a
 * logged-in ksDM, then fills the tabs, the tree and the messages pane and makes the first
 * selection. CurGlavni is the current screen, and Current_TREEVIEW holds the mode in which the
 * tree panel is shown. Closing first asks the open forms, then stores the window's geometry and
 * finally quits the application.
 */
#include "Client/shell/Mainp.h"

#include "Client/ClientVersion.h"

#include "Client/controls/IkPDFViewer.h"
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/reports/RVARibbonFrm.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Client/session/kInputDispatcher.h"
#include "Client/shell/AppPageFrm.h"
#include "Client/shell/MainpChooser.h"
#include "Client/shell/MainpNodeScreens.h"
#include "Client/shell/MainpRules.h"
#include "Client/transport/TNetClient.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The guarded pointer is returned by reference, so callers can both read and replace it, and it
// turns null by itself when the window is destroyed.
QPointer<TMain> &TheMainWindow()
{
    static QPointer<TMain> main;
    return main;
}

// A server variable's text; Exists tells whether the variable is there at all.
QString ServerVariable(const QString &code, bool *exists = nullptr)
{
    if (exists)
        *exists = false;
    // Without a session or an open variable set the text is empty and exists stays false. That
    // lets callers tell a missing variable from one that is there but empty.
    if (!ksDM || !ksDM->ksVariableCDS->Active())
        return QString();
    TClientDataSetRecords variables(ksDM->ksVariableCDS.get());
    if (!LocateVariable(code, &variables))
        return QString();
    if (exists)
        *exists = true;
    return VarToStr(GetVariableValue(code, &variables, false));
}

// The object name is more than a label: LocalizeComponents finds the button by it. The bar must
// already have its layout, and the order of the calls is the order of the buttons on screen.
QToolButton *ToolButton(QWidget *bar, const char *name, const QString &text)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setFixedSize(35, 30);
    b->setAutoRaise(true);
    bar->layout()->addWidget(b);
    return b;
}

QLabel *StatusLabel(QWidget *bar, const char *name)
{
    auto *l = new QLabel(bar);
    l->setObjectName(QString::fromLatin1(name));
    bar->layout()->addWidget(l);
    return l;
}

} // namespace

// ---- creation ----------------------------------------------------------------------------------------------

namespace {
// Declared ahead because the constructor's lambda calls it, while the definition stands with the
// other activity functions at the end.
void OpenScreenWithFilters(TMain &Main, QObject *Sender, int ksScreenId, const QStringList &RootFilterValues);
} // namespace

// The steps depend on each other. FormCreate uses the widgets BuildComponents made, and its call
// of LocalizeComponents fills MenuCaptions before BuildCommandMenus runs. The application-wide
// event filter is installed only after that, so it does not meet a half-built window.
TMain::TMain(bool DDModeArg, QWidget *parent)
    : QMainWindow(parent), TreeViewClientDataSet(std::make_unique<TClientDataSet>()),
      TreeRequestDoc(std::make_unique<TXMLDocument>()), DezaDizuRequestDoc(std::make_unique<TXMLDocument>()),
      DDMode(DDModeArg)
{
    setObjectName(QStringLiteral("Main"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    BuildComponents();
    FormCreate();
    BuildCommandMenus();
    // The starting rectangle is recorded by hand, because resizeEvent and moveEvent leave these
    // fields alone until Created is set.
    const QRect g = geometry();
    aLeft = g.left();
    aTop = g.top();
    aWidth = g.width();
    aHeight = g.height();
    qApp->installEventFilter(this);
    // The screens the edit forms' activities open (kind 22) come into the program's window, and its
    // drop-down mode serves the lookups.
    if (!DDMode) {
        TClientEdit::ActivityScreenOpener = [this](QObject *Sender, int ksScreenId, const QStringList &Filters) {
            OpenScreenWithFilters(*this, Sender, ksScreenId, Filters);
        };
        RegisterDropDownChooser(this);
    }
    // From here on resize and move events count as changes of the normal rectangle; those that
    // came during construction were ignored.
    Created = true;
}

TMain::~TMain()
{
    // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
    RunClosingStep([&] {
        MainFormDestroying = true;
        if (!DDMode) {
            // The static opener captured this window, so it is emptied here; a later call through
            // it would reach a destroyed object. A drop-down window did not set it and leaves it
            // alone.
            TClientEdit::ActivityScreenOpener = nullptr;
            UnregisterDropDownChooser(this);
        }
        qApp->removeEventFilter(this);
        if (PreloadDllsThread) {
            // The interruption request is only a flag that the thread's work has to look at, so
            // wait() blocks until that work has ended. A running thread must not outlive the
            // window it was started for.
            PreloadDllsThread->requestInterruption();
            PreloadDllsThread->wait();
        }
        if (DezaDizuFrame)
            DezaDizuFrame->BeforeDestroy(this);
        if (IsApplicationMainWindow()) {
            // The guarded pointer would clear itself only in the base classes' destructors.
            // Emptied here, MainWindow() already answers null during the remaining steps. The
            // comparison spares a newer window that has taken this one's place.
            if (TheMainWindow() == this)
                TheMainWindow() = nullptr;
            if (ksDM) {
                // FormCreate, FormShow and SetupMessagesPane gave the data module these hooks,
                // several of which capture this window or one of its labels. They must be gone
                // before the widgets are, since the data module may live on when FreeDataModule is
                // false.
                ksDM->SetDebugModeButton = nullptr;
                ksDM->ClearMainMessageLabel = nullptr;
                ksDM->MainFormMSGLabel = nullptr;
                ksDM->MessagesPanePosition = nullptr;
                ksDM->InfoDeskAutoRefresh = nullptr;
                ksDM->ArmMainReceive = nullptr;
                ksDM->NudgeMainStartTimer = nullptr;
                DoSetTrackingCollectionIdHook = nullptr;
                ksDM->StopNtfThread();
                // The program's session ends with its main window (the log-off goes with the data module).
                if (FreeDataModule)
                    delete ksDM;
            }
        }
        // The tree's nodes, and with them their data, go with the tree.
    });
}

// AfterFormShow comes before show(), so tabs, tree and first selection are in place when the
// window appears; FormShow follows and starts the timer. The window deletes itself on close, so
// the caller does not own the pointer returned. FreeDataModule is kept for the destructor, which
// then ends the session too.
TMain *TMain::ShowLoggedInMainWindow(bool FreeDataModule)
{
    auto *main = new TMain(false);
    main->FreeDataModule = FreeDataModule;
    main->setAttribute(Qt::WA_DeleteOnClose);
    TheMainWindow() = main;
    IksGridMainHost::SetApplication(main);
    main->AfterFormShow(main);
    main->show();
    main->FormShow();
    return main;
}

TMain *TMain::MainWindow() { return TheMainWindow(); }

bool TMain::IsApplicationMainWindow() const { return !DDMode; }

// Stacks the top panel with tabs and buttons, the middle row of tree strip, tree panel, splitter
// and work area, the hidden bottom panel and the status bar. The signals are connected at the end,
// when the widgets their handlers use exist. The object names matter: NastaviDrevo, for one, finds
// the middle row by its name.
void TMain::BuildComponents()
{
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    TopMainPanel = new QWidget(central);
    TopMainPanel->setObjectName(QStringLiteral("TopMainPanel"));
    TopMainPanel->setFixedHeight(44);
    auto *top = new QHBoxLayout(TopMainPanel);
    top->setContentsMargins(2, 2, 2, 2);
    MultiTabControl = new TMultiTabBar(TopMainPanel);
    MultiTabControl->Owner = this;
    MultiTabControl->installEventFilter(this);
    top->addWidget(MultiTabControl, 1, Qt::AlignTop);
    MainToolBar = new QWidget(TopMainPanel);
    MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    auto *bar = new QHBoxLayout(MainToolBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(1);
    DrevoSBtn = ToolButton(MainToolBar, "DrevoSBtn", QStringLiteral("≡"));
    NazajSBtn = ToolButton(MainToolBar, "NazajSBtn", QStringLiteral("↑"));
    HBackSBtn = ToolButton(MainToolBar, "HBackSBtn", QStringLiteral("←"));
    HForwardSBtn = ToolButton(MainToolBar, "HForwardSBtn", QStringLiteral("→"));
    RacunaloBtnW = ToolButton(MainToolBar, "RacunaloBtn", QStringLiteral("±"));
    VerifyXMLBtn = ToolButton(MainToolBar, "VerifyXMLBtn", QStringLiteral("✓"));
    ChangePasswordBtn = ToolButton(MainToolBar, "ChangePasswordBtn", QStringLiteral("***"));
    DebugModeBtn = ToolButton(MainToolBar, "DebugModeBtn", QStringLiteral("D"));
    DebugModeBtn->setCheckable(true);
    LoadAllBtn = ToolButton(MainToolBar, "LoadAllBtn", QStringLiteral("⟳"));
    ServerInfoBtn = ToolButton(MainToolBar, "ServerInfoBtn", QStringLiteral("i"));
    ShowSrvSSLCertBtn = ToolButton(MainToolBar, "ShowSrvSSLCertBtn", QStringLiteral("🔒"));
    PomocNaDaljavoBtn = ToolButton(MainToolBar, "PomocNaDaljavoBtn", QStringLiteral("?"));
    DocOKBtn = ToolButton(MainToolBar, "DocOKBtn", QString());
    // ToolButton fixed the width at 35. Lifting the upper bound leaves 35 as the minimum only, so
    // the button can grow with the caption it shows in drop-down mode.
    DocOKBtn->setMinimumWidth(35);
    DocOKBtn->setMaximumWidth(QWIDGETSIZE_MAX);
    top->addWidget(MainToolBar);
    outer->addWidget(TopMainPanel);

    auto *middle = new QWidget(central);
    middle->setObjectName(QStringLiteral("MiddlePanel"));
    auto *row = new QHBoxLayout(middle);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    TreeTabControl = new QTabBar(middle);
    TreeTabControl->setObjectName(QStringLiteral("TreeTabControl"));
    TreeTabControl->setShape(QTabBar::RoundedWest);
    TreeTabControl->setExpanding(false);
    // The single tab without text is the strip's clickable handle: a click on it leads to
    // TreeTabControlMouseUp. The strip stays hidden until NastaviDrevo applies a mode that uses
    // it.
    TreeTabControl->addTab(QString());
    TreeTabControl->hide();
    row->addWidget(TreeTabControl, 0, Qt::AlignTop);
    PanelLevaStranW = new QWidget(middle);
    PanelLevaStranW->setObjectName(QStringLiteral("PanelLevaStran"));
    PanelLevaStranW->setFixedWidth(268);
    PanelLevaStranW->setAutoFillBackground(true);
    PanelLevaStranW->setMouseTracking(true);
    auto *left = new QVBoxLayout(PanelLevaStranW);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    TreeView = new QTreeWidget(PanelLevaStranW);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setHeaderHidden(true);
    TreeView->setColumnCount(1);
    TreeView->setIndentation(19);
    TreeView->setFrameShape(QFrame::NoFrame);
    TreeView->setMouseTracking(true);
    TreeView->setUniformRowHeights(true);
    TreeView->setExpandsOnDoubleClick(true);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    left->addWidget(TreeView, 1);
    // The messages pane starts below the tree and hidden. SetupMessagesPane decides whether it is
    // shown, and moves it to the bottom panel where the user's setting asks for that.
    DezaDizuFrame = new TGridFrame(PanelLevaStranW);
    DezaDizuFrame->setObjectName(QStringLiteral("DezaDizuFrame"));
    DezaDizuFrame->hide();
    left->addWidget(DezaDizuFrame);
    // This label is left out of the layout on purpose; PlaceShowHideTreeBtn lays it over the
    // tree's upper right corner.
    ShowHideTreeBtn = new QLabel(QStringLiteral("[-]"), PanelLevaStranW);
    ShowHideTreeBtn->setObjectName(QStringLiteral("ShowHideTreeBtn"));
    QFont bold = ShowHideTreeBtn->font();
    bold.setBold(true);
    ShowHideTreeBtn->setFont(bold);
    ShowHideTreeBtn->setCursor(Qt::PointingHandCursor);
    row->addWidget(PanelLevaStranW);
    TreeViewSplitter = new QFrame(middle);
    TreeViewSplitter->setObjectName(QStringLiteral("TreeViewSplitter"));
    TreeViewSplitter->setFixedWidth(4);
    TreeViewSplitter->setCursor(Qt::SplitHCursor);
    row->addWidget(TreeViewSplitter);
    PanelDesnaStran = new QWidget(middle);
    PanelDesnaStran->setObjectName(QStringLiteral("PanelDesnaStran"));
    auto *right = new QVBoxLayout(PanelDesnaStran);
    right->setContentsMargins(0, 0, 0, 0);
    // Hidden while a screen is laid out, the work area keeps its room: the tree does not move.
    QSizePolicy workArea = PanelDesnaStran->sizePolicy();
    workArea.setRetainSizeWhenHidden(true);
    PanelDesnaStran->setSizePolicy(workArea);
    row->addWidget(PanelDesnaStran, 1);
    outer->addWidget(middle, 1);

    SplitterSpodnjaStran = new QFrame(central);
    SplitterSpodnjaStran->setObjectName(QStringLiteral("SplitterSpodnjaStran"));
    SplitterSpodnjaStran->setFixedHeight(5);
    SplitterSpodnjaStran->hide();
    outer->addWidget(SplitterSpodnjaStran);
    PanelSpodnjaStran = new QWidget(central);
    PanelSpodnjaStran->setObjectName(QStringLiteral("PanelSpodnjaStran"));
    PanelSpodnjaStran->setMinimumHeight(45);
    new QVBoxLayout(PanelSpodnjaStran);
    PanelSpodnjaStran->layout()->setContentsMargins(0, 0, 0, 0);
    PanelSpodnjaStran->hide();
    outer->addWidget(PanelSpodnjaStran);

    StatusBarW = new QFrame(central);
    StatusBarW->setObjectName(QStringLiteral("StatusBar"));
    StatusBarW->setFixedHeight(26);
    auto *status = new QHBoxLayout(StatusBarW);
    status->setContentsMargins(4, 0, 4, 0);
    StatusBarLangL = StatusLabel(StatusBarW, "StatusBarLangL");
    StatusBarVerL = StatusLabel(StatusBarW, "StatusBarVerL");
    StatusBarUserL = StatusLabel(StatusBarW, "StatusBarUserL");
    StatusBarAppL = StatusLabel(StatusBarW, "StatusBarAppL");
    MSGLabel = StatusLabel(StatusBarW, "MSGLabel");
    // The message label takes the spare width, which pushes the change tracking controls and
    // KopijaL to the right end of the bar.
    status->setStretchFactor(MSGLabel, 1);
    TrackChangesL = StatusLabel(StatusBarW, "TrackChangesL");
    TrackChangesCB = new QCheckBox(StatusBarW);
    TrackChangesCB->setObjectName(QStringLiteral("TrackChangesCB"));
    status->addWidget(TrackChangesCB);
    TrackChangeCollectionBtn = new QPushButton(StatusBarW);
    TrackChangeCollectionBtn->setObjectName(QStringLiteral("TrackChangeCollectionBtn"));
    TrackChangeCollectionBtn->setFlat(true);
    status->addWidget(TrackChangeCollectionBtn);
    KopijaL = StatusLabel(StatusBarW, "KopijaL");
    KopijaL->hide();
    // Change tracking shows only when the server offers it (decided when the window is shown).
    for (QWidget *w : {static_cast<QWidget *>(TrackChangesL), static_cast<QWidget *>(TrackChangesCB),
                       static_cast<QWidget *>(TrackChangeCollectionBtn)})
        w->hide();
    outer->addWidget(StatusBarW);

    connect(TreeView, &QTreeWidget::itemExpanded, this, &TMain::OnItemExpanded);
    connect(TreeView, &QTreeWidget::currentItemChanged, this, &TMain::OnCurrentItemChanged);
    connect(RacunaloBtnW, &QToolButton::clicked, this, &TMain::RacunaloBtnClick);
    connect(NazajSBtn, &QToolButton::clicked, this, &TMain::NazajSBtnClick);
    connect(DocOKBtn, &QToolButton::clicked, this, &TMain::DocOKBtnClick);
    connect(TreeTabControl, &QTabBar::tabBarClicked, this, [this](int) { TreeTabControlMouseUp(); });
    connect(MultiTabControl, &QTabBar::currentChanged, this, &TMain::MultiTabControlChange);
    // One handler serves both history buttons; the button passed along is what distinguishes the
    // two calls.
    connect(HBackSBtn, &QToolButton::clicked, this, [this] { HBackSBtnClick(HBackSBtn); });
    connect(HForwardSBtn, &QToolButton::clicked, this, [this] { HBackSBtnClick(HForwardSBtn); });
}

// Runs inside the constructor and must work without a session, so uses of ksDM are guarded. The
// Root_ values set here are starting values: AddRootNodes reads them only when the window is
// shown, so changes made in between still reach the tree's root.
void TMain::FormCreate()
{
    HistoryListPoz = -1;
    SubForm_TabIndexChange = -1;
    CurGlavni = nullptr;

    QFont f = MSGLabel->font();
    f.setBold(true);
    MSGLabel->setFont(f);
    MSGLabel->setStyleSheet(QStringLiteral("color: blue"));
    StatusBarUserL->setFont(f);
    StatusBarAppL->setStyleSheet(QStringLiteral("color: blue"));
    TrackChangesL->setFont(f);
    KopijaL->setFont(f);
    KopijaL->setStyleSheet(QStringLiteral("color: red"));
    TrackChangeCollectionBtn->setStyleSheet(QStringLiteral("color: blue"));

    Current_TREEVIEW = 2;
    const QString fullName = ksDM ? ksDM->FullUserLongName : QString();
    bool companyExists = false;
    const QString company = ServerVariable(QStringLiteral("Company_Name"), &companyExists);
    // Presence decides here, not content. A Company_Name of C and the user U give "C (U)"; when
    // the variable is missing, "Sorvel (U)" is used.
    Root_Text = (companyExists ? company : QStringLiteral("Sorvel")) + QStringLiteral(" (") + fullName +
                QLatin1Char(')');
    Root_URL.clear();
    Root_FilterAlsoRoot = false;
    Root_RootPositionId = -1;
    setAcceptDrops(true);
    bool startExists = false;
    const QString startUrl = ServerVariable(QStringLiteral("START_URL"), &startExists);
    if (startExists)
        Root_URL = startUrl;
    const QString appTitle = ksDM ? ksDM->ApplicationTitle : QString();
    // A title supplied by the session replaces the company text in all three places: the
    // application's display name, the window title and the caption of the tree's root.
    if (!appTitle.isEmpty()) {
        QGuiApplication::setApplicationDisplayName(appTitle);
        setWindowTitle(appTitle);
        Root_Text = appTitle;
    } else {
        // No blank in front: the display name also ends every dialog's title, after a separator of its own.
        const QString title = QStringLiteral("Dalvenor - ") + Root_Text;
        if (!DDMode)
            QGuiApplication::setApplicationDisplayName(title);
        setWindowTitle(title);
    }
    Root_HasChildren = true;
    Root_ImageIndex = Root_SelectedIndex = ksDM ? ksDM->GetImageIndex(616) : -1;

    DezaDizuFrame->IsMasterView = false;
    DezaDizuFrame->IsOnDezaDizu = true;
    DezaDizuFrame->SimpleFilterKindBtnClick(nullptr);

    if (ksDM) {
        StatusBarAppL->setText(ksDM->ApplicationFriendlyName);
        if (!ksDM->CallNewSrv) {
            StatusBarVerL->setText(QStringLiteral("ver ") + ClientVersion::ProgramVersionText());
        } else {
            bool exists = false;
            const QString version = ServerVariable(QStringLiteral("SystemVersion"), &exists);
            StatusBarVerL->setText(exists ? QStringLiteral("ver ") + version : QString());
        }
        StatusBarLangL->setText(ksDM->Language);
        if (ksDM->DefaultColor.isValid()) {
            QPalette p = TreeView->palette();
            p.setColor(QPalette::Base, ksDM->DefaultColor);
            TreeView->setPalette(p);
            ShowHideTreeBtn->setStyleSheet(QStringLiteral("background: %1").arg(ksDM->DefaultColor.name()));
        }
        if (!DDMode) {
            ksDM->SetDebugModeButton = [this](bool Down) { DebugModeBtn->setChecked(Down); };
            ksDM->ClearMainMessageLabel = [this] { MSGLabel->clear(); };
            ksDM->MainFormMSGLabel = MSGLabel;
            // Only the program's window has this timer, and FormShow tests the pointer for that
            // reason. It is single-shot: after a tick it rests until something starts it again,
            // such as the nudge hook below.
            if (!StartTimer) {
                StartTimer = new QTimer(this);
                StartTimer->setSingleShot(true);
                StartTimer->setInterval(500);
                // An exception must not travel through Qt's event loop, so it stops here. EAbort
                // ends the tick without a message, and other failures go to the data module's
                // handler.
                connect(StartTimer, &QTimer::timeout, this, [this] {
                    try {
                        StartTimerTimer();
                    } catch (const EAbort &) {
                    } catch (const std::exception &e) {
                        if (ksDM)
                            ksDM->AppException(this, e);
                    }
                });
            }
            // Arming stores the subject area and the interval but does not start a resting timer.
            // The nudge does that, and only when an area is set and no tick is pending, so
            // repeated nudges do not push a waiting tick further away.
            ksDM->ArmMainReceive = [this](const QString &SubjectArea, int IntervalMs) {
                ReceiveOnlyForSubjectArea = SubjectArea;
                StartTimer->setInterval(IntervalMs);
            };
            ksDM->NudgeMainStartTimer = [this] {
                if (!ReceiveOnlyForSubjectArea.isEmpty() && !StartTimer->isActive())
                    StartTimer->start();
            };
        }
    }
    DezaDizuFrame->AfterCreate(this);
    LocalizeComponents();
    // The embedded browser's engine starts with the managed library's browser.
}

// One table serves toolbar and menus. An entry whose name belongs to a tool button sets that
// button's hint or caption; any other entry goes into MenuCaptions under its name. A button
// renamed in BuildComponents but not here would therefore lose its text without an error, since
// its entry would land among the menu texts.
void TMain::LocalizeComponents()
{
    struct TText
    {
        const char *Component;
        int Id;
        const char16_t *Default;
        enum { Caption, Hint } Kind;
    };
    static const TText texts[] = {
            {"PosodobiPup", 75, u"Posodobi", TText::Caption},
            {"OdstraniPup", 888, u"Odstrani", TText::Caption},
            {"DrevoPup", 63, u"Drevo privzeto", TText::Caption},
            {"DrevoMinimiziranoPup", 957, u"Samodejno skrivanje drevesa", TText::Caption},
            {"DrevoSkritoPup", 958, u"Drevo skrito", TText::Caption},
            {"UrejanjeDrevesaPup", 64, u"Urejanje drevesa", TText::Caption},
            {"UrejanjePogledovPup", 1107, u"Urejanje pogledov", TText::Caption},
            {"SporocilaPup", 65, u"Sporočila", TText::Caption},
            {"DezaDizuDesnoPup", 66, u"Levo", TText::Caption},
            {"DezaDizuSpodajPup", 82, u"Spodaj", TText::Caption},
            {"DezaDizuSkritoPup", 67, u"Skrij", TText::Caption},
            {"DrevoSBtn", 83, u"Prikazovanje drevesa, sporočil", TText::Hint},
            {"NazajSBtn", 68, u"Navzgor", TText::Hint},
            {"HBackSBtn", 69, u"Nazaj", TText::Hint},
            {"HForwardSBtn", 70, u"Naprej", TText::Hint},
            {"RacunaloBtn", 71, u"Računalo", TText::Hint},
            {"VerifyXMLBtn", 72, u"Preveri veljavnost digitalno podpisanega dokumenta", TText::Hint},
            {"ChangePasswordBtn", 73, u"Zamenjava gesla", TText::Hint},
            {"DebugModeBtn", 74, u"\"Debug\" način", TText::Hint},
            {"LoadAllBtn", 75, u"Posodobi", TText::Hint},
            {"ServerInfoBtn", 76, u"O programu", TText::Hint},
            {"PomocNaDaljavoBtn", 1130, u"Pomoč na daljavo", TText::Hint},
            {"DocOKBtn", 129, u"Izbor", TText::Caption},
            {"ShowSrvSSLCertBtn", 828, u"Digitalna potrdila", TText::Hint},
            {"OdpriVNovemOknuPup", 557, u"Odpri v novem oknu ...", TText::Caption},
            {"ZapriZavihekPup", 941, u"Zapri zavihek", TText::Caption},
            {"ZapriVseZavihkePup", 945, u"Zapri vse zavihke", TText::Caption},
            {"OdlepiZavihekPup", 943, u"Odlepi", TText::Caption},
            {"ZlepiZavihekPup", 942, u"Zlepi v osnovno okno", TText::Caption},
            {"PINMultiTab", 939, u"Pripni zavihek", TText::Caption},
            {"UnPINMultiTab", 940, u"Odpni zavihek", TText::Caption},
            {"RenameMultiTabPup", 944, u"Preimenuj zavihek", TText::Caption},
            {"ClassicViewPup", 953, u"Odpiraj vnosne maske v samostojnih oknih (Klasičen način)", TText::Caption},
            {"ClientExitConfirmationPup", 954, u"Prikaži potrditveno okno pri izhodu iz programa", TText::Caption},
            {"ClearUserSettingPup", 1132, u"Počisti uporabniške nastavitve", TText::Caption},
            {"ClearUserSettingScreensPup", 1133, u"Prilagoditve zaslona", TText::Caption},
            {"ClearUserSettingPrintersPup", 1134, u"Tiskalnike", TText::Caption},
            {"ClearUserSettingAllPup", 1135, u"Vse", TText::Caption},
            {"NastavitveOpticnegaBralnika", 1629, u"Nastavitve optičnega bralnika", TText::Caption},
    };
    for (const TText &t : texts) {
        const QString name = QString::fromLatin1(t.Component);
        const QString text = ::DoLocalize(t.Id, QString::fromUtf16(t.Default));
        if (auto *button = MainToolBar->findChild<QToolButton *>(name)) {
            if (t.Kind == TText::Hint)
                button->setToolTip(text);
            else
                button->setText(text);
        } else {
            // The menus are built by their own topic from these texts.
            MenuCaptions.insert(name, text);
        }
    }
}

// ---- showing ------------------------------------------------------------------------------------------------

void TMain::FormShow()
{
    // The tracking controls need the variable to be exactly "1"; a missing variable reads as empty
    // and hides them. In drop-down mode they stay hidden, although the session's flag is still
    // set.
    if (ksDM) {
        ksDM->TrackChangesEnabled = ServerVariable(QStringLiteral("TrackChangesAvailable")) == QLatin1String("1");
        const bool tracking = !DDMode && ksDM->TrackChangesEnabled;
        TrackChangesL->setVisible(tracking);
        TrackChangesCB->setVisible(tracking);
        TrackChangeCollectionBtn->setVisible(tracking);
    }
    // The program's window already went through AfterFormShow in ShowLoggedInMainWindow, before it
    // was shown. Only the drop-down window gets that call here.
    if (DDMode)
        AfterFormShow(this);
    if (IsApplicationMainWindow() && StartTimer) {
        // The start timer's first tick marks the program as started.
        StartTimer->start();
        // The hook captures this window, and the destructor empties it again.
        DoSetTrackingCollectionIdHook = [this](int ksCollectionId, const QString &TextValue) {
            DoSetTrackingCollectionId(ksCollectionId, TextValue);
        };
        StartPreloadThread();
    } else {
        // A window without a start timer has no first tick to wait for, so it counts as started at
        // once. NastaviDrevo moves the keyboard focus only when this flag is set.
        ProgramStarted = true;
    }
}

// Later steps read what earlier ones set. The root nodes must exist before the tree mode is
// applied and FirstSelection picks from them, and SetupMessagesPane must settle
// Current_DEZADIZU_POSITION before the notification thread is considered. Without a session the
// method throws, as nearly every step reads from ksDM.
void TMain::AfterFormShow(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (!ksDM)
        throw Exception(QStringLiteral("The main window needs a logged-in session."));
    if (IsApplicationMainWindow() && ksDM->CallNewSrv && ksDM->DefaultChromiumBrowserHandler == 0 && ksDM->NetClient) {
        // The application forms' pages are known before the first one is shown, and the default page waits
        // ready for the first frame or form that shows it. Only the newer server has the forms' metadata.
        try {
            // A failure of either call is shown and goes no further, so the window still opens. If
            // the metadata cannot be loaded, the browser is not loaded here either.
            ksDM->NetClient->LoadClientMetadata();
            ksDM->LoadDefaultChromiumBrowser();
        } catch (const std::exception &e) {
            ShowErrorBox(QString::fromUtf8(e.what()));
        }
    }
    if (IsApplicationMainWindow()) {
        // Emptying and refilling the bar emits currentChanged, which is wired to
        // MultiTabControlChange. The two flags mark this whole block as changes made by the
        // program and not by a click.
        TFlagScope activating(ActivateFormInProgress);
        TFlagScope resizing(ResizingMultiTabConotrol);
        PinedTabs.clear();
        while (MultiTabControl->count() > 0)
            MultiTabControl->removeTab(0);
        TClientDataSet *prefs = ksDM->kusUserPreferenceCDS.get();
        if (!ksDM->OffLine && prefs->Active()) {
            const TField *type = prefs->FindField(QStringLiteral("PreferenceType"));
            const TField *caption = prefs->FindField(QStringLiteral("Caption"));
            const TField *id = prefs->FindField(QStringLiteral("kusUserPreferenceId"));
            if (type && caption && id) {
                // This relies on the rows of type "1" lying together. The first loop skips to the
                // first of them and the second stops at the first row of another type: types 0, 1,
                // 1, 2 give two tabs, and a further "1" after the 2 would not be reached.
                prefs->First();
                while (!prefs->Eof() && type->AsString() != QLatin1String("1"))
                    prefs->Next();
                for (; !prefs->Eof() && type->AsString() == QLatin1String("1"); prefs->Next()) {
                    MultiTabControl->addTab(caption->AsString());
                    // One id is added for each pinned tab, in the same order, so position i in
                    // this list belongs to tab i.
                    PinedTabs << id->AsString();
                }
            }
        }
        // The tab for a new screen goes behind the pinned ones. With two pinned tabs it has index
        // 2 and the first pinned tab becomes current; with none it has index 0 and is current
        // itself.
        MultiTabControl->addTab(::DoLocalize(244, QStringLiteral("Nov ...")));
        MultiTabControl->setCurrentIndex(0);
        ResetCloseButtonRects();
        if (!TheMainWindow())
            TheMainWindow() = this;
        // The detached forms' order follows the window the user brings to the front.
        connect(qApp, &QApplication::focusWindowChanged, this, [this] { RememberDetachedFormsOrder(); });
    }
    if (IsApplicationMainWindow()) {
        TFlagScope activating(ActivateFormInProgress);
        CheckMultiTabControlSize();
    }
    // The chooser's screen is asked for before the tree is filled, because FirstSelection and
    // FitChooserWidth look at the master frame of CurGlavni.
    if (DDMode && !CurGlavni)
        CreateNewGlavni(this, true, false, Root_ksScreenId);

    StatusBarUserL->setText(ksDM->FullUserLongName);
    // Each label is fixed to its text plus two letters, enlarged by a sixth: 120 pixels measured
    // become 140. Fixed widths leave the remaining room of the bar to the message label.
    for (QLabel *l : {StatusBarAppL, StatusBarUserL, StatusBarVerL, StatusBarLangL})
        l->setFixedWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("aa") + l->text()) * 7 / 6);

    AddRootNodes();
    if (CurGlavni)
        CurGlavni->show();

    QTreeWidgetItem *root = TreeView->topLevelItemCount() > 0 ? TreeView->topLevelItem(0) : nullptr;
    if (DDMode) {
        setWindowTitle(Root_Text);
        // A chooser whose root has no children needs no tree, and mode 0 hides the panel, the
        // strip and the navigation buttons. Mode 4 is not a layout of its own here: it is replaced
        // by the session's TreeViewLookType.
        if (!Root_HasChildren)
            Current_TREEVIEW = 0;
        StatusBarW->hide();
        if (Current_TREEVIEW == 4)
            Current_TREEVIEW = ksDM->TreeViewLookType;
    } else {
        Current_TREEVIEW = ksDM->TreeViewLookType;
        RestoreGeometry();
        if (root && NodeHasChildren(root) && !ksDM->OffLine)
            ExpandNode(root);
    }
    NastaviDrevo(Current_TREEVIEW);
    ApplyToolbarRules();
    SetupMessagesPane();
    FirstSelection();

    // Position 0 means there is no messages pane, and then no notification thread is started for
    // it. The callback holds a guarded pointer, so a notice that arrives after the frame is gone
    // does nothing.
    if (IsApplicationMainWindow() && Current_DEZADIZU_POSITION != 0) {
        QPointer<TGridFrame> frame = DezaDizuFrame;
        ksDM->CreateNtfThread(
                [frame] {
                    if (frame)
                        frame->DoOnAutoRefresh();
                },
                QString(), ksDM->kuaSessionId, 3000, 10000);
    }
    if (IsApplicationMainWindow() && AppMsgHandler)
        AppMsgHandler->SetParentForm(this, pfMain);
    if (DDMode)
        FitChooserWidth();
    // The link the program was started with is handled last, on a window that is fully set up, and
    // pending events are processed first. Emptying it afterwards keeps another pass through this
    // method from opening it a second time.
    if (IsApplicationMainWindow() && !ksDM->LinkToProcess.isEmpty()) {
        QApplication::processEvents();
        ProcessUrl(ksDM->LinkToProcess, true);
        ksDM->LinkToProcess.clear();
    }
}

// Online there is one root, copied from the Root_ members. Offline it is replaced by up to two
// fixed nodes, so the tree may hold two top-level nodes, one or none, and code that takes the
// first node has to allow for none.
void TMain::AddRootNodes()
{
    TreeView->clear();
    if (ksDM->OffLine) {
        Root_HasChildren = false;
        struct TOffline
        {
            int ksScreenId, ksDMxId, ksProgTreeId;
            int Id;
            const char16_t *Text;
        };
        static const TOffline nodes[] = {{810, 832, 1, 0, u"Računi /BREZ POVEZAVE"},
                                         {811, 833, 2, 0, u"Plačilni nalogi /BREZ POVEZAVE"}};
        for (const TOffline &n : nodes) {
            // Each offline node is added only when its screen is known to the session.
            // LocateScreen also moves the screen set to the row found, which the ksScreenId below
            // is read from, so the test must stay in front of it.
            if (!ksDM->ksScreenCDS->Active() || !ksDM->LocateScreen(n.ksScreenId))
                continue;
            TNodeValues v;
            v.ksProgramModuleId = 11;
            v.ksDMxId = n.ksDMxId;
            v.ksScreenId = ksDM->ksScreenCDS->FieldByName(QStringLiteral("ksScreenId"))->AsInteger();
            v.ksProgTreeId = n.ksProgTreeId;
            v.Text = QString::fromUtf16(n.Text);
            v.ImageIndex = ksDM->GetImageIndex(12);
            v.SelectedIndex = ksDM->GetImageIndex(13);
            v.IsLeaf = QStringLiteral("1");
            AddNode(TreeView, nullptr, v);
        }
        return;
    }
    TNodeValues v;
    v.ksProgramModuleId = Root_ksProgramModuleId;
    v.ksDMxId = Root_ksDMxId;
    v.ksScreenId = Root_ksScreenId;
    v.ksProgTreeId = Root_ksProgTreeId;
    v.Original_ksProgTreeId = Root_Original_ksProgTreeId;
    v.Text = Root_Text;
    v.HasChildren = Root_HasChildren;
    v.ImageIndex = Root_ImageIndex;
    v.SelectedIndex = Root_SelectedIndex;
    v.PrefixKeyField = Root_PrefixKeyField;
    v.PrefixKey = Root_PrefixKey;
    v.SQLFilter_FieldValues = Root_SQLFilter_FieldValues;
    v.SQLFilter_ksViewSpecId = Root_SQLFilter_ksViewSpecId;
    v.SQLFilter_ksScreenViewId = Root_SQLFilter_ksScreenViewId;
    v.SQLFilter_ksScreenViewLayoutId = Root_SQLFilter_ksScreenViewLayoutId;
    v.SQLFilter_ksLayoutId = Root_SQLFilter_ksLayoutId;
    v.SQLFilter_ksSfkId = Root_SQLFilter_ksSfkId;
    v.SQLFilterType = Root_SQLFilterType;
    v.IsFromFilter = Root_IsFromFilter;
    v.IsLeaf = QStringLiteral("0");
    // The start page belongs to the program's window; a chooser's root carries no address even
    // when START_URL is set.
    v.URL = DDMode ? QString() : Root_URL;
    v.FilterAlsoRoot = Root_FilterAlsoRoot;
    v.RootPositionId = Root_RootPositionId;
    AddNode(TreeView, nullptr, v);
}

void TMain::RestoreGeometry()
{
    const QString stored = ksDM->GetFromCurrentUser(QStringLiteral("TreeViewWidth"));
    bool ok = false;
    const int treeWidth = stored.toInt(&ok);
    // Only a number above 0 counts as a stored width. An empty, non-numeric or zero setting leaves
    // the panel at the width it was built with, 268.
    if (ok && treeWidth > 0)
        PanelLevaStranW->setFixedWidth(treeWidth);
    TStoredGeometry s;
    s.Left = ksDM->GetFromCurrentUser(QStringLiteral("Left"));
    s.Top = ksDM->GetFromCurrentUser(QStringLiteral("Top"));
    s.Width = ksDM->GetFromCurrentUser(QStringLiteral("Width"));
    s.Height = ksDM->GetFromCurrentUser(QStringLiteral("Height"));
    s.WindowState = ksDM->GetFromCurrentUser(QStringLiteral("WindowState"));
    s.MonitorNum = ksDM->GetFromCurrentUser(QStringLiteral("MonitorNum"));
    TWindowGeometry current;
    const QRect g = geometry();
    current.Left = g.left();
    current.Top = g.top();
    current.Width = g.width();
    current.Height = g.height();
    const TWindowGeometry r = RestoredGeometry(s, current, int(QGuiApplication::screens().size()));
    // Position and size are applied before the state, so a window that is then maximised has this
    // rectangle to return to.
    move(r.Left, r.Top);
    resize(r.Width, r.Height);
    switch (r.State) {
    case TStoredWindowState::Normal:
        setWindowState(Qt::WindowNoState);
        break;
    case TStoredWindowState::Maximized:
        setWindowState(Qt::WindowMaximized);
        break;
    case TStoredWindowState::Minimized:
        setWindowState(Qt::WindowMinimized);
        break;
    case TStoredWindowState::Unchanged:
        break;
    }
    // These fields hold the normal rectangle even if the window has just been maximised. FormClose
    // stores them, not the current size.
    aLeft = r.Left;
    aTop = r.Top;
    aWidth = r.Width;
    aHeight = r.Height;
}

// Only collects the inputs and applies the answer; the decisions themselves are made in
// ToolbarVisibility. A new condition for a button therefore belongs in those rules, with its input
// added here.
void TMain::ApplyToolbarRules()
{
    TToolbarInputs in;
    in.DDMode = DDMode;
    in.OffLine = ksDM->OffLine;
    in.PasswordUserName = ksDM->PasswordUserName;
    in.UserIsAdmin = ksDM->UserIsAdmin;
    // Two things must hold: the web connection is the active one, and its address begins with
    // HTTPS. Trimming and upper case make the test indifferent to blanks in front and to the
    // spelling "https".
    in.HttpsConnection = ksDM->WebConnection && ksDM->ActiveConnection == ksDM->WebConnection.get() &&
                         ksDM->WebConnection->URL().trimmed().toUpper().startsWith(QLatin1String("HTTPS"));
    in.CertificateSelected = !ksDM->SelectedCertificateThumbprint.isEmpty();
    in.DoSign = ksDM->DoSign;
    in.AllowUserImportCert = ServerVariable(QStringLiteral("AllowUserImportCert"));
    in.RemoteAssistanceClientURL = ServerVariable(QStringLiteral("RemoteAssistanceClientURL"));
    in.PasswordBtnAlwaysVisible = ServerVariable(QStringLiteral("PasswordBtnAlwaysVisible"));
    in.LogOnToDomain = ServerVariable(QStringLiteral("LogOnToDomain"));
    in.LoginType = ServerVariable(QStringLiteral("LoginType"));
    const TToolbarVisibility v = ToolbarVisibility(in);
    DocOKBtn->setVisible(v.DocOKBtn);
    DocOKBtn->setToolButtonStyle(DDMode ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    ServerInfoBtn->setVisible(v.ServerInfoBtn);
    LoadAllBtn->setVisible(v.LoadAllBtn);
    RacunaloBtnW->setVisible(v.RacunaloBtn);
    VerifyXMLBtn->setVisible(v.VerifyXMLBtn);
    ChangePasswordBtn->setVisible(v.ChangePasswordBtn);
    DebugModeBtn->setVisible(v.DebugModeBtn);
    ShowSrvSSLCertBtn->setVisible(v.ShowSrvSSLCertBtn);
    PomocNaDaljavoBtn->setVisible(v.PomocNaDaljavoBtn);
    // The command for this rule is a menu item and not a button on the bar, so its visibility
    // travels as "1" or "0" in MenuCaptions, under its own key beside the captions.
    MenuCaptions.insert(QStringLiteral("ImportUserCert.Visible"), v.ImportUserCert ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMain::SetupMessagesPane()
{
    bool on = false;
    int viewId = -1;
    // The pane needs layout 697, the view that layout names, and at least one of the two
    // notification variables set to "T". The locate calls are more than tests: they leave the sets
    // on the rows from which the view id and, further down, the module are read.
    if (!DDMode && ksDM->ksLayoutCDS->Active() && ksDM->LocateLayout(697)) {
        viewId = ksDM->ksLayoutCDS->FieldByName(QStringLiteral("ksViewId"))->AsInteger();
        on = ksDM->ksViewCDS->Active() && ksDM->LocateView(viewId, false) &&
             (ServerVariable(QStringLiteral("IntMessage_Notification")) == QLatin1String("T") ||
              ServerVariable(QStringLiteral("Response_Notification")) == QLatin1String("T"));
    }
    if (on) {
        // The request is created once and kept; a later pass only writes its fields again.
        if (DezaDizuRequest.IsNull())
            DezaDizuRequest = ksDM->GetNullRequest(*DezaDizuRequestDoc);
        bool ok = false;
        const int position = ksDM->GetFromCurrentUser(QStringLiteral("DezaDizuPosition")).toInt(&ok);
        // A user without a stored position gets 1, the place below the tree. A stored 0 keeps the
        // pane hidden although the server offers it.
        Current_DEZADIZU_POSITION = ok ? position : 1;
        const int module = ksDM->ksViewCDS->FieldByName(QStringLiteral("ksProgramModuleId"))->AsInteger();
        DezaDizuFrame->Current_ksProgramModuleId = module;
        TXMLBody body = DezaDizuRequest.Body();
        body.Set_ksProgramModuleId(module);
        body.Set_Detail_ksViewId(viewId);
        body.Set_Detail_ksLayoutId(697);
        // These two fields do not carry a view and a layout here, but the session's
        // MAX_intRecurrentMessageId and MAX_ResponseId.
        body.Set_Master_ksViewId(ksDM->MAX_intRecurrentMessageId);
        body.Set_Master_ksLayoutId(ksDM->MAX_ResponseId);
        ksDM->MessagesPanePosition = [this] { return Current_DEZADIZU_POSITION; };
        QPointer<TGridFrame> frame = DezaDizuFrame;
        ksDM->InfoDeskAutoRefresh = [frame] {
            if (frame)
                frame->DoOnAutoRefresh();
        };
    } else {
        Current_DEZADIZU_POSITION = 0;
    }
    // The pane's place: 0 hidden, 1 below the tree, 2 at the bottom of the window.
    DezaDizuFrame->setVisible(Current_DEZADIZU_POSITION != 0);
    // Adding the frame to the other panel's layout also gives it that panel as its parent and
    // takes it out of its former layout, so no separate removal is needed.
    if (Current_DEZADIZU_POSITION == 2) {
        PanelSpodnjaStran->layout()->addWidget(DezaDizuFrame);
        PanelSpodnjaStran->show();
        SplitterSpodnjaStran->show();
    } else {
        PanelLevaStranW->layout()->addWidget(DezaDizuFrame);
        PanelSpodnjaStran->hide();
        SplitterSpodnjaStran->hide();
    }
}

// The cases are tried in order: the first node offline, the root when it carries a start page, the
// first node below the root while the tree is in use, the chooser's own rule, and otherwise the
// root. An empty tree selects nothing.
void TMain::FirstSelection()
{
    const int count = TreeView->topLevelItemCount();
    QTreeWidgetItem *root = count > 0 ? TreeView->topLevelItem(0) : nullptr;
    if (!root)
        return;
    if (ksDM->OffLine) {
        IzberiNode(root, DDMode);
    } else if (!DDMode && !Root_URL.isEmpty()) {
        IzberiNode(root, DDMode);
    } else if (!DDMode && Current_TREEVIEW != 1 && (root->childCount() > 0 || count > 1)) {
        // The condition guarantees one of the two. Without a child below the root there must be
        // more than one top-level node, so index 1 exists.
        QTreeWidgetItem *first = root->childCount() > 0 ? root->child(0) : TreeView->topLevelItem(1);
        IzberiNode(first, DDMode);
        // A folder opens no window: the program starts on the first screen below it instead.
        if (!NodeOpensAScreen(first))
            if (QTreeWidgetItem *shown = FirstNodeWithAScreen(*this, first))
                IzberiNode(shown, DDMode);
    } else if (DDMode) {
        ExpandNode(root);
        if (!TreeView->currentItem())
            IzberiNode(root, DDMode);
        TGridFrame *master = CurGlavni ? CurGlavni->MasterFrame : nullptr;
        // Root_ksProgTreeId names the record the chooser should start on, and -1 means none. A
        // node below the current one is preferred; if the tree has none, the row is looked up in
        // the master grid by its primary index, which needs an open set with rows.
        if (master && Root_ksProgTreeId != -1 && master->ClientDataSet->Active() && !master->ClientDataSet->IsEmpty() &&
            !master->PrimaryIndexFields.isEmpty()) {
            if (QTreeWidgetItem *child = NajdiChildNode(Root_ksProgTreeId))
                IzberiNode(child, DDMode);
            else
                master->ClientDataSet->Locate(master->PrimaryIndexFields, Variant(Root_ksProgTreeId), {});
        }
    } else {
        IzberiNode(root, false);
    }
}

// Adds the grid's column widths to the tree panel and splitter, allows at least for the filter
// button and the confirm button, and stops at 80 percent of the screen. Columns of 700 with a
// panel of 268 and a splitter of 4 ask for 972; on a screen 1000 wide the result is 800.
void TMain::FitChooserWidth()
{
    int w = 0;
    if (CurGlavni) {
        if (TGridFrame *master = CurGlavni->MasterFrame) {
            for (int i = 0; i < master->Grid->horizontalHeader()->count(); ++i)
                w += master->Grid->columnWidth(i);
            w = std::max(w, master->SimpleFilterBtn->x() + 2 * master->SimpleFilterBtn->width());
        }
    }
    // isHidden() reports only whether the panel itself was hidden. isVisible() would also be false
    // while the window around it is not on screen, and the panel's width would then be missing
    // from the sum.
    if (!PanelLevaStranW->isHidden())
        w += PanelLevaStranW->width() + TreeViewSplitter->width();
    w = std::max(w, DocOKBtn->x() + DocOKBtn->width());
    if (const QScreen *s = screen())
        if (w > 0.8 * s->geometry().width())
            w = int(0.8 * s->geometry().width());
    resize(w, height());
}

// ---- geometry and closing -------------------------------------------------------------------------------

void TMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Only sizes in the normal state are remembered, so that FormClose can store the size to
    // return to and not the maximised one.
    if (Created && windowState() == Qt::WindowNoState) {
        aWidth = width();
        aHeight = height();
    }
    PlaceShowHideTreeBtn();
    // In mode 5 the panel floats outside the layout and nothing else adjusts it. Applying the mode
    // again fits its height to the new window.
    if (Current_TREEVIEW == 5)
        NastaviDrevo(5);
}

void TMain::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    if (Created && windowState() == Qt::WindowNoState) {
        // x() and y() give the corner of the window's frame, the same point that move() sets in
        // RestoreGeometry.
        aLeft = x();
        aTop = y();
    }
}

void TMain::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // A chooser closed without a pick counts as cancelled. DocOKBtnClick sets 1 before it closes
    // the window, and that value is left as it is.
    if (DDMode && ModalResult == 0)
        ModalResult = 2;
    FormClose();
    event->accept();
    // The main window's close ends the program. Qt's quit on the last window is not relied on: after a
    // document window of its own closed within this close, it never came.
    if (IsApplicationMainWindow() && this == MainWindow())
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
}

// Decides in two rounds whether the program may end, and closes the forms on the way. After a
// refusal in the first round, the forms closed before it stay closed while the main window
// remains. A chooser may close without any question.
bool TMain::FormCloseQuery()
{
    if (DDMode)
        return true;
    // Only the exact value "0" switches the question off; an empty or unknown setting still asks.
    if (ksDM && ksDM->ClientExitConfirmation != QLatin1String("0") &&
        !ConfirmOkCancel(QGuiApplication::applicationDisplayName(),
                         ::DoLocalize(952, QStringLiteral("Želite res zapustiti sistem Dalvenor?"))))
        return false;
    // Record edit forms, document editors and page forms close first, each asked once and shown while it
    // is asked: the first that stays open (its changes not given up) keeps the program running.
    for (QWidget *form : ApplicationForms())
        if (IsAskedOnExit(form) && !CloseForm(form, true))
            return false;
    // From here on the exit is decided: this method returns true whatever the remaining forms do.
    MainFormFinalClosing = true;
    // Then every other form goes without being shown; one that stays open no longer holds the exit.
    for (QWidget *form : ApplicationForms())
        if (!CloseForm(form, false))
            break;
    return true;
}

QList<QWidget *> TMain::ApplicationForms() const
{
    // The forms of the program in the order they were opened: those in the main window's tabs, then
    // those in windows of their own.
    QList<QWidget *> forms;
    auto isForm = [](const QWidget *w) {
        return qobject_cast<const TGlavni *>(w) || qobject_cast<const TClientEdit *>(w) || qobject_cast<const TRVEditor *>(w) ||
               qobject_cast<const TAppPage *>(w);
    };
    for (QWidget *w : findChildren<QWidget *>())
        if (isForm(w))
            forms << w;
    // A window of its own can still be a child of this one by ownership, and findChildren has then
    // listed it already. The contains test keeps it from being closed twice.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w != this && isForm(w) && !forms.contains(w))
            forms << w;
    return forms;
}

// Of the four kinds ApplicationForms collects, only TGlavni is left out, so screens go in the
// second round, without a question of their own from this window.
bool TMain::IsAskedOnExit(const QWidget *Form)
{
    return qobject_cast<const TClientEdit *>(Form) || qobject_cast<const TRVEditor *>(Form) ||
           qobject_cast<const TAppPage *>(Form);
}

// Writes the normal rectangle, the window state and the screen's index to the user's settings,
// which RestoreGeometry reads at the next start. A chooser writes nothing, so its size does not
// replace that of the main window.
void TMain::FormClose()
{
    if (DDMode || !ksDM)
        return;
    const Qt::WindowStates state = windowState();
    ksDM->SetToCurrentUser(QStringLiteral("WindowState"), StoredWindowStateText(state.testFlag(Qt::WindowMinimized),
                                                                                state.testFlag(Qt::WindowMaximized)));
    ksDM->SetToCurrentUser(QStringLiteral("Width"), QString::number(aWidth));
    ksDM->SetToCurrentUser(QStringLiteral("Height"), QString::number(aHeight));
    ksDM->SetToCurrentUser(QStringLiteral("Left"), QString::number(aLeft));
    ksDM->SetToCurrentUser(QStringLiteral("Top"), QString::number(aTop));
    const QList<QScreen *> screens = QGuiApplication::screens();
    // indexOf gives -1 for a screen that is not in the list; the index stored is then 0.
    ksDM->SetToCurrentUser(QStringLiteral("MonitorNum"), QString::number(std::max<qsizetype>(0, screens.indexOf(screen()))));
}

// Returns true when the form is gone or has given up its place, and false only when it refused and
// is still showing. A null form counts as closed. With DoActivateForm a form in a tab is brought
// to the front first, so the user sees what a question is about.
bool TMain::CloseForm(QWidget *Form, bool DoActivateForm)
{
    if (!Form)
        return true;
    // close() may delete the form, so after that call it is reached only through this guarded
    // pointer. The tab index is read beforehand for the same reason.
    QPointer<QWidget> form = Form;
    const int index = FormTabIndex(Form);
    if (DoActivateForm && index >= 0)
        ActivateForm(Form, false, nullptr, false);
    // A form asked to close is cancelled: its own close decision asks about its changes.
    if (auto *edit = qobject_cast<TClientEdit *>(Form))
        edit->ModalResult = 2;
    else if (auto *editor = qobject_cast<TRVEditor *>(Form))
        editor->ModalResult = 2;
    const bool closed = form->close();
    // Events the form posted while closing are delivered now, so the tests below see its final
    // state.
    QCoreApplication::sendPostedEvents();
    if (!form)
        return true;
    // A form may answer false and yet have hidden itself; only one that is still showing counts as
    // a refusal.
    if (!closed && !form->isHidden())
        return false;
    if (!form)
        return true;
    // A form that did not give its tab back itself (its close handler does) gives it back here.
    form->setProperty("dvTabFormClosing", true);
    // The index is compared again because the form's own close handler may have released the tab
    // already. Without this test the tab that has moved into that place, belonging to another
    // form, could be deleted.
    if (index >= 0 && FormTabIndex(form) == index) {
        SetFormTabIndex(form, -1);
        DeleteMultiTab(index, nullptr, false);
    }
    if (form == ActiveForm)
        ActiveForm = nullptr;
    // Deletion is left to the event loop, since this call may have been started from one of the
    // form's own handlers.
    form->deleteLater();
    return true;
}

// Only a TGlavni takes part; a null pointer or another kind of form is passed over. A screen that
// remembers no focused control gets the focus itself.
void TMain::FocusFormGrid(QWidget *Form)
{
    auto *glavni = qobject_cast<TGlavni *>(Form);
    if (!glavni)
        return;
    SafeSetFocus(glavni->LastFocusedControl ? glavni->LastFocusedControl.data() : glavni);
}

// ---- keys and dropped files -------------------------------------------------------------------------------

bool TMain::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sits on the application and sees the events of other windows too, hence the tests
    // on the watched object or on its window. Returning true ends the delivery, so a branch that
    // only takes note of an event must fall through to the end.
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && watched->isWidgetType() &&
        static_cast<QWidget *>(watched)->window() == this) {
        // The window sees keys before its controls.
        auto *key = static_cast<QKeyEvent *>(event);
        if (type == QEvent::KeyPress && ksDM && key->modifiers().testFlag(Qt::ControlModifier))
            ksDM->CtrlPressed = true;
        const bool ctrlTab = (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                             key->modifiers().testFlag(Qt::ControlModifier);
        // One stroke arrives as ShortcutOverride and then as KeyPress. Accepting the first tells
        // Qt to deliver the key as an ordinary press and not as a shortcut; the tab moves only on
        // the second, as one stroke would otherwise move it twice.
        if (ctrlTab) {
            if (type == QEvent::KeyPress)
                CycleMultiTab(key->key() == Qt::Key_Backtab || key->modifiers().testFlag(Qt::ShiftModifier));
            event->accept();
            return true;
        }
        // Plain Tab is reported to CMDialogKey but not consumed here, so the usual change of focus
        // can still follow.
        if (type == QEvent::KeyPress && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab))
            CMDialogKey(key);
        if (type == QEvent::KeyPress && HandleFormKey(key))
            return true;
    }
    if (watched == TrackChangesL && type == QEvent::MouseButtonRelease) {
        TrackChangeCollectionBtnClick();
        return true;
    }
    if (type == QEvent::ToolTip && watched->isWidgetType() && ShowGridCellHint(static_cast<QWidget *>(watched), event))
        return true;
    // A press only sets the flag, while a release takes it from the modifiers still held. Letting
    // go of a letter with Ctrl still down therefore keeps it true.
    if (type == QEvent::KeyRelease && ksDM && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this)
        ksDM->CtrlPressed = static_cast<QKeyEvent *>(event)->modifiers().testFlag(Qt::ControlModifier);
    if (watched == this && type == QEvent::WindowActivate)
        FormActivate();
    if (watched == MultiTabControl && type == QEvent::Resize)
        CheckMultiTabControlSize();
    if (watched == TreeViewSplitter)
        return SplitterEvent(event);
    if (watched == PanelLevaStranW)
        return FloatingPanelEvent(event);
    if (watched == ShowHideTreeBtn && type == QEvent::MouseButtonRelease) {
        ShowHideTreeBtnClick();
        return true;
    }
    if (watched == TreeView->viewport()) {
        if (type == QEvent::MouseButtonPress) {
            PressedNode = TreeView->itemAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            ClickedNode = PressedNode;
        } else if (type == QEvent::MouseButtonRelease) {
            // The work waits for the next turn of the event loop, after the tree has dealt with
            // the release itself. TreeViewMouseUp may hide the panel, which should not happen in
            // the middle of the tree's own handling.
            const QPoint pos = static_cast<QMouseEvent *>(event)->position().toPoint();
            QTimer::singleShot(0, this, [this, pos] { TreeViewMouseUp(PressedNode, pos); });
        }
    }
    if (watched == TreeView && (type == QEvent::Resize || type == QEvent::Show))
        PlaceShowHideTreeBtn();
    return QMainWindow::eventFilter(watched, event);
}

// Returns true for a key that is used up; false lets it travel on to the focused control.
bool TMain::HandleFormKey(QKeyEvent *Key)
{
    switch (Key->key()) {
    case Qt::Key_Backspace: {
        QWidget *focus = QApplication::focusWidget();
        // Backspace goes up one node only when no screen is current or the focus is inside its
        // master grid. Elsewhere it has to remain the key that deletes text.
        const bool inGrid = CurGlavni && CurGlavni->MasterFrame && focus && CurGlavni->MasterFrame->isAncestorOf(focus);
        if ((!CurGlavni || inGrid) && NazajSBtn->isVisible() && NazajSBtn->isEnabled()) {
            NazajSBtnClick();
            return true;
        }
        return false;
    }
    case Qt::Key_Escape:
        if (DDMode) {
            ModalResult = 2;
            close();
            return true;
        }
        return false;
    default:
        break;
    }
    // The PDF viewer of the current screen takes its paging and zoom keys.
    QWidget *focus = QApplication::focusWidget();
    if (!CurGlavni || !focus)
        return false;
    // The viewer is the focused control's parent or grandparent.
    QWidget *parent = focus->parentWidget();
    IkPDFViewer *viewer = parent ? dynamic_cast<IkPDFViewer *>(parent) : nullptr;
    if (!viewer && parent && parent->parentWidget())
        viewer = dynamic_cast<IkPDFViewer *>(parent->parentWidget());
    if (!viewer)
        return false;
    // Plus and minus zoom only from the numeric keypad; the same signs on the main keyboard go on
    // to the control.
    const bool keypad = Key->modifiers().testFlag(Qt::KeypadModifier);
    switch (Key->key()) {
    case Qt::Key_PageDown:
        viewer->NextPDFPage();
        return true;
    case Qt::Key_PageUp:
        viewer->PrevPDFPage();
        return true;
    case Qt::Key_Plus:
        if (!keypad)
            return false;
        viewer->Zoom(25);
        return true;
    case Qt::Key_Minus:
        if (!keypad)
            return false;
        viewer->Zoom(-25);
        return true;
    case Qt::Key_Home:
        viewer->FirstPDFPage();
        return true;
    case Qt::Key_End:
        viewer->LastPDFPage();
        return true;
    default:
        return false;
    }
}

void TMain::keyPressEvent(QKeyEvent *event) { QMainWindow::keyPressEvent(event); }

void TMain::keyReleaseEvent(QKeyEvent *event) { QMainWindow::keyReleaseEvent(event); }

// Setting the index emits currentChanged, so MultiTabControlChange runs just as it does after a
// click on the tab.
void TMain::CycleMultiTab(bool Backwards)
{
    const int next = CycledTabIndex(MultiTabControl->currentIndex(), MultiTabControl->count(), Backwards);
    MultiTabControl->setCurrentIndex(next);
}

void TMain::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMain::dropEvent(QDropEvent *event)
{
    // dragEnterEvent accepts any address, but only local files are taken here. A drop of web
    // addresses gives an empty list, with which AcceptFiles does nothing.
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->acceptProposedAction();
    AcceptFiles(paths);
}

// Files that cannot go into the link are named to the user one by one, and the rest are opened
// together. With one of three refused, 1 < 3 and the link is processed; with all refused, or no
// paths at all, it is not.
void TMain::AcceptFiles(const QStringList &Paths)
{
    QStringList refused;
    const QString link = DroppedFilesLink(Paths, &refused);
    for (const QString &path : refused)
        ShowWarningBox(QStringLiteral("Datoteke \"%1\" ni mogoče odpreti: njeno ime vsebuje znak \">\".").arg(path));
    if (refused.size() < Paths.size())
        ProcessUrl(link, true);
}


QWidget *TMain::RacunaloBtn() const { return RacunaloBtnW; }

// ---- display modes -------------------------------------------------------------------------------------

int TMain::TreeTabStripWidth() const { return TreeTabControl->fontMetrics().height() + 8; }

// Applies a display mode to the tree panel. Modes 0 and 1 hide it, 3 and 6 leave only the strip, 5
// floats it over the work area, and other values dock it beside a movable splitter.
// Current_TREEVIEW is written at the very end, so until then it still names the mode being left.
void TMain::NastaviDrevo(int Vidno)
{
    auto *row = static_cast<QHBoxLayout *>(centralWidget()->findChild<QWidget *>(QStringLiteral("MiddlePanel"))->layout());
    QWidget *panel = PanelLevaStranW;
    const bool docked = row->indexOf(panel) >= 0;
    // Index 1 is the panel's place between the strip and the splitter, in the order
    // BuildComponents added them. The test makes a second docking harmless.
    auto dock = [&] {
        if (row->indexOf(panel) < 0)
            row->insertWidget(1, panel);
    };
    auto undock = [&] {
        if (docked)
            row->removeWidget(panel);
    };
    // Leaving mode 5 stores the floating width first. The docking branch below reads TreeViewWidth
    // back, so a width dragged while floating carries over to the docked panel; after the switch
    // this would come too late.
    if (Current_TREEVIEW == 5 && Vidno != 5 && ksDM)
        ksDM->SetToCurrentUser(QStringLiteral("TreeViewWidth"), QString::number(panel->width()));
    for (QWidget *w : {static_cast<QWidget *>(NazajSBtn), static_cast<QWidget *>(DrevoSBtn),
                       static_cast<QWidget *>(HBackSBtn), static_cast<QWidget *>(HForwardSBtn)})
        w->setVisible(Vidno != 0);
    TreeView->setVisible(Vidno != 0);
    TreeTabControl->setFixedWidth(TreeTabStripWidth());
    switch (Vidno) {
    case 0:
    case 1:
        dock();
        panel->hide();
        TreeViewSplitter->hide();
        TreeTabControl->hide();
        break;
    case 3:
        undock();
        panel->hide();
        TreeViewSplitter->show();
        TreeViewSplitter->setEnabled(false);
        TreeTabControl->show();
        break;
    case 5: {
        // Outside the layout the panel must be placed by hand, to the right of the strip, and
        // raised above the work area. The splitter is disabled because FloatingPanelEvent resizes
        // the panel from its own edge.
        undock();
        TreeViewSplitter->show();
        TreeViewSplitter->setEnabled(false);
        TreeTabControl->show();
        const QRect tab = TreeTabControl->geometry();
        panel->setParent(TreeTabControl->parentWidget());
        panel->setGeometry(tab.left() + TreeTabStripWidth(), tab.top(), panel->width(),
                           std::max(tab.height(), TreeTabControl->parentWidget()->height()));
        panel->show();
        panel->raise();
        break;
    }
    case 6:
        dock();
        panel->hide();
        TreeViewSplitter->show();
        TreeViewSplitter->setEnabled(false);
        TreeTabControl->show();
        break;
    default: {
        dock();
        bool ok = false;
        const int stored = ksDM ? ksDM->GetFromCurrentUser(QStringLiteral("TreeViewWidth")).toInt(&ok) : 0;
        // Without a usable stored width the panel keeps the one it has.
        if (ok && stored > 0)
            panel->setFixedWidth(stored);
        panel->show();
        TreeViewSplitter->show();
        TreeViewSplitter->setEnabled(true);
        TreeTabControl->hide();
        break;
    }
    }
    if (Vidno == 5 || Vidno == 3)
        panel->setProperty("LeftBevel", false);
    else
        panel->setProperty("LeftBevel", true);
    ShowHideTreeBtn->setToolTip(::DoLocalize(959, QStringLiteral("Skrij podrobnosti")));
    ShowHideTreeBtn->show();
    PlaceShowHideTreeBtn();
    ShowTreePath();
    // During the first set-up the focus is left alone. Later the floating tree takes it, and in
    // the other modes it returns to the active form's grid.
    if (ProgramStarted) {
        if (Vidno == 5)
            TreeView->setFocus();
        else
            FocusFormGrid(ActiveForm);
    }
    Current_TREEVIEW = Vidno;
}

// The viewport's width leaves out a vertical scroll bar, so the label stands beside the bar and
// not on it. A tree at 0 with a viewport of 250 and a label 16 wide gives x = 250 - 16 - 2 = 232.
// It is raised because no layout keeps it above the tree.
void TMain::PlaceShowHideTreeBtn()
{
    if (!ShowHideTreeBtn || !TreeView)
        return;
    ShowHideTreeBtn->adjustSize();
    const QRect tree = TreeView->geometry();
    ShowHideTreeBtn->move(tree.left() + TreeView->viewport()->width() - ShowHideTreeBtn->width() - 2, tree.top() + 2);
    ShowHideTreeBtn->raise();
}

void TMain::TreeTabControlMouseUp() { NastaviDrevo(TabStripClickMode(Current_TREEVIEW)); }

void TMain::ShowHideTreeBtnClick() { NastaviDrevo(ShowHideTreeBtnMode(Current_TREEVIEW)); }

// In mode 5 a release beside a node's caption folds the panel back to the strip, while one on the
// caption leaves it open. A row starting at 40 with a text of 100 and an icon of 16 ends at 40 +
// 100 + 16 + 8 = 164: x = 150 keeps the panel and x = 170 folds it.
void TMain::TreeViewMouseUp(QTreeWidgetItem *Pressed, const QPoint &ReleasePos)
{
    if (Current_TREEVIEW == 5) {
        const QRect caption = Pressed ? TreeView->visualItemRect(Pressed) : QRect();
        const int captionRight = Pressed ? caption.left() + TreeView->fontMetrics().horizontalAdvance(Pressed->text(0)) +
                                                   TreeView->iconSize().width() + 8
                                         : 0;
        if (!Pressed || ReleasePos.x() > captionRight)
            NastaviDrevo(3);
    }
    // The mode is tested again because the branch above may just have changed it to 3.
    if (Current_TREEVIEW != 5)
        FocusFormGrid(ActiveForm);
}

// Called when the dragging ends. At least 20 pixels remain, so the panel cannot shrink to nothing,
// and the width goes into the user's settings at once.
void TMain::TreeViewSplitterMoved(int NewWidth)
{
    PanelLevaStranW->setFixedWidth(std::max(20, NewWidth));
    if (ksDM)
        ksDM->SetToCurrentUser(QStringLiteral("TreeViewWidth"), QString::number(PanelLevaStranW->width()));
    TreeView->viewport()->update();
}

// Handles the dragging of the docked panel's edge. A disabled splitter, as in modes 3, 5 and 6,
// lets its events pass.
bool TMain::SplitterEvent(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (!TreeViewSplitter->isEnabled() ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    switch (type) {
    case QEvent::MouseButtonPress:
        // Screen coordinates are used because the splitter moves along with the panel, which would
        // shift local ones. A drag from 400 to 430 with a starting width of 268 gives 298.
        DragStartX = int(mouse->globalPosition().x());
        DragStartWidth = PanelLevaStranW->width();
        return true;
    case QEvent::MouseMove:
        if (mouse->buttons() & Qt::LeftButton)
            PanelLevaStranW->setFixedWidth(std::max(20, DragStartWidth + int(mouse->globalPosition().x()) - DragStartX));
        // A movement without the left button is consumed too, but changes nothing.
        return true;
    case QEvent::MouseButtonRelease:
        TreeViewSplitterMoved(PanelLevaStranW->width());
        return true;
    default:
        return false;
    }
}

bool TMain::FloatingPanelEvent(QEvent *event)
{
    // In mode 5 the floating panel is resized from its last 4 pixels on the right.
    const QEvent::Type type = event->type();
    if (Current_TREEVIEW != 5)
        return false;
    if (type == QEvent::Leave) {
        PanelLevaStranW->unsetCursor();
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const int edge = PanelLevaStranW->width();
    switch (type) {
    case QEvent::MouseButtonPress: {
        const int x = int(mouse->position().x());
        // With a width of 268 the zone covers x = 264 to 267. A press further left is passed on.
        if (mouse->button() == Qt::LeftButton && x >= edge - 4 && x < edge) {
            FloatingResize = true;
            DragStartX = int(mouse->globalPosition().x());
            DragStartWidth = edge;
            return true;
        }
        return false;
    }
    case QEvent::MouseMove: {
        const int x = int(mouse->position().x());
        // Once a drag has begun it goes on wherever the pointer is; the edge zone matters only for
        // starting it and for the cursor's shape. The floating panel keeps at least 40 pixels.
        if (FloatingResize) {
            PanelLevaStranW->setFixedWidth(std::max(40, DragStartWidth + int(mouse->globalPosition().x()) - DragStartX));
            PanelLevaStranW->resize(PanelLevaStranW->width(), PanelLevaStranW->height());
            return true;
        }
        PanelLevaStranW->setCursor(x >= edge - 4 && x < edge ? Qt::SplitHCursor : Qt::ArrowCursor);
        return false;
    }
    case QEvent::MouseButtonRelease:
        if (FloatingResize) {
            // The new width is not stored here; NastaviDrevo writes it when mode 5 is left.
            FloatingResize = false;
            return true;
        }
        return false;
    default:
        return false;
    }
}

// ---- other handlers -----------------------------------------------------------------------------------------

void TMain::NazajSBtnClick()
{
    // Without a selection, or on a top-level node, there is nothing above to go to and the click
    // has no effect.
    QTreeWidgetItem *selected = TreeView->currentItem();
    if (selected && selected->parent())
        IzberiNode(selected->parent(), !TreeView->hasFocus());
}

void TMain::RacunaloBtnClick() { RunCalculator(); }

void TMain::ClassicViewPupClick()
{
    if (!ksDM)
        return;
    // The two settings mirror each other and must change together: ClassicView true goes with "0"
    // and false with "1".
    ksDM->ClassicView = !ksDM->ClassicView;
    ksDM->ClientLookType = ksDM->ClassicView ? QStringLiteral("0") : QStringLiteral("1");
}

// The main window also makes mode 1 the session's look, which AfterFormShow reads for new windows;
// a chooser hides only its own tree.
void TMain::DrevoSkritoPupClick()
{
    NastaviDrevo(1);
    if (!DDMode && ksDM)
        ksDM->TreeViewLookType = 1;
}

void TMain::Uporabnikodigitalnopotrdilo1Click()
{
    if (ksDM)
        ksDM->ShowSelectedCertificate();
}

// Called by eventFilter when the window becomes active, so that the active form is activated along
// with it.
void TMain::FormActivate()
{
    if (!DDMode && ActiveForm)
        ActivateForm(ActiveForm, false, QString());
}

bool TMain::ProgTreeHasChild(int ksProgTreeId) { return NajdiChildNode(ksProgTreeId) != nullptr; }

void TMain::SelectProgTreeChild(int ksProgTreeId)
{
    if (!TreeView)
        return;
    // Expanding comes first, as it runs OnItemExpanded at once, before NajdiChildNode looks for
    // the child.
    if (QTreeWidgetItem *selected = TreeView->currentItem(); selected && !selected->isExpanded())
        selected->setExpanded(true);
    if (QTreeWidgetItem *child = NajdiChildNode(ksProgTreeId))
        IzberiNode(child, true);
}

// Clicking the button keeps DocOKBtnClick the one place where a pick is decided, and a disabled
// button lets nothing through.
void TMain::ConfirmPick()
{
    if (DocOKBtn)
        DocOKBtn->click();
}

// Closes the chooser with result 1 if the master grid's current row may be picked. The result is
// first reset to 0, so a row that is not accepted leaves the window open and undecided.
void TMain::DocOKBtnClick()
{
    ModalResult = 0;
    if (!ksDM || !CurGlavni || !CurGlavni->MasterFrame || CurGlavni->MasterFrame->isHidden())
        return;
    TGridFrame *master = CurGlavni->MasterFrame;
    QString rule = Root_TreeDDResult;
    QString leaf = Root_TreeIsLeafField;
    // If either of the two is missing, both are read from the view's record, so the rule and the
    // field it is applied to come from the same source.
    if (rule.isEmpty() || leaf.isEmpty()) {
        if (!ksDM->LocateView(master->Current_ksViewId, true))
            return;
        const TField *r = ksDM->ksViewCDS->FindField(QStringLiteral("TreeDDResult"));
        const TField *l = ksDM->ksViewCDS->FindField(QStringLiteral("TreeIsLeafField"));
        rule = r ? r->AsString() : QString();
        leaf = l ? l->AsString() : QString();
    }
    // The value stays empty when no leaf field is named, the grid's set is closed or the field is
    // not in it; ChooserAccepts then judges by the other arguments.
    QString value;
    if (!leaf.isEmpty() && master->ClientDataSet->Active())
        if (const TField *f = master->ClientDataSet->FindField(leaf))
            value = f->AsString();
    if (ChooserAccepts(ksDM->CheckModuleStructure(2, QStringLiteral("001.086")), leaf, rule, value)) {
        ModalResult = 1;
        close();
    }
}

// ---- what a grid frame's activity run asks of the main window -----------------------------------------
namespace {

// A new screen window for the screen of an activity, with the root filter values its record gave.
void OpenScreenWithFilters(TMain &Main, QObject *Sender, int ksScreenId, const QStringList &RootFilterValues)
{
    if (!ksDM)
        return;
    TksDM &dm = *ksDM;
    // The window is created before the screen is looked up. If the screen is not found, it still
    // opens, with the screen id but without module and caption.
    TGlavni *window = Main.CreateNewGlavni(Sender, false, false, -1);
    if (!window)
        return;
    TNodeValues values;
    values.ksScreenId = ksScreenId;
    TClientDataSet *screens = dm.ksScreenCDS.get();
    if (screens->Active() && kLocate(screens, QStringLiteral("ksScreenId"), std::vector<Variant>{Variant(ksScreenId)})) {
        // The screen's row leads to its module record, and that one to the program module. An
        // empty or non-numeric id becomes -1.
        values.ksDMxId = StrToIntDef(screens->FieldByName(QStringLiteral("ksDMxId"))->AsString().trimmed(), -1);
        TClientDataSet *modules = dm.ksDMxCDS.get();
        if (modules->Active() && kLocate(modules, QStringLiteral("ksDMxId"), std::vector<Variant>{Variant(values.ksDMxId)}))
            values.ksProgramModuleId =
                    StrToIntDef(modules->FieldByName(QStringLiteral("ksProgramModuleId"))->AsString().trimmed(), -1);
        values.Text = screens->FieldByName(QStringLiteral("Caption"))->AsString();
    }
    // The values are kept twice: as a list in the window and as one text in the node values, where
    // "A" and "B" are joined by a line break. Both are set before AssignNodeInfoToGlavni hands the
    // node values to the window.
    window->Root_FilterValues = RootFilterValues;
    values.RootFilterValues = window->Root_FilterValues.join(QStringLiteral("\r\n"));
    values.IsLeaf = QStringLiteral("0");
    values.RootPositionId = -1;
    Main.AssignNodeInfoToGlavni(window, values);
    Main.Current_TREEVIEW = 1;
    Main.ActivateForm(window, true, nullptr, false);
}

} // namespace

void TMain::OpenActivityScreen(TGridFrame &Frame, int ksScreenId, const QString &Init_SetFieldNames)
{
    if (!ksDM)
        return;
    // The filter values are worked out from the calling frame's data and filters before the new
    // window is created, so that they reflect the row the activity was started on.
    QStringList filters;
    ksDM->EveluateRootFilterValues(&Frame, Init_SetFieldNames, filters, Frame.ClientDataSet.get(), &Frame.Filters);
    OpenScreenWithFilters(*this, &Frame, ksScreenId, filters);
}

// Acts only when the frame belongs to a TGlavni and the tab bar is visible. The screen is brought
// to the front before it closes, and it stays open if it refuses.
void TMain::CloseActivityScreen(TGridFrame &Frame)
{
    auto *window = qobject_cast<TGlavni *>(Frame.Owner);
    if (window && MultiTabControl && MultiTabControl->isVisible())
        CloseForm(window, true);
}
