#include "Client/reports/kRVXMLParser.h"

#include "Client/controls/kSchedulerString.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLTree.h"

#include <QMap>

#include <gtest/gtest.h>

#include <memory>

namespace template_evaluator_test {

// A document of the given style sheet and items.
std::unique_ptr<TXMLTree> Doc(const QString &items, const QString &style = QStringLiteral("<style><font name=\"Normal\"/></style>"))
{
    auto tree = std::make_unique<TXMLTree>();
    tree->LoadFromString(QStringLiteral("<rvxml>") + style + QStringLiteral("<document>") + items +
                         QStringLiteral("</document></rvxml>"));
    return tree;
}

TXMLTag *Body(TXMLTree &tree) { return tree.DocumentElement()->GetTagByName(QStringLiteral("document")); }

// Items as a short text: name, "+" when it continues its paragraph, and the text in brackets.
QString Items(const TXMLTag *node)
{
    QStringList out;
    for (int i = 0; i < node->Count(); ++i) {
        const TXMLTag *item = node->Items(i);
        QString s = item->Name();
        if (item->Params().Has(QStringLiteral("br")))
            s += QLatin1Char('+');
        if (!item->Value().isEmpty())
            s += QLatin1Char('(') + item->Value() + QLatin1Char(')');
        out << s;
    }
    return out.join(QLatin1Char(' '));
}

// An evaluator answering from a table of values and conditions, recording what it was asked.
struct Fixture
{
    TkRVXMLParser parser;
    QMap<QString, QString> values;
    QMap<QString, bool> conditions;
    QStringList asked;
    Fixture()
    {
        parser.OnGetValue = [this](TkRVXMLParser *, const QString &kind, const QString &name, QString &value) {
            asked << kind + QLatin1Char('|') + name + QLatin1Char('|') + value;
            value = values.value(name, value);
        };
        parser.OnValidateCondition = [this](TkRVXMLParser *, TClientDataSet *, const QString &c, bool &ok) {
            ok = conditions.value(c, true);
        };
    }
    QString Fill(const QString &text, const QString &kind = QStringLiteral("field"))
    {
        auto tree = Doc(QStringLiteral("<utext>") + text.toHtmlEscaped() + QStringLiteral("</utext>"));
        parser.FindAndEvaluate_XmlTag(Body(*tree), kind, nullptr, -1, -1, QString(), false);
        return Items(Body(*tree));
    }
};

std::unique_ptr<TClientDataSet> Keys(int count)
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(QStringLiteral("Id"), ftInteger);
    ds->FieldDefs()->Add(QStringLiteral("Name"), ftString, 20);
    ds->CreateDataSet();
    for (int i = 1; i <= count; ++i)
        ds->AppendRecord({Variant(i), Variant(QStringLiteral("N%1").arg(i))});
    ds->First();
    return ds;
}

TEST(TemplateMarkers, OptionsAndValues)
{
    const struct
    {
        const char *text, *expected;
        bool deleteUnused;
    } cases[] = {
        {"a §field:!x!Name§ b", "utext(a  b)", true},
        {"a §field:!x!Name§ b", "utext(a §field:!x!Name§ b)", false},
        {"§field:!y!Name§", "utext(Ana)", true},
        {"§field:Self§!", "utext(§field:Self§!)", true},
        {"§field:UPN_OCR_Amount:Amount§", "utext(00000123456)", true},
        {"§field:UPN_OCR_Amount:Whole§", "utext(00000001234)", true},
        {"§field:barcode:128B:Amount§", "utext(1.234,56)", true},
        {"left §field:Name", "utext(left §field:Name)", true},
        {"§param:Name§ §field:Name§", "utext(§param:Name§ Ana)", true},
        {"§field:{fittocell}§x", "utext(x)", true},
    };
    for (const auto &c : cases) {
        Fixture f;
        f.parser.DeleteUnusedFields = c.deleteUnused;
        f.values = {{"§field:Name§", "Ana"}, {"§field:Amount§", "1.234,56"}, {"§field:Whole§", "1234"},
                    {"§field:Self§", "§field:Self§"}};
        f.conditions = {{"x", false}, {"y", true}};
        EXPECT_EQ(f.Fill(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
    }
}

TEST(TemplateMarkers, ValueLinesAndTabsBecomeItems)
{
    Fixture f;
    f.values = {{"§field:Text§", "A\r\nB\tC"}, {"§field:Two§", "X\n\nY"}, {"§field:Wide§", "가나\x01"},
                {"§field:WideTab§", "가\t나"}};
    EXPECT_EQ(f.Fill(QStringLiteral("§field:Text§")), QStringLiteral("utext(A) utext(B) tab+ utext+(C)"));
    EXPECT_EQ(f.Fill(QStringLiteral("§field:Two§")), QStringLiteral("utext(X) utext utext(Y)"));
    EXPECT_EQ(f.Fill(QStringLiteral("§field:Wide§")), QStringLiteral("utext(가나\x01)"));
    EXPECT_EQ(f.Fill(QStringLiteral("§field:WideTab§")), QStringLiteral("utext(가) tab+ utext+(나)"));
    EXPECT_EQ(f.Fill(QStringLiteral("§field:None§")), QStringLiteral("utext"));
}

TEST(TemplateMarkers, ClearLineInCellDropsParagraphAndMarksRow)
{
    Fixture f;
    auto tree = Doc(QStringLiteral("<table rows=\"1\" cols=\"1\"><row><cell><utext>Title</utext><utext>Note: </utext>"
                                   "<utext br=\"0\">§field:cl:Note§</utext><utext>After</utext></cell></row></table>"));
    f.parser.FindAndEvaluate_XmlTag(Body(*tree), QStringLiteral("field"), nullptr, -1, -1, QString(), false);
    TXMLTag *table = Body(*tree)->Items(0);
    EXPECT_EQ(Items(table->Items(0)->Items(0)), QStringLiteral("utext(Title) utext(After)"));
    EXPECT_EQ(table->Items(0)->Params().GetValueByName(QStringLiteral("clearline")), QStringLiteral("1"));
    EXPECT_EQ(table->Params().GetValueByName(QStringLiteral("clearline")), QStringLiteral("1"));
}

TEST(TemplateMarkers, TableCellFormsWithADataSet)
{
    Fixture f;
    auto ds = Keys(6);
    ds->FieldByName(QStringLiteral("Name"))->SetDisplayLabel(QStringLiteral("Partner name"));
    ds->MoveBy(2);
    const struct
    {
        const char *text, *expected;
        int rowIndex;
    } cases[] = {
        {"{index}", "utext(3)", 3},
        {"x{header_row}y", "utext(xy)", 3},
        {"{Name}", "utext(N3)", 3},
        {"{Name}", "utext(Partner name)", -1},
        {"{header:Name}", "utext(Partner)", 3},
        {"{first:Id} {last:Id} {Id}", "utext(1 6 3)", 3},
        {"{text:plain words}", "utext(plain words)", 3},
        {"{Missing}", "utext", 3},
    };
    for (const auto &c : cases) {
        auto tree = Doc(QStringLiteral("<utext>") + QString::fromUtf8(c.text) + QStringLiteral("</utext>"));
        f.parser.FindAndEvaluate_XmlTag(Body(*tree), QString(), ds.get(), c.rowIndex, -1, QString(), false);
        EXPECT_EQ(Items(Body(*tree)), QString::fromUtf8(c.expected)) << c.text;
        EXPECT_EQ(ds->FieldByName(QStringLiteral("Id"))->AsInteger(), 3) << c.text;
    }
}

TEST(TemplateMarkers, MovesSkipRowsThatAreNotSelected)
{
    Fixture f;
    auto ds = Keys(6);
    f.parser.DSSelectedRows = QStringLiteral("2;5;6");
    auto tree = Doc(QStringLiteral("<utext>{move:2:Id}/{Name}</utext>"));
    f.parser.FindAndEvaluate_XmlTag(Body(*tree), QString(), ds.get(), 1, -1, QStringLiteral("Id"), false);
    // The move is not undone: the marker after it reads the row reached.
    EXPECT_EQ(Items(Body(*tree)), QStringLiteral("utext(5/N5)"));
    auto past = Doc(QStringLiteral("<utext>[{next:Id}]</utext>"));
    ds->Last();
    f.parser.FindAndEvaluate_XmlTag(Body(*past), QString(), ds.get(), 1, -1, QStringLiteral("Id"), false);
    EXPECT_EQ(Items(Body(*past)), QStringLiteral("utext([])"));
}

TEST(TemplateMarkers, CellAndRowFlagsAndAlignRegistrations)
{
    Fixture f;
    auto ds = Keys(1);
    f.conditions = {{"no", false}};
    auto tree = Doc(QStringLiteral("<table><row><cell><utext>{fittocell}{Id}</utext><utext>{align:A:Name}</utext></cell>"
                                   "<cell><utext>{cellcolor:clRed}</utext></cell></row>"
                                   "<row><cell><utext>{excluderow}{breakpage}</utext></cell></row>"
                                   "<row><cell><utext>{breakpage!no!}</utext></cell></row></table>"));
    f.parser.FindAndEvaluate_XmlTag(Body(*tree), QString(), ds.get(), 1, -1, QString(), false);
    TXMLTag *table = Body(*tree)->Items(0);
    const auto attr = [](TXMLTag *t, const char *name) { return t->Params().GetValueByName(QLatin1String(name)); };
    EXPECT_EQ(attr(table->Items(0)->Items(0), "fittocell"), QStringLiteral("1"));
    EXPECT_EQ(attr(table->Items(0)->Items(1), "color"), QStringLiteral("clRed"));
    EXPECT_EQ(attr(table->Items(1), "excluderow"), QStringLiteral("1"));
    EXPECT_EQ(attr(table->Items(1), "breakpage"), QStringLiteral("1"));
    EXPECT_FALSE(table->Items(2)->Params().Has(QStringLiteral("breakpage")));
    EXPECT_EQ(Items(table->Items(0)->Items(0)), QStringLiteral("utext(1) utext(N1)"));
    ASSERT_EQ(f.parser.nodesToAlignToTabel.size(), 1u);
    EXPECT_EQ(f.parser.nodesToAlignToTabel[0].first, QStringLiteral("A"));
    EXPECT_EQ(f.parser.nodesToAlignToTabel[0].second, table->Items(0)->Items(0)->Items(1));
}

TEST(TemplateMarkers, ConditionRegions)
{
    Fixture f;
    f.conditions = {{"a", true}, {"b", false}};
    EXPECT_EQ(f.Fill(QStringLiteral("§condition_begin:!a!§x§condition_end§"), QStringLiteral("condition_begin")),
              QStringLiteral("utext(§condition_begin:OK§x§condition_end:§)"));
    EXPECT_EQ(f.Fill(QStringLiteral("§condition_begin:cl:!b!§§condition_end:cl§"), QStringLiteral("condition_begin")),
              QStringLiteral("utext(§condition_begin:cl:NO§§condition_end:cl:§)"));
    // The kind "§" leaves tables, page numbers and regions to the later passes.
    EXPECT_EQ(f.Fill(QStringLiteral("§table:A§ §PageNumber§ §condition_begin:!b!§"), QStringLiteral("§")),
              QStringLiteral("utext(§table:A§ §PageNumber§ §condition_begin:!b!§)"));

    auto tree = Doc(QStringLiteral("<utext>A §condition_begin:NO§ B</utext><utext>C</utext>"
                                   "<utext>§condition_begin:OK§ D §condition_end:§</utext><table><row><cell/></row></table>"
                                   "<utext>E §condition_end:§ F</utext><utext>G §condition_begin:OK§H</utext>"
                                   "<utext>§condition_end:§</utext>"
                                   "<utext>x §condition_begin:cl:NO§ y §condition_end:cl:§ z</utext>"));
    f.parser.ClearConditions(Body(*tree));
    EXPECT_EQ(Items(Body(*tree)), QStringLiteral("utext(A ) utext( F) utext(G H) utext(x  z)"));
}

TEST(TemplateMarkers, PicturesAskForTheirKindAndSize)
{
    const struct
    {
        const char *style, *item, *asked;
    } cases[] = {
        {"<style/>", "<hotimage tag=\"§field:UPNQRValue§\" class=\"TMetafile\" img=\"00\"/>", "qrcode|400;300;PNG|QRDATA"},
        {"<style units=\"twips\"/>", "<hotimage tag=\"§field:upnqrvalue§\" class=\"TMetafile\" img=\"00\"/>",
         "qrcode|800;600;PNG|QRDATA"},
        {"<style/>", "<hotimage tag=\"§field:barcode:128B:Amount§\" width=\"300\" height=\"100\" img=\"00\"/>",
         "barcode|300;100;PNG|128B:1.234,56"},
        {"<style/>", "<hotimage tag=\"§field:Logo§\" img=\"00\"/>", "image||LOGO"},
    };
    for (const auto &c : cases) {
        Fixture f;
        f.values = {{"§field:UPNQRValue§", "QRDATA"}, {"§field:upnqrvalue§", "QRDATA"}, {"§field:Amount§", "1.234,56"},
                    {"§field:Logo§", "LOGO"}};
        auto tree = Doc(QString::fromUtf8(c.item), QString::fromUtf8(c.style));
        f.values.insert(QStringLiteral("400;300;PNG"), QStringLiteral("89AB"));
        f.values.insert(QStringLiteral("800;600;PNG"), QStringLiteral("89AB"));
        f.values.insert(QStringLiteral("300;100;PNG"), QStringLiteral("89AB"));
        f.values.insert(QString(), QStringLiteral("89AB"));
        f.parser.FindAndEvaluate_XmlTag(Body(*tree), QStringLiteral("field"), nullptr, -1, -1, QString(), false);
        ASSERT_EQ(f.asked.size(), 2) << c.item;
        EXPECT_EQ(f.asked[1], QString::fromUtf8(c.asked));
        TXMLTag *image = Body(*tree)->Items(0);
        EXPECT_EQ(image->Params().GetValueByName(QStringLiteral("img")), QStringLiteral("89AB"));
        EXPECT_FALSE(image->Params().Has(QStringLiteral("tag")));
    }
    Fixture empty;
    auto tree = Doc(QStringLiteral("<utext>a</utext><hotimage tag=\"§field:QRCode§\" img=\"00\"/>"));
    empty.parser.FindAndEvaluate_XmlTag(Body(*tree), QStringLiteral("field"), nullptr, -1, -1, QString(), false);
    EXPECT_EQ(Items(Body(*tree)), QStringLiteral("utext(a)"));
}

TEST(TemplateMarkers, PageFlipAndSubDocuments)
{
    Fixture f;
    const QString inner = QStringLiteral("<?xml version=\"1.0\"?><rvxml><style><font name=\"Normal\"/></style><document>"
                                         "<utext>§report:Inner§</utext><utext br=\"0\">tail</utext></document></rvxml>");
    const QString deep = QStringLiteral("<?xml version=\"1.0\"?><rvxml><style><font name=\"Normal\"/></style><document>"
                                        "<utext>deep</utext></document></rvxml>");
    f.values = {{"§report:Outer§", inner}, {"§report:Inner§", deep}, {"§report:Bad§", "<?xml version=\"1.0\"?><nothing/>"}};
    auto tree = Doc(QStringLiteral("<utext>before</utext><utext>§report:Outer§ ignored</utext><utext>§report:Bad§</utext>"));
    f.parser.FindAndEvaluate_XmlTag(Body(*tree), QStringLiteral("report"), nullptr, -1, -1, QString(), false);
    EXPECT_EQ(Items(Body(*tree)), QStringLiteral("utext(before) utext(deep) utext+(tail)"));

    auto flip = Doc(QStringLiteral("<utext>A§flippage§</utext><utext>B</utext>"));
    f.parser.FindAndEvaluate_XmlTag(Body(*flip), QStringLiteral("§"), nullptr, -1, -1, QString(), false);
    EXPECT_EQ(Items(Body(*flip)), QStringLiteral("utext(A) pagebreak utext(§flippage§) pagebreak utext(B)"));
}

TEST(TemplateMarkers, BoldFontReusedWhenEqualElseAppended)
{
    const QString twin = QStringLiteral("<style><font name=\"Normal\" size=\"10\"/><font name=\"Normal\" size=\"10\" bold=\"1\"/></style>");
    auto tree = Doc(QStringLiteral("<utext>§field:A§</utext>"), twin);
    Fixture f;
    f.parser.FindAndEvaluate_XmlTag(Body(*tree), QStringLiteral("field"), nullptr, -1, -1, QString(), true);
    EXPECT_EQ(Body(*tree)->Items(0)->Params().GetValueByName(QStringLiteral("textstyleno")), QStringLiteral("1"));
    EXPECT_EQ(tree->DocumentElement()->GetTagByName(QStringLiteral("style"))->Count(), 2);

    const QString other = QStringLiteral("<style><font name=\"Normal\" size=\"10\"/><font name=\"Normal\" size=\"12\" bold=\"1\"/></style>");
    // Items of one font share its bold font; an item of a bold font keeps it, one of the appended font too.
    auto second = Doc(QStringLiteral("<utext>§field:A§</utext><utext textstyleno=\"1\">§field:B§</utext>"
                                     "<utext textstyleno=\"0\">§field:C§</utext><utext textstyleno=\"x\">D</utext>"),
                      other);
    f.parser.FindAndEvaluate_XmlTag(Body(*second), QStringLiteral("field"), nullptr, -1, -1, QString(), true);
    TXMLTag *style = second->DocumentElement()->GetTagByName(QStringLiteral("style"));
    ASSERT_EQ(style->Count(), 3);
    EXPECT_EQ(style->Items(2)->XML(), QStringLiteral("<font name=\"Normal\" size=\"10\" bold=\"1\"/>"));
    QStringList numbers;
    for (int i = 0; i < Body(*second)->Count(); ++i)
        numbers << Body(*second)->Items(i)->Params().GetValueByName(QStringLiteral("textstyleno"));
    EXPECT_EQ(numbers.join(QLatin1Char(',')), QStringLiteral("2,1,2,2"));
    EXPECT_EQ(Body(*second)->Items(0)->Params().Count(), 1);
}

std::unique_ptr<TClientDataSet> OneField(TFieldType type, int tag, const Variant &value, const QString &mask = QString())
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(QStringLiteral("F"), type, type == ftString ? 60 : 0);
    ds->CreateDataSet();
    ds->Fields(0)->Tag = tag;
    ds->Fields(0)->EditMask = mask;
    ds->AppendRecord({value});
    return ds;
}

TEST(TemplateFieldText, FormsByTag)
{
    TkRVXMLParser parser;
    const QStringList lists{QStringLiteral("F_71=Da"), QStringLiteral("F_72=X"), QStringLiteral("F_73=Ne")};
    parser.nnDDListValues = &lists;
    parser.ksViewId = 7;
    const QString schedule = QStringLiteral("-W 1 -S 08:00:00 -SD 20240105 -WD 13");
    const struct
    {
        TFieldType type;
        int tag;
        Variant value;
        const char *mask;
        Variant predefined;
        QString expected;
    } cases[] = {
        {ftString, 7, Variant(QStringLiteral("1;3")), "", Variant(), QStringLiteral("Da, Ne")},
        {ftString, 3, Variant(QStringLiteral("2")), "", Variant(), QStringLiteral("X")},
        {ftString, 7, Variant(QStringLiteral("9")), "", Variant(), QString()},
        {ftBlob, 11, Variant(QByteArray("abc")), "", Variant(), QStringLiteral("YWJj")},
        {ftInteger, 9, Variant(5400), "", Variant(), QStringLiteral("1:30")},
        {ftInteger, 10, Variant(5400), "", Variant(), QStringLiteral("1:30:00")},
        {ftInteger, 10, Variant(60), "", Variant(5400), QStringLiteral("1:30:00")},
        {ftString, 1, Variant(QStringLiteral("2")), "", Variant(), QStringLiteral("!")},
        {ftString, 1, Variant(QStringLiteral("7")), "", Variant(), QStringLiteral("7")},
        {ftString, 0, Variant(QStringLiteral("ab  ")), "!999;0;_", Variant(), QStringLiteral("ab")},
        {ftDateTime, 0, Variant(EncodeDate(2026, 12, 17)), "dd/mm/yyyy", Variant(EncodeDate(2025, 1, 2)),
         QStringLiteral("02.01.2025")},
    };
    for (const auto &c : cases) {
        auto ds = OneField(c.type, c.tag, c.value, QString::fromLatin1(c.mask));
        EXPECT_EQ(parser.GetFieldText(ds.get(), ds->Fields(0), c.predefined), c.expected) << c.tag;
    }
    auto sched = OneField(ftString, 12, Variant(schedule));
    TSchedulerProperties p;
    QString failure;
    ASSERT_TRUE(ReadSchedulerString(schedule, p, failure));
    EXPECT_EQ(parser.GetFieldText(sched.get(), sched->Fields(0), Variant()),
              SchedulerDescription(p, QString(), TSchedulerNames::FromLocale()));
}

TEST(TemplateFieldText, TreeAndGroupingCaptions)
{
    TkRVXMLParser parser;
    TClientDataSet ds;
    for (const char *f : {"trv__Caption", "grp__Name"})
        ds.FieldDefs()->Add(QLatin1String(f), ftString, 20);
    for (const char *f : {"trv__Level", "trv__IsLeaf", "trv__Expanded", "grp__Level", "grp__IsLeaf", "grp__Visible"})
        ds.FieldDefs()->Add(QLatin1String(f), ftInteger);
    ds.CreateDataSet();
    ds.AppendRecord({Variant(QStringLiteral(" Root ")), Variant(QStringLiteral("G")), Variant(0), Variant(0), Variant(1),
                     Variant(0), Variant(0), Variant(1)});
    ds.AppendRecord({Variant(QStringLiteral("Leaf")), Variant(QStringLiteral("L")), Variant(1), Variant(1), Variant(0),
                     Variant(1), Variant(1), Variant(0)});
    ds.AppendRecord({Variant(QStringLiteral("Leaf2")), Variant(QStringLiteral("L")), Variant(1), Variant(0), Variant(0),
                     Variant(1), Variant(0), Variant(0)});
    parser.FieldFor_SQL_GRUPIRANJE_DREVO = QStringLiteral("grp__name");
    TField *caption = ds.FieldByName(QStringLiteral("trv__Caption")), *group = ds.FieldByName(QStringLiteral("grp__Name"));
    ds.First();
    EXPECT_EQ(parser.GetFieldText(&ds, caption, Variant()), QStringLiteral("   !---« Root"));
    EXPECT_EQ(parser.GetFieldText(&ds, group, Variant()), QStringLiteral("   !---« G"));
    ds.Next();
    EXPECT_EQ(parser.GetFieldText(&ds, caption, Variant()), QStringLiteral("       ¦---- Leaf"));
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(parser.GetFieldText(&ds, group, Variant()), QStringLiteral("       ¦---- L"));
    ds.Next();
    EXPECT_EQ(parser.GetFieldText(&ds, caption, Variant()), QStringLiteral("       !---» Leaf2"));
}

} // namespace template_evaluator_test
