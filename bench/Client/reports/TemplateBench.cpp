// Filling templates: the fields of a 50,000-item document whose style sheet holds 300 fonts, made bold on
// the way (goal: at most 2 s, and at most 5 times a plain copy of the same tree, measured in the same run);
// a template table of 5,000 rows in two group levels with a nested table of lines under every row (goal: at
// most 5 s), and the same with three columns that fit their text to the cell (goal: at most 20 s).
#include "Client/helpers/Request.h"
#include "Client/reports/kRVXMLParser.h"
#include "Client/reports/kReportGen.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"
#include "Platform/xml/XMLTree.h"
#include "bench/support/BenchGoals.h"
#include "bench/support/WidgetBenchMain.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int Items = BenchSize(50000, 500);
const int Fonts = 300;
const int Rows = BenchSize(5000, 50);
const int LinesPerRow = 2;

std::unique_ptr<TXMLTree> FieldsDocument()
{
    QString style = QStringLiteral("<style units=\"twips\">");
    for (int f = 0; f < Fonts; ++f)
        style += QStringLiteral("<font name=\"Normal\" fontname=\"Tahoma\" size=\"%1\" color=\"%2\"/>").arg(8 + f % 7).arg(f);
    style += QStringLiteral("<para name=\"p\"/></style>");
    QString items;
    items.reserve(Items * 80);
    for (int i = 0; i < Items; ++i)
        items += QStringLiteral("<utext textstyleno=\"%1\"%2>Item %3: §field:Name§ and §field:Amount§</utext>")
                     .arg(i % Fonts)
                     .arg(i % 4 ? QStringLiteral(" br=\"0\"") : QString())
                     .arg(i);
    auto tree = std::make_unique<TXMLTree>();
    tree->LoadFromString(QStringLiteral("<rvxml>") + style + QStringLiteral("<document>") + items + QStringLiteral("</document></rvxml>"));
    return tree;
}

const TXMLTree &SharedFields()
{
    static const std::unique_ptr<TXMLTree> tree = FieldsDocument();
    return *tree;
}

std::unique_ptr<TXMLTree> CopyOf(const TXMLTree &tree)
{
    auto copy = std::make_unique<TXMLTree>();
    copy->AddTag(tree.DocumentElement()->Clone());
    return copy;
}

void BM_EvaluateFields(benchmark::State &state)
{
    const TXMLTree &source = SharedFields();
    TkRVXMLParser parser;
    parser.OnGetValue = [](TkRVXMLParser *, const QString &, const QString &name, QString &value) {
        value = name.size() > 12 ? QStringLiteral("1.234,56") : QStringLiteral("Partner d.o.o.");
    };
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TXMLTree> tree = CopyOf(source);
        TXMLTag *doc = tree->DocumentElement()->GetTagByName(QStringLiteral("document"));
        state.ResumeTiming();
        parser.FindAndEvaluate_XmlTag(doc, QStringLiteral("field"), nullptr, -1, -1, QString(), true);
        benchmark::DoNotOptimize(doc->Count());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = Items;
}
BENCHMARK(BM_EvaluateFields)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

// The floor: a plain copy of the same tree.
void BM_CopyTree(benchmark::State &state)
{
    const TXMLTree &source = SharedFields();
    for (auto _ : state) {
        std::unique_ptr<TXMLTree> tree = CopyOf(source);
        benchmark::DoNotOptimize(tree->Count());
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyTree)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

std::unique_ptr<TClientDataSet> Table(const QStringList &fields)
{
    auto ds = std::make_unique<TClientDataSet>();
    for (const QString &f : fields) {
        const QStringList p = f.split(QLatin1Char(':'));
        const TFieldType type = p.value(1) == u"i" ? ftInteger : p.value(1) == u"f" ? ftFloat : ftString;
        ds->FieldDefs()->Add(p[0], type, type == ftString ? 60 : 0);
    }
    ds->CreateDataSet();
    ds->SetLogChanges(false);
    return ds;
}

// Invoices in groups by region and town, with their lines, as the request's print tables.
struct TablesFixture
{
    TXMLDocument request;
    TXMLPrintProcessor pp;
    std::unique_ptr<TClientDataSet> views;

    TablesFixture()
    {
        views = Table({"ksViewId:i", "DisplayType"});
        views->AppendRecord({Variant(1), Variant(QStringLiteral("1"))});
        auto invoices = Table({"Id:i", "Name", "Partner", "Note", "Amount:f", "R__G", "R__O:i", "T__G", "T__O:i"});
        auto lines = Table({"InvoiceId:i", "Item", "Qty:i"});
        for (int i = 1; i <= Rows; ++i) {
            const QString region = QStringLiteral("Regija %1").arg(i / 500);
            const QString town = QStringLiteral("Kraj %1").arg(i / 50);
            invoices->AppendRecord({Variant(i), Variant(QStringLiteral("Račun %1").arg(i)),
                                    Variant(QStringLiteral("Partner številka %1 d.o.o.").arg(i % 97)),
                                    Variant(QStringLiteral("Opomba k računu %1").arg(i)), Variant(i * 12.5), Variant(region),
                                    Variant(0), Variant(town), Variant(0)});
            for (int l = 0; l < LinesPerRow; ++l)
                lines->AppendRecord({Variant(i), Variant(QStringLiteral("Artikel %1").arg(l)), Variant(l + 1)});
        }
        pp = GetRequest(request).Body().PrintProcessor();
        const auto add = [&](const QString &name, TClientDataSet &data) {
            const TXMLPrintTable t = pp.PrintTable().Add();
            t.Set_FieldName(name);
            t.Value().Add(QString::fromLatin1(data.Data().toBase64()));
            t.Set_Master_ksViewId(1);
            t.Set_Master_ksLayoutId(-1);
        };
        add(QStringLiteral("Invoices"), *invoices);
        add(QStringLiteral("Lines"), *lines);
    }

    QString Document(bool fit) const
    {
        const QString cell = fit ? QStringLiteral("<cell width=\"1134\">{fittocell}") : QStringLiteral("<cell width=\"1134\">");
        const auto row = [](const QString &type, const QString &text) {
            return QStringLiteral("<row><cell><utext>{%1_row}%2</utext></cell></row>").arg(type, text);
        };
        QString doc = QStringLiteral("<rvxml><style units=\"twips\"><font name=\"Normal\" fontname=\"DejaVu Sans\" size=\"10\"/>"
                                     "<para name=\"p\"/></style><document><utext>Računi</utext><utext>§table:I:Invoices§</utext>"
                                     "<table cellhpadding=\"0\" cellborderwidth=\"0\">");
        doc += row(QStringLiteral("groupBy_header_R"), QStringLiteral("{R__G}"));
        doc += row(QStringLiteral("groupBy_header_T"), QStringLiteral("{T__G}"));
        doc += QStringLiteral("<row><cell><utext>{n_row}{Id}</utext></cell>");
        doc += cell + QStringLiteral("<utext>{Name}</utext></cell>");
        doc += cell + QStringLiteral("<utext>{Partner}</utext></cell>");
        doc += cell + QStringLiteral("<utext>{Note}</utext></cell>");
        doc += QStringLiteral("<cell><utext>{Amount}</utext><utext>§table:L:!InvoiceId={I.Id}!§</utext><table>") +
               row(QStringLiteral("n"), QStringLiteral("{Item} {Qty}")) + QStringLiteral("</table></cell></row>");
        doc += QStringLiteral("</table><utext>Konec</utext></document></rvxml>");
        return doc.replace(QStringLiteral("{fittocell}"), fit ? QStringLiteral("<utext>{fittocell}</utext>") : QString());
    }
};

TablesFixture &Tables()
{
    static TablesFixture f;
    return f;
}

void BM_FillTemplateTable(benchmark::State &state)
{
    TablesFixture &f = Tables();
    const QString text = f.Document(state.range(0) != 0);
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TkReportGenerator gen;
        gen.ksViewCDS = f.views.get();
        gen.PrintProcessor = f.pp;
        gen.TableAliases = QStringList{QStringLiteral("I=0"), QStringLiteral("L=1")};
        gen.FGroupBy = QStringList{QStringLiteral("R=1"), QStringLiteral("T=1")};
        TXMLTree tree;
        tree.LoadFromString(text);
        state.ResumeTiming();
        gen.GenerateTemplateTables(tree, false, nullptr, false, 0, nullptr);
        TXMLTag *doc = tree.DocumentElement()->GetTagByName(QStringLiteral("document"));
        rows = doc->Count() > 1 ? doc->Items(1)->Count() : 0;
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_FillTemplateTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(1));

} // namespace

int main(int argc, char **argv)
{
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_EvaluateFields", "BM_CopyTree", 5, 2000},
                                {"BM_FillTemplateTable/0", "", 0, 5000},
                                {"BM_FillTemplateTable/1", "", 0, 20000}});
}
