#include "tools/dv_helpers_check/Commands.h"

#include "Platform/rtl/Exception.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

struct TCommand
{
    const char *Name;
    int (*Run)(const QStringList &args);
    const char *Usage;
};

const TCommand kCommands[] = {
        {"upload", RunUpload, "upload [--kind K] [--split N] FILE...   the upload text of files"},
        {"verify", RunVerify, "verify SIGNED OUT CERT.pem              checks a signed file, writes its content"},
};

int Usage()
{
    std::fprintf(stderr, "usage: dv_helpers_check COMMAND ...\n");
    for (const TCommand &c : kCommands)
        std::fprintf(stderr, "  %s\n", c.Usage);
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return Usage();
    const QString name = args.takeFirst();
    for (const TCommand &c : kCommands) {
        if (name != QLatin1String(c.Name))
            continue;
        try {
            return c.Run(args);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "dv_helpers_check %s: %s\n", c.Name, e.what());
            return 1;
        }
    }
    return Usage();
}
