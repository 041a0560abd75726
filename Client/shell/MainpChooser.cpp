// The lookups' chooser: a second main window in drop-down mode, shown modally over the program until the
// user confirms a record or closes it.
#include "Client/shell/MainpChooser.h"

#include "Client/actions/kDropDownChooser.h"
#include "Client/screens/TGlavni.h"
#include "Client/shell/Mainp.h"
#include "Platform/ui/Screen.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

namespace {

// A QPointer turns null by itself when the window is destroyed, so UnregisterDropDownChooser can
// tell a vanished main window from one still registered.
QPointer<TMain> RegisteredMain;

// Owns a TMain built in drop-down mode and turns its showing into a blocking call. The constructor
// copies the caller's root settings into the window, ShowModal waits in a local event loop, and
// the event filter ends that loop when the window hides. The QObject base is there for the filter.
class TMainChooser : public IksDropDownChooser, public QObject
{
public:
    explicit TMainChooser(TDropDownRoot &Root) : window(std::make_unique<TMain>(true))
    {
        TMain &w = *window;
        w.MultiTabControl->hide();
        w.Current_TREEVIEW = Root.TreeView;
        w.Root_ksProgramModuleId = Root.ksProgramModuleId;
        w.Root_ksDMxId = Root.ksDMxId;
        w.Root_ksScreenId = Root.ksScreenId;
        w.Root_ksProgTreeId = Root.ksProgTreeId;
        w.Root_Original_ksProgTreeId = Root.Original_ksProgTreeId;
        w.Root_Text = Root.Text;
        w.Root_HasChildren = Root.HasChildren;
        w.Root_ImageIndex = Root.ImageIndex;
        w.Root_SelectedIndex = Root.SelectedIndex;
        w.Root_PrefixKeyField = Root.PrefixKeyField;
        w.Root_PrefixKey = Root.PrefixKey;
        w.Root_SQLFilter_FieldValues = Root.SQLFilter_FieldValues;
        // The mappings are moved, not copied, so the caller's Root must not be expected to hold
        // them afterwards.
        w.Root_FilterMappings = std::move(Root.FilterMappings);
        w.Root_SQLFilter_ksViewSpecId = Root.SQLFilter_ksViewSpecId;
        w.Root_SQLFilter_ksScreenViewId = Root.SQLFilter_ksScreenViewId;
        w.Root_SQLFilter_ksScreenViewLayoutId = Root.SQLFilter_ksScreenViewLayoutId;
        w.Root_SQLFilter_ksLayoutId = Root.SQLFilter_ksLayoutId;
        w.Root_SQLFilter_ksSfkId = Root.SQLFilter_ksSfkId;
        w.Root_SQLFilterType = Root.SQLFilterType;
        w.Root_IsFromFilter = Root.IsFromFilter;
        w.Root_TreeIsLeafField = Root.TreeIsLeafField;
        w.Root_TreeDDResult = Root.TreeDDResult;
        w.installEventFilter(this);
    }
    ~TMainChooser() override
    {
        // Members are destroyed in reverse order, closed before window. Without this, a Hide event
        // sent while the window is being destroyed could reach eventFilter and read a closed that
        // no longer exists.
        if (window)
            window->removeEventFilter(this);
    }
    TMainChooser(const TMainChooser &) = delete;
    TMainChooser &operator=(const TMainChooser &) = delete;

    // Returns the window's ModalResult once it is hidden. The result is reset to 0 before showing,
    // so a value from an earlier run cannot be returned.
    int ShowModal() override
    {
        TMain &w = *window;
        w.setWindowModality(Qt::ApplicationModal);
        w.setWindowState(Qt::WindowNoState);
        // On the main window's screen, in its middle.
        QScreen *screen = nullptr;
        if (QWidget *main = ApplicationMainForm())
            screen = main->screen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        // Subtracting the window's own centre gives its top left corner. With an available area of
        // 1920 by 1040 at the origin and a window of 800 by 600, (959, 519) minus (399, 299) gives
        // (560, 220).
        if (screen)
            w.move(screen->availableGeometry().center() - w.rect().center());
        w.ModalResult = 0;
        w.show();
        w.FormShow();
        // FormShow may already have hidden the window. That Hide came while closed was empty, so a
        // loop started now would have nothing left to end it.
        if (!w.isHidden()) {
            QEventLoop loop;
            closed = [&loop] { loop.quit(); };
            loop.exec();
            // The callback refers to the local loop and must be emptied before the loop goes out
            // of scope.
            closed = nullptr;
        }
        return w.ModalResult;
    }

    // Null when the window has no current screen. The frame is read from the window this object
    // owns, so use it before the chooser is destroyed.
    TGridFrame *ChosenFrame() const override
    {
        return window->CurGlavni ? window->CurGlavni->MasterFrame : nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window.get() && event->type() == QEvent::Hide && closed)
            closed();
        // False lets the window handle the event as usual; the filter only watches.
        return false;
    }

private:
    std::unique_ptr<TMain> window;
    std::function<void()> closed;
};

} // namespace

void RegisterDropDownChooser(TMain *Main)
{
    RegisteredMain = Main;
    // The factory captures nothing: each call builds a new chooser from its Root, and Main serves
    // only to record who registered.
    DropDownChooserFactory() = [](TDropDownRoot &Root) -> std::unique_ptr<IksDropDownChooser> {
        return std::make_unique<TMainChooser>(Root);
    };
}

void UnregisterDropDownChooser(TMain *Main)
{
    // An older main window that unregisters after a newer one has registered changes nothing. A
    // null RegisteredMain also clears the factory, which covers a registered window that is
    // already destroyed.
    if (RegisteredMain == Main || !RegisteredMain) {
        RegisteredMain = nullptr;
        DropDownChooserFactory() = nullptr;
    }
}
