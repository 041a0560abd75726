// Counting the other running copies of the program (MultipleInstances) with five other copies running:
// the goal is an answer within 100 ms. Compared with the raw cost of the same exchange: connecting to
// each copy's socket and reading its answer, one after another, without an event loop.
//
// The five copies are this program started again with --instance-copy, so that they share its path.
#include "Client/shell/kAppMsgH.h"
#include "Client/transport/kConsoleSession.h"
#include "Platform/os/LocalPipes.h"

#include <QApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QSocketNotifier>

#include "bench/support/BenchGoals.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kCopies = 5;

void BM_MultipleInstances(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(AppMsgHandler->MultipleInstances());
    if (!AppMsgHandler->MultipleInstances())
        state.SkipWithError("the other copies did not answer");
    state.SetLabel("5 other copies");
}

void BM_RawAnswers(benchmark::State &state)
{
    const QString prefix = RegisteredMessagePrefix(kTAppMsgHandler::NotifyMessageName());
    QStringList paths = FindLocalPipes(prefix);
    paths.removeAll(AppMsgHandler->NotifyPath());
    for (auto _ : state) {
        int answers = 0;
        for (const QString &path : paths) {
            QLocalSocket s;
            s.connectToServer(path);
            if (s.waitForConnected(100) && s.waitForReadyRead(100))
                answers += s.readAll().contains('1');
        }
        benchmark::DoNotOptimize(answers);
    }
    state.SetLabel(QStringLiteral("%1 sockets, blocking").arg(paths.size()).toStdString());
}

BENCHMARK(BM_MultipleInstances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawAnswers)->Unit(benchmark::kMillisecond);

// A copy: it answers until its standard input closes.
int RunCopy(QApplication &app)
{
    kTAppMsgHandler handler;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TConsoleDialogService console;
    SetDialogService(&console);
    if (argc > 1 && std::strcmp(argv[1], "--instance-copy") == 0)
        return RunCopy(app);

    kTAppMsgHandler handler;
    AppMsgHandler = &handler;
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < kCopies; ++i) {
        auto copy = std::make_unique<QProcess>();
        copy->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        copy->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--instance-copy")});
        while (copy->waitForReadyRead(20000) && !copy->canReadLine()) {
        }
        if (copy->readLine().trimmed() != "ready") {
            std::fputs("a copy did not start\n", stderr);
            return 1;
        }
        copies.push_back(std::move(copy));
    }
    const int status = RunBenchmarksWithGoals(argc, argv, {{"BM_MultipleInstances", "BM_RawAnswers", 0, 100}});
    for (auto &copy : copies) {
        copy->closeWriteChannel();
        copy->waitForFinished(10000);
    }
    AppMsgHandler = nullptr;
    SetDialogService(nullptr);
    return status;
}
