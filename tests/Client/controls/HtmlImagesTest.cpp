/*
 * Checks how pictures in an HTML document become references of the form kImg#key#.ext and rows of
 * a blob table. The tests go from the text rules, through a list of path and name pairs, to
 * WriteDocument over an in-memory table and to a thread that writes pictures out as files. That
 * thread shares a list, a mutex and a receiver with the test, so these are declared before it and
 * outlive it. The last test converts colour texts to numbers and back.
 */
#include "Client/controls/kDBImages.h"
#include "Client/controls/kHtmlNav.h"
#include "Client/controls/kWebBrow.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/Colors.h"

#include "tests/support/TestEnvironment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

QByteArray Png()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Counts the worker's messages.
class TReceiver : public QObject
{
public:
    int Files = 0;
    // Other events go to QObject, which needs them for its own work. A kHtmlFieldMessage is used
    // up here whatever its parameters are, but only the pair 2 and 0 raises Files.
    bool event(QEvent *e) override
    {
        if (e->type() != QEvent::Type(kHtmlFieldMessage))
            return QObject::event(e);
        const auto *m = static_cast<TkWindowMessageEvent *>(e);
        Files += m->WParam == 2 && m->LParam == 0 ? 1 : 0;
        return true;
    }
};

} // namespace

// What counts as a reference and its key; addresses as paths.
TEST(HtmlImages, ReferencesAndAddresses)
{
    const struct
    {
        const char *Text;
        const char *Reference;
        const char *Key;
    } cases[] = {
            {"kImg#15#.png", "kImg#15#.png", "15"},
            {"/tmp/dv-html-1/kImg#7#.jpeg", "kImg#7#.jpeg", "7"},
            {"kImg#15", "", "-1"},
            {"kImg#15#/../../x", "", "-1"},
            {"kImg#15#.png/../x.png", "", "-1"},
            {"kImg#x#.png", "", "-1"},
            {"kImg#1#.toolong", "", "-1"},
            {"logo.png", "", "-1"},
    };
    // A text without a valid reference gives an empty reference and the key "-1", not an empty
    // key. A folder in front is dropped, as with "/tmp/dv-html-1/kImg#7#.jpeg", but no path may
    // follow the extension: "kImg#15#.png/../x.png" is refused whole.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        QString key;
        EXPECT_EQ(ReadImageReference(QString::fromLatin1(c.Text), key), QString::fromLatin1(c.Reference));
        EXPECT_EQ(key, QString::fromLatin1(c.Key));
    }
    const QString temp = QDir::tempPath();
    // The # is written as %23, because a bare # would start the fragment of the URL. arg fills
    // only the lowest-numbered marker, here %1, so %23 passes through untouched.
    const QString path = ImageAddressToPath(QStringLiteral("file://%1/kImg%2315%23.png").arg(temp));
    EXPECT_EQ(path, temp + QStringLiteral("/kImg#15#.png"));
    QString key;
    EXPECT_EQ(ReadImageReference(path, key), QStringLiteral("kImg#15#.png"));
    EXPECT_EQ(key, QStringLiteral("15"));
    EXPECT_EQ(ImageAddressToPath(QStringLiteral("FILE:///home/a%20b/x.png")), QStringLiteral("/home/a b/x.png"));
    EXPECT_EQ(MakeImageReference(QStringLiteral("15"), QStringLiteral("file:///Slike/logo.png")), QStringLiteral("kImg#15#.png"));
    EXPECT_EQ(MakeImageReference(QStringLiteral("3"), QStringLiteral("file:///Slike/logo")), QStringLiteral("kImg#3#.logo"));
}

TEST(HtmlImages, ListsKeepOrderAndTakeFromTheFront)
{
    pFList list;
    list.Append(QString(), QStringLiteral("a"));
    list.Append(QStringLiteral("p"), QStringLiteral("b"));
    list.Append(QString(), QStringLiteral("a"));
    list.Append(QStringLiteral("p"), QStringLiteral("c"));
    // Path and name are compared together: the third pair repeats the first and goes, while "p"
    // with "b" and "p" with "c" both stay.
    list.RemoveDuplicates();
    EXPECT_EQ(list.Count(), 3);
    QString name;
    EXPECT_TRUE(list.Find(QStringLiteral("p"), name));
    EXPECT_EQ(name, QStringLiteral("b"));
    EXPECT_TRUE(list.Remove(QStringLiteral("p"), QStringLiteral("b")));
    EXPECT_FALSE(list.Remove(QStringLiteral("p"), QStringLiteral("b")));
    QString path;
    ASSERT_TRUE(list.TakeFirst(path, name));
    EXPECT_EQ(name, QStringLiteral("a"));
    ASSERT_TRUE(list.TakeFirst(path, name));
    EXPECT_EQ(path + name, QStringLiteral("pc"));
    EXPECT_FALSE(list.TakeFirst(path, name));
}

// Writing the field: references for stored pictures, one new row per new picture, rows no longer
// referred to deleted, files that are no pictures left where they are.
TEST(HtmlImages, WritingStoresNewPicturesOnceAndDeletesUnusedRows)
{
    TestEnvironment env;
    TClientDataSet table;
    table.FieldDefs()->Add("Id", ftAutoInc);
    table.FieldDefs()->Add("Slika", ftBlob);
    table.CreateDataSet();
    // The empty Variant leaves the Id to the auto-increment field, so the rows get 1, 2 and 3 and
    // the next new row gets 4.
    for (int i = 0; i < 3; ++i)
        table.AppendRecord({Variant(), Variant(Png())});
    TDataSource source;
    source.SetDataSet(&table);
    TkDBImages images;
    images.SetDataSource(&source);
    images.KeyFieldName = QStringLiteral("Id");
    images.SetBlobFieldName(QStringLiteral("Slika"));
    ASSERT_TRUE(images.Configured());

    const QString logo = QUrl::fromLocalFile(env.WriteFile(QStringLiteral("Slike/logo.png"), Png())).toString();
    const QString secret = QUrl::fromLocalFile(env.WriteFile(QStringLiteral("geslo.txt"), "skrivnost")).toString();
    const QString shown = QStringLiteral("file://%1/kImg%232%23.png").arg(QDir::tempPath());
    // One arg call with three texts replaces the markers in a single pass, so the %23 inside the
    // second address is not taken for a marker. %1 stands twice, which gives the same new picture
    // two img tags.
    const QString html = QStringLiteral("<html><head></head><body background=\"kImg#1#.gif\"><p>"
                                        "<img src=\"%1\"><img src=\"%2\"><img src=\"%1\"><img src=\"%3\"></p></body></html>")
                                 .arg(logo, shown, secret);
    // The list names the keys in the table, with empty paths. WriteDocument empties it; key 3 is
    // in the list but not in the html, so its row is deleted.
    pFList content;
    for (const char *key : {"1", "2", "3"})
        content.Append(QString(), QString::fromLatin1(key));
    const QString written = images.WriteDocument(html, content);

    EXPECT_EQ(content.Count(), 0);
    // Three rows, one more for the logo and one less for key 3 make three again, so the count
    // alone proves little and the keys are looked up as well.
    EXPECT_EQ(table.RecordCount(), 3);
    for (int key : {1, 2, 4})
        EXPECT_TRUE(table.Locate(QStringLiteral("Id"), Variant(key), 0)) << key;
    EXPECT_FALSE(table.Locate(QStringLiteral("Id"), Variant(3), 0));
    EXPECT_EQ(written.count(QStringLiteral("src=\"kImg#4#.png\"")), 2) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("src=\"kImg#2#.png\""))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("background=\"kImg#1#.gif\""))) << written.toStdString();
    EXPECT_TRUE(written.contains(secret)) << written.toStdString();
    EXPECT_TRUE(written.startsWith(QStringLiteral("<html>")));
}

// The worker writes each picture into the folder, hands it over and posts one message per file; a
// stop ends it after the file being written.
TEST(HtmlImages, TheWorkerWritesHandsOverAndStops)
{
    QTemporaryDir folder;
    pFList out;
    std::mutex lock;
    TReceiver receiver;
    std::vector<TkImageWork> work;
    // The sizes are 10, 20 and 30 bytes, so a length of 20 shows that the second file got its own
    // content.
    for (int key = 1; key <= 3; ++key)
        work.push_back({QStringLiteral("kImg#%1#.png").arg(key), QByteArray(10 * key, 'x')});
    {
        TkDBThread worker(work, folder.path(), out, lock, &receiver);
        worker.Start();
        QElapsedTimer waited;
        waited.start();
        // Polls for at most ten seconds. Stop comes after the wait, because an earlier stop could
        // end the worker before its third file.
        while (!worker.Finished() && waited.elapsed() < 10000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        worker.Stop();
        EXPECT_TRUE(worker.Finished());
        EXPECT_EQ(worker.Written(), 3);
    }
    // No event loop runs in this test, so the posted messages stay queued until they are sent by
    // hand.
    QCoreApplication::sendPostedEvents(&receiver);
    EXPECT_EQ(receiver.Files, 3);
    EXPECT_EQ(out.Count(), 3);
    EXPECT_EQ(QFile(folder.path() + QStringLiteral("/kImg#2#.png")).size(), 20);

    // Stopped before it starts, it writes nothing.
    QTemporaryDir other;
    pFList none;
    TkDBThread idle(work, other.path(), none, lock, &receiver);
    idle.Stop();
    idle.Start();
    idle.Stop();
    EXPECT_EQ(none.Count(), 0);
    EXPECT_TRUE(QDir(other.path()).entryList(QDir::Files).isEmpty());
}

// The colour texts and values of the colour menu.
TEST(HtmlImages, ColourTextsAndValues)
{
    ASSERT_EQ(HtmlColors().size(), 16u);
    for (const TkHtmlColor &c : HtmlColors()) {
        SCOPED_TRACE(c.Caption);
        EXPECT_EQ(HtmlColorTextToValue(QLatin1Char('#') + QString::fromLatin1(c.Text)), c.Value);
        EXPECT_EQ(HtmlColorValueToText(c.Value), QString::fromLatin1(c.Text));
    }
    // Red sits in the lowest byte of the value and blue in the third, so "#FF0000" gives 255, not
    // 0xFF0000.
    EXPECT_EQ(HtmlColorTextToValue(QStringLiteral("#FF0000")), 255);
    EXPECT_EQ(HtmlColorTextToValue(QStringLiteral("#ff0000")), 255);
    // A character that is no digit counts as 16: the blue pair "G0" reads as 256 and carries over.
    EXPECT_EQ(HtmlColorTextToValue(QStringLiteral("#0000G0")), 256 << 16);
    EXPECT_EQ(HtmlColorValueToText(clWindow).size(), 6);
}
