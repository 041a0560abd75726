// The complete data of copied records made into one-record packets as a copy does: 500 selected of 5,000
// rows (goal: at most 2 s and at most 3 times the floor), and 50 of 500 rows that each carry three nested
// rows (held to the same ratio). The floor makes the same packets from the records' values alone, read
// before: an empty table of the structure, the record (and its nested rows) appended, its packet written. The
// packets of tables that already hold the records are shown beside it (BM_PacketsOfReadyTables).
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

// Gives a table the record structure shared by the source table, the one-record tables and the
// floor. The order of the fields matters: BM_RecordPacketsAlone fills fields 0 to 3 by index and
// takes field 4 as the nested Postavke. The change log is turned off before rows are appended, so
// the packets carry plain records without a log of inserts.
void DefineRecords(TClientDataSet &ds, bool nested)
{
    ds.FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    ds.FieldDefs()->Add(QStringLiteral("Sifra"), ftWideString, 20);
    ds.FieldDefs()->Add(QStringLiteral("Naziv"), ftWideString, 60);
    ds.FieldDefs()->Add(QStringLiteral("Znesek"), ftFloat);
    if (!nested) {
        ds.CreateDataSet();
        ds.SetLogChanges(false);
        return;
    }
    TFieldDef *lines = ds.FieldDefs()->AddFieldDef();
    lines->Name = QStringLiteral("Postavke");
    lines->DataType = ftDataSet;
    lines->ChildDefs()->Add(QStringLiteral("Vrstica"), ftInteger);
    lines->ChildDefs()->Add(QStringLiteral("Opis"), ftWideString, 60);
    ds.CreateDataSet();
    ds.SetLogChanges(false);
}

// The values depend on the id alone, so a record made here in two tables is equal in both, which
// the packet comparison in BM_CompleteData relies on. Id 7 gives P00007 and an amount of 8.75.
void AppendRecord(TClientDataSet &ds, int id)
{
    ds.Append();
    ds.FieldByName(QStringLiteral("Id"))->SetValue(Variant(id));
    ds.FieldByName(QStringLiteral("Sifra"))->SetValue(Variant(QStringLiteral("P%1").arg(id, 5, 10, QLatin1Char('0'))));
    ds.FieldByName(QStringLiteral("Naziv"))->SetValue(Variant(QStringLiteral("Partner številka %1").arg(id)));
    ds.FieldByName(QStringLiteral("Znesek"))->SetValue(Variant(id * 1.25));
    // In the flat structure there is no Postavke, lines stays null and the loop does not run. In
    // the nested one three rows are posted while the outer record is still being inserted, before
    // its own Post.
    auto *field = dynamic_cast<TDataSetField *>(ds.FindField(QStringLiteral("Postavke")));
    TClientDataSet *lines = field ? field->NestedDataSet() : nullptr;
    for (int l = 1; lines && l <= 3; ++l) {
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
    // Runs parallel to selected: alone[i] holds just the record numbered selected[i].
    std::vector<std::unique_ptr<TClientDataSet>> alone;
    Fixture(int rows, int count, bool nested)
    {
        DefineRecords(all, nested);
        for (int id = 1; id <= rows; ++id)
            AppendRecord(all, id);
        for (int i = 0; i < count; ++i) {
            // The selection is spread evenly over the table: 500 of 5,000 gives a step of 10 and
            // the ids 1, 11, 21 up to 4991. Ids are appended in order from 1, so an id is also its
            // record number. The count must not exceed the rows, or the integer division gives a
            // step of 0 and id 1 is taken each time.
            const int id = 1 + i * (rows / count);
            selected.push_back(id);
            auto one = std::make_unique<TClientDataSet>();
            DefineRecords(*one, nested);
            AppendRecord(*one, id);
            alone.push_back(std::move(one));
        }
    }
};

// Both fixtures are built on the first call, whichever is asked for, and are then shared by the
// three benchmarks. They call it before their timed loops, so the building is not measured. The
// cursor of the shared table stays where the last user left it.
Fixture &Shared(bool nested)
{
    static Fixture flat(BenchSize(5000, 200), BenchSize(500, 20), false);
    static Fixture withLines(BenchSize(500, 100), BenchSize(50, 10), true);
    return nested ? withLines : flat;
}

void BM_CompleteData(benchmark::State &state)
{
    Fixture &f = Shared(state.range(0) != 0);
    qsizetype bytes = 0;
    for (auto _ : state) {
        for (int recNo : f.selected) {
            // CompleteRecordPacket works on the current record, so the cursor is moved first; the
            // move counts in the time.
            f.all.SetRecNo(recNo);
            bytes += CompleteRecordPacket(&f.all).size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    // The copy's packet is the one of a table holding the record alone.
    f.all.SetRecNo(f.selected.back());
    // Compares the whole packet of the last selected record, outside the time, so a fast but
    // different packet fails the run.
    if (CompleteRecordPacket(&f.all) != f.alone.back()->Data())
        state.SkipWithError("the record's packet differs from the one of a table holding it alone");
    state.counters["records"] = double(f.selected.size());
}
// Argument 0 takes the flat table, 1 the one with nested rows.
BENCHMARK(BM_CompleteData)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// A record's values, and its nested rows' values, read before.
struct TReadyRecord
{
    std::vector<Variant> values;
    // One inner vector per nested row, holding Vrstica and Opis in field order; empty for flat
    // records.
    std::vector<std::vector<Variant>> lines;
};

// The values are copied out of the one-record tables before the loop, so the time holds only the
// making of the packets.
void BM_RecordPacketsAlone(benchmark::State &state)
{
    const bool nested = state.range(0) != 0;
    Fixture &f = Shared(nested);
    std::vector<TReadyRecord> ready;
    for (const auto &one : f.alone) {
        TReadyRecord r;
        // Stops before field 4, the nested table, whose rows are read one by one below.
        for (int i = 0; i < 4; ++i)
            r.values.push_back(one->Fields(i)->Value());
        auto *field = dynamic_cast<TDataSetField *>(one->FindField(QStringLiteral("Postavke")));
        if (TClientDataSet *lines = field ? field->NestedDataSet() : nullptr)
            for (lines->First(); !lines->Eof(); lines->Next())
                r.lines.push_back({lines->Fields(0)->Value(), lines->Fields(1)->Value()});
        ready.push_back(std::move(r));
    }
    qsizetype bytes = 0;
    for (auto _ : state)
        for (const TReadyRecord &r : ready) {
            // A new table per record, so defining and creating the structure is part of the floor.
            TClientDataSet one;
            DefineRecords(one, nested);
            one.Append();
            for (int i = 0; i < 4; ++i)
                one.Fields(i)->SetValue(r.values[size_t(i)]);
            if (nested) {
                // The static cast holds only because DefineRecords adds Postavke as the fifth
                // field when nested is true. The nested rows go in before the outer Post, as in
                // AppendRecord.
                TClientDataSet *lines = static_cast<TDataSetField *>(one.Fields(4))->NestedDataSet();
                for (const std::vector<Variant> &line : r.lines)
                    lines->AppendRecord(line);
            }
            one.Post();
            bytes += one.Data().size();
        }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_RecordPacketsAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// Only writes the packets; what the floor takes beyond this is the cost of creating and filling
// the tables.
void BM_PacketsOfReadyTables(benchmark::State &state)
{
    Fixture &f = Shared(state.range(0) != 0);
    qsizetype bytes = 0;
    for (auto _ : state)
        for (const auto &one : f.alone)
            bytes += one->Data().size();
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_PacketsOfReadyTables)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

} // namespace

// The flat case is held to 3 times the floor and to 2,000 ms; the nested one has 0 as its time and
// is held to the ratio alone.
DV_BENCHMARK_MAIN_WITH_GOALS({{"BM_CompleteData/0", "BM_RecordPacketsAlone/0", 3, 2000},
                              {"BM_CompleteData/1", "BM_RecordPacketsAlone/1", 3, 0}})
