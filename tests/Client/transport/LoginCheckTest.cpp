/*
 * Starts the built program as a child process and checks its exit code and both output streams,
 * mostly with the --login-check option. The tests go through Run, which prepares the environment,
 * hands over the password by variable or standard input, waits for the end and returns a TRun.
 * Tests that log in over HTTP call StartServer first and pass Url() as the address; "dll:" selects
 * a server library instead. The child sees nothing of the test but its environment, its arguments,
 * its working folder and what earlier steps left in the registry or on disk.
 */
#include "Platform/os/Registry.h"
#include "tests/support/StandInSession.h"

#include <QProcess>
#include <QRegularExpression>

#include <map>

namespace {

struct TRun
{
    int exitCode = -1;
    QString out, err;
};

class LoginCheckTest : public StandInSessionTest
{
protected:
    // The program with --login-check and these arguments; extra variables are set, or removed when empty.
    TRun Run(const QStringList &args, const QByteArray &password, bool passwordOnStdin = false,
             const std::map<QString, QString> &extra = {}, bool loginCheck = true, const QString &folder = QString())
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DV_STRING_CIPHER_KEY"), QString::fromLatin1(kStandInCipherKey));
        // Keeps the library server's database inside the test's own folder; a case that wants the
        // default place removes this variable through extra.
        e.insert(QStringLiteral("DV_APPSERVER_DB"), env.Path(QStringLiteral("check-library.db")));
        // English unless a case names a locale
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"})
            e.remove(QString::fromLatin1(name));
        // Removing the variable, even one inherited from the caller's shell, forces the program to
        // ask for the password.
        if (passwordOnStdin)
            e.remove(QStringLiteral("DV_PASSWORD"));
        else
            e.insert(QStringLiteral("DV_PASSWORD"), QString::fromUtf8(password));
        // Applied last, so a case can override or remove whatever was set above. An empty value
        // means removal, so no variable can be set to an empty string this way.
        for (const auto &[name, value] : extra) {
            if (value.isEmpty())
                e.remove(name);
            else
                e.insert(name, value);
        }
        p.setProcessEnvironment(e);
        if (!folder.isEmpty())
            p.setWorkingDirectory(folder);
        p.start(QStringLiteral(DV_DALVENOR_EXE), (loginCheck ? QStringList{QStringLiteral("--login-check")} : QStringList()) + args);
        // The newline ends the password, and closing the channel gives the child end of input, so
        // a further read cannot wait until the timeout.
        if (passwordOnStdin) {
            p.write(password + "\n");
            p.closeWriteChannel();
        }
        // A failed expectation does not return here: after 60 seconds, or when the program did not
        // start, the test goes on with whatever output there is. The exit code has a meaning only
        // once the process has finished.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
};

} // namespace

TEST_F(LoginCheckTest, PrintsTheSessionIdOrTheServersMessage)
{
    StartServer();
    {
        // The profile that the "Demo" case below names in place of an address. It has to be
        // written before the first Run, as the child looks it up itself.
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client\\Applications\\Demo"), true));
        reg.WriteString(QStringLiteral("ConnectionType"), QStringLiteral("HTTP"));
        reg.WriteString(QStringLiteral("WEBServerUrl"), Url());
        reg.WriteString(QStringLiteral("SQLDatabaseName"), QStringLiteral("SorvelDemo"));
    }
    const struct
    {
        QStringList args;
        QByteArray password;
        bool onStdin;
        int exitCode;
        QString out;      // standard output as a pattern; a session number is drawn at random
        QString errHas;   // part of standard error
    } cases[] = {
            {{Url(), QStringLiteral("demo")}, "demo", false, 0, QStringLiteral("^\\d+\n$"), QString()},
            {{Url(), QStringLiteral("ana")}, "demo", true, 0, QStringLiteral("^\\d+\n$"), QStringLiteral("Password: ")},
            {{Url(), QStringLiteral("demo")}, "wrong", false, 1, QString(), QStringLiteral("Napačno uporabniško ime ali geslo.")},
            {{QStringLiteral("dll:"), QStringLiteral("demo")}, "demo", false, 0, QStringLiteral("^\\d+\n$"), QString()},
            {{QStringLiteral("dll:/tmp"), QStringLiteral("demo")}, "demo", false, 1, QString(),
             QStringLiteral("A server library is loaded only from the program folder.")},
            {{QStringLiteral("Demo"), QStringLiteral("john")}, "demo", false, 0, QStringLiteral("^\\d+\n$"), QString()},
            {{QStringLiteral("NoSuchProfile"), QStringLiteral("demo")}, "demo", false, 1, QString(),
             QStringLiteral("There is no connection profile \"NoSuchProfile\".")},
            {{QStringLiteral("http://127.0.0.1:1/scripts"), QStringLiteral("demo")}, "demo", false, 1, QString(),
             QStringLiteral("A connection with the server could not be established")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const TRun run = Run(c.args, c.password, c.onStdin);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        // An empty pattern would match any text, so a case without one requires standard output to
        // be exactly empty.
        if (c.out.isEmpty()) {
            EXPECT_EQ(run.out, QString());
        } else {
            EXPECT_TRUE(QRegularExpression(c.out).match(run.out).hasMatch()) << run.out.toStdString();
        }
        // Every string contains the empty string, so rows without errHas check nothing here.
        EXPECT_TRUE(run.err.contains(c.errHas)) << run.err.toStdString();
        // A password must not show up in the messages. "demo" is exempt because it is also a user
        // name in these rows, which leaves "wrong" as the value really tested.
        EXPECT_FALSE(run.err.contains(QString::fromUtf8(c.password)) && c.password != "demo") << run.err.toStdString();
    }
    // usage
    EXPECT_EQ(Run({}, "demo").exitCode, 2);
}

TEST_F(LoginCheckTest, TheConsoleSpeaksTheUsersLanguage)
{
    StartServer();
    // An empty locale and one without its own texts, here German, both give the English prompt.
    const struct
    {
        QString locale;
        QString prompt;
    } cases[] = {
            {QString(), QStringLiteral("Password: ")},
            {QStringLiteral("sl_SI.UTF-8"), QStringLiteral("Geslo: ")},
            {QStringLiteral("hr_HR.UTF-8"), QStringLiteral("Lozinka: ")},
            {QStringLiteral("de_DE.UTF-8"), QStringLiteral("Password: ")},
    };
    for (const auto &c : cases) {
        // LANG takes effect because Run has removed LC_ALL and LC_MESSAGES, which would win over
        // it.
        const TRun run = Run({Url(), QStringLiteral("demo")}, "demo", true, {{QStringLiteral("LANG"), c.locale}});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(c.prompt)) << c.locale.toStdString() << ": " << run.err.toStdString();
    }
}

TEST_F(LoginCheckTest, WithoutADisplayTheProgramSaysWhatToDo)
{
    // Started without --login-check, so the program goes for its windows. QT_QPA_PLATFORM is
    // removed as well, since a platform inherited from the test run could work without a display.
    const TRun run = Run({}, "demo", false,
                         {{QStringLiteral("DISPLAY"), QString()}, {QStringLiteral("WAYLAND_DISPLAY"), QString()},
                          {QStringLiteral("QT_QPA_PLATFORM"), QString()}},
                         false);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("needs a display"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("./run shot"))) << run.err.toStdString();
}

TEST_F(LoginCheckTest, TheServerLibraryKeepsItsDatabaseInTheUsersDataFolder)
{
    // The child's working folder, created empty so that any file the program drops there is
    // noticed at the end.
    const QString folder = env.Path(QStringLiteral("started-here"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString data = env.Path(QStringLiteral("data-home"));
    // The empty DV_APPSERVER_DB undoes the path set by Run, so the default location is used, and
    // XDG_DATA_HOME moves that default into the test's folder.
    const TRun run = Run({QStringLiteral("dll:"), QStringLiteral("demo")}, "demo", false,
                         {{QStringLiteral("DV_APPSERVER_DB"), QString()}, {QStringLiteral("XDG_DATA_HOME"), data}}, true,
                         folder);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(data + QStringLiteral("/dalvenor-appserver/appserver.db")));
    EXPECT_TRUE(QDir(folder).isEmpty());
}
