/*
 * Finds the Unix sockets that serve as pipes between the user's programs and exchanges messages
 * over them. A path comes from LocalPipePath for a known name or from FindLocalPipes for a prefix,
 * such as one made by RegisteredMessagePrefix. LocalPipeRequest then sends one framed message over
 * a connection of its own and blocks until the server closes it or the time is up.
 */
#include "Platform/os/LocalPipes.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>

QString UserRuntimeFolder()
{
    // Qt checks the folder's owner and mode and makes a private one when the variable is unset.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // With no runtime folder available, the system's temporary folder takes its place.
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

QString LocalPipePath(const QString &name) { return UserRuntimeFolder() + QLatin1Char('/') + name; }

QStringList FindLocalPipes(const QString &prefix)
{
    const QDir dir(UserRuntimeFolder());
    QStringList paths;
    const QFileInfoList entries =
            dir.entryInfoList({prefix + QLatin1Char('*')}, QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : entries)
        if (fi.fileName().startsWith(prefix) && !fi.isDir())
            paths << fi.absoluteFilePath();
    return paths;
}

QString RegisteredMessagePrefix(const QString &messageName)
{
    const QByteArray hash = QCryptographicHash::hash(messageName.toUtf8(), QCryptographicHash::Sha1).toHex();
    // 20 of the 40 hash digits keep the prefix at 28 characters, which matters because the length
    // of a socket path is tightly limited.
    return QStringLiteral("dv-msg-") + QString::fromLatin1(hash.left(20)) + QLatin1Char('-');
}

QByteArray FrameLocalPipeMessage(const QByteArray &message)
{
    QByteArray framed(4, '\0');
    // A message of 5 bytes is preceded by 00 00 00 05.
    qToBigEndian<quint32>(quint32(message.size()), framed.data());
    return framed + message;
}

bool LocalPipeRequest(const QString &path, const QByteArray &message, int timeoutMs, QByteArray &reply,
                      QString *error)
{
    reply.clear();
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (message.size() > kMaxLocalPipeMessage)
        return fail(QStringLiteral("The message of %1 bytes is longer than a pipe takes (%2 bytes).")
                            .arg(message.size())
                            .arg(kMaxLocalPipeMessage));
    // One deadline covers all steps, so connecting slowly leaves less time for the answer.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return fail(QStringLiteral("No program listens on %1: %2").arg(path, socket.errorString()));
    socket.write(FrameLocalPipeMessage(message));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return fail(QStringLiteral("The message to %1 could not be written: %2").arg(path, socket.errorString()));
    // The answer ends where the server closes the connection.
    while (socket.state() == QLocalSocket::ConnectedState) {
        if (deadline.hasExpired())
            return fail(QStringLiteral("%1 did not finish its answer within %2 ms.").arg(path).arg(timeoutMs));
        if (socket.waitForReadyRead(int(deadline.remainingTime())))
            reply += socket.readAll();
        if (reply.size() > kMaxLocalPipeMessage)
            return fail(QStringLiteral("The answer of %1 is longer than a pipe takes.").arg(path));
    }
    // Bytes that arrived together with the close may still be in the socket's buffer.
    reply += socket.readAll();
    return true;
}
