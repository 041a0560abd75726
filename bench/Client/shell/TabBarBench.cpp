// The main window's tab row with 100 tabs (98 record edit forms docked in their tabs, a pinned tab without a
// form and "Nov ..."), one core. Goal: sizing the tabs and the bar (CheckMultiTabControlSize) and one full
// repaint of the bar in under 16 ms together, one frame. Compared with the raw cost of the same picture:
// filling 100 rectangles and drawing their captions elided, with nothing looked up.
#include "Client/edit/TClientEdit.h"
#include "Client/session/TksDM.h"
#include "Client/shell/Mainp.h"
#include "bench/support/WidgetBenchMain.h"

#include <QFontMetrics>
#include <QImage>
#include <QLayout>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Tabs = 100;

struct Fixture
{
    TksDM dm;
    std::unique_ptr<TMain> main;
    QImage image;
    Fixture()
    {
        main = std::make_unique<TMain>(false);
        TMultiTabBar *bar = main->MultiTabControl;
        main->PinedTabs << QStringLiteral("1");
        bar->addTab(QStringLiteral("Izdani računi"));
        for (int i = 1; i < Tabs - 1; ++i) {
            auto *edit = new TClientEdit(main->PanelDesnaStran);
            edit->MultiTabIndex = bar->addTab(QStringLiteral("Račun 2025-%1 za partnerja Sorvel d.o.o.").arg(i, 4, 10, QLatin1Char('0')));
            edit->setWindowTitle(bar->tabText(edit->MultiTabIndex));
        }
        bar->addTab(QStringLiteral("Nov ..."));
        bar->resize(1200, 31);
        main->CheckMultiTabControlSize();
        image = QImage(bar->size(), QImage::Format_ARGB32_Premultiplied);
    }
};

void BM_SizeAndRepaintTheBar(benchmark::State &state)
{
    Fixture f;
    TMultiTabBar *bar = f.main->MultiTabControl;
    int width = 1200;
    for (auto _ : state) {
        // Another width each time, so that the sizing really computes.
        width = width == 1200 ? 1190 : 1200;
        bar->resize(width, bar->height());
        f.main->CheckMultiTabControlSize();
        if (f.image.size() != bar->size())
            f.image = QImage(bar->size(), QImage::Format_ARGB32_Premultiplied);
        bar->render(&f.image);
        benchmark::DoNotOptimize(f.image.constBits());
    }
    state.counters["rows"] = bar->RowCount();
    state.counters["tab_width"] = bar->TabWidth();
}
BENCHMARK(BM_SizeAndRepaintTheBar)->Unit(benchmark::kMillisecond);

void BM_RawPictureOfTheSameTabs(benchmark::State &state)
{
    Fixture f;
    TMultiTabBar *bar = f.main->MultiTabControl;
    for (auto _ : state) {
        QPainter p(&f.image);
        const QFontMetrics fm(bar->font());
        for (int i = 0; i < bar->count(); ++i) {
            const QRect r = bar->TabRect(i);
            p.fillRect(r, i % 2 ? Qt::lightGray : Qt::white);
            p.drawText(r.adjusted(22, 0, -21, 0), Qt::AlignVCenter, fm.elidedText(bar->tabText(i), Qt::ElideMiddle, r.width() - 43));
        }
        benchmark::DoNotOptimize(f.image.constBits());
    }
}
BENCHMARK(BM_RawPictureOfTheSameTabs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv, {{"BM_SizeAndRepaintTheBar", "BM_RawPictureOfTheSameTabs", 0, 16}}); }
