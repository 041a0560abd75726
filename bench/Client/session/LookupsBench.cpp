// The data module's hot lookups on one core: views and image indexes (1,000,000 calls, index reused),
// texts by id against a 30,000-row translation table (100,000 calls), a 1 MB server text with 10,000
// segments, and the record-condition wrapper with a date token and a server variable on a 20-field
// record. Each runs beside the raw cost of the same work in the same run.
#include "Client/helpers/kRecordConditions.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Variant.h"

#include "bench/support/BenchGoals.h"

#include <benchmark/benchmark.h>

#include <QHash>

#include <memory>

namespace {

// The view ids run from 1 to 500, which is why the loops ask for i % kViews + 1.
constexpr int kViews = 500;
constexpr int kImages = 300;
// The rates are worked out from this same value, so they stay right whichever size BenchSize
// gives.
const int kLookups = BenchSize(1000000, 1000);
// Rows have the ids 0 to 29,999, so any number taken modulo this constant finds a row.
constexpr int kTranslations = 30000;
const int kLocalizeCalls = BenchSize(100000, 100);
constexpr int kSegments = 10000;
constexpr int kConditionFields = 20;
const int kEvaluations = BenchSize(100000, 100);

// Builds the rows in a scratch data set and hands them to the table as one packet, replacing what
// it held. Each row must list its values in the order of the fields. Text fields get a length of
// 200; the other types take 0, having no length of their own. Merging the change log first makes
// the rows plain data and not pending inserts.
void Fill(TClientDataSet *table, const std::vector<std::pair<const char *, TFieldType>> &fields,
          const std::function<std::vector<Variant>(int)> &row, int rows)
{
    TClientDataSet source;
    for (const auto &[name, type] : fields)
        source.FieldDefs()->Add(QString::fromLatin1(name), type, type == ftWideString ? 200 : 0);
    source.CreateDataSet();
    for (int i = 0; i < rows; ++i)
        source.AppendRecord(row(i));
    source.MergeChangeLog();
    table->SetData(source.Data());
}

// One data module for all benchmarks here, filled on the first call without any server. The
// benchmarks only look things up in it, so their order does not change what they find.
TksDM &Module()
{
    static std::unique_ptr<TksDM> dm = [] {
        auto m = std::make_unique<TksDM>();
        m->InstallLocalTableHandlers();
        Fill(m->ksViewCDS.get(), {{"ksViewId", ftInteger}, {"Caption", ftWideString}},
             [](int i) { return std::vector<Variant>{Variant(i + 1), Variant(QStringLiteral("Pogled %1").arg(i))}; }, kViews);
        // Image keys 1000 to 1299 stand for the indexes 0 to 299, the same pairs that
        // BM_PlainHashLookups puts into its map.
        for (int i = 0; i < kImages; ++i)
            m->nnImages.SetValue(QString::number(1000 + i), QString::number(i));
        m->Language = QStringLiteral("USA");
        // Only %1 is replaced by arg, so row 7 holds "Text 7 %s1%"; the mark %s1% stays in the
        // text as the place for the argument that BM_DoLocalize passes.
        Fill(m->ksLocalizationCDS.get(), {{"ksLocalizationId", ftInteger}, {"LocaleValue", ftWideString}},
             [](int i) { return std::vector<Variant>{Variant(i), Variant(QStringLiteral("Text %1 %s1%").arg(i))}; },
             kTranslations);
        // Variable MEJA0 has the value 100, MEJA10 has 110 and so on up to MEJA199 with 299. The
        // prepared text in BM_PlainEvaluatorOnPreparedText relies on that 110.
        Fill(m->ksVariableCDS.get(),
             {{"Code", ftWideString}, {"ValidSince", ftDateTime}, {"ValidThru", ftDateTime}, {"ksSfkId", ftInteger},
              {"FValue", ftWideString}, {"DateValue", ftDateTime}, {"ImageValue", ftWideString}},
             [](int i) {
                 return std::vector<Variant>{Variant(QStringLiteral("MEJA%1").arg(i)), Variant(), Variant(), Variant(1),
                                             Variant(QString::number(100 + i)), Variant(), Variant(QString())};
             },
             200);
        return m;
    }();
    return *dm;
}

// Views and images are asked for in turn, each cycling through its own keys. One item is a pair of
// lookups, counted the same way in BM_PlainHashLookups, so the two rates compare directly.
void BM_LocateViewAndImageIndex(benchmark::State &state)
{
    TksDM &dm = Module();
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < kLookups; ++i) {
            sum += dm.LocateView(i % kViews + 1, false);
            sum += dm.GetImageIndex(1000 + i % kImages);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// The raw cost: the same keys found in two hash maps.
void BM_PlainHashLookups(benchmark::State &state)
{
    // Filled before the loop, so only the searches are timed. The keys asked for are all present;
    // a missing one would quietly count as 0.
    QHash<int, int> views, images;
    for (int i = 0; i < kViews; ++i)
        views.insert(i + 1, i);
    for (int i = 0; i < kImages; ++i)
        images.insert(1000 + i, i);
    for (auto _ : state) {
        int sum = 0;
        for (int i = 0; i < kLookups; ++i)
            sum += views.value(i % kViews + 1) + images.value(1000 + i % kImages);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// Stepping by 7919, which shares no factor with 30,000, scatters the ids and meets each one once
// in 30,000 calls: 0, 7919, 15838, 23757, 1676 and on. The product stays within an int up to
// 271,182 calls; 100,000 calls reach about 792 million.
void BM_DoLocalize(benchmark::State &state)
{
    TksDM &dm = Module();
    const QStringList args{QStringLiteral("x")};
    for (auto _ : state) {
        qsizetype length = 0;
        for (int i = 0; i < kLocalizeCalls; ++i)
            length += dm.DoLocalize((i * 7919) % kTranslations, QStringLiteral("Privzeto %s1%"), args).size();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kLocalizeCalls);
}

// The raw cost: the same rows looked up in the table without the text steps.
void BM_PlainTableLookup(benchmark::State &state)
{
    // Reads the same table that BM_DoLocalize uses, in the same order of ids. The mark %s1% is
    // left in the text, so the summed length differs from the one there.
    TksDM &dm = Module();
    TClientDataSet *table = dm.ksLocalizationCDS.get();
    for (auto _ : state) {
        qsizetype length = 0;
        for (int i = 0; i < kLocalizeCalls; ++i)
            length += VarToStr(table->Lookup(QStringLiteral("ksLocalizationId"), Variant((i * 7919) % kTranslations),
                                             QStringLiteral("LocaleValue")))
                              .size();
        benchmark::DoNotOptimize(length);
    }
    state.SetItemsProcessed(state.iterations() * kLocalizeCalls);
}

// About 1 MB: ordinary text with 10,000 segments of two arguments each.
const QString &ServerText()
{
    // Each segment carries an id, a default text and the arguments "arg" and "b", with 40 plain
    // characters before it. The modulo keeps the ids within the translation table if the number of
    // segments grows beyond it.
    static const QString text = [] {
        QString t;
        const QString filler(40, QLatin1Char('a'));
        for (int i = 0; i < kSegments; ++i)
            t += filler + QStringLiteral("/LCSD/%1/LCCD/Privzeto %s1%/LCPD/arg/LCPD/b/LCED/").arg(i % kTranslations);
        // A QString character takes two bytes, so the text is padded only while it is shorter than
        // 524,288 characters.
        while (t.size() * 2 < 1024 * 1024)
            t += filler;
        return t;
    }();
    return text;
}

void BM_DoLocalizeFromEnc2(benchmark::State &state)
{
    TksDM &dm = Module();
    for (auto _ : state)
        benchmark::DoNotOptimize(dm.DoLocalizeFromEnc2(ServerText()));
    // The size is in characters; doubling it gives the bytes. BM_PlainTextScan counts them alike,
    // so the two throughputs can be set side by side.
    state.SetBytesProcessed(state.iterations() * ServerText().size() * 2);
}

// The raw cost: one copy of the text with a scan for the opening marker.
void BM_PlainTextScan(benchmark::State &state)
{
    for (auto _ : state) {
        // Qt shares the characters between the two strings until one is changed, so the time goes
        // into the count, which runs through the whole text.
        QString copy = ServerText();
        benchmark::DoNotOptimize(copy.count(QStringLiteral("/LCSD/")));
    }
    state.SetBytesProcessed(state.iterations() * ServerText().size() * 2);
}

// A single record, built once: F0 to F17 hold the texts v0 to v17, DATUM holds a date as text and
// ZNESEK the integer 150.
TClientDataSet &Record()
{
    static std::unique_ptr<TClientDataSet> ds = [] {
        auto d = std::make_unique<TClientDataSet>();
        std::vector<std::pair<const char *, TFieldType>> fields;
        // The field list keeps bare pointers into these names, so they must outlive the call of
        // Fill. Their order is also the order in which the row below lists its values.
        static const QByteArray names[kConditionFields] = {"F0", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9",
                                                           "F10", "F11", "F12", "F13", "F14", "F15", "F16", "F17",
                                                           "DATUM", "ZNESEK"};
        for (const QByteArray &n : names)
            fields.emplace_back(n.constData(), n == "ZNESEK" ? ftInteger : ftWideString);
        Fill(d.get(), fields,
             [](int) {
                 std::vector<Variant> row;
                 for (int f = 0; f < kConditionFields - 2; ++f)
                     row.emplace_back(QStringLiteral("v%1").arg(f));
                 row.emplace_back(QStringLiteral("20240305"));
                 row.emplace_back(150);
                 return row;
             },
             1);
        return d;
    }();
    return *ds;
}

// Each comparison holds on the record: DATUM is a past day, 150 is above MEJA10 with 110, F3 is
// v3, and F17 is v17 and so differs from the user token's value.
const QString kCondition = QStringLiteral("DATUM<=§CDAY§;ZNESEK>§MEJA10§|F3=v3;F17<>§CUSR§");

// The tokens are replaced anew in each call, so the extra time over
// BM_PlainEvaluatorOnPreparedText is the price of that preparation.
void BM_ZapisIzpolnjujePogojeWrapper(benchmark::State &state)
{
    TksDM &dm = Module();
    TClientDataSet &record = Record();
    for (auto _ : state) {
        int holds = 0;
        for (int i = 0; i < kEvaluations; ++i)
            holds += dm.ZapisIzpolnjujePogoje(&record, kCondition, false);
        benchmark::DoNotOptimize(holds);
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}

// The raw cost: the helper's evaluator on the text as prepared.
void BM_PlainEvaluatorOnPreparedText(benchmark::State &state)
{
    TClientDataSet &record = Record();
    // kCondition with its tokens already filled in: the record's own date for §CDAY§, 110 for
    // §MEJA10§ and -1 for §CUSR§. Keep it in step with kCondition and the variable table, or the
    // two benchmarks no longer evaluate the same thing.
    const QString prepared = QStringLiteral("DATUM<=20240305;ZNESEK>110|F3=v3;F17<>-1");
    for (auto _ : state) {
        int holds = 0;
        for (int i = 0; i < kEvaluations; ++i)
            holds += ZapisIzpolnjujePogoje(&record, prepared, false);
        benchmark::DoNotOptimize(holds);
    }
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}

} // namespace

// One iteration is a full pass of the inner loop, so the milliseconds shown are for all its calls:
// 50 ms for 1,000,000 lookup pairs would mean 50 ns a pair.
BENCHMARK(BM_LocateViewAndImageIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainHashLookups)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoLocalize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableLookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DoLocalizeFromEnc2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTextScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZapisIzpolnjujePogojeWrapper)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainEvaluatorOnPreparedText)->Unit(benchmark::kMillisecond);
// Pairs each benchmark with its raw cost. Both limits are 0, so no ratio or time is demanded. The
// names are plain strings and must match the registered functions exactly.
DV_BENCHMARK_MAIN_WITH_GOALS({{"BM_LocateViewAndImageIndex", "BM_PlainHashLookups", 0, 0}, {"BM_DoLocalize", "BM_PlainTableLookup", 0, 0}, {"BM_DoLocalizeFromEnc2", "BM_PlainTextScan", 0, 0}, {"BM_ZapisIzpolnjujePogojeWrapper", "BM_PlainEvaluatorOnPreparedText", 0, 0}})
