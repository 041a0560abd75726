// The record edit form over an invoice whose 20,000 lines travel as the record's nested table (a packet of
// some 5 MB). Goals: the form takes the packet in under 300 ms; a line saved in its own form goes into the
// invoice's data in under 100 ms and within 2.5 times writing the invoice's packet and hashing it once;
// the changed state of a record of 300 fields in under 1 ms.
#include "Client/edit/TClientEdit.h"
#include "Client/helpers/kRecordKeys.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"
#include "bench/support/BenchTables.h"
#include "bench/support/WidgetBenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// DV_SAVEBENCH_LINES sets another count.
const int Lines = qEnvironmentVariableIsSet("DV_SAVEBENCH_LINES") ? qEnvironmentVariableIntValue("DV_SAVEBENCH_LINES")
                                                                   : BenchSize(20000, 200);
const int Fields = 300;

// A line's form: the row of the invoice's nested table; the parent's recalculation is not asked here.
class TLineEdit : public TClientEdit
{
public:
    int Recalculations = 0;
    bool DoDataRequest(int, bool, const QString &, bool, bool, bool &NewData, int) override
    {
        NewData = false;
        ++Recalculations;
        return true;
    }
};

struct Fixture
{
    TksDM dm;
    std::unique_ptr<TClientDataSet> invoice;
    Fixture()
    {
        ksDM = &dm;
        dm.InstallLocalTableHandlers();
        FillBenchTable(dm.ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s;PrimaryIndexFields:s;EditConfirmations:s"),
                       {{Variant(3), Variant(QStringLiteral("Računi")), Variant(QStringLiteral("RacunId")), Variant(QStringLiteral("1"))},
                        {Variant(4), Variant(QStringLiteral("Postavke")), Variant(QStringLiteral("PostavkaId")),
                         Variant(QStringLiteral("1"))}});
        // The lines' view has no field checks of its own.
        FillBenchTable(dm.ksViewSpecCDS.get(), QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;EditOrder:i;RequiredForLoad:s"),
                       {});
        invoice = std::make_unique<TClientDataSet>();
        invoice->FieldDefs()->Add(QStringLiteral("RacunId"), ftInteger, 0);
        invoice->FieldDefs()->Add(QStringLiteral("Stevilka"), ftWideString, 20);
        invoice->FieldDefs()->Add(QStringLiteral("Znesek"), ftFloat, 0);
        TFieldDef *nested = invoice->FieldDefs()->AddFieldDef();
        nested->Name = QStringLiteral("Detail_4_5");
        nested->DataType = ftDataSet;
        // The lines are built as a table of their own and go into the invoice as one packet, as a server's
        // reply brings them (a row appended to the nested table rewrites the invoice's copy each time).
        TClientDataSet lines;
        const auto line = [&](const char *Name, TFieldType Type, int Size) {
            nested->ChildDefs()->Add(QString::fromLatin1(Name), Type, Size);
            lines.FieldDefs()->Add(QString::fromLatin1(Name), Type, Size);
        };
        line("PostavkaId", ftInteger, 0);
        line("RacunId", ftInteger, 0);
        line("NazivArtikla", ftWideString, 120);
        line("Opis", ftWideString, 200);
        line("Kolicina", ftFloat, 0);
        line("Cena", ftFloat, 0);
        line("Vrednost", ftFloat, 0);
        lines.CreateDataSet();
        for (int n = 0; n < Lines; ++n) {
            lines.Append();
            lines.FieldByName(QStringLiteral("PostavkaId"))->SetAsInteger(n + 1);
            lines.FieldByName(QStringLiteral("RacunId"))->SetAsInteger(1);
            lines.FieldByName(QStringLiteral("NazivArtikla"))->SetAsString(QStringLiteral("Vijak M%1 pocinkan, pakiranje po 100 kosov").arg(n % 40));
            lines.FieldByName(QStringLiteral("Opis"))->SetAsString(QStringLiteral("Dobava po naročilu %1, skladišče Kranj, regal %2").arg(n).arg(n % 90));
            lines.FieldByName(QStringLiteral("Kolicina"))->SetAsFloat(n % 17 + 1);
            lines.FieldByName(QStringLiteral("Cena"))->SetAsFloat(1.25 * (n % 300));
            lines.FieldByName(QStringLiteral("Vrednost"))->SetAsFloat(1.25 * (n % 300) * (n % 17 + 1));
            lines.Post();
        }
        lines.MergeChangeLog();
        invoice->CreateDataSet();
        invoice->Append();
        invoice->FieldByName(QStringLiteral("RacunId"))->SetAsInteger(1);
        invoice->FieldByName(QStringLiteral("Stevilka"))->SetAsString(QStringLiteral("2024-0001"));
        invoice->FieldByName(QStringLiteral("Detail_4_5"))->SetAsBytes(lines.Data());
        invoice->Post();
        invoice->MergeChangeLog();
        if (LinesOf(*invoice)->RecordCount() != Lines)
            qFatal("the invoice did not take its lines");
    }
    ~Fixture() { ksDM = nullptr; }

    static TClientDataSet *LinesOf(TClientDataSet &Record)
    {
        return dynamic_cast<TDataSetField *>(Record.FieldByName(QStringLiteral("Detail_4_5")))->NestedDataSet();
    }
};

void BM_NestedLoad(benchmark::State &state)
{
    Fixture f;
    const QString base64 = QString::fromLatin1(f.invoice->Data().toBase64());
    state.counters["packet_MB"] = double(f.invoice->Data().size()) / 1e6;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<TClientEdit>();
        form->Request = f.dm.GetNullRequest(*form->RequestDoc);
        form->Request.Body().Set_Master_ksViewId(3);
        form->Request.Body().Set_MasterViewPosition(1);
        form->ClientDataSetBase64Data = base64;
        state.ResumeTiming();
        form->LoadInitialRecord();
        benchmark::DoNotOptimize(Fixture::LinesOf(*form->ClientDataSet)->RecordCount());
        state.PauseTiming();
        if (Fixture::LinesOf(*form->ClientDataSet)->RecordCount() != Lines) {
            state.SkipWithError("the lines did not come with the record");
            break;
        }
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NestedLoad)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

// The floor of a line save: the invoice's packet written and hashed once.
void BM_PacketAndHashFloor(benchmark::State &state)
{
    Fixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(Sha1HexOfByteArray(VarArrayFromBytes(f.invoice->Data())));
}
BENCHMARK(BM_PacketAndHashFloor)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

// The same for the invoice's packet as a line save finds it: the invoice as loaded and with a changed line.
void BM_ChangedPacketAndHashFloor(benchmark::State &state)
{
    Fixture f;
    TClientDataSet *lines = Fixture::LinesOf(*f.invoice);
    lines->First();
    lines->MoveBy(Lines / 2);
    lines->Edit();
    lines->FieldByName(QStringLiteral("Kolicina"))->SetAsFloat(1000);
    lines->Post();
    for (auto _ : state)
        benchmark::DoNotOptimize(Sha1HexOfByteArray(VarArrayFromBytes(f.invoice->Data())));
    state.counters["packet_MB"] = double(f.invoice->Data().size()) / 1e6;
}
BENCHMARK(BM_ChangedPacketAndHashFloor)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));


void BM_LineSave(benchmark::State &state)
{
    Fixture f;
    TClientDataSet *lines = Fixture::LinesOf(*f.invoice);
    TLineEdit form;
    form.UseDataSet(lines);
    form.IsFromEdit = true;
    form.PrimaryIndexFields = QStringLiteral("PostavkaId");
    form.Request = f.dm.GetNullRequest(*form.RequestDoc);
    form.Request.Body().Set_Master_ksViewId(4);
    lines->First();
    lines->MoveBy(Lines / 2);
    form.Restore_Data = f.invoice->Data();
    form.Restore_DataSha1 = Sha1HexOfByteArray(VarArrayFromBytes(form.Restore_Data));
    form.Restore_ChangeCount = f.invoice->ChangeCount();
    int n = 0;
    for (auto _ : state) {
        lines->Edit();
        lines->FieldByName(QStringLiteral("Kolicina"))->SetAsFloat(++n % 50 + 1);
        if (!form.SaveData(-1, false, false, -1, false, false)) {
            state.SkipWithError("the line was not saved");
            break;
        }
    }
    if (form.Recalculations == 0)
        state.SkipWithError("the changed invoice was not recalculated");
    // The invoice's packet as the save compares it: the invoice as loaded and as changed.
    state.counters["packet_MB"] = double(f.invoice->Data().size()) / 1e6;
}
BENCHMARK(BM_LineSave)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

void BM_UpdateChanged(benchmark::State &state)
{
    TksDM dm;
    ksDM = &dm;
    auto record = std::make_unique<TClientDataSet>();
    for (int i = 0; i < Fields; ++i)
        record->FieldDefs()->Add(QStringLiteral("Polje%1").arg(i), i % 3 ? ftWideString : ftInteger, 40);
    record->CreateDataSet();
    record->Append();
    for (int i = 0; i < Fields; ++i)
        record->Fields(i)->SetAsString(QString::number(i * 7));
    record->Post();
    record->MergeChangeLog();
    TClientEdit form;
    form.Request = dm.GetNullRequest(*form.RequestDoc);
    form.ClientDataSet->SetData(record->Data());
    form.ClientDataSet->First();
    form.ClientDataSet->Edit();
    for (auto _ : state) {
        form.UpdateChanged();
        benchmark::DoNotOptimize(form.IsChanged);
    }
    if (form.IsChanged)
        state.SkipWithError("an unchanged record counted as changed");
    ksDM = nullptr;
}
BENCHMARK(BM_UpdateChanged)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_NestedLoad", "", 0, 300},
                                {"BM_LineSave", "BM_PacketAndHashFloor", 2.5, 100},
                                {"BM_UpdateChanged", "", 0, 1}});
}
