#pragma once

// The small plain controls of the record edit form's field step: the panel that holds a blob button
// and its name edit (or a picture), and the picture of a PNG or GIF field.

#include <QFrame>
#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QObject>

class QMovie;
class TkDBEdit;

// What the form's event filter does for a field control or caption (the events Qt does not have).
enum TEditControlEvent : int { evEnterExit = 1, evClick = 2, evLink = 4, evMail = 8, evCompanionKeys = 16, evHintClick = 32,
                               evKeepChecked = 64, evDownClicksNext = 128 };

// A control's Tag (its field's ksViewSpecId); -1 for none.
inline int TagOf(const QObject *o)
{
    bool ok = false;
    const int tag = o ? o->property("Tag").toInt(&ok) : -1;
    return ok ? tag : -1;
}

// A field whose kind's own control has not come yet: a read-only edit, whatever its enabling says.
bool IsPendingKind(const TkDBEdit *edit);

// A panel of a field: the blob panel with its name edit, or a picture's frame.
class TEditPanel : public QFrame
{
public:
    explicit TEditPanel(QWidget *parent = nullptr) : QFrame(parent) {}
};

// The picture of a PNG or GIF field, loaded once from the field's bytes; an animated GIF plays. Bytes
// that do not decode (or none) leave the picture empty.
class TEditImage : public QLabel
{
public:
    explicit TEditImage(QWidget *parent = nullptr);
    // "PNG" or "GIF"; true when a picture was decoded.
    bool LoadPicture(const QByteArray &bytes, const char *format);
    bool HasPicture() const { return hasPicture; }
    QMovie *Movie() const { return movie; }
    // The bytes of the picture shown (empty when none) and the picture itself (a GIF's current frame).
    const QByteArray &PictureBytes() const { return bytes; }
    QImage PictureImage() const;
    // Shows nothing.
    void ClearPicture();

private:
    QByteArray bytes;
    QMovie *movie = nullptr;
    bool hasPicture = false;
};
