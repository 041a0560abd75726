/*
 * Exercises an HTML field bound to a memo of an in-memory dataset, following values both ways:
 * from the record into the page, and from the page back into the record. TFieldForm builds the
 * window, a dataset of two records and the binding; the tests then act through keys, focus moves,
 * toolbar clicks or dataset calls and compare the document, the stored text and the edit state.
 * The last test adds a second dataset holding pictures, which a worker writes to a folder for the
 * page to show. The steps of a test build on each other, so they finish with Post or Cancel before
 * the next one starts from a browsing dataset.
 */
#include "Client/controls/kDBImages.h"
#include "Client/controls/kDBWebBrow.h"
#include "Client/controls/kHtmlNav.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "Platform/web/WebEditPage.h"

#include "WebTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Encodes a one-coloured picture as PNG in memory. Its width of 8 pixels is what the naturalWidth
// checks look for: 8 means the page has loaded it, 0 that it has not.
QByteArray Png(const QColor &colour)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A form with a toolbar, an HTML field over a memo and another control.
struct TFieldForm
{
    // Declared first and therefore destroyed last: source and ds are already gone when the window
    // deletes the toolbar, the field and the line edit, which became its children through the
    // layout.
    QWidget window;
    TkHtmlNavigator *toolbar;
    TkDBWebBrowser *field;
    QLineEdit *other;
    TClientDataSet ds;
    TDataSource source;

    // Builds the dataset first, then the widgets, and binds them last. In preview mode the toolbar
    // is left without a browser.
    explicit TFieldForm(const QString &html, bool preview = false, bool autoDisplay = true)
    {
        ds.FieldDefs()->Add("Id", ftInteger);
        ds.FieldDefs()->Add("Opis", ftMemo);
        ds.CreateDataSet();
        ds.AppendRecord({Variant(1), Variant(html)});
        ds.AppendRecord({Variant(2), Variant(QStringLiteral("<p>Dva</p>"))});
        // Back to the first record, so the field opens on the given HTML and a later Next()
        // reaches "Dva".
        ds.First();
        // This label differs from the field name, so the test of the placeholder can tell which of
        // the two is shown.
        ds.FieldByName(QStringLiteral("Opis"))->SetDisplayLabel(QStringLiteral("Opis dokumenta"));
        source.SetDataSet(&ds);
        auto *layout = new QVBoxLayout(&window);
        toolbar = new TkHtmlNavigator;
        field = new TkDBWebBrowser;
        other = new QLineEdit;
        layout->addWidget(toolbar);
        layout->addWidget(field);
        layout->addWidget(other);
        window.resize(700, 420);
        window.show();
        QApplication::setActiveWindow(&window);
        // Both settings come before the data source and the field name, so the first load already
        // runs under them.
        field->PreviewOnly = preview;
        field->SetAutoDisplay(autoDisplay);
        if (!preview)
            toolbar->SetWebBrowser(field);
        field->SetDataSource(&source);
        field->SetDataField(QStringLiteral("Opis"));
    }

    TWebEditPage *Page() { return field->EditPage(); }
    QVariant Eval(const QString &script) { return Page()->EvaluateAndWait(script); }
    QString Body() { return Eval(QStringLiteral("document.body.innerHTML")).toString(); }
    QString BodyAfterKeys(const QString &expected)
    {
        return ReadAfterKeys([this] { return Body(); }, expected);
    }
    // Asked for at each use instead of being kept, so a replaced input widget would be picked up.
    QWidget *Input() { return field->focusProxy(); }
    QString Stored() { return ds.FieldByName(QStringLiteral("Opis"))->AsString(); }

    // The path is a script expression for the node. With a text node the offset counts characters,
    // so document.body.firstChild.firstChild and 3 is the end of "Ena" in "<p>Ena</p>".
    void CaretAt(const QString &path, int offset)
    {
        Eval(QStringLiteral("document.body.focus(); var r = document.createRange(); r.setStart(%1, %2); r.collapse(true);"
                            " getSelection().removeAllRanges(); getSelection().addRange(r); true")
                     .arg(path)
                     .arg(offset));
    }

    void Type(const QString &text)
    {
        for (QChar ch : text)
            SendKey(Input(), 0, Qt::NoModifier, QString(ch));
    }
};

} // namespace

// Showing, editing, writing and resetting the record's HTML, and the focus rules.
TEST(HtmlField, EditsTheRecordsHtmlAndWritesItOnLeaving)
{
    TFieldForm f(QStringLiteral("<p>Ena</p>"));
    EXPECT_EQ(f.Body(), QStringLiteral("<p>Ena</p>"));
    EXPECT_TRUE(f.field->HTMLLoaded());
    EXPECT_EQ(f.toolbar->WebBrowser(), f.field);
    EXPECT_EQ(f.field->Navigator(), f.toolbar);
    // Qualified, so it asks the base browser whatever the derived class declares under that name.
    EXPECT_FALSE(f.field->TkHtmlWebBrowser::ReadOnly());

    // Typing puts the set into editing and marks the field; the document keeps the letter.
    f.field->setFocus();
    f.CaretAt(QStringLiteral("document.body.firstChild.firstChild"), 3);
    f.Type(QStringLiteral("x"));
    // The dataset state and the mark are checked without waiting, while the document is read
    // through BodyAfterKeys: the page may take the letter later than the dataset learns of it.
    EXPECT_EQ(f.ds.State(), dsEdit);
    EXPECT_TRUE(f.field->DataLink().Modified());
    EXPECT_EQ(f.BodyAfterKeys(QStringLiteral("<p>Enax</p>")), QStringLiteral("<p>Enax</p>"));

    // The focus going to the toolbar writes nothing; going to another control writes the document.
    QWidget *onToolbar = f.toolbar->FFontNameCb;
    onToolbar->setFocusPolicy(Qt::StrongFocus);
    onToolbar->setFocus();
    EXPECT_EQ(f.Stored(), QStringLiteral("<p>Ena</p>"));
    f.field->setFocus();
    f.other->setFocus();
    // What is written is a whole document, not the fragment that was loaded. Its start, its end
    // and the edited paragraph are checked separately, which leaves the head between them open.
    EXPECT_TRUE(f.Stored().startsWith(QStringLiteral("<html>"))) << f.Stored().toStdString();
    EXPECT_TRUE(f.Stored().endsWith(QStringLiteral("</html>")));
    EXPECT_TRUE(f.Stored().contains(QStringLiteral("<p>Enax</p>")));
    // Makes "Enax" the stored value, which is what Escape has to bring back below.
    f.ds.Post();

    // Escape drops the edits: the field's value comes back.
    f.field->setFocus();
    f.CaretAt(QStringLiteral("document.body.firstChild.firstChild"), 0);
    f.Type(QStringLiteral("y"));
    EXPECT_EQ(f.BodyAfterKeys(QStringLiteral("<p>yEnax</p>")), QStringLiteral("<p>yEnax</p>"));
    SendKey(f.Input(), Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    EXPECT_EQ(f.Body(), QStringLiteral("<p>Enax</p>"));
    EXPECT_FALSE(f.field->DataLink().Modified());
    // Ends whatever editing the typing began, so that dsEdit after the click on Bold can come from
    // the click alone.
    f.ds.Cancel();

    // Bold from the toolbar on a browsing record starts editing and marks the field.
    ASSERT_EQ(f.ds.State(), dsBrowse);
    // Selects the whole paragraph from script, so Bold has text to act on and the result wraps all
    // of it.
    f.Eval(QStringLiteral("var r = document.createRange(); r.selectNodeContents(document.body.firstChild);"
                          " getSelection().removeAllRanges(); getSelection().addRange(r); dvEdit.push(); true"));
    // The button follows the page's state with a delay, and click() on a disabled button does
    // nothing, so the test waits for it first.
    QTRY_VERIFY_WITH_TIMEOUT(f.toolbar->FBoldBtn->isEnabled(), kWebWaitMs);
    f.toolbar->FBoldBtn->click();
    // Delivers the events queued for the field now, so the checks below don't depend on when the
    // event loop runs.
    QCoreApplication::sendPostedEvents(f.field);
    EXPECT_EQ(f.ds.State(), dsEdit);
    EXPECT_TRUE(f.field->DataLink().Modified());
    EXPECT_EQ(f.Body(), QStringLiteral("<p><b>Enax</b></p>"));
    f.ds.Cancel();

    // The caret stays at its text position when the HTML is written anew.
    f.ds.Next();
    EXPECT_EQ(f.Body(), QStringLiteral("<p>Dva</p>"));
    f.CaretAt(QStringLiteral("document.body.firstChild.firstChild"), 2);
    // Reset() writes the HTML anew, which replaces the text node the caret was in. The caret has
    // to come back as a position: offset 2 in "Dva", between "v" and "a", still collapsed.
    f.field->DataLink().Reset();
    EXPECT_EQ(f.Eval(QStringLiteral("var r = getSelection().getRangeAt(0);"
                                    " r.startContainer.textContent + ':' + r.startOffset + ':' + r.collapsed"))
                      .toString(),
              QStringLiteral("Dva:2:true"));
}

// Preview mode, AutoDisplay off and a read-only set: nothing marks the record.
TEST(HtmlField, PreviewPlaceholderAndReadOnlyDoNotEdit)
{
    {
        TFieldForm f(QStringLiteral("<p>Ena</p>"), true);
        QTRY_COMPARE_WITH_TIMEOUT(f.Body(), QStringLiteral("<p>Ena</p>"), kWebWaitMs);
        // The dataset is put into editing by hand, so a mark on the field could not be missing
        // merely because the record was still browsing.
        f.ds.Edit();
        f.field->setFocus();
        f.CaretAt(QStringLiteral("document.body.firstChild.firstChild"), 0);
        f.Type(QStringLiteral("z"));
        // Posts the field's own message directly, without an edit in the page behind it; in
        // preview it must leave the field unmarked. postEvent takes ownership of the event, and
        // sendPostedEvents delivers it before the check.
        QCoreApplication::postEvent(f.field, new TkWindowMessageEvent(kHtmlFieldMessage, 1, 0));
        QCoreApplication::sendPostedEvents(f.field);
        EXPECT_FALSE(f.field->DataLink().Modified());
        f.other->setFocus();
        // The bare fragment proves that leaving the field wrote nothing, since a write would have
        // wrapped it in html tags.
        EXPECT_EQ(f.Stored(), QStringLiteral("<p>Ena</p>"));
        f.ds.Cancel();
    }
    {
        // With AutoDisplay off the page shows the field's label in brackets instead of the HTML.
        // Letters are ignored there, and Enter loads the document without adding a line to it or
        // starting an edit.
        TFieldForm f(QStringLiteral("<p>Ena</p>"), false, false);
        EXPECT_EQ(f.Body(), QStringLiteral("(Opis dokumenta)"));
        EXPECT_FALSE(f.field->HTMLLoaded());
        f.field->setFocus();
        f.Type(QStringLiteral("a"));
        EXPECT_EQ(f.Body(), QStringLiteral("(Opis dokumenta)"));
        EXPECT_EQ(f.ds.State(), dsBrowse);
        SendKey(f.Input(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        EXPECT_TRUE(f.field->HTMLLoaded());
        EXPECT_EQ(f.BodyAfterKeys(QStringLiteral("<p>Ena</p>")), QStringLiteral("<p>Ena</p>"));
        EXPECT_EQ(f.ds.State(), dsBrowse);
        // A double click loads it as well.
        f.field->DataLink().Reset();
        EXPECT_FALSE(f.field->HTMLLoaded());
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(f.Input(), &click);
        EXPECT_TRUE(f.field->HTMLLoaded());
    }
    {
        TFieldForm f(QStringLiteral("<p>Ena</p>"));
        f.ds.ReadOnly = true;
        // The dataset became read-only after the field was bound, so the field is reset to take
        // the new state over.
        f.field->DataLink().Reset();
        EXPECT_TRUE(f.field->TkHtmlWebBrowser::ReadOnly());
        f.field->setFocus();
        f.CaretAt(QStringLiteral("document.body.firstChild.firstChild"), 0);
        f.Type(QStringLiteral("q"));
        EXPECT_EQ(f.Body(), QStringLiteral("<p>Ena</p>"));
        EXPECT_EQ(f.ds.State(), dsBrowse);
    }
}

// Pictures kept in an image table: extracted into the field's folder on loading, written back as
// references on saving.
TEST(HtmlField, PicturesComeFromAndGoToTheImageTable)
{
    TestEnvironment env;
    TClientDataSet images;
    images.FieldDefs()->Add("Id", ftAutoInc);
    images.FieldDefs()->Add("Slika", ftBlob);
    images.CreateDataSet();
    // The keys are assigned by the auto-increment field and run from 1 to 15, so the references
    // below can name them and the next picture stored gets 16.
    for (int key = 1; key <= 15; ++key)
        images.AppendRecord({Variant(), Variant(Png(key == 15 ? Qt::red : Qt::blue))});
    TDataSource imageSource;
    imageSource.SetDataSet(&images);

    // The form loads its first record before the image table is connected; the pictures come with
    // the records shown afterwards.
    TFieldForm f(QStringLiteral("<p>x</p>"));
    f.field->Images()->SetDataSource(&imageSource);
    f.field->Images()->KeyFieldName = QStringLiteral("Id");
    f.field->Images()->SetBlobFieldName(QStringLiteral("Slika"));
    ASSERT_TRUE(f.field->Images()->Configured());

    // Changes the record through the dataset, as other code would, so the field reloads in
    // response to the dataset and not to a direct call.
    auto show = [&](const QString &html) {
        f.ds.Edit();
        f.ds.FieldByName(QStringLiteral("Opis"))->SetAsString(html);
        f.ds.Post();
    };
    // A stored picture: the worker writes it, the image shows it; a missing key stays broken.
    show(QStringLiteral("<p><img id='a' src='kImg#15#.png'><img id='b' src='kImg#99#.png'></p>"));
    const QString folder = f.field->ImageFolder();
    ASSERT_FALSE(folder.isEmpty());
    // Masks out three permission bits, group read, others read and others write, and expects none
    // of them to be set.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFileDevice::Permissions());
    // The worker writes the file in the background and the page loads it after that, so both are
    // waited for in that order. Key 99 has no row: its reference stays as written and its width is
    // 0.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + QStringLiteral("/kImg#15#.png")), kWebWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(f.Eval(QStringLiteral("document.getElementById('a').naturalWidth")).toInt(), 8, kWebWaitMs);
    EXPECT_EQ(f.Eval(QStringLiteral("document.getElementById('b').getAttribute('src')")).toString(), QStringLiteral("kImg#99#.png"));
    EXPECT_EQ(f.Eval(QStringLiteral("document.getElementById('b').naturalWidth")).toInt(), 0);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("kImg#15#.png")});

    // A reference that climbs out of the folder is none: nothing is written anywhere.
    const QString outside = QDir(folder).absoluteFilePath(QStringLiteral("../dv-html-outside.png"));
    show(QStringLiteral("<p><img src='kImg#15#/../../dv-html-outside.png'><img src='kImg#15#/../../x'></p>"));
    QCoreApplication::processEvents();
    // No worker means the references were turned down before any extraction began, although both
    // start with the valid key 15.
    EXPECT_EQ(f.field->ImageThread(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(outside));
    // The files of the record shown before went with it.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    // Saving: a picture inserted from a file is stored once though used twice; a removed picture's row
    // is deleted, the background's stays.
    const QString logo = env.WriteFile(QStringLiteral("Slike/logo.png"), Png(Qt::green));
    show(QStringLiteral("<html><body background='kImg#3#.png'><p><img src='kImg#15#.png'><img src='kImg#14#.png'></p></body></html>"));
    // Keys 3, 15 and 14 make three files. Waiting for them all means the edit starts from a fully
    // shown document.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList(QDir::Files).size(), 3, kWebWaitMs);
    const int before = images.RecordCount();
    f.ds.Edit();
    // Index 1 is the second img, key 14; the background isn't among document.images. Both new
    // elements point at the same local file.
    f.Eval(QStringLiteral("var i = document.images; i[1].remove();"
                          " var a = document.createElement('img'), b = document.createElement('img');"
                          " a.src = b.src = %1; document.body.appendChild(a); document.body.appendChild(b); true")
                   .arg(QLatin1Char('\'') + QUrl::fromLocalFile(logo).toString() + QLatin1Char('\'')));
    // A change made by script passes through no key or toolbar button, so the field is marked by
    // hand for Post to write the document.
    f.field->DataLink().Modify();
    f.ds.Post();
    const QString stored = f.Stored();
    EXPECT_EQ(images.RecordCount(), before); // one added, one deleted
    EXPECT_FALSE(images.Locate(QStringLiteral("Id"), Variant(14), 0));
    EXPECT_TRUE(images.Locate(QStringLiteral("Id"), Variant(3), 0));
    // The new row gets key 16, the next after 15. Two references to it, with the row count
    // unchanged, show that the file was stored once.
    EXPECT_EQ(stored.count(QStringLiteral("src=\"kImg#16#.png\"")), 2) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("src=\"kImg#15#.png\""))) << stored.toStdString();

    // A new record while the worker writes: it is stopped first, and no old message reaches the new
    // document.
    QString many = QStringLiteral("<p>");
    for (int key = 1; key <= 15; ++key)
        many += QStringLiteral("<img src='kImg#%1#.png'>").arg(key);
    show(many + QStringLiteral("</p>"));
    // Shown straight after the record with fifteen pictures, without waiting for its files, so the
    // worker may still be busy with them.
    show(QStringLiteral("<p><img id='c' src='kImg#2#.png'></p>"));
    QTRY_VERIFY_WITH_TIMEOUT(f.Eval(QStringLiteral("document.getElementById('c').naturalWidth")).toInt() == 8, kWebWaitMs);
    // Lets messages still queued from the earlier worker arrive before the folder is listed; the
    // file of key 2 must be the only one left.
    QCoreApplication::processEvents();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("kImg#2#.png")});
}
