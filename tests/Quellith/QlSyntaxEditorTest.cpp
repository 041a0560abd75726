// The syntax editor: its metadata tables from table files or their fallbacks, the completion rules, the
// bracket pairs, the uppercase conversion, search and line commands, its settings and its close question.

#include "Quellith/QlSyntaxEditor.h"

#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Compresses the data in one go into the gzip format that WriteTables puts in its .dt files. The
// zeroed stream makes zlib use its own allocator, and 15 + 16 asks for the largest window with a
// gzip header and trailer instead of the zlib ones.
QByteArray Gzip(const QByteArray &data)
{
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream, so it comes after deflateInit2. With room for the
    // worst case, the single deflate call with Z_FINISH can take all input and end the stream,
    // with no loop for a full buffer.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size())) + 32), '\0');
    // zlib declares its input pointer without const but only reads from it, so the cast does not
    // put the caller's data at risk.
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    // The buffer was sized for the worst case. Without the cut, zero bytes would follow the gzip
    // trailer in the file.
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

using TRows = std::vector<std::vector<QString>>;

// A table XML with its schema (int columns marked by a leading "#").
QByteArray TableXml(const QString &table, const QStringList &columns, const TRows &rows)
{
    // The table name goes in twice through %1, as the main table of the data set and as the row
    // element, and has to match the row tags written below.
    QString x = QStringLiteral("<?xml version=\"1.0\" standalone=\"yes\"?>\n<NewDataSet><xs:schema id=\"NewDataSet\" "
                               "xmlns=\"\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                               "xmlns:msdata=\"urn:schemas-microsoft-com:xml-msdata\"><xs:element name=\"NewDataSet\" "
                               "msdata:IsDataSet=\"true\" msdata:MainDataTable=\"%1\"><xs:complexType><xs:choice "
                               "minOccurs=\"0\" maxOccurs=\"unbounded\"><xs:element name=\"%1\"><xs:complexType>"
                               "<xs:sequence>")
                        .arg(table);
    for (const QString &c : columns)
        x += QStringLiteral("<xs:element name=\"%1\" type=\"xs:%2\" minOccurs=\"0\" />")
                     .arg(c.startsWith(u'#') ? c.mid(1) : c, c.startsWith(u'#') ? QStringLiteral("int") : QStringLiteral("string"));
    x += QStringLiteral("</xs:sequence></xs:complexType></xs:element></xs:choice></xs:complexType></xs:element></xs:schema>");
    for (const auto &row : rows) {
        x += u'<' + table + u'>';
        // Rows are matched to columns by position, so each row needs at least as many values as
        // there are columns; a shorter one would be read past its end.
        for (int i = 0; i < columns.size(); ++i) {
            const QString name = columns[i].startsWith(u'#') ? columns[i].mid(1) : columns[i];
            // The two-value form of arg fills both places in one pass, so a value that itself
            // contains "%1" stays as it is. Escaping keeps "<" and "&" in a value from breaking
            // the XML.
            x += QStringLiteral("<%1>%2</%1>").arg(name, row[size_t(i)].toHtmlEscaped());
        }
        x += QStringLiteral("</") + table + u'>';
    }
    return (x + QStringLiteral("</NewDataSet>")).toUtf8();
}

// Writes the same rows as TableXml in the fallback form: no schema, and each row a single ROW
// element with its values as attributes. The "#" mark is only stripped here, since no types are
// written. Escaping also covers the double quote, which would otherwise end an attribute early.
QByteArray Packet(const QStringList &columns, const TRows &rows)
{
    QString x = QStringLiteral("<?xml version=\"1.0\"?><DATAPACKET Version=\"2.0\"><ROWDATA>");
    for (const auto &row : rows) {
        x += QStringLiteral("<ROW");
        for (int i = 0; i < columns.size(); ++i)
            x += QStringLiteral(" %1=\"%2\"").arg(columns[i].startsWith(u'#') ? columns[i].mid(1) : columns[i],
                                                 row[size_t(i)].toHtmlEscaped());
        x += QStringLiteral("/>");
    }
    return (x + QStringLiteral("</ROWDATA></DATAPACKET>")).toUtf8();
}

const QStringList kViewCols{QStringLiteral("#ksViewId"), QStringLiteral("MasterTable")};
const QStringList kSpecCols{QStringLiteral("#ksViewId"), QStringLiteral("Caption"), QStringLiteral("FieldName"),
                            QStringLiteral("SQLFieldName"), QStringLiteral("#ReadOnlyField")};
const QStringList kVarCols{QStringLiteral("Code"), QStringLiteral("Caption")};
// Views 10 and 12 name the same table in different case, and 12 has no fields in kSpecs. That
// shows whether a lookup takes the first view and whether both spellings stay in the table list.
const TRows kViews{{"10", "Customer"}, {"11", "Orders"}, {"12", "customer"}};
// The tests lean on two differences here: rows whose FieldName and SQLFieldName differ, such as
// Naziv and Name, and the one row with ReadOnlyField 1, Total, which must stay out of the column
// lists.
const TRows kSpecs{{"10", "Šifra", "CustomerId", "CustomerId", "0"},
                   {"10", "Naziv", "Naziv", "Name", "2"},
                   {"10", "Izračunano", "Skupaj", "Total", "1"},
                   {"11", "Številka", "OrderNo", "OrderNo", "0"},
                   {"11", "Kupec", "CustomerName", "CustName", "0"}};
// DDV stands here twice so that the tests can see a repeated code offered once.
const TRows kVars{{"Firma", "Naziv firme"}, {"DDV", "Stopnja"}, {"DDV", "Podvojena"}};

// Writes the three tables into the folder, as plain XML packets for the fallback or as gzipped
// table XML otherwise. Both forms hold the same rows, so a test can expect equal lists from
// either.
void WriteTables(const QString &folder, bool fallback)
{
    QDir().mkpath(folder);
    // ASSERT_TRUE returns only from this lambda, so a file that cannot be opened marks the test as
    // failed while the other files are still written. The QFile closes at the end of each call,
    // which puts the bytes on disk before a Load.
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(folder + u'/' + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    if (fallback) {
        write("_ksView.is.xml", Packet(kViewCols, kViews));
        write("_ksViewSpec.is.xml", Packet(kSpecCols, kSpecs));
        write("_ksVariable.is.xml", Packet(kVarCols, kVars));
    } else {
        write("_ksView.dt", Gzip(TableXml(QStringLiteral("ksView"), kViewCols, kViews)));
        write("_ksViewSpec.dt", Gzip(TableXml(QStringLiteral("ksViewSpec"), kSpecCols, kSpecs)));
        write("_ksVariable.dt", Gzip(TableXml(QStringLiteral("ksVariable"), kVarCols, kVars)));
    }
}

// Keeps the order of the list, so the comparisons in the tests check the sorting as well as the
// content.
QStringList Texts(const TQlCompletionList &list)
{
    QStringList out;
    for (const MyCompletionData &d : list)
        out << d.Text;
    return out;
}

// Loaded tables with the completion rules set up on them. c points at meta inside the same object,
// so a copy would still point at the meta of the object it was copied from.
struct Completion
{
    TQlSyntaxMetadata meta;
    TQlSyntaxCompletion c;
    Completion(bool report, int viewId = 11)
    {
        // The environment lives only as long as the constructor, so the tables have to be loaded
        // here; later calls work from what meta holds.
        TestEnvironment env;
        WriteTables(env.Path(QStringLiteral("m")), false);
        meta.Load(env.Path(QStringLiteral("m")));
        c.Meta = &meta;
        c.ksViewId = viewId;
        c.UseInReport = report;
        // Has to follow Load, because the master table is looked up in the loaded views. The
        // default view 11 gives Orders.
        c.LocalTable = meta.MasterTableOf(viewId);
    }
    // The list after the text was typed at its end (the typed part is its last character).
    QStringList After(const QString &text) const { return Texts(c.AfterTyping(text, int(text.size()), text.right(1))); }
};

} // namespace

TEST(QlSyntaxEditor, TheFallbackFilesGiveTheSameListsAndUnchangedFilesAreNotReadAgain)
{
    TestEnvironment env;
    const QString gz = env.Path(QStringLiteral("gz")), xml = env.Path(QStringLiteral("xml"));
    WriteTables(gz, false);
    WriteTables(xml, true);
    TQlSyntaxMetadata a, b;
    a.Load(gz);
    b.Load(xml);
    for (TQlSyntaxMetadata *m : {&a, &b}) {
        TQlSyntaxCompletion c;
        c.Meta = m;
        c.UseInReport = true;
        // The order ignores case, with Orders after both spellings of customer, yet the two
        // spellings stay separate entries.
        EXPECT_EQ(Texts(c.TableList()), QStringList({"Customer", "customer", "Orders"}));
        // "CUSTOMER" finds view 10 whatever the case. Of its three fields Total has ReadOnlyField
        // 1 and drops out, which leaves CustomerId and Name.
        EXPECT_EQ(Texts(c.ColumnsOf(QStringLiteral("CUSTOMER"))), QStringList({"CustomerId", "Name"}))
                << "the first view of the table, read-only fields 0 and 2";
        // View 11 has two fields, but OrderNo has the same name in SQL and is not listed. Only
        // CustomerName, whose SQL name is CustName, remains.
        EXPECT_EQ(Texts(c.FieldsOfView(11)), QStringList({"CustomerName"}));
        EXPECT_EQ(c.FieldsOfView(11).front().Description, QStringLiteral("Kupec\nSQLFieldName : CustName"));
        EXPECT_EQ(Texts(c.SystemVariables()), QStringList({"DDV§", "Firma§"})) << "sorted, a code once";
    }
    // The count is compared with its own earlier value, so the test does not depend on how many
    // reads the first Load takes.
    const int reads = a.Reads;
    a.Load(gz);
    EXPECT_EQ(a.Reads, reads) << "nothing changed";
    QFile spec(gz + QStringLiteral("/_ksViewSpec.dt"));
    // ReadWrite opens the file without emptying it, and Qt needs an open file to set its time.
    // Only the time changes, not the content.
    ASSERT_TRUE(spec.open(QIODevice::ReadWrite));
    // A minute ahead is sure to differ from the time of writing, even where the file system keeps
    // times coarsely.
    spec.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
    spec.close();
    a.Load(gz);
    EXPECT_EQ(a.Reads, reads + 1) << "only the changed table";

    // A damaged file leaves its table empty, the others stay.
    QFile bad(gz + QStringLiteral("/_ksView.dt"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The first two bytes are the gzip signature, so the file looks compressed, but no valid
    // stream follows. The space also ends the hex escape; a "b" directly after it would be read as
    // another digit.
    bad.write("\x1f\x8b broken");
    bad.close();
    // The file is opened a second time for its time stamp, so that bytes flushed by the first
    // close cannot move the time after it is set.
    bad.open(QIODevice::ReadWrite);
    bad.setFileTime(QDateTime::currentDateTime().addSecs(120), QFileDevice::FileModificationTime);
    bad.close();
    a.Load(gz);
    EXPECT_TRUE(a.Views.empty());
    EXPECT_FALSE(a.Specs.empty());
}

TEST(QlSyntaxEditor, CompletionRules)
{
    const QStringList customer{"CustomerId", "Name"}, onChoices{"ON", "SUBSELECT ON"};
    // Each text counts as typed up to its end, and its last character decides which list opens. In
    // "FROM Customer c, Orders o WHERE c." the dot follows c, the alias of Customer, so the
    // columns of Customer are expected. A double backslash in these literals is a single one in
    // the text.
    const struct
    {
        bool Report;
        const char *Text;
        QStringList Expected;
    } cases[] = {
            {false, "SELECT CustomerId.", customer},
            {false, "SELECT * FROM Customer c\nWHERE c.", customer},
            {false, "SELECT * FROM Customer c, Orders o WHERE c.", customer},
            {false, "SELECT Customer.", customer}, // no alias: the word names the table
            {false, "SELECT Nothing.", {}},
            {false, "x\\", onChoices},
            {false, "CustomerId\\", customer},
            {true, "CustomerId\\", {"CustomerId", "Name", "Naziv", "Skupaj"}}, // the view's fields join in reports
            {false, "Customer\\ON a = b\\", customer},
            {false, "Customer\\SUBSELECT ON a\\", customer},
            {false, "[Customer\\x\\", onChoices}, // an unmatched "[" ends the search for the earlier one
            {false, "Customer\\foreign.", customer},
            {false, "Customer\\x\\local.", customer},
            {false, "x\\local.", {"CustName", "OrderNo"}}, // the local table's (Orders)
            {false, "a!", {"IFEMPTY", "EMPTYNOTOK", "EMPTYOK", "[rowcount(AliasTabele)]", "[rowindex()]", "[FieldName]"}},
            {false, "a{", {"CustName", "OrderNo"}},
            {true, "§field:", {"CustName", "CustomerName", "OrderNo"}},
            {true, "§system:", {"DDV§", "Firma§"}},
            {true, "§other:", {}},
            {false, "§field:", {}}, // ":" only in reports
            {false, "select ", {}},
    };
    // Both objects are built once and shared by all cases, which works because After is const and
    // leaves them unchanged.
    Completion sql(false), report(true);
    for (const auto &t : cases) {
        const Completion &c = t.Report ? report : sql;
        EXPECT_EQ(c.After(QString::fromUtf8(t.Text)), t.Expected) << t.Text;
    }
    // "§" offers the variables and then the other system variables; reports add the marker starters.
    const QStringList sign = sql.After(QStringLiteral("a§"));
    ASSERT_GE(sign.size(), 73);
    EXPECT_EQ(sign.mid(0, 3), QStringList({"DDV§", "Firma§", "CTIME"}));
    // The 2 stands for DDV and Firma, as the repeated DDV counts once. With the 72 other names
    // that makes 74 entries, and 79 in reports with their five marker starters.
    const int others = int(QlOtherVariableLines().size());
    EXPECT_EQ(sign.size(), 2 + others);
    EXPECT_EQ(report.After(QStringLiteral("a§")).size(), 2 + others + 5);
    // "{" in reports adds the template-table words.
    const QStringList brace = report.After(QStringLiteral("a{"));
    EXPECT_TRUE(brace.contains(QStringLiteral("n_row")));
    EXPECT_TRUE(brace.contains(QStringLiteral("groupBy_footer_FieldName_row")));
    // Ctrl+Space: tables, columns, fields and keywords, sorted; the system lists only in reports.
    const QStringList all = Texts(report.c.Everything(true));
    EXPECT_TRUE(all.contains(QStringLiteral("SUBSELECT")) && all.contains(QStringLiteral("Orders")) &&
                all.contains(QStringLiteral("Firma§")));
    EXPECT_FALSE(Texts(report.c.Everything(false)).contains(QStringLiteral("Firma§")));
    // From position 7, the end of the text, the word runs back over letters and the underscore to
    // the dot at 1, so it starts at 2.
    EXPECT_EQ(TQlSyntaxCompletion::WordStart(QStringLiteral("a.my_wo"), 7), 2);
    // The typed part is in lower case and still finds the keyword, so filtering ignores case.
    EXPECT_EQ(Texts(QlFilterCompletion(sql.c.KeywordList(), QStringLiteral("writ"))), QStringList({"WRITETEXT"}));
    EXPECT_EQ(QlSqlKeywords().size(), 181);
    EXPECT_EQ(QlSqlKeywords().front(), QStringLiteral("ADD"));
    EXPECT_EQ(QlSqlKeywords().back(), QStringLiteral("WRITETEXT"));
    EXPECT_EQ(QlOtherVariableLines().size(), 72) << "every name of the list, CTIME to TEMPFILENAME";
}

TEST(QlSyntaxEditor, BracketPairs)
{
    // The caret is a position between characters: 1 lies just after the character at 0. In
    // "(a(b)c)" the search from 0 steps over the inner pair at 2 and 4 and ends at 6. Positions
    // count characters of the QString, so "§" is one place although it takes two bytes in UTF-8.
    const struct
    {
        const char *Text;
        int Caret, Open, Close; // -1: none
    } cases[] = {
            {"(a(b)c)", 1, 0, 6},       // after an opening bracket: forward
            {"(a(b)c)", 6, 0, 6},       // at a closing bracket: backward
            {"(a(b)c)", 3, 2, 4},
            {"§a§b§", 1, 0, 2},         // "§" pairs with the next "§"
            {"x §field§ y", 3, 2, 8},
            {"( ')' )", 1, 0, 6},       // a string is skipped
            {"( \")\\\")\" )", 1, 0, 9}, // with its escapes
            {"(/* ) */)", 1, 0, 8},     // a block comment
            {"(// )\n)", 1, 0, 6},      // a line comment
            {"( @\")\" )", 1, 0, 7},    // a verbatim string
            {"[a{b}]", 1, 0, 5},
            {"(abc", 1, -1, -1},
            {"abc", 1, -1, -1},
    };
    for (const auto &t : cases) {
        const auto pair = QlFindBracketPair(QString::fromUtf8(t.Text), t.Caret);
        if (t.Open < 0) {
            EXPECT_FALSE(pair) << t.Text;
            // There is no pair to read in these cases, so the checks on its two ends are passed
            // over.
            continue;
        }
        // Has to stop the test here, since the next lines read through the optional.
        ASSERT_TRUE(pair) << t.Text;
        EXPECT_EQ(pair->first, t.Open) << t.Text;
        EXPECT_EQ(pair->second, t.Close) << t.Text;
    }
}

TEST(QlSyntaxEditor, UppercaseSearchAndLineCommands)
{
    // An underscore does not belong to the run of letters, so "_select" is converted, while
    // "selection" is left whole. The "by" at the very end shows that a keyword needs no character
    // after it.
    const struct
    {
        const char *Text, *Expected;
    } cases[] = {
            {"select x from y ", "SELECT x FROM y "},
            {"selection x", "selection x"}, // inside a longer run of letters
            {"_select x", "_SELECT x"},
            {"a.select1 order by", "a.select1 ORDER BY"},
            {"SELECT", "SELECT"},
    };
    for (const auto &t : cases) {
        QString text = QString::fromUtf8(t.Text);
        QlUppercaseKeywords(text);
        EXPECT_EQ(text, QString::fromUtf8(t.Expected)) << t.Text;
    }
    QString fromX = QStringLiteral("from_x");
    QlUppercaseKeywords(fromX);
    EXPECT_EQ(fromX, QStringLiteral("FROM_x"));

    const std::vector<int> m = QlFindAll(QStringLiteral("Ab ab AB"), QStringLiteral("ab"));
    EXPECT_EQ(m, std::vector<int>({0, 3, 6}));
    EXPECT_EQ(QlNextMatch(m, 1, false, 2), 3);
    EXPECT_EQ(QlNextMatch(m, 7, false, 2), 0) << "wraps to the first";
    // The match at 3 is two characters long and ends exactly at 5. Going backward passes over it,
    // so repeated searches move on to 0 instead of finding the same match again.
    EXPECT_EQ(QlNextMatch(m, 5, true, 2), 0);
    EXPECT_EQ(QlNextMatch(m, 0, true, 2), 6) << "wraps to the last";
    EXPECT_EQ(QlNextMatch({}, 0, false, 2), -1);

    // The marks go to the very start of the line, before its indent. Uncomment also finds them
    // behind leading spaces, keeps those spaces and leaves a line without marks alone.
    EXPECT_EQ(QlApplyLineCommand(QStringLiteral("a\n  b"), TQlLineCommand::Comment), QStringLiteral("--a\n--  b"));
    EXPECT_EQ(QlApplyLineCommand(QStringLiteral("--a\n  --b\nc"), TQlLineCommand::Uncomment),
              QStringLiteral("a\n  b\nc"));
    EXPECT_EQ(QlApplyLineCommand(QStringLiteral("a\n\tb"), TQlLineCommand::Indent), QStringLiteral("\ta\n\t\tb"));
    // One tab goes from each line that has one; a line without a tab stays as it is.
    EXPECT_EQ(QlApplyLineCommand(QStringLiteral("\t\ta\nb"), TQlLineCommand::Unindent), QStringLiteral("\ta\nb"));
}

TEST(QlSyntaxEditor, SettingsAndFoldings)
{
    // The values are bad on purpose: a position off the screen, a width that is too small, a
    // height that is no number and a switch that is neither true nor false.
    const std::map<QString, QString> stored{{"frmSyntaxEditorX", "-400"},         {"frmSyntaxEditorY", "50"},
                                            {"frmSyntaxEditorWidth", "80"},       {"frmSyntaxEditorHeight", "abc"},
                                            {"frmSyntaxEditorWordWrap", "True"},  {"frmSyntaxEditorShowLinesNumber", "x"},
                                            {"frmSyntaxEditorLastSearch", "from"}};
    TQlSyntaxEditorSettings s;
    // A name that is not stored gives nullopt, which lets Read tell a missing setting from an
    // empty one.
    s.Read([&](const QString &name) -> std::optional<QString> {
        const auto it = stored.find(name);
        return it == stored.end() ? std::nullopt : std::optional<QString>(it->second);
    });
    EXPECT_EQ(s.Height, 600) << "not a number: the default";
    EXPECT_TRUE(s.WordWrap);
    EXPECT_TRUE(s.ShowLinesNumber) << "no truth: the default";
    EXPECT_EQ(s.LastSearch, QStringLiteral("from"));
    // Read comes first and FitTo then corrects the place against a 1920 by 1080 screen: X goes
    // from -400 to 0, Y stays at 50, and the width of 80 becomes 600.
    s.FitTo(0, 0, 1920, 1080);
    EXPECT_EQ(s.X, 0) << "a top off the screen";
    EXPECT_EQ(s.Y, 50);
    EXPECT_EQ(s.Width, 600) << "below 100";

    const auto f = QlXmlFoldings(QStringLiteral("<a>\n <b>\n  <c/>\n </b>\n <!-- x\n y -->\n</a>"));
    EXPECT_EQ(f, (std::vector<std::pair<int, int>>{{0, 6}, {1, 3}}));
}

TEST(QlSyntaxEditor, TheWindowAsksBeforeItDropsChangesAndTypingOpensTheList)
{
    TestEnvironment env;
    WriteTables(env.Path(QStringLiteral("m")), false);
    TQlSyntaxEditorArgs args;
    args.Text = QStringLiteral("select 1");
    // WriteTables makes no file of this name; the path points the editor at the folder that holds
    // the tables.
    args.Path = env.Path(QStringLiteral("m/_ksView.is"));
    args.ksViewId = 11;
    args.Syntax = true;
    {
        TQlSyntaxEditorForm form(args, TQlSyntaxEditorSettings{});
        int asked = 0;
        // The first close is answered with Cancel and any later one with No, so one form goes
        // through both outcomes without a message box waiting for a click.
        form.AskSave = [&] { return ++asked == 1 ? int(QMessageBox::Cancel) : int(QMessageBox::No); };
        form.show();
        // Waits for the metadata for about five seconds at most, 500 rounds of 10 ms, and handles
        // events in each round so that the form can go on working.
        for (int i = 0; i < 500 && !form.MetadataReady; ++i) {
            QApplication::processEvents();
            QThread::msleep(10);
        }
        ASSERT_TRUE(form.MetadataReady);
        EXPECT_EQ(form.Completion.LocalTable, QStringLiteral("Orders"));
        QTextCursor c = form.Editor->textCursor();
        c.movePosition(QTextCursor::End);
        // textCursor returns a copy, so the moved caret counts only once it is set back. Without
        // it the typing would not follow "select 1".
        form.Editor->setTextCursor(c);
        for (const QChar ch : QStringLiteral(" CustomerId.")) {
            // The key code is 0 and the character travels in the event's text, which is enough for
            // typing. sendEvent returns after the key is handled, so the list can be checked
            // straight after the final dot.
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(form.Editor, &key);
        }
        ASSERT_TRUE(form.CompletionList->isVisible());
        EXPECT_EQ(form.CompletionList->item(0)->text(), QStringLiteral("CustomerId"));
        QKeyEvent n(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier, QStringLiteral("N"));
        QApplication::sendEvent(form.Editor, &n);
        ASSERT_EQ(form.CompletionList->count(), 1) << "a letter filters the list";
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // Return takes the remaining entry. The typed N is replaced by Name, not followed by it,
        // and no line break gets into the text.
        QApplication::sendEvent(form.Editor, &enter);
        EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("select 1 CustomerId.Name"));
        form.close();
        EXPECT_TRUE(form.isVisible()) << "Cancel keeps the window";
        form.close();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.Result(), QString()) << "No discards the text";
    }
    {
        args.ReadOnly = false;
        TQlSyntaxEditorForm form(args, TQlSyntaxEditorSettings{});
        form.show();
        form.Editor->setPlainText(QStringLiteral("select 2"));
        // Confirm keeps the edited text as the result, unlike a close answered with No.
        form.Confirm();
        EXPECT_EQ(form.Result(), QStringLiteral("select 2"));
    }
    {
        // Uppercase on: a typed space converts the keywords.
        TQlSyntaxEditorSettings upper;
        upper.ConvertToUpper = true;
        // Starts from an empty text, so the final comparison covers only what was typed.
        args.Text.clear();
        TQlSyntaxEditorForm form(args, upper);
        form.show();
        for (const QChar ch : QStringLiteral("select x from y ")) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(form.Editor, &key);
            // Handles pending events after each key, so work the editor may have queued is done
            // before the next character arrives.
            QApplication::processEvents();
        }
        EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("SELECT x FROM y "));
        form.Confirm();
    }
}
