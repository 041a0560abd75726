/*
 * Fetches a file that the program needs from the server when it is not there yet. The requested
 * name is first reduced to a path below the program's folder, and everything after that works with
 * the reduced name. Existing files, system folders and the user's rights are checked in that order
 * before anything is downloaded. Failures are reported by exceptions.
 */
#include "Client/documents/kProgramFiles.h"

#include "Client/session/TksDM.h"
#include "Client/session/kServerFiles.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The name as one path below the program's folder: no absolute path, no level up.
QString ProgramRelativeName(const QString &fileName)
{
    QString name = fileName;
    if (name.startsWith(QLatin1String(".\\")) || name.startsWith(QLatin1String("./")))
        name = name.mid(2);
    // Backslashes are turned first, so that cleanPath sees every level: ".\lib\a.dll" becomes
    // "lib/a.dll", and "a\..\..\b" becomes "../b", which is refused below.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString clean = QDir::cleanPath(name);
    // The colon rules out drive names such as "C:x", which do not count as absolute everywhere.
    // Any name that begins with two dots is refused as well.
    if (clean.isEmpty() || clean == QLatin1String(".") || QDir::isAbsolutePath(clean) || clean.startsWith(QLatin1String("..")) ||
        clean.contains(QLatin1Char(':')))
        throw Exception(QStringLiteral("The program file \"%1\" does not lie in the program's folder.").arg(fileName));
    return clean;
}

} // namespace

void GetMissingFileFromServer(TksDM &dm, const QString &FileName, bool HasAppPathRights, QLabel *MessageLabel,
                              bool CheckSysDir, bool DoRegSvr32, const QString &programFolder)
{
    const QString name = ProgramRelativeName(FileName);
    const QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    const QString target = folder + QLatin1Char('/') + name;
    // Only the presence of the file counts; an existing one is neither compared with the server's
    // nor replaced.
    if (QFileInfo::exists(target))
        return;
    if (CheckSysDir)
        for (const char *system : {"/usr/lib/x86_64-linux-gnu/", "/usr/lib/", "/lib/"})
            if (QFileInfo::exists(QLatin1String(system) + name))
                return;
    // The rights matter only once the file has proved missing, so users without them can work as
    // long as everything is in place.
    if (!HasAppPathRights)
        throw Exception(QStringLiteral("!MSGTYPE_WARNING!") +
                        dm.DoLocalize(1606, QStringLiteral("Uskladitev datoteke \"%s1%\" ni možna, ker nimate ustreznih "
                                                           "pravic v mapi.\r\nObrnite se na vaš IT oddelek."),
                                      {name}));
    dm.ShowWaitMessage(dm.DoLocalize(644, QStringLiteral("Poteka usklajevanje datoteke %s1% ..."), {name}), MessageLabel, 2000);
    // The wait message is also cleared when making the folder or fetching the file throws.
    auto clear = ScopeGuard([&] { dm.ClearWaitMessage(MessageLabel); });
    // The name may contain subfolders, which have to exist before the file is written.
    if (!QDir().mkpath(QFileInfo(target).path()))
        throw Exception(QStringLiteral("The folder of \"%1\" cannot be made.").arg(target));
    // The server's files have plain names; the program's folder is where they go.
    FetchSignedServerFile(name, target, false);
    if (DoRegSvr32)
        dm._ClientLog(QStringLiteral("GetMissingFileFromServer: \"%1\" needs no registration here; libraries come as "
                                     "packages.")
                              .arg(target),
                      false, true);
}
