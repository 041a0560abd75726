// The footer of a grid over 100,000 rows with three maintained sums: the refresh on every top-row
// change, and the custom aggregates LAST, FIRST and SUMLAST computed cold (walking the table with its
// controls off) and then taken from the cache while scrolling. The raw cost: summing the column in a
// plain loop over the same table.
#include "Client/controls/kCSDBGrid.h"
#include "Client/controls/kCSFooterControl.h"
#include "Platform/data/Aggregates.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/WidgetBenchMain.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int Rows = BenchSize(100000, 2000);

struct Fixture
{
    TClientDataSet ds;
    TDataSource src;
    TkCSDBGrid grid;
    TkCSFooterControl footer;
    Fixture()
    {
        for (const char *f : {"A", "B", "C", "D"})
            ds.FieldDefs()->Add(f, ftFloat);
        ds.CreateDataSet();
        ds.SetLogChanges(false);
        for (int r = 0; r < Rows; ++r)
            ds.AppendRecord({Variant(r * 0.5), Variant(double(r % 100)), Variant(1.25), Variant(double(r))});
        for (const char *f : {"A", "B", "C"}) {
            TAggregate *a = ds.Aggregates()->Add();
            a->AggregateName = f;
            a->Expression = QStringLiteral("SUM(%1)").arg(f);
            a->Active = true;
        }
        ds.SetAggregatesActive(true);
        ds.First();
        src.SetDataSet(&ds);
        grid.resize(800, 600);
        grid.SetFooterComponent(&footer);
        grid.SetDataSource(&src);
    }
};

void BM_RefreshPerTopRowChange(benchmark::State &state)
{
    Fixture f;
    int top = 0;
    for (auto _ : state) {
        top = (top + 1) % 1000;
        f.grid.SetTopRow(top);
        f.grid.UpdateFooterSections(); // what a top-row change runs (the grid is not shown here)
    }
    state.counters["rows"] = Rows;
}
BENCHMARK(BM_RefreshPerTopRowChange)->Unit(benchmark::kMillisecond);

void Custom(Fixture &f)
{
    f.grid.SetCustomAggregates({"A=LAST", "B=FIRST", "D=SUMLAST"});
    f.grid.OnGetCustomAggregateValue = [](TDataSet *d, const QString &, const QString &formula, QString &value) {
        if (formula == QLatin1String("LAST")) {
            d->Last();
            value = d->FieldByName("A")->AsString();
        } else if (formula == QLatin1String("FIRST")) {
            d->First();
            value = d->FieldByName("B")->AsString();
        } else {
            double sum = 0;
            TField *field = d->FieldByName("D");
            for (d->First(); !d->Eof(); d->Next())
                sum += field->AsFloat();
            value = QString::number(sum);
        }
    };
}

void BM_CustomAggregatesCold(benchmark::State &state)
{
    Fixture f;
    Custom(f);
    for (auto _ : state) {
        f.grid.SetCustomAggregates(f.grid.CustomAggregates()); // drops the cache
        f.grid.RefreshAggregates();
    }
    state.counters["rows"] = Rows;
}
BENCHMARK(BM_CustomAggregatesCold)->Unit(benchmark::kMillisecond);

void BM_CustomAggregatesWhileScrolling(benchmark::State &state)
{
    Fixture f;
    Custom(f);
    f.grid.RefreshAggregates();
    int top = 0;
    for (auto _ : state) {
        top = (top + 1) % 1000;
        f.grid.SetTopRow(top);
        f.grid.UpdateFooterSections();
    }
    state.counters["rows"] = Rows;
}
BENCHMARK(BM_CustomAggregatesWhileScrolling)->Unit(benchmark::kMillisecond);

// The floor: the walk SUMLAST needs, with the controls off as the footer's walk has them.
void BM_RawColumnSum(benchmark::State &state)
{
    Fixture f;
    TField *field = f.ds.FieldByName("D");
    f.ds.DisableControls();
    for (auto _ : state) {
        double sum = 0;
        for (f.ds.First(); !f.ds.Eof(); f.ds.Next())
            sum += field->AsFloat();
        benchmark::DoNotOptimize(sum);
    }
    f.ds.EnableControls();
    state.counters["rows"] = Rows;
}
BENCHMARK(BM_RawColumnSum)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, {{"BM_CustomAggregatesCold", "BM_RawColumnSum", 0, 0}});
}
