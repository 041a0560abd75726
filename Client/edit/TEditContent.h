#pragma once

// The rules of the edit form's content fields that need no form: the picture pop-up's enabling, what a
// memo's text offers, the stored name a file field opens under, and the name of a rich-text field's
// pictures.

#include <QByteArray>
#include <QString>

class QImage;

// The picture controls of the pop-up: a data-aware bitmap (2008), a JPEG control (2001) and the plain
// picture of a PNG (2061) or GIF (2071) field.
enum class TPictureControl { Bitmap, Jpeg, Plain };

struct TPictureMenuState
{
    bool Copy = false, Cut = false, Paste = false, Insert = false, Save = false;
};

// Which items of the picture pop-up are enabled; FieldNull: the field holds no picture, ReadOnly: the
// control or its field takes no input, ClipboardPicture: the clipboard holds a picture.
TPictureMenuState PictureMenuState(TPictureControl Control, bool FieldNull, bool ReadOnly, bool ClipboardPicture);

// A picture as a PNG field (kind 2061) or a GIF field (2071) stores it; empty when it does not encode.
QByteArray PictureFieldBytes(const QImage &Image, int Kind);

// "Preveri veljavnost digitalnega podpisa" is offered for a text holding "<?XML", or "<", "</" and
// "PPRendal2" (all as written).
bool MemoOffersSignatureCheck(const QString &Text);
// The filter the memo's save dialog starts on: 2 (XML) for a text holding "<?XML" or both "<" and "</",
// else 1 (TXT).
int MemoSaveFilterIndex(const QString &Text);

// The stored file name's last level with every character a file name may not hold put as "_"; a name
// that is empty, "." or ".." gives "".
QString SafeStoredFileName(const QString &StoredName);

// The prefix of a rich-text field's pictures: the record's message id followed by the marker, or the
// name kept in the request's parameters ("RVImgPrefixId"), which is added when there is none.
inline const QString kImageAttachmentMarker = QStringLiteral("_imgatt-E1EB60428A9F-");
inline const QString kImageAttachmentFolderToken = QStringLiteral("#intMsgAttachmentFolder#");
// The value of name among the name=value lines (names without letter case); found says whether a line had it.
QString LineValue(const QString &lines, const QString &name, bool &found);
