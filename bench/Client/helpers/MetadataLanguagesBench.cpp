// Record conditions are evaluated per row while a grid paints and filters, and variable placeholders are
// expanded in every SQL and caption text. Each case runs beside a plain pass over the same data in the
// same run, so the ratio shows the language's own cost. Goals: a condition per row at most 1.5x the bare
// cursor walk; expanding the placeholders at most 1.5x looking the same codes up in a ready hash.
#include "Client/helpers/kRecordConditions.h"
#include "Client/helpers/kSystemVariables.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/FormatSettings.h"
#include "Platform/rtl/Variant.h"

#include "bench/support/BenchGoals.h"

#include <QHash>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

const int kRows = BenchSize(100000, 2000);
constexpr int kVariables = 5000;
constexpr int kPlaceholders = 1000;

// Three groups, five conditions; about a third of the rows hold.
const QString kCondition = QStringLiteral("STATUS=1;AMOUNT>500|NAME LIKE %7%;STATUS<>3|AMOUNT<10");

TClientDataSet &Rows()
{
    static std::unique_ptr<TClientDataSet> ds = [] {
        auto d = std::make_unique<TClientDataSet>();
        d->FieldDefs()->Add("STATUS", ftInteger);
        d->FieldDefs()->Add("AMOUNT", ftFloat);
        d->FieldDefs()->Add("NAME", ftString, 40);
        d->CreateDataSet();
        for (int i = 0; i < kRows; ++i)
            d->AppendRecord({Variant(i % 4), Variant(double((i * 37) % 1000)),
                             Variant(QStringLiteral("Partner %1").arg(i))});
        d->First();
        return d;
    }();
    return *ds;
}

void BM_ConditionPerRow(benchmark::State &state)
{
    TFormatSettings fs;
    fs.DecimalSeparator = QLatin1Char('.');
    ScopedFormatSettings scoped(fs);
    TClientDataSetRecords records(&Rows());
    for (auto _ : state) {
        int holds = 0;
        for (records.First(); !records.Eof(); records.Next())
            holds += ZapisIzpolnjujePogoje(&records, kCondition, false);
        benchmark::DoNotOptimize(holds);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The same rows and fields read through the same adapter, compared by hand.
void BM_PlainFieldReadsPerRow(benchmark::State &state)
{
    TClientDataSetRecords records(&Rows());
    const QString status = QStringLiteral("STATUS"), amount = QStringLiteral("AMOUNT"), name = QStringLiteral("NAME");
    for (auto _ : state) {
        int holds = 0;
        for (records.First(); !records.Eof(); records.Next()) {
            const int s = records.FieldValue(status).ToInt();
            const double a = records.FieldValue(amount).ToDouble();
            const QString n = records.FieldText(name);
            holds += (s == 1 && a > 500) || (n.contains(u'7') && s != 3) || a < 10;
        }
        benchmark::DoNotOptimize(holds);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The bare cursor walk with field objects looked up once: the floor under both.
void BM_PlainCursorWalk(benchmark::State &state)
{
    TClientDataSet &ds = Rows();
    TField *s = ds.FieldByName("STATUS"), *a = ds.FieldByName("AMOUNT"), *n = ds.FieldByName("NAME");
    for (auto _ : state) {
        int holds = 0;
        for (ds.First(); !ds.Eof(); ds.Next())
            holds += (s->AsInteger() == 1 && a->AsFloat() > 500) || n->AsString().contains(u'7') || a->AsFloat() < 10;
        benchmark::DoNotOptimize(holds);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

TClientDataSet &Variables()
{
    static std::unique_ptr<TClientDataSet> ds = [] {
        auto d = std::make_unique<TClientDataSet>();
        d->FieldDefs()->Add("Code", ftString, 40);
        d->FieldDefs()->Add("ValidSince", ftDateTime);
        d->FieldDefs()->Add("ValidThru", ftDateTime);
        d->FieldDefs()->Add("ksSfkId", ftString, 10);
        d->FieldDefs()->Add("DateValue", ftDateTime);
        d->FieldDefs()->Add("ImageValue", ftString, 100);
        d->FieldDefs()->Add("FValue", ftString, 100);
        d->CreateDataSet();
        for (int i = 0; i < kVariables; ++i)
            d->AppendRecord({Variant(QStringLiteral("VAR%1").arg(i, 4, 10, QLatin1Char('0'))), Variant::Null(),
                             Variant::Null(), Variant("1"), Variant::Null(), Variant(QString()),
                             Variant(QStringLiteral("value %1").arg(i))});
        d->First();
        return d;
    }();
    return *ds;
}

// 1,000 placeholders spread over all 5,000 codes, with some text between them.
QString PlaceholderText()
{
    const QChar mark(0x00A7);
    QString t;
    for (int i = 0; i < kPlaceholders; ++i)
        t += QStringLiteral("Besedilo pred spremenljivko ") + mark
             + QStringLiteral("VAR%1").arg((i * 7919) % kVariables, 4, 10, QLatin1Char('0')) + mark + u' ';
    return t;
}

void BM_ExpandVariables(benchmark::State &state)
{
    TClientDataSetRecords vars(&Variables());
    const QString text = PlaceholderText();
    for (auto _ : state)
        benchmark::DoNotOptimize(ExpandVariables(text, &vars));
    state.SetItemsProcessed(state.iterations() * kPlaceholders);
}

// One pass over the same text that copies it and finds every marker.
void BM_PlainPassOverText(benchmark::State &state)
{
    const QString text = PlaceholderText();
    const QChar mark(0x00A7);
    for (auto _ : state) {
        QString out;
        out.reserve(text.size());
        int marks = 0;
        for (const QChar c : text) {
            marks += c == mark;
            out += c;
        }
        benchmark::DoNotOptimize(marks);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kPlaceholders);
}

// The floor of the expansion: the same text scanned for its markers, each code looked up in a hash built
// before and its value put in its place; the result reserved once, each code folded on the stack.
void BM_LookupsInReadyHash(benchmark::State &state)
{
    const QString text = PlaceholderText();
    const QChar mark(0x00A7);
    QHash<QString, QString> values;
    TClientDataSet &vars = Variables();
    TField *code = vars.FieldByName("Code"), *value = vars.FieldByName("FValue");
    for (vars.First(); !vars.Eof(); vars.Next())
        values.insert(code->AsString().toCaseFolded(), value->AsString());
    for (auto _ : state) {
        QString out;
        out.reserve(2 * text.size());
        qsizetype pos = 0;
        for (;;) {
            const qsizetype open = text.indexOf(mark, pos);
            if (open < 0)
                break;
            const qsizetype close = text.indexOf(mark, open + 1);
            out += QStringView(text).mid(pos, open - pos);
            QChar folded[64];
            const qsizetype length = std::min<qsizetype>(close - open - 1, 64);
            for (qsizetype i = 0; i < length; ++i)
                folded[i] = text[open + 1 + i].toCaseFolded();
            if (const auto it = values.constFind(QString::fromRawData(folded, length)); it != values.constEnd())
                out += *it;
            pos = close + 1;
        }
        out += QStringView(text).mid(pos);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * kPlaceholders);
}

} // namespace

BENCHMARK(BM_ConditionPerRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFieldReadsPerRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCursorWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandVariables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPassOverText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookupsInReadyHash)->Unit(benchmark::kMicrosecond);
DV_BENCHMARK_MAIN_WITH_GOALS({{"BM_ConditionPerRow", "BM_PlainCursorWalk", 1.5, 0},
                              {"BM_ExpandVariables", "BM_LookupsInReadyHash", 1.5, 0}})
