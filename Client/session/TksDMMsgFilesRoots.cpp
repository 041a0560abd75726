#include "Client/session/TksDMMsgFilesRoots.h"

#include "Client/session/TksDM.h"
#include "Client/session/TksDMReplySteps.h"

#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kSystemVariables.h"
#include "Client/helpers/kTextHelpers.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/os/PrivateFiles.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace {

QString WithoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString RootWithSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')) ? folder : folder + QLatin1Char('/');
}

bool Contains(const QString &root, const QString &path)
{
    return path.size() > root.size() + 1 && path.startsWith(root) &&
           (root.endsWith(QLatin1Char('/')) || path.at(root.size()) == QLatin1Char('/'));
}

// A is B or lies inside it.
bool WithinOrSame(const QString &a, const QString &b) { return a == b || Contains(b, a); }

QString CanonicalFolder(const QString &path) { return WithoutTrailingSlash(CanonicalClientPath(path)); }

// What the program and the desktop read or start from when the user logs in, the program starts or a
// name is asked of the session bus: a root that is, holds or lies in one of them would let the server plant
// what runs next time.
QStringList StartupPlaces()
{
    const QString home = CanonicalFolder(QDir::homePath());
    const QString data = CanonicalFolder(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QStringList places{CanonicalFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)),
                       CanonicalFolder(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation)),
                       CanonicalFolder(QCoreApplication::applicationDirPath())};
    for (const char *file : {".config", ".local/share/applications", ".local/share/dbus-1", ".local/share/systemd",
                             ".local/share/mime", ".local/share/autostart", ".config/autostart", ".profile", ".bashrc",
                             ".bash_profile", ".bash_login", ".bash_logout", ".zshrc", ".zprofile", ".zshenv",
                             ".xprofile", ".xsession", ".xsessionrc", ".xinitrc", ".pam_environment", ".ssh",
                             ".gnupg"})
        places << home + QLatin1Char('/') + QString::fromLatin1(file);
    // The data folder may lie elsewhere than in the home folder: service files, units, desktop entries and
    // file kinds there start programs as well.
    if (data.size() > 1)
        for (const char *folder : {"applications", "dbus-1", "systemd", "mime", "autostart"})
            places << data + QLatin1Char('/') + QString::fromLatin1(folder);
    places.removeAll(QString());
    return places;
}

// The user's documents and the program's own data and temporary folders: a root below one of them needs
// no question. The rest of the data folder is other programs' (and holds what the desktop starts).
QStringList UsualRootPlaces()
{
    QStringList places;
    const auto add = [&](const QString &path) {
        const QString c = CanonicalFolder(path);
        if (c.size() > 1)
            places << c;
    };
    add(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty()) {
        add(data + QStringLiteral("/Sorvel"));
        add(data + QStringLiteral("/dv"));
    }
    try {
        add(PrivateTempBase() + QStringLiteral("_Sorvel"));
    } catch (const Exception &) {
        // Without a cache folder there is no temporary place to allow.
    }
    return places;
}

// The per-user value that keeps the user's yes to a folder, one per server and database.
QString ConsentValueName(TksDM &dm)
{
    const QByteArray who = (SessionServer(dm) + QLatin1Char('\n') + dm.SQLServerName + QLatin1Char('\n') +
                            dm.SQLDatabaseName)
                                   .toUtf8();
    return QStringLiteral("ClientFileRootConsent_") +
           QString::fromLatin1(QCryptographicHash::hash(who, QCryptographicHash::Sha256).toHex().left(16));
}

// Folders the server named that this session refused (told once) or the user turned down; they live with
// the data module.
constexpr const char *kRefusedRootsProperty = "dvRefusedFileRoots";
QStringList RefusedRoots(TksDM &dm) { return dm.property(kRefusedRootsProperty).toStringList(); }
void AddRefusedRoot(TksDM &dm, const QString &key)
{
    dm.setProperty(kRefusedRootsProperty, RefusedRoots(dm) << key);
}

// Tells the user once in the session and logs why a folder the server named is not used.
void TellRefusedOnce(TksDM &dm, const QString &key, const QString &text, const QString &why)
{
    if (RefusedRoots(dm).contains(key))
        return;
    AddRefusedRoot(dm, key);
    dm._ClientLog(why, false, true);
    ShowErrorBox(text);
}

} // namespace

QString SessionServer(TksDM &dm)
{
    const QString url = !dm.ServerURL.isEmpty() ? dm.ServerURL : dm.WebConnection ? dm.WebConnection->URL() : QString();
    const QUrl u(url);
    return u.host().isEmpty() ? url : u.scheme() + QStringLiteral("://") + u.host() + QLatin1Char(':') +
                                              QString::number(u.port(u.scheme() == QLatin1String("https") ? 443 : 80));
}

bool IsFolderLevelName(const QString &name)
{
    if (name.trimmed().isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/')) ||
        name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return true;
}

bool DatabaseNameUsable(TksDM &dm)
{
    if (IsFolderLevelName(dm.SQLDatabaseName))
        return true;
    TellRefusedOnce(dm, QStringLiteral("database:") + dm.SQLDatabaseName,
                    dm.DoLocalize(kDatabaseNameRefusedTextId,
                                  QStringLiteral("Ime baze \"%s1%\" ni ime ene mape, zato datoteke te baze ne morejo "
                                                 "imeti svoje mape. Zahteva je zavrnjena."),
                                  {dm.SQLDatabaseName}),
                    QStringLiteral("File roots: the database name \"%1\" is not one folder level; its folders are not "
                                   "used.")
                            .arg(dm.SQLDatabaseName));
    return false;
}

TServerRootPlace ServerRootPlace(const QString &canonicalFolder)
{
    const QString folder = WithoutTrailingSlash(canonicalFolder);
    const QString home = CanonicalFolder(QDir::homePath());
    if (folder.size() <= 1 || (!home.isEmpty() && WithinOrSame(home, folder)))
        return TServerRootPlace::Forbidden;
    for (const QString &place : StartupPlaces())
        if (WithinOrSame(folder, place) || WithinOrSame(place, folder))
            return TServerRootPlace::Forbidden;
    for (const QString &place : UsualRootPlaces())
        if (WithinOrSame(folder, place))
            return TServerRootPlace::Usual;
    return TServerRootPlace::Elsewhere;
}

QString AcceptedServerRoot(TksDM &dm, const QString &folder)
{
    const QString canonical = CanonicalFolder(folder);
    switch (ServerRootPlace(canonical)) {
    case TServerRootPlace::Usual: return canonical;
    case TServerRootPlace::Forbidden:
        TellRefusedOnce(dm, QStringLiteral("root:") + canonical,
                        dm.DoLocalize(kFileRootRefusedTextId,
                                      QStringLiteral("Mape \"%s1%\" strežnik ne sme uporabljati za datoteke: v njej so "
                                                     "datoteke, ki jih program ali namizje bere ob zagonu."),
                                      {QDir::toNativeSeparators(folder)}),
                        QStringLiteral("File roots: the folder \"%1\" (\"%2\") is, holds or lies in the home folder's "
                                       "start-up files; the server may not use it.")
                                .arg(folder, canonical));
        return QString();
    case TServerRootPlace::Elsewhere: break;
    }
    const QString valueName = ConsentValueName(dm);
    if (dm.GetFromCurrentUser(valueName) == canonical)
        return canonical;
    if (RefusedRoots(dm).contains(QStringLiteral("root:") + canonical))
        return QString();
    TMessageBoxRequest box;
    box.Owner = DialogOwnerForm();
    box.Caption = dm.DoLocalize(kConfirmFileCaptionTextId, QStringLiteral("Potrditev"));
    box.Text = dm.DoLocalize(kConfirmFileRootTextId,
                             QStringLiteral("Strežnik želi za datoteke uporabljati mapo\n\"%s1%\"\nki ni med "
                                            "dokumenti, podatki ali začasnimi datotekami. Ali to dovolite?"),
                             {QDir::toNativeSeparators(canonical)});
    box.Flags = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
    if (Dialogs().MessageBox(box) == IDYES) {
        dm.SetToCurrentUser(valueName, canonical);
        dm._ClientLog(QStringLiteral("File roots: the user allowed the folder \"%1\".").arg(canonical), false, true);
        return canonical;
    }
    AddRefusedRoot(dm, QStringLiteral("root:") + canonical);
    dm._ClientLog(QStringLiteral("File roots: the user did not allow the folder \"%1\".").arg(canonical), false, true);
    return QString();
}

QString TksDM::GetDocSyncPath()
{
    // Path tokens of the preference and the variable are taken as written until the data module expands
    // them.
    QString folder = UserPreferences.Value(QStringLiteral("DocSyncPath"));
    if (folder.isEmpty() && ksVariableCDS && ksVariableCDS->Active()) {
        TClientDataSetRecords variables(ksVariableCDS.get());
        folder = GetVariableValue(QStringLiteral("DocSyncPath"), &variables, false).ToString();
    }
    if (folder.isEmpty()) {
        // The database's name becomes one folder's name: anything else would lead out of the documents.
        if (!DatabaseNameUsable(*this))
            return QString();
        try {
            folder = RootWithSlash(GetMyDocumentsFolder()) + QStringLiteral("Dokumenti ") + SQLDatabaseName;
        } catch (const Exception &) {
            folder = RootWithSlash(QDir::homePath()) + QStringLiteral("Dokumenti ") + SQLDatabaseName;
        }
    }
    folder = RootWithSlash(folder);
    if (AcceptedServerRoot(*this, folder).isEmpty())
        return QString();
    if (!MakePrivatePath(folder)) {
        ShowErrorBox(LocalizeText(848, QStringLiteral("Prišlo do napake pri ustvarjanju mape (%s1%): "), {folder}) +
                     QStringLiteral("The folder could not be created."));
    }
    return folder;
}

QString ServerPath(TksDM &dm, const QString &path)
{
    QString p = dm.ParsePathConsts(path);
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

QString CanonicalClientPath(const QString &path)
{
    // A relative path would depend on the program's working folder (a drive letter is one here too): it
    // names no place the server may use.
    if (path.trimmed().isEmpty() || !QDir::isAbsolutePath(path))
        return QString();
    const QString clean = QDir::cleanPath(path);
    // The longest part that exists is resolved through its links; the rest is appended as written.
    QString head = clean;
    QString tail;
    while (!head.isEmpty() && head != QLatin1String("/") && !QFileInfo::exists(head)) {
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        tail = head.mid(slash) + tail;
        head = slash <= 0 ? QStringLiteral("/") : head.left(slash);
    }
    const QString canonical = QFileInfo(head).canonicalFilePath();
    if (canonical.isEmpty())
        return clean;
    return canonical == QLatin1String("/") ? (tail.isEmpty() ? canonical : tail) : canonical + tail;
}

QStringList ClientFileRoots(TksDM &dm)
{
    // The session's own temporary folder, then the folders the server names, each checked for its place.
    QStringList wanted{dm.SessionTempFolder(), dm.GetDocSyncPath()};
    if (DatabaseNameUsable(dm))
        for (const char *root : {"%MYDOCSPATH%dv\\%DATABASENAME%\\", "%TMPDIRPATH%dv\\%DATABASENAME%\\"})
            wanted << AcceptedServerRoot(dm, ServerPath(dm, QString::fromLatin1(root)));
    // The folders the user configured are the user's choice, yet never the home folder or its start-up files.
    QStringList configured;
    SplitText(configured, dm.GetFromCurrentUser(QStringLiteral("ClientFileRoots")), QStringLiteral(";"));
    for (const QString &folder : configured)
        if (!folder.trimmed().isEmpty() &&
            ServerRootPlace(CanonicalFolder(folder.trimmed())) != TServerRootPlace::Forbidden)
            wanted << folder;
    wanted += dm.UserPickedFiles;
    QStringList roots;
    for (const QString &w : wanted) {
        const QString c = WithoutTrailingSlash(CanonicalClientPath(w.trimmed()));
        // A root must name a folder below the file system's root: "/" would let everything through.
        if (c.size() > 1 && !roots.contains(c))
            roots << c;
    }
    return roots;
}

TRootMatch MatchClientRoots(TksDM &dm, const QString &canonicalPath)
{
    if (canonicalPath.isEmpty())
        return TRootMatch::Outside;
    const QString path = WithoutTrailingSlash(canonicalPath);
    const QStringList roots = ClientFileRoots(dm);
    // A root inside another root is still a root: it is never deleted.
    if (roots.contains(path))
        return TRootMatch::Root;
    for (const QString &root : roots)
        if (Contains(root, path))
            return TRootMatch::Inside;
    return TRootMatch::Outside;
}

QString AllowedClientPath(TksDM &dm, const QString &serverPath)
{
    const QString canonical = CanonicalClientPath(serverPath);
    const TRootMatch match = MatchClientRoots(dm, canonical);
    if (match == TRootMatch::Inside)
        return canonical;
    // A file the user picked is a root of its own and may be used itself.
    if (match == TRootMatch::Root && !QFileInfo(canonical).isDir())
        return canonical;
    return QString();
}

QString RefusedAnswer(const QString &path) { return QStringLiteral("REFUSED|") + path; }

void RefusePath(TReplyWalk &walk, const QString &path)
{
    const QString text = walk.DM.DoLocalize(kPathOutsideRootsTextId,
                                            QStringLiteral("Pot \"%s1%\" ni v nobeni od map, s katerimi sme "
                                                           "strežnik delati. Zahteva je zavrnjena."),
                                            {path});
    walk.Append(text);
    if (!walk.HandleSilenty)
        ShowErrorBox(text);
    walk.Msg.Set_AnswerCode(RefusedAnswer(path));
    walk.Msg.Set_Handled(true);
    walk.Repeat();
}

bool IsExecutableFileKind(const QString &file)
{
    static const QStringList kinds{QStringLiteral("desktop"), QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("exe"),
                                   QStringLiteral("bat"), QStringLiteral("cmd"), QStringLiteral("com"), QStringLiteral("msi"),
                                   QStringLiteral("py"), QStringLiteral("pl"), QStringLiteral("jar"), QStringLiteral("appimage"),
                                   QStringLiteral("run"), QStringLiteral("ps1"), QStringLiteral("vbs"),
                                   QStringLiteral("js"), QStringLiteral("scr"), QStringLiteral("lnk")};
    const QFileInfo fi(file);
    return kinds.contains(fi.suffix().toLower()) || (fi.isFile() && fi.isExecutable());
}

void OpenStoredFile(TksDM &dm, const QString &file)
{
    if (IsExecutableFileKind(file) && !ConfirmFileAction(file, false))
        return;
    if (!dm.ShellOpenStep) {
        // Without its own error box the shell opens the folder itself when nothing opens the file.
        ShellOpen(file, QString(), QString(), SW_SHOWNORMAL, false);
        return;
    }
    if (dm.ShellOpenStep(file, QString()) <= 32)
        dm.ShellOpenStep(QFileInfo(file).absolutePath(), QString());
}

bool ConfirmFileAction(const QString &canonicalPath, bool run)
{
    const QString native = QDir::toNativeSeparators(canonicalPath);
    const QString text =
            run ? DoLocalize(kConfirmRunFileTextId, QStringLiteral("Strežnik želi zagnati program\n\"%s1%\"\nin počakati, "
                                                                    "da se konča. Ali ga želite zagnati?"),
                             {native})
                : DoLocalize(kConfirmOpenFileTextId,
                             QStringLiteral("Strežnik želi odpreti datoteko\n\"%s1%\"\nAli jo želite odpreti?"), {native});
    TMessageBoxRequest box;
    box.Owner = DialogOwnerForm();
    box.Caption = DoLocalize(kConfirmFileCaptionTextId, QStringLiteral("Potrditev"));
    box.Text = text;
    box.Flags = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
    return Dialogs().MessageBox(box) == IDYES;
}
