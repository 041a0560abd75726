#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Local pipes between the user's processes: Unix sockets (QLocalServer, QLocalSocket) in the user's runtime
// folder, which only the user may enter. A pipe carries one message per connection: four bytes of length
// (big-endian) and the message's bytes; the server answers with bytes of its own, or with nothing, and
// closes the connection, so that a caller never waits for an answer that will not come.

// The longest message a pipe accepts; a longer one is dropped unread.
inline constexpr int kMaxLocalPipeMessage = 64 * 1024;

// The user's runtime folder (XDG_RUNTIME_DIR), created owner-only when it is missing.
QString UserRuntimeFolder();
// The socket path of a pipe name in that folder.
QString LocalPipePath(const QString &name);
// The socket paths in that folder whose names begin with prefix, sorted by name.
QStringList FindLocalPipes(const QString &prefix);

// The prefix of the sockets that stand for a registered message: every process that listens for the
// message has one socket named this prefix and its process id. The name is hashed, as a message name may
// hold a whole path.
QString RegisteredMessagePrefix(const QString &messageName);

// The length header and the message, as a pipe expects it.
QByteArray FrameLocalPipeMessage(const QByteArray &message);
// Sends one message and gives what the server answered before it closed the connection. False when no
// server listens there, a step did not finish within timeoutMs or the message is too long; error then
// says which.
bool LocalPipeRequest(const QString &path, const QByteArray &message, int timeoutMs, QByteArray &reply,
                      QString *error = nullptr);
