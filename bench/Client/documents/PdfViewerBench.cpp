#include "Client/controls/kBrowserMessages.h"
#include "Client/controls/kPDFViewer.h"
#include "StandIn/AppServer/DemoPdf.h"

#include "bench/support/WidgetBenchMain.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWindow>

#include <poppler/qt6/poppler-qt6.h>

#include <benchmark/benchmark.h>

// A scanned-like document of 300 pages, each with a picture of its own (15 MB of PDF, 20 MB as the Base64
// text the server hands over), shown in the viewer: decoding it and showing page 1 at 100 %, and a page
// change at 300 %, held to poppler rendering that page alone at the same resolution from a loaded document.

namespace {

const int Pages = BenchSize(300, 4);

const QString &Base64Pdf()
{
    static const QString text = [] {
        TDemoPdf pdf;
        pdf.Title = QStringLiteral("Skeniran dokument");
        pdf.Lines = {QStringLiteral("Kovinarstvo Kranj d.o.o."), QStringLiteral("Prejeti racun 2024-0001")};
        pdf.Pages = Pages;
        pdf.PagePicture = QSize(130, 130);
        pdf.PicturePerPage = true;
        return QString::fromLatin1(DemoPdfBytes(pdf).toBase64());
    }();
    return text;
}

void UseOwnRegistry()
{
    static QTemporaryDir dir;
    qputenv("DV_REGISTRY_ROOT", QFile::encodeName(dir.path()));
}

// The viewer on the screen, so that repaint() paints it.
void Show(TkPDFViewer &viewer)
{
    viewer.show();
    for (int i = 0; i < 100 && !(viewer.windowHandle() && viewer.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

void BM_DecodeAndFirstPage(benchmark::State &state)
{
    UseOwnRegistry();
    SetDefaultPdfPreviewZoom(100);
    const QString &data = Base64Pdf();
    TkPDFViewer viewer;
    viewer.resize(1000, 800);
    viewer.LoadComponents();
    Show(viewer);
    for (auto _ : state) {
        viewer.LoadPDFData(data, true);
        // The page is shown: the window is painted as the user sees it.
        viewer.repaint();
        if (viewer.PageCount() != Pages)
            state.SkipWithError("the document did not load");
    }
    state.counters["base64_mb"] = data.size() / 1e6;
}
BENCHMARK(BM_DecodeAndFirstPage)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

void BM_PageChangeAt300(benchmark::State &state)
{
    UseOwnRegistry();
    SetDefaultPdfPreviewZoom(300);
    TkPDFViewer viewer;
    viewer.resize(1000, 800);
    viewer.LoadComponents();
    Show(viewer);
    viewer.LoadPDFData(Base64Pdf(), true);
    viewer.GoToPage(Pages / 2);
    viewer.repaint();
    bool forward = true;
    for (auto _ : state) {
        forward ? viewer.NextPDFPage() : viewer.PrevPDFPage();
        viewer.repaint();
        forward = !forward;
    }
    if (viewer.PageImage().width() != 1653)
        state.SkipWithError("the page was not rendered at 300 %");
}
BENCHMARK(BM_PageChangeAt300)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(20));

// The floor: poppler renders the page at resolution 200 from a document already loaded.
void BM_PopplerRendersThePage(benchmark::State &state)
{
    QByteArray bytes = QByteArray::fromBase64(Base64Pdf().toLatin1());
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    int page = Pages / 2;
    bool forward = true;
    for (auto _ : state) {
        page += forward ? 1 : -1;
        forward = !forward;
        const QImage image = document->page(page - 1)->renderToImage(200, 200, 0, 0, 1653, 2339);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PopplerRendersThePage)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(20));

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_DecodeAndFirstPage", "", 0, 1000, true},
                                {"BM_PageChangeAt300", "BM_PopplerRendersThePage", 1.3, 150, true}});
}
