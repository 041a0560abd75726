#pragma once

#include "Client/transport/Request.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QPushButton;
class QTableView;
class TClientDataSet;
class TXMLDocument;
struct PContextInfo;

// The metadata-driven grid frame, so far with the members the main window's messages pane and the screen
// windows read: its place, its ids, its table and key fields, its quick-filter button and its request.
// Loading, filters and painting come with the grid subsystem.
class TGridFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TGridFrame(QWidget *parent = nullptr);
    ~TGridFrame() override;
    TGridFrame(const TGridFrame &) = delete;
    TGridFrame &operator=(const TGridFrame &) = delete;

    bool IsMasterView = false;
    bool IsDetailView = false;
    TGridFrame *ParentFrame = nullptr;
    bool IsOnDezaDizu = false;
    int Current_ksProgramModuleId = -1;
    int Current_ksViewId = -1;
    int Current_ksDMxId = -1;
    int Current_ksScreenId = -1;
    int Current_ksLayoutId = -1;
    int Current_ksScreenViewId = -1;
    int Current_ksScreenViewLayoutId = -1;
    QString PrimaryIndexFields;
    QString TreeIsLeafField;
    QString ViewCaption;
    bool Refreshing = false;

    QTableView *Grid = nullptr;
    QPushButton *SimpleFilterBtn = nullptr;
    std::unique_ptr<TClientDataSet> ClientDataSet;
    std::unique_ptr<TXMLDocument> RequestDoc;
    IXMLRequest Request;

    // Arranges the frame for the view, layout and screen view named in the host's request, then loads the
    // data. So far it records its arguments.
    virtual void DoArrange(TXMLDocument *NewRequest, bool CompleteReset, bool GetDataFromTreeNode, bool TrySavePosition,
                           PContextInfo *ContextInfo, int TryRefreshOnlyThisId, bool TreeViewChange,
                           bool ScreenViewLayoutChange);
    struct TArrangeCall
    {
        TXMLDocument *NewRequest;
        bool CompleteReset, GetDataFromTreeNode, TrySavePosition;
        PContextInfo *ContextInfo;
        int TryRefreshOnlyThisId;
        bool TreeViewChange, ScreenViewLayoutChange;
    };
    std::vector<TArrangeCall> ArrangeCalls;

    // Captions, hints and images of the frame's buttons, once after creation.
    void AfterCreate(QWidget *Host);
    // Closes the table before the host goes.
    void BeforeDestroy(QWidget *Host);
    // Without a sender: the quick-filter operator goes back to its default.
    void SimpleFilterKindBtnClick(QObject *Sender);
    // The periodic refresh (the messages pane's notification callback); re-entry does nothing.
    void DoOnAutoRefresh();
    // How often DoOnAutoRefresh ran a refresh.
    int AutoRefreshCount = 0;
    int SimpleFilterKind = 0;

    // ---- screen placement and object activities (TGridFrameActions.cpp) ---------------------------------
    // What the screen window's layout sets on its frames.
    int FrameType = 0;
    QStringList MasterRecordConnections;
    QStringList FilterAliasValues;
    bool FrameMinimized = false;
    bool SetTo_FrameMinimized = false;
    bool TryToPreserveDetailTab = false;
    // Runs the object activity whose id is the sender's "Tag" property (a menu item or a button) on the
    // current record; nothing for -1. So far it records the ids it was asked to run.
    void ObjectActivityClick(QObject *Sender);
    std::vector<int> ObjectActivityCalls;
    // ---- end of screen placement and object activities ---------------------------------------------------
};
