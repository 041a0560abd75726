#pragma once

// Wizard windows for tests: each records what its launcher set and answers as the test tells it.

#include "Client/helpers/kWizardLaunchers.h"

#include <functional>
#include <memory>

template <typename I> class TFakeWindow : public I
{
public:
    std::function<int(TFakeWindow &)> Show;
    int ShowModal() override { return Show ? Show(*this) : 2; }
};

class TFakeDataSetWizard : public IDataSetWizardForm
{
public:
    std::function<int(TFakeDataSetWizard &)> Show;
    QByteArray Packet;
    int MultiSelectType = 0;
    bool PrimaryIndex = true;
    QString Selected;
    int ShowModal() override { return Show ? Show(*this) : 2; }
    void SetFrameData(const QByteArray &packet, int multiSelectType) override
    {
        Packet = packet;
        MultiSelectType = multiSelectType;
    }
    QByteArray FrameData() override { return Packet; }
    bool FramePrimaryIndexFieldsExist() override { return PrimaryIndex; }
    QString FrameSelectedRows() override { return Selected; }
};

// Registers a factory for the test's life; the last window made stays readable after the launcher freed
// it (as a copy of its fields).
template <typename I, typename F = TFakeWindow<I>> class TRegisteredWindow
{
public:
    TRegisteredWindow(TWindowFactory<I> TWizardWindows::*slot, std::function<int(F &)> show) : slot(slot)
    {
        WizardWindows().*slot = [this, show](QWidget *owner) {
            ++Made;
            Owner = owner;
            auto w = std::make_unique<F>();
            w->Show = [this, show](F &self) {
                const int result = show ? show(self) : 2;
                Seen = self;
                return result;
            };
            return std::unique_ptr<I>(std::move(w));
        };
    }
    ~TRegisteredWindow() { WizardWindows().*slot = nullptr; }
    TRegisteredWindow(const TRegisteredWindow &) = delete;
    TRegisteredWindow &operator=(const TRegisteredWindow &) = delete;

    int Made = 0;
    QWidget *Owner = nullptr;
    F Seen;

private:
    TWindowFactory<I> TWizardWindows::*slot;
};
