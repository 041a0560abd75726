/*
 * Checks the reading and rewriting of zipped XML office files, using small packages built in a
 * temporary directory. The workbook test edits cells, saves, and then looks at the result twice:
 * as raw package parts and through the sheet reader. The document test replaces merge fields and
 * reads the text back. The last test feeds both readers small archives that inflate far beyond
 * their limits, then others that stay within them.
 */
#include "Platform/office/ExcelWorkbook.h"
#include "Platform/office/OoxmlPackage.h"
#include "Platform/office/SheetReader.h"
#include "Platform/office/WordDocument.h"
#include "Platform/os/ZipBytes.h"

#include "Platform/rtl/Exception.h"
#include "tests/support/HostileOffice.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace packages_test {

const QByteArray kTypes = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                          "<Override PartName=\"/xl/calcChain.xml\" ContentType=\"x\"/></Types>";
const char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Writes a one-sheet workbook around the given rows and returns its path. Only the calcChain part
// itself depends on the flag; the content type and the relationship that name it are written
// either way. The local QFile closes on return, so the whole archive is on disk before a caller
// opens it.
QString WriteWorkbook(const QTemporaryDir &dir, const QByteArray &sheetData, bool calcChain)
{
    std::vector<TZipBytesEntry> e{
            {QStringLiteral("[Content_Types].xml"), kTypes},
            {QStringLiteral("xl/workbook.xml"),
             QByteArray("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                                       "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                                       "<definedNames><definedName name=\"x\">A!$B$2</definedName></definedNames></workbook>"},
            {QStringLiteral("xl/_rels/workbook.xml.rels"),
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"w\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"c\" Target=\"calcChain.xml\"/></Relationships>"},
            {QStringLiteral("xl/worksheets/sheet1.xml"),
             QByteArray("<worksheet xmlns=\"") + kMain + "\"><dimension ref=\"A1:C3\"/><sheetData>" + sheetData +
                     "</sheetData><mergeCells count=\"0\"/></worksheet>"},
            {QStringLiteral("xl/styles.xml"),
             QByteArray("<styleSheet xmlns=\"") + kMain + "\"><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
                                                         "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>"}};
    if (calcChain)
        e.push_back({QStringLiteral("xl/calcChain.xml"), "<calcChain/>"});
    const QString file = dir.path() + QStringLiteral("/w.xlsx");
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(ZipEntries(e));
    return file;
}

TEST(ExcelWorkbook, CellsKeepTheTemplateAndTheRestStays)
{
    QTemporaryDir dir;
    // Style 1 is the second xf of the style sheet, the dd/mm/yyyy one. The row height and C2 are
    // there to show that what is not edited survives the save.
    const QString file = WriteWorkbook(dir, "<row r=\"2\" ht=\"20\" customHeight=\"1\"><c r=\"A2\" s=\"1\"><v>45000</v></c>"
                                            "<c r=\"C2\" t=\"inlineStr\"><is><t>ostane</t></is></c></row>", true);
    TExcelWorkbook wb(file);
    ASSERT_EQ(wb.Names().size(), 1u);
    EXPECT_EQ(wb.Names()[0].Reference, QStringLiteral("A!$B$2"));
    // The arguments are sheet from 0, then column and row from 1: 0, 2, 2 is B2 on the first
    // sheet. The blanks at both ends and the markup characters test the escaping.
    wb.SetText(0, 2, 2, QStringLiteral(" a & <b> "));
    wb.SetDate(0, 1, 2, 45322);   // keeps its own date style
    // A5 does not exist yet, so it has no style to keep. The file has styles 0 and 1, and the
    // added date style becomes number 2.
    wb.SetDate(0, 1, 5, 45323);   // gets the added one
    // Column 28 is 26 + 2, hence the letters AB.
    wb.SetNumber(0, 28, 1, 0.1);  // AB1, before the existing rows
    wb.Save();
    EXPECT_TRUE(wb.CellXml(0, 2, 2).contains(QLatin1String("xml:space=\"preserve\"> a &amp; &lt;b&gt; </t>")));
    EXPECT_TRUE(wb.CellXml(0, 1, 2).contains(QLatin1String("s=\"1\"")));
    EXPECT_TRUE(wb.CellXml(0, 1, 5).contains(QLatin1String("s=\"2\"")));

    TOoxmlPackage package(file);
    // The calculation chain must go from three places together: the part, its content type and its
    // relationship. A reference left behind would name a part that is no longer in the package.
    EXPECT_FALSE(package.HasEntry(QStringLiteral("xl/calcChain.xml")));
    EXPECT_FALSE(package.ReadEntry(QStringLiteral("[Content_Types].xml")).contains("calcChain"));
    EXPECT_FALSE(package.ReadEntry(QStringLiteral("xl/_rels/workbook.xml.rels")).contains("calcChain"));
    // With this flag the spreadsheet program works out all formulas again when it opens the file,
    // so results stored before the edits are not relied on.
    EXPECT_TRUE(package.ReadEntry(QStringLiteral("xl/workbook.xml")).contains("fullCalcOnLoad=\"1\""));
    const QByteArray sheet = package.ReadEntry(QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains("<row r=\"2\" ht=\"20\" customHeight=\"1\">")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains("<mergeCells count=\"0\"/>"));
    // Rows must stand in ascending order in the sheet, so the new row 1 has to go in front of the
    // existing row 2, not at the end.
    EXPECT_LT(sheet.indexOf("<row r=\"1\""), sheet.indexOf("<row r=\"2\""));
    EXPECT_TRUE(package.ReadEntry(QStringLiteral("xl/styles.xml")).contains("<xf numFmtId=\"14\""));

    QStringList cells;
    // Both row and column arrive counted from 0: index 27 in row 0 becomes ColumnLetters(28) and
    // row 1, which gives "AB1". Empty cells are passed over, so gaps such as those before AB1
    // leave no entry.
    ReadFirstSheet(file, [&](int row, const std::vector<TSheetCell> &values) {
        for (size_t c = 0; c < values.size(); ++c)
            if (values[c].Kind != TSheetCell::ckEmpty)
                cells << QStringLiteral("%1%2:%3").arg(TExcelWorkbook::ColumnLetters(int(c) + 1)).arg(row + 1)
                                 .arg(values[c].Kind == TSheetCell::ckText ? values[c].Text : QString::number(values[c].Number));
    });
    EXPECT_EQ(cells, QStringList({"AB1:0.1", "A2:45322", "B2: a & <b> ", "C2:ostane", "A5:45323"}));
    EXPECT_THROW(wb.SetNumber(0, 0, 1, 1), Exception);
}

TEST(WordDocument, FieldsOfBothKindsAndTheirText)
{
    QTemporaryDir dir;
    // The first field is a fldSimple with its instruction in an attribute; the second is spread
    // over runs between begin and end marks. The quoted name keeps its blanks, while the unquoted
    // one ends before the \* switch.
    const QByteArray body =
            "<w:p><w:r><w:t xml:space=\"preserve\">A </w:t></w:r><w:fldSimple w:instr=\" MERGEFIELD &quot;Ime in priimek&quot; \">"
            "<w:r><w:t>x</w:t></w:r></w:fldSimple><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
            "<w:r><w:instrText> MERGEFIELD Kraj \\* MERGEFORMAT </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>";
    const QString file = dir.path() + QStringLiteral("/d.docx");
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(ZipEntries({{QStringLiteral("word/document.xml"),
                         "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" + body +
                                 "</w:body></w:document>"}}));
    // Closing writes out what QFile still buffers; without it the document could be opened on an
    // incomplete archive.
    f.close();
    TWordDocument doc(file);
    const auto fields = doc.Fields(doc.Body());
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].MergeName, QStringLiteral("Ime in priimek"));
    EXPECT_EQ(fields[1].MergeName, QStringLiteral("Kraj"));
    // Both fields were collected before the first replacement, so replacing one must leave the
    // other usable.
    doc.ReplaceField(fields[0], QStringLiteral("Ana\nNovak"));
    doc.ReplaceField(fields[1], QStringLiteral(", Kranj"));
    doc.Save();
    // The line break inside the replacement comes back as a newline, and the last newline is the
    // end of the paragraph.
    EXPECT_EQ(WordDocumentText(file), QStringLiteral("A Ana\nNovak, Kranj\n"));
    EXPECT_THROW(TWordDocument(dir.path() + QStringLiteral("/none.docx")), Exception);
}

} // namespace packages_test

namespace packages_test {

// Files of a few hundred KB that inflate to hundreds of MB: refused with a message before they take the
// memory.
TEST(HostileOffice, SmallFilesThatInflateFarAreRefusedWithAMessage)
{
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("niti.xlsx"));
    ASSERT_TRUE(hostile_office::WriteManySharedStrings(xlsx, 20'000'000));
    // Shows that the archive on disk is small, so the refusal below is due to what it inflates to
    // and not to its own size.
    EXPECT_LT(QFileInfo(xlsx).size(), 1'000'000);
    QString failure;
    try {
        ReadFirstSheet(xlsx, [](int, const std::vector<TSheetCell> &) {});
    } catch (const Exception &e) {
        failure = e.Message();
    }
    // The limit is 2^20 texts and the file has 20,000,000. Had nothing been thrown, failure would
    // be empty and this check would fail.
    EXPECT_TRUE(failure.contains(QStringLiteral("more than 1048576 shared texts"))) << failure.toStdString();

    const QString docx = dir.filePath(QStringLiteral("velik.docx"));
    // 400 << 20 is 419,430,400, well past the 64 MB allowed for one part.
    ASSERT_TRUE(hostile_office::WriteHugeMainPart(docx, 400LL << 20));
    EXPECT_LT(QFileInfo(docx).size(), 1'000'000);
    failure.clear();
    try {
        TWordDocument word(docx);
    } catch (const Exception &e) {
        failure = e.Message();
    }
    EXPECT_TRUE(failure.contains(QStringLiteral("its part \"word/document.xml\" holds more than 64 MB"))) << failure.toStdString();

    // Under the caps they are read.
    ASSERT_TRUE(hostile_office::WriteManySharedStrings(xlsx, 10'000));
    int rows = 0;
    ReadFirstSheet(xlsx, [&](int, const std::vector<TSheetCell> &) { ++rows; });
    EXPECT_EQ(rows, 1);
    ASSERT_TRUE(hostile_office::WriteHugeMainPart(docx, 1 << 20));
    TWordDocument word(docx);
    // Trimming drops the newline that ends the paragraph, leaving the 1,048,576 characters asked
    // for.
    EXPECT_EQ(word.Text().trimmed().size(), 1 << 20);
}

} // namespace packages_test
