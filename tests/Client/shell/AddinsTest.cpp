// The add-in menu and the log-in's add-in offers against the stand-in server's packages: installs,
// updates, downgrades, equal versions, packages the server does not have, a missing runtime, a package of
// another publisher.
#include "Client/helpers/kInstallerPackages.h"
#include "Client/session/kAddinInstall.h"
#include "Client/shell/PrijavForm.h"
#include "Client/shell/kAddins.h"
#include "Platform/os/CodeSignature.h"
#include "Platform/os/Installer.h"
#include "Platform/os/Registry.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "tests/Client/shell/MainWindowSession.h"
#include "tests/support/TestPackages.h"

#include <QAction>
#include <QCheckBox>

#include <gtest/gtest.h>

namespace {

// All dispatcher packages in these tests share this code and the upgrade code. They differ only in
// version and signer, so one is an update of another.
const QString kDispatcherCode = QStringLiteral("{0D3F2B6A-1C4E-4A57-9B8D-6E2F1A3C5B70}");

class AddinsTest : public MainWindowSessionTest
{
protected:
    // Products are installed into a folder of the test environment. The certificate of the test
    // publisher is entered in the machine settings as an accepted one, which is why its packages
    // install and those of another signer are refused.
    void SetUp() override
    {
        MainWindowSessionTest::SetUp();
        env.SetEnv("DV_PRODUCTS_DIR", QFile::encodeName(env.Path(QStringLiteral("products"))));
        TRegistry machine(HKEY_LOCAL_MACHINE);
        machine.OpenKey(QString::fromLatin1(CodeSigningSettingsKey), true);
        machine.WriteString(QString::fromLatin1(CodeSigningPublishersValue),
                            env.WriteFile(QStringLiteral("publisher.pem"), publisher.CertificatePem));
    }

    // The version goes into the manifest and the signer into the signature. The content is a
    // script that does nothing, since only installing is tested.
    QByteArray DispatcherPackage(const QString &version, const TTestPublisher &by)
    {
        return SignedPackage(by, TestManifest(kDispatcherCode, QLatin1String(LinkDispatcherUpgradeCode), version,
                                              QStringLiteral("dvDispatcher")),
                             {{"bin/dalvenor-linkdispatcher", "#!/bin/sh\nexit 0\n"}});
    }
    void ServeDispatcher(const QString &version) { Serve("dvDispatcherSetup", DispatcherPackage(version, publisher)); }
    // The name must be the one the client asks for, as the server finds its packages by file name.
    void Serve(const char *name, const QByteArray &bytes) const
    {
        env.WriteFile(QStringLiteral("files/") + QLatin1String(name), bytes);
    }
    // The list tells the client which version the server has, in the form name=version. It is
    // separate from the package itself, so a test must keep the two in step or part them on
    // purpose.
    void ServeList(const char *list) const { Serve("check-AddIns.txt", list); }
    // The dispatcher installed in that version, as an earlier session left it.
    void Installed(const QString &version)
    {
        const QString path = env.WriteFile(QStringLiteral("installed.pkg"), DispatcherPackage(version, publisher));
        // This goes straight to the installer, without the client. The version held in dm does not
        // change by it and has to be set separately.
        TInstaller().InstallProduct(path, QString());
    }
    // It looks up products by the upgrade code, so an old version left beside a new one would show
    // as a second entry.
    QStringList InstalledVersions()
    {
        TInstaller installer;
        QStringList out;
        for (const QString &p : installer.RelatedProducts(QLatin1String(LinkDispatcherUpgradeCode)))
            out << installer.ProductInfo(p, QStringLiteral("VersionString"));
        return out;
    }
    void Variable(int id, const char *code, const char *value)
    {
        // An existing row with the same id is replaced. The code and the value are filled in by
        // one call, so a percent sign with a number in the code is not taken for a place to fill.
        Sql(QStringLiteral("INSERT OR REPLACE INTO ksVariable (ksVariableId, Code, Caption, ksSfkId, FValue) VALUES (%1, '%2', '', 1, '%3')")
                    .arg(id)
                    .arg(QLatin1String(code), QLatin1String(value))
                    .toUtf8()
                    .constData());
    }

    TTestPublisher publisher;
};

TEST_F(AddinsTest, UpdateInstallsRemovesFirstOrSaysNothingIsNew)
{
    const struct
    {
        const char *What, *Installed, *Server;
        bool Installs;
        const char *After;
    } cases[] = {
            {"newer on the server: installed over", "1.2.0.0", "1.3.0.0", true, "1.3.0.0"},
            {"older on the server: the installed one is removed first", "1.2.0.0", "1.1.0.0", true, "1.1.0.0"},
            {"equal versions", "1.2.0.0", "1.2.0.0", false, "1.2.0.0"},
    };
    TMain &m = Open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        if (!InstalledVersions().isEmpty()) {
            ASSERT_TRUE(UninstallRelatedProducts(QLatin1String(LinkDispatcherUpgradeCode)));
        }
        Installed(QLatin1String(c.Installed));
        ServeDispatcher(QLatin1String(c.Server));
        ServeList(QStringLiteral("dvDispatcher=%1").arg(QLatin1String(c.Server)).toUtf8().constData());
        // The package was installed without the client, so the version it knows is set by hand to
        // match.
        dm->dvDispatcher_Version = QLatin1String(c.Installed);
        dialogs.ClearShown();
        // One answer is enough for every row, because success and "nothing new" each end in a
        // single box.
        dialogs.AnswerMessageBox(IDOK);
        m.AddinPosodobiClick(int(TAddinKind::Dispatcher));
        EXPECT_EQ(dialogs.Last().Text, c.Installs ? QStringLiteral("Namestitev je uspešno zaključena.")
                                                  : QStringLiteral("Na voljo ni nobenega novega paketa!"));
        // Exactly one version may remain. This shows both that the new one is in place and that
        // the old one is gone.
        EXPECT_EQ(InstalledVersions(), QStringList{QLatin1String(c.After)});
        EXPECT_EQ(dm->dvDispatcher_Version, QLatin1String(c.After));
    }
    dm->dvDispatcher_Visible = true;
    m.SetAddinsMenu();
    EXPECT_EQ(m.CommandActions.value(QStringLiteral("dvDispatcherPup"))->text(), QStringLiteral("Podpora za dv bližnjice (1.2.0.0)"));
    EXPECT_TRUE(m.CommandActions.value(QStringLiteral("dvDispatcherPup_odstrani"))->isVisible());

    // Removal asks first, then the menu shows the add-in as not installed.
    dialogs.AnswerMessageBox(IDYES);
    // The second answer is for the box that reports the result, after the question has been
    // answered with yes.
    dialogs.AnswerMessageBox(IDOK);
    m.AddinOdstraniClick(int(TAddinKind::Dispatcher));
    // The last two boxes are read from the end of the list, since the boxes of the last update are
    // still in it.
    EXPECT_EQ(dialogs.Shown()[dialogs.Shown().size() - 2].Text,
              QStringLiteral("Ali ste prepričani da želite odstraniti programski dodatek \"dvDispather\" ?"));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Paket uspešno odstranjen!"));
    EXPECT_TRUE(InstalledVersions().isEmpty());
    EXPECT_EQ(m.CommandActions.value(QStringLiteral("dvDispatcherPup"))->text(), QStringLiteral("Podpora za dv bližnjice (ni nameščeno)"));
    EXPECT_EQ(m.CommandActions.value(QStringLiteral("dvDispatcherPup_posodobi"))->text(), QStringLiteral("Namesti"));
    EXPECT_FALSE(m.CommandActions.value(QStringLiteral("dvDispatcherPup_odstrani"))->isVisible());

    // No office program here: no Excel package is ever found.
    ServeList("dvDispatcher=1.3.0.0");
    dialogs.AnswerMessageBox(IDOK);
    m.AddinPosodobiClick(int(TAddinKind::Excel));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Na voljo ni nobenega novega paketa!"));
}

TEST_F(AddinsTest, APackageOfAnotherPublisherIsRefused)
{
    TMain &m = Open();
    // The package has the right codes and a newer version. Only the signer differs, whose
    // certificate is not among the accepted ones.
    TTestPublisher stranger(QStringLiteral("Stranger"));
    Serve("dvDispatcherSetup", DispatcherPackage(QStringLiteral("1.3.0.0"), stranger));
    ServeList("dvDispatcher=1.3.0.0");
    dialogs.AnswerMessageBox(IDOK);
    m.AddinPosodobiClick(int(TAddinKind::Dispatcher));
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Prišlo je do napake pri namestitvi paketa: dvDispatcher")))
            << dialogs.Last().Text.toStdString();
    EXPECT_TRUE(InstalledVersions().isEmpty());
    // After a refused install the client must not take over the version from the list.
    EXPECT_TRUE(dm->dvDispatcher_Version.isEmpty());
}

TEST_F(AddinsTest, TheLogInOffersTheDispatcherAndKnowsNoPackageTheServerLacks)
{
    // The variable is stored before the window opens, so it is there from the start of the
    // session.
    Variable(3901, "InstallDvDispatcher", "1");
    TMain &m = Open();
    ServeDispatcher(QStringLiteral("1.0.0.0"));
    TPrijavaForm form;

    // The package is already being served, so the list alone decides: this value stands for no
    // package, and the log-in stays silent.
    ServeList("dvDispatcher=@NULLSTRING@");
    LoginAddinStep(form);
    EXPECT_FALSE(dm->dvDispatcher_Visible);
    EXPECT_TRUE(dm->dvDispatcher_Version.isEmpty());
    EXPECT_TRUE(dialogs.Shown().empty()) << "nothing offered";

    ServeList("dvDispatcher=1.0.0.0");
    dialogs.AnswerMessageBox(IDYES); // 807, the new install
    dialogs.AnswerMessageBox(IDOK);  // 852
    LoginAddinStep(form);
    // The boxes are read by position below, so the test stops here if they did not appear.
    ASSERT_GE(dialogs.Shown().size(), 2u);
    EXPECT_TRUE(dialogs.Shown()[0].Text.startsWith(QLatin1String("Na voljo je nov programski dodatek \"dvDispatcher\".")));
    EXPECT_TRUE(dialogs.Shown()[0].Text.endsWith(QLatin1String("(verzija 1.0.0.0)?")));
    EXPECT_TRUE(dm->dvDispatcher_Visible);
    EXPECT_EQ(dm->dvDispatcher_Version, QStringLiteral("1.0.0.0"));
    EXPECT_EQ(InstalledVersions(), QStringList{QStringLiteral("1.0.0.0")});
    m.SetAddinsMenu();
    EXPECT_EQ(m.CommandActions.value(QStringLiteral("dvDispatcherPup"))->text(), QStringLiteral("Podpora za dv bližnjice (1.0.0.0)"));

    // Downgrades are never offered at log-in.
    dialogs.ClearShown();
    ServeList("dvDispatcher=0.9.0.0");
    LoginAddinStep(form);
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST_F(AddinsTest, AMissingRuntimeWithAddinsSwitchedOffAsksNothing)
{
    Variable(3901, "InstallDvDispatcher", "1");
    Open();
    TRegistry machine(HKEY_LOCAL_MACHINE);
    machine.OpenKey(QStringLiteral("\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP\\v4\\Full"), true);
    // With this value in the registry the runtime counts as missing, as the message about .Net
    // Framework 4.8 further down shows.
    machine.WriteInteger(QStringLiteral("Release"), 461814);
    ServeList("dvDispatcher=1.0.0.0");
    TPrijavaForm form;
    // The check box wins over everything else: no question about the runtime, no offer of the
    // listed package, and the add-in stays out of the menu.
    form.DisableAddinsCB->setChecked(true);
    LoginAddinStep(form);
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_FALSE(dm->dvDispatcher_Visible);

    // Switched on, the missing runtime offers to switch add-ins off.
    form.DisableAddinsCB->setChecked(false);
    // "No" keeps add-ins switched on. The dispatcher becomes visible, but its package is not
    // offered: the question remains the only box.
    dialogs.AnswerMessageBox(IDNO);
    LoginAddinStep(form);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Za dv dodatke morate imeti nameščen .Net Framework 4.8")));
    EXPECT_TRUE(dialogs.Last().Text.endsWith(QStringLiteral("Ali želite izklopiti nameščanje dv dodatkov?")));
    EXPECT_TRUE(dm->dvDispatcher_Visible);
}

} // namespace
