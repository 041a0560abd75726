// Temporary files of a session: where they go, the number in brackets while a file of the name exists,
// and names that try to leave the session's folder.

#include "Quellith/QlCom.h"
#include "Quellith/QlSessionFiles.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    QString Folder() const { return QDir::tempPath() + QStringLiteral("/_Sorvel/DemoNovi/42/"); }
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
              QDir::tempPath() + QStringLiteral("/_Sorvel/x/1/a.txt"));
    EXPECT_THROW(QlSessionTempFilePath(QString(), QStringLiteral("a.txt"), 42), EQlFailure);
}

} // namespace
