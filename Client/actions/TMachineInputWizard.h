#pragma once

// The counting-machine input wizard (field kind 3201): the user counts banknotes on a machine on a serial
// port and presses its print button; the printout comes through the managed library's serial-port
// service as the notification "COMPORTDATA" and becomes the field's value.

#include "Client/actions/TActionWizards.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;

class TMachineInputWizard : public TActionWizard, public IMachineInputWizard
{
    Q_OBJECT

public:
    explicit TMachineInputWizard(QWidget *parent);
    ~TMachineInputWizard() override;
    int ShowModal() override;

    // The serial device a port name stands for: the per-user setting "MachineInputWizard_PortDevices"
    // ("COM1=/dev/ttyUSB0;COM2=/dev/pts/3", one pair for each port the user maps), else COMn is
    // /dev/ttyS(n-1). Empty for a name that maps to nothing.
    static QString PortDevice(const QString &PortName, const QString &Setting);
    // Opens and closes a serial device; by default through the session's bridge to the managed library.
    std::function<void(const QString &Device)> OpenPort, ClosePort;

    QString OpenedCOMPort;
    // The device OpenedCOMPort stood for when it was opened.
    QString OpenedDevice;
    // The steps, as the window runs them.
    void MachinePortDDChange(bool FromUser);
    void MachineOnGetData(QObject *ASender, const QString &Data);
    void TimerTick();
    QComboBox *MachinePortDD = nullptr;
    QLabel *MsgLabel = nullptr;
    QCheckBox *AutoCloseCB = nullptr;
    QTimer *Timer = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int r) override;

private:
    void ClosePortAndEvent();
    QString SettingOf(const QString &Name) const;
    bool handlerInstalled = false;
    bool closed = false;
};
