// The printing and mail types of the reply interpreter: the files of a ZIP package printed or mailed,
// and a new mail; the printers write PDF files whose pages are counted.
#include "tests/Client/session/DocumentReplies.h"

#include "tests/support/TestPackages.h"

#include <QDir>

namespace {

// Packs named PDF files into Base64 text for a reply message, and after the run reads what the
// interpreter did with them: the page counts of the files the printers wrote and the files still
// lying in the unpacking folder. Dialog answers are queued before Run(), in the order in which the
// dialogs will open.
class PrintingRepliesTest : public DocumentRepliesTest
{
protected:
    QString Package(const TZipEntries &entries) { return QString::fromLatin1(ZipBytes(entries).toBase64()); }
    QString PackageFolder() { return dm->SessionTempFolder() + QStringLiteral("TempFiles"); }
    // Lists plain files only. QDir gives an empty list for a missing folder too, so the checks
    // accept an emptied folder as well as a removed one.
    QStringList LeftInPackageFolder() { return QDir(PackageFolder()).entryList(QDir::Files); }
    // The entries stand out of name order on purpose, and the page count identifies the file: a
    // has 1 page, b has 2, c has 3.
    TZipEntries ThreeDocuments() { return {{"c.pdf", MakePdf(3)}, {"a.pdf", MakePdf(1)}, {"b.pdf", MakePdf(2)}}; }
    // Turns the jobs into page counts in job order, so {2, 1} reads as b.pdf first, then a.pdf.
    std::vector<int> PagesPrinted()
    {
        std::vector<int> pages;
        for (const QString &job : jobs)
            pages.push_back(PdfPageCount(job));
        return pages;
    }
};

QString EmlDraft()
{
    // QDir::Time sorts the newest first, so first() is the latest draft even when older ones lie
    // in the shared temporary folder.
    const QStringList drafts = QDir(QDir::tempPath()).entryList({QStringLiteral("dv-mail-*.eml")}, QDir::Files, QDir::Time);
    if (drafts.isEmpty())
        return QString();
    QFile f(QDir::tempPath() + QLatin1Char('/') + drafts.first());
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

} // namespace

TEST_F(PrintingRepliesTest, ThePrintOrderChoosesAndOrdersTheFiles)
{
    // The print order stands between two § signs and the closing text follows it:
    // "§b.pdf;a.pdf§Natisnjeno." prints b (2 pages), then a (1 page), leaves c out and closes with
    // "Natisnjeno."
    const struct
    {
        const char *code;
        std::vector<int> pages; // of each job, in print order
        const char *closing;
    } cases[] = {
            {"§b.pdf;a.pdf§Natisnjeno.", {2, 1}, "Natisnjeno."},
            {"Konec", {1, 2, 3}, "Konec"},    // no print order: every file in name order
            {"§§", {1, 2, 3}, ""},             // an empty order likewise, no closing box
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        ClearMessages();
        dialogs.ClearShown();
        // Jobs pile up over the cases, so without this the pages of the previous case would be
        // counted again.
        jobs.clear();
        const IXMLReconcileMessages m = Add(47, QString::fromUtf8(c.code), Package(ThreeDocuments()));
        dialogs.AnswerPrintDialog(1);
        if (*c.closing)
            dialogs.AnswerMessageBox(IDOK);
        EXPECT_TRUE(Run());
        EXPECT_EQ(PagesPrinted(), c.pages);
        for (const QString &job : jobs)
            EXPECT_TRUE(job.endsWith(QStringLiteral("Tiskalnik B.pdf")));
        // The print order is cut off and the closing text alone remains in MsgCode.
        EXPECT_EQ(m.ChildValue("MsgCode"), QLatin1String(c.closing));
        if (*c.closing) {
            EXPECT_EQ(dialogs.Last().Text, QLatin1String(c.closing));
        }
        EXPECT_TRUE(IsHandled(m));
        EXPECT_EQ(m.ChildValue("MsgCaption"), QString());
        EXPECT_EQ(LeftInPackageFolder(), QStringList());
        EXPECT_EQ(dm->PrinterSettings_PrinterIndex, -1); // the next single print asks again
        EXPECT_FALSE(repeat);
    }
}

TEST_F(PrintingRepliesTest, ACancelledPrinterDialogStopsAndCleansUp)
{
    const IXMLReconcileMessages m = Add(47, QStringLiteral("§a.pdf§x"), Package(ThreeDocuments()));
    // A second message that must stay unhandled, which shows that the cancelled dialog ends the
    // whole walk and not just this message.
    Add(2, QString(), QStringLiteral("ne pride na vrsto"));
    dialogs.AnswerPrintDialog(-1);
    EXPECT_FALSE(Run());
    EXPECT_TRUE(jobs.isEmpty());
    EXPECT_EQ(m.ChildValue("MsgCaption"), QString());
    EXPECT_FALSE(IsHandled(Msg(1)));
    EXPECT_EQ(LeftInPackageFolder(), QStringList());
}

TEST_F(PrintingRepliesTest, NamesLeavingThePackageFolderAreRefusedOnce)
{
    // The package folder lies directly in the session folder, so "../zunaj.pdf" would land one
    // level up, where the last check looks for it.
    const IXMLReconcileMessages m =
            Add(47, QStringLiteral("Konec"), Package({{"../zunaj.pdf", MakePdf(1)}, {"a.pdf", MakePdf(1)}}));
    dialogs.AnswerPrintDialog(0);
    dialogs.AnswerMessageBox(IDOK); // the refusal
    dialogs.AnswerMessageBox(IDOK); // the closing text
    EXPECT_TRUE(Run());
    // The printer dialog is entry 0, the refusal 1 and the closing text 2; a second refusal of the
    // same name would make four.
    EXPECT_EQ(dialogs.Shown().size(), 3u);
    EXPECT_TRUE(dialogs.Shown()[1].Text.contains(QStringLiteral("../zunaj.pdf")));
    EXPECT_TRUE(m.ChildValue("AnswerCode").contains(QStringLiteral("../zunaj.pdf")));
    EXPECT_EQ(PagesPrinted(), std::vector<int>{1});
    EXPECT_FALSE(QFile::exists(dm->SessionTempFolder() + QStringLiteral("zunaj.pdf")));
}

TEST_F(PrintingRepliesTest, APackageForMailIsAttachedWithFullPaths)
{
    const IXMLReconcileMessages m = Add(59, QStringLiteral("§§"), Package(ThreeDocuments()));
    // For this type the recipient travels in HashToSign and the subject in HashNowISO. Both come
    // out percent-encoded in the mailto link: @ as %40, č as %C4%8D.
    m.Set_HashToSign(QStringLiteral("ana@example.si"));
    m.Set_HashNowISO(QStringLiteral("Računi"));
    EXPECT_TRUE(Run());
    EXPECT_TRUE(dialogs.Shown().empty()); // no printer dialog
    // Eight arguments: --utf8, three pairs of --attach and path, and the mailto link last.
    const QStringList args = Recorded("mail.txt", 8);
    const QString folder = PackageFolder() + QLatin1Char('/');
    EXPECT_EQ(args.mid(0, 7), (QStringList{QStringLiteral("--utf8"), QStringLiteral("--attach"), folder + QStringLiteral("a.pdf"),
                                          QStringLiteral("--attach"), folder + QStringLiteral("b.pdf"),
                                          QStringLiteral("--attach"), folder + QStringLiteral("c.pdf")}));
    EXPECT_TRUE(args.value(7).startsWith(QStringLiteral("mailto:ana%40example.si?subject=Ra%C4%8Duni")));
    EXPECT_EQ(m.ChildValue("HashToSign"), QString());
    EXPECT_EQ(LeftInPackageFolder(), QStringList());
}

TEST_F(PrintingRepliesTest, ANewMailTakesItsLines)
{
    const IXMLReconcileMessages m =
            Add(63, QString(), QStringLiteral("PARAM_SEND_TO=ana@example.si\r\nPARAM_SUBJECT=Opomin\r\nPARAM_BODY=Pozdravljeni\r\n"
                                              "PARAM_CC=b@example.si;c@example.si\r\nPARAM_BCC=d@example.si"));
    EXPECT_TRUE(Run());
    EXPECT_TRUE(IsHandled(m));
    EXPECT_FALSE(repeat);
    Recorded("mail.txt", 2);
    const QString eml = EmlDraft();
    // The line breaks on both sides make the value fill its whole header line. The semicolon
    // between the two Cc addresses must have become a comma and a space.
    for (const char *header : {"\r\nTo: ana@example.si\r\n", "\r\nCc: b@example.si, c@example.si\r\n",
                               "\r\nBcc: d@example.si\r\n", "\r\nSubject: Opomin\r\n"})
        EXPECT_TRUE(eml.contains(QLatin1String(header))) << header << eml.toStdString();
    // The body stands in the draft as Base64. "Pozdravljeni" has 12 bytes, a multiple of three, so
    // its encoding has no padding and is still found when more text follows it.
    EXPECT_TRUE(eml.contains(QString::fromLatin1(QByteArray("Pozdravljeni").toBase64()))) << eml.toStdString();
}
