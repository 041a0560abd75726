/*
 * Holds a serial port open while its wizard is shown and takes the text that arrives there as the
 * wizard's Value. ShowModal fills the port list and hands over to MachinePortDDChange, which
 * installs the data handler on ksDM, opens the device and starts the waiting animation. Data then
 * reaches MachineOnGetData, which stores it, releases the port and may press Next. OpenedCOMPort,
 * OpenedDevice and handlerInstalled record what is held, and ClosePortAndEvent gives it back on
 * each way out.
 */
#include "Client/actions/TMachineInputWizard.h"

#include "Client/helpers/kLocalization.h"
#include "Client/session/TksDM.h"
#include "Client/transport/TNetClient.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/ScopeGuard.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace {

const char *const kPortSetting = "MachineInputWizard_MachinePort";
const char *const kAutoCloseSetting = "MachineInputWizard_AutoClose";
const char *const kDevicesSetting = "MachineInputWizard_PortDevices";

QString MachineWaitText() { return QStringLiteral("Čakanje na podatke iz števnega stroja"); }

} // namespace

TMachineInputWizard::TMachineInputWizard(QWidget *parent) : TActionWizard(parent)
{
    setObjectName(QStringLiteral("MachineInputWizard"));
    resize(429, 355);
    // TimerTick recognises the waiting state by comparing the label with this text, so both must
    // come from the same string.
    TekstCakanje = MachineWaitText();
    Wizard.Title = QStringLiteral("Štetje iz stroja");
    Wizard.SubTitle = QStringLiteral("1. Preštejte bankovce s števnim strojem.\n"
                                     "2. Ko bo štetje zaključeno, pritisnite gumb <PRINT> na stroju.\n"
                                     "    Okno se bo samodejno zaprlo, ko bo zaznalo podatke.");
    Wizard.PriorBtnVisible = false;
    QFont bold = Title->font();
    bold.setBold(true);
    Title->setFont(bold);
    QPalette blue = SubtitleM->palette();
    blue.setColor(QPalette::Text, QColor(0, 0, 255));
    SubtitleM->setPalette(blue);

    QWidget *area = ContentArea();
    auto *portLabel = new QLabel(QStringLiteral("Vrata stroja:"), area);
    portLabel->setGeometry(40, 40, 110, 22);
    MachinePortDD = new QComboBox(area);
    MachinePortDD->setObjectName(QStringLiteral("MachinePortDD"));
    MachinePortDD->setGeometry(150, 38, 140, 24);
    MsgLabel = new QLabel(QStringLiteral("Vrata stroja:"), area);
    MsgLabel->setObjectName(QStringLiteral("MsgLabel"));
    MsgLabel->setWordWrap(true);
    MsgLabel->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    QPalette red = MsgLabel->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    MsgLabel->setPalette(red);
    MsgLabel->setGeometry(40, 80, 360, 60);
    AutoCloseCB = new QCheckBox(QStringLiteral("Samodejno zapri okno ob prejemu podatkov"), area);
    AutoCloseCB->setObjectName(QStringLiteral("AutoCloseCB"));
    AutoCloseCB->setLayoutDirection(Qt::RightToLeft);
    AutoCloseCB->setGeometry(40, 150, 360, 22);
    // The box starts hidden, yet its state, loaded in ShowModal, still decides whether
    // MachineOnGetData presses Next.
    AutoCloseCB->hide();
    Timer = new QTimer(this);
    Timer->setInterval(750);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTick(); });
    connect(MachinePortDD, &QComboBox::activated, this, [this] { MachinePortDDChange(true); });
    connect(AutoCloseCB, &QCheckBox::clicked, this, [](bool on) {
        if (ksDM)
            ksDM->SetToCurrentUser(QString::fromLatin1(kAutoCloseSetting), on ? QStringLiteral("1") : QStringLiteral("0"));
    });
    // Without the bridge no port opens and the wizard only waits.
    OpenPort = [this](const QString &device) {
        if (!NetClient)
            return;
        // The printout comes back through the session's notification callback.
        if (ksDM && NetClient == ksDM->NetClient.get())
            ksDM->SetNetClientNotifyDelegate();
        NetClient->OpenComPort(device, 100, true, true, 4);
    };
    ClosePort = [this](const QString &device) {
        if (NetClient)
            NetClient->CloseComPort(device);
    };
}

// The handler installed on ksDM captures this object, so it must be gone before the wizard is,
// even when the window was destroyed without being closed.
TMachineInputWizard::~TMachineInputWizard()
{
    RunClosingStep([&] { ClosePortAndEvent(); });
}

// Without a session the result is empty, which callers read as their default: no port preselected,
// automatic closing on, no mapped devices.
QString TMachineInputWizard::SettingOf(const QString &Name) const
{
    return ksDM ? ksDM->GetFromCurrentUser(Name) : QString();
}

// Mapped pairs win over the COMn rule. With "COM1=/dev/ttyUSB0" the name COM1 gives /dev/ttyUSB0,
// while COM3 has no pair and gives /dev/ttyS2. A pair with nothing after its equals sign returns
// empty and does not fall back to the rule.
QString TMachineInputWizard::PortDevice(const QString &PortName, const QString &Setting)
{
    for (const QString &pair : Setting.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // Requiring a position above 0 skips entries that have no equals sign or no name before
        // it.
        if (eq > 0 && pair.left(eq).trimmed().compare(PortName, Qt::CaseInsensitive) == 0)
            return pair.mid(eq + 1).trimmed();
    }
    if (!PortName.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return QString();
    bool ok = false;
    const int n = PortName.mid(3).toInt(&ok);
    // COM0 and names such as COMx yield an empty device, which MachinePortDDChange reports as
    // unavailable.
    return ok && n >= 1 ? QStringLiteral("/dev/ttyS%1").arg(n - 1) : QString();
}

int TMachineInputWizard::ShowModal()
{
    ApplySettings(Wizard);
    PriorBtn->setEnabled(false);
    UpdateHeaderHeight();
    MachinePortDD->clear();
    MachinePortDD->addItem(QString());
    MachinePortDD->addItems(Ports);
    const int at = MachinePortDD->findText(SettingOf(QString::fromLatin1(kPortSetting)));
    // Index 0 is the blank entry. A saved port that is no longer listed gives -1 and falls back to
    // it, so nothing is opened.
    MachinePortDD->setCurrentIndex(at > 0 ? at : 0);
    // A setting that was never stored counts as on; only "0" turns it off.
    AutoCloseCB->setChecked(SettingOf(QString::fromLatin1(kAutoCloseSetting)) != QLatin1String("0"));
    // Setting the index in code does not emit activated, so the step is run by hand; false keeps
    // it from writing the setting back.
    MachinePortDDChange(false);
    ActControl = MachinePortDD;
    return RunModal();
}

// May be called repeatedly: done, closeEvent and the destructor can follow one another, and later
// calls find nothing left to release.
void TMachineInputWizard::ClosePortAndEvent()
{
    if (!OpenedCOMPort.isEmpty()) {
        const QString device = OpenedDevice;
        // Cleared before the close call, so a close that throws is not tried again for the same
        // port.
        OpenedCOMPort.clear();
        OpenedDevice.clear();
        try {
            if (ClosePort)
                ClosePort(device);
        } catch (const std::exception &) {
            // the port is gone with the library or the device; nothing is left to close
        }
    }
    // Only a handler this wizard installed is removed; one that was already set by someone else
    // stays.
    if (handlerInstalled && ksDM)
        ksDM->FOnComPortDataReceived = nullptr;
    handlerInstalled = false;
}

void TMachineInputWizard::MachinePortDDChange(bool FromUser)
{
    const QString port = MachinePortDD->currentText();
    if (FromUser && ksDM)
        ksDM->SetToCurrentUser(QString::fromLatin1(kPortSetting), port);
    if (port.isEmpty()) {
        ClosePortAndEvent();
        Timer->stop();
        MsgLabel->setText(QStringLiteral("Izberite ustrezna vrata stroja:"));
        return;
    }
    // This also removes the handler, which is why the installation comes after it.
    if (!OpenedCOMPort.isEmpty())
        ClosePortAndEvent();
    if (ksDM && !ksDM->FOnComPortDataReceived) {
        // The handler clears the event from inside its own call: it holds nothing that its end would free.
        // The wizard clears it before it goes.
        ksDM->FOnComPortDataReceived = [this](QObject *sender, const QString &data) { MachineOnGetData(sender, data); };
        handlerInstalled = true;
    }
    // Only a device that the port maps and that exists is opened.
    const QString device = PortDevice(port, SettingOf(QString::fromLatin1(kDevicesSetting)));
    try {
        if (device.isEmpty() || !QFileInfo::exists(device))
            throw Exception(QStringLiteral("Vrata %1 niso na voljo (%2).").arg(port, device.isEmpty() ? QStringLiteral("ni naprave") : device));
        OpenPort(device);
        // Recorded only once OpenPort has returned, so a failed open leaves no port to close. The
        // handler stays installed for the next choice.
        OpenedCOMPort = port;
        OpenedDevice = device;
        MsgLabel->setText(TekstCakanje);
        Timer->start();
    } catch (const std::exception &e) {
        const auto *own = dynamic_cast<const Exception *>(&e);
        Timer->stop();
        MsgLabel->setText(own ? own->Message() : QString::fromUtf8(e.what()));
    }
}

// Cycles through zero to three dots, four ticks of 750 ms making a round of 3 seconds. Any other
// label text, such as an error, is left alone.
void TMachineInputWizard::TimerTick()
{
    const QString shown = MsgLabel->text();
    if (shown == TekstCakanje)
        MsgLabel->setText(TekstCakanje + QLatin1Char('.'));
    else if (shown == TekstCakanje + QLatin1Char('.'))
        MsgLabel->setText(TekstCakanje + QStringLiteral(".."));
    else if (shown == TekstCakanje + QStringLiteral(".."))
        MsgLabel->setText(TekstCakanje + QStringLiteral("..."));
    else if (shown == TekstCakanje + QStringLiteral("..."))
        MsgLabel->setText(TekstCakanje);
}

void TMachineInputWizard::MachineOnGetData(QObject *, const QString &Data)
{
    // The printout ends with a line of dashes; what follows the last one is dropped.
    const qsizetype dash = Data.lastIndexOf(QLatin1Char('-'));
    // The last dash itself is kept: "120\n---\nabc" has it at index 6, so the first 7 characters,
    // "120\n---", remain. Without a dash the whole text is taken.
    Value = dash < 0 ? Data : Data.left(dash + 1);
    // Empty data leaves the port open and the wizard waiting.
    if (Value.isEmpty())
        return;
    // The port is released before Next is pressed, since that click may end the dialog.
    ClosePortAndEvent();
    Timer->stop();
    MsgLabel->setText(QStringLiteral("Podatki iz števnega stroja pridobljeni."));
    if (AutoCloseCB->isChecked())
        NextBtn->click();
}

void TMachineInputWizard::closeEvent(QCloseEvent *event)
{
    ClosePortAndEvent();
    Timer->stop();
    TActionWizard::closeEvent(event);
}

void TMachineInputWizard::done(int r)
{
    ClosePortAndEvent();
    Timer->stop();
    TActionWizard::done(r);
}
