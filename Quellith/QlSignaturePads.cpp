/*
 * Drives signature pads along two paths. The signotec manager opens a device, places buttons on
 * its screen, reacts to their presses and hands the signature to a page function as a Base64 PNG.
 * The StepOver singleton starts a capture and takes the picture as a bitmap when the capture is
 * stopped. The simulated pad answers the calls of both paths, records them and can press its own
 * buttons. On the signotec path the tab must be opened before a capture, because the chosen device
 * decides the button layout. The signotec capture state is shared by the whole process.
 */
#include "Quellith/QlSignaturePads.h"

#include "Quellith/QlCom.h"
#include "Quellith/QlLog.h"
#include "Quellith/QlServerCalls.h"
#include "Quellith/QlSessionFiles.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/WholeFile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>

#include <atomic>
#include <cmath>

namespace {

// Negative pad codes with a handling of their own: -6 on opening leads to one close and a second
// open, -14 is accepted when the start button is added, and -22 is accepted when buttons are
// cleared.
constexpr int kErrorReopen = -6;
constexpr int kErrorButtonPlaced = -14;
constexpr int kErrorNothingToRemove = -22;
constexpr int kSignatureDpi = 300;

QString PadErrorText(int code) { return QStringLiteral("Pad error %1").arg(code); }

void LogPadError(const QString &text)
{
    TQlLog::Instance().WriteMessage(TQlLogLevel::Error,
                                    QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz")) +
                                            QStringLiteral(" -Signotec Delta Error:- ") + text);
}

QString PngBase64(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

// Shared by all managers of the process. It is atomic because CaptureState() reads it without a
// manager's mutex.
std::atomic<int> captureState{int(TQlCaptureState::Start)};

} // namespace

QString TQlPadRect::ToString() const { return QStringLiteral("%1,%2,%3,%4").arg(X).arg(Y).arg(Width).arg(Height); }

// Groups the connection variants of a pad under one model: 21, 22 and 23 (USB, serial, IP) all
// give Delta. An unknown type throws here, while QlPadName answers it with a text, so a pad that
// cannot be used can still be named.
TQlPadModel QlPadModel(int padType)
{
    switch (padType) {
    case 1: case 2: return TQlPadModel::Sigma;
    case 5: case 6: return TQlPadModel::Zeta;
    case 11: case 12: return TQlPadModel::Omega;
    case 15: case 16: return TQlPadModel::Gamma;
    case 21: case 22: case 23: return TQlPadModel::Delta;
    case 31: case 32: case 33: return TQlPadModel::Alpha;
    default: throw EQlFailure(QStringLiteral("This pad type is not supported by this application!"));
    }
}

QString QlPadName(int padType)
{
    switch (padType) {
    case 1: return QStringLiteral("Sigma USB");
    case 2: return QStringLiteral("Sigma Serial");
    case 5: return QStringLiteral("Zeta USB");
    case 6: return QStringLiteral("Zeta Serial");
    case 11: return QStringLiteral("Omega USB");
    case 12: return QStringLiteral("Omega Serial");
    case 15: return QStringLiteral("Gamma USB");
    case 16: return QStringLiteral("Gamma Serial");
    case 21: return QStringLiteral("Delta USB");
    case 22: return QStringLiteral("Delta Serial");
    case 23: return QStringLiteral("Delta IP");
    case 31: return QStringLiteral("Alpha USB");
    case 32: return QStringLiteral("Alpha Serial");
    case 33: return QStringLiteral("Alpha IP");
    default: return QStringLiteral("Unkown pad type %1").arg(padType);
    }
}

QString QlPadConnectionName(const TQlPadDevice &device)
{
    switch (device.ConnectionType) {
    case 0: return QStringLiteral("HID");
    case 1: return QStringLiteral("USB");
    case 2: return QStringLiteral("COM%1").arg(device.ComPort);
    case 3: return device.IpAddress;
    default: return QStringLiteral("Unkown connection type %1").arg(device.ConnectionType);
    }
}

QString QlPadModelName(TQlPadModel model)
{
    switch (model) {
    case TQlPadModel::Sigma: return QStringLiteral("Sigma");
    case TQlPadModel::Zeta: return QStringLiteral("Zeta");
    case TQlPadModel::Omega: return QStringLiteral("Omega");
    case TQlPadModel::Gamma: return QStringLiteral("Gamma");
    case TQlPadModel::Delta: return QStringLiteral("Delta");
    case TQlPadModel::Alpha: return QStringLiteral("Alpha");
    }
    // Reached only by a value outside the listed models. The switch has no default, so a compiler
    // that checks enumerations can point out a model added later.
    return QString();
}

// The three buttons stand in one row: the table holds the Cancel rectangle and the x of the other
// two, which take over its y, width and height. For Sigma, Cancel is 12,9,85,33, so Retry becomes
// 117,9,85,33 and Confirm 222,9,85,33. A new model needs a row of its own, as there is no default.
TQlPadLayout QlPadLayoutOf(TQlPadModel model)
{
    struct TRow
    {
        TQlPadRect Area, Cancel;
        int RetryX, ConfirmX;
    };
    TRow r;
    switch (model) {
    case TQlPadModel::Sigma:
    case TQlPadModel::Zeta: r = {{0, 50, 0, 0}, {12, 9, 85, 33}, 117, 222}; break;
    case TQlPadModel::Omega: r = {{0, 100, 0, 0}, {24, 18, 170, 66}, 234, 444}; break;
    case TQlPadModel::Gamma: r = {{0, 100, 0, 0}, {24, 18, 170, 66}, 315, 605}; break;
    case TQlPadModel::Delta: r = {{0, 100, 0, 0}, {150, 18, 170, 66}, 555, 960}; break;
    case TQlPadModel::Alpha: r = {{90, 600, 590, 370}, {30, 30, 80, 80}, 344, 658}; break;
    }
    TQlPadLayout l;
    l.SigningArea = r.Area;
    l.Cancel = r.Cancel;
    l.Retry = {r.RetryX, r.Cancel.Y, r.Cancel.Width, r.Cancel.Height};
    l.Confirm = {r.ConfirmX, r.Cancel.Y, r.Cancel.Width, r.Cancel.Height};
    return l;
}

// Points per second for a rate mode. The modes are not in rising order (3 gives 280), and an
// unknown one counts as 500, the highest rate, which makes the length test strictest.
int QlPadSampleRate(int mode)
{
    switch (mode) {
    case 0: return 125;
    case 1: return 250;
    case 2: return 500;
    case 3: return 280;
    default: return 500;
    }
}

// A signature must last longer than 0.2 s. In mode 0 (125 points per second) 25 points give 125 >
// 125 and are refused, while 26 give 130 and pass. The 64-bit product cannot overflow for a large
// count.
bool QlSignatureLongEnough(int points, int rateMode)
{
    // Compared in whole points so that exactly 0.2 s is refused however the division rounds.
    return points > 0 && qint64(points) * 5 > qint64(QlPadSampleRate(rateMode));
}

// --- the simulated pad ---

TQlSimulatedPad::TQlSimulatedPad() { SetPoints(300); }

// Takes the lock itself, and the mutex is not recursive: a method that already holds it must
// append to calls directly, as Press and AddButton do.
void TQlSimulatedPad::Record(const QString &line)
{
    const std::lock_guard<std::mutex> l(lock);
    calls << line;
}

QStringList TQlSimulatedPad::Calls() const
{
    const std::lock_guard<std::mutex> l(lock);
    return calls;
}

void TQlSimulatedPad::ClearCalls()
{
    const std::lock_guard<std::mutex> l(lock);
    calls.clear();
}

// Replaces the strokes with one wave of n points. x starts at 40 and grows by 3, and returns to 40
// at i = 300, where 900 % 900 is 0. The count decides whether the signature is long enough: in
// mode 2 (500 per second) 100 points are refused and 101 pass.
void TQlSimulatedPad::SetPoints(int n)
{
    QList<QPoint> stroke;
    for (int i = 0; i < n; ++i)
        stroke << QPoint(40 + i * 3 % 900, 160 + int(60 * std::sin(i / 8.0)));
    Strokes = {stroke};
}

bool TQlSimulatedPad::Press(int buttonId)
{
    {
        const std::lock_guard<std::mutex> l(lock);
        bool found = false;
        for (const auto &b : buttons)
            found = found || b.first == buttonId;
        if (!found)
            return false;
        calls << QStringLiteral("Pressed %1").arg(buttonId);
    }
    // Called after the lock is released, because the manager's handler calls back into this pad
    // (erasing, adding and removing buttons), and those methods take the same lock.
    if (OnButton)
        OnButton(buttonId);
    return true;
}

// Finds a button by the exact text of its rectangle, "x,y,width,height"; a point inside it is not
// enough. The first match wins, and -1 means there is none.
int TQlSimulatedPad::ButtonAt(const TQlPadRect &rect) const
{
    const std::lock_guard<std::mutex> l(lock);
    for (const auto &b : buttons)
        if (b.second.ToString() == rect.ToString())
            return b.first;
    return -1;
}

int TQlSimulatedPad::DeviceCount() { return Devices; }

TQlPadDevice TQlSimulatedPad::Device(int)
{
    TQlPadDevice d;
    d.Type = Type;
    d.ConnectionType = ConnectionType;
    d.ComPort = 3;
    d.IpAddress = QStringLiteral("192.168.0.77");
    d.SerialNumber = QStringLiteral("SIM-0001");
    d.FirmwareVersion = QStringLiteral("1.7");
    return d;
}

// Takes the next scripted answer from OpenErrors, or 0 when none is left. With -6 and 0 queued,
// the first open fails and the second succeeds, which leads the manager through its reopening
// step. An index at or past Devices gives -3, and a queued answer is used up even then.
int TQlSimulatedPad::Open(int index)
{
    int answer = 0;
    {
        const std::lock_guard<std::mutex> l(lock);
        if (!OpenErrors.empty()) {
            answer = OpenErrors.front();
            OpenErrors.pop_front();
        }
    }
    Record(QStringLiteral("Open %1 -> %2").arg(index).arg(answer));
    return index < Devices ? answer : -3;
}

int TQlSimulatedPad::Close(int index)
{
    Record(QStringLiteral("Close %1").arg(index));
    return 0;
}

int TQlSimulatedPad::SampleRateMode() { return RateMode; }

int TQlSimulatedPad::LoadPdf(const QByteArray &pdf, int &pageCount, int &pageHeight)
{
    if (!pdf.startsWith("%PDF"))
        return -40;
    // "/Type /Page" is also found inside "/Type /Pages", so those matches are taken off: three
    // pages under one page tree node count 4 - 1 = 3. When nothing matches, the document counts as
    // one page.
    pageCount = qMax<int>(1, int(pdf.count("/Type /Page")) - int(pdf.count("/Type /Pages")));
    pageHeight = 1810;
    Record(QStringLiteral("LoadPdf %1 pages").arg(pageCount));
    return 0;
}

int TQlSimulatedPad::PlacePage(int page, int y, double zoom)
{
    Record(QStringLiteral("PlacePage %1 at %2 zoom %3").arg(page).arg(y).arg(zoom, 0, 'f', 1));
    return 0;
}

int TQlSimulatedPad::SetPenScrolling(bool on, int scrollHeight)
{
    Record(on ? QStringLiteral("PenScrolling on %1").arg(scrollHeight) : QStringLiteral("PenScrolling off"));
    return 0;
}

int TQlSimulatedPad::DrawText(const QString &text, const QFont &font, const QColor &color, const TQlPadRect &rect)
{
    Record(QStringLiteral("Text \"%1\" %2 %3%4 %5 at %6")
                   .arg(text, font.family())
                   .arg(font.pointSize())
                   .arg(font.bold() ? QStringLiteral(" bold") : QString(), color.name())
                   .arg(rect.ToString()));
    return 0;
}

// Ids keep counting up and are not reset by RemoveButtons, so the id of a removed button does not
// come back for a new one. Taking the id and storing the button happen under one lock.
int TQlSimulatedPad::AddButton(const TQlPadRect &rect)
{
    const std::lock_guard<std::mutex> l(lock);
    const int id = nextButton++;
    buttons.append({id, rect});
    calls << QStringLiteral("Button %1 at %2").arg(id).arg(rect.ToString());
    return id;
}

int TQlSimulatedPad::RemoveButtons()
{
    const std::lock_guard<std::mutex> l(lock);
    calls << QStringLiteral("RemoveButtons");
    if (buttons.isEmpty())
        return kErrorNothingToRemove;
    buttons.clear();
    return 0;
}

int TQlSimulatedPad::SetSigningArea(const TQlPadRect &rect)
{
    Record(QStringLiteral("SigningArea %1").arg(rect.ToString()));
    return 0;
}

int TQlSimulatedPad::EraseDisplay()
{
    Record(QStringLiteral("Erase"));
    return 0;
}

int TQlSimulatedPad::ShowImage(const QString &path)
{
    Record(QStringLiteral("Image ") + path);
    return 0;
}

int TQlSimulatedPad::SetStandbyImage(const QString &path)
{
    Record(QStringLiteral("Standby ") + path);
    return 0;
}

int TQlSimulatedPad::StartSignature()
{
    {
        const std::lock_guard<std::mutex> l(lock);
        capturing = true;
    }
    Record(QStringLiteral("StartSignature"));
    return 0;
}

int TQlSimulatedPad::RetrySignature()
{
    Record(QStringLiteral("RetrySignature"));
    return 0;
}

int TQlSimulatedPad::CancelSignature()
{
    {
        const std::lock_guard<std::mutex> l(lock);
        capturing = false;
    }
    Record(QStringLiteral("CancelSignature"));
    return 0;
}

bool TQlSimulatedPad::SignatureInProgress()
{
    const std::lock_guard<std::mutex> l(lock);
    return capturing;
}

// The answer is the number of points over all strokes, not a plain status: strokes of 60 and 50
// points give 110. The manager treats a negative value as an error and measures the signature's
// length by the others.
int TQlSimulatedPad::ConfirmSignature()
{
    int points = 0;
    for (const auto &s : Strokes)
        points += int(s.size());
    {
        const std::lock_guard<std::mutex> l(lock);
        capturing = false;
    }
    Record(QStringLiteral("ConfirmSignature -> %1").arg(points));
    return points;
}

QImage TQlSimulatedPad::Draw(int dpi, const QColor &color) const
{
    QImage image(1000, 320, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Dots per inch turned into dots per metre and rounded: 300 / 0.0254 is about 11811.02, stored
    // as 11811. The resolution is only noted in the image; its size stays 1000 by 320 pixels.
    const int perMetre = int(dpi / 0.0254 + 0.5);
    image.setDotsPerMeterX(perMetre);
    image.setDotsPerMeterY(perMetre);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const auto &stroke : Strokes) {
        QPainterPath path;
        for (int i = 0; i < stroke.size(); ++i)
            i == 0 ? path.moveTo(stroke[i]) : path.lineTo(stroke[i]);
        p.drawPath(path);
    }
    return image;
}

QImage TQlSimulatedPad::SignatureImage(int dpi, const QColor &color)
{
    Record(QStringLiteral("SignatureImage %1 dpi %2").arg(dpi).arg(color.name()));
    return Draw(dpi, color);
}

bool TQlSimulatedPad::Initialise()
{
    Record(QStringLiteral("Initialise"));
    return true;
}

void TQlSimulatedPad::Uninitialise() { Record(QStringLiteral("Uninitialise")); }

void TQlSimulatedPad::SetValue(int id, int value) { Record(QStringLiteral("Value %1=%2").arg(id).arg(value)); }

void TQlSimulatedPad::SetStringValue(int id, const QString &value)
{
    Record(QStringLiteral("StringValue %1=%2").arg(id).arg(value));
}

int TQlSimulatedPad::StartCapture(const QString &certificate, QString &settings, bool checkPad, bool searchAutomatically,
                                  bool connectionWindow, bool readSettings, bool saveSettings)
{
    Record(QStringLiteral("StartCapture cert \"%1\" settings %2 check %3 search %4 window %5 read %6 save %7")
                   .arg(certificate)
                   .arg(settings == QString(127, QChar(0)) ? QStringLiteral("empty") : settings)
                   .arg(checkPad)
                   .arg(searchAutomatically)
                   .arg(connectionWindow)
                   .arg(readSettings)
                   .arg(saveSettings));
    // settings goes both ways: the caller's text has been recorded above and is now replaced, in
    // mode 2 by "pad=simulated;rate=500". TQlStepOver hands this text back at its next start.
    settings = QStringLiteral("pad=simulated;rate=%1").arg(QlPadSampleRate(RateMode));
    const std::lock_guard<std::mutex> l(lock);
    capturing = StepOverPresent;
    return StepOverPresent ? 0 : -1;
}

// The id and the time are filled in even when no capture was running; only the answer, -1 instead
// of 0, tells the two cases apart.
int TQlSimulatedPad::StopCapture(QString &padId, QString &timeStamp)
{
    padId = QStringLiteral("SIM-0001");
    timeStamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    Record(QStringLiteral("StopCapture"));
    const std::lock_guard<std::mutex> l(lock);
    const bool was = capturing;
    capturing = false;
    return was ? 0 : -1;
}

QByteArray TQlSimulatedPad::HighResolutionBitmap(int pictureType)
{
    Record(QStringLiteral("Bitmap %1").arg(pictureType));
    if (!StepOverPresent || Strokes.isEmpty())
        return QByteArray();
    QImage image = Draw(kSignatureDpi, Qt::black);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    // The drawing has a transparent ground, so it is laid over white for a format without alpha.
    // The temporary painter ends with this statement, so painting is finished before the image is
    // saved.
    QPainter(&flat).drawImage(0, 0, image);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    flat.save(&buffer, "BMP");
    return bmp;
}

bool TQlSimulatedPad::EnumerateFirstPad(QString &buffer)
{
    Record(QStringLiteral("EnumerateFirstPad %1").arg(buffer.size()));
    if (StepOverPresent)
        buffer = QStringLiteral("SIM-0001");
    return StepOverPresent;
}

// --- the signotec manager ---

TQlSignotecManager::TQlSignotecManager(std::shared_ptr<IQlSignotecPad> pad, TQlPageCall call)
    : pad(std::move(pad)), call(std::move(call))
{
    // The handler holds a bare pointer to this manager, while the pad is shared and may outlive
    // it; that is why the destructor takes the handler away. "this->" is needed because the
    // parameter of the same name has already been moved from.
    this->pad->OnButton = [this](int id) { ButtonPressed(id); };
}

TQlSignotecManager::~TQlSignotecManager() { pad->OnButton = nullptr; }

TQlCaptureState TQlSignotecManager::CaptureState() { return TQlCaptureState(captureState.load()); }

// Turns a negative code into a logged EQlFailure, for example "Open: Pad error -3". Zero and above
// pass, so counts and button ids can be checked like statuses. A code listed in ignored passes
// without a log entry, and the caller must then cope with the negative value itself.
void TQlSignotecManager::Check(int code, const QString &what, std::initializer_list<int> ignored)
{
    if (code >= 0)
        return;
    for (const int i : ignored)
        if (code == i)
            return;
    const QString text = what + QStringLiteral(": ") + PadErrorText(code);
    LogPadError(text);
    throw EQlFailure(text);
}

// Rebuilds the device list from scratch. The caller holds the mutex; if the count is an error, the
// list stays empty.
void TQlSignotecManager::FindPads()
{
    pads.clear();
    const int n = pad->DeviceCount();
    Check(n, QStringLiteral("DeviceCount"));
    for (int i = 0; i < n; ++i)
        pads << pad->Device(i);
}

// The list may have been rebuilt by CheckConnection since the tab was opened, so the remembered
// index is tested against it again.
TQlPadModel TQlSignotecManager::Model() const
{
    if (device < 0 || device >= pads.size())
        throw EQlFailure(QStringLiteral("No signature devices found."));
    return QlPadModel(pads[device].Type);
}

// Tests a pad by opening and closing it. A failure becomes false instead of an exception, although
// Check has already written it to the log.
bool TQlSignotecManager::CheckConnection(int deviceIndex)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    try {
        FindPads();
        if (deviceIndex < 0 || deviceIndex >= pads.size())
            return false;
        Check(pad->Open(deviceIndex), QStringLiteral("Open"));
        Check(pad->Close(deviceIndex), QStringLiteral("Close"));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

int TQlSignotecManager::OpenSignatureTab(const QString &onSignatureCaptured, const QString &onStartSigning, int deviceIndex)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    capturedFunction = onSignatureCaptured;
    startFunction = onStartSigning;
    FindPads();
    if (pads.isEmpty() || deviceIndex < 0 || deviceIndex >= pads.size())
        throw EQlFailure(QStringLiteral("No signature devices found."));
    device = deviceIndex;
    // An unsupported type throws here, before the pad is opened, so nothing has to be closed
    // again.
    const TQlPadModel model = Model();
    int code = pad->Open(device);
    if (code == kErrorReopen) {
        // The pad is still held from before: let it go and take it again.
        Check(pad->Close(device), QStringLiteral("Close"));
        code = pad->Open(device);
    }
    Check(code, QStringLiteral("Open"));
    return int(model);
}

// The ids are reset only after the pad has removed its buttons. -1 stands for "no such button",
// and ButtonPressed tests for ids of 0 and above, so it cannot match. Having nothing to remove is
// normal, as on a first LoadPdf.
void TQlSignotecManager::ClearButtons()
{
    Check(pad->RemoveButtons(), QStringLiteral("RemoveButtons"), {kErrorNothingToRemove});
    cancelButton = retryButton = confirmButton = startSigningButton = -1;
}

// Stacks the pages below each other and lets the pen scroll over the whole height: three pages of
// height 1810 lie at 0, 1810 and 3620, with 5430 to scroll. Pages are numbered from 1 on the pad.
// The decoded document is kept so that a Delta can show it again after a cancelled signature.
void TQlSignotecManager::LoadPdf(const QString &pdfBase64)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    pdf = QByteArray::fromBase64(pdfBase64.toLatin1());
    ClearButtons();
    int pages = 0, height = 0;
    Check(pad->LoadPdf(pdf, pages, height), QStringLiteral("LoadPdf"));
    for (int n = 0; n < pages; ++n)
        Check(pad->PlacePage(n + 1, n * height, 1.0), QStringLiteral("PlacePage"));
    Check(pad->SetPenScrolling(true, pages * height), QStringLiteral("PenScrolling"));
    const TQlPadRect start{0, 760, 1280, 40};
    QFont font(QStringLiteral("Arial"), 40);
    font.setBold(true);
    Check(pad->DrawText(QStringLiteral("Podpiši"), font, Qt::black, start), QStringLiteral("Text"));
    // The button covers the same rectangle as the text drawn above, so the word itself is what the
    // user presses.
    const int id = pad->AddButton(start);
    Check(id, QStringLiteral("AddButton"), {kErrorButtonPlaced});
    // After an accepted -14 the id stays -1, and no press is taken for the start button.
    startSigningButton = id >= 0 ? id : -1;
}

void TQlSignotecManager::ClearDisplay()
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    Check(pad->EraseDisplay(), QStringLiteral("Erase"));
}

// Needs an open tab, and asks for the model first so that a missing device fails before the
// display is touched. Scrolling, the old picture and the old buttons must go before the new
// buttons are placed, since ClearButtons also resets the ids. The state becomes Capturing last,
// once the pad has accepted the start.
void TQlSignotecManager::StartSignatureCapture()
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    const TQlPadModel model = Model();
    Check(pad->SetPenScrolling(false, 0), QStringLiteral("PenScrolling"));
    Check(pad->EraseDisplay(), QStringLiteral("Erase"));
    ClearButtons();
    if (!captureImagePath.isEmpty())
        Check(pad->ShowImage(captureImagePath), QStringLiteral("Image"));
    const TQlPadLayout layout = QlPadLayoutOf(model);
    Check(pad->SetSigningArea(layout.SigningArea), QStringLiteral("SigningArea"));
    // Unlike in LoadPdf, no error code is accepted here: without all three buttons the capture
    // does not start.
    cancelButton = pad->AddButton(layout.Cancel);
    Check(cancelButton, QStringLiteral("AddButton"));
    retryButton = pad->AddButton(layout.Retry);
    Check(retryButton, QStringLiteral("AddButton"));
    confirmButton = pad->AddButton(layout.Confirm);
    Check(confirmButton, QStringLiteral("AddButton"));
    Check(pad->StartSignature(), QStringLiteral("StartSignature"));
    captureState = int(TQlCaptureState::Capturing);
}

// Runs under the mutex its callers hold. The point count decides the result: a signature of 0.2 s
// or less gives an empty text, and the picture is then not fetched from the pad. The capture is
// over in both cases, so signing again needs a new start.
QString TQlSignotecManager::Confirm()
{
    const int points = pad->ConfirmSignature();
    Check(points, QStringLiteral("ConfirmSignature"));
    ClearButtons();
    captureState = int(TQlCaptureState::Start);
    if (!QlSignatureLongEnough(points, pad->SampleRateMode()))
        return QString();
    return PngBase64(pad->SignatureImage(kSignatureDpi, Qt::black));
}

QString TQlSignotecManager::StopSignatureCapture()
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    return Confirm();
}

// Runs under the mutex its callers hold. A running signature is cancelled; otherwise scrolling is
// switched off and the display erased. The state goes back to Start even when a pad call fails,
// and silent decides whether that failure reaches the caller.
void TQlSignotecManager::Cancel(bool silent)
{
    try {
        if (pad->SignatureInProgress()) {
            Check(pad->CancelSignature(), QStringLiteral("CancelSignature"));
        } else {
            Check(pad->SetPenScrolling(false, 0), QStringLiteral("PenScrolling"));
            Check(pad->EraseDisplay(), QStringLiteral("Erase"));
        }
        ClearButtons();
    } catch (const std::exception &) {
        captureState = int(TQlCaptureState::Start);
        if (!silent)
            throw;
        return;
    }
    captureState = int(TQlCaptureState::Start);
}

void TQlSignotecManager::CloseSignatureTab(int deviceIndex)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    // Silent, so that a failed cancel does not keep the pad from being closed.
    Cancel(true);
    Check(pad->Close(deviceIndex), QStringLiteral("Close"));
    try {
        // If Cancel failed before its own clearing, this one can still reset the button ids. The
        // pad is already closed, so a failure here is not passed on.
        ClearButtons();
    } catch (const std::exception &e) {
        TQlLog::Instance().WriteDebug(QString::fromUtf8(e.what()));
    }
}

void TQlSignotecManager::SetStandbyImage(const QString &imageName)
{
    // Resolved against the process's current folder at the time of the call, whereas
    // SetStandbyImageBase64 works in the library's folder.
    SetStandbyImagePath(QDir::current().filePath(QStringLiteral("Signing/Signotec/Resources/") + imageName));
}

void TQlSignotecManager::SetStandbyImageBase64(const QString &imageBase64)
{
    const QString folder = QlLibraryFolder() + QStringLiteral("/Signing/Signotec/Resources");
    if (!QDir().mkpath(folder))
        throw EQlFailure(QStringLiteral("The folder %1 cannot be created.").arg(folder));
    const QString path = folder + QStringLiteral("/StandbyImage.png");
    // The pad reads the picture by its name: it is never there half written.
    try {
        WriteWholeFile(path, QByteArray::fromBase64(imageBase64.toLatin1()));
    } catch (const EFileWrite &e) {
        throw EQlFailure(e.Message());
    }
    SetStandbyImagePath(path);
}

void TQlSignotecManager::SetStandbyImagePath(const QString &imagePath)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    Check(pad->SetStandbyImage(imagePath), QStringLiteral("Standby"));
}

// Only remembers the path; the picture is shown at the next StartSignatureCapture. An empty path
// means no picture.
void TQlSignotecManager::SetCaptureImagePath(const QString &imagePath)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    captureImagePath = imagePath;
}

// The page function gets 0 and the signature. An empty signature stands for a cancelled one as
// well as one that was too short.
void TQlSignotecManager::Report(const QString &signature)
{
    if (call && !capturedFunction.isEmpty())
        call(capturedFunction, QVariantList{0, signature});
}

// Holds the mutex for the whole press. Steps such as LoadPdf and StartSignatureCapture lock it
// again on the same thread, which is why it is recursive.
void TQlSignotecManager::ButtonPressed(int buttonId)
{
    const std::lock_guard<std::recursive_mutex> lock(mutex);
    try {
        if (buttonId >= 0 && buttonId == cancelButton) {
            Cancel(false);
            // What follows a cancel depends on the model: a Delta shows its document with the
            // start button again, a Sigma reports an empty signature to the page. For other models
            // the cancel has been carried out, and the exception ends in the log.
            const TQlPadModel model = Model();
            if (model == TQlPadModel::Delta)
                LoadPdf(QString::fromLatin1(pdf.toBase64()));
            else if (model == TQlPadModel::Sigma)
                Report(QString());
            else
                throw EQlFailure(QStringLiteral("Pad Model ") + QlPadModelName(model) + QStringLiteral(" not supported"));
        } else if (buttonId >= 0 && buttonId == retryButton) {
            Check(pad->RetrySignature(), QStringLiteral("RetrySignature"));
        } else if (buttonId >= 0 && buttonId == confirmButton) {
            Report(Confirm());
        } else if (buttonId >= 0 && buttonId == startSigningButton) {
            if (call && !startFunction.isEmpty())
                call(startFunction, QVariantList{0, QString()});
            StartSignatureCapture();
        } else {
            throw EQlFailure(QStringLiteral("Button not found: %1").arg(buttonId));
        }
    } catch (const std::exception &e) {
        // A press has no caller to fail to: the log has it.
        LogPadError(QString::fromUtf8(e.what()));
    }
}

// --- StepOver ---

TQlStepOver &TQlStepOver::Instance()
{
    static TQlStepOver s;
    return s;
}

// A new driver starts from nothing: it must be initialised, its certificate fetched again, and
// settings returned by the previous driver are not passed to it.
void TQlStepOver::Use(std::shared_ptr<IQlStepOverDriver> d, std::function<QString()> source)
{
    const std::lock_guard<std::mutex> lock(mutex);
    driver = std::move(d);
    certificateSource = std::move(source);
    initialised = haveCertificate = false;
    settings.clear();
    certificate.clear();
}

bool TQlStepOver::Initialised() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return initialised;
}

bool TQlStepOver::HasDriver() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return bool(driver);
}

// The caller holds the mutex. The certificate is asked for once per driver, and an empty answer
// counts as fetched, so it is not asked for again until Use sets a driver. Initialise runs again
// after each Stop, which shuts the driver down.
void TQlStepOver::Prepare()
{
    if (!driver)
        throw EQlFailure(QStringLiteral("Signature pads are not supported on this system."));
    // The driver's files would come from the server; the simulated pad needs none, and none are fetched.
    if (!haveCertificate) {
        certificate = certificateSource ? certificateSource() : QString();
        haveCertificate = true;
    }
    if (!initialised) {
        if (!driver->Initialise())
            throw EQlFailure(QStringLiteral("The signature pad driver did not start."));
        initialised = true;
    }
    driver->SetValue(59, 1);
}

void TQlStepOver::StartCapture()
{
    const std::lock_guard<std::mutex> lock(mutex);
    Prepare();
    driver->SetStringValue(3, certificate);
    // The first capture passes 127 null characters as an empty buffer; later ones pass the text
    // the driver returned last. It is stored only after a successful start, so a failed one leaves
    // the earlier settings in place.
    QString buffer = settings.isEmpty() ? QString(127, QChar(0)) : settings;
    const int code = driver->StartCapture(QString(), buffer, true, true, false, true, true);
    if (code < 0)
        throw EQlFailure(QStringLiteral("The signature pad did not start capturing (%1).").arg(code));
    settings = buffer;
}

// The caller holds the mutex. The bitmap has to be fetched between stopping the capture and
// shutting the driver down. The flag is cleared before Uninitialise, so the next capture
// initialises the driver again even if that call throws.
QByteArray TQlStepOver::Stop()
{
    if (!driver)
        throw EQlFailure(QStringLiteral("Signature pads are not supported on this system."));
    driver->StopCapture(padId, timeStamp);
    const QByteArray bitmap = driver->HighResolutionBitmap(0);
    initialised = false;
    driver->Uninitialise();
    return bitmap;
}

// False means the driver gave no readable picture; nothing is written then, but the capture has
// ended. A width or height of 0 or less keeps the picture's own, and proportions are not
// preserved: 1000 by 320 with width 500 and height 0 becomes 500 by 320.
bool TQlStepOver::StopCapture(int width, int height, const QString &path)
{
    const std::lock_guard<std::mutex> lock(mutex);
    const QByteArray bitmap = Stop();
    QImage image = QImage::fromData(bitmap);
    if (image.isNull())
        return false;
    if (width > 0 || height > 0)
        image = image.scaled(width > 0 ? width : image.width(), height > 0 ? height : image.height(),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw EQlFailure(QStringLiteral("The file %1 cannot be written.").arg(path));
    try {
        WriteWholeFile(path, png);
    } catch (const EFileWrite &e) {
        throw EQlFailure(e.Message());
    }
    return true;
}

QByteArray TQlStepOver::StopCaptureBytes()
{
    const std::lock_guard<std::mutex> lock(mutex);
    return Stop();
}

// Answers false without a driver, where StartCapture would throw. It does not go through Prepare,
// so it fetches no certificate.
bool TQlStepOver::IsConnected()
{
    const std::lock_guard<std::mutex> lock(mutex);
    if (!driver)
        return false;
    for (const int id : {59, 60, 61, 67})
        driver->SetValue(id, 1);
    QString buffer(127, QChar(0));
    return driver->EnumerateFirstPad(buffer);
}

// --- the machine's pad ---

namespace {

std::mutex machinePadLock;
std::shared_ptr<TQlSimulatedPad> machinePad;
// Kept apart from the pointer so that "looked and found none" is remembered too.
bool machinePadRead = false;

} // namespace

void QlSetMachinePad(std::shared_ptr<TQlSimulatedPad> pad)
{
    const std::lock_guard<std::mutex> lock(machinePadLock);
    machinePad = std::move(pad);
    // Also set for a null pad: the registry is then not consulted, and QlMachinePad reports that
    // pads are not supported.
    machinePadRead = true;
}

std::shared_ptr<TQlSimulatedPad> QlMachinePad()
{
    const std::lock_guard<std::mutex> lock(machinePadLock);
    if (!machinePadRead) {
        // Set before the registry is read, so a failed read is not repeated. Later calls without a
        // pad go straight to the exception below.
        machinePadRead = true;
        try {
            TRegistry reg(HKEY_LOCAL_MACHINE);
            if (reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client")) &&
                reg.ValueExists(QStringLiteral("SignaturePad")) &&
                reg.ReadString(QStringLiteral("SignaturePad")).compare(QLatin1String("simulated"), Qt::CaseInsensitive) == 0)
                machinePad = std::make_shared<TQlSimulatedPad>();
        } catch (const std::exception &e) {
            TQlLog::Instance().WriteDebug(QStringLiteral("SignaturePad setting: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!machinePad)
        throw EQlFailure(QStringLiteral("Signature pads are not supported on this system."));
    return machinePad;
}

// Gives the singleton the machine's pad when it has no driver yet; a driver set earlier through
// Use stays. If the machine has no pad, QlMachinePad throws before Use runs, so a later call tries
// again.
TQlStepOver &QlStepOverPad()
{
    TQlStepOver &s = TQlStepOver::Instance();
    if (!s.HasDriver())
        s.Use(QlMachinePad(), [] {
            // Runs later, from Prepare at the first capture and under the singleton's mutex, so it
            // must not call back into TQlStepOver. A failed server call is logged and gives an
            // empty certificate, with which the capture goes on.
            try {
                return QlActionOutput(QlNamedAction(QStringLiteral("IsSystem.GetStepoverPadXmlCert"))).toString();
            } catch (const std::exception &e) {
                TQlLog::Instance().WriteDebug(QStringLiteral("StepOver certificate: ") + QString::fromUtf8(e.what()));
                return QString();
            }
        });
    return s;
}
