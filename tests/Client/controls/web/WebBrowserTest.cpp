/*
 * Checks the window.external object through which a page calls the host program: which pages get
 * it, what a call returns and how two of its methods change the status bar. A small local HTTP
 * server and files on disk supply the same page under different addresses, so that the address and
 * the handler decide the outcome. For each address the test loads the page, waits for the load to
 * end and runs a script whose result shows whether FOnExternalCall was reached. TrustedOrigins and
 * TrustedFolders are filled before the first load and stay unchanged afterwards.
 */
#include "Client/controls/kWebBrowser.h"

#include "WebTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <stdexcept>

namespace {

const QByteArray kPage = "<html><body><p id='t'>stran</p></body></html>";

// Serves kPage to every request, as the application server serves its pages.
class TPageServer : public QTcpServer
{
public:
    TPageServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                             QByteArray::number(kPage.size()) + "\r\n\r\n" + kPage);
                    // Closes only after the written bytes have gone out, so the answer is not cut
                    // short.
                    s->disconnectFromHost();
                });
                // The sockets are children of the server and would otherwise stay until it is
                // destroyed.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Without a port number the system picks a free one, which the test reads from serverPort.
        listen(QHostAddress::LocalHost);
    }
};

} // namespace

// Pages that call window.external, the answers they see, and the pages that must not see it at all.
TEST(WebBrowserExternal, TrustedPagesCallTheHostSynchronouslyAndOthersHaveNoBridge)
{
    TestEnvironment env;
    TPageServer server;
    ASSERT_TRUE(server.isListening());
    const QString serverUrl = QStringLiteral("http://127.0.0.1:%1/scripts/page.html").arg(server.serverPort());
    // The same server under another name is another origin.
    const QString otherOriginUrl = QStringLiteral("http://localhost:%1/scripts/page.html").arg(server.serverPort());
    const QString ownFile = env.WriteFile(QStringLiteral("own/page.html"), kPage);
    const QString strangerFile = env.WriteFile(QStringLiteral("elsewhere/page.html"), kPage);

    QMainWindow window;
    auto *browser = new TkWebBrowser;
    // The port is part of the origin, and it is known only once the server listens.
    browser->TrustedOrigins << QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    browser->TrustedFolders << env.Path(QStringLiteral("own"));
    window.setCentralWidget(browser);
    window.resize(400, 300);
    window.show();

    QString lastValue;
    // Keeps the argument for the later check that no call came through, and answers with a prefix,
    // so the script's result proves the trip in both directions.
    const std::function<void(const QString &, QString &)> echo = [&](const QString &value, QString &returnValue) {
        lastValue = value;
        returnValue = QStringLiteral("Odgovor: ") + value;
    };
    const std::function<void(const QString &, QString &)> failing = [](const QString &, QString &) {
        throw std::runtime_error("handler failed");
    };
    // The next line of the script sees the answer: the call returned it synchronously.
    const QString call = QStringLiteral(
            "(function () { try { var r = window.external.ExternalCall(%1); return 'got:' + r; }"
            " catch (e) { return 'error'; } })()");
    const struct
    {
        const char *Name;
        QString Url;
        TOnExternalCall Handler;
        // JavaScript source with its own quotes, as it is put straight into the call.
        QString Argument;
        QString Expected;
    } cases[] = {
            {"server page, no handler", serverUrl, nullptr, QStringLiteral("'x'"), QStringLiteral("got:")},
            {"server page, handler", serverUrl, echo, QStringLiteral("'šifra <1> & \"2\"'"),
             QStringLiteral("got:Odgovor: šifra <1> & \"2\"")},
            {"server page, throwing handler", serverUrl, failing, QStringLiteral("'x'"), QStringLiteral("error")},
            {"own file, handler", QUrl::fromLocalFile(ownFile).toString(), echo, QStringLiteral("'datoteka'"),
             QStringLiteral("got:Odgovor: datoteka")},
            {"own file, repeated call", QUrl::fromLocalFile(ownFile).toString(), echo,
             QStringLiteral("'datoteka'"), QStringLiteral("got:Odgovor: datoteka")},
            {"other origin", otherOriginUrl, echo, QStringLiteral("'x'"), QStringLiteral("error")},
            {"file elsewhere", QUrl::fromLocalFile(strangerFile).toString(), echo, QStringLiteral("'x'"),
             QStringLiteral("error")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        browser->FOnExternalCall = c.Handler;
        // WaitLoaded returns at once when its spy already holds a load, so each load needs a new
        // spy, made before the load starts.
        QSignalSpy loaded(browser, &QWebEngineView::loadFinished);
        browser->load(QUrl(c.Url));
        ASSERT_TRUE(WaitLoaded(loaded));
        ASSERT_TRUE(loaded.first().first().toBool());
        EXPECT_EQ(Evaluate(browser->page(), call.arg(c.Argument)).toString(), c.Expected);
    }

    // Untrusted pages have no window.external of ours, and a request of their own to the bridge fails.
    for (const QString &url : {otherOriginUrl, QUrl::fromLocalFile(strangerFile).toString()}) {
        SCOPED_TRACE(url.toStdString());
        QSignalSpy loaded(browser, &QWebEngineView::loadFinished);
        browser->load(QUrl(url));
        ASSERT_TRUE(WaitLoaded(loaded));
        // Cleared before both probes, so an empty value at the end shows that neither of them
        // reached the handler.
        lastValue.clear();
        browser->FOnExternalCall = echo;
        EXPECT_EQ(Evaluate(browser->page(), QStringLiteral("typeof (window.external && window.external.ExternalCall)")).toString(),
                  QStringLiteral("undefined"));
        // Goes around the missing object and addresses the bridge's own scheme with the real
        // endpoint name. The request is synchronous, so a refusal arrives as an exception inside
        // the script.
        EXPECT_EQ(Evaluate(browser->page(), QStringLiteral(
                          "(function () { try { var x = new XMLHttpRequest(); x.open('GET', 'dvexternal://%1/ExternalCall?a=y', false);"
                          " x.send(); return 'answered:' + x.responseText; } catch (e) { return 'refused'; } })()")
                                                            .arg(browser->EndpointName()))
                          .toString(),
                  QStringLiteral("refused"));
        EXPECT_EQ(lastValue, QString());
    }

    // ShowURL and HideURL blank a status bar that shows hints.
    QSignalSpy loaded(browser, &QWebEngineView::loadFinished);
    browser->load(QUrl(serverUrl));
    ASSERT_TRUE(WaitLoaded(loaded));
    for (const char *script : {"window.external.ShowURL('http://server/partner?id=7'); 'done'", "window.external.HideURL(); 'done'"}) {
        SCOPED_TRACE(script);
        // Set again before each script, so that the empty message can be credited to that call
        // alone.
        window.statusBar()->showMessage(QStringLiteral("Povezava: http://server/partner?id=7"));
        EXPECT_EQ(Evaluate(browser->page(), QString::fromLatin1(script)).toString(), QStringLiteral("done"));
        EXPECT_EQ(window.statusBar()->currentMessage(), QString());
    }
}
