#include "tools/dv_helpers_check/Commands.h"

#include "Client/session/TksDM.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/rtl/Exception.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

// upload [--kind K] [--split N] FILE...: the upload text the file chooser would send for these files;
// prints each file's path in the text, its part count ("-" when not split) and its text length.
int RunUpload(const QStringList &args)
{
    int kind = 83, split = 0;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--kind") && i + 1 < args.size())
            kind = args[++i].toInt(&ok);
        else if (args[i] == QLatin1String("--split") && i + 1 < args.size())
            split = args[++i].toInt(&ok);
        else
            files << QFileInfo(args[i]).absoluteFilePath();
        if (!ok)
            throw Exception(QStringLiteral("\"%1\" is not a number.").arg(args[i]));
    }
    if (files.isEmpty() || (kind != 83 && kind != 2067 && kind != 2093) || (files.size() > 1 && kind != 2093))
        throw Exception(QStringLiteral("give one file for kind 83 or 2067, one or more for 2093."));
    for (const QString &f : files)
        if (!IsUploadablePath(f))
            throw Exception(QStringLiteral("the path \"%1\" holds \";\", \"|\" or \"#\".").arg(f));
    // The session's temporary folder of a console run; its zip parts go when the run ends.
    TksDM dm;
    dm.ApplicationId = QStringLiteral("dv_helpers_check");
    dm.kuaSessionId = int(QCoreApplication::applicationPid());
    const QString text = UploadText(files, kind, split, false);
    for (const QString &item : text.split(QLatin1Char(';'))) {
        const QStringList parts = item.split(QLatin1Char('|'));
        const QString count = parts.size() > 2 ? parts[1] : QStringLiteral("-");
        std::printf("%s\t%s\t%lld\n", qPrintable(parts.first()), qPrintable(count), qint64(item.size()));
    }
    std::printf("total\t\t%lld\n", qint64(text.size()));
    return 0;
}
