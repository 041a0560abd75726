// The newer server's grid load: a getGrid answer of 50,000 rows by 30 attributes (about 40 MB of UTF-8:
// the key, texts, amounts and dates), handed over by the newer server's hook as the managed library would.
//
// BM_GetGridLoad: the whole load (the exchange's hand-over, the safe parse, table, schema and rows, the
// column set-up, the row restore); goal at most 3 s and at most 2x BM_Libxml2ParseAlone, the floor: the
// same text's UTF-8 bytes read by libxml2's SAX parser, no tree, each row's values stored by type in plain
// columns, nothing else.
// BM_SingleRowRefresh: one row of those 50,000 asked again from the stand-in application server in this
// process (HTTP gateway) by its key and put in place of the old one; goal at most 50 ms.
#include "Client/grid/TGridFrameNew.h"
#include "Client/screens/TGlavniNew.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Gateway.h"
#include "bench/support/SaxRowsFloor.h"
#include "bench/support/StandInLogIn.h"
#include "bench/support/WidgetBenchMain.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

const int kRows = BenchSize(50000, 200);
constexpr int kAttributes = 30;

// The key, then texts, amounts and dates in turn.
QString AttributeName(int a) { return a == 0 ? QStringLiteral("PartnerId") : QStringLiteral("Polje%1").arg(a); }
const char *AttributeType(int a)
{
    return a == 0 ? "System.Int32" : a % 3 == 1 ? "System.String" : a % 3 == 2 ? "System.Double" : "System.DateTime";
}

QString Answer(int rows)
{
    QString text;
    text.reserve(qsizetype(rows) * 900);
    text += QStringLiteral("<Grid Id=\"bench\"><Info><context><Filter FieldName=\"Polje1\" FilterType=\"0\" Value=\"\"/>"
                           "</context><objectactivity/><report/></Info><schema ksViewId=\"1\">");
    for (int a = 0; a < kAttributes; ++a)
        text += QStringLiteral("<Field FieldName=\"%1\" DataType=\"%2\" Size=\"%3\" Scale=\"0\" ksViewSpecId=\"%4\" "
                               "Label=\"Stolpec %4\" Order=\"%4\" Visible=\"1\"/>")
                        .arg(AttributeName(a), QLatin1String(AttributeType(a)), a % 3 == 1 ? QStringLiteral("40") : QStringLiteral("0"))
                        .arg(a + 1);
    text += QStringLiteral("</schema><data>");
    for (int r = 0; r < rows; ++r) {
        text += QStringLiteral("<Row");
        for (int a = 0; a < kAttributes; ++a) {
            text += QLatin1Char(' ') + AttributeName(a) + QStringLiteral("=\"");
            if (a == 0)
                text += QString::number(r + 1);
            else if (a % 3 == 1)
                text += QStringLiteral("Besedilo %1 &amp; vrstica %2").arg(a).arg(r);
            else if (a % 3 == 2)
                text += QString::number(r * 1.25 + a, 'f', 2);
            else
                text += QStringLiteral("2024-%1-%2T10:30:00").arg(1 + r % 12, 2, 10, QLatin1Char('0')).arg(1 + r % 28, 2, 10, QLatin1Char('0'));
            text += QLatin1Char('"');
        }
        text += QStringLiteral("/>");
    }
    text += QStringLiteral("</data></Grid>");
    return text;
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
        gateway = std::make_unique<TGateway>(*server);
        const int port = gateway->Listen(QStringLiteral("127.0.0.1"), 0);
        gateway->Start();
        dm = std::make_unique<TksDM>();
        LogInToStandIn(*dm, loginDoc, port);
        answer = Answer(kRows);
        utf8 = answer.toUtf8();
        dm->NewServerRequestStep = [this](const QString &, const QString &, QString &out) {
            out = answer;
            return 200;
        };
        window = std::make_unique<TGlavniNew>();
        window->WindowRequest().Body().Set_Master_ksViewId(1);
        window->Request.Body().Set_Master_ksLayoutId(-1);
        frame = qobject_cast<TGridFrameNew *>(window->MasterFrame);
        frame->Current_ksViewId = 1;
        frame->PrimaryIndexFields = QStringLiteral("PartnerId");
        frame->GridId = QStringLiteral("bench");
    }
    ~TBench()
    {
        window.reset();
        dm.reset();
        gateway->Stop();
    }

    QTemporaryDir dir;
    std::unique_ptr<TAppServer> server;
    std::unique_ptr<TGateway> gateway;
    std::unique_ptr<TksDM> dm;
    TXMLDocument loginDoc;
    std::unique_ptr<TGlavniNew> window;
    TGridFrameNew *frame = nullptr;
    QString answer;
    QByteArray utf8;
};

TBench &Bench()
{
    static TBench bench;
    return bench;
}

void CheckLoaded(benchmark::State &state, TGridFrameNew *f)
{
    if (!f->ClientDataSet->Active() || f->ClientDataSet->RecordCount() < kRows)
        state.SkipWithError(("the grid did not load: " + f->ErrorLabel->text().toStdString()).c_str());
}

void BM_GetGridLoad(benchmark::State &state)
{
    TBench &b = Bench();
    for (auto _ : state)
        b.frame->DoRefreshDataSet(false, true);
    CheckLoaded(state, b.frame);
    state.counters["answer_MB"] = double(b.utf8.size()) / 1e6;
}
BENCHMARK(BM_GetGridLoad)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

void BM_Libxml2ParseAlone(benchmark::State &state)
{
    TBench &b = Bench();
    std::vector<TFloorColumn> types;
    for (int a = 0; a < kAttributes; ++a)
        types.push_back(a == 0 ? TFloorColumn::Integer : a % 3 == 1 ? TFloorColumn::Text : a % 3 == 2 ? TFloorColumn::Amount : TFloorColumn::DateTime);
    TSaxRowsFloor floor("Row", std::move(types));
    for (auto _ : state)
        if (floor.Load(b.utf8) != kRows)
            state.SkipWithError("the floor did not read every row");
}
BENCHMARK(BM_Libxml2ParseAlone)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

void BM_SingleRowRefresh(benchmark::State &state)
{
    TBench &b = Bench();
    b.frame->DoRefreshDataSet(false, true);
    CheckLoaded(state, b.frame);
    for (auto _ : state)
        b.frame->xDoRefreshDataSet(false, -1, true, 42, false, false, false, -1, true, false, nullptr, -1);
    CheckLoaded(state, b.frame);
}
BENCHMARK(BM_SingleRowRefresh)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_GetGridLoad", "BM_Libxml2ParseAlone", 2, 3000}, {"BM_SingleRowRefresh", "", 0, 50}});
}
