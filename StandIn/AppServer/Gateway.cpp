#include "StandIn/AppServer/Gateway.h"

#include "Client/transport/wire/kDataBlock.h"
#include "Client/transport/wire/kDataBlockInterpreter.h"
#include "Client/transport/wire/kPayload.h"
#include "Platform/rtl/Variant.h"
#include "StandIn/AppServer/AppServer.h"

#include <QFile>

#include <httplib.h>

#include <chrono>

namespace {

constexpr size_t kMaxBodyBytes = size_t(512) * 1024 * 1024;

// The server object as the gateway hands it out: the server's own, except that with the HtmlReply fault
// its ServerRequest answers an error page.
class TGatewayObject : public IDispatch
{
public:
    TGatewayObject(std::shared_ptr<IDispatch> inner, const std::atomic<TGatewayFault> &fault)
        : inner(std::move(inner)), fault(fault)
    {
    }

    int GetIDsOfName(const QString &name) override { return inner->GetIDsOfName(name); }

    Variant Invoke(int dispId, const std::vector<Variant> &args) override
    {
        const TGatewayFault now = fault.load();
        const bool request = dispId == inner->GetIDsOfName(QStringLiteral("ServerRequest")) && args.size() == 2 &&
                             args[1].IsByRef();
        if (request && now == TGatewayFault::HtmlReply) {
            Variant out = args[1];
            out.AssignThrough(EncodePayload(QStringLiteral("<html><body><h1>502 Bad Gateway</h1></body></html>"), false,
                                            false, true, nullptr, 5));
            return Variant();
        }
        Variant result = inner->Invoke(dispId, args);
        if (request && now == TGatewayFault::BrokenReply) {
            QString text;
            bool compressed = false, encrypted = false;
            quint8 kind = 0;
            DecodePayload(args[1].Deref(), text, 2, nullptr, compressed, encrypted, kind);
            const qsizetype end = text.indexOf(QLatin1String("</Body>"));
            Variant out = args[1];
            out.AssignThrough(EncodePayload(end < 0 ? text : text.left(end), false, false, true, nullptr, 5));
        }
        return result;
    }

private:
    std::shared_ptr<IDispatch> inner;
    const std::atomic<TGatewayFault> &fault;
};

} // namespace

TGateway::TGateway(TAppServer &server) : server(server)
{
    interpreter = std::make_unique<TkDataBlockInterpreter>(nullptr, QStringLiteral("Web"));
    interpreter->SetObjectFactory([this](const QString &name) -> std::shared_ptr<IDispatch> {
        std::shared_ptr<IDispatch> object = this->server.CreateObject(name);
        if (!object)
            return object;
        return std::make_shared<TGatewayObject>(std::move(object), Fault);
    });
}

TGateway::~TGateway() { Stop(); }

void TGateway::EnableTls(const QString &cert, const QString &key, const QString &clientCa)
{
    certFile = cert;
    keyFile = key;
    clientCaFile = clientCa;
}

int TGateway::LiveObjects()
{
    std::lock_guard guard(interpreterLock);
    return interpreter->LocalObjectCount();
}

void TGateway::Setup()
{
    if (http)
        return;
    if (IsTls()) {
        const QByteArray c = QFile::encodeName(certFile), k = QFile::encodeName(keyFile),
                         ca = QFile::encodeName(clientCaFile);
        http = std::make_unique<httplib::SSLServer>(c.constData(), k.constData(),
                                                    clientCaFile.isEmpty() ? nullptr : ca.constData());
    } else {
        http = std::make_unique<httplib::Server>();
    }
    http->set_payload_max_length(kMaxBodyBytes);
    // A request is four small POSTs on one connection; with Nagle's algorithm each would wait for the
    // client's delayed acknowledgement.
    http->set_tcp_nodelay(true);
    http->Post(Path, [this](const httplib::Request &request, httplib::Response &response) {
        ++Posts;
        const TGatewayFault fault = Fault.load();
        if (fault == TGatewayFault::Status500) {
            response.status = 500;
            response.set_content("<html><body>Internal error</body></html>", "text/html");
            return;
        }
        if (fault == TGatewayFault::Html) {
            response.set_content("<html><body>Service temporarily unavailable</body></html>", "text/html");
            return;
        }
        if (fault == TGatewayFault::Slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(SlowMilliseconds.load()));
        std::unique_ptr<TkDataBlock> reply;
        {
            std::lock_guard guard(interpreterLock);
            TkDataBlock block;
            try {
                block.InitFromBytes(request.body.data(), qsizetype(request.body.size()), true);
                reply = interpreter->InterpretData(block);
            } catch (const std::exception &e) {
                reply = std::make_unique<TkDataBlock>();
                reply->SetSignature(ResultSig | asError);
                interpreter->WriteVariant(Variant(QString::fromUtf8(e.what())), *reply);
            }
        }
        if (!reply) {
            response.status = 200;
            return;
        }
        const QByteArray &bytes = reply->GetBytes();
        if (fault == TGatewayFault::Truncated) {
            response.set_content(bytes.constData(), size_t(bytes.size() / 2), "application/octet-stream");
            return;
        }
        if (fault == TGatewayFault::Pieces) {
            auto data = std::make_shared<QByteArray>(bytes);
            response.set_chunked_content_provider("application/octet-stream",
                                                  [data](size_t offset, httplib::DataSink &sink) {
                                                      // a first piece shorter than the block header
                                                      const size_t piece = offset == 0 ? 3 : 4096;
                                                      const size_t left = size_t(data->size()) - offset;
                                                      const size_t n = std::min(piece, left);
                                                      sink.write(data->constData() + offset, n);
                                                      if (offset + n >= size_t(data->size()))
                                                          sink.done();
                                                      return true;
                                                  });
            return;
        }
        response.set_content(bytes.constData(), size_t(bytes.size()), "application/octet-stream");
    });
}

int TGateway::Listen(const QString &host, int port)
{
    Setup();
    if (!http->is_valid())
        return -1;
    const std::string h = host.toStdString();
    if (port == 0)
        return http->bind_to_any_port(h);
    return http->bind_to_port(h, port) ? port : -1;
}

void TGateway::Start()
{
    thread = std::thread([this] { http->listen_after_bind(); });
    for (int i = 0; i < 5000 && !http->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TGateway::Run() { http->listen_after_bind(); }

void TGateway::Stop()
{
    if (http)
        http->stop();
    if (thread.joinable())
        thread.join();
}
