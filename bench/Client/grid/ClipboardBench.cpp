// The complete data of copied records: 500 selected of 5,000 rows, each record with three nested rows,
// made into one-record packets as a copy does (goal: at most 2 s and at most 3 times the floor). The floor
// copies the packets of tables that already hold those records alone.
#include "Client/transport/RecordList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/BenchGoals.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const int kRows = BenchSize(5000, 200);
const int kSelected = BenchSize(500, 20);

void DefineRecords(TClientDataSet &ds)
{
    ds.FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    ds.FieldDefs()->Add(QStringLiteral("Sifra"), ftWideString, 20);
    ds.FieldDefs()->Add(QStringLiteral("Naziv"), ftWideString, 60);
    ds.FieldDefs()->Add(QStringLiteral("Znesek"), ftFloat);
    TFieldDef *lines = ds.FieldDefs()->AddFieldDef();
    lines->Name = QStringLiteral("Postavke");
    lines->DataType = ftDataSet;
    lines->ChildDefs()->Add(QStringLiteral("Vrstica"), ftInteger);
    lines->ChildDefs()->Add(QStringLiteral("Opis"), ftWideString, 60);
    ds.CreateDataSet();
    ds.SetLogChanges(false);
}

void AppendRecord(TClientDataSet &ds, int id)
{
    ds.Append();
    ds.FieldByName(QStringLiteral("Id"))->SetValue(Variant(id));
    ds.FieldByName(QStringLiteral("Sifra"))->SetValue(Variant(QStringLiteral("P%1").arg(id, 5, 10, QLatin1Char('0'))));
    ds.FieldByName(QStringLiteral("Naziv"))->SetValue(Variant(QStringLiteral("Partner številka %1").arg(id)));
    ds.FieldByName(QStringLiteral("Znesek"))->SetValue(Variant(id * 1.25));
    TClientDataSet *lines = dynamic_cast<TDataSetField *>(ds.FieldByName(QStringLiteral("Postavke")))->NestedDataSet();
    for (int l = 1; l <= 3; ++l) {
        lines->Append();
        lines->FieldByName(QStringLiteral("Vrstica"))->SetValue(Variant(l));
        lines->FieldByName(QStringLiteral("Opis"))->SetValue(Variant(QStringLiteral("Postavka %1 zapisa %2").arg(l).arg(id)));
        lines->Post();
    }
    ds.Post();
}

struct Fixture
{
    TClientDataSet all;
    std::vector<int> selected; // record numbers
    std::vector<std::unique_ptr<TClientDataSet>> alone;
    Fixture()
    {
        DefineRecords(all);
        for (int id = 1; id <= kRows; ++id)
            AppendRecord(all, id);
        for (int i = 0; i < kSelected; ++i) {
            const int id = 1 + i * (kRows / kSelected);
            selected.push_back(id);
            auto one = std::make_unique<TClientDataSet>();
            DefineRecords(*one);
            AppendRecord(*one, id);
            alone.push_back(std::move(one));
        }
    }
};

Fixture &Shared()
{
    static Fixture f;
    return f;
}

void BM_CompleteData(benchmark::State &state)
{
    Fixture &f = Shared();
    qsizetype bytes = 0;
    for (auto _ : state) {
        for (int recNo : f.selected) {
            f.all.SetRecNo(recNo);
            bytes += CompleteRecordPacket(&f.all).size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.counters["records"] = double(f.selected.size());
}
BENCHMARK(BM_CompleteData)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

void BM_RecordPacketsAlone(benchmark::State &state)
{
    Fixture &f = Shared();
    qsizetype bytes = 0;
    for (auto _ : state)
        for (const auto &one : f.alone)
            bytes += one->Data().size();
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_RecordPacketsAlone)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

} // namespace

DV_BENCHMARK_MAIN_WITH_GOALS({{"BM_CompleteData", "BM_RecordPacketsAlone", 3, 2000}})
