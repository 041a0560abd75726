// Documents the server hands over in batches: saved under free names (a title, then numbers) with the
// rename messages, skipped when the same version is on disk and stamped otherwise, the server's folder
// taken only inside the client's roots or when the user chose it last, the free space checked, and the
// last batch opening the folder or one mail with every batch's files.
#include "tests/Client/session/DocumentReplies.h"

#include "Client/helpers/kDocumentFolders.h"
#include "Client/session/TNameValueList.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace {

// Builds batches of documents as text, hands them to SaveEmailDocs and checks the files on disk,
// the values written back into the parameter list and what was opened or mailed. A document is
// four fields parted by | with its content in base64, and # parts the documents of a batch. The
// fixture shares one target folder and records what would be opened. The parameter list carries
// the state of a delivery, so tests with two batches pass the same list twice: a filled LastVerId
// means more follow, an empty one ends the delivery.
QString Doc(const QString &name, const QString &title, const QString &version, const QByteArray &content)
{
    return name + QLatin1Char('|') + title + QLatin1Char('|') + version + QLatin1Char('|') +
           QString::fromLatin1(content.toBase64());
}

class SaveEmailDocsTest : public DocumentRepliesTest
{
protected:
    SaveEmailDocsTest()
    {
        dm->SQLDatabaseName = QStringLiteral("SorvelDemo");
        // The closing slash is part of the value: tests append file names to it directly and
        // compare it as plain text with the opened and the remembered folder.
        target = env.Path(QStringLiteral("izvoz/"));
        QDir().mkpath(target);
        // The folder the user chose last: the server may name it.
        dm->SetToCurrentUser(QStringLiteral("DOCSAVEFILES_LASTSAVEDPATH"), target);
        // Stands in for opening the folder: the path is only noted, and 0 is returned as the
        // result.
        dm->ShellOpenStep = [this](const QString &file, const QString &) {
            opened << file;
            return 0;
        };
    }
    TNameValueList Params(const QString &extra = QString())
    {
        TNameValueList prm;
        // One Name=Value pair a line; extra starts on its own line after SavePath.
        prm.SetText(QStringLiteral("SavePath=") + target + QStringLiteral("\r\n") + extra);
        return prm;
    }
    QStringList Files() const
    {
        // Sorted by name, so the expected lists don't depend on the order of saving. A space sorts
        // before a dot, which puts "n (1).txt" ahead of "n.txt".
        QStringList names = QDir(target).entryList(QDir::Files, QDir::Name);
        return names;
    }
    // The mail program runs on its own: what it was given once it has written it down (up to 5 s).
    QString Mail(int Mails = 1) const
    {
        QString text;
        // At most 250 rounds of 20 ms, each reading the file anew. A mail counts once its closing
        // "--" line is there, so a half-written one is waited for. When time runs out the last
        // text read is returned, empty if the file could not be opened, and the caller's own
        // checks fail.
        for (int waited = 0; waited < 5000; waited += 20) {
            QFile f(env.Path(QStringLiteral("mail.txt")));
            text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
            if (text.count(QStringLiteral("--\n")) >= Mails)
                break;
            QThread::msleep(20);
        }
        return text;
    }
    QString target;
    QStringList opened;
};

TEST_F(SaveEmailDocsTest, ATakenNameGetsTheTitleThenANumberAndEachRenameIsListed)
{
    TNameValueList prm = Params(QStringLiteral("ShowDuplicates=0"));
    // The first p.txt is free, the second becomes "p - Pogodba.txt", and the third finds that
    // taken too and gets "p - Pogodba (1).txt". The n.txt documents have no title, so they go
    // straight to the numbers (1) and (2).
    dm->SaveEmailDocs(QStringLiteral("DOCSAVEFILES"),
                      QStringList{Doc("p.txt", "Pogodba", "1", "a"), Doc("p.txt", "Pogodba", "2", "b"),
                                  Doc("p.txt", "Pogodba", "3", "c"), Doc("n.txt", "", "4", "d"), Doc("n.txt", "", "5", "e"),
                                  Doc("n.txt", "", "6", "f")}
                              .join(QLatin1Char('#')),
                      prm);
    EXPECT_EQ(Files().join(QLatin1Char(',')),
              QStringLiteral("n (1).txt,n (2).txt,n.txt,p - Pogodba (1).txt,p - Pogodba.txt,p.txt"));
    // Four messages for six documents, since the first p.txt and the first n.txt kept their names.
    // Without a title the part "dokumenta (...)" is left out.
    EXPECT_EQ(prm.Value(QStringLiteral("DuplicateFiles")).split(QStringLiteral("\r\n")),
              (QStringList{QStringLiteral("Datoteka (p.txt) dokumenta (Pogodba) je bila preimenovana v (p - Pogodba.txt)."),
                           QStringLiteral("Datoteka (p.txt) dokumenta (Pogodba) je bila preimenovana v (p - Pogodba (1).txt)."),
                           QStringLiteral("Datoteka (n.txt) je bila preimenovana v (n (1).txt)."),
                           QStringLiteral("Datoteka (n.txt) je bila preimenovana v (n (2).txt).")}));
    EXPECT_EQ(prm.Value(QStringLiteral("AllFiles")).split(QLatin1Char(';')).size(), 6);
    EXPECT_EQ(opened, QStringList{target}) << "the last batch opens the folder";
    EXPECT_EQ(dm->GetFromCurrentUser(QStringLiteral("DOCSAVEFILES_LASTSAVEDPATH")), target);
}

TEST_F(SaveEmailDocsTest, TheSameVersionIsSkippedAndANewOneIsSavedAndStamped)
{
    TNameValueList first = Params(QStringLiteral("CheckOnVersionId=1"));
    dm->SaveEmailDocs(QStringLiteral("DOCSAVEFILES"), Doc("v.txt", "", "41", "prva"), first);
    ASSERT_EQ(Files(), QStringList{QStringLiteral("v.txt")});
    const QString stamp = SummaryTagValue(SummaryPropertiesText(target + QStringLiteral("v.txt")), QStringLiteral("Comments"));
    // Without a stamp on disk there is nothing to compare a later version with, so the rest of the
    // test would tell nothing.
    if (stamp.isEmpty())
        GTEST_SKIP() << "the test folder's file system keeps no summary properties";
    EXPECT_EQ(stamp, QStringLiteral("41"));
    TNameValueList same = Params(QStringLiteral("CheckOnVersionId=1"));
    // Version 41 is already stamped on v.txt, so no "v (1).txt" appears and AllFiles stays empty.
    dm->SaveEmailDocs(QStringLiteral("DOCSAVEFILES"), Doc("v.txt", "", "41", "prva"), same);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("v.txt")});
    EXPECT_TRUE(same.Value(QStringLiteral("AllFiles")).isEmpty());
    TNameValueList newer = Params(QStringLiteral("CheckOnVersionId=1"));
    // Version 42 differs from the stamp 41. The name is taken and there is no title, so the new
    // version lands in "v (1).txt" and the older file stays beside it.
    dm->SaveEmailDocs(QStringLiteral("DOCSAVEFILES"), Doc("v.txt", "", "42", "druga"), newer);
    EXPECT_EQ(Files().join(QLatin1Char(',')), QStringLiteral("v (1).txt,v.txt"));
    EXPECT_EQ(SummaryTagValue(SummaryPropertiesText(target + QStringLiteral("v (1).txt")), QStringLiteral("Comments")),
              QStringLiteral("42"));
}

TEST_F(SaveEmailDocsTest, TheServersFolderIsTakenOnlyInsideTheRootsOrWhenTheUserChoseIt)
{
    struct Case
    {
        const char *Name;
        QString SavePath;
        bool Picker;
    };
    const QString outside = env.Path(QStringLiteral("zunaj/"));
    QDir().mkpath(outside);
    const Case cases[] = {
            {"the folder the user chose last", target, false},
            {"the session's temporary folder", dm->SessionTempFolder(), false},
            {"a folder elsewhere", outside, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        dialogs.ClearShown();
        // An empty answer is a cancelled dialog. It is prepared only for the row that expects the
        // dialog.
        if (c.Picker)
            dialogs.AnswerBrowseFolder(QString());
        TNameValueList prm;
        prm.SetText(QStringLiteral("SavePath=") + c.SavePath);
        dm->SaveEmailDocs(QStringLiteral("DOCSAVEFILES"), Doc("s.txt", "", "1", "x"), prm);
        bool picked = false;
        for (const TShownDialog &d : dialogs.Shown())
            picked = picked || d.Kind == TDialogKind::BrowseFolder;
        EXPECT_EQ(picked, c.Picker);
        EXPECT_EQ(QFileInfo::exists(QDir(c.SavePath).filePath(QStringLiteral("s.txt"))), !c.Picker)
                << "a cancelled picker writes nothing";
    }
    // Neither the session's folder nor the cancelled pick may replace the remembered folder, on
    // which the first row depends.
    EXPECT_EQ(dm->GetFromCurrentUser(QStringLiteral("DOCSAVEFILES_LASTSAVEDPATH")), target);
}

TEST_F(SaveEmailDocsTest, TooLittleSpaceStopsTheBatchWithBothSizes)
{
    // The free space is the same 1500 bytes at each question, whatever was written before. a.bin
    // with 1000 bytes fits and b.bin with 2000 doesn't; c.bin with a single byte would fit but
    // comes after the stop.
    dm->FreeSpaceStep = [](const QString &) { return qint64(1500); };
    TNameValueList prm = Params(QStringLiteral("CheckDiskSpace=1"));
    try {
        dm->SaveEmailDocs(QStringLiteral("DOCSAVEFILES"),
                          Doc("a.bin", "", "1", QByteArray(1000, 'a')) + QLatin1Char('#') +
                                  Doc("b.bin", "", "2", QByteArray(2000, 'b')) + QLatin1Char('#') +
                                  Doc("c.bin", "", "3", "c"),
                          prm);
        ADD_FAILURE() << "no exception";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Na ciljni mapi je premalo prostora (1.500 B) za zapis datoteke (b.bin) velikosti 2.000 B."));
    }
    EXPECT_EQ(Files(), QStringList{QStringLiteral("a.bin")}) << "what came before stays, the rest is not written";
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(SaveEmailDocsTest, TwoBatchesOfAFolderDeliveryOpenTheFolderOnce)
{
    TNameValueList prm = Params(QStringLiteral("LastVerId=7"));
    dm->SaveEmailDocs(QStringLiteral("DOCSAVEFILES"), Doc("a.txt", "", "1", "a"), prm);
    EXPECT_TRUE(opened.isEmpty()) << "more batches follow";
    // Emptied in the same list, so the second call is the last batch and still knows the files of
    // the first.
    prm.SetValue(QStringLiteral("LastVerId"), QString());
    dm->SaveEmailDocs(QStringLiteral("DOCSAVEFILES"), Doc("b.txt", "", "2", "b"), prm);
    ASSERT_EQ(opened.size(), 1);
    // Cleaned on both sides, so a closing slash makes no difference.
    EXPECT_EQ(QDir::cleanPath(opened[0]), QDir::cleanPath(target));
    EXPECT_EQ(prm.Value(QStringLiteral("AllFiles")).split(QLatin1Char(';')),
              (QStringList{target + QStringLiteral("a.txt"), target + QStringLiteral("b.txt")}));
}

TEST_F(SaveEmailDocsTest, TwoBatchesOfMailGoIntoOneMailWithEveryFile)
{
    TNameValueList prm;
    // No SavePath is given: the first batch picks the session's temporary folder and writes it
    // back into the list, where the second call finds it.
    prm.SetText(QStringLiteral("LastVerId=7"));
    dm->SaveEmailDocs(QStringLiteral("DOCEMAILFILES"), Doc("r1.pdf", "", "1", "%PDF-1"), prm);
    EXPECT_FALSE(QFile::exists(env.Path(QStringLiteral("mail.txt")))) << "more batches follow";
    const QString folder = prm.Value(QStringLiteral("SavePath"));
    EXPECT_EQ(QDir::cleanPath(folder), QDir::cleanPath(dm->SessionTempFolder()));
    prm.SetValue(QStringLiteral("LastVerId"), QString());
    dm->SaveEmailDocs(QStringLiteral("DOCEMAILFILES"), Doc("r2.pdf", "", "2", "%PDF-2"), prm);
    const QString mail = Mail();
    EXPECT_EQ(mail.count(QStringLiteral("--\n")), 1) << mail.toStdString();
    // r1.pdf came with the first batch, so it reaches the mail only if the list kept it until the
    // second.
    EXPECT_TRUE(mail.contains(QStringLiteral("r1.pdf"))) << mail.toStdString();
    EXPECT_TRUE(mail.contains(QStringLiteral("r2.pdf"))) << mail.toStdString();
    // Mailed files go with the session.
    EXPECT_TRUE(dm->TempFilesList.join(QLatin1Char(';')).contains(QStringLiteral("r1.pdf")));
}

} // namespace
