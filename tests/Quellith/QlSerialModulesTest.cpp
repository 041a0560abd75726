// The pages' serial modules over pseudo-terminal pairs whose other side plays the device: what reaches
// the page's functions, what the device gets back, and the payment terminal's frames.

#include "Quellith/QlCom.h"
#include "Quellith/QlNetClient.h"
#include "Quellith/QlSerialModules.h"
#include "Quellith/QlSerialPorts.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <mutex>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace {

// A pseudo-terminal pair; the test is the device on the master side.
struct TPagePty
{
    // Both stay -1 and device stays empty if openpty fails; the destructor closes only what is 0
    // or above.
    int master = -1, slave = -1;
    QString device;
    TPagePty()
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            device = QString::fromLocal8Bit(name);
    }
    // The pair holds its own slave handle to the end, so the master sees no hang-up when the
    // library closes its port.
    ~TPagePty()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    // ASSERT_EQ leaves only this function: after a short write the test counts as failed but runs
    // on.
    void Write(const QByteArray &b) const { ASSERT_EQ(::write(master, b.constData(), size_t(b.size())), b.size()); }
    // What the library sent: count bytes, or what came within the time.
    QByteArray Read(qsizetype count, int ms) const
    {
        // The result may be longer than count, since one read takes up to 256 bytes; a surplus
        // byte that came along then shows in the caller's comparison.
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < count && t.elapsed() < ms) {
            pollfd p{master, POLLIN, 0};
            // Polling in slices of 20 ms brings the loop back to its time check, so a silent port
            // ends the wait soon after ms.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char b[256];
            const ssize_t n = ::read(master, b, sizeof b);
            if (n > 0)
                got.append(b, n);
        }
        return got;
    }
};

// The page's functions: every call as "function(arg,arg,...)".
struct TPageCalls
{
    std::mutex Lock;
    QStringList Calls;
    // The function returned keeps this pointer, so the page object must outlive the module that
    // calls it; the tests declare the page first, so that it is destroyed last.
    TQlPageCall Sink()
    {
        return [this](const QString &function, const QVariantList &args) {
            QStringList parts;
            for (const QVariant &a : args)
                parts << a.toString();
            // The line is put together before the lock is taken, which then covers just the append
            // that Within and Starting may be racing with.
            const std::lock_guard<std::mutex> lock(Lock);
            Calls << function + QLatin1Char('(') + parts.join(QLatin1Char(',')) + QLatin1Char(')');
        };
    }
    QStringList Within(int ms, int count)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(Lock);
                // Count is a minimum, so a call too many is returned as well. When the time runs
                // out the list comes back as it is, and the caller's comparison reports what is
                // lacking.
                if (Calls.size() >= count || t.elapsed() > ms)
                    return Calls;
            }
            QThread::msleep(10);
        }
    }
    QStringList Starting(const QString &function)
    {
        const std::lock_guard<std::mutex> lock(Lock);
        // The opening bracket in the pattern keeps a longer name with the same beginning out. The
        // name goes in unescaped, so it must hold no characters special to a regular expression.
        return Calls.filter(QRegularExpression(QStringLiteral("^") + function + QStringLiteral("\\(")));
    }
};

// A counting-machine frame of 37 bytes: the counts in the order of their offsets are 1 to 8.
QByteArray MachineFrame()
{
    QByteArray f(37, '\0');
    f[2] = char(34);
    f[3] = 7;
    f[4] = 4;
    int n = 1;
    for (int at : {6, 10, 14, 18, 22, 26, 30, 34})
        f[at + 2] = char(n++);
    return f;
}

// Guards hostNotes, which the delegate fills while a test polls it. The delegate is a plain
// function without an object, so both live at namespace level.
std::mutex hostNotesLock;
QStringList hostNotes;
void RecordHostNote(QlText id, QlText data) noexcept
{
    const std::lock_guard<std::mutex> lock(hostNotesLock);
    hostNotes << QlTextOf(id) + QLatin1Char('=') + QlTextOf(data);
}

class QlSerialModule : public ::testing::Test
{
protected:
    // Emptied before the delegate is set, so that no test sees the notes of an earlier one.
    QlSerialModule()
    {
        hostNotes.clear();
        QlSetNotifyDelegate(&RecordHostNote);
    }
    ~QlSerialModule() override
    {
        // An empty name closes every port, including those a failed assertion left open. It comes
        // before the delegate is removed, so no port of this test is left to report to the next
        // one.
        QlCloseComPort(QString());
        QlSetNotifyDelegate(nullptr);
    }
};

TEST_F(QlSerialModule, WhatAPortSendsReachesThePageFunctionAsItsReturnTypeSays)
{
    struct TCase
    {
        const char *Name;
        int Type; // -1: the module's default
        std::vector<QByteArray> Chunks;
        QString Expected; // the page's call; empty: none within the time
        QByteArray Answer; // what the device gets back
    };
    const QByteArray dashes(42, '-');
    // The counts go to the page in another order than in the frame: the third and fourth change
    // places, as do the sixth and seventh, giving 1,2,4,3,5,7,6,8 after the leading 1. The byte
    // types write three digits a byte: 07 FE becomes 007 254 in decimal and 007 0FE in
    // hexadecimal.
    const std::vector<TCase> cases = {
            {"a counting machine's stream starting mid-frame resynchronises and is acknowledged", -1,
             {QByteArray(10, '\x11') + MachineFrame().left(20), MachineFrame().mid(20)},
             QStringLiteral("onData(1,1,2,4,3,5,7,6,8)"), QByteArray(1, '\x06')},
            {"a report with the total and its closing dash line", 4,
             {"Total Amount   70.00\r\n", dashes + "\r\n"},
             QStringLiteral("onData(1,Total Amount   70.00\r\n") + QString::fromLatin1(dashes) + QStringLiteral("\r\n)"), {}},
            {"dashes alone wait", 4, {"Sum 70.00\r\n" + dashes + "\r\n"}, QString(), {}},
            {"decimal bytes", 0, {QByteArray("\x07\xfe", 2)}, QStringLiteral("onData(1,007254)"), {}},
            {"hexadecimal bytes", 1, {QByteArray("\x07\xfe", 2)}, QStringLiteral("onData(1,0070FE)"), {}},
    };
    for (const TCase &c : cases) {
        // Declared outside the inner block so that the device and the page outlive the module.
        TPagePty pty;
        TPageCalls page;
        {
            TQlSerialPortModule module(page.Sink());
            // The first case leaves the type alone, which checks that a module reads
            // counting-machine frames unless told otherwise.
            if (c.Type >= 0)
                module.SetReturnDataType(c.Type);
            module.Open(pty.device, 100, true, true, QStringLiteral("onData"));
            for (const QByteArray &chunk : c.Chunks) {
                pty.Write(chunk);
                QThread::msleep(30); // each chunk its own read
            }
            // That nothing comes can only be shown by waiting, so such a case takes its full 200
            // ms; the others go on as soon as the first call is there.
            const QStringList calls = page.Within(c.Expected.isEmpty() ? 200 : 3000, 1);
            EXPECT_EQ(calls, c.Expected.isEmpty() ? QStringList() : QStringList{c.Expected}) << c.Name;
            EXPECT_EQ(pty.Read(c.Answer.size(), c.Answer.isEmpty() ? 50 : 2000), c.Answer) << c.Name;
            module.Close(pty.device);
        }
        EXPECT_TRUE(QlOpenComPorts().isEmpty()) << c.Name;
    }
}

TEST_F(QlSerialModule, ATextReachesTheHostTooAndTheLogFunctionGetsItsTimedLine)
{
    TPagePty pty;
    TPageCalls page;
    TQlSerialPortModule module(page.Sink());
    module.SetReturnDataType(3);
    module.SetLogEventHandler(QStringLiteral("onLog"));
    module.Open(pty.device, 100, true, true, QStringLiteral("onData"));
    pty.Write("12.50");
    // Two calls are awaited, one to onData and one to onLog; sorting them by function afterwards
    // makes their order irrelevant.
    page.Within(3000, 2);
    EXPECT_EQ(page.Starting(QStringLiteral("onData")), QStringList{QStringLiteral("onData(1,12.50)")});
    const QStringList log = page.Starting(QStringLiteral("onLog"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^onLog\\(1,\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3} - Return 12\\.50\r\n\\)$"))
                        .match(log.first())
                        .hasMatch())
            << log.first().toStdString();
    QElapsedTimer t;
    t.start();
    // The host's note is awaited on its own, since the page's calls being there does not say that
    // it has arrived. After 3 seconds the comparison below fails on the empty list.
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(hostNotesLock);
            if (!hostNotes.isEmpty() || t.elapsed() > 3000)
                break;
        }
        QThread::msleep(10);
    }
    const std::lock_guard<std::mutex> lock(hostNotesLock);
    EXPECT_EQ(hostNotes, QStringList{QStringLiteral("COMPORTDATA=12.50")});
}

TEST_F(QlSerialModule, WritingNeedsAnOpenPortAndCloseAllClosesEveryPortOfTheProcess)
{
    TPagePty one, two;
    TPageCalls page;
    TQlSerialPortModule module(page.Sink());
    // The device exists, so the failure comes from its not having been opened, and the message
    // must name it.
    try {
        module.Write(one.device, QStringLiteral("x"));
        ADD_FAILURE() << "written to a port not open";
    } catch (const EQlFailure &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Port ") + one.device + QStringLiteral(" not open."));
    }
    module.Open(one.device, 100, true, true, QStringLiteral("onData"));
    QlOpenComPort(two.device, 100, true, true, 4); // the host's port shares the map
    module.Write(one.device, QStringLiteral("P\r\n"));
    // A terminal's default output processing would turn the line feed into CR LF and deliver four
    // bytes; the three expected here need the port to pass bytes unchanged.
    EXPECT_EQ(one.Read(3, 2000), QByteArray("P\r\n"));
    // The second port was not opened by this module, yet it must be closed too.
    module.CloseAll();
    EXPECT_TRUE(QlOpenComPorts().isEmpty());
}

TEST_F(QlSerialModule, TheReadingLoopOpensItsOwnPortOrGivesUpAfterTenAttempts)
{
    TPageCalls page;
    {
        TPagePty pty;
        TQlSerialPortModule module(page.Sink());
        module.StartReadSerialPort(pty.device, 100, true, true, QStringLiteral("onFrame"));
        // Gives the loop time to open and set up its port before the device sends.
        QThread::msleep(200);
        pty.Write(MachineFrame());
        EXPECT_EQ(pty.Read(1, 3000), QByteArray(1, '\x06'));
        EXPECT_EQ(page.Within(3000, 1), QStringList{QStringLiteral("onFrame(1,1,2,4,3,5,7,6,8)")});
        EXPECT_TRUE(QlOpenComPorts().isEmpty()); // its own port, not one of the map
        module.Close(pty.device);
    }
    TQlSerialPortModule module(page.Sink());
    module.SetLogEventHandler(QStringLiteral("onLog"));
    // Shortens the pause between attempts, so that giving up takes a fraction of a second.
    module.OpenRetryMs = 20;
    QElapsedTimer t;
    t.start();
    module.StartReadSerialPort(QStringLiteral("/dev/ni-naprave"), 100, true, true, QStringLiteral("onFrame"));
    // The page still holds the onFrame call from the first half, so the log line is the second
    // call.
    page.Within(3000, 2);
    const QStringList log = page.Starting(QStringLiteral("onLog"));
    // One line for the whole series of attempts, not one for each.
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log.first().contains(QStringLiteral("Error accessing port.\n"))) << log.first().toStdString();
    // Ten attempts have nine pauses between them, so at least 180 ms must have passed.
    EXPECT_GE(t.elapsed(), 9 * 20);
}

TEST(QlSerialFrames, FramesRunTogetherAreEachTakenAndTheNextOnesStartIsKept)
{
    TQlSerialReader reader(2);
    QByteArray answer;
    const QByteArray three = MachineFrame() + MachineFrame() + MachineFrame();
    // 84 bytes: two whole frames, each acknowledged, and the first ten bytes of a third.
    reader.Take(three.left(37 * 2 + 10), answer);
    EXPECT_EQ(answer, QByteArray(2, '\x06'));
    EXPECT_EQ(reader.Frames().size(), 2u);
    reader.Take(three.mid(37 * 2 + 10), answer);
    // The remaining 27 bytes complete the third frame. The answer and the frames are those of this
    // Take alone, not added to the two from before.
    EXPECT_EQ(answer, QByteArray(1, '\x06'));
    ASSERT_EQ(reader.Frames().size(), 1u);
    EXPECT_EQ(reader.Frames()[0][7], 8);
}

TEST(QlPosFrame, ARequestIsTwoStxTheTextEtxAndTheXorOfTextAndEtx)
{
    // The check byte leaves out both STX: 32 xor 30 is 02, and 02 xor 03 gives 01, so the request
    // is six bytes long.
    EXPECT_EQ(QlPosFrame::Request("20"), QByteArray("\x02\x02\x32\x30\x03", 5) + char(0x32 ^ 0x30 ^ 0x03));
}

TEST(QlPosReceiver, FramesAreAnsweredAndADamagedOneIsDroppedWithoutHoldingUpTheNext)
{
    // A response has one STX where a request has two. Flipping bits with 0x55 makes a check byte
    // that is sure to differ from the right one.
    auto frame = [](const QByteArray &text, bool goodLrc = true) {
        const char lrc = QlPosFrame::Lrc(text + '\x03');
        return '\x02' + text + '\x03' + char(goodLrc ? lrc : lrc ^ 0x55);
    };
    struct TCase
    {
        const char *Name;
        std::vector<QByteArray> Chunks;
        QByteArray Answer;
        QStringList Texts;
        QByteArray Left;
    };
    // An unknown code and a wrong LRC both get 0x15, but only the unknown code also yields a text.
    // The unfinished frame already has its ETX and waits just for the LRC byte.
    const std::vector<TCase> cases = {
            {"a known response in two chunks", {frame("20OK").left(3), frame("20OK").mid(3)}, "\x06", {"20OK"}, {}},
            {"each known code", {frame("10a") + frame("22b") + frame("24c") + frame("25d") + frame("26e")},
             "\x06\x06\x06\x06\x06", {"10a", "22b", "24c", "25d", "26e"}, {}},
            {"an unknown code", {frame("99x")}, "\x15", {"Error, message not handled. Content: 99x"}, {}},
            {"a wrong LRC, then a good frame", {frame("20A", false), frame("20B")}, "\x15\x06", {"20B"}, {}},
            {"bytes before the STX are dropped", {"zz" + frame("20C")}, "\x06", {"20C"}, {}},
            {"an unfinished frame waits", {QByteArray("\x02" "20D\x03", 5)}, {}, {}, QByteArray("\x02" "20D\x03", 5)},
    };
    for (const TCase &c : cases) {
        // A fresh receiver for each case, because unfinished bytes stay in its buffer from one
        // Take to the next.
        TQlPosReceiver r;
        QByteArray answer;
        QStringList texts;
        for (const QByteArray &chunk : c.Chunks) {
            const TQlPosReceiver::TResult got = r.Take(chunk);
            answer += got.Answer;
            texts += got.Texts;
        }
        EXPECT_EQ(answer, c.Answer) << c.Name;
        EXPECT_EQ(texts, c.Texts) << c.Name;
        EXPECT_EQ(r.Buffer(), c.Left) << c.Name;
    }
}

TEST(QlPosTerminal, TheTerminalGetsTheRequestAndItsResponsesReachThePage)
{
    TPagePty pty;
    TPageCalls page;
    TQlPosTerminalModule pos(page.Sink());
    EXPECT_THROW(pos.SendAsciiRequest(QStringLiteral("20")), EQlFailure);
    pos.OpenConnection(pty.device, QStringLiteral("onPos"));
    pos.SendAsciiRequest(QStringLiteral("20"));
    EXPECT_EQ(pty.Read(6, 2000), QlPosFrame::Request("20"));
    // One flipped bit is enough to make the check byte wrong.
    const char bad = QlPosFrame::Lrc("20X\x03") ^ 1;
    pty.Write(QByteArray("\x06", 1)); // the terminal's acknowledgement alone is no frame
    pty.Write(QByteArray("\x02" "20X\x03", 5) + bad);
    EXPECT_EQ(pty.Read(1, 2000), QByteArray("\x15"));
    pty.Write(QByteArray("\x02" "20OK\x03", 6) + QlPosFrame::Lrc("20OK\x03"));
    EXPECT_EQ(pty.Read(1, 2000), QByteArray("\x06"));
    // The damaged frame came first, so a call made for it would stand in this list too.
    EXPECT_EQ(page.Within(2000, 1), QStringList{QStringLiteral("onPos(0,20OK)")});
    pos.CloseConnection();
    // Closing brings back the state before opening: sending throws again.
    EXPECT_THROW(pos.SendAsciiRequest(QStringLiteral("20")), EQlFailure);
    try {
        pos.OpenConnection(QStringLiteral("/dev/ni-terminala"), QStringLiteral("onPos"));
        ADD_FAILURE() << "opened a missing terminal";
    } catch (const EQlFailure &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error accessing port."))) << e.Message().toStdString();
    }
}

} // namespace
