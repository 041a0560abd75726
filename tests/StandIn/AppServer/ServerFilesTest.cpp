// The server's files: plain names of its files folder as file packages, the package-version list, and
// names that would reach outside the folder.

#include "StandIn/AppServer/AppServer.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class ServerFiles : public TempEnvTest
{
protected:
    ServerFiles()
    {
        // The environment variable is in place before the server object is built.
        env.SetEnv("DV_STRING_CIPHER_KEY", "server files test key");
        server = std::make_unique<TAppServer>(env.Path(QStringLiteral("app.db")));
        env.WriteFile(QStringLiteral("files/kit.dll"), "kit bytes");
        env.WriteFile(QStringLiteral("files/check-AddIns.txt"), "dvDispatcher=1.0.0.0;dvWordAddIn010=2.0\r\n");
        // This file lies beside the files folder, so "../secret.txt" names something that really
        // exists and is refused for its place, not its absence.
        env.WriteFile(QStringLiteral("secret.txt"), "not served");
        server->SetFilesFolder(env.Path(QStringLiteral("files")));
    }
    std::unique_ptr<TAppServer> server;
};

TEST_F(ServerFiles, AFileComesAsItsPackage)
{
    const Variant package = server->GetFile(QStringLiteral("kit.dll"), QString());
    ASSERT_TRUE(VarIsArray(package));
    // Element 0 is read below, so the bounds 0 to 7 mean eight elements.
    EXPECT_EQ(VarArrayHighBound(package, 1), 7);
    EXPECT_EQ(package.GetElement({0}).ToBytes(), "kit bytes");
    EXPECT_NE(package.GetElement({5}).ToInt64(), 0); // the write time's high half
    // The colon name is answered from check-AddIns.txt as plain text instead of an array, without
    // the line break written at its end.
    EXPECT_EQ(server->GetFile(QStringLiteral("check:AddIns"), QString()).ToString(),
              QStringLiteral("dvDispatcher=1.0.0.0;dvWordAddIn010=2.0"));
}

TEST_F(ServerFiles, NamesOutsideTheFolderOrMissingFailNamingThem)
{
    // Each name must give the same message, so a caller cannot tell a forbidden file from a
    // missing one.
    for (const char *name : {"missing.dll", "../secret.txt", "..\\secret.txt", ".hidden", "", "sub/kit.dll"}) {
        try {
            server->GetFile(QLatin1String(name), QString());
            ADD_FAILURE() << name << " was served";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("The server has no file \"%1\"").arg(QLatin1String(name))) << name;
        }
    }
    // A second argument of "Other" fails even though kit.dll exists.
    EXPECT_THROW(server->GetFile(QStringLiteral("kit.dll"), QStringLiteral("Other")), Exception);
    // With an empty folder name nothing is served, not even kit.dll, which the folder still holds.
    server->SetFilesFolder(QString());
    EXPECT_THROW(server->GetFile(QStringLiteral("kit.dll"), QString()), Exception);
}

} // namespace
