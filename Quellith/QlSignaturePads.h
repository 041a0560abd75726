#pragma once

// Hand-written signatures on signature pads. The pads' own libraries exist only for another system, so
// the library drives a pad through interfaces of its own: one for the signotec pads (driven from pages),
// one for the StepOver driver (driven from the client interface and page requests). Here the only driver
// behind them is a simulated pad, turned on by the machine setting "SignaturePad" = "simulated".

#include "Quellith/QlPageCall.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

struct TQlPadRect
{
    int X = 0, Y = 0, Width = 0, Height = 0;
    QString ToString() const;
};

// One connected signotec device as the pad library lists it.
struct TQlPadDevice
{
    int Type = 0;
    int ConnectionType = 0;
    int ComPort = 0;
    QString IpAddress;
    QString SerialNumber;
    QString FirmwareVersion; // "major.minor"
};

// The signotec pad library. Calls answer 0 (or an id, a count) on success and a negative pad error.
class IQlSignotecPad
{
public:
    virtual ~IQlSignotecPad() = default;
    virtual int DeviceCount() = 0;
    virtual TQlPadDevice Device(int index) = 0;
    virtual int Open(int index) = 0;
    virtual int Close(int index) = 0;
    // 0 125, 1 250, 2 500, 3 280 points a second.
    virtual int SampleRateMode() = 0;
    // The document's pages; their height in the pad's pixels.
    virtual int LoadPdf(const QByteArray &pdf, int &pageCount, int &pageHeight) = 0;
    virtual int PlacePage(int page, int y, double zoom) = 0;
    virtual int SetPenScrolling(bool on, int scrollHeight) = 0;
    virtual int DrawText(const QString &text, const QFont &font, const QColor &color, const TQlPadRect &rect) = 0;
    virtual int AddButton(const TQlPadRect &rect) = 0; // the button's id
    virtual int RemoveButtons() = 0;                   // -22: there was nothing to remove
    virtual int SetSigningArea(const TQlPadRect &rect) = 0;
    virtual int EraseDisplay() = 0;
    virtual int ShowImage(const QString &path) = 0;
    virtual int SetStandbyImage(const QString &path) = 0;
    virtual int StartSignature() = 0;
    virtual int RetrySignature() = 0;
    virtual int CancelSignature() = 0;
    virtual bool SignatureInProgress() = 0;
    virtual int ConfirmSignature() = 0; // the point count
    virtual QImage SignatureImage(int dpi, const QColor &color) = 0;

    // A button pressed on the pad, on the pad library's thread.
    std::function<void(int buttonId)> OnButton;
};

// The StepOver driver.
class IQlStepOverDriver
{
public:
    virtual ~IQlStepOverDriver() = default;
    virtual bool Initialise() = 0;
    virtual void Uninitialise() = 0;
    virtual void SetValue(int id, int value) = 0;
    virtual void SetStringValue(int id, const QString &value) = 0;
    // settings: in, the stored settings text (or 127 NULs); out, what the driver left.
    virtual int StartCapture(const QString &certificate, QString &settings, bool checkPad, bool searchAutomatically,
                             bool connectionWindow, bool readSettings, bool saveSettings) = 0;
    virtual int StopCapture(QString &padId, QString &timeStamp) = 0;
    virtual QByteArray HighResolutionBitmap(int pictureType) = 0;
    virtual bool EnumerateFirstPad(QString &buffer) = 0;
};

// A pad with no hardware: a model type, a sample-rate mode and a scripted signature; every call of the
// library on it is recorded as a line of Calls.
class TQlSimulatedPad final : public IQlSignotecPad, public IQlStepOverDriver
{
public:
    TQlSimulatedPad();

    int Type = 21;
    int ConnectionType = 1;
    int RateMode = 2;
    int Devices = 1;
    // Answers of the next Open calls (0 when none is left).
    std::deque<int> OpenErrors;
    // The strokes of the signature; ConfirmSignature counts their points.
    QList<QList<QPoint>> Strokes;
    bool StepOverPresent = true;

    QStringList Calls() const;
    void ClearCalls();
    // Presses a button placed on the pad; false when there is none of that id.
    bool Press(int buttonId);
    int ButtonAt(const TQlPadRect &rect) const;
    // A scripted signature of n points, spread along one stroke.
    void SetPoints(int n);

    int DeviceCount() override;
    TQlPadDevice Device(int index) override;
    int Open(int index) override;
    int Close(int index) override;
    int SampleRateMode() override;
    int LoadPdf(const QByteArray &pdf, int &pageCount, int &pageHeight) override;
    int PlacePage(int page, int y, double zoom) override;
    int SetPenScrolling(bool on, int scrollHeight) override;
    int DrawText(const QString &text, const QFont &font, const QColor &color, const TQlPadRect &rect) override;
    int AddButton(const TQlPadRect &rect) override;
    int RemoveButtons() override;
    int SetSigningArea(const TQlPadRect &rect) override;
    int EraseDisplay() override;
    int ShowImage(const QString &path) override;
    int SetStandbyImage(const QString &path) override;
    int StartSignature() override;
    int RetrySignature() override;
    int CancelSignature() override;
    bool SignatureInProgress() override;
    int ConfirmSignature() override;
    QImage SignatureImage(int dpi, const QColor &color) override;

    bool Initialise() override;
    void Uninitialise() override;
    void SetValue(int id, int value) override;
    void SetStringValue(int id, const QString &value) override;
    int StartCapture(const QString &certificate, QString &settings, bool checkPad, bool searchAutomatically,
                     bool connectionWindow, bool readSettings, bool saveSettings) override;
    int StopCapture(QString &padId, QString &timeStamp) override;
    QByteArray HighResolutionBitmap(int pictureType) override;
    bool EnumerateFirstPad(QString &buffer) override;

private:
    void Record(const QString &line);
    QImage Draw(int dpi, const QColor &color) const;

    mutable std::mutex lock;
    QStringList calls;
    QList<QPair<int, TQlPadRect>> buttons;
    int nextButton = 0;
    bool capturing = false;
};

enum class TQlPadModel { Sigma = 1, Zeta, Omega, Gamma, Delta, Alpha };

// The model of a pad type; "This pad type is not supported by this application!" for any other.
TQlPadModel QlPadModel(int padType);
QString QlPadName(int padType);
QString QlPadConnectionName(const TQlPadDevice &device);
QString QlPadModelName(TQlPadModel model);

struct TQlPadLayout
{
    TQlPadRect SigningArea, Cancel, Retry, Confirm;
};
TQlPadLayout QlPadLayoutOf(TQlPadModel model);

// 125, 250, 500 or 280 points a second.
int QlPadSampleRate(int mode);
// Long enough when its writing time exceeds 0.2 s.
bool QlSignatureLongEnough(int points, int rateMode);

enum class TQlCaptureState { Start = 0, Capturing = 1, Stopped = 2 };

// The signotec pads of one page: its two script functions get the captured signature and the start of
// signing.
class TQlSignotecManager
{
public:
    TQlSignotecManager(std::shared_ptr<IQlSignotecPad> pad, TQlPageCall call);
    ~TQlSignotecManager();

    bool CheckConnection(int deviceIndex = 0);
    // The model's number.
    int OpenSignatureTab(const QString &onSignatureCaptured, const QString &onStartSigning, int deviceIndex = 0);
    void LoadPdf(const QString &pdfBase64);
    void ClearDisplay();
    void StartSignatureCapture();
    // The signature (PNG in Base64), or empty when it was too short.
    QString StopSignatureCapture();
    void CloseSignatureTab(int deviceIndex = 0);
    void SetStandbyImage(const QString &imageName = QStringLiteral("StandbyImage.jpg"));
    void SetStandbyImageBase64(const QString &imageBase64);
    void SetStandbyImagePath(const QString &imagePath);
    void SetCaptureImagePath(const QString &imagePath);

    void ButtonPressed(int buttonId);

    static TQlCaptureState CaptureState();
    QList<TQlPadDevice> Pads() const { return pads; }
    int CancelButton() const { return cancelButton; }
    int RetryButton() const { return retryButton; }
    int ConfirmButton() const { return confirmButton; }
    int StartSigningButton() const { return startSigningButton; }

private:
    void FindPads();
    void Check(int code, const QString &what, std::initializer_list<int> ignored = {});
    void ClearButtons();
    void Cancel(bool silent);
    void Report(const QString &signature);
    QString Confirm();
    TQlPadModel Model() const;

    std::shared_ptr<IQlSignotecPad> pad;
    TQlPageCall call;
    std::recursive_mutex mutex;
    QList<TQlPadDevice> pads;
    int device = 0;
    int cancelButton = -1, retryButton = -1, confirmButton = -1, startSigningButton = -1;
    QByteArray pdf;
    QString captureImagePath;
    QString capturedFunction, startFunction;
};

// The StepOver pad, process-wide.
class TQlStepOver
{
public:
    static TQlStepOver &Instance();
    // The driver and the pad certificate's source (the named action "IsSystem.GetStepoverPadXmlCert").
    void Use(std::shared_ptr<IQlStepOverDriver> driver, std::function<QString()> certificateSource);

    void StartCapture();
    // Saves the picture as PNG at the size (both 0: its own) to path; false when the pad gave none.
    bool StopCapture(int width, int height, const QString &path);
    // The picture's bytes, empty when the pad gave none.
    QByteArray StopCaptureBytes();
    bool IsConnected();
    bool Initialised() const;
    bool HasDriver() const;

private:
    void Prepare();
    QByteArray Stop();

    mutable std::mutex mutex;
    std::shared_ptr<IQlStepOverDriver> driver;
    std::function<QString()> certificateSource;
    bool initialised = false, haveCertificate = false;
    QString settings, certificate, padId, timeStamp;
};

// The pads of this machine: the simulated pad when the machine setting says so; otherwise fails with
// "Signature pads are not supported on this system.".
std::shared_ptr<TQlSimulatedPad> QlMachinePad();
// Tests and the demo put a pad in place of the machine's.
void QlSetMachinePad(std::shared_ptr<TQlSimulatedPad> pad);

// The StepOver pad of this machine, its certificate from the server.
TQlStepOver &QlStepOverPad();
