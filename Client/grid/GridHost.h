#pragma once

// The windows that hold grid frames, as their frames reach them. A frame never includes its host's header:
// the screen window (TGlavni), the main window (TMain), the record edit form (TClientEdit) and the data-set
// wizard (TDataSetWizardForm) implement these, and the frame asks them through TGridFrame's members:
//   Owner / HostObject()   dynamic_cast<TGridScreenHost *> or <IksGridMainHost *> of it (null: another host)
//   ParentEdit             the edit form of a frame on an edit tab (IksGridEditHost)
//   ParentWizard           the data-set wizard of its frame (IksGridWizardHost)

#include "Client/session/PNodeInfo.h"
#include "Client/helpers/Request.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QTabBar;
class PCustomFilterInfo;
class TClientDataSet;
class TGridFrame;
class TNameValueList;
struct PContextInfo;
struct TGridPrintJob;
class TNetDataSet;

// Every host: its window, and the request document whose body its frames read and write (the main window's
// is the info desk's request).
class IksGridHost
{
public:
    virtual ~IksGridHost() = default;
    virtual QWidget *GridHostWidget() = 0;
    virtual IXMLRequest *GridHostRequest() = 0;
};

// The screen window: the frames of its four levels with their tab rows, and what they share. Its frames
// read and write these members as the window's own; the window lays the levels out.
class TGridScreenHost : public IksGridHost
{
public:
    TGridFrame *MasterFrame = nullptr;
    TGridFrame *DetailFrame = nullptr;
    TGridFrame *SubDetailFrame = nullptr;
    TGridFrame *RightFrame = nullptr;
    // The tab rows; each sits at the top of its level's tab control (the panel that holds the frame).
    QTabBar *MasterTabControl = nullptr;
    QTabBar *DetailTabControl = nullptr;
    QTabBar *SubDetailTabControl = nullptr;
    QTabBar *RightTabControl = nullptr;
    // The node's data, copied when the node is assigned; the tree node itself may go with a reload.
    PNodeInfo FNodeInfo;
    // The lines of filter values handed to the grids.
    QStringList Root_FilterValues;
    // The main window's filter mappings (a chooser's, from the lookup's record): name=value lines that
    // the master grid's filters take on the first tab; empty when there are none.
    QStringList Root_FilterMappings;
    // The window's tab in the main window's tab row (-1 none).
    int MultiTabIndex = -1;
    bool DDMode = false;
    bool AutoRefreshForbidden = false;
    QPointer<QWidget> LastFocusedControl;

    // The level's tab control is shown (its panel; its tab row may be empty).
    virtual bool TabControlVisible(const QTabBar *TabControl) const = 0;
    virtual bool TabControlVisible(const TGridFrame *Frame) const = 0;
    // The tab row of a frame; null for a frame of no level.
    virtual QTabBar *TabControlOf(const TGridFrame *Frame) const = 0;
    // How the stacked tab controls share the height: a top- or bottom-aligned one keeps its height, the
    // client-aligned one takes what is left.
    enum TTabAlign { taTop, taBottom, taClient };
    virtual TTabAlign Align(const TGridFrame *Frame) const = 0;
    virtual void SetAlign(const TGridFrame *Frame, TTabAlign Value) = 0;
    virtual int TabControlHeight(const TGridFrame *Frame) const = 0;
    virtual void SetTabControlHeight(const TGridFrame *Frame, int Value) = 0;
    // The height a minimized level's tab control keeps.
    virtual int MinimizedHeightOf(const TGridFrame *Frame) const = 0;
    // Lays out the tab controls and splitters from the visibility and minimized state of the frames.
    virtual void PostimajTabControle() = 0;
    // Rebuilds the tabs of one level (1 detail, 2 subdetail, 3 right) below a frame whose current record
    // or screen view changed; true when the level's selected screen view is the one asked for or the
    // one shown before.
    virtual bool RefreshDetailTabs(bool TryToPreserveCurrent, int DETAIL_LEVEL, int Current_ksScreenViewId,
                                   PContextInfo *ContextInfo, bool ExecDoRefresh) = 0;
    // The master's root filters as the caption of the window and of its tab in the main window.
    virtual void ShowRootFilterCaption(const QString &Caption) = 0;

    // Painting stops while a chain of rebuilds runs (a rebuild arranges the next level, whose row change
    // rebuilds the level below). Each rebuild holds one scope; when the outermost scope ends, also by an
    // exception, the window lays its levels out again and painting resumes.
    class TPaintLock
    {
    public:
        explicit TPaintLock(TGridScreenHost *Window);
        ~TPaintLock();
        TPaintLock(const TPaintLock &) = delete;
        TPaintLock &operator=(const TPaintLock &) = delete;

    private:
        TGridScreenHost *window;
        QPointer<QWidget> alive;
    };
    int PaintLockDepth = 0;

    // Whether grouping by the field is pointless: the rows are filtered to one value of it (or of the id
    // field behind it) and no total depends on that grouping level. Reads only its arguments and ksViewSpec.
    static bool DisabledGroupBy(int ksViewId, const QString &FieldName, const QList<PCustomFilterInfo *> &Filters,
                                const TNameValueList *GroupBy, const TNameValueList *FSum);

    // ---- what special frames ask of the screen window ----------------------------------------------------
    // The level (1 master, 2 detail, 3 subdetail) stored with the selected right tab; 1 when none is stored.
    virtual int SelectedRightTabLevel() const { return 1; }
    // Stores the height of a level's tab control ("MASTER", "DETAIL") for the user.
    virtual void SaveSplitterPositions(const QString &Splitter) { Q_UNUSED(Splitter); }

    // ---- what the frames' print commands ask of the screen window ----------------------------------------
    // Prints or previews the job's frames of this window (Client/grid/GridPrintHost.h).
    virtual void PrintGridFrames(TGridPrintJob &Job) = 0;

protected:
    // The outermost paint lock begins and ends; the end raises nothing.
    virtual void HoldPainting() = 0;
    virtual void ResumePainting() = 0;
};

// The main window, host of the info desk's frame and of the chooser screens.
class IksGridMainHost : public IksGridHost
{
public:
    // Opens a link (AsyncProcess: later in the message loop).
    virtual void ProcessUrl(const QString &Url, bool AsyncProcess) = 0;
    // Confirms the chooser's pick (its OK button), where the window has one.
    virtual void ConfirmPick() = 0;
    // The program tree: whether the selected node has a child of that id; the selected node expanded and
    // that child selected, the focus going to its grid.
    virtual bool ProgTreeHasChild(int ksProgTreeId) = 0;
    virtual void SelectProgTreeChild(int ksProgTreeId) = 0;

    // ---- what an object activity run asks of the main window ----
    // Opens a new screen window for the screen, its root filters read from the frame's current row.
    virtual void OpenActivityScreen(TGridFrame &Frame, int ksScreenId, const QString &Init_SetFieldNames) = 0;
    // Closes the screen window that holds the frame, when it stands in a tab of the main window.
    virtual void CloseActivityScreen(TGridFrame &Frame) = 0;

    // ---- sender recognition (the edit opening, record XML) ----
    // The screen window the main window shows now (null for none).
    virtual QObject *CurrentScreenWindow() const { return nullptr; }


    // ---- what special frames and batch imports ask of the main window ------------------------------------
    // The caption of a tab of the main window's tab row; empty for none.
    virtual QString MultiTabCaption(int MultiTabIndex) const
    {
        Q_UNUSED(MultiTabIndex);
        return QString();
    }
    virtual void SetMultiTabCaption(int MultiTabIndex, const QString &SetCaption)
    {
        Q_UNUSED(MultiTabIndex);
        Q_UNUSED(SetCaption);
    }
    // The screen windows and edit forms shown in tabs of the main window.
    virtual QList<QWidget *> MultiTabForms() const { return {}; }
    // The web application's parameters dialog, modal.
    virtual void ShowWebAppParameters() {}
    // Prints or previews a frame of an edit form, a wizard or the info desk (Client/grid/GridPrintHost.h).
    virtual void PrintGridFrames(TGridPrintJob &Job) = 0;
    // The page window of the web application's activity pages: the server's form (ksFormId; -1: the page
    // at Url) over the managed data sets it works on, owned by Owner where that is a window, shown modally
    // (StartHidden: first off-screen); the modal result.
    virtual int ShowAppPage(QObject *Owner, int ksFormId, const QString &Url, TNetDataSet *ParamDataSet,
                            TNetDataSet *NetDataSet, TNetDataSet *ParentNetDataSet, bool StartHidden) = 0;
    // The application's main window while it is open (null before and after).
    static IksGridMainHost *Application();
    static void SetApplication(QWidget *Window);
};

// The record edit form whose tab holds the frame: its record, filters and tabs.
class IksGridEditHost : public IksGridHost
{
public:
    virtual TClientDataSet *EditDataSet() const = 0;
    virtual const QList<PCustomFilterInfo *> &EditFilters() const = 0;
    // The shown tab page (null without tabs).
    virtual QWidget *EditCurrentPage() const = 0;
    virtual void SetLastFocusedControl(QWidget *Control) = 0;
    virtual bool DoDataRequest(int RequestTypeId, bool DoFormShow, const QString &OptionalServerData) = 0;
    // Asks to save changed data and saves or drops it; 0 when the user cancelled.
    virtual int CheckAndTrySave(bool DoSaveOrCancel, bool Cancelling, bool RefetchDataAfterApply,
                                bool IzvediFormShowOnSave, bool ImplicitParentSave) = 0;
    // Looks again whether the record has changes (a grid's rows are part of it) and enables saving.
    virtual void UpdateChanged() = 0;

    // ---- what an object activity run asks of the edit form ----
    // Shows the record again after an activity; with Refetch the form reloads it from the server first.
    virtual void ShowRecordAfterActivity(bool Refetch) = 0;
};

// The data-set wizard.
class IksGridWizardHost : public IksGridHost
{
public:
    // Closes the wizard to be run again.
    virtual void Retry() = 0;
};
