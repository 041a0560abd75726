// Installer packages and versions: installing through the installer layer with its log, the installer
// log in its three encodings, the program of a file type, starting programs and waiting for them, and
// dotted version comparison.

#include "Client/helpers/TWaitMessage.h"
#include "Client/helpers/kInstallerPackages.h"
#include "Client/helpers/kProjectFolders.h"
#include "Platform/os/CodeSignature.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPackages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Both packages of the install test carry these two ids, so the second one presents itself as a
// newer version of the first.
const QString kProduct = QStringLiteral("{21111111-2222-3333-4444-555555555551}");
const QString kUpgrade = QStringLiteral("{2AAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE1}");

class InstallerPackages : public TempEnvTest
{
protected:
    InstallerPackages()
    {
        // Both folders are set before the first TRegistry is made, so that the settings written
        // below land in this test's own folders.
        env.SetEnv("DV_REGISTRY_ROOT", QFile::encodeName(env.Path(QStringLiteral("registry"))));
        env.SetEnv("DV_PRODUCTS_DIR", QFile::encodeName(env.Path(QStringLiteral("products"))));
        TRegistry machine(HKEY_LOCAL_MACHINE);
        machine.OpenKey(QString::fromLatin1(CodeSigningSettingsKey), true);
        // The value holds the path of the PEM file, as returned by WriteFile, and not the
        // certificate's text. It names the one publisher whose packages the install test expects
        // to be accepted.
        machine.WriteString(QString::fromLatin1(CodeSigningPublishersValue),
                            env.WriteFile(QStringLiteral("publisher.pem"), publisher.CertificatePem));
    }

    // Writes a key's default value, which is the one with the empty name, and creates the key when
    // it is missing. A failed ASSERT_TRUE here leaves only this helper; the calling test goes on.
    void SetDefault(TRegRoot root, const QString &key, const QString &value)
    {
        TRegistry reg(root);
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteString(QString(), value);
    }

    // Being a member, it is constructed before the constructor's body runs, which already needs
    // its certificate.
    TTestPublisher publisher;
};

TEST_F(InstallerPackages, InstallReportsSuccessOrTheLogsLines)
{
    QString error;
    // The same "db" and 7 go to InstallMsiPackage below, so this is the folder in which its logs
    // are counted.
    const QDir logs(TempFolderPath(QStringLiteral("db"), 7, true, false, false));
    const QString good = env.WriteFile(QStringLiteral("good.msi"), SignedPackage(publisher, TestManifest(kProduct, kUpgrade, "3.1")));
    EXPECT_TRUE(InstallMsiPackage(QStringLiteral("db"), 7, good, error, true, QString()));
    EXPECT_EQ(error, QString());
    EXPECT_TRUE(MsiComponentHasClients(QStringLiteral("{00000000-0000-0000-0000-000000000000}")) == false);

    const qsizetype logsKept = logs.entryList({QStringLiteral("*.log")}, QDir::Files).size(); // a success keeps its log
    TTestPublisher stranger(QStringLiteral("Stranger"));
    // Same ids and a higher version, as a proper upgrade would have, but signed with a key that
    // the publishers value does not list. The signature is thus the reason for the refusal.
    const QString bad = env.WriteFile(QStringLiteral("bad.msi"), SignedPackage(stranger, TestManifest(kProduct, kUpgrade, "3.2")));
    EXPECT_FALSE(InstallMsiPackage(QStringLiteral("db"), 7, bad, error, true, QString()));
    // The log's lines without its "===" lines, then CR LF; the log itself is gone.
    EXPECT_TRUE(error.startsWith(QLatin1String("Installing package "))) << error.toStdString();
    EXPECT_TRUE(error.contains(QLatin1String("not signed by a trusted publisher")));
    EXPECT_FALSE(error.contains(QLatin1String("===")));
    EXPECT_TRUE(error.endsWith(QLatin1String("Installation failed\r\n")));
    // Compared with the earlier count and not with zero, because the successful install has left
    // its log in the same folder.
    EXPECT_EQ(logs.entryList({QStringLiteral("*.log")}, QDir::Files).size(), logsKept);

    // Removal goes by the upgrade id and not by the product id. The empty product list afterwards
    // also shows that the refused 3.2 registered nothing.
    EXPECT_TRUE(UninstallRelatedProducts(kUpgrade));
    EXPECT_TRUE(TInstaller().Products().isEmpty());
    EXPECT_TRUE(UninstallRelatedProducts(kUpgrade)); // nothing related: nothing fails
}

TEST_F(InstallerPackages, TheLogInItsThreeEncodings)
{
    // "Napaka: čas" between separator lines, each UTF-16 unit written as its two bytes in that order.
    const QString text = QStringLiteral("=== Logging started ===\r\nNapaka: čas\r\nx===");
    // The two leading bytes are the byte order mark that tells the UTF-16 forms apart; the CP1250
    // text below has none.
    QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
    for (QChar c : text) {
        // The letter č is U+010D, so it becomes 0D 01 here and 01 0D in the other array. One of
        // its bytes equals a carriage return, so the text must be decoded before it is split into
        // lines.
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    // The literal is broken after \xE8 because the following "a" is a hexadecimal digit and would
    // be read as part of the escape. In CP1250 the byte E8 is č.
    const QByteArray cp1250("=== start ===\r\nNapaka: \xE8" "as\r\nkonec\r\n");
    const struct
    {
        const char *Name;
        QByteArray Bytes;
        QString Expected;
    } cases[] = {
            {"UTF-16LE", le, QStringLiteral("Napaka: čas")},
            {"UTF-16BE", be, QStringLiteral("Napaka: čas")},
            {"CP1250", cp1250, QStringLiteral("Napaka: čas\r\nkonec")},
    };
    // Lines with "===" are dropped, even "x===", which only ends with it. The remaining lines are
    // joined by CR LF with none after the last, hence "Napaka: čas\r\nkonec" for CP1250.
    for (const auto &c : cases)
        EXPECT_EQ(ReadInstallerLog(env.WriteFile(QStringLiteral("log.txt"), c.Bytes)), c.Expected) << c.Name;
    EXPECT_THROW(ReadInstallerLog(env.Path(QStringLiteral("missing.log"))), Exception);
}

TEST_F(InstallerPackages, TheProgramOfAFileType)
{
    // The lookup takes two steps: the extension's default value names a class, and that class's
    // Shell\Open\Command holds the command line.
    SetDefault(HKEY_CURRENT_USER, QStringLiteral("\\Software\\Classes\\.dvx"), QStringLiteral("dvx.Document"));
    // Leading blanks, a quoted path with a blank inside and further arguments: only the text
    // between the first pair of quotes is the program.
    SetDefault(HKEY_CURRENT_USER, QStringLiteral("\\Software\\Classes\\dvx.Document\\Shell\\Open\\Command"),
               QStringLiteral("  \"/opt/dv x/viewer\" --open \"%1\""));
    SetDefault(HKEY_LOCAL_MACHINE, QStringLiteral("\\Software\\Classes\\.dvy"), QStringLiteral("dvy.Document"));
    SetDefault(HKEY_LOCAL_MACHINE, QStringLiteral("\\Software\\Classes\\dvy.Document\\Shell\\Open\\Command"),
               QStringLiteral("/usr/bin/dvy-viewer %1"));
    SetDefault(HKEY_CURRENT_USER, QStringLiteral("\\Software\\Classes\\.dvz"), QStringLiteral("dvz.Document"));
    SetDefault(HKEY_CURRENT_USER, QStringLiteral("\\Software\\Classes\\dvz.Document\\Shell\\Open\\Command"),
               QStringLiteral("/usr/bin/dvz-viewer"));

    // The desktop's default application, through a fake xdg-mime and its desktop entry.
    const QString bin = env.Path(QStringLiteral("bin"));
    // The script answers only the query for text/csv, so .csv must first be turned into that MIME
    // type. For .nosuchtype it prints nothing, which leads to the empty result. The execute
    // permission lets it be started as a program.
    QFile::setPermissions(env.WriteFile(QStringLiteral("bin/xdg-mime"),
                                        "#!/bin/sh\n[ \"$1 $2 $3\" = \"query default text/csv\" ] && echo fake-calc.desktop\n"),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    env.WriteFile(QStringLiteral("data/applications/fake-calc.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Calc\nExec=\"/opt/fake calc/calc\" %U\n");
    // The folder goes in front of the old PATH, so the fake is found before a real xdg-mime.
    env.SetEnv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));
    // Desktop entries are looked up in "applications" below this folder, which is where the entry
    // was written above.
    env.SetEnv("XDG_DATA_HOME", QFile::encodeName(env.Path(QStringLiteral("data"))));

    const struct
    {
        const char *Key;
        const char *Expected;
    } cases[] = {
            {".dvx", "/opt/dv x/viewer"},   // quoted path with arguments
            {".dvy", "/usr/bin/dvy-viewer"}, // unquoted, from the machine's tree
            {".dvz", "/usr/bin/dvz-viewer"}, // no blank: the whole command
            {".csv", "/opt/fake calc/calc"}, // the store has nothing: the desktop's program
            {".nosuchtype", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShellOpenExecutable(QLatin1String(c.Key)), QLatin1String(c.Expected)) << c.Key;
}

TEST_F(InstallerPackages, StartingAProgramAndWaitingForIt)
{
    // The quotes keep "exit 3" together as one argument. Split at the blank, sh would run a bare
    // "exit" and return 0 instead of 3.
    EXPECT_EQ(ShellExecuteAndWait(QStringLiteral("sh"), QStringLiteral("-c \"exit 3\""), nullptr, false), 3);
    EXPECT_EQ(ShellExecuteAndWait(QStringLiteral("sh"), QStringList{QStringLiteral("-c"), QStringLiteral("exit 0")}, nullptr, false), 0);
    // A program that cannot be started raises, whether given as a path or as a bare name, so it
    // cannot be mistaken for an exit code.
    EXPECT_THROW(ShellExecuteAndWait(env.Path(QStringLiteral("no-such-program")), QString(), nullptr, false), Exception);
    EXPECT_THROW(ShellExecuteAndWait(QStringLiteral("no-such-program-anywhere"), QString(), nullptr, false), Exception);

    // With this PATH pkexec cannot be found, while /bin/true is given in full and does not depend
    // on it. The error must therefore name pkexec.
    env.SetEnv("PATH", QFile::encodeName(env.Path(QStringLiteral("empty"))));
    try {
        ShellExecuteAndWait(QStringLiteral("/bin/true"), QString(), nullptr, true);
        ADD_FAILURE() << "an elevated start without pkexec succeeded";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("pkexec"))) << e.Message().toStdString();
    }
}

TEST_F(InstallerPackages, CancelEndsTheStartedProgram)
{
    ASSERT_TRUE(qobject_cast<QApplication *>(QCoreApplication::instance()));
    // A program that ignores the polite request: Cancel ends it by force after 5 s.
    QTimer::singleShot(300, [] {
        // Runs from the event loop while the call below is waiting. If no wait window were visible
        // by then, nothing would be clicked and the sleep would run its 60 s, past the limit
        // checked below.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *wait = qobject_cast<TWaitMessage *>(w); wait && wait->isVisible())
                if (auto *cancel = wait->findChild<QPushButton *>(QStringLiteral("CancelButton")))
                    cancel->click();
    });
    QElapsedTimer t;
    t.start();
    // An ignored signal stays ignored across exec, so sleep does not react to TERM either. The
    // exec also makes sleep the started process itself, so ending that process leaves no child
    // behind.
    const int code = ShellExecuteAndWait(QStringLiteral("sh"), QStringList{QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec sleep 60")},
                                         nullptr, false);
    EXPECT_EQ(code, -1);
    EXPECT_LT(t.elapsed(), 15000); // 5 s of grace, with room for a loaded machine
    // Pending events run first, so that a window whose closing is still queued is not counted as
    // visible.
    QCoreApplication::processEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<TWaitMessage *>(w) && w->isVisible());
}

TEST(DottedVersions, NewerAndOlder)
{
    const struct
    {
        const char *Current, *Candidate;
        // Both flags describe Candidate as seen from Current: Newer is true for 1.9 against 2.0,
        // Older for 2.0 against 1.9.
        bool Newer, Older;
    } cases[] = {
            {"1.2.3.4", "1.2.10.0", true, false},
            {"1.2", "1.2.1", false, false}, // the walk ends with Current's parts
            {"", "1.0", true, false},
            {"1.0", "", false, false},
            {" 1.0 ", "1.0", false, false},
            {"2.0", "1.9", false, true},
            {"1.9", "2.0", true, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(IsNewerVersion(QLatin1String(c.Current), QLatin1String(c.Candidate)), c.Newer) << c.Current << " / " << c.Candidate;
        EXPECT_EQ(IsOlderVersion(QLatin1String(c.Current), QLatin1String(c.Candidate)), c.Older) << c.Current << " / " << c.Candidate;
    }
}

TEST(CommandPrograms, QuotedAndPlain)
{
    // A quoted program ends at the closing quote, or at the end of the text when that quote is
    // missing. An unquoted one loses its surrounding blanks.
    EXPECT_EQ(CommandProgram(QStringLiteral("\"C:/a b/x.exe\" /dde")), QStringLiteral("C:/a b/x.exe"));
    EXPECT_EQ(CommandProgram(QStringLiteral("\"unclosed path")), QStringLiteral("unclosed path"));
    EXPECT_EQ(CommandProgram(QStringLiteral("  x.exe  ")), QStringLiteral("x.exe"));
}

} // namespace
