// The installer layer: packages installed into the product store, upgrades within an upgrade code,
// removal with its commands, component clients, refused packages, and the log's byte layout.

#include "Platform/os/Installer.h"
#include "Platform/os/Registry.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPackages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The two codes differ only in their last digit, so their order as text is known: A sorts before
// B.
const QString kProductA = QStringLiteral("{11111111-2222-3333-4444-555555555551}");
const QString kProductB = QStringLiteral("{11111111-2222-3333-4444-555555555552}");
const QString kUpgrade = QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE1}");
const QString kComponent = QStringLiteral("{CCCCCCCC-0000-0000-0000-000000000001}");

// Writes "$1" into the product's folder as the file "$2": a command of the package.
const QByteArray kMarkScript = "#!/bin/sh\necho \"$1\" > \"$2\"\n";
// A non-zero exit status is what makes a command count as failed; the tests that use this script
// expect InstallProduct to throw.
const QByteArray kFailScript = "#!/bin/sh\nexit 4\n";

// Keeps the registry and the products folder inside the test's own environment. The base class is
// built first, so env can already be used in the constructor body.
class Installer : public TempEnvTest
{
protected:
    Installer()
    {
        env.SetEnv("DV_REGISTRY_ROOT", QFile::encodeName(env.Path(QStringLiteral("registry"))));
        env.SetEnv("DV_PRODUCTS_DIR", QFile::encodeName(env.Path(QStringLiteral("products"))));
        // This is the only accepted certificate, so a package signed by a second TTestPublisher is
        // refused even though its signature fits its content.
        installer.Publishers = {publisher.CertificatePem};
    }

    QString Write(const QString &name, const QByteArray &bytes) { return env.WriteFile(name, bytes); }

    // Signs the manifest and files and writes them out as a package. The name takes eight
    // characters of the code after the brace, which are the same for A and B, so the version is
    // what keeps the files of one test apart: "pkg-11111111-1.2.0.0.msi".
    QString Package(const TPackageManifest &m, const TZipEntries &files = {})
    {
        return Write(QStringLiteral("pkg-%1-%2.msi").arg(m.ProductCode.mid(1, 8), m.Version), SignedPackage(publisher, m, files));
    }

    // The folder bears the product code as the manifest spells it, braces and capitals included.
    QString ProductFolder(const QString &code) const { return env.Path(QStringLiteral("products/")) + code; }

    TTestPublisher publisher;
    TInstaller installer;
};

TEST_F(Installer, InstallsIntoTheProductStoreAndItsFolder)
{
    TPackageManifest m = TestManifest(kProductA, kUpgrade, QStringLiteral("1.2.0.0"));
    m.Components = {kComponent};
    // The script gets the expanded text as $1 and a bare file name as $2, so where after.txt
    // appears shows the working directory of the command. A shell would have taken the "|" for a
    // pipe.
    m.AfterInstall = {{QStringLiteral("bin/mark.sh"), {QStringLiteral("[INSTALLDIR]|[COLOUR]"), QStringLiteral("after.txt")}}};
    // COLOUR from the property line fills [COLOUR], while [INSTALLDIR] comes from the installer
    // itself.
    installer.InstallProduct(Package(m, {{"bin/mark.sh", kMarkScript}, {"data/readme.txt", "hello"}}),
                             QStringLiteral("COLOUR=blue OTHER=x"));

    EXPECT_EQ(installer.Products(), QStringList{kProductA});
    EXPECT_EQ(installer.ProductInfo(kProductA, QStringLiteral("VersionString")), QStringLiteral("1.2.0.0"));
    EXPECT_EQ(installer.ProductInfo(kProductA, QStringLiteral("ProductName")), QStringLiteral("Test Product"));
    // Asking with a lower-case code checks that upgrade codes are matched without regard to case.
    EXPECT_EQ(installer.RelatedProducts(kUpgrade.toLower()), QStringList{kProductA});
    EXPECT_EQ(installer.ComponentClients(kComponent), QStringList{kProductA});
    // A component nobody registered gives an empty list and no exception.
    EXPECT_TRUE(installer.ComponentClients(QStringLiteral("{CCCCCCCC-0000-0000-0000-000000000009}")).isEmpty());
    QFile readme(ProductFolder(kProductA) + QStringLiteral("/data/readme.txt"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    EXPECT_EQ(readme.readAll(), "hello");
    // The command ran in the product's folder with its arguments expanded, through no shell.
    QFile after(ProductFolder(kProductA) + QStringLiteral("/after.txt"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // trimmed() drops the newline that echo adds.
    EXPECT_EQ(after.readAll().trimmed(), (ProductFolder(kProductA) + QStringLiteral("|blue")).toUtf8());
    // Nothing of the unpacking is left beside the products.
    EXPECT_EQ(QDir(env.Path(QStringLiteral("products"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{kProductA});
}

TEST_F(Installer, ANewerProductOfTheUpgradeCodeReplacesTheOlder)
{
    installer.InstallProduct(Package(TestManifest(kProductA, kUpgrade, QStringLiteral("1.9.0.0"))), QString());
    installer.InstallProduct(Package(TestManifest(kProductB, kUpgrade, QStringLiteral("1.10.0.0"))), QString());
    EXPECT_EQ(installer.RelatedProducts(kUpgrade), QStringList{kProductB});
    EXPECT_FALSE(QFileInfo::exists(ProductFolder(kProductA)));
    EXPECT_TRUE(QFileInfo(ProductFolder(kProductB)).isDir());
    // An older one of the family is refused and changes nothing.
    EXPECT_THROW(installer.InstallProduct(Package(TestManifest(kProductA, kUpgrade, QStringLiteral("1.9.5"))), QString()),
                 EInstallerError);
    EXPECT_EQ(installer.Products(), QStringList{kProductB});
}

// A plain install with the same upgrade code would replace the first product, so the pair is made
// by hand: A goes in under a code of its own and its stored UpgradeCode is then rewritten. B is
// installed first but sorts after A, so the expected B, A can come only from the install order.
TEST_F(Installer, TwoProductsOfOneUpgradeCodeListInInstallOrder)
{
    // Two products another installer registered side by side: the later one comes last.
    const QString other = QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE2}");
    installer.InstallProduct(Package(TestManifest(kProductB, other, QStringLiteral("2.0"))), QString());
    installer.InstallProduct(Package(TestManifest(kProductA, QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE3}"), QStringLiteral("1.0"))),
                             QString());
    TRegistry reg(HKEY_CURRENT_USER);
    // With false the key is opened but not created, so this also proves that the installer stores
    // a product under its code.
    ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(ProductStoreKey) + QLatin1Char('\\') + kProductA, false));
    reg.WriteString(QStringLiteral("UpgradeCode"), other);
    EXPECT_EQ(installer.RelatedProducts(other), (QStringList{kProductB, kProductA}));
}

TEST_F(Installer, RemovalRunsItsCommandsAndDeletesFilesAndKey)
{
    TPackageManifest m = TestManifest(kProductA, kUpgrade, QStringLiteral("1.0"));
    // The target is an absolute path outside the product's folder; a file written inside it would
    // be deleted along with the product and prove nothing.
    m.BeforeRemove = {{QStringLiteral("mark.sh"), {QStringLiteral("bye"), env.Path(QStringLiteral("removed.txt"))}}};
    installer.InstallProduct(Package(m, {{"mark.sh", kMarkScript}}), QString());
    // Removal, too, accepts the code in lower case.
    installer.ConfigureProduct(kProductA.toLower(), 0, 2);
    EXPECT_TRUE(installer.Products().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ProductFolder(kProductA)));
    EXPECT_TRUE(QFileInfo::exists(env.Path(QStringLiteral("removed.txt"))));
    // The product is gone by now, so removing it again is an error and not a silent success.
    EXPECT_THROW(installer.ConfigureProduct(kProductA, 0, 2), EInstallerError);
    EXPECT_THROW(installer.ConfigureProduct(kProductB, 0, 3), EInstallerError);
}

TEST_F(Installer, RefusedPackagesLeaveNothing)
{
    const TPackageManifest good = TestManifest(kProductA, kUpgrade, QStringLiteral("1.0"));
    TPackageManifest failing = good;
    failing.AfterInstall = {{QStringLiteral("fail.sh"), {}}};
    TTestPublisher stranger(QStringLiteral("Stranger"));
    // The byte is changed after signing, so the signature no longer fits the content.
    const QByteArray altered = WithAlteredZipByte(SignedPackage(publisher, good));
    QByteArray badCode = PackageManifestJson(good);
    // The code is replaced before signing, so the signature is valid and the refusal has to come
    // from the check of the code itself. Used as a folder name it would lead out of the products
    // folder.
    badCode.replace(kProductA.toUtf8(), "../../evil");
    const struct
    {
        const char *Name;
        QByteArray Bytes;
    } cases[] = {
            {"another publisher", SignedPackage(stranger, good)},
            {"one altered byte", altered},
            {"not signed at all", ZipBytes({{PackageManifestName, PackageManifestJson(good)}})},
            {"an entry outside its folder", SignedPackage(publisher, good, {{"../outside.txt", "x"}})},
            {"no manifest", publisher.Sign(ZipBytes({{"readme.txt", "x"}}))},
            {"a code that is no code", publisher.Sign(ZipBytes({{PackageManifestName, badCode}}))},
            {"a failing command", SignedPackage(publisher, failing, {{"fail.sh", kFailScript}})},
    };
    // After each case both the store and the products folder must be empty, hidden entries
    // included, so one case cannot leave something that blurs the next. A products folder that was
    // not created lists as empty too.
    for (const auto &c : cases) {
        EXPECT_THROW(installer.InstallProduct(Write(QStringLiteral("bad.msi"), c.Bytes), QString()), EInstallerError) << c.Name;
        EXPECT_TRUE(installer.Products().isEmpty()) << c.Name;
        EXPECT_TRUE(QDir(env.Path(QStringLiteral("products"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
                << c.Name;
    }
    // The loop has already shown that the entry did not land among the products; this covers the
    // folder above them.
    EXPECT_FALSE(QFileInfo::exists(env.Path(QStringLiteral("outside.txt"))));
}

// The reinstall has the same product code and a higher version, and its command fails with status
// 4. keep.txt is only in the first package, so finding it shows that the old folder is back or was
// left in place, and the stored version must match it.
TEST_F(Installer, AFailingReinstallKeepsThePreviousFiles)
{
    installer.InstallProduct(Package(TestManifest(kProductA, kUpgrade, QStringLiteral("1.0")), {{"keep.txt", "old"}}), QString());
    TPackageManifest failing = TestManifest(kProductA, kUpgrade, QStringLiteral("1.1"));
    failing.AfterInstall = {{QStringLiteral("fail.sh"), {}}};
    EXPECT_THROW(installer.InstallProduct(Package(failing, {{"fail.sh", kFailScript}}), QString()), EInstallerError);
    QFile keep(ProductFolder(kProductA) + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), "old");
    EXPECT_EQ(installer.ProductInfo(kProductA, QStringLiteral("VersionString")), QStringLiteral("1.0"));
}

TEST_F(Installer, TheLogIsUtf16LittleEndianBetweenMarkerLines)
{
    const QString log = env.Path(QStringLiteral("install.log"));
    installer.EnableLog(QStringLiteral("emo"), log);
    TTestPublisher stranger(QStringLiteral("Stranger"));
    EXPECT_THROW(installer.InstallProduct(Write(QStringLiteral("x.msi"), SignedPackage(stranger, TestManifest(kProductA, kUpgrade, "1"))),
                                          QString()),
                 EInstallerError);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Eight bytes are the two of the byte order mark and three "=" of two bytes each.
    ASSERT_GE(bytes.size(), 8);
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE", 2));
    // The length is given because the literal holds zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(bytes.mid(2, 6), QByteArray("=\0=\0=\0", 6));
    // Skips the mark and counts two bytes to a character. The cast reads the units in the
    // machine's own byte order, so it gives the right text on a little-endian machine.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    // The file ends with a line break; without SkipEmptyParts the last piece would be empty and
    // not the closing marker line.
    const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.first().startsWith(QLatin1String("=== Logging started: ")));
    // The installer object still exists here, so the closing line must be written by the time the
    // failed call has returned.
    EXPECT_TRUE(lines.last().startsWith(QLatin1String("=== Logging stopped: ")));
    EXPECT_TRUE(text.contains(QLatin1String("Error: The package"))) << text.toStdString();
}

} // namespace
