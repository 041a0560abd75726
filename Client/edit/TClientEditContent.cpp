// The edit form's content fields: pictures through the clipboard and files, file fields with their stored
// names, memo texts (print, save, the signature check, the syntax editor), the HTML copy of a rich-text
// field and the route length from the route-map dialog.
#include "Client/edit/TClientEdit.h"
#include "Client/edit/CEditNew.h"
#include "Client/edit/TEditContent.h"
#include "Client/edit/TEditControls.h"
#include "Client/edit/TEditRecord.h"
#include "Client/edit/TGoogleMapFrm.h"

#include "Client/controls/JpgImg.h"
#include "Client/controls/kDBEdit.h"
#include "Client/helpers/kClientTextIds.h"
#include "Client/helpers/kDataSetHelpers.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kLocateAndLayout.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kOtherHelpers.h"
#include "Client/helpers/kPlainTextPrint.h"
#include "Client/helpers/kProjectFolders.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kSmallHelpers.h"
#include "Client/session/TksDM.h"
#include "Client/session/TksDMMsgFilesRoots.h"
#include "Client/session/kNetClientCalls.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBImage.h"
#include "Platform/dbctrls/DBMemo.h"
#include "Platform/richtext/DBRichEdit.h"
#include "Platform/richtext/DBRichViewEdit.h"
#include "Platform/richtext/RVStyle.h"
#include "Platform/richtext/RichViewEdit.h"
#include "Platform/richtext/RvNative.h"
#include "Platform/richtext/RvXhtml.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/GifWriter.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QStringEncoder>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

// ---- the rules ------------------------------------------------------------------------------------------------

TPictureMenuState PictureMenuState(TPictureControl Control, bool FieldNull, bool ReadOnly, bool ClipboardPicture)
{
    // A plain picture ignores the null and read-only arguments: all entries are on except Paste,
    // which follows the clipboard. The two field-bound kinds go by their field. For example, an
    // empty writable field with a picture on the clipboard gives Paste and Insert on, and Copy,
    // Cut and Save off.
    TPictureMenuState s;
    if (Control == TPictureControl::Plain) {
        s.Copy = s.Cut = s.Insert = s.Save = true;
        s.Paste = ClipboardPicture;
        return s;
    }
    s.Copy = !FieldNull;
    // Cut removes the stored value after copying it, so it needs both something to copy and a
    // writable field. A filled read-only field therefore offers Copy and Save only.
    s.Cut = s.Copy && !ReadOnly;
    s.Paste = ClipboardPicture && !ReadOnly;
    s.Insert = !ReadOnly;
    s.Save = !FieldNull;
    return s;
}

QByteArray PictureFieldBytes(const QImage &Image, int Kind)
{
    // An empty array means there is no picture. StorePlainPicture stops on it, so a picture that
    // could not be decoded never replaces the stored one.
    if (Image.isNull())
        return {};
    if (Kind == 2071)
        return EncodeGif(Image);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The buffer writes straight into bytes. A failed encoding may leave part of the data there,
    // so it is dropped in favour of the same empty result a null image gives.
    return Image.save(&buffer, "PNG") ? bytes : QByteArray();
}

bool MemoOffersSignatureCheck(const QString &Text)
{
    // These are plain substring tests, so the text need not be well formed. Without the
    // declaration, all three marks of the second test must be present; tags alone are not enough.
    return Text.contains(QLatin1String("<?XML")) ||
           (Text.contains(QLatin1Char('<')) && Text.contains(QLatin1String("</")) && Text.contains(QLatin1String("PPRendal2")));
}

int MemoSaveFilterIndex(const QString &Text)
{
    // The result is a position in the save dialog's filter list, counted from 1: 1 is the text
    // entry, 2 the XML one. "a < b" has no closing tag and gives 1, "<a>x</a>" gives 2.
    if (Text.contains(QLatin1String("<?XML")))
        return 2;
    return Text.contains(QLatin1Char('<')) && Text.contains(QLatin1String("</")) ? 2 : 1;
}

QString SafeStoredFileName(const QString &StoredName)
{
    // Both kinds of slash separate levels, whatever system the name came from: "C:\docs\a.txt" and
    // "docs/a.txt" both give "a.txt". A name that ends in a slash gives an empty string.
    QString name = StoredName.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1).trimmed();
    // Control characters and the characters Windows refuses in file names are replaced one for
    // one, so "a:b?.txt" becomes "a_b_.txt".
    for (QChar &c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || QStringLiteral(":*?\"<>|").contains(c))
            c = QLatin1Char('_');
    // These two names stand for folders, not files. The empty result tells BlobPOdpriClick to
    // stop, while BlobPIzvoziClick merely opens its dialog without a suggested name.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return name;
}

namespace {

TPictureControl PictureControlOf(QObject *component, bool &known)
{
    // Plain is returned for a real plain picture and also for a component that is no picture at
    // all, so a caller has to test known before it uses the result.
    known = true;
    if (dynamic_cast<TDBImage *>(component))
        return TPictureControl::Bitmap;
    if (dynamic_cast<TkDBJPEGImage *>(component))
        return TPictureControl::Jpeg;
    if (dynamic_cast<TEditImage *>(component))
        return TPictureControl::Plain;
    known = false;
    return TPictureControl::Plain;
}

bool ClipboardHasPicture()
{
    // JPEG is asked for separately because Copy1Click puts a JPEG field there as raw "image/jpeg"
    // data, which hasImage need not report.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && (data->hasImage() || data->hasFormat(QStringLiteral("image/jpeg")));
}

// The clipboard's picture, whatever format it came in.
QImage ClipboardPicture()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data)
        return {};
    // A ready-made image is preferred. When it converts to a null image, the encoded formats below
    // still get their turn.
    if (data->hasImage())
        if (QImage image = qvariant_cast<QImage>(data->imageData()); !image.isNull())
            return image;
    for (const char *format : {"image/png", "image/jpeg", "image/gif", "image/bmp"})
        if (data->hasFormat(QLatin1String(format))) {
            // Data that does not decode is no reason to stop: the loop goes on to the next format,
            // and a null image is returned when none works.
            QImage image;
            if (image.loadFromData(data->data(QLatin1String(format))))
                return image;
        }
    return {};
}

// The field of a plain picture: its view specification by the picture's Tag.
TField *PlainPictureField(TClientEdit &form, const TEditImage *image, int &kind)
{
    // Set before any exit, so callers may compare kind with 2071 even when no field is returned.
    // The lookup moves the shared ksViewSpecCDS to the found row, and both reads below depend on
    // that position.
    kind = -1;
    TClientDataSet *specs = ksDM->ksViewSpecCDS.get();
    if (!image || !specs || !specs->Active() ||
        !kLocate(specs, QStringLiteral("ksViewSpecId"), {Variant(image->property("Tag").toInt())}))
        return nullptr;
    // The kind is known from here on, even if the record is closed or lacks the named field. A
    // caller can then still choose the picture format while the result is null. Text that is not a
    // number gives -1.
    kind = StrToIntDef(specs->FieldByName(QStringLiteral("ksSfkId"))->AsString().trimmed(), -1);
    TClientDataSet *record = form.ClientDataSet.get();
    return record && record->Active() ? record->FindField(specs->FieldByName(QStringLiteral("FieldName"))->AsString())
                                      : nullptr;
}

TField *JpegField(TkDBJPEGImage *jpeg) { return jpeg && jpeg->DBJPEGImage() ? jpeg->DBJPEGImage()->Field() : nullptr; }

void PostRecord(TDataSet *record)
{
    // Outside the edit and insert states there is nothing to post, so the call does nothing.
    if (record->State() == dsEdit || record->State() == dsInsert)
        record->Post();
}

// A plain picture's new bytes: shown, then stored into its field.
void StorePlainPicture(TClientEdit &form, TEditImage *image, const QByteArray &bytes)
{
    int kind = -1;
    // The lookup comes first because it also yields the kind, which picks the format name given to
    // the control.
    TField *field = PlainPictureField(form, image, kind);
    if (bytes.isEmpty())
        return;
    // The control is filled by hand and before the field test, so a picture without a field is
    // still shown.
    image->LoadPicture(bytes, kind == 2071 ? "GIF" : "PNG");
    if (!field)
        return;
    // The record is left in its editing state; the new bytes are not posted here.
    EnsureRecordEditing(field->DataSet());
    field->Clear();
    field->SetAsBytes(bytes);
}

// Whole or not at all: an earlier file of that name stays when the new one cannot be written.
bool WriteFile(const QString &fileName, const QByteArray &bytes)
{
    // Only a write failure is caught and shown here; any other exception goes on to the caller. A
    // false result means the user has already been told.
    try {
        WriteWholeFile(fileName, bytes);
        return true;
    } catch (const EFileWrite &e) {
        ShowErrorBox(FileFailureText(e));
    }
    return false;
}

QByteArray ReadFile(const QString &fileName, bool &ok)
{
    QFile file(fileName);
    // An empty file and a failed read both return an empty array, so ok is what tells them apart.
    // FileOpenAccept stores the first and must not store the second.
    ok = file.open(QIODevice::ReadOnly);
    if (!ok) {
        ShowErrorBox(LocalizeText(kFileNotReadTextId, QStringLiteral("Datoteke \"%s1%\" ni bilo mogoče prebrati."), {fileName}));
        return {};
    }
    return file.readAll();
}

bool AskOpenFile(QWidget *owner, const QString &filter, QString &fileName)
{
    TFileDialogRequest r;
    r.Owner = owner;
    r.Filter = filter;
    QStringList files;
    // An empty list counts as a cancel, and fileName keeps its former value then.
    if (!Dialogs().OpenFile(r, files) || files.isEmpty())
        return false;
    fileName = files.first();
    return true;
}

QAction *AddAction(QMenu *menu, const char *name, const QString &caption)
{
    // The menu is the parent and so deletes the action. The object name stays fixed while
    // ImagePopupPopup replaces captions.
    auto *action = new QAction(caption, menu);
    action->setObjectName(QString::fromLatin1(name));
    menu->addAction(action);
    return action;
}

// The file field's edit and its two fields: the stored name and the blob (the name without "Name").
struct TBlobFields
{
    TkDBEdit *Edit = nullptr;
    TField *Name = nullptr, *Blob = nullptr;
};

TBlobFields BlobFieldsOf(QObject *component)
{
    // The members are filled in order, so a non-null Blob guarantees that Edit and Name are set
    // too. Callers rely on this when they use Edit after testing only Blob.
    TBlobFields b;
    b.Edit = dynamic_cast<TkDBEdit *>(component);
    if (!b.Edit)
        return b;
    b.Name = b.Edit->Field();
    TDataSet *record = b.Name ? b.Name->DataSet() : nullptr;
    // The last four characters are cut off whatever they are: a field "ContractName" leads to the
    // blob field "Contract". A name of four characters or fewer would leave nothing to look up,
    // and Blob stays null.
    if (record && b.Name->FieldName().size() > 4)
        b.Blob = record->FindField(b.Name->FieldName().chopped(4));
    return b;
}

} // namespace

// ---- the pop-ups ----------------------------------------------------------------------------------------------

void TClientEdit::MakeContentPopupMenus()
{
    // Each menu is built once and serves many controls. The handlers look up PopupComponent when
    // they run, so it has to point at the clicked control before a menu opens.
    ImagePopup = new QMenu(this);
    ImagePopup->setObjectName(QStringLiteral("ImagePopup"));
    Copy1 = AddAction(ImagePopup, "Copy1", QStringLiteral("&Kopiraj"));
    Cut1 = AddAction(ImagePopup, "Cut1", QStringLiteral("&Izreži"));
    Paste1 = AddAction(ImagePopup, "Paste1", QStringLiteral("&Prilepi"));
    ImagePopup->addSeparator();
    InsertPicture = AddAction(ImagePopup, "InsertPicture", QStringLiteral("Vstavi iz datoteke ..."));
    SavePicture = AddAction(ImagePopup, "SavePicture", QStringLiteral("Shrani v datoteko ..."));
    // While aboutToShow is being handled the menu is not yet on screen, so closing it at once
    // would have no effect. The zero timer closes it on the next turn of the event loop, and is
    // dropped if the menu is destroyed first.
    connect(ImagePopup, &QMenu::aboutToShow, this, [this] {
        if (!ImagePopupPopup())
            QTimer::singleShot(0, ImagePopup, &QMenu::close);
    });
    connect(Copy1, &QAction::triggered, this, [this] { Copy1Click(); });
    connect(Cut1, &QAction::triggered, this, [this] { Cut1Click(); });
    connect(Paste1, &QAction::triggered, this, [this] { Paste1Click(); });
    connect(InsertPicture, &QAction::triggered, this, [this] { InsertPictureClick(); });
    connect(SavePicture, &QAction::triggered, this, [this] { SavePictureClick(); });

    BlobTextPopup = new QMenu(this);
    BlobTextPopup->setObjectName(QStringLiteral("BlobTextPopup"));
    BlobPOdpri = AddAction(BlobTextPopup, "BlobPOdpri", QStringLiteral("&Odpri"));
    BlobPUvozi = AddAction(BlobTextPopup, "BlobPUvozi", QStringLiteral("&Uvozi..."));
    BlobPIzvozi = AddAction(BlobTextPopup, "BlobPIzvozi", QStringLiteral("Izvozi..."));
    BlobPBrisi = AddAction(BlobTextPopup, "BlobPBrisi", QStringLiteral("&Briši"));
    connect(BlobTextPopup, &QMenu::aboutToShow, this, [this] { BlobTextPopupPopup(); });
    connect(BlobPOdpri, &QAction::triggered, this, [this] { BlobPOdpriClick(); });
    connect(BlobPUvozi, &QAction::triggered, this, [this] { BlobPUvoziClick(); });
    connect(BlobPIzvozi, &QAction::triggered, this, [this] { BlobPIzvoziClick(); });
    connect(BlobPBrisi, &QAction::triggered, this, [this] { BlobPBrisiClick(); });

    MemoPopup = new QMenu(this);
    MemoPopup->setObjectName(QStringLiteral("MemoPopup"));
    // The standard edit actions on the memo the pop-up was opened for.
    const auto onMemo = [this](void (QPlainTextEdit::*command)()) {
        // The inner function keeps the command but finds the memo only when the action fires. If
        // the component is gone or is not a plain text editor, nothing happens.
        return [this, command] {
            if (auto *memo = qobject_cast<QPlainTextEdit *>(PopupComponent.data()))
                (memo->*command)();
        };
    };
    connect(AddAction(MemoPopup, "EditCut1", QStringLiteral("&Izreži")), &QAction::triggered, this, onMemo(&QPlainTextEdit::cut));
    connect(AddAction(MemoPopup, "EditCopy1", QStringLiteral("&Kopiraj")), &QAction::triggered, this, onMemo(&QPlainTextEdit::copy));
    connect(AddAction(MemoPopup, "EditPaste1", QStringLiteral("&Prilepi")), &QAction::triggered, this, onMemo(&QPlainTextEdit::paste));
    connect(AddAction(MemoPopup, "EditSelectAll1", QStringLiteral("Izberi &vse")), &QAction::triggered, this,
            onMemo(&QPlainTextEdit::selectAll));
    MemoPopup->addSeparator();
    UrediVsebinoPup = AddAction(MemoPopup, "UrediVsebinoPup", QStringLiteral("Uredi vsebino ..."));
    NatisniVsebinoPup = AddAction(MemoPopup, "NatisniVsebinoPup", QStringLiteral("Natisni vsebino ..."));
    ShraniVsebinoPup = AddAction(MemoPopup, "ShraniVsebinoPup", QStringLiteral("Shrani vsebino ..."));
    VerifyXMLDSigPup = AddAction(MemoPopup, "VerifyXMLDSigPup", QStringLiteral("Preveri veljavnost digitalnega podpisa"));
    connect(MemoPopup, &QMenu::aboutToShow, this, [this] { MemoPopupPopup(); });
    connect(UrediVsebinoPup, &QAction::triggered, this, [this] { UrediVsebinoPupClick(); });
    connect(NatisniVsebinoPup, &QAction::triggered, this, [this] { NatisniVsebinoPupClick(); });
    connect(ShraniVsebinoPup, &QAction::triggered, this, [this] { ShraniVsebinoPupClick(); });
    connect(VerifyXMLDSigPup, &QAction::triggered, this, [this] { VerifyXMLDSigPupClick(); });
}

// ---- pictures -------------------------------------------------------------------------------------------------

bool TClientEdit::ImagePopupPopup()
{
    // A false result makes the aboutToShow handler close the menu again, since a component that is
    // no picture has no use for it.
    bool known = false;
    QObject *component = PopupComponent.data();
    const TPictureControl control = PictureControlOf(component, known);
    if (!known)
        return false;
    // These starting values reach PictureMenuState unchanged only for a plain picture, where it
    // ignores them both.
    bool fieldNull = true, readOnly = false;
    if (control == TPictureControl::Bitmap) {
        auto *image = dynamic_cast<TDBImage *>(component);
        const TField *field = image->Field();
        fieldNull = !field || field->IsNull();
        // A control without a field counts as both empty and read-only, which turns every entry
        // off, even with a picture on the clipboard.
        readOnly = image->ReadOnly || !field || field->ReadOnly;
        // The "Action" property carries the choice over to InsertPictureClick, which takes its
        // file filter and its accept method from it. It is set again at each opening because the
        // next control may be of another kind.
        InsertPicture->setProperty("Action", QStringLiteral("FileOpenBMP"));
    } else if (control == TPictureControl::Jpeg) {
        auto *jpeg = dynamic_cast<TkDBJPEGImage *>(component);
        const TField *field = JpegField(jpeg);
        fieldNull = !field || field->IsNull();
        readOnly = jpeg->ReadOnly || !field || field->ReadOnly;
        InsertPicture->setProperty("Action", QStringLiteral("FileOpenJPEG"));
    } else {
        int kind = -1;
        // Only the kind is wanted here. When the lookup fails it is -1, which selects the PNG
        // action.
        PlainPictureField(*this, dynamic_cast<TEditImage *>(component), kind);
        InsertPicture->setProperty("Action", kind == 2071 ? QStringLiteral("FileOpenGif") : QStringLiteral("FileOpen1"));
    }
    const TPictureMenuState s = PictureMenuState(control, fieldNull, readOnly, ClipboardHasPicture());
    Copy1->setEnabled(s.Copy);
    Cut1->setEnabled(s.Cut);
    Paste1->setEnabled(s.Paste);
    InsertPicture->setEnabled(s.Insert);
    SavePicture->setEnabled(s.Save);
    // The captions are fetched at each opening and replace the fixed ones given when the menu was
    // built.
    Copy1->setText(LocalizeText(kPictureCopyTextId, QStringLiteral("&Kopiraj")));
    Cut1->setText(LocalizeText(kPictureCutTextId, QStringLiteral("&Izreži")));
    Paste1->setText(LocalizeText(kPicturePasteTextId, QStringLiteral("&Prilepi")));
    InsertPicture->setText(LocalizeText(kPictureInsertTextId, QStringLiteral("Vstavi iz datoteke ...")));
    SavePicture->setText(LocalizeText(kPictureSaveTextId, QStringLiteral("Shrani v datoteko ...")));
    return true;
}

void TClientEdit::Copy1Click()
{
    QObject *component = PopupComponent.data();
    if (auto *image = dynamic_cast<TDBImage *>(component)) {
        // An empty picture leaves the clipboard as it was, and the JPEG and plain branches keep to
        // the same rule.
        if (!image->Picture().isNull())
            QGuiApplication::clipboard()->setImage(image->Picture());
    } else if (auto *jpeg = dynamic_cast<TkDBJPEGImage *>(component)) {
        const TField *field = JpegField(jpeg);
        // The stored bytes are taken first, so the JPEG is passed on without being encoded again.
        // The control's own bytes serve when the field is missing or null.
        QByteArray bytes = field && !field->IsNull() ? field->AsBytes() : jpeg->DBJPEGImage()->JpegBytes();
        if (bytes.isEmpty())
            return;
        QBuffer stream(&bytes);
        StreamToClipboardFormat(&stream, QStringLiteral("image/jpeg"));
    } else if (auto *plain = dynamic_cast<TEditImage *>(component)) {
        // An empty picture puts nothing there; a picture goes in its own format and as a picture.
        if (!plain->HasPicture())
            return;
        // The original bytes travel next to the decoded image, which holds one frame only, so an
        // animated GIF can survive the copy. The clipboard takes ownership of the object, so it is
        // not deleted here.
        auto *data = new QMimeData;
        data->setImageData(plain->PictureImage());
        int kind = -1;
        PlainPictureField(*this, plain, kind);
        data->setData(kind == 2071 ? QStringLiteral("image/gif") : QStringLiteral("image/png"), plain->PictureBytes());
        QGuiApplication::clipboard()->setMimeData(data);
    }
}

void TClientEdit::Cut1Click()
{
    QObject *component = PopupComponent.data();
    // Copying has to come first, because clearing the field destroys the picture. It runs for
    // read-only fields as well; only the clearing below is held back for them.
    Copy1Click();
    if (auto *image = dynamic_cast<TDBImage *>(component)) {
        if (TField *field = image->Field(); field && !image->ReadOnly && !field->ReadOnly) {
            // The bitmap's record stays in its editing state, whereas the JPEG and plain branches
            // post theirs at once.
            EnsureRecordEditing(field->DataSet());
            field->Clear();
        }
    } else if (auto *jpeg = dynamic_cast<TkDBJPEGImage *>(component)) {
        if (TField *field = JpegField(jpeg); field && !jpeg->ReadOnly && !field->ReadOnly) {
            EnsureRecordEditing(field->DataSet());
            field->Clear();
            PostRecord(field->DataSet());
        }
    } else if (auto *plain = dynamic_cast<TEditImage *>(component)) {
        int kind = -1;
        if (TField *field = PlainPictureField(*this, plain, kind)) {
            EnsureRecordEditing(field->DataSet());
            field->Clear();
            PostRecord(field->DataSet());
        }
        // The control does not follow its field by itself, so it is emptied here too, and also
        // when no field was found.
        plain->ClearPicture();
    }
}

void TClientEdit::Paste1Click()
{
    QObject *component = PopupComponent.data();
    // Tested again because the clipboard may have changed since the menu was opened.
    if (!ClipboardHasPicture())
        return;
    if (auto *image = dynamic_cast<TDBImage *>(component)) {
        image->LoadPicture(ClipboardPicture());
    } else if (auto *jpeg = dynamic_cast<TkDBJPEGImage *>(component)) {
        TField *field = JpegField(jpeg);
        if (!field || jpeg->ReadOnly || field->ReadOnly)
            return;
        // JPEG data as it is; any other picture encoded as JPEG.
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        // Empty when the clipboard offers no JPEG data, which is what sends the code into the
        // encoding branch.
        QByteArray bytes = data ? data->data(QStringLiteral("image/jpeg")) : QByteArray();
        if (bytes.isEmpty()) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // A null picture cannot be saved, so clipboard content that does not decode ends here
            // with the field untouched. The 100 asks for the best JPEG quality, as encoding loses
            // detail.
            if (!ClipboardPicture().save(&buffer, "JPEG", 100))
                return;
        }
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        jpeg->DBJPEGImage()->DBLoadFromStream(&stream);
    } else if (auto *plain = dynamic_cast<TEditImage *>(component)) {
        int kind = -1;
        PlainPictureField(*this, plain, kind);
        // Any kind other than 2071 is encoded as PNG. StorePlainPicture makes the same split when
        // it names the format for the control, so the two places have to change together.
        StorePlainPicture(*this, plain, PictureFieldBytes(ClipboardPicture(), kind == 2071 ? 2071 : 2061));
    }
}

void TClientEdit::FileOpenBMPAccept(const QString &FileName)
{
    auto *image = dynamic_cast<TDBImage *>(PopupComponent.data());
    QImage picture;
    // A file that cannot be decoded changes nothing, and no message is shown.
    if (image && picture.load(FileName))
        image->LoadPicture(picture);
}

void TClientEdit::FileOpenJPEGAccept(const QString &FileName)
{
    if (auto *jpeg = dynamic_cast<TkDBJPEGImage *>(PopupComponent.data()))
        jpeg->DBJPEGImage()->DBLoadFromFile(FileName);
}

void TClientEdit::FileOpen1Accept(const QString &FileName)
{
    auto *plain = dynamic_cast<TEditImage *>(PopupComponent.data());
    QImage picture;
    // The fixed 2061 leads to PNG encoding, even for a file that already is a PNG. Fields of kind
    // 2071 go to FileOpenGifAccept instead, since StorePlainPicture would announce these bytes as
    // GIF for them.
    if (plain && picture.load(FileName))
        StorePlainPicture(*this, plain, PictureFieldBytes(picture, 2061));
}

void TClientEdit::FileOpenGifAccept(const QString &FileName)
{
    auto *plain = dynamic_cast<TEditImage *>(PopupComponent.data());
    if (!plain)
        return;
    bool ok = false;
    QByteArray bytes = ReadFile(FileName, ok);
    // ReadFile has already shown the error.
    if (!ok)
        return;
    // A GIF keeps its bytes, so that it stays animated; any other picture becomes one.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format is found from the content, not from the extension, so a PNG renamed to "x.gif" is
    // converted as well.
    if (QImageReader(&buffer).format() != "gif") {
        QImage picture;
        if (!picture.loadFromData(bytes))
            return;
        bytes = PictureFieldBytes(picture, 2071);
    }
    StorePlainPicture(*this, plain, bytes);
}

void TClientEdit::FileSaveAs1Accept(const QString &FileName)
{
    QObject *component = PopupComponent.data();
    if (auto *image = dynamic_cast<TDBImage *>(component)) {
        // The stored bytes are written unchanged. The extension chosen in the dialog therefore
        // does not convert anything: the file has the format the field holds.
        if (const TField *field = image->Field(); field && !field->IsNull())
            WriteFile(FileName, field->AsBytes());
    } else if (auto *jpeg = dynamic_cast<TkDBJPEGImage *>(component)) {
        if (const TField *field = JpegField(jpeg); field && !field->IsNull())
            WriteFile(FileName, field->AsBytes());
    } else if (auto *plain = dynamic_cast<TEditImage *>(component)) {
        if (plain->HasPicture())
            WriteFile(FileName, plain->PictureBytes());
    }
}

void TClientEdit::InsertPictureClick()
{
    // Set by ImagePopupPopup. A missing or unknown value falls through to PNG both in the filter
    // choice and in the dispatch below, so a new action name has to be added to both chains.
    const QString action = InsertPicture->property("Action").toString();
    QString filter = QStringLiteral("PNG datoteke|*.png");
    if (action == QLatin1String("FileOpenBMP"))
        filter = QStringLiteral("BMP datoteke|*.bmp");
    else if (action == QLatin1String("FileOpenJPEG"))
        filter = QStringLiteral("JPEG datoteke|*.jpg");
    else if (action == QLatin1String("FileOpenGif"))
        filter = QStringLiteral("Gif datoteke|*.gif");
    QString file;
    if (!AskOpenFile(this, filter, file))
        return;
    if (action == QLatin1String("FileOpenBMP"))
        FileOpenBMPAccept(file);
    else if (action == QLatin1String("FileOpenJPEG"))
        FileOpenJPEGAccept(file);
    else if (action == QLatin1String("FileOpenGif"))
        FileOpenGifAccept(file);
    else
        FileOpen1Accept(file);
}

void TClientEdit::SavePictureClick()
{
    bool known = false;
    const TPictureControl control = PictureControlOf(PopupComponent.data(), known);
    // Without this test an unknown component would pass for a plain picture and open the dialog.
    if (!known)
        return;
    TFileDialogRequest r;
    r.Owner = this;
    r.Filter = QStringLiteral("Datoteke s slikami|*.bmp;*.gif;*.tiff;*.jpeg,*.png");
    r.DefaultExt = control == TPictureControl::Bitmap ? QStringLiteral("*.bmp")
                   : control == TPictureControl::Jpeg ? QStringLiteral("*.jpg")
                                                      : QStringLiteral("*.png");
    QString file;
    if (Dialogs().SaveFile(r, file) && !file.isEmpty())
        FileSaveAs1Accept(file);
}

// ---- file fields ----------------------------------------------------------------------------------------------

void TClientEdit::BlobTextPopupPopup()
{
    // Also called by the import and export clicks, which use the enabled states set here as their
    // permission.
    const TBlobFields b = BlobFieldsOf(PopupComponent.data());
    // Changing the file needs a writable blob field and an edit whose Tag is 1. With Tag 1 and an
    // empty name, Import and Delete are on while Export and Open are off.
    const bool change = b.Blob && !b.Blob->ReadOnly && b.Edit->property("Tag").toInt() == 1;
    // Whether a file is stored is judged by its name alone, without reading the blob. This works
    // only as long as name and blob are written and cleared together, as FileOpenAccept and
    // BlobPBrisiClick do.
    const bool stored = b.Name && !b.Name->IsNull() && !b.Name->AsString().isEmpty();
    BlobPBrisi->setEnabled(change);
    BlobPUvozi->setEnabled(change);
    BlobPIzvozi->setEnabled(stored);
    BlobPOdpri->setEnabled(stored);
}

void TClientEdit::FileOpenAccept(const QString &FileName)
{
    const TBlobFields b = BlobFieldsOf(PopupComponent.data());
    if (!b.Blob || !b.Name)
        return;
    bool ok = false;
    // The file is read completely before the record is touched, so a failed read does not leave
    // the record in its editing state.
    const QByteArray bytes = ReadFile(FileName, ok);
    if (!ok)
        return;
    TDataSet *record = b.Blob->DataSet();
    EnsureRecordEditing(record);
    b.Blob->SetAsBytes(bytes);
    // The name is stored without its folder: "C:/docs/a.pdf" becomes "a.pdf".
    b.Name->SetAsString(QFileInfo(FileName).fileName());
    PostRecord(record);
}

QString TClientEdit::FileSaveAsBeforeExecute()
{
    const TBlobFields b = BlobFieldsOf(PopupComponent.data());
    // Returns the name exactly as stored; BlobPIzvoziClick reduces it to a usable file name before
    // suggesting it.
    return b.Name ? b.Name->AsString() : QString();
}

void TClientEdit::FileSaveAsAccept(const QString &FileName)
{
    const TBlobFields b = BlobFieldsOf(PopupComponent.data());
    if (b.Blob)
        WriteFile(FileName, b.Blob->AsBytes());
}

void TClientEdit::BlobPUvoziClick()
{
    // Refreshes the enabled states for the current component, so the test below also holds when
    // this method runs without the menu having been opened.
    BlobTextPopupPopup();
    QString file;
    if (BlobPUvozi->isEnabled() && AskOpenFile(this, QStringLiteral("Vse datoteke|*.*"), file))
        FileOpenAccept(file);
}

void TClientEdit::BlobPIzvoziClick()
{
    BlobTextPopupPopup();
    if (!BlobPIzvozi->isEnabled())
        return;
    TFileDialogRequest r;
    r.Owner = this;
    r.Filter = QStringLiteral("Vse datoteke|*.*");
    r.FileName = SafeStoredFileName(FileSaveAsBeforeExecute());
    QString file;
    if (Dialogs().SaveFile(r, file) && !file.isEmpty())
        FileSaveAsAccept(file);
}

void TClientEdit::BlobPBrisiClick()
{
    const TBlobFields b = BlobFieldsOf(PopupComponent.data());
    // The same conditions that enable the entry in BlobTextPopupPopup, tested directly; a change
    // to one belongs in the other.
    if (!b.Blob || !b.Name || b.Blob->ReadOnly || b.Edit->property("Tag").toInt() != 1)
        return;
    TDataSet *record = b.Blob->DataSet();
    EnsureRecordEditing(record);
    // Blob and name are cleared within one edit and posted together, so no name is left that would
    // make the record look as if it still held a file.
    b.Blob->Clear();
    b.Name->Clear();
    PostRecord(record);
}

void TClientEdit::BlobPOdpriClick()
{
    TksDM &dm = *ksDM;
    const TBlobFields b = BlobFieldsOf(PopupComponent.data());
    if (!b.Blob || !b.Name || b.Name->IsNull())
        return;
    // Only the stored name's last level, in the session's temporary folder.
    QString name = SafeStoredFileName(b.Name->AsString());
    // A stored name such as ".." or one that ends in a slash has no usable last level, so nothing
    // is written or opened.
    if (name.isEmpty())
        return;
    const QString path = QDir(dm.SessionTempFolder()).filePath(name);
    // The path depends on the name alone, so two records with the same stored file name share one
    // temporary file, and the later one replaces the earlier.
    if (!WriteFile(path, b.Blob->AsBytes()))
        return;
    // Registered before opening, so the copy is on the list of temporary files even if no program
    // can open it.
    dm.AddToTempFiles(path);
    OpenStoredFile(dm, path);
}

// ---- memo texts -----------------------------------------------------------------------------------------------

void TClientEdit::MemoPopupPopup()
{
    auto *memo = qobject_cast<QPlainTextEdit *>(PopupComponent.data());
    const QString text = memo ? memo->toPlainText() : QString();
    // The text is searched anew at each opening, so the entry follows what is in the memo now,
    // including edits not yet stored.
    VerifyXMLDSigPup->setEnabled(memo && MemoOffersSignatureCheck(text));
    UrediVsebinoPup->setEnabled(memo && ksDM && !ksDM->Quellith_Version.isEmpty());
    // Print and Save work on the field-bound memo only, so a plain editor gets neither, though its
    // cut, copy and paste entries still work. Casting a null memo gives null and turns both off.
    const bool dataMemo = dynamic_cast<TDBMemo *>(memo) != nullptr;
    NatisniVsebinoPup->setEnabled(dataMemo);
    ShraniVsebinoPup->setEnabled(dataMemo);
}

void TClientEdit::NatisniVsebinoPupClick()
{
    TksDM &dm = *ksDM;
    auto *memo = dynamic_cast<TDBMemo *>(PopupComponent.data());
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    // The field's specification is found by view and field name together, because a field name
    // alone may occur in several views. It supplies the caption for the heading; without a
    // matching row nothing is printed.
    if (!memo || !specs || !specs->Active() ||
        !kLocate(specs, QStringLiteral("ksViewId;FieldName"),
                 {Variant(Request.Body().Master_ksViewId()), Variant(memo->DataField())}))
        return;
    const QString caption = specs->FieldByName(QStringLiteral("Caption"))->AsString();
    // toPlainText separates paragraphs with a line feed, so the split gives the printer one entry
    // for each of them.
    PrintPlainText(memo->toPlainText().split(QLatin1Char('\n')),
                   dm.DoLocalize(753, QStringLiteral("Vsebina polja \"%s1%\""), {caption}), windowTitle(), memo->font(), false);
}

void TClientEdit::ShraniVsebinoPupClick()
{
    TksDM &dm = *ksDM;
    auto *memo = dynamic_cast<TDBMemo *>(PopupComponent.data());
    if (!memo)
        return;
    QString text = memo->toPlainText();
    TFileDialogRequest r;
    r.Owner = this;
    r.Filter = dm.DoLocalize(754, QStringLiteral("TXT datoteke|*.txt|XML datoteke|*.xml|XSD datoteke|*.xsd"));
    // The guessed type sets both the preselected filter and the default extension, so text with
    // tags is offered as XML and anything else as TXT.
    r.FilterIndex = MemoSaveFilterIndex(text);
    r.DefaultExt = r.FilterIndex == 2 ? QStringLiteral(".xml") : QStringLiteral(".txt");
    // The correction changes the local copy only; the memo and its field keep their text.
    if (dm.SQLServerName.toUpper().contains(QLatin1String("ORACLE")) && IsIso88592Xml(text))
        FixIso88592Chars(text);
    QString file;
    if (!Dialogs().SaveFile(r, file) || file.isEmpty())
        return;
    // A document that declares ISO-8859-2 is written in it, any other text in UTF-8.
    QStringEncoder latin2("ISO-8859-2");
    // isValid is false when Qt has no converter of that name, and UTF-8 is used then.
    const bool inLatin2 = IsIso88592Xml(text) && latin2.isValid();
    QByteArray bytes;
    // Line feeds become CR LF, and the last line gets an ending too: "a" and "b" on two lines are
    // written as "a\r\nb\r\n". An empty memo gives a file with a single line end.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        bytes += inLatin2 ? QByteArray(latin2.encode(line)) : line.toUtf8();
        bytes += "\r\n";
    }
    // WriteFile reports its own failure, so the confirmation appears only after a complete write.
    if (WriteFile(file, bytes))
        ShowInfoBox(dm.DoLocalize(755, QStringLiteral("Podatki shranjeni v datoteko \"%s1%\"."), {file}));
}

void TClientEdit::VerifyXMLDSigPupClick()
{
    // The text comes from the memo, not from the field, so the check sees exactly what is on
    // screen.
    if (auto *memo = qobject_cast<QPlainTextEdit *>(PopupComponent.data()))
        ksDM->Show_VerifyXMLSigForm(VerifyXMLDSigPup, false, memo->toPlainText());
}

void TClientEdit::UrediVsebinoPupClick()
{
    TksDM &dm = *ksDM;
    auto *memo = dynamic_cast<TDBMemo *>(PopupComponent.data());
    TClientDataSet *specs = dm.ksViewSpecCDS.get();
    // Here the specification is found by the memo's Tag, unlike in printing, where view and field
    // name are used.
    if (!memo || !specs || !specs->Active() ||
        !kLocate(specs, QStringLiteral("ksViewSpecId"), {Variant(memo->property("Tag").toInt())}))
        return;
    // A memo that cannot be edited still opens in the editor for reading. The flag is tested again
    // below, so nothing comes back from there into the memo.
    const bool readOnly = !IsCompEditable(memo);
    const int kind = StrToIntDef(specs->FieldByName(QStringLiteral("ksSfkId"))->AsString().trimmed(), -1);
    // Three kinds switch the sql flag on, and two of them also select a mode: 2073 gives 1 and
    // 2074 gives 2. Kind 2056 and all others use mode 0.
    const bool sql = kind == 2056 || kind == 2073 || kind == 2074;
    const int mode = kind == 2073 ? 1 : kind == 2074 ? 2 : 0;
    int viewId = -1;
    if (sql) {
        // A ksViewId in the edited record itself takes precedence over the one in the request.
        // Text there that is not a number gives -1, not the request's value.
        const TField *own = ClientDataSet && ClientDataSet->Active() ? ClientDataSet->FindField(QStringLiteral("ksViewId"))
                                                                   : nullptr;
        viewId = own && !own->IsNull() ? StrToIntDef(own->AsString(), -1) : Request.Body().Master_ksViewId();
    }
    const QString text = memo->toPlainText();
    QString result;
    OpenSyntaxEditor(mode, text, sql, viewId, readOnly, result);
    // An empty result counts as no change, so the memo cannot be emptied from the editor. Leaving
    // on identical text avoids putting the record into its editing state for nothing.
    if (result.isEmpty() || result == text || readOnly)
        return;
    // The record is made ready before the memo's text changes, because the memo is bound to one of
    // its fields.
    if (TField *field = memo->Field())
        EnsureRecordEditing(field->DataSet());
    memo->setPlainText(result);
    ciTestExit();
}

// ---- the HTML copy of a rich-text field -----------------------------------------------------------------------

QString TClientEdit::RichViewXhtml(const QByteArray &Document, const QString &Folder, const QString &Prefix)
{
    QTextDocument document;
    TRVStyle style;
    // An empty field skips the loading, and the conversion then runs on an empty document.
    if (!Document.isEmpty())
        LoadRvDocument(Document, document, style);
    int number = 0;
    // The hook receives each picture's bytes, writes them to a file and returns the reference to
    // put into the XHTML. It captures local variables by reference, so it may be used only during
    // this call. With prefix "p_" two PNG pictures become "p_1.png" and "p_2.png".
    const TRvPictureHook hook = [&](const QByteArray &bytes, const QString &, int, int) -> QString {
        // QBuffer needs an array it may modify, and the argument is constant. The copy shares its
        // data, so it costs little.
        QByteArray data = bytes;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QString ext = QString::fromLatin1(QImageReader(&buffer).format()).toLower();
        // A format Qt does not recognise gets the png extension, while its bytes are still written
        // as they are.
        if (ext.isEmpty())
            ext = QStringLiteral("png");
        const QString name = Prefix + QString::number(++number) + QLatin1Char('.') + ext;
        // Folder and name are simply joined, so Folder has to end with a separator. A failed write
        // throws out of the conversion, and the callers then leave the stored text as it was.
        WriteWholeFile(Folder + name, bytes);
        // The reference starts with a token in place of the real path, so the stored text does not
        // depend on the session's temporary folder.
        return kImageAttachmentFolderToken + name;
    };
    // Without a folder there is nowhere to put picture files, so the hook is left out.
    const QByteArray xhtml = Folder.isEmpty() ? RvToXhtml(document, style) : RvToXhtml(document, style, hook);
    return QString::fromUtf8(xhtml);
}

void TClientEdit::RichTextExitCompanions(QWidget *Control, const QString &FieldName)
{
    TksDM &dm = *ksDM;
    TClientDataSet *record = ClientDataSet.get();
    if (!record || !record->Active())
        return;
    const QString plain = PlainVariantFileName(FieldName, dm.Language);
    // The companion holds a text version of the rich-text field for the session's language. Null
    // means that the record has none, and filling it is skipped.
    TField *companion = record->FindField(plain);
    if (auto *edit = dynamic_cast<TDBRichEdit *>(Control)) {
        if (companion) {
            EnsureRecordEditing(record);
            companion->SetAsString(edit->toPlainText());
        }
        // This kind of editor gets a plain-text companion only; the HTML copy below is made for
        // the other one.
        return;
    }
    auto *view = dynamic_cast<TDBRichViewEdit *>(Control);
    if (!view)
        return;
    if (companion && record->FindField(FieldName + QStringLiteral("_Plain"))) {
        if (plain == QLatin1String("RT_LayerHeader_Plain") || plain == QLatin1String("RT_LayerFooter_Plain")) {
            // A report layer keeps its document as XHTML, its pictures in the session's folder.
            try {
                const QString folder = dm.SessionTempFolder();
                QDir().mkpath(folder);
                // A temporary file name without its extension keeps the pictures of separate runs
                // apart: "ab12.tmp" gives the prefix "ab12_", and so "ab12_1.png".
                const QString prefix = QFileInfo(CreateTempFileName(dm.ApplicationId, dm.kuaSessionId)).completeBaseName() +
                                       QLatin1Char('_');
                // The conversion is finished before the record is put into its editing state, so
                // an exception leaves the record untouched.
                const QString xhtml = CleanPlaceholderHtml(RichViewXhtml(view->SaveNative(), folder, prefix));
                EnsureRecordEditing(record);
                companion->SetAsString(xhtml);
            } catch (const std::exception &e) {
                // The layer keeps its former text; the document itself is saved all the same.
                dm._ClientLog(QStringLiteral("RichTextExitCompanions %1: %2").arg(FieldName, QString::fromUtf8(e.what())), false, true);
            }
        } else {
            EnsureRecordEditing(record);
            // The placeholder tags collected from the document are added after the visible text,
            // so the companion contains them as well.
            companion->SetAsString(view->toPlainText() + CollectPlaceholderTags(*view->document()));
        }
    }
    // The HTML copy does not depend on the companion: it is renewed for any editable view, even
    // when no plain-text field exists.
    if (!view->isReadOnly())
        SaveRichViewHTML(view);
}

void TClientEdit::SaveRichViewHTML(QWidget *Editor)
{
    // The editor's own document: what was edited in place is not in the field before the record posts.
    if (auto *view = dynamic_cast<TDBRichViewEdit *>(Editor)) {
        // The bound editor knows its field, while the other editor below carries the field name in
        // its "DataField" property. Both end in the overload that takes a name and the document's
        // bytes.
        if (const TField *field = view->Field())
            SaveRichViewHTML(field->FieldName(), view->SaveNative());
    } else if (auto *edit = dynamic_cast<TRichViewEdit *>(Editor)) {
        SaveRichViewHTML(Editor->property("DataField").toString(), edit->SaveNative());
    }
}

void TClientEdit::SaveRichViewHTML(const QString &DataField, const QByteArray &Document)
{
    TksDM &dm = *ksDM;
    TClientDataSet *record = ClientDataSet.get();
    if (!record || !record->Active() || DataField.isEmpty())
        return;
    // The field for the session's language is tried first, then the general one ending in "_HTML".
    // If the record has neither, the document is not converted at all.
    TField *html = record->FindField(HtmlVariantFileName(DataField, dm.Language));
    if (!html)
        html = record->FindField(DataField + QStringLiteral("_HTML"));
    if (!html)
        return;
    // The record's pictures go to one folder under one prefix, kept across its saves.
    QString prefix, folder;
    // A record without an intMessageId field leaves folder and prefix empty, and RichViewXhtml
    // then writes no picture files.
    if (const TField *message = record->FindField(QStringLiteral("intMessageId"))) {
        if (!message->IsNull() && !message->AsString().isEmpty()) {
            // A stored record uses its id followed by the marker, so each later save arrives at
            // the same folder and the same file names.
            prefix = message->AsString() + kImageAttachmentMarker;
        } else {
            // A record without an id yet cannot name its folder by it. The prefix comes from the
            // request object's parameters instead, and a fresh temporary name is added to them
            // when none is found there.
            IXMLCurObject object = Request.Body().CurObject();
            QString params = object.Params();
            bool found = false;
            QString value = LineValue(params, QStringLiteral("RVImgPrefixId"), found);
            if (value.isEmpty()) {
                value = QFileInfo(CreateTempFileName(dm.ApplicationId, dm.kuaSessionId)).fileName();
                // The parameters are one entry per line, so a line break is needed only if
                // something already stands before the new entry.
                if (!params.isEmpty())
                    params += QStringLiteral("\r\n");
                params += QStringLiteral("RVImgPrefixID=") + value;
                object.Set_Params(params);
            }
            prefix = value + kImageAttachmentMarker;
        }
        // The closing slash is required, because RichViewXhtml appends the file name directly to
        // the folder.
        folder = dm.SessionTempFolder() + prefix + QLatin1Char('/');
        QDir().mkpath(folder);
        dm.AddToTempFiles(folder);
    }
    try {
        // The conversion runs before SetAsString is called, so an exception, for instance from
        // writing a picture, never leaves half a text in the field.
        html->SetAsString(RichViewXhtml(Document, folder, prefix));
    } catch (const std::exception &e) {
        // The field keeps its former copy.
        dm._ClientLog(QStringLiteral("SaveRichViewHTML %1: %2").arg(DataField, QString::fromUtf8(e.what())), false, true);
    }
}

// ---- the route length -----------------------------------------------------------------------------------------

void TClientEdit::OpenGoogleMaps()
{
    QString start, destination;
    QString field1, field2;
    TClientDataSet *record = ClientDataSet.get();
    // The two places come from the master record. Without a record or a master the strings stay
    // empty, and the map still opens.
    if (TClientDataSet *master = record ? GetMasterClientDataSet(record, field1, field2) : nullptr) {
        if (const TField *f = master->FindField(QStringLiteral("StartPlaceCaption")))
            start = f->AsString();
        if (const TField *f = master->FindField(QStringLiteral("DestinationPlaceCaption")))
            destination = f->AsString();
        if (const TField *f = master->FindField(QStringLiteral("ibStateCaption")); f && !f->AsString().isEmpty())
            destination += QStringLiteral(", ") + f->AsString();
    }
    int metres = 0;
    {
        // The inner block destroys the dialog before the record is changed, so the length has to
        // be taken out of it first. Any result other than mrOk leaves the record as it was.
        TGoogleMapFrm map(this);
        map.LoadMap(start, destination);
        if (Dialogs().ExecModalForm(&map) != mrOk)
            return;
        metres = map.dolzinaM;
    }
    // The map can be used without an open record, in which case its result has nowhere to go.
    if (!record || !record->Active())
        return;
    EnsureRecordEditing(record);
    TField *quantity = record->FindField(QStringLiteral("Quantity"));
    if (!quantity)
        return;
    // The length arrives in whole metres and is stored in kilometres. Dividing by 1000.0 rather
    // than 1000 keeps the fraction: 1500 gives 1.5, not 1.
    quantity->SetAsFloat(RoundMoney(metres / 1000.0));
    // The amount is worked out from the quantity as read back from its field, so it agrees with
    // the rounded value: 1.5 at a price of 0.4 gives 0.6.
    if (TField *amount = record->FindField(QStringLiteral("Amount"))) {
        const TField *price = record->FindField(QStringLiteral("PricePerUnit"));
        // Without a price the amount is cleared, since the former one would belong to the old
        // length.
        if (!price || price->IsNull() || price->AsString().trimmed().isEmpty() || quantity->IsNull())
            amount->Clear();
        else
            amount->SetAsFloat(quantity->AsFloat() * price->AsFloat());
    }
}
