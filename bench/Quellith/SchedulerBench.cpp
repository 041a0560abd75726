// The scheduler's hour timeline with 2,000 appointments in 50 groups (own drawing, a 40-hour view in a
// 2,070-pixel window): filling and laying it out as the host does (groups, items, EndUpdate, the window's
// layout with its lanes), and one repaint after it; and the chart's SetData of 5,000 rows into a bar chart.
#include "Quellith/QlChart.h"
#include "Quellith/QlSchedulerWindow.h"

#include "bench/support/WidgetBenchMain.h"

#include <QChart>
#include <QChartView>
#include <QDate>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

const int Appointments = BenchSize(2000, 100);
const int Groups = BenchSize(50, 5);
const int ChartRows = BenchSize(5000, 100);

struct TNoEvents : IQlSchedulerEvents
{
    void ItemOpen(int) override {}
    void ItemSelected(int) override {}
    void Focused() override {}
    QString ContextMenu(int) override { return QString(); }
    void ExecuteAction(int, int) override {}
};

double Day0() { return double(QDate(1899, 12, 30).daysTo(QDate(2024, 3, 4))); }

// What the host sends: groups, then appointments of one to five hours over ten days.
void Fill(TQlSchedulerModel &m)
{
    m.BeginUpdate();
    m.ClearItems();
    for (int g = 0; g < Groups; ++g)
        m.AddGroup(QStringLiteral("Zaposleni %1").arg(g));
    const double day0 = Day0();
    for (int i = 0; i < Appointments; ++i) {
        const double start = day0 + (i * 7 % 240) / 24.0 + (i % 4) * 0.25 / 24.0;
        m.AddItem(i, start, start + (1 + i % 5) / 24.0, QStringLiteral("Sestanek %1").arg(i), QStringLiteral("Opis"),
                  i % Groups, QString::number(0x00F0D8B0 + (i % 8) * 0x10), false, 1 + i % 10,
                  i % 13 == 0 ? QString() : QStringLiteral("0"), QStringLiteral("0"));
    }
    m.EndUpdate(day0, day0 + 10, QStringLiteral("HOUR"), QString(), QStringLiteral("Zaposleni"), 10, -1, -1,
                QStringLiteral("20240304"), true, 0, 24);
}

struct TTimeline
{
    TQlSchedulerModel model;
    TNoEvents events;
    TQlSchedulerWindow window{nullptr, model, events};
    TTimeline()
    {
        model.Now = [] { return QlSecsOf(QDate(2024, 3, 5)); };
        window.resize(2070, 900);
        Fill(model);
        window.Rebuild();
    }
};

void BM_HourTimelineLayout(benchmark::State &state)
{
    TTimeline t;
    for (auto _ : state) {
        Fill(t.model);
        t.window.Rebuild();
        benchmark::DoNotOptimize(t.model.Items.back().Level);
    }
}

// A repaint after the layout: the window is exposed again with nothing changed.
void BM_HourTimelineRepaint(benchmark::State &state)
{
    TTimeline t;
    QImage image(t.window.Canvas()->size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        t.window.Canvas()->render(&p);
    }
    for (auto _ : state) {
        QPainter p(&image);
        t.window.Canvas()->render(&p);
    }
}

// The first paint after a layout draws every visible cell and box (no goal: it is what the layout costs
// the user on top).
void BM_HourTimelineFirstPaint(benchmark::State &state)
{
    TTimeline t;
    QImage image(t.window.Canvas()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        t.window.Canvas()->Redraw();
        QPainter p(&image);
        t.window.Canvas()->render(&p);
    }
}

QString ChartData(int rows)
{
    QString xml = QStringLiteral("<Root><Schema><Field FieldName=\"Mesec\" Visible=\"1\" DataType=\"System.String\" />"
                                 "<Field FieldName=\"Znesek\" Label=\"Znesek\" Visible=\"1\" DataType=\"System.Decimal\" "
                                 "DisplayFormat=\"#,##0.00\" /></Schema><Data>");
    for (int i = 0; i < rows; ++i)
        xml += QStringLiteral("<Row Mesec=\"M%1\" Znesek=\"%2\" />").arg(i).arg(i * 1.25, 0, 'f', 2);
    return xml + QStringLiteral("</Data></Root>");
}

void BM_ChartSetData(benchmark::State &state)
{
    const QString data = ChartData(ChartRows);
    TQlChartModel model;
    QChartView view;
    view.resize(900, 500);
    TQlChartBuilder builder(model, view.chart());
    model.Setup(QStringLiteral("LabelColumn=Mesec\nSeries=Znesek"));
    for (auto _ : state) {
        model.ReadData(data);
        builder.Build();
        benchmark::DoNotOptimize(view.chart()->series().size());
    }
}

} // namespace

BENCHMARK(BM_HourTimelineLayout)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(10));
BENCHMARK(BM_HourTimelineRepaint)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(10));
BENCHMARK(BM_HourTimelineFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(10));
BENCHMARK(BM_ChartSetData)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_HourTimelineLayout", "", 0, 200},
                                {"BM_HourTimelineRepaint", "BM_HourTimelineLayout", 1.0 / 5, 100},
                                {"BM_HourTimelineFirstPaint", "", 0, 0},
                                {"BM_ChartSetData", "", 0, 500}});
}
