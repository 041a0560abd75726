#pragma once

#include "Platform/rtl/Exception.h"

#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

class QIODevice;
class QPainter;
class TBlobField;
class TDataSource;
class TField;
class TFieldDataLink;

enum class TNumOfColors { _16, _256, TrueColor };
enum class TDCTMethod { Integ, FastInteg, FloatingPoint };
enum class TDither { None, FS, Ordered };

// A decode or encode that libjpeg ended with an error; the message is libjpeg's.
class EJPEGException : public Exception
{
public:
    using Exception::Exception;
};

// The largest picture decoded: its size is checked before any row is allocated.
inline constexpr qint64 MaxJpegPixels = 100'000'000;

// An image control that keeps the JPEG bytes it was given and decodes them into its picture under its
// options; every option change decodes the kept bytes again. Saving encodes the current picture, so a
// picture drawn on is stored as drawn. A libjpeg warning (a cut file, a damaged marker) does not reject
// the picture: what was decoded is shown, the warning is logged and counted; an error keeps the previous
// picture and raises EJPEGException with libjpeg's message.
class TCustomJPEGImage : public QWidget
{
public:
    explicit TCustomJPEGImage(QWidget *parent = nullptr);
    ~TCustomJPEGImage() override;

    void LoadFromStream(QIODevice *value);
    void LoadFromFile(const QString &s);
    void LoadFromBytes(const QByteArray &bytes);
    void SaveToStream(QIODevice *value);
    void SaveToFile(const QString &s);
    // The current picture as JPEG under Quality, Progressive, DCTMethod, GrayScale and FastProcessing.
    QByteArray SaveToBytes();

    const QByteArray &JpegBytes() const { return kept; }
    QString FileName() const { return fileName; }

    TNumOfColors NumOfColors() const { return numOfColors; }
    void SetNumOfColors(TNumOfColors value);
    TDCTMethod DCTMethod() const { return dctMethod; }
    void SetDCTMethod(TDCTMethod value);
    TDither Dither() const { return dither; }
    void SetDither(TDither value);
    bool FastProcessing() const { return fastProcessing; }
    void SetFastProcessing(bool value);
    bool GrayScale() const { return grayScale; }
    void SetGrayScale(bool value);
    bool NoSmooth() const { return noSmooth; }
    void SetNoSmooth(bool value);
    bool OnePass() const { return onePass; }
    void SetOnePass(bool value);
    int ProgressStep() const { return progressStep; }
    void SetProgressStep(int value); // 1 to 100
    int Quality() const { return quality; }
    void SetQuality(int value); // 0 to 100
    bool Progressive = false;
    // How the picture sits in the control: at the top left, or scaled to fill it (keeping its shape with
    // Proportional).
    bool Stretch = false;
    bool Proportional = false;

    // The percentage reached, at every multiple of ProgressStep (decoding and encoding).
    std::function<void(TCustomJPEGImage *sender, int percent)> OnProgress;
    // The picture's own change handler: runs after every change of the picture.
    std::function<void(TCustomJPEGImage *sender)> OnPictureChange;

    const QImage &Picture() const { return picture; }
    // The picture changed by the user or by code: the change handlers run.
    void SetPicture(const QImage &image);
    void Draw(const std::function<void(QPainter &painter)> &paint);
    // Warnings of the last decode.
    int Warnings() const { return warnings; }
    QString LastWarning() const { return lastWarning; }

protected:
    void paintEvent(QPaintEvent *event) override;
    // The control's own decode: the picture changes without counting as the user's change.
    bool Changing() const { return changing; }
    void Decode();
    virtual void PictureChanged();
    void ClearPicture();

private:
    QByteArray kept;
    QString fileName;
    QImage picture;
    TNumOfColors numOfColors = TNumOfColors::_256;
    TDCTMethod dctMethod = TDCTMethod::Integ;
    TDither dither = TDither::FS;
    bool fastProcessing = false, grayScale = false, noSmooth = false, onePass = false;
    int progressStep = 10;
    int quality = 75;
    int warnings = 0;
    QString lastWarning;
    bool changing = false;
    friend class TDBJPEGImage;
};

// A JPEG image bound to a blob field. It shows the field's picture (at once with AutoDisplay), writes a
// changed picture back re-encoded, and loads or saves the field's bytes from and to files unchanged.
class TDBJPEGImage : public TCustomJPEGImage
{
public:
    explicit TDBJPEGImage(QWidget *parent = nullptr);
    ~TDBJPEGImage() override;

    TDataSource *DataSource() const;
    void SetDataSource(TDataSource *source);
    QString DataField() const;
    void SetDataField(const QString &name);
    TField *Field() const;
    bool AutoDisplay() const { return autoDisplay; }
    void SetAutoDisplay(bool value);
    bool ImageLoaded() const { return loaded; }

    void LoadImage();
    void DBLoadFromStream(QIODevice *stream);
    void DBLoadFromFile(const QString &filename);
    void DBSaveToStream(QIODevice *stream);
    void DBSaveToFile(const QString &filename);

protected:
    void PictureChanged() override;

private:
    TBlobField *BlobField() const;
    void DataChanged();
    void UpdateData();
    std::unique_ptr<TFieldDataLink> link;
    bool autoDisplay = true;
    bool loaded = false;
};

// The image control of a record's image field: a plain frame holding one TDBJPEGImage that fills it.
class TkDBJPEGImage : public QFrame
{
public:
    explicit TkDBJPEGImage(QWidget *parent = nullptr);
    ~TkDBJPEGImage() override;

    TDBJPEGImage *DBJPEGImage() const { return image; }
    // A flag for the placing form; the control does not read it.
    bool ReadOnly = false;
    // The bound field as a blob field (none when unbound); a field of another kind raises EInvalidCast.
    TBlobField *Field() const;

private:
    TDBJPEGImage *image;
};
