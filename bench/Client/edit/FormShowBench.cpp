// The record edit form's show step over a view of 300 fields on 15 tabs (one record of 300 text fields),
// one core: the arrangement pass (the show step without a sender, what every re-show runs) against the
// builder's arrangement alone (DoAfterCreate without a sender); and a record of a 50,000-row table written
// as an Objects element (AddRecordToXML) against that record alone written as a packet in Base64.
// Goals: the arrangement pass at most 150 ms and 1.5 × the builder's; the record at most 500 ms and 3 × its
// packet alone.
#include "Client/edit/TClientEdit.h"
#include "Client/session/TksDM.h"
#include "Client/transport/RecordList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"
#include "bench/support/BenchTables.h"
#include "bench/support/WidgetBenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int Fields = 300;
// Must divide Fields evenly. With 300 fields there are 20 a tab; 310 would still give 20, and
// field 300 would then point to a tab 16 that has no row.
constexpr int Tabs = 15;

// Supplies the tables only; each benchmark makes its own form from them, so no arrangement work
// carries over from one to the other.
struct Fixture
{
    TksDM dm;
    Fixture()
    {
        ksDM = &dm;
        dm.InstallLocalTableHandlers();
        // Id and Naziv are columns of the table made by Rows(), not of the form's record, whose
        // fields are Polje0 to Polje299.
        FillBenchTable(dm.ksViewCDS.get(),
                       {{"ksViewId", ftInteger}, {"Caption", ftWideString}, {"PrimaryIndexFields", ftWideString},
                        {"CaptionFields", ftWideString}},
                       {{Variant(1), Variant(QStringLiteral("Pogled")), Variant(QStringLiteral("Id")), Variant(QStringLiteral("Naziv"))}});
        std::vector<std::vector<Variant>> tabs;
        for (int t = 1; t <= Tabs; ++t)
            tabs.push_back({Variant(t), Variant(1), Variant(QStringLiteral("T%1").arg(t)), Variant(QStringLiteral("Zavihek %1").arg(t)),
                            Variant(t), Variant(QStringLiteral("0")), Variant(QStringLiteral("1")), Variant(QStringLiteral("0"))});
        FillBenchTable(dm.ksEditTabCDS.get(),
                       {{"ksEditTabId", ftInteger}, {"ksViewId", ftInteger}, {"Code", ftWideString}, {"Caption", ftWideString},
                        {"FOrder", ftInteger}, {"GridStyle", ftWideString}, {"Visible", ftWideString}, {"TabOnDemand", ftWideString}},
                       tabs);
        std::vector<std::vector<Variant>> specs;
        const int perTab = Fields / Tabs;
        for (int i = 0; i < Fields; ++i) {
            // The first field on each tab also opens a group: field 40 is the first of tab 3 and
            // gets "Skupina 2", the other 19 there get an empty text.
            const QString line = i % perTab == 0 ? QStringLiteral("Skupina %1").arg(i / perTab) : QString();
            specs.push_back({Variant(i + 1), Variant(1), Variant(QStringLiteral("Polje%1").arg(i)), Variant(i), Variant(i),
                             Variant(QStringLiteral("1")), Variant(QStringLiteral("Polje številka %1").arg(i)), Variant(1),
                             Variant(QString::number(i / perTab + 1)), Variant(QString::number(10 + i % 20)),
                             Variant(QStringLiteral("1")), Variant(line)});
        }
        FillBenchTable(dm.ksViewSpecCDS.get(),
                       {{"ksViewSpecId", ftInteger}, {"ksViewId", ftInteger}, {"FieldName", ftWideString}, {"FOrder", ftInteger},
                        {"EditOrder", ftInteger}, {"RequiredForLoad", ftWideString}, {"EditDisplayLabel", ftWideString},
                        {"ksSfkId", ftInteger}, {"ksEditTabId", ftWideString}, {"EditDisplayWidth", ftWideString},
                        {"EditVisible", ftWideString}, {"InsertLine", ftWideString}},
                       specs);
        FillBenchTable(dm.ksSfkCDS.get(), {{"ksSfkId", ftInteger}, {"Code", ftWideString}}, {{Variant(1), Variant(QStringLiteral("TEXT"))}});
    }
    ~Fixture() { ksDM = nullptr; }

    // A form shown once: created, loaded from its packet and built.
    std::unique_ptr<TClientEdit> ShownForm() const
    {
        // The caller owns the form. Its view id, 1, is the one the fixture's tabs and specs carry,
        // and must be set before the show step.
        auto form = std::make_unique<TClientEdit>();
        form->Request.Body().Set_Master_ksViewId(1);
        std::vector<std::pair<QString, TFieldType>> fields;
        std::vector<Variant> row;
        for (int i = 0; i < Fields; ++i) {
            fields.emplace_back(QStringLiteral("Polje%1").arg(i), ftWideString);
            row.push_back(Variant(QStringLiteral("vrednost %1").arg(i)));
        }
        // Needed only to produce the packet; the form keeps it as Base64 text, so this set may go
        // at the end of the method.
        TClientDataSet packet;
        FillBenchTable(&packet, fields, {row});
        form->ClientDataSetBase64Data = QString::fromLatin1(packet.Data().toBase64());
        form->resize(800, 600);
        // The form passes itself as sender here, which makes this the building show. The
        // benchmarks later pass null and so repeat only the arrangement on controls that already
        // exist.
        form->DoOnFormShow(form.get(), false);
        form->praviFormShow(form.get(), true, true, true, true, -1, false);
        return form;
    }
};

Fixture &Shared()
{
    // Built at the first call and kept until the program ends, so ksDM stays set through all
    // benchmarks. The forms are locals of the benchmarks and are gone before it.
    static Fixture f;
    return f;
}

void BM_ArrangementPass(benchmark::State &state)
{
    // Built once, outside the timing; each iteration arranges the same form again.
    std::unique_ptr<TClientEdit> form = Shared().ShownForm();
    for (auto _ : state) {
        form->DoOnFormShow(nullptr, false);
        // Reads a result of the pass so that the compiler has to treat it as used.
        benchmark::DoNotOptimize(form->CompList.size());
    }
}
BENCHMARK(BM_ArrangementPass)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

void BM_BuilderArrangement(benchmark::State &state)
{
    // A fresh form made in the same way as for BM_ArrangementPass, so both passes start from the
    // same state and their ratio compares only the work.
    std::unique_ptr<TClientEdit> form = Shared().ShownForm();
    for (auto _ : state) {
        form->DoAfterCreate(nullptr, false);
        benchmark::DoNotOptimize(form->CompList.size());
    }
}
BENCHMARK(BM_BuilderArrangement)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

// A table of 50,000 rows with the current record in its middle.
TClientDataSet &Rows()
{
    // Filled at the first call only; Active() tells the later calls that the rows are there, and
    // they get the same table with its current record.
    static TClientDataSet rows;
    if (!rows.Active()) {
        const int count = BenchSize(50000, 200);
        std::vector<std::vector<Variant>> data;
        data.reserve(count);
        for (int i = 1; i <= count; ++i)
            data.push_back({Variant(i), Variant(QStringLiteral("Naziv zapisa %1").arg(i)), Variant(QStringLiteral("Kraj %1").arg(i % 97)),
                            Variant(i * 1.25)});
        FillBenchTable(&rows, {{"Id", ftInteger}, {"Naziv", ftWideString}, {"Kraj", ftWideString}, {"Znesek", ftFloat}}, data);
        rows.First();
        // From the first row 25,000 steps lead to the record with Id 25001. Work that depended on
        // the rows before or after the current one would therefore show in the time.
        rows.MoveBy(count / 2);
    }
    return rows;
}

void BM_AddRecordToXML(benchmark::State &state)
{
    // Called for its effect alone: it sets ksDM, which the loop uses, even when this benchmark
    // runs first or by itself.
    Shared();
    TClientDataSet &rows = Rows();
    for (auto _ : state) {
        // A new document for each iteration, so the list holds the record of that iteration and
        // does not grow.
        TXMLDocument doc;
        const IXMLObjectList list = BuildRecordList(doc, rltCopy, {}, QString());
        ksDM->AddRecordToXML(list, &rows, 1, true);
        benchmark::DoNotOptimize(list.Objects().Count());
    }
}
BENCHMARK(BM_AddRecordToXML)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

// The floor: the current record alone written as a data packet of the table's fields, in Base64.
void BM_RecordPacketAlone(benchmark::State &state)
{
    TClientDataSet &rows = Rows();
    for (auto _ : state) {
        TClientDataSet copy;
        std::vector<Variant> values;
        // Takes over name, type and size of each column with the current record's value, so the
        // packet has the table's structure but a single row.
        for (int i = 0; i < rows.FieldCount(); ++i) {
            const TField *f = rows.Fields(i);
            copy.FieldDefs()->Add(f->FieldName(), f->DataType(), f->Size());
            values.push_back(f->Value());
        }
        copy.CreateDataSet();
        // Set before the row is appended, so that the packet carries the plain row without a
        // change log entry for its insertion.
        copy.SetLogChanges(false);
        copy.AppendRecord(values);
        benchmark::DoNotOptimize(Base64Encode(copy.Data()).size());
    }
}
BENCHMARK(BM_RecordPacketAlone)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

} // namespace

int main(int argc, char **argv)
{
    // Both pairs have a ratio and a time limit, and each has to hold: the arrangement pass 1.5
    // times the builder's and 150 ms, the record 3 times its packet and 500 ms.
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_ArrangementPass", "BM_BuilderArrangement", 1.5, 150},
                                {"BM_AddRecordToXML", "BM_RecordPacketAlone", 3.0, 500}});
}
