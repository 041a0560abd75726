#pragma once

// The application's main window as grid frames and activities reach it, while it lives: it records the
// prints of frames of other hosts and answers the web application's pages with what the test sets.
#include "Client/grid/GridHost.h"
#include "Client/grid/GridPrintHost.h"

#include <QWidget>

#include <functional>

class TFakeMainHost : public QWidget, public IksGridMainHost
{
public:
    TFakeMainHost() { IksGridMainHost::SetApplication(this); }
    ~TFakeMainHost() override { IksGridMainHost::SetApplication(nullptr); }

    std::function<void(TGridPrintJob &)> PrintJob;
    std::function<int(QObject *Owner, int ksFormId, const QString &Url, TNetDataSet *ParamDataSet,
                      TNetDataSet *NetDataSet, TNetDataSet *ParentNetDataSet, bool StartHidden)>
            AppPage;

    // The windows of the main window's tabs.
    QList<QWidget *> TabForms;

    QWidget *GridHostWidget() override { return this; }
    QList<QWidget *> MultiTabForms() const override { return TabForms; }
    IXMLRequest *GridHostRequest() override { return nullptr; }
    void ProcessUrl(const QString &, bool) override {}
    void ConfirmPick() override {}
    bool ProgTreeHasChild(int) override { return false; }
    void SelectProgTreeChild(int) override {}
    void OpenActivityScreen(TGridFrame &, int, const QString &) override {}
    void CloseActivityScreen(TGridFrame &) override {}
    void PrintGridFrames(TGridPrintJob &Job) override
    {
        if (PrintJob)
            PrintJob(Job);
    }
    int ShowAppPage(QObject *Owner, int ksFormId, const QString &Url, TNetDataSet *ParamDataSet, TNetDataSet *NetDataSet,
                    TNetDataSet *ParentNetDataSet, bool StartHidden) override
    {
        return AppPage ? AppPage(Owner, ksFormId, Url, ParamDataSet, NetDataSet, ParentNetDataSet, StartHidden) : 0;
    }
};
