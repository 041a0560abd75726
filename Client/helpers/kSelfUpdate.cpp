/*
 * Replaces the running program by a downloaded one and starts it. The order matters: the signature
 * check comes first, then the "Old" folder is cleared of the last swap, the running files are
 * renamed into it, the checked copy and an optional map file take their place, and the start comes
 * last. A copy that fails puts the renamed files back before raising. The delete, rename and copy
 * steps of the swap go through functions that the caller can replace.
 */
#include "Client/helpers/kSelfUpdate.h"

#include "Client/helpers/kShellHelpers.h"
#include "Platform/os/CodeSignature.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Only a dot after the first character starts an extension: "client.bin" and "client" both give
// "client.map", while ".client" gives ".client.map".
QString WithMapExtension(const QString &path)
{
    const QFileInfo fi(path);
    const QString name = fi.fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return fi.path() + QLatin1Char('/') + (dot > 0 ? name.left(dot) : name) + QStringLiteral(".map");
}

[[noreturn]] void Fail(const QString &text)
{
    throw Exception(QStringLiteral("Upgrade failed!\r\n") + text);
}

} // namespace

TSelfUpdateFileOps DefaultSelfUpdateFileOps()
{
    TSelfUpdateFileOps ops;
    ops.Remove = [](const QString &path, QString &error) {
        QFile f(path);
        if (f.remove())
            return true;
        error = f.errorString();
        return false;
    };
    ops.Rename = [](const QString &from, const QString &to, QString &error) {
        QFile f(from);
        if (f.rename(to))
            return true;
        error = f.errorString();
        return false;
    };
    ops.Copy = [](const QString &from, const QString &to, QString &error) {
        // QFile::copy does not overwrite, so an existing target is removed first.
        QFile::remove(to);
        QFile f(from);
        if (f.copy(to))
            return true;
        error = f.errorString();
        return false;
    };
    return ops;
}

void ReplaceExecutableAndRestart(const QString &ExePath, const QString &NewExePath, const QString &NewMapPath,
                                 const QString &Arguments, const TSelfUpdateSeams &Seams)
{
    const TSelfUpdateFileOps &ops = Seams.Files;
    const QString folder = QFileInfo(ExePath).absolutePath() + QLatin1Char('/');
    const QString oldFolder = folder + QStringLiteral("Old");
    const QString mapPath = WithMapExtension(ExePath);
    const QString oldExe = oldFolder + QLatin1Char('/') + QFileInfo(ExePath).fileName();
    const QString oldMap = WithMapExtension(oldExe);

    // The downloaded program is checked before anything moves; its checked bytes go to a file of their
    // own, so the copy below takes exactly what was verified.
    const QString checked = NewExePath + QStringLiteral(".checked");
    try {
        VerifySignedFile(NewExePath, checked, Seams.Publishers.isEmpty() ? TrustedPublishers() : Seams.Publishers);
    } catch (const Exception &e) {
        QFile::remove(checked);
        QFile::remove(NewExePath);
        if (!NewMapPath.isEmpty())
            QFile::remove(NewMapPath);
        Fail(QStringLiteral("The new program \"%1\" was refused: %2").arg(NewExePath, e.Message()));
    }
    // From here on any exit, by return or exception, drops the checked copy; the catch above does
    // so itself.
    auto dropChecked = ScopeGuard([&] { QFile::remove(checked); });

    if (!QDir().mkpath(oldFolder))
        Fail(QStringLiteral("Create folder \"%1\" failed.").arg(oldFolder));
    QString error;
    // QFile::rename refuses a target that exists, so leftovers must go; isSymLink catches a
    // dangling link, for which exists is false though the name is taken.
    for (const QString &old : {oldExe, oldMap})
        if (QFileInfo::exists(old) || QFileInfo(old).isSymLink())
            if (!ops.Remove(old, error))
                Fail(QStringLiteral("Delete file \"%1\" failed: %2").arg(old, error));
    if (!ops.Rename(ExePath, oldExe, error))
        Fail(QStringLiteral("Rename file \"%1\" to \"%2\" failed: %3").arg(ExePath, oldExe, error));
    bool mapMoved = false;
    if (QFileInfo::exists(mapPath)) {
        if (!ops.Rename(mapPath, oldMap, error))
            Fail(QStringLiteral("Rename file \"%1\" to \"%2\" failed: %3").arg(mapPath, oldMap, error));
        mapMoved = true;
    }

    // The message names the downloaded file, although the bytes come from its ".checked" copy.
    QString failedFrom = NewExePath, failedTo = ExePath;
    bool copied = ops.Copy(checked, ExePath, error);
    // The new file takes the old program's modes, with owner read and execute added so that it can
    // start.
    if (copied)
        QFile::setPermissions(ExePath, QFile::permissions(oldExe) | QFile::ExeOwner | QFile::ReadOwner);
    if (copied && !NewMapPath.isEmpty() && QFileInfo::exists(NewMapPath)) {
        copied = ops.Copy(NewMapPath, mapPath, error);
        if (!copied) {
            failedFrom = NewMapPath;
            failedTo = mapPath;
        }
    }
    if (!copied) {
        // The next start runs the old version: its files go back over what the failed copy left.
        QString ignored;
        // The rename needs the name free, and its own error goes to ignored so that the message
        // keeps the reason of the failed copy.
        QFile::remove(ExePath);
        ops.Rename(oldExe, ExePath, ignored);
        if (mapMoved) {
            QFile::remove(mapPath);
            ops.Rename(oldMap, mapPath, ignored);
        }
        Fail(QStringLiteral("Copy file \"%1\" to \"%2\" failed: %3").arg(failedFrom, failedTo, error));
    }
    ShellOpen(ExePath, Arguments, QString(), SW_SHOWNORMAL, true);
}
