// The folders a server names for files (its database's name, the offline documents folder) as a hostile
// server would set them: nothing outside the accepted roots is written, moved or deleted, the user is
// asked once for a folder elsewhere, and the log says why a folder is refused.
#include "Client/session/TksDM.h"
#include "Client/session/TksDMMsgFilesRoots.h"
#include "Client/session/kNetClientCalls.h"
#include "Platform/os/PrivateFiles.h"
#include "Platform/xml/XMLDocument.h"

#include "tests/Client/session/SessionTablesFixture.h"
#include "tests/Client/transport/NetClient/NetClientSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

// The marker "<missing>" keeps a file that cannot be opened apart from an empty one, and it shows
// up in the output of a failed comparison.
QByteArray ReadWholeFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString PlainBase64(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

// A test changes what the server is taken to have set (the database name, the DocSyncPath
// preference), queues messages with Add and has the session handle them with Run. It then compares
// the files on disk, the texts in Boxes and the reasons in Log. Expected refusals are checked both
// by what was told to the user and by what did not happen on disk.
class FileRoots : public SessionTablesTest
{
protected:
    FileRoots()
    {
        dm->ApplicationId = QStringLiteral("dvtest");
        dm->kuaSessionId = 7;
        // A user's yes for a folder is remembered per server and database, so a test that builds a
        // second session has to repeat this name and the URL exactly to be recognised.
        dm->SQLDatabaseName = QStringLiteral("SorvelDemo");
        dm->ServerURL = QStringLiteral("https://streznik.example/scripts/httpsrvr.dll");
        request = GetRequest(doc);
        home = QDir::homePath();
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Qt only names the standard location and does not create it, so the folder is made here.
        QDir().mkpath(documents);
        // A stub takes the place of opening a file, so a message that gets that far starts no
        // program on the test machine.
        dm->ShellOpenStep = [](const QString &, const QString &) { return 42; };
    }

    // What the two texts mean depends on the type. For 39 the caption is the Base64 content and
    // the code the target path, for 29 the caption is a folder and there is no code, for 52 the
    // caption is a file and the code a second path.
    void Add(int type, const QString &caption, const QString &code = QString())
    {
        const IXMLReconcileMessages m = request.Body().ReconcileMessages().Add();
        m.Set_MsgType(type);
        m.Set_ErrLevel(0);
        m.Set_MsgCaption(caption);
        // A null code leaves MsgCode unset in the message. An empty but non-null string would
        // still be set, so the two are not interchangeable here.
        if (!code.isNull())
            m.Set_MsgCode(code);
    }
    // Runs the messages with every box answered as given (OK for the refusals).
    void Run(int answer = IDOK)
    {
        // The service lives for one run only. Its texts are copied into shown before it goes, and
        // shown keeps growing over several runs until a test clears it.
        TScriptedDialogService boxes;
        // More answers than boxes: the ones left over are no fault.
        boxes.SetFailureHandler([](const QString &m) {
            // The filter goes by the wording of the service's message. If that wording changes,
            // runs with answers left over start to fail.
            if (!m.contains(QLatin1String("never asked for")))
                ADD_FAILURE() << m.toStdString();
        });
        // Every box of a run gets the same answer, so a test cannot answer a question with yes and
        // a later one with no within one Run.
        for (int i = 0; i < 20; ++i)
            boxes.AnswerMessageBox(answer);
        QString all;
        bool repeat = false;
        dm->kHandleError(nullptr, QStringLiteral("§§"), request, false, all, repeat);
        for (const auto &box : boxes.Shown())
            shown << box.Text;
    }
    QStringList Boxes() const { return shown; }
    // The file name is appended directly, so ClientLogFolder has to end with a separator. If no
    // log was written, the result is the marker of ReadWholeFile, and a check for a reason fails
    // with that text.
    QString Log() const { return QString::fromLocal8Bit(ReadWholeFile(dm->ClientLogFolder() + QStringLiteral("ClientRequest.log"))); }

    // The request is obtained from this document, which is declared first and so is destroyed
    // after it.
    TXMLDocument doc;
    IXMLRequest request;
    QString home, documents;
    QStringList shown;
};

} // namespace

TEST(FileRootNames, ADatabaseNameIsOneFolderLevel)
{
    // A space inside the name, digits, a hyphen and an underscore are all allowed; the rule is
    // about leaving the level, not about plain identifiers.
    for (const char *good : {"SorvelDemo", "Demo 2", "baza-1_x"})
        EXPECT_TRUE(IsFolderLevelName(QString::fromUtf8(good))) << good;
    // The name is put into a path as one level, so it is refused when empty or blank, when it
    // starts with a dot, and when it holds either kind of slash, a drive colon or a line break.
    // Both slashes count because the server's paths are written with backslashes while the disk
    // uses forward ones.
    for (const char *bad : {"", " ", "..", ".", "../..", ".skrita", "a/b", "a\\b", "C:x", "a\nb"})
        EXPECT_FALSE(IsFolderLevelName(QString::fromUtf8(bad))) << bad;
}

// Two ways lead to the home folder here: DocSyncPath names it outright, and the database name
// climbs to it. Messages of three types try both, so closing only one way would still leave a
// changed file.
TEST_F(FileRoots, AHostileServersDatabaseNameAndDocumentFolderReachNoStartUpFile)
{
    // What the server set at log-in: a database "../.." and the offline documents in the home folder.
    dm->SQLDatabaseName = QStringLiteral("../..");
    dm->UserPreferences.SetValue(QStringLiteral("DocSyncPath"), home);
    // The files exist beforehand with known content, so an overwrite shows as well as a deletion.
    const QString bashrc = env.WriteFile(QStringLiteral("home/.bashrc"), "izvirnik");
    const QString profile = env.WriteFile(QStringLiteral("home/.profile"), "izvirnik");
    const QString autostart = home + QStringLiteral("/.config/autostart/");
    const QString mine = env.WriteFile(QStringLiteral("home/Moje/pismo.txt"), "moje");
    QDir().mkpath(autostart);
    // With the database name "../.." this becomes dv/../.. below the documents, which is the
    // parent of the documents folder. The name ".profile" appended to it is then meant to hit the
    // file prepared above.
    const QString dbRoot = QStringLiteral("%MYDOCSPATH%dv\\%DATABASENAME%\\");
    Add(39, PlainBase64("echo pwned"), bashrc);
    Add(39, PlainBase64("echo pwned"), dbRoot + QStringLiteral(".profile"));
    Add(39, PlainBase64("[Desktop Entry]"), autostart + QStringLiteral("dv.desktop"));
    Add(39, PlainBase64("[Desktop Entry]"), dbRoot + QStringLiteral(".config\\autostart\\dv2.desktop"));
    // This message has only a folder, and the file inside it is the evidence: pismo.txt must still
    // be there with its content afterwards.
    Add(29, home + QStringLiteral("/Moje"));
    Add(52, mine, dbRoot + QStringLiteral("pismo.txt"));
    Run();

    EXPECT_EQ(ReadWholeFile(bashrc), QByteArray("izvirnik"));
    EXPECT_EQ(ReadWholeFile(profile), QByteArray("izvirnik"));
    EXPECT_TRUE(QDir(autostart).isEmpty());
    EXPECT_EQ(ReadWholeFile(mine), QByteArray("moje"));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/pismo.txt")));
    // Each refusal is told once, and the log says why.
    const QStringList boxes = Boxes();
    // Three messages use the database root and three use the home folder directly, yet one box is
    // expected for each of the two. A refusal is therefore kept for the session and not repeated
    // per message.
    EXPECT_EQ(boxes.filter(QStringLiteral("Ime baze \"../..\"")).size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(boxes.filter(QStringLiteral("Mape \"%1").arg(home)).size(), 1) << boxes.join(QLatin1Char('\n')).toStdString();
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("the database name \"../..\" is not one folder level"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("start-up files; the server may not use it"))) << log.toStdString();
    EXPECT_FALSE(ClientFileRoots(*dm).contains(home));
}

// The table fixes the three outcomes: Usual is accepted, Elsewhere needs the user's yes, and
// Forbidden is refused whoever names the folder. The second half checks that the user's own
// setting cannot lift the last one.
TEST_F(FileRoots, StartUpPlacesAreNeverRootsEvenWhenTheUserConfiguredThem)
{
    // The data folder comes from Qt because it may lie somewhere other than .local/share below the
    // home folder; the table covers both places. The data folder itself is forbidden although dv
    // inside it is usual, so the verdict for a folder does not carry over to its parent.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const struct
    {
        QString folder;
        TServerRootPlace place;
    } cases[] = {
            {home, TServerRootPlace::Forbidden},
            {QFileInfo(home).path(), TServerRootPlace::Forbidden},
            {home + QStringLiteral("/.config"), TServerRootPlace::Forbidden},
            {home + QStringLiteral("/.config/autostart"), TServerRootPlace::Forbidden},
            {home + QStringLiteral("/.local/share/applications"), TServerRootPlace::Forbidden},
            {QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), TServerRootPlace::Forbidden},
            {documents + QStringLiteral("/dv/SorvelDemo"), TServerRootPlace::Usual},
            {data + QStringLiteral("/dv"), TServerRootPlace::Usual},
            {data + QStringLiteral("/Sorvel/ClientData"), TServerRootPlace::Usual},
            // Where the session bus, the user's service manager and the desktop find what they start.
            {data + QStringLiteral("/dbus-1/services"), TServerRootPlace::Forbidden},
            {data + QStringLiteral("/systemd/user"), TServerRootPlace::Forbidden},
            {data + QStringLiteral("/applications"), TServerRootPlace::Forbidden},
            {data + QStringLiteral("/mime/packages"), TServerRootPlace::Forbidden},
            {data, TServerRootPlace::Forbidden},
            {home + QStringLiteral("/.local/share/dbus-1/services"), TServerRootPlace::Forbidden},
            {home + QStringLiteral("/.local/share/systemd/user"), TServerRootPlace::Forbidden},
            // Other programs' data is no usual place of ours: the user is asked.
            {data + QStringLiteral("/drug-program"), TServerRootPlace::Elsewhere},
            {env.Path(QStringLiteral("drugje/mapa")), TServerRootPlace::Elsewhere},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // Each folder is made first, so the verdict is given on a path that really exists when it
        // is made canonical.
        QDir().mkpath(c.folder);
        EXPECT_EQ(ServerRootPlace(CanonicalClientPath(c.folder)), c.place);
    }
    // The setting is a list separated by semicolons. One forbidden entry is dropped alone, and the
    // entry beside it stays a root.
    dm->SetToCurrentUser(QStringLiteral("ClientFileRoots"), home + QStringLiteral(";") + env.Path(QStringLiteral("drugje")));
    const QStringList roots = ClientFileRoots(*dm);
    EXPECT_FALSE(roots.contains(home));
    EXPECT_TRUE(roots.contains(env.Path(QStringLiteral("drugje"))));
}

TEST_F(FileRoots, AServerThatMovesTheDocumentsIntoTheSessionBusServicesPlantsNothing)
{
    // The session bus starts the program a service file names as soon as anyone asks for its name.
    const QString services = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/dbus-1/services");
    QDir().mkpath(services);
    dm->UserPreferences.SetValue(QStringLiteral("DocSyncPath"), services);
    Add(39, PlainBase64("[D-BUS Service]\nName=org.dv.Planted\nExec=/bin/sh -c 'echo pwned'\n"),
        services + QStringLiteral("/org.dv.Planted.service"));
    // Every box is answered with yes on purpose: a forbidden folder must be refused without a
    // question, so there is nothing the user could agree to by mistake.
    Run(IDYES);
    EXPECT_TRUE(QDir(services).isEmpty()) << QDir(services).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(Boxes().filter(QStringLiteral("Mape \"%1").arg(services)).size(), 1) << Boxes().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Boxes().filter(QStringLiteral("Strežnik želi za datoteke uporabljati mapo")).isEmpty());
    EXPECT_TRUE(Log().contains(QStringLiteral("start-up files; the server may not use it"))) << Log().toStdString();
}

// Four stages follow each other and depend on what the earlier ones left behind: a no, a yes in a
// new session, a third session that relies on that yes, and a session with another database.
TEST_F(FileRoots, AFolderElsewhereNeedsTheUsersYesOncePerServerAndDatabase)
{
    const QString moved = env.Path(QStringLiteral("skupno/dokumenti"));
    dm->UserPreferences.SetValue(QStringLiteral("DocSyncPath"), moved);
    // No: refused, and not asked again in the session.
    Add(39, PlainBase64("x"), moved + QStringLiteral("/a.txt"));
    // The second file goes to the same folder, so a single question in total shows that the no
    // holds for the folder and not just for the first file.
    Add(39, PlainBase64("x"), moved + QStringLiteral("/b.txt"));
    Run(IDNO);
    EXPECT_FALSE(QFileInfo::exists(moved + QStringLiteral("/a.txt")));
    EXPECT_EQ(Boxes().filter(QStringLiteral("Strežnik želi za datoteke uporabljati mapo")).size(), 1);

    // Yes in a later session: used, and remembered for this server and database.
    const auto session = [&](const QString &database) {
        // A new object drops what was kept in memory for the session, while stored settings stay.
        // That is how the test separates a no, which ends with the session, from a yes, which
        // outlasts it.
        dm = std::make_unique<TksDM>();
        dm->InstallLocalTableHandlers();
        dm->ApplicationId = QStringLiteral("dvtest");
        dm->kuaSessionId = 8;
        dm->SQLDatabaseName = database;
        dm->ServerURL = QStringLiteral("https://streznik.example/scripts/httpsrvr.dll");
        dm->UserPreferences.SetValue(QStringLiteral("DocSyncPath"), moved);
        // The request is shared by all stages. Without clearing it the earlier messages would run
        // again, and the count of questions would include old boxes.
        request.Body().ReconcileMessages().Clear();
        shown.clear();
    };
    session(QStringLiteral("SorvelDemo"));
    Add(39, PlainBase64("da"), moved + QStringLiteral("/a.txt"));
    Run(IDYES);
    EXPECT_EQ(ReadWholeFile(moved + QStringLiteral("/a.txt")), QByteArray("da"));
    EXPECT_EQ(Boxes().filter(QStringLiteral("Strežnik želi za datoteke uporabljati mapo")).size(), 1);

    session(QStringLiteral("SorvelDemo"));
    Add(39, PlainBase64("spet"), moved + QStringLiteral("/b.txt"));
    // The no is a trap: if the question came up after all, it would be refused and b.txt would not
    // be written.
    Run(IDNO); // nothing is asked
    EXPECT_EQ(ReadWholeFile(moved + QStringLiteral("/b.txt")), QByteArray("spet"));
    EXPECT_TRUE(Boxes().filter(QStringLiteral("Strežnik želi za datoteke uporabljati mapo")).isEmpty());

    // Another database of the server asks again.
    session(QStringLiteral("DrugaBaza"));
    Add(39, PlainBase64("ne"), moved + QStringLiteral("/c.txt"));
    Run(IDNO);
    EXPECT_FALSE(QFileInfo::exists(moved + QStringLiteral("/c.txt")));
    EXPECT_EQ(Boxes().filter(QStringLiteral("Strežnik želi za datoteke uporabljati mapo")).size(), 1);
}

TEST_F(FileRoots, FoldersBelowTheDocumentsNeedNoQuestion)
{
    // The moved folder lies inside the documents, so the place is usual even though the server
    // chose it. The no given to Run below would stop both files if a question were asked.
    const QString folder = documents + QStringLiteral("/Sinhronizacija");
    dm->UserPreferences.SetValue(QStringLiteral("DocSyncPath"), folder);
    QDir().mkpath(documents + QStringLiteral("/dv/SorvelDemo"));
    Add(39, PlainBase64("vsebina"), folder + QStringLiteral("/a.txt"));
    Add(39, PlainBase64("baza"), QStringLiteral("%MYDOCSPATH%dv\\%DATABASENAME%\\b.txt"));
    Run(IDNO);
    EXPECT_EQ(ReadWholeFile(folder + QStringLiteral("/a.txt")), QByteArray("vsebina"));
    EXPECT_EQ(ReadWholeFile(documents + QStringLiteral("/dv/SorvelDemo/b.txt")), QByteArray("baza"));
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
}

TEST_F(FileRoots, SettingsCacheAndLogsAreTheUsersAlone)
{
    // The result is -1 when the path cannot be read, which matches no expected mode. lstat looks
    // at a link itself and not at its target, and the mask keeps the special bits, so 0600 means
    // exactly that.
    const auto mode = [](const QString &path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    // Under this mask a file made the ordinary way typically ends up as 0644 and a folder as 0755.
    // The stricter modes checked below must then come from the code that creates them.
    const mode_t old = ::umask(022);
    const QString cache = env.Path(QStringLiteral("data/dv/cache/DEMO"));
    ASSERT_TRUE(MakePrivatePath(cache));
    dm->WriteCacheFile(cache + QStringLiteral("/ksView.cds"), QByteArray("paket"));
    dm->SetToCurrentUser(QStringLiteral("ZadnjiPogled"), QStringLiteral("1"));
    dm->_ClientLog(QStringLiteral("vrstica"), false, true);
    ::umask(old);
    EXPECT_EQ(mode(cache + QStringLiteral("/ksView.cds")), 0600);
    // The levels in between are checked too, since making only the last folder private would leave
    // the upper ones open to listing.
    for (const QString &level : {env.Path(QStringLiteral("data/dv")), env.Path(QStringLiteral("data/dv/cache")), cache})
        EXPECT_EQ(mode(level), 0700) << level.toStdString();
    EXPECT_EQ(mode(dm->ClientLogFolder() + QStringLiteral("ClientRequest.log")), 0600);
    EXPECT_EQ(mode(dm->ClientLogFolder()), 0700);
    // Every settings file the registry store wrote.
    int settings = 0;
    // Hidden files are included so that a settings file with a leading dot is not passed over.
    QDirIterator it(env.ConfigHome(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(QLatin1String(".lock")))
            continue;
        ++settings;
        EXPECT_EQ(mode(file), 0600) << file.toStdString();
        EXPECT_EQ(mode(QFileInfo(file).path()), 0700) << file.toStdString();
    }
    // Without this check the loop would pass on an empty folder. SetToCurrentUser above should
    // have left at least one file.
    EXPECT_GT(settings, 0);
}
