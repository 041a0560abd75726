/*
 * Chooses between registering the dispatcher, printing the usage and dispatching a link, by
 * looking at the first argument alone. The result becomes the exit code: 2 for a wrong call, 1 for
 * an exception, otherwise what the chosen action returns.
 */
#include "StandIn/LinkDispatcher/LinkDispatcher.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <exception>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    try {
        if (!args.isEmpty() && args.first() == QLatin1String("--register")) {
            QString log;
            bool desktopEntry = true;
            for (qsizetype i = 1; i < args.size(); ++i) {
                // A --log without a following argument fails this test and is reported as an
                // unknown option. The path is made absolute because later starts may run in
                // another working directory.
                if (args[i] == QLatin1String("--log") && i + 1 < args.size())
                    log = QFileInfo(args[++i]).absoluteFilePath();
                else if (args[i] == QLatin1String("--no-desktop-entry"))
                    desktopEntry = false;
                else {
                    std::fprintf(stderr, "dalvenor-linkdispatcher: unknown option %s\n", qPrintable(args[i]));
                    return 2;
                }
            }
            RegisterLinkDispatcher(QCoreApplication::applicationFilePath(), log, desktopEntry);
            // Asks for the effective path instead of printing log, which is empty without --log
            // while an earlier registration's path may still apply.
            std::printf("dalvenor-linkdispatcher: registered for dv: links; log %s\n", qPrintable(DispatcherLogFile()));
            return 0;
        }
        if (args.isEmpty() || args.first() == QLatin1String("--help")) {
            std::fputs("usage: dalvenor-linkdispatcher --register [--log FILE] [--no-desktop-entry]\n"
                       "       dalvenor-linkdispatcher LINK\n"
                       "  --register writes the dv: command into the registry store (DV_REGISTRY_ROOT moves it) and an\n"
                       "  xdg desktop entry for x-scheme-handler/dv; a LINK is logged and handed to the running client.\n",
                       stderr);
            return 2;
        }
        return DispatchLink(args);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "dalvenor-linkdispatcher: %s\n", e.what());
        return 1;
    }
}
