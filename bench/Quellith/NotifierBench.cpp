// The notification stream at 1,000 events a second for 10 s from the stand-in newer server in process,
// read by the library and handed to a host callback. Measured: the slowest hand-over from an event's push
// to the callback (the case's time, goal ≤ 100 ms), every event delivered (an error otherwise), and the
// splitting of the same bytes in reads of 2,048 bytes against the stream's wall time (counter
// split_share, goal ≤ 0.05).
#include "Quellith/QlNetClient.h"
#include "Quellith/QlNotifier.h"
#include "Quellith/QlSession.h"

#include "StandIn/AppServer/AppServer.h"
#include "StandIn/NewerServer/NewerServerFront.h"
#include "bench/support/BenchGoals.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const double StreamSeconds = BenchSize(10.0, 0.3);
constexpr int kEventsPerSecond = 1000;

std::mutex arrivalLock;
std::vector<Clock::time_point> *arrivals = nullptr;
std::atomic<int> arrived{0};

void OnNotify(QlText id, QlText data) noexcept
{
    const auto now = Clock::now();
    if (QlTextOf(id) != QLatin1String("TICK"))
        return;
    const int seq = QlTextOf(data).section(QLatin1Char(' '), 0, 0).toInt();
    std::lock_guard g(arrivalLock);
    if (arrivals && seq >= 0 && seq < int(arrivals->size()) && (*arrivals)[size_t(seq)] == Clock::time_point()) {
        (*arrivals)[size_t(seq)] = now;
        ++arrived;
    }
}

QByteArray Frame(int seq)
{
    // An event as the server sends its notifications: a name, an id and a line of data.
    return "event: TICK\nid: " + QByteArray::number(seq) + "\ndata: " + QByteArray::number(seq) +
           " Obvestilo strežnika za uporabnika demo\n\n";
}

void BM_NotificationStream(benchmark::State &state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        TAppServer server(dir.filePath(QStringLiteral("app.db")));
        TNewerServerFront front(server);
        const int port = front.Listen(QStringLiteral("127.0.0.1"), 0);
        front.Start();
        TQlSession &session = TQlSession::Instance();
        session.SetConnectionParameters(nullptr, QStringLiteral("http://127.0.0.1:%1/dvnet").arg(port), QString(),
                                        QStringLiteral("DemoNovi"), QStringLiteral("demo"), QStringLiteral("demo"),
                                        QString(), QStringLiteral("ZAOBIDI"), false, QStringLiteral("SVN"));
        QString error;
        if (session.Login(nullptr, error) <= 0) {
            state.SkipWithError("no log-in");
            return;
        }
        const int events = int(StreamSeconds * kEventsPerSecond);
        std::vector<Clock::time_point> pushed(static_cast<size_t>(events)), got(static_cast<size_t>(events));
        {
            std::lock_guard g(arrivalLock);
            arrivals = &got;
            arrived = 0;
        }
        QlSetNotifyDelegate(&OnNotify);
        TQlNotifier::Instance().StartNotify();
        for (int i = 0; i < 500 && front.OpenStreams() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

        QByteArray all;
        const auto start = Clock::now();
        auto due = start;
        for (int seq = 0; seq < events; ++seq) {
            due += std::chrono::microseconds(1000000 / kEventsPerSecond);
            std::this_thread::sleep_until(due);
            const QByteArray f = Frame(seq);
            all += f;
            pushed[size_t(seq)] = Clock::now();
            front.PushRaw(f);
        }
        const auto end = Clock::now() + std::chrono::seconds(2);
        while (arrived < events && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();

        TQlNotifier::Instance().Stop();
        QThreadPool::globalInstance()->waitForDone();
        QlSetNotifyDelegate(nullptr);
        {
            std::lock_guard g(arrivalLock);
            arrivals = nullptr;
        }
        front.Stop();

        // The splitting of the same bytes, in the reads the reader takes.
        int split = 0;
        TQlSseSplitter splitter([&](const TQlSseEvent &) { ++split; });
        const auto splitStart = Clock::now();
        for (qsizetype at = 0; at < all.size(); at += 2048)
            splitter.Push(all.constData() + at, std::min<qsizetype>(2048, all.size() - at));
        const double splitSeconds = std::chrono::duration<double>(Clock::now() - splitStart).count();

        double slowest = 0;
        int delivered = 0;
        for (int i = 0; i < events; ++i) {
            if (got[size_t(i)] == Clock::time_point())
                continue;
            ++delivered;
            slowest = std::max(slowest, std::chrono::duration<double>(got[size_t(i)] - pushed[size_t(i)]).count());
        }
        state.counters["events"] = events;
        state.counters["delivered"] = delivered;
        state.counters["split_share"] = splitSeconds / wall;
        state.counters["slowest_ms"] = slowest * 1e3;
        if (delivered != events || split != events) {
            state.SkipWithError("events were lost");
            return;
        }
        state.SetIterationTime(slowest);
    }
}

} // namespace

BENCHMARK(BM_NotificationStream)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char **argv)
{
    // Nothing is shown: without a display the application takes the offscreen platform.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarksWithGoals(argc, argv, {{"BM_NotificationStream", "", 0, 100, false}});
}
