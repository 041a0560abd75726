/*
 * Builds a grid frame's controls, menus and lists, readies and empties them for the window that
 * holds the frame, and finds the request the frame works with. The constructor makes the controls,
 * then fills the menus from one table, and connects most handlers after that. AfterCreate then
 * sets the starting ids, makes the lists and puts on images and localised texts; BeforeDestroy
 * takes the lists, filters and content views down again, and the destructor frees the rest in a
 * fixed order. The request and the screen window's flags are looked up through the host at each
 * call instead of being stored in the frame.
 */
#include "Client/grid/TGridFrame.h"

#include "Client/controls/TChromiumBrowser.h"
#include "Client/controls/kCSFooterControl.h"
#include "Client/controls/kPDFViewer.h"
#include "Client/controls/kScheduler.h"
#include "Client/controls/kWebBrowser.h"
#include "Client/controls/TChromiumBrowser.h"
#include "Client/helpers/kLocalization.h"
#include "Client/transport/TChart.h"
#include "Client/transport/TScheduler.h"
#include "Client/grid/GridHost.h"
#include "Client/grid/GridHostSteps.h"
#include "Client/grid/GridWidthWatch.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/Colors.h"
#include "Platform/ui/ImageList.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QTreeWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// ---- what the data module reads --------------------------------------------------------------------------

namespace {
// The cast is unchecked: it holds only for a link that is the base part of a TGridFrame, so a link
// object made on its own must not come here.
const TGridFrame &Frame(const TGridFrameSessionLink *link) { return *static_cast<const TGridFrame *>(link); }
} // namespace

int TGridFrameSessionLink::Current_ksScreenViewId() const { return Frame(this).Current_ksScreenViewId; }
int TGridFrameSessionLink::Current_ksScreenViewLayoutId() const { return Frame(this).Current_ksScreenViewLayoutId; }
int TGridFrameSessionLink::Current_ksLayoutId() const { return Frame(this).Current_ksLayoutId; }
// Hands out the frame's own list, not a copy; its pointers are gone once FreeFilters has run.
const QList<PCustomFilterInfo *> &TGridFrameSessionLink::Filters() const { return Frame(this).Filters; }
QString TGridFrameSessionLink::ViewCaption() const { return Frame(this).ViewCaption; }

const TXMLRequest &TGridFrameSessionLink::Request() const
{
    // Stands in when the frame has no host request. Being static it outlives the call, so the
    // returned reference stays valid; all frames without a request share it.
    static const TXMLRequest none;
    const IXMLRequest *slot = Frame(this).RequestSlot();
    return slot ? *slot : none;
}

// ---- construction ------------------------------------------------------------------------------------------

namespace {

// The button belongs to its Qt parent. The move and select buttons pass no text and stay blank
// until AfterCreate finds their images.
QToolButton *ToolButton(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setAutoRaise(true);
    return b;
}

// Editable is true for the value boxes SimpleFind and SimpleFilter, which take typed text, and
// false for SimpleFindL and SimpleFilterL, which only let the user pick from the list.
QComboBox *Combo(QWidget *parent, const char *name, bool editable)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    c->setMaxVisibleItems(15);
    return c;
}

} // namespace

TGridFrame::TGridFrame(QWidget *parent)
    : QWidget(parent), ClientDataSet(std::make_unique<TClientDataSet>()),
      GridClientDataSet(std::make_unique<TClientDataSet>())
{
    setObjectName(QStringLiteral("GridFrame"));
    // Controls come before menus: BuildMenus ends by hanging SysLayoutPopup on LayoutBtn, which is
    // made here.
    BuildComponents();
    BuildMenus();
    // The layout menu's items exist once the menus are built.
    ConnectLayoutMenu();
    ConnectColumnMenu();
    ConnectRecordMenu();
    ConnectPrintingItems();
    ConnectClipboardItems();
    ConnectFilterMenu();
    ConnectPainting();
    ConnectSelection();
    ConnectSorting();
    ConnectKeys();
}

TGridFrame::~TGridFrame()
{
    // Raised before anything is freed, so that code reached from the steps below can tell that the
    // frame is going.
    Destroying = true;
    // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
    RunClosingStep([&] {
        // A host that never called BeforeDestroy still leaves nothing behind; the table's close handlers
        // read the grid, which goes first.
        ClientDataSet->BeforeClose = nullptr;
        ClientDataSet->AfterClose = nullptr;
        FreeFilters();
        delete kScheduler;
        // The navigator, the grid and the data source read the tables, which go with the members, before
        // the children would.
        delete Navigator;
        // Deleting a child by hand also takes it off its parent's list, so QWidget's destructor
        // does not free it a second time.
        delete Grid;
        delete CSFooterControl;
        delete DataSource;
    });
}

// Stacks the frame from top to bottom: filter panel, activity buttons, grid, footer, error text
// with its button, bottom row. The order of the addWidget calls on the outer layout is the order
// on screen, so a new panel has to be added at its place. Parts with nothing to show yet start
// hidden.
void TGridFrame::BuildComponents()
{
    DataSource = new TDataSource(this);
    DataSource->SetDataSet(ClientDataSet.get());
    ClientDataSet->BeforeClose = [this](TDataSet *) { ClientDataSetBeforeClose(); };
    ClientDataSet->AfterClose = [this](TDataSet *) { ClientDataSetAfterClose(); };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Filter panel: the tool row on top, the filter buttons under it.
    FilterPanel = new QWidget(this);
    FilterPanel->setObjectName(QStringLiteral("FilterPanel"));
    auto *filterLayout = new QVBoxLayout(FilterPanel);
    filterLayout->setContentsMargins(0, 0, 0, 0);
    filterLayout->setSpacing(0);
    CommonToolPanel = new QWidget(FilterPanel);
    CommonToolPanel->setObjectName(QStringLiteral("CommonToolPanel"));
    auto *tools = new QHBoxLayout(CommonToolPanel);
    tools->setContentsMargins(2, 2, 2, 2);
    tools->setSpacing(2);
    LayoutBtn = ToolButton(CommonToolPanel, "LayoutBtn", QStringLiteral("Pogled"));
    LayoutBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    LayoutBtn->setLayoutDirection(Qt::RightToLeft); // the glyph right of the text
    // A press opens the menu at once. The menu itself is set at the end of BuildMenus.
    LayoutBtn->setPopupMode(QToolButton::InstantPopup);
    PreviewBtn = ToolButton(CommonToolPanel, "PreviewBtn", QStringLiteral("P"));
    PrintBtn = ToolButton(CommonToolPanel, "PrintBtn", QStringLiteral("N"));
    GenDocBtn = ToolButton(CommonToolPanel, "GenDocBtn", QStringLiteral("D"));
    SendEmailBtn = ToolButton(CommonToolPanel, "SendEmailBtn", QStringLiteral("@"));
    // One click handler tells these apart by their tags.
    PreviewBtn->setProperty("Tag", 1);
    // PrintBtn is given no tag, and an unset property reads as 0 through toInt. That leaves 0 for
    // print, 1 for preview, 2 for e-mail and 3 for the document.
    GenDocBtn->setProperty("Tag", 3);
    SendEmailBtn->setProperty("Tag", 2);
    SimpleFindL = Combo(CommonToolPanel, "SimpleFindL", false);
    SimpleFind = Combo(CommonToolPanel, "SimpleFind", true);
    SimpleFindBtn = ToolButton(CommonToolPanel, "SimpleFindBtn", QStringLiteral("?"));
    SimpleFilterL = Combo(CommonToolPanel, "SimpleFilterL", false);
    SimpleFilterKindBtn = ToolButton(CommonToolPanel, "SimpleFilterKindBtn", QStringLiteral(" "));
    SimpleFilter = Combo(CommonToolPanel, "SimpleFilter", true);
    SimpleFilterBtn = new QPushButton(QStringLiteral("="), CommonToolPanel);
    SimpleFilterBtn->setObjectName(QStringLiteral("SimpleFilterBtn"));
    SimpleFilterBtn->setFixedWidth(24);
    SQLFilterCB = new QCheckBox(CommonToolPanel);
    SQLFilterCB->setObjectName(QStringLiteral("SQLFilterCB"));
    SQLFilterL = new QLabel(QStringLiteral("Napredni filter ..."), CommonToolPanel);
    SQLFilterL->setObjectName(QStringLiteral("SQLFilterL"));
    ShowHideFrameBtn = ToolButton(CommonToolPanel, "ShowHideFrameBtn", QStringLiteral("-"));
    QFont bold = ShowHideFrameBtn->font();
    bold.setBold(true);
    ShowHideFrameBtn->setFont(bold);
    ShowHideFrameBtn->hide();
    // The order of this list is the order of the row from left to right. The stretch added after
    // it pushes ShowHideFrameBtn to the far end.
    for (QWidget *w : std::initializer_list<QWidget *>{LayoutBtn, PreviewBtn, PrintBtn, GenDocBtn, SendEmailBtn,
                                                       SimpleFindL, SimpleFind, SimpleFindBtn, SimpleFilterL,
                                                       SimpleFilterKindBtn, SimpleFilter, SimpleFilterBtn, SQLFilterCB,
                                                       SQLFilterL})
        tools->addWidget(w);
    tools->addStretch();
    tools->addWidget(ShowHideFrameBtn);
    filterLayout->addWidget(CommonToolPanel);
    // The tool row flows into one or two rows by its width, which it learns only once laid out, and again
    // whenever a tab, a splitter or the window changes it.
    WatchWidth(CommonToolPanel, [this] { CommonToolPanelResize(); });
    FilterFPanel = new QScrollArea(FilterPanel);
    FilterFPanel->setObjectName(QStringLiteral("FilterFPanel"));
    FilterFPanel->setFrameShape(QFrame::NoFrame);
    FilterFPanel->setWidgetResizable(true);
    FilterFPanel->setWidget(new QWidget(FilterFPanel));
    // Caps what the filter buttons may take from the grid: rows that need more than 73 pixels are
    // scrolled inside the area instead of making it taller.
    FilterFPanel->setMaximumHeight(73);
    FilterFPanel->hide(); // shown when the frame has filter buttons
    filterLayout->addWidget(FilterFPanel);
    layout->addWidget(FilterPanel);

    ButtonsPanel = new QWidget(this);
    ButtonsPanel->setObjectName(QStringLiteral("ButtonsPanel"));
    // A layout made with a widget as its parent installs itself on that widget, which is why the
    // next line can reach it through layout().
    new QHBoxLayout(ButtonsPanel);
    ButtonsPanel->layout()->setContentsMargins(0, 0, 0, 0);
    ButtonsPanel->hide();
    layout->addWidget(ButtonsPanel);
    // The activity buttons are filled before the frame has its width, and the user widens and narrows it.
    WatchWidth(ButtonsPanel, [this] { ButtonsPanelResize(); });

    Grid = new TkCSDBGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetDataSource(DataSource);
    // Rows are picked whole and several at a time, and stay marked while the focus is elsewhere,
    // so a command started from a button or menu still shows which rows it concerns.
    Grid->SetOptions(dgColumnResize | dgMultiSelect | dgCancelOnExit | dgRowSelect | dgAlwaysShowSelection |
                     dgColLines | dgRowLines | dgTitles);
    // Without tracking, Qt sends move events only while a mouse button is held down.
    Grid->setMouseTracking(true);
    // The one stretch factor in the outer layout: spare height goes to the grid and not to the
    // panels around it.
    layout->addWidget(Grid, 1);
    CSFooterControl = new TkCSFooterControl(this);
    CSFooterControl->setObjectName(QStringLiteral("CSFooterControl"));
    Grid->SetFooterComponent(CSFooterControl);
    CSFooterControl->hide();
    layout->addWidget(CSFooterControl);
    ErrorLabel = new QLabel(this);
    ErrorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    ErrorLabel->setWordWrap(true);
    ErrorLabel->hide();
    layout->addWidget(ErrorLabel);
    // A first caption only. LocalizeTexts later copies ErrorLabel's text here, which is built from
    // the same text id 86.
    ErrButton = new QPushButton(LocalizeText(86, QStringLiteral("Osveži")) + QStringLiteral(" ..."), this);
    ErrButton->setObjectName(QStringLiteral("ErrButton"));
    ErrButton->hide();
    layout->addWidget(ErrButton, 0, Qt::AlignLeft);

    GridBottomPanel = new QWidget(this);
    GridBottomPanel->setObjectName(QStringLiteral("GridBottomPanel"));
    auto *bottom = new QHBoxLayout(GridBottomPanel);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(4);
    RecordNumberLabel = new QLabel(QStringLiteral(" 0/0  "), GridBottomPanel);
    RecordNumberLabel->setObjectName(QStringLiteral("RecordNumberLabel"));
    RecordNumberLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Navigator = new TDBNavigator(GridBottomPanel);
    Navigator->setObjectName(QStringLiteral("Navigator"));
    Navigator->SetDataSource(DataSource);
    // Post and cancel are left out of the visible set, although LocalizeTexts gives them hints as
    // well.
    Navigator->SetVisibleButtons(NavButton(nbFirst) | NavButton(nbPrior) | NavButton(nbNext) | NavButton(nbLast) |
                                 NavButton(nbInsert) | NavButton(nbDelete) | NavButton(nbEdit) | NavButton(nbRefresh));
    // The navigator itself asks nothing before a delete; NavigatorBeforeAction, set below, is
    // called ahead of the button's action.
    Navigator->ConfirmDelete = false;
    Navigator->Flat = true;
    Navigator->BeforeAction = [this](TNavigateBtn button) { NavigatorBeforeAction(Navigator, button); };
    GridBottomToolBar = new QToolBar(GridBottomPanel);
    GridBottomToolBar->setObjectName(QStringLiteral("GridBottomToolBar"));
    GridBottomToolBar->setFloatable(false);
    GridBottomToolBar->setMovable(false);
    MoveUpDownBtn = ToolButton(GridBottomToolBar, "MoveUpDownBtn");
    MoveUpBtn = ToolButton(GridBottomToolBar, "MoveUpBtn");
    MoveDownBtn = ToolButton(GridBottomToolBar, "MoveDownBtn");
    SelectBtn = ToolButton(GridBottomToolBar, "SelectBtn");
    SelectAllBtn = ToolButton(GridBottomToolBar, "SelectAllBtn");
    DeselectAllBtn = ToolButton(GridBottomToolBar, "DeselectAllBtn");
    // Only the width is fixed here. The height follows in AfterCreate, once the height of the
    // bottom panel has been worked out from fonts and icons.
    for (QToolButton *b : {MoveUpDownBtn, MoveUpBtn, MoveDownBtn, SelectBtn, SelectAllBtn, DeselectAllBtn}) {
        b->setFixedWidth(40);
        GridBottomToolBar->addWidget(b);
    }
    bottom->addWidget(RecordNumberLabel);
    bottom->addWidget(Navigator);
    bottom->addWidget(GridBottomToolBar);
    bottom->addStretch();
    layout->addWidget(GridBottomPanel);

    AutoRefreshTimer = new QTimer(this);
    AutoRefreshTimer->setObjectName(QStringLiteral("AutoRefreshTimer"));
    // Sets the pace in milliseconds without starting the timer; the same goes for the 300 of
    // ShowDetailTimer, whose timeout is connected further down.
    AutoRefreshTimer->setInterval(5000);
    ShowDetailTimer = new QTimer(this);
    ShowDetailTimer->setObjectName(QStringLiteral("ShowDetailTimer"));
    ShowDetailTimer->setInterval(300);

    connect(ErrButton, &QPushButton::clicked, this, [this] { ErrButtonClick(); });
    connect(SimpleFilterBtn, &QPushButton::clicked, this, [this] { SimpleFilterBtnClick(); });
    // The record number has two triggers, a change reported by the data source and a new position
    // reported by the grid. Both end in the same method, so the label has one place that writes
    // its text.
    connect(DataSource, &TDataSource::DataChanged, this, [this] { RefreshRecordNumberLabel(Grid); });
    Grid->OnUpdateRecordPosition = [this] { RefreshRecordNumberLabel(Grid); };
    ClientDataSet->AfterScroll = [this](TDataSet *dataSet) { ClientDataSetAfterScroll(dataSet); };
    ShowDetailTimer->setProperty("Tag", 0);
    connect(ShowDetailTimer, &QTimer::timeout, this, [this] { ShowDetailTimerTimer(); });
    // These three come last, when every control of the frame exists.
    ConnectShowHideFrameBtn();
    ConnectQuickSearch();
    ConnectRecordChecks();
}

// ---- menus ---------------------------------------------------------------------------------------------------

namespace {

// One item of a menu: where it goes (a menu of the frame or a submenu made by an earlier row), its name,
// its localisation id (0: the caption stays), its caption, the text after the localised caption, its tag
// and shortcut. A row with submenu set makes a submenu instead of an item.
struct TMenuRow
{
    const char *Menu;
    const char *Name;
    int Id;
    // A caption of a single hyphen makes a separator. Until LocalizeTexts has run this is the text
    // the item shows.
    const char16_t *Caption;
    // Goes behind the translated text, as with the tool tips; it stays empty in every row below.
    const char *Suffix = "";
    // Has a meaning only within its own group, because the numbers repeat: 1 is carried by
    // FSumPup, AgregateFunction1Pup, DrevesniPup and Print_LandscapePup alike. A handler has to
    // know which group its item belongs to before it reads the tag.
    int Tag = 0;
    const char *Shortcut = "";
    // The row's name then also serves as the Menu value of the rows that fill the submenu, which
    // must stand further down in the table.
    bool Submenu = false;
};

// clang-format off
const TMenuRow kMenuRows[] = {
    // The record menu: record items, column items, the column's print totals and its aggregate function.
    {"PopupMenu", "GenerateDocumentPup", 247, u"Izdelaj dokument", "", 0, "", true},
    {"PopupMenu", "SaveReportAsDocumentPup", 920, u"Shrani izpis kot dokument", "", 0, "", true},
    {"PopupMenu", "AttachDocumentPup", 248, u"Pripni dokument", "", 0, "", true},
    {"PopupMenu", "SendEmailPup", 249, u"Pošlji", "", 0, "", true},
    {"PopupMenu", "LineSendEmailPup", 0, u"-"},
    {"PopupMenu", "PickPup", 250, u"Izberi"},
    {"PopupMenu", "LinePickPup", 0, u"-"},
    {"PopupMenu", "EditPup", 251, u"Odpri ...", "", 0, "F4"},
    {"PopupMenu", "InsertPup", 252, u"Dodaj ...", "", 0, "F7"},
    {"PopupMenu", "DeletePup", 253, u"Briši", "", 0, "F8"},
    {"PopupMenu", "NastaviPup", 254, u"Nastavi vsem ..."},
    {"PopupMenu", "IzprazniPup", 255, u"Izprazni vsem ..."},
    {"PopupMenu", "ReplacePup", 256, u"Zamenjaj vsem ..."},
    {"PopupMenu", "OpenEditPup", 257, u"Odpri", "", 0, "", true},
    {"PopupMenu", "LineOpenEditPup", 0, u"-"},
    {"PopupMenu", "ObrniIzborPup", 258, u"Obrni izbor"},
    {"PopupMenu", "IzberiVsePup", 259, u"Izberi vse", "", 0, "Ctrl+A"},
    {"PopupMenu", "LineIzberiVsePup", 0, u"-"},
    {"PopupMenu", "RefreshPup", 260, u"Osveži"},
    {"PopupMenu", "IzvozPup", 261, u"Izvozi podatke v datoteko ..."},
    {"PopupMenu", "IzvoziPupAndOpen", 1639, u"Izvozi podatke v datoteko in odpri ..."},
    {"PopupMenu", "ScriptPup", 262, u"Izdelaj skripto označenih vrstic ..."},
    {"PopupMenu", "PreviewEditPup", 263, u"Predogled", "", 0, "", true},
    {"PopupMenu", "PrintEditPup", 264, u"Natisni", "", 0, "", true},
    {"PopupMenu", "LinePrintEditPup", 0, u"-"},
    {"PopupMenu", "CopyPup", 270, u"Kopiraj", "", 0, "Ctrl+C"},
    {"PopupMenu", "CutPup", 271, u"Izreži", "", 0, "Ctrl+X"},
    {"PopupMenu", "PastePup", 272, u"Prilepi", "", 0, "Ctrl+V"},
    {"PopupMenu", "PasteSpecialPup", 273, u"Posebno lepljenje ..."},
    {"PopupMenu", "LineExpandAllPup", 0, u"-"},
    {"PopupMenu", "ExpandAllPup", 274, u"Razširi vse"},
    {"PopupMenu", "CollapseAllPup", 275, u"Zloži vse"},
    {"PopupMenu", "TranslateGridColumPup", 265, u"Prevedi ..."},
    {"PopupMenu", "RenameColumnPup", 266, u"Preimenuj stolpec ..."},
    {"PopupMenu", "HideColumnPup", 267, u"Skrij stolpec"},
    {"PopupMenu", "ShowColumnPup", 268, u"Pokaži stolpce ..."},
    {"PopupMenu", "LineEditViewSpecPup", 0, u"-"},
    {"PopupMenu", "EditViewSpecPup", 269, u"Pokaži vse podatke stolpca"},
    {"PopupMenu", "FSumPup", 332, u"Prikazuj skupno vsoto na izpisu", "", 1},
    {"PopupMenu", "FSumGroupByOnlyPup", 333, u"Prikazuj samo vmesne vsote", "", 5},
    {"PopupMenu", "FSumLeafPup", 334, u"Prikazuj skupno vsoto listov drevesa na izpisu", "", 2},
    {"PopupMenu", "FSumLastPup", 335, u"Prikazuj vrednost zadnjega zapisa na izpisu", "", 3},
    {"PopupMenu", "FSumFirstPup", 336, u"Prikazuj vrednost prvega zapisa na izpisu", "", 4},
    {"PopupMenu", "FSumNewLinePup", 337, u"Izpiši v novi vrstici", "", 6},
    {"PopupMenu", "FSumBarcodePup", kBarcodePrintTextId, u"Izpiši črtno kodo (barcode)", "", 7},
    {"PopupMenu", "FGroupByPup", 338, u"Grupiraj podatke po tem polju"},
    {"PopupMenu", "TransponiranjePup", 1139, u"Transponiranje"},
    {"PopupMenu", "AgregateFunctionPup", 340, u"Računaj", "", 0, "", true},
    {"AgregateFunctionPup", "AgregateFunction0Pup", 341, u"Nič", "", 0},
    {"AgregateFunctionPup", "AgregateFunction1Pup", 342, u"Vsoto", "", 1},
    {"AgregateFunctionPup", "AgregateFunction2Pup", 343, u"Število", "", 2},
    {"AgregateFunctionPup", "AgregateFunction3Pup", 344, u"Število različnih", "", 3},
    {"AgregateFunctionPup", "AgregateFunction4Pup", 345, u"Povprečje", "", 4},
    {"AgregateFunctionPup", "AgregateFunction5Pup", 346, u"Najmanjšo vrednost", "", 5},
    {"AgregateFunctionPup", "AgregateFunction6Pup", 347, u"Največjo vrednost", "", 6},
    {"AgregateFunctionPup", "AgregateFunction7Pup", 348, u"Standardno deviacijo", "", 7},
    {"AgregateFunctionPup", "AgregateFunction8Pup", 349, u"Standardno deviacijo populacije", "", 8},
    {"AgregateFunctionPup", "AgregateFunction9Pup", 350, u"Varianco", "", 9},
    {"AgregateFunctionPup", "AgregateFunction10Pup", 351, u"Varianco populacije", "", 10},
    {"AgregateFunctionPup", "AgregateFunction11Pup", 352, u"Transponiraj", "", 11},
    {"AgregateFunctionPup", "AgregateFunction12Pup", 353, u"Transponiraj z vsoto", "", 12},
    {"AgregateFunctionPup", "AgregateFunction13Pup", 354, u"Računaj začetno stanje", "", 13},
    {"AgregateFunctionPup", "AgregateFunction14Pup", 355, u"Računaj končno stanje", "", 14},
    {"AgregateFunctionPup", "AgregateFunction15Pup", 356, u"Kjuč za izračun stanja", "", 15},
    {"AgregateFunctionPup", "AgregateFunction20Pup", 357, u"Saldo", "", 20},
    {"AgregateFunctionPup", "AgregateFunction21Pup", 358, u"Saldo po delnih vsotah", "", 21},
    {"AgregateFunctionPup", "AgregateFunction16Pup", 359, u"Vsoto + Saldo", "", 16},
    {"AgregateFunctionPup", "AgregateFunction17Pup", 360, u"Vsoto + Saldo po delnih vsotah", "", 17},
    {"AgregateFunctionPup", "AgregateFunction18Pup", 361, u"Vsoto preko potomcev", "", 18},
    {"AgregateFunctionPup", "AgregateFunction19Pup", 362, u"Vsoto + Vsoto preko potomcev", "", 19},
    {"AgregateFunctionPup", "AgregateFunction24Pup", 1047, u"Vsoto in ne transponiranja", "", 24},
    // The layout menu.
    {"SysLayoutPopup", "ShowFilterPup", 277, u"Pokaži Filtre ..."},
    {"SysLayoutPopup", "TreePup", 279, u"Način prikaza", "", 0, "", true},
    {"TreePup", "NavadniPup", 280, u"Navadni", "", 0},
    {"TreePup", "DrevesniPup", 281, u"Drevesni", "", 1},
    {"TreePup", "LinearnoDrevoPup", 282, u"Linearno drevo", "", 2},
    {"TreePup", "GrupiranjeDrevesaPup", 1545, u"Grupiranje drevesa", "", 4},
    {"TreePup", "GrupiranjeRaztegnjenoPup", 1546, u"Grupiranje podatkov - raztegnjeno", "", 3},
    {"TreePup", "GrupiranjeStisnjenoPup", 1547, u"Grupiranje podatkov - stisnjeno", "", 5},
    {"SysLayoutPopup", "ExecSqlPup", 283, u"Prikaži podatke ob vstopu"},
    {"SysLayoutPopup", "StartExecSqlPup", 1141, u"Prikaži podatke ob vstopu, osvežuj na zahtevo"},
    {"SysLayoutPopup", "IgnoreRequiredFieldsPup", 284, u"Ne upoštevaj obveznih polj"},
    {"SysLayoutPopup", "IgnoreRequiredFieldsSelectDistinctPup", 285, u"Pokaži le različne zapise"},
    {"SysLayoutPopup", "NacinIzpisaPup", 963, u"Način izpisa", "", 0, "", true},
    {"NacinIzpisaPup", "Print_PortraitPup", 964, u"Pokončno", "", 0},
    {"NacinIzpisaPup", "Print_LandscapePup", 965, u"Ležeče", "", 1},
    {"SysLayoutPopup", "SaveLayoutPup", 286, u"Shrani pogled"},
    {"SysLayoutPopup", "SaveAsLayoutPup", 287, u"Shrani kot nov pogled ..."},
    {"SysLayoutPopup", "DeleteLayoutPup", 288, u"Briši pogled ..."},
    {"SysLayoutPopup", "RenameLayoutPup", 289, u"Preimenuj pogled ..."},
    {"SysLayoutPopup", "SetAsStartLayoutPup", 290, u"Nastavi kot začetni pogled ..."},
    {"SysLayoutPopup", "SetAsDefaultLayoutPup", 291, u"Nastavi kot privzeti pogled ..."},
    {"SysLayoutPopup", "NewScreenPup", 292, u"Shrani kot novo kartico ..."},
    {"SysLayoutPopup", "EditPogledPup", 293, u"Pokaži vse podatke pogleda"},
    {"SysLayoutPopup", "EditScreenViewLayoutPup", 1045, u"Pokaži vse podatke spremenjenih vrednosti pogleda"},
    {"SysLayoutPopup", "EditViewPup", 294, u"Pokaži vse podatke view-ja"},
    {"SysLayoutPopup", "EditScreenViewPup", 295, u"Pokaži vse podatke zavihka"},
    {"SysLayoutPopup", "EditScreenPup", 296, u"Pokaži vse podatke screen-a"},
    {"SysLayoutPopup", "EditDMxPup", 301, u"Pokaži vse podatke dmx-a"},
    {"SysLayoutPopup", "MessageOrderPup", 302, u"Naročila", "", 0, "", true},
    {"MessageOrderPup", "NewMessageOrderPup", 303, u"Dodaj novo naročilo ..."},
    {"SysLayoutPopup", "D1", 304, u"Dodaj nov dogodek"},
    // The menu of a filter button.
    {"FilterPopup", "SetCurrentUserPup", 313, u"Nastavi na <Trenutno prijavljeni>"},
    {"FilterPopup", "SetCurrentEmployeePup", 314, u"Nastavi na <Trenutni zaposleni>"},
    {"FilterPopup", "SetIsNullPup", 315, u"Nastavi na <Prazno>"},
    {"FilterPopup", "SetIsNotNullPup", 316, u"Nastavi na <Izpolnjeno>"},
    {"FilterPopup", "FilterBrisiPup", 1553, u"Izprazni"},
    {"FilterPopup", "GlobalFilterPup", 317, u"Globalni filter"},
    {"FilterPopup", "ComputerFilterPup", 318, u"Vrednost iz nastavitev računalnika"},
    {"FilterPopup", "UserPreferenceFilterPup", 319, u"Vrednost iz nastavitev uporabnika"},
    {"FilterPopup", "UserPreferenceFixedFilterPup", 1137, u"Vrednost iz nastavitev uporabnika (fiksna)"},
    {"FilterPopup", "VrednostIzDrevesaFilterPup", 320, u"Vrednost iz drevesa"},
    {"FilterPopup", "VrednostMasterIdPup", 321, u"Vrednost master Id"},
    {"FilterPopup", "SetDateFromPup", 322, u"Datum od", "", 0, "", true},
    {"FilterPopup", "SetDateToPup", 323, u"Datum do", "", 0, "", true},
    {"FilterPopup", "SetDatePup", 324, u"Datum", "", 0, "", true},
    {"FilterPopup", "SkrijPop", 325, u"Skrij"},
    {"FilterPopup", "OmogociPop", 326, u"Omogoči"},
    {"FilterPopup", "OnemogociPop", 327, u"Onemogoči"},
    {"FilterPopup", "ObvezenPop", 328, u"Podatek obvezen"},
    {"FilterPopup", "SQLPup", 0, u"SQL ..."},
    {"FilterPopup", "ShowFilterViewSpecPup", 329, u"Pokaži vse podatke filtra"},
    {"FilterPopup", "RenameFilterPup", 973, u"Preimenuj filter ..."},
    {"FilterPopup", "TranslateFilterPup", 265, u"Prevedi ..."},
    {"PanelPopup", "PanelShowFilterPup", 0, u"Pokaži filtre ..."},
    {"LayoutBtnMenu", "TranslateLayoutBtnPup", 265, u"Translate ..."},
    {"GroupByPopupMenu", "GroupByPopupMenuCaption", 0, u"Naziv"},
    {"GroupByPopupMenu", "GroupByPopupMenuExpand", 915, u"Full expand"},
    {"GroupByPopupMenu", "GroupByPopupMenuCollaps", 916, u"Full collaps"},
    {"GroupByPopupMenu", "GroupByPopupMenuSort", 0, u"Sortiranje"},
    {"GroupByPopupMenu", "GroupByPopupMenuRemove", 919, u"Odstrani"},
};
// clang-format on

// Localised defaults that differ from the form's caption.
struct TLocalizedDefault
{
    const char *Name;
    const char16_t *Default;
};
// Matched by item name. GroupByPopupMenuExpand, for example, is built with the caption Full
// expand, but LocalizeTexts hands Razširi vse to DoLocalize as its default. An entry whose name is
// in no menu row has no effect.
const TLocalizedDefault kLocalizedDefaults[] = {
    {"TranslateLayoutBtnPup", u"Prevedi ..."},
    {"GroupByPopupMenuExpand", u"Razširi vse"},
    {"GroupByPopupMenuCollaps", u"Zloži vse"},
    {"GroupByPopupMenuRemove", u"Odstrani polje iz grupiranih podatkov"},
};

// Gives the default text for a row's translation: the entry of the same name in
// kLocalizedDefaults, else the caption of the row itself. EditPup has no entry there, so its
// default is its own caption, Odpri ...
QString LocalizedDefault(const TMenuRow &row)
{
    for (const TLocalizedDefault &d : kLocalizedDefaults)
        if (qstrcmp(d.Name, row.Name) == 0)
            return QString::fromUtf16(d.Default);
    return QString::fromUtf16(row.Caption);
}

} // namespace

// Walks kMenuRows once from top to bottom. Each menu made goes into a map under its name, and
// later rows find their parent there: AgregateFunctionPup is first added to PopupMenu as a submenu
// and then takes the AgregateFunction rows that follow it.
void TGridFrame::BuildMenus()
{
    QMap<QString, QMenu *> menus;
    // Sets the frame's member through the reference and enters the menu in the map. The name given
    // here must equal the Menu text of the rows meant for it, letter for letter.
    auto makeMenu = [&](QMenu *&menu, const char *name) {
        menu = new QMenu(this);
        menu->setObjectName(QString::fromLatin1(name));
        menus.insert(menu->objectName(), menu);
    };
    makeMenu(PopupMenu, "PopupMenu");
    makeMenu(SysLayoutPopup, "SysLayoutPopup");
    makeMenu(FilterPopup, "FilterPopup");
    makeMenu(PanelPopup, "PanelPopup");
    // No row names PrintPopup or LayoutPopup, so both are still empty when this method ends.
    makeMenu(PrintPopup, "PrintPopup");
    makeMenu(LayoutBtnMenu, "LayoutBtnMenu");
    makeMenu(GroupByPopupMenu, "GroupByPopupMenu");
    makeMenu(LayoutPopup, "LayoutPopup");
    for (const TMenuRow &row : kMenuRows) {
        // A name that is not in the map yet gives null, and the pointer is used at once. A new
        // menu must therefore be made above, or by an earlier submenu row, before the first row
        // that names it.
        QMenu *parent = menus.value(QString::fromLatin1(row.Menu));
        const QString caption = QString::fromUtf16(row.Caption);
        QAction *action = nullptr;
        if (row.Submenu) {
            QMenu *sub = parent->addMenu(caption);
            sub->setObjectName(QString::fromLatin1(row.Name));
            menus.insert(sub->objectName(), sub);
            // A submenu is represented in its parent by this action. Naming and tagging it below
            // lets MenuItem find submenus and plain items in the same way; the QMenu bears the
            // same name, but a search by type tells the two apart.
            action = sub->menuAction();
        } else if (caption == QLatin1String("-")) {
            // Separators get a name as well, so MenuItem can reach one to show or hide it together
            // with the items around it.
            action = parent->addSeparator();
        } else {
            action = parent->addAction(caption);
            // Tests the first character: in an empty text it is the terminator, and the item gets
            // no shortcut.
            if (*row.Shortcut)
                action->setShortcut(QKeySequence(QString::fromLatin1(row.Shortcut)));
        }
        action->setObjectName(QString::fromLatin1(row.Name));
        // Set on each action, with 0 for rows that give no tag; ItemTag reads it back.
        action->setProperty("Tag", row.Tag);
    }
    LayoutBtn->setMenu(SysLayoutPopup);
    // With this policy Qt leaves a right click on the frame itself to the frame's parent.
    setContextMenuPolicy(Qt::NoContextMenu);
}

// Searches at all depths, since items are children of menus and submenus below the frame, and does
// so anew on each call. Gives null when no action bears the name, so a misspelt name shows up only
// at run time.
QAction *TGridFrame::MenuItem(const QString &Name) const { return findChild<QAction *>(Name); }

// A null item and an item tagged 0 both give 0. Where 0 is a real choice, as for NavadniPup or
// Print_PortraitPup, the caller must check the pointer first to tell them apart.
int TGridFrame::ItemTag(const QAction *Item) { return Item ? Item->property("Tag").toInt() : 0; }

// ---- texts ---------------------------------------------------------------------------------------------------

void TGridFrame::LocalizeTexts()
{
    struct THint
    {
        QWidget *Target;
        int Id;
        const char16_t *Default;
        // Added after translation, so the key reads the same in each language: with its default
        // text SimpleFindBtn shows Najdi (F3).
        const char *Suffix;
    };
    const THint hints[] = {
        {PreviewBtn, 77, u"Predogled", ""},
        {PrintBtn, 78, u"Natisni", ""},
        {GenDocBtn, 79, u"Izdelaj/pripni dokument", ""},
        {SendEmailBtn, 80, u"Pošlji po e-pošti", ""},
        {SimpleFindBtn, 84, u"Najdi", " (F3)"},
        {SimpleFilterBtn, 85, u"Osveži", " (F5)"},
        {MoveUpBtn, 91, u"Premakni gor", ""},
        {MoveDownBtn, 92, u"Premakni dol", ""},
        {MoveUpDownBtn, 836, u"Premakni na ...", ""},
        {SelectBtn, 93, u"Označi", ""},
        {SelectAllBtn, 94, u"Označi vse", ""},
        {DeselectAllBtn, 95, u"Odznači vse", ""},
        {LayoutBtn, 305, u"Pogled", ""},
    };
    for (const THint &h : hints)
        h.Target->setToolTip(DoLocalize(h.Id, QString::fromUtf16(h.Default)) + QLatin1String(h.Suffix));

    struct TNavHint
    {
        TNavigateBtn Button;
        int Id;
        const char16_t *Default;
        const char *Suffix;
    };
    // Covers ten buttons, two more than BuildComponents makes visible. Post and cancel have their
    // texts ready should they be added to the visible set.
    const TNavHint navHints[] = {
        {nbFirst, 96, u"Prvi", ""},          {nbPrior, 97, u"Prejšnji", ""},   {nbNext, 98, u"Naslednji", ""},
        {nbLast, 99, u"Zadnji", ""},         {nbInsert, 100, u"Dodaj", " (F7)"}, {nbDelete, 101, u"Briši", " (F8)"},
        {nbEdit, 102, u"Popravi", " (F4)"},  {nbPost, 103, u"Potrdi", ""},      {nbCancel, 104, u"Prekliči", ""},
        {nbRefresh, 85, u"Osveži", " (F5)"},
    };
    for (const TNavHint &h : navHints)
        Navigator->SetHint(h.Button, DoLocalize(h.Id, QString::fromUtf16(h.Default)) + QLatin1String(h.Suffix));

    // Uses the table that built the menus, so a new row with a text id is translated without a
    // change here. Only the text is replaced; name, tag and shortcut stay as BuildMenus set them.
    for (const TMenuRow &row : kMenuRows) {
        // Such rows keep the caption they were built with: the separators, SQLPup,
        // PanelShowFilterPup, GroupByPopupMenuCaption and GroupByPopupMenuSort.
        if (row.Id == 0)
            continue;
        if (QAction *item = MenuItem(QString::fromLatin1(row.Name)))
            item->setText(DoLocalize(row.Id, LocalizedDefault(row)) + QLatin1String(row.Suffix));
    }
    SQLFilterL->setText(DoLocalize(591, QStringLiteral("Napredni filter ...")));
    ErrorLabel->setText(DoLocalize(86, QStringLiteral("Osveži")) + QStringLiteral(" ..."));
    ErrButton->setText(ErrorLabel->text());
}

// ---- life ------------------------------------------------------------------------------------------------------

namespace {

// Keeps a list that exists and only empties it, so a plain pointer to the list taken earlier stays
// valid when AfterCreate runs again.
template <class T>
void EmptyOrCreate(std::unique_ptr<T> &list)
{
    if (list)
        list->Clear();
    else
        list = std::make_unique<T>();
}

// Leaves a list that exists alone, contents included. Values put in before AfterCreate runs
// therefore survive, which they would not with EmptyOrCreate.
template <class T>
void CreateWhenMissing(std::unique_ptr<T> &list)
{
    if (!list)
        list = std::make_unique<T>();
}

} // namespace

// The one place that names the layout's difference lists: AfterCreate creates them, BeforeDestroy
// frees them and LayoutDiffLists reads them through it, so a list added here is covered by all
// three. It gives the addresses of the owning members, not the lists, because the callers fill and
// reset the members themselves. The order is also that of LayoutDiffLists, so a caller going by
// position depends on it.
std::vector<std::unique_ptr<TNameValueList> *> TGridFrame::LayoutDiffSlots()
{
    return {&Current_Diff_AgregateFunction, &Current_Diff_RequiredFields, &Current_Diff_VisConstraintFields,
            &Current_SVL_Diff_Visible, &Current_Diff_DisplayFormat, &Current_Diff_RangeValueAllowed,
            &Diff_FilterPurpose, &Diff_NegationAllowed, &Current_SVL_Diff_RangeValueAllowed,
            &SVL_Diff_FilterPurpose, &SVL_Diff_NegationAllowed, &Current_Diff_Caption,
            &Current_SVL_Diff_Caption, &Current_Diff_DisplayLabel, &Current_Diff_DisplayWidth,
            &Current_Diff_FSum, &Current_Diff_FGroupBy, &Current_SchedulerSettings,
            &Available_Diff_FGroupBy, &Current_Diff_SortFields};
}

// Plain pointers in the order of the slots; the frame stays the owner. Before AfterCreate and
// after BeforeDestroy the entries are null, though their number is the same.
std::vector<TNameValueList *> TGridFrame::LayoutDiffLists() const
{
    std::vector<TNameValueList *> lists;
    // LayoutDiffSlots is not const because it gives out changeable members. Here they are only
    // read, so the const of this method still holds.
    for (std::unique_ptr<TNameValueList> *slot : const_cast<TGridFrame *>(this)->LayoutDiffSlots())
        lists.push_back(slot->get());
    return lists;
}

// The frame owns the entries of both lists, so one entry must never stand in the two at once, or
// it would be deleted twice. Clearing the lists makes a further call harmless, as when the
// destructor follows BeforeDestroy.
void TGridFrame::FreeFilters()
{
    qDeleteAll(Filters);
    Filters.clear();
    qDeleteAll(KeepFilters_Filters);
    KeepFilters_Filters.clear();
}

// The second half of construction, run for the host once the frame exists. It can run again on the
// same frame: the filters are freed, some lists are emptied, and others keep what they hold.
void TGridFrame::AfterCreate(QWidget *Host)
{
    // An Owner named earlier is kept. This matters because HostObject answers with Owner before it
    // looks at any window above the frame.
    if (!Owner)
        Owner = Host;
    // No layout, root position, edit tab or view is chosen yet; -1 says so here and for the ids
    // set further down.
    Current_ksScreenViewLayoutId = -1;
    RootPositionId = -1;
    QPalette panel = FilterPanel->palette();
    panel.setColor(QPalette::Window, panel.color(QPalette::Base));
    FilterPanel->setPalette(panel);
    // A plain child widget does not paint its own background, so without this the colour set above
    // would not be seen.
    FilterPanel->setAutoFillBackground(true);

    // The data module may be null here. The combo boxes then keep their frames and, further down,
    // the buttons get no images, while the rest of the setup goes on.
    if (ksDM && ksDM->FlatBorders)
        for (QComboBox *c : {SimpleFind, SimpleFilter, SimpleFilterL, SimpleFindL})
            c->setFrame(false);
    // Comes before the bold and underlined fonts below, which are copies of what the label and the
    // button have by then inherited.
    if (parentWidget())
        setFont(parentWidget()->font());
    SimpleFilterAvailable = true;
    CommonPanelAvailable = true;
    QFont bold = ErrorLabel->font();
    bold.setBold(true);
    ErrorLabel->setFont(bold);
    QFont underlined = LayoutBtn->font();
    underlined.setUnderline(true);
    LayoutBtn->setFont(underlined);

    EmptyOrCreate(nnIconValues);
    EmptyOrCreate(nnShortCuts);
    EmptyOrCreate(nnDDListValues);
    CreateWhenMissing(nnFormulaFields);
    CreateWhenMissing(Current_Diff_SortFields);
    CreateWhenMissing(FilterAliasValues);
    CreateWhenMissing(KeepFilterAliases);
    // A pixmap with a real size, even 1 by 1, can be painted on; a default-made one is null and
    // cannot.
    if (!TempBitmap)
        TempBitmap = std::make_unique<QPixmap>(1, 1);
    // Frees the entries left from an earlier run before the frame starts anew; simply clearing the
    // lists would leak them.
    FreeFilters();
    Current_ksEditTabId = -1;
    Current_ksScreenViewId = -1;
    FrameType = 0;
    for (std::unique_ptr<TNameValueList> *list : LayoutDiffSlots())
        CreateWhenMissing(*list);
    // These three are not among LayoutDiffSlots, so BeforeDestroy has to name them as well. A list
    // added here needs adding there too.
    for (auto *list : {&ColorFields, &ExtraLayoutSettingsField, &Current_NavBtnActions})
        CreateWhenMissing(*list);
    EmptyOrCreate(MasterRecordConnections);
    EmptyOrCreate(CalcFields);

    if (ksDM) {
        // The image lists belong to the data module and are made once, by the first frame that
        // finds them missing.
        if (!ksDM->GFImageList)
            ksDM->CreateImageLists();
        struct TButtonImage
        {
            QToolButton *Button;
            int ImageId;
        };
        for (const TButtonImage &b : {TButtonImage{MoveUpBtn, 142}, {MoveDownBtn, 143}, {MoveUpDownBtn, 445},
                                      {SelectBtn, 144}, {SelectAllBtn, 145}, {DeselectAllBtn, 146}}) {
            const int index = ksDM->GetImageIndex(b.ImageId);
            b.Button->setProperty("ImageIndex", index);
            // The index may lie outside the list: -1, or 10 with ten images, leaves the button
            // without an icon, although the number is still kept in its ImageIndex property.
            if (index >= 0 && index < ksDM->Images.size())
                b.Button->setIcon(QIcon(ksDM->Images[index]));
        }
    }
    LocalizeTexts();

    // The bottom row is as high as the taller of a move button and a line of grid text with 2
    // pixels to spare. A button hint of 22 and a font height of 16 give max(22, 18), so 22. It is
    // measured only now because the font and icons set above change both figures.
    const int textHeight = QFontMetrics(Grid->font()).height() + 2;
    GridBottomPanel->setFixedHeight(std::max(MoveUpBtn->sizeHint().height(), textHeight));
    for (QToolButton *b : {MoveUpDownBtn, MoveUpBtn, MoveDownBtn, SelectBtn, SelectAllBtn, DeselectAllBtn})
        b->setFixedHeight(GridBottomPanel->height());
    // Set last, so that whoever tests it finds the lists, images and texts in place.
    FrameCreated = true;
}

// Lets the host empty the frame before its destructor runs. The grid, the navigator and the data
// source stay until then; lists, filters, the open table and the content views go here. Each
// pointer freed is also cleared, so a second call finds nothing left to free.
void TGridFrame::BeforeDestroy(QWidget *Host)
{
    Q_UNUSED(Host);
    Destroying = true;
    FrameCreated = false;
    // Only the link is dropped; the parent frame is not this frame's to free.
    ParentFrame = nullptr;
    delete kScheduler;
    // The destructor deletes this member again, which does nothing once it is null.
    kScheduler = nullptr;
    // Leaves the members null, not empty. Code that can still run from here on must not reach into
    // these lists without a test.
    for (auto *list : {&FilterAliasValues, &KeepFilterAliases, &nnIconValues, &nnShortCuts, &nnDDListValues,
                       &nnFormulaFields, &CalcFields, &ColorFields, &ExtraLayoutSettingsField,
                       &MasterRecordConnections, &Current_NavBtnActions})
        list->reset();
    for (std::unique_ptr<TNameValueList> *list : LayoutDiffSlots())
        list->reset();
    FreeFilters();
    // Closing still calls ClientDataSetBeforeClose and ClientDataSetAfterClose, which the
    // destructor switches off. When they run here Destroying is true, the lists are null and the
    // filters are freed, while the grid is still there to be read.
    if (ClientDataSet->Active())
        ClientDataSet->Close();
    // A view that was never shown is null, and deleting null does nothing, so none of these needs
    // a test.
    delete pdfViewer;
    pdfViewer = nullptr;
    delete WebBrowser;
    WebBrowser = nullptr;
    delete FileURLMemo;
    FileURLMemo = nullptr;
    // The managed scheduler and chart controls exist only once their views were shown.
    delete Scheduler;
    Scheduler = nullptr;
    delete Chart;
    Chart = nullptr;
    TempBitmap.reset();
}

// ---- hosting ---------------------------------------------------------------------------------------------------

QObject *TGridFrame::HostObject() const
{
    // Taken as it is, even when it is no kind of host. The callers cast the result to the kind
    // they need and get null if it does not fit.
    if (Owner)
        return Owner;
    // A host that made the frame without naming itself: the nearest window of a host kind above it.
    for (QObject *p = parent(); p; p = p->parent())
        if (dynamic_cast<IksGridHost *>(p))
            return p;
    // A cast of null gives null again, so the callers test only the result of their cast.
    return nullptr;
}

// Picks the request by where the frame stands: the edit form's, the wizard's, the main window's
// for IsOnDezaDizu, else the screen window's. The first flag that is set decides alone: with
// IsOnEdit set and ParentEdit null the answer is null, and no other host is tried. The pointer
// leads to the host's own object, so use it at once and do not keep it beyond the host.
IXMLRequest *TGridFrame::RequestSlot() const
{
    if (IsOnEdit || IsIndependentOnEdit)
        return ParentEdit ? ParentEdit->GridHostRequest() : nullptr;
    if (IsOnWizard)
        return ParentWizard ? ParentWizard->GridHostRequest() : nullptr;
    // Only the main window and the screen window are found this way; the edit form and the wizard
    // have pointers of their own.
    QObject *host = HostObject();
    if (IsOnDezaDizu) {
        auto *main = dynamic_cast<IksGridMainHost *>(host);
        return main ? main->GridHostRequest() : nullptr;
    }
    auto *screen = dynamic_cast<TGridScreenHost *>(host);
    return screen ? screen->GridHostRequest() : nullptr;
}

// A frame without a host request gets a default-made one, so callers that must know whether there
// is a host have to ask RequestSlot.
IXMLRequest TGridFrame::GetRequest() const
{
    const IXMLRequest *slot = RequestSlot();
    return slot ? *slot : IXMLRequest();
}

// Replaces the request in the host itself, so other frames that use the same slot see the new one
// too. Without a host the value is dropped.
void TGridFrame::SetRequest(const IXMLRequest &Value)
{
    if (IXMLRequest *slot = RequestSlot())
        *slot = Value;
}

void TGridFrame::SetLayoutChanged(bool Value)
{
    // Stored before the refresh, which is given no value of its own. Code that writes
    // FLayoutChanged directly has to refresh the button as well.
    FLayoutChanged = Value;
    RefreshLayoutBtnColor();
}

bool TGridFrame::GetOwnerDDMode() const
{
    // Asked of the window on each call, so a change of its mode counts at once. A host that is not
    // a screen window, or none, reads as false.
    const auto *screen = dynamic_cast<const TGridScreenHost *>(HostObject());
    return screen && screen->DDMode;
}

// Either side can forbid it: the data module for all frames that use it, the screen window for the
// frames it hosts. Without a data module and a screen window nothing forbids it.
bool TGridFrame::IsAutoRefreshForbidden() const
{
    if (ksDM && ksDM->AutoRefreshForbidden)
        return true;
    const auto *screen = dynamic_cast<const TGridScreenHost *>(HostObject());
    return screen && screen->AutoRefreshForbidden;
}

void TGridFrame::SetNotifyStatus(const QString &Status)
{
    // Case does not matter: started and STARTED both turn the record number green, stopped turns
    // it red. A text other than these two leaves the colour as it was.
    const QString status = Status.toUpper();
    QColor colour;
    if (status == QLatin1String("STARTED"))
        colour = ColorToQColor(clGreen);
    else if (status == QLatin1String("STOPPED"))
        colour = ColorToQColor(clRed);
    else
        return;
    QPalette p = RecordNumberLabel->palette();
    p.setColor(QPalette::WindowText, colour);
    RecordNumberLabel->setPalette(p);
}

// Goes through the other button, so both refresh in the same way. Qt ignores click() on a disabled
// button, so while SimpleFilterBtn is disabled this does nothing.
void TGridFrame::ErrButtonClick() { SimpleFilterBtn->click(); }

// ---- host steps of the grid's keys and mouse (GridHostSteps.h) --------------------------------------------------

QPushButton *HostWizardNextButton(const TGridFrame &Frame)
{
    if (!Frame.IsOnWizard || !Frame.ParentWizard)
        return nullptr;
    QWidget *wizard = Frame.ParentWizard->GridHostWidget();
    // Found by object name at any depth, so a wizard must name its button exactly NextBtn for the
    // grid to reach it. Otherwise, as without a widget, the answer is null.
    return wizard ? wizard->findChild<QPushButton *>(QStringLiteral("NextBtn")) : nullptr;
}

// An edit form is told directly, and a screen window around it is then not told. In other cases
// the nearest screen window above the frame gets the control, and Owner is tried only if there is
// none, the reverse of the order in HostObject. If that fails too, nothing is recorded.
void SetHostLastFocusedControl(const TGridFrame &Frame, QWidget *Control)
{
    if ((Frame.IsOnEdit || Frame.IsIndependentOnEdit) && Frame.ParentEdit) {
        Frame.ParentEdit->SetLastFocusedControl(Control);
        return;
    }
    for (QObject *p = Frame.parent(); p; p = p->parent())
        if (auto *screen = dynamic_cast<TGridScreenHost *>(p)) {
            screen->LastFocusedControl = Control;
            return;
        }
    if (auto *screen = dynamic_cast<TGridScreenHost *>(Frame.Owner))
        screen->LastFocusedControl = Control;
}

// Without a main window the answer is false, the same as for a tree entry that has no children.
bool MainTreeHasChild(int ksProgTreeId)
{
    IksGridMainHost *main = IksGridMainHost::Application();
    return main && main->ProgTreeHasChild(ksProgTreeId);
}

// Does nothing without a main window, in step with MainTreeHasChild, which then answers false.
void SelectMainTreeChild(int ksProgTreeId)
{
    if (IksGridMainHost *main = IksGridMainHost::Application())
        main->SelectProgTreeChild(ksProgTreeId);
}
