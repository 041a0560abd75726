// A master grid's refresh against the stand-in server in this process (HTTP gateway), whose next replies
// are a canned packet of 50,000 rows by 40 fields (about 30 MB of Base64: texts, amounts, dates; twelve
// transposed columns, three sums, two grouping levels with their pseudo-fields).
//
// BM_Refresh: the whole refresh (request, exchange, decode, load, column set-up, row restore); goal at most
// 1.5 s and at most 2x BM_DecodeAndLoadAlone, the floor: the same Base64 bytes decoded and loaded into a
// table, nothing else (by the wall clock, which counts the stand-in server's share too, and by the main
// thread's CPU, the client's own). BM_SingleRowRefresh: one row of that table reloaded by its key; goal at most 50 ms.
// BM_GroupStateCarryOver: the grouping tree's refresh of the same 50,000 rows whose open groups are carried
// over, less a plain refresh of them: the carry-over's own cost; goal at most 200 ms, by that difference of
// the main thread's CPU time (its manual time: the CPU column counts both refreshes).
// BM_Refresh1M: a refresh of 1,000,000 rows by 12 fields (about 200 MB of Base64); goal at most 3 s of the
// main thread's CPU, with the process's peak resident set above what it held before (peak_MB, VmHWM reset
// through /proc/self/clear_refs) at most 3x the decoded table (table_MB, its binary packet), taken from a
// second, untimed refresh after the heap's free pages went back to the system (trimmed_heap_cpu_ms its CPU).
// For this case the stand-in server runs as its own process on the same database, so that the peak is the
// client's alone.
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TksDM.h"
#include "Client/session/kSessionLogin.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Gateway.h"
#include "Client/helpers/kBase64Texts.h"
#include "bench/support/ServerProcess.h"
#include "bench/support/WidgetBenchMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>

namespace {

const int kRows = BenchSize(50000, 200);
const int kRows1M = BenchSize(1000000, 300);

// 40 fields: the key, the group's parent, the grouping pseudo-fields, two grouped fields with their
// order and group columns, twelve transposed month columns, three sums and texts and dates.
QByteArray CannedPacket(bool grouped)
{
    TClientDataSet ds;
    TFieldDefs *defs = ds.FieldDefs();
    defs->Add(QStringLiteral("PartnerId"), ftInteger, 0);
    defs->Add(QStringLiteral("ParentId"), ftInteger, 0);
    defs->Add(QStringLiteral("grp__Visible"), ftInteger, 0);
    defs->Add(QStringLiteral("grp__IsLeaf"), ftInteger, 0);
    defs->Add(QStringLiteral("grp__Level"), ftInteger, 0);
    defs->Add(QStringLiteral("Total_Ord"), ftInteger, 0);
    defs->Add(QStringLiteral("Kraj"), ftWideString, 40);
    defs->Add(QStringLiteral("Kraj__G"), ftWideString, 40);
    defs->Add(QStringLiteral("Kraj__O"), ftInteger, 0);
    defs->Add(QStringLiteral("Posta"), ftWideString, 10);
    defs->Add(QStringLiteral("Posta__G"), ftWideString, 10);
    defs->Add(QStringLiteral("Posta__O"), ftInteger, 0);
    for (int m = 1; m <= 12; ++m)
        defs->Add(QStringLiteral("%1.Znesek").arg(m), ftFloat, 0);
    for (const char *sum : {"Znesek", "Placano", "Odprto"})
        defs->Add(QString::fromLatin1(sum), ftCurrency, 0);
    for (const char *text : {"Sifra", "Naziv", "DavcnaStevilka", "Ulica", "IBAN", "Opomba", "Kontakt", "Telefon", "Email"})
        defs->Add(QString::fromLatin1(text), ftWideString, 60);
    for (const char *date : {"DatumOd", "DatumDo", "Zadnji"})
        defs->Add(QString::fromLatin1(date), ftDateTime, 0);
    ds.CreateDataSet();
    ds.SetLogChanges(false);
    for (int r = 1; r <= kRows; ++r) {
        const bool group = grouped && r % 50 == 1;
        std::vector<Variant> v;
        v.push_back(Variant(r));
        v.push_back(Variant(grouped ? r - (r - 1) % 50 : 0));
        v.push_back(Variant(group ? 2 : 1));
        v.push_back(Variant(group ? 0 : 1));
        v.push_back(Variant(group ? 0 : 1));
        v.push_back(Variant(r));
        const QString town = QStringLiteral("Kraj %1").arg(r / 50);
        v.push_back(Variant(town));
        v.push_back(Variant(town));
        v.push_back(Variant(r / 50));
        v.push_back(Variant(QString::number(1000 + r % 9000)));
        v.push_back(Variant(QString::number(1000 + r % 9000)));
        v.push_back(Variant(r % 9000));
        for (int m = 1; m <= 12; ++m)
            v.push_back(Variant(double(r % 1000) + m / 100.0));
        for (int s = 0; s < 3; ++s)
            v.push_back(Variant(double(r % 10000) / (s + 1)));
        for (int t = 0; t < 9; ++t)
            v.push_back(Variant(QStringLiteral("Besedilo %1 vrstice %2").arg(t).arg(r)));
        for (int d = 0; d < 3; ++d)
            v.push_back(Variant(TDateTime(45000.0 + r % 365 + d)));
        ds.AppendRecord(v);
    }
    return Base64Encode(ds.Data());
}

// 12 fields of the same view's kinds: the key, the grouping pseudo-fields the view's set-up reads, a town,
// amounts, texts and a date.
QByteArray CannedPacket1M(qsizetype &tableBytes)
{
    TClientDataSet ds;
    TFieldDefs *defs = ds.FieldDefs();
    defs->Add(QStringLiteral("PartnerId"), ftInteger, 0);
    defs->Add(QStringLiteral("ParentId"), ftInteger, 0);
    defs->Add(QStringLiteral("Kraj"), ftWideString, 40);
    defs->Add(QStringLiteral("Posta"), ftWideString, 10);
    for (const char *sum : {"Znesek", "Placano", "Odprto"})
        defs->Add(QString::fromLatin1(sum), ftCurrency, 0);
    for (const char *text : {"Sifra", "Naziv", "Ulica", "Telefon"})
        defs->Add(QString::fromLatin1(text), ftWideString, 60);
    defs->Add(QStringLiteral("DatumOd"), ftDateTime, 0);
    ds.CreateDataSet();
    ds.SetLogChanges(false);
    for (int r = 1; r <= kRows1M; ++r)
        ds.AppendRecord({Variant(r), Variant(0), Variant(QStringLiteral("Kraj %1").arg(r / 50)),
                         Variant(QString::number(1000 + r % 9000)), Variant(double(r % 10000)),
                         Variant(double(r % 7000)), Variant(double(r % 3000)), Variant(QStringLiteral("S%1").arg(r)),
                         Variant(QStringLiteral("Partner %1").arg(r)), Variant(QStringLiteral("Ulica %1").arg(r % 977)),
                         Variant(QStringLiteral("01 %1").arg(r % 100000)), Variant(TDateTime(45000.0 + r % 365))});
    const QByteArray data = ds.Data();
    tableBytes = data.size();
    return Base64Encode(data);
}

void Exec(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "SQLite error");
        sqlite3_free(error);
        throw Exception(message);
    }
}

struct TBench
{
    TBench()
    {
        qputenv("DV_STRING_CIPHER_KEY", "grid benchmark key");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("DV_REGISTRY_MACHINE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("machine"))));
        server = std::make_unique<TAppServer>(dir.filePath(QStringLiteral("bench.db")));
        Exec(server->Db(), QStringLiteral("UPDATE ksView SET TreePositionField = 'ParentId', SortFieldActive = NULL "
                                          "WHERE ksViewId = 1"));
        gateway = std::make_unique<TGateway>(*server);
        const int port = gateway->Listen(QStringLiteral("127.0.0.1"), 0);
        gateway->Start();
        dm = std::make_unique<TksDM>();
        dm->SQLServerName = dm->PlainSQLServerName = QStringLiteral("localhost");
        dm->SQLDatabaseName = QStringLiteral("SorvelDemo");
        url = QStringLiteral("http://127.0.0.1:%1/scripts/httpsrvr.dll").arg(port);
        LogIn(url);
        dm->DoOnCreate(nullptr);
        if (!dm->DoAfterCreate(false, nullptr))
            throw Exception(QStringLiteral("The metadata did not come"));
        plain = CannedPacket(false);
        grouped = CannedPacket(true);
        window = std::make_unique<TGlavni>();
        window->WindowRequest().Body().Set_Master_ksViewId(1);
        window->Request.Body().Set_Master_ksLayoutId(-1);
        Canned(plain);
        window->MasterFrame->Current_ksScreenViewId = 1;
        window->MasterFrame->DoArrange(window->RequestDoc.get(), false, false, false, nullptr, -1, false, false);
    }
    ~TBench()
    {
        window.reset();
        dm.reset();
        gateway->Stop();
    }

    void LogIn(const QString &address)
    {
        UseServerAddress(*dm, address);
        // The 1,000,000-row reply takes the server minutes on a loaded machine before its first byte.
        dm->WebConnection->InternetTimeout = 900;
        TLoginInput input;
        input.UserName = QStringLiteral("demo");
        input.Password = QStringLiteral("demo");
        if (!LogInToServer(*dm, loginDoc, input, true).Ok)
            throw Exception(QStringLiteral("The log-in failed"));
    }

    // Every following master-grid reply is this packet.
    void Canned(const QByteArray &packet)
    {
        std::lock_guard guard(server->Lock());
        Exec(server->Db(), QStringLiteral("DELETE FROM dv_grid_switch"));
        InsertCanned(packet);
    }
    void InsertCanned(const QByteArray &packet)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(server->Db(), "INSERT INTO dv_grid_switch (request_type, kind, packet, times) VALUES (2, 'canned', ?1, -1)",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, packet.constData(), int(packet.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    void NoCanned()
    {
        std::lock_guard guard(server->Lock());
        Exec(server->Db(), QStringLiteral("DELETE FROM dv_grid_switch"));
    }

    QTemporaryDir dir;
    std::unique_ptr<TAppServer> server;
    std::unique_ptr<TGateway> gateway;
    std::unique_ptr<TksDM> dm;
    TXMLDocument loginDoc;
    QString url;
    std::unique_ptr<TGlavni> window;
    QByteArray plain, grouped;
};

TBench &Bench()
{
    static TBench bench;
    return bench;
}

qint64 ThreadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void CheckLoaded(benchmark::State &state, TGridFrame *f, int rows)
{
    if (!f->ClientDataSet->Active() || f->ClientDataSet->RecordCount() < rows)
        state.SkipWithError(("the grid did not load: " + f->ErrorLabel->text().toStdString()).c_str());
}

void BM_Refresh(benchmark::State &state)
{
    TBench &b = Bench();
    b.Canned(b.plain);
    TGridFrame *f = b.window->MasterFrame;
    f->DisplayType = 0;
    for (auto _ : state)
        f->DoRefreshDataSet(false, true);
    CheckLoaded(state, f, kRows);
    state.counters["base64_MB"] = double(b.plain.size()) / 1e6;
}
BENCHMARK(BM_Refresh)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

void BM_DecodeAndLoadAlone(benchmark::State &state)
{
    TBench &b = Bench();
    for (auto _ : state) {
        TClientDataSet ds;
        ds.SetData(Base64DecodeSkipping(b.plain));
        benchmark::DoNotOptimize(ds.RecordCount());
    }
}
BENCHMARK(BM_DecodeAndLoadAlone)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

void BM_SingleRowRefresh(benchmark::State &state)
{
    TBench &b = Bench();
    TGridFrame *f = b.window->MasterFrame;
    // The loaded 50,000 rows; the server answers the one row by its key.
    b.Canned(b.plain);
    f->DisplayType = 0;
    f->DoRefreshDataSet(false, true);
    b.NoCanned();
    CheckLoaded(state, f, kRows);
    for (auto _ : state)
        f->xDoRefreshDataSet(false, -1, true, 42, false, false, false, -1, true, false, nullptr, -1);
    CheckLoaded(state, f, kRows);
}
BENCHMARK(BM_SingleRowRefresh)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

void BM_GroupStateCarryOver(benchmark::State &state)
{
    TBench &b = Bench();
    TGridFrame *f = b.window->MasterFrame;
    b.Canned(b.grouped);
    // The main thread's CPU time: the carry-over is the client's own work, and the stand-in server's share
    // and the waits of a loaded machine would swamp the difference on the wall clock.
    for (auto _ : state) {
        // A plain refresh of the grouped rows first: what the grouping tree's refresh costs without it.
        f->DisplayType = 0;
        const qint64 plainStart = ThreadCpuNs();
        f->DoRefreshDataSet(false, true);
        const qint64 plainNs = ThreadCpuNs() - plainStart;
        f->DisplayType = 4;
        f->DoRefreshDataSet(false, true); // the previous rows of the tree
        const qint64 treeStart = ThreadCpuNs();
        f->DoRefreshDataSet(false, true);
        state.SetIterationTime(double(std::max<qint64>(0, ThreadCpuNs() - treeStart - plainNs)) / 1e9);
    }
    f->DisplayType = 0;
}
BENCHMARK(BM_GroupStateCarryOver)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(BenchIterations(2));

void BM_Refresh1M(benchmark::State &state)
{
    TBench &b = Bench();
    qsizetype tableBytes = 0;
    {
        const QByteArray packet = CannedPacket1M(tableBytes);
        b.Canned(packet);
    }
    TGridFrame *f = b.window->MasterFrame;
    f->DisplayType = 0;
    qint64 peak = 0;
    {
        // The same database, served by a process of its own: the peak below is the client's.
        TServerProcess own({QStringLiteral("--db"), b.dir.filePath(QStringLiteral("bench.db"))});
        b.LogIn(own.Url());
        // The previous table and its indexes go first.
        f->ClientDataSet->Close();
        for (auto _ : state) {
            f->DoRefreshDataSet(false, true);
            // The peak, untimed, from a second refresh on a heap given back to the system: this refresh
            // reused what the set-up had freed, which the resident set would not show.
            state.PauseTiming();
            CheckLoaded(state, f, kRows1M);
            f->ClientDataSet->Close();
            const qint64 before = ResetProcessPeak();
            const qint64 cpuStart = ThreadCpuNs();
            f->DoRefreshDataSet(false, true);
            state.counters["trimmed_heap_cpu_ms"] = double(ThreadCpuNs() - cpuStart) / 1e6;
            peak = ProcessStatusBytes("VmHWM:") - before;
            state.ResumeTiming();
        }
        CheckLoaded(state, f, kRows1M);
    }
    b.LogIn(b.url);
    state.counters["table_MB"] = double(tableBytes) / 1e6;
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["peak_per_table"] = double(peak) / double(tableBytes);
    f->ClientDataSet->Close();
    b.Canned(b.plain);
}
BENCHMARK(BM_Refresh1M)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_Refresh", "BM_DecodeAndLoadAlone", 2.0, 1500, false},
                                {"BM_Refresh", "BM_DecodeAndLoadAlone", 2.0, 1500},
                                {"BM_SingleRowRefresh", "", 0, 50},
                                {"BM_GroupStateCarryOver", "", 0, 200, false},
                                {"BM_Refresh1M", "", 0, 3000, true}});
}
