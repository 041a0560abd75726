#include "Commands.h"

#include "Client/helpers/kDocumentFolders.h"
#include "Platform/rtl/Exception.h"

#include <QFile>

#include <cstdio>

int RunDocSync(const QStringList &args)
{
    if (args.size() != 2)
        return UsageError;
    QFile package(args[0]);
    if (!package.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("\"%1\" cannot be read: %2").arg(args[0], package.errorString()));
    QString errors;
    SyncDocumentFolder(QString::fromUtf8(package.readAll()).trimmed(), args[1], errors);
    std::fputs(errors.toLocal8Bit().constData(), stderr);
    std::printf("document ids in the folder: %s\n", FolderCommentIds(args[1]).toLocal8Bit().constData());
    return errors.isEmpty() ? 0 : 1;
}
