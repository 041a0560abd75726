// A counting machine on a pseudo-terminal at 115,200 baud for 10 s: frames of 37 bytes written in pieces
// at the line's pace, read by a page's serial module. Measured: the median time from a frame's last byte
// to the page's call with its counts (the case's time, goal ≤ 50 ms), every frame delivered (an error
// otherwise), and the library's CPU time against the wall time (counter cpu_share, goal ≤ 0.05).
#include "Quellith/QlSerialModules.h"

#include "bench/support/BenchGoals.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrameBytes = 37;
// Ten bits a byte on the line.
constexpr double kByteSeconds = 10.0 / 115200.0;
const double StreamSeconds = BenchSize(10.0, 0.3);

// The frame number goes high byte first into bytes 6 to 8: frame 3112 (0x0C28) gives 0, 0x0C and
// 0x28. The callback reads it back to pair a delivery with its send time.
QByteArray MachineFrame(int seq)
{
    QByteArray f(kFrameBytes, '\0');
    f[2] = char(kFrameBytes - 3);
    f[3] = 7;
    f[4] = 4;
    // The 1-cent count carries the frame's number.
    f[6] = char((seq >> 16) & 0xff);
    f[7] = char((seq >> 8) & 0xff);
    f[8] = char(seq & 0xff);
    return f;
}

// Counts the calling thread alone, so the drain and writer threads each call it themselves as
// their last step.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_CountingMachineStream(benchmark::State &state)
{
    for (auto _ : state) {
        // The slave descriptor stays open until the pass ends: on Linux a read from the master
        // fails once no slave is open, and that would end the drain thread early.
        int master = -1, slave = -1;
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        // Raw mode passes every byte unchanged. With a terminal's usual settings a count byte of
        // 0x0D would arrive as 0x0A, and the 4 in each frame would be taken as end of file.
        termios raw{};
        tcgetattr(master, &raw);
        cfmakeraw(&raw);
        tcsetattr(master, TCSANOW, &raw);

        // A frame takes about 3.21 ms on the line, so 10 s hold 3,113 frames and the smoke run's
        // 0.3 s hold 93.
        const int frames = int(StreamSeconds / (kFrameBytes * kByteSeconds));
        std::vector<Clock::time_point> lastByte(static_cast<size_t>(frames)), delivered(static_cast<size_t>(frames));
        std::vector<char> seen(static_cast<size_t>(frames), 0);
        std::mutex lock;
        std::atomic<int> deliveredCount{0};
        TQlSerialPortModule module([&](const QString &, const QVariantList &args) {
            const auto now = Clock::now();
            const int seq = args.value(1).toInt();
            const std::lock_guard<std::mutex> g(lock);
            // Only the first delivery of a number in range counts, so deliveredCount reaches
            // frames only when every frame has come.
            if (seq >= 0 && seq < frames && !seen[size_t(seq)]) {
                seen[size_t(seq)] = 1;
                delivered[size_t(seq)] = now;
                ++deliveredCount;
            }
        });
        module.Open(QString::fromLocal8Bit(name), 100, true, true, QStringLiteral("onFrame"));

        // The machine's side: the acknowledgements are read away, the frames written at the line's pace.
        std::atomic<bool> stop{false};
        double deviceCpu = 0;
        std::mutex cpuLock;
        std::thread drain([&] {
            char b[256];
            while (!stop) {
                pollfd p{master, POLLIN, 0};
                // The 50 ms timeout lets the loop look at stop even when nothing arrives, which
                // bounds the wait in drain.join.
                if (::poll(&p, 1, 50) > 0 && ::read(master, b, sizeof b) <= 0)
                    break;
            }
            const std::lock_guard<std::mutex> g(cpuLock);
            deviceCpu += ThreadCpuSeconds();
        });
        const double cpuBefore = ProcessCpuSeconds();
        const auto start = Clock::now();
        std::thread writer([&] {
            auto due = Clock::now();
            // Eight bytes take about 0.69 ms; a frame goes out as four such pieces and one of five
            // bytes. Adding to due, instead of sleeping a fixed time after each write, keeps one
            // late wake-up from slowing the whole stream.
            const auto piece = std::chrono::duration<double>(kByteSeconds * 8);
            for (int seq = 0; seq < frames; ++seq) {
                const QByteArray f = MachineFrame(seq);
                for (int at = 0; at < kFrameBytes; at += 8) {
                    const int n = std::min(8, kFrameBytes - at);
                    due += std::chrono::duration_cast<Clock::duration>(piece * (double(n) / 8));
                    std::this_thread::sleep_until(due);
                    if (::write(master, f.constData() + at, size_t(n)) != n)
                        break;
                }
                // Written without the lock, since the main thread reads lastByte only after
                // joining the writer.
                lastByte[size_t(seq)] = Clock::now();
            }
            const std::lock_guard<std::mutex> g(cpuLock);
            deviceCpu += ThreadCpuSeconds();
        });
        writer.join();
        // Frames still under way get up to 500 ms to arrive; the loop ends sooner once all are in.
        const auto end = Clock::now() + std::chrono::milliseconds(500);
        while (deliveredCount < frames && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        stop = true;
        drain.join();
        // Both device threads are joined by now, so deviceCpu is final and needs no lock. What
        // remains still includes this thread's own polling.
        const double libraryCpu = ProcessCpuSeconds() - cpuBefore - deviceCpu;
        module.Close(QString::fromLocal8Bit(name));
        ::close(slave);
        ::close(master);

        std::vector<double> latencies;
        {
            const std::lock_guard<std::mutex> g(lock);
            for (int i = 0; i < frames; ++i)
                if (seen[size_t(i)])
                    latencies.push_back(std::chrono::duration<double>(delivered[size_t(i)] - lastByte[size_t(i)]).count());
        }
        state.counters["frames"] = frames;
        state.counters["delivered"] = double(latencies.size());
        state.counters["cpu_share"] = libraryCpu / wall;
        if (int(latencies.size()) != frames) {
            state.SkipWithError("frames were lost");
            return;
        }
        // Only the middle element has to be in its sorted place: index 1556 of 3,113. The check
        // above rules out missing frames.
        std::nth_element(latencies.begin(), latencies.begin() + latencies.size() / 2, latencies.end());
        const double median = latencies[latencies.size() / 2];
        state.counters["median_ms"] = median * 1e3;
        state.SetIterationTime(median);
    }
}

} // namespace

BENCHMARK(BM_CountingMachineStream)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The final false selects the wall clock, where the manually set median is reported; the CPU
// column would not show the latency.
DV_BENCHMARK_MAIN_WITH_GOALS({{"BM_CountingMachineStream", "", 0, 50, false}})
