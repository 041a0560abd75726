// The grid frame's own painting of a table of 100,000 rows × 40 columns in a 1920 × 1080 grid: 200
// page-downs, each repainting the page; goal: a mean frame of at most 16 ms and at most twice the same
// page's cell texts and lines drawn by a bare painter loop over the same model in the same run. The
// frame's rows carry bands, a colour rule, a style rule, a picture column and marked rows.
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

#include <QHeaderView>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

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

struct TPaintFixture
{
    TksDM dm;
    TGridFrame frame;
    QImage image{GridSize, QImage::Format_ARGB32};
    int page = 1;
    int top = 0;

    TPaintFixture()
    {
        frame.IsMasterView = true;
        frame.AfterCreate(nullptr);
        // Filled with the grid's controls off, as a load fills it: a model reset per appended row would
        // make the set-up quadratic.
        frame.ClientDataSet->DisableControls();
        FillTable(*frame.ClientDataSet);
        frame.ClientDataSet->EnableControls();
        frame.ColorFields->Add(QStringLiteral("F3"), QStringLiteral("clYellow"));
        frame.ExtraLayoutSettingsField->Add(QStringLiteral("F4"), QStringLiteral("SELECTEDFONTCOLOR=clRed"));
        frame.IconFields = QStringLiteral("F6");
        frame.Grid->ColumnsChanged();
        // The grid lies in the frame's layout: the frame is made as large as a grid of the full size needs.
        frame.resize(GridSize);
        frame.layout()->setGeometry(frame.rect());
        frame.resize(GridSize * 2 - frame.Grid->size());
        frame.layout()->setGeometry(frame.rect());
        TClientDataSet *ds = frame.ClientDataSet.get();
        for (int r = 1; r <= Rows; r += 50) {
            ds->SetRecNo(r);
            frame.Grid->SetCurrentRowSelected(true);
        }
        ds->First();
        if (frame.Grid->size() != GridSize)
            throw std::runtime_error(QStringLiteral("the grid is %1 x %2, not of the full size")
                                             .arg(frame.Grid->width())
                                             .arg(frame.Grid->height())
                                             .toStdString());
        page = std::max(frame.Grid->height() / std::max(frame.Grid->verticalHeader()->defaultSectionSize(), 1), 1);
    }
    int NextTop()
    {
        top = (top + page) % (Rows - page);
        return top;
    }
};

TPaintFixture &Fixture()
{
    static TPaintFixture f;
    return f;
}

// One page-down of the frame's grid and its repaint.
void BM_FramePageDown(benchmark::State &state)
{
    TPaintFixture &f = Fixture();
    for (auto _ : state) {
        f.frame.Grid->SetTopRow(f.NextTop());
        QPainter p(&f.image);
        f.frame.Grid->render(&p);
    }
    state.counters["rows"] = Rows;
}
BENCHMARK(BM_FramePageDown)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(PageDowns));

// The floor: the same page's cells in the grid's columns, each one's text read through the model and drawn
// into its cell with the cell's lines, by a bare painter loop; no bands, rules, pictures or marks.
void BM_BarePagePaint(benchmark::State &state)
{
    TPaintFixture &f = Fixture();
    const TDBGrid &grid = *f.frame.Grid;
    const QAbstractItemModel *model = grid.model();
    const int rowHeight = grid.verticalHeader()->defaultSectionSize();
    for (auto _ : state) {
        const int top = f.NextTop();
        QPainter p(&f.image);
        p.fillRect(f.image.rect(), Qt::white);
        p.setFont(grid.font());
        for (int r = 0; r < f.page && top + r < Rows; ++r) {
            int x = 0;
            const int y = r * rowHeight;
            for (int c = 0; c < model->columnCount() && x < GridSize.width(); ++c) {
                const int w = grid.columnWidth(c);
                const QRect cell(x, y, w, rowHeight);
                p.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                           model->data(model->index(top + r, c), Qt::DisplayRole).toString());
                p.drawLine(cell.topRight(), cell.bottomRight());
                p.drawLine(cell.bottomLeft(), cell.bottomRight());
                x += w;
            }
        }
    }
    state.counters["rows painted"] = f.page;

}
BENCHMARK(BM_BarePagePaint)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(PageDowns));

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv, {{"BM_FramePageDown", "BM_BarePagePaint", 2, 16}});
}
