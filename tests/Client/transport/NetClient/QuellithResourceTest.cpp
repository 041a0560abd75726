// The copy of the library beside the executable: written when missing or of another version, left alone
// when the versions agree.

#include "Client/helpers/kFileHelpers.h"
#include "Client/transport/kQuellithResource.h"
#include "NetClientSupport.h"

#include <QDir>
#include <QFile>

class QuellithResource : public TempEnvTest
{
};

TEST_F(QuellithResource, WrittenWhenTheVersionsDiffer)
{
    const QString source = QuellithDir() + QStringLiteral("/libQuellith.so");
    const QString folder = env.Path(QStringLiteral("program"));
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/libQuellith.so");
    EXPECT_NE(FileVersionText(source), QStringLiteral("0")); // the library carries its version

    EXPECT_TRUE(WriteQuellithBesideExecutable(folder, source));
    EXPECT_EQ(QFileInfo(target).size(), QFileInfo(source).size());
    EXPECT_TRUE(QFileInfo(target).isExecutable());
    EXPECT_FALSE(WriteQuellithBesideExecutable(folder + QLatin1Char('/'), source));

    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("old library" + VersionInfoBlock(QStringLiteral("0.0.0.1"), QStringLiteral("0.0.0.1")));
    }
    EXPECT_TRUE(WriteQuellithBesideExecutable(folder, source));
    EXPECT_EQ(FileVersionText(target), FileVersionText(source));
    // What was written loads.
    TNetClient client(nullptr, folder);
    EXPECT_EQ(client.ParsePath(QStringLiteral("x")), QStringLiteral("x"));

    EXPECT_THROW(WriteQuellithBesideExecutable(folder, env.Path(QStringLiteral("none.so"))), Exception);
}
