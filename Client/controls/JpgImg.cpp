/*
 * Decodes JPEG bytes into a QImage and encodes a QImage back through libjpeg, for a widget that
 * can be bound to a blob field. Loads store the bytes and go through Decode, DecodeInto and then
 * PictureChanged; SaveToBytes takes the current picture through EncodeFrom. The bound control
 * loads from its field in DataChanged and hands an edited picture back in UpdateData. Two flags
 * steer this: changing marks the control's own updates, so they do not put the record into edit,
 * and loaded keeps a data change from reloading over an edited picture.
 */
#include "Client/controls/JpgImg.h"

#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/InvalidCast.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/ExitVeto.h"

#include <QBuffer>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// jpeglib.h wants FILE and size_t declared first.
#include <jpeglib.h>

namespace {

// libjpeg reports through these: an error ends the work by a jump back to the caller, a warning is
// counted and kept. Messages are copied into the structure, so nothing is left to unwind.
struct TJpegErrors
{
    // Must stay the first member: the handlers cast cinfo->err, which points to pub, back to the
    // whole TJpegErrors.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // Each warning overwrites the one before, so this ends as the last one, while warnings counts
    // them all.
    char warning[JMSG_LENGTH_MAX];
    int warnings;
};

// libjpeg does not expect error_exit to return, so this leaves by the jump. The setjmp in
// DecodeInto or EncodeFrom must therefore be set before the first libjpeg call that can fail.
void ErrorExit(j_common_ptr cinfo)
{
    auto *e = reinterpret_cast<TJpegErrors *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

void EmitMessage(j_common_ptr cinfo, int level)
{
    // libjpeg passes -1 for a warning about damaged data and 0 or more for trace output.
    if (level >= 0)
        return; // trace messages
    auto *e = reinterpret_cast<TJpegErrors *>(cinfo->err);
    ++e->warnings;
    (*cinfo->err->format_message)(cinfo, e->warning);
}

// The order matters: the clearing comes first, then libjpeg's standard handlers, then the two
// replacements, which jpeg_std_error would otherwise overwrite.
void InitErrors(TJpegErrors &e)
{
    std::memset(&e, 0, sizeof e);
    jpeg_std_error(&e.pub);
    e.pub.error_exit = ErrorExit;
    e.pub.emit_message = EmitMessage;
}

int NextByte(j_decompress_ptr cinfo)
{
    jpeg_source_mgr *src = cinfo->src;
    if (src->bytes_in_buffer == 0)
        (*src->fill_input_buffer)(cinfo);
    --src->bytes_in_buffer;
    return GETJOCTET(*src->next_input_byte++);
}

// Comment markers: the two-byte length, then the rest passed over unread.
boolean SkipMarker(j_decompress_ptr cinfo)
{
    // The length is big-endian and counts its own two bytes: 0x01 0x02 gives 258, so 256 bytes are
    // left to skip.
    int length = NextByte(cinfo) << 8;
    length += NextByte(cinfo);
    length -= 2;
    if (length > 0)
        (*cinfo->src->skip_input_data)(cinfo, length);
    // TRUE tells libjpeg the marker is dealt with; FALSE would mean that the source has run out of
    // data for now.
    return TRUE;
}

// Decode fills this by position, so the fields must keep the order of its braces. Swapped bools
// would still compile.
struct TDecodeOptions
{
    TNumOfColors Colors;
    TDCTMethod Dct;
    TDither Dither;
    bool Fast, Gray, NoSmooth, OnePass;
};

J_DCT_METHOD DctOf(TDCTMethod m)
{
    switch (m) {
    case TDCTMethod::FastInteg: return JDCT_IFAST;
    case TDCTMethod::FloatingPoint: return JDCT_FLOAT;
    case TDCTMethod::Integ: break;
    }
    return JDCT_ISLOW;
}

// Calls the progress handler when the share done reaches a new multiple of the step.
struct TProgress
{
    TCustomJPEGImage *sender;
    // Must not be 0, as Row takes a remainder by it; SetProgressStep keeps it within 1 to 100.
    int step;
    int last = 0;
    void Row(unsigned done, unsigned height)
    {
        // The 64-bit product keeps done * 100 from overflowing. Only shares actually hit are
        // reported: with 7 rows they are 14, 28, 42, 57, 71, 85 and 100, so a step of 10 calls the
        // handler once, at 100.
        const int share = height ? int(qint64(done) * 100 / height) : 100;
        if (share != last && share % step == 0 && sender->OnProgress)
            sender->OnProgress(sender, share);
        last = share;
    }
};

// Returns an empty text on success, else libjpeg's message. The jump target keeps only plain locals
// alive across the jump; the image was created before it.
QString DecodeInto(const QByteArray &bytes, const TDecodeOptions &o, QImage &image, TJpegErrors &errors,
                   TProgress &progress)
{
    jpeg_decompress_struct cinfo;
    // Zeroed so that jpeg_destroy_decompress is harmless even when jpeg_create_decompress itself
    // fails and jumps.
    std::memset(&cinfo, 0, sizeof cinfo);
    InitErrors(errors);
    cinfo.err = &errors.pub;
    std::vector<JSAMPLE> cmykRow;
    // Errors from here on land in this branch, which also drops a partly decoded image; the caller
    // gets either a whole picture or a message.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        image = QImage();
        return QString::fromLocal8Bit(errors.message);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()), static_cast<unsigned long>(bytes.size()));
    jpeg_set_marker_processor(&cinfo, JPEG_COM, SkipMarker);
    jpeg_read_header(&cinfo, TRUE);
    // The header gives the size before any row memory is taken. Exactly 100,000,000 pixels, such
    // as 10000 x 10000, still pass.
    if (quint64(cinfo.image_width) * cinfo.image_height > quint64(MaxJpegPixels)) {
        std::snprintf(errors.message, sizeof errors.message, "The picture of %ux%u pixels is larger than %lld megapixels.",
                      cinfo.image_width, cinfo.image_height, MaxJpegPixels / 1'000'000);
        jpeg_destroy_decompress(&cinfo);
        return QString::fromLocal8Bit(errors.message);
    }
    // Covers plain CMYK and its YCCK form. Neither is reduced to a palette; the rows are turned
    // into RGB by hand below.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    // The options in their order; each may override what an earlier one set.
    if (o.Colors != TNumOfColors::TrueColor && !cmyk) {
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = o.Colors == TNumOfColors::_16 ? 16 : 256;
    } else {
        cinfo.quantize_colors = FALSE;
    }
    cinfo.dct_method = DctOf(o.Dct);
    cinfo.dither_mode = o.Dither == TDither::None ? JDITHER_NONE : o.Dither == TDither::Ordered ? JDITHER_ORDERED : JDITHER_FS;
    // Runs after the single options, so it overrides the chosen dither and DCT method: ordered
    // dither, one pass, the fast integer DCT and plain upsampling.
    if (o.Fast) {
        cinfo.two_pass_quantize = FALSE;
        cinfo.dither_mode = JDITHER_ORDERED;
        if (!cinfo.quantize_colors)
            cinfo.desired_number_of_colors = 216;
        cinfo.dct_method = JDCT_IFAST;
        cinfo.do_fancy_upsampling = FALSE;
    }
    if (o.Gray)
        cinfo.out_color_space = JCS_GRAYSCALE;
    else if (cmyk)
        cinfo.out_color_space = JCS_CMYK;
    else
        cinfo.out_color_space = JCS_RGB;
    if (o.NoSmooth)
        cinfo.do_fancy_upsampling = FALSE;
    if (o.OnePass)
        cinfo.two_pass_quantize = FALSE;

    // Fixes the output size, the component count and the palette, so the options must be set
    // before it and the image can only be created after it.
    jpeg_start_decompress(&cinfo);
    const int width = int(cinfo.output_width);
    const int height = int(cinfo.output_height);
    if (cinfo.quantize_colors) {
        image = QImage(width, height, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int i = 0; i < cinfo.actual_number_of_colors; ++i) {
            // A grey palette has a single colormap row; reading rows 1 and 2 would go past it.
            if (cinfo.out_color_components == 1) {
                const int g = cinfo.colormap[0][i];
                table.append(qRgb(g, g, g));
            } else {
                table.append(qRgb(cinfo.colormap[0][i], cinfo.colormap[1][i], cinfo.colormap[2][i]));
            }
        }
        image.setColorTable(table);
    } else if (cinfo.output_components == 1) {
        image = QImage(width, height, QImage::Format_Grayscale8);
    } else {
        image = QImage(width, height, QImage::Format_RGB888);
        if (cmyk)
            cmykRow.resize(size_t(width) * 4);
    }
    // QImage reports a failed allocation by being null, and scanLine would then have no row to
    // give.
    if (image.isNull() && width > 0 && height > 0) {
        std::snprintf(errors.message, sizeof errors.message, "Not enough memory for a picture of %dx%d pixels.", width, height);
        jpeg_destroy_decompress(&cinfo);
        return QString::fromLocal8Bit(errors.message);
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        const int y = int(cinfo.output_scanline);
        // Other pictures decode straight into the image row. CMYK has four samples a pixel against
        // three in RGB888, so it goes through cmykRow.
        JSAMPROW row = cmyk && !o.Gray ? cmykRow.data() : image.scanLine(y);
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk && !o.Gray) {
            // Adobe writes CMYK inverted: each ink times black gives the colour.
            uchar *out = image.scanLine(y);
            for (int x = 0; x < width; ++x) {
                const JSAMPLE *p = &cmykRow[size_t(x) * 4];
                // With inverted values 255 means no ink: 200 with black 128 gives 200 * 128 / 255
                // = 100, and black 0 gives 0 whatever the ink.
                out[x * 3] = uchar(p[0] * p[3] / 255);
                out[x * 3 + 1] = uchar(p[1] * p[3] / 255);
                out[x * 3 + 2] = uchar(p[2] * p[3] / 255);
            }
        }
        progress.Row(cinfo.output_scanline, cinfo.output_height);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return QString();
}

// Filled by position in SaveToBytes. Gray comes before Fast here, the reverse of TDecodeOptions.
struct TEncodeOptions
{
    int Quality;
    TDCTMethod Dct;
    bool Gray, Fast, Progressive;
};

// Expects an RGB888 image, as each row is handed over as three bytes a pixel. Returns an empty
// text on success and libjpeg's message on an error; out is set only on success.
QString EncodeFrom(const QImage &rgb, const TEncodeOptions &o, QByteArray &out, TJpegErrors &errors, TProgress &progress)
{
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    InitErrors(errors);
    cinfo.err = &errors.pub;
    // Null makes jpeg_mem_dest allocate the memory with malloc. It belongs to this function, which
    // frees it on both ways out.
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return QString::fromLocal8Bit(errors.message);
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(rgb.width());
    cinfo.image_height = JDIMENSION(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and resets the parameters, so each option has to
    // follow it.
    jpeg_set_defaults(&cinfo);
    if (o.Gray)
        jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
    cinfo.dct_method = DctOf(o.Dct);
    // Optimal Huffman tables cost an extra pass over the data and give a smaller file; Fast does
    // without them.
    cinfo.optimize_coding = o.Fast ? FALSE : TRUE;
    jpeg_set_quality(&cinfo, o.Quality, FALSE);
    // Comes after the colour space choice, since the scan script depends on the number of
    // components.
    if (o.Progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // libjpeg's row type is not const, but the compressor only reads the row.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
        progress.Row(cinfo.next_scanline, cinfo.image_height);
    }
    jpeg_finish_compress(&cinfo);
    // buffer and size are final only after jpeg_finish_compress; the bytes are copied here before
    // the buffer is freed.
    out = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return QString();
}

// Rewinds a device that can seek, so the whole content is read wherever its position was; a
// sequential one gives what is left.
QByteArray ReadAllFrom(QIODevice *device)
{
    if (!device->isSequential())
        device->seek(0);
    return device->readAll();
}

// A short write counts as a failure, not only an error return.
void WriteAllTo(QIODevice *device, const QByteArray &bytes, const QString &name)
{
    if (device->write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Cannot write \"%1\". %2").arg(name, device->errorString()));
}

QByteArray ReadFile(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(name, f.errorString()));
    return f.readAll();
}

void WriteFile(const QString &name, const QByteArray &bytes) { WriteWholeFile(name, bytes); }

} // namespace

TCustomJPEGImage::TCustomJPEGImage(QWidget *parent)
    : QWidget(parent)
{
}

TCustomJPEGImage::~TCustomJPEGImage() = default;

// A null device empties the kept bytes, which clears the picture.
void TCustomJPEGImage::LoadFromStream(QIODevice *value)
{
    kept = value ? ReadAllFrom(value) : QByteArray();
    Decode();
}

void TCustomJPEGImage::LoadFromFile(const QString &s)
{
    fileName = s;
    kept = s.isEmpty() ? QByteArray() : ReadFile(s);
    Decode();
}

void TCustomJPEGImage::LoadFromBytes(const QByteArray &bytes)
{
    kept = bytes;
    Decode();
}

void TCustomJPEGImage::SaveToStream(QIODevice *value)
{
    if (value)
        WriteAllTo(value, SaveToBytes(), QStringLiteral("the stream"));
}

void TCustomJPEGImage::SaveToFile(const QString &s) { WriteFile(s, SaveToBytes()); }

QByteArray TCustomJPEGImage::SaveToBytes()
{
    if (picture.isNull())
        throw EJPEGException(QStringLiteral("There is no picture to save."));
    // The picture may be indexed, grey or 32-bit after Draw; EncodeFrom takes only RGB888.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    TJpegErrors errors;
    TProgress progress{this, progressStep};
    QByteArray out;
    const QString error =
        EncodeFrom(rgb, {quality, dctMethod, grayScale, fastProcessing, Progressive}, out, errors, progress);
    if (!error.isEmpty())
        throw EJPEGException(error);
    return out;
}

void TCustomJPEGImage::ClearPicture()
{
    // Tells PictureChanged that this is not a user's edit. The guard lowers the flag even when a
    // change handler throws.
    changing = true;
    struct Done { bool &flag; ~Done() { flag = false; } } done{changing};
    picture = QImage();
    update();
    PictureChanged();
}

// Decodes into a local image and throws before touching the members, so after an error the old
// picture and warning count stand, while kept already holds the new bytes.
void TCustomJPEGImage::Decode()
{
    if (kept.isEmpty()) {
        ClearPicture();
        return;
    }
    QImage decoded;
    TJpegErrors errors;
    TProgress progress{this, progressStep};
    const QString error = DecodeInto(
        kept, {numOfColors, dctMethod, dither, fastProcessing, grayScale, noSmooth, onePass}, decoded, errors, progress);
    if (!error.isEmpty())
        throw EJPEGException(error);
    warnings = errors.warnings;
    lastWarning = warnings ? QString::fromLocal8Bit(errors.warning) : QString();
    if (warnings)
        qWarning("A JPEG picture decoded with %d warning(s): %s", warnings, qPrintable(lastWarning));
    changing = true;
    struct Done { bool &flag; ~Done() { flag = false; } } done{changing};
    picture = decoded;
    update();
    PictureChanged();
}

// Leaves changing down, so a bound control takes this as an edit. The kept bytes are not replaced,
// so a later option change decodes them again and shows that picture instead.
void TCustomJPEGImage::SetPicture(const QImage &image)
{
    picture = image;
    update();
    PictureChanged();
}

void TCustomJPEGImage::Draw(const std::function<void(QPainter &painter)> &paint)
{
    if (picture.isNull())
        return;
    // QPainter cannot paint on an indexed image, and a grey one could not take colour.
    if (picture.format() == QImage::Format_Indexed8 || picture.format() == QImage::Format_Grayscale8)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    {
        // The inner block ends the painter before the change handlers use the picture.
        QPainter p(&picture);
        paint(p);
    }
    update();
    PictureChanged();
}

void TCustomJPEGImage::PictureChanged()
{
    if (OnPictureChange)
        OnPictureChange(this);
}

void TCustomJPEGImage::paintEvent(QPaintEvent *)
{
    if (picture.isNull())
        return;
    QPainter p(this);
    if (!Stretch) {
        p.drawImage(QPoint(0, 0), picture);
        return;
    }
    QSize size = picture.size();
    // A 400 x 200 picture in a 100 x 100 control becomes 100 x 50 with Proportional, drawn from
    // the top left, and 100 x 100 without it.
    size.scale(this->size(), Proportional ? Qt::KeepAspectRatio : Qt::IgnoreAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), size), picture);
}

// The setters do not compare with the old value, so each call decodes again. With no kept bytes,
// Decode clears the picture.
#define DV_SET_OPTION(Setter, member, Type)                                                                         \
    void TCustomJPEGImage::Setter(Type value)                                                                       \
    {                                                                                                               \
        member = value;                                                                                             \
        Decode();                                                                                                   \
    }
DV_SET_OPTION(SetNumOfColors, numOfColors, TNumOfColors)
DV_SET_OPTION(SetDCTMethod, dctMethod, TDCTMethod)
DV_SET_OPTION(SetDither, dither, TDither)
DV_SET_OPTION(SetFastProcessing, fastProcessing, bool)
DV_SET_OPTION(SetGrayScale, grayScale, bool)
DV_SET_OPTION(SetNoSmooth, noSmooth, bool)
DV_SET_OPTION(SetOnePass, onePass, bool)
#undef DV_SET_OPTION

void TCustomJPEGImage::SetProgressStep(int value) { progressStep = qBound(1, value, 100); }
// Needs no decode: the value is used at the next save.
void TCustomJPEGImage::SetQuality(int value) { quality = qBound(0, value, 100); }

TDBJPEGImage::TDBJPEGImage(QWidget *parent)
    : TCustomJPEGImage(parent)
    , link(std::make_unique<TFieldDataLink>())
{
    link->OnDataChange = [this] { DataChanged(); };
    link->OnUpdateData = [this] { UpdateData(); };
}

TDBJPEGImage::~TDBJPEGImage()
{
    // The link outlives this body, as members are destroyed after it, so its handlers are detached
    // before they could call into a control being torn down.
    link->OnDataChange = nullptr;
    link->OnUpdateData = nullptr;
}

TDataSource *TDBJPEGImage::DataSource() const { return link->DataSource(); }
void TDBJPEGImage::SetDataSource(TDataSource *source) { link->SetDataSource(source); }
QString TDBJPEGImage::DataField() const { return link->FieldName(); }
TField *TDBJPEGImage::Field() const { return link->Field(); }
// Null both for no field and for a field of another kind; the methods using it then do nothing.
TBlobField *TDBJPEGImage::BlobField() const { return dynamic_cast<TBlobField *>(link->Field()); }

void TDBJPEGImage::SetDataField(const QString &name)
{
    link->SetFieldName(name);
    // If the name change has already led to a load through DataChanged, loaded is set and a second
    // decode is spared.
    if (autoDisplay && !loaded)
        LoadImage();
}

void TDBJPEGImage::SetAutoDisplay(bool value)
{
    if (autoDisplay == value)
        return;
    autoDisplay = value;
    if (value && !loaded)
        LoadImage();
}

void TDBJPEGImage::DataChanged()
{
    if (!link->Field()) {
        ClearPicture();
        loaded = false;
        return;
    }
    // While the record is edited the control may hold a picture the field does not have yet;
    // loading now would lose it.
    if (link->Editing() && loaded)
        return;
    if (!autoDisplay) {
        ClearPicture();
        loaded = false;
        return;
    }
    try {
        LoadImage();
    } catch (...) {
        // A record whose picture does not decode shows none, rather than the previous record's; the
        // error goes to the application's handler, as the record move that caused it has no caller
        // here to take it.
        ClearPicture();
        loaded = false;
        ReportUiError(std::current_exception());
    }
}

void TDBJPEGImage::LoadImage()
{
    TBlobField *f = BlobField();
    if (!f)
        return;
    // Keeps the load from counting as an edit. Decode's own guard lowers the flag on return, so no
    // picture change that needs it may follow LoadFromBytes. An empty field clears the picture and
    // still counts as loaded.
    changing = true;
    struct Done { bool &flag; ~Done() { flag = false; } } done{changing};
    LoadFromBytes(f->AsBytes());
    loaded = true;
}

void TDBJPEGImage::PictureChanged()
{
    if (!Changing() && link->Field()) {
        // Set before Edit, so that a DataChanged arriving while the record goes into edit keeps
        // the new picture.
        loaded = true;
        link->Edit();
        link->Modify();
    }
    TCustomJPEGImage::PictureChanged();
}

void TDBJPEGImage::UpdateData()
{
    TBlobField *f = BlobField();
    if (!f)
        return;
    // No picture is stored as empty bytes, because SaveToBytes raises when there is nothing to
    // encode.
    f->SetAsBytes(picture.isNull() ? QByteArray() : SaveToBytes());
    loaded = true;
}

void TDBJPEGImage::DBLoadFromStream(QIODevice *stream)
{
    TBlobField *f = BlobField();
    if (!f || !stream)
        return;
    link->Edit();
    const QByteArray bytes = ReadAllFrom(stream);
    // The field's change shows the record again; the bytes are decoded once, below.
    const bool wasLoaded = loaded;
    // With the record in edit and loaded set, DataChanged returns early instead of loading or
    // clearing. The former value is put back on success and on failure.
    loaded = true;
    try {
        f->SetAsBytes(bytes);
    } catch (...) {
        loaded = wasLoaded;
        throw;
    }
    loaded = wasLoaded;
    // Without AutoDisplay only the field changes; the shown picture and loaded stay as they were.
    if (autoDisplay) {
        changing = true;
        struct Done { bool &flag; ~Done() { flag = false; } } done{changing};
        LoadFromBytes(bytes);
        loaded = true;
    }
}

void TDBJPEGImage::DBLoadFromFile(const QString &filename)
{
    // Opened before the field is touched, so a file that cannot be opened does not put the record
    // into edit.
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(filename, file.errorString()));
    DBLoadFromStream(&file);
}

// Writes what the field holds now; a picture change not yet passed on by UpdateData is not in it.
void TDBJPEGImage::DBSaveToStream(QIODevice *stream)
{
    if (TBlobField *f = BlobField(); f && stream)
        WriteAllTo(stream, f->AsBytes(), QStringLiteral("the stream"));
}

void TDBJPEGImage::DBSaveToFile(const QString &filename)
{
    if (TBlobField *f = BlobField())
        WriteFile(filename, f->AsBytes());
}

TkDBJPEGImage::TkDBJPEGImage(QWidget *parent)
    : QFrame(parent)
    , image(new TDBJPEGImage(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(image);
}

TkDBJPEGImage::~TkDBJPEGImage() = default;

// Unlike TDBJPEGImage::BlobField, this tells an unbound control, which gives null, from one bound
// to a field of the wrong kind, which raises.
TBlobField *TkDBJPEGImage::Field() const
{
    TField *f = image->Field();
    if (!f)
        return nullptr;
    auto *blob = dynamic_cast<TBlobField *>(f);
    if (!blob)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return blob;
}
