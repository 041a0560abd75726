/*
 * Passes each chart call on to the hosted control's interface and hands the returned status to
 * Check, while the control's events come back through InvokeEvent.
 */
#include "Client/transport/TChart.h"

#include "Quellith/include/QuellithVariant.h"

TChart::TChart(QWidget *parent) : TOleControl(parent, CLSID_Chart, IID_AxChartEvents) {}
TChart::~TChart() = default;

void TChart::Check(QlStatus status) { QlCheckStatus(status, FIntf.get(), FIntf.Module()); }

void TChart::Refresh() { Check(Intf()->Refresh()); }
void TChart::BeginUpdate() { Check(Intf()->BeginUpdate()); }
void TChart::SetupChart(const QString &settings) { Check(Intf()->SetupChart(QlTextFor(settings))); }
void TChart::SetData(const QString &XmlData) { Check(Intf()->SetData(QlTextFor(XmlData))); }
void TChart::EndUpdate() { Check(Intf()->EndUpdate()); }
void TChart::DisposeComponent() { Check(Intf()->DisposeComponent()); }

void TChart::InvokeEvent(int32_t dispId, std::vector<Variant> &args)
{
    // A selection event without arguments reports index -1; other events, or an unset handler, are
    // ignored.
    if (dispId == AxChartEventsDisp::RowSelected && OnRowSelected)
        OnRowSelected(this, args.empty() ? -1 : args[0].ToInt());
}
