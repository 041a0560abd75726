#include "Client/session/TksDMMsgFilesRoots.h"

#include "Client/session/TksDM.h"
#include "Client/session/TksDMReplySteps.h"

#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kTextHelpers.h"
#include "Platform/ui/DialogService.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString WithoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool Contains(const QString &root, const QString &path)
{
    return path.size() > root.size() + 1 && path.startsWith(root) &&
           (root.endsWith(QLatin1Char('/')) || path.at(root.size()) == QLatin1Char('/'));
}

} // namespace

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
    QStringList wanted{dm.SessionTempFolder(), dm.GetDocSyncPath(),
                       ServerPath(dm, QStringLiteral("%MYDOCSPATH%dv\\%DATABASENAME%\\")),
                       ServerPath(dm, QStringLiteral("%TMPDIRPATH%dv\\%DATABASENAME%\\"))};
    QStringList configured;
    SplitText(configured, dm.GetFromCurrentUser(QStringLiteral("ClientFileRoots")), QStringLiteral(";"));
    wanted += configured;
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
