// An exchange with a server that keeps the client waiting: the GUI thread goes on turning, a wait window
// with the request's text and Cancel shows after the delay, Cancel ends the exchange at once, and no other
// exchange is sent while it waits.
#include "Client/helpers/TWaitMessage.h"
#include "Client/transport/kWebConnection.h"
#include "Client/transport/wire/kDataBlock.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

// A hidden window does not count, so null means that the user sees none, not that none exists.
TWaitMessage *ShownWaitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *wait = qobject_cast<TWaitMessage *>(w); wait && wait->isVisible())
            return wait;
    return nullptr;
}

} // namespace

TEST(ExchangeWait, ASlowServerKeepsTheLoopTurningAndCancelEndsTheExchangeAtOnce)
{
    // The server takes the request and would answer in 30 s.
    QTcpServer server;
    // Port 0 lets the system pick a free one; the address below reads it back.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // Keeps the accepted sockets open and counts them for the check at the end. It is declared
    // after the server, so the sockets are deleted before their parent is, and not twice.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            held.emplace_back(s);
            // The socket is also the timer's context, so the late answer is dropped when the
            // socket goes first.
            QTimer::singleShot(30000, s, [s] { s->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"); });
        }
    });
    // The switch is static and outlives the test; the guard puts it back on every way out,
    // including a failed ASSERT.
    TkWebConnection::ExchangesOffGuiThread = true;
    const auto reset = ScopeGuard([] { TkWebConnection::ExchangesOffGuiThread = false; });
    TkWebConnection web;
    web.InternetTimeout = 60;
    web.WaitText = QStringLiteral("Osveževanje partnerjev ...");
    web.SetURL(QStringLiteral("http://127.0.0.1:%1/scripts/httpsrvr.dll").arg(server.serverPort()));
    TkDataBlock block;
    block.SetSignature(CallSig | 1);
    block.Write("abcd", 4);

    int ticks = 0;
    // Counts how often the event loop gets a turn while Send waits. Up to the cancel at 1500 ms
    // there is room for about 1500 / 50 = 30 ticks; the check asks for 20 and so allows for a slow
    // machine.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    QString waitText, refusal;
    // Stays -1 when no visible Cancel button was found, which the check after the exchange tells
    // apart from a real time.
    qint64 cancelledAt = -1;
    QElapsedTimer clock;
    // A second exchange asked while the first waits is refused, not sent.
    QTimer::singleShot(300, [&] {
        TkDataBlock other;
        other.SetSignature(CallSig | 1);
        try {
            // Runs inside the first Send, from its event loop, on the same connection. The
            // exception is caught here because it must not travel out through Qt's event delivery.
            web.Send(other);
        } catch (const Exception &e) {
            refusal = e.Message();
        }
    });
    QTimer::singleShot(1500, [&] {
        TWaitMessage *wait = ShownWaitWindow();
        if (!wait)
            return;
        // Read now, because the window is gone once the exchange has ended.
        waitText = wait->MessageText();
        auto *cancel = wait->findChild<QPushButton *>(QStringLiteral("CancelButton"));
        if (cancel && cancel->isVisible()) {
            // Taken before the click, so the time the click itself needs counts toward the limit.
            cancelledAt = clock.elapsed();
            cancel->click();
        }
    });
    // A press on another window meanwhile waits for the exchange to end, then it is delivered, once, to the
    // button it was for (not again to each widget around it).
    QWidget holder;
    holder.resize(140, 40);
    QPushButton other(QStringLiteral("Drugo"), &holder);
    other.resize(120, 30);
    holder.show();
    // Sits on the parent, so it sees only presses that reach the holder itself and not those
    // delivered to the button. Returning false lets each event go on.
    struct TPressCounter : QObject
    {
        int presses = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            presses += e->type() == QEvent::MouseButtonPress ? 1 : 0;
            return false;
        }
    } aroundButton;
    holder.installEventFilter(&aroundButton);
    int clicksDuring = 0, clicks = 0;
    // Tells a click delivered during Send from one delivered after it; both would otherwise only
    // raise the same counter.
    bool sending = false;
    QObject::connect(&other, &QPushButton::clicked, [&] {
        ++clicks;
        clicksDuring += sending ? 1 : 0;
    });
    QTimer::singleShot(400, [&] {
        const QPointF at(10, 10);
        // The queue takes ownership of a posted event, hence new without delete. A click needs the
        // press and the release, both inside the button, which is 120 by 30.
        QCoreApplication::postEvent(&other, new QMouseEvent(QEvent::MouseButtonPress, at, other.mapToGlobal(at),
                                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(&other, new QMouseEvent(QEvent::MouseButtonRelease, at, other.mapToGlobal(at),
                                                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    });
    // The callbacks above run only once Send turns the event loop, so the clock started here is
    // valid when Cancel reads it.
    clock.start();
    sending = true;
    // Cancel ends the exchange with EAbort and not with a connection error.
    EXPECT_THROW(web.Send(block), EAbort);
    sending = false;
    // Gives the held press and release their chance to arrive before the clicks are counted.
    QApplication::processEvents();
    EXPECT_EQ(clicksDuring, 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(aroundButton.presses, 0) << "the held press went on to the button's parent";
    const qint64 ended = clock.elapsed();
    ASSERT_GE(cancelledAt, 0) << "no wait window with Cancel was shown";
    EXPECT_LT(ended - cancelledAt, 1000) << "Cancel took " << ended - cancelledAt << " ms";
    EXPECT_GE(ticks, 20) << "the timer fired " << ticks << " times in " << ended << " ms";
    EXPECT_EQ(waitText, QStringLiteral("Osveževanje partnerjev ..."));
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("Strežnik še obdeluje prejšnjo zahtevo"))) << refusal.toStdString();
    // One accepted connection is the first exchange; a second would mean that the refused one was
    // sent after all.
    EXPECT_EQ(held.size(), 1u) << "the refused exchange reached the server";
    EXPECT_EQ(ShownWaitWindow(), nullptr);
    EXPECT_FALSE(TkWebConnection::ExchangeWaiting());
}

// A quick answer shows no wait window at all.
TEST(ExchangeWait, AQuickFailureShowsNoWaitWindow)
{
    TkWebConnection::ExchangesOffGuiThread = true;
    const auto reset = ScopeGuard([] { TkWebConnection::ExchangesOffGuiThread = false; });
    // Listening and closing again yields a port number on which nothing answers, so the connection
    // is refused at once and not after a timeout.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    TkWebConnection web;
    web.SetURL(QStringLiteral("http://127.0.0.1:%1/scripts/httpsrvr.dll").arg(port));
    TkDataBlock block;
    block.SetSignature(CallSig | 1);
    bool shown = false;
    QTimer poll;
    // Once set, shown stays true, so a window that flashes up and is gone before Send returns is
    // still noticed.
    QObject::connect(&poll, &QTimer::timeout, [&] { shown = shown || ShownWaitWindow(); });
    poll.start(10);
    try {
        web.Send(block);
        ADD_FAILURE() << "a closed port answered";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Povezave s strežnikom ni bilo mogoče vzpostaviti"));
    }
    EXPECT_FALSE(shown);
}
