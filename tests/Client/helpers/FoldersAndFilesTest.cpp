/*
 * Checks the folders a project works in and the file helpers around them, on a real file system
 * inside a test environment. Temporary files live under the cache folder in _Sorvel, then the
 * database name, then a number; the tests follow that path from creation and access rights through
 * new files to the purge of lower numbers. A second group reads version blocks out of binaries and
 * covers time stamps, name clean-up and file search.
 */
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kProjectFolders.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include "tests/support/TestEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace {

class Folders : public TempEnvTest
{
protected:
    void SetUp() override { env.SetEnv("TMPDIR", QFile::encodeName(env.Path(QStringLiteral("tmp")))); }
    // The session's temporary folders live in the user's cache folder, never in the shared one.
    QString Temp() const { return env.Path(QStringLiteral("cache")) + QLatin1Char('/'); }
};

// lstat looks at the entry itself, not at a link's target. The mask keeps the set-id and sticky
// bits, so a comparison with 0700 fails when one of them is set; -1 means the entry could not be
// read.
int Mode(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

TEST(ProjectNames, GuidsKindsAndTranslations)
{
    // Names are matched without regard to case; an unknown one raises, with the name in upper case
    // in the message.
    EXPECT_EQ(ProjectServerGuid(QStringLiteral("produkcija")), QStringLiteral("{DCC237C1-D722-4807-B42D-86800CE010A8}"));
    EXPECT_EQ(ProjectServerGuid(QStringLiteral("Standard")), QStringLiteral("{1921659F-2F73-46E5-9FEB-66CB9DD21FE4}"));
    try {
        ProjectServerGuid(QStringLiteral("Demo"));
        ADD_FAILURE();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Project \"DEMO\" does not have its own GUID. New GUID shoud be added in CSConst and CSStandF!!!"));
    }
    EXPECT_EQ(ProjectKind(QStringLiteral("TEST"), QStringLiteral("DB")), 1);
    struct Case
    {
        const char *name, *language, *shown;
    };
    // Either form may come in: razvoj and DEVELOPMENT name one project, and the language picks the
    // form shown. A name without a translation just comes back in upper case.
    const Case cases[] = {
        {"razvoj", "USA", "DEVELOPMENT"}, {"produkcija", "USA", "PRODUCTION"}, {"DEVELOPMENT", "SVN", "RAZVOJ"},
        {"production", "HRV", "PRODUKCIJA"}, {"standard", "USA", "STANDARD"}, {"test", "SVN", "TEST"},
        {"Demo", "USA", "DEMO"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TranslateProjectName(QLatin1String(c.name), QLatin1String(c.language)), QLatin1String(c.shown)) << c.name;
    EXPECT_EQ(NativeProjectName(QStringLiteral("Development")), QStringLiteral("RAZVOJ"));
    EXPECT_EQ(NativeProjectName(QStringLiteral("razvoj")), QStringLiteral("RAZVOJ"));
}

TEST_F(Folders, SpecialFoldersAreTheXdgOnes)
{
    EXPECT_EQ(GetProfileFolder(), env.Path(QStringLiteral("home")));
    EXPECT_EQ(GetAppDataFolder(), env.ConfigHome());
    EXPECT_EQ(GetLocalAppDataFolder(), env.DataHome());
    EXPECT_FALSE(GetDesktopFolder().isEmpty());
    EXPECT_FALSE(GetMyDocumentsFolder().isEmpty());
}

TEST_F(Folders, TempFolderLayout)
{
    // The flags, as the results show: the first adds _Sorvel and the database name, the second
    // leaves out the number, and the third gives the path without making the folder. An empty
    // database name drops its level, so 5 follows _Sorvel directly.
    EXPECT_EQ(TempFolderPath(QStringLiteral("DB1"), 17, true, false, false), Temp() + QStringLiteral("_Sorvel/DB1/17/"));
    EXPECT_TRUE(QFileInfo(Temp() + QStringLiteral("_Sorvel/DB1/17")).isDir());
    EXPECT_EQ(TempFolderPath(QStringLiteral("DB1"), 17, false, true, false), Temp());
    for (const char *level : {"_Sorvel", "_Sorvel/DB1", "_Sorvel/DB1/17"})
        EXPECT_EQ(Mode(Temp() + QLatin1String(level)), 0700) << level;
    EXPECT_FALSE(QFileInfo::exists(env.Path(QStringLiteral("tmp/_Sorvel"))));
    EXPECT_EQ(TempFolderPath(QString(), 5, true, false, true), Temp() + QStringLiteral("_Sorvel/5/"));
    EXPECT_FALSE(QFileInfo::exists(Temp() + QStringLiteral("_Sorvel/5")));
    EXPECT_EQ(TempFolderPath(QStringLiteral("DB2"), 5, true, true, true), Temp() + QStringLiteral("_Sorvel/DB2/"));
    // A database name is one folder level, never a way out.
    for (const char *bad : {"..", ".", "a/b", "../../etc"})
        EXPECT_THROW(TempFolderPath(QLatin1String(bad), 1, true, false, true), Exception) << bad;
}

TEST_F(Folders, ALinkOrAnotherUsersFolderInPlaceOfTheTempFolderIsRefused)
{
    const QString place = Temp() + QStringLiteral("_Sorvel");
    const QString elsewhere = env.Path(QStringLiteral("planted"));
    QDir().mkpath(elsewhere);
    QDir().mkpath(Temp());
    // Each case puts something else where _Sorvel belongs and names the reason the message must
    // give. An ASSERT inside a lambda ends the lambda alone, not the test.
    const struct
    {
        const char *what;
        std::function<void()> plant;
        const char *why;
    } cases[] = {
            {"a link", [&] { ASSERT_TRUE(QFile::link(elsewhere, place)); }, "it is a link."},
            {"a link to nowhere", [&] { ASSERT_TRUE(QFile::link(env.Path(QStringLiteral("none")), place)); }, "it is a link."},
            {"a file", [&] { env.WriteFile(QStringLiteral("cache/_Sorvel"), "x"); }, "it is not a folder."},
            {"another user's folder",
             [&] {
                 ASSERT_TRUE(QDir().mkpath(place));
                 // Giving a folder to another user takes root rights, so this case needs the test
                 // to run with them.
                 ASSERT_EQ(::chown(QFile::encodeName(place).constData(), 65534, 65534), 0);
             },
             "it belongs to another user."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // This takes away a link or a file but not a folder. It has to come first: removing
        // recursively through a link would empty the folder behind it.
        QFile::remove(place);
        QDir(place).removeRecursively();
        c.plant();
        try {
            TempFolderPath(QStringLiteral("DB1"), 3, true, false, false);
            ADD_FAILURE() << "not refused";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(place)) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.why))) << e.Message().toStdString();
        }
        // The refusal has to come before anything is written: nothing may appear in the linked
        // folder, and the dangling link's target may not come into being.
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(env.Path(QStringLiteral("none"))));
    }
    QFile::remove(place);
    QDir(place).removeRecursively();
    // An own folder with loose rights is taken and made private.
    ASSERT_TRUE(QDir().mkpath(place));
    ::chmod(QFile::encodeName(place).constData(), 0777);
    EXPECT_EQ(TempFolderPath(QStringLiteral("DB1"), 3, true, false, false), place + QStringLiteral("/DB1/3/"));
    EXPECT_EQ(Mode(place), 0700);
}

TEST_F(Folders, WrittenFilesAreTheUsersAlone)
{
    // Whatever the process's umask, logs and their folders are private.
    const mode_t old = ::umask(022);
    const QString log = env.Path(QStringLiteral("data/dv/Log/ClientRequest.log"));
    AppendLineToFile(log, QStringLiteral("vrstica"), false);
    AppendLineToFile(log, QStringLiteral("druga"), false);
    ::umask(old);
    EXPECT_EQ(Mode(log), 0600);
    EXPECT_EQ(Mode(env.Path(QStringLiteral("data/dv/Log"))), 0700);
    EXPECT_EQ(Mode(env.Path(QStringLiteral("data/dv"))), 0700);
}

TEST_F(Folders, TempFilesAreNewAndTakeTheirExtension)
{
    const QString f = CreateTempFileName(QStringLiteral("DB1"), 17);
    EXPECT_TRUE(QFileInfo(f).fileName().startsWith(QStringLiteral("dv_")));
    EXPECT_TRUE(f.endsWith(QStringLiteral(".tmp")));
    EXPECT_EQ(QFileInfo(f).size(), 0);
    // Removed so that the listing of the same folder further down holds the .pdf alone; that
    // listing also shows that no .tmp is left beside it.
    QFile::remove(f);

    const QString pdf = jiGetTempFileName(QStringLiteral("DB1"), 17, QStringLiteral(".pdf"), QString());
    EXPECT_TRUE(pdf.startsWith(Temp() + QStringLiteral("_Sorvel/DB1/17/dv_")));
    EXPECT_TRUE(pdf.endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(QDir(Temp() + QStringLiteral("_Sorvel/DB1/17")).entryList(QDir::Files), QStringList{QFileInfo(pdf).fileName()});

    // An empty extension keeps .tmp, and the base folder given last takes the place of the cache
    // folder.
    const QString on = jiGetTempFileName(QStringLiteral("DB1"), 3, QString(), env.Path(QStringLiteral("base")));
    EXPECT_TRUE(on.startsWith(env.Path(QStringLiteral("base/_Sorvel/DB1/3/dv_"))));
    EXPECT_TRUE(on.endsWith(QStringLiteral(".tmp")));
}

TEST_F(Folders, PurgeKeepsNewerAndUnnumberedFolders)
{
    const QString root = Temp() + QStringLiteral("_Sorvel/DB1/");
    // Of these, 3 and 19 are below the limit of 20 and go; 20 itself stays, and cache is no
    // number. WriteFile takes a path relative to the test's root, hence the conversion.
    for (const char *sub : {"3", "19", "20", "25", "cache"})
        env.WriteFile(QDir(env.Root()).relativeFilePath(root + QLatin1String(sub) + QStringLiteral("/f.txt")), "x");
    PurgeOldTempFolders(QStringLiteral("DB1"), 20);
    QStringList left = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, QStringList({QStringLiteral("20"), QStringLiteral("25"), QStringLiteral("cache")}));
    PurgeOldTempFolders(QStringLiteral("Missing"), 20); // nothing there, nothing made
    EXPECT_FALSE(QFileInfo::exists(Temp() + QStringLiteral("_Sorvel/Missing")));

    env.WriteFile(QStringLiteral("base/_Sorvel/DB1/25/g.txt"), "x");
    // The number's folder is cleared in both places, under the cache folder and under the given
    // base.
    ClearTempFolder(QStringLiteral("DB1"), 25, env.Path(QStringLiteral("base")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("25")));
    EXPECT_FALSE(QFileInfo::exists(env.Path(QStringLiteral("base/_Sorvel/DB1/25"))));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("20")));

    // The log-in's purge, on a worker thread: the same folders go once it is done.
    for (const char *sub : {"7", "30"})
        env.WriteFile(QDir(env.Root()).relativeFilePath(root + QLatin1String(sub) + QStringLiteral("/f.txt")), "x");
    // With 20 left from before and 7 and 30 new, the limit of 21 takes 7 and 20.
    PurgeOldTempFoldersAside(QStringLiteral("DB1"), 21);
    // The purge runs on the global thread pool; reading the folder before it is done would give a
    // chance result.
    QThreadPool::globalInstance()->waitForDone();
    left = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, QStringList({QStringLiteral("30"), QStringLiteral("cache")}));
}

TEST_F(Folders, DeleteFolderTreeRemovesLinksWithoutFollowingThem)
{
    env.WriteFile(QStringLiteral("outside/keep.txt"), "x");
    env.WriteFile(QStringLiteral("tree/a/b.txt"), "x");
    ASSERT_TRUE(QFile::link(env.Path(QStringLiteral("outside")), env.Path(QStringLiteral("tree/a/link"))));
    EXPECT_TRUE(DeleteFolderTree(env.Path(QStringLiteral("tree"))));
    EXPECT_FALSE(QFileInfo::exists(env.Path(QStringLiteral("tree"))));
    EXPECT_TRUE(QFileInfo::exists(env.Path(QStringLiteral("outside/keep.txt"))));
    // False the second time, since the tree is gone already.
    EXPECT_FALSE(DeleteFolderTree(env.Path(QStringLiteral("tree"))));
}

TEST_F(Folders, AppendLineToFile)
{
    const QString file = env.Path(QStringLiteral("logs/deep/a.log"));
    AppendLineToFile(file, QStringLiteral("prva"), false); // missing folder and file are made
    AppendLineToFile(file, QStringLiteral("druga čšž"), false);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Lines end in CR LF and go out as UTF-8 without a byte order mark; the hex bytes are čšž.
    EXPECT_EQ(f.readAll(), QByteArray("prva\r\ndruga \xc4\x8d\xc5\xa1\xc5\xbe\r\n"));
    f.close();
    AppendLineToFile(file, QStringLiteral("nova"), true);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("nova\r\n"));
    f.close();

    // Held by another writer for 50 ms: the line still arrives.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    // The thread takes over fd: it unlocks and closes it, so the code after this must not touch
    // it. The append has to wait out the 50 ms instead of giving up at the first refusal.
    std::thread holder([fd] {
        ::usleep(50000);
        ::flock(fd, LOCK_UN);
        ::close(fd);
    });
    AppendLineToFile(file, QStringLiteral("po"), false);
    holder.join();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("nova\r\npo\r\n"));
    f.close();

    // A folder that cannot be made loses the line quietly.
    env.WriteFile(QStringLiteral("plain"), "x");
    // plain is a file, so no folder of that name can be made; the call returns without an
    // exception.
    AppendLineToFile(env.Path(QStringLiteral("plain/x.log")), QStringLiteral("lost"), false);
    EXPECT_FALSE(GetWindowsUserName().isEmpty());
}

class FileHelpers : public TempEnvTest
{
};

TEST_F(FileHelpers, VersionDigitsAndTexts)
{
    struct Case
    {
        const char *fileVersion, *productVersion, *digits, *text, *productDigits;
    };
    // In the digit form a version part takes three digits and keeps its last three: 1000 becomes
    // 000 and 65535 becomes 535. The text form keeps the numbers whole.
    const Case cases[] = {
        {"1.2.3.4", "5.6.7.8", "001002003004", "1.2.3.4", "005006007008"},
        {"12.0.1000.5", "12.0.0.0", "012000000005", "12.0.1000.5", "012000000000"},
        {"65535.0.0.1", "0.0.0.0", "535000000001", "65535.0.0.1", "000000000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fileVersion);
        // Somewhere in the middle of a binary, after a damaged block.
        QByteArray bytes(3000000, '\x7f');
        // The first 20 bytes of a block, starting 6 bytes before 1048576 and so crossing that
        // boundary. The search must pass over it and go on to the whole block at 2000000.
        bytes.insert(1048570, VersionInfoBlock(QStringLiteral("x.y"), QStringLiteral("1")).left(20)); // straddles a chunk
        bytes.insert(2000000, VersionInfoBlock(QLatin1String(c.fileVersion), QLatin1String(c.productVersion)));
        const QString f = env.WriteFile(QStringLiteral("lib.so"), bytes);
        EXPECT_EQ(FileVersionDigits(f), QLatin1String(c.digits));
        EXPECT_EQ(FileVersionText(f), QLatin1String(c.text));
        EXPECT_EQ(ProductVersionDigits(f), QLatin1String(c.productDigits));
        EXPECT_EQ(ProductVersionText(f), QLatin1String(c.productVersion));
    }
    const QString none = env.WriteFile(QStringLiteral("plain.bin"), QByteArray(5000, 'a'));
    EXPECT_EQ(FileVersionDigits(none), QStringLiteral("0"));
    EXPECT_EQ(ProductVersionText(none), QStringLiteral("0"));
    EXPECT_EQ(FileVersionText(env.Path(QStringLiteral("missing"))), QStringLiteral("0"));
    // A block cut off at the end of the file does not read.
    const QString cut = env.WriteFile(QStringLiteral("cut.bin"), VersionInfoBlock(QStringLiteral("1.2.3.4"), QStringLiteral("1.2.3.4")).left(30));
    EXPECT_EQ(FileVersionText(cut), QStringLiteral("0"));
}

TEST_F(FileHelpers, StampsNamesAndRowVersions)
{
    EXPECT_EQ(FileStampText(env.Path(QStringLiteral("missing")), false), QStringLiteral("!"));
    EXPECT_TRUE(FileStampText(env.Path(QStringLiteral("missing")), true).startsWith(QStringLiteral("!_")));
    const QString f = env.WriteFile(QStringLiteral("s.txt"), "12345");
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A fixed time makes the stamp predictable: year, month, day, hour, minute and second without
    // separators, then _5 for the five bytes. Qt needs the file open to set its time.
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_EQ(FileStampText(f, false), QStringLiteral("20240305070809"));
    EXPECT_EQ(FileStampText(f, true), QStringLiteral("20240305070809_5"));

    EXPECT_EQ(DetailComponentName(3, 12), QStringLiteral("Detail_3_12"));
    // False leaves the backslash alone and true replaces it too.
    EXPECT_EQ(SafeFileName(QStringLiteral("a:b/c\\d\"e*f<g>h?i|j"), false), QStringLiteral("a_b_c\\d_e_f_g_h_i_j"));
    EXPECT_EQ(SafeFileName(QStringLiteral("a\\b"), true), QStringLiteral("a_b"));
    // Colon, backslash and dot are dropped, the comma becomes an underscore.
    EXPECT_EQ(MakeSafeIdentifier(QStringLiteral("C:\\a.b,c")), QStringLiteral("Cab_c"));
    EXPECT_TRUE(GetSystemFolder().endsWith(QLatin1Char('/')));

    // The eight bytes are read with the highest first: 07D1 is 7 * 256 + 209 = 2001. The value
    // with its top bit set gives Undef., and values that are not bytes come back as their plain
    // text.
    EXPECT_EQ(RowVersionToText(Variant(QByteArray::fromHex("00000000000007D1"))), QStringLiteral("2001"));
    EXPECT_EQ(RowVersionToText(Variant(QByteArray::fromHex("8000000000000001"))), QStringLiteral("Undef."));
    EXPECT_EQ(RowVersionToText(Variant(QStringLiteral("x"))), QStringLiteral("x"));
    EXPECT_EQ(RowVersionToText(Variant(42)), QStringLiteral("42"));
}

TEST_F(FileHelpers, FindFilesOptions)
{
    // The age in minutes sets the modification time, so date order does not depend on how fast the
    // files are made.
    auto make = [&](const char *rel, const QByteArray &content, int minutesAgo) {
        const QString p = env.WriteFile(QStringLiteral("f/") + QLatin1String(rel), content);
        QFile file(p);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime);
    };
    make("b.txt", "1", 10);
    make("A.TXT", "1", 30);
    make("c.log", "1", 5);
    make("empty.txt", "", 20);
    make("noext", "1", 1);
    make("sub/d.txt", "1", 40);
    make("sub/e.txt", "", 50);
    QDir().mkpath(env.Path(QStringLiteral("f/sub2")));
    const QString root = env.Path(QStringLiteral("f"));
    const QString r = root + QLatin1Char('/');
    struct Case
    {
        const char *name;
        const char *mask;
        TFindFilesOptions options;
        QStringList expected;
    };
    // Masks ignore case, *.* also takes names without a dot, and folders are left out unless asked
    // for. Date order is oldest first: A.TXT at 30 minutes, empty.txt at 20, b.txt at 10.
    // Recursive results carry full paths. In the recursive search ffSkipEmpty leaves out empty.txt
    // but lists sub/e.txt, though that is empty too.
    const Case cases[] = {
        {"bare names", "*.txt", 0, {"A.TXT", "b.txt", "empty.txt"}},
        {"all", "*.*", 0, {"A.TXT", "b.txt", "c.log", "empty.txt", "noext"}},
        {"question mark", "?.txt", 0, {"A.TXT", "b.txt"}},
        {"full paths", "*.log", ffFullPaths, {r + "c.log"}},
        {"skip empty", "*.txt", ffSkipEmpty, {"A.TXT", "b.txt"}},
        {"by date", "*.txt", ffSortByDate, {"A.TXT", "empty.txt", "b.txt"}},
        {"folders", "*", ffFoldersOnly, {"sub", "sub2"}},
        // Recursive searches add to the list, as Append does.
        {"recursive", "*.txt", ffRecursive | ffSkipEmpty, {"old", r + "A.TXT", r + "b.txt", r + "sub/d.txt", r + "sub/e.txt"}},
        {"recursive by date", "*.txt", ffRecursive | ffSortByDate,
         // An entry whose time cannot be read counts as the oldest.
         {"old", r + "sub/e.txt", r + "sub/d.txt", r + "A.TXT", r + "empty.txt", r + "b.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The entry old shows which searches start the list afresh: where it is not expected, the
        // contents were replaced.
        QStringList list{QStringLiteral("old")};
        FindFiles(root, QLatin1String(c.mask), list, c.options);
        EXPECT_EQ(list.join(QLatin1Char('|')), c.expected.join(QLatin1Char('|')));
    }
    QStringList appended{QStringLiteral("old")};
    // Without recursion it takes ffAppend to keep old; the trailing slash on the folder makes no
    // difference.
    FindFiles(root + QLatin1Char('/'), QStringLiteral("*.log"), appended, ffAppend);
    EXPECT_EQ(appended, QStringList({QStringLiteral("old"), QStringLiteral("c.log")}));

    // A linked folder is not searched.
    env.WriteFile(QStringLiteral("elsewhere/x.txt"), "1");
    ASSERT_TRUE(QFile::link(env.Path(QStringLiteral("elsewhere")), env.Path(QStringLiteral("f/sub2/link"))));
    QStringList deep;
    FindFiles(root, QStringLiteral("x.txt"), deep, ffRecursive);
    EXPECT_TRUE(deep.isEmpty());
}

} // namespace
