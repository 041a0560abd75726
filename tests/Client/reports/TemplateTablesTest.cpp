#include "Client/reports/kReportGen.h"

#include "Client/helpers/Request.h"
#include "Client/reports/kRVXMLParser.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/data/IndexDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLTree.h"

#include <QMap>

#include <gtest/gtest.h>

#include <memory>

namespace template_tables_test {

const QStringList kPrintOptions{
    "Print_FontName",     "Print_FontSize",      "Print_ColumnHeader",      "Print_SerialNumber",
    "Print_SumBorder",    "Print_NoBorder",      "Print_AutoStrechDisabled", "Print_FitToPage",
    "Print_SummaryText",  "Print_LinesBetween",  "Print_GroupByFooterText"};

// A table of string columns; "Name:i" is an integer column, "Name:f" a float one.
std::unique_ptr<TClientDataSet> Table(const QStringList &fields)
{
    auto ds = std::make_unique<TClientDataSet>();
    for (const QString &f : fields) {
        const QStringList p = f.split(QLatin1Char(':'));
        const TFieldType type = p.value(1) == u"i" ? ftInteger : p.value(1) == u"f" ? ftFloat : ftString;
        ds->FieldDefs()->Add(p[0], type, type == ftString ? 200 : 0);
    }
    ds->CreateDataSet();
    return ds;
}

void Row(TClientDataSet &ds, const QMap<QString, QString> &values)
{
    ds.Append();
    for (auto it = values.begin(); it != values.end(); ++it)
        ds.FieldByName(it.key())->SetAsString(it.value());
    ds.Post();
}

// The session's metadata for one generator, and the request's print tables.
struct Reports
{
    std::unique_ptr<TClientDataSet> views, specs, layouts, kinds;
    TXMLDocument request;
    TXMLPrintProcessor pp;
    TkReportGenerator gen;

    Reports()
    {
        QStringList viewFields{"ksViewId:i", "DisplayType", "CaptionFields", "TreeIsLeafField", "SortOnTreeIsLeaf",
                               "SortFieldActive", "SortFieldDescending", "IconFields", "PrimaryIndexFields", "FontName",
                               "FontSize", "SummaryText", "GroupByFooterText"};
        views = Table(viewFields + kPrintOptions);
        specs = Table({"ksViewId:i", "FieldName", "Visible", "DisplayLabel", "DisplayWidth:i", "FOrder:i",
                       "ksAgregateFunctionId:i", "ksSfkId", "DisplayFormat", "EditFormat", "EditMask", "FGroupBy", "FSum",
                       "PickValues", "PickList", "RangeValueAllowed", "Caption", "FilterValue", "FilterVisible",
                       "FilterEnabled", "FilterNegation", "FilterEmptyAllowed", "FilterPurpose", "NegationAllowed"});
        specs->AddIndex(QStringLiteral("kViewViewSpec"), QStringLiteral("ksViewId;FOrder"), 0);
        QStringList layoutFields{"ksLayoutId:i", "ksViewId:i", "Diff_FSum", "Diff_FGroupBy", "Diff_AgregateFunction",
                                 "Diff_DisplayLabel", "Diff_DisplayWidth", "Diff_DisplayFormat", "Diff_FilterValue",
                                 "Diff_FilterVisible", "Diff_FilterEnabled", "Diff_FilterNegation",
                                 "Diff_FilterEmptyAllowed", "Diff_FilterPurpose", "Diff_NegationAllowed"};
        layouts = Table(layoutFields + kPrintOptions);
        kinds = Table({"ksSfkId:i", "EditMask", "PickValues", "PickList"});
        gen.ksViewCDS = views.get();
        gen.ksViewSpecCDS = specs.get();
        gen.ksLayoutCDS = layouts.get();
        gen.ksSfkCDS = kinds.get();
        pp = GetRequest(request).Body().PrintProcessor();
        gen.PrintProcessor = pp;
        gen.RVParser->OnGetValue = [](TkRVXMLParser *, const QString &, const QString &, QString &value) {
            value = QStringLiteral("89AB");
        };
    }
    void View(int id, const QString &displayType, QMap<QString, QString> extra = {})
    {
        extra.insert(QStringLiteral("ksViewId"), QString::number(id));
        extra.insert(QStringLiteral("DisplayType"), displayType);
        Row(*views, extra);
    }
    void Spec(int view, const QString &name, int order, int width = 10, QMap<QString, QString> extra = {})
    {
        extra.insert(QStringLiteral("ksViewId"), QString::number(view));
        extra.insert(QStringLiteral("FieldName"), name);
        extra.insert(QStringLiteral("FOrder"), QString::number(order));
        extra.insert(QStringLiteral("DisplayWidth"), QString::number(width));
        if (!extra.contains(QStringLiteral("Visible")))
            extra.insert(QStringLiteral("Visible"), QStringLiteral("1"));
        if (!extra.contains(QStringLiteral("DisplayLabel")))
            extra.insert(QStringLiteral("DisplayLabel"), name + QStringLiteral(" label"));
        Row(*specs, extra);
    }
    // A print table whose data is the packet of data (or none).
    void PrintTable(const QString &name, TClientDataSet *data, int view, int layout = -1)
    {
        const TXMLPrintTable t = pp.PrintTable().Add();
        t.Set_FieldName(name);
        t.Value().Add(data ? QString::fromLatin1(data->Data().toBase64()) : QStringLiteral("@NULLSTRING@"));
        t.Set_Master_ksViewId(view);
        t.Set_Master_ksLayoutId(layout);
    }
};

std::unique_ptr<TXMLTree> Doc(const QString &items, const QString &style = QStringLiteral("<style units=\"twips\"><font name=\"Normal\" size=\"10\"/><para name=\"p\"/></style>"))
{
    auto tree = std::make_unique<TXMLTree>();
    tree->LoadFromString(QStringLiteral("<rvxml>") + style + QStringLiteral("<document>") + items + QStringLiteral("</document></rvxml>"));
    return tree;
}

TXMLTag *Body(TXMLTree &tree) { return tree.DocumentElement()->GetTagByName(QStringLiteral("document")); }

// A table as rows of its cells' texts: "a|b / c|d".
QString Rows(const TXMLTag *table)
{
    QStringList rows;
    for (int r = 0; r < table->Count(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->Items(r)->Count(); ++c)
            cells << TkRVXMLParser::GetNodeTexts(table->Items(r)->Items(c)).simplified();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows.join(QStringLiteral(" / "));
}

QString Names(const TXMLTag *node)
{
    QStringList out;
    for (int i = 0; i < node->Count(); ++i)
        out << node->Items(i)->Name() + (node->Items(i)->Value().isEmpty() ? QString() : QLatin1Char('(') + node->Items(i)->Value() + QLatin1Char(')'));
    return out.join(QLatin1Char(' '));
}

QString TemplateRow(const QString &type, const QString &text)
{
    return QStringLiteral("<row><cell><utext>{%1_row}%2</utext></cell></row>").arg(type, text);
}

std::unique_ptr<TClientDataSet> Numbers(int count)
{
    auto ds = Table({"Id:i", "Name", "Amount:f"});
    for (int i = 1; i <= count; ++i)
        Row(*ds, {{"Id", QString::number(i)}, {"Name", QStringLiteral("N%1").arg(i)}, {"Amount", QString::number(i * 10)}});
    return ds;
}

// ---- field set-up -------------------------------------------------------------------------------------------

TEST(TemplateFieldSetup, KindsLabelsWidthsOrderAndValueLists)
{
    Reports r;
    r.View(7, QStringLiteral("1"));
    r.Spec(7, QStringLiteral("Status"), 2, 6, {{"PickValues", "1;2"}, {"PickList", "Yes;No"}});
    r.Spec(7, QStringLiteral("Dur"), 1, -8, {{"ksSfkId", "2099"}});
    r.Spec(7, QStringLiteral("Amount"), 0, 12, {{"ksSfkId", "3"}, {"DisplayFormat", "#,##0.00"}});
    r.Spec(7, QStringLiteral("Hidden"), 3, 5, {{"Visible", "0"}});
    auto ds = Table({"Status", "Dur:i", "T.Amount:f", "Hidden", "A__G", "Total_Ord", "trv__Level:i"});
    Row(*ds, {{"Status", "2"}, {"Dur", "5400"}, {"T.Amount", "1234,5"}});
    r.gen.SetupReportDataSet(ds.get(), 7, -1);
    QStringList order;
    for (int i = 0; i < ds->FieldCount(); ++i)
        order << ds->Fields(i)->FieldName() + (ds->Fields(i)->Visible ? QString() : QStringLiteral("-"));
    EXPECT_EQ(order.mid(0, 3).join(QLatin1Char(',')), QStringLiteral("T.Amount,Dur,Status"));
    for (const char *hidden : {"Hidden", "A__G", "Total_Ord", "trv__Level"})
        EXPECT_FALSE(ds->FieldByName(QLatin1String(hidden))->Visible) << hidden;
    TField *dur = ds->FieldByName(QStringLiteral("Dur"));
    EXPECT_EQ(dur->Tag, 10);
    EXPECT_EQ(dur->DisplayWidth(), 9);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Status"))->Tag, 7);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("T.Amount"))->Alignment, taRightJustify);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("T.Amount"))->DisplayLabel(), QStringLiteral("Amount label"));
    EXPECT_TRUE(r.gen.nnDDListValues.contains(QStringLiteral("Status_71=Yes")));
    EXPECT_TRUE(r.gen.nnDDListValues.contains(QStringLiteral("Status_72=No")));
    r.gen.RVParser->nnDDListValues = &r.gen.nnDDListValues;
    r.gen.RVParser->ksViewId = 7;
    EXPECT_EQ(r.gen.RVParser->GetFieldText(ds.get(), dur, Variant()), QStringLiteral("1:30:00"));
    EXPECT_EQ(r.gen.RVParser->GetFieldText(ds.get(), ds->FieldByName(QStringLiteral("Status")), Variant()), QStringLiteral("No"));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("T.Amount"))->DisplayText(), QStringLiteral("1.234,50"));
}

TEST(TemplateFieldSetup, TreeViewsPrintTheirCaptionFirst)
{
    Reports r;
    r.View(3, QStringLiteral("2"), {{"CaptionFields", "Name"}, {"TreeIsLeafField", "Leaf"}});
    r.Spec(3, QStringLiteral("Name"), 0);
    r.Spec(3, QStringLiteral("Leaf"), 1);
    r.Spec(3, QStringLiteral("Code"), 2);
    auto ds = Table({"Name", "Leaf", "Code", "trv__Caption"});
    r.gen.SetupReportDataSet(ds.get(), 3, -1);
    TField *caption = ds->Fields(0);
    EXPECT_EQ(caption->FieldName(), QStringLiteral("trv__Caption"));
    EXPECT_TRUE(caption->Visible);
    EXPECT_EQ(caption->DisplayLabel(), QStringLiteral("Drevo"));
    EXPECT_EQ(caption->DisplayWidth(), 50);
    EXPECT_FALSE(ds->FieldByName(QStringLiteral("Name"))->Visible);
    EXPECT_FALSE(ds->FieldByName(QStringLiteral("Leaf"))->Visible);
    EXPECT_TRUE(ds->FieldByName(QStringLiteral("Code"))->Visible);
}

TEST(TemplateFieldSetup, GroupedViewsSortByTotalsAndGroups)
{
    Reports r;
    r.View(5, QStringLiteral("3"), {{"SortFieldActive", "Name"}, {"SortFieldDescending", "1"}});
    r.Spec(5, QStringLiteral("Name"), 0);
    Row(*r.layouts, {{"ksLayoutId", "50"}, {"ksViewId", "5"}, {"Diff_FGroupBy", "A=2"}, {"Diff_DisplayLabel", "Name=Naziv"}});
    auto ds = Table({"Name", "A__G", "A__O:i", "Total_Ord"});
    Row(*ds, {{"Name", "x"}, {"A__G", "g"}, {"A__O", "0"}, {"Total_Ord", "0"}});
    r.gen.SetupReportDataSet(ds.get(), 5, 50);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("Name"))->DisplayLabel(), QStringLiteral("Naziv"));
    r.gen.UndoLayoutOverrides();
    const TIndexDef *def = ds->IndexDefs()->Find(ds->IndexName());
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->Fields, QStringLiteral("Total_Ord;A__G;A__O;Name"));
    EXPECT_EQ(def->DescFields, QStringLiteral("A__G;Name"));
    EXPECT_EQ(def->GroupingLevel, 3);
    EXPECT_EQ(r.gen.FGroupBy, QStringList{QStringLiteral("A=2")});
    r.specs->First();
    EXPECT_EQ(r.specs->FieldByName(QStringLiteral("DisplayLabel"))->AsString(), QStringLiteral("Name label"));
}

// ---- generated templates ------------------------------------------------------------------------------------

struct Generated
{
    TXMLTree tree;
    TXMLTag *table = nullptr;
    explicit Generated(const QString &text)
    {
        tree.LoadFromString(text);
        table = Body(tree)->Items(0);
    }
    TXMLTag *Cell(int row, int cell) const { return table->Items(row)->Items(cell); }
    QString Borders(int row) const
    {
        QStringList out;
        for (int c = 0; c < table->Items(row)->Count(); ++c) {
            const TXMLParams &p = Cell(row, c)->Params();
            QString b;
            for (const char *side : {"leftbordervisible", "topbordervisible", "rightbordervisible", "bottombordervisible"})
                b += p.GetValueByName(QLatin1String(side)) == u"1" ? QLatin1Char(side[0]) : QLatin1Char('.');
            out << b;
        }
        return out.join(QLatin1Char(' '));
    }
};

TEST(TemplateGeneration, HeaderDataAndSummaryRows)
{
    Reports r;
    r.View(8, QStringLiteral("1"), {{"Print_ColumnHeader", "1"}, {"Print_SerialNumber", "1"}});
    r.Spec(8, QStringLiteral("Code"), 0, 10, {{"FSum", "7"}});
    r.Spec(8, QStringLiteral("Name"), 1, 20);
    r.Spec(8, QStringLiteral("Amount"), 2, 12);
    auto ds = Table({"Code", "Name", "Amount:f"});
    r.gen.ksViewId = 8;
    r.gen.SetupReportDataSet(ds.get(), 8, -1);
    r.gen.FSum = QStringList{QStringLiteral("Amount=1"), QStringLiteral("Code=7")};
    r.gen.DMx_Print = true;
    r.gen.GenerateTableTemplate(0, ds.get(), true, false);
    Generated g(r.gen.FGeneratedFileName);
    EXPECT_TRUE(r.gen.FGeneratedFileName.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<rvxml>")));
    TXMLTag *style = g.tree.DocumentElement()->GetTagByName(QStringLiteral("style"));
    EXPECT_EQ(style->Params().GetValueByName(QStringLiteral("units")), QStringLiteral("twips"));
    EXPECT_EQ(style->Items(0)->Params().GetValueByName(QStringLiteral("fontname")), QStringLiteral("Tahoma"));
    EXPECT_EQ(Rows(g.table), QStringLiteral("No. {header_row}|Code label {Code}|Name label {Name}|Amount label {Amount}"
                                            " / {index}. {n_row}||Name label {Name}|Amount label {Amount}"
                                            " / Skupaj: {footer_row}|Amount label {SUM([Amount])}"));
    EXPECT_EQ(g.Cell(2, 0)->Params().GetValueByName(QStringLiteral("colspan")), QStringLiteral("3"));
    EXPECT_EQ(g.Cell(0, 2)->Params().GetValueByName(QStringLiteral("width")), QString::number(21 * 105));
    EXPECT_EQ(g.table->Params().GetValueByName(QStringLiteral("headerrowcount")), QStringLiteral("1"));
    const TXMLTag *barcode = g.Cell(1, 1)->Items(0);
    EXPECT_EQ(barcode->Name(), QStringLiteral("hotimage"));
    EXPECT_EQ(barcode->Params().GetValueByName(QStringLiteral("tag")), QStringLiteral("{barcode:128B:Code}"));
    EXPECT_EQ(barcode->Params().GetValueByName(QStringLiteral("class")), QStringLiteral("TMetafile"));
    EXPECT_EQ(barcode->Params().GetValueByName(QStringLiteral("height")), QString::number(11 * 105 / 3));
    EXPECT_EQ(g.Borders(0), QStringLiteral("lt.b .t.b .t.b .trb"));
    EXPECT_EQ(g.Borders(1), QStringLiteral(".... .... .... ...."));
    EXPECT_EQ(g.Borders(2), QStringLiteral(".t.. .t.."));
}

TEST(TemplateGeneration, RecordsOverSeveralLinesAndLinesBetween)
{
    Reports r;
    r.View(9, QStringLiteral("1"), {{"Print_ColumnHeader", "1"}, {"Print_LinesBetween", "1"}});
    for (int i = 0; i < 3; ++i)
        r.Spec(9, QStringLiteral("F%1").arg(i), i, 40);
    auto ds = Table({"F0", "F1", "F2"});
    r.gen.ksViewId = 9;
    r.gen.DMx_Print = true;
    r.gen.SetupReportDataSet(ds.get(), 9, -1);
    r.gen.AvailablePageWidthMM = 100; // one 41-character field a line
    r.gen.GenerateTableTemplate(0, ds.get(), true, false);
    Generated g(r.gen.FGeneratedFileName);
    ASSERT_EQ(g.table->Count(), 6);
    EXPECT_EQ(g.Borders(0), QStringLiteral("ltr."));
    EXPECT_EQ(g.Borders(1), QStringLiteral("l.r."));
    EXPECT_EQ(g.Borders(2), QStringLiteral("l.rb"));
    EXPECT_EQ(g.Borders(3), QStringLiteral("...."));
    EXPECT_EQ(g.Borders(5), QStringLiteral("...b"));
    EXPECT_EQ(Rows(g.table).count(QStringLiteral("{n_row}")), 3);

    r.gen.GenerateTableTemplate(0, ds.get(), false, false);
    Generated lines(r.gen.FGeneratedFileName);
    const TXMLTag *inner = lines.Cell(0, 0)->Items(0);
    EXPECT_EQ(inner->Name(), QStringLiteral("table"));
    EXPECT_EQ(inner->Params().GetValueByName(QStringLiteral("rows")), QStringLiteral("1"));
    EXPECT_FALSE(inner->Items(0)->Items(0)->Params().Has(QStringLiteral("topbordervisible")));
}

TEST(TemplateGeneration, ATemplateTableAloneInPixels)
{
    Reports r;
    r.View(6, QStringLiteral("1"), {{"Print_ColumnHeader", "1"}});
    r.Spec(6, QStringLiteral("Name"), 0, 10);
    auto ds = Table({"Name"});
    r.gen.ClientDataSet = ds.get();
    r.gen.ksViewId = 6;
    r.gen.CreateTableTemplate_UnitsAreTweeps = false;
    r.gen.CreateTableTemplateOfDataSet(-1);
    Generated g(r.gen.FGeneratedFileName);
    EXPECT_FALSE(g.tree.DocumentElement()->GetTagByName(QStringLiteral("style"))->Params().Has(QStringLiteral("units")));
    EXPECT_EQ(g.Cell(0, 0)->Params().GetValueByName(QStringLiteral("width")), QString::number(11 * 7));
    EXPECT_EQ(Rows(g.table), QStringLiteral("Name label {Name} {header_row} / Name label {Name} {n_row}"));
}

// ---- template tables ----------------------------------------------------------------------------------------

struct Filled
{
    Reports r;
    std::unique_ptr<TXMLTree> tree;
    void Run(const QString &items)
    {
        tree = Doc(items);
        r.gen.GenerateTemplateTables(*tree, false, nullptr, false, 0, nullptr);
    }
    TXMLTag *Item(int i) { return Body(*tree)->Items(i); }
};

TEST(TemplateTables, NoDataRemovesMarkerAndTemplate)
{
    Filled f;
    f.r.View(1, QStringLiteral("1"));
    f.r.PrintTable(QStringLiteral("Lines"), nullptr, 1);
    auto empty = Table({"Id:i"});
    f.r.PrintTable(QStringLiteral("Empty"), empty.get(), 1);
    f.Run(QStringLiteral("<utext>before</utext><utext>§table:Lines§</utext><table>%1</table><utext>§table:Empty§</utext>"
                         "<utext>after</utext>")
              .arg(TemplateRow(QStringLiteral("n"), QStringLiteral("{Id}"))));
    EXPECT_EQ(Names(Body(*f.tree)), QStringLiteral("utext(before) utext(after)"));
}

TEST(TemplateTables, RowTypesPickTemplates)
{
    const struct
    {
        const char *rows, *expected;
    } cases[] = {
        {"odd:O|even:E", "E1 / O2 / E3 / O4 / E5"},
        {"first:F|odd:O|even:E", "F1 / O2 / E3 / O4 / E5"},
        {"header:H|n:A|n:B", "H{Name} / A1 / B1 / A2 / B2 / A3 / B3 / A4 / B4 / A5 / B5"},
        {"n:N|footer:T", "N1 / N2 / N3 / N4 / N5 / T6"},
    };
    for (const auto &c : cases) {
        Filled f;
        f.r.View(1, QStringLiteral("1"));
        f.r.Spec(1, QStringLiteral("Id"), 0);
        auto data = Numbers(5);
        f.r.PrintTable(QStringLiteral("T"), data.get(), 1);
        QString rows;
        for (const QString &part : QString::fromLatin1(c.rows).split(QLatin1Char('|'))) {
            const QStringList p = part.split(QLatin1Char(':'));
            rows += TemplateRow(p[0], p[1] + (p[0] == u"header" ? QStringLiteral("{Name}") : p[0] == u"footer" ? QStringLiteral("{index}") : QStringLiteral("{Id}")));
        }
        f.Run(QStringLiteral("<utext>§table:T§</utext><table>%1</table>").arg(rows));
        ASSERT_EQ(Names(Body(*f.tree)), QStringLiteral("table")) << c.rows;
        EXPECT_EQ(Rows(f.Item(0)), QString::fromLatin1(c.expected).replace(QStringLiteral("H{Name}"), QStringLiteral("HName"))) << c.rows;
        EXPECT_EQ(f.Item(0)->Params().GetValueByName(QStringLiteral("rows")), QString::number(f.Item(0)->Count()));
    }
}

TEST(TemplateTables, GroupsStartWithTheirHeaderAndFirstRow)
{
    Filled f;
    f.r.View(1, QStringLiteral("1"));
    auto data = Table({"Id:i", "G__G", "G__O:i", "ksRecordTypeId:i"});
    const struct { int id; const char *group; int order, type; } rows[] = {
        {1, "a", 0, 0}, {2, "a", 0, 24}, {3, "a", 1, 0}, {4, "b", 0, 1}, {5, "b", 0, 0}, {6, "b", 0, 0}};
    for (const auto &row : rows)
        Row(*data, {{"Id", QString::number(row.id)}, {"G__G", QLatin1String(row.group)}, {"G__O", QString::number(row.order)},
                    {"ksRecordTypeId", QString::number(row.type)}});
    f.r.PrintTable(QStringLiteral("T"), data.get(), 1);
    f.r.gen.FGroupBy = QStringList{QStringLiteral("G=2")};
    f.Run(QStringLiteral("<utext>§table:T§</utext><table>%1%2%3%4</table>")
              .arg(TemplateRow(QStringLiteral("groupBy_header_G"), QStringLiteral("H{G__G}")),
                   TemplateRow(QStringLiteral("groupBy_footer_G"), QStringLiteral("S{G__G}")),
                   TemplateRow(QStringLiteral("first"), QStringLiteral("F{Id}")), TemplateRow(QStringLiteral("n"), QStringLiteral("N{Id}"))));
    // Row 4 is not printed (record type 1): the group's header comes with it, its first printed row is 5.
    EXPECT_EQ(Rows(f.Item(0)), QStringLiteral("Ha / F1 / N2 / Sa / Hb / F5 / N6"));
    TXMLTag *bordered = f.Item(0)->Items(2)->Items(0);
    EXPECT_EQ(bordered->Params().GetValueByName(QStringLiteral("topbordervisible")), QStringLiteral("1"));
    EXPECT_EQ(bordered->Params().GetValueByName(QStringLiteral("bottombordervisible")), QStringLiteral("1"));
    EXPECT_FALSE(f.Item(0)->Items(1)->Items(0)->Params().Has(QStringLiteral("topbordervisible")));
}

TEST(TemplateTables, ConditionsKnowRowCountsAndParameters)
{
    Reports r;
    auto twelve = Numbers(12);
    r.PrintTable(QStringLiteral("A"), twelve.get(), 1);
    r.gen.TableAliases = QStringList{QStringLiteral("A=0")};
    const TXMLPrintField p = r.pp.PrintParam().Add();
    p.Set_FieldName(QStringLiteral("PrikaziPopust"));
    p.Value().Add(QStringLiteral("1"));
    twelve->First();
    const struct { const char *condition; bool holds; } cases[] = {
        {"", true},
        {"[rowcount(A)]>10", true},
        {"[rowcount(a)]>12", false},
        {"[rowcount(Z)]>1", false},
        {"PrikaziPopust=1", true},
        {"[rowindex()]=1", true},
        {"Id=1", true},
        {"Name=N2", false},
        {"Id=&#49;", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(r.gen.EvaluateTemplateCondition(twelve.get(), QString::fromUtf8(c.condition), nullptr, 0), c.holds) << c.condition;
}

struct Invoices : Filled
{
    std::unique_ptr<TClientDataSet> invoices, lines;
    Invoices()
    {
        r.View(1, QStringLiteral("1"));
        r.View(2, QStringLiteral("1"));
        invoices = Table({"Id:i", "Partner"});
        Row(*invoices, {{"Id", "1"}, {"Partner", "x' OR 'a'='a"}});
        Row(*invoices, {{"Id", "2"}, {"Partner", "Beta"}});
        lines = Table({"InvoiceId:i", "Partner", "Item"});
        Row(*lines, {{"InvoiceId", "1"}, {"Partner", "x' OR 'a'='a"}, {"Item", "pen"}});
        Row(*lines, {{"InvoiceId", "1"}, {"Partner", "Beta"}, {"Item", "ink"}});
        Row(*lines, {{"InvoiceId", "2"}, {"Partner", "Beta"}, {"Item", "cup"}});
        r.PrintTable(QStringLiteral("Invoices"), invoices.get(), 1);
        r.PrintTable(QStringLiteral("Lines"), lines.get(), 2);
        r.gen.TableAliases = QStringList{QStringLiteral("I=0"), QStringLiteral("L=1")};
    }
    QString Fill(const QString &filter)
    {
        Run(QStringLiteral("<utext>§table:I:Invoices§</utext><table><row><cell><utext>{n_row}#{Id}</utext>"
                           "<utext>§table:L:!%1!§</utext><table>%2</table></cell></row></table>")
                .arg(filter.toHtmlEscaped(), TemplateRow(QStringLiteral("n"), QStringLiteral("{Item}"))));
        return Rows(Item(0));
    }
};

TEST(TemplateTables, NestedTablesHoldTheLinesOfTheirMasterRow)
{
    Invoices f;
    EXPECT_EQ(f.Fill(QStringLiteral("InvoiceId={I.Id}")), QStringLiteral("#1 pen ink / #2 cup"));
    // The master's value is a literal of the filter, whatever quotes it holds.
    EXPECT_EQ(f.Fill(QStringLiteral("Partner={I.Partner}")), QStringLiteral("#1 pen / #2 ink cup"));
    try {
        f.Fill(QStringLiteral("InvoiceId=={I.Id}"));
        FAIL() << "a broken detail filter must stop the report";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Error when setting filter:\r\n\r\nInvoiceId=='1'"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("on detail dataset with alias \"L\": \r\n\r\n"))) << e.Message().toStdString();
    }
}

TEST(TemplateTables, GeneratedTableWithTotals)
{
    Filled f;
    f.r.View(4, QStringLiteral("1"), {{"Print_ColumnHeader", "1"}});
    f.r.Spec(4, QStringLiteral("Name"), 0, 10);
    f.r.Spec(4, QStringLiteral("Amount"), 1, 10, {{"DisplayFormat", "0.00"}});
    f.r.Spec(4, QStringLiteral("Id"), 2, 5);
    Row(*f.r.layouts, {{"ksLayoutId", "40"}, {"ksViewId", "4"}, {"Diff_FSum", "Amount=1"}, {"Print_ColumnHeader", "1"},
                       {"Diff_DisplayLabel", "Name=Naziv\nAmount=Znesek"}});
    auto data = Numbers(3);
    f.r.PrintTable(QStringLiteral("T"), data.get(), 4, 40);
    f.Run(QStringLiteral("<utext>§table:T§</utext><utext>after</utext>"));
    ASSERT_EQ(Names(Body(*f.tree)), QStringLiteral("table utext(after)"));
    EXPECT_EQ(Rows(f.Item(0)), QStringLiteral("Naziv|Znesek / N1|10,00 / N2|20,00 / N3|30,00 / Skupaj:|60,00"));
    EXPECT_EQ(f.Item(0)->Params().GetValueByName(QStringLiteral("rows")), QStringLiteral("5"));
    // The layout's overrides are the table's only: the cached specs are as they were.
    f.r.specs->First();
    EXPECT_EQ(f.r.specs->FieldByName(QStringLiteral("DisplayLabel"))->AsString(), QStringLiteral("Name label"));
}

TEST(TemplateTables, TidyingClearedRowsExcludedRowsAndAlignedItems)
{
    Reports r;
    auto tree = Doc(QStringLiteral("<table rows=\"3\" clearline=\"1\"><row clearline=\"1\"><cell><utext> </utext></cell></row>"
                                   "<row><cell><utext>keep</utext></cell></row><row clearline=\"1\"><cell><utext/></cell></row></table>"
                                   "<table clearline=\"1\"><row><cell><utext/></cell></row></table>"));
    r.gen.RemoveEmptyClearTables(Body(*tree));
    r.gen.RemoveEmptyClearRows(Body(*tree));
    ASSERT_EQ(Names(Body(*tree)), QStringLiteral("table"));
    EXPECT_EQ(Rows(Body(*tree)->Items(0)), QStringLiteral("keep"));
    EXPECT_EQ(Body(*tree)->Items(0)->Params().GetValueByName(QStringLiteral("rows")), QStringLiteral("1"));

    auto split = Doc(QStringLiteral("<table rows=\"3\" cols=\"1\"><row><cell><utext>r1</utext></cell></row>"
                                    "<row excluderow=\"1\" breakpage=\"1\"><cell><utext>Text</utext></cell></row>"
                                    "<row><cell><utext>r3</utext></cell></row></table>"));
    r.gen.SplitTablesAtExcludedRows(Body(*split));
    EXPECT_EQ(Names(Body(*split)), QStringLiteral("table pagebreak utext(Text) table"));
    EXPECT_EQ(Rows(Body(*split)->Items(0)), QStringLiteral("r1"));
    EXPECT_EQ(Rows(Body(*split)->Items(3)), QStringLiteral("r3"));
    EXPECT_EQ(Body(*split)->Items(3)->Params().GetValueByName(QStringLiteral("rows")), QStringLiteral("1"));

    auto aligned = Doc(QStringLiteral("<table rows=\"1\" cols=\"2\" cellborderwidth=\"15\"><row><cell><utext>a</utext><utext>b</utext></cell>"
                                      "<cell><utext>c</utext></cell></row></table>"));
    TXMLTag *table = Body(*aligned)->Items(0);
    r.gen.RVParser->nodesToAlignToTabel = {{QStringLiteral("A"), table->Items(0)->Items(0)->Items(1)},
                                           {QStringLiteral("B"), table->Items(0)->Items(0)->Items(0)},
                                           {QStringLiteral("A"), table->Items(0)->Items(1)->Items(0)}};
    r.gen.AlignNodesToTable(QStringLiteral("A"), table);
    EXPECT_EQ(Names(table->Items(0)->Items(0)), QStringLiteral("utext(a) table"));
    const TXMLTag *box = table->Items(0)->Items(0)->Items(1);
    EXPECT_EQ(Rows(box), QStringLiteral("b c"));
    EXPECT_EQ(box->Params().GetValueByName(QStringLiteral("topbordervisible")), QStringLiteral("0"));
    EXPECT_EQ(box->Params().GetValueByName(QStringLiteral("cols")), QStringLiteral("1"));
    EXPECT_EQ(r.gen.RVParser->nodesToAlignToTabel.size(), 1u);
}

TEST(TemplateTables, FitToCellShrinksTheFontUntilTheTextFits)
{
    Reports r;
    // 1134 twips are 2 cm.
    const QString cell = QStringLiteral("<cell width=\"1134\" fittocell=\"1\"><utext>Skupni znesek</utext></cell>");
    auto tree = Doc(QStringLiteral("<table rows=\"1\" cols=\"2\" cellhpadding=\"0\" cellborderwidth=\"0\"><row>%1%1</row></table>").arg(cell),
                    QStringLiteral("<style units=\"twips\"><font name=\"Normal\" fontname=\"DejaVu Sans\" size=\"10\"/></style>"));
    TXMLTag *row = Body(*tree)->Items(0)->Items(0);
    EXPECT_FALSE(r.gen.CellContentFits(row->Items(0)));
    r.gen.FitTextToCells(Body(*tree));
    TXMLTag *style = tree->DocumentElement()->GetTagByName(QStringLiteral("style"));
    const int first = row->Items(0)->Items(0)->Params().GetValueByName(QStringLiteral("textstyleno")).toInt();
    EXPECT_GT(first, 0);
    EXPECT_LE(style->Count(), 7);
    const int size = style->Items(first)->Params().GetValueByName(QStringLiteral("size")).toInt();
    EXPECT_LT(size, 10);
    EXPECT_GE(size, 4);
    // The second cell reuses the fonts the first made.
    EXPECT_EQ(row->Items(1)->Items(0)->Params().GetValueByName(QStringLiteral("textstyleno")).toInt(), first);
    if (size > 4) {
        EXPECT_TRUE(r.gen.CellContentFits(row->Items(0)));
    }
}

} // namespace template_tables_test
