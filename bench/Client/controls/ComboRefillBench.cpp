// A value combo refilled from the metadata with 5,000 entries: the event's two ";"-joined lists split,
// the entries replaced and sorted by their texts with the selected value kept. The raw cost: splitting
// the same two texts and sorting a copy of the texts alone.
#include "Client/controls/kDBComboBox.h"
#include "bench/support/WidgetBenchMain.h"

#include <QCollator>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int Entries = 5000;

struct Lists
{
    QString keys, texts;
    Lists()
    {
        QStringList k, t;
        for (int i = 0; i < Entries; ++i) {
            k << QString::number(i);
            // texts out of order, with case differences
            t << QStringLiteral("%1vrsta %2").arg(i % 2 ? QStringLiteral("V") : QStringLiteral("v")).arg((i * 7919) % Entries);
        }
        keys = k.join(QLatin1Char(';'));
        texts = t.join(QLatin1Char(';'));
    }
};

void BM_RefillSplitAndSort(benchmark::State &state)
{
    const Lists lists;
    TkSQLDBComboBox combo;
    combo.AlphaSort = true;
    combo.AddEmptyRow = true;
    combo.OnGetComboValues = [&](TkSQLDBComboBox *, int, int, int, int, int, int, int, int, int, const QString &, int,
                                 QString &KeyValue, QString &, QString &TextValue, QString &) {
        KeyValue = lists.keys;
        TextValue = lists.texts;
    };
    combo.GetComboValues(nullptr);
    combo.setCurrentIndex(combo.count() / 2);
    for (auto _ : state)
        combo.GetComboValues(nullptr);
    state.counters["entries"] = combo.count();
}
BENCHMARK(BM_RefillSplitAndSort)->Unit(benchmark::kMillisecond);

void BM_RawSplitAndSort(benchmark::State &state)
{
    const Lists lists;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    for (auto _ : state) {
        const QStringList keys = SplitComboList(lists.keys);
        QStringList texts = SplitComboList(lists.texts);
        std::sort(texts.begin(), texts.end(), collator);
        benchmark::DoNotOptimize(keys.size() + texts.size());
    }
    state.counters["entries"] = Entries;
}
BENCHMARK(BM_RawSplitAndSort)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv, {{"BM_RefillSplitAndSort", "BM_RawSplitAndSort", 0, 0}}); }
