// The download list over the session's temporary folder and a folder outside the client's roots: what each
// send type writes, opens, records and refuses.
#include "Client/session/TksDM.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/os/Registry.h"
#include "Platform/xml/XMLDocument.h"

#include "tests/Client/helpers/OfficeFixtures.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>
#include <QTemporaryDir>
#include <QThread>

#include <zip.h>

// What the desktop is asked to open, in place of its programs.
class DownloadListDesktop : public QObject
{
    Q_OBJECT
public:
    QStringList files;
public slots:
    // setUrlHandler finds this method by the name "Open" through the meta-object, so it must stay
    // a slot that takes a single QUrl.
    void Open(const QUrl &url) { files << url.toLocalFile(); }
};

namespace {

QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    // The marker keeps a file that cannot be opened apart from an empty one and makes a failed
    // comparison readable.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Despite its name this encodes: the content travels in the request as Base64 text.
QString Plain(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

// A zip made with libzip from name and content pairs.
void MakeZip(const QString &file, const std::vector<std::pair<const char *, QByteArray>> &entries)
{
    int error = 0;
    zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_TRUE(z);
    for (const auto &[name, content] : entries) {
        // With 0 as the last argument libzip neither copies nor frees the buffer. It reads the
        // bytes only when zip_close writes the archive, so the entries must stay alive and
        // unchanged until then.
        zip_source_t *s = zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0);
        zip_file_add(z, name, s, ZIP_FL_ENC_UTF_8);
    }
    ASSERT_EQ(zip_close(z), 0);
}

// The smallest Word document: content types, the package relationship and a body.
void MakeDocx(const QString &file)
{
    // The relationship's Target names word/document.xml, so the third entry must keep exactly that
    // name.
    MakeZip(file, {{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                          "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
                   {"_rels/.rels", "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                   "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
                                   "officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/>"
                                   "</Relationships>"},
                   {"word/document.xml", "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/"
                                         "wordprocessingml/2006/main\"><w:body><w:p><w:r><w:t>Pogodba</w:t></w:r></w:p>"
                                         "</w:body></w:document>"}});
}

// Gives each test one request whose list is filled with Add and worked off with Run. The session,
// the test folders and the scripted dialogs come from the base class, and what the session would
// open is collected in opened.
class DownloadList : public SessionTablesTest
{
protected:
    DownloadList()
    {
        dm->ApplicationId = QStringLiteral("dvtest");
        dm->kuaSessionId = 9;
        dm->SQLDatabaseName = QStringLiteral("DEMO");
        request = GetRequest(doc);
        // Asked after the session's identity has been set. The path ends with a separator, as the
        // tests append file names to it directly.
        temp = dm->SessionTempFolder();
        outside = env.Path(QStringLiteral("outside"));
        QDir().mkpath(outside);
        // Records the file instead of starting a program. As with ShellExecute, a result above 32
        // means success, so 42 reports that the file was opened.
        dm->ShellOpenStep = [this](const QString &file, const QString &) {
            opened << file;
            return 42;
        };
    }
    // The returned item refers to the entry in the list, so a test can set further fields on it
    // after Add, as long as it does so before Run.
    IXMLDownloadFileList Add(int type, const QString &path, const QString &name, const QByteArray &content = "vsebina")
    {
        const IXMLDownloadFileList item = request.Body().DownloadFileList().Add();
        item.Set_SendType(type);
        item.Set_Path(path);
        item.Set_FileName(name);
        item.Set_FileContent(Plain(content));
        return item;
    }
    void Run()
    {
        dm->DownloadFileList(dm.get(), request.Body().DownloadFileList());
        // A run must leave the list empty. Tests rely on this when they call Run several times,
        // each time with only the items added since.
        EXPECT_EQ(request.Body().DownloadFileList().Count(), 0);
    }
    // The Word add-in registered and loading, so that documents get their properties.
    void SeedWordAddin()
    {
        // Set before the machine key is opened below, with a folder of the test environment as its
        // value.
        env.SetEnv("DV_REGISTRY_MACHINE_DIR", QFile::encodeName(env.Path(QStringLiteral("machine"))));
        const QString program = env.WriteFile(QStringLiteral("office/winword.exe"),
                                              "MZ" + VersionInfoBlock(QStringLiteral("16.0.4711.1000"), QStringLiteral("1.0.0.0")));
        TRegistry user(HKEY_CURRENT_USER);
        ASSERT_TRUE(user.OpenKey(QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\winword.exe"), true));
        // An empty value name writes the key's default value, which is where App Paths keeps the
        // program's path.
        user.WriteString(QString(), program);
        TRegistry machine(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(machine.OpenKey(QStringLiteral("\\Software\\Microsoft\\Office\\Word\\Addins\\dvWord2010AddIn"), true));
        // Office reads 3 as an add-in that is connected and loads at startup.
        machine.WriteInteger(QStringLiteral("LoadBehavior"), 3);
    }
    TXMLDocument doc;
    IXMLRequest request;
    QString temp, outside;
    QStringList opened;
};

TEST_F(DownloadList, NothingForEmptyListsAndOtherTypes)
{
    Run();
    // The other tests use types 1 to 9; 0 and 10 lie just outside that range and must neither
    // write a file nor show a box.
    Add(0, QStringLiteral("%TMPDIRPATH%"), QStringLiteral("a.txt"));
    Add(10, QStringLiteral("%TMPDIRPATH%"), QStringLiteral("b.txt"));
    Run();
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("a.txt")));
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("b.txt")));
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(DownloadList, WrittenFilesAndTheirBoxes)
{
    // Answers are queued ahead, because the box opens and closes while Run is still working.
    dialogs.AnswerMessageBox(IDOK);
    Add(2, QStringLiteral("%TMPDIRPATH%Temp"), QStringLiteral("a.txt"));
    Run();
    // The folder and the name are joined with a separator.
    EXPECT_EQ(ReadAll(temp + QStringLiteral("Temp/a.txt")), QByteArray("vsebina"));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Podatki shranjeni v datoteko \"%1\".").arg(temp + QStringLiteral("Temp/a.txt")));

    // Type 8 lands in the session's folder under its name made safe, never in the process's folder.
    Add(8, QString(), QStringLiteral("C:\\x\\y.txt"));
    Run();
    EXPECT_EQ(ReadAll(temp + QStringLiteral("C__x_y.txt")), QByteArray("vsebina"));

    // Type 4 without a path: the client data folder, recorded as temporary and opened.
    Add(4, QString(), QStringLiteral("racun.pdf"), "%PDF");
    Run();
    const QString stored = dm->GetClientDataLocalAppDataPath() + QStringLiteral("racun.pdf");
    EXPECT_EQ(ReadAll(stored), QByteArray("%PDF"));
    EXPECT_TRUE(dm->TempFilesList.contains(stored));
    EXPECT_EQ(opened, QStringList{stored});

    // Type 9 also remembers the window to close with the form.
    Add(9, QStringLiteral("%TMPDIRPATH%"), QStringLiteral("Pogodba 5.txt"));
    Run();
    // The title is the file name without its extension.
    EXPECT_EQ(dm->CloseWindowTitle, QStringLiteral("Pogodba 5"));
}

TEST_F(DownloadList, AFileThatWouldRunOpensOnlyAfterTheUsersYes)
{
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        // Both rounds share one fixture, so the record of the first must not count in the second.
        opened.clear();
        dialogs.AnswerMessageBox(answer);
        Add(4, QStringLiteral("%TMPDIRPATH%"), QStringLiteral("namesti.sh"), "#!/bin/sh\n");
        Run();
        EXPECT_TRUE(dialogs.Last().Text.contains(temp + QStringLiteral("namesti.sh"))) << dialogs.Last().Text.toStdString();
        EXPECT_EQ(opened.size(), answer == IDYES ? 1 : 0);
    }
}

TEST_F(DownloadList, AFileNothingOpensOpensItsFolderOnce)
{
    QDir().mkpath(temp + QStringLiteral("arhiv"));
    // canonicalFilePath gives an empty string for a folder that does not exist, so the folder is
    // made first. The file manjka.pdf is never written.
    const QString folder = QFileInfo(temp + QStringLiteral("arhiv")).canonicalFilePath();
    // The desktop's own opening: the file is not there, so the shell opens the folder that holds it.
    DownloadListDesktop desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "Open");
    // The handler is registered for the whole process and points to a local object, so it has to
    // be taken out on each way out of the test.
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); });
    // With no step set, opening goes through QDesktopServices and so reaches the handler above.
    dm->ShellOpenStep = nullptr;
    Add(5, QStringLiteral("%TMPDIRPATH%arhiv"), QStringLiteral("manjka.pdf"));
    Run();
    EXPECT_EQ(desktop.files, QStringList{folder});
    EXPECT_TRUE(dialogs.Shown().empty());

    // The session's own opener, which knows no program for the file: the same.
    dm->ShellOpenStep = [this](const QString &file, const QString &) {
        opened << file;
        // 31 is not above 32, so opening the file counts as failed, while the folder succeeds with
        // 42. The record below therefore shows two calls: first the file, then its folder.
        return QFileInfo(file).isDir() ? 42 : 31;
    };
    Add(5, QStringLiteral("%TMPDIRPATH%arhiv"), QStringLiteral("manjka.pdf"));
    Run();
    EXPECT_EQ(opened, (QStringList{folder + QStringLiteral("/manjka.pdf"), folder}));
    // Still the one entry from the first run: with a step of its own the session does not ask the
    // desktop as well.
    EXPECT_EQ(desktop.files.size(), 1);
}

TEST_F(DownloadList, TheSaveDialogWithAndWithoutUnzip)
{
    const QString zipFile = env.Path(QStringLiteral("izbrano/x.zip"));
    QDir().mkpath(QFileInfo(zipFile).path());
    MakeZip(env.Path(QStringLiteral("src.zip")), {{"a/b.txt", "notri"}});
    const QByteArray zipBytes = ReadAll(env.Path(QStringLiteral("src.zip")));
    // The order matters: the unzip round checks that the archive itself is absent, which holds
    // only until the second round has written it to the same place.
    for (const bool unzip : {true, false}) {
        SCOPED_TRACE(unzip);
        dialogs.AnswerSaveFile(zipFile);
        dialogs.AnswerMessageBox(IDOK);
        // For this item PGP_KeyId carries the word unzip, not a key.
        Add(3, QString(), QStringLiteral("x.zip"), zipBytes).Set_PGP_KeyId(unzip ? QStringLiteral("unzip") : QString());
        Run();
        // Each round shows the save dialog and then the message box, so the save dialog is the
        // last but one.
        const TShownDialog &save = dialogs.Shown()[dialogs.Shown().size() - 2];
        EXPECT_EQ(save.FileName, QStringLiteral("x.zip"));
        EXPECT_EQ(save.Filter, QStringLiteral(".zip|*.zip"));
        if (unzip) {
            // The archive is unpacked into a folder named after it without the extension, so x.zip
            // with the entry a/b.txt gives izbrano/x/a/b.txt.
            EXPECT_EQ(ReadAll(env.Path(QStringLiteral("izbrano/x/a/b.txt"))), QByteArray("notri"));
            EXPECT_FALSE(QFileInfo::exists(zipFile));
            EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Podatki shranjeni v mapo \"%1\".").arg(env.Path(QStringLiteral("izbrano/x"))));
        } else {
            EXPECT_EQ(ReadAll(zipFile), zipBytes);
            EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Podatki shranjeni v datoteko \"%1\".").arg(zipFile));
        }
    }
    // Cancelled: nothing more.
    dialogs.AnswerSaveFile(QString());
    Add(3, QString(), QStringLiteral("y.txt"));
    Run();
}

TEST_F(DownloadList, PathsOutsideTheRootsAreRefusedAndTheListGoesOn)
{
    const QString outsideFile = env.WriteFile(QStringLiteral("outside/keep.docx"), "zunaj");
    // Covers a parent step in the name with either separator, an absolute folder outside the
    // roots, parent steps behind the placeholder, an outside file to open, and server commands
    // that would delete or move an outside file.
    const struct
    {
        int type;
        QString path, name, serverFile;
    } cases[] = {
            {2, QStringLiteral("%TMPDIRPATH%"), QStringLiteral("../x"), QString()},
            {4, QStringLiteral("%TMPDIRPATH%"), QStringLiteral("..\\x"), QString()},
            {2, outside, QStringLiteral("x.txt"), QString()},
            {4, QStringLiteral("%TMPDIRPATH%../../x"), QStringLiteral("x.txt"), QString()},
            {5, outside, QStringLiteral("keep.docx"), QString()},
            {7, QStringLiteral("%TMPDIRPATH%"), QStringLiteral("t.docx"), QStringLiteral("DELETE;") + outsideFile},
            {7, QStringLiteral("%TMPDIRPATH%"), QStringLiteral("t.docx"), QStringLiteral("MOVE;") + outsideFile},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + c.name.toStdString());
        // One answer is for the refusal and one for the notice about the file that the second item
        // saves.
        dialogs.AnswerMessageBox(IDOK);
        dialogs.AnswerMessageBox(IDOK);
        Add(c.type, c.path, c.name).Set_ServerFileName(c.serverFile);
        Add(2, QStringLiteral("%TMPDIRPATH%"), QStringLiteral("po.txt"), "naprej");
        Run();
        // The refusal comes before the notice of the second item, so it is the last but one box.
        EXPECT_TRUE(dialogs.Shown()[dialogs.Shown().size() - 2].Text.startsWith(QStringLiteral("Pot \""))) << dialogs.Shown()[dialogs.Shown().size() - 2].Text.toStdString();
        EXPECT_EQ(ReadAll(temp + QStringLiteral("po.txt")), QByteArray("naprej"));
        // Removed so that the next case cannot pass on the file left by this one.
        QFile::remove(temp + QStringLiteral("po.txt"));
    }
    // One check after all cases is enough: a deleted, moved or overwritten file would no longer
    // give these bytes.
    EXPECT_EQ(ReadAll(outsideFile), QByteArray("zunaj"));
    EXPECT_FALSE(QFileInfo::exists(env.Path(QStringLiteral("x"))));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(DownloadList, OfficeDocumentsGetTheirPropertiesAndBatchesOpenTheFolderOnce)
{
    SeedWordAddin();
    dm->ConnectionType = QStringLiteral("HTTP");
    dm->ServerURL = QStringLiteral("http://127.0.0.1:8080/scripts/httpsrvr.dll");
    dm->ApplicationFriendlyName = QStringLiteral("Dalvenor Demo");
    const QString docx = env.Path(QStringLiteral("p.docx"));
    MakeDocx(docx);
    const QByteArray bytes = ReadAll(docx);
    // PGP_KeyId holds name=value pairs separated by semicolons here. Their three names become the
    // first custom properties of the document, and the session adds the other five in the order
    // expected below.
    for (const char *name : {"a.docx", "b.docx", "c.docx"})
        Add(6, QStringLiteral("%TMPDIRPATH%docs\\"), QLatin1String(name), bytes)
                .Set_PGP_KeyId(QStringLiteral("kdsDocumentVersionId=15;CheckedOut=true;DatabaseName=DEMO"));
    Run();
    for (const char *name : {"a.docx", "b.docx", "c.docx"}) {
        SCOPED_TRACE(name);
        const QByteArray custom = OfficeFixtures::ZipEntry(temp + QStringLiteral("docs/") + QLatin1String(name), "docProps/custom.xml");
        EXPECT_EQ(OfficeFixtures::XPathTexts(custom, "//cp:property/@name"),
                  (QStringList{"kdsDocumentVersionId", "CheckedOut", "DatabaseName", "ComputerName", "DocumentChanged",
                               "ConnectionType", "ConnectionAddress", "ApplicationName"}));
        // The address is that of the session's web connection if it has one, otherwise ServerURL.
        EXPECT_EQ(OfficeFixtures::XPathTexts(custom, "//cp:property[@name='ConnectionAddress']/vt:lpwstr"),
                  (QStringList{dm->WebConnection ? dm->WebConnection->URL() : dm->ServerURL}));
    }
    EXPECT_EQ(opened.size(), 3);

    // A batch: only its last item opens the folder.
    opened.clear();
    // For this type PGP marks an item as part of a batch. The path is given with a closing
    // backslash, while the folder is opened without one.
    for (const char *name : {"d.docx", "e.docx"})
        Add(6, QStringLiteral("%TMPDIRPATH%paket\\"), QLatin1String(name), bytes).Set_PGP(true);
    Run();
    EXPECT_EQ(opened, QStringList{temp + QStringLiteral("paket")});
}

TEST_F(DownloadList, MoveDeleteAndOpenCommandsRecordOnlyWhatTheyWrote)
{
    const QString source = env.WriteFile(QStringLiteral("x/src.txt"), "izvor");
    // The source has to lie in the session's own folder, since a server file outside the roots is
    // refused.
    QFile::rename(source, temp + QStringLiteral("src.txt"));
    env.WriteFile(QStringLiteral("x/old.txt"), "");
    QFile::copy(env.Path(QStringLiteral("x/old.txt")), temp + QStringLiteral("stari.txt"));
    // ServerFileName holds a command, a semicolon and a file. MOVE makes that file the target, so
    // the content given by Add is not used; DELETE removes the file and writes the item's content
    // to the target.
    Add(7, QStringLiteral("%TMPDIRPATH%cilj"), QStringLiteral("premaknjeno.txt"))
            .Set_ServerFileName(QStringLiteral("MOVE;") + temp + QStringLiteral("src.txt"));
    Add(7, QStringLiteral("%TMPDIRPATH%cilj"), QStringLiteral("napisano.txt"), "s strežnika")
            .Set_ServerFileName(QStringLiteral("DELETE;") + temp + QStringLiteral("stari.txt"));
    Run();
    const QString moved = temp + QStringLiteral("cilj/premaknjeno.txt"), written = temp + QStringLiteral("cilj/napisano.txt");
    EXPECT_EQ(ReadAll(moved), QByteArray("izvor"));
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("src.txt")));
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("stari.txt")));
    EXPECT_EQ(ReadAll(written), QByteArray("s strežnika"));
    // The written file ends up read-only for its owner.
    EXPECT_FALSE(QFileInfo(written).permissions() & QFileDevice::WriteOwner);
    EXPECT_TRUE(dm->TempFilesList.contains(moved));
    EXPECT_TRUE(dm->TempFilesList.contains(written));
    // The folder was made on the way, but only the files in it are recorded as temporary.
    EXPECT_FALSE(dm->TempFilesList.contains(temp + QStringLiteral("cilj")));
    EXPECT_EQ(opened, (QStringList{moved, written}));
}

TEST_F(DownloadList, AFolderThatCannotBeMadeStopsTheList)
{
    env.WriteFile(QStringLiteral("blok"), "file, not a folder");
    // A file now holds the name that the path needs for a folder, so blok/pod cannot be created.
    QFile::rename(env.Path(QStringLiteral("blok")), temp + QStringLiteral("blok"));
    Add(4, QStringLiteral("%TMPDIRPATH%blok\\pod"), QStringLiteral("a.txt"));
    Add(2, QStringLiteral("%TMPDIRPATH%"), QStringLiteral("b.txt"));
    // Called directly and not through Run, as the exception has to be caught here. Unlike a
    // refused path, which costs only its own item, this failure ends the work; the list is emptied
    // all the same.
    EXPECT_THROW(dm->DownloadFileList(dm.get(), request.Body().DownloadFileList()), Exception);
    EXPECT_EQ(request.Body().DownloadFileList().Count(), 0);
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("b.txt")));
}

TEST_F(DownloadList, MailItemsAndAFailedProtectionThatSendsNothing)
{
    // The desktop's mail program stands in as a script that records its arguments.
    const QString record = env.Path(QStringLiteral("xdg-email.args"));
    // The script writes one argument per line into the record, so the checks below can search for
    // a single argument.
    const QString script = env.WriteFile(QStringLiteral("bin/xdg-email"),
                                         "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + record.toUtf8() + "\"\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The folder with the script comes first, so it is found before a mail program of the system.
    env.SetEnv("PATH", QFile::encodeName(env.Path(QStringLiteral("bin"))) + ":/usr/bin:/bin");
    std::unique_ptr<QTemporaryDir> gnupg = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/dvgpg-XXXXXX"));
    // Gives gpg an empty key store of its own, so the recipient below has no key whatever the
    // machine's user keeps.
    env.SetEnv("GNUPGHOME", QFile::encodeName(gnupg->path()));

    const IXMLDownloadFileList item = Add(1, QString(), QStringLiteral("racun.pdf"), "%PDF");
    item.Set_EMail(QStringLiteral("ana@demo.si;bor@demo.si"));
    item.Set_EMailSubject(QStringLiteral("Račun"));
    item.Set_EMailBody(QStringLiteral("V prilogi."));
    Run();
    // The mail program may still be running when Run returns, so the record is awaited for up to
    // 50 * 100 ms, which is 5 seconds.
    for (int i = 0; i < 50 && !QFileInfo::exists(record); ++i)
        QThread::msleep(100);
    const QString args = QString::fromUtf8(ReadAll(record));
    EXPECT_TRUE(args.contains(temp + QStringLiteral("racun.pdf"))) << args.toStdString();
    // The addresses separated by a semicolon become a list with commas, and the at sign in each is
    // written as %40.
    EXPECT_TRUE(args.contains(QStringLiteral("mailto:ana%40demo.si,bor%40demo.si"))) << args.toStdString();

    // A key nobody has: the box names gpg's reason, and nothing unprotected is handed on.
    QFile::remove(record);
    dialogs.AnswerMessageBox(IDOK);
    const IXMLDownloadFileList secret = Add(1, QString(), QStringLiteral("tajno.pdf"), "%PDF");
    secret.Set_PGP(true);
    secret.Set_PGP_KeyId(QStringLiteral("nihce@demo.si"));
    secret.Set_EMail(QStringLiteral("ana@demo.si"));
    Run();
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("nihce@demo.si"))) << dialogs.Last().Text.toStdString();
    // Leaves time for a mail program that was started after all to write its record, as the
    // absence is checked only once.
    QThread::msleep(300);
    EXPECT_FALSE(QFileInfo::exists(record));
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("tajno.pdf.pgp")));
    // Ends the agent that gpg may have started for this home, while its folder still exists.
    QProcess::execute(QStringLiteral("gpgconf"), {QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
}

} // namespace

#include "DownloadListTest.moc"
