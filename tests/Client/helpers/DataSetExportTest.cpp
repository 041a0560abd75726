/*
 * Runs the table exports for real and compares what lands on disk. One fixture fills a small table
 * with awkward texts and a hidden column, stands on the second row and counts scroll events, so
 * the tests can check the bytes as well as the state the export leaves behind. It serves the text
 * kinds, the packet kinds, the save dialog and the failing or killed writes. The other fixture has
 * typed columns for the workbook and reads the cells back by XPath from the entries of the zip
 * file.
 */
#include "Client/helpers/kDataSetExport.h"
#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kLocalization.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/ScriptedDialogService.h"

#include "tests/Client/helpers/OfficeFixtures.h"
#include "tests/Client/helpers/WholeFileChecks.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace OfficeFixtures;

namespace {

// A file that cannot be opened gives a marker text, so a missing file never compares equal to an
// empty one.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Code (text, width 9), a hidden integer between, Amount (right-aligned, width 5, a six-letter label).
class ExportFixture : public TempEnvTest
{
protected:
    TClientDataSet ds;
    int scrolls = 0;

    void SetUp() override
    {
        ds.FieldDefs()->Add(QStringLiteral("Code"), ftWideString, 20);
        ds.FieldDefs()->Add(QStringLiteral("Hidden"), ftInteger);
        ds.FieldDefs()->Add(QStringLiteral("Amount"), ftInteger);
        ds.CreateDataSet();
        ds.FieldByName(QStringLiteral("Code"))->SetDisplayWidth(9);
        ds.FieldByName(QStringLiteral("Hidden"))->Visible = false;
        ds.FieldByName(QStringLiteral("Amount"))->SetDisplayWidth(5);
        // Each text is a trap for some kind: leading zeros, a number with group separators, a
        // formula, and a value holding the field separator, a quote and a letter outside ASCII.
        // That letter is the UTF-8 pair C4 8D here and the single byte E8 in the exported texts.
        const std::pair<const char *, int> rows[] = {{"007", 12}, {"1.234.567", 5}, {"=1+1", 7}, {"a;b\"\xC4\x8D", 0}};
        int hidden = 100;
        for (const auto &[code, amount] : rows)
            ds.AppendRecord({Variant(QString::fromUtf8(code)), Variant(hidden++), Variant(amount)});
        ds.First();
        ds.Next(); // the user stands on the second row
        // The handler is attached last, so the moves made while filling the table are not counted.
        ds.AfterScroll = [this](TDataSet *) { ++scrolls; };
    }

    // Without a selection the whole table is exported. The kind is part of the file name, so the
    // kinds of one test do not overwrite each other.
    QByteArray Export(int kind, const TExportSelection *selection = nullptr)
    {
        const QString file = env.Path(QStringLiteral("out%1.txt").arg(kind));
        ExportDataSetAs(&ds, selection, kind, file);
        return ReadAll(file);
    }
};

TEST_F(ExportFixture, TextKindsGiveTheseBytes)
{
    // Columns stand side by side with no gap. Code takes its 9 characters; Amount is set to 5 but
    // its label needs 6, so each line is 15 long, for example "007" with 10 blanks and "12".
    const QByteArray header2 = "Code     Amount\r\n";
    const QByteArray rows2 = "007          12\r\n"
                             "1.234.567     5\r\n"
                             "=1+1          7\r\n"
                             "a;b\"\xE8         0\r\n";
    const QByteArray header5 = "Code;Amount\r\n";
    // Only a value with a separator or a quote is put in quotes, its inner quotes doubled. The
    // text that starts with "=" gets an apostrophe in front, so a spreadsheet does not calculate
    // it.
    const QByteArray rows5 = "007;12\r\n1.234.567;5\r\n'=1+1;7\r\n\"a;b\"\"\xE8\";0\r\n";
    // Kinds 3 and 6 are kinds 2 and 5 without the header line. Kind 7 wraps the number-like codes
    // as ="007" to keep their zeros and dots, turns the inner separator into a blank and the quote
    // into two apostrophes. Kind 8 wraps all four codes that way, the formula too, and drops the
    // inner quote.
    const struct
    {
        int kind;
        QByteArray bytes;
    } cases[] = {
        {2, header2 + rows2},
        {3, rows2},
        {5, header5 + rows5},
        {6, rows5},
        {7, header5 + "=\"007\";12\r\n=\"1.234.567\";5\r\n'=1+1;7\r\na b''\xE8;0\r\n"},
        {8, header5 + "=\"007\";12\r\n=\"1.234.567\";5\r\n=\"=1+1\";7\r\n=\"a b\xE8\";0\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(Export(c.kind), c.bytes);
    }
}

TEST_F(ExportFixture, WalkLeavesTheRowAndCallsTheScrollHandlerOnce)
{
    Export(5);
    EXPECT_EQ(ds.RecNo(), 2);
    // Four rows were visited, yet the handler may run only once, so the walk itself has to be
    // silent.
    EXPECT_EQ(scrolls, 1);
    EXPECT_FALSE(ds.ControlsDisabled());
    // The handler must still be attached afterwards, whatever the export did to keep it quiet.
    ASSERT_TRUE(bool(ds.AfterScroll));
}

TEST_F(ExportFixture, SelectionKeepsItsOrder)
{
    TExportSelection selection;
    // The last row is picked before the first, so output in table order would fail. The two rows
    // between them must be absent.
    ds.Last();
    selection.push_back(ds.GetBookmark());
    ds.First();
    selection.push_back(ds.GetBookmark());
    EXPECT_EQ(Export(6, &selection), QByteArray("\"a;b\"\"\xE8\";0\r\n007;12\r\n"));
}

TEST_F(ExportFixture, UnwritableFileRaisesAfterRestoring)
{
    // The folder does not exist, so the file cannot be created. Cursor, scroll handler and
    // controls have to be restored on this path just as after a good export.
    EXPECT_THROW(ExportDataSetAs(&ds, nullptr, 5, env.Path(QStringLiteral("missing/dir/out.csv"))), Exception);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(scrolls, 1);
    EXPECT_FALSE(ds.ControlsDisabled());
}

// A write that fails on the way, of every kind: the user's earlier file of that name is as it was, and
// nothing else is left beside it; a full disk says so and leaves no file.
TEST_F(ExportFixture, AFailingWriteLeavesTheEarlierFileAndAFullDiskNoFile)
{
    const QString folder = env.Path(QStringLiteral("izvoz"));
    QDir().mkpath(folder);
    // Separated text, fixed-width text and both packet kinds are tried.
    for (int kind : {5, 2, 1, 9}) {
        SCOPED_TRACE(kind);
        const QString file = folder + QStringLiteral("/podatki.csv");
        ExpectWholeOrNothing(file, [&] { ExportDataSetAs(&ds, nullptr, kind, file); });
    }
}

// The program killed in the middle of an export: the earlier file under that name is whole.
TEST_F(ExportFixture, AnExportKilledMidWriteLeavesTheEarlierFile)
{
    // Enough rows that blocks have gone to disk before the end.
    for (int i = 0; i < 6000; ++i)
        ds.AppendRecord({Variant(QStringLiteral("vrstica")), Variant(i), Variant(i)});
    const QString file = env.Path(QStringLiteral("izvoz-ubit.csv"));
    {
        QFile earlier(file);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export");
    }
    // The counter matters only in the child, which works on its own copy of memory after the fork.
    int seen = 0;
    // The display text handler gives a hook inside the export loop. The table has 6004 rows, so
    // the 5000th call comes while rows are still to be written. SIGKILL cannot be caught, so no
    // destructor or handler gets to tidy up.
    ds.FieldByName(QStringLiteral("Amount"))->OnGetText = [&seen](TField *f, QString &text, bool) {
        text = f->AsString();
        if (++seen == 5000)
            ::raise(SIGKILL);
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An exception must not travel up into the test runner of the child, which would then go
        // on with the remaining tests as a second process. _exit also leaves out the exit handlers
        // and buffers inherited from the parent.
        try {
            ExportDataSetAs(&ds, nullptr, 2, file);
        } catch (...) {
            // the test fails below on the exit code
        }
        ::_exit(3); // not reached: the export is killed first
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Without this check the test could pass although the export had finished or thrown before the
    // kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was to be killed, it ended with " << status;
    EXPECT_EQ(ReadAll(file), QByteArray("earlier export"));
    // What the killed writer had written went with it: no piece lies beside the file.
    EXPECT_TRUE(QDir(env.Path(QString())).entryList({QStringLiteral("izvoz-ubit*")}, QDir::Files | QDir::Hidden) ==
                QStringList{QStringLiteral("izvoz-ubit.csv")});
}

TEST_F(ExportFixture, PacketKindsReadBack)
{
    for (int kind : {1, 9}) {
        SCOPED_TRACE(kind);
        const QString file = env.Path(QStringLiteral("p%1").arg(kind));
        ExportDataSetAs(&ds, nullptr, kind, file);
        TClientDataSet back;
        back.LoadFromFile(file);
        EXPECT_EQ(back.RecordCount(), 4);
        back.Last();
        // Packets keep the letter that the text kinds reduce to one byte.
        EXPECT_EQ(back.FieldByName(QStringLiteral("Code"))->AsString(), QString::fromUtf8("a;b\"\xC4\x8D"));
    }
    EXPECT_TRUE(ReadAll(env.Path(QStringLiteral("p1"))).startsWith("<?xml"));
}

TEST_F(ExportFixture, DialogOffersNineKindsAndTheChosenOneIsWritten)
{
    TScriptedDialogService dialogs;
    const QString file = env.Path(QStringLiteral("chosen.csv"));
    // The answer has to be queued before the call that opens the dialog. The chosen filter number
    // is the export kind: 6 gives separated rows without a header.
    dialogs.AnswerSaveFile(file, 6);
    ExportDataSetToFile(&ds, nullptr, QStringLiteral("Partnerji"), false);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    const TShownDialog &d = dialogs.Last();
    EXPECT_EQ(d.Caption, QStringLiteral("Izvoz podatkov v datoteko"));
    EXPECT_EQ(d.FileName, QStringLiteral("Partnerji"));
    // Nine kinds, each a name and a pattern closed by a bar, make 18 bars.
    EXPECT_EQ(d.Filter.count(QLatin1Char('|')), 18);
    EXPECT_TRUE(d.Filter.startsWith(QStringLiteral("XML datoteka (*.xml)|*.XML|Oblikovano besedilo")));
    EXPECT_TRUE(d.Filter.endsWith(QStringLiteral("Binarna datoteka (*.is)|*.is|")));
    EXPECT_EQ(ReadAll(file), QByteArray("007;12\r\n1.234.567;5\r\n'=1+1;7\r\n\"a;b\"\"\xE8\";0\r\n"));

    dialogs.AnswerSaveFile(QString()); // cancelled: nothing written
    ExportDataSetToFile(&ds, nullptr, QString(), false);
    TClientDataSet closed;
    ExportDataSetToFile(&closed, nullptr, QString(), false); // only a beep, no dialog
    // The cancelled dialog counts as shown, so two in all means that the closed table opened none.
    EXPECT_EQ(dialogs.Shown().size(), 2u);
}

// ---- the workbook ----

class WorkbookFixture : public TempEnvTest
{
protected:
    TClientDataSet ds;

    void SetUp() override
    {
        ds.FieldDefs()->Add(QStringLiteral("Name"), ftWideString, 20);
        ds.FieldDefs()->Add(QStringLiteral("Secret"), ftWideString, 20);
        ds.FieldDefs()->Add(QStringLiteral("Price"), ftFloat);
        ds.FieldDefs()->Add(QStringLiteral("Day"), ftDate);
        ds.FieldDefs()->Add(QStringLiteral("Paid"), ftBoolean);
        ds.CreateDataSet();
        ds.FieldByName(QStringLiteral("Secret"))->Visible = false;
        ds.FieldByName(QStringLiteral("Name"))->SetDisplayLabel(QStringLiteral("Naziv"));
        static_cast<TFloatField *>(ds.FieldByName(QStringLiteral("Price")))->DisplayFormat = QStringLiteral("#,##0.00");
    }

    // Cell texts of a sheet row, shared strings resolved.
    QStringList Row(const QString &file, int row) const
    {
        // The list is built from the cells present in the sheet. A column that was left out shows
        // as a gap in the references, not as an empty text.
        const QByteArray sheet = ZipEntry(file, "xl/worksheets/sheet1.xml");
        const QByteArray strings = ZipEntry(file, "xl/sharedStrings.xml");
        const QStringList shared = strings == "<missing>" ? QStringList() : XPathTexts(strings, "//s:si");
        QStringList cells;
        const QByteArray base = "//s:row[@r='" + QByteArray::number(row) + "']/s:c";
        const QStringList refs = XPathTexts(sheet, (base + "/@r").constData());
        for (const QString &ref : refs) {
            // Each cell is looked up again by its reference. Reading all types and all values in
            // one go would shift them against each other wherever a cell has no type or value.
            const QByteArray at = base + "[@r='" + ref.toLatin1() + "']";
            const QStringList type = XPathTexts(sheet, (at + "/@t").constData());
            const QString value = XPathTexts(sheet, (at + "/s:v").constData()).value(0);
            // For type "s" the value is an index into the shared strings, and an inline string
            // keeps its text in its own element. Numbers, dates and booleans are returned as they
            // are stored.
            const QString text = type.value(0) == QLatin1String("s") ? shared.value(value.toInt())
                                 : type.value(0) == QLatin1String("inlineStr") ? XPathTexts(sheet, (at + "/s:is").constData()).value(0)
                                                                              : value;
            cells << ref + QLatin1Char('=') + text;
        }
        return cells;
    }
};

TEST_F(WorkbookFixture, ValuesFormatsAndTheHiddenColumn)
{
    ds.AppendRecord({Variant(QStringLiteral("=SUM(A1)")), Variant(QStringLiteral("x")), Variant(1234.5),
                     Variant(EncodeDate(2024, 3, 5)), Variant(true)});
    const QString file = env.Path(QStringLiteral("book.xls")); // the workbook is always .xlsx
    ExportToExcel(&ds, file, nullptr);
    const QString written = env.Path(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(QFileInfo::exists(written));
    EXPECT_FALSE(QFileInfo::exists(file));
    // The hidden column is B. It is left out, but the columns after it keep their letters.
    EXPECT_EQ(Row(written, 1), (QStringList{"A1=Naziv", "C1=Price", "D1=Day", "E1=Paid"}));
    // In the first text the first "=" is the separator added by Row and the second belongs to the
    // value. 5 March 2024 is stored as day number 45356, and true as 1.
    EXPECT_EQ(Row(written, 2), (QStringList{"A2==SUM(A1)", "C2=1234.5", "D2=45356", "E2=1"}));
    // A text stays a text: no formula element anywhere.
    EXPECT_TRUE(XPathTexts(ZipEntry(written, "xl/worksheets/sheet1.xml"), "//s:f").isEmpty());
    const QByteArray styles = ZipEntry(written, "xl/styles.xml");
    EXPECT_TRUE(XPathTexts(styles, "//s:numFmt/@formatCode").contains(QStringLiteral("#,##0.00")));
}

TEST_F(WorkbookFixture, EmptyTableGivesTheHeaderRowOnly)
{
    const QString file = env.Path(QStringLiteral("empty.xlsx"));
    ExportToExcel(&ds, file, nullptr);
    EXPECT_EQ(Row(file, 1).size(), 4);
    EXPECT_TRUE(XPathTexts(ZipEntry(file, "xl/worksheets/sheet1.xml"), "//s:row[@r='2']").isEmpty());
}

TEST_F(WorkbookFixture, TooManyRowsForASheetGiveTheBoxAndNoFile)
{
    ds.AppendRecord({Variant(QStringLiteral("a")), Variant(), Variant(1.0), Variant(), Variant(false)});
    // One real row is enough, since the selection repeats its bookmark. A sheet holds 1048576
    // rows, so this many rows and the header are one too many.
    const TExportSelection selection(1048576, ds.GetBookmark());
    TScriptedDialogService dialogs;
    dialogs.AnswerMessageBox(IDOK);
    const QString file = env.Path(QStringLiteral("big.xlsx"));
    EXPECT_FALSE(ExportToExcel(&ds, file, &selection));
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Pri izvozu je prišlo do napake: 1048576 rows")));
    EXPECT_FALSE(QFileInfo::exists(file));
}

} // namespace
