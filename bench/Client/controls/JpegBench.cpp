// A record photo of 12 megapixels (4000 × 3000, quality 85, about 2 MB) decoded by the image control in
// full colour with progress every 10 %, and decoded again after an option change (the dithering, which a
// full-colour decode does not use), against the raw cost: a bare libjpeg decode loop of the same bytes
// with the same settings into a buffer of the same size. Goal: each within 1.2 × the bare loop and
// under 300 ms.
#include "Client/controls/JpgImg.h"
#include "bench/support/WidgetBenchMain.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <jpeglib.h>

namespace {

// Makes one synthetic JPEG in memory and times three decodes of it: a plain libjpeg loop, a load
// through the image control, and a change of the control's dithering. Each case calls Photo()
// before its timed loop, so the encoding is never measured and all three work on identical bytes.
// The names registered here are matched as strings in main, which sets both control cases against
// the bare loop.
const int Width = BenchSize(4000, 400);
const int Height = BenchSize(3000, 300);

// Encoded on the first call and kept to the program's end, so the returned reference stays valid
// for every case.
const QByteArray &Photo()
{
    static const QByteArray bytes = [] {
        std::vector<unsigned char> row(size_t(Width) * 3);
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char *buf = nullptr;
        unsigned long size = 0;
        // With a null buffer and size 0 libjpeg allocates the output itself, and buf and size are
        // final only after jpeg_finish_compress. Destroying the compressor does not release it,
        // hence the copy and the free below.
        jpeg_mem_dest(&c, &buf, &size);
        c.image_width = Width;
        c.image_height = Height;
        c.input_components = 3;
        c.in_color_space = JCS_RGB;
        jpeg_set_defaults(&c);
        jpeg_set_quality(&c, 85, TRUE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            const unsigned y = c.next_scanline;
            for (int x = 0; x < Width; ++x) {
                // For a width of 4000, x = 2000 and y = 33 give 127 ^ 1 = 126. The XOR changes
                // only the low five bits, so the value stays within a byte.
                row[size_t(x) * 3] = (unsigned char)((x * 255 / Width) ^ (y & 0x1F));
                row[size_t(x) * 3 + 1] = (unsigned char)(y * 255 / Height);
                row[size_t(x) * 3 + 2] = (unsigned char)(((x / 7) * (y / 5)) & 0xFF);
            }
            JSAMPROW r = row.data();
            jpeg_write_scanlines(&c, &r, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        QByteArray out(reinterpret_cast<const char *>(buf), qsizetype(size));
        std::free(buf);
        return out;
    }();
    return bytes;
}

void BM_BareLibjpegDecode(benchmark::State &state)
{
    const QByteArray &bytes = Photo();
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
        jpeg_read_header(&d, TRUE);
        // These settings must stand between the header read, which fills in defaults, and the
        // start of decompression, which fixes the output size used for the buffer.
        d.out_color_space = JCS_RGB;
        d.quantize_colors = FALSE;
        d.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&d);
        // Left unfilled, as the control's picture is: the decode writes every byte.
        const auto pixels = std::make_unique_for_overwrite<unsigned char[]>(size_t(d.output_width) * d.output_height * 3);
        // Every row has to be read, as jpeg_finish_decompress fails on an incomplete picture. Each
        // read advances output_scanline, which also selects the next row's place.
        while (d.output_scanline < d.output_height) {
            JSAMPROW r = pixels.get() + size_t(d.output_scanline) * d.output_width * 3;
            jpeg_read_scanlines(&d, &r, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(pixels.get());
    }
    state.SetLabel("12 MP, " + std::to_string(bytes.size() / 1024) + " KB");
}
BENCHMARK(BM_BareLibjpegDecode)->Unit(benchmark::kMillisecond);

void BM_ControlDecodeWithProgress(benchmark::State &state)
{
    const QByteArray &bytes = Photo();
    TCustomJPEGImage image;
    image.SetNumOfColors(TNumOfColors::TrueColor);
    int calls = 0;
    image.OnProgress = [&](TCustomJPEGImage *, int) { ++calls; };
    for (auto _ : state) {
        image.LoadFromBytes(bytes);
        benchmark::DoNotOptimize(image.Picture().constBits());
    }
    // Checked after the timing: ten progress calls per load, so 3 iterations must give 30.
    if (image.Picture().size() != QSize(Width, Height) || calls != 10 * int(state.iterations()))
        state.SkipWithError("the picture or its progress is wrong");
}
BENCHMARK(BM_ControlDecodeWithProgress)->Unit(benchmark::kMillisecond);

void BM_ControlRedecodeAfterOptionChange(benchmark::State &state)
{
    TCustomJPEGImage image;
    image.SetNumOfColors(TNumOfColors::TrueColor);
    image.LoadFromBytes(Photo());
    bool ordered = false;
    for (auto _ : state) {
        // Flipped on every pass, so each call after the first asks for a value other than the
        // current one.
        ordered = !ordered;
        image.SetDither(ordered ? TDither::Ordered : TDither::FS);
        benchmark::DoNotOptimize(image.Picture().constBits());
    }
}
BENCHMARK(BM_ControlRedecodeAfterOptionChange)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv, {{"BM_ControlDecodeWithProgress", "BM_BareLibjpegDecode", 1.2, 300}, {"BM_ControlRedecodeAfterOptionChange", "BM_BareLibjpegDecode", 1.2, 300}}); }
