#include "Platform/pdf/PdfPostProcess.h"

#include "bench/support/WidgetBenchMain.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// A preview's watermark is stamped over every page of the report before it opens. Each run stamps a copy
// of the same 500-page report; the plain rewrite of that file (read and written again, nothing changed)
// is the floor every change of the file costs.

namespace {

const int Pages = BenchSize(500, 5);

QTemporaryDir &StampBenchDir()
{
    static QTemporaryDir dir;
    return dir;
}

const QString &SourcePdf()
{
    static const QString file = [] {
        const QString path = StampBenchDir().filePath(QStringLiteral("report.pdf"));
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        for (int i = 0; i < Pages; ++i) {
            if (i > 0)
                writer.newPage();
            for (int line = 0; line < 40; ++line)
                painter.drawText(400, 400 + line * 250, QStringLiteral("Stran %1, vrstica %2: Partner d.o.o., Kranj").arg(i + 1).arg(line));
        }
        return path;
    }();
    return file;
}

const QImage &Watermark()
{
    static const QImage image = [] {
        QImage picture(800, 400, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setPen(QColor(200, 0, 0, 90));
        p.setFont(QFont(QStringLiteral("DejaVu Sans"), 80));
        p.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("PREDOGLED"));
        return picture;
    }();
    return image;
}

QString FreshCopy()
{
    const QString copy = StampBenchDir().filePath(QStringLiteral("copy.pdf"));
    QFile::remove(copy);
    QFile::copy(SourcePdf(), copy);
    return copy;
}

void BM_StampPicture(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = FreshCopy();
        state.ResumeTiming();
        if (!PdfPostProcess::StampPicture(file, Watermark()))
            state.SkipWithError("stamping failed");
    }
}
BENCHMARK(BM_StampPicture)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

void BM_PlainRewrite(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QString file = FreshCopy();
        state.ResumeTiming();
        if (!PdfPostProcess::Rewrite(file))
            state.SkipWithError("rewriting failed");
    }
}
BENCHMARK(BM_PlainRewrite)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, {{"BM_StampPicture", "BM_PlainRewrite", 3.0, 5000, false}});
}
