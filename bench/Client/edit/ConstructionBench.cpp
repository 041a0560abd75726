// The record edit form's construction pass over a view of 300 fields on 10 tabs (headings every tenth
// field, a second column on each tab, texts after, one record of 300 text fields), one core. Goals: the
// create pass under 500 ms, a re-arrangement under 200 ms. Compared with the raw cost in the same run:
// creating 300 plain line edits with a label each on 10 pages and placing them by hand.
#include "Client/edit/TClientEdit.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/xml/XMLDocument.h"
#include "bench/support/BenchTables.h"
#include "bench/support/EditFormBench.h"
#include "bench/support/WidgetBenchMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Fields = 300;
// The literal 30 in this file's divisions and remainders is Fields / Tabs, so changing either
// constant means changing those too.
constexpr int Tabs = 10;

// Fills the view's tables once per benchmark; every form from NewForm then works over the same
// specification rows.
struct Fixture : TEditFormBenchDm
{
    Fixture() : TEditFormBenchDm(Tabs)
    {
        std::vector<std::vector<Variant>> specs;
        for (int i = 0; i < Fields; ++i) {
            // Position within the tab, 0 to 29. Positions 0, 10 and 20 get a heading and 15 starts
            // the second column, so the two never meet on one field: i = 40 gives "Skupina 4", i =
            // 45 the column break.
            const int onTab = i % 30;
            QString line;
            if (onTab == 15)
                line = QStringLiteral("NEWCOLUMN!Drugi stolpec");
            else if (onTab % 10 == 0)
                line = QStringLiteral("Skupina %1").arg(i / 10);
            // The values stand in the order of the columns declared below, so a column added or
            // moved there must be added or moved here. For i = 49 the row has id 50, tab "2",
            // width "19" and the text "EUR" after it.
            specs.push_back({Variant(i + 1), Variant(1), Variant(QStringLiteral("Polje%1").arg(i)), Variant(i), Variant(i),
                             Variant(QStringLiteral("1")), Variant(QStringLiteral("Polje številka %1").arg(i)), Variant(1),
                             Variant(QString::number(i / 30 + 1)), Variant(QString::number(10 + i % 20)),
                             Variant(QStringLiteral("1")), Variant(line), Variant(i % 7 == 0 ? QStringLiteral("EUR") : QString())});
        }
        FillBenchTable(dm.ksViewSpecCDS.get(),
                       {{"ksViewSpecId", ftInteger}, {"ksViewId", ftInteger}, {"FieldName", ftWideString}, {"FOrder", ftInteger},
                        {"EditOrder", ftInteger}, {"RequiredForLoad", ftWideString}, {"EditDisplayLabel", ftWideString},
                        {"ksSfkId", ftInteger}, {"ksEditTabId", ftWideString}, {"EditDisplayWidth", ftWideString},
                        {"EditVisible", ftWideString}, {"InsertLine", ftWideString}, {"TextAfter", ftWideString}},
                       specs);
        // The one row that the ksSfkId of 1 in every specification row points to.
        FillBenchTable(dm.ksSfkCDS.get(), {{"ksSfkId", ftInteger}, {"Code", ftWideString}}, {{Variant(1), Variant(QStringLiteral("TEXT"))}});
    }

    // Builds the single record with field names spelled as in the specification's FieldName; names
    // and values are paired by position.
    std::unique_ptr<TClientEdit> NewForm() const
    {
        std::vector<std::pair<QString, TFieldType>> fields;
        std::vector<Variant> row;
        for (int i = 0; i < Fields; ++i) {
            fields.emplace_back(QStringLiteral("Polje%1").arg(i), ftWideString);
            row.push_back(Variant(QStringLiteral("vrednost %1").arg(i)));
        }
        return TEditFormBenchDm::NewForm(fields, row);
    }
};

void BM_CreatePass(benchmark::State &state)
{
    Fixture f;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh form each time, built off the clock, so that only its first DoOnFormShow is
        // measured.
        std::unique_ptr<TClientEdit> form = f.NewForm();
        state.ResumeTiming();
        form->DoOnFormShow(form.get(), false);
        benchmark::DoNotOptimize(form->CompList.size());
        state.PauseTiming();
        // Destroyed here while the clock is stopped; left to the end of the scope, tearing down
        // the widgets would count as part of the pass.
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreatePass)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

void BM_ReArrange(benchmark::State &state)
{
    Fixture f;
    std::unique_ptr<TClientEdit> form = f.NewForm();
    // The first pass runs before the loop, which then times only repeated passes over a form
    // already filled, called with null instead of the form.
    form->DoOnFormShow(form.get(), false);
    for (auto _ : state) {
        form->DoOnFormShow(nullptr, false);
        benchmark::DoNotOptimize(form->CompList.size());
    }
}
BENCHMARK(BM_ReArrange)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

// The raw cost: the same number of pages, labels and edits made and placed by hand.
void BM_PlainWidgets(benchmark::State &state)
{
    for (auto _ : state) {
        // Owns the pages and, through them, the labels and edits. It goes at the end of each
        // iteration with the clock running, so destruction is included here, unlike in
        // BM_CreatePass.
        auto pages = std::make_unique<QTabWidget>();
        QWidget *page = nullptr;
        for (int i = 0; i < Fields; ++i) {
            // True at i = 0, so a page exists before the first label needs a parent.
            if (i % 30 == 0) {
                page = new QWidget;
                pages->addTab(page, QStringLiteral("Zavihek %1").arg(i / 30 + 1));
            }
            auto *label = new QLabel(QStringLiteral("Polje številka %1").arg(i), page);
            label->setGeometry(10, 25 * (i % 30), 120, 13);
            auto *edit = new QLineEdit(QStringLiteral("vrednost %1").arg(i), page);
            edit->setReadOnly(true);
            edit->setGeometry(140, 25 * (i % 30), 84, 21);
        }
        benchmark::DoNotOptimize(pages.get());
    }
}
BENCHMARK(BM_PlainWidgets)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

} // namespace

int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv); }
