// The grid frame's own painting of a table of 100,000 rows × 40 columns in a 1920 × 1080 grid: 200
// page-downs, each repainting the page; goal: a mean frame of at most 16 ms and at most twice the frame
// of a plain table view with the default delegate over the same model in the same run. The frame's
// rows carry bands, a colour rule, a style rule, a picture column and marked rows.
#include "Client/grid/TGridFrame.h"
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/BenchGoals.h"
#include "bench/support/WidgetBenchMain.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int Rows = BenchSize(100000, 400);
constexpr int Columns = 40;
const int PageDowns = BenchSize(200, 5);
const QSize GridSize(1920, 1080);

void FillTable(TClientDataSet &ds)
{
    for (int c = 0; c < Columns; ++c)
        ds.FieldDefs()->Add(QStringLiteral("F%1").arg(c), c % 3 == 0 ? ftInteger : c % 3 == 1 ? ftFloat : ftWideString, 16);
    ds.CreateDataSet();
    ds.SetLogChanges(false);
    std::vector<Variant> row(Columns);
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < Columns; ++c)
            row[size_t(c)] = c % 3 == 0 ? Variant(r + c) : c % 3 == 1 ? Variant(r * 0.5 + c) : Variant(QStringLiteral("T%1").arg(r % 997));
        ds.AppendRecord(row);
    }
    ds.First();
}

// Mean milliseconds of one page-down repaint of the view.
template <class View> double PageDowns200(View &view, const std::function<void(int)> &scrollTo)
{
    QImage image(GridSize, QImage::Format_ARGB32);
    const int page = std::max(view.height() / std::max(view.verticalHeader()->defaultSectionSize(), 1), 1);
    QElapsedTimer timer;
    timer.start();
    int top = 0;
    for (int i = 0; i < PageDowns; ++i) {
        top = (top + page) % (Rows - page);
        scrollTo(top);
        QPainter p(&image);
        view.render(&p);
    }
    return double(timer.nsecsElapsed()) / 1e6 / PageDowns;
}

void BM_FramePaintAgainstPlainView(benchmark::State &state)
{
    TksDM dm;
    TGridFrame frame;
    frame.IsMasterView = true;
    frame.AfterCreate(nullptr);
    FillTable(*frame.ClientDataSet);
    frame.ColorFields->Add(QStringLiteral("F3"), QStringLiteral("clYellow"));
    frame.ExtraLayoutSettingsField->Add(QStringLiteral("F4"), QStringLiteral("SELECTEDFONTCOLOR=clRed"));
    frame.IconFields = QStringLiteral("F6");
    frame.Grid->ColumnsChanged();
    frame.Grid->resize(GridSize);
    TClientDataSet *ds = frame.ClientDataSet.get();
    for (int r = 1; r <= Rows; r += 50) {
        ds->SetRecNo(r);
        frame.Grid->SetCurrentRowSelected(true);
    }
    ds->First();

    QTableView plain;
    plain.setModel(frame.Grid->Model());
    plain.verticalHeader()->setDefaultSectionSize(frame.Grid->verticalHeader()->defaultSectionSize());
    plain.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    plain.resize(GridSize);

    double framed = 0, bare = 0;
    for (auto _ : state) {
        framed = PageDowns200(*frame.Grid, [&](int top) { frame.Grid->SetTopRow(top); });
        bare = PageDowns200(plain, [&](int top) { plain.verticalScrollBar()->setValue(top); });
    }
    state.counters["frame ms"] = framed;
    state.counters["plain view ms"] = bare;
    state.counters["ratio"] = bare > 0 ? framed / bare : 0;
    state.counters["goal ms"] = 16;
}
BENCHMARK(BM_FramePaintAgainstPlainView)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv); }
