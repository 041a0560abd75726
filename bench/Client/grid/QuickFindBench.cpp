// The grid frame's quick find over 100,000 loaded rows: a new search for a text that only the last row
// begins with, once by the row-by-row scan and once by a seek on the table's index of that column. The
// raw costs: reading and comparing the column of every row in a plain loop over the same table, and the
// index's seek alone.
#include "Client/grid/TGridFrame.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/WidgetBenchMain.h"

#include <QComboBox>
#include <QToolButton>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int Rows = BenchSize(100000, 2000);

struct Fixture
{
    std::unique_ptr<TksDM> dm = std::make_unique<TksDM>();
    TGridFrame frame;
    explicit Fixture(bool indexed)
    {
        frame.IsMasterView = true;
        frame.AfterCreate(nullptr);
        TClientDataSet *ds = frame.ClientDataSet.get();
        ds->FieldDefs()->Add("Naziv", ftWideString, 40);
        ds->FieldDefs()->Add("Kraj", ftWideString, 40);
        ds->CreateDataSet();
        ds->SetLogChanges(false);
        // Filled with the grid's controls off, as a load fills it: a model reset per appended row would
        // make the set-up quadratic.
        ds->DisableControls();
        for (int r = 0; r < Rows; ++r)
            ds->AppendRecord({Variant(QStringLiteral("Partner %1").arg(r, 6, 10, QLatin1Char('0'))), Variant(QStringLiteral("Kraj"))});
        ds->EnableControls();
        if (indexed) {
            ds->IndexDefs()->Add(QStringLiteral("PoNazivu"), QStringLiteral("Naziv"));
            ds->SetIndexName(QStringLiteral("PoNazivu"));
        }
        ds->First();
        frame.SimpleFindL->addItem(QStringLiteral("Naziv"), QStringLiteral("Naziv"));
        frame.SimpleFindL->setCurrentIndex(0);
        frame.SimpleFind->setEditText(QStringLiteral("Partner %1").arg(Rows - 1, 6, 10, QLatin1Char('0')));
    }
    void Find()
    {
        frame.LastSearchedValue.clear(); // every pass a new search
        frame.ClientDataSet->First();
        frame.SimpleFindBtnClick(frame.SimpleFindBtn);
        if (frame.ClientDataSet->RecNo() != Rows)
            throw std::runtime_error("the quick find missed the last row");
    }
};

void BM_QuickFindByScan(benchmark::State &state)
{
    Fixture f(false);
    for (auto _ : state)
        f.Find();
    state.counters["rows"] = Rows;
}
BENCHMARK(BM_QuickFindByScan)->Unit(benchmark::kMillisecond);

void BM_QuickFindBySeek(benchmark::State &state)
{
    Fixture f(true);
    for (auto _ : state)
        f.Find();
    state.counters["rows"] = Rows;
}
BENCHMARK(BM_QuickFindBySeek)->Unit(benchmark::kMillisecond);

// The scan's floor: the column of every row read in a plain loop over the same table, with the grid and the
// scroll handler told nothing while the cursor moves (as the search holds them), and each text compared to
// the searched one.
void BM_RawColumnRead(benchmark::State &state)
{
    Fixture f(false);
    TClientDataSet *ds = f.frame.ClientDataSet.get();
    TField *field = ds->FieldByName(QStringLiteral("Naziv"));
    const QString text = f.frame.SimpleFind->currentText();
    const TDataSetNotifyEvent afterScroll = ds->AfterScroll;
    for (auto _ : state) {
        ds->AfterScroll = nullptr;
        ds->DisableControls();
        int found = 0;
        for (ds->First(); !ds->Eof(); ds->Next())
            if (field->AsString().startsWith(text, Qt::CaseInsensitive)) {
                found = ds->RecNo();
                break;
            }
        ds->EnableControls();
        ds->AfterScroll = afterScroll;
        benchmark::DoNotOptimize(found);
    }
    state.counters["rows"] = Rows;
}
BENCHMARK(BM_RawColumnRead)->Unit(benchmark::kMillisecond);

// The seek's floor: the nearest key of the table's index found, nothing else.
void BM_RawIndexSeek(benchmark::State &state)
{
    Fixture f(true);
    TClientDataSet *ds = f.frame.ClientDataSet.get();
    const Variant key(f.frame.SimpleFind->currentText());
    for (auto _ : state) {
        ds->First();
        ds->FindNearest({key});
        benchmark::DoNotOptimize(ds->RecNo());
    }
    state.counters["rows"] = Rows;
}
BENCHMARK(BM_RawIndexSeek)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv, {{"BM_QuickFindByScan", "BM_RawColumnRead", 0, 0}, {"BM_QuickFindBySeek", "BM_RawIndexSeek", 0, 0}}); }
