/*
 * Encodes a picture in memory as a single-frame GIF. The pixels are split into colour planes, then
 * mapped to palette indexes, either exactly or by giflib's quantizer, and transparent pixels are
 * pointed at an extra entry afterwards. Only then is the GIF written, in the order the format
 * needs: screen, transparency extension, image descriptor, lines. A failed step skips the
 * remaining writes, but the colour map and the giflib handle are still released, and the result is
 * then empty.
 */
#include "Platform/ui/GifWriter.h"

#include <QImage>

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// giflib takes a count other than the requested length as a write error, so the full length is
// returned. UserData is the byte array given to EGifOpen.
int WriteToBytes(GifFileType *gif, const GifByteType *data, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(data), length);
    return length;
}

} // namespace

QByteArray EncodeGif(const QImage &image)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    // This format fixes the byte order in memory as R, G, B, A on every platform, which the 4 * x
    // offsets below rely on.
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    const int width = rgba.width(), height = rgba.height();
    const size_t pixels = size_t(width) * size_t(height);
    std::vector<GifByteType> red(pixels), green(pixels), blue(pixels), indexes(pixels);
    bool transparent = false;
    for (int y = 0; y < height; ++y) {
        const uchar *line = rgba.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(y) * size_t(width) + size_t(x);
            red[at] = line[4 * x];
            green[at] = line[4 * x + 1];
            blue[at] = line[4 * x + 2];
            // GIF has no partial transparency: alpha 127 becomes fully transparent, 128 fully
            // opaque.
            transparent = transparent || line[4 * x + 3] < 128;
        }
    }
    // One entry stays free for the transparent pixels. A picture of few colours keeps them exactly; any
    // other is reduced by median cut.
    const int limit = transparent ? 255 : 256;
    int colours = 0;
    std::vector<GifColorType> palette(256);
    std::unordered_map<quint32, GifByteType> exact;
    for (size_t at = 0; at < pixels && int(exact.size()) <= limit; ++at) {
        const quint32 key = (quint32(red[at]) << 16) | (quint32(green[at]) << 8) | blue[at];
        auto it = exact.find(key);
        if (it == exact.end()) {
            // One colour too many is still added, as a mark: with a limit of 256 the 257th makes
            // the size 257, which the test after the loop reads as "does not fit".
            if (int(exact.size()) == limit) {
                exact.emplace(key, 0);
                break;
            }
            it = exact.emplace(key, GifByteType(exact.size())).first;
            palette[it->second] = GifColorType{red[at], green[at], blue[at]};
        }
        indexes[at] = it->second;
    }
    if (int(exact.size()) <= limit) {
        colours = std::max(1, int(exact.size()));
    } else {
        // Goes in as the largest palette wanted and comes back as the number of entries the
        // quantizer used.
        colours = limit;
        if (GifQuantizeBuffer(unsigned(width), unsigned(height), &colours, red.data(), green.data(), blue.data(),
                              indexes.data(), palette.data()) == GIF_ERROR)
            return {};
    }
    int transparentIndex = -1;
    // This must follow the colour reduction, which fills the same indexes. The extra entry sits
    // right after the colours; as they number at most 255 here, its index still fits the 256
    // entries and a byte.
    if (transparent) {
        transparentIndex = colours;
        palette[size_t(transparentIndex)] = GifColorType{0, 0, 0};
        for (int y = 0; y < height; ++y) {
            const uchar *line = rgba.constScanLine(y);
            for (int x = 0; x < width; ++x)
                if (line[4 * x + 3] < 128)
                    indexes[size_t(y) * size_t(width) + size_t(x)] = GifByteType(transparentIndex);
        }
        ++colours;
    }
    // The colour map's size is a power of two.
    int mapSize = 2;
    // 5 colours give a map of 8, 256 give 256; the unused entries stay zero or whatever the
    // palette holds there.
    while (mapSize < colours)
        mapSize *= 2;
    QByteArray out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, WriteToBytes, &error);
    if (!gif)
        return {};
    ColorMapObject *map = GifMakeMapObject(mapSize, palette.data());
    bool ok = map != nullptr;
    if (ok) {
        // The graphics control extension that carries the transparent index belongs to GIF89a, so
        // that version is chosen before the header goes out.
        EGifSetGifVersion(gif, true);
        ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_ERROR;
    }
    // The extension applies to the image that follows it, so it has to precede the image
    // descriptor.
    if (ok && transparentIndex >= 0) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.UserInputFlag = false;
        gcb.DelayTime = 0;
        gcb.TransparentColor = transparentIndex;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&gcb, extension);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_ERROR;
    }
    if (ok)
        ok = EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, indexes.data() + size_t(y) * size_t(width), width) != GIF_ERROR;
    if (map)
        GifFreeMapObject(map);
    // Closing writes the trailer and frees the handle, so it runs after a failure too, and its own
    // failure spoils the result.
    if (EGifCloseFile(gif, &error) == GIF_ERROR)
        ok = false;
    return ok ? out : QByteArray();
}
