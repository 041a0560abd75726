// The upload path of files the server asks for: a large file zipped into 10 MiB parts (200 MB, beside
// deflating the same bytes at the same level in memory) and the kind-83 upload text of a 50 MB file
// (beside Base64-encoding the bytes alone). The zip case also reports the growth of the resident peak
// (VmHWM, reset through /proc/self/clear_refs), which must stay small whatever the file's size.
#include "Client/session/TksDM.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/rtl/Base64.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "bench/support/BenchGoals.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <memory>

namespace {

const qint64 kZipBytes = BenchSize<qint64>(200LL * 1000 * 1000, 2LL << 20);
const qint64 kTextBytes = BenchSize<qint64>(50LL * 1000 * 1000, 1LL << 20);
constexpr qint64 kChunk = 1 << 20;

// Half text that deflates well, half noise that does not, in 1 MiB blocks.
QByteArray Block(qint64 index)
{
    QByteArray b(kChunk, Qt::Uninitialized);
    if (index % 2 == 0) {
        static const QByteArray line = "2024-01-01;Partner d.o.o.;SI12345678;1250,00;EUR;Račun 2024-0001\r\n";
        for (qint64 i = 0; i < kChunk; ++i)
            b[i] = line[(i + index) % line.size()];
    } else {
        QRandomGenerator g{quint32(index)};
        g.fillRange(reinterpret_cast<quint32 *>(b.data()), kChunk / 4);
    }
    return b;
}

struct TFixture
{
    QTemporaryDir dir;
    std::unique_ptr<TksDM> dm;
    QString zipSource, textSource;

    TFixture()
    {
        qputenv("TMPDIR", QFile::encodeName(dir.path()));
        // The session's folder is this run's own: another run on the machine clears its own folders.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
        dm = std::make_unique<TksDM>();
        dm->ApplicationId = QStringLiteral("dvbench");
        dm->kuaSessionId = 1;
        zipSource = Write(QStringLiteral("zip-source.bin"), kZipBytes);
        textSource = Write(QStringLiteral("text-source.bin"), kTextBytes);
    }
    QString Write(const QString &name, qint64 size)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        for (qint64 written = 0, i = 0; written < size; ++i) {
            const QByteArray b = Block(i).left(size - written);
            f.write(b);
            written += b.size();
        }
        return path;
    }
};

TFixture &Fixture()
{
    static TFixture f;
    return f;
}

qint64 ResidentPeakKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

void ResetResidentPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

void BM_ZipFileInSpans(benchmark::State &state)
{
    TFixture &f = Fixture();
    qint64 growth = 0;
    for (auto _ : state) {
        ResetResidentPeak();
        const qint64 before = ResidentPeakKiB();
        QString parts, zip;
        ZipFileInSpans(f.zipSource, parts, zip);
        growth = std::max(growth, ResidentPeakKiB() - before);
        benchmark::DoNotOptimize(parts);
    }
    state.counters["PeakGrowthMiB"] = double(growth) / 1024;
    state.SetBytesProcessed(state.iterations() * kZipBytes);
}

// The raw cost: the same bytes read and deflated at the same level, the output dropped.
void BM_DeflateAlone(benchmark::State &state)
{
    TFixture &f = Fixture();
    QByteArray out(kChunk, Qt::Uninitialized);
    for (auto _ : state) {
        QFile in(f.zipSource);
        in.open(QIODevice::ReadOnly);
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        int flush = Z_NO_FLUSH;
        do {
            QByteArray chunk = in.read(kChunk);
            flush = in.atEnd() ? Z_FINISH : Z_NO_FLUSH;
            z.next_in = reinterpret_cast<Bytef *>(chunk.data());
            z.avail_in = uInt(chunk.size());
            do {
                z.next_out = reinterpret_cast<Bytef *>(out.data());
                z.avail_out = uInt(out.size());
                deflate(&z, flush);
            } while (z.avail_out == 0);
        } while (flush != Z_FINISH);
        deflateEnd(&z);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * kZipBytes);
}

void BM_UploadText83(benchmark::State &state)
{
    TFixture &f = Fixture();
    for (auto _ : state) {
        const QString text = UploadText({f.textSource}, 83, 0, false);
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * kTextBytes);
}

void BM_Base64Alone(benchmark::State &state)
{
    TFixture &f = Fixture();
    for (auto _ : state) {
        QFile in(f.textSource);
        in.open(QIODevice::ReadOnly);
        const QByteArray text = Base64Encode(in.readAll());
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * kTextBytes);
}

} // namespace

BENCHMARK(BM_ZipFileInSpans)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(BM_DeflateAlone)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(BM_UploadText83)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));
BENCHMARK(BM_Base64Alone)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithGoals(argc, argv, {{"BM_ZipFileInSpans", "BM_DeflateAlone", 0, 0}, {"BM_UploadText83", "BM_Base64Alone", 0, 0}});
}
