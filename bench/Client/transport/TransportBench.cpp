// The web transport on loopback against the stand-in server in this process.
// BM_LargeReply: a 20 MB reply through TkWebConnection to decoded text; BM_PlainTransferInflate: the same
// compressed bytes fetched by libcurl alone and inflated with zlib, and with /1 fetched on a worker thread as
// the connection fetches and each inflated piece decoded into the text at once (the floor the transport is
// held to, both counting this thread's CPU time);
// BM_ServerSideOnly: the server's share of BM_LargeReply (handler, encoding, compression), no network.
// BM_EmptyRoundTrip: an empty request's four POSTs (create, get-ids, invoke, free).
// BM_ReplyPeakMemory: the client's side of one reply of 100 MB and 500 MB of UTF-8 text (compressed or
// plain envelope) from the received body pieces to the decoded text, with its peak memory: the process's
// peak resident set (VmHWM, reset through /proc/self/clear_refs before each run) above what it held before,
// beside the reply's size (reply_MB, its UTF-8 text) and per decoded byte (peak_per_decoded: the text as the
// client holds it, UTF-16). BM_ReplyPeakMemoryRaw: the same reply inflated into a buffer of the known size
// and converted, the floor. BM_RefusedBombPeakMemory: a reply of under a megabyte that inflates to 760 MB,
// refused at the inflation cap, with the same measure.
#include "Client/transport/wire/kDataBlock.h"
#include "Client/transport/wire/kDataBlockInterpreter.h"
#include "Client/transport/wire/kPayload.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Gateway.h"
#include "tests/support/ZlibCompress.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <httplib.h>
#include <zlib.h>

#include "bench/support/BenchGoals.h"
#include "bench/support/ProcessPeak.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLargeRequestType = 9001;
constexpr int kEmptyRequestType = 9002;
const qsizetype kReplyChars = BenchSize<qsizetype>(20 * 1024 * 1024, 64 * 1024);

// Rows of partner-like data after head, size bytes in all: compresses about as well as a real data packet,
// unlike a repeated letter.
QByteArray MakeRows(qsizetype size, const char *head)
{
    static const char *const towns[] = {"Ljubljana", "Maribor", "Celje", "Kranj", "Koper", "Novo mesto"};
    QByteArray out;
    out.reserve(size + 128);
    out += head;
    quint32 seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    char row[128];
    while (out.size() < size) {
        const int n = std::snprintf(row, sizeof row, "Partner %06u;%s;SI%08u;%u.%02u\n", next() % 1000000,
                                    towns[next() % 6], next() % 100000000, next() % 100000, next() % 100);
        out.append(row, n);
    }
    out.truncate(size);
    return out;
}

QString MakeText() { return QString::fromLatin1(MakeRows(kReplyChars, "")); }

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
    std::vector<char> piece(256 * 1024);
    for (auto _ : state) {
        if (decode) {
            // As the connection does: the transfer on a worker thread, the text made on this one, each
            // inflated piece decoded into it while it is in the cache.
            body.clear();
            CURLcode got = CURLE_OK;
            std::thread transfer([&] { got = curl_easy_perform(curl); });
            transfer.join();
            if (got != CURLE_OK || body.size() != size_t(b.compressed.size())) {
                state.SkipWithError("transfer failed");
                break;
            }
            z_stream zs{};
            inflateInit(&zs);
            zs.next_in = reinterpret_cast<Bytef *>(body.data());
            zs.avail_in = uInt(body.size());
            QString text(b.utf8.size(), Qt::Uninitialized);
            QChar *out = text.data();
            QStringDecoder utf8(QStringDecoder::Utf8);
            int rc = Z_OK;
            while (rc == Z_OK) {
                zs.next_out = reinterpret_cast<Bytef *>(piece.data());
                zs.avail_out = uInt(piece.size());
                rc = inflate(&zs, Z_NO_FLUSH);
                out = utf8.appendToBuffer(out, QByteArrayView(piece.data(), qsizetype(piece.size() - zs.avail_out)));
            }
            inflateEnd(&zs);
            text.truncate(out - text.constData());
            if (rc != Z_STREAM_END || text.size() != b.text.size()) {
                state.SkipWithError("inflate failed");
                break;
            }
            benchmark::DoNotOptimize(text.constData());
            continue;
        }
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

// ---- peak memory of one reply on the client's side ----

constexpr double kMB = 1024.0 * 1024.0;

// A UTF-8 envelope around data (kind 5), compressed or plain, as the server sends a reply.
QByteArray Utf8EnvelopeBytes(const QByteArray &data, bool compressed)
{
    QByteArray out(10, '\0');
    out[0] = char(compressed ? 0x0D : 0x0C);
    const quint32 length = quint32(data.size());
    std::memcpy(out.data() + 2, &length, 4);
    return out + data;
}

// The gateway's result block of an invoke whose one by-reference argument is the envelope.
QByteArray ReplyBlock(const QByteArray &envelope)
{
    TkDataBlockInterpreter writer(nullptr, QString());
    TkDataBlock block;
    block.SetSignature(ResultSig | asInvoke);
    writer.WriteVariant(Variant(0), block);
    writer.WriteVariant(VarArrayFromBytes(envelope), block);
    return block.GetBytes();
}

// Hands the interpreter the reply as the web connection does: the body arrives in pieces and is assembled.
class TPiecewiseSender : public ISendDataBlock
{
public:
    explicit TPiecewiseSender(const QByteArray &body) : body(body) {}
    std::unique_ptr<TkDataBlock> Send(TkDataBlock &, bool) override
    {
        TkReplyAssembler assembler(TkWebConnection::kMaxReplySize);
        constexpr qsizetype kPiece = 16 * 1024; // what libcurl hands over at a time
        for (qsizetype at = 0; at < body.size(); at += kPiece)
            if (!assembler.Feed(body.constData() + at, qMin(kPiece, body.size() - at)))
                break;
        return assembler.Finish();
    }

private:
    const QByteArray &body;
};

// The client's road for one reply: the invoke's result block, its by-reference envelope, the text.
QString ClientReply(const QByteArray &body)
{
    TPiecewiseSender sender(body);
    TkDataBlockInterpreter interpreter(&sender, QString());
    Variant out;
    std::vector<Variant> params{Variant::Ref(out)};
    TExcepInfo info;
    if (interpreter.CallRemoteInvoke(0, 1, DISPATCH_METHOD, params, nullptr, &info) != S_OK)
        throw Exception(QStringLiteral("invoke failed"));
    QString text;
    bool compressed = false, encrypted = false;
    quint8 kind = 0;
    DecodePayload(out, text, 0, nullptr, compressed, encrypted, kind);
    return text;
}

struct TReplyCase
{
    qsizetype textBytes = 0;
    QByteArray body;
};

const TReplyCase &ReplyCase(qsizetype megabytes, bool compressed)
{
    static std::map<std::pair<qsizetype, bool>, TReplyCase> cases;
    TReplyCase &c = cases[{megabytes, compressed}];
    if (c.body.isEmpty()) {
        cases.clear(); // one case in memory at a time
        TReplyCase &fresh = cases[{megabytes, compressed}];
        QByteArray text = MakeRows(megabytes * 1024 * 1024, "<Request><Body><ClientData>");
        fresh.textBytes = text.size();
        fresh.body = ReplyBlock(Utf8EnvelopeBytes(compressed ? CompressBytes(text) : text, compressed));
        return fresh;
    }
    return c;
}

// replyBytes: the reply's UTF-8 text; its decoded size is that text in memory (UTF-16, twice as many bytes
// for these texts).
void ReportPeak(benchmark::State &state, qint64 before, qsizetype replyBytes, qsizetype wireBytes)
{
    const qint64 peak = ProcessStatusBytes("VmHWM:") - before;
    state.counters["reply_MB"] = double(replyBytes) / kMB;
    state.counters["wire_MB"] = double(wireBytes) / kMB;
    state.counters["peak_MB"] = double(peak) / kMB;
    state.counters["peak_per_reply"] = double(peak) / double(replyBytes);
    state.counters["peak_per_decoded"] = double(peak) / double(replyBytes * 2);
}

void BM_ReplyPeakMemory(benchmark::State &state)
{
    const bool compressed = state.range(1) != 0;
    const TReplyCase &c = ReplyCase(state.range(0), compressed);
    qint64 before = 0;
    for (auto _ : state) {
        before = ResetProcessPeak();
        const QString text = ClientReply(c.body);
        if (text.size() != c.textBytes) {
            state.SkipWithError("reply decoded wrong");
            break;
        }
        benchmark::DoNotOptimize(text.constData());
        ReportPeak(state, before, c.textBytes, c.body.size());
    }
    state.SetLabel(compressed ? "compressed UTF-8 envelope" : "plain UTF-8 envelope");
}
BENCHMARK(BM_ReplyPeakMemory)
        ->Args({BenchSize(100, 1), 1})
        ->Args({BenchSize(500, 2), 1})
        ->Args({BenchSize(100, 1), 0})
        ->Args({BenchSize(500, 2), 0})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

void BM_ReplyPeakMemoryRaw(benchmark::State &state)
{
    const TReplyCase &c = ReplyCase(state.range(0), true);
    for (auto _ : state) {
        const qint64 before = ResetProcessPeak();
        // The compressed data sits at the block's end: header 8, two variants (8, then 20 + 10 envelope).
        const qsizetype at = 8 + 8 + 20 + 10;
        QByteArray inflated(c.textBytes, Qt::Uninitialized);
        uLongf length = uLongf(inflated.size());
        if (uncompress(reinterpret_cast<Bytef *>(inflated.data()), &length,
                       reinterpret_cast<const Bytef *>(c.body.constData() + at), uLong(c.body.size() - at)) != Z_OK) {
            state.SkipWithError("inflate failed");
            break;
        }
        const QString text = QString::fromUtf8(inflated);
        benchmark::DoNotOptimize(text.constData());
        ReportPeak(state, before, c.textBytes, c.body.size());
    }
    state.SetLabel("known-size inflate + UTF-8 decode");
}
BENCHMARK(BM_ReplyPeakMemoryRaw)->Arg(BenchSize(100, 1))->Arg(BenchSize(500, 2))->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RefusedBombPeakMemory(benchmark::State &state)
{
    const qsizetype inflated = qsizetype(760) * 1024 * 1024;
    const QByteArray bomb = ZlibCompressRepeated("<Request><Body><ClientData>", 'A', inflated);
    const QByteArray body = ReplyBlock(Utf8EnvelopeBytes(bomb, true));
    for (auto _ : state) {
        const qint64 before = ResetProcessPeak();
        try {
            ClientReply(body);
            state.SkipWithError("the bomb was accepted");
            break;
        } catch (const Exception &e) {
            if (!e.Message().contains(QLatin1String("inflated data exceeds"))) {
                state.SkipWithError(e.what());
                break;
            }
        }
        ReportPeak(state, before, inflated, body.size());
        state.counters["wire_KB"] = double(body.size()) / 1024.0;
        state.counters["cap_MB"] = double(kMaxInflatedSize) / kMB;
    }
    state.SetLabel("refused at the inflation cap");
}
BENCHMARK(BM_RefusedBombPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

DV_BENCHMARK_MAIN_WITH_GOALS({{"BM_LargeReply", "BM_PlainTransferInflate/1", 0, 0}, {"BM_EmptyRoundTrip", "BM_PlainFourPosts/1", 0, 0}})
