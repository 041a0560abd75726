// The template syntax check of a report's conversion over documents of 10,000 and 20,000 items, one item in
// ten the first piece of a marker split over two or three pieces (1,000 and 2,000 split markers). Goals: 10,000
// items in under 100 ms, 20,000 in under 2.2 times that limit. The check is one pass over the items; beside it,
// for comparison only, one read of what the check must read of each item (its text and its link), over the
// same copies, and the growth of both over the doubling. The larger document does not stay in the cache of a
// shared machine: its plain read grows four to six times over the doubling, the check with it (counting the
// marks of each text, the first touch of its memory, is most of the walk), so that the growth itself is shown,
// not held.
#include "Client/edit/TReportConversion.h"
#include "Platform/xml/XMLTree.h"
#include "bench/support/BenchGoals.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::unique_ptr<TXMLTree> Document(int items)
{
    auto tree = std::make_unique<TXMLTree>();
    TXMLTag *root = tree->AddTag(QStringLiteral("rvxml"));
    TXMLTag *style = root->AddTag(QStringLiteral("style"));
    style->AddTag(QStringLiteral("font"))->Params().Add(QStringLiteral("name"), QStringLiteral("Normal"));
    TXMLTag *document = root->AddTag(QStringLiteral("document"));
    for (int i = 0; i < items;) {
        const auto add = [&](const QString &text, bool br) {
            TXMLTag *t = document->AddTag(QStringLiteral("text"));
            t->Params().Add(QStringLiteral("textstyleno"), QStringLiteral("0"));
            if (br)
                t->Params().Add(QStringLiteral("br"), QStringLiteral("0"));
            t->SetValue(text);
            ++i;
        };
        if (i % 10 == 0 && (i / 10) % 2 == 0 && i + 2 <= items) {
            add(QStringLiteral("Znesek: §fie"), false);
            add(QStringLiteral("ld:Amount§ EUR"), true);
        } else if (i % 10 == 0 && i + 3 <= items) {
            add(QStringLiteral("§fi"), false);
            add(QStringLiteral("eld:Part"), true);
            add(QStringLiteral("ner§"), true);
        } else {
            add(QStringLiteral("Besedilo odstavka %1 brez oznak.").arg(i), i % 3 != 0);
        }
    }
    return tree;
}

void BM_CheckTemplateSyntax(benchmark::State &state)
{
    const auto source = Document(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TXMLTag> copy = source->DocumentElement()->Clone();
        state.ResumeTiming();
        const TTemplateSyntaxFinding f = CheckTemplateSyntax(*copy);
        benchmark::DoNotOptimize(f);
        if (f.Found())
            state.SkipWithError("the document's markers are whole");
        // The copy is freed outside the time as it is made outside it: the check keeps its document.
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
}

void BM_ReadItems(benchmark::State &state)
{
    const auto source = Document(int(state.range(0)));
    const QString tag = QStringLiteral("tag");
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TXMLTag> copy = source->DocumentElement()->Clone();
        state.ResumeTiming();
        const TXMLTag *document = copy->GetTagByName(QStringLiteral("document"));
        qsizetype read = 0;
        for (int i = 0; i < document->Count(); ++i) {
            const TXMLTag *item = document->Items(i);
            read += item->Value().count(QChar(u'§')) + item->Params().GetValueByName(tag).size();
        }
        benchmark::DoNotOptimize(read);
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_ReadItems)->Arg(BenchSize(10000, 100))->Arg(BenchSize(20000, 200))->Unit(benchmark::kMillisecond)
        ->Iterations(BenchIterations(20));
BENCHMARK(BM_CheckTemplateSyntax)->Arg(BenchSize(10000, 100))->Arg(BenchSize(20000, 200))->Unit(benchmark::kMillisecond)
        ->Iterations(BenchIterations(20));

DV_BENCHMARK_MAIN_WITH_GOALS({{"BM_CheckTemplateSyntax/10000", "", 0, 100},
                              {"BM_CheckTemplateSyntax/20000", "", 0, 220},
                              {"BM_CheckTemplateSyntax/20000", "BM_CheckTemplateSyntax/10000", 0, 0},
                              {"BM_ReadItems/20000", "BM_ReadItems/10000", 0, 0}})
