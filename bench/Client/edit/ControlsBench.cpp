// The record edit form's field controls: a view of 300 fields of mixed kinds (edits, dates with their
// buttons, date-times, times, durations, memos, links, passwords, colours, schedules) on 10 tabs, one
// record, one core. Goals: the create pass under 500 ms beside 300 plain widgets made and placed by hand
// in the same run; enabling or disabling all 300 controls (SetCompEnabled) under 5 ms.
#include "Client/edit/TClientEdit.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/xml/XMLDocument.h"
#include "bench/support/BenchTables.h"
#include "bench/support/WidgetBenchMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Tabs = 10;
// Worked out anew at each call, so loops and divisions below must cope with either size, 300
// fields or 30.
int Fields() { return BenchSize(300, 30); }

// The kinds in turn, with the record field type each needs.
struct TKind
{
    // Written as ksSfkId both in the field specs and in the ksSfk rows; the two must agree for a
    // field to find its kind.
    int Kind;
    // Chooses the record field's type and the sample value NewForm puts into it, so it must suit
    // the control that Kind asks for.
    TFieldType Type;
    const char *Memo;
};
// Twelve entries, so 300 fields hold each kind 25 times, while 30 fields hold the first six three
// times and the rest twice.
const TKind Kinds[] = {{1, ftWideString, ""},   {3, ftDateTime, ""},     {24, ftDateTime, ""},    {91, ftDateTime, ""},
                       {2098, ftInteger, ""},   {2, ftWideString, "3"},  {2002, ftWideString, ""}, {19, ftWideString, ""},
                       {2009, ftInteger, ""},   {94, ftWideString, ""},  {5, ftWideString, ""},   {48, ftDateTime, ""}};
// Wraps round the table: field 13 gives 13 % 12 = 1, the entry of kind 3. The index must not be
// negative.
const TKind &KindOf(int i) { return Kinds[i % std::size(Kinds)]; }

// Publishes its own dm through the global ksDM and clears that pointer on destruction, so two
// fixtures must not overlap, and a form made by NewForm has to go before its fixture does.
struct Fixture
{
    TksDM dm;
    Fixture()
    {
        ksDM = &dm;
        dm.InstallLocalTableHandlers();
        FillBenchTable(dm.ksViewCDS.get(), {{"ksViewId", ftInteger}, {"Caption", ftWideString}}, {{Variant(1), Variant(QStringLiteral("Pogled"))}});
        // Values are matched to columns by position alone, so a column added to the list in the
        // FillBenchTable call needs its value at the same place in each row.
        std::vector<std::vector<Variant>> tabs;
        for (int t = 1; t <= Tabs; ++t)
            tabs.push_back({Variant(t), Variant(1), Variant(QStringLiteral("T%1").arg(t)), Variant(QStringLiteral("Zavihek %1").arg(t)),
                            Variant(t), Variant(QStringLiteral("0")), Variant(QStringLiteral("1")), Variant(QStringLiteral("0"))});
        FillBenchTable(dm.ksEditTabCDS.get(),
                       {{"ksEditTabId", ftInteger}, {"ksViewId", ftInteger}, {"Code", ftWideString}, {"Caption", ftWideString},
                        {"FOrder", ftInteger}, {"GridStyle", ftWideString}, {"Visible", ftWideString}, {"TabOnDemand", ftWideString}},
                       tabs);
        // 300 fields on 10 tabs give 30 a tab: field 29 lands on tab 1, field 30 on tab 2, field
        // 299 on tab 10. The lower bound of 1 keeps the division by perTab valid when there are
        // fewer fields than tabs, and the later % Tabs wraps any remainder back to existing tabs.
        const int perTab = std::max(1, Fields() / Tabs);
        std::vector<std::vector<Variant>> specs;
        // EditEnabled is "1" for every third field and "3" for the others, every fifth field has a
        // Description, and the widths cycle from 10 to 29, so equal kinds still differ in their
        // settings.
        for (int i = 0; i < Fields(); ++i)
            specs.push_back({Variant(i + 1), Variant(1), Variant(QStringLiteral("Polje%1").arg(i)), Variant(i), Variant(i),
                             Variant(QStringLiteral("1")), Variant(QStringLiteral("Polje številka %1").arg(i)), Variant(KindOf(i).Kind),
                             Variant(QString::number(i / perTab % Tabs + 1)), Variant(QString::number(10 + i % 20)),
                             Variant(QStringLiteral("1")), Variant(QString::fromLatin1(KindOf(i).Memo)),
                             Variant(i % 3 == 0 ? QStringLiteral("1") : QStringLiteral("3")),
                             Variant(i % 5 == 0 ? QStringLiteral("Opis polja|z namigom") : QString())});
        FillBenchTable(dm.ksViewSpecCDS.get(),
                       {{"ksViewSpecId", ftInteger}, {"ksViewId", ftInteger}, {"FieldName", ftWideString}, {"FOrder", ftInteger},
                        {"EditOrder", ftInteger}, {"RequiredForLoad", ftWideString}, {"EditDisplayLabel", ftWideString},
                        {"ksSfkId", ftInteger}, {"ksEditTabId", ftWideString}, {"EditDisplayWidth", ftWideString},
                        {"EditVisible", ftWideString}, {"MemoLines", ftWideString}, {"EditEnabled", ftWideString},
                        {"Description", ftWideString}},
                       specs);
        // One row for each entry of Kinds, so that no spec refers to a ksSfkId without a row.
        std::vector<std::vector<Variant>> kinds;
        for (const TKind &k : Kinds)
            kinds.push_back({Variant(k.Kind), Variant(QStringLiteral("K%1").arg(k.Kind))});
        FillBenchTable(dm.ksSfkCDS.get(), {{"ksSfkId", ftInteger}, {"Code", ftWideString}}, kinds);
    }
    // The body runs before dm is destroyed, so the global never points to a dead module.
    ~Fixture() { ksDM = nullptr; }

    // Returns a form that holds its request and record but has not yet run the show step; the
    // caller owns it and times DoOnFormShow itself.
    std::unique_ptr<TClientEdit> NewForm() const
    {
        auto form = std::make_unique<TClientEdit>();
        form->Request = ksDM->GetNullRequest(*form->RequestDoc);
        form->Request.Body().Set_Master_ksViewId(1);
        std::vector<std::pair<QString, TFieldType>> fields;
        std::vector<Variant> row;
        for (int i = 0; i < Fields(); ++i) {
            const TKind &k = KindOf(i);
            // The name must equal the FieldName of the spec with the same index, as this is what
            // ties the record to the view.
            fields.emplace_back(QStringLiteral("Polje%1").arg(i), k.Type);
            row.push_back(k.Type == ftDateTime ? Variant(TDateTime(45322.5))
                          : k.Type == ftInteger ? Variant(3600)
                                                : Variant(QStringLiteral("vrednost %1").arg(i)));
        }
        FillBenchTable(form->ClientDataSet.get(), fields, {row});
        form->ClientDataSet->First();
        // The show step's load takes the packet in place of the server's.
        form->ClientDataSetBase64Data = QString::fromLatin1(form->ClientDataSet->Data().toBase64());
        return form;
    }
};

void BM_CreatePass(benchmark::State &state)
{
    Fixture f;
    for (auto _ : state) {
        // Making the form and filling its record stay outside the measurement; only the show step
        // is timed.
        state.PauseTiming();
        std::unique_ptr<TClientEdit> form = f.NewForm();
        state.ResumeTiming();
        form->DoOnFormShow(form.get(), false);
        benchmark::DoNotOptimize(form->CompList.size());
        state.PauseTiming();
        // The form with its controls is destroyed while the clock is stopped. The clock has to run
        // again before the next turn of the loop, where PauseTiming expects a running timer.
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreatePass)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

// Every control disabled, then enabled again (its obligatory colour coming back).
void BM_SetCompEnabled(benchmark::State &state)
{
    Fixture f;
    std::unique_ptr<TClientEdit> form = f.NewForm();
    form->DoOnFormShow(form.get(), false);
    // Each iteration is one sweep in one direction, so the reported time is the mean of disabling
    // and enabling, not their sum.
    bool enabled = false;
    for (auto _ : state) {
        for (const auto &entry : form->CompList)
            form->SetCompEnabled(qobject_cast<QWidget *>(entry.second), enabled);
        enabled = !enabled;
    }
}
BENCHMARK(BM_SetCompEnabled)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));

// The raw cost: the same number of pages, labels and edits made and placed by hand.
void BM_PlainWidgets(benchmark::State &state)
{
    for (auto _ : state) {
        // Owns the whole tree: addTab takes over each page, and the labels and edits are children
        // of their page, so nothing else needs deleting.
        auto pages = std::make_unique<QTabWidget>();
        QWidget *page = nullptr;
        for (int i = 0; i < Fields(); ++i) {
            // True at i = 0, so page is set before the first label needs it; 300 fields make 10
            // pages.
            if (i % 30 == 0) {
                page = new QWidget;
                pages->addTab(page, QStringLiteral("Zavihek %1").arg(i / 30 + 1));
            }
            auto *label = new QLabel(QStringLiteral("Polje številka %1").arg(i), page);
            // Rows are 25 pixels apart and start again on each page: field 31 is row 1, at y = 25.
            label->setGeometry(10, 25 * (i % 30), 120, 13);
            auto *edit = new QLineEdit(QStringLiteral("vrednost %1").arg(i), page);
            edit->setGeometry(140, 25 * (i % 30), 84, 21);
        }
        benchmark::DoNotOptimize(pages.get());
    }
}
BENCHMARK(BM_PlainWidgets)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

} // namespace

int main(int argc, char **argv)
{
    // Each entry names a benchmark, the one it is compared with, the highest allowed ratio and the
    // limit in milliseconds; a 0 sets no such limit. The names must match the registered
    // functions.
    return RunWidgetBenchmarks(argc, argv, {{"BM_CreatePass", "BM_PlainWidgets", 0, 500}, {"BM_SetCompEnabled", "", 0, 5}});
}
