// Temporary files of a session: where they go, the number in brackets while a file of the name exists,
// and names that try to leave the session's folder.

#include "Quellith/QlCom.h"
#include "Quellith/QlSessionFiles.h"

#include "Platform/os/PrivateFiles.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class QlSessionFiles : public TempEnvTest
{
protected:
    void SetUp() override
    {
        TempEnvTest::SetUp();
        env.SetEnv("TMPDIR", QFile::encodeName(env.Path(QStringLiteral("tmp"))));
        QDir().mkpath(env.Path(QStringLiteral("tmp")));
    }
    QString Folder() const { return PrivateTempBaseFolder() + QStringLiteral("_Sorvel/DemoNovi/42/"); }
};

TEST_F(QlSessionFiles, APathLiesInTheSessionsFolderAndCountsOnWhileTheNameIsTaken)
{
    struct TCase
    {
        const char *Name;
        QString Expected; // after the folder; empty: a new GUID with the extension given
    };
    for (const TCase &c : {TCase{"izpis.pdf", QStringLiteral("izpis.pdf")}, TCase{"../../etc/passwd", QStringLiteral("passwd")},
                           TCase{"mapa/podpis.png", QStringLiteral("podpis.png")}, TCase{"brez", QStringLiteral("brez")}}) {
        EXPECT_EQ(QlSessionTempFilePath(QStringLiteral("DemoNovi"), QString::fromLatin1(c.Name), 42), Folder() + c.Expected)
                << c.Name;
    }
    const QString guid = QlSessionTempFilePath(QStringLiteral("DemoNovi"), QStringLiteral(".png"), 42);
    EXPECT_TRUE(guid.startsWith(Folder()));
    EXPECT_TRUE(guid.endsWith(QStringLiteral(".png")));
    EXPECT_EQ(QFileInfo(guid).completeBaseName().size(), 36);
    // Taken names count on in round brackets.
    for (const char *taken : {"izpis.pdf", "izpis(1).pdf"}) {
        QFile f(Folder() + QLatin1String(taken));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(QlSessionTempFilePath(QStringLiteral("DemoNovi"), QStringLiteral("izpis.pdf"), 42), Folder() + QStringLiteral("izpis(2).pdf"));
    // The folder name cannot climb out either, and none is a missing argument.
    EXPECT_EQ(QlSessionTempFilePath(QStringLiteral("../x"), QStringLiteral("a.txt"), 1),
              PrivateTempBaseFolder() + QStringLiteral("_Sorvel/x/1/a.txt"));
    EXPECT_THROW(QlSessionTempFilePath(QString(), QStringLiteral("a.txt"), 42), EQlFailure);
}

TEST_F(QlSessionFiles, APlantedLinkLeadsNowhereAndTheFilesAreTheUsersAlone)
{
    const auto mode = [](const QString &path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const QString elsewhere = env.Path(QStringLiteral("drugje"));
    QDir().mkpath(elsewhere);
    // Someone put "_Sorvel/B2B" as a link to a folder of theirs, in the shared and in the private base.
    QStringList links;
    for (const QString &base : {QDir::tempPath() + QLatin1Char('/'), PrivateTempBaseFolder()}) {
        QDir().mkpath(base + QStringLiteral("_Sorvel"));
        links << base + QStringLiteral("_Sorvel/B2B");
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(links.back()).constData()), 0);
    }
    QString path;
    try {
        path = QlSessionTempFilePath(QStringLiteral("B2B"), QStringLiteral("paket.xml"), 42);
    } catch (const EQlFailure &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("it is a link"))) << e.Message().toStdString();
    }
    EXPECT_EQ(path, QString());
    EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "the link was followed";

    for (const QString &link : links)
        QFile::remove(link);
    const mode_t old = ::umask(022);
    path = QlSessionTempFilePath(QStringLiteral("B2B"), QStringLiteral("paket.xml"), 42);
    ::umask(old);
    EXPECT_EQ(path, PrivateTempBaseFolder() + QStringLiteral("_Sorvel/B2B/42/paket.xml"));
    // In folders no one else may enter.
    for (const QString &level : {QStringLiteral("_Sorvel"), QStringLiteral("_Sorvel/B2B"), QStringLiteral("_Sorvel/B2B/42")})
        EXPECT_EQ(mode(PrivateTempBaseFolder() + level), 0700) << level.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir::tempPath() + QStringLiteral("/_Sorvel/B2B")));
}

} // namespace
