// The grid painter's decisions, one row per case, printed as the decision's string; the title row's
// lines and height; the footer's own aggregates.
#include "Client/controls/kCSFooterControl.h"
#include "Client/grid/GridPainting.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/rtl/FormatSettings.h"
#include "tests/Client/grid/GridViewFixture.h"

#include <QCoreApplication>
#include <QHeaderView>

#include <functional>

namespace {

// Runs the painter's decision functions without comparing pixels. GridPaintingTest sets up a
// frame, fills a cell input with defaults, lets each case alter both, and compares the decision's
// string form. The title test calls its decision function directly. Only the two-line title test
// really paints, because the row height changes as a result of painting. The footer test asks the
// frame for single aggregates and then goes through the footer control. Frame and input must be
// fully prepared before the view row is read, since the row's position depends on the index in
// force.
constexpr TColor kBand = 0xF0F0F0;     // the default colour of the cases
// Each channel is 0x20 below kBand. As a decimal it is 13684944, the brush that the expected
// strings give for even rows.
constexpr TColor kDarkBand = 0xD0D0D0; // its darker shade

// One painted cell: a table, the view row and field to paint, an optional change to the frame and
// input, and the string the decision must give.
struct TPaintCase
{
    const char *name;
    QString fields;
    std::vector<std::vector<Variant>> rows;
    // Zero-based, and counted in the order of the current index when prepare sets one; the painter
    // receives this value plus one.
    int row;        // the view position painted
    QString column; // the field painted; empty for a column without one
    // May be null, which leaves the defaults set by Decide in force.
    std::function<void(TGridFrame &, TCellPaintInput &)> prepare;
    QString expected;
};

// Adds the one step the cell cases share, turning a case into the text of its decision; the frames
// come from the base fixture.
class GridPaintingTest : public GridViewTest
{
protected:
    // Builds a new frame for the case, so nothing set by one case reaches the next, then decides
    // the cell while the dataset stands on the requested row.
    QString Decide(const TPaintCase &c)
    {
        TGridFrame &f = NewFrame(c.fields, c.rows);
        TClientDataSet *ds = f.ClientDataSet.get();
        TCellPaintInput in;
        in.Rect = QRect(0, 0, 100, 18);
        in.DefaultColor = kBand;
        // Row numbers start at 1, so position 0 is odd and keeps the default colour, while
        // position 1 is even and gets the darker shade.
        in.RowNumber = c.row + 1;
        // Asks the dataset only when called, so the answer belongs to the row being read at that
        // moment.
        in.GroupState = [ds](int level) { return ds->GetGroupState(level); };
        // Runs after the defaults so that a case can override them, and before the row is read so
        // that its index already orders the view.
        if (c.prepare)
            c.prepare(f, in);
        TField *field = c.column.isEmpty() ? nullptr : ds->FieldByName(c.column);
        QString out;
        // With no record there is no view row to read, so the decision is taken directly.
        if (!in.HasRecord)
            return DecideColumnCell(f, in, field).ToString();
        // The decision has to be made inside the callback, while the fields hold the values of the
        // requested row; its text is carried out through the captured string.
        ds->ReadViewRow(c.row, [&] { out = DecideColumnCell(f, in, field).ToString(); });
        return out;
    }
};

// The field's Tag selects how its cell is painted: the cases use 1 for state flags, 3 for check
// boxes, 4 for long text, 6 to 9 for the other special kinds.
void Tag(TGridFrame &f, const char *field, int code) { f.ClientDataSet->FieldByName(QString::fromLatin1(field))->Tag = code; }

// An index of the grouping display over the table, with its grouping levels.
void GroupIndex(TGridFrame &f, TCellPaintInput &in, const QString &fields, int levels)
{
    // The last argument is the grouping level. Group states can be asked only down to that level,
    // so it must cover the levels the painter looks at.
    f.ClientDataSet->AddIndex(QStringLiteral("g"), fields, 0, QString(), QString(), levels);
    f.ClientDataSet->SetIndexName(QStringLiteral("g"));
    // The painter learns the level from its input, so this must agree with the index made above.
    in.IndexGroupingLevel = levels;
}

// Compares whole strings, so an unexpected extra such as a line, an icon or a bold font fails a
// case just as a missing one does.
TEST_F(GridPaintingTest, CellDecisions)
{
    const Variant null;
    const QString plain = QStringLiteral("A:s");
    const std::vector<std::vector<Variant>> two = {{Variant("A")}, {Variant("B")}};
    // Kraj__O tells the rows of a group apart: -1 is its header, 0 a data row and 1 its footer.
    // Total_Ord is 1 on the total row.
    const QString grouped = QStringLiteral("Kraj:s;Kraj__O:i;Kraj__G:i;grp__Visible:i;Total_Ord:i;Data_Ord:i;Naziv:s");
    // Written in the order of the index Total_Ord, Kraj__G, Kraj__O, so a case's row number is
    // also the position in this list. grp__Visible is 2 on the opened header and 1 on the closed
    // one.
    const std::vector<std::vector<Variant>> groupRows = {
        {Variant("Ljubljana"), Variant(-1), Variant(1), Variant(2), Variant(0), Variant(0), Variant("")},
        {Variant("Ljubljana"), Variant(0), Variant(1), Variant(1), Variant(0), Variant(1), Variant("Alfa")},
        {Variant("Ljubljana"), Variant(0), Variant(1), Variant(1), Variant(0), Variant(2), Variant("Beta")},
        {Variant("Ljubljana"), Variant(1), Variant(1), Variant(1), Variant(0), Variant(3), Variant("")},
        {Variant("Maribor"), Variant(-1), Variant(2), Variant(1), Variant(0), Variant(0), Variant("")},
        {Variant(""), Variant(0), Variant(0), Variant(1), Variant(1), Variant(0), Variant("")},
    };
    // Returns a prepare step for the given display type; the number is captured by value because
    // the step runs later, from Decide.
    auto groupedDisplay = [](int display) {
        return [display](TGridFrame &f, TCellPaintInput &in) {
            f.DisplayType = display;
            f.Current_Diff_FGroupBy->SetText(QStringLiteral("Kraj=1"));
            // Three fields can be grouped but only Kraj is in the current grouping, so the painter
            // has to tell the two lists apart.
            f.Available_Diff_FGroupBy->SetText(QStringLiteral("Kraj=1\nTotal_Ord=1\nData_Ord=1"));
            // The total row takes this text, and the group footer takes the one set below; they
            // differ so that a mix-up would show.
            f.Current_Print_SummaryText = QStringLiteral("Skupaj");
            f.Current_Print_GroupByFooterText = QStringLiteral("Skupaj skupina");
            // Total_Ord comes first so that the total row sorts behind all groups: its Kraj__G of
            // 0 would otherwise put it ahead of them.
            GroupIndex(f, in, QStringLiteral("Total_Ord;Kraj__G;Kraj__O"), 3);
        };
    };
    // Brush and font numbers are TColor values with red in the low byte: 255 is red, 65535 yellow,
    // 65280 green, 8421504 the grey 0x808080 and 8947967 is 0x8888FF.
    const TPaintCase cases[] = {
        {"marked and selected", plain, two, 0, "A",
         [](TGridFrame &, TCellPaintInput &in) { in.Marked = in.Selected = true; }, "brush=255 text='A' pic=-1"},
        {"marked", plain, two, 0, "A", [](TGridFrame &, TCellPaintInput &in) { in.Marked = true; },
         "brush=8947967 text='A' pic=-1"},
        {"selected while the grid has the focus", plain, two, 0, "A",
         [](TGridFrame &, TCellPaintInput &in) { in.Selected = in.GridFocused = true; },
         "brush=clMenuHighlight font=clHighlightText text='A' pic=-1"},
        {"selected without the focus", plain, two, 0, "A", [](TGridFrame &, TCellPaintInput &in) { in.Selected = true; },
         "brush=8421504 font=clHighlightText text='A' pic=-1"},
        {"odd row: the default colour", plain, two, 0, "A", nullptr, "brush=15790320 text='A' pic=-1"},
        {"even row: darker", plain, two, 1, "A", nullptr, "brush=13684944 text='B' pic=-1"},
        {"a grouped column has no band and shows its value once", "K:s;A:s", {{Variant("x"), Variant("1")}, {Variant("x"), Variant("2")}},
         1, "K",
         [](TGridFrame &f, TCellPaintInput &in) {
             // Row 2 would normally be darker. As K is grouped, the brush stays 15790320, and the
             // text is left out because the row above has the same K.
             f.Current_Diff_FGroupBy->SetText(QStringLiteral("K=1"));
             GroupIndex(f, in, QStringLiteral("K"), 1);
         },
         "brush=15790320 pic=-1"},
        {"the first row of a group shows it, a line closes it below", "K:s;A:s",
         {{Variant("x"), Variant("1")}, {Variant("x"), Variant("2")}}, 0, "K",
         [](TGridFrame &f, TCellPaintInput &in) {
             f.Current_Diff_FGroupBy->SetText(QStringLiteral("K=1"));
             // Both rows have K = x and form one group, so the first one carries the value and the
             // bottom line.
             GroupIndex(f, in, QStringLiteral("K"), 1);
         },
         "brush=15790320 text='x' pic=-1 bottom"},
        {"clYellow paints yellow", plain, two, 1, "A",
         [](TGridFrame &f, TCellPaintInput &) { f.ColorFields->SetText(QStringLiteral("A=clYellow")); },
         "brush=65535 text='B' pic=-1"},
        {"clYellow on a marked row: darker yellow", plain, two, 1, "A",
         [](TGridFrame &f, TCellPaintInput &in) {
             // Yellow 0x00FFFF loses 0x20 in its red and green channels on a marked row and
             // becomes 0x00DFDF, which is 57311.
             f.ColorFields->SetText(QStringLiteral("A=clYellow"));
             in.Marked = true;
         },
         "brush=57311 text='B' pic=-1"},
        {"a colour named by another field", "A:s;C:s", {{Variant("a"), Variant("255")}}, 0, "A",
         [](TGridFrame &f, TCellPaintInput &) { f.ColorFields->SetText(QStringLiteral("A=C")); }, "brush=255 text='a' pic=-1"},
        {"a colour rule that is no colour", plain, two, 0, "A",
         [](TGridFrame &f, TCellPaintInput &) { f.ColorFields->SetText(QStringLiteral("A=nothing")); },
         "brush=15790320 text='A' pic=-1"},
        {"a SELECTED style on a selected cell", plain, two, 0, "A",
         [](TGridFrame &f, TCellPaintInput &in) {
             // The first equals sign ends the field name; the rest is the style. Only the font
             // changes, from clHighlightText to 255, and the grey selection brush stays.
             f.ExtraLayoutSettingsField->SetText(QStringLiteral("A=SELECTEDFONTCOLOR=clRed"));
             in.Selected = true;
         },
         "brush=8421504 font=255 text='A' pic=-1"},
        {"a SELECTED style on a cell that is not selected", plain, two, 0, "A",
         [](TGridFrame &f, TCellPaintInput &) {
             f.ExtraLayoutSettingsField->SetText(QStringLiteral("A=SELECTEDFONTCOLOR=clRed"));
         },
         "brush=15790320 text='A' pic=-1"},
        {"a \"999.\" field is bold", "999.A:s", {{Variant("x")}}, 0, "999.A", nullptr, "brush=15790320 bold text='x' pic=-1"},
        {"state flag \"3\"", plain, {{Variant("3")}}, 0, "A", [](TGridFrame &f, TCellPaintInput &) { Tag(f, "A", 1); },
         "brush=15790320 pic=39@centre"},
        {"state flag \"4\" shows nothing", plain, {{Variant("4")}}, 0, "A",
         [](TGridFrame &f, TCellPaintInput &) { Tag(f, "A", 1); }, "brush=15790320 pic=-1"},
        {"check box of a null Boolean", "A:b", {{null}}, 0, "A", [](TGridFrame &f, TCellPaintInput &) { Tag(f, "A", 3); },
         "brush=15790320 pic=-1"},
        {"check box of a true Boolean", "A:b", {{Variant(true)}}, 0, "A",
         [](TGridFrame &f, TCellPaintInput &) { Tag(f, "A", 3); }, "brush=15790320 pic=166@centre"},
        {"long text: CR LF as one blank, cut to the cell", plain, {{Variant("ab\r\ncdef")}}, 0, "A",
         [](TGridFrame &f, TCellPaintInput &in) {
             Tag(f, "A", 4);
             // With CR LF as one blank the value is "ab cdef", seven characters; a cell six pixels
             // wide keeps the first five, "ab cd".
             in.Rect = QRect(0, 0, 6, 18);
         },
         "brush=15790320 text='ab cd'@2,2 pic=-1"},
        {"list of codes", plain, {{Variant("1;3")}}, 0, "A",
         [](TGridFrame &f, TCellPaintInput &) {
             Tag(f, "A", 7);
             // Keys are the field name, an underscore and the code, so "1;3" finds A_1 and A_3 and
             // gives "A, C".
             f.nnDDListValues->SetText(QStringLiteral("A_1=A\nA_2=B\nA_3=C"));
         },
         "brush=15790320 text='A, C'@2,2 pic=-1"},
        {"row version: its own text, not the default one", "A:i", {{Variant(77)}}, 0, "A",
         [](TGridFrame &f, TCellPaintInput &) { Tag(f, "A", 6); }, "brush=15790320 text='77'@2,2 pic=-1"},
        {"colour code: the cell in its colour, no text", "A:i", {{Variant(65280)}}, 0, "A",
         [](TGridFrame &f, TCellPaintInput &) { Tag(f, "A", 8); }, "brush=65280 pic=-1"},
        {"duration: right-aligned, no default text", "A:i", {{Variant(5400)}}, 0, "A",
         [](TGridFrame &f, TCellPaintInput &) { Tag(f, "A", 9); }, "brush=15790320 text='1:30'@right pic=-1"},
        {"icon field by its stored picture", plain, {{Variant("K")}}, 0, "A",
         [](TGridFrame &f, TCellPaintInput &) {
             f.IconFields = QStringLiteral("A");
             // The key joins field name and cell value, as for the code lists: value K of field A
             // looks up A_K and gets picture 44.
             f.nnIconValues->SetText(QStringLiteral("A_K=44"));
         },
         "brush=15790320 pic=44@centre"},
        {"linear tree: an open node at level 2, highlighted", "Naziv:s;trv__Level:i;trv__IsLeaf:b;trv__Expanded:b;trv_ImageIndex:i",
         {{Variant("Vozel"), Variant(2), Variant(false), Variant(true), Variant(5)}}, 0, "Naziv",
         [](TGridFrame &f, TCellPaintInput &in) {
             // Each step is 20 pixels: at level 2 the opener is at 40, the node's picture at 60
             // and the text at 80. The leaf in the next case has no picture, so its text is at 40.
             f.DisplayType = 2;
             in.Selected = in.Focused = in.GridFocused = true;
         },
         "brush=clMenuHighlight font=clHighlightText text='Vozel'@80,2 pic=141@40,0 pic=5@60,0 connector=55-59 right"},
        {"linear tree: a leaf at level 1", "Naziv:s;trv__Level:i;trv__IsLeaf:b;trv__Expanded:b;trv_ImageIndex:i",
         {{Variant("List"), Variant(1), Variant(true), Variant(false), Variant(-1)}}, 0, "Naziv",
         [](TGridFrame &f, TCellPaintInput &) { f.DisplayType = 2; },
         "brush=15790320 text='List'@40,2 pic=-1 connector=29-39 right"},
        {"linear tree: no tree row is only filled", "Naziv:s;trv__Level:s", {{Variant("x"), Variant("")}}, 0, "Naziv",
         [](TGridFrame &f, TCellPaintInput &) { f.DisplayType = 2; }, "brush=15790320 pic=-1"},
        {"display 3 header: open opener, bold value, no top line on row 1", grouped, groupRows, 0, "Kraj",
         groupedDisplay(3), "brush=15790320 bold text='Ljubljana'@20,2 pic=139@0,0 erase right"},
        {"display 3 header further down: closed opener and a top line", grouped, groupRows, 4, "Kraj", groupedDisplay(3),
         "brush=15790320 bold text='Maribor'@20,2 pic=138@0,0 top erase right"},
        {"display 3: the value on the first row of its group", grouped, groupRows, 1, "Kraj", groupedDisplay(3),
         "brush=15790320 text='Ljubljana'@2,2 pic=-1 top bottom right"},
        {"display 3: the value once per group", grouped, groupRows, 2, "Kraj", groupedDisplay(3),
         "brush=15790320 pic=-1 right"},
        {"display 3 footer", grouped, groupRows, 3, "Kraj", groupedDisplay(3),
         "brush=15790320 text='Skupaj skupina'@2,2 pic=-1 right"},
        {"display 3 total row", grouped, groupRows, 5, "Kraj", groupedDisplay(3),
         "brush=15790320 bold text='Skupaj'@2,2 pic=-1 top right"},
        {"display 3: another column of the header row is bold", grouped, groupRows, 0, "Naziv", groupedDisplay(3),
         "brush=15790320 bold text='' pic=-1"},
        {"display 5: the column of all levels shows the header of the second level", "Kraj:s;Kraj__O:i;Stanje:s;Stanje__O:i;grp__Visible:i",
         {{Variant("Ljubljana"), Variant(0), Variant("Odprt"), Variant(-1), Variant(1)}}, 0, "Kraj",
         [](TGridFrame &f, TCellPaintInput &) {
             // Kraj__O is 0 and Stanje__O is -1, so the row is a header of the second level. Its
             // opener moves 20 pixels in, its text to 42, and the Kraj column shows the value of
             // Stanje.
             f.DisplayType = 5;
             f.Current_Diff_FGroupBy->SetText(QStringLiteral("Kraj=1\nStanje=1"));
             f.Available_Diff_FGroupBy->SetText(QStringLiteral("Kraj=1\nStanje=1"));
         },
         "brush=15790320 bold text='Odprt'@42,2 pic=138@20,0 erase right"},
        {"grouping tree: grp__IsLeaf -1 keeps the indent without an opener", "Naziv:s;grp__Level:i;grp__IsLeaf:i;grp__Visible:i",
         {{Variant("Skupina"), Variant(1), Variant(-1), Variant(1)}}, 0, "Naziv",
         [](TGridFrame &f, TCellPaintInput &) {
             f.DisplayType = 4;
             // Written in capitals while the field is Naziv: the name has to match regardless of
             // case.
             f.FieldFor_SQL_GRUPIRANJE_DREVO = QStringLiteral("NAZIV");
             // Gives picture 27 at 38, with the text 20 pixels further at 58; no opener picture
             // appears in the result.
             f.TreeNodeImgIndex = QStringLiteral("27");
         },
         "brush=15790320 text='Skupina'@58,2 pic=27@38,0 right"},
        {"grouping tree: an open node", "Naziv:s;grp__Level:i;grp__IsLeaf:i;grp__Visible:i",
         {{Variant("Skupina"), Variant(0), Variant(0), Variant(2)}}, 0, "Naziv",
         [](TGridFrame &f, TCellPaintInput &) {
             // At level 0 with grp__Visible 2 the open opener 139 is at the left edge and the text
             // follows at 20.
             f.DisplayType = 4;
             f.FieldFor_SQL_GRUPIRANJE_DREVO = QStringLiteral("Naziv");
         },
         "brush=15790320 text='Skupina'@20,2 pic=139@0,0 right"},
        {"an empty table: bands only", plain, {}, 0, "A", [](TGridFrame &, TCellPaintInput &in) { in.HasRecord = false; },
         "brush=15790320 pic=-1"},
        {"a column without a field: darker, right line", plain, two, 0, "", nullptr, "brush=13684944 pic=-1 right"},
    };
    // EXPECT lets the remaining cases run after a failure, and the case name tells which one
    // failed.
    for (const TPaintCase &c : cases)
        EXPECT_EQ(Decide(c).toStdString(), c.expected.toStdString()) << c.name;
}

// The frame is shared by all checks here, so their order matters: the plain titles are checked
// before display type 5 is switched on.
TEST_F(GridPaintingTest, TitleDecisions)
{
    TGridFrame &f = NewFrame(QStringLiteral("Kraj:s;Stanje:s;Naziv:s;999.Z:s"), {});
    f.Current_Diff_DisplayLabel->SetText(QStringLiteral("Kraj=Kraj\nStanje=Stanje\nNaziv=Naziv"));
    // "/NL/" inside a title separates its lines; the string form shows the break as a bar.
    EXPECT_EQ(DecideColumnTitle(f, 0, "Naziv", "Prvi/NL/Drugi").ToString(), QStringLiteral("lines='Prvi|Drugi'"));
    EXPECT_EQ(DecideColumnTitle(f, 0, "Naziv", "Naziv").ToString(), QStringLiteral("kept"));
    EXPECT_EQ(DecideColumnTitle(f, 0, "999.Z", "Z").ToString(), QStringLiteral("lines='Z' bold"));
    f.DisplayType = 5;
    // Naziv is listed first but has the value 3, so it is passed over; Kraj with 1 and Stanje with
    // 2 make up the compressed title, and Kraj carries it.
    f.Current_Diff_FGroupBy->SetText(QStringLiteral("Naziv=3\nKraj=1\nStanje=2"));
    f.Available_Diff_FGroupBy->SetText(QStringLiteral("Kraj=1\nStanje=1\nNaziv=1"));
    // The compressed title lists only the levels valued "1" or "2", on the first such entry's column.
    EXPECT_EQ(DecideColumnTitle(f, 0, "Kraj", "Kraj").ToString(), QStringLiteral("lines='Kraj | Stanje' inset"));
    // Stanje is part of the compressed title but not its first entry, so its own title stays as it
    // is.
    EXPECT_EQ(DecideColumnTitle(f, 1, "Stanje", "Stanje").ToString(), QStringLiteral("kept"));
    EXPECT_EQ(DecideColumnTitle(f, 2, "Naziv", "Naziv").ToString(), QStringLiteral("kept"));
}

// Paints the grid twice, first with a two-line title and then with a one-line title, and expects
// the second pass to leave the height alone.
TEST_F(GridPaintingTest, ATitleOfTwoLinesRaisesTheTitleRowOnceAndKeepsIt)
{
    TGridFrame &f = NewFrame(QStringLiteral("A:s;B:s"), {{Variant("a"), Variant("b")}});
    f.Grid->resize(300, 200);
    const int before = f.Grid->TitleRowHeight();
    TColumn a, b;
    a.FieldName = QStringLiteral("A");
    a.Title = QStringLiteral("Prvi/NL/Drugi");
    b.FieldName = QStringLiteral("B");
    f.Grid->Columns() = {a, b};
    f.Grid->ColumnsChanged();
    (void)f.Grid->grab();
    // Grabbing renders the grid; the events it leaves in the queue have to run before the height
    // is read.
    QCoreApplication::processEvents();
    const int lineHeight = QFontMetrics(f.Grid->horizontalHeader()->font()).boundingRect(QStringLiteral("A")).height();
    const int raised = f.Grid->TitleRowHeight();
    // A lower bound only, because the style may already make the row higher than two lines need.
    EXPECT_GE(raised, TitleRowHeightFor(2, lineHeight));
    EXPECT_GE(raised, before);
    f.Grid->Columns()[0].Title = QStringLiteral("Prvi");
    f.Grid->ColumnsChanged();
    (void)f.Grid->grab();
    QCoreApplication::processEvents();
    // Exact equality: the height must neither shrink back for the shorter title nor grow again
    // with another paint.
    EXPECT_EQ(f.Grid->TitleRowHeight(), raised);
}

// Two rows, with Total_Ord 1 on the second, are enough to tell first, last and total apart.
TEST_F(GridPaintingTest, FooterAggregates)
{
    TGridFrame &f = NewFrame(QStringLiteral("Naziv:s;Znesek:f;Total_Ord:i"),
                             {{Variant("prvi"), Variant(1.5), Variant(0)}, {Variant("zadnji"), Variant(2.5), Variant(1)}});
    TClientDataSet *ds = f.ClientDataSet.get();
    // The cast is unchecked, so Znesek has to stay a numeric field in the table above.
    static_cast<TNumericField *>(ds->FieldByName("Znesek"))->DisplayFormat = QStringLiteral("#,##0.00");
    TFormatSettings &fs = FormatSettings();
    // A copy of the process-wide settings, needed to put them back for the tests that follow.
    const TFormatSettings saved = fs;
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char('.');
    auto value = [&](const QString &field, const QString &formula) {
        // Preset so that a formula the frame does not answer is visible: the text then comes back
        // as "kept".
        QString v = QStringLiteral("kept");
        f.GridGetCustomAggregateValue(ds, field, formula, v);
        return v;
    };
    EXPECT_EQ(value("Naziv", "LAST"), QStringLiteral("zadnji"));
    EXPECT_EQ(value("Naziv", "FIRST"), QStringLiteral("prvi"));
    // SUMLAST reads the parameter named after the field instead of adding up rows. The number goes
    // through the display format, 1234.5 to "1.234,50", while the text given for Naziv below comes
    // back unchanged.
    ds->SetOptionalParam(QStringLiteral("SUM_GROUPBREAKBALANCE_Znesek"), Variant(1234.5));
    EXPECT_EQ(value("Znesek", "SUMLAST"), QStringLiteral("1.234,50"));
    ds->SetOptionalParam(QStringLiteral("SUM_GROUPBREAKBALANCE_Naziv"), Variant("besedilo"));
    EXPECT_EQ(value("Naziv", "SUMLAST"), QStringLiteral("besedilo"));
    EXPECT_EQ(value("Naziv", "AVG"), QStringLiteral("kept"));
    f.DisplayType = 3;
    // Only the total row counts in this display, giving 2,50; adding both rows would give 4,00.
    EXPECT_EQ(value("Znesek", "SUM"), QStringLiteral("2,50"));

    // Through the footer the cursor stays where it was.
    f.DisplayType = 0;
    // LAST needs the value of row 2, so starting on row 1 makes a cursor that was not put back
    // show up in RecNo.
    ds->First();
    f.CSFooterControl->show();
    f.Grid->SetCustomAggregates({QStringLiteral("Naziv=LAST")});
    f.Grid->UpdateFooterSections();
    EXPECT_EQ(ds->RecNo(), 1);
    bool shown = false;
    // Searches all sections, so the check does not depend on where the footer places the column.
    for (const auto &s : f.CSFooterControl->Sections)
        shown = shown || s.Text == QLatin1String("zadnji");
    EXPECT_TRUE(shown);
    // Reached even after a failed check because the checks above are EXPECT; an ASSERT among them
    // would return before the settings are restored.
    fs = saved;
}

} // namespace
