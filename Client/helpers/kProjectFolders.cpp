/*
 * Translates project names, finds the user's folders through QStandardPaths, and builds, fills and
 * clears a tree of temporary folders. SorvelFolder composes the path as text, TempFolderPath puts
 * it under the private base and creates it on request, and CreateUniqueFile reserves a file in it.
 * The purging and clearing functions ask for the same paths with noCreate, so they delete where
 * the others create without making a folder first. No state is kept between calls: processes are
 * kept apart by exclusive file creation, link() and flock().
 */
#include "Client/helpers/kProjectFolders.h"

#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kLocalization.h"
#include "Platform/os/PrivateFiles.h"
#include "Platform/rtl/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QThread>
#include <QThreadPool>
#include <QtGlobal>

#include <exception>

#include <sys/file.h>
#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

namespace {

QString WithSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// One folder level taken from a profile or the server: it must stay a single level.
QString FolderLevel(const QString &name)
{
    if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QChar(0)))
        throw Exception(QStringLiteral("\"%1\" cannot be used as a folder name.").arg(name));
    return name;
}

// Composes the path only, creating nothing: base "/c", name "A" and number 7 give
// "/c/_Sorvel/A/7/". An empty name or skipNumber leaves its level out.
QString SorvelFolder(const QString &base, const QString &name, int number, bool skipNumber)
{
    QString path = WithSlash(base) + QStringLiteral("_Sorvel/");
    if (!name.isEmpty())
        path += FolderLevel(name) + QLatin1Char('/');
    if (!skipNumber)
        path += QString::number(number) + QLatin1Char('/');
    return path;
}

QString SpecialFolder(QStandardPaths::StandardLocation location, const char *failure)
{
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        throw Exception(QString::fromUtf8(failure));
    return path;
}

// Creates a new file named dv_<hex>.tmp in the folder; empty when none could be made.
QString CreateUniqueFile(const QString &folder)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The upper bound is exclusive, so the number is at least 1 and at most 0xFFFFFFFE.
        const quint32 n = QRandomGenerator::global()->bounded(1u, 0xFFFFFFFFu);
        const QString path = folder + QStringLiteral("dv_%1.tmp").arg(QString::number(n, 16).toUpper());
        QFile f(path);
        // NewOnly makes the open fail when the file exists, so a name is taken in one step and two
        // processes cannot get the same one. The file is closed on return and stays behind empty.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        // Another name helps only when this one was taken. A different error or a missing folder
        // would fail the same way a hundred times.
        if (f.error() != QFileDevice::OpenError || !QDir(folder).exists())
            break;
    }
    return QString();
}

// A dot counts only after the last slash, so a dot in a folder name is left alone. The extension
// brings its own dot: "/t/dv_1A.tmp" with ".pdf" gives "/t/dv_1A.pdf".
QString ChangeFileExt(const QString &path, const QString &extension)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? path.left(dot) : path) + extension;
}

} // namespace

QString ProjectServerGuid(const QString &projectName)
{
    const QString name = projectName.toUpper();
    if (name == QLatin1String("PRODUKCIJA"))
        return QStringLiteral("{DCC237C1-D722-4807-B42D-86800CE010A8}");
    if (name == QLatin1String("TEST"))
        return QStringLiteral("{D7EFEE3E-B142-4CAB-870D-F36CB55D80F3}");
    if (name == QLatin1String("RAZVOJ"))
        return QStringLiteral("{A5EAB331-5F6E-480B-8624-3316DA7D06EE}");
    if (name == QLatin1String("STANDARD"))
        return QStringLiteral("{1921659F-2F73-46E5-9FEB-66CB9DD21FE4}");
    throw Exception(QStringLiteral("Project \"%1\" does not have its own GUID. New GUID shoud be added in CSConst and CSStandF!!!").arg(name));
}

// The answer is 1 whatever the arguments.
int ProjectKind(const QString &, const QString &) { return 1; }

QString TranslateProjectName(const QString &projectName, const QString &language)
{
    const QString name = projectName.toUpper();
    // "USA" gives the English names and every other language the native ones. A name without a
    // translation, such as "TEST", comes back in upper case.
    if (language == QLatin1String("USA")) {
        if (name == QLatin1String("PRODUKCIJA"))
            return QStringLiteral("PRODUCTION");
        if (name == QLatin1String("RAZVOJ"))
            return QStringLiteral("DEVELOPMENT");
        return name;
    }
    return NativeProjectName(name);
}

QString NativeProjectName(const QString &projectName)
{
    const QString name = projectName.toUpper();
    if (name == QLatin1String("PRODUCTION"))
        return QStringLiteral("PRODUKCIJA");
    if (name == QLatin1String("DEVELOPMENT"))
        return QStringLiteral("RAZVOJ");
    return name;
}

QString GetMyDocumentsFolder()
{
    return SpecialFolder(QStandardPaths::DocumentsLocation, "Could not find MyDocuments folder location.");
}

QString GetDesktopFolder() { return SpecialFolder(QStandardPaths::DesktopLocation, "Could not find Desktop folder location."); }

QString GetProfileFolder() { return SpecialFolder(QStandardPaths::HomeLocation, "Could not find the user's profile folder."); }

QString GetAppDataFolder() { return SpecialFolder(QStandardPaths::GenericConfigLocation, "Could not find AppData folder location."); }

QString GetLocalAppDataFolder()
{
    return SpecialFolder(QStandardPaths::GenericDataLocation, "Could not find LocalAppData folder location.");
}

QString PrivateTempBase()
{
    const QString base = PrivateTempBaseFolder();
    if (base.isEmpty())
        throw Exception(QStringLiteral("The user has no cache folder for temporary files."));
    return base;
}

QString TempFolderPath(const QString &name, int number, bool useSubfolder, bool skipNumber, bool noCreate)
{
    const QString temp = PrivateTempBase();
    // Without the subfolder the base is returned as it is: name, number and noCreate play no part,
    // and nothing is created or checked.
    if (!useSubfolder)
        return temp;
    const QString path = SorvelFolder(temp, name, number, skipNumber);
    if (!noCreate) {
        try {
            // The top level is checked before anything is made below it, so a refused folder gets
            // no content of ours.
            EnsureOwnPrivateFolder(temp + QStringLiteral("_Sorvel"));
        } catch (const Exception &e) {
            throw Exception(LocalizeText(kTempFolderRefusedTextId, QStringLiteral("Začasne mape \"%s1%\" ni mogoče uporabiti: %s2%"),
                                       {temp + QStringLiteral("_Sorvel"), e.Message()}));
        }
        MakePrivatePath(path);
    }
    return path;
}

QString CreateTempFileName(const QString &name, int number)
{
    const QString folder = TempFolderPath(name, number, true, false, false);
    const QString path = CreateUniqueFile(folder);
    if (path.isEmpty())
        throw Exception(QStringLiteral("Could not create a temporary file in %1.").arg(folder));
    return path;
}

// Reserves a ".tmp" file first and then moves it to the wanted extension. The random part is
// unique only for ".tmp", so the name with the other extension may be taken and needs its own
// check.
QString jiGetTempFileName(const QString &databaseName, int session, const QString &extension, const QString &onPath)
{
    QString folder;
    if (!onPath.isEmpty()) {
        folder = SorvelFolder(onPath, databaseName, session, false);
        MakePrivatePath(folder);
    } else {
        folder = TempFolderPath(databaseName, session, true, false, false);
    }
    // The second round draws a new random name, for when the first one was already taken under the
    // wanted extension.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QString created = CreateUniqueFile(folder);
        if (extension.isEmpty() && !created.isEmpty())
            return created;
        if (created.isEmpty())
            continue;
        const QString renamed = ChangeFileExt(created, extension);
        // rename() would replace a file of that name; link-then-unlink refuses instead.
        if (::link(QFile::encodeName(created).constData(), QFile::encodeName(renamed).constData()) == 0) {
            // Both names now lead to the same file, so removing the first leaves the file under
            // the second.
            QFile::remove(created);
            return renamed;
        }
        // The link was refused; the reserved file is removed so that a failed round leaves nothing
        // behind.
        QFile::remove(created);
    }
    throw Exception(QStringLiteral("(jiGetTempFileName) Unable to create temp file: OnPath=%1, Extension=%2, DatabaseName=%3, Session=%4")
                        .arg(onPath, extension, databaseName)
                        .arg(session));
}

namespace {

void PurgeNumberedFolders(const QString &folder, int lowestToKeep)
{
    // The names alone, as they come: a name is all that decides.
    const QStringList subfolders =
            QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &sub : subfolders) {
        bool ok = false;
        const int n = sub.toInt(&ok);
        // With lowestToKeep 15, "12" is deleted while "15" and a name that is no number, such as
        // "logs", stay.
        if (ok && n < lowestToKeep)
            DeleteFolderTree(folder + sub);
    }
}

} // namespace

void PurgeOldTempFolders(const QString &name, int lowestToKeep)
{
    // skipNumber gives the folder that holds the numbered ones, so the 0 is not used; noCreate
    // keeps a purge from making the folder.
    PurgeNumberedFolders(TempFolderPath(name, 0, true, true, true), lowestToKeep);
}

void PurgeOldTempFoldersAside(const QString &name, int lowestToKeep)
{
    // The path is worked out on the caller's thread, so a bad name or a missing base raises to the
    // caller. The task gets copies and refers to nothing of this call.
    const QString folder = TempFolderPath(name, 0, true, true, true);
    QThreadPool::globalInstance()->start([folder, lowestToKeep] {
        // An exception that left a pool task would end the program.
        try {
            PurgeNumberedFolders(folder, lowestToKeep);
        } catch (const std::exception &e) {
            // Nobody waits for the purge: what is left stays for the next log-in's.
            qWarning("The old temporary folders were not all deleted: %s", e.what());
        }
    });
}

// Clears the session's folder under the private base and, when baseFolder is given, its
// counterpart there, where jiGetTempFileName puts files for an onPath.
void ClearTempFolder(const QString &name, int number, const QString &baseFolder)
{
    DeleteFolderTree(TempFolderPath(name, number, true, false, true));
    if (!baseFolder.isEmpty())
        DeleteFolderTree(SorvelFolder(baseFolder, name, number, false));
}

void AppendLineToFile(const QString &fileName, const QString &line, bool overwrite)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!MakePrivatePath(folder))
        return;
    // Noted before the first try, since opening creates the file and the later steps could no
    // longer tell that it is new.
    const bool created = !QFileInfo::exists(fileName);
    if (created)
        overwrite = true;
    QStringEncoder encoder(QStringEncoder::System);
    const QByteArray bytes = encoder.encode(line + QStringLiteral("\r\n"));
    // Eleven tries with ten pauses of 10 ms between them.
    for (int attempt = 0; attempt < 11; ++attempt) {
        if (attempt > 0)
            QThread::msleep(10);
        QFile f(fileName);
        // ReadWrite opens without emptying, where WriteOnly alone would cut the file at once,
        // while another writer may still hold it.
        if (!f.open(overwrite ? QIODevice::ReadWrite : QIODevice::Append))
            continue;
        // Writers of ours take the file in turn, so that two processes never interleave their lines; it
        // is emptied only once it is ours.
        if (::flock(f.handle(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Logs carry the user's requests: a file made here is the user's alone.
        if (created)
            ::fchmod(f.handle(), kPrivateFileMode);
        if (overwrite)
            f.resize(0);
        f.write(bytes);
        // The bytes must leave QFile's buffer before the lock is released; otherwise they would be
        // written on closing, when another writer may already have the file.
        f.flush();
        ::flock(f.handle(), LOCK_UN);
        return;
    }
}

QString GetWindowsUserName()
{
    QString name;
    // Asks for the effective user, and turns to the environment only when the system has no entry
    // or an empty name for it.
    if (const passwd *pw = ::getpwuid(::geteuid()))
        name = QString::fromLocal8Bit(pw->pw_name);
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return name.left(252);
}
