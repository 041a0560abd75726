#include "StandIn/AppServer/ScreenHandlers.h"

#include "Platform/rtl/Base64.h"
#include "Platform/rtl/Compression.h"
#include "Platform/rtl/Exception.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/SessionServiceHandlers.h"
#include "StandIn/AppServer/Statement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

// A tree node whose address is "SERVERFILE:" and a path shows that file of the server as text; the path
// is data and names a file below the server's files folder, nothing else. A link that names a tree node
// by its id asks for the node's path from the root, so that the client can walk its tree down to it.

namespace {

constexpr qint64 kMaxServerFileText = 16LL * 1024 * 1024;

// Packed Base64 as the client reads it: a 4-byte header (three signature bytes and the packed length
// modulo 255), then the zlib stream.
QString PackedBase64(const QByteArray &content)
{
    const QByteArray packed = CompressBytes(content);
    QByteArray out;
    out.append(char(16)).append(char(32)).append(char(64)).append(char(packed.size() % 255));
    out.append(packed);
    return QString::fromLatin1(Base64Encode(out));
}

void ServerFile(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    ctx.SessionUser();
    const QString asked = ctx.BodyValue("ServerData").trimmed();
    const QString folder = ctx.Server().FilesFolder();
    if (folder.isEmpty())
        throw Exception(QStringLiteral("The server has no files (it was started without --files)."));
    const QString root = QFileInfo(folder).canonicalFilePath();
    QString relative = asked;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString real = QFileInfo(QDir(root).filePath(relative)).canonicalFilePath();
    if (asked.isEmpty() || QDir::isAbsolutePath(relative) || real.isEmpty() || !real.startsWith(root + QLatin1Char('/')) ||
        !QFileInfo(real).isFile())
        throw Exception(QStringLiteral("The server has no file \"%1\".").arg(asked));
    QFile f(real);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("The server cannot read \"%1\".").arg(asked));
    if (f.size() > kMaxServerFileText)
        throw Exception(QStringLiteral("The file \"%1\" is too large to show.").arg(asked));
    ctx.SetBodyValue("ClientData", PackedBase64(f.readAll()));
}

void NodePath(TRequestContext &ctx)
{
    CheckFaultSwitch(ctx);
    const qint64 user = ctx.SessionUser();
    bool ok = false;
    qint64 id = ctx.BodyValue("ksProgTreeId").trimmed().toLongLong(&ok);
    if (!ok || id == -1)
        id = ctx.BodyValue("Original_ksProgTreeId").trimmed().toLongLong(&ok);
    if (!ok || id == -1)
        throw Exception(QStringLiteral("The request names no program-tree node."));
    QStringList path;
    for (int depth = 0; depth < 64; ++depth) {
        TStatement node(ctx.Db(), "SELECT Parent_ksProgTreeId FROM dv_prog_tree "
                                  "WHERE ksProgTreeId = ?1 AND (kusUserId IS NULL OR kusUserId = ?2)");
        node.Bind(1, id);
        node.Bind(2, user);
        if (!node.Step())
            throw Exception(QStringLiteral("The program tree has no node %1.").arg(id));
        path.prepend(QString::number(id));
        if (node.IsNull(0)) {
            ctx.SetBodyValue("ClientData", path.join(QLatin1Char(';')));
            return;
        }
        id = node.Int(0);
    }
    throw Exception(QStringLiteral("The program tree's path to the node is too deep."));
}

} // namespace

QByteArray TAppServer::WebPage(const QString &name)
{
    std::lock_guard guard(lock);
    TStatement page(db, "SELECT content FROM dv_web_page WHERE name = ?1");
    page.Bind(1, name);
    return page.Step() ? page.Text(0).toUtf8() : QByteArray();
}

void RegisterScreenHandlers(THandlerRegistry &registry)
{
    registry.Register(137, ServerFile);
    registry.Register(158, NodePath);
}
