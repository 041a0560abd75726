// Provisioning from the server: office add-ins on a seeded registry store, the link dispatcher's package,
// the server's package versions, the PDF kit, and the managed library's files, registration, component
// package and runtime checks.

#include "Client/helpers/kFileHelpers.h"
#include "Client/session/kAddinInstall.h"
#include "Client/session/kNetClientFiles.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/session/kPdfKit.h"
#include "Platform/os/CodeSignature.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"
#include "tests/support/ReadOnlyFolder.h"
#include "tests/support/StandInSession.h"
#include "tests/support/TestPackages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Used for both dispatcher packages, so the later one presents itself as the same product with a
// higher version.
const QString kDispatcherCode = QStringLiteral("{0D3F2B6A-1C4E-4A57-9B8D-6E2F1A3C5B70}");

class Provisioning : public StandInSessionTest
{
protected:
    Provisioning()
    {
        env.SetEnv("DV_PRODUCTS_DIR", QFile::encodeName(env.Path(QStringLiteral("products"))));
        // The settings name a file that holds the publisher's certificate. They are in place
        // before a test body runs, so each signature check in the tests finds them. publisher is a
        // member and is therefore complete when this body uses it.
        TRegistry machine(HKEY_LOCAL_MACHINE);
        machine.OpenKey(QString::fromLatin1(CodeSigningSettingsKey), true);
        machine.WriteString(QString::fromLatin1(CodeSigningPublishersValue),
                            env.WriteFile(QStringLiteral("publisher.pem"), publisher.CertificatePem));
        // Session() hands this folder to the server, so it has to exist even when a test serves
        // nothing.
        QDir().mkpath(Files());
    }

    QString Files() const { return env.Path(QStringLiteral("files")); }
    // The name is the one the client asks for. Serving the same name again replaces the file,
    // which lets one test go through several states of the server.
    void Serve(const QString &name, const QByteArray &bytes) { env.WriteFile(QStringLiteral("files/") + name, bytes); }
    TksDM &Session()
    {
        // The login comes first, and the server is then pointed at the folder. Files may be
        // written before or after this, since the path stays the same.
        TksDM &m = LoggedIn();
        server->SetFilesFolder(Files());
        return m;
    }

    // Returns void because ASSERT_TRUE leaves the function with a plain return. An empty name
    // writes the default value of the key.
    static void SetValue(TRegRoot root, const QString &key, const QString &name, const QVariant &value)
    {
        TRegistry reg(root);
        ASSERT_TRUE(reg.OpenKey(key, true)) << key.toStdString();
        // The kind of value matters to readers that call ReadInteger, as for LoadBehavior.
        // Whatever is not an int is written as text.
        if (value.typeId() == QMetaType::Int)
            reg.WriteInteger(name, value.toInt());
        else
            reg.WriteString(name, value.toString());
    }

    // An office program of that major version, registered under App Paths.
    void SeedOffice(const char *executable, int major)
    {
        const QString program = env.WriteFile(QStringLiteral("office/") + QLatin1String(executable),
                                              "MZ" + VersionInfoBlock(QStringLiteral("%1.0.4711.1000").arg(major), QStringLiteral("1.0.0.0")));
        SetValue(HKEY_CURRENT_USER, QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + QLatin1String(executable),
                 QString(), program);
    }

    // The one publisher named in the settings. A package signed by another TTestPublisher has to
    // be refused.
    TTestPublisher publisher;
};

TEST_F(Provisioning, OfficeGenerationsGivePackagesAndRegisteredNames)
{
    // The name of the package and the name the add-in is registered under are not the same for 12
    // and later: dvWordAddIn007 appears in the registry as dvWord2007AddIn. A null Registered
    // stands for a version that has no add-in.
    const struct
    {
        int Major;
        const char *Package;
        const char *Registered;
    } cases[] = {
            {11, "dvWordAddIn003", "dvWordAddIn003"}, {12, "dvWordAddIn007", "dvWord2007AddIn"},
            {14, "dvWordAddIn010", "dvWord2010AddIn"}, {15, "dvWordAddIn010", "dvWord2010AddIn"},
            {16, "dvWordAddIn010", "dvWord2010AddIn"}, {13, "", nullptr},
    };
    for (const auto &c : cases) {
        SeedOffice("winword.exe", c.Major);
        // The old text must be overwritten even when there is no package, as for 13.
        QString name = QStringLiteral("stale");
        WordAddinName(name);
        EXPECT_EQ(name, QLatin1String(c.Package)) << c.Major;
        // Values written in earlier passes stay in the store. When 13 comes last, the names of the
        // other versions are all registered, and the answer must still be false.
        if (c.Registered)
            SetValue(HKEY_LOCAL_MACHINE, QStringLiteral("\\Software\\Microsoft\\Office\\Word\\Addins\\") + QLatin1String(c.Registered),
                     QStringLiteral("LoadBehavior"), 3);
        EXPECT_EQ(IsWordAddinLoaded(), c.Registered != nullptr) << c.Major;
    }
    // The user's value wins over the machine's.
    SeedOffice("winword.exe", 16);
    // The loop left 3 under the machine key, so the 2 written here can only change the answer if
    // the user's key is read first.
    SetValue(HKEY_CURRENT_USER, QStringLiteral("\\Software\\Microsoft\\Office\\Word\\Addins\\dvWord2010AddIn"), QStringLiteral("LoadBehavior"), 2);
    EXPECT_FALSE(IsWordAddinLoaded());

    // No such program file: no package, nothing loaded.
    SetValue(HKEY_CURRENT_USER, QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\excel.exe"), QString(),
             env.Path(QStringLiteral("office/missing.exe")));
    QString excel;
    ExcelAddinName(excel);
    EXPECT_EQ(excel, QString());
    EXPECT_FALSE(IsExcelAddinLoaded());

    // The same program stays installed for both rows, so only the default mail client decides.
    SeedOffice("outlook.exe", 12);
    const struct
    {
        const char *MailClient;
        const char *Package;
    } mail[] = {{"  microsoft outlook ", "dvOutlookAddIn007"}, {"Mozilla Thunderbird", ""}};
    // The client's name is compared without surrounding blanks and without regard to case, so "
    // microsoft outlook " is recognised. Any package name left for another client would offer an
    // add-in to a program the user does not use for mail.
    for (const auto &m : mail) {
        SetValue(HKEY_CURRENT_USER, QStringLiteral("\\Software\\Clients\\mail"), QString(), QLatin1String(m.MailClient));
        QString outlook;
        OutlookAddinName(outlook);
        EXPECT_EQ(outlook, QLatin1String(m.Package)) << m.MailClient;
    }
}

TEST_F(Provisioning, ASwitchedOffAddinIsSwitchedOnBeforeTheInstall)
{
    Session();
    const QString key = QStringLiteral("\\Software\\Microsoft\\Office\\Excel\\Addins\\dvExcelAddIn010");
    // Only 0 is changed, to 2. The other values pass through untouched, including 2, which is what
    // a switched-off value ends as.
    const struct
    {
        int Before, After;
    } cases[] = {{0, 2}, {2, 2}, {3, 3}, {8, 8}, {9, 9}, {16, 16}};
    for (const auto &c : cases) {
        SetValue(HKEY_CURRENT_USER, key, QStringLiteral("LoadBehavior"), c.Before);
        QString result;
        // The server has no such package: the fetch fails, after the value was written.
        EXPECT_THROW(InstallExcelAddin(QStringLiteral("dvExcelAddIn010"), false, result), Exception);
        // Read through a new registry object after the exception, so it shows what was really
        // stored before the fetch failed.
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKeyReadOnly(key));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("LoadBehavior")), c.After) << c.Before;
    }
}

TEST_F(Provisioning, TwoPrerequisitesAreAskedForOnce)
{
    QString result = QStringLiteral("x");
    // Answers are queued, so this has to stand before the call that shows the box.
    dialogs.AnswerMessageBox(IDNO);
    // Both prerequisites are missing here, yet one box must name them together. Answering No
    // empties the result, and the old "x" must not remain.
    InstallExcelAddin(QStringLiteral("dvExcelAddIn007"), false, result);
    EXPECT_EQ(result, QString());
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    const QString text = dialogs.Last().Text;
    // indexOf gives -1 for a missing line. A runtime position of at least 0 and a second position
    // beyond it prove that both lines are there and in this order.
    const qsizetype runtime = text.indexOf(QLatin1String("   - Microsoft Visual Studio 2010 Tools for Office Runtime"));
    const qsizetype pia = text.indexOf(QLatin1String("   - Microsoft Office 2007 Primary Interop Assemblies"));
    EXPECT_GE(runtime, 0) << text.toStdString();
    EXPECT_GT(pia, runtime);

    // With the runtime registered only the assemblies are asked for; the 010 family asks for nothing.
    SetValue(HKEY_LOCAL_MACHINE, QStringLiteral("\\SOFTWARE\\Microsoft\\vsto runtime Setup\\v4R"), QStringLiteral("VSTORFeature_CLR40"), 1);
    dialogs.AnswerMessageBox(IDNO);
    InstallAddinPrerequisites(QStringLiteral("dvWordAddIn007"), result);
    EXPECT_FALSE(dialogs.Last().Text.contains(QLatin1String("Runtime")));
    InstallAddinPrerequisites(QStringLiteral("dvWordAddIn010"), result);
    // "OK" means that nothing stands in the way, while a refused question leaves the result empty.
    // No answer is queued for this call.
    EXPECT_EQ(result, QStringLiteral("OK"));
}

TEST_F(Provisioning, VstoRuntimeGenerations)
{
    // This branch is the 32-bit view of the store. The test above writes the runtime to the plain
    // branch, and both places have to be found.
    const QString base = QStringLiteral("\\SOFTWARE\\Wow6432Node\\Microsoft\\vsto runtime Setup\\");
    EXPECT_FALSE(IsVstoRuntimeInstalled(QStringLiteral("2005")));
    SetValue(HKEY_LOCAL_MACHINE, base + QStringLiteral("v2.0.50727"), QStringLiteral("Install"), 1);
    // The key exists but Install is 0, so the runtime does not count as installed. Looking for the
    // key alone would give the wrong answer for v3sp1.
    SetValue(HKEY_LOCAL_MACHINE, base + QStringLiteral("v9.0.21022"), QStringLiteral("Install"), 0);
    // For v4R either feature value is enough: CLR35 here, CLR40 in the test above.
    SetValue(HKEY_LOCAL_MACHINE, base + QStringLiteral("v4R"), QStringLiteral("VSTORFeature_CLR35"), 1);
    EXPECT_TRUE(IsVstoRuntimeInstalled(QStringLiteral("2005")));
    EXPECT_FALSE(IsVstoRuntimeInstalled(QStringLiteral("v3")));
    EXPECT_FALSE(IsVstoRuntimeInstalled(QStringLiteral("v3sp1")));
    EXPECT_TRUE(IsVstoRuntimeInstalled(QStringLiteral("2010")));
    // An unknown generation throws, so a misspelt name cannot pass for a runtime that is not
    // installed.
    EXPECT_THROW(IsVstoRuntimeInstalled(QStringLiteral("2007")), Exception);
}

TEST_F(Provisioning, TheLinkDispatcherIsInstalledFromTheServer)
{
    TksDM &m = Session();
    // The file is served without an extension. The manifest ties the product code to the upgrade
    // code, and the upgrade code is what the version is looked up by below.
    Serve(QStringLiteral("dvDispatcherSetup"),
          SignedPackage(publisher, TestManifest(kDispatcherCode, QLatin1String(LinkDispatcherUpgradeCode), QStringLiteral("1.4.0.0"),
                                                QStringLiteral("dvDispatcher")),
                        {{"bin/dalvenor-linkdispatcher", "#!/bin/sh\nexit 0\n"}}));
    QString result;
    dialogs.AnswerMessageBox(IDOK); // 852 "Namestitev je uspešno zaključena."
    InstallLinkDispatcher(false, result);
    EXPECT_EQ(result, QStringLiteral("OK"));
    QString version;
    InstalledAddinVersion(QLatin1String(LinkDispatcherUpgradeCode), version);
    EXPECT_EQ(version, QStringLiteral("1.4.0.0"));

    // A package of another publisher is deleted and counts as a failed install.
    TTestPublisher stranger(QStringLiteral("Stranger"));
    // The codes are the same and the version is higher, so nothing but the signature speaks
    // against this package.
    Serve(QStringLiteral("dvDispatcherSetup"),
          SignedPackage(stranger, TestManifest(kDispatcherCode, QLatin1String(LinkDispatcherUpgradeCode), QStringLiteral("1.5"))));
    InstallLinkDispatcher(false, result);
    // A failure comes back as text and not as an exception: the name of the package, an empty line
    // and the error.
    EXPECT_TRUE(result.startsWith(QLatin1String("dvDispatcher\r\n\r\nError: "))) << result.toStdString();
    const QString temp = TempFolderPath(m.ApplicationId, m.kuaSessionId, true, false, true);
    // Neither the finished download nor its .part file may stay behind, or a later install could
    // pick up the refused package.
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("dvDispatcher_setup.msi")));
    EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("dvDispatcher_setup.msi.part")));
    // The refused package must leave the earlier installation as it was, so the version is still
    // 1.4.0.0.
    InstalledAddinVersion(QLatin1String(LinkDispatcherUpgradeCode), version);
    EXPECT_EQ(version, QStringLiteral("1.4.0.0"));

    QString mobile;
    InstallMobileSyncAddin(false, mobile);
    // The text has the same shape as a failed install, so a caller can show both in the same way.
    EXPECT_EQ(mobile, QLatin1String(MobileSyncPackageName) + QStringLiteral("\r\n\r\nError: not available on this system"));
}

TEST_F(Provisioning, TheLastRelatedProductGivesTheVersion)
{
    int count = 0;
    const TAddinPackage *packages = AddinPackages(count);
    // The indexes 0 and 4 used below rely on this table, and a changed count is the first sign
    // that they need another look.
    ASSERT_EQ(count, 9);
    const QString store = QString::fromLatin1(ProductStoreKey) + QLatin1Char('\\');
    const struct
    {
        const char *Code, *Version;
        int Sequence;
    } products[] = {{"{31111111-2222-3333-4444-555555555552}", "2.0.0.0", 2}, {"{31111111-2222-3333-4444-555555555551}", "1.0.0.0", 1}};
    for (const auto &p : products) {
        // The shared upgrade code is what makes the two products belong to the same package.
        SetValue(HKEY_CURRENT_USER, store + QLatin1String(p.Code), QStringLiteral("UpgradeCode"), QLatin1String(packages[4].UpgradeCode));
        SetValue(HKEY_CURRENT_USER, store + QLatin1String(p.Code), QStringLiteral("VersionString"), QLatin1String(p.Version));
        SetValue(HKEY_CURRENT_USER, store + QLatin1String(p.Code), QStringLiteral("Sequence"), p.Sequence);
    }
    QString version;
    InstalledAddinVersion(QLatin1String(packages[4].Name), version);
    EXPECT_EQ(version, QStringLiteral("2.0.0.0"));
    // No product in the store belongs to packages[0], and the variable is then left as it was. A
    // caller that needs an empty answer has to clear it before the call.
    version = QStringLiteral("kept");
    InstalledAddinVersion(QLatin1String(packages[0].Name), version);
    EXPECT_EQ(version, QStringLiteral("kept"));
}

TEST_F(Provisioning, TheServersPackageVersions)
{
    TksDM &m = Session();
    // The line break at the end of the file must not show up in the result.
    Serve(QStringLiteral("check-AddIns.txt"), "dvDispatcher=1.4.0.0;dvWordAddIn010=2.1.0.0\n");
    QString versions;
    GetServerAddinVersions(versions);
    EXPECT_EQ(versions, QStringLiteral("dvDispatcher=1.4.0.0;dvWordAddIn010=2.1.0.0"));

    // With the gateway stopped and gone, the next request cannot reach the server.
    gateway->Stop();
    gateway.reset();
    // versions still holds the earlier answer. The failure must empty it and must not reach the
    // caller as an exception, so the log is the place where the cause can be found.
    GetServerAddinVersions(versions);
    EXPECT_EQ(versions, QString());
    QFile log(m.ClientLogFolder() + QStringLiteral("ClientRequest.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("GetAddInsVersions Exception=")) << "the failure is logged";
}

// The kit of the old PDF library, as the program once had it.
TPdfKitDescriptor OldKit()
{
    TPdfKitDescriptor kit;
    kit.FileName = QStringLiteral("QuickPDFDLL0816.dll");
    // The names listed here are the ones to delete. 0815 is not among them, and the next test uses
    // that to show that an unlisted neighbour stays.
    kit.OldNames = {QStringLiteral("QuickPDFDLL0811.dll"), QStringLiteral("QuickPDFDLL0812.dll"), QStringLiteral("QuickPDFDLL0813.dll"),
                    QStringLiteral("QuickPDFDLL0814.dll")};
    return kit;
}

TEST_F(Provisioning, ThePdfKit)
{
    EXPECT_TRUE(EnsurePdfKitLibrary()); // the program's own descriptor names no kit

    const QString folder = env.Path(QStringLiteral("program"));
    QDir().mkpath(folder);
    env.WriteFile(QStringLiteral("program/QuickPDFDLL0816.dll"), "kit");
    env.WriteFile(QStringLiteral("program/QuickPDFDLL0813.dll"), "old");
    env.WriteFile(QStringLiteral("program/QuickPDFDLL0815.dll"), "8.15");
    // The kit is already in the folder, so the answer is true without a login. The listed old file
    // is cleaned up in the same call.
    EXPECT_TRUE(EnsurePdfKitLibrary(OldKit(), folder)); // no session: the server is not asked
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/QuickPDFDLL0813.dll")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/QuickPDFDLL0815.dll")));

    // Without the file the helper has to fetch it. The folder stays the same for the cases below,
    // each of which serves something else.
    QFile::remove(folder + QStringLiteral("/QuickPDFDLL0816.dll"));
    Session();
    // A file the server does not have gives false and no exception, and nothing may be left under
    // the kit's name.
    EXPECT_FALSE(EnsurePdfKitLibrary(OldKit(), folder)); // the server has no such file
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/QuickPDFDLL0816.dll")));
    TTestPublisher stranger(QStringLiteral("Stranger"));
    Serve(QStringLiteral("QuickPDFDLL0816.dll"), stranger.Sign("library bytes"));
    EXPECT_FALSE(EnsurePdfKitLibrary(OldKit(), folder));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/QuickPDFDLL0816.dll")));
    // The download is written as .part first. A refused signature has to remove that too.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/QuickPDFDLL0816.dll.part")));
    Serve(QStringLiteral("QuickPDFDLL0816.dll"), publisher.Sign("library bytes"));
    EXPECT_TRUE(EnsurePdfKitLibrary(OldKit(), folder));
    QFile kit(folder + QStringLiteral("/QuickPDFDLL0816.dll"));
    ASSERT_TRUE(kit.open(QIODevice::ReadOnly));
    // Sign adds the signature to the bytes, and the stored file holds the bytes without it.
    EXPECT_EQ(kit.readAll(), "library bytes");

    gateway->Stop();
    gateway.reset();
    kit.close();
    QFile::remove(folder + QStringLiteral("/QuickPDFDLL0816.dll"));
    // The earlier copy was removed above, so a true here could only come from a download that
    // cannot have happened.
    EXPECT_FALSE(EnsurePdfKitLibrary(OldKit(), folder)); // server unreachable
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/QuickPDFDLL0816.dll")));
}

TEST_F(Provisioning, ReadOnlyProgramFolders)
{
    // Everything is written while the folder can still be changed. The listed old file 0812 is
    // there so that the inner test has something it cannot delete.
    const QString folder = env.Path(QStringLiteral("program"));
    env.WriteFile(QStringLiteral("program/QuickPDFDLL0816.dll"), "kit");
    env.WriteFile(QStringLiteral("program/QuickPDFDLL0812.dll"), "old");
    // Placed beside the program folder and not in it, where the inner test finds it by going up
    // one level.
    env.WriteFile(QStringLiteral("res/lib"), "lib" + VersionInfoBlock(QStringLiteral("2.0.0.0"), QStringLiteral("2.0.0.0")));
    // Runs the test below by its full name with the folder mounted read-only, and 0 means it
    // passed. The name is plain text, so renaming the test or its fixture has to be repeated here.
    EXPECT_EQ(RunCaseWithReadOnlyFolder(folder, QStringLiteral("Provisioning.InReadOnlyFolder")), 0);
}

// Run by ReadOnlyProgramFolders inside its mount namespace.
TEST_F(Provisioning, InReadOnlyFolder)
{
    // The folder is set only in the run started above. In an ordinary run it is empty, and the
    // test is skipped.
    const QString folder = ReadOnlyTestFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "runs inside ReadOnlyProgramFolders";
    // The kit is present, so the answer is true even though the old file cannot be deleted and
    // stays.
    EXPECT_TRUE(EnsurePdfKitLibrary(OldKit(), folder));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/QuickPDFDLL0812.dll")));
    TPdfKitDescriptor missing = OldKit();
    missing.FileName = QStringLiteral("QuickPDFDLL0817.dll");
    // Here the kit is missing and cannot be written. That must reach the user, so an exception is
    // expected; its prefix marks the message as a warning.
    try {
        EnsurePdfKitLibrary(missing, folder);
        ADD_FAILURE() << "a read-only folder without the kit gave no warning";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QLatin1String("!MSGTYPE_WARNING!Uskladitev datoteke \"QuickPDFDLL0817.dll\"")))
                << e.Message().toStdString();
    }
    // The outer test wrote this file, so its path is derived from the folder it handed over and
    // not from env.
    const QString resource = QFileInfo(folder).absolutePath() + QStringLiteral("/res/lib");
    // The library is not in the folder, so it would have to be written, and that fails here.
    EXPECT_THROW(SyncEmbeddedNetClientFiles({{resource, QStringLiteral("libQuellith.so"), false}}, folder), Exception);
    EXPECT_THROW(UpdateNetClientComponents(folder), Exception);
}

class NetClientFiles : public Provisioning
{
protected:
    // The version block is what the version is read back from. The name at the front keeps the
    // contents of the files apart, and extra adds content of its own.
    QString Resource(const QString &name, const QString &version, const QByteArray &extra = {})
    {
        return env.WriteFile(QStringLiteral("res/") + name, name.toUtf8() + extra + VersionInfoBlock(version, version));
    }
    // Library and debug file share one version, and the helper has its own, so a test can raise
    // one without the other. The config keeps version 0 throughout, yet it is replaced along with
    // the library, as is the debug file; these two are the entries flagged true. The last entry
    // points to a file that does not exist, so NLog.dll must not be written.
    QList<TCarriedFile> Carried(const QString &libraryVersion, const QString &helperVersion)
    {
        return {{Resource(QStringLiteral("lib"), libraryVersion), QStringLiteral("libQuellith.so"), false},
                {Resource(QStringLiteral("dbg"), libraryVersion), QStringLiteral("libQuellith.so.debug"), true},
                {Resource(QStringLiteral("cfg"), QStringLiteral("0"), "<config/>"), QStringLiteral("Quellith.config"), true},
                {Resource(QStringLiteral("json"), helperVersion), QStringLiteral("Newtonsoft.Json.dll"), false},
                {env.Path(QStringLiteral("res/not-carried")), QStringLiteral("NLog.dll"), false}};
    }
    QString Program() const { return env.Path(QStringLiteral("program")); }
    QDateTime Stamp(const QString &name) const { return QFileInfo(Program() + QLatin1Char('/') + name).lastModified(); }

    // Every key and value below the classes tree, one line each.
    static QStringList Tree(const QString &key = QStringLiteral("\\Software\\Classes"))
    {
        // Works down the tree by calling itself for each subkey. A key gets its own line as well
        // as its values, so a comparison of two trees also notices an empty key that was added or
        // lost. A key that cannot be opened gives an empty list.
        TRegistry reg(HKEY_CURRENT_USER);
        if (!reg.OpenKeyReadOnly(key))
            return {};
        QStringList lines;
        for (const QString &v : reg.GetValueNames())
            lines << key + QLatin1Char('|') + v + QLatin1Char('=') + reg.ReadString(v);
        for (const QString &sub : reg.GetKeyNames())
            lines << key + QLatin1Char('\\') + sub << Tree(key + QLatin1Char('\\') + sub);
        return lines;
    }
};

TEST_F(NetClientFiles, WrittenWhenTheirVersionsDiffer)
{
    QDir().mkpath(Program());
    SyncEmbeddedNetClientFiles(Carried(QStringLiteral("2.0.0.0"), QStringLiteral("13.0.1.0")), Program());
    for (const char *name : {"libQuellith.so", "libQuellith.so.debug", "Quellith.config", "Newtonsoft.Json.dll"})
        EXPECT_TRUE(QFileInfo::exists(Program() + QLatin1Char('/') + QLatin1String(name))) << name;
    EXPECT_FALSE(QFileInfo::exists(Program() + QStringLiteral("/NLog.dll")));
    // The registration is part of the same call, and the assembly text carries the version of the
    // library that was just written.
    EXPECT_TRUE(Tree().contains(NetClientClassRoot() + QStringLiteral("\\{BB73996C-73E1-428B-9927-8EE7605A41BF}\\InprocServer32|Assembly=") +
                                NetClientAssemblyText(QStringLiteral("2.0.0.0"))));

    // A second start with the same executable writes nothing.
    const QDateTime before = Stamp(QStringLiteral("libQuellith.so"));
    // Taken after the first run, so it already holds the registration. The later comparisons are
    // against this state.
    const QStringList tree = Tree();
    SyncEmbeddedNetClientFiles(Carried(QStringLiteral("2.0.0.0"), QStringLiteral("13.0.1.0")), Program());
    EXPECT_EQ(Stamp(QStringLiteral("libQuellith.so")), before);
    // The Old folder appears when a file is replaced, so its absence shows that none was.
    EXPECT_FALSE(QFileInfo::exists(Program() + QStringLiteral("/Old")));
    EXPECT_EQ(Tree(), tree);

    // A newer library with the same helper: the library's three files are replaced, the old ones kept.
    SyncEmbeddedNetClientFiles(Carried(QStringLiteral("2.1.0.0"), QStringLiteral("13.0.1.0")), Program());
    EXPECT_EQ(FileVersionText(Program() + QStringLiteral("/libQuellith.so")), QStringLiteral("2.1.0.0"));
    EXPECT_EQ(QDir(Program() + QStringLiteral("/Old")).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("Quellith.config"), QStringLiteral("libQuellith.so"), QStringLiteral("libQuellith.so.debug")}));
    // The copy in Old still has the version of the first run, so the old file was moved or copied
    // before the new one was written.
    EXPECT_EQ(FileVersionText(Program() + QStringLiteral("/Old/libQuellith.so")), QStringLiteral("2.0.0.0"));
    // The registration stays as it was: a default already set is not touched.
    EXPECT_EQ(Tree(), tree);
}

// The order matters to the tests: the sub-keys of the last class are removed during preparation,
// while the first keeps its sub-key with new values.
const char *const kClassIds[] = {"{BB73996C-73E1-428B-9927-8EE7605A41BF}", "{04DC0C13-FC47-46EF-B1A5-48ADDFE967B6}",
                                 "{BA81A365-F4A0-48F1-BC96-5F7185A6E292}"};
QString Inproc(const char *classId) { return NetClientClassRoot() + QLatin1Char('\\') + QLatin1String(classId) + QStringLiteral("\\InprocServer32"); }

TEST_F(NetClientFiles, PrepareThenRestoreLeavesTheRegistration)
{
    // The version is taken from this file, so it has to be in the folder before the registration
    // is prepared.
    env.WriteFile(QStringLiteral("program/libQuellith.so"), "lib" + VersionInfoBlock(QStringLiteral("3.0.0.0"), QStringLiteral("3.0.0.0")));
    EXPECT_EQ(PrepareNetClientComRegistration(env.Path(QStringLiteral("empty"))), QString()); // no library there
    // Registered for this library, then another installation pointed the classes at an older runtime.
    RegisterNetClientComClasses(QStringLiteral("3.0.0.0"));
    // The three classes get the same value, so one saved text is enough to restore them.
    for (const char *id : kClassIds)
        SetValue(HKEY_CURRENT_USER, Inproc(id), QStringLiteral("RuntimeVersion"), QStringLiteral("v2.0.50727"));
    const QStringList before = Tree();
    const QString saved = PrepareNetClientComRegistration(Program());
    // Nothing stands before RuntimeVersion, so the text starts with the separator. It has to be
    // handed back exactly as returned.
    EXPECT_EQ(saved, QStringLiteral(";RuntimeVersion=v2.0.50727"));
    EXPECT_FALSE(Tree().join(QLatin1Char('\n')).contains(QLatin1String("v2.0.50727")));
    RestoreNetClientComRegistration(saved);
    // The whole tree is compared, so a value added during preparation and not taken away again
    // would be noticed too.
    EXPECT_EQ(Tree(), before);
}

TEST_F(NetClientFiles, VersionSubKeysPointAtThisLibraryWhileAControlIsMade)
{
    env.WriteFile(QStringLiteral("program/libQuellith.so"), "lib" + VersionInfoBlock(QStringLiteral("3.0.0.0"), QStringLiteral("3.0.0.0")));
    RegisterNetClientComClasses(QStringLiteral("3.0.0.0"));
    const QString oldAssembly = NetClientAssemblyText(QStringLiteral("1.0.0.0"));
    const QString codeBase = QStringLiteral("file:///elsewhere/Quellith.dll");
    // These sub-keys stand for another version of the library registered elsewhere. Unless they
    // are changed, they would still point at that version and its code base while the control is
    // made.
    for (const char *id : kClassIds) {
        SetValue(HKEY_CURRENT_USER, Inproc(id) + QStringLiteral("\\1.0.0.0"), QStringLiteral("Assembly"), oldAssembly);
        SetValue(HKEY_CURRENT_USER, Inproc(id) + QStringLiteral("\\1.0.0.0"), QStringLiteral("CodeBase"), codeBase);
        SetValue(HKEY_CURRENT_USER, Inproc(id) + QStringLiteral("\\1.0.0.0"), QStringLiteral("RuntimeVersion"), QStringLiteral("v4.0.30319"));
    }
    const QString saved = PrepareNetClientComRegistration(Program());
    // Only the values that will change are saved. The RuntimeVersion v4.0.30319 is not among them,
    // in contrast to v2.0.50727 in the test above.
    EXPECT_EQ(saved, QStringLiteral("CodeBase=") + codeBase + QStringLiteral(";Assembly=") + oldAssembly);
    const QStringList during = Tree();
    EXPECT_TRUE(during.contains(Inproc(kClassIds[0]) + QStringLiteral("\\1.0.0.0|Assembly=") + NetClientAssemblyText(QStringLiteral("3.0.0.0"))));
    EXPECT_FALSE(during.join(QLatin1Char('\n')).contains(QLatin1String("CodeBase")));
    EXPECT_FALSE(during.contains(Inproc(kClassIds[2]) + QStringLiteral("\\1.0.0.0"))); // the chart's sub-keys go
    RestoreNetClientComRegistration(saved);
    const QStringList after = Tree();
    // The last class lost its sub-key during preparation, so restoring has to create it again and
    // not just set values.
    for (const char *id : kClassIds) {
        EXPECT_TRUE(after.contains(Inproc(id) + QStringLiteral("\\1.0.0.0|Assembly=") + oldAssembly)) << id;
        EXPECT_TRUE(after.contains(Inproc(id) + QStringLiteral("\\1.0.0.0|CodeBase=") + codeBase)) << id;
    }
}

TEST_F(NetClientFiles, TheComponentPackageIsCheckedWholeBeforeAnythingIsCopied)
{
    QDir().mkpath(Program());
    EXPECT_EQ(NetClientComponentsVersion(Program()), QString());
    // The file needs the version on its first line and the names of the components on the lines
    // below. Without any names the version is not accepted.
    env.WriteFile(QStringLiteral("program/QuellithComponentsVersion.txt"), "1.0\r\n");
    EXPECT_EQ(NetClientComponentsVersion(Program()), QString()); // one line only
    env.WriteFile(QStringLiteral("program/plugin.so"), "old plugin");

    Session();
    // The version file in the package names plugin.so, the file that comes with it, so the version
    // is accepted once both are in place.
    const QByteArray package = publisher.Sign(ZipBytes({{"plugin.so", "new plugin"}, {"QuellithComponentsVersion.txt", "1.5\r\nplugin.so\r\n"}}));
    // The byte is changed after signing, so the signature no longer fits the contents.
    const QByteArray altered = WithAlteredZipByte(package);
    Serve(QStringLiteral("QuellithComponents"), altered);
    EXPECT_THROW(UpdateNetClientComponents(Program()), Exception);
    QFile plugin(Program() + QStringLiteral("/plugin.so"));
    ASSERT_TRUE(plugin.open(QIODevice::ReadOnly));
    // The old plugin, the missing Old folder and the missing download together show that the
    // refusal came before any file was touched.
    EXPECT_EQ(plugin.readAll(), "old plugin");
    // Closed so that the same object can be opened again after the update and read the new file.
    plugin.close();
    EXPECT_FALSE(QFileInfo::exists(Program() + QStringLiteral("/Old")));
    EXPECT_FALSE(QFileInfo::exists(Program() + QStringLiteral("/QuellithComponents")));

    Serve(QStringLiteral("QuellithComponents"), package);
    // With the untouched package the same call now goes through. It copies the files, keeps the
    // replaced plugin under Old and removes the package.
    UpdateNetClientComponents(Program());
    EXPECT_EQ(NetClientComponentsVersion(Program()), QStringLiteral("1.5"));
    ASSERT_TRUE(plugin.open(QIODevice::ReadOnly));
    EXPECT_EQ(plugin.readAll(), "new plugin");
    QFile old(Program() + QStringLiteral("/Old/plugin.so"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old plugin");
    EXPECT_FALSE(QFileInfo::exists(Program() + QStringLiteral("/QuellithComponents")));
    // The version file itself is still there, so the empty version must come from the check of the
    // files it names.
    QFile::remove(Program() + QStringLiteral("/plugin.so"));
    EXPECT_EQ(NetClientComponentsVersion(Program()), QString()); // a named file is missing
}

TEST_F(NetClientFiles, RuntimeReleases)
{
    // Nothing is registered yet, and that counts as fulfilled. Once a release is registered below,
    // the number decides.
    EXPECT_TRUE(IsNet48Installed()); // no such runtime here: the library needs none
    EXPECT_EQ(CheckAddinsNetFramework(), QString());
    EXPECT_EQ(InstalledNetFrameworks(), QString());
    const QString ndp = QStringLiteral("\\SOFTWARE\\Microsoft\\NET Framework Setup\\NDP");
    // The values are written in another order than they are expected: the result is sorted, with
    // 3.5 first and client before full. v4 is split into its two subkeys, each with its name in
    // brackets.
    SetValue(HKEY_LOCAL_MACHINE, ndp + QStringLiteral("\\v4\\Full"), QStringLiteral("Version"), QStringLiteral("4.7.03190"));
    SetValue(HKEY_LOCAL_MACHINE, ndp + QStringLiteral("\\v4\\Client"), QStringLiteral("Version"), QStringLiteral("4.7.03190"));
    SetValue(HKEY_LOCAL_MACHINE, ndp + QStringLiteral("\\v3.5"), QStringLiteral("Version"), QStringLiteral("3.5.30729.4926"));
    // Not a version key, so its value must not appear in the list.
    SetValue(HKEY_LOCAL_MACHINE, ndp + QStringLiteral("\\CDF"), QStringLiteral("Version"), QStringLiteral("skipped"));
    EXPECT_EQ(InstalledNetFrameworks(), QStringLiteral("3.5.30729.4926;4.7.03190 (client);4.7.03190 (full)"));
    // The rows stand on both sides of the borders. 528040 is the first release that counts as 4.8,
    // and 533319 is the last before 4.8.1 begins at 533320. 528039 gives the Version text written
    // above. 4.8.1 also satisfies the check for 4.8.
    const struct
    {
        int Release;
        const char *Version;
        bool Is48;
    } cases[] = {{528039, "4.7.03190", false}, {528040, "4.8", true}, {533319, "4.8", true}, {533320, "4.8.1", true},
                 {461814, "4.7.2", false},     {378389, "4.5", false}};
    for (const auto &c : cases) {
        SetValue(HKEY_LOCAL_MACHINE, ndp + QStringLiteral("\\v4\\Full"), QStringLiteral("Release"), c.Release);
        EXPECT_EQ(Net4ReleaseVersion(), QLatin1String(c.Version)) << c.Release;
        EXPECT_EQ(IsNet48Installed(), c.Is48) << c.Release;
        // An empty text means the add-ins can run, so it has to agree with the check above for
        // each release.
        EXPECT_EQ(CheckAddinsNetFramework().isEmpty(), c.Is48) << c.Release;
    }
}

} // namespace
