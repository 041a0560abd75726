// One running copy of the program's instance messaging, driven from standard input: "count" prints whether
// MultipleInstances found another copy of the same executable and how long it took ("1 3" or "0 100", in
// milliseconds), "pid" prints the process id, "quit" ends it. It prints "ready" once it listens. Start two
// from one path and type "count" in either; tests and the instance benchmark start it the same way.
#include "Client/shell/kAppMsgH.h"
#include "Client/transport/kConsoleSession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>

#include <cstdio>
#include <string>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TConsoleDialogService console;
    SetDialogService(&console);
    int rc = 0;
    {
        kTAppMsgHandler handler;
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer - 1);
            if (n <= 0) {
                app.quit();
                return;
            }
            const QList<QByteArray> commands = QByteArray(buffer, n).split('\n');
            for (const QByteArray &command : commands) {
                if (command.trimmed() == "count") {
                    QElapsedTimer timer;
                    timer.start();
                    const bool others = handler.MultipleInstances();
                    std::printf("%d %lld\n", others ? 1 : 0, timer.elapsed());
                } else if (command.trimmed() == "pid") {
                    std::printf("%lld\n", QCoreApplication::applicationPid());
                } else if (command.trimmed() == "quit") {
                    app.quit();
                }
            }
            std::fflush(stdout);
        });
        std::puts("ready");
        std::fflush(stdout);
        rc = app.exec();
    }
    SetDialogService(nullptr);
    return rc;
}
