// The grid's column set-up over a table of 300 fields and a view of 300 specifications, with the twenty
// layout-difference lists filled (labels, widths, formats, functions, totals and groupings for every
// field; screen-view visibility and captions for some); goal: at most 5 ms, with one reset of the grid's
// model. The raw cost: one plain
// pass over the same fields that looks each one up in a hash of the labels and sets its caption, width
// and visibility. The same set-up of 150, 600 and 1,200 fields shows its growth: at most 2.1 times the
// time of half the fields.
#include "Client/grid/TGridFrame.h"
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

// One fixture at a time holds a data module and a frame for a given number of fields, and Shared()
// rebuilds it when a benchmark asks for another size. The constructor fills the view, kind and
// specification tables, then the frame's layout lists, then the data table, with the field names
// taken from the same Name(i). BM_SetupDataSet times the frame's SetupDataSet at four sizes, while
// BM_RawFieldPass sets the fields by hand at one. main compares the times by benchmark name and
// then frees the fixture itself before returning.
constexpr int View = 1;

QString Name(int i) { return QStringLiteral("Polje%1").arg(i); }

struct Fixture
{
    // Kept so that Shared() can tell whether the fixture in hand has the size asked for.
    const int fieldCount;
    std::unique_ptr<TksDM> dm = std::make_unique<TksDM>();
    std::unique_ptr<TGridFrame> frame;

    explicit Fixture(int fieldCount) : fieldCount(fieldCount)
    {
        dm->InstallLocalTableHandlers();
        FillBenchTable(dm->ksViewCDS.get(), {{"ksViewId", ftInteger}, {"CaptionFields", ftWideString}},
             {{Variant(View), Variant(Name(1) + QLatin1Char(';') + Name(2))}});
        // One row for each kind that the specifications use. Kind 1005 carries its own pick list,
        // with K beside Kupec and D beside Dobavitelj.
        FillBenchTable(dm->ksSfkCDS.get(),
             {{"ksSfkId", ftInteger}, {"PickValues", ftWideString}, {"PickList", ftWideString}, {"EditMask", ftWideString}},
             {{Variant(1), Variant(QString()), Variant(QString()), Variant(QString())},
              {Variant(4), Variant(QString()), Variant(QString()), Variant(QString())},
              {Variant(3), Variant(QString()), Variant(QString()), Variant(QString())},
              {Variant(1005), Variant(QStringLiteral("K;D")), Variant(QStringLiteral("Kupec;Dobavitelj")), Variant(QString())}});
        std::vector<std::vector<Variant>> specs;
        // Cycled by i % 4. Kind 4 makes a float field, 3 a date-time, 1 and 1005 a text; in
        // SchemaSetupBench.cpp kind 3 is the float, so the two lists of kinds can't be swapped.
        const int kinds[] = {1, 4, 3, 1005};
        for (int i = 0; i < fieldCount; ++i) {
            const int kind = kinds[i % 4];
            // The values stand in the order of the column list given to FillBenchTable below, so a
            // value added here needs a column at the same place there. Specification 10 gets id
            // 11, kind 3, the pick list Pick 10;Pick 11 with the values 1;2, and no formats.
            specs.push_back({Variant(i + 1), Variant(View), Variant(i), Variant(Name(i)), Variant(Name(i)), Variant(kind),
                             Variant(kind == 4 ? QStringLiteral("#,##0.00") : QString()),
                             Variant(kind == 4 ? QStringLiteral("0.00") : QString()),
                             Variant(i % 10 == 0 ? QStringLiteral("Pick %1;Pick %2").arg(i).arg(i + 1) : QString()),
                             Variant(i % 10 == 0 ? QStringLiteral("1;2") : QString()),
                             Variant(i % 7 == 0 ? QStringLiteral("2") : QStringLiteral("0"))});
        }
        FillBenchTable(dm->ksViewSpecCDS.get(),
             {{"ksViewSpecId", ftInteger}, {"ksViewId", ftInteger}, {"FOrder", ftInteger}, {"FieldName", ftWideString},
              {"SQLFieldName", ftWideString}, {"ksSfkId", ftInteger}, {"DisplayFormat", ftWideString},
              {"EditFormat", ftWideString}, {"PickList", ftWideString}, {"PickValues", ftWideString},
              {"GridEditAllowed", ftWideString}},
             specs);

        frame = std::make_unique<TGridFrame>();
        frame->IsMasterView = true;
        frame->AfterCreate(nullptr);
        frame->Current_ksViewId = View;
        // Every list of the layout in force filled for every field, as a layout saved from a busy grid.
        for (int i = fieldCount - 1; i >= 0; --i) {
            const QString name = Name(i);
            frame->Current_Diff_DisplayLabel->Add(name, QStringLiteral("Stolpec %1").arg(i));
            frame->Current_Diff_DisplayWidth->Add(name, QString::number(8 + i % 30));
            frame->Current_Diff_AgregateFunction->Add(name, QString::number(i % 7 == 0 ? 1 : 0));
            // Three decimals where the specification has two, so the layout's format differs from
            // the view's for each float field.
            frame->Current_Diff_DisplayFormat->Add(name, kinds[i % 4] == 4 ? QStringLiteral("#,##0.000") : QString());
            // Only float fields get a total. They are 1, 5, 9, 13 and so on, where i % 8 gives 1,
            // 5, 1, 5, so the values 3 and 1 take turns.
            if (kinds[i % 4] == 4)
                frame->Current_Diff_FSum->Add(name, i % 8 == 1 ? QStringLiteral("3") : QStringLiteral("1"));
            frame->Current_Diff_Caption->Add(name, QStringLiteral("Filter %1").arg(i));
            frame->Current_Diff_RequiredFields->Add(name, QStringLiteral("1"));
            frame->Current_Diff_RangeValueAllowed->Add(name, QStringLiteral("1"));
            frame->Diff_FilterPurpose->Add(name, QStringLiteral("1"));
            frame->Diff_NegationAllowed->Add(name, QStringLiteral("1"));
            frame->Current_Diff_SortFields->Add(name, QStringLiteral("0"));
            if (i % 3 == 0) {
                frame->Current_SVL_Diff_Caption->Add(name, QStringLiteral("Zavihek %1").arg(i));
                frame->Current_SVL_Diff_RangeValueAllowed->Add(name, QStringLiteral("1"));
                frame->SVL_Diff_FilterPurpose->Add(name, QStringLiteral("1"));
                frame->SVL_Diff_NegationAllowed->Add(name, QStringLiteral("1"));
            }
            // Fields 0, 10 and 20 get 1 and fields 5, 15 and 25 get 0; the fields between have no
            // entry, so both values and a missing one occur.
            if (i % 5 == 0)
                frame->Current_SVL_Diff_Visible->Add(name, i % 10 == 0 ? QStringLiteral("1") : QStringLiteral("0"));
        }
        // Field 0 is both the grouped field and the key of the kSort index made below.
        frame->Current_Diff_FGroupBy->Add(Name(0), QStringLiteral("1"));
        frame->Available_Diff_FGroupBy->Add(Name(0), QStringLiteral("1"));
        frame->Current_SchedulerSettings->Add(QStringLiteral("Start"), Name(3));
        frame->Current_Diff_VisConstraintFields->Add(Name(fieldCount - 1), QStringLiteral("1=1"));

        TClientDataSet &cds = *frame->ClientDataSet;
        std::vector<Variant> row;
        for (int i = 0; i < fieldCount; ++i) {
            const int kind = kinds[i % 4];
            // The type has to follow the same kind as the specification of that name, or number
            // formats and totals would fall on text fields.
            const TFieldType type = kind == 4 ? ftFloat : kind == 3 ? ftDateTime : ftWideString;
            cds.FieldDefs()->Add(Name(i), type, type == ftWideString ? 40 : 0);
            row.push_back(type == ftWideString ? Variant(QStringLiteral("1")) : Variant(1.5));
        }
        cds.CreateDataSet();
        for (int r = 0; r < 20; ++r)
            cds.AppendRecord(row);
        // The index is in force while both benchmarks run, so the set-up meets a table that
        // already has a sort order.
        cds.AddIndex(QStringLiteral("kSort"), Name(0), 0);
        cds.SetIndexName(QStringLiteral("kSort"));
    }
    // The frame's closing step runs in the destructor's body, before the members are destroyed,
    // first the frame and then the data module.
    ~Fixture() { frame->BeforeDestroy(nullptr); }
};

// The fixture of the size asked for; one at a time, as the frame reads the session's one data module.
std::unique_ptr<Fixture> current;

// Builds a fixture only when the size changes, so the repeated calls the library makes for one
// case share it. The reference is good until a call with another size.
Fixture &Shared(int fieldCount)
{
    if (!current || current->fieldCount != fieldCount) {
        // The old one has to go first: a plain assignment would build the new fixture while the
        // old one still lives, and two data modules would exist at once.
        current.reset();
        current = std::make_unique<Fixture>(fieldCount);
    }
    return *current;
}

void BM_SetupDataSet(benchmark::State &state)
{
    const int fieldCount = int(state.range(0));
    Fixture &f = Shared(fieldCount);
    // The fixture is built before this loop, so its cost is not timed. Rounds after the first set
    // up fields that already have their settings.
    for (auto _ : state)
        f.frame->SetupDataSet(f.frame->ClientDataSet.get(), false, false, false);
    state.counters["fields"] = fieldCount;
    state.counters["specs"] = fieldCount;
}
// Each size is twice the one before, which the growth limits in main rest on. The argument becomes
// part of the benchmark's name, as in BM_SetupDataSet/300, so main must name the same sizes.
BENCHMARK(BM_SetupDataSet)->Unit(benchmark::kMillisecond)->Arg(150)->Arg(300)->Arg(600)->Arg(1200);

void BM_RawFieldPass(benchmark::State &state)
{
    const int fieldCount = int(state.range(0));
    Fixture &f = Shared(fieldCount);
    TClientDataSet &cds = *f.frame->ClientDataSet;
    for (auto _ : state) {
        // Names are lower-cased on both sides, so the match ignores case, and filling the hash is
        // part of the timed work.
        QHash<QString, QString> labels;
        for (int i = 0, n = f.frame->Current_Diff_DisplayLabel->Count(); i < n; ++i)
            labels.insert(f.frame->Current_Diff_DisplayLabel->Name(i).toLower(),
                          f.frame->Current_Diff_DisplayLabel->ValueFromIndex(i));
        for (int i = 0; i < cds.FieldCount(); ++i) {
            TField *field = cds.Fields(i);
            const auto it = labels.constFind(field->FieldName().toLower());
            // Every field of the fixture has a label, so here each one is found and stays visible.
            field->Visible = it != labels.constEnd();
            if (field->Visible)
                field->SetDisplayLabel(*it);
            field->SetDisplayWidth(20);
        }
        benchmark::DoNotOptimize(cds.Fields(0)->Visible);
    }
    state.counters["fields"] = fieldCount;
}
BENCHMARK(BM_RawFieldPass)->Unit(benchmark::kMillisecond)->Arg(300);

} // namespace

int main(int argc, char **argv)
{
    // In each entry the third number limits the ratio to the second benchmark and the fourth the
    // milliseconds. With 300 fields at 4 ms, 600 fields may take up to 2.1 * 4 = 8.4 ms. The
    // status is held back so that the fixture can be freed before the return.
    const int status = RunWidgetBenchmarks(argc, argv,
                                           {{"BM_SetupDataSet/300", "BM_RawFieldPass/300", 0, 5},
                                            {"BM_SetupDataSet/300", "BM_SetupDataSet/150", 2.1, 0},
                                            {"BM_SetupDataSet/600", "BM_SetupDataSet/300", 2.1, 0},
                                            {"BM_SetupDataSet/1200", "BM_SetupDataSet/600", 2.1, 0}});
    // Freed while the toolkit is whole.
    current.reset();
    return status;
}
