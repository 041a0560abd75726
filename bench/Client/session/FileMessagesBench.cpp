// A server's message asking for one file of 100 MB (type 22): the client reads it, packs it into its answer
// and sends the answer to the stand-in server, which runs as its own process (so that only the client's
// memory is measured). The file's bytes are pseudo-random, so packing gains nothing: the worst case.
//
// BM_SendOneLargeFile: the whole exchange, from the reply that asks to the server's next reply; goal
// under 5 s with the client's resident peak under 600 MB (peak_rss_mb). BM_PackAlone: the floor, the same
// file read, deflated and Base64-encoded once, nothing else.
#include "Client/helpers/kBase64Files.h"
#include "Client/session/TksDM.h"
#include "Client/session/TksDMMsgFilesRoots.h"
#include "Client/session/kSessionLogin.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"
#include "bench/support/ServerProcess.h"
#include "bench/support/WidgetBenchMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const qint64 kFileBytes = BenchSize<qint64>(qint64(100) * 1024 * 1024, 1 << 20);

struct TBench
{
    TBench()
    {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DV_REGISTRY_MACHINE_DIR"})
            qputenv(name, QFile::encodeName(dir.filePath(QString::fromLatin1(name))));
        qputenv("DV_STRING_CIPHER_KEY", "file messages benchmark key");
        qputenv("TMPDIR", QFile::encodeName(dir.filePath(QStringLiteral("tmp"))));
        QDir().mkpath(dir.filePath(QStringLiteral("tmp")));
        // Request 52 of "dv_Prenos": the first pass asks for the file, the repeat is answered silently.
        const QString scenario = dir.filePath(QStringLiteral("scenario.json"));
        QFile s(scenario);
        if (!s.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("no scenario file"));
        s.write(R"([{"requestType": 52, "procedure": "dv_Prenos", "reconcileLevel": -1,
                     "messages": [{"MsgType": 22, "MsgCode": "F22", "MsgCaption": "%TMPDIRPATH%velika.bin"}]},
                    {"requestType": 52, "procedure": "dv_Prenos", "reconcileLevel": 0,
                     "messages": [{"MsgType": 7, "MsgCode": "END"}]}])");
        s.close();
        server = std::make_unique<TServerProcess>(
                QStringList{QStringLiteral("--db"), dir.filePath(QStringLiteral("appserver.db")), QStringLiteral("--scenario"), scenario});
        dm = std::make_unique<TksDM>();
        dm->SQLServerName = dm->PlainSQLServerName = QStringLiteral("localhost");
        dm->SQLDatabaseName = QStringLiteral("SorvelDemo");
        UseServerAddress(*dm, server->Url());
        dm->WebConnection->InternetTimeout = 600;
        TLoginInput input;
        input.UserName = QStringLiteral("demo");
        input.Password = QStringLiteral("demo");
        const TLoginResult result = LogInToServer(*dm, loginDoc, input, true);
        if (!result.Ok)
            throw Exception(QStringLiteral("log-in failed: ") + result.ErrorText);
        file = dm->SessionTempFolder() + QStringLiteral("velika.bin");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            throw Exception(QStringLiteral("no benchmark file"));
        QByteArray piece(1024 * 1024, Qt::Uninitialized);
        quint64 x = 88172645463325252ULL;
        for (qint64 written = 0; written < kFileBytes; written += piece.size()) {
            for (qsizetype i = 0; i < piece.size(); ++i) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                piece[i] = char(x);
            }
            out.write(piece);
        }
    }
    ~TBench()
    {
        dm.reset();
        server.reset();
    }

    QTemporaryDir dir;
    std::unique_ptr<TServerProcess> server;
    TXMLDocument loginDoc;
    std::unique_ptr<TksDM> dm;
    QString file;
};

TBench &Bench()
{
    static TBench bench;
    return bench;
}

void BM_SendOneLargeFile(benchmark::State &state)
{
    TBench &b = Bench();
    double peak = 0;
    for (auto _ : state) {
        ResetProcessPeak();
        TXMLDocument doc;
        IXMLRequest request = b.dm->GetNullRequest(doc);
        request.Body().Set_kuaRequestTypeId(52);
        request.Body().Set_ServerData(QStringLiteral("dv_Prenos"));
        if (!b.dm->DoServerRequest(request) || b.dm->LastRequestExchanges != 2) {
            state.SkipWithError("the exchange failed");
            break;
        }
        peak = qMax(peak, double(ProcessStatusBytes("VmHWM:")) / 1048576.0);
    }
    state.counters["file_mb"] = double(kFileBytes) / 1048576.0;
    state.counters["peak_rss_mb"] = peak;
}
BENCHMARK(BM_SendOneLargeFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(BenchIterations(3));

void BM_PackAlone(benchmark::State &state)
{
    TBench &b = Bench();
    qsizetype size = 0;
    for (auto _ : state) {
        const QString text = FileToBase64(b.file, true);
        size = text.size();
        benchmark::DoNotOptimize(size);
    }
    state.counters["text_mb"] = double(size) / 1048576.0;
}
BENCHMARK(BM_PackAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(BenchIterations(3));

} // namespace

int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv, {{"BM_SendOneLargeFile", "BM_PackAlone", 0, 5000}}); }
