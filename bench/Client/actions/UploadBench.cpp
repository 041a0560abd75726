// The value of the input wizard's multi-file kind (93) for one 100 MB file: its path, "|" and the packed
// Base64 of its content, deflated and encoded in slices (BM_Kind93Value), beside zlib deflating the same
// bytes at the same level slice by slice and Base64-encoding the stream straight into a text
// (BM_DeflateAndBase64Alone, the floor). Goals: at most 5 s and 1.5x the floor; the process's resident peak while the value is built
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

#include <zlib.h>

#include <algorithm>
#include <vector>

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

// The floor: the file read in slices, each deflated by zlib at level 1 into one stream, the stream's bytes
// Base64-encoded straight into the text; nothing else is kept or copied.
void BM_DeflateAndBase64Alone(benchmark::State &state)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    TUploadFixture &f = Fixture();
    std::vector<char> slice(static_cast<size_t>(kChunk)), packed(static_cast<size_t>(kChunk) + 1024);
    for (auto _ : state) {
        QFile in(f.file);
        in.open(QIODevice::ReadOnly);
        // Room for the text at once; what is not written is cut off at the end.
        QString text;
        text.resize(qsizetype((kBytes + kBytes / 1024 + 64) / 3 * 4 + 64));
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        unsigned char carry[3];
        int carried = 0;
        auto group = [&](const unsigned char *g) {
            const unsigned v = unsigned(g[0]) << 16 | unsigned(g[1]) << 8 | g[2];
            out[0] = char16_t(kAlphabet[v >> 18]);
            out[1] = char16_t(kAlphabet[(v >> 12) & 63]);
            out[2] = char16_t(kAlphabet[(v >> 6) & 63]);
            out[3] = char16_t(kAlphabet[v & 63]);
            out += 4;
        };
        auto encode = [&](const unsigned char *p, size_t n) {
            size_t i = 0;
            while (carried > 0 && carried < 3 && i < n)
                carry[carried++] = p[i++];
            if (carried == 3) {
                group(carry);
                carried = 0;
            }
            for (; i + 3 <= n; i += 3)
                group(p + i);
            while (i < n)
                carry[carried++] = p[i++];
        };
        z_stream z{};
        deflateInit(&z, 1);
        for (bool last = false; !last;) {
            const qint64 got = in.read(slice.data(), kChunk);
            last = got <= 0;
            z.next_in = reinterpret_cast<Bytef *>(slice.data());
            z.avail_in = uInt(std::max<qint64>(got, 0));
            do {
                z.next_out = reinterpret_cast<Bytef *>(packed.data());
                z.avail_out = uInt(packed.size());
                deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
                encode(reinterpret_cast<const unsigned char *>(packed.data()), packed.size() - z.avail_out);
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
        if (carried > 0) {
            const unsigned v = unsigned(carry[0]) << 16 | (carried > 1 ? unsigned(carry[1]) << 8 : 0u);
            *out++ = char16_t(kAlphabet[v >> 18]);
            *out++ = char16_t(kAlphabet[(v >> 12) & 63]);
            *out++ = carried > 1 ? char16_t(kAlphabet[(v >> 6) & 63]) : u'=';
            *out++ = u'=';
        }
        text.truncate(qsizetype(out - reinterpret_cast<char16_t *>(text.data())));
        benchmark::DoNotOptimize(text.size());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

} // namespace

// The value's slices are deflated on worker threads: both count the process's CPU time, every thread's.
BENCHMARK(BM_Kind93Value)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3))->MeasureProcessCPUTime();
BENCHMARK(BM_DeflateAndBase64Alone)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3))->MeasureProcessCPUTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithGoals(argc, argv, {{"BM_Kind93Value", "BM_DeflateAndBase64Alone", 1.5, 5000}});
}
