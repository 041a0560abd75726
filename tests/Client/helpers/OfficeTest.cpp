/*
 * Runs the office and mail helpers on files in a temporary environment: stamping custom
 * properties, finding the office programs, turning a first sheet into CSV and composing mail
 * drafts. Packages are built with MakeZip, handed to the helper and read back through
 * OfficeFixtures. Outside programs are shell scripts in a bin directory that is put first on PATH,
 * so this has to be set up before a helper looks for them. The mail script leaves its arguments in
 * a file, which the tests wait for.
 */
#include "Client/helpers/TkSendMail.h"
#include "Client/helpers/kOfficeChecks.h"
#include "Client/helpers/kOfficeDocuments.h"
#include "Platform/office/OoxmlCustomProperties.h"
#include "Platform/office/SheetReader.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/ScriptedDialogService.h"

#include "tests/Client/helpers/OfficeFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <zip.h>

using namespace OfficeFixtures;

namespace {

// A zip made with libzip from name and content pairs, deflated.
void MakeZip(const QString &file, const std::vector<std::pair<const char *, QByteArray>> &entries)
{
    int error = 0;
    // ZIP_TRUNCATE drops whatever an existing file of that name held.
    zip_t *z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // A failed ASSERT leaves only this function; the calling test goes on and fails at its own
    // checks.
    ASSERT_TRUE(z);
    for (const auto &[name, content] : entries) {
        // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close, so the
        // entries must stay alive until then.
        zip_source_t *s = zip_source_buffer(z, content.constData(), zip_uint64_t(content.size()), 0);
        zip_file_add(z, name, s, ZIP_FL_ENC_UTF_8);
    }
    // The compressing and writing happen here, so errors with the content surface here too.
    ASSERT_EQ(zip_close(z), 0);
}

// Has no Override for docProps/custom.xml, so stamping a package must add one.
const QByteArray ContentTypes =
    "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
// rId1 is taken, which makes rId2 the next free id for the custom properties part.
const QByteArray RootRels = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                            "Target=\"word/document.xml\"/></Relationships>";
const QByteArray Document = "<?xml version=\"1.0\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                            "<w:body><w:p><w:r><w:t>Pogodba</w:t></w:r></w:p></w:body></w:document>";

class OfficeDocTest : public TempEnvTest
{
protected:
    // The bytes of the workbook's conversion.
    QByteArray CsvOf(const QString &workbook)
    {
        // An exception from the conversion passes through to the test; "<missing>" stands for a
        // conversion that returned without leaving a readable file.
        const QString csv = env.Path(QStringLiteral("out.csv"));
        ConvertExcelFileToCsv(workbook, csv);
        QFile f(csv);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

TEST_F(OfficeDocTest, StampsANewPartAndKeepsTheOtherEntriesBytes)
{
    const QString file = env.Path(QStringLiteral("p.docx"));
    MakeZip(file, {{"[Content_Types].xml", ContentTypes}, {"_rels/.rels", RootRels}, {"word/document.xml", Document}});
    // Taken before stamping, as the package is changed in place.
    const auto before = StoredEntries(file);
    // Baza comes twice: the later value wins but the property is written once. That value also
    // holds characters that must be escaped in XML.
    SetOfficeDocumentProperties(file, {QStringLiteral("kdsDocumentVersionId=15"), QStringLiteral("Baza=demo"),
                                       QStringLiteral("Baza=prod & <test>")},
                                false, true);
    const QByteArray custom = ZipEntry(file, "docProps/custom.xml");
    EXPECT_EQ(XPathTexts(custom, "//cp:property/@name"), (QStringList{"kdsDocumentVersionId", "Baza"}));
    // Property ids start at 2, because 0 and 1 are reserved in this format.
    EXPECT_EQ(XPathTexts(custom, "//cp:property/@pid"), (QStringList{"2", "3"}));
    EXPECT_EQ(XPathTexts(custom, "//cp:property/vt:lpwstr"), (QStringList{"15", "prod & <test>"}));
    EXPECT_EQ(XPathTexts(ZipEntry(file, "[Content_Types].xml"), "//ct:Override[@PartName='/docProps/custom.xml']/@ContentType"),
              (QStringList{"application/vnd.openxmlformats-officedocument.custom-properties+xml"}));
    const QByteArray rels = ZipEntry(file, "_rels/.rels");
    EXPECT_EQ(XPathTexts(rels, "//r:Relationship[@Target='docProps/custom.xml']/@Id"), (QStringList{"rId2"}));
    // Two in total means the relationship to the main document is still there beside the new one.
    EXPECT_EQ(XPathTexts(rels, "//r:Relationship/@Id").size(), 2);
    const auto after = StoredEntries(file);
    // Stops the test here if the entry is gone, as at() would throw on a missing key.
    ASSERT_TRUE(after.count(QStringLiteral("word/document.xml")));
    // Compares the compressed bytes, the CRC and the method, so the entry has to be carried over
    // as stored.
    EXPECT_TRUE(after.at(QStringLiteral("word/document.xml")) == before.at(QStringLiteral("word/document.xml")));
}

TEST_F(OfficeDocTest, AnExistingPropertyKeepsOneEntryWithTheNewValue)
{
    const QString file = env.Path(QStringLiteral("b.xlsx"));
    // The existing property is a vt:bool with pid 5, to show both that its id is kept and that its
    // type is replaced.
    const QByteArray custom =
        "<?xml version=\"1.0\"?><Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
        "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
        "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"5\" name=\"Changed\"><vt:bool>true</vt:bool></property>"
        "</Properties>";
    MakeZip(file, {{"[Content_Types].xml", ContentTypes}, {"docProps/custom.xml", custom}, {"xl/workbook.xml", "<w/>"}});
    // Changed keeps pid 5 and becomes text "0". Racunalnik gets 6, one above the highest id in
    // use, not the first free number 2. This package has no _rels/.rels, so the writer must manage
    // without it.
    WriteOoxmlCustomProperties(file, {{QStringLiteral("Changed"), QStringLiteral("0")}, {QStringLiteral("Racunalnik"), QStringLiteral("pc1")}});
    const QByteArray written = ZipEntry(file, "docProps/custom.xml");
    EXPECT_EQ(XPathTexts(written, "//cp:property/@name"), (QStringList{"Changed", "Racunalnik"}));
    EXPECT_EQ(XPathTexts(written, "//cp:property/@pid"), (QStringList{"5", "6"}));
    EXPECT_EQ(XPathTexts(written, "//cp:property[@name='Changed']/vt:lpwstr"), (QStringList{"0"}));
    // The old typed value must be gone, not left beside the new text.
    EXPECT_TRUE(XPathTexts(written, "//vt:bool").isEmpty());
    EXPECT_EQ(ReadOoxmlCustomProperties(file).size(), 2u);
}

TEST_F(OfficeDocTest, LegacyAndBrokenDocumentsGetTheOpeningBox)
{
    TScriptedDialogService dialogs;
    // Eight signature bytes and 504 zeros make a 512-byte file that is not a zip package.
    const QString legacy = env.WriteFile(QStringLiteral("old.doc"), QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
    // The answer is queued before the call that opens the box.
    dialogs.AnswerMessageBox(IDOK);
    // The last argument goes with the kind of document: true for the Word files in these tests,
    // false for the Excel one.
    SetOfficeDocumentProperties(legacy, {QStringLiteral("A=1")}, false, true);
    EXPECT_EQ(dialogs.Last().Caption, "dv");
    EXPECT_EQ(dialogs.Last().Text, "Napaka pri odpiranju Word dokumenta: '" + legacy + "'!");
    const QString broken = env.WriteFile(QStringLiteral("x.xlsx"), "PK not really");
    dialogs.AnswerMessageBox(IDOK);
    SetOfficeDocumentProperties(broken, {QStringLiteral("A=1")}, false, false);
    EXPECT_EQ(dialogs.Last().Text, "Napaka pri odpiranju Excel dokumenta: '" + broken + "'!");
    // "PK not really" is 13 bytes long, so the refused file has kept its size.
    EXPECT_EQ(QFile(broken).size(), 13);
}

// ---- the office programs ----

TEST_F(OfficeDocTest, ProgramChecksReadTheClassesTreeThenTheDesktop)
{
    // The registry's files go under the test's own directory, and the keys written below are the
    // ones the checks read.
    env.SetEnv("DV_REGISTRY_ROOT", env.Path(QStringLiteral("reg")).toUtf8());
    // A desktop with no default program for either type.
    env.WriteFile(QStringLiteral("bin/xdg-mime"), "#!/bin/sh\nexit 0\n");
    // A script without the execute bit would not be run from PATH.
    QFile::setPermissions(env.Path(QStringLiteral("bin/xdg-mime")), QFile::permissions(env.Path(QStringLiteral("bin/xdg-mime"))) | QFile::ExeOwner);
    env.SetEnv("PATH", env.Path(QStringLiteral("bin")).toUtf8() + ":/usr/bin:/bin");
    {
        TRegistry reg(HKEY_CLASSES_ROOT);
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Word.Application"), true));
        reg.WriteString(QString(), QString()); // an empty default value counts as not installed
        // The leading backslash starts from the root key. Without it the name would be taken
        // relative to Word.Application, the key opened just before.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Excel.Application"), true));
        reg.WriteString(QString(), QStringLiteral("Microsoft Excel Application"));
    }
    // Word has only the empty registry value, and the script prints nothing for it. For Excel the
    // registry text is enough.
    EXPECT_FALSE(IsWordInstalled());
    EXPECT_TRUE(IsExcelInstalled());
    // The script now names a program, but only when its third argument is the Word document type.
    // The execute bit set earlier has to survive this rewrite.
    env.WriteFile(QStringLiteral("bin/xdg-mime"), "#!/bin/sh\n[ \"$3\" = application/vnd.openxmlformats-officedocument.wordprocessingml.document ] && echo writer.desktop\nexit 0\n");
    // The answer changes within one process, so the earlier negative result must not be
    // remembered.
    EXPECT_TRUE(IsWordInstalled());
}

// ---- workbooks to CSV ----

const QByteArray SheetNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

TEST_F(OfficeDocTest, XlsxFirstSheetToCsv)
{
    // The first sheet is the one listed first in workbook.xml, not the one with the lowest file
    // name or relationship id. Prvi leads through rId7 to the absolute target
    // /xl/worksheets/first.xml, while sheet1.xml under rId1 is a decoy whose text must not appear.
    const QString file = env.Path(QStringLiteral("book.xlsx"));
    // A cell's s value is an index into cellXfs: 1 leads to the built-in date format 14, 2 to
    // format 164 and 3 to the date and time format 165. Format 164 has a d in [Red] and another in
    // quotes, yet it is a plain number format. The second shared string is split into two runs
    // that are joined, and the text in its rPh element is left out.
    MakeZip(file,
            {{"[Content_Types].xml", ContentTypes},
             {"xl/workbook.xml", "<workbook " + SheetNs + "><sheets><sheet name=\"Prvi\" sheetId=\"1\" r:id=\"rId7\"/>"
                                 "<sheet name=\"Drugi\" sheetId=\"2\" r:id=\"rId1\"/></sheets></workbook>"},
             {"xl/_rels/workbook.xml.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"x\" Target=\"worksheets/sheet1.xml\"/>"
              "<Relationship Id=\"rId7\" Type=\"x\" Target=\"/xl/worksheets/first.xml\"/></Relationships>"},
             {"xl/sharedStrings.xml", "<sst " + SheetNs + "><si><t>Naziv</t></si><si><r><t>Čaj, </t></r><r><t xml:space=\"preserve\">\"zeleni\"</t></r>"
                                      "<rPh><t>x</t></rPh></si></sst>"},
             {"xl/styles.xml", "<styleSheet " + SheetNs + "><numFmts><numFmt numFmtId=\"164\" formatCode=\"[Red]0.00&quot;d&quot;\"/>"
                               "<numFmt numFmtId=\"165\" formatCode=\"dd/mm/yyyy\\ hh:mm\"/></numFmts><cellXfs><xf numFmtId=\"0\"/>"
                               "<xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>"},
             {"xl/worksheets/first.xml",
              "<worksheet " + SheetNs + "><dimension ref=\"A1:E4\"/><sheetData>"
              "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>Znesek</t></is></c></row>"
              "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\"><v>12</v></c><c r=\"C2\" s=\"1\"><v>45356</v></c>"
              "<c r=\"D2\" t=\"b\"><v>1</v></c><c r=\"E2\" s=\"3\"><v>45356.5</v></c></row>"
              "<row r=\"4\"><c r=\"B4\" s=\"2\"><v>2.5</v></c><c r=\"C4\" t=\"str\"><f>A1</f><v>x\ny</v></c></row>"
              "</sheetData></worksheet>"},
             {"xl/worksheets/sheet1.xml", "<worksheet " + SheetNs + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>wrong sheet</t></is></c></row></sheetData></worksheet>"}});
    // The dimension A1:E4 sets the shape: five columns per line, and row 3, absent from the sheet,
    // is a line of four commas. Serial 45356 is 2024-03-05 and the half day in 45356.5 is
    // 12:00:00. Fields with a comma, quote or line break are quoted, and inner quotes are doubled.
    // Č is the single byte C8, not UTF-8; the literal is broken after it because the "a" that
    // follows would be read as another hex digit.
    EXPECT_EQ(CsvOf(file), QByteArray("Naziv,Znesek,,,\r\n"
                                      "\"\xC8" "aj, \"\"zeleni\"\"\",12,2024-03-05,TRUE,2024-03-05 12:00:00\r\n"
                                      ",,,,\r\n"
                                      ",2.5,\"x\ny\",,\r\n"));
}

TEST_F(OfficeDocTest, XlsFirstSheetToCsv)
{
    // The old binary format follows the same rules as the zipped one: the empty third row is kept,
    // and lines are filled up to three columns.
    EXPECT_EQ(CsvOf(QStringLiteral(DV_HELPERS_FIXTURES "/sheet.xls")), QByteArray("Naziv,Znesek,Datum\r\n"
                                      "\"\xC8" "aj, \"\"zeleni\"\"\",12,2024-03-05\r\n"
                                      ",,\r\n"
                                      "zadnja,2.5,\r\n"));
}

TEST_F(OfficeDocTest, SheetReaderRefusesDtdsAndBadFiles)
{
    const QString file = env.Path(QStringLiteral("dtd.xlsx"));
    // A reader that expanded the entity would report a cell with "boom". The document type
    // declaration alone has to stop the reading.
    MakeZip(file, {{"[Content_Types].xml", ContentTypes},
                   {"xl/worksheets/sheet1.xml", "<!DOCTYPE w [<!ENTITY e \"boom\">]><worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"
                                                "<is><t>&e;</t></is></c></row></sheetData></worksheet>"}});
    const auto ignore = [](int, const std::vector<TSheetCell> &) {};
    EXPECT_THROW(ReadFirstSheet(file, ignore), Exception);
    // Plain text is no zip package, whatever its extension says.
    EXPECT_THROW(ReadFirstSheet(env.WriteFile(QStringLiteral("no.xlsx"), "text"), ignore), Exception);
    // Here the signature is right but nothing follows it, so recognising the first bytes is not
    // enough to accept a workbook.
    EXPECT_THROW(ConvertExcelFileToCsv(env.WriteFile(QStringLiteral("no.xls"), QByteArray::fromHex("D0CF11E0A1B11AE1")),
                                       env.Path(QStringLiteral("no.csv"))),
                 Exception);
    EXPECT_TRUE(IsDateNumberFormat(0, QStringLiteral("yyyy-mm-dd")));
    // Letters in quotes are literal text, so the d and y of "days" do not make a date format.
    EXPECT_FALSE(IsDateNumberFormat(0, QStringLiteral("\"days\" 0.00")));
    // The d of [Red] does not count either, as it stands in a bracketed section.
    EXPECT_FALSE(IsDateNumberFormat(0, QStringLiteral("[Red]#,##0")));
}

// ---- composing mail ----

class MailTest : public TempEnvTest
{
protected:
    QString record;

    void SetUp() override
    {
        record = env.Path(QStringLiteral("args.txt"));
        // The fake mail program writes one argument a line.
        env.WriteFile(QStringLiteral("bin/xdg-email"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$DV_MAIL_RECORD.part\"\n"
                                                         "mv \"$DV_MAIL_RECORD.part\" \"$DV_MAIL_RECORD\"\n");
        QFile::setPermissions(env.Path(QStringLiteral("bin/xdg-email")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.SetEnv("PATH", env.Path(QStringLiteral("bin")).toUtf8() + ":/usr/bin:/bin");
        // The script learns where to write from this variable, which it inherits from the test
        // process.
        env.SetEnv("DV_MAIL_RECORD", record.toUtf8());
    }

    // Polls every 20 ms for up to 10 seconds, since the mail program may still be running when the
    // call that started it returns. Empty lines are skipped, so an empty argument would not be
    // seen, and one containing a line break would count as several.
    QStringList RecordedArguments()
    {
        QDeadlineTimer deadline(10000);
        while (!QFile::exists(record) && !deadline.hasExpired())
            QThread::msleep(20);
        QFile f(record);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<not run>")};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
};

TEST_F(MailTest, ComposeWritesTheDraftAndHandsTheLinkToTheMailProgram)
{
    // The name has a letter outside ASCII, so that the path is checked for arriving unharmed as an
    // argument.
    const QString attachment = env.WriteFile(QStringLiteral("račun.pdf"), "%PDF-1.4 x");
    const QStringList attachments{attachment};
    ComposeMail(QStringLiteral(" ana@example.si "), QStringLiteral("Račun 5 & more"), QStringLiteral("Pozdravljeni,\nlp"),
                &attachments, QStringLiteral("b@x.si;;-c@x.si"), QStringLiteral("--help"));
    const QStringList args = RecordedArguments();
    // Stops here on a wrong count, as the indexing below needs four entries; the message shows
    // what was received.
    ASSERT_EQ(args.size(), 4) << args.join('|').toStdString();
    EXPECT_EQ(args[0], "--utf8");
    EXPECT_EQ(args[1], "--attach");
    EXPECT_EQ(args[2], attachment);
    // Semicolons between addresses become commas one for one, so ";;" gives ",,". Blanks around
    // the recipient are kept as %20, a comma in the body is %2C, č is its two UTF-8 bytes %C4%8D,
    // and the line feed becomes %0D%0A.
    EXPECT_EQ(args[3], "mailto:%20ana%40example.si%20?cc=b%40x.si,,-c%40x.si&bcc=--help&subject=Ra%C4%8Dun%205%20%26%20more"
                       "&body=Pozdravljeni%2C%0D%0Alp");
}

TEST_F(MailTest, DraftHeadersAndParts)
{
    TkSendMail mail;
    // Add returns a reference to the new entry, which is then filled in place.
    TkMailAddress &to = mail.Recipients.Add();
    to.Name = QStringLiteral("Ana Novak");
    to.Address = QStringLiteral("ana@example.si");
    mail.CcList.Add().Address = QStringLiteral("b@x.si");
    mail.Subject = QStringLiteral("Račun");
    mail.Body = QStringList{QStringLiteral("<p>a</p>"), QStringLiteral("<p>b</p>")};
    mail.Attachments << env.WriteFile(QStringLiteral("a.txt"), "hello");
    mail.MAPI = true;
    mail.Send(-1);
    // Called for the waiting alone: the fake program has run before the draft is read and removed.
    RecordedArguments();
    QFile draft(mail.MessageFile());
    ASSERT_TRUE(draft.open(QIODevice::ReadOnly));
    const QByteArray eml = draft.readAll();
    // Send leaves the draft on disk for the mail program, so the test deletes it once it is read.
    draft.remove();
    // The head stops before the blank line, so its last header has no line break after it.
    const QByteArray head = eml.left(eml.indexOf("\r\n\r\n"));
    // Both forms of the name are accepted: encoded as base64, or plain, since it is pure ASCII.
    EXPECT_TRUE(head.contains("\r\nTo: =?UTF-8?B?" + QByteArray("Ana Novak").toBase64() + "?=") || head.contains("\r\nTo: Ana Novak <ana@example.si>"));
    EXPECT_TRUE(head.contains("\r\nCc: b@x.si\r\n"));
    EXPECT_TRUE(head.contains("\r\nSubject: =?UTF-8?B?" + QStringLiteral("Račun").toUtf8().toBase64() + "?="));
    // This header tells mail programs that know it to open the message as an unsent draft that can
    // still be edited.
    EXPECT_TRUE(head.contains("\r\nX-Unsent: 1\r\n"));
    // The zone is a numeric offset, as mail headers need it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\r\nDate: [^\r]* [+-]\\d{4}\r\n")).match(QString::fromLatin1(head + "\r\n")).hasMatch())
        << head.toStdString();
    // The body lines are joined with CRLF before encoding, with no break after the last one.
    EXPECT_TRUE(eml.contains("Content-Type: text/html; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                             QByteArray("<p>a</p>\r\n<p>b</p>").toBase64() + "\r\n"));
    EXPECT_TRUE(eml.contains("Content-Disposition: attachment; filename=\"a.txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                             QByteArray("hello").toBase64() + "\r\n"));
    // The closing boundary of a multipart message ends in two hyphens; without it the message
    // counts as cut off.
    EXPECT_TRUE(eml.endsWith("--\r\n"));
}

TEST_F(MailTest, LineBreaksInHeadersAndSmtpAreRefused)
{
    TkSendMail mail;
    mail.MAPI = true;
    // Written as it is, this subject would end its header and start a Bcc line of its own.
    mail.Subject = QStringLiteral("a\r\nBcc: evil@x");
    EXPECT_THROW(mail.Send(-1), Exception);
    // Cleared so that the next exception can only come from the address, where a single line feed
    // is enough to be refused.
    mail.Subject.clear();
    mail.Recipients.Add().Address = QStringLiteral("a@x\nb");
    EXPECT_THROW(mail.Send(-1), Exception);
    // MAPI is not set here, and sending by that route throws.
    TkSendMail smtp;
    EXPECT_THROW(smtp.Send(1000), Exception);
    // None of the three calls may have got as far as starting the mail program.
    EXPECT_FALSE(QFile::exists(record));
}

TEST_F(MailTest, WithoutAMailProgramNoDraftIsLeft)
{
    // The directory holds no programs, so xdg-email cannot be found.
    env.SetEnv("PATH", env.Path(QStringLiteral("nothing")).toUtf8());
    // The shared temporary directory may already hold drafts, so the lists before and after are
    // compared instead of expecting none.
    const QStringList before = QDir::temp().entryList({QStringLiteral("dv-mail-*.eml")});
    TkSendMail mail;
    mail.MAPI = true;
    mail.Recipients.Add().Address = QStringLiteral("ana@example.si");
    EXPECT_THROW(mail.Send(-1), Exception);
    // A failed Send may not leave its draft behind, as there is no program left to pick it up.
    EXPECT_EQ(QDir::temp().entryList({QStringLiteral("dv-mail-*.eml")}), before);
}

} // namespace
