// Small hostile files on the readers that would inflate them: an 800 KB workbook with 20 million empty
// shared texts (BM_HostileSharedStrings), a 400 KB Word document whose main part is 400 MB of one text
// (BM_HostileWordPart), both refused with a message, and a rvxml document of some 200 bytes whose one-cell
// table states a million columns (BM_HostileRvxmlTable), read as the one cell it holds. Each case reports
// the process's resident peak over its set-up ("PeakMiB") and fails above 256 MB; each is run once before
// it is measured (the first document loads the fonts). Floors: reading the files' bytes
// (BM_ReadHostileBytes) for the office files, and the same rvxml document without the attribute under the
// same measurement (BM_RvxmlOneCellTable). Goals: the table at most 1 s and 2x its floor; each office file
// at most 2 s.
#include "Platform/office/SheetReader.h"
#include "Platform/office/WordDocument.h"
#include "Platform/richtext/Rvxml.h"
#include "Platform/rtl/Exception.h"

#include "bench/support/BenchGoals.h"
#include "bench/support/ProcessPeak.h"
#include "bench/support/WidgetBenchMain.h"
#include "tests/support/HostileOffice.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr qint64 kPeakLimit = 256LL << 20;
const qint64 kSharedStrings = BenchSize<qint64>(20'000'000, 2'000'000);
const qint64 kWordPart = BenchSize<qint64>(400LL << 20, 80LL << 20);

struct THostileFiles
{
    QTemporaryDir dir;
    QString xlsx = dir.filePath(QStringLiteral("niti.xlsx"));
    QString docx = dir.filePath(QStringLiteral("velik.docx"));
    THostileFiles()
    {
        hostile_office::WriteManySharedStrings(xlsx, kSharedStrings);
        hostile_office::WriteHugeMainPart(docx, kWordPart);
    }
};

THostileFiles &Files()
{
    static THostileFiles files;
    return files;
}

QByteArray TableDocument(const char *tableAttributes)
{
    return QByteArray("<?xml version=\"1.0\"?><rvxml><style><font name=\"N\"/></style><document><table ") + tableAttributes +
           "><row><cell><text>x</text></cell></row></table></document></rvxml>";
}

// Runs the reader on each pass and reports the resident peak above the set-up's; a reader that took the
// file without a word, or a peak over the limit, fails the case.
template <class TRead>
void MeasurePeak(benchmark::State &state, TRead read, bool refusalExpected)
{
    // Once before: the first document of the process loads the fonts, which is no part of either path.
    try {
        read();
    } catch (const Exception &) {
        // The refusal is the path; it is checked below.
    }
    qint64 peak = 0;
    for (auto _ : state) {
        // Resetting and reading the peak go through /proc: no part of the reader's time.
        state.PauseTiming();
        const qint64 before = ResetProcessPeak();
        state.ResumeTiming();
        QString failure;
        try {
            read();
        } catch (const Exception &e) {
            failure = e.Message();
        }
        state.PauseTiming();
        peak = std::max(peak, ProcessStatusBytes("VmHWM:") - before);
        state.ResumeTiming();
        if (refusalExpected == failure.isEmpty()) {
            state.SkipWithError(refusalExpected ? "the file was read whole" : "the file was refused");
            return;
        }
    }
    state.counters["PeakMiB"] = double(peak) / (1 << 20);
    // The sanitizer build's smoke run carries its own overhead: the limit is for the optimised build.
    if (!BenchSmoke() && peak > kPeakLimit)
        state.SkipWithError("resident peak over 256 MB");
}

void BM_HostileSharedStrings(benchmark::State &state)
{
    const QString file = Files().xlsx;
    MeasurePeak(state, [&] { ReadFirstSheet(file, [](int, const std::vector<TSheetCell> &) {}); }, true);
}

void BM_HostileWordPart(benchmark::State &state)
{
    const QString file = Files().docx;
    MeasurePeak(state, [&] { TWordDocument word(file); }, true);
}

void BM_ReadHostileBytes(benchmark::State &state)
{
    for (auto _ : state)
        for (const QString &name : {Files().xlsx, Files().docx}) {
            QFile f(name);
            f.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(f.readAll());
        }
}

void BM_HostileRvxmlTable(benchmark::State &state)
{
    const QByteArray file = TableDocument("rows=\"1\" cols=\"1000000\"");
    MeasurePeak(state,
                [&] {
                    QTextDocument doc;
                    TRVStyle style;
                    LoadRvxml(file, doc, style);
                },
                false);
}

// Under the same peak measurement: the heap handed back before each pass is faulted in again by both.
void BM_RvxmlOneCellTable(benchmark::State &state)
{
    const QByteArray file = TableDocument("rows=\"1\"");
    MeasurePeak(state,
                [&] {
                    QTextDocument doc;
                    TRVStyle style;
                    LoadRvxml(file, doc, style);
                },
                false);
}

} // namespace

BENCHMARK(BM_HostileSharedStrings)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(BM_HostileWordPart)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(BM_ReadHostileBytes)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(BM_HostileRvxmlTable)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(20));
BENCHMARK(BM_RvxmlOneCellTable)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(20));

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_HostileRvxmlTable", "BM_RvxmlOneCellTable", 2.0, 1000},
                                {"BM_HostileSharedStrings", "", 0, 2000},
                                {"BM_HostileWordPart", "", 0, 2000}});
}
