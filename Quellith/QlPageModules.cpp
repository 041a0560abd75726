/*
 * Answers the calls a browser page makes by module name, member name and a list of arguments. Call
 * wraps the result or the error in a map, Run checks that the page is served and picks the
 * handler, and the handler picks the member and reads its arguments by position. The file and
 * folder members share chosenFiles and chosenFolders: the dialogs fill them and Reaches consults
 * them, so outside the library's temporary folder the user has to pick a place before the page can
 * read or write there. The serial, signature pad and terminal objects are made at first use and
 * kept for later calls.
 */
#include "Quellith/QlPageModules.h"

#include "Quellith/QlCom.h"
#include "Quellith/QlCrypto.h"
#include "Quellith/QlLog.h"
#include "Quellith/QlNetClient.h"
#include "Quellith/QlScanning.h"
#include "Quellith/QlSerialModules.h"
#include "Quellith/QlSession.h"
#include "Quellith/QlSessionFiles.h"
#include "Quellith/QlSignaturePads.h"
#include "Platform/os/PrivateFiles.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/DialogService.h"

#include "Quellith/QlPageCall.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

namespace {

// A page shows its modules' errors to the user: they speak the session's language, Slovenian unless the
// session works in another one.
QString PageText(const char *english, const char *slovenian)
{
    // An empty language counts as Slovenian too, so errors raised before the session has a
    // language still have a text.
    const QString language = TQlSession::Instance().Language();
    return QString::fromUtf8(language.isEmpty() || language == QLatin1String("SVN") ? slovenian : english);
}


// Does not return, which is why the handlers that end with this call need no return value after
// it.
[[noreturn]] void UnknownMember(const QString &module, const QString &member)
{
    throw EQlFailure(PageText("%1 has no member %2.", "%1 nima člana %2.").arg(module, member));
}

QByteArray ReadWhole(const QString &path)
{
    QFile f(path);
    // A file that exists but cannot be opened gives the same message as a missing one.
    if (!f.open(QIODevice::ReadOnly))
        throw EQlFailure(PageText("Could not find file '%1'.", "Datoteke '%1' ni mogoče najti.").arg(path));
    return f.readAll();
}

// Creates the missing parent folders first, then either replaces the file or adds to its end. The
// callers in this class pass a path that has gone through Confined.
void WriteWhole(const QString &path, const QByteArray &bytes, bool append)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw EQlFailure(PageText("Could not create the folder '%1'.", "Mape '%1' ni mogoče ustvariti.").arg(info.absolutePath()));
    if (!append) {
        // A file written anew replaces the earlier one only once it is whole.
        try {
            WriteWholeFile(path, bytes);
        } catch (const EFileWrite &e) {
            // Turned into EQlFailure so that the callers meet one kind of failure for the folder,
            // the replacement and the append.
            throw EQlFailure(e.Message());
        }
        return;
    }
    QFile f(path);
    // Append mode creates the file when it is missing. A write that takes fewer bytes than given
    // counts as a failure.
    if (!f.open(QIODevice::Append) || f.write(bytes) != bytes.size())
        throw EQlFailure(PageText("Could not write the file '%1'.", "Datoteke '%1' ni mogoče zapisati.").arg(path));
}

// Gives 32 lower-case hex digits; File and Utils share it, so the same bytes have the same hash in
// both modules.
QString Md5Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString SessionFolder()
{
    const QString appId = TQlSession::Instance().AppId();
    return appId.isEmpty() ? QStringLiteral("dv") : appId;
}

// Absolute and clean, with the links of the part that exists followed; "" for a dangling link, which a
// write would follow to wherever it points.
QString PageCanonicalPath(const QString &path)
{
    // A blank path would otherwise resolve to the current folder, so it ends here as "", which
    // Reaches refuses.
    if (path.trimmed().isEmpty())
        return QString();
    const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QString head = clean;
    QString tail;
    // Climbs to the nearest existing folder and keeps the rest in tail, because only an existing
    // path can be made canonical. With "/home/u" existing, "/home/u/new/a.txt" first moves
    // "/a.txt" and then "/new" into tail, which ends as "/new/a.txt" with head "/home/u".
    while (head != QLatin1String("/") && !QFileInfo::exists(head)) {
        // QFileInfo::exists follows links, so a link to a missing target looks absent. Without
        // this test its name would pass into tail as if it were a plain new file.
        if (QFileInfo(head).isSymLink())
            return QString();
        const qsizetype slash = head.lastIndexOf(QLatin1Char('/'));
        tail = head.mid(slash) + tail;
        // A slash at position 0 means the parent is the root; left(0) would give an empty head
        // instead of "/".
        head = slash <= 0 ? QStringLiteral("/") : head.left(slash);
    }
    const QString canonical = QFileInfo(head).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    // The root already ends in a slash and tail begins with one, so joining them would give "//x";
    // tail alone is the full path then.
    return canonical == QLatin1String("/") && !tail.isEmpty() ? tail : canonical + tail;
}

bool PathWithin(const QString &root, const QString &path)
{
    // The slash after the root keeps "/home/u/docs" from matching "/home/u/docs2". A root of "/"
    // has its slash already, and an empty root contains nothing. Both paths must be canonical,
    // since the comparison is plain text.
    return !root.isEmpty() && (path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')));
}

// The library's own folder of the session's temporary files.
QString OwnTempFolder()
{
    const QString base = PrivateTempBaseFolder();
    // Made canonical like the paths it is compared with; otherwise a link above the temporary
    // folder would make PathWithin miss files inside it. Without a base folder the result is "",
    // which matches no path.
    return base.isEmpty() ? QString() : PageCanonicalPath(base + QStringLiteral("_Sorvel"));
}

// The client object's user settings through its events 3 and 4.
TQlNetClient &CurrentClient()
{
    // Looked up anew for each call and not kept, so a change of the session's client takes effect
    // at the next call. The scanner settings and the registry members depend on it.
    TQlNetClient *client = TQlSession::Instance().CurrentClient();
    if (!client)
        throw EQlFailure(PageText("There is no client object for the user's settings.", "Za nastavitve uporabnika ni odjemalca."));
    return *client;
}

} // namespace

QString QlOriginOf(const QString &url)
{
    const QUrl u(url);
    if (u.host().isEmpty() || u.scheme().isEmpty())
        return QString();
    // Fills in the usual port so that an https address without a port equals the same address with
    // :443 written out. Other schemes without a port get -1, which still compares equal between
    // two such addresses.
    const int defaultPort = u.scheme() == QLatin1String("https") ? 443 : u.scheme() == QLatin1String("http") ? 80 : -1;
    return u.scheme().toLower() + QStringLiteral("://") + u.host().toLower() + QLatin1Char(':') +
           QString::number(u.port(defaultPort));
}

bool QlIsSessionOrigin(const QString &pageUrl)
{
    const QString server = QlOriginOf(TQlSession::Instance().ServerUrl());
    // The test for an empty server origin matters: without it, a session with no server address
    // would match a page whose own origin is empty.
    return !server.isEmpty() && server == QlOriginOf(pageUrl);
}

TQlPageModules::TQlPageModules(std::function<bool()> served, TQlPageCall call)
    : served(std::move(served)), call(std::move(call))
{
}

// Defined here because the header only forward-declares the serial, terminal and signature pad
// classes, and unique_ptr needs the complete types to delete them.
TQlPageModules::~TQlPageModules() = default;

// An object made with an empty function serves nothing, and calling an empty std::function would
// throw.
bool TQlPageModules::Served() const { return served && served(); }

// Keeps exceptions from leaving the invokable method: the page gets a map with either "ok" or
// "error", and the same message goes to the debug log. A member without a result gives "ok" with a
// null value.
QVariantMap TQlPageModules::Call(const QString &module, const QString &member, const QVariantList &args)
{
    try {
        return {{QStringLiteral("ok"), Run(module, member, args)}};
    } catch (const std::exception &e) {
        TQlLog::Instance().WriteDebug(QStringLiteral("Page module %1.%2: %3").arg(module, member, QString::fromUtf8(e.what())));
        return {{QStringLiteral("error"), QString::fromUtf8(e.what())}};
    }
}

QVariant TQlPageModules::Run(const QString &module, const QString &member, const QVariantList &args)
{
    // Asked at each call and not once at construction, because the browser may have gone on to
    // another page while this object lives.
    if (!Served())
        throw EQlFailure(QStringLiteral("Error"));
    // Until the browser instance sets NetClient, a call to this module falls through to the
    // unknown module error at the end.
    if (module == QLatin1String("netClient") && NetClient)
        return NetClient(member, args);
    if (module == QLatin1String("pathModule"))
        return Path(member, args);
    if (module == QLatin1String("cryptographyModule"))
        return Cryptography(member, args);
    if (module == QLatin1String("directoryModule"))
        return Directory(member, args);
    if (module == QLatin1String("fileModule"))
        return File(member, args);
    if (module == QLatin1String("serialPortModule"))
        return Serial(member, args);
    if (module == QLatin1String("registryModule"))
        return Registry(member, args);
    if (module == QLatin1String("utilsModule"))
        return Utils(member, args);
    if (module == QLatin1String("signotecSignaturePadModule"))
        return Signotec(member, args);
    if (module == QLatin1String("posTerminalModule"))
        return Pos(member, args);
    if (module == QLatin1String("scanModule") && member == QLatin1String("GetPDFAsBase64String")) {
        QString error;
        // The scan writes a PDF file that is read, removed and handed to the page as Base64 text,
        // so the page never gets its path. The error is tested before the empty name: an empty
        // name without an error gives the page null.
        const QString file = QlScanToPdfFile(QlScannerStore(CurrentClient()), QlScanTargetPath(), error);
        if (!error.isEmpty())
            throw EQlFailure(error);
        if (file.isEmpty())
            return QVariant();
        const QByteArray pdf = ReadWhole(file);
        QFile::remove(file);
        return QString::fromLatin1(pdf.toBase64());
    }
    throw EQlFailure(PageText("There is no page module %1.", "Modula strani %1 ni.").arg(module));
}

bool TQlPageModules::Reaches(const QString &path) const
{
    // Both sides of the comparison are canonical, so a link inside a chosen folder that points
    // elsewhere is judged by its target. A path that cannot be resolved is refused.
    const QString canonical = PageCanonicalPath(path);
    if (canonical.isEmpty())
        return false;
    // A chosen file matches by its exact path and opens nothing beside it, while the temporary
    // folder and the chosen folders count with their contents.
    if (chosenFiles.contains(canonical) || PathWithin(OwnTempFolder(), canonical))
        return true;
    for (const QString &folder : chosenFolders)
        if (PathWithin(folder, canonical))
            return true;
    return false;
}

QString TQlPageModules::Confined(const QString &path) const
{
    if (!Reaches(path))
        throw EQlFailure(PageText("The page may not use '%1': it lies outside the folders chosen for it.", "Stran ne sme uporabiti '%1': ni v mapah, izbranih zanjo.").arg(path));
    // Callers that use this result work on the resolved path that was judged and not on the page's
    // spelling of it.
    return PageCanonicalPath(path);
}

void TQlPageModules::ConfirmOutside(const QString &what, const QStringList &paths) const
{
    // One path outside is enough to ask, and a single question covers them all. A move from a
    // chosen folder to another place therefore asks once and shows both ends. An empty list counts
    // as inside and returns without a question.
    bool inside = true;
    for (const QString &p : paths)
        inside = inside && Reaches(p);
    if (inside)
        return;
    TMessageBoxRequest r;
    // Both texts are filled in by one arg call, so a "%1" or "%2" inside a file name is shown as
    // it is and not replaced in a second pass.
    r.Caption = QStringLiteral("dv");
    r.Text = PageText("The page wants to %1 \"%2\", outside the folders chosen for it. Allow it?", "Stran zahteva %1: \"%2\" ni v mapah, izbranih zanjo. Ali to dovolite?")
                     .arg(what, paths.join(QStringLiteral("\" → \"")));
    // The second button, No, is the default, so pressing Enter without reading declines.
    r.Flags = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
    if (Dialogs().MessageBox(r) != IDYES)
        throw EQlFailure(PageText("The page may not %1 '%2': the user declined.", "Uporabnik strani ni dovolil: %1 '%2'.").arg(what, paths.first()));
}

QVariant TQlPageModules::Path(const QString &m, const QVariantList &a)
{
    // An absolute part discards what came before it, and empty parts are skipped: "a", "", "b"
    // gives "a/b", "a/", "b" gives "a/b" too, and "a", "/c" gives "/c". This member takes a list
    // of any length, so it runs before the first argument is singled out.
    if (m == QLatin1String("Combine")) {
        QString path;
        for (const QVariant &v : a) {
            const QString part = v.toString();
            if (part.isEmpty())
                continue;
            if (QDir::isAbsolutePath(part) || path.isEmpty())
                path = part;
            else
                path += (path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + part;
        }
        return path;
    }
    const QString p = PageArg(a, 0);
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text. A path that ends in
    // a slash gives an empty name.
    if (m == QLatin1String("GetFileName"))
        return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
    if (m == QLatin1String("GetExtension")) {
        const QString name = p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // The result keeps its dot and starts at the last one: "a.tar.gz" gives ".gz". A name
        // without a dot or with a dot at its end gives an empty text.
        return dot < 0 || dot == name.size() - 1 ? QString() : name.mid(dot);
    }
    if (m == QLatin1String("GetFileNameWithoutExtension")) {
        const QString name = p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // Cuts at the last dot only, so "a.tar.gz" gives "a.tar", and a name such as ".profile"
        // gives an empty text.
        return dot < 0 ? name : name.left(dot);
    }
    if (m == QLatin1String("GetFullPath")) // "%MyDocuments%" and the like name the user's folders
        return QDir::cleanPath(QDir::current().absoluteFilePath(QlParsePath(p)));
    if (m == QLatin1String("GetDirectoryName")) {
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        // The parent of "/a" is "/", of "/a/b" it is "/a", and a bare name has none.
        return slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : p.left(slash);
    }
    if (m == QLatin1String("GetTempFileName") || m == QLatin1String("GetTempFileName2")) {
        const QString path = QlSessionTempFilePath(SessionFolder(), p, TQlSession::Instance().SessionId());
        // GetTempFileName hands its path to QlDeleteOnUnload in every case, GetTempFileName2 only
        // when its second argument is true.
        if (m == QLatin1String("GetTempFileName") || PageBoolArg(a, 1, false))
            QlDeleteOnUnload(path);
        return path;
    }
    UnknownMember(QStringLiteral("pathModule"), m);
}

namespace {

// A store location as a page names it ("CurrentUser", "LocalMachine") or numbers it (1, 2); 0 for neither.
int StoreLocationArg(const QVariantList &args, int i)
{
    // The names match in upper or lower case. Other text becomes 0 through toInt, while a number
    // passes through unchanged, even one besides 1 and 2.
    const QString text = PageArg(args, i).trimmed();
    if (text.compare(QLatin1String("CurrentUser"), Qt::CaseInsensitive) == 0)
        return 1;
    if (text.compare(QLatin1String("LocalMachine"), Qt::CaseInsensitive) == 0)
        return 2;
    return text.toInt();
}

} // namespace

QVariant TQlPageModules::Cryptography(const QString &m, const QVariantList &a)
{
    if (m == QLatin1String("GetCurrentCertificateThumbprint")) {
        const QString t = TQlSession::Instance().ClientCertificateThumbprint();
        // No certificate gives the page null and not an empty string.
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    if (m == QLatin1String("GetNewGuid"))
        return QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (m == QLatin1String("SignXml"))
        return QlSignXmlWithStoreCertificate(PageArg(a, 0), PageArg(a, 1), StoreLocationArg(a, 2));
    UnknownMember(QStringLiteral("cryptographyModule"), m);
}

QVariant TQlPageModules::Directory(const QString &m, const QVariantList &a)
{
    const QString p = PageArg(a, 0);
    if (m == QLatin1String("Create")) {
        // Makes the missing parent folders as well, and succeeds when the folder already exists.
        if (!QDir().mkpath(Confined(p)))
            throw EQlFailure(PageText("Could not create the folder '%1'.", "Mape '%1' ni mogoče ustvariti.").arg(p));
        return QVariant();
    }
    if (m == QLatin1String("Delete")) {
        QDir d(p);
        // Tested before the question, so the user is not asked about a folder that does not exist.
        if (!d.exists())
            throw EQlFailure(PageText("Could not find a part of the path '%1'.", "Mape '%1' ni mogoče najti.").arg(p));
        const bool recursive = PageBoolArg(a, 1, false);
        ConfirmOutside(recursive ? PageText("delete the folder and all it holds", "brisanje mape in vsega v njej") : PageText("delete the folder", "brisanje mape"), {p});
        // Without the recursive argument only an empty folder goes, since rmdir leaves one with
        // contents in place.
        const bool done = recursive ? d.removeRecursively() : QDir().rmdir(p);
        if (!done)
            throw EQlFailure(PageText("The directory is not empty: '%1'.", "Mapa '%1' ni prazna.").arg(p));
        return QVariant();
    }
    if (m == QLatin1String("Exists"))
        return QFileInfo(p).isDir();
    if (m == QLatin1String("GetDirectories") || m == QLatin1String("GetFiles")) {
        QDir d(Confined(p));
        if (!d.exists())
            throw EQlFailure(PageText("Could not find a part of the path '%1'.", "Mape '%1' ni mogoče najti.").arg(p));
        // In Qt's filters "*.*" needs a dot in the name; it is turned into "*" below so that names
        // without an extension are listed too.
        const QString pattern = a.size() > 1 ? PageArg(a, 1) : QStringLiteral("*");
        const QStringList filters{pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern};
        // Hidden entries are included, "." and ".." are left out, and the list is sorted by name.
        // The paths start with the canonical folder, so they may differ from the spelling the page
        // passed in.
        const QFileInfoList entries = d.entryInfoList(filters,
                                                      (m == QLatin1String("GetFiles") ? QDir::Files : QDir::Dirs) |
                                                              QDir::NoDotAndDotDot | QDir::Hidden,
                                                      QDir::Name);
        QStringList paths;
        for (const QFileInfo &e : entries)
            paths << e.absoluteFilePath();
        return paths;
    }
    if (m == QLatin1String("Move")) {
        // Source and target are both given, because moving a folder out of a chosen place matters
        // as much as moving one in.
        ConfirmOutside(PageText("move the folder", "premik mape"), {p, PageArg(a, 1)});
        if (!QDir().rename(p, PageArg(a, 1)))
            throw EQlFailure(PageText("Could not move '%1' to '%2'.", "'%1' ni mogoče premakniti v '%2'.").arg(p, PageArg(a, 1)));
        return QVariant();
    }
    if (m == QLatin1String("SelectDir")) {
        TFolderDialogRequest r;
        r.AllowNewFolder = true;
        QString folder;
        if (!Dialogs().BrowseFolder(r, folder))
            return QVariant();
        // This is what opens the folder to later calls from the page. The canonical path is
        // remembered, while the page gets the folder as the dialog returned it. A folder that
        // cannot be resolved is not remembered, so later reads and writes there are refused.
        if (const QString chosen = PageCanonicalPath(folder); !chosen.isEmpty())
            chosenFolders << chosen;
        return folder;
    }
    if (m == QLatin1String("GetCurrentClientDir"))
        return QlLibraryFolder();
    if (m == QLatin1String("GetCurrentDir"))
        return QDir::currentPath();
    UnknownMember(QStringLiteral("directoryModule"), m);
}

QVariant TQlPageModules::File(const QString &m, const QVariantList &a)
{
    const QString p = PageArg(a, 0);
    if (m == QLatin1String("SelectSaveFile")) {
        TFileDialogRequest r;
        r.FileName = p;
        r.Filter = PageArg(a, 1);
        QString file;
        if (!Dialogs().SaveFile(r, file))
            return QVariant();
        // The file need not exist yet: PageCanonicalPath resolves the existing folder and adds the
        // new name, so a later WriteAllText to the same path matches.
        if (const QString chosen = PageCanonicalPath(file); !chosen.isEmpty())
            chosenFiles << chosen;
        return file;
    }
    if (m == QLatin1String("SelectOpenFile") || m == QLatin1String("SelectOpenFiles")) {
        TFileDialogRequest r;
        // Here the first argument is the dialog's filter and not a path.
        r.Filter = p;
        r.MultiSelect = m == QLatin1String("SelectOpenFiles");
        QStringList files;
        if (!Dialogs().OpenFile(r, files) || files.isEmpty())
            return QVariant();
        for (const QString &f : files)
            if (const QString chosen = PageCanonicalPath(f); !chosen.isEmpty())
                chosenFiles << chosen;
        // SelectOpenFiles returns a list even for one file, SelectOpenFile a single string;
        // files.first() is valid because an empty list has returned above.
        return r.MultiSelect ? QVariant(files) : QVariant(files.first());
    }
    if (m == QLatin1String("WriteAllText") || m == QLatin1String("AppendAllText")) {
        // The text is written as UTF-8 without a byte order mark, and ReadAllText decodes it the
        // same way.
        WriteWhole(Confined(p), PageArg(a, 1).toUtf8(), m == QLatin1String("AppendAllText"));
        return QVariant();
    }
    if (m == QLatin1String("WriteAllBytes")) {
        const auto decoded = QByteArray::fromBase64Encoding(PageArg(a, 1).toLatin1());
        if (!decoded)
            throw EQlFailure(PageText("The input is not a valid Base-64 string.", "Vhod ni veljavno besedilo Base-64."));
        WriteWhole(Confined(p), *decoded, false);
        return QVariant();
    }
    if (m == QLatin1String("ReadAllText"))
        return QString::fromUtf8(ReadWhole(Confined(p)));
    // Base64 carries the bytes unchanged. ReadAllText would replace sequences that are not valid
    // UTF-8, so binary files belong here.
    if (m == QLatin1String("ReadAllBytes"))
        return QString::fromLatin1(ReadWhole(Confined(p)).toBase64());
    if (m == QLatin1String("CalculateHash"))
        return Md5Hex(ReadWhole(Confined(p)));
    if (m == QLatin1String("Delete")) {
        // A folder fails this test, so this member cannot remove one. The check comes before the
        // question to the user.
        if (!QFileInfo(p).isFile())
            throw EQlFailure(PageText("File '%1' does not exist.", "Datoteka '%1' ne obstaja.").arg(p));
        ConfirmOutside(PageText("delete the file", "brisanje datoteke"), {p});
        if (!QFile::remove(p))
            throw EQlFailure(PageText("Could not delete the file '%1'.", "Datoteke '%1' ni mogoče izbrisati.").arg(p));
        return QVariant();
    }
    if (m == QLatin1String("Move") || m == QLatin1String("Copy")) {
        const QString target = PageArg(a, 1);
        if (!QFileInfo(p).isFile())
            throw EQlFailure(PageText("Could not find file '%1'.", "Datoteke '%1' ni mogoče najti.").arg(p));
        // A copy reads and writes: both ends must be the page's. A move only changes places, which the
        // user may allow.
        if (m == QLatin1String("Copy")) {
            Confined(p);
            Confined(target);
        } else {
            ConfirmOutside(PageText("move the file", "premik datoteke"), {p, target});
        }
        // Its result is not looked at: if the folder could not be made, the move or copy below
        // fails and reports it.
        QDir().mkpath(QFileInfo(target).absolutePath());
        bool done = true;
        if (m == QLatin1String("Move")) {
            // QFile::rename does not overwrite, so a move onto an existing file fails, whereas the
            // copy replaces its target.
            done = QFile::rename(p, target);
        } else {
            try {
                // An earlier copy stays until the new one is whole.
                CopyFileOver(p, target);
            } catch (const Exception &) {
                // Recorded instead of thrown on, so that a failed copy and a failed move leave
                // through the same check with the two paths named.
                done = false;
            }
        }
        if (!done)
            throw EQlFailure((m == QLatin1String("Move")
                                      ? PageText("Could not move '%1' to '%2'.", "Datoteke '%1' ni mogoče premakniti v '%2'.")
                                      : PageText("Could not copy '%1' to '%2'.", "Datoteke '%1' ni mogoče kopirati v '%2'."))
                                     .arg(p, target));
        return QVariant();
    }
    if (m == QLatin1String("Exists"))
        return QFileInfo(p).isFile();
    if (m == QLatin1String("Execute")) {
        // A page may not start anything behind the user's back: the user says yes first, and the file
        // opens with the desktop's own program for it, never through a shell.
        if (!QFileInfo::exists(p))
            throw EQlFailure(PageText("File '%1' does not exist.", "Datoteka '%1' ne obstaja.").arg(p));
        TMessageBoxRequest r;
        r.Caption = QStringLiteral("dv");
        r.Text = PageText("The page wants to open \"%1\". Open it?", "Stran želi odpreti datoteko \"%1\". Jo odprem?").arg(p);
        r.Flags = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;
        // Unlike ConfirmOutside, this question also comes for files the user has chosen: picking a
        // file allows reading and writing it, not opening it.
        if (Dialogs().MessageBox(r) != IDYES)
            throw EQlFailure(PageText("Opening \"%1\" was declined.", "Odpiranje \"%1\" ni bilo dovoljeno.").arg(p));
        // The path is made absolute first, because a local file URL needs one.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(p).absoluteFilePath())))
            throw EQlFailure(PageText("\"%1\" could not be opened.", "\"%1\" ni mogoče odpreti.").arg(p));
        return QVariant();
    }
    UnknownMember(QStringLiteral("fileModule"), m);
}

QVariant TQlPageModules::Serial(const QString &m, const QVariantList &a)
{
    // Made at the first call and kept, so the ports opened by one call are there for the next. It
    // gets the page call so that it can run script functions of the page.
    if (!serial)
        serial = std::make_unique<TQlSerialPortModule>(call);
    const QString port = PageArg(a, 0);
    if (m == QLatin1String("Open")) {
        // Open comes in two shapes: with up to two arguments the second is the last parameter, so
        // "COM1", "x" becomes Open("COM1", 100, true, true, "x"). With more, the second is a
        // number and the text moves to the fifth place.
        if (a.size() <= 2)
            serial->Open(port, 100, true, true, PageArg(a, 1));
        else
            serial->Open(port, PageIntArg(a, 1, 100), PageBoolArg(a, 2, true), PageBoolArg(a, 3, true), PageArg(a, 4));
    } else if (m == QLatin1String("Write")) {
        serial->Write(port, PageArg(a, 1));
    } else if (m == QLatin1String("StartReadSerialPort")) {
        serial->StartReadSerialPort(port, PageIntArg(a, 1, 100), PageBoolArg(a, 2, true), PageBoolArg(a, 3, true), PageArg(a, 4));
    } else if (m == QLatin1String("SetReturnDataType")) {
        // The first argument is a number here and is read again as one; port holds its text and
        // goes unused.
        serial->SetReturnDataType(PageIntArg(a, 0, 2));
    } else if (m == QLatin1String("SetLogEventHandler")) {
        serial->SetLogEventHandler(port);
    } else if (m == QLatin1String("Close")) {
        serial->Close(port);
    } else if (m == QLatin1String("CloseAll")) {
        serial->CloseAll();
    } else {
        UnknownMember(QStringLiteral("serialPortModule"), m);
    }
    return QVariant();
}

QVariant TQlPageModules::Registry(const QString &m, const QVariantList &a)
{
    // Fetched before the member is looked at, so without a client even an unknown member reports
    // the missing client.
    TQlNetClient &client = CurrentClient();
    if (m == QLatin1String("GetFromCurrentUser")) {
        // The second, empty variant is the place for the answer: it is the one flagged true, and
        // it is read back after the event. If the event leaves it alone, the page gets an empty
        // string.
        std::vector<Variant> args{Variant(PageArg(a, 0)), Variant(QString())};
        client.RaiseEvent(NetClientEventsDisp::GetFromUserRegistry, args, {false, true});
        return args[1].ToString();
    }
    if (m == QLatin1String("SetToCurrentUser")) {
        std::vector<Variant> args{Variant(PageArg(a, 0)), Variant(PageArg(a, 1))};
        // Neither argument is flagged, as nothing is read back.
        client.RaiseEvent(NetClientEventsDisp::SetToUserRegistry, args, {false, false});
        return QVariant();
    }
    UnknownMember(QStringLiteral("registryModule"), m);
}

QVariant TQlPageModules::Utils(const QString &m, const QVariantList &a)
{
    // The text is hashed as Latin-1 bytes. For text beyond ASCII the result differs from
    // CalculateHash on a file that WriteAllText made from it, because that file holds UTF-8: "é"
    // is one byte here and two there.
    if (m == QLatin1String("GetHashFromString"))
        return Md5Hex(PageArg(a, 0).toLatin1());
    if (m == QLatin1String("GetHashFromBinary")) {
        const auto decoded = QByteArray::fromBase64Encoding(PageArg(a, 0).toLatin1());
        if (!decoded)
            throw EQlFailure(PageText("The input is not a valid Base-64 string.", "Vhod ni veljavno besedilo Base-64."));
        // The hash covers the decoded bytes, not the Base64 text, so it equals CalculateHash on a
        // file with the same contents.
        return Md5Hex(*decoded);
    }
    UnknownMember(QStringLiteral("utilsModule"), m);
}

QVariant TQlPageModules::Signotec(const QString &m, const QVariantList &a)
{
    // Made once and kept, since a capture is started by one call and stopped by another. It works
    // on the machine's pad and reaches the page's script through call.
    if (!signotec)
        signotec = std::make_unique<TQlSignotecManager>(QlMachinePad(), call);
    TQlSignotecManager &s = *signotec;
    if (m == QLatin1String("CheckConnection"))
        return s.CheckConnection(PageIntArg(a, 0, 0));
    if (m == QLatin1String("OpenSignatureTab"))
        return s.OpenSignatureTab(PageArg(a, 0), PageArg(a, 1), PageIntArg(a, 2, 0));
    if (m == QLatin1String("LoadPdf"))
        s.LoadPdf(PageArg(a, 0));
    else if (m == QLatin1String("ClearDisplay"))
        s.ClearDisplay();
    else if (m == QLatin1String("StartSignatureCapture"))
        s.StartSignatureCapture();
    else if (m == QLatin1String("StopSignatureCapture"))
        return s.StopSignatureCapture();
    else if (m == QLatin1String("CloseSignatureTab"))
        s.CloseSignatureTab(PageIntArg(a, 0, 0));
    else if (m == QLatin1String("SetStandbyImage"))
        s.SetStandbyImage(a.isEmpty() ? QStringLiteral("StandbyImage.jpg") : PageArg(a, 0));
    else if (m == QLatin1String("SetStandbyImageBase64"))
        s.SetStandbyImageBase64(PageArg(a, 0));
    else if (m == QLatin1String("SetStandbyImagePath"))
        s.SetStandbyImagePath(PageArg(a, 0));
    else if (m == QLatin1String("SetCaptureImagePath"))
        s.SetCaptureImagePath(PageArg(a, 0));
    else
        UnknownMember(QStringLiteral("signotecSignaturePadModule"), m);
    // Reached by the members without a result of their own; the ones that have one return it
    // directly from the chain.
    return QVariant();
}

QVariant TQlPageModules::Pos(const QString &m, const QVariantList &a)
{
    // One terminal object serves the page, so the request and the close go to the connection that
    // OpenConnection made earlier.
    if (!pos)
        pos = std::make_unique<TQlPosTerminalModule>(call);
    if (m == QLatin1String("OpenConnection"))
        pos->OpenConnection(PageArg(a, 0), PageArg(a, 1));
    else if (m == QLatin1String("SendAsciiRequest"))
        pos->SendAsciiRequest(PageArg(a, 0));
    else if (m == QLatin1String("CloseConnection"))
        pos->CloseConnection();
    else
        UnknownMember(QStringLiteral("posTerminalModule"), m);
    return QVariant();
}
