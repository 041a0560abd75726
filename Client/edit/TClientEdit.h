#pragma once

#include "Client/transport/Request.h"

#include <QList>
#include "Client/edit/TActionManager.h"
#include <QPointer>
#include <QWidget>

#include <memory>

class PCustomFilterInfo;
class QTabWidget;
class TClientDataSet;
class QLabel;
class TGridFrame;
class TXMLDocument;

// The record edit form, so far with the members its hosts read (the main window's tab row, the grid
// frames it hosts); its fields, tabs and record handling come with the edit subsystem.
class TClientEdit : public QWidget
{
    Q_OBJECT

public:
    explicit TClientEdit(QWidget *parent = nullptr);
    ~TClientEdit() override;
    TClientEdit(const TClientEdit &) = delete;
    TClientEdit &operator=(const TClientEdit &) = delete;

    // The form's tab in the main window's tab row; -1 while it has none.
    int MultiTabIndex = -1;

    // What the grid frames on its tabs read: the form's request document (theirs too), the edited
    // record's table, the form's filters (owned by the form), the control focused again on activation
    // and the page control, whose pages carry their ksEditTabId.
    IXMLRequest Request;
    std::unique_ptr<TXMLDocument> RequestDoc;
    std::unique_ptr<TClientDataSet> ClientDataSet;
    QList<PCustomFilterInfo *> Filters;
    QPointer<QWidget> LastFocusedControl;
    QTabWidget *ePageControl = nullptr;
    // A page of the page control for the edit tab; its ksEditTabId is the page's Tag.
    int AddEditTabPage(QWidget *Page, const QString &Caption, int ksEditTabId);
    static int EditTabId(const QWidget *Page);

    // ---- what the main window's tab row reads and calls --------------------------------------------------
    // Runs once the form is shown in its tab.
    virtual void AfterFormShow();
    // Fits the controls to the form's width (Width) or height; counted until the edit subsystem lays out.
    virtual void DoJustifyComps(bool Width);
    int JustifyWidthCount = 0, JustifyHeightCount = 0;
    TActionManager ActionManager;
    // The focus target of the exit check: moving the focus here runs the focused control's exit check.
    QLabel *TestLabel = nullptr;
    bool CustomSized = false;
    int Original_Height = 400, Original_Width = 600;
    bool EditActivated = false;
    bool GoToNextComponent = false;
    TGridFrame *DetailFrame = nullptr;
    // The form's request: its Body's Master_ksViewId and MasterViewPosition name the edited record.
    // The tag of the active edit tab and of the active control with its selection.
    int ActivePageTag = -1;
    virtual int GetScreenActiveControlTag() const { return -1; }
    virtual int GetScreenActiveControlSelStart() const { return -1; }
    virtual int GetScreenActiveControlSelLength() const { return -1; }
    // Closes without the save question.
    bool DoNotAskToSaveChanges = false;
    // The PDF tab is loaded anew the next time the form loads its tabs.
    bool RefreshPDFTab = false;
    QPointer<QObject> SenderForm;
    QPointer<QObject> SenderComponent;
    // Set when the form closes (and whether it closed with OK); a form that keeps unsaved changes refuses.
    int ModalResult = 0;
    void CancelBtnClick(QObject *Sender);
    void OkBtnClick(QObject *Sender);

protected:
    // Tells the main window's tab row that the form is gone.
    void closeEvent(QCloseEvent *event) override;
};

