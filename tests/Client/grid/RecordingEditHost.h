#pragma once

// A record edit form holding a grid, for frames tested without a form: its request, how often it showed its
// record again and how often it was asked to look at its changes.
#include "Client/grid/GridHost.h"
#include "Platform/xml/XMLDocument.h"

#include <QList>
#include <QWidget>

class TRecordingEditHost : public QWidget, public IksGridEditHost
{
public:
    QWidget *GridHostWidget() override { return this; }
    IXMLRequest *GridHostRequest() override { return &Request; }
    TClientDataSet *EditDataSet() const override { return nullptr; }
    const QList<PCustomFilterInfo *> &EditFilters() const override { return filters; }
    QWidget *EditCurrentPage() const override { return nullptr; }
    void SetLastFocusedControl(QWidget *) override {}
    bool DoDataRequest(int, bool, const QString &) override { return true; }
    int CheckAndTrySave(bool, bool, bool, bool, bool) override { return 1; }
    void ShowRecordAfterActivity(bool) override { ++Shows; }
    void UpdateChanged() override { ++Updates; }

    TXMLDocument Doc;
    IXMLRequest Request;
    int Shows = 0;
    int Updates = 0;

private:
    QList<PCustomFilterInfo *> filters;
};
