// The filter items a refresh writes (printed as the serialised FilterValues), the master connections of a
// dependent grid, and the linear tree's merge of the rows a load brings.
#include "Client/grid/PContextInfo.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kFilterValueTexts.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/PFilterInfo.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/ui/Sound.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QComboBox>
#include <QToolButton>

namespace {

// The view whose five fields the cases filter by; the detail grid's view is entered next to it as
// 41.
constexpr int kItemsView = 40;

// One master grid over a view of five fields. Items runs WriteFilterItems and turns the request's
// filter items into text lines, so a case can compare a whole refresh at once. Filters exist only
// after a pass with CreateFilters or a direct CreateFilter call, and they carry over from one pass
// to the next within a case.
class FilterItemsTest : public SessionTablesTest
{
protected:
    FilterItemsTest()
    {
        // Pins the date that the token in the "Datum" row expands to; without it the expected
        // "20240305" would hold on one day only.
        FixToday(2024, 3, 5);
        FillTable(dm->ksSfkCDS.get(), QStringLiteral("ksSfkId:i;EditMask:s;PickList:s;PickValues:s;KeyLength:s"),
                  {{1, "", "", "", ""}, {5, "", "", "", ""}, {3, "", "", "", ""}});
        // The three image numbers are the ones the tree cases look for: 1 for a closed node, 2 for
        // a leaf, 3 for an expanded node. "JeList" is the column that tells leaves from nodes.
        FillTable(dm->ksViewCDS.get(),
                  QStringLiteral("ksViewId:i;CaptionFields:s;PrimaryIndexFields:s;TreeIsLeafField:s;TreeNodeImgIndex:s;"
                                 "TreeLeafImgIndex:s;TreeNodeSelIndex:s"),
                  {{kItemsView, "Sifra;Naziv", "Id", "JeList", "1", "2", "3"}, {41, "", "Id", "", "", "", ""}});
        // Rows 2 and 5 are hidden by FilterVisible "0". Row 4 is the only required one
        // (EmptyAllowed "0") and the only one with a preset value, so it alone gives an item when
        // nothing has been entered.
        FillTable(dm->ksViewSpecCDS.get(),
                  QStringLiteral("ksViewSpecId:i;ksViewId:i;FOrder:i;FieldName:s;SQLFieldName:s;ksSfkId:i;Caption:s;"
                                 "FilterVisible:s;FilterEnabled:s;EmptyAllowed:s;Negation:s;NegationAllowed:s;"
                                 "FilterValue:s;RangeValueAllowed:s"),
                  {{1, kItemsView, 1, "Naziv", "p.Naziv", 1, "Naziv", "1", "1", "1", "0", "1", "", ""},
                   {2, kItemsView, 2, "Skrito", "p.Skrito", 1, "Skrito", "0", "1", "1", "0", "1", "", ""},
                   {3, kItemsView, 3, "Znesek", "r.Znesek", 5, "Znesek", "1", "1", "1", "0", "1", "", ""},
                   {4, kItemsView, 4, "Datum", "r.Datum", 3, "Datum", "1", "1", "0", "0", "1", "§CDAY§", "1"},
                   {5, kItemsView, 5, "Nadrejeni", "r.Nadrejeni", 1, "Nadrejeni", "0", "1", "1", "0", "1", "", ""}});
        // Points at a frame of the screen declared below and is not owned by the fixture.
        frame = screen.MasterFrame;
        frame->Owner = &screen;
        frame->Current_ksViewId = kItemsView;
        frame->CaptionFields = QStringLiteral("Sifra;Naziv");
    }

    // Writes the items as a refresh that makes the filters does; the serialised items, one line each.
    QStringList Items(TGridFrame::TFilterItemsPass pass, bool *written = nullptr)
    {
        const bool ok = frame->WriteFilterItems(pass);
        if (written)
            *written = ok;
        // The pass is this function's own copy, so what WriteFilterItems stores in it, such as
        // TreePositionValue, would be lost to the caller if it were not kept here.
        lastPass = pass;
        QStringList lines;
        const IXMLFilterValuesList list = frame->GetRequest().Body().FilterValues();
        for (int i = 0; i < list.Count(); ++i) {
            const IXMLFilterValues item = list[i];
            // Reads as field, t and the filter type, op and the operator, then the sent value and
            // the value as written, split by "|". In these cases type 0 is a field's own filter, 1
            // the quick filter, 2 and 3 a tree position. The last three texts go in with a single
            // arg call, so a "%" inside a value is not taken for a place marker.
            lines << QStringLiteral("%1 t%2 op%3 %4%5|%6").arg(item.FieldName()).arg(item.FilterType()).arg(item.ChildValueAsInteger("Operator", 0))
                             .arg(item.Negation() ? QStringLiteral("NOT ") : QString(), item.Value(), item.NonconvertedValue());
        }
        return lines;
    }

    static TGridFrame::TFilterItemsPass Creating()
    {
        // The pass of a grid's first load: filters are made from the view specification before the
        // items are written.
        TGridFrame::TFilterItemsPass pass;
        pass.CreateFilters = true;
        return pass;
    }

    TGlavni screen;
    TGridFrame *frame = nullptr;
    TGridFrame::TFilterItemsPass lastPass;
};

TEST_F(FilterItemsTest, FiltersMadeAndTheirItems)
{
    // The hidden field gets no filter; a date token is sent expanded and kept as written.
    EXPECT_EQ(Items(Creating()), QStringList({"Datum t0 op0 20240305|§CDAY§"}));
    // "Naziv", "Znesek" and "Datum" get filters, but the first two are empty and an ordinary
    // refresh sends no item for them.
    EXPECT_EQ(frame->Filters.size(), 3);
    EXPECT_EQ(frame->FilterByViewSpecId(2), nullptr);
    EXPECT_EQ(frame->FilterByViewSpecId(4)->ConvertedValue, QStringLiteral("20240305"));

    // Context values: the hidden field gets a filter; "<NOT>" negates.
    qDeleteAll(frame->Filters);
    // qDeleteAll frees the filters but leaves their pointers in the list, so the list must be
    // emptied before the grid uses it again.
    frame->Filters.clear();
    PContextInfo context;
    // Pairs of field=value split by "|". The items come out in the order of the view's rows, so
    // "Naziv" precedes "Skrito" although it is second here.
    context.MasterFilters = QStringLiteral("Skrito=x|Naziv=<NOT>abc");
    TGridFrame::TFilterItemsPass pass = Creating();
    pass.ContextInfo = &context;
    EXPECT_EQ(Items(pass), QStringList({"Naziv t0 op0 NOT abc|abc", "Skrito t0 op0 x|x", "Datum t0 op0 20240305|§CDAY§"}));
    // A value from the context counts as the user's own change, not as a preset.
    EXPECT_TRUE(frame->FilterByViewSpecId(1)->ModifiedByUser);

    // A layout save sends empty filters with their flags.
    TGridFrame::TFilterItemsPass save;
    // CreateFilters stays off: the four filters of the previous pass are written, now including
    // the empty "Znesek".
    save.LayoutSave = true;
    Items(save);
    const IXMLFilterValuesList list = frame->GetRequest().Body().FilterValues();
    // The indexes below need all four items, in the order Naziv, Skrito, Znesek, Datum.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[2].FieldName(), QStringLiteral("Znesek"));
    EXPECT_EQ(list[2].Value(), QString());
    EXPECT_TRUE(list[2].Visible());
    EXPECT_TRUE(list[2].EmptyAllowed());
    EXPECT_FALSE(list[3].EmptyAllowed());
    EXPECT_EQ(list[3].NonconvertedValue(), QStringLiteral("§CDAY§")) << "the system value is what a layout keeps";
    // The serialised form keeps every item.
    EXPECT_EQ(FilterValuesToText(frame->GetRequest(), false).count(QChar(0x00A4)), 4 * 11);
}

TEST_F(FilterItemsTest, QuickFilterValuesAndErrors)
{
    // The first text is what the user sees, the second the field the quick filter works on; they
    // differ for a tree's caption column further down.
    frame->SimpleFilterL->addItem(QStringLiteral("Znesek"), QStringLiteral("Znesek"));
    frame->SimpleFilterL->setCurrentIndex(0);
    // The button's text selects the operator: "=I" gives op1 here and ".I." gives op9 below.
    frame->SimpleFilterKindBtn->setText(QStringLiteral("=I"));
    // "Znesek" is numeric. Point and comma both pass as decimal signs and are sent as typed. Text
    // that is not a number stops a refresh by the user with one beep; the same text in a refresh
    // not started by the user does not stop it, and the item goes out with an empty value.
    struct TCase
    {
        const char *text;
        bool byUser, written;
        QString item;
    } cases[] = {
        {"5.5", true, true, "Znesek t1 op1 5.5|5.5"},
        {"-7178,5669", true, true, "Znesek t1 op1 -7178,5669|-7178,5669"},
        {"abc", true, false, ""},
        {"abc", false, true, "Znesek t1 op1 |"},
    };
    for (const TCase &c : cases) {
        // A recorder per case, so the beep of the third case is not counted in the fourth.
        TSoundRecorder sounds;
        frame->SimpleFilter->setCurrentText(QString::fromUtf8(c.text));
        TGridFrame::TFilterItemsPass pass;
        pass.RefreshedByUser = c.byUser;
        bool written = false;
        const QStringList items = Items(pass, &written);
        EXPECT_EQ(written, c.written) << c.text;
        EXPECT_EQ(sounds.Beeps(), c.written ? 0 : 1) << c.text;
        // After a refused refresh there is no item worth comparing, only the result and the beep.
        if (c.written) {
            EXPECT_TRUE(items.contains(c.item)) << c.text << " " << items.join(QLatin1Char(',')).toStdString();
        }
    }
    EXPECT_EQ(frame->SimpleFilter->currentText(), QString()) << "a timer's refresh empties the text it could not send";

    // A tree's caption column filters by the caption fields.
    frame->SimpleFilterL->addItem(QStringLiteral("Naziv"), QStringLiteral("trv__Caption"));
    // "trv__Caption" is not a field of the view, so the item must name the fields the caption is
    // made of, "Sifra;Naziv".
    frame->SimpleFilterL->setCurrentIndex(1);
    frame->SimpleFilterKindBtn->setText(QStringLiteral(".I."));
    frame->SimpleFilter->setCurrentText(QStringLiteral("vij"));
    EXPECT_TRUE(Items(TGridFrame::TFilterItemsPass()).contains(QStringLiteral("Sifra;Naziv t1 op9 vij|vij")));
}

TEST_F(FilterItemsTest, TreePositionsAndTheRequiredFilter)
{
    frame->DisplayType = 4;
    frame->GetRequest().Body().Set_ksProgTreeId(-1);
    TGridFrame::TFilterItemsPass pass = Creating();
    // The position field is the hidden "Nadrejeni", which gets no filter of its own; its two items
    // come from the tree position alone.
    pass.TreePositionField = QStringLiteral("Nadrejeni");
    frame->RootPositionId = 7;
    // One position gives two items with the same field, operator and value, which differ only in
    // the type, 2 and 3.
    const QStringList items = Items(pass);
    EXPECT_TRUE(items.contains(QStringLiteral("Nadrejeni t2 op1 7|7"))) << items.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Nadrejeni t3 op1 7|7"))) << items.join(QLatin1Char(',')).toStdString();
    // The position used is also handed back through the pass, here the root position 7.
    EXPECT_EQ(lastPass.TreePositionValue, 7);

    // The required date without a value: told once, and the request asks for an empty result.
    frame->FilterByViewSpecId(4)->SetValue(QString());
    // One answer for one box; the second check must come through without any.
    dialogs.AnswerMessageBox(1);
    frame->CheckRequiredFilters(false);
    // Guards the access to element 0 below.
    ASSERT_EQ(dialogs.Shown().size(), size_t(1));
    EXPECT_EQ(dialogs.Shown()[0].Text, QStringLiteral("Filter \"Datum\" nima vrednosti."));
    EXPECT_TRUE(frame->GetRequest().Body().DMxGetEmptyResultSet());
    // Just made: nothing is said.
    frame->CheckRequiredFilters(true);
    // The count covers the whole case, so it is still the single box of the first check.
    EXPECT_EQ(dialogs.Shown().size(), size_t(1));
}

TEST_F(FilterItemsTest, ValuesTheServerSendsBack)
{
    // Makes the filters first; without this pass the lookup by specification id would give null.
    Items(Creating());
    PFilterInfo *name = frame->FilterByViewSpecId(1);
    name->KeyLength = 10;
    name->SetValue(QStringLiteral("1;2"));
    // The reply is written into the frame's own request body, where TakeFilterValuesFromReply
    // reads it. The items and lookups are handles into that document: a later Set_Value on them is
    // seen by the frame without being added again.
    const IXMLBody body = frame->GetRequest().Body();
    // Removes what the pass above wrote, so that the body holds only the item made here.
    body.FilterValues().Clear();
    const IXMLFilterValues item = body.FilterValues().Add();
    item.Set_FieldName(QStringLiteral("Naziv"));
    item.Set_Value(QStringLiteral("1;2"));
    const IXMLLookup lookup = body.Lookup().Add();
    // Lower case on purpose: a lookup finds its filter without regard to case.
    lookup.Set_FieldName(QStringLiteral("naziv"));
    lookup.Set_Value(QStringLiteral("1;2"));
    // Value, AnswerCode and Caption are parallel lists split by ";". Each part becomes "code -
    // caption" with outer blanks trimmed, so the second caption loses its trailing blank behind
    // "P002 - ".
    lookup.Set_AnswerCode(QStringLiteral("P001;P002"));
    lookup.Set_Caption(QStringLiteral("Kovinarstvo Kranj d.o.o.;Mizarstvo "));
    frame->TakeFilterValuesFromReply();
    EXPECT_EQ(name->DisplayText, QStringLiteral("P001 - Kovinarstvo Kranj d.o.o.;P002 - Mizarstvo"));
    // A value the server changed comes back marked; the filter takes it.
    body.Lookup().Clear();
    // The lookups are gone by now, so the display text has nothing but the value to show and
    // becomes "7" too.
    item.Set_Value(QStringLiteral("7"));
    item.Set_HasNewValue(true);
    frame->TakeFilterValuesFromReply();
    EXPECT_EQ(name->Value(), QStringLiteral("7"));
    EXPECT_EQ(name->DisplayText, QStringLiteral("7"));
    // The mark is taken off once the value has been used.
    EXPECT_FALSE(item.HasNewValue());
    // The quick filter's item is not the field's filter.
    item.Set_FilterType(1);
    item.Set_Value(QStringLiteral("9"));
    frame->TakeFilterValuesFromReply();
    EXPECT_EQ(name->Value(), QStringLiteral("7"));
}

TEST_F(FilterItemsTest, ScreenConnections)
{
    // Two stand-alone filters without a grid: the customer stays empty, the date holds a range
    // whose two parts can be addressed one by one.
    PFilterInfo customer, date;
    customer.FieldName = QStringLiteral("CUSTOMER_ID");
    date.FieldName = QStringLiteral("DATE_FROM");
    date.FValue = date.ConvertedValue = QStringLiteral("20240101;20240131");
    const QList<PCustomFilterInfo *> filters{&customer, &date};
    // Has fields but no row at first, so a connection to one of its fields resolves to an empty
    // value.
    TClientDataSet master;
    master.FieldDefs()->Add(QStringLiteral("ID"), ftInteger);
    master.FieldDefs()->Add(QStringLiteral("CUSTOMER_ID"), ftInteger);
    master.CreateDataSet();

    // A line is target=source with an optional marker. A source in braces is a filter, without
    // braces a field of the master table, and [n] picks a part counted from 0, so {DATE_FROM[1]}
    // gives 20240131. If the source is empty, OPTIONAL drops the line, STRICT sends "@EMPTY@", and
    // a lone filter without a marker sends "<PRAZEN_MASTER_FILTER>". With several parts the text
    // between them stays: the range, then ";", then nothing for the customer.
    struct TCase
    {
        const char *name;
        QStringList lines, resolved;
    } cases[] = {
        {"optional and empty: dropped, also in the middle",
         {"CUSTOMER_ID={CUSTOMER_ID}:OPTIONAL", "ID=ID", "FROM={DATE_FROM[1]}"}, {"ID=", "FROM=20240131"}},
        {"strict and empty", {"CUSTOMER_ID={CUSTOMER_ID}:STRICT"}, {"CUSTOMER_ID=@EMPTY@"}},
        {"an empty master filter alone", {"CUSTOMER_ID={CUSTOMER_ID}"}, {"CUSTOMER_ID=<PRAZEN_MASTER_FILTER>"}},
        {"several parts", {"D={DATE_FROM};{CUSTOMER_ID}"}, {"D=20240101;20240131;"}},
        {"unknown without a marker stays", {"X={NOPE}"}, {"X={NOPE}"}},
        {"unknown with a marker is empty", {"X={NOPE}:OPTIONAL"}, {}},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(TGridFrame::ResolveScreenConnections(c.lines, filters, &master), c.resolved) << c.name;

    // From here on the master has a row. CUSTOMER_ID without braces is read from it as 42,
    // although the filter of the same name is still empty, and STRICT changes nothing for a value
    // that exists.
    master.Append();
    master.FieldByName(QStringLiteral("ID"))->SetAsInteger(5);
    master.FieldByName(QStringLiteral("CUSTOMER_ID"))->SetAsInteger(42);
    master.Post();
    EXPECT_EQ(TGridFrame::ResolveScreenConnections({"ID=ID", "C=CUSTOMER_ID:STRICT"}, filters, &master),
              QStringList({"ID=5", "C=42"}));
    // The edit tab: the whole specification is one part; a missing name is the value itself.
    EXPECT_EQ(TGridFrame::ResolveEditTabConnections({"ID=ID", "X=NOPE", "Y={NOPE[1]}"}, filters, &master),
              QStringList({"ID=5", "X=NOPE", "Y=NOPE"}));
}

TEST_F(FilterItemsTest, DetailsHiddenByTheMasterRowAndTheCompoundItem)
{
    // The question is asked of the detail grid, but the answer depends on the current row of the
    // master's table, filled below.
    TGridFrame *detail = screen.DetailFrame;
    detail->Owner = &screen;
    frame->Current_ksViewId = kItemsView;
    frame->PrimaryIndexFields = QStringLiteral("Id");
    TClientDataSet *ds = frame->ClientDataSet.get();
    ds->FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    ds->FieldDefs()->Add(QStringLiteral("CUSTOMER_ID"), ftInteger);
    ds->FieldDefs()->Add(QStringLiteral("JeList"), ftWideString, 2);
    ds->FieldDefs()->Add(QStringLiteral("Opis"), ftWideString, 10);
    ds->CreateDataSet();
    // "JeList" is "0", so the row is a node. The text in "Opis" holds both characters that
    // separate the compound values further down.
    ds->AppendRecord({Variant(1), Variant(42), Variant(QStringLiteral("0")), Variant(QStringLiteral("a;b=c"))});
    // "0" hides the detail and "1" or an empty setting shows it. "2" shows it on nodes only and
    // "3" on leaves only, so these two swap once the row becomes a leaf.
    struct TCase
    {
        const char *visible;
        bool hidden;
    } cases[] = {{"0", true}, {"1", false}, {"2", false}, {"3", true}, {"", false}};
    for (const TCase &c : cases)
        EXPECT_EQ(detail->DetailHiddenFor(QString::fromUtf8(c.visible)), c.hidden) << c.visible << " on a node row";
    // Turns the same row into a leaf; the detail grid has to read the flag anew on each call.
    ds->Edit();
    ds->FieldByName(QStringLiteral("JeList"))->SetAsString(QStringLiteral("1"));
    ds->Post();
    EXPECT_TRUE(detail->DetailHiddenFor(QStringLiteral("2")));
    EXPECT_FALSE(detail->DetailHiddenFor(QStringLiteral("3")));

    // No specification row has id 9, so the name and value are filled in by hand. Only
    // ConvertedValue is set, and that is the one the compound item uses.
    auto *from = frame->CreateFilter(9);
    from->FieldName = QStringLiteral("DATE_FROM");
    from->ConvertedValue = QStringLiteral("20240101");
    // $NAME$ is looked up in the master's row and {NAME} among its filters. The result lists each
    // place marker with its value, in the order they appear in the text.
    EXPECT_EQ(detail->CompoundConnectionValues(QStringLiteral("CUSTOMER_ID IN (SELECT x FROM y WHERE c = $CUSTOMER_ID$ "
                                                              "AND d >= {DATE_FROM})")),
              QStringLiteral("$CUSTOMER_ID$=42;{DATE_FROM}=20240101"));
    // ";" and "=" separate the pairs, so inside a value they get a backslash: "a;b=c" becomes
    // "a\;b\=c". A name that is not found becomes NULL.
    EXPECT_EQ(detail->CompoundConnectionValues(QStringLiteral("(x = $Opis$) OR $NOPE$")),
              QStringLiteral("$Opis$=a\\;b\\=c;$NOPE$=NULL"));
}

// Each Load plays one answer of the server: the rows are put into the grid's table, LoadLinearTree
// merges them with the earlier ones, and the whole table is read back. The loads of a case build
// on each other, so their order matters.
class LinearTreeTest : public FilterItemsTest
{
protected:
    LinearTreeTest()
    {
        frame->PrimaryIndexFields = QStringLiteral("Id");
        frame->DisplayType = 2;
        TClientDataSet *ds = frame->ClientDataSet.get();
        // Only the data columns are made here. The trv_ columns that Load reads back are added by
        // LoadLinearTree.
        ds->FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
        ds->FieldDefs()->Add(QStringLiteral("Sifra"), ftWideString, 10);
        ds->FieldDefs()->Add(QStringLiteral("Naziv"), ftWideString, 20);
        ds->FieldDefs()->Add(QStringLiteral("JeList"), ftWideString, 2);
        ds->CreateDataSet();
    }

    // The grid's table after a load of these rows (id, leaf flag): "caption level expanded image" per row.
    QStringList Load(int expandId, const std::vector<std::pair<int, const char *>> &rows)
    {
        TClientDataSet *ds = frame->ClientDataSet.get();
        // The table holds nothing but the new rows when the merge starts, so every older row in
        // the expected lists was brought back by LoadLinearTree.
        ds->EmptyDataSet();
        for (const auto &[id, leaf] : rows)
            ds->AppendRecord({Variant(id), Variant(QStringLiteral("S%1").arg(id)), Variant(QStringLiteral("N")),
                              Variant(QString::fromUtf8(leaf))});
        // The id of the node being expanded; -1 loads from the root.
        frame->LoadLinearTree(expandId, -1, QString(), -1, -1, nullptr);
        QStringList out;
        for (ds->First(); !ds->Eof(); ds->Next())
            out << QStringLiteral("%1 %2%3 %4")
                           .arg(ds->FieldByName(QStringLiteral("trv__Caption"))->AsString())
                           .arg(ds->FieldByName(QStringLiteral("trv__Level"))->AsInteger())
                           .arg(ds->FieldByName(QStringLiteral("trv__Expanded"))->AsBoolean() ? QStringLiteral("+") : QString())
                           .arg(ds->FieldByName(QStringLiteral("trv_ImageIndex"))->AsInteger());
        return out;
    }
};

TEST_F(LinearTreeTest, LevelsInsertionAfterTheNodeAndReplacedChildren)
{
    EXPECT_EQ(Load(-1, {{1, "0"}, {2, "0"}, {3, ""}}), QStringList({"S1 N 0 1", "S2 N 0 1", "S3 N 0 2"}))
            << "first load: level 0; an empty leaf flag is a leaf";
    // The children get the parent's level plus one, and the parent itself changes from image 1 to
    // 3. Row 3 moves down behind them.
    EXPECT_EQ(Load(2, {{21, "1"}, {22, "0"}}),
              QStringList({"S1 N 0 1", "S2 N 0+ 3", "S21 N 1 2", "S22 N 1 1", "S3 N 0 2"}))
            << "a middle node: its children right after it";
    EXPECT_EQ(Load(3, {{31, "1"}}),
              QStringList({"S1 N 0 1", "S2 N 0+ 3", "S21 N 1 2", "S22 N 1 1", "S3 N 0+ 3", "S31 N 1 2"}))
            << "the last node: appended";
    // A node that was itself loaded as a child: its own child goes to level 2 and stands before
    // "S3", outside of which nothing moves.
    EXPECT_EQ(Load(22, {{221, "1"}}),
              QStringList({"S1 N 0 1", "S2 N 0+ 3", "S21 N 1 2", "S22 N 1+ 3", "S221 N 2 2", "S3 N 0+ 3", "S31 N 1 2"}));
    // The answer holds only row 23, so 21, 22 and also 221, two levels down, must disappear, while
    // the expanded branch of node 3 stays.
    EXPECT_EQ(Load(2, {{23, "1"}}), QStringList({"S1 N 0 1", "S2 N 0+ 3", "S23 N 1 2", "S3 N 0+ 3", "S31 N 1 2"}))
            << "expanding again replaces the children and their descendants";
    EXPECT_EQ(Load(-1, {{1, "0"}}), QStringList({"S1 N 0 1"})) << "a load from the root starts over";

    // Emptied on the frame alone. The view's row still says "Sifra;Naziv", yet the caption becomes
    // the fixed notice, so the frame's own value is the one that counts.
    frame->CaptionFields.clear();
    EXPECT_EQ(Load(-1, {{1, "1"}}), QStringList({"<CaptionFields niso vpisani> 0 2"}));
}

} // namespace
