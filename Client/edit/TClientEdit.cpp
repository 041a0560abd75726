/*
 * Builds and runs the window that edits one record. The constructor creates the panels, buttons,
 * page control and timer in code and connects them to their handlers. The request supplies the
 * view, the record position and the insert state, while the rows sit in one data set behind DS
 * that can be exchanged for a borrowed one. MultiTabIndex ties the form to its tab in the main
 * window for activation, caption and closing. Closing asks first, then runs the form's own close
 * step, and reports to the main window only after the event is accepted.
 */
#include "Client/edit/TClientEdit.h"
#include "Client/shell/Mainp.h"

#include "Client/helpers/kFilterInfo.h"
#include "Client/helpers/kShellHelpers.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The deferred free of a component, posted to the window that frees it (the message 1035 of the form).
class TAsyncFreeEvent : public QEvent
{
public:
    static QEvent::Type Kind()
    {
        // The number is registered once, on first use. Qt may hand out another one when the wished
        // value is taken, so events must be compared with Kind() and not with a constant.
        static const auto kind = QEvent::Type(QEvent::registerEventType(QEvent::User + 1035));
        return kind;
    }
    explicit TAsyncFreeEvent(QObject *component) : QEvent(Kind()), Component(component) {}
    // The pointer turns null if the component dies before the event arrives, so it is not deleted
    // twice.
    QPointer<QObject> Component;
};

} // namespace

TClientEdit::TClientEdit(QWidget *parent)
    : QWidget(parent), RequestDoc(std::make_unique<TXMLDocument>()), ClientDataSet(new TClientDataSet())
{
    DS = new TDataSource(this);
    DS->SetDataSet(ClientDataSet.get());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The top panel: the form's buttons on the left, the pick button on the right.
    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto *top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(4, 4, 4, 4);
    ButtonsPanel = new QWidget(TopPanel);
    ButtonsPanel->setObjectName(QStringLiteral("ButtonsPanel"));
    auto *buttons = new QHBoxLayout(ButtonsPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    // The twenty buttons in toolbar order; which of them show is the toolbar's (until then OK, Cancel, Save).
    for (const auto &[name, image] : ToolbarButtons()) {
        Q_UNUSED(image);
        const QString buttonName = QString::fromLatin1(name);
        // The pick button is made further down, in the right-hand panel, so it is left out of this
        // row.
        if (buttonName == QLatin1String("PickBtn"))
            continue;
        auto *button = new QPushButton(ButtonsPanel);
        button->setObjectName(buttonName);
        // Without a focus policy a click leaves the focus in the field being edited.
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
        button->setVisible(buttonName == QLatin1String("OkBtn") || buttonName == QLatin1String("CancelBtn") ||
                           buttonName == QLatin1String("SaveBtn"));
    }
    // Both pointers are used at once without a null check, so ToolbarButtons() has to go on
    // listing these two names.
    OkBtn = ToolbarButton(QStringLiteral("OkBtn"));
    CancelBtn = ToolbarButton(QStringLiteral("CancelBtn"));
    OkBtn->setText(QStringLiteral("V redu"));
    CancelBtn->setText(QStringLiteral("Prekliči"));
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(OkBtn); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(CancelBtn); });
    const std::pair<const char *, void (TClientEdit::*)(QObject *)> handlers[] = {
            {"SaveBtn", &TClientEdit::SaveBtnClick},
            {"SaveToStoreBtn", &TClientEdit::SaveToStoreBtnClick},
            {"SendToStoreBtn", &TClientEdit::SendToStoreBtnClick},
            {"RejectFromStoreBtn", &TClientEdit::RejectFromStoreBtnClick},
            {"DeleteBtn", &TClientEdit::DeleteBtnClick},
            {"ExportBtn", &TClientEdit::ExportBtnClick},
            {"CopyBtn", &TClientEdit::CopyBtnClick},
    };
    // A name without a button is passed over. The handler is copied into h because a structured
    // binding cannot be captured by its plain name before C++20.
    for (const auto &[name, handler] : handlers)
        if (QPushButton *button = ToolbarButton(QString::fromLatin1(name)))
            connect(button, &QPushButton::clicked, this, [this, button, h = handler] { (this->*h)(button); });
    DS->OnDataChange = [this](TDataSource *, TField *Field) { DSDataChange(Field); };
    TopRightPanel = new QWidget(TopPanel);
    TopRightPanel->setObjectName(QStringLiteral("TopRightPanel"));
    auto *right = new QHBoxLayout(TopRightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    PickBtn = new QPushButton(QStringLiteral("..."), TopRightPanel);
    PickBtn->setObjectName(QStringLiteral("PickBtn"));
    PickBtn->setFixedWidth(28);
    right->addWidget(PickBtn);
    top->addWidget(ButtonsPanel);
    top->addStretch(1);
    top->addWidget(TopRightPanel);
    layout->addWidget(TopPanel);

    // The header and status panels arrange their children in rows; empty until the lifecycle fills them.
    HeaderPanel = new QWidget(this);
    HeaderPanel->setObjectName(QStringLiteral("HeaderPanel"));
    HeaderPanel->hide();
    StatusPanel = new QWidget(this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    auto *statusRow = new QHBoxLayout(StatusPanel);
    statusRow->setContentsMargins(4, 2, 4, 2);
    StatusImage = new QLabel(StatusPanel);
    StatusImage->setObjectName(QStringLiteral("StatusImage"));
    StatusImage->setFixedSize(32, 32);
    StatusLabel = new QLabel(QStringLiteral(" "), StatusPanel);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusBevel = new QWidget(StatusPanel);
    StatusBevel->setObjectName(QStringLiteral("StatusBevel"));
    statusRow->addWidget(StatusImage);
    statusRow->addWidget(StatusLabel, 1);
    statusRow->addWidget(StatusBevel);
    StatusPanel->hide();
    layout->addWidget(HeaderPanel);
    layout->addWidget(StatusPanel);
    // The filters let eventFilter call HeaderPanelResize when either panel changes its size.
    HeaderPanel->installEventFilter(this);
    StatusPanel->installEventFilter(this);

    HeaderPageControl = new QTabWidget(this);
    HeaderPageControl->setObjectName(QStringLiteral("HeaderPageControl"));
    HeaderPageControl->hide();
    HeaderSplitter = new QWidget(this);
    HeaderSplitter->setObjectName(QStringLiteral("HeaderSplitter"));
    HeaderSplitter->setFixedHeight(4);
    HeaderSplitter->hide();
    // The builder places the page control; until then it stays out of sight.
    ePageControl = new QTabWidget(this);
    ePageControl->setObjectName(QStringLiteral("ePageControl"));
    ePageControl->hide();
    layout->addWidget(HeaderPageControl);
    layout->addWidget(HeaderSplitter);
    layout->addWidget(ePageControl, 1);
    // Qt also emits this signal while pages are being added or removed, so the handler waits until
    // the form is created and no arranging of tabs is under way.
    connect(ePageControl, &QTabWidget::currentChanged, this, [this] {
        if (EditCreated && !arrangingTabs)
            ePageControlChange(ePageControl);
    });
    WatchTabChanges();

    // The probe: a drop-down list 19 pixels wide in the form's font, never shown.
    EditWidthHeight = new QComboBox(this);
    EditWidthHeight->setObjectName(QStringLiteral("EditWidthHeight"));
    EditWidthHeight->setEditable(false);
    EditWidthHeight->resize(19, EditWidthHeight->sizeHint().height());
    EditWidthHeight->hide();

    // The focus target of exit checks; it also shows the error of a failed re-show over the whole form.
    TestLabel = new QLabel(this);
    TestLabel->setObjectName(QStringLiteral("TestLabel"));
    // A label takes no focus by default, so the policy is needed for it to serve as a focus
    // target. One pixel in size and lowest in the stack, it stays out of the way.
    TestLabel->setFocusPolicy(Qt::StrongFocus);
    TestLabel->setWordWrap(true);
    TestLabel->setAlignment(Qt::AlignCenter);
    TestLabel->setFixedSize(1, 1);
    TestLabel->lower();
    ActivatedTimer = new QTimer(this);
    // The timer is only prepared here; once started it fires every 200 milliseconds until it is
    // stopped.
    ActivatedTimer->setInterval(200);
    ActivatedTimer->setSingleShot(false);
    connect(ActivatedTimer, &QTimer::timeout, this, [this] { ActivatedTimerTimer(); });
    setWindowTitle(QStringLiteral("ClientEdit"));
    resize(778, 418);
    // These two run last, when all the widgets made above exist.
    FormCreate();
    MakeEditActions();
}

void TEditDataSetRelease::operator()(TClientDataSet *DataSet) const
{
    // A borrowed data set is left to its lender; the smart pointer only lets go of it.
    if (Owned)
        delete DataSet;
}

void TClientEdit::UseDataSet(TClientDataSet *DataSet)
{
    // Null is ignored, and so is the set already in use: resetting the pointer to itself would
    // delete an owned set and keep its address.
    if (!DataSet || DataSet == ClientDataSet.get())
        return;
    // The order matters: reset releases the old set under its own Owned flag, and only then is the
    // flag cleared for the borrowed one. Clearing it first would leak an owned set.
    ClientDataSet.reset(DataSet);
    ClientDataSet.get_deleter().Owned = false;
    DS->SetDataSet(DataSet);
}

int TClientEdit::EditViewId() const
{
    // Without a request the view id is -1; EditRecordId answers the same way, and EditIsInsert
    // gives false.
    return Request.IsNull() ? -1 : Request.Body().Master_ksViewId();
}

int TClientEdit::EditRecordId() const
{
    return Request.IsNull() ? -1 : Request.Body().MasterViewPosition();
}

bool TClientEdit::EditIsInsert() const
{
    return !Request.IsNull() && Request.Body().MasterViewIsInsert();
}

// ---- the main window ---------------------------------------------------------------------------------------

bool TClientEdit::MainActivatingForm()
{
    const TMain *main = TMain::MainWindow();
    return main && main->ActivateFormInProgress;
}

void TClientEdit::SetMainTabCaption(const QString &Caption)
{
    // A form without a tab has a negative index, and its caption change is dropped.
    if (TMain *main = TMain::MainWindow(); main && MultiTabIndex >= 0)
        main->SetMultiTabCaption(MultiTabIndex, Caption);
}

void TClientEdit::FormActivate()
{
    // A form of the tab row that stands as a window of its own brings its tab forward.
    TMain *main = TMain::MainWindow();
    // An activation already in progress is not started again, as it can itself cause the window
    // event that leads here.
    if (!main || MultiTabIndex < 0 || InParentControl() || main->ActivateFormInProgress)
        return;
    main->ActivateForm(this, false, nullptr, false);
}

bool TClientEdit::MainReorganizingFrame()
{
    const TMain *main = TMain::MainWindow();
    return main && main->ReorganizingFrame;
}

// The result is false, with nothing changed, when there is no main window or no right-hand panel;
// the caller then has to show the form itself.
bool TClientEdit::ShowInMainWindow(bool ClassicView)
{
    TMain *main = TMain::MainWindow();
    if (!main || !main->PanelDesnaStran)
        return false;
    MultiTabIndex = main->GetNewMultiTab();
    if (ClassicView) {
        // A sizeable window of its own, framed by five pixels.
        setParent(main, Qt::Window);
        setContentsMargins(5, 5, 5, 5);
    } else {
        setParent(main->PanelDesnaStran);
        // The plain widget flag removes any window flags, so the form sits inside the panel.
        setWindowFlags(Qt::Widget);
        setContentsMargins(0, 0, 0, 0);
        if (main->PanelDesnaStran->layout())
            main->PanelDesnaStran->layout()->addWidget(this);
        resize(main->PanelDesnaStran->size());
        CustomSized = true;
    }
    // The index is checked against the tab row before use: with 3 tabs, 0 to 2 are accepted.
    if (main->MultiTabControl && MultiTabIndex >= 0 && MultiTabIndex < main->MultiTabControl->count())
        main->MultiTabControl->setCurrentIndex(MultiTabIndex);
    show();
    main->ActivateForm(this, false, nullptr, false);
    return true;
}

TClientEdit::~TClientEdit()
{
    // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
    RunClosingStep([&] {
        // The flag is set first, so a close event from here on asks no more questions.
        Destroying = true;
        // The filter objects belong to the form and are deleted with it.
        qDeleteAll(Filters);
        // The components are the form's children; the list only names them.
        for (QObject *c : std::as_const(components))
            disconnect(c, &QObject::destroyed, this, nullptr);
        // The signals are cut before this because Qt deletes the children after the members of
        // this class are gone; a destroyed signal would then reach a list that no longer exists.
        components.clear();
    });
}

QWidget *TClientEdit::EditCurrentPage() const { return ePageControl ? ePageControl->currentWidget() : nullptr; }

void TClientEdit::ShowRecordAfterActivity(bool Refetch)
{
    if (Refetch)
        LoadRecord();
    DoOnFormShow(nullptr, false);
}

int TClientEdit::AddEditTabPage(QWidget *Page, const QString &Caption, int ksEditTabId)
{
    // The tab id travels with the page as its Tag property, so it stays right when pages are moved
    // and their indexes change.
    Page->setProperty("Tag", ksEditTabId);
    return ePageControl->addTab(Page, Caption);
}

// No page gives -1, while a page that never received a Tag gives 0.
int TClientEdit::EditTabId(const QWidget *Page) { return Page ? Page->property("Tag").toInt() : -1; }

void TClientEdit::AfterFormShow() { EditActivated = true; }

// The close box or the window's close: the close decision first (Client/edit/TClientEditClose.cpp).
void TClientEdit::closeEvent(QCloseEvent *event)
{
    // A close that was already decided, or one during destruction, goes straight to the base
    // class.
    if (!closeDecided && !Destroying) {
        if (!FormCloseQuery()) {
            // Ignoring the event keeps the window open, and FormClose is not run.
            event->ignore();
            return;
        }
        FormClose();
    }
    QWidget::closeEvent(event);
    // The screen or form that opened the record comes into view again.
    if (event->isAccepted())
        TMain::FormClosed(MultiTabIndex, SenderForm.data());
}

// ---- components ----------------------------------------------------------------------------------------------

void TClientEdit::AddComponent(QObject *Component)
{
    // Null and repeated components are skipped, so each entry has one place in the list and one
    // connection.
    if (!Component || components.contains(Component))
        return;
    components.append(Component);
    // A component that is deleted elsewhere takes itself off the list, so no dead pointer stays in
    // it.
    connect(Component, &QObject::destroyed, this, [this](QObject *gone) { components.removeOne(gone); });
}

int TClientEdit::ComponentIndex(const QObject *Component) const
{
    return int(components.indexOf(const_cast<QObject *>(Component)));
}

QObject *TClientEdit::Component(int Index) const
{
    // An index outside the list gives null; this covers the -1 that ComponentIndex returns for an
    // unknown component.
    return Index >= 0 && Index < components.size() ? components.at(Index) : nullptr;
}

// The pointer may be null when the component died while its release was waiting; deleting null
// does nothing.
void TClientEdit::AsyncFreeComponent(QObject *Component) { delete Component; }

void TClientEdit::PostAsyncFree(QObject *Component)
{
    // The release waits for the event loop, so a component can ask for it from within its own
    // handler. The main window does it when it is the owner, otherwise the form posts an event to
    // itself.
    QWidget *owner = OwnerWindowHandle(this);
    if (!owner)
        owner = this;
    if (auto *main = qobject_cast<TMain *>(owner)) {
        // The guarded pointer is copied into the queued call and is null there if the component
        // has gone in the meantime.
        QPointer<QObject> c(Component);
        QMetaObject::invokeMethod(main, [main, c] { main->AsyncFreeComponent(c.data()); }, Qt::QueuedConnection);
        return;
    }
    // A form in its own window frees through its own handler.
    QApplication::postEvent(this, new TAsyncFreeEvent(Component));
}

bool TClientEdit::event(QEvent *event)
{
    // The activation event is not consumed here; it goes on to the base class, unlike the release
    // event below.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    if (event->type() == TAsyncFreeEvent::Kind()) {
        AsyncFreeComponent(static_cast<TAsyncFreeEvent *>(event)->Component.data());
        return true;
    }
    return QWidget::event(event);
}

bool TClientEdit::eventFilter(QObject *watched, QEvent *event)
{
    // A resize is only noticed and still passes through the filters below.
    if (event->type() == QEvent::Resize) {
        if (watched == HeaderPanel || watched == StatusPanel)
            HeaderPanelResize();
    }
    // TabEvent is asked only when FieldEvent did not take the event; true from either keeps it
    // from the watched widget.
    if (FieldEvent(watched, event) || TabEvent(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void TClientEdit::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

int TClientEdit::CompListIndex(const QString &FieldName) const
{
    // Rules and captions look up many names on each exit; the index is built again when the list changes.
    if (CompListAtSize != CompList.size() || CompListAtData != CompList.constData()) {
        CompListAt.clear();
        // Equal names at 0 and 4 are entered as 4 first and then overwritten with 0, so the lookup
        // returns 0.
        for (int i = int(CompList.size()) - 1; i >= 0; --i) // the first of equal names wins
            CompListAt[CompList.at(i).first.toCaseFolded()] = i;
        CompListAtSize = CompList.size();
        CompListAtData = CompList.constData();
    }
    const auto at = CompListAt.constFind(FieldName.toCaseFolded());
    // The stored index is trusted only if it lies within the list and the name there still matches
    // without regard to case.
    if (at != CompListAt.constEnd() && *at < CompList.size() &&
        CompList.at(*at).first.compare(FieldName, Qt::CaseInsensitive) == 0)
        return *at;
    // This scan catches a name changed in place; a name that is not in the list also passes
    // through it before -1 is returned.
    for (int i = 0; i < CompList.size(); ++i)
        if (CompList.at(i).first.compare(FieldName, Qt::CaseInsensitive) == 0) {
            // No list has the size -1, so the next call builds the index again.
            CompListAtSize = -1; // the list was changed in place
            return i;
        }
    return -1;
}

QWidget *TClientEdit::CompListControl(const QString &FieldName) const
{
    const int i = CompListIndex(FieldName);
    // The result is null for an unknown field and also for an entry that is not a widget.
    return i >= 0 ? qobject_cast<QWidget *>(CompList.at(i).second) : nullptr;
}

TTabInfo *TClientEdit::TabInfo(const QString &ksEditTabId) const
{
    // The id must match exactly, case included. The returned object stays owned by TabList.
    for (const auto &entry : TabList)
        if (entry.first == ksEditTabId)
            return entry.second.get();
    return nullptr;
}

// ---- the tab's scroll box ------------------------------------------------------------------------------------

TEditScrollBox::TEditScrollBox(QWidget *parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Qt must not size the content itself, because FitContent sets its size from the scroll range.
    setWidgetResizable(false);
    content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollBoxContent"));
    setWidget(content);
}

void TEditScrollBox::SetRange(int Horizontal, int Vertical)
{
    // Negative ranges count as 0, which leaves the view's own size as the only limit.
    horzRange = std::max(0, Horizontal);
    vertRange = std::max(0, Vertical);
    FitContent();
}

int TEditScrollBox::ClientWidth() const { return viewport()->width(); }

int TEditScrollBox::ClientHeight() const { return viewport()->height(); }

void TEditScrollBox::FitContent()
{
    // The content is the view's size, or the scroll range where that is larger.
    const QSize view = maximumViewportSize();
    // With a view of 400 by 300 and a range of 600 by 200 the content becomes 600 by 300. The view
    // is measured without scroll bars, so their appearance does not change the result.
    const int w = std::max(view.width(), horzRange);
    const int h = std::max(view.height(), vertRange);
    if (content->size() != QSize(w, h))
        content->resize(w, h);
}

void TEditScrollBox::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    FitContent();
    // The callback runs last, so it finds the content already fitted to the new size.
    if (OnResize)
        OnResize();
}
