// The web transport on loopback against the stand-in server in this process.
// BM_LargeReply: a 20 MB reply through TkWebConnection to decoded text; BM_PlainTransferInflate: the same
// compressed bytes fetched by libcurl alone and inflated with zlib (the floor the transport is held to);
// BM_ServerSideOnly: the server's share of BM_LargeReply (handler, encoding, compression), no network.
// BM_EmptyRoundTrip: an empty request's four POSTs (create, get-ids, invoke, free).
#include "Client/transport/wire/kPayload.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Gateway.h"

#include <QTemporaryDir>

#include <curl/curl.h>
#include <httplib.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kLargeRequestType = 9001;
constexpr int kEmptyRequestType = 9002;
constexpr qsizetype kReplyChars = 20 * 1024 * 1024;

// Rows of partner-like data: compresses about as well as a real data packet, unlike a repeated letter.
QString MakeText()
{
    static const char *const towns[] = {"Ljubljana", "Maribor", "Celje", "Kranj", "Koper", "Novo mesto"};
    QByteArray out;
    out.reserve(kReplyChars + 128);
    quint32 seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    char row[128];
    while (out.size() < kReplyChars) {
        const int n = std::snprintf(row, sizeof row, "Partner %06u;%s;SI%08u;%u.%02u\n", next() % 1000000,
                                    towns[next() % 6], next() % 100000000, next() % 100000, next() % 100);
        out.append(row, n);
    }
    out.truncate(kReplyChars);
    return QString::fromLatin1(out);
}

QString Request(int type)
{
    return QStringLiteral("<Request><Header/><Body><kuaRequestTypeId>%1</kuaRequestTypeId></Body></Request>").arg(type);
}

struct TBench
{
    TBench()
    {
        text = MakeText();
        server = std::make_unique<TAppServer>(dir.filePath(QStringLiteral("bench.db")));
        server->Handlers().Register(kLargeRequestType,
                                    [this](TRequestContext &ctx) { ctx.SetBodyValue("Blob", text); });
        server->Handlers().Register(kEmptyRequestType, [](TRequestContext &) {});
        gateway = std::make_unique<TGateway>(*server);
        const int port = gateway->Listen(QStringLiteral("127.0.0.1"), 0);
        if (port <= 0)
            throw Exception(QStringLiteral("no port for the gateway"));
        gateway->Start();
        web.ServerName = QString::fromLatin1(TAppServer::ProgID);
        web.InternetTimeout = 60;
        web.SetURL(QStringLiteral("http://127.0.0.1:%1/scripts/httpsrvr.dll").arg(port));

        // The baseline serves the compressed reply text as it is, from a plain HTTP server.
        utf8 = text.toUtf8();
        compressed = CompressBytes(utf8);
        plain.Get("/blob", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content(compressed.constData(), size_t(compressed.size()), "application/octet-stream");
        });
        plainPort = plain.bind_to_any_port("127.0.0.1");
        if (plainPort <= 0)
            throw Exception(QStringLiteral("no port for the plain server"));
        plainThread = std::thread([this] { plain.listen_after_bind(); });
        // bound and listening already: early connections wait in the backlog
    }
    ~TBench()
    {
        web.Close();
        gateway->Stop();
        plain.stop();
        plainThread.join();
    }

    QString Exchange(const QString &requestXml)
    {
        web.Open();
        QString reply;
        try {
            Variant out;
            DispatchCall(*web.AppServer().ToDispatch(), QStringLiteral("ServerRequest"),
                         {EncodePayload(requestXml, false, false, true, nullptr, 5), Variant::Ref(out)});
            bool isCompressed = false, encrypted = false;
            quint8 kind = 0;
            if (DecodePayload(out, reply, 0, nullptr, isCompressed, encrypted, kind) != DECODE_OK)
                throw Exception(QStringLiteral("decode failed"));
        } catch (...) {
            web.Close();
            throw;
        }
        web.Close();
        return reply;
    }

    QTemporaryDir dir;
    QString text;
    QByteArray utf8, compressed;
    std::unique_ptr<TAppServer> server;
    std::unique_ptr<TGateway> gateway;
    TkWebConnection web;
    httplib::Server plain;
    int plainPort = 0;
    std::thread plainThread;
};

TBench &Bench()
{
    static TBench bench;
    return bench;
}

void BM_LargeReply(benchmark::State &state)
{
    TBench &b = Bench();
    b.server->SetReplyKind(5, true);
    const QString request = Request(kLargeRequestType);
    for (auto _ : state) {
        const QString reply = b.Exchange(request);
        if (reply.size() < kReplyChars) {
            state.SkipWithError("reply too short");
            break;
        }
        benchmark::DoNotOptimize(reply.constData());
    }
    state.SetBytesProcessed(state.iterations() * kReplyChars);
    state.counters["wire_bytes"] = double(b.compressed.size());
}
BENCHMARK(BM_LargeReply)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t Collect(char *data, size_t size, size_t count, void *user)
{
    static_cast<std::string *>(user)->append(data, size * count);
    return size * count;
}

void BM_PlainTransferInflate(benchmark::State &state)
{
    TBench &b = Bench();
    const bool decode = state.range(0) != 0;
    CURL *curl = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(b.plainPort) + "/blob";
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    QByteArray inflated;
    for (auto _ : state) {
        body.clear();
        if (curl_easy_perform(curl) != CURLE_OK || body.size() != size_t(b.compressed.size())) {
            state.SkipWithError("transfer failed");
            break;
        }
        // The size is known up front: the best case for inflate.
        inflated.resize(b.utf8.size());
        uLongf length = uLongf(inflated.size());
        if (uncompress(reinterpret_cast<Bytef *>(inflated.data()), &length,
                       reinterpret_cast<const Bytef *>(body.data()), uLong(body.size())) != Z_OK ||
            qsizetype(length) != b.utf8.size()) {
            state.SkipWithError("inflate failed");
            break;
        }
        if (decode) {
            const QString text = QString::fromUtf8(inflated);
            benchmark::DoNotOptimize(text.constData());
        }
        benchmark::DoNotOptimize(inflated.constData());
    }
    curl_easy_cleanup(curl);
    state.SetBytesProcessed(state.iterations() * kReplyChars);
    state.SetLabel(decode ? "inflate+utf8 decode" : "inflate");
}
BENCHMARK(BM_PlainTransferInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServerSideOnly(benchmark::State &state)
{
    TBench &b = Bench();
    b.server->SetReplyKind(5, true);
    const Variant request = EncodePayload(Request(kLargeRequestType), false, false, true, nullptr, 5);
    for (auto _ : state) {
        const Variant reply = b.server->ServerRequest(request);
        benchmark::DoNotOptimize(&reply);
    }
}
BENCHMARK(BM_ServerSideOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EmptyRoundTrip(benchmark::State &state)
{
    TBench &b = Bench();
    b.server->SetReplyKind(5, false);
    const QString request = Request(kEmptyRequestType);
    const int postsBefore = b.gateway->Posts.load();
    for (auto _ : state) {
        const QString reply = b.Exchange(request);
        benchmark::DoNotOptimize(reply.constData());
    }
    state.counters["posts_per_call"] =
            state.iterations() ? double(b.gateway->Posts.load() - postsBefore) / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_EmptyRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Four small POSTs on one reused connection to a bare cpp-httplib server, with and without TCP_NODELAY on
// the server's sockets: shows whether the round trip above is the transport's or the socket option's.
void BM_PlainFourPosts(benchmark::State &state)
{
    httplib::Server server;
    server.set_tcp_nodelay(state.range(0) != 0);
    server.Post("/x", [](const httplib::Request &, httplib::Response &res) {
        res.set_content(std::string(64, 'r'), "application/octet-stream");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        state.SkipWithError("no port");
        return;
    }
    std::thread thread([&] { server.listen_after_bind(); });
    CURL *curl = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
    const std::string body(64, 'q');
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) {
            reply.clear();
            if (curl_easy_perform(curl) != CURLE_OK || reply.size() != 64) {
                state.SkipWithError("post failed");
                break;
            }
        }
    }
    curl_easy_cleanup(curl);
    server.stop();
    thread.join();
    state.SetLabel(state.range(0) ? "server TCP_NODELAY" : "server default");
}
BENCHMARK(BM_PlainFourPosts)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
