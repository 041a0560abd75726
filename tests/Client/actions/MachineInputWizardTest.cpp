// The counting-machine wizard over pseudo-terminal pairs: the test plays the machine on the master side
// and, in most cases, the library's serial service on the slave side, which hands the printout to the data
// module as the notification "COMPORTDATA"; one case runs the managed library itself behind the bridge.
#include "Client/actions/TMachineInputWizard.h"
#include "Client/session/TksDM.h"
#include "Client/transport/TNetClient.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Checks which device the counting-machine wizard opens, when it closes it, and how a printout
// becomes its Value. The printout is written to the master end of a pseudo-terminal, read from the
// slave end and passed to the data module's NetClientOnNotify, which reaches the open wizard
// through FOnComPortDataReceived. The user settings tie COM2 and COM3 to the two pairs, so they
// must be set before a wizard uses them. Each case queues its dialog callback before ShowModal,
// and the callback acts while the window is open. Opening and closing are recorded in a shared
// list that shows their order.
struct TPty
{
    // -1 marks an end that was not opened: if openpty fails, the destructor closes nothing and
    // device stays empty.
    int master = -1, slave = -1;
    QString device;
    TPty()
    {
        char name[256] = {};
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            // A serial line passes the machine's bytes as they are.
            termios raw{};
            // With a terminal's default settings the carriage returns would arrive as line feeds
            // and the input would be echoed to the master, so texts with "\r\n" would no longer
            // match.
            tcgetattr(slave, &raw);
            cfmakeraw(&raw);
            tcsetattr(slave, TCSANOW, &raw);
            device = QString::fromLocal8Bit(name);
        }
    }
    ~TPty()
    {
        if (master >= 0)
            ::close(master);
        if (slave >= 0)
            ::close(slave);
    }
};

class MachineInputWizard : public SessionTablesTest
{
protected:
    MachineInputWizard()
    {
        // Turns a failure reported by the scripted dialogs into a failure of the running test.
        dialogs.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
        // The setting is a list of name=device pairs separated by semicolons. The device names
        // exist by now, because the members are built before the constructor's body runs.
        dm->SetToCurrentUser(QStringLiteral("MachineInputWizard_PortDevices"),
                             QStringLiteral("COM2=%1;COM3=%2").arg(one.device, two.device));
    }

    // The wizard with the library's part played here: the opened device is read when the machine printed.
    std::unique_ptr<TMachineInputWizard> Wizard()
    {
        auto w = std::make_unique<TMachineInputWizard>(nullptr);
        w->OpenPort = [this](const QString &device) {
            // Opened only to see whether the device is there. O_NONBLOCK keeps a serial line from
            // waiting for a carrier, and O_NOCTTY keeps the terminal from becoming the process's
            // controlling one.
            const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
            if (fd < 0)
                throw Exception(QStringLiteral("Cannot open %1").arg(device));
            ::close(fd);
            // Reached only after a successful open, so a port that fails leaves no entry in the
            // list.
            calls << QStringLiteral("open ") + device;
        };
        w->ClosePort = [this](const QString &device) { calls << QStringLiteral("close ") + device; };
        return w;
    }

    // The machine prints; the library reads the transfer off the port and notifies.
    void Print(TPty &pty, const QByteArray &printout)
    {
        ASSERT_EQ(::write(pty.master, printout.constData(), size_t(printout.size())), printout.size());
        QByteArray got;
        pollfd p{pty.slave, POLLIN, 0};
        // One read may return less than was written, so the loop collects until the length
        // matches. It gives up when nothing arrives for two seconds.
        while (got.size() < printout.size() && ::poll(&p, 1, 2000) > 0) {
            char buffer[512];
            const ssize_t n = ::read(pty.slave, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, int(n));
        }
        // Latin-1 makes one character of each byte, so the text keeps the printout's length.
        dm->NetClientOnNotify(dm.get(), QStringLiteral("COMPORTDATA"), QString::fromLatin1(got));
    }

    TScriptedDialogService dialogs;
    TPty one, two;
    QStringList calls;
};

// The number after COM counts from one and the devices from zero: COM1 gives ttyS0, COM15 gives
// ttyS14. A mapping goes before this rule and ignores case, so "com2" finds "COM2=". A name with
// neither a mapping nor a number gives an empty device.
TEST_F(MachineInputWizard, APortNameStandsForTheDeviceTheSettingMapsOrTheNumberedSerialDevice)
{
    EXPECT_EQ(TMachineInputWizard::PortDevice(QStringLiteral("COM1"), QString()), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(TMachineInputWizard::PortDevice(QStringLiteral("COM15"), QString()), QStringLiteral("/dev/ttyS14"));
    EXPECT_EQ(TMachineInputWizard::PortDevice(QStringLiteral("com2"), QStringLiteral("COM2=/dev/ttyUSB0")),
              QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(TMachineInputWizard::PortDevice(QStringLiteral("USB"), QString()), QString());
}

// No button is pressed in this case: the result 1 comes from the printout alone, with the dash
// line as its end.
TEST_F(MachineInputWizard, APrintoutEndingInADashLineClosesTheWindowWithTheTextThroughTheLastDash)
{
    // Without a pseudo-terminal there is no port to open, and the checks below would mean nothing.
    ASSERT_FALSE(one.device.isEmpty());
    dm->SetToCurrentUser(QStringLiteral("MachineInputWizard_MachinePort"), QStringLiteral("COM2"));
    auto w = Wizard();
    dialogs.AnswerModalForm([&](QDialog *) {
        EXPECT_EQ(w->MsgLabel->text(), w->TekstCakanje);
        EXPECT_TRUE(w->Timer->isActive());
        Print(one, QByteArray("DENOM  PCS\r\n50     3\r\n-----------\r\n\r\n"));
    });
    EXPECT_EQ(w->ShowModal(), 1);
    // The line breaks after the dashes are dropped, those between the lines are kept.
    EXPECT_EQ(w->Value, QStringLiteral("DENOM  PCS\r\n50     3\r\n-----------"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("open ") + one.device, QStringLiteral("close ") + one.device}));
    // The handler is taken off when the window closes, so a later notification does not reach a
    // wizard that is gone.
    EXPECT_FALSE(dm->FOnComPortDataReceived);
}

TEST_F(MachineInputWizard, ASwitchClosesTheFirstPortBeforeTheSecondAndAFailingPortSaysWhy)
{
    dm->SetToCurrentUser(QStringLiteral("MachineInputWizard_MachinePort"), QStringLiteral("COM2"));
    auto w = Wizard();
    dialogs.AnswerModalForm([&](QDialog *form) {
        w->MachinePortDD->setCurrentIndex(w->MachinePortDD->findText(QStringLiteral("COM3")));
        w->MachinePortDDChange(true);
        // Exactly three entries: the first device is released before the second is opened, and the
        // switch is handled once.
        EXPECT_EQ(calls, (QStringList{QStringLiteral("open ") + one.device, QStringLiteral("close ") + one.device,
                                      QStringLiteral("open ") + two.device}));
        // COM4 maps to /dev/ttyS3, which a test machine may lack; a device not there is never opened.
        w->MachinePortDD->setCurrentIndex(w->MachinePortDD->findText(QStringLiteral("COM9")));
        // The mapping changes while the window is open, and the next port change already goes by
        // it.
        dm->SetToCurrentUser(QStringLiteral("MachineInputWizard_PortDevices"), QStringLiteral("COM9=/dev/ni-naprave"));
        w->MachinePortDDChange(true);
        EXPECT_TRUE(w->MsgLabel->text().contains(QStringLiteral("/dev/ni-naprave")));
        EXPECT_FALSE(w->Timer->isActive());
        form->findChild<QPushButton *>(QStringLiteral("NextBtn"))->click();
    });
    EXPECT_EQ(w->ShowModal(), 1);
    EXPECT_EQ(w->Value, QString());
    // The chosen port is remembered even though its device could not be opened.
    EXPECT_EQ(dm->GetFromCurrentUser(QStringLiteral("MachineInputWizard_MachinePort")), QStringLiteral("COM9"));
    // Open and close for each of the two devices. The port that failed adds nothing, and closing
    // the window finds none left to close.
    EXPECT_EQ(calls.size(), 4);
    EXPECT_EQ(calls.last(), QStringLiteral("close ") + two.device);
}

// A stored COM99 is not in the list, so the box stands at its first entry, nothing is opened and
// the wizard asks for a port. The second half switches automatic closing off.
TEST_F(MachineInputWizard, AStoredPortNotListedSelectsNoneAndAutoCloseOffKeepsTheWindow)
{
    dm->SetToCurrentUser(QStringLiteral("MachineInputWizard_MachinePort"), QStringLiteral("COM99"));
    {
        auto w = Wizard();
        dialogs.AnswerModalForm([&](QDialog *form) {
            EXPECT_EQ(w->MachinePortDD->currentIndex(), 0);
            EXPECT_EQ(w->MsgLabel->text(), QStringLiteral("Izberite ustrezna vrata stroja:"));
            EXPECT_FALSE(w->Timer->isActive());
            form->findChild<QPushButton *>(QStringLiteral("CancelBtn"))->click();
        });
        EXPECT_EQ(w->ShowModal(), 2);
        EXPECT_TRUE(calls.isEmpty());
    }
    dm->SetToCurrentUser(QStringLiteral("MachineInputWizard_MachinePort"), QStringLiteral("COM3"));
    dm->SetToCurrentUser(QStringLiteral("MachineInputWizard_AutoClose"), QStringLiteral("0"));
    auto w = Wizard();
    dialogs.AnswerModalForm([&](QDialog *form) {
        EXPECT_FALSE(w->AutoCloseCB->isChecked());
        Print(two, QByteArray("SUM 150\r\n----\r\n"));
        EXPECT_EQ(w->MsgLabel->text(), QStringLiteral("Podatki iz števnega stroja pridobljeni."));
        // The result is still 0, so the printout was taken but the window waits for the button.
        EXPECT_EQ(form->result(), 0);
        form->findChild<QPushButton *>(QStringLiteral("NextBtn"))->click();
    });
    EXPECT_EQ(w->ShowModal(), 1);
    EXPECT_EQ(w->Value, QStringLiteral("SUM 150\r\n----"));
}

// Sets no OpenPort or ClosePort of its own; the wizard works through the real client, and the
// pseudo-terminal only plays the machine.
TEST_F(MachineInputWizard, ThroughTheManagedLibraryTheReportClosesThePortAndBecomesTheValue)
{
    dm->NetClient = std::make_unique<TNetClient>(nullptr, QStringLiteral(QUELLITH_DIR));
    dm->SetToCurrentUser(QStringLiteral("MachineInputWizard_MachinePort"), QStringLiteral("COM2"));
    TMachineInputWizard w(nullptr);
    // The wizard only borrows the client, which the data module owns and which must outlive it.
    w.NetClient = dm->NetClient.get();
    const QByteArray dashes(42, '-');
    const QByteArray report = "BANKOVCI\r\n50 EUR    x 3\r\nTotal Amount   150.00\r\n" + dashes + "\r\n\r\n";
    dialogs.AnswerModalForm([&](QDialog *) {
        EXPECT_EQ(w.MsgLabel->text(), w.TekstCakanje) << w.MsgLabel->text().toStdString();
        EXPECT_TRUE(dm->FOnComPortDataReceived);
        // The machine prints in two parts; the library hands the report on once it ended.
        ASSERT_EQ(::write(one.master, report.constData(), 20), 20);
        ASSERT_EQ(::write(one.master, report.constData() + 20, size_t(report.size() - 20)), report.size() - 20);
        QElapsedTimer t;
        t.start();
        // The notification comes through the event loop, so events are processed until the value
        // is there, for five seconds at most.
        while (w.Value.isEmpty() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    });
    EXPECT_EQ(w.ShowModal(), 1);
    // Keeps the report through its last dash and drops the two line breaks after it.
    EXPECT_EQ(w.Value, QString::fromLatin1(report.left(report.lastIndexOf('-') + 1)));
    EXPECT_TRUE(w.OpenedCOMPort.isEmpty());
    EXPECT_FALSE(dm->FOnComPortDataReceived);
    // The library closed the port: what the machine sends now reaches nobody.
    ASSERT_EQ(::write(one.master, "x", 1), 1);
    // Gives a late notification time to arrive while the wizard still exists.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

} // namespace
