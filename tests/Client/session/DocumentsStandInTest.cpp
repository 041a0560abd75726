// The offline documents dialogue and the batch print against the stand-in server: what travels, what is
// written, and where the dialogue ends.
#include "Client/helpers/kDocumentFolders.h"
#include "Client/session/TksDM.h"
#include "Platform/xml/XMLDocument.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Scenario.h"

#include "tests/Client/session/DocumentReplies.h"
#include "tests/support/StandInSession.h"
#include "tests/support/TestPackages.h"

#include <QStandardPaths>
#include <QDir>

#include <sqlite3.h>

namespace {

class DocumentsStandInTest : public StandInSessionTest
{
protected:
    DocumentsStandInTest()
    {
        LoggedIn();
        // The offline documents below the user's documents, where they need no question.
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Dokumenti/");
        dm->UserPreferences.SetValue(QStringLiteral("DocSyncPath"), folder);
        dm->PrinterNames = [] { return QStringList{QStringLiteral("Tiskalnik A"), QStringLiteral("Tiskalnik B")}; };
        dm->PreparePrinter = [this](QPrinter &printer, const QString &printerName) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            const QString name = env.Path(QStringLiteral("job%1.pdf").arg(jobs.size() + 1));
            printer.setOutputFileName(name);
            jobs << name;
        };
    }

    // Makes one synchronisation with a new document, so no message or body field is left from an
    // earlier call. The further requests that the replies ask for are sent within DoServerRequest.
    bool Synchronise()
    {
        TXMLDocument doc;
        IXMLRequest request = dm->GetNullRequest(doc);
        request.Body().Set_kuaRequestTypeId(138);
        // The ids are read from the files at the time of the call, so a second synchronisation
        // starts from what the first one wrote.
        request.Body().Set_MasterViewSelectedRows(FolderCommentIds(folder));
        return dm->DoServerRequest(request);
    }

    QString folder;
    QStringList jobs;
};

} // namespace

TEST_F(DocumentsStandInTest, TheFolderFillsOverSeveralRequestsAndStaysInStep)
{
    EXPECT_TRUE(Synchronise());
    QStringList ids = FolderCommentIds(folder).split(QLatin1Char(','));
    // The order in which the folder lists its files is not part of the check, so the ids are
    // sorted before the comparison.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("Pogodbe/Aneks 1.txt")));
    EXPECT_EQ(ReceivedCount(138), 4); // the list asked for, two documents, one, and the end
    EXPECT_TRUE(dialogs.Shown().empty());

    // A withdrawn document goes; the other files stay.
    Sql("UPDATE dv_offline_document SET withdrawn = 1 WHERE id = 2");
    EXPECT_TRUE(Synchronise());
    // Document 2 is the file "Pogodbe/Aneks 1.txt"; the removal goes by the id kept in the file.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("Pogodbe/Aneks 1.txt")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("Navodila.txt")));
}

TEST_F(DocumentsStandInTest, TheSameListTwiceBreaksTheDialogueOff)
{
    // This entry makes the server repeat itself, so the list does not change between two replies
    // and the client has to end the dialogue.
    Sql("INSERT OR REPLACE INTO dv_meta (name, value) VALUES ('docsync_repeat', '1')");
    dialogs.AnswerMessageBox(IDOK);
    Synchronise();
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Prišlo je do napake pri prenosu, zato je bil prekinjen."));
    EXPECT_EQ(ReceivedCount(138), 4);
}

TEST_F(DocumentsStandInTest, ANameOutsideTheFolderIsRefusedAndReported)
{
    // The path is changed in the server's table, so the name reaches the client in an ordinary
    // reply.
    Sql("UPDATE dv_offline_document SET path = '../zunaj.txt' WHERE id = 1");
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(Synchronise());
    EXPECT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_FALSE(QFile::exists(env.Path(QStringLiteral("zunaj.txt"))));
    // The lock is taken after the dialogue has ended and is held while the test reads the server's
    // database on its own.
    std::lock_guard guard(server->Lock());
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(server->Db(), "SELECT count(*) FROM dv_offline_refusal", -1, &st, nullptr);
    sqlite3_step(st);
    // One row shows that the refusal reached the server and was not entered again by the requests
    // that followed.
    EXPECT_EQ(sqlite3_column_int(st, 0), 1);
    sqlite3_finalize(st);
}

TEST_F(DocumentsStandInTest, ABatchPrintAsksOnceAndClosesWithEveryText)
{
    // The cover page is one job and each request of type 167 brings one more. While the list of
    // three shrinks, that makes 1 + 3 = 4 jobs; when it does not shrink, the batch stops after one
    // request with 2 jobs and an error.
    const struct
    {
        bool shrinks;
        int jobs, batchRequests;
    } cases[] = {{true, 4, 3}, {false, 2, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shrinks);
        // The entry is set or deleted in each round, so no round depends on what the one before
        // left in the table.
        Sql(c.shrinks ? "DELETE FROM dv_meta WHERE name = 'batchprint_no_shrink'"
                      : "INSERT OR REPLACE INTO dv_meta (name, value) VALUES ('batchprint_no_shrink', '1')");
        jobs.clear();
        dialogs.ClearShown();
        {
            // The block gives the lock back before the request is sent; it is needed just while
            // the scenario is replaced.
            std::lock_guard guard(server->Lock());
            server->Scenarios().Clear();
            TScenarioStep step;
            // The type and procedure here must agree with those set in the request below, or the
            // step does not apply to it.
            step.RequestType = 52;
            step.Procedure = QStringLiteral("dv_PaketnoTiskanje");
            step.ReconcileLevel = -1; // the first pass
            // The code lists the three ids still to be printed, and the content is a ZIP package
            // with the cover page.
            step.Messages.push_back(TScenarioMessage::Make(47, 0, QStringLiteral("501;502;503§§"),
                                                           QString::fromLatin1(ZipBytes({{"naslovnica.pdf", MakePdf(1)}}).toBase64())));
            server->Scenarios().Add(std::move(step));
        }
        // The server keeps counting over both rounds, so the check uses the difference.
        const int before = ReceivedCount(167);
        dialogs.AnswerPrintDialog(1);
        dialogs.AnswerMessageBox(IDOK);
        TXMLDocument doc;
        IXMLRequest request = dm->GetNullRequest(doc);
        request.Body().Set_kuaRequestTypeId(52);
        request.Body().Set_ServerData(QStringLiteral("dv_PaketnoTiskanje"));
        dm->DoServerRequest(request);
        EXPECT_EQ(jobs.size(), c.jobs);
        for (const QString &job : jobs)
            EXPECT_EQ(PdfPageCount(job), 1);
        EXPECT_EQ(ReceivedCount(167) - before, c.batchRequests);
        // Two dialogs in total, however many jobs there are: the printer is asked for once, and
        // one box closes the batch.
        ASSERT_EQ(dialogs.Shown().size(), 2u);
        EXPECT_EQ(dialogs.Shown()[0].Kind, TDialogKind::PrintDialog);
        if (c.shrinks)
            EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Račun 501 natisnjen.\r\nRačun 502 natisnjen.\r\nRačun 503 natisnjen."));
        else
            EXPECT_EQ(dialogs.Last().Icon, TMessageIcon::Error);
        // The batch state must be cleared after success and after the error alike. A printer index
        // left here would let the next batch print without asking.
        EXPECT_FALSE(dm->PaketnoPrintanje);
        EXPECT_EQ(dm->PrinterSettings_PrinterIndex, -1);
    }
}

namespace {

// Documents delivered in two batches: the first names LastVerId, so that the request goes again; the
// second ends the delivery, which opens the folder with both batches' files.
TEST_F(DocumentsStandInTest, DocumentsInTwoBatchesComeByTheRepeatedRequest)
{
    const QString target = env.Path(QStringLiteral("izvoz/"));
    QDir().mkpath(target);
    dm->SetToCurrentUser(QStringLiteral("DOCSAVEFILES_LASTSAVEDPATH"), target);
    QStringList opened;
    // Replaces the opening of the folder by a record of the path; returning 0 stands for success.
    dm->ShellOpenStep = [&opened](const QString &file, const QString &) {
        opened << file;
        return 0;
    };
    // The title between the first two bars is empty, so the name is used as it is:
    // "r1.pdf||7|JVBERg==".
    const auto batch = [](const char *name, int version) {
        return QLatin1String(name) + QStringLiteral("||%1|").arg(version) + QString::fromLatin1(QByteArray("%PDF").toBase64());
    };
    {
        std::lock_guard guard(server->Lock());
        server->Scenarios().Clear();
        // Level -1 answers the first request and level 0 the repeated one, so each batch is
        // delivered once.
        for (int level : {-1, 0}) {
            TScenarioStep step;
            step.RequestType = 52;
            step.Procedure = QStringLiteral("dv_Dokumenti");
            step.ReconcileLevel = level;
            // The first step sends SavePath and LastVerId=7, which asks for another request. The
            // second sends an empty LastVerId, which ends the delivery.
            step.Messages.push_back(
                    TScenarioMessage::Make(34, 0, QStringLiteral("DOCSAVEFILES"), batch(level == -1 ? "r1.pdf" : "r2.pdf", 7))
                            .Set(QStringLiteral("CurObjectParams"),
                                 level == -1 ? QStringLiteral("SavePath=") + target + QStringLiteral("\r\nLastVerId=7")
                                             : QStringLiteral("LastVerId=")));
            server->Scenarios().Add(std::move(step));
        }
    }
    const int before = ReceivedCount(52);
    TXMLDocument doc;
    IXMLRequest request = dm->GetNullRequest(doc);
    request.Body().Set_kuaRequestTypeId(52);
    request.Body().Set_ServerData(QStringLiteral("dv_Dokumenti"));
    EXPECT_TRUE(dm->DoServerRequest(request));
    // A single call of DoServerRequest leads to two requests, one for each batch.
    EXPECT_EQ(ReceivedCount(52) - before, 2);
    EXPECT_EQ(QDir(target).entryList(QDir::Files, QDir::Name), (QStringList{QStringLiteral("r1.pdf"), QStringLiteral("r2.pdf")}));
    // The folder is opened once, after the last batch, and not for each batch.
    EXPECT_EQ(opened.size(), 1);
}

} // namespace
