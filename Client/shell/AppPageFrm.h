#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QTimer;
class TChromiumBrowser;
class TNetDataSet;

// The window that shows a page or form of the server's web application: one browser panel, the data sets
// the page works on, and the page's messages to the program (close, modal result, tab caption, refresh of
// the grid that opened it, showing, sizing and placing the window, an object activity). Shown modally,
// optionally first off-screen until the page asks to be shown, or in a tab of the main window.
class TAppPage : public QDialog
{
    Q_OBJECT

public:
    explicit TAppPage(QWidget *owner = nullptr);
    ~TAppPage() override;

    // Raise "Cannot open form without chromium!" in a session without the embedded browser.
    void LoadFormWithDataSet(int ksFormId, const QString &context, TNetDataSet *paramDataSet,
                             TNetDataSet *netDataSet, TNetDataSet *parentNetDataSet);
    void LoadPageWithDataSet(const QString &UrlToLoad, TNetDataSet *paramDataSet, TNetDataSet *netDataSet,
                             TNetDataSet *parentNetDataSet);
    // Shows the window modally, first off-screen; the modal result.
    int StartHidden(int Timeout);
    // The browser panel's event callback.
    void HandlePageMessage(QObject *Sender, const QString &EventId, const QString &Data, QString &ReturnDataTag,
                           QString &ReturnData);
    // Asks the page's closeQuery() unless closing is forced; false keeps the window.
    bool FormCloseQuery();
    void VisibilityTimerTimer();

    int MultiTabIndex = -1;
    QPointer<QObject> SenderForm;
    QTimer *VisibilityTimer = nullptr;
    TChromiumBrowser *Browser() const { return Chromium; }

    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateBrowser(int ksFormId, const QString &url, bool onDefaultInstance);
    void HandOverDataSets(TNetDataSet *paramDataSet, TNetDataSet *netDataSet, TNetDataSet *parentNetDataSet);
    void CenterOnMainMonitor();
    void StopHiddenStart();
    QRect MainMonitorArea(QRect *monitor) const;

    TChromiumBrowser *Chromium = nullptr;
    bool CloseQueryDisabled = false;
    bool closeApproved = false;
};

// The page window of an activity's page or server form (ksFormId -1: the page at Url) over the managed data
// sets, owned by Owner where it is a window; shown modally (StartHidden: first off-screen for up to 5 s).
// The modal result.
int ShowActivityAppPage(QObject *Owner, int ksFormId, const QString &Url, TNetDataSet *ParamDataSet,
                        TNetDataSet *NetDataSet, TNetDataSet *ParentNetDataSet, bool StartHidden);
