// The edit form's content fields: the picture pop-up's enabling and its clipboard, file fields with their
// stored names, what a memo's text offers, and the HTML copy of a rich-text field with its one prefix.
#include "tests/Client/edit/EditFormFixture.h"

#include "Client/controls/JpgImg.h"
#include "Client/controls/kDBEdit.h"
#include "Client/edit/TEditContent.h"
#include "Client/edit/TEditControls.h"
#include "Client/edit/TEditRecord.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBImage.h"
#include "Platform/dbctrls/DBMemo.h"
#include "Platform/richtext/DBRichViewEdit.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/GifWriter.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>

namespace {

QByteArray Encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Blue all over but for one red pixel at (1, 1), so a test that reads the picture back can check
// both colours and the position.
QImage Picture()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.setPixel(1, 1, qRgb(255, 0, 0));
    return image;
}

// No format name is given to the reader, so it tells the format from the bytes themselves. The
// copy is needed because QBuffer takes a pointer to a changeable array.
QByteArray FormatOf(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).format();
}

// One field of a test record. An invalid Value leaves the field null, which is not the same as
// giving it an empty text.
struct TField_
{
    QString Name;
    TFieldType Type;
    QVariant Value;
};

// Builds a form over typed fields, blobs among them. Metadata and kinds come first, then the form,
// then its data, and the controls last, because each step reads what the earlier ones left.
class EditContent : public EditFormTest
{
protected:
    // The form over the view's specifications, its record with typed fields, built.
    TClientEdit &Built(const std::vector<TSpecRow> &specs, const std::vector<TField_> &fields)
    {
        std::vector<std::vector<Variant>> kinds;
        for (const TSpecRow &s : specs)
            kinds.push_back({Variant(s.Kind), Variant(QStringLiteral("K%1").arg(s.Kind))});
        Metadata(OneTab, specs);
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;Code:s"), kinds);
        // Made without record fields; the typed record takes their place below, before the
        // controls are built.
        TClientEdit &f = Form(QString());
        TClientDataSet cds;
        // Only ftWideString is given a length, here 200 characters; the other types are added with
        // size 0.
        for (const TField_ &v : fields)
            cds.FieldDefs()->Add(v.Name, v.Type, v.Type == ftWideString ? 200 : 0);
        cds.CreateDataSet();
        cds.Append();
        for (const TField_ &v : fields)
            if (!v.Value.isNull())
                v.Type == ftBlob ? cds.FieldByName(v.Name)->SetAsBytes(v.Value.toByteArray())
                                 : cds.FieldByName(v.Name)->SetAsString(v.Value.toString());
        cds.Post();
        // The posted row would otherwise stay in the change log as an insert; merged, it stands as
        // a record that was loaded unchanged.
        cds.MergeChangeLog();
        f.ClientDataSet->Close();
        f.ClientDataSet->SetData(cds.Data());
        f.ClientDataSet->First();
        // Builds the controls from the specifications and the record, so it has to come after
        // SetData.
        f.DoAfterCreate(&f);
        return f;
    }
    TField *Field(const QString &name) const { return form->ClientDataSet->FieldByName(name); }
    static TSpecRow Spec(int id, const char *name, int kind)
    {
        return TSpecRow(id, QString::fromLatin1(name)).OfKind(kind).With(QStringLiteral("EditEnabled"), QStringLiteral("1"));
    }
};

// ---- pictures -------------------------------------------------------------------------------------------------

TEST(PictureMenu, EnablingByControlFieldAndClipboard)
{
    using C = TPictureControl;
    // The flags are Null, ReadOnly and Clipboard in that order, and a dot is a disabled item. A
    // null Bitmap with nothing on the clipboard keeps Insert alone; a read-only one with a picture
    // keeps Copy and Save. For Plain neither null nor read-only disables anything, and Paste alone
    // follows the clipboard.
    struct
    {
        C Control;
        bool Null, ReadOnly, Clipboard;
        const char *Enabled; // Copy, Cut, Paste, Insert, Save
    } cases[] = {
            {C::Bitmap, false, false, true, "CXPIS"}, {C::Bitmap, true, false, false, "...I."},
            {C::Bitmap, false, true, true, "C...S"},  {C::Jpeg, false, false, false, "CX.IS"},
            {C::Jpeg, true, false, true, "..PI."},    {C::Jpeg, true, true, true, "....."},
            {C::Plain, true, true, false, "CX.IS"},   {C::Plain, true, true, true, "CXPIS"},
    };
    for (const auto &c : cases) {
        const TPictureMenuState s = PictureMenuState(c.Control, c.Null, c.ReadOnly, c.Clipboard);
        const QString got = QString(s.Copy ? u'C' : u'.') + (s.Cut ? u'X' : u'.') + (s.Paste ? u'P' : u'.') +
                            (s.Insert ? u'I' : u'.') + (s.Save ? u'S' : u'.');
        EXPECT_EQ(got, QString::fromLatin1(c.Enabled)) << int(c.Control) << c.Null << c.ReadOnly << c.Clipboard;
    }
}

TEST(PictureMenu, AGifIsWrittenThatReadsBackWithItsColours)
{
    // RGB32 has no alpha channel, so without the conversion the pixel at (0, 0) could not be made
    // transparent.
    QImage image = Picture().convertToFormat(QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    const QByteArray gif = EncodeGif(image);
    ASSERT_TRUE(gif.startsWith("GIF89a"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(gif, "GIF"));
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixelColor(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(back.pixelColor(5, 5), QColor(0, 0, 255));
    // Only the alpha is compared, as the colour behind a fully transparent pixel does not matter.
    EXPECT_EQ(qAlpha(back.pixel(0, 0)), 0);
    // An image without pixels gives no bytes at all, not a GIF with an empty frame.
    EXPECT_TRUE(EncodeGif(QImage()).isEmpty());
}

// One JPEG is pasted into kinds 2061, 2071 and 2001 in turn. The first two must encode it anew, as
// png and gif; the third stores a jpeg.
TEST_F(EditContent, AJpegOnTheClipboardIsStoredAsTheFieldsOwnFormat)
{
    TClientEdit &f = Built({Spec(1, "Png", 2061), Spec(2, "Gif", 2071), Spec(3, "Foto", 2001)},
                           {{QStringLiteral("Png"), ftBlob, QVariant()},
                            {QStringLiteral("Gif"), ftBlob, QVariant()},
                            {QStringLiteral("Foto"), ftBlob, QVariant()}});
    // The clipboard takes ownership of the QMimeData, so it is not deleted here, and it serves all
    // three pastes.
    auto *data = new QMimeData;
    data->setData(QStringLiteral("image/jpeg"), Encoded(Picture(), "JPEG"));
    QGuiApplication::clipboard()->setMimeData(data);
    struct
    {
        const char *Name;
        QByteArray Format;
    } cases[] = {{"Png", "png"}, {"Gif", "gif"}, {"Foto", "jpeg"}};
    for (const auto &c : cases) {
        const QString name = QString::fromLatin1(c.Name);
        QWidget *control = Control(name);
        ASSERT_NE(control, nullptr) << c.Name;
        // The pop-up works on the TEditImage inside a picture's panel. A control without such a
        // child is the target itself.
        QWidget *target = control->findChild<TEditImage *>() ? control->findChild<TEditImage *>() : control;
        f.PopupComponent = target;
        ASSERT_TRUE(f.ImagePopupPopup()) << c.Name;
        EXPECT_TRUE(f.Paste1->isEnabled()) << c.Name;
        // The insert item carries the name of the file action that suits the target. The one item
        // is shared by the three fields, so preparing the menu has to set it anew each time.
        EXPECT_EQ(f.InsertPicture->property("Action").toString(),
                  name == QLatin1String("Png") ? QStringLiteral("FileOpen1")
                  : name == QLatin1String("Gif") ? QStringLiteral("FileOpenGif")
                                                 : QStringLiteral("FileOpenJPEG"))
                << c.Name;
        f.Paste1Click();
        EXPECT_EQ(FormatOf(Field(name)->AsBytes()), c.Format) << c.Name;
        if (auto *image = dynamic_cast<TEditImage *>(target)) {
            EXPECT_TRUE(image->HasPicture()) << c.Name;
        }
    }
    // Cut empties a plain picture and its field; copying an empty picture leaves the clipboard alone.
    f.PopupComponent = Control(QStringLiteral("Png"))->findChild<TEditImage *>();
    f.Cut1Click();
    EXPECT_TRUE(Field(QStringLiteral("Png"))->IsNull());
    EXPECT_FALSE(f.ImagePopup->isVisible());
    // Cutting also puts the picture on the clipboard, as png, in place of the JPEG that was there.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")).isEmpty());
    // Cleared so that an image found afterwards could only come from the copy below, which has an
    // empty picture to work on.
    QGuiApplication::clipboard()->clear();
    f.Copy1Click();
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData() && QGuiApplication::clipboard()->mimeData()->hasImage());
    // Another control: the pop-up is refused.
    f.PopupComponent = &f;
    EXPECT_FALSE(f.ImagePopupPopup());
}

TEST_F(EditContent, AGifFromAFileKeepsItsBytesAndTheSaveFilterMatchesPng)
{
    TClientEdit &f = Built({Spec(1, "Gif", 2071)}, {{QStringLiteral("Gif"), ftBlob, QVariant()}});
    const QString file = env.Path(QStringLiteral("slika.gif"));
    const QByteArray gif = EncodeGif(Picture());
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(gif);
    out.close();
    f.PopupComponent = Control(QStringLiteral("Gif"))->findChild<TEditImage *>();
    // The accept step gets the file name directly, without a dialog. The field must equal the
    // file's bytes, which decoding and encoding again could change.
    f.FileOpenGifAccept(file);
    EXPECT_EQ(Field(QStringLiteral("Gif"))->AsBytes(), gif);
    // The patterns are separated by semicolons, but by a comma before *.png. Both have to split
    // the list, or "*.jpeg,*.png" would stay one pattern that matches neither kind of file.
    EXPECT_EQ(QtFileFilters(QStringLiteral("Datoteke s slikami|*.bmp;*.gif;*.tiff;*.jpeg,*.png")),
              QStringList{QStringLiteral("Datoteke s slikami (*.bmp *.gif *.tiff *.jpeg *.png)")});
}

// ---- file fields ----------------------------------------------------------------------------------------------

TEST_F(EditContent, AFileFieldOffersWhatItsStoredNameAndTagAllow)
{
    // With a name and an editable field everything is offered. Without a name there is nothing to
    // open or export under, so import and delete remain; a read-only field keeps just open and
    // export, which do not change it.
    struct
    {
        const char *Name;
        bool ReadOnly;
        const char *Enabled; // open, import, export, delete
    } cases[] = {{"pogodba.pdf", false, "OUIB"}, {"", false, ".U.B"}, {"pogodba.pdf", true, "O.I."}};
    for (const auto &c : cases) {
        TClientEdit &f = Built({Spec(1, "Datoteka", 2005)},
                               {{QStringLiteral("Datoteka"), ftBlob, QByteArray("%PDF")},
                                {QStringLiteral("DatotekaName"), ftWideString, QString::fromLatin1(c.Name)}});
        // Set after the controls are built, so the menu has to look at the field when it is about
        // to show.
        Field(QStringLiteral("Datoteka"))->ReadOnly = c.ReadOnly;
        // The name edit inside the file panel bears the object name PopupComponent; the menu works
        // on that edit, not on the panel around it.
        f.PopupComponent = Control(QStringLiteral("Datoteka"))->findChild<TkDBEdit *>(QStringLiteral("PopupComponent"));
        f.BlobTextPopupPopup();
        const QString got = QString(f.BlobPOdpri->isEnabled() ? u'O' : u'.') + (f.BlobPUvozi->isEnabled() ? u'U' : u'.') +
                            (f.BlobPIzvozi->isEnabled() ? u'I' : u'.') + (f.BlobPBrisi->isEnabled() ? u'B' : u'.');
        EXPECT_EQ(got, QString::fromLatin1(c.Enabled)) << c.Name << c.ReadOnly;
    }
}

TEST_F(EditContent, AFileIsImportedExportedAndOpenedUnderItsNamesLastLevel)
{
    TClientEdit &f = Built({Spec(1, "Datoteka", 2005)},
                           {{QStringLiteral("Datoteka"), ftBlob, QVariant()},
                            {QStringLiteral("DatotekaName"), ftWideString, QString()}});
    f.PopupComponent = Control(QStringLiteral("Datoteka"))->findChild<TkDBEdit *>(QStringLiteral("PopupComponent"));
    const QString source = env.Path(QStringLiteral("ponudba.txt"));
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write("vsebina");
    in.close();
    // Answers are laid down before the click, because the dialog opens and returns while the click
    // is being handled.
    dialogs.AnswerOpenFile({source});
    f.BlobPUvoziClick();
    EXPECT_EQ(Field(QStringLiteral("Datoteka"))->AsBytes(), QByteArray("vsebina"));
    // The import fills two fields: the bytes, and the name without the folder the file came from.
    EXPECT_EQ(Field(QStringLiteral("DatotekaName"))->AsString(), QStringLiteral("ponudba.txt"));

    // The export dialog starts on the stored name.
    const QString target = env.Path(QStringLiteral("izvoz.txt"));
    dialogs.AnswerSaveFile(target);
    f.BlobPIzvoziClick();
    // FileName is what the form proposed, while the answer was izvoz.txt, so the check sees the
    // proposal and not the user's choice.
    EXPECT_EQ(dialogs.Last().FileName, QStringLiteral("ponudba.txt"));
    QFile exported(target);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    EXPECT_EQ(exported.readAll(), QByteArray("vsebina"));

    // A stored name with folders opens as its last level in the session's folder.
    EnsureRecordEditing(f.ClientDataSet.get());
    Field(QStringLiteral("DatotekaName"))->SetAsString(QStringLiteral("../../x/porocilo.txt"));
    f.ClientDataSet->Post();
    QStringList opened;
    // The hook stands in for starting a program and records the path that would be opened.
    dm->ShellOpenStep = [&](const QString &file, const QString &) {
        opened << file;
        return 42;
    };
    f.BlobPOdpriClick();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QDir(dm->SessionTempFolder()).filePath(QStringLiteral("porocilo.txt")));
    // The field's bytes must already be on disk when the opening step gets the path.
    EXPECT_TRUE(QFile::exists(opened.first()));
    // The hook refers to the local list opened, so it is taken out before that list goes out of
    // scope.
    dm->ShellOpenStep = nullptr;

    f.BlobPBrisiClick();
    EXPECT_TRUE(Field(QStringLiteral("Datoteka"))->IsNull());
    // Deleting clears the name together with the bytes, so no name is left without a file.
    EXPECT_TRUE(Field(QStringLiteral("DatotekaName"))->IsNull());
}

// Both kinds of slash separate levels, and what follows the last one is kept: "../../etc/passwd"
// gives "passwd". A lone ".." gives an empty name, and characters such as ':' and '?' become
// underscores, so "a:b?.txt" gives "a_b_.txt".
TEST(StoredFileName, OnlyTheLastLevelMadeSafe)
{
    const std::pair<const char *, const char *> cases[] = {
            {"pogodba.pdf", "pogodba.pdf"}, {"C:\\Dokumenti\\a.doc", "a.doc"}, {"../../etc/passwd", "passwd"},
            {"..", ""},                     {"", ""},                         {"a:b?.txt", "a_b_.txt"}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(SafeStoredFileName(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

// ---- memo texts -----------------------------------------------------------------------------------------------

TEST(MemoText, SignatureCheckAndSaveFilterFollowTheText)
{
    // The signature check depends on letter case: "<?XML" and "PPRendal2" offer it, their
    // lower-case forms do not. The filter index is judged apart from it: "<?xml ...?><a/>" gives
    // 1, while the same declaration with "<a></a>" gives 2.
    struct
    {
        const char *Text;
        bool Check;
        int Filter;
    } cases[] = {{"<?XML version=\"1.0\"?><a/>", true, 2},
                 {"<?xml version=\"1.0\"?><a/>", false, 1},
                 {"<?xml version=\"1.0\"?><a></a>", false, 2},
                 {"<a>PPRendal2</a>", true, 2},
                 {"<a>pprendal2</a>", false, 2},
                 {"navadno besedilo", false, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(MemoOffersSignatureCheck(QString::fromLatin1(c.Text)), c.Check) << c.Text;
        EXPECT_EQ(MemoSaveFilterIndex(QString::fromLatin1(c.Text)), c.Filter) << c.Text;
    }
}

TEST_F(EditContent, AMemoSavesItsTextAndOffersTheEditorOnlyWithTheLibrary)
{
    TClientEdit &f = Built({Spec(1, "Opis", 89).MemoLines(QStringLiteral("3"))},
                           {{QStringLiteral("Opis"), ftWideString, QStringLiteral("<?XML version=\"1.0\"?><a>b</a>")}});
    auto *memo = dynamic_cast<TDBMemo *>(Control(QStringLiteral("Opis")));
    ASSERT_NE(memo, nullptr);
    f.PopupComponent = memo;
    // The editor item follows the version text, which is empty in the first round. The signature
    // item stays enabled in both rounds, as it depends on the memo's text alone.
    for (const char *version : {"", "1.30.0.0"}) {
        dm->Quellith_Version = QString::fromLatin1(version);
        f.MemoPopupPopup();
        EXPECT_EQ(f.UrediVsebinoPup->isEnabled(), *version != 0) << version;
        EXPECT_TRUE(f.VerifyXMLDSigPup->isEnabled());
    }
    const QString target = env.Path(QStringLiteral("opis.xml"));
    dialogs.AnswerSaveFile(target);
    // Saving shows two windows, the save dialog and then a message, so two answers are needed.
    dialogs.AnswerMessageBox(IDOK);
    f.ShraniVsebinoPupClick();
    // The message is the last window shown, so the save dialog is the one before it.
    const TShownDialog &save = dialogs.Shown().at(dialogs.Shown().size() - 2);
    EXPECT_EQ(save.FilterIndex, 2);
    EXPECT_EQ(save.DefaultExt, QStringLiteral(".xml"));
    EXPECT_TRUE(dialogs.Last().Text.contains(target));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file ends with a line break that the field's text does not have.
    EXPECT_EQ(saved.readAll(), QByteArray("<?XML version=\"1.0\"?><a>b</a>\r\n"));
}

// ---- the HTML copy ----------------------------------------------------------------------------------------------

TEST_F(EditContent, OneRecordKeepsOneImagePrefixAcrossItsSaves)
{
    TClientEdit &f = Built({Spec(1, "Naziv", 1)}, {{QStringLiteral("Naziv"), ftWideString, QStringLiteral("x")},
                                                   {QStringLiteral("Vsebina"), ftBlob, QVariant()},
                                                   {QStringLiteral("Vsebina_HTML"), ftWideMemo, QString()},
                                                   {QStringLiteral("intMessageId"), ftWideString, QString()}});
    // SaveRichViewHTML writes to the _HTML field, so the record has to be in an editing state
    // first.
    EnsureRecordEditing(f.ClientDataSet.get());
    // A parameter is there beforehand, so the test also sees that the prefix is added on a line of
    // its own and replaces nothing.
    f.Request.Body().CurObject().Set_Params(QStringLiteral("A=1"));
    // The second save must find the prefix that the first one stored in the parameters; a fresh
    // one each time would make the count below 2.
    for (const char *text : {"{\\rtf1 Prvi}", "{\\rtf1 Drugi}"})
        f.SaveRichViewHTML(QStringLiteral("Vsebina"), QByteArray(text));
    const QString params = f.Request.Body().CurObject().Params();
    EXPECT_EQ(params.count(QStringLiteral("RVImgPrefixID=")), 1) << params.toStdString();
    EXPECT_TRUE(params.startsWith(QStringLiteral("A=1\r\nRVImgPrefixID=dv_"))) << params.toStdString();
    EXPECT_TRUE(Field(QStringLiteral("Vsebina_HTML"))->AsString().contains(QStringLiteral("Drugi")))
            << Field(QStringLiteral("Vsebina_HTML"))->AsString().toStdString();
    // A document that cannot be read leaves the former copy.
    const QString before = Field(QStringLiteral("Vsebina_HTML"))->AsString();
    // Bytes that are not a document must not empty the copy made by the save before.
    f.SaveRichViewHTML(QStringLiteral("Vsebina"), QByteArray("not a document"));
    EXPECT_EQ(Field(QStringLiteral("Vsebina_HTML"))->AsString(), before);
    // A record with a message id takes that as its prefix; nothing is added to the parameters.
    Field(QStringLiteral("intMessageId"))->SetAsString(QStringLiteral("77"));
    f.SaveRichViewHTML(QStringLiteral("Vsebina"), QByteArray("{\\rtf1 Tretji}"));
    EXPECT_EQ(f.Request.Body().CurObject().Params(), params);
    // The folder for the document's images starts with the message id, 77, where a generated
    // prefix would stand otherwise.
    EXPECT_TRUE(QDir(dm->SessionTempFolder() + QStringLiteral("77_imgatt-E1EB60428A9F-")).exists());
}

// Leaving a document field: the plain companion takes the text and the placeholders its links keep, a report
// layer takes the document as XHTML, and the HTML copy follows what was edited in place.
TEST_F(EditContent, LeavingADocumentFillsItsCompanions)
{
    // The flag layer says whether the _Plain companion is expected to hold XHTML, as for a report
    // layer, or bare text.
    struct TCase
    {
        const char *field;
        bool layer;
    };
    const TCase cases[] = {{"Vsebina", false}, {"RT_LayerHeader", true}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.field);
        const QString name = QString::fromLatin1(c.field);
        TClientEdit &f = Built({Spec(1, "Naziv", 1)}, {{QStringLiteral("Naziv"), ftWideString, QStringLiteral("x")},
                                                       {name, ftBlob, QVariant()},
                                                       {name + QStringLiteral("_Plain"), ftWideMemo, QString()},
                                                       {name + QStringLiteral("_HTML"), ftWideMemo, QString()}});
        // The view is made by hand and is a child of the form, so it goes away with the form. It
        // gets its data source first and its field name second.
        auto *view = new TDBRichViewEdit(&f);
        view->SetDataSource(f.DS);
        view->SetDataField(name);
        // One placeholder sits inside bold text and another only in a link's address; these are
        // the two places where turning the document into text could lose or split them.
        view->insertHtml(QStringLiteral("Spoštovani <b>§Naziv§</b>, <a href=\"§field:Kontakt§\">kontakt</a>"));
        f.RichTextExitCompanions(view, name);
        const QString plain = Field(name + QStringLiteral("_Plain"))->AsString();
        if (c.layer) {
            EXPECT_TRUE(plain.contains(QStringLiteral("<"))) << plain.toStdString();
            // The bold style must enclose the whole placeholder. A tag between the section signs
            // would keep it from being recognised as one.
            EXPECT_TRUE(plain.contains(QStringLiteral("§Naziv§"))) << "the placeholder without markup inside: " << plain.toStdString();
        } else {
            // The link's own text comes first and the placeholder from its address follows it
            // directly, with no space between.
            EXPECT_EQ(plain, QStringLiteral("Spoštovani §Naziv§, kontakt§field:Kontakt§"));
        }
        EXPECT_TRUE(Field(name + QStringLiteral("_HTML"))->AsString().contains(QStringLiteral("Spoštovani")))
                << Field(name + QStringLiteral("_HTML"))->AsString().toStdString();
        // Destroys the form together with the view before the next case builds its own; f and view
        // must not be used after this.
        form.reset();
    }
}

} // namespace
