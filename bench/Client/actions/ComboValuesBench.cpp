// A whole-list value combo of 10,000 partner codes: fetched from the stand-in server in this process (HTTP
// gateway, request 23 "GET_WHOLE_CODE_LIST") and filled (goal: at most 100 ms by the wall clock, which
// counts the server's share), and the fill alone from the same answer against splitting its four lists
// (goal: at most 2x).
#include "Client/controls/kDBComboBox.h"
#include "Client/session/TksDM.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Gateway.h"
#include "bench/support/StandInLogIn.h"
#include "bench/support/WidgetBenchMain.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <memory>

namespace {

const int kCodes = BenchSize(10000, 400);
constexpr int kPartnerLookup = 1001;

struct TBench
{
    TBench()
    {
        UseBenchFolders(dir, "combo benchmark key");
        server = std::make_unique<TAppServer>(dir.filePath(QStringLiteral("bench.db")));
        // The demo's partners and as many more as make the list.
        ExecOnStandIn(server->Db(), QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1001 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                          "INSERT INTO partner (id, code, name, tax_number, street, post_code, city, iban) "
                                          "SELECT i, printf('P%05d', i), 'Partner ' || i, '', '', '1000', 'Ljubljana', '' "
                                          "FROM n")
                                   .arg(1000 + kCodes - 300));
        gateway = std::make_unique<TGateway>(*server);
        const int port = gateway->Listen(QStringLiteral("127.0.0.1"), 0);
        gateway->Start();
        dm = std::make_unique<TksDM>();
        LogInToStandIn(*dm, loginDoc, port);
        combo = std::make_unique<TkSQLDBComboBox>();
        if (!dm->CustomizeSQLDBCombo(nullptr, combo.get(), kPartnerLookup, -1, -1, -1, -1, QString(), false, -1, -1))
            throw Exception(QStringLiteral("The partner lookup is not in the cache"));
        fetch = combo->OnGetComboValues;
        fetch(combo.get(), -1, -1, -1, -1, -1, -1, -1, -1, -1, QString(), 0, keys, aliases, texts, images);
    }
    ~TBench()
    {
        combo.reset();
        dm.reset();
        gateway->Stop();
    }

    QTemporaryDir dir;
    std::unique_ptr<TAppServer> server;
    std::unique_ptr<TGateway> gateway;
    std::unique_ptr<TksDM> dm;
    TXMLDocument loginDoc;
    std::unique_ptr<TkSQLDBComboBox> combo;
    TkOnGetComboValues fetch;
    // One answer, kept for the fill alone and the floor.
    QString keys, aliases, texts, images;
};

TBench &Bench()
{
    static TBench bench;
    return bench;
}

void BM_FetchAndFill(benchmark::State &state)
{
    TBench &b = Bench();
    b.combo->OnGetComboValues = b.fetch;
    for (auto _ : state)
        b.combo->GetComboValues(nullptr);
    if (b.combo->count() < kCodes)
        state.SkipWithError("the list did not come whole");
    state.counters["entries"] = b.combo->count();
}
BENCHMARK(BM_FetchAndFill)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(10));

// The combo's part: the answer's lists split and put in as entries.
void BM_FillFromAnswer(benchmark::State &state)
{
    TBench &b = Bench();
    b.combo->OnGetComboValues = [&b](TkSQLDBComboBox *, int, int, int, int, int, int, int, int, int, const QString &,
                                     int, QString &key, QString &alias, QString &text, QString &image) {
        key = b.keys;
        alias = b.aliases;
        text = b.texts;
        image = b.images;
    };
    for (auto _ : state)
        b.combo->GetComboValues(nullptr);
    if (b.combo->count() < kCodes)
        state.SkipWithError("the list did not come whole");
}
BENCHMARK(BM_FillFromAnswer)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(20));

// The floor: the four lists split alone.
void BM_SplitFourLists(benchmark::State &state)
{
    TBench &b = Bench();
    for (auto _ : state) {
        const QStringList k = SplitComboList(b.keys), a = SplitComboList(b.aliases), t = SplitComboList(b.texts),
                          i = SplitComboList(b.images);
        benchmark::DoNotOptimize(k.size() + a.size() + t.size() + i.size());
    }
}
BENCHMARK(BM_SplitFourLists)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(20));

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_FetchAndFill", "", 0, 100, false}, {"BM_FillFromAnswer", "BM_SplitFourLists", 2, 0, true}});
}
