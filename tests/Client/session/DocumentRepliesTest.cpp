// The document types of the reply interpreter: the preview and print of a PDF document or a picture, the
// offline documents folder and the delivery of documents in batches.
#include "tests/Client/session/DocumentReplies.h"

#include "Client/documents/TPDFPreviewFrm.h"
#include "Client/helpers/kDocumentFolders.h"
#include "Platform/os/SummaryProperties.h"
#include "Platform/ui/DialogService.h"

#include <QStandardPaths>
#include <QDir>
#include <QPushButton>
#include <QToolButton>

namespace {

// Checks what the reply interpreter does with messages that carry documents: it previews or prints
// them, keeps a local folder in step, or saves them in batches. Each test adds messages with
// Base64 content, queues the answers for the dialogs it expects, calls Run, and then looks at
// files, dialogs and the changed request. The answers have to be queued before Run, because the
// dialogs open while it is working. Tests that run several replies clear the messages in between
// but keep the body's other fields, which carry state from one reply to the next.
QString Base64(const QByteArray &bytes) { return QString::fromLatin1(bytes.toBase64()); }

QByteArray Png()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// ---- preview and print ---------------------------------------------------------------------------------

TEST_F(DocumentRepliesTest, APreviewShowsThePdfWithPrintingAsTheCodeSays)
{
    const struct
    {
        const char *code;
        bool printEnabled;
    } cases[] = {{"true", true}, {"False", false}, {"1", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        ClearMessages();
        const IXMLReconcileMessages m = Add(24, QLatin1String(c.code), Base64(MakePdf(3)));
        // In these tests ID 4 goes with a PDF and ID 2 with a picture. View id 0 asks for the
        // preview, 1 for printing with the dialog and 2 for printing without it.
        m.Set_ID(4);
        m.Set_ksViewId(0);
        int pages = 0;
        // Starts as the opposite of what is expected, so the test fails if the form does not open
        // and the value is left untouched.
        bool printEnabled = !c.printEnabled;
        // The checks run while the form is open, and the form must be closed here or Run would not
        // return. The assertion leaves just this function, not the test.
        dialogs.AnswerModalForm([&](QDialog *form) {
            auto *preview = dynamic_cast<TPDFPreviewFrm *>(form);
            ASSERT_NE(preview, nullptr);
            pages = preview->PageCount();
            printEnabled = preview->PrintBtn->isEnabled();
            EXPECT_TRUE(preview->windowState() & Qt::WindowMaximized);
            form->reject();
        });
        EXPECT_TRUE(Run());
        EXPECT_EQ(pages, 3);
        EXPECT_EQ(printEnabled, c.printEnabled);
        EXPECT_TRUE(IsHandled(Msg(0)));
        EXPECT_FALSE(repeat);
    }
}

TEST_F(DocumentRepliesTest, APreviewWithoutABooleanCodeFailsWithTheOriginalError)
{
    // An empty code cannot be read as true or false, and the preview has no default for it.
    const IXMLReconcileMessages m = Add(24, QString(), Base64(MakePdf(1)));
    m.Set_ID(4);
    m.Set_ksViewId(0);
    try {
        Run();
        FAIL() << "no error";
    } catch (const Exception &e) {
        // The handler puts its own text before the original error, so just the fixed beginning is
        // compared.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Napaka pri prikazovanju predogleda.\r\nOriginalna napaka: ")))
                << e.Message().toStdString();
    }
    EXPECT_TRUE(jobs.isEmpty());
}

TEST_F(DocumentRepliesTest, PrintingAPdfWithAndWithoutTheDialog)
{
    // The report's printer remembered on this computer is taken without the dialog.
    dm->ComputerName = QStringLiteral("PC1");
    // The key is made of the message's answer code and the computer name, 12 and PC1. The value
    // begins with the printer's name.
    dm->SetToCurrentUser(QStringLiteral("ksReport_12_PC1"), QStringLiteral("Tiskalnik B;0"));
    IXMLReconcileMessages m = Add(24, QString(), Base64(MakePdf(2)));
    m.Set_ID(4);
    m.Set_ksViewId(2);
    m.Set_AnswerCode(QStringLiteral("12"));
    EXPECT_TRUE(Run());
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_TRUE(jobs[0].endsWith(QStringLiteral("Tiskalnik B.pdf")));
    EXPECT_EQ(PdfPageCount(jobs[0]), 2);
    // The report number has been used up and must not stay in the message as if it were an answer.
    EXPECT_EQ(Msg(0).ChildValue("AnswerCode"), QString());
    EXPECT_TRUE(dialogs.Shown().empty());

    // Any other view id asks; a cancelled dialog prints nothing and is no error.
    for (const int printer : {0, -1}) {
        ClearMessages();
        m = Add(24, QString(), Base64(MakePdf(1)));
        m.Set_ID(4);
        m.Set_ksViewId(1);
        m.Set_AnswerCode(QStringLiteral("x"));
        // Emptied so that each round counts its own jobs: one for the printer with index 0, none
        // for the cancelled dialog.
        jobs.clear();
        dialogs.AnswerPrintDialog(printer);
        EXPECT_TRUE(Run());
        EXPECT_EQ(jobs.size(), printer < 0 ? 0 : 1);
        EXPECT_TRUE(IsHandled(Msg(0)));
    }
}

TEST_F(DocumentRepliesTest, PicturesArePreviewedButNotPrinted)
{
    IXMLReconcileMessages m = Add(24, QString(), Base64(Png()));
    m.Set_ID(2);
    m.Set_ksViewId(0);
    dialogs.AnswerModalForm([](QDialog *form) { form->reject(); });
    EXPECT_TRUE(Run());

    ClearMessages();
    m = Add(24, QString(), Base64(Png()));
    m.Set_ID(2);
    m.Set_ksViewId(1);
    // Printing a picture ends in a message box instead of a job. The message still counts as
    // handled, so this is no error.
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(Run());
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Tiskanje slik še ni podprto."));
    EXPECT_TRUE(IsHandled(Msg(0)));
    EXPECT_TRUE(jobs.isEmpty());
}

// ---- offline documents ---------------------------------------------------------------------------------

class OfflineDocumentsTest : public DocumentRepliesTest
{
protected:
    OfflineDocumentsTest()
    {
        // The offline documents below the user's documents, where they need no question.
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Dokumenti/");
        dm->UserPreferences.SetValue(QStringLiteral("DocSyncPath"), folder);
    }
    // One file as the server sends it: path, marked id and Base64 content. "a.txt" with id 11 and
    // content "A" gives "a.txt|k§p//11|QQ=="; several entries are joined by "#".
    static QString Entry(const QString &path, const QString &id, const QByteArray &content)
    {
        return path + QStringLiteral("|k§p//") + id + QLatin1Char('|') + QString::fromLatin1(content.toBase64());
    }
    IXMLReconcileMessages GetList() { return Add(32, QStringLiteral("GETLIST")); }
    QString folder;
};

TEST_F(OfflineDocumentsTest, GetListSendsTheLocalIdsAndSendListWritesAndTagsTheFiles)
{
    // With nothing in the folder the answer is an empty list, yet the request must still go again
    // so that the server learns this.
    GetList();
    EXPECT_TRUE(Run());
    EXPECT_TRUE(repeat);
    EXPECT_EQ(Msg(0).ChildValue("AnswerCode"), QString());

    ClearMessages();
    // GETLIST stands before SENDLIST, but its answer is expected to hold 11 and 12, the ids of
    // files that the later message writes. The answer therefore has to be gathered after the
    // writing.
    GetList();
    Add(32, QStringLiteral("SENDLIST"), Entry(QStringLiteral("a.txt"), QStringLiteral("11"), "A") + QLatin1Char('#') +
                                                 Entry(QStringLiteral("pod/b.txt"), QStringLiteral("12"), "B"));
    EXPECT_TRUE(Run());
    EXPECT_TRUE(repeat);
    EXPECT_EQ(Msg(0).ChildValue("AnswerCode"), QStringLiteral("11,12"));
    // The delivered content is taken out of the message once the files are written.
    EXPECT_EQ(Msg(1).ChildValue("MsgCaption"), QString());
    EXPECT_EQ(request.Body().ChildValue("DetailViewSelectedRows"), QStringLiteral("1"));
    EXPECT_EQ(request.Body().ChildValue("Detail_VisibleFields"), QStringLiteral("11,12"));
    // The id is kept in the file's own Comments property, which is how the folder can later be
    // listed by ids.
    EXPECT_EQ(SummaryTagValue(SummaryPropertiesText(folder + QStringLiteral("pod/b.txt")), QStringLiteral("Comments")),
              QStringLiteral("12"));

    // At log-in the list goes into the body; the same list twice in a row breaks the dialogue off.
    ClearMessages();
    // Replacing a.txt under the same id leaves the list at 11,12, the same as after the previous
    // reply, and that stops the dialogue. The message added after it must then stay unhandled.
    Add(32, QStringLiteral("SENDLIST_LOGIN"), Entry(QStringLiteral("a.txt"), QStringLiteral("11"), "A2"));
    Add(2, QString(), QStringLiteral("ne pride na vrsto"));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(Run());
    EXPECT_FALSE(repeat);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Prišlo je do napake pri prenosu, zato je bil prekinjen."));
    EXPECT_EQ(request.Body().ChildValue("MasterViewSelectedRows"), QStringLiteral("11,12"));
    EXPECT_FALSE(IsHandled(Msg(1)));
}

TEST_F(OfflineDocumentsTest, AnEmptiedFolderRepeatsAndAFolderWithoutAttributesDoesNotSync)
{
    Add(32, QStringLiteral("SENDLIST_LOGIN1"), Entry(QStringLiteral("a.txt"), QStringLiteral("5"), "A"));
    EXPECT_TRUE(Run());
    // ClearMessages leaves the body's fields alone, so the list kept from the first reply is
    // emptied by hand.
    request.Body().Set_Detail_VisibleFields(QString());
    ClearMessages();
    // A removal has the id first and then the path with "$" at its end, and brings no content. The
    // folder is empty afterwards, and so is the list.
    Add(32, QStringLiteral("SENDLIST_LOGIN1"), QStringLiteral("k§p//5|a.txt$"));
    EXPECT_TRUE(Run());
    EXPECT_TRUE(repeat);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("a.txt")));
    EXPECT_EQ(request.Body().ChildValue("MasterViewSelectedRows"), QString());

    // again empty: no loop guard for an empty list
    ClearMessages();
    Add(32, QStringLiteral("SENDLIST_LOGIN1"), QString());
    EXPECT_TRUE(Run());
    EXPECT_TRUE(repeat);

    SimulateNoSummaryProperties(true);
    ClearMessages();
    GetList();
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(Run());
    // The simulation is switched by a free function and not by the fixture, so it is turned off
    // before the checks and does not last into later tests.
    SimulateNoSummaryProperties(false);
    EXPECT_FALSE(repeat);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Sinhronizacija ni mogoča.\r\nVaš datotečni sistem ni NTFS."));
    EXPECT_EQ(Msg(0).ChildValue("AnswerCode"), QString());
}

TEST_F(OfflineDocumentsTest, ANameOutsideTheFolderIsRefusedOnceAndReported)
{
    GetList();
    Add(32, QStringLiteral("SENDLIST"), Entry(QStringLiteral("../zunaj.txt"), QStringLiteral("9"), "X"));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(Run());
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Last().Icon, TMessageIcon::Error);
    EXPECT_FALSE(QFile::exists(env.Path(QStringLiteral("zunaj.txt"))));
    // The refusal goes back in the answer of the SENDLIST message, and the dialogue continues in
    // spite of it.
    EXPECT_FALSE(Msg(1).ChildValue("AnswerCode").isEmpty());
    EXPECT_TRUE(repeat);
}

// ---- delivery in batches -------------------------------------------------------------------------------

TEST_F(DocumentRepliesTest, BatchesAreSavedUntilTheLastOneOpensTheFolder)
{
    const QString target = env.Path(QStringLiteral("izvoz/"));
    QDir().mkpath(target);
    // The server may name the folder the user chose last.
    dm->SetToCurrentUser(QStringLiteral("DOCSAVEFILES_LASTSAVEDPATH"), target);
    // One document as name, title, a fixed 1 and Base64 content: "p.txt|Pogodba|1|MQ==" for the
    // content "1".
    const auto item = [](const char *name, const char *title, const QByteArray &content) {
        return QLatin1String(name) + QLatin1Char('|') + QLatin1String(title) + QStringLiteral("|1|") + Base64(content);
    };
    // A LastVerId that is not empty tells the client that more batches follow, so this reply must
    // set repeat.
    request.Body().CurObject().Set_Params(QStringLiteral("SavePath=") + target + QStringLiteral("\r\nLastVerId=40\r\n"));
    // Both documents are called p.txt. The first takes the name, and the second gets its title
    // added: "p - Pogodba.txt".
    Add(34, QStringLiteral("DOCSAVEFILES"), item("p.txt", "Pogodba", "1") + QLatin1Char('#') + item("p.txt", "Pogodba", "2"));
    EXPECT_TRUE(Run());
    EXPECT_TRUE(repeat);
    EXPECT_EQ(Msg(0).ChildValue("MsgCaption"), QString());
    // The saved paths are collected in the parameters, separated by ";", and travel with the
    // repeated request to the next batch.
    TNameValueList prm;
    prm.SetText(request.Body().CurObject().ChildValue("Params"));
    EXPECT_EQ(prm.Value(QStringLiteral("AllFiles")), target + QStringLiteral("p.txt;") + target +
                                                             QStringLiteral("p - Pogodba.txt"));

    // the last batch: no LastVerId; a name that leaves the folder raises before anything is written
    prm.SetValue(QStringLiteral("LastVerId"), QString());
    // The changed list is written back as a whole, so SavePath and AllFiles stay in place beside
    // the emptied LastVerId.
    request.Body().CurObject().Set_Params(prm.Text());
    ClearMessages();
    Add(34, QStringLiteral("DOCSAVEFILES"), item("../x.txt", "", "3"));
    // Here a name that leaves the folder raises an error, unlike in the offline folder, where it
    // is reported in a message box.
    EXPECT_THROW(Run(), Exception);
    EXPECT_FALSE(QFile::exists(env.Path(QStringLiteral("x.txt"))));

    ClearMessages();
    Add(34, QStringLiteral("DOCSAVEFILES"), item("p.txt", "Pogodba", "3"));
    // The offscreen platform opens no folders: the box that says so shows the folder was asked for.
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(Run());
    EXPECT_FALSE(repeat);
    // p.txt and "p - Pogodba.txt" exist from the first batch, so the third document of that name
    // gets a number as well.
    EXPECT_TRUE(QFile::exists(target + QStringLiteral("p - Pogodba (1).txt")));
    EXPECT_TRUE(dialogs.Last().Text.contains(target));
}
