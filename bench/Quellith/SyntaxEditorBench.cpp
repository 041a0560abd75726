// The syntax editor on a 5,000-line text: what a keystroke costs with "Convert to uppercase" on (the
// keyword pass over the whole text and the bracket search at the caret), held to a plain case-insensitive
// search of the same text; and a completion list over a table of 20,000 view specifications, held to a
// copy of the same list made before.
#include "Quellith/QlSyntaxCompletion.h"

#include "bench/support/BenchGoals.h"

#include <benchmark/benchmark.h>

namespace {

const int Lines = BenchSize(5000, 50);
const int SpecRows = BenchSize(20000, 200);

const QString &Text()
{
    static const QString text = [] {
        QString t;
        for (int i = 0; i < Lines; ++i)
            t += QStringLiteral("SELECT c.Name, o.Total%1 FROM Customer c JOIN Orders o ON (o.CustomerId = c.Id) "
                                "WHERE §field:Naziv§ = 'x'\n")
                         .arg(i);
        return t;
    }();
    return text;
}

const TQlSyntaxMetadata &Meta()
{
    static const TQlSyntaxMetadata meta = [] {
        TQlSyntaxMetadata m;
        std::vector<TQlViewSpecRow> specs;
        for (int i = 0; i < SpecRows; ++i)
            specs.push_back({10, QStringLiteral("Polje %1").arg(i), QStringLiteral("Field%1").arg(i),
                             QStringLiteral("F%1").arg((i * 7919) % SpecRows), 0});
        m.SetTables({{10, QStringLiteral("Customer")}, {11, QStringLiteral("Orders")}}, std::move(specs), {});
        return m;
    }();
    return meta;
}

// A space typed at the end of a text already in upper case: the pass finds nothing to change.
void BM_UppercaseKeystroke(benchmark::State &state)
{
    QString typed = Text() + QStringLiteral("select ");
    QlUppercaseKeywords(typed);
    for (auto _ : state) {
        QString text = typed;
        text += u' ';
        benchmark::DoNotOptimize(QlUppercaseKeywords(text));
        benchmark::DoNotOptimize(QlFindBracketPair(text, int(text.size()) / 2));
    }
}

void BM_CompletionOverViewSpecs(benchmark::State &state)
{
    TQlSyntaxCompletion c;
    c.Meta = &Meta();
    c.ksViewId = 11;
    const QString text = QStringLiteral("SELECT CustomerId.");
    for (auto _ : state)
        benchmark::DoNotOptimize(c.AfterTyping(text, int(text.size()), QStringLiteral(".")).size());
}

// The completion's floor: the same list, ready from before (the editor keeps a table's sorted columns),
// copied into a list that has the room for it already.
void BM_CopyOfTheReadyList(benchmark::State &state)
{
    TQlSyntaxCompletion c;
    c.Meta = &Meta();
    c.ksViewId = 11;
    const QString text = QStringLiteral("SELECT CustomerId.");
    const TQlCompletionList ready = c.AfterTyping(text, int(text.size()), QStringLiteral("."));
    TQlCompletionList list = ready;
    for (auto _ : state) {
        list = ready;
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["entries"] = double(ready.size());
}

void BM_PlainSearch(benchmark::State &state)
{
    const QString &text = Text();
    for (auto _ : state)
        benchmark::DoNotOptimize(text.indexOf(QStringLiteral("subselectx"), 0, Qt::CaseInsensitive));
}

} // namespace

BENCHMARK(BM_UppercaseKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompletionOverViewSpecs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOfTheReadyList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainSearch)->Unit(benchmark::kMillisecond);

DV_BENCHMARK_MAIN_WITH_GOALS({{"BM_UppercaseKeystroke", "BM_PlainSearch", 20, 50},
                              {"BM_CompletionOverViewSpecs", "BM_CopyOfTheReadyList", 20, 100}})
