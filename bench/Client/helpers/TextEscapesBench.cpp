// Escapes and typed markers are decoded in every server message and label text; the decoders must stay
// linear in the text however many escapes it holds. Each case runs beside one plain pass over the same
// text (a scan for "/" that touches every character), so the ratio shows the decoder's own cost.
#include "Client/helpers/kDateHelpers.h"
#include "Client/helpers/kTextEscapes.h"
#include "Client/helpers/kTextHelpers.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/FormatSettings.h"

#include "bench/support/BenchGoals.h"

#include <benchmark/benchmark.h>

namespace {

// size characters with escapes evenly spread: 50,000 "/NL/" per 1,000,000 characters.
QString EscapedText(qsizetype size, qsizetype escapes)
{
    const QString filler = QStringLiteral("Vrstica sporočila z nekaj besedila; ");
    QString t;
    t.reserve(size + 8);
    const qsizetype gap = size / qMax<qsizetype>(escapes, 1) - 4;
    for (qsizetype i = 0; i < escapes; ++i) {
        for (qsizetype j = 0; j < gap; ++j)
            t += filler.at(j % filler.size());
        t += QStringLiteral("/NL/");
    }
    return t;
}

qsizetype PlainPass(const QString &t)
{
    qsizetype slashes = 0;
    for (const QChar c : t)
        slashes += c == QLatin1Char('/');
    return slashes;
}

void BM_PlainPass(benchmark::State &state)
{
    const QString t = EscapedText(state.range(0), state.range(0) / 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainPass(t));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * t.size() * 2);
}

void BM_DecodeTextEscapes(benchmark::State &state)
{
    const QString t = EscapedText(state.range(0), state.range(0) / 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeTextEscapes(t, true, true, true, true, true, QStringLiteral("  "), true));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * t.size() * 2);
}

// "/NL/" by a text that holds it: the replace-all loop never ended on this; now one pass.
void BM_ReplaceAllTextNewHoldsOld(benchmark::State &state)
{
    const QString t = EscapedText(state.range(0), state.range(0) / 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplaceAllText(t, QStringLiteral("/NL/"), QStringLiteral("[/NL/]")));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * t.size() * 2);
}

// A cascade: every replacement creates the next occurrence ("  " by " " over long runs of blanks).
void BM_ReplaceAllTextCascade(benchmark::State &state)
{
    QString t;
    for (qsizetype i = 0; t.size() < state.range(0); ++i)
        t += QString(1000, QLatin1Char(' ')) + QLatin1Char('x');
    for (auto _ : state)
        benchmark::DoNotOptimize(ReplaceAllText(t, QStringLiteral("  "), QStringLiteral(" ")));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * t.size() * 2);
}

// 1,000 date markers in a text of the given size.
QString MarkedText(qsizetype size)
{
    QString t;
    const qsizetype gap = size / 1000;
    for (int i = 0; i < 1000; ++i) {
        t += QString(qMax<qsizetype>(gap - 26, 1), QLatin1Char('.'));
        t += QStringLiteral("/DTSD/20240305 14:30/DTED/");
    }
    return t;
}

void BM_PlainPassMarked(benchmark::State &state)
{
    const QString t = MarkedText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainPass(t));
    state.SetComplexityN(state.range(0));
}

void BM_ExpandDateMarkers(benchmark::State &state)
{
    ScopedFormatSettings settings{TFormatSettings{}};
    const QString t = MarkedText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ExpandDateMarkers(t));
    state.SetComplexityN(state.range(0));
}

// 1,000 date placeholders between "§" signs, each read and expanded in one pass over the text.
QString PlaceholderText(qsizetype size)
{
    const QString tokens[] = {QStringLiteral("§CDAY§"), QStringLiteral("§EOPM-1§"), QStringLiteral("§BOCT+3§"),
                              QStringLiteral("§FMT_BONM_dd.mm.yyyy§")};
    QString t;
    const qsizetype gap = size / 1000;
    for (int i = 0; i < 1000; ++i) {
        t += QString(qMax<qsizetype>(gap - 12, 1), QLatin1Char('.'));
        t += tokens[i % 4];
    }
    return t;
}

QString ExpandPlaceholders(const QString &t)
{
    QString out;
    out.reserve(t.size());
    qsizetype from = 0;
    const QChar sign(0x00A7);
    for (;;) {
        const qsizetype open = t.indexOf(sign, from);
        const qsizetype close = open < 0 ? -1 : t.indexOf(sign, open + 1);
        if (close < 0)
            break;
        out += QStringView(t).mid(from, open - from);
        const QString p = t.mid(open, close - open + 1);
        if (IsFormattedDatePlaceholder(p))
            out += FormatDatePlaceholder(p);
        else
            out += DateToYmdText(EvaluateDatePlaceholder(p));
        from = close + 1;
    }
    out += QStringView(t).mid(from);
    return out;
}

void BM_PlainPassPlaceholders(benchmark::State &state)
{
    const QString t = PlaceholderText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainPass(t));
    state.SetComplexityN(state.range(0));
}

void BM_ExpandDatePlaceholders(benchmark::State &state)
{
    SetClock([] { return EncodeDateTime(2025, 1, 15, 14, 35, 27, 0); });
    const QString t = PlaceholderText(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ExpandPlaceholders(t));
    state.SetComplexityN(state.range(0));
    SetClock({});
}

} // namespace

// 256K to 2M characters; the 1M row is the stated case (50,000 escapes).
BENCHMARK(BM_PlainPass)->RangeMultiplier(2)->Range(BenchSize(1 << 18, 1 << 10), BenchSize(1 << 21, 1 << 11))->Complexity(benchmark::oN);
BENCHMARK(BM_DecodeTextEscapes)->RangeMultiplier(2)->Range(BenchSize(1 << 18, 1 << 10), BenchSize(1 << 21, 1 << 11))->Complexity(benchmark::oN);
BENCHMARK(BM_ReplaceAllTextNewHoldsOld)->RangeMultiplier(2)->Range(BenchSize(1 << 18, 1 << 10), BenchSize(1 << 21, 1 << 11))->Complexity(benchmark::oN);
BENCHMARK(BM_ReplaceAllTextCascade)->RangeMultiplier(2)->Range(BenchSize(1 << 18, 1 << 10), BenchSize(1 << 21, 1 << 11))->Complexity(benchmark::oN);
// 1,000 markers or placeholders in texts of 64K to 1M characters.
BENCHMARK(BM_PlainPassMarked)->RangeMultiplier(4)->Range(BenchSize(1 << 16, 1 << 10), BenchSize(1 << 20, 1 << 12))->Complexity(benchmark::oN);
BENCHMARK(BM_ExpandDateMarkers)->RangeMultiplier(4)->Range(BenchSize(1 << 16, 1 << 10), BenchSize(1 << 20, 1 << 12))->Complexity(benchmark::oN);
BENCHMARK(BM_PlainPassPlaceholders)->RangeMultiplier(4)->Range(BenchSize(1 << 16, 1 << 10), BenchSize(1 << 20, 1 << 12))->Complexity(benchmark::oN);
BENCHMARK(BM_ExpandDatePlaceholders)->RangeMultiplier(4)->Range(BenchSize(1 << 16, 1 << 10), BenchSize(1 << 20, 1 << 12))->Complexity(benchmark::oN);

DV_BENCHMARK_MAIN_WITH_GOALS({{"BM_DecodeTextEscapes/2097152", "BM_PlainPass/2097152", 0, 0}, {"BM_ExpandDatePlaceholders/1048576", "BM_PlainPassPlaceholders/1048576", 0, 0}})
