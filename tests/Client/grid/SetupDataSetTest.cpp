// The grid's column set-up from a view's specifications and the layout differences in force, over small
// packets built here; each result printed as a column string: "name:caption:width" for a shown column,
// "-name" for a hidden one, in column order.
#include "Client/controls/kCSFooterControl.h"
#include "Client/edit/TClientEdit.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/Aggregates.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/Client/session/SessionTablesFixture.h"

namespace {

// One id ties the set-up together: the ksView row, the specification rows and the frames'
// Current_ksViewId all use it, so that a frame finds these specifications.
constexpr int kSetupView = 7;

// A grid packet of "Name:kind" fields (i integer, s text, f float, d date-time, u a float of 5400, a duration
// of an hour and a half in seconds) and one row.
void MakeGridTable(TClientDataSet &cds, const QString &fields)
{
    if (cds.Active())
        cds.Close();
    cds.FieldDefs()->Clear();
    cds.ClearFields();
    std::vector<Variant> row;
    for (const QString &f : fields.split(QLatin1Char(';'))) {
        const QString name = f.section(QLatin1Char(':'), 0, 0);
        const QString kind = f.section(QLatin1Char(':'), 1);
        const TFieldType type = kind == QLatin1String("i")   ? ftInteger
                                : kind == QLatin1String("f") || kind == QLatin1String("u") ? ftFloat
                                : kind == QLatin1String("d") ? ftDateTime
                                                             : ftWideString;
        cds.FieldDefs()->Add(name, type, type == ftWideString ? 40 : 0);
        // The row grows in step with the definitions, because AppendRecord fills the fields by
        // position. Sifra:s;Trajanje:u gives x and 5400; a date-time field gets the number 1.
        row.push_back(type == ftWideString      ? Variant(QStringLiteral("x"))
                      : kind == QLatin1String("u") ? Variant(5400.0)
                                                   : Variant(1));
    }
    cds.CreateDataSet();
    cds.AppendRecord(row);
}

// Goes by field index, and the set-up reorders the fields themselves, so the string shows their
// order as well as what is visible.
QString Columns(TClientDataSet &cds)
{
    QStringList out;
    for (int i = 0; i < cds.FieldCount(); ++i) {
        const TField *f = cds.Fields(i);
        out << (f->Visible ? QStringLiteral("%1:%2:%3").arg(f->FieldName(), f->DisplayLabel()).arg(f->DisplayWidth())
                           : QLatin1Char('-') + f->FieldName());
    }
    return out.join(QLatin1Char(','));
}

// Run turns the value into exactly one of the frame's flags IsMasterView, IsRightView and
// IsOnEdit.
enum class THost { Master, Right, Edit };
enum class TWhat { Columns, Formats, Totals, GridEdit, PickLists };

// One set-up with its expected printout. The cases are written as positional lists, and many
// neighbouring members are strings, so a member added or moved in the middle can shift values into
// the wrong place without a compile error. A new member is best put at the end with a default, as
// index is.
struct TCase
{
    const char *name;
    QString fields;
    QString labels, widths, svlVisible, functions, fsum, groupBy;
    std::vector<std::pair<QString, QString>> transposed;
    THost host = THost::Master;
    int displayType = 0;
    TWhat what = TWhat::Columns;
    QString expected;
    QString index = QString(); // fields of the table's index, for groupings
};

// Holds the tables and the two hosts that the frames need. Run builds a fresh frame for each case,
// so the layout lists and the packet of one case cannot reach the next; the hosts and tables are
// shared within a test.
class SetupDataSetTest : public SessionTablesTest
{
protected:
    SetupDataSetTest()
    {
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;CaptionFields:s;TreeIsLeafField:s;PrimaryIndexFields:s"),
                  {{kSetupView, "Sifra;Naziv", "", "Sifra"}});
        // The field kinds that the specifications refer to. Only 1005 has pick values, K and D,
        // paired by position with Kupec and Dobavitelj. The cases show 91 and 92 as times, 2006 as
        // masked text, and 2098 and 2099 as durations.
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;PickValues:s;PickList:s;EditMask:s"),
                  {{1, "", "", ""}, {4, "", "", ""}, {91, "", "", ""}, {92, "", "", ""}, {2006, "", "", ""},
                   {1005, "K;D", "Kupec;Dobavitelj", ""}, {2098, "", "", ""}, {2099, "", "", ""}});
        const Variant none;
        // Sifra and Naziv differ in GridEditAllowed, 1 against 2, and only Naziv is read-only. F
        // gives its formats to the transposed columns 1.F, 2.F and 999.F. Stanje and Napaka have
        // no field kind, so their pick values come from the row itself; Napaka has three values
        // and two captions, so that setting it up fails.
        FillTable(dm->ksViewSpecCDS.get(),
                  QStringLiteral("ksViewSpecId:i;ksViewId:i;FOrder:i;FieldName:s;SQLFieldName:s;ksSfkId:i;DisplayFormat:s;"
                                 "EditFormat:s;EditMask:s;PickList:s;PickValues:s;GridEditAllowed:s;ReadOnlyField:s"),
                  {{1, kSetupView, 1, "Sifra", "p.Sifra", 1, "", "", "", "", "", "1", "0"},
                   {2, kSetupView, 2, "Naziv", "p.Naziv", 1, "", "", "", "", "", "2", "1"},
                   {3, kSetupView, 3, "Znesek", "Znesek", 4, "#,##0.00", "0.00", "", "", "", "0", "0"},
                   {4, kSetupView, 4, "Ura", "Ura", 91, "", "", "", "", "", "0", "0"},
                   {5, kSetupView, 5, "Cas", "Cas", 92, "", "", "", "", "", "0", "0"},
                   {6, kSetupView, 6, "F", "F", 4, "0.0", "0.000", "", "", "", "0", "0"},
                   {7, kSetupView, 7, "Stanje", "Stanje", none, "", "", "", "Odprt;Zaprt", "1;2", "0", "0"},
                   {8, kSetupView, 8, "Vrsta", "Vrsta", 1005, "", "", "", "", "", "0", "0"},
                   {9, kSetupView, 9, "Napaka", "Napaka", none, "", "", "", "a;b", "1;2;3", "0", "0"},
                   {10, kSetupView, 10, "Geslo", "Geslo", 2006, "", "", "", "", "", "0", "0"},
                   {11, kSetupView, 11, "Trajanje", "Trajanje", 2098, "", "", "", "", "", "0", "0"},
                   {12, kSetupView, 12, "Cas2", "Cas2", 2099, "", "", "", "", "", "0", "0"}});
        screen.Request = dm->GetNullRequest(screenDoc);
        edit.Request = dm->GetNullRequest(*edit.RequestDoc);
    }

    // A frame of the host kind with the case's lists, set up over the case's packet.
    QString Run(const TCase &c)
    {
        TGridFrame frame;
        frame.Owner = &screen;
        frame.IsMasterView = c.host == THost::Master;
        frame.IsRightView = c.host == THost::Right;
        frame.IsOnEdit = c.host == THost::Edit;
        frame.ParentEdit = &edit;
        frame.AfterCreate(&screen);
        // From here on come the inputs of SetupDataSet: the view, the layout lists, the transposed
        // fields, the packet and its index. They have to be in place before that call, which works
        // out the columns from them.
        frame.Current_ksViewId = kSetupView;
        frame.PrimaryIndexFields = QStringLiteral("Sifra");
        frame.DisplayType = c.displayType;
        frame.Current_Diff_DisplayLabel->SetText(c.labels);
        frame.Current_Diff_DisplayWidth->SetText(c.widths);
        frame.Current_SVL_Diff_Visible->SetText(c.svlVisible);
        frame.Current_Diff_AgregateFunction->SetText(c.functions);
        frame.Current_Diff_FSum->SetText(c.fsum);
        frame.Current_Diff_FGroupBy->SetText(c.groupBy);
        const IXMLRequest request = frame.GetRequest();
        // The screen and the edit form outlive the frame, so fields that an earlier case put into
        // the request are removed first; otherwise Jan and Feb could turn up in a later case.
        request.Body().TransposeFields().Clear();
        for (const auto &[field, value] : c.transposed) {
            IXMLTransposeFields item = request.Body().TransposeFields().Add();
            item.Set_FieldName(field);
            item.Set_Value(value);
        }
        TClientDataSet &cds = *frame.ClientDataSet;
        MakeGridTable(cds, c.fields);
        // Groupings are bound to the current index, so it is made and chosen before the set-up:
        // with Sifra;Naziv, Sifra is level 1 and Naziv level 2.
        if (!c.index.isEmpty()) {
            cds.AddIndex(QStringLiteral("kSort"), c.index, 0);
            cds.SetIndexName(QStringLiteral("kSort"));
        }
        // A failure becomes the printed result, so the tables can compare error messages in the
        // same way as columns.
        try {
            frame.SetupDataSet(&cds, false, false, false);
        } catch (const Exception &e) {
            return QStringLiteral("error: ") + e.Message();
        }
        QStringList out;
        switch (c.what) {
        case TWhat::Columns:
            return Columns(cds);
        // Text fields match neither cast and print nothing. The first # ends the field's name and
        // the slash parts the display format from the edit format, so Znesek##,##0.00/0.00 means
        // #,##0.00 for display and 0.00 for editing.
        case TWhat::Formats:
            for (int i = 0; i < cds.FieldCount(); ++i) {
                const TField *f = cds.Fields(i);
                if (const auto *n = dynamic_cast<const TNumericField *>(f))
                    out << f->FieldName() + QLatin1Char('#') + n->DisplayFormat + QLatin1Char('/') + n->EditFormat;
                else if (const auto *d = dynamic_cast<const TDateTimeField *>(f))
                    out << f->FieldName() + QLatin1Char('#') + d->DisplayFormat;
            }
            break;
        // An aggregate with a grouping level prints that level, the others their expression. The
        // grid's CustomAggregates follow, and add nothing when there are none, so a case without
        // totals prints only footer 0.
        case TWhat::Totals:
            for (int i = 0; i < cds.Aggregates()->Count(); ++i) {
                const TAggregate *a = cds.Aggregates()->Items(i);
                out << a->AggregateName + QLatin1Char('=') +
                               (a->GroupingLevel ? QStringLiteral("level %1").arg(a->GroupingLevel) : a->Expression);
            }
            out << frame.Grid->CustomAggregates();
            // The frame is never shown, so isVisible would be false for the footer in every case;
            // isVisibleTo tells whether it would show along with the frame.
            out << QStringLiteral("footer %1").arg(frame.CSFooterControl->isVisibleTo(&frame) ? 1 : 0);
            break;
        // The two parts are joined by a comma even if the second is empty, which is why the
        // expected text Naziv;, ends in one.
        case TWhat::GridEdit:
            out << frame.GridEditFields << frame.CalcFields->Text().trimmed();
            break;
        // The drop-down lines come first, as field_value=caption, then each field's name, tag and
        // shown text. Stanje holds 1 and shows Odprt; Vrsta holds x, which is neither K nor D, and
        // shows x. In the cases tag 7 goes with a pick list, 2 with masked text, and 9 and 10 with
        // durations.
        case TWhat::PickLists:
            out << frame.nnDDListValues->Lines();
            for (int i = 0; i < cds.FieldCount(); ++i)
                out << QStringLiteral("%1 %2 %3").arg(cds.Fields(i)->FieldName()).arg(cds.Fields(i)->Tag).arg(cds.Fields(i)->DisplayText());
            break;
        }
        return out.join(QLatin1Char(','));
    }

    // Declared before the screen and so destroyed after it: the screen's request is made with this
    // document.
    TXMLDocument screenDoc;
    TGlavni screen;
    TClientEdit edit;
};

TEST_F(SetupDataSetTest, ColumnsFollowTheViewAndTheLayout)
{
    const std::vector<std::pair<QString, QString>> janFeb = {{"1.F", "Jan"}, {"2.F", "Feb"}};
    // KOL*=LEAVEORIGINAL lists KOL1 and KOL2 by their prefix and leaves the part after it, 1 and
    // 2, as captions; KOL*=7 sets both widths. The entry F stands for 1.F, 2.F and 999.F, which
    // take its place between Sifra and Naziv; 999.F has no pair in janFeb and keeps F's label.
    // Once labels are given, a field not listed is hidden. In the linear tree even the listed
    // fields are hidden, as the caption column stands for them.
    const TCase cases[] = {
        {"no labels: every field shows under its own name", "Sifra:s;Naziv:s;IBAN:s", "", "", "", "", "", "", {},
         THost::Master, 0, TWhat::Columns, "Sifra:Sifra:20,Naziv:Naziv:20,IBAN:IBAN:20"},
        {"labels: their captions and order, the rest hidden", "Sifra:s;Naziv:s;IBAN:s", "Naziv=Naziv\nSifra=Šifra",
         "Sifra=8\nNaziv=40", "", "", "", "", {}, THost::Master, 0, TWhat::Columns,
         "Naziv:Naziv:40,Sifra:Šifra:8,-IBAN"},
        {"a width that is no number is 10, an unlisted one 20", "Sifra:s;Naziv:s", "", "Sifra=abc", "", "", "", "", {},
         THost::Master, 0, TWhat::Columns, "Sifra:Sifra:10,Naziv:Naziv:20"},
        {"a prefix with LEAVEORIGINAL", "Sifra:s;KOL1:f;KOL2:f;Opis:s", "Sifra=Šifra\nKOL*=LEAVEORIGINAL", "KOL*=7",
         "", "", "", "", {}, THost::Master, 0, TWhat::Columns, "Sifra:Šifra:20,KOL1:1:7,KOL2:2:7,-Opis"},
        {"the screen-view layout's 0 hides a listed field", "Sifra:s;IBAN:s", "Sifra=Šifra\nIBAN=IBAN", "", "IBAN=0",
         "", "", "", {}, THost::Master, 0, TWhat::Columns, "Sifra:Šifra:20,-IBAN"},
        {"... but not on a right grid", "Sifra:s;IBAN:s", "Sifra=Šifra\nIBAN=IBAN", "", "IBAN=0", "", "", "", {},
         THost::Right, 0, TWhat::Columns, "Sifra:Šifra:20,IBAN:IBAN:20"},
        {"transposed columns take F's place and captions", "Sifra:s;Naziv:s;1.F:f;2.F:f;999.F:f",
         "Sifra=Šifra\nF=Mesec\nNaziv=Naziv", "", "", "F=11", "", "", janFeb, THost::Master, 0, TWhat::Columns,
         "Sifra:Šifra:20,1.F:Jan :20,2.F:Feb :20,999.F:Mesec:20,Naziv:Naziv:20"},
        {"... and every column of F, the total too, F's formats", "Sifra:s;1.F:f;2.F:f;999.F:f", "", "", "", "F=11",
         "", "", janFeb, THost::Master, 0, TWhat::Formats, "1.F#0.0/0.000,2.F#0.0/0.000,999.F#0.0/0.000"},
        {"kinds 91 and 92 without a format show the time", "Ura:d;Cas:d;Znesek:f", "", "", "", "", "", "", {},
         THost::Master, 0, TWhat::Formats, "Ura#hh:nn,Cas#hh:nn:ss,Znesek##,##0.00/0.00"},
        {"linear tree: the caption column from two caption fields", "Sifra:s;Naziv:s;trv__Caption:s;trv__Level:i",
         "Sifra=Šifra\nNaziv=Naziv", "Sifra=20\nNaziv=10", "", "", "", "", {}, THost::Master, 2, TWhat::Columns,
         "trv__Caption:Šifra, Naziv :45,-Sifra,-Naziv,-trv__Level"},
        {"working fields stay hidden", "Sifra:s;Opis__C:s;x__I:i", "", "", "", "", "", "", {}, THost::Master, 0,
         TWhat::Columns, "Sifra:Sifra:20,-Opis__C,-x__I"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Run(c), c.expected) << c.name;
}

// The number in the print total list picks the kind of total. 1 gives a plain sum; 2 multiplies by
// IsLeaf, so a row with 0 there adds nothing; 4 gives FIRST, but is dropped when a grouping is
// set; 3 together with function 21 gives SUMLAST. Display type 3 puts KRNEKI in place of the sum
// expression.
TEST_F(SetupDataSetTest, TotalsEditingAndPickLists)
{
    // GridEditAllowed is read by the kind of host: Naziv with 2 can be edited on the master grid
    // and Sifra with 1 on the edit form, where the read-only Naziv is listed with its SQL name as
    // Naziv=p.Naziv. The stored 5400 seconds show as 1:30 for kind 2098 and as 1:30:00 for 2099.
    const TCase cases[] = {
        {"print total 1 with text after the colon is a sum", "Sifra:s;Znesek:f", "", "", "", "", "Znesek=1:abc", "", {},
         THost::Master, 0, TWhat::Totals, "Znesek=sum([Znesek]),footer 1"},
        {"exactly 2: the sum of the leaves", "Sifra:s;Znesek:f;IsLeaf:i", "", "", "", "", "Znesek=2", "", {},
         THost::Master, 0, TWhat::Totals, "Znesek=sum([IsLeaf] * [Znesek]),footer 1"},
        {"print total 4: the first value", "Sifra:s;Znesek:f", "", "", "", "", "Znesek=4", "", {}, THost::Master, 0,
         TWhat::Totals, "Znesek=FIRST,footer 1"},
        {"... none once a grouping is set", "Sifra:s;Znesek:f", "", "", "", "", "Znesek=4", "Sifra=1", {},
         THost::Master, 0, TWhat::Totals, "footer 0"},
        {"print total 3 of a balance by subtotals: the sum of the last", "Sifra:s;Znesek:f", "", "", "", "Znesek=21",
         "Znesek=3", "", {}, THost::Master, 0, TWhat::Totals, "Znesek=SUMLAST,footer 1"},
        {"grouped display: the grouping's own aggregate", "Sifra:s;Znesek:f", "", "", "", "", "Znesek=1", "", {},
         THost::Master, 3, TWhat::Totals, "Znesek=KRNEKI,footer 1"},
        {"groupings bound to the index", "Sifra:s;Naziv:s;Znesek:f", "", "", "", "", "", "Sifra=1\nNaziv=2", {},
         THost::Master, 0, TWhat::Totals, "GROUPING_Sifra=level 1,GROUPING_Naziv=level 2,footer 0", "Sifra;Naziv"},
        {"GridEditAllowed 2 edits on a screen grid", "Sifra:s;Naziv:s", "", "", "", "", "", "", {}, THost::Master, 0,
         TWhat::GridEdit, "Naziv;,"},
        {"... 1 on an edit form, with its read-only columns", "Sifra:s;Naziv:s", "", "", "", "", "", "", {},
         THost::Edit, 0, TWhat::GridEdit, "Sifra;,Naziv=p.Naziv"},
        {"pick lists of the specification and of the field kind", "Stanje:i;Vrsta:s", "", "", "", "", "", "", {},
         THost::Master, 0, TWhat::PickLists, "Stanje_1=Odprt,Stanje_2=Zaprt,Vrsta_K=Kupec,Vrsta_D=Dobavitelj,Stanje 7 Odprt,Vrsta 7 x"},
        {"enciphered text is masked", "Sifra:s;Geslo:s", "", "", "", "", "", "", {}, THost::Master, 0, TWhat::PickLists,
         "Sifra 0 x,Geslo 2 ••••••"},
        // The stored seconds show as the filter dialog and the filter caption show them.
        {"durations in hours and minutes, or with seconds", "Sifra:s;Trajanje:u;Cas2:u", "", "", "", "", "", "", {},
         THost::Master, 0, TWhat::PickLists, "Sifra 0 x,Trajanje 9 1:30,Cas2 10 1:30:00"},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(Run(c), c.expected) << c.name;
}

TEST_F(SetupDataSetTest, FailuresNameTheFieldAndTheCause)
{
    // Three pick values stand against two captions; a ] in the name closes the bracketed field
    // reference too early; the IsLeaf field is missing; and the one-field index cannot carry the
    // grouping under display type 3. The aggregate messages are given up to the quote that opens
    // the cause, so the wording of the cause is not fixed here.
    const TCase cases[] = {
        {"pick values and captions that do not pair", "Napaka:i", "", "", "", "", "", "", {}, THost::Master, 0,
         TWhat::Columns,
         "error: Incorrect number of picklist/pickvalues for field \"Napaka\":\r\nPickValues: 1;2;3\r\nPickList: a;b"},
        {"a sum whose field name breaks the expression", "Zne]sek:f", "", "", "", "", "Zne]sek=1", "", {},
         THost::Master, 0, TWhat::Totals, "error: Pri nastavljanju SUM agregata na polju \"Zne]sek\" se je zgodila napaka: \""},
        {"a leaf sum without the leaf field", "Znesek:f", "", "", "", "", "Znesek=2", "", {}, THost::Master, 0,
         TWhat::Totals, "error: Pri nastavljanju SUM LEAF agregata na polju \"Znesek\" se je zgodila napaka: \""},
        {"an expanded grouping deeper than the index", "Sifra:s;Znesek:f", "", "", "", "", "", "Sifra=1", {},
         THost::Master, 3, TWhat::Totals, "error: Pri nastavljanju GROUP agregata na polju \"Sifra\" se je zgodila napaka: \"",
         "Sifra"},
    };
    // The second Run is evaluated only when the check fails, and repeats the case on a fresh frame
    // to print the full text.
    for (const TCase &c : cases)
        EXPECT_TRUE(Run(c).startsWith(c.expected)) << c.name << "\n" << Run(c).toStdString();
}

TEST_F(SetupDataSetTest, OnlyTheRevealedValueShowsInClear)
{
    TGridFrame frame;
    frame.Owner = &screen;
    frame.IsMasterView = true;
    frame.AfterCreate(&screen);
    frame.Current_ksViewId = kSetupView;
    frame.PrimaryIndexFields = QStringLiteral("Sifra");
    TClientDataSet &cds = *frame.ClientDataSet;
    MakeGridTable(cds, QStringLiteral("Sifra:s;Geslo:s"));
    cds.First();
    // MakeGridTable left one row of x values. It is turned into row A, and row B is appended after
    // it, so there are two secrets to tell apart.
    cds.Edit();
    cds.FieldByName(QStringLiteral("Sifra"))->SetAsString(QStringLiteral("A"));
    cds.FieldByName(QStringLiteral("Geslo"))->SetAsString(QStringLiteral("skrito-a"));
    cds.Post();
    cds.AppendRecord({Variant(QStringLiteral("B")), Variant(QStringLiteral("skrito-b"))});
    frame.SetupDataSet(&cds, false, false, false);
    TField *secret = cds.FieldByName(QStringLiteral("Geslo"));
    // The cursor has to be on row A here: RevealValue gets only a field name, and it is the
    // current row's value that it reveals.
    cds.First();
    frame.RevealValue(QStringLiteral("Geslo"));
    EXPECT_EQ(secret->DisplayText(), QStringLiteral("skrito-a"));
    cds.Next();
    EXPECT_EQ(secret->DisplayText(), QStringLiteral("••••••"));
    // The grid reads rows without moving to them: the other row stays masked there too.
    QStringList shown;
    // The cursor stands on row B before both reads. Row 0 still shows in clear, so the masking
    // goes by the row being read and not by where the cursor was left.
    frame.Grid->Model()->ReadRow(0, [&] { shown << secret->DisplayText(); });
    frame.Grid->Model()->ReadRow(1, [&] { shown << secret->DisplayText(); });
    EXPECT_EQ(shown, QStringList({QStringLiteral("skrito-a"), QStringLiteral("••••••")}));
}

} // namespace

// Moving 300 fields into the layout's order reaches the grid as one reset of its model, in which the
// columns stand in that order.
TEST_F(SetupDataSetTest, ManyFieldsReachTheGridAsOneModelReset)
{
    int resets = 0; // outlives the frame, whose end resets its model once more
    TGridFrame frame;
    frame.Owner = &screen;
    frame.IsMasterView = true;
    frame.AfterCreate(&screen);
    frame.Current_ksViewId = kSetupView;
    frame.PrimaryIndexFields = QStringLiteral("Sifra");
    QStringList fields, labels;
    // The fields run from P0 to P299 and the labels from P299 down to P0, so every field has to
    // change its place and P299 is expected first.
    for (int i = 0; i < 300; ++i) {
        fields << QStringLiteral("P%1:s").arg(i);
        labels.prepend(QStringLiteral("P%1=Polje %1").arg(i)); // the reverse order
    }
    frame.Current_Diff_DisplayLabel->SetText(labels.join(QLatin1Char('\n')));
    TClientDataSet &cds = *frame.ClientDataSet;
    MakeGridTable(cds, fields.join(QLatin1Char(';')));
    // Connected after the packet is built, so that resets caused by building it are not counted,
    // and before the set-up, whose reset is the one expected.
    QObject::connect(frame.Grid->Model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    frame.SetupDataSet(&cds, false, false, false);
    EXPECT_EQ(resets, 1);
    ASSERT_EQ(frame.Grid->DataColumnCount(), 300);
    EXPECT_EQ(frame.Grid->ColumnField(0)->FieldName(), QStringLiteral("P299"));
    EXPECT_EQ(frame.Grid->ColumnField(299)->FieldName(), QStringLiteral("P0"));
}

// With totals and last values in the footer the set-up still resets the model once; the footer shows the
// sum and the last row's value, worked out after the reset.
TEST_F(SetupDataSetTest, FooterValuesComeWithTheOneModelReset)
{
    int resets = 0; // outlives the frame, whose end resets its model once more
    TGridFrame frame;
    frame.Owner = &screen;
    frame.IsMasterView = true;
    frame.AfterCreate(&screen);
    frame.Current_ksViewId = kSetupView;
    frame.PrimaryIndexFields = QStringLiteral("Sifra");
    QStringList fields;
    // P0 and P1 are numeric because they carry the footer values; the other 298 fields are text
    // and only make the table wide.
    for (int i = 0; i < 300; ++i)
        fields << QStringLiteral("P%1:%2").arg(i).arg(i < 2 ? QStringLiteral("f") : QStringLiteral("s"));
    frame.Current_Diff_FSum->SetText(QStringLiteral("P0=1\nP1=3"));
    TClientDataSet &cds = *frame.ClientDataSet;
    MakeGridTable(cds, fields.join(QLatin1Char(';')));
    std::vector<Variant> row(300, Variant(QStringLiteral("y")));
    // The row from MakeGridTable holds 1 in both numeric columns. With 41 and 7 in the second row
    // the sum of P0 is 1 + 41 = 42, and the last value of P1 is 7, which cannot be mistaken for
    // its first value.
    row[0] = Variant(41.0);
    row[1] = Variant(7.0);
    cds.AppendRecord(row);
    // The last value stands in record 2, so starting from record 1 lets the final check notice a
    // cursor that was not put back.
    cds.First();
    QObject::connect(frame.Grid->Model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    frame.SetupDataSet(&cds, false, false, false);
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(frame.CSFooterControl->isVisibleTo(&frame));
    QStringList texts;
    for (const TkCSFooterControl::Section &s : frame.CSFooterControl->Sections)
        if (s.DataColumn == 0 || s.DataColumn == 1)
            texts << s.Text;
    EXPECT_EQ(texts, QStringList({QStringLiteral("42"), QStringLiteral("7")}));
    // The walk for the last value left the cursor where it was.
    EXPECT_EQ(cds.RecNo(), 1);
}
