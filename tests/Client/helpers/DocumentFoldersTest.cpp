/*
 * Plays document packages against a real folder and checks the files, their extended attributes
 * and the collected error text. A package is one string: delete entries, a "$", then write
 * entries, with "#" between entries; without a "$" it holds writes only. Small helpers build the
 * entries and read attributes and modes straight from the system, so that results do not rest on
 * the tested functions alone. The last tests call the functions for tagging, creating paths and
 * probing a folder directly.
 */
#include "Client/helpers/kDocumentFolders.h"

#include "Platform/os/SummaryProperties.h"
#include "Platform/rtl/Exception.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The section sign divides the version key from the rest, and "//" divides the prefix from the id.
QString Tag(const QString &keywords, const QString &prefix, const QString &id)
{
    return keywords + QChar(0x00A7) + prefix + QStringLiteral("//") + id;
}

QString WriteEntry(const QString &path, const QString &keywords, const QString &prefix, const QString &id,
                   const QByteArray &content)
{
    return path + QLatin1Char('|') + Tag(keywords, prefix, id) + QLatin1Char('|') + QString::fromLatin1(content.toBase64());
}

// The order is the reverse of a write entry: the tag comes first, then the path, and there is no
// content.
QString DeleteEntry(const QString &path, const QString &id)
{
    return Tag(QStringLiteral("k"), QStringLiteral("p"), id) + QLatin1Char('|') + path;
}

QByteArray Content(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QString Xattr(const QString &path, const char *name)
{
    char buffer[256];
    // The value comes without a terminating zero, so the returned length is used to build the
    // text. A missing attribute, or one longer than the buffer, gives the marker.
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), name, buffer, sizeof buffer);
    return n < 0 ? QStringLiteral("<none>") : QString::fromUtf8(buffer, int(n));
}

bool ReadOnly(const QString &path)
{
    struct stat st;
    // Tests the write bits for owner, group and others. Trying to open the file would tell nothing
    // under root, who may write regardless of them. A missing file counts as not read-only.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 0222) == 0;
}

class DocFolderTest : public TempEnvTest
{
protected:
    QString folder;
    // Failures of single files are gathered here, while a package that cannot be accepted as such
    // raises an exception.
    QString errors;

    void SetUp() override { folder = env.Path(QStringLiteral("docs")); }
    void Sync(const QString &package) { SyncDocumentFolder(package, folder, errors); }
    QString In(const QString &relative) const { return folder + QLatin1Char('/') + relative; }
};

TEST_F(DocFolderTest, WritesTagsAndReadOnlyFiles)
{
    // The leading "$" means an empty delete part. Both kinds of slash separate folders, and of the
    // id "id-12" only the number is stored.
    Sync(QStringLiteral("$") + WriteEntry(QStringLiteral("a\\b/x.txt"), QStringLiteral("v1"), QStringLiteral("P"),
                                          QStringLiteral("id-12"), "one"));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Content(In(QStringLiteral("a/b/x.txt"))), "one");
    EXPECT_EQ(Xattr(In(QStringLiteral("a/b/x.txt")), "user.Comments"), "12");
    EXPECT_EQ(Xattr(In(QStringLiteral("a/b/x.txt")), "user.Keywords"), "v1");
    EXPECT_TRUE(ReadOnly(In(QStringLiteral("a/b/x.txt"))));
    EXPECT_EQ(SummaryPropertiesText(In(QStringLiteral("a/b/x.txt"))), "Keywords v1\rComments 12\r");

    // The same version key replaces the read-only file in place; another one goes beside it.
    Sync(WriteEntry(QStringLiteral("a/b/x.txt"), QStringLiteral("v1"), QStringLiteral("P"), QStringLiteral("12"), "two"));
    EXPECT_EQ(Content(In(QStringLiteral("a/b/x.txt"))), "two");
    Sync(WriteEntry(QStringLiteral("a/b/x.txt"), QStringLiteral("v2"), QStringLiteral("P"), QStringLiteral("12"), "three"));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Content(In(QStringLiteral("a/b/x.txt"))), "two");
    // The plain name is held by version v1, so v2 gets its prefix in front: P and x.txt make
    // P_x.txt.
    EXPECT_EQ(Content(In(QStringLiteral("a/b/P_x.txt"))), "three");
    // Both versions carry the same id, and it is listed once for each file.
    EXPECT_EQ(FolderCommentIds(folder), "12,12");
}

TEST_F(DocFolderTest, DeletesAndRemovesEmptyFolders)
{
    // The "#" after the last entry is allowed and does not count as an empty entry.
    Sync(WriteEntry(QStringLiteral("s/one.txt"), QStringLiteral("k"), QStringLiteral("p"), QStringLiteral("1"), "1") +
         QLatin1Char('#') + WriteEntry(QStringLiteral("t/u/two.txt"), QStringLiteral("k"), QStringLiteral("p"), QStringLiteral("2"), "2") +
         QLatin1Char('#'));
    ASSERT_EQ(errors, "");
    // No entry mentions this folder, so its removal shows that empty folders are looked for in the
    // whole tree, not only where a file was deleted.
    QDir().mkpath(In(QStringLiteral("q/empty")));
    Sync(DeleteEntry(QStringLiteral("s\\one.txt"), QStringLiteral("1")) + QLatin1Char('#') +
         DeleteEntry(QStringLiteral("t\\u\\two.txt"), QStringLiteral("2")) + QStringLiteral("$"));
    EXPECT_FALSE(QFileInfo::exists(In(QStringLiteral("s"))));
    // A folder left empty goes; each level is tried before the levels inside it, so a folder that
    // holds only an empty folder stays.
    EXPECT_FALSE(QFileInfo::exists(In(QStringLiteral("t"))));
    EXPECT_TRUE(QFileInfo::exists(In(QStringLiteral("q"))));
    EXPECT_FALSE(QFileInfo::exists(In(QStringLiteral("q/empty"))));
}

TEST_F(DocFolderTest, DeleteFindsAMovedFileByItsId)
{
    Sync(WriteEntry(QStringLiteral("moved/f.txt"), QStringLiteral("k"), QStringLiteral("p"), QStringLiteral("31"), "x"));
    // Nothing lies at the given path, so the file can be found only by the id 31 stored in its
    // attributes.
    Sync(DeleteEntry(QStringLiteral("elsewhere/f.txt"), QStringLiteral("31")) + QStringLiteral("$"));
    EXPECT_FALSE(QFileInfo::exists(In(QStringLiteral("moved/f.txt"))));
}

TEST_F(DocFolderTest, PathsOutsideTheFolderAndPlantedLinksAreRefused)
{
    // This file lies beside the document folder, so the path with ".." and the one through dirlink
    // both lead to something that exists and could be changed.
    const QString outside = env.WriteFile(QStringLiteral("outside.txt"), "keep");
    QDir().mkpath(folder);
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(In(QStringLiteral("link.txt"))).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(env.Root()).constData(), QFile::encodeName(In(QStringLiteral("dirlink"))).constData()), 0);
    for (const QString &path : {QStringLiteral("..\\outside.txt"), QStringLiteral("/tmp/x.txt"), QStringLiteral("C:\\x.txt"),
                                QStringLiteral("\\\\server\\share\\x.txt"), QStringLiteral("dirlink/outside.txt")}) {
        SCOPED_TRACE(path.toStdString());
        // Such a path stops the package with an exception, for writing and for deleting alike.
        EXPECT_THROW(Sync(WriteEntry(path, QStringLiteral("k"), QStringLiteral("p"), QStringLiteral("1"), "bad")), Exception);
        EXPECT_THROW(Sync(DeleteEntry(path, QStringLiteral("1")) + QStringLiteral("$")), Exception);
    }
    // Here the path itself is inside the folder and only its last part is a link. That counts as a
    // failure of one file: it is reported in the error text, and the link's target keeps its
    // content.
    Sync(WriteEntry(QStringLiteral("link.txt"), QStringLiteral("k"), QStringLiteral("p"), QStringLiteral("1"), "bad"));
    EXPECT_TRUE(errors.startsWith(QStringLiteral("Napaka pri zapisovanju datoteke \"") + In(QStringLiteral("link.txt")) +
                                  QStringLiteral("\" :")));
    EXPECT_TRUE(errors.endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(Content(outside), "keep");
    EXPECT_THROW(Sync(QStringLiteral("x.txt|k\u00A7p//1|not base64!")), Exception);
}

TEST_F(DocFolderTest, WithoutAttributesFilesAreWrittenUntagged)
{
    // The switch stays on until it is turned off, beyond this test too.
    SimulateNoSummaryProperties(true);
    Sync(WriteEntry(QStringLiteral("u.txt"), QStringLiteral("k"), QStringLiteral("p"), QStringLiteral("5"), "plain"));
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Content(In(QStringLiteral("u.txt"))), "plain");
    EXPECT_EQ(SummaryPropertiesText(In(QStringLiteral("u.txt"))), "");
    EXPECT_EQ(FolderCommentIds(folder), "");
    EXPECT_FALSE(DriveSupportsAcls(folder));
    SimulateNoSummaryProperties(false);
    // Read with real attributes again, to show that no tag was written, not just that none could
    // be read.
    EXPECT_EQ(Xattr(In(QStringLiteral("u.txt")), "user.Comments"), "<none>");
    EXPECT_TRUE(DriveSupportsAcls(folder));
}

TEST_F(DocFolderTest, CommentIdsInSearchOrder)
{
    QDir().mkpath(In(QStringLiteral("sub")));
    const QString a = env.WriteFile(QStringLiteral("docs/a.txt"), "a");
    const QString b = env.WriteFile(QStringLiteral("docs/sub/b.txt"), "b");
    env.WriteFile(QStringLiteral("docs/c.txt"), "c");
    // The file c.txt gets no tag and must add nothing to the list, not even an empty item. Leading
    // letters are dropped from the ids, and files of a folder come before those of its subfolders.
    WriteSummaryTags(a, QStringLiteral("d12 more"), QStringLiteral("k")); // up to the first blank
    WriteSummaryTags(b, QStringLiteral("x7"), QStringLiteral("k"));
    EXPECT_EQ(FolderCommentIds(folder), "12,7");
}

TEST_F(DocFolderTest, TaggingDropsOtherProperties)
{
    const QString file = env.WriteFile(QStringLiteral("t.txt"), "t");
    ASSERT_TRUE(WriteSummaryProperties(file, {{2, QStringLiteral("Naslov")}, {4, QStringLiteral("Ana")}, {0x1234, QStringLiteral("z")}}));
    // A property without a known name is shown by its number in eight hex digits.
    EXPECT_EQ(SummaryPropertiesText(file), "Title Naslov\rAuthor Ana\r$00001234 z\r");
    // Tagging replaces the whole set of properties and does not merge into it.
    WriteSummaryTags(file, QStringLiteral("9"), QStringLiteral("v"));
    EXPECT_EQ(SummaryPropertiesText(file), "Keywords v\rComments 9\r");
    EXPECT_EQ(SummaryTagValue(SummaryPropertiesText(file), QStringLiteral("Keywords")), "v");
    EXPECT_EQ(SummaryTagValue(QString(), QStringLiteral("Comments")), "");
}

TEST_F(DocFolderTest, ForcePathUnderLevels)
{
    const QString base = env.Path(QStringLiteral("base"));
    QDir().mkpath(base);
    // A separator at the end of the given path is kept in the result, and all separators come out
    // as "/".
    EXPECT_EQ(ForcePathUnder(base, QStringLiteral("a\\b/c\\"), false), base + QStringLiteral("/a/b/c/"));
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/a/b/c")).isDir());
    const QString rooted = env.Path(QStringLiteral("r/s"));
    // With the last argument true the path is complete in itself; the base is ignored and need not
    // exist.
    EXPECT_EQ(ForcePathUnder(QStringLiteral("ignored"), rooted, true), rooted);
    EXPECT_TRUE(QFileInfo(rooted).isDir());
    // The third path starts inside the base and leaves it only at its second "..", so looking at
    // the beginning of a path is not enough.
    for (const QString &bad : {QStringLiteral("../x"), QStringLiteral("/abs"), QStringLiteral("a\\..\\..\\x")})
        EXPECT_THROW(ForcePathUnder(base, bad, false), Exception) << bad.toStdString();
    EXPECT_THROW(ForcePathUnder(QString(), QStringLiteral("\\\\server\\share\\x"), true), Exception);
    const QString file = env.WriteFile(QStringLiteral("base/plain"), "f");
    // A file stands where a folder is needed, so the level cannot be created.
    EXPECT_THROW(ForcePathUnder(base, QStringLiteral("plain/x"), false), Exception);
}

TEST_F(DocFolderTest, FolderWritableProbe)
{
    const QString dir = env.Path(QStringLiteral("w"));
    QDir().mkpath(dir);
    EXPECT_TRUE(IsFolderWritable(dir));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/chk.tmp")));
    // The probe needs to create chk.tmp itself; a file already there is not reused, and the answer
    // is false.
    env.WriteFile(QStringLiteral("w/chk.tmp"), "");
    EXPECT_FALSE(IsFolderWritable(dir));
    EXPECT_FALSE(IsFolderWritable(env.Path(QStringLiteral("none"))));
}

} // namespace
