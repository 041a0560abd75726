#include "Quellith/QlScanning.h"

#include <QDir>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>

#include <sane/sane.h>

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
    bool Loaded() const { return strstatus != nullptr; }
};

const TSane &Sane()
{
    static const TSane sane = [] {
        TSane s;
        void *library = dlopen("libsane.so.1", RTLD_NOW | RTLD_NODELETE);
        if (!library)
            return s;
        const auto resolve = [library](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        TSane all;
        if (resolve(all.init, "sane_init") && resolve(all.exit, "sane_exit") &&
            resolve(all.get_devices, "sane_get_devices") && resolve(all.open, "sane_open") &&
            resolve(all.close, "sane_close") && resolve(all.start, "sane_start") &&
            resolve(all.get_parameters, "sane_get_parameters") && resolve(all.read, "sane_read") &&
            resolve(all.cancel, "sane_cancel") && resolve(all.strstatus, "sane_strstatus"))
            s = all;
        return s;
    }();
    return sane;
}

QString StatusText(SANE_Status status) { return QString::fromUtf8(Sane().strstatus(status)); }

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
    SANE_Status status;
    SANE_Handle handle = nullptr;
};

QImage ReadPage(SANE_Handle handle, QString &error)
{
    SANE_Status status = Sane().start(handle);
    if (status != SANE_STATUS_GOOD) {
        error = QStringLiteral("The scan could not start: ") + StatusText(status);
        return {};
    }
    SANE_Parameters p;
    status = Sane().get_parameters(handle, &p);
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
        if (bytes.size() + length > kMaxScanBytes) {
            Sane().cancel(handle);
            error = QStringLiteral("The scanned page is too large.");
            return {};
        }
        bytes.append(reinterpret_cast<const char *>(buffer.data()), length);
    }
    Sane().cancel(handle);
    const int lines = int(bytes.size() / p.bytes_per_line);
    if (lines < 1) {
        error = QStringLiteral("The scanner gave no image.");
        return {};
    }
    QImage image(p.pixels_per_line, lines, p.format == SANE_FRAME_RGB ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    for (int y = 0; y < lines; ++y) {
        const auto *src = reinterpret_cast<const uchar *>(bytes.constData()) + qsizetype(y) * p.bytes_per_line;
        uchar *dst = image.scanLine(y);
        if (p.depth == 8) {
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

} // namespace

QString QlScanToPdfFile(QString &error)
{
    error.clear();
    if (!Sane().Loaded()) {
        error = QStringLiteral("Scanning is not available: SANE is not installed.");
        return {};
    }
    TSaneSession sane;
    if (sane.status != SANE_STATUS_GOOD) {
        error = QStringLiteral("Scanning is not available: ") + StatusText(sane.status);
        return {};
    }
    QByteArray name = qgetenv("DV_SCANNER");
    if (name.isEmpty()) {
        const SANE_Device **devices = nullptr;
        if (Sane().get_devices(&devices, SANE_TRUE) != SANE_STATUS_GOOD || !devices || !devices[0]) {
            error = QStringLiteral("No scanner was found.");
            return {};
        }
        name = devices[0]->name;
    }
    const SANE_Status status = Sane().open(name.constData(), &sane.handle);
    if (status != SANE_STATUS_GOOD) {
        sane.handle = nullptr;
        error = QStringLiteral("The scanner \"%1\" cannot be opened: %2").arg(QString::fromUtf8(name), StatusText(status));
        return {};
    }
    const QImage page = ReadPage(sane.handle, error);
    if (page.isNull())
        return {};
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/dv_scan_XXXXXX.pdf"));
    file.setAutoRemove(false);
    if (!file.open()) {
        error = QStringLiteral("The scanned document cannot be written.");
        return {};
    }
    const QString fileName = file.fileName();
    {
        QPdfWriter writer(&file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        const QRect target = painter.viewport();
        painter.drawImage(QRect(target.topLeft(), page.size().scaled(target.size(), Qt::KeepAspectRatio)), page);
    }
    file.close();
    return fileName;
}
