// The newer server's grid set-up from the load's schema: 200 schema rows over a table of 200 fields, a
// quarter of them as three numbered copies and a total ("1.", "2.", "3.", "999."), with layout labels,
// widths, formats and sums for every field; goal: at most 50 ms. The raw cost: one plain pass over the
// same fields that finds each one's schema row in a hash and sets its caption, width and visibility.
#include "Client/grid/TGridFrameNew.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/BenchTables.h"
#include "bench/support/WidgetBenchMain.h"

#include <QHash>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Both benchmarks share one frame and one data module, built on the first call of Shared() and
// kept until the process ends. The fixture's constructor fills the lookup tables first, then the
// frame's schema, then the layout lists, and last the data table, whose field names come from the
// same Name(i). BM_SchemaSetup times the frame's own SetupDataSet over that table, and
// BM_RawSchemaPass sets captions, widths and visibility by hand from the same schema. Both write
// to the same fields, so whichever runs second starts from fields the first has already set.
constexpr int Rows = 200;
constexpr int View = 1;

QString Name(int i) { return QStringLiteral("Polje%1").arg(i); }
// The same i % 4 picks the kind, and index 1 is kind 3, so the numbered fields are exactly the
// float ones. Of 200 rows 50 are numbered and become four fields each: 150 + 50 * 4 = 350 fields
// in the table.
bool Numbered(int i) { return i % 4 == 1; }

struct Fixture
{
    // Declared before the frame so that it is built first and destroyed last.
    std::unique_ptr<TksDM> dm = std::make_unique<TksDM>();
    std::unique_ptr<TGridFrameNew> frame;

    Fixture()
    {
        dm->InstallLocalTableHandlers();
        FillBenchTable(dm->ksViewCDS.get(), {{"ksViewId", ftInteger}, {"CaptionFields", ftWideString}},
                       {{Variant(View), Variant(Name(0))}});
        FillBenchTable(dm->ksSfkCDS.get(), {{"ksSfkId", ftInteger}, {"EditMask", ftWideString}},
                       {{Variant(1), Variant(QString())}, {Variant(3), Variant(QString())}, {Variant(91), Variant(QString())}});
        frame = std::make_unique<TGridFrameNew>();
        frame->IsMasterView = true;
        frame->AfterCreate(nullptr);
        frame->Current_ksViewId = View;

        TClientDataSet &schema = *frame->DSchemaCDS;
        schema.CreateDataSet();
        // Cycled by i % 4: kind 3 makes a float field, 91 a date-time and 1 a text. Row 5 gives 5
        // % 4 = 1, so kind 3 with the number format.
        const int kinds[] = {1, 3, 91, 1};
        for (int i = 0; i < Rows; ++i) {
            schema.Append();
            schema.FieldByName(QStringLiteral("ksViewSpecId"))->SetAsInteger(i + 1);
            schema.FieldByName(QStringLiteral("ksViewId"))->SetAsInteger(View);
            schema.FieldByName(QStringLiteral("Order"))->SetAsInteger(i);
            schema.FieldByName(QStringLiteral("FieldName"))->SetAsString(Name(i));
            schema.FieldByName(QStringLiteral("ksSfkId"))->SetAsInteger(kinds[i % 4]);
            schema.FieldByName(QStringLiteral("Label"))->SetAsString(QStringLiteral("Stolpec %1").arg(i));
            // Runs from 8 to 37 and starts again every 30 rows; the layout list below uses the
            // same formula, so both name the same width.
            schema.FieldByName(QStringLiteral("Width"))->SetAsInteger(8 + i % 30);
            schema.FieldByName(QStringLiteral("DisplayFormat"))->SetAsString(kinds[i % 4] == 3 ? QStringLiteral("#,##0.00") : QString());
            schema.FieldByName(QStringLiteral("GridEditAllowed"))->SetAsString(i % 7 == 0 ? QStringLiteral("2") : QString());
            if (i % 10 == 0) {
                schema.FieldByName(QStringLiteral("PickValues"))->SetAsString(QStringLiteral("1;2"));
                schema.FieldByName(QStringLiteral("PickList"))->SetAsString(QStringLiteral("Ena;Dve"));
            }
            schema.Post();
        }
        // Added from the last field to the first, against the order of the schema rows.
        for (int i = Rows - 1; i >= 0; --i) {
            frame->Current_Diff_DisplayLabel->Add(Name(i), QStringLiteral("Stolpec %1").arg(i));
            frame->Current_Diff_DisplayWidth->Add(Name(i), QString::number(8 + i % 30));
            if (kinds[i % 4] == 3)
                frame->Current_Diff_FSum->Add(Name(i), QStringLiteral("1"));
        }

        TClientDataSet &cds = *frame->ClientDataSet;
        std::vector<Variant> row;
        for (int i = 0; i < Rows; ++i) {
            const TFieldType type = kinds[i % 4] == 3 ? ftFloat : kinds[i % 4] == 91 ? ftDateTime : ftWideString;
            // Row 1 gives 1.Polje1, 2.Polje1, 3.Polje1 and 999.Polje1, and no field called plain
            // Polje1, though its schema row has that name.
            const QStringList names = Numbered(i) ? QStringList{"1." + Name(i), "2." + Name(i), "3." + Name(i), "999." + Name(i)}
                                                  : QStringList{Name(i)};
            for (const QString &name : names) {
                cds.FieldDefs()->Add(name, type, type == ftWideString ? 40 : 0);
                // One value for each definition, pushed in the same order, because AppendRecord
                // takes the values by position.
                row.push_back(type == ftWideString ? Variant(QStringLiteral("1")) : Variant(1.5));
            }
        }
        cds.CreateDataSet();
        for (int r = 0; r < 20; ++r)
            cds.AppendRecord(row);
    }
    // Runs before the members go, so the frame is told while it and the data module still exist.
    ~Fixture() { frame->BeforeDestroy(nullptr); }
};

Fixture &Shared()
{
    static Fixture f;
    return f;
}

void BM_SchemaSetup(benchmark::State &state)
{
    Fixture &f = Shared();
    for (auto _ : state)
        f.frame->SetupDataSet(f.frame->ClientDataSet.get(), false, false, false);
    state.counters["fields"] = f.frame->ClientDataSet->FieldCount();
    state.counters["schemaRows"] = Rows;
}
BENCHMARK(BM_SchemaSetup)->Unit(benchmark::kMillisecond);

void BM_RawSchemaPass(benchmark::State &state)
{
    Fixture &f = Shared();
    TClientDataSet &cds = *f.frame->ClientDataSet;
    TClientDataSet &schema = *f.frame->DSchemaCDS;
    for (auto _ : state) {
        // Built anew in each round, so the cost of filling the hash is part of the raw time.
        QHash<QString, std::pair<QString, int>> rows;
        const TField *name = schema.FieldByName(QStringLiteral("FieldName"));
        const TField *label = schema.FieldByName(QStringLiteral("Label"));
        const TField *width = schema.FieldByName(QStringLiteral("Width"));
        for (schema.First(); !schema.Eof(); schema.Next())
            rows.insert(name->AsString(), {label->AsString(), width->AsInteger()});
        for (int i = 0; i < cds.FieldCount(); ++i) {
            TField *field = cds.Fields(i);
            // The keys are the plain schema names, so 1.Polje1 finds nothing: the 200 fields with
            // a number in front are made visible but keep their caption and width.
            const auto it = rows.constFind(field->FieldName());
            field->Visible = true;
            if (it != rows.constEnd()) {
                field->SetDisplayLabel(it->first);
                field->SetDisplayWidth(it->second);
            }
        }
        benchmark::DoNotOptimize(cds.Fields(0)->Visible);
    }
    state.counters["fields"] = cds.FieldCount();
}
BENCHMARK(BM_RawSchemaPass)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The 50 is the limit in milliseconds; the 0 before it leaves the ratio to the raw pass
    // without a limit.
    return RunWidgetBenchmarks(argc, argv, {{"BM_SchemaSetup", "BM_RawSchemaPass", 0, 50}});
}
