// The HTML field's pictures: 200 pictures of 200 KB written by the image worker while a 10 ms timer runs
// on the main thread (goal: all written within 2 s, no tick later than 50 ms), against writing the same
// files on one thread; and writing a field of 2 MB with 50 pictures (goal: 500 ms) against parsing and
// writing out the same HTML alone. The worker's case counts by the wall clock, as its work is not on the
// main thread.
#include "Client/controls/kDBImages.h"
#include "Client/controls/kHtmlNav.h"
#include "Client/controls/kWebBrow.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/HTMLDocument.h"

#include "bench/support/WidgetBenchMain.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

const int kPictures = BenchSize(200, 4);
constexpr int kPictureBytes = 200 * 1024;

std::vector<TkImageWork> Work()
{
    std::vector<TkImageWork> work;
    for (int key = 1; key <= kPictures; ++key)
        work.push_back({QStringLiteral("kImg#%1#.png").arg(key), QByteArray(kPictureBytes, char(key))});
    return work;
}

// Counts the worker's messages and ends the wait after the last one.
class TCounter : public QObject
{
public:
    int Files = 0;
    QEventLoop *Loop = nullptr;
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::Type(kHtmlFieldMessage))
            return QObject::event(e);
        if (++Files == kPictures && Loop)
            Loop->quit();
        return true;
    }
};

void BM_WorkerWritesPictures(benchmark::State &state)
{
    const std::vector<TkImageWork> work = Work();
    double worstGap = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        pFList out;
        std::mutex lock;
        TCounter counter;
        QEventLoop loop;
        counter.Loop = &loop;
        QElapsedTimer sinceTick;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worstGap = std::max(worstGap, double(sinceTick.restart()));
        });
        TkDBThread worker(work, folder.path(), out, lock, &counter);
        sinceTick.start();
        tick.start();
        worker.Start();
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        worker.Stop();
        if (counter.Files != kPictures)
            state.SkipWithError("not every picture was written");
    }
    state.counters["worst_tick_gap_ms"] = worstGap;
    state.SetBytesProcessed(state.iterations() * qint64(kPictures) * kPictureBytes);
}
BENCHMARK(BM_WorkerWritesPictures)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawWriteSameFiles(benchmark::State &state)
{
    const std::vector<TkImageWork> work = Work();
    for (auto _ : state) {
        QTemporaryDir folder;
        for (const TkImageWork &item : work) {
            QFile file(folder.path() + QLatin1Char('/') + item.Reference);
            if (!file.open(QIODevice::WriteOnly) || file.write(item.Bytes) != item.Bytes.size())
                state.SkipWithError("cannot write");
        }
    }
    state.SetBytesProcessed(state.iterations() * qint64(kPictures) * kPictureBytes);
}
BENCHMARK(BM_RawWriteSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2 MB of HTML with 50 pictures, each shown from the field's folder.
QString LargeDocument()
{
    QString html = QStringLiteral("<html><head><style>P { margin: 0; }</style></head><body>");
    const QString paragraph = QStringLiteral("<p>Vroče valjan profil iz jekla S235, dolžina 6 m, <b>zaloga</b> 120 kosov.</p>");
    int image = 0;
    while (html.size() < 2 * 1024 * 1024) {
        html += paragraph;
        if (image < 50 && html.size() > (image + 1) * 40000)
            html += QStringLiteral("<img src=\"file:///tmp/dv-html-bench/kImg%23%1%23.png\">").arg(++image);
    }
    return html + QStringLiteral("</body></html>");
}

void BM_UpdateDataOfLargeDocument(benchmark::State &state)
{
    const QString html = LargeDocument();
    TClientDataSet table;
    table.FieldDefs()->Add("Id", ftAutoInc);
    table.FieldDefs()->Add("Slika", ftBlob);
    table.CreateDataSet();
    for (int i = 0; i < 50; ++i)
        table.AppendRecord({Variant(), Variant(QByteArray(1024, 'x'))});
    TDataSource source;
    source.SetDataSet(&table);
    TkDBImages images;
    images.SetDataSource(&source);
    images.KeyFieldName = QStringLiteral("Id");
    images.SetBlobFieldName(QStringLiteral("Slika"));
    for (auto _ : state) {
        pFList content;
        for (int key = 1; key <= 50; ++key)
            content.Append(QString(), QString::number(key));
        benchmark::DoNotOptimize(images.WriteDocument(html, content));
    }
    state.SetBytesProcessed(state.iterations() * html.toUtf8().size());
}
BENCHMARK(BM_UpdateDataOfLargeDocument)->Unit(benchmark::kMillisecond);

void BM_RawParseAndWriteOut(benchmark::State &state)
{
    const QString html = LargeDocument();
    for (auto _ : state) {
        THTMLDocument copy;
        copy.Load(html);
        benchmark::DoNotOptimize(copy.OuterHTML(copy.Root()));
    }
    state.SetBytesProcessed(state.iterations() * html.toUtf8().size());
}
BENCHMARK(BM_RawParseAndWriteOut)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv, {{"BM_WorkerWritesPictures", "BM_RawWriteSameFiles", 0, 2000, false}, {"BM_UpdateDataOfLargeDocument", "BM_RawParseAndWriteOut", 0, 500}}); }
