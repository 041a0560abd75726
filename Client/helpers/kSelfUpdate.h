#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// The swap of the running program for a newer one that the server holds: the running files move into
// the "Old" folder beside them, the new ones take their names, and the new program starts with the same
// arguments. The downloaded program is a signed file (CodeSignature.h); nothing moves unless its
// signature is good and its signer a pinned publisher.

// The file steps, each false with the system's text when it fails; tests make one of them fail.
struct TSelfUpdateFileOps
{
    std::function<bool(const QString &path, QString &error)> Remove;
    std::function<bool(const QString &from, const QString &to, QString &error)> Rename;
    // The target is replaced when it exists.
    std::function<bool(const QString &from, const QString &to, QString &error)> Copy;
};
TSelfUpdateFileOps DefaultSelfUpdateFileOps();

struct TSelfUpdateSeams
{
    TSelfUpdateFileOps Files = DefaultSelfUpdateFileOps();
    // Empty: the program's trusted publishers.
    QList<QByteArray> Publishers;
};

// Raises Exception with the "Upgrade failed!" texts. A refused signature removes the downloaded files
// and leaves the running program as it was.
void ReplaceExecutableAndRestart(const QString &ExePath, const QString &NewExePath, const QString &NewMapPath,
                                 const QString &Arguments, const TSelfUpdateSeams &Seams = {});
