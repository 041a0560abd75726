// Program files from the stand-in server into a program folder of the test: signed files only, under the
// name without ".\", and the warning without rights.
#include "Client/documents/kProgramFiles.h"
#include "Client/session/TksDM.h"
#include "Platform/os/CodeSignature.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"

#include "tests/support/StandInSession.h"
#include "tests/support/TestPublisher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class ProgramFiles : public StandInSessionTest
{
protected:
    ProgramFiles()
    {
        TRegistry machine(HKEY_LOCAL_MACHINE);
        machine.OpenKey(QString::fromLatin1(CodeSigningSettingsKey), true);
        machine.WriteString(QString::fromLatin1(CodeSigningPublishersValue),
                            env.WriteFile(QStringLiteral("publisher.pem"), publisher.CertificatePem));
        program = env.Path(QStringLiteral("program"));
        QDir().mkpath(program);
    }
    TksDM &Session()
    {
        TksDM &m = LoggedIn();
        server->SetFilesFolder(env.Path(QStringLiteral("files")));
        return m;
    }
    TTestPublisher publisher;
    QString program;
};

TEST_F(ProgramFiles, AMissingLibraryArrivesUnderItsPlainNameAfterItsCheck)
{
    TksDM &m = Session();
    env.WriteFile(QStringLiteral("files/libxml2.dll"), publisher.Sign("knjižnica"));
    GetMissingFileFromServer(m, QStringLiteral(".\\libxml2.dll"), true, nullptr, false, true, program);
    QFile got(program + QStringLiteral("/libxml2.dll"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray("knjižnica"));
    // No partial file may stay beside the finished one.
    EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral("/libxml2.dll.part")));
    // Present now: nothing is fetched again, even without rights.
    GetMissingFileFromServer(m, QStringLiteral("libxml2.dll"), false, nullptr, false, false, program);

    // A file of another signer never takes its name.
    TTestPublisher stranger(QStringLiteral("Stranger"));
    // The stranger's certificate was not registered by the constructor, so the file is signed but
    // by an unknown signer.
    env.WriteFile(QStringLiteral("files/tuja.dll"), stranger.Sign("tuje"));
    EXPECT_THROW(GetMissingFileFromServer(m, QStringLiteral(".\\tuja.dll"), true, nullptr, false, false, program), ECodeSignature);
    EXPECT_FALSE(QFileInfo::exists(program + QStringLiteral("/tuja.dll")));
}

TEST_F(ProgramFiles, WithoutRightsAWarningAndNamesOutsideTheFolderAreRefused)
{
    TksDM &m = Session();
    try {
        GetMissingFileFromServer(m, QStringLiteral(".\\manjka.dll"), false, nullptr, false, false, program);
        ADD_FAILURE() << "no warning";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("!MSGTYPE_WARNING!Uskladitev datoteke \"manjka.dll\" ni možna, ker nimate "
                                              "ustreznih pravic v mapi.\r\nObrnite se na vaš IT oddelek."));
    }
    for (const char *name : {"..\\x.dll", "/etc/x.dll", ".\\..\\x.dll"})
        EXPECT_THROW(GetMissingFileFromServer(m, QLatin1String(name), true, nullptr, false, false, program), Exception) << name;
}

} // namespace
