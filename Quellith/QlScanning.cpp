/*
 * Scans one page through SANE and writes it as a PDF, with dialogs for choosing the settings and
 * confirming the scan. SANE is loaded at run time into a table of functions, so Sane().Loaded()
 * must be checked before a TSaneSession or TScanners is made. A TScanners starts SANE, lists the
 * devices and shuts SANE down when it goes; dialog and scan each use their own, one after the
 * other. QlScanToPdfFile leads: stored settings bring the short scan dialog, and without them the
 * settings dialog is shown and its result stored. Both ways end in QlScanPages, which opens the
 * device, applies the settings, reads the page and paints it.
 */
#include "Quellith/QlScanning.h"

#include "Quellith/QlCom.h"
#include "Quellith/QlSession.h"
#include "Quellith/QlSessionFiles.h"

#include "Platform/rtl/WholeFile.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <QDir>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <dlfcn.h>

#include <memory>
#include <type_traits>
#include <vector>

namespace {

// A scanner that reports a page larger than this is not believed.
constexpr qint64 kMaxScanBytes = 512LL * 1024 * 1024;

// SANE is loaded on the first scan and stays: the library loads without it, and SANE with its USB layer
// is not loaded and unloaded with every bridge object.
struct TSane
{
    // The types come from the SANE header through decltype, so the table follows the header
    // without linking to the library.
    decltype(&::sane_init) init = nullptr;
    decltype(&::sane_exit) exit = nullptr;
    decltype(&::sane_get_devices) get_devices = nullptr;
    decltype(&::sane_open) open = nullptr;
    decltype(&::sane_close) close = nullptr;
    decltype(&::sane_start) start = nullptr;
    decltype(&::sane_get_parameters) get_parameters = nullptr;
    decltype(&::sane_read) read = nullptr;
    decltype(&::sane_cancel) cancel = nullptr;
    decltype(&::sane_strstatus) strstatus = nullptr;
    decltype(&::sane_get_option_descriptor) get_option_descriptor = nullptr;
    decltype(&::sane_control_option) control_option = nullptr;
    // One pointer can stand for the whole table, because Sane() hands over either every function
    // or none.
    bool Loaded() const { return strstatus != nullptr; }
};

// The static is set up once, also when threads race for it, and its outcome is final: a SANE
// installed later is not noticed by the running process.
const TSane &Sane()
{
    static const TSane sane = [] {
        TSane s;
        // RTLD_NOW binds the symbols here, so a library with unmet needs fails at this point and
        // not in the middle of a scan.
        void *library = dlopen("libsane.so.1", RTLD_NOW | RTLD_NODELETE);
        if (!library)
            return s;
        // The pointer passed in supplies the type for the cast, so each name must be paired with
        // its own member.
        const auto resolve = [library](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        // Filled apart from s: if a single function is missing, s stays empty and Loaded() remains
        // false.
        TSane all;
        if (resolve(all.init, "sane_init") && resolve(all.exit, "sane_exit") &&
            resolve(all.get_devices, "sane_get_devices") && resolve(all.open, "sane_open") &&
            resolve(all.close, "sane_close") && resolve(all.start, "sane_start") &&
            resolve(all.get_parameters, "sane_get_parameters") && resolve(all.read, "sane_read") &&
            resolve(all.cancel, "sane_cancel") && resolve(all.strstatus, "sane_strstatus") &&
            resolve(all.get_option_descriptor, "sane_get_option_descriptor") &&
            resolve(all.control_option, "sane_control_option"))
            s = all;
        return s;
    }();
    return sane;
}

QString StatusText(SANE_Status status) { return QString::fromUtf8(Sane().strstatus(status)); }

// Pairs sane_init with sane_exit and closes the device in between, since a handle is not valid
// after sane_exit. The table must be loaded, as the constructor calls through it unchecked. It
// must not be copied: both copies would close the handle and end SANE.
struct TSaneSession
{
    TSaneSession()
    {
        SANE_Int version = 0;
        status = Sane().init(&version, nullptr);
    }
    ~TSaneSession()
    {
        if (handle)
            Sane().close(handle);
        if (status == SANE_STATUS_GOOD)
            Sane().exit();
    }
    // The result of sane_init; the destructor calls sane_exit only if it was good.
    SANE_Status status;
    // Null while no device is open; TScanners::Open sets it.
    SANE_Handle handle = nullptr;
};

// Reads one frame from an open device whose options are already set. A null image means failure,
// with the reason in error. Once the start has succeeded, each way out goes through cancel, which
// SANE needs to end the scan and free the device for the next one.
QImage ReadPage(SANE_Handle handle, QString &error)
{
    SANE_Status status = Sane().start(handle);
    if (status != SANE_STATUS_GOOD) {
        error = QStringLiteral("The scan could not start: ") + StatusText(status);
        return {};
    }
    SANE_Parameters p;
    status = Sane().get_parameters(handle, &p);
    // Only a single grey or RGB frame is taken, at 1 or 8 bits a sample. Scanners that send red,
    // green and blue as separate frames are turned away, as the loop below reads just one frame.
    if (status != SANE_STATUS_GOOD || p.bytes_per_line <= 0 || p.pixels_per_line <= 0 ||
        (p.depth != 8 && p.depth != 1) || (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB)) {
        Sane().cancel(handle);
        error = QStringLiteral("The scanner's image format is not supported.");
        return {};
    }
    QByteArray bytes;
    std::vector<SANE_Byte> buffer(65536);
    for (;;) {
        SANE_Int length = 0;
        status = Sane().read(handle, buffer.data(), SANE_Int(buffer.size()), &length);
        if (status == SANE_STATUS_EOF)
            break;
        if (status != SANE_STATUS_GOOD) {
            Sane().cancel(handle);
            error = QStringLiteral("The scan failed: ") + StatusText(status);
            return {};
        }
        // Checked before appending, so the buffer stays within the limit however long the device
        // goes on sending.
        if (bytes.size() + length > kMaxScanBytes) {
            Sane().cancel(handle);
            error = QStringLiteral("The scanned page is too large.");
            return {};
        }
        bytes.append(reinterpret_cast<const char *>(buffer.data()), length);
    }
    Sane().cancel(handle);
    // The height is counted from the data and not taken from p.lines, which SANE allows to be -1
    // when the length is unknown. An incomplete last line is dropped: 1000 bytes at 300 a line
    // make 3 lines.
    const int lines = int(bytes.size() / p.bytes_per_line);
    if (lines < 1) {
        error = QStringLiteral("The scanner gave no image.");
        return {};
    }
    QImage image(p.pixels_per_line, lines, p.format == SANE_FRAME_RGB ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    for (int y = 0; y < lines; ++y) {
        // Copied line by line because the two strides can differ: the scanner may pad its lines,
        // and QImage aligns its own to four bytes. The cast widens the product before it can
        // overflow an int.
        const auto *src = reinterpret_cast<const uchar *>(bytes.constData()) + qsizetype(y) * p.bytes_per_line;
        uchar *dst = image.scanLine(y);
        if (p.depth == 8) {
            // An RGB line of 1000 pixels needs 3000 bytes; the smaller of that and the scanner's
            // line length is copied, so neither buffer is overrun.
            const int width = p.pixels_per_line * (p.format == SANE_FRAME_RGB ? 3 : 1);
            std::copy(src, src + std::min(width, p.bytes_per_line), dst);
        } else {
            // One bit a pixel, 1 is black.
            for (int x = 0; x < p.pixels_per_line; ++x)
                dst[x] = (src[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        }
    }
    return image;
}


// Page sizes offered, in millimetres; "" keeps the device's own area.
struct TPageSize
{
    // Serves as the label in the dialog and as the value kept in the settings, so renaming an
    // entry orphans stored settings.
    const char *Name;
    double Width;
    double Height;
};
// The dialog and Apply both read this table, so a size added here is offered and applied alike.
constexpr TPageSize kPageSizes[] = {{"A4", 210, 297}, {"A5", 148, 210}, {"Letter", 215.9, 279.4}, {"Legal", 215.9, 355.6}};

// Options are searched from 1, since option 0 holds their count, and a null descriptor ends the
// list. Inactive options are passed over. The index is written only when an option is found.
// Setting one option can activate or change others, so a result should not be kept across a set.
const SANE_Option_Descriptor *FindOption(SANE_Handle handle, const char *name, SANE_Int &index)
{
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor *d = Sane().get_option_descriptor(handle, i);
        if (!d)
            return nullptr;
        if (d->name && qstrcmp(d->name, name) == 0 && SANE_OPTION_IS_ACTIVE(d->cap)) {
            index = i;
            return d;
        }
    }
}

// Empty when the option is absent, inactive or not limited to a list of strings. SANE ends the
// list with a null pointer.
QStringList StringChoices(SANE_Handle handle, const char *name)
{
    QStringList list;
    SANE_Int index = 0;
    const SANE_Option_Descriptor *d = FindOption(handle, name, index);
    if (d && d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const SANE_String_Const *v = d->constraint.string_list; *v; ++v)
            list << QString::fromUtf8(*v);
    return list;
}

QList<int> ResolutionChoices(SANE_Handle handle)
{
    QList<int> list;
    SANE_Int index = 0;
    const SANE_Option_Descriptor *d = FindOption(handle, SANE_NAME_SCAN_RESOLUTION, index);
    if (!d || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return list;
    // SANE's fixed numbers carry 16 bits of fraction: the word 19660800 is 300 dpi. A fraction is
    // cut off.
    const auto value = [d](SANE_Word w) { return d->type == SANE_TYPE_FIXED ? int(SANE_UNFIX(w)) : int(w); };
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        // The first word is the number of values that follow, hence the start at 1 and the
        // inclusive end.
        for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
            list << value(d->constraint.word_list[i]);
    } else if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
        // A range could hold thousands of values, so only the usual ones within it are offered: 50
        // to 600 gives 75, 100, 150, 200, 300 and 600.
        const int low = value(d->constraint.range->min), high = value(d->constraint.range->max);
        for (int dpi : {75, 100, 150, 200, 300, 600, 1200})
            if (dpi >= low && dpi <= high)
                list << dpi;
    }
    return list;
}

// An empty value is the scanner's default and sets nothing. An option that is missing or cannot be
// set is passed over as well, and the outcome of the call is not checked, so the scan goes on with
// what the device has.
void SetString(SANE_Handle handle, const char *name, const QString &value)
{
    SANE_Int index = 0;
    const SANE_Option_Descriptor *d = FindOption(handle, name, index);
    if (value.isEmpty() || !d || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap))
        return;
    QByteArray buffer = value.toUtf8();
    // SANE may write the value it accepted back into this buffer, so it must have the option's
    // full size. With a size of 30, "Color" and its end mark are padded from 6 to 30 bytes.
    buffer.resize(std::max<qsizetype>(d->size, buffer.size() + 1), '\0');
    Sane().control_option(handle, index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr);
}

// Sets a number option, clamped to its range.
void SetNumber(SANE_Handle handle, const char *name, double value)
{
    SANE_Int index = 0;
    const SANE_Option_Descriptor *d = FindOption(handle, name, index);
    if (!d || !SANE_OPTION_IS_SETTABLE(d->cap) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return;
    // Converted before clamping, because the range is in the option's own unit. A Legal height of
    // 355.6 on a glass that ends at 297 becomes 297.
    SANE_Word word = d->type == SANE_TYPE_FIXED ? SANE_FIX(value) : SANE_Word(value);
    if (d->constraint_type == SANE_CONSTRAINT_RANGE)
        word = std::clamp(word, d->constraint.range->min, d->constraint.range->max);
    Sane().control_option(handle, index, SANE_ACTION_SET_VALUE, &word, nullptr);
}

// Source and mode go first, because they may change which resolutions and areas the device allows;
// SetNumber then looks up the option and its range afresh. A resolution of 0, or a page size not
// in the table, leaves the device's own value.
void Apply(SANE_Handle handle, const TQlScannerSettings &s)
{
    SetString(handle, SANE_NAME_SCAN_SOURCE, s.Source);
    SetString(handle, SANE_NAME_SCAN_MODE, s.Mode);
    if (s.Resolution > 0)
        SetNumber(handle, SANE_NAME_SCAN_RESOLUTION, s.Resolution);
    for (const TPageSize &p : kPageSizes)
        if (s.PageSize == QLatin1String(p.Name)) {
            // With the upper left corner at zero, the lower right corner's coordinates equal the
            // page's width and height.
            SetNumber(handle, SANE_NAME_SCAN_TL_X, 0);
            SetNumber(handle, SANE_NAME_SCAN_TL_Y, 0);
            SetNumber(handle, SANE_NAME_SCAN_BR_X, p.Width);
            SetNumber(handle, SANE_NAME_SCAN_BR_Y, p.Height);
        }
}

// A SANE session with the scanners it found; error is set when SANE cannot serve.
struct TScanners
{
    TSaneSession Session;
    QList<QPair<QByteArray, QString>> Devices; // name, label
    // Empty when at least one device is listed; callers check it before Open.
    QString Error;
    TScanners()
    {
        if (Session.status != SANE_STATUS_GOOD) {
            Error = QStringLiteral("Scanning is not available: ") + StatusText(Session.status);
            return;
        }
        // A device named in the environment replaces the search. Whether it exists shows only in
        // Open.
        const QByteArray named = qgetenv("DV_SCANNER");
        if (!named.isEmpty()) {
            Devices.append({named, QString::fromUtf8(named)});
            return;
        }
        // SANE_TRUE asks for scanners attached to this machine and leaves out those reached over
        // the network. The list belongs to SANE, so names and labels are copied out of it.
        const SANE_Device **devices = nullptr;
        if (Sane().get_devices(&devices, SANE_TRUE) == SANE_STATUS_GOOD && devices)
            for (; *devices; ++devices)
                Devices.append({QByteArray((*devices)->name),
                                QStringLiteral("%1 %2 (%3)").arg(QString::fromUtf8((*devices)->vendor),
                                                                 QString::fromUtf8((*devices)->model),
                                                                 QString::fromUtf8((*devices)->name))});
        if (Devices.isEmpty())
            Error = QStringLiteral("No scanner was found.");
    }
    // Opens the device (the first when the name is not among them); false with error.
    bool Open(const QString &device, QString &error)
    {
        // A session holds one handle, so the earlier device is closed before another replaces it.
        if (Session.handle) {
            Sane().close(Session.handle);
            Session.handle = nullptr;
        }
        QByteArray name = Devices.isEmpty() ? QByteArray() : Devices.first().first;
        for (const auto &d : Devices)
            if (QString::fromUtf8(d.first) == device)
                name = d.first;
        const SANE_Status status = Sane().open(name.constData(), &Session.handle);
        if (status != SANE_STATUS_GOOD) {
            // The destructor closes whatever is not null, so a failed open must not leave a value
            // here.
            Session.handle = nullptr;
            error = QStringLiteral("The scanner \"%1\" cannot be opened: %2").arg(QString::fromUtf8(name), StatusText(status));
            return false;
        }
        return true;
    }
};

QString SaneMissing() { return QStringLiteral("Scanning is not available: SANE is not installed."); }

// Empty unless QlSetScanDialogRunner gave one. No lock guards it, so set it before dialogs run on
// other threads.
TQlDialogRunner &Runner()
{
    static TQlDialogRunner runner;
    return runner;
}

// A given runner comes first. Next, DV_SCAN_AUTO accepts the dialog without showing it, so its
// preselected values count as the user's choice. Otherwise the dialog is shown and waits.
int RunDialog(QDialog &dialog)
{
    if (Runner())
        return Runner()(dialog);
    if (!qEnvironmentVariableIsEmpty("DV_SCAN_AUTO"))
        return QDialog::Accepted;
    return dialog.exec();
}

// The settings dialog: its choices come from the scanner chosen in it.
class TScannerSettingsDialog : public QDialog
{
public:
    // withScan changes only the captions; the scan itself is left to the caller.
    TScannerSettingsDialog(const std::optional<TQlScannerSettings> &initial, bool withScan, QWidget *parent)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("scannerSettingsDialog"));
        setWindowTitle(withScan ? QStringLiteral("Skeniranje") : QStringLiteral("Nastavitve skenerja"));
        auto *form = new QFormLayout;
        device = new QComboBox(this);
        source = new QComboBox(this);
        mode = new QComboBox(this);
        resolution = new QComboBox(this);
        pageSize = new QComboBox(this);
        device->setObjectName(QStringLiteral("device"));
        source->setObjectName(QStringLiteral("source"));
        mode->setObjectName(QStringLiteral("mode"));
        resolution->setObjectName(QStringLiteral("resolution"));
        pageSize->setObjectName(QStringLiteral("pageSize"));
        form->addRow(QStringLiteral("Skener:"), device);
        form->addRow(QStringLiteral("Vir papirja:"), source);
        form->addRow(QStringLiteral("Barvni način:"), mode);
        form->addRow(QStringLiteral("Ločljivost (dpi):"), resolution);
        form->addRow(QStringLiteral("Velikost strani:"), pageSize);
        auto *status = new QLabel(this);
        status->setObjectName(QStringLiteral("status"));
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(withScan ? QStringLiteral("Skeniraj") : QStringLiteral("V redu"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Prekliči"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(status);
        layout->addWidget(buttons);

        // Must be set before the first FillFromDevice, which takes its choices from here while the
        // boxes are still empty.
        wanted = initial.value_or(TQlScannerSettings{});
        pageSize->addItem(QStringLiteral("Privzeta skenerja"), QString());
        for (const TPageSize &p : kPageSizes)
            pageSize->addItem(QString::fromLatin1(p.Name), QString::fromLatin1(p.Name));
        Select(pageSize, wanted.PageSize);
        if (!Sane().Loaded())
            status->setText(SaneMissing());
        else {
            // This session ends with the block, before FillFromDevice starts its own: sane_exit
            // shuts SANE down for the whole process and would pull it from under an overlapping
            // session.
            const TScanners scanners;
            status->setText(scanners.Error);
            usable = scanners.Error.isEmpty();
            for (const auto &d : scanners.Devices)
                device->addItem(d.second, QString::fromUtf8(d.first));
            Select(device, wanted.Device);
        }
        // Connected only after the device box is filled. Earlier, adding the first item would
        // already change the index and open the scanner. The direct call below does the first
        // fill.
        connect(device, &QComboBox::currentIndexChanged, this, [this] { FillFromDevice(); });
        FillFromDevice();
        // What the user had stays chosen even when the scanner is missing now.
        wanted = TQlScannerSettings{};
    }

    // Reads the data behind the items and not their labels, so the default rows come out as an
    // empty string or 0, which Apply takes as leave alone.
    TQlScannerSettings Settings() const
    {
        TQlScannerSettings s;
        s.Device = device->currentData().toString();
        s.Source = source->currentData().toString();
        s.Mode = mode->currentData().toString();
        s.Resolution = resolution->currentData().toInt();
        s.PageSize = pageSize->currentData().toString();
        return s;
    }

private:
    // A value that is not in the box leaves the current choice as it is.
    static void Select(QComboBox *box, const QVariant &value)
    {
        const int i = box->findData(value);
        if (i >= 0)
            box->setCurrentIndex(i);
    }

    // Fills the source, mode and resolution boxes anew for the chosen device. If it cannot be
    // opened, they hold the default row and the kept choice.
    void FillFromDevice()
    {
        // After the constructor wanted is empty, so the choices standing in the boxes carry over
        // to the next device. They must be read here, before the boxes are cleared.
        const TQlScannerSettings keep = wanted == TQlScannerSettings{} ? Settings() : wanted;
        QStringList sources, modes;
        QList<int> resolutions;
        QString error;
        // The device is open only while its choices are read: the scan opens it again.
        if (usable) {
            TScanners scanners;
            if (scanners.Error.isEmpty() && scanners.Open(device->currentData().toString(), error)) {
                sources = StringChoices(scanners.Session.handle, SANE_NAME_SCAN_SOURCE);
                modes = StringChoices(scanners.Session.handle, SANE_NAME_SCAN_MODE);
                resolutions = ResolutionChoices(scanners.Session.handle);
            }
        }
        // A kept choice that the device does not list is added as a row of its own; otherwise
        // looking at another scanner would lose it.
        const auto fill = [](QComboBox *box, const QStringList &values, const QString &chosen) {
            box->clear();
            box->addItem(QStringLiteral("Privzeto skenerja"), QString());
            for (const QString &v : values)
                box->addItem(v, v);
            if (!chosen.isEmpty() && box->findData(chosen) < 0)
                box->addItem(chosen, chosen);
            Select(box, chosen);
        };
        fill(source, sources, keep.Source);
        fill(mode, modes, keep.Mode);
        resolution->clear();
        resolution->addItem(QStringLiteral("Privzeta skenerja"), 0);
        for (int dpi : resolutions)
            resolution->addItem(QString::number(dpi), dpi);
        // If 300 was kept and the device lists 75 and 150, then 300 becomes the fourth row, after
        // the default.
        if (keep.Resolution > 0 && resolution->findData(keep.Resolution) < 0)
            resolution->addItem(QString::number(keep.Resolution), keep.Resolution);
        Select(resolution, keep.Resolution);
    }

    QComboBox *device, *source, *mode, *resolution, *pageSize;
    // False when SANE is missing or no scanner was found. It then also keeps FillFromDevice from
    // starting a session through an empty function table.
    bool usable = false;
    // The initial settings during construction, and empty afterwards.
    TQlScannerSettings wanted;
};

// The scan dialog: what will be scanned, and the button that scans.
class TScanDialog : public QDialog
{
public:
    // Only shows the settings; nothing can be changed here. Empty values and a resolution of 0
    // read as the default.
    TScanDialog(const std::optional<TQlScannerSettings> &settings, QWidget *parent) : QDialog(parent)
    {
        setObjectName(QStringLiteral("scanDialog"));
        setWindowTitle(QStringLiteral("Skeniranje"));
        const TQlScannerSettings s = settings.value_or(TQlScannerSettings{});
        const auto orDefault = [](const QString &v) { return v.isEmpty() ? QStringLiteral("privzeto") : v; };
        auto *summary = new QLabel(QStringLiteral("Skener: %1\nVir papirja: %2\nBarvni način: %3\nLočljivost: %4\n"
                                                  "Velikost strani: %5")
                                           .arg(orDefault(s.Device), orDefault(s.Source), orDefault(s.Mode),
                                                s.Resolution > 0 ? QString::number(s.Resolution) : orDefault({}),
                                                orDefault(s.PageSize)),
                                   this);
        summary->setObjectName(QStringLiteral("summary"));
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Skeniraj"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Prekliči"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(summary);
        layout->addWidget(buttons);
        // False when the stored text could not be parsed and the defaults are shown in its place.
        setProperty("withSettings", settings.has_value());
    }
};

// A scan error before the dialog is shown: SANE missing or no scanner.
QString EarlyScanError()
{
    // Must come first, because TScanners calls into the table at once. The session made below ends
    // on return, ahead of the one in QlScanPages.
    if (!Sane().Loaded())
        return SaneMissing();
    TScanners scanners;
    return scanners.Error;
}

} // namespace

// The keys must match those in QlScannerSettingsFromJson, so a new setting has to be added to
// both.
QString QlScannerSettingsToJson(const TQlScannerSettings &s)
{
    QJsonObject o;
    o.insert(QStringLiteral("Device"), s.Device);
    o.insert(QStringLiteral("Source"), s.Source);
    o.insert(QStringLiteral("Mode"), s.Mode);
    o.insert(QStringLiteral("Resolution"), s.Resolution);
    o.insert(QStringLiteral("PageSize"), s.PageSize);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
}

// Text that is not a JSON object gives nullopt, while an object with missing keys gives defaults
// for those keys.
std::optional<TQlScannerSettings> QlScannerSettingsFromJson(const QString &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    TQlScannerSettings s;
    s.Device = o.value(QStringLiteral("Device")).toString();
    s.Source = o.value(QStringLiteral("Source")).toString();
    s.Mode = o.value(QStringLiteral("Mode")).toString();
    // A negative resolution becomes 0, the scanner's default.
    s.Resolution = std::max(0, o.value(QStringLiteral("Resolution")).toInt());
    s.PageSize = o.value(QStringLiteral("PageSize")).toString();
    return s;
}

// Takes effect for dialogs run from now on; an empty runner brings back the normal way.
void QlSetScanDialogRunner(TQlDialogRunner runner) { Runner() = std::move(runner); }

// Without a parent the caller has to delete the dialog.
QDialog *QlNewScannerSettingsDialog(const std::optional<TQlScannerSettings> &initial, bool withScan, QWidget *parent)
{
    return new TScannerSettingsDialog(initial, withScan, parent);
}

// The cast is not checked: the dialog must come from QlNewScannerSettingsDialog or be the settings
// dialog passed to a runner.
TQlScannerSettings QlScannerSettingsOf(QDialog &settingsDialog)
{
    return static_cast<TScannerSettingsDialog &>(settingsDialog).Settings();
}

QString QlScanTargetPath()
{
    const QString appId = TQlSession::Instance().AppId();
    return QlSessionTempFilePath(appId.isEmpty() ? QStringLiteral("dv") : appId, QStringLiteral("scannedFile.pdf"),
                                 TQlSession::Instance().SessionId());
}

bool QlScanPages(const TQlScannerSettings &settings, const QString &path, QString &error)
{
    error.clear();
    if (!Sane().Loaded()) {
        error = SaneMissing();
        return false;
    }
    TScanners scanners;
    if (!scanners.Error.isEmpty()) {
        error = scanners.Error;
        return false;
    }
    if (!scanners.Open(settings.Device, error))
        return false;
    // Options belong to the open handle, so they are set between opening and the start of the
    // scan.
    Apply(scanners.Session.handle, settings);
    const QImage page = ReadPage(scanners.Session.handle, error);
    if (page.isNull())
        return false;
    // The document takes its name only once it is whole: an earlier scan of that name stays otherwise.
    try {
        TWholeFile file(path);
        {
            // The inner block destroys the painter and then the writer, which completes the PDF,
            // before Commit gives the file its name. Moving Commit inside would publish an
            // unfinished document.
            QPdfWriter writer(&file);
            writer.setPageSize(QPageSize(QPageSize::A4));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            QPainter painter(&writer);
            const QRect target = painter.viewport();
            // The image sits at the upper left, scaled until one side fills the A4 page: a square
            // scan of 1000 on an area of 2000 by 3000 becomes 2000 by 2000.
            painter.drawImage(QRect(target.topLeft(), page.size().scaled(target.size(), Qt::KeepAspectRatio)), page);
        }
        file.Commit();
    } catch (const EFileWrite &e) {
        error = e.Message();
        return false;
    }
    return true;
}

// Returns the target, or an empty string on failure or cancel. A cancelled dialog leaves error
// empty, which is how a caller tells the two apart.
QString QlScanToPdfFile(const TQlScannerStore &store, const QString &target, QString &error)
{
    error.clear();
    const std::optional<QString> stored = store.Read();
    bool scanned = false;
    // Any stored text leads here, even an unreadable one, which then scans with the defaults.
    if (stored) {
        const std::optional<TQlScannerSettings> settings = QlScannerSettingsFromJson(*stored);
        // Asked first, so that the user does not confirm a scan that cannot run. The settings
        // dialog of the other branch shows such an error itself.
        error = EarlyScanError();
        if (!error.isEmpty())
            return {};
        {
            TScanDialog dialog(settings, nullptr);
            if (RunDialog(dialog) != QDialog::Accepted)
                return {};
        }
        scanned = QlScanPages(settings.value_or(TQlScannerSettings{}), target, error);
    } else {
        TQlScannerSettings settings;
        {
            TScannerSettingsDialog dialog(std::nullopt, true, nullptr);
            if (RunDialog(dialog) != QDialog::Accepted)
                return {};
            // Read before the block ends, since the dialog is destroyed there.
            settings = dialog.Settings();
        }
        // Stored before the scan, so the choices survive a scan that fails.
        store.Write(QlScannerSettingsToJson(settings));
        scanned = QlScanPages(settings, target, error);
    }
    return scanned ? target : QString();
}

// Cancelling leaves the store as it was. Unreadable stored text opens the dialog with defaults,
// and accepting it overwrites that text.
void QlSetScannerSettings(const TQlScannerStore &store)
{
    const std::optional<QString> stored = store.Read();
    TScannerSettingsDialog dialog(stored ? QlScannerSettingsFromJson(*stored) : std::nullopt, false, nullptr);
    if (RunDialog(dialog) == QDialog::Accepted)
        store.Write(QlScannerSettingsToJson(dialog.Settings()));
}
