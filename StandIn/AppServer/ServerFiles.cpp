/*
 * Serves files from the server's folder as a variant package for the client. GetFile checks the
 * catalogue and the name, reads the whole file, and returns an array of eight items: the content,
 * three times split into two 32-bit halves each, and the attributes. The name "check:AddIns" is
 * special and returns plain text instead.
 */
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Statement.h"

#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

// 100-ns steps since 1.1.1601, as the file package carries its times.
quint64 FileTime(const QDateTime &time)
{
    // The 100-ns steps from 1601 to 1970. One second after the 1970 epoch is 1000 ms * 10000 =
    // 10000000 steps on top of it; an invalid time gives 0.
    constexpr qint64 epochOffset = 116444736000000000LL;
    return time.isValid() ? quint64(time.toMSecsSinceEpoch() * 10000 + epochOffset) : 0;
}

// A plain file name of the folder: no folder levels, nothing hidden.
bool IsPlainName(const QString &name)
{
    // The name is appended to the folder's path, so "a/b", "..\x" and ".." must be refused while
    // "report.pdf" passes.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.startsWith(QLatin1Char('.')) && !name.contains(QChar(0));
}

// The content is held in memory as a whole; a file of exactly this size is still sent.
constexpr qint64 kMaxServedFile = 1024LL * 1024 * 1024;

} // namespace

Variant TAppServer::GetFile(const QString &fileName, const QString &catalogName) const
{
    // The one catalogue this server has is its database's; a redirected log-in names it.
    if (!catalogName.isEmpty() && catalogName.compare(Meta(db, "sql_database_name"), Qt::CaseInsensitive) != 0)
        throw Exception(QStringLiteral("The server has no file catalogue \"%1\"").arg(catalogName));
    if (filesFolder.isEmpty())
        throw Exception(QStringLiteral("The server has no file \"%1\" (it was started without --files)").arg(fileName));
    const bool versions = fileName.compare(QLatin1String("check:AddIns"), Qt::CaseInsensitive) == 0;
    // The requested name maps to a fixed file in the same folder.
    const QString name = versions ? QStringLiteral("check-AddIns.txt") : fileName;
    if (!IsPlainName(name))
        throw Exception(QStringLiteral("The server has no file \"%1\"").arg(fileName));
    const QString path = filesFolder + QLatin1Char('/') + name;
    QFile f(path);
    // A folder of that name is reported just like a missing file.
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The server has no file \"%1\"").arg(fileName));
    if (f.size() > kMaxServedFile)
        throw Exception(QStringLiteral("The file \"%1\" is too large to send").arg(fileName));
    const QByteArray content = f.readAll();
    if (versions)
        return Variant(QString::fromUtf8(content).trimmed());
    const QFileInfo info(path);
    const QDateTime write = info.lastModified();
    // Not every file system records a birth time, so the last write stands in for it.
    const QDateTime birth = info.birthTime().isValid() ? info.birthTime() : write;
    const QDateTime access = info.lastRead().isValid() ? info.lastRead() : write;
    std::vector<Variant> items{Variant(content)};
    // The order is fixed: creation, access, write, each with its high half first. For the 1970
    // epoch the halves are 27111902 and, as a signed number, -717324288.
    for (const QDateTime &t : {birth, access, write}) {
        const quint64 ft = FileTime(t);
        items.push_back(Variant(qint32(quint32(ft >> 32))));
        items.push_back(Variant(qint32(quint32(ft))));
    }
    items.push_back(Variant(qint32(0x20))); // archive
    return VarArrayOf(items);
}
