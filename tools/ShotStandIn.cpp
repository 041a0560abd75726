/*
 * Gives the pictures a logged-in client by running a local server as a child process and opening a
 * session on it. MainWindow first calls LogIn, which prepares the environment, starts the server,
 * waits for its port and fills the session, and then builds the main window on that session.
 * FilesFolder and NewerServer are read while the server is being started, so callers set them
 * beforehand. The object holds the server process and has to outlive the window. Separate helpers
 * pick the user for a language and create a store of sample certificates.
 */
#include "tools/WindowShot.h"

#include "Client/session/TksDM.h"
#include "Client/shell/Mainp.h"
#include "Client/session/kSessionLogin.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <csignal>

#include <sys/prctl.h>

namespace {

// Listening on port 0 lets the system choose a free port. The probe closes on return, which leaves
// the number for the server to use.
int FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool WaitForPort(int port)
{
    QElapsedTimer t;
    t.start();
    // A loaded machine seeds the demo database slowly (the sanitizer build more so).
    while (t.elapsed() < 30000) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, quint16(port));
        if (s.waitForConnected(200))
            return true;
        // A refused connection fails at once, so without this pause the loop would spin while the
        // server starts.
        QThread::msleep(100);
    }
    return false;
}

} // namespace

TStandInLogOn::TStandInLogOn()
    : doc(std::make_unique<TXMLDocument>())
{
}

TStandInLogOn::~TStandInLogOn()
{
    // The session goes before the server, so whatever it still sends while closing finds the
    // server running.
    delete ksDM;
    server.kill();
    server.waitForFinished(5000);
}

// Throws an Exception when the server does not start, the log-in is refused or the metadata is
// missing, so a normal return means a usable session.
void TStandInLogOn::LogIn(const QString &user)
{
    // Each variable gets a path named after itself below dir, for example HOME becomes dir/HOME.
    // This comes before the server starts because a child process inherits the environment of that
    // moment.
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "DV_REGISTRY_MACHINE_DIR"})
        qputenv(name, QFile::encodeName(dir.filePath(QString::fromLatin1(name))));
    // A key already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("DV_STRING_CIPHER_KEY"))
        qputenv("DV_STRING_CIPHER_KEY", "dv_window_shot stand-in key");
    const int port = FreePort();
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server ends with this program, however this one is ended.
    server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QStringList arguments{QStringLiteral("--port"), QString::number(port), QStringLiteral("--db"),
                          dir.filePath(QStringLiteral("appserver.db"))};
    if (!FilesFolder.isEmpty())
        arguments << QStringLiteral("--files") << FilesFolder;
    server.start(QApplication::applicationDirPath() +
                         (NewerServer ? QStringLiteral("/dalvenor-newerserver") : QStringLiteral("/dalvenor-appserver")),
                 arguments);
    // A started process may not be listening yet, so the port is tried as well.
    if (!server.waitForStarted(10000) || !WaitForPort(port))
        throw Exception(QStringLiteral("The stand-in server did not start"));
    auto *dm = new TksDM;
    dm->SQLServerName = dm->PlainSQLServerName = QStringLiteral("localhost");
    dm->SQLDatabaseName = QStringLiteral("SorvelDemo");
    UseServerAddress(*dm, QStringLiteral("http://127.0.0.1:%1/scripts/httpsrvr.dll").arg(port));
    if (NewerServer) {
        // The log-in asks the newer server for the database itself.
        dm->CallNewSrv = dm->CallNewSrvReq = true;
        dm->ServerURL = QStringLiteral("http://127.0.0.1:%1/dvnet").arg(port);
        dm->SQLDatabaseName.clear();
    }
    TLoginInput input;
    input.UserName = user;
    input.Password = QStringLiteral("demo");
    const TLoginResult result = LogInToServer(*dm, *doc, input, true);
    if (!result.Ok)
        throw Exception(QStringLiteral("The log-in failed: ") + result.ErrorText);
    dm->DoOnCreate(nullptr);
    if (!dm->DoAfterCreate(false, nullptr))
        throw Exception(QStringLiteral("The metadata did not come"));
}

std::unique_ptr<QWidget> TStandInLogOn::MainWindow(const QString &user, int treeMode)
{
    LogIn(user);
    // Set before TMain is constructed, so the window finds the value from the start.
    ksDM->TreeViewLookType = 2;
    auto window = std::make_unique<TMain>(false);
    window->AfterFormShow(window.get());
    // A maximized or full-screen state would override the size, so the state is reset before the
    // resize.
    window->setWindowState(Qt::WindowNoState);
    window->resize(1100, 680);
    TMain *m = window.get();
    if (treeMode != 2)
        QTimer::singleShot(200, m, [m, treeMode] {
            // Mode 5 is mode 3 followed by a release of the mouse on the tree's tabs; mode 3 is
            // passed on as it is.
            m->NastaviDrevo(treeMode == 5 ? 3 : treeMode);
            if (treeMode == 5)
                m->TreeTabControlMouseUp();
        });
    return window;
}


QString ShotUser(const QString &language)
{
    // Only "USA" gives john; SVN and other languages get demo. The comparison is case-sensitive,
    // and main passes the language in capitals.
    return language == QLatin1String("USA") ? QStringLiteral("john") : QStringLiteral("demo");
}

// The days also name the file, so they must differ between entries: 30 gives MY/30.pem, and a
// second 30 would overwrite it.
void MakePersonalCertStore(const QString &Root, const std::vector<std::pair<QString, int>> &NamesAndDays,
                           const QString &Organisation)
{
    QDir().mkpath(Root + QStringLiteral("/MY"));
    for (const auto &[name, days] : NamesAndDays) {
        const QString key = Root + QStringLiteral("/k.pem"), cert = Root + QStringLiteral("/c.pem");
        QProcess openssl;
        openssl.setStandardErrorFile(QProcess::nullDevice());
        // Makes a self-signed certificate; -nodes leaves its key without a passphrase, so nothing
        // prompts for one.
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                       QStringLiteral("-days"), QString::number(days), QStringLiteral("-subj"),
                       QStringLiteral("/CN=%1/O=%2").arg(name, Organisation), QStringLiteral("-addext"),
                       QStringLiteral("extendedKeyUsage=clientAuth")});
        openssl.waitForFinished(60000);
        QFile out(Root + QStringLiteral("/MY/%1.pem").arg(days));
        QFile c(cert), k(key);
        if (out.open(QIODevice::WriteOnly) && c.open(QIODevice::ReadOnly) && k.open(QIODevice::ReadOnly))
            out.write(c.readAll() + k.readAll());
        QFile::remove(key);
        QFile::remove(cert);
    }
    qputenv("DV_CERT_STORE_ROOT", QFile::encodeName(Root));
}
