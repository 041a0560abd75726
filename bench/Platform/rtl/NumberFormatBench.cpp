#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/NumberFormat.h"

#include "bench/support/BenchGoals.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// Every number shown or typed in a grid goes through FormatFloat or StrToFloat. Each run handles the
// same 100,000 amounts; snprintf("%.2f") and strtod on the same values are printed beside them. The
// floors: the shortest exact conversions of the standard library (std::to_chars with two decimals, the
// thousands grouped into the same text; std::from_chars of the same texts read out of their strings).

namespace {

const int Count = BenchSize(100000, 1000);

const std::vector<double> &Values()
{
    static const std::vector<double> values = [] {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> amount(-2e6, 2e6);
        std::vector<double> v;
        v.reserve(Count);
        for (int i = 0; i < Count; ++i)
            v.push_back(i % 10 == 0 ? double(i) : amount(rng));
        return v;
    }();
    return values;
}

const std::vector<QString> &Texts()
{
    static const std::vector<QString> texts = [] {
        std::vector<QString> t;
        t.reserve(Count);
        for (double v : Values())
            t.push_back(FormatFloat(QStringLiteral("0.00"), v));
        return t;
    }();
    return texts;
}

const std::vector<std::string> &CTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        t.reserve(Count);
        char buf[64];
        for (double v : Values()) {
            std::snprintf(buf, sizeof buf, "%.2f", v);
            t.emplace_back(buf);
        }
        return t;
    }();
    return texts;
}

} // namespace

static void BM_FormatFloat(benchmark::State &state)
{
    const QString format = QStringLiteral("#,##0.00");
    const std::vector<double> &values = Values();
    for (auto _ : state) {
        for (double v : values) {
            QString s = FormatFloat(format, v);
            benchmark::DoNotOptimize(s);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_FormatFloat)->Unit(benchmark::kMillisecond);

static void BM_snprintf(benchmark::State &state)
{
    const std::vector<double> &values = Values();
    char buf[64];
    for (auto _ : state) {
        for (double v : values) {
            const int n = std::snprintf(buf, sizeof buf, "%.2f", v);
            benchmark::DoNotOptimize(n);
            benchmark::DoNotOptimize(buf);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_snprintf)->Unit(benchmark::kMillisecond);

static void BM_StrToFloat(benchmark::State &state)
{
    const std::vector<QString> &texts = Texts();
    for (auto _ : state) {
        for (const QString &t : texts) {
            double v = 0;
            benchmark::DoNotOptimize(TryStrToFloat(t, v));
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_StrToFloat)->Unit(benchmark::kMillisecond);

static void BM_strtod(benchmark::State &state)
{
    const std::vector<std::string> &texts = CTexts();
    for (auto _ : state) {
        for (const std::string &t : texts) {
            double v = std::strtod(t.c_str(), nullptr);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_strtod)->Unit(benchmark::kMillisecond);

// The floor of FormatFloat("#,##0.00"): the digits with two decimals, the thousands grouped and the
// separators put in, as the same text.
static QString GroupedText(double v, QChar decimal, QChar thousand)
{
    char digits[64];
    const char *end = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, 2).ptr;
    const char *p = digits;
    QChar text[96];
    int n = 0;
    if (*p == '-')
        text[n++] = QLatin1Char(*p++);
    const int whole = int(end - p) - 3;
    for (int i = 0; i < whole; ++i) {
        if (i > 0 && (whole - i) % 3 == 0)
            text[n++] = thousand;
        text[n++] = QLatin1Char(p[i]);
    }
    text[n++] = decimal;
    text[n++] = QLatin1Char(p[whole + 1]);
    text[n++] = QLatin1Char(p[whole + 2]);
    return QString(text, n);
}

static void BM_ToCharsGrouped(benchmark::State &state)
{
    const std::vector<double> &values = Values();
    const QChar decimal = FormatSettings().DecimalSeparator, thousand = FormatSettings().ThousandSeparator;
    int differ = 0;
    for (double v : values)
        differ += GroupedText(v, decimal, thousand) != FormatFloat(QStringLiteral("#,##0.00"), v);
    state.counters["texts unlike FormatFloat's"] = differ;
    for (auto _ : state) {
        for (double v : values) {
            QString s = GroupedText(v, decimal, thousand);
            benchmark::DoNotOptimize(s);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_ToCharsGrouped)->Unit(benchmark::kMillisecond);

// The floor of StrToFloat: each text's characters read out with the decimal separator made a point, and
// std::from_chars of them.
static double FromChars(const QString &t, QChar decimal)
{
    char chars[64];
    const qsizetype n = std::min<qsizetype>(t.size(), qsizetype(sizeof chars));
    for (qsizetype i = 0; i < n; ++i)
        chars[i] = t[i] == decimal ? '.' : char(t[i].unicode());
    double v = 0;
    std::from_chars(chars, chars + n, v);
    return v;
}

static void BM_FromCharsOfTheTexts(benchmark::State &state)
{
    const std::vector<QString> &texts = Texts();
    const QChar decimal = FormatSettings().DecimalSeparator;
    int differ = 0;
    for (const QString &t : texts) {
        double v = 0;
        differ += !TryStrToFloat(t, v) || v != FromChars(t, decimal);
    }
    state.counters["values unlike StrToFloat's"] = differ;
    for (auto _ : state) {
        for (const QString &t : texts) {
            double v = FromChars(t, decimal);
            benchmark::DoNotOptimize(v);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}
BENCHMARK(BM_FromCharsOfTheTexts)->Unit(benchmark::kMillisecond);

DV_BENCHMARK_MAIN_WITH_GOALS({{"BM_FormatFloat", "BM_ToCharsGrouped", 0, 0}, {"BM_StrToFloat", "BM_FromCharsOfTheTexts", 0, 0}})
