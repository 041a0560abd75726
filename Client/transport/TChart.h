#pragma once

#include "Client/transport/TOleControl.h"

#include <functional>

// The host of the library's chart control (bar, pie, line and similar charts of tabular data).
class TChart : public TOleControl
{
public:
    using TChartRowSelected = std::function<void(QObject *sender, int index)>;

    // Raises EOleSysError when the class is not registered.
    explicit TChart(QWidget *parent);
    ~TChart() override;

    TChartRowSelected OnRowSelected;

    void Refresh();
    void BeginUpdate();
    // Lines of key=value.
    void SetupChart(const QString &settings);
    void SetData(const QString &XmlData);
    void EndUpdate();
    void DisposeComponent();

protected:
    void InvokeEvent(int32_t dispId, std::vector<Variant> &args) override;

private:
    const TQlPtr<AxChart> &Intf() { return ControlInterface(FIntf, IID_AxChart); }
    void Check(QlStatus status);

    TQlPtr<AxChart> FIntf;
};
