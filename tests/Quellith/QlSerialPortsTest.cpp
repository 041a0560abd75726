// The serial ports of the client interface: when a reader hands a report on, and ports opened over
// pseudo-terminals whose other side plays the device, with the text arriving as "COMPORTDATA".

#include "Quellith/QlNetClient.h"
#include "Quellith/QlSerialPorts.h"
#include "QlTestCalls.h"

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>

#include <mutex>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace {

// 42 dashes are the closing line that ends a report of type 4 once its total has come.
QByteArray Dashes() { return QByteArray(42, '-'); }

struct TReaderCase
{
    const char *Name;
    int Type;
    // Each chunk is one Take, standing for one read from the port; where the chunks are cut
    // matters to the rules about final NULs.
    std::vector<QByteArray> Chunks;
    QString Expected; // after the last chunk; empty: still waiting
};

TEST(QlSerialReader, AReportIsHandedOnOnlyWhenItsTransferEnded)
{
    // In the case of the third package the first chunk ends in B and does not count; the next
    // three each end in one NUL, and the third of these ends the report. All four NULs become
    // blanks, giving "A B C D ". An escape before the last byte ends a report as well, and both
    // bytes stay in the text.
    const std::vector<TReaderCase> cases = {
            {"total and a dash line", 4, {"Total Amount  150.00\r\n", Dashes() + "\r\n\r\n"},
             QStringLiteral("Total Amount  150.00\r\n") + QString::fromLatin1(Dashes()) + QStringLiteral("\r\n\r\n")},
            {"a dash line without the total waits", 4, {"Sum 150.00\r\n" + Dashes() + "\r\n"}, QString()},
            {"the total without a closing dash line waits", 4, {"Total Amount  150.00\r\n" + Dashes() + "\r\nx"}, QString()},
            {"the last byte after an escape", 4, {"DENOM 50 3\r\n", QByteArray("\x1b" "E", 2)},
             QStringLiteral("DENOM 50 3\r\n\x1b" "E")},
            {"one final NUL waits for the next package", 4, {QByteArray("A\0", 2)}, QString()},
            {"the third package ending in one NUL ends it and every NUL is a blank", 4,
             {QByteArray("A\0B", 3), QByteArray("\0", 1), QByteArray("C\0", 2), QByteArray("D\0", 2)},
             QStringLiteral("A B C D ")},
            {"two final NULs end it at once", 4, {QByteArray("Sum 7\0\0", 7)}, QStringLiteral("Sum 7  ")},
            {"a blank report is not handed on", 4, {QByteArray("  \r\n\0\0", 6)}, QString()},
            {"text of type 3 at once", 3, {"12.50"}, QStringLiteral("12.50")},
            {"UTF-8 text", 4, {"Skupaj \xc5\xa1tevilo\x1b" "E"}, QStringLiteral("Skupaj število\x1b" "E")},
            {"decimal bytes", 0, {QByteArray("\x01\xff", 2)}, QStringLiteral("001255")},
            {"hexadecimal bytes", 1, {QByteArray("\x01\xff", 2)}, QStringLiteral("0010FF")},
    };
    for (const TReaderCase &c : cases) {
        TQlSerialReader reader(c.Type);
        QString got;
        QByteArray answer;
        // Only the last result is kept; it must hold the earlier chunks too, since the reader
        // collects them until the report ends.
        for (const QByteArray &chunk : c.Chunks)
            got = reader.Take(chunk, answer);
        EXPECT_EQ(got, c.Expected) << c.Name;
        // The byte types 0 and 1 return text without counting as delivered; that mark belongs to
        // the text types from 3 up.
        EXPECT_EQ(reader.Delivered(), !c.Expected.isEmpty() && c.Type >= 3) << c.Name;
    }
}

TEST(QlSerialReader, AHandedOnReportEndsTheReaderAndANulSwitchesToBlanks)
{
    TQlSerialReader reader(4);
    QByteArray answer;
    EXPECT_EQ(reader.Take(QByteArray("one\0\0", 5), answer), QStringLiteral("one  "));
    // The NUL has moved the reader from type 4 to type 5.
    EXPECT_EQ(reader.ReturnType(), 5);
    // This report is as complete as the first, yet nothing comes back, because the reader has
    // already delivered one.
    EXPECT_EQ(reader.Take(QByteArray("two\0\0", 5), answer), QString());
}

// A counting-machine frame of 37 bytes with the counts 1 to 8 in the order of their offsets.
QByteArray Frame()
{
    QByteArray f(37, '\0');
    f[2] = char(34);
    f[3] = 7;
    f[4] = 4;
    int n = 1;
    for (int at : {6, 10, 14, 18, 22, 26, 30, 34})
        f[at + 2] = char(n++);
    // Byte 30 is the high byte of the seventh count, whose low byte at 32 holds 7. This shows that
    // a count is read high byte first and over more than one byte.
    f[30] = 1; // 50 cents: 65536 + 7
    return f;
}

TEST(QlSerialReader, ACountingMachineStreamResynchronisesOnTheNextFrameMarkAndIsAcknowledged)
{
    TQlSerialReader reader(2);
    QByteArray answer;
    // Ten bytes of a frame's tail, then a whole frame in two chunks.
    EXPECT_EQ(reader.Take(QByteArray(10, '\x11') + Frame().left(20), answer), QString());
    // Thirty bytes have come, but only twenty belong to the frame, so there is nothing to
    // acknowledge yet.
    EXPECT_TRUE(answer.isEmpty());
    // A finished frame gives no text either: its result is the acknowledgement and the counts.
    EXPECT_EQ(reader.Take(Frame().mid(20), answer), QString());
    EXPECT_EQ(answer, QByteArray(1, '\x06'));
    // The counts stand in the order of their offsets, so index 6 is the one enlarged by 65536.
    const int *counts = reader.LastCounts();
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[3], 4);
    EXPECT_EQ(counts[6], 65536 + 7);
    EXPECT_EQ(counts[7], 8);
    // A frame does not end the reader as a text report does.
    EXPECT_FALSE(reader.Delivered());
}

TEST(QlSerialPorts, APortNameStandsForItsDevice)
{
    // COM numbers start at 1 and ttyS numbers at 0, so COM1 is ttyS0 and com12, in either case of
    // letters, is ttyS11.
    EXPECT_EQ(QlSerialDevice(QStringLiteral("COM1")), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(QlSerialDevice(QStringLiteral("com12")), QStringLiteral("/dev/ttyS11"));
    EXPECT_EQ(QlSerialDevice(QStringLiteral("/dev/pts/4")), QStringLiteral("/dev/pts/4"));
    EXPECT_EQ(QlSerialDevice(QStringLiteral("ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
    // A relative path gives no device at all, and neither does an empty name; a bare name such as
    // ttyUSB0 is looked for under /dev.
    EXPECT_EQ(QlSerialDevice(QStringLiteral("../etc/passwd")), QString());
    EXPECT_EQ(QlSerialDevice(QString()), QString());
}

// A pseudo-terminal pair: the test writes on the master as the device would.
struct TDevicePty
{
    // -1 marks a handle that is not open, which the destructor skips.
    int master = -1, slave = -1;
    QString device;
    TDevicePty()
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            device = QString::fromLocal8Bit(name);
    }
    ~TDevicePty()
    {
        if (slave >= 0)
            ::close(slave);
        if (master >= 0)
            ::close(master);
    }
    void Write(const QByteArray &b) const { ASSERT_EQ(::write(master, b.constData(), size_t(b.size())), b.size()); }
    // What the port sent back, within the time.
    QByteArray Read(int ms) const
    {
        // One wait and one read: whatever is there first is returned, which is enough for an
        // acknowledgement of one byte.
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return QByteArray();
        char b[64];
        const ssize_t n = ::read(master, b, sizeof b);
        return n > 0 ? QByteArray(b, int(n)) : QByteArray();
    }
};

// Guards portNotes, which the delegate fills while NotesWithin polls it.
std::mutex portNotesLock;
QStringList portNotes;
void RecordPortNote(QlText id, QlText data) noexcept
{
    const std::lock_guard<std::mutex> lock(portNotesLock);
    portNotes << QlTextOf(id) + QLatin1Char('=') + QlTextOf(data);
}

QStringList NotesWithin(int ms, int count)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(portNotesLock);
            // Returns a copy taken under the lock, with at least count notes or with what there is
            // once the time is over.
            if (portNotes.size() >= count || t.elapsed() > ms)
                return portNotes;
        }
        QThread::msleep(10);
    }
}

class QlSerialPortsOpen : public ::testing::Test
{
protected:
    QlSerialPortsOpen()
    {
        portNotes.clear();
        QlSetNotifyDelegate(&RecordPortNote);
    }
    ~QlSerialPortsOpen() override
    {
        // Closes whatever a test left open, also after a failed assertion, before the delegate is
        // taken away.
        QlCloseComPort(QString());
        QlSetNotifyDelegate(nullptr);
    }
};

TEST_F(QlSerialPortsOpen, AReportOnAnOpenedPortArrivesOnceAsTheNotificationThroughTheClientObject)
{
    TDevicePty pty;
    ASSERT_FALSE(pty.device.isEmpty());
    auto *client = new TQlNetClient;
    IQlDispatch *d = static_cast<INetClient *>(client);
    QlTestValue(d, NetClientDisp::OpenComPort, {pty.device, 100, true, true, 4});
    EXPECT_EQ(QlOpenComPorts(), QStringList{pty.device});
    const QByteArray report = "Total Amount    70.00\r\n" + Dashes() + "\r\n";
    // Cut in the middle of a word: however the two pieces fall into reads, one notification with
    // the whole text must come.
    pty.Write(report.left(10));
    pty.Write(report.mid(10));
    EXPECT_EQ(NotesWithin(3000, 1), QStringList{QStringLiteral("COMPORTDATA=") + QString::fromLatin1(report)});
    // The reader handed its text on: more data wait until the port is opened again.
    pty.Write(report);
    // Silence can only be shown by waiting; after this pause the list is looked at with
    // practically no further wait.
    QThread::msleep(100);
    EXPECT_EQ(NotesWithin(0, 2).size(), 1);
    QlTestValue(d, NetClientDisp::CloseComPort, {pty.device});
    EXPECT_TRUE(QlOpenComPorts().isEmpty());
    QlTestValue(d, NetClientDisp::CloseComPort, {pty.device}); // closing again is no failure
    // The client was made with new and is given up through its interface's Release, not with
    // delete.
    static_cast<INetClient *>(client)->Release();
}

TEST_F(QlSerialPortsOpen, ACountingMachineFrameIsAcknowledgedAndAnEmptyNameClosesEveryPort)
{
    TDevicePty one, two;
    QlOpenComPort(one.device, 100, true, true, 2);
    QlOpenComPort(two.device, 100, true, true, 4);
    // Opening a port again reads with a fresh reader of the new type.
    QlOpenComPort(two.device, 100, true, true, 3);
    // Two names, though three ports were opened: the second opening of the same device took the
    // place of the first.
    EXPECT_EQ(QlOpenComPorts().size(), 2);
    one.Write(Frame());
    EXPECT_EQ(one.Read(3000), QByteArray(1, '\x06'));
    // Type 4 would still wait after this text, so its arrival shows that the reader of type 3 is
    // in use.
    two.Write("7.5");
    // The whole list is compared: the frame on the other port was answered to its device but left
    // no note for the host.
    EXPECT_EQ(NotesWithin(3000, 1), QStringList{QStringLiteral("COMPORTDATA=7.5")});
    QlCloseComPort(QString());
    EXPECT_TRUE(QlOpenComPorts().isEmpty());
}

TEST_F(QlSerialPortsOpen, OnlyASerialDeviceIsOpenedAndAFailureSaysWhy)
{
    QTemporaryFile plain;
    ASSERT_TRUE(plain.open());
    struct TCase
    {
        QString Port;
        QString Says;
    };
    // A missing device, a plain file, a character device that is no terminal, and a name that
    // stands for no device: each has its own reason after the common first line.
    for (const TCase &c : {TCase{QStringLiteral("/dev/ni-naprave"), QStringLiteral("/dev/ni-naprave")},
                           TCase{plain.fileName(), QStringLiteral("is not a serial port")},
                           TCase{QStringLiteral("/dev/null"), QStringLiteral("is not a serial port")},
                           TCase{QStringLiteral("a/../b"), QStringLiteral("does not exist")}}) {
        try {
            QlOpenComPort(c.Port, 100, true, true, 4);
            ADD_FAILURE() << c.Port.toStdString() << " opened";
        } catch (const EQlFailure &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error accessing port.\n"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(c.Says)) << e.Message().toStdString();
        }
    }
    // A failed opening leaves no entry in the list of open ports.
    EXPECT_TRUE(QlOpenComPorts().isEmpty());
}

TEST_F(QlSerialPortsOpen, APortWhoseLineClosedIsOpenedAfresh)
{
    // Held by pointer so that the pair can be destroyed in the middle of the test.
    auto pty = std::make_unique<TDevicePty>();
    const QString device = pty->device;
    QlOpenComPort(device, 100, true, true, 3);
    ::close(pty->master); // the device went away
    // Keeps the destructor from closing the same number again, which might belong to another file
    // by then.
    pty->master = -1;
    // Time for the reader to notice that the line has closed.
    QThread::msleep(100);
    // The name is still listed; opening it again opens the device of that name afresh: it is gone.
    EXPECT_EQ(QlOpenComPorts(), QStringList{device});
    pty.reset();
    EXPECT_THROW(QlOpenComPort(device, 100, true, true, 3), EQlFailure);
    // The failed reopening has also removed the old entry, which was still listed above.
    EXPECT_TRUE(QlOpenComPorts().isEmpty());
}

} // namespace
