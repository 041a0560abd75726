// "Razširi vse" on the item groups' linear tree against the stand-in server in this process (HTTP gateway):
// 50 nodes with children, each opened by one load of its children (goal: at most 5 s by the wall clock,
// which counts the server's share), beside one node's load alone in the same run.
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Gateway.h"
#include "bench/support/StandInLogIn.h"
#include "bench/support/WidgetBenchMain.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <mutex>

namespace {

// Nodes with children: the demo's own and as many more under the first top group, two leaves each.
const int kNodes = BenchSize(50, 8);
// The view's id goes into the window's request and the screen view's id straight onto the frame;
// both are set before DoArrange loads the tree.
constexpr int kItemGroupsView = 21, kItemGroupsScreenView = 41;

// Runs one or more statements and throws on failure. SQLite allocates the error text, so it is
// copied into a QString and freed before the throw, which would otherwise leak it.
void Exec(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "SQLite error");
        sqlite3_free(error);
        throw Exception(message);
    }
}

// Returns the first column of the first row, or -1 when there is none. A statement that does not
// prepare leaves st null; stepping it then gives an error code, hence -1, and finalizing null does
// nothing.
int Count(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

// The whole chain in one object: a database in a temporary directory, the server on it, the
// gateway before the server, a logged-in session and the main window with its grid. The
// constructor builds them in that order, as each step needs the ones before it.
struct TBench
{
    TBench()
    {
        // Set before the server, session and window are built, so whatever they read from these
        // variables points into this run's temporary directory and not to the user's own data.
        qputenv("DV_STRING_CIPHER_KEY", "grid benchmark key");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("DV_REGISTRY_MACHINE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("machine"))));
        server = std::make_unique<TAppServer>(dir.filePath(QStringLiteral("bench.db")));
        // Only the shortfall is added: with kNodes 50 and, say, 6 nodes in the demo, the loop runs
        // 44 times; with 50 or more it does not run.
        const int own = Count(server->Db(), "SELECT COUNT(*) FROM item_group WHERE is_leaf = '0'");
        for (int n = 0; n < kNodes - own; ++n) {
            // Steps of 10 keep each node and its two leaves apart: 90000 has leaves 90001 and
            // 90002, and the next node is 90010.
            const int id = 90000 + n * 10;
            Exec(server->Db(), QStringLiteral("INSERT INTO item_group (id, parent_id, code, name, is_leaf, ord) VALUES "
                                              "(%1, 1, 'B%1', 'Skupina %1', '0', %1), "
                                              "(%2, %1, 'L%2', 'List %2', '1', 1), (%3, %1, 'L%3', 'List %3', '1', 2)")
                                       .arg(id)
                                       .arg(id + 1)
                                       .arg(id + 2));
        }
        // Counted again after the inserts, since the demo may hold more than kNodes nodes.
        // BM_ExpandAll compares its final row count with groups.
        nodes = Count(server->Db(), "SELECT COUNT(*) FROM item_group WHERE is_leaf = '0'");
        groups = Count(server->Db(), "SELECT COUNT(*) FROM item_group");
        gateway = std::make_unique<TGateway>(*server);
        // Port 0 lets the system pick a free one; the number returned is what the login must use.
        const int port = gateway->Listen(QStringLiteral("127.0.0.1"), 0);
        gateway->Start();
        dm = std::make_unique<TksDM>();
        LogInToStandIn(*dm, loginDoc, port);
        window = std::make_unique<TGlavni>();
        window->WindowRequest().Body().Set_Master_ksViewId(kItemGroupsView);
        window->Request.Body().Set_Master_ksLayoutId(-1);
        Frame()->Current_ksScreenViewId = kItemGroupsScreenView;
        Frame()->DoArrange(window->RequestDoc.get(), false, false, false, nullptr, -1, false, false);
    }
    // The window goes before the session and both before the gateway stops, so they close while
    // the server can still answer. The other members then go in reverse order of declaration:
    // gateway, server and, last, the directory with the database.
    ~TBench()
    {
        window.reset();
        dm.reset();
        gateway->Stop();
    }
    TGridFrame *Frame() const { return window->MasterFrame; }
    // Both menu items go through the same click handler, which gets the item itself as its
    // argument.
    void Menu(const char *item) { Frame()->ExpandAllPupClick(Frame()->MenuItem(QString::fromLatin1(item))); }

    QTemporaryDir dir;
    std::unique_ptr<TAppServer> server;
    std::unique_ptr<TGateway> gateway;
    std::unique_ptr<TksDM> dm;
    TXMLDocument loginDoc;
    std::unique_ptr<TGlavni> window;
    int nodes = 0, groups = 0;
};

// Built on the first call, inside a running benchmark, and shared by both. The tree stays as the
// last one left it, so each benchmark collapses it before measuring.
TBench &Bench()
{
    static TBench bench;
    return bench;
}

void BM_ExpandAll(benchmark::State &state)
{
    TBench &b = Bench();
    TGridFrame *f = b.Frame();
    // Checked before the loop: without an active linear tree (display type 2) the menu calls would
    // time nothing useful.
    if (f->DisplayType != 2 || !f->ClientDataSet->Active()) {
        state.SkipWithError(("the tree did not load: " + f->ErrorLabel->text().toStdString()).c_str());
        return;
    }
    for (auto _ : state) {
        // Collapsing is kept out of the time, and every round starts from a closed tree; without
        // it the second round would find the nodes already open.
        state.PauseTiming();
        b.Menu("CollapseAllPup");
        state.ResumeTiming();
        b.Menu("ExpandAllPup");
    }
    // A fully open tree has one row for each item_group record. A smaller count means some load
    // failed, and the short time it gave must not pass as a result.
    if (f->ClientDataSet->RecordCount() != b.groups)
        state.SkipWithError("not every node opened");
    state.counters["nodes"] = b.nodes;
    state.counters["rows"] = f->ClientDataSet->RecordCount();
}
BENCHMARK(BM_ExpandAll)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// One node opened by its load, then closed on the client outside the timing.
void BM_OneNodeLoad(benchmark::State &state)
{
    TBench &b = Bench();
    TGridFrame *f = b.Frame();
    b.Menu("CollapseAllPup");
    for (auto _ : state) {
        state.PauseTiming();
        // Expanding and collapsing work on the current row, so the cursor is put on the first row
        // before each of them; the load in between may have moved it.
        f->ClientDataSet->First();
        state.ResumeTiming();
        f->ExpandOrCollapse(true, false);
        state.PauseTiming();
        f->ClientDataSet->First();
        f->CollapseTreeNode();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OneNodeLoad)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(10));

} // namespace

int main(int argc, char **argv)
{
    // The limit is 5000 ms for the full expand. The 0 means no limit relative to BM_OneNodeLoad,
    // which is named only to be shown beside it.
    return RunWidgetBenchmarks(argc, argv, {{"BM_ExpandAll", "BM_OneNodeLoad", 0, 5000, false}});
}
