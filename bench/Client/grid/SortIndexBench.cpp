// The grid frame's local index on 100,000 rows grouped by two fields and sorted by two more, with 5,000
// selected rows kept through the change; goal: at most 500 ms. And restoring a selection of 5,000 keys,
// each found by an index seek, against a scan of the table for each key in the same run (the scan is timed
// on 200 keys and counted for 5,000); goal: at least ten times faster.
#include "Client/grid/TGridFrame.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/BenchGoals.h"
#include "bench/support/WidgetBenchMain.h"

#include <QElapsedTimer>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

const int Rows = BenchSize(100000, 500);
const int Selected = BenchSize(5000, 100);
const int ScannedKeys = BenchSize(200, 20);

struct Fixture
{
    TksDM dm;
    TGridFrame frame;
    QStringList keys;

    Fixture()
    {
        frame.IsMasterView = true;
        frame.AfterCreate(nullptr);
        frame.PrimaryIndexFields = QStringLiteral("Id");
        TClientDataSet &ds = *frame.ClientDataSet;
        ds.FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
        ds.FieldDefs()->Add(QStringLiteral("Kraj"), ftWideString, 30);
        ds.FieldDefs()->Add(QStringLiteral("Stanje"), ftInteger);
        ds.FieldDefs()->Add(QStringLiteral("Naziv"), ftWideString, 40);
        ds.FieldDefs()->Add(QStringLiteral("Znesek"), ftFloat);
        ds.CreateDataSet();
        ds.SetLogChanges(false);
        for (int r = 0; r < Rows; ++r)
            ds.AppendRecord({Variant((r * 7919) % Rows), Variant(QStringLiteral("Kraj %1").arg(r % 97)), Variant(r % 5),
                             Variant(QStringLiteral("Naziv %1").arg((r * 31) % 10007)), Variant(r * 0.37)});
        for (int k = 0; k < Selected; ++k)
            keys << QString::number((k * 19) % Rows);
        frame.Current_Diff_FGroupBy->SetText(QStringLiteral("Kraj=1\nStanje=2"));
        frame.Current_Diff_SortFields->SetText(QStringLiteral("Naziv=0\nZnesek=1"));
        frame.Grid->ColumnsChanged();
    }
};

void BM_ApplySortIndexKeepingTheSelection(benchmark::State &state)
{
    Fixture f;
    const QString selection = f.keys.join(QLatin1Char(';'));
    bool descending = false;
    for (auto _ : state) {
        state.PauseTiming();
        f.frame.SetSelectedRows(selection, QStringLiteral("Id"));
        // Each run builds a new index: the sort's direction alternates.
        descending = !descending;
        f.frame.Current_Diff_SortFields->SetText(descending ? QStringLiteral("Naziv=1\nZnesek=0")
                                                            : QStringLiteral("Naziv=0\nZnesek=1"));
        state.ResumeTiming();
        f.frame.ApplySortIndex(false, true);
    }
    state.counters["selected kept"] = f.frame.Grid->SelectedRows().Count();
    state.counters["goal ms"] = 500;
}
BENCHMARK(BM_ApplySortIndexKeepingTheSelection)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SetSelectedRowsAgainstAScan(benchmark::State &state)
{
    Fixture f;
    const QString selection = f.keys.join(QLatin1Char(';'));
    TClientDataSet &ds = *f.frame.ClientDataSet;
    double seekMs = 0, scanMs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        f.frame.SetSelectedRows(selection, QStringLiteral("Id"));
        seekMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        const TField *id = ds.FieldByName(QStringLiteral("Id"));
        int found = 0;
        for (int k = 0; k < ScannedKeys; ++k) {
            const int key = f.keys[k].toInt();
            for (ds.First(); !ds.Eof(); ds.Next())
                if (id->AsInteger() == key) {
                    ++found;
                    break;
                }
        }
        benchmark::DoNotOptimize(found);
        scanMs = double(t.nsecsElapsed()) / 1e6 * (double(Selected) / ScannedKeys);
    }
    state.counters["seek ms"] = seekMs;
    state.counters["scan ms (5,000 keys)"] = scanMs;
    state.counters["times faster"] = seekMs > 0 ? scanMs / seekMs : 0;
    state.counters["goal times faster"] = 10;
}
BENCHMARK(BM_SetSelectedRowsAgainstAScan)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv); }
