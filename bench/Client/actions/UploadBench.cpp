// The value of the input wizard's multi-file kind (93) for one 100 MB file: its path, "|" and the packed
// Base64 of its content, deflated and encoded in slices (BM_Kind93Value), beside deflating the same bytes
// at the same level in memory and Base64-encoding the result into a text (BM_DeflateAndBase64Alone, the
// floor). Goals: at most 5 s and 1.5x the floor; the process's resident peak while the value is built
// stays under 600 MB (the case fails otherwise; "PeakMiB" reports it).
#include "Client/session/kInputDispatcher.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Compression.h"

#include "bench/support/BenchGoals.h"
#include "bench/support/ProcessPeak.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const qint64 kBytes = BenchSize<qint64>(100LL * 1000 * 1000, 1LL << 20);
constexpr qint64 kChunk = 1 << 20;
constexpr qint64 kPeakLimit = 600LL << 20;

struct TUploadFixture
{
    QTemporaryDir dir;
    QString file;
    TUploadFixture()
    {
        file = dir.filePath(QStringLiteral("priloga.bin"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        // Half text that deflates well, half noise that does not, in 1 MiB blocks.
        static const QByteArray line = "2026-01-05;Trgovina Čebelica d.d.;SI12345678;1250,00;EUR;Račun 2026-0142\r\n";
        for (qint64 written = 0, i = 0; written < kBytes; ++i) {
            QByteArray b(std::min(kChunk, kBytes - written), Qt::Uninitialized);
            if (i % 2 == 0) {
                for (qsizetype k = 0; k < b.size(); ++k)
                    b[k] = line[(k + i) % line.size()];
            } else {
                QRandomGenerator g{quint32(i)};
                g.fillRange(reinterpret_cast<quint32 *>(b.data()), b.size() / 4);
            }
            f.write(b);
            written += b.size();
        }
    }
};

TUploadFixture &Fixture()
{
    static TUploadFixture f;
    return f;
}

void BM_Kind93Value(benchmark::State &state)
{
    TUploadFixture &f = Fixture();
    qint64 peak = 0;
    for (auto _ : state) {
        ResetProcessPeak();
        const QString value = UploadText({f.file}, 2067, 0, false);
        peak = std::max(peak, ProcessStatusBytes("VmHWM:"));
        benchmark::DoNotOptimize(value.size());
    }
    state.counters["PeakMiB"] = double(peak) / (1 << 20);
    if (!BenchSmoke() && peak > kPeakLimit)
        state.SkipWithError("resident peak over 600 MB");
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_DeflateAndBase64Alone(benchmark::State &state)
{
    TUploadFixture &f = Fixture();
    for (auto _ : state) {
        QFile in(f.file);
        in.open(QIODevice::ReadOnly);
        const QString text = QString::fromLatin1(Base64Encode(CompressBytes(in.readAll())));
        benchmark::DoNotOptimize(text.size());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

} // namespace

BENCHMARK(BM_Kind93Value)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(BM_DeflateAndBase64Alone)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithGoals(argc, argv, {{"BM_Kind93Value", "BM_DeflateAndBase64Alone", 1.5, 5000}});
}
