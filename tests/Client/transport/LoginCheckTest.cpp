#include "Platform/os/Registry.h"
#include "tests/support/StandInSession.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

struct TRun
{
    int exitCode = -1;
    QString out, err;
};

class LoginCheckTest : public StandInSessionTest
{
protected:
    TRun Run(const QStringList &args, const QByteArray &password, bool passwordOnStdin = false)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DV_STRING_CIPHER_KEY"), QString::fromLatin1(kStandInCipherKey));
        e.insert(QStringLiteral("DV_APPSERVER_DB"), env.Path(QStringLiteral("check-library.db")));
        if (passwordOnStdin)
            e.remove(QStringLiteral("DV_PASSWORD"));
        else
            e.insert(QStringLiteral("DV_PASSWORD"), QString::fromUtf8(password));
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(DV_DALVENOR_EXE), QStringList{QStringLiteral("--login-check")} + args);
        if (passwordOnStdin) {
            p.write(password + "\n");
            p.closeWriteChannel();
        }
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
};

} // namespace

TEST_F(LoginCheckTest, PrintsTheSessionIdOrTheServersMessage)
{
    StartServer();
    {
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
            {{Url(), QStringLiteral("ana")}, "demo", true, 0, QStringLiteral("^\\d+\n$"), QStringLiteral("Geslo: ")},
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
        if (c.out.isEmpty()) {
            EXPECT_EQ(run.out, QString());
        } else {
            EXPECT_TRUE(QRegularExpression(c.out).match(run.out).hasMatch()) << run.out.toStdString();
        }
        EXPECT_TRUE(run.err.contains(c.errHas)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QString::fromUtf8(c.password)) && c.password != "demo") << run.err.toStdString();
    }
    // usage
    EXPECT_EQ(Run({}, "demo").exitCode, 2);
}
