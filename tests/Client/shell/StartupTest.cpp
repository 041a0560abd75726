/*
 * Takes the client's command line from single words to a link in the dispatcher's hands. Words are
 * matched against option tables, a scan sorts the arguments into files, a profile word and an exit
 * mark, and the files and profile word become a dv: link for the program registered under that
 * scheme. The scan tests use real files in a temporary folder that is also the current one. The
 * dispatcher tests run the real dispatcher program against a registry of their own and read its
 * log, so registration has to come before forwarding.
 */
#include "Client/helpers/kOptionTables.h"
#include "Client/shell/kStartup.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"
#include "tests/support/TestEnvironment.h"
#include "tests/Client/shell/ShellFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using O = TCommandLineOption;

// The last index is included: USERNAME at index 2 is found with 2 but not with 1. The whole word
// must match, so USE fails, and the function does not change case, so "user" fails and the caller
// has to pass upper case. With 5, USER is already found at index 1, before the group of three
// ends.
TEST(MatchSwitch, ComparesUpperCasedEightBitTextUpToTheLastIndex)
{
    const char *const group[] = {"U", "USER", "USERNAME"};
    struct Case
    {
        const char *Option;
        int LastIndex;
        bool Expected;
    } cases[] = {
            {"USER", 2, true},      {"USERNAME", 2, true}, {"USERNAME", 1, false}, {"U", 0, true},
            {"user", 2, false},     {"USE", 2, false},     {"", 2, false},         {"USER", 5, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MatchSwitch(c.Option, group, c.LastIndex), c.Expected) << c.Option << " " << c.LastIndex;
        // The login's own matcher is held to the same table, so the two cannot drift apart
        // unnoticed.
        EXPECT_EQ(LoginMatchSwitch(c.Option, group, c.LastIndex), c.Expected) << c.Option;
    }
    // The debug words belong to the login's switches; the command-line test below reads "-debug"
    // as no option.
    EXPECT_TRUE(LoginMatchSwitch("DEBUGMODE", LoginDebugSwitches(), 1));
}

TEST(MatchCommandLineOption, ReadsBothMarksInAnyCaseAsciiOnly)
{
    struct Case
    {
        const char16_t *Argument;
        O Expected;
    } cases[] = {
            {u"-user", O::User},   {u"/Lng", O::Language},    {u"-SU", O::SuperUser},
            {u"-debug", O::None},  {u"-lınk", O::None},       {u"--user", O::None},
            {u"user", O::None},    {u"/EXIT", O::Exit},       {u"-insrootcacert", O::InstallRootCACert},
    };
    for (const Case &c : cases)
        EXPECT_EQ(int(MatchCommandLineOption(QString::fromUtf16(c.Argument))), int(c.Expected))
                << QString::fromUtf16(c.Argument).toStdString();
}

class StartupScan : public TempEnvTest
{
protected:
    void SetUp() override
    {
        a = env.WriteFile(QStringLiteral("docs/a.pdf"), "%PDF");
        b = env.WriteFile(QStringLiteral("b.txt"), "b");
        // The folder's name has a dot, as a file's would, so the test shows that only existing
        // files are forwarded.
        QDir().mkpath(env.Path(QStringLiteral("folder.d")));
        // The current folder belongs to the whole process. It is remembered before the change so
        // that TearDown() can put it back for the tests that follow.
        previous = QDir::currentPath();
        QDir::setCurrent(env.Root());
    }
    void TearDown() override { QDir::setCurrent(previous); }

    // The name goes in exactly as typed: "b.txt" gives "&FileName=<b.txt>" and is not made
    // absolute. Several files are simply joined one after another.
    static QString Pair(const QString &file) { return QStringLiteral("&FileName=<") + file + QLatin1Char('>'); }

    QString a, b, previous;
};

TEST_F(StartupScan, FindsFilesProfileWordAndExit)
{
    const QString folder = env.Path(QStringLiteral("folder.d"));
    // Whether an option takes a value decides what happens to the next argument. After "-U" the
    // path is swallowed as the user, so no file is left; in "-U -DLL a.pdf" the value is missing
    // because "-DLL" is itself an option, which takes none, and the path counts as a file again.
    struct Case
    {
        const char *What;
        QStringList Arguments;
        QString App;
        QString FileArgs;
        bool Exit;
    } cases[] = {
            {"one file", {a}, {}, Pair(a), false},
            {"profile word before two files", {QStringLiteral("Sales"), a, b}, QStringLiteral("Sales"), Pair(a) + Pair(b), false},
            {"a word with a dot that names no file", {QStringLiteral("my.profile")}, QStringLiteral("my.profile"), {}, false},
            {"the user value is never a file", {QStringLiteral("-U"), a}, {}, {}, false},
            {"an application value is no profile word", {QStringLiteral("-APP"), QStringLiteral("web1"), a}, {}, Pair(a), false},
            {"DLL takes no value", {QStringLiteral("/DLL"), a}, {}, Pair(a), false},
            {"the word is cut at ;", {QStringLiteral("Sales;Purchasing")}, QStringLiteral("Sales"), {}, false},
            {"the last word wins", {QStringLiteral("Sales"), QStringLiteral("Nabava")}, QStringLiteral("Nabava"), {}, false},
            {"EXIT is noted, the scan goes on", {QStringLiteral("-EXIT"), QStringLiteral("x")}, QStringLiteral("x"), {}, true},
            {"a value that is an option is not taken", {QStringLiteral("-U"), QStringLiteral("-DLL"), a}, {}, Pair(a), false},
            {"an unknown option is passed over alone", {QStringLiteral("-XYZ"), a}, {}, Pair(a), false},
            {"a value at the end", {QStringLiteral("-LANG")}, {}, {}, false},
            {"a relative name in the current folder", {QStringLiteral("b.txt")}, {}, Pair(QStringLiteral("b.txt")), false},
            {"a relative path with a slash", {QStringLiteral("docs/a.pdf")}, {}, Pair(QStringLiteral("docs/a.pdf")), false},
            {"a folder is no file", {folder}, folder, {}, false},
            {"a file name without a dot or separator is a word", {QStringLiteral("docs")}, QStringLiteral("docs"), {}, false},
    };
    for (const Case &c : cases) {
        const TStartupScan scan = ScanCommandLine(c.Arguments);
        EXPECT_EQ(scan.App, c.App) << c.What;
        EXPECT_EQ(scan.FileArgs, c.FileArgs) << c.What;
        EXPECT_EQ(scan.Exit, c.Exit) << c.What;
    }
}

// Absolute paths begin with "/" here, which also marks an option: a path of an existing file is forwarded,
// unless the word names an option of the table.
TEST_F(StartupScan, AnAbsolutePathIsAFileNotAnOption)
{
    // The cases below mean something only where absolute paths start with the option mark, so the
    // test stops at once elsewhere.
    ASSERT_TRUE(a.startsWith(QLatin1Char('/')));
    EXPECT_FALSE(IsCommandLineOption(a));
    // No such file exists, so the leading slash makes it an option.
    EXPECT_TRUE(IsCommandLineOption(QStringLiteral("/nonexistent/x.pdf")));
    EXPECT_TRUE(IsCommandLineOption(QStringLiteral("/USER")));
    EXPECT_EQ(ScanCommandLine({QStringLiteral("-USER"), a}).FileArgs, QString()) << "the path is the user's value";
    // An unknown option takes no value, so the real path after it is still forwarded.
    EXPECT_EQ(ScanCommandLine({QStringLiteral("/nonexistent/x.pdf"), a}).FileArgs, Pair(a));
}

TEST(DispatcherLink, WithAndWithoutProfileWord)
{
    // Without a profile word the App part is left out entirely. The file part brings its own
    // leading "&", so it can follow ActionType directly, and the paths go in without any escaping.
    EXPECT_EQ(DispatcherLink(QString(), QStringLiteral("&FileName=<C:\\Docs\\a.pdf>")),
              QStringLiteral("dv:?ActionType=3&FileName=<C:\\Docs\\a.pdf>"));
    EXPECT_EQ(DispatcherLink(QStringLiteral("Sales"), QStringLiteral("&FileName=<C:\\Docs\\a.pdf>&FileName=<D:\\b.txt>")),
              QStringLiteral("dv:?App=Sales&ActionType=3&FileName=<C:\\Docs\\a.pdf>&FileName=<D:\\b.txt>"));
}

TEST(DispatcherProgram, QuotedOrUpToTheFirstBlank)
{
    // Inside quotes a blank belongs to the path; without them the first blank ends it, and with
    // neither the whole text is the program.
    EXPECT_EQ(DispatcherProgram(QStringLiteral("\"/opt/dv tools/dispatch\" \"%1\"")), QStringLiteral("/opt/dv tools/dispatch"));
    EXPECT_EQ(DispatcherProgram(QStringLiteral("/usr/bin/dispatch %1")), QStringLiteral("/usr/bin/dispatch"));
    EXPECT_EQ(DispatcherProgram(QStringLiteral("/usr/bin/dispatch")), QStringLiteral("/usr/bin/dispatch"));
}

// Each test starts with an empty registry in its temporary folder. The dispatcher is started as a
// separate process and takes over the environment, so it writes to the same registry that the test
// reads.
class Dispatcher : public TempEnvTest
{
protected:
    void SetUp() override
    {
        env.SetEnv("DV_REGISTRY_ROOT", QFile::encodeName(env.Path(QStringLiteral("registry"))));
        log = env.Path(QStringLiteral("dispatcher.log"));
    }

    // Leaves out the desktop entry unless the caller passes its own list; the desktop test passes
    // an empty one to have it written. A failed ASSERT in here ends only this helper, and the
    // calling test goes on with the failure noted.
    void Register(const QStringList &extra = {QStringLiteral("--no-desktop-entry")})
    {
        QProcess p;
        p.start(QStringLiteral(DV_LINKDISPATCHER_EXE), QStringList{QStringLiteral("--register"), QStringLiteral("--log"), log} + extra);
        ASSERT_TRUE(p.waitForFinished(20000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    }

    // The detached dispatcher's log once it has written its last line.
    QString WaitForLog()
    {
        QElapsedTimer timer;
        timer.start();
        // The dispatcher runs detached, so there is no process to wait for. The log is opened
        // afresh about every 20 ms, for at most 20 seconds, and counts as finished only when it
        // contains "handed"; text read earlier could be incomplete.
        while (timer.elapsed() < 20000) {
            QFile f(log);
            if (f.open(QIODevice::ReadOnly)) {
                const QString text = QString::fromUtf8(f.readAll());
                if (text.contains(QStringLiteral("handed")))
                    return text;
            }
            QThread::msleep(20);
        }
        // An empty result means the time ran out, which callers have to check before looking at
        // the text.
        return QString();
    }

    // Writes the key's default value directly and creates the key if needed, so a test can set
    // commands that the dispatcher's own registration would not produce.
    void SetCommand(const QString &command)
    {
        TRegistry reg(HKEY_CLASSES_ROOT);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\dv\\shell\\open\\command"), true));
        reg.WriteString(QString(), command);
    }

    QString log;
};

// Goes through three states in a fixed order: no key, a key with an empty command, and a command
// whose program does not exist. The first needs the untouched registry, so nothing may be
// registered before it.
TEST_F(Dispatcher, MissingOrEmptyCommandFailsWithItsText)
{
    try {
        ForwardToDispatcher(QString(), QStringLiteral("&FileName=<a.pdf>"));
        // FAIL() leaves the test by returning, not by throwing, so the catch below does not take
        // it for the expected exception.
        FAIL() << "no exception without the key";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The system cannot find the file specified."));
    }
    SetCommand(QString());
    try {
        ForwardToDispatcher(QString(), QStringLiteral("&FileName=<a.pdf>"));
        FAIL() << "no exception for an empty command";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("dvDispatcher is not installed."));
    }
    SetCommand(QStringLiteral("\"") + env.Path(QStringLiteral("missing/dispatcher")) + QStringLiteral("\" \"%1\""));
    EXPECT_THROW(ForwardToDispatcher(QString(), QStringLiteral("&FileName=<a.pdf>")), Exception);
}

// An installed package registers its own copy without a log: the log set up before stays.
TEST_F(Dispatcher, ARegistrationWithoutALogKeepsTheLog)
{
    Register();
    QProcess p;
    p.start(QStringLiteral(DV_LINKDISPATCHER_EXE), {QStringLiteral("--register"), QStringLiteral("--no-desktop-entry")});
    ASSERT_TRUE(p.waitForFinished(20000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    // The log's path is kept under the current user, apart from the open command under the classes
    // root, so writing the command again need not touch it.
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\LinkDispatcher")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("LogFile")), log);
}

// The link is one argument whatever the file names hold: a blank, a double quote, an ampersand.
TEST_F(Dispatcher, GetsTheLinkAsOneArgument)
{
    Register();
    const QString file = env.WriteFile(QStringLiteral("Račun \"12\" & opomin.pdf"), "%PDF");
    ASSERT_TRUE(ProcessCommandLine({QStringLiteral("Sales"), file}));
    const QString text = WaitForLog();
    // Stops here on a timeout, because the checks below would otherwise blame the link for a log
    // that never came.
    ASSERT_FALSE(text.isEmpty()) << "the dispatcher wrote no log";
    // The count is checked as well as the text: a link split at the blank or the quote would show
    // up as more than one argument.
    EXPECT_TRUE(text.contains(QStringLiteral("started with 1 argument(s)\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("argument 1: dv:?App=Sales&ActionType=3&FileName=<") + file + QStringLiteral(">\n")))
            << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("argument 2"))) << text.toStdString();
}

TEST_F(Dispatcher, RegistersTheSchemeForTheDesktop)
{
    // The list already holds an association of another program, which the registration must keep.
    env.WriteFile(QStringLiteral("config/mimeapps.list"), "[Added Associations]\ntext/plain=editor.desktop\n");
    Register({});
    TRegistry reg(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\dv\\shell\\open\\command")));
    // The stored command also carries its argument part, so the program is taken out of it in the
    // same way as when a link is forwarded.
    EXPECT_EQ(DispatcherProgram(reg.ReadString(QString())), QStringLiteral(DV_LINKDISPATCHER_EXE));

    QFile entry(env.DataHome() + QStringLiteral("/applications/dalvenor-linkdispatcher.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("MimeType=x-scheme-handler/dv;"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"") + QStringLiteral(DV_LINKDISPATCHER_EXE) + QStringLiteral("\" %u")))
            << text.toStdString();
    QFile mime(env.ConfigHome() + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(mime.open(QIODevice::ReadOnly));
    // The whole file is compared, so the older section must stay unchanged and the new one must
    // follow it, with nothing else added.
    EXPECT_EQ(mime.readAll(), QByteArray("[Added Associations]\ntext/plain=editor.desktop\n"
                                         "[Default Applications]\nx-scheme-handler/dv=dalvenor-linkdispatcher.desktop\n"));
}

} // namespace
