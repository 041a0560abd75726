// The login form logs in to the newer server's front with the demo's own profile, as `./run demo` writes
// it: the library's log-in first, then the log-in document through dvSrvRequest.

#include "NetClientSupport.h"

#include "Client/session/TksDM.h"
#include "Client/shell/PrijavForm.h"
#include "Client/shell/kConnectionProfiles.h"
#include "Client/shell/kMainWindowOpener.h"
#include "Platform/os/Registry.h"
#include "StandIn/NewerServer/NewerServerFront.h"
#include "tests/support/StandInSession.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

namespace {

const QString kNewerProfile = QStringLiteral("Demo (novi strežnik)");

class NewerServerLoginForm : public StandInSessionTest
{
protected:
    void SetUp() override
    {
        StartServer();
        front = std::make_unique<TNewerServerFront>(*server);
        // Port 0 lets the system pick a free one; the real number comes back and goes into
        // FrontUrl().
        frontPort = front->Listen(QStringLiteral("127.0.0.1"), 0);
        ASSERT_GT(frontPort, 0);
        front->SetFilesFolder(env.Path(QStringLiteral("files")));
        env.WriteFile(QStringLiteral("files/DalvenorMap"), "map of the test build");
        front->Start();
        env.SetEnv("DV_REGISTRY_ROOT", QFile::encodeName(env.Path(QStringLiteral("registry"))));
        // A static hook, so the machine's own certificates stay out of the test; TearDown has to
        // clear it for the tests that follow.
        TPrijavaForm::DefaultInstalledCertificates = [](bool) { return QList<TCertificateEntry>(); };
    }
    void TearDown() override
    {
        TPrijavaForm::DefaultInstalledCertificates = nullptr;
        delete MainPlaceholderWindow();
        // If the test stopped before it took the module over, it is taken here. The parent is
        // cleared first, or both the parent and dm would delete it.
        if (ksDM && ksDM != dm.get()) {
            ksDM->setParent(nullptr);
            dm.reset(ksDM);
        }
        // The module logs off as it is destroyed, so it must go before the front stops.
        dm.reset();
        front->Stop();
    }
    QString FrontUrl() const { return QStringLiteral("http://127.0.0.1:%1/dvnet").arg(frontPort); }

    // The demo's profile script, as `./run demo` runs it.
    void WriteDemoProfile(const QString &name, const QString &url)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script.start(QStringLiteral("python3"), {QStringLiteral(DV_DEMO_PROFILE_SCRIPT), env.Path(QStringLiteral("registry")), name, url});
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(script.waitForFinished(30000));
        ASSERT_EQ(script.exitCode(), 0);
    }

    std::unique_ptr<TNewerServerFront> front;
    int frontPort = 0;
};

} // namespace

TEST_F(NewerServerLoginForm, TheDemoProfileLogsInThroughTheLibrary)
{
    // A profile that an earlier demo wrote with a database name: the newer server names its own.
    {
        // Seeds the older profile before the script runs, so the empty name read back below proves
        // that the script removed it and did not merely leave it out.
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(ProfileKey(kNewerProfile), true));
        reg.WriteString(QStringLiteral("SQLDatabaseName"), kStandInDatabase);
        reg.WriteString(QStringLiteral("SQLServerName"), kStandInSqlServer);
    }
    WriteDemoProfile(QStringLiteral("Demo"), QStringLiteral("http://127.0.0.1:%1/scripts").arg(port));
    WriteDemoProfile(kNewerProfile, FrontUrl());
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKeyReadOnly(ProfileKey(kNewerProfile)));
        EXPECT_TRUE(reg.ReadString(QStringLiteral("SQLDatabaseName")).isEmpty());
        ASSERT_TRUE(reg.OpenKeyReadOnly(ProfileKey(QStringLiteral("Demo"))));
        EXPECT_EQ(reg.ReadString(QStringLiteral("SQLDatabaseName")), kStandInDatabase) << "the classic profile keeps it";
    }

    // The program finds the library beside itself.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/libQuellith.so");
    // Copies only when no library is there, and the guard removes only a copy made here, also when
    // an ASSERT ends the test early.
    const bool copied = !QFile::exists(beside) && QFile::copy(QuellithDir() + QStringLiteral("/libQuellith.so"), beside);
    const auto removeCopy = qScopeGuard([&] {
        if (copied)
            QFile::remove(beside);
    });

    auto form = std::make_unique<TPrijavaForm>();
    form->CommandLine = {kNewerProfile};
    // A script that exits at once stands in for the program; its folder is also where the
    // downloaded map is expected.
    form->ProgramPath = env.WriteFile(QStringLiteral("program/Dalvenor"), "#!/bin/sh\nexit 0\n");
    form->ProgramArguments = form->CommandLine;
    form->InstalledCertificates = nullptr;
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_EQ(form->ApplicationE->currentText(), kNewerProfile);
    form->UserNameE->setText(kStandInUser);
    form->PasswordE->setText(kStandInPassword);
    form->NextBtn->click();
    ASSERT_NE(ksDM, nullptr);
    // dm becomes the owner, so the module must first leave its parent.
    ksDM->setParent(nullptr);
    dm.reset(ksDM);

    EXPECT_EQ(form->ModalResult(), mrOk);
    EXPECT_TRUE(dm->CallNewSrv);
    EXPECT_GT(dm->kuaSessionId, 0);
    EXPECT_EQ(dm->SQLDatabaseName, kStandInDatabase) << "named by the newer server's log-in";
    const QStringList requests = front->Record().Requests;
    ASSERT_FALSE(requests.isEmpty());
    // The library's log-in has to come before any document request.
    EXPECT_EQ(requests.first(), QStringLiteral("POST /dvnet/api/dvWebApi/LogIn"));
    EXPECT_TRUE(requests.contains(QStringLiteral("POST /dvnet/api/dvWebApi/dvSrvRequest"))) << requests.join(u'\n').toStdString();
    EXPECT_EQ(front->Record().LoginUser, kStandInUser);
    EXPECT_TRUE(requests.contains(QStringLiteral("POST /dvnet/api/dvWebApi/dvSrvRequest?file=DalvenorMap")))
        << "the map beside the program comes from the newer server";
    // sizeof counts the literal's closing zero, which is not in the file, hence the 1 taken off.
    EXPECT_EQ(QFile(env.Path(QStringLiteral("program/Dalvenor.map"))).size(), qint64(sizeof("map of the test build") - 1));
    EXPECT_NE(MainPlaceholderWindow(), nullptr);
}
