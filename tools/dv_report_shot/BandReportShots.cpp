// The band reports of the report generator as the demo defines them, built from definitions in code:
//   partners  "Seznam partnerjev": 300 partners over the grid printout under the RTF page header
//   invoice   "Račun" 2024-0001: the company, the address window, the lines and the amount due
#include "BandReportShots.h"

#include "Client/helpers/Request.h"
#include "Client/reports/kReportGen.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/report/QuickRep.h"
#include "Platform/richtext/Rtf.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <map>
#include <memory>

namespace {

std::unique_ptr<TClientDataSet> Table(const QStringList &fields)
{
    auto ds = std::make_unique<TClientDataSet>();
    for (const QString &f : fields) {
        const bool number = f.endsWith(QLatin1String(":i"));
        const bool memo = f.endsWith(QLatin1String(":m"));
        ds->FieldDefs()->Add(f.section(QLatin1Char(':'), 0, 0), number ? ftInteger : memo ? ftWideMemo : ftWideString,
                             number || memo ? 0 : 200);
    }
    ds->CreateDataSet();
    return ds;
}

void Row(TClientDataSet &ds, const std::map<QString, QString> &values)
{
    ds.Append();
    for (const auto &[name, value] : values)
        ds.FieldByName(name)->SetAsString(value);
    ds.Post();
}

// A section as RTF: one paragraph per line (text, bold, size in points, alignment l/c/r).
struct TLine
{
    QString text;
    bool bold = false;
    int points = 10;
    char align = 'l';
};

QString Rtf(const std::vector<TLine> &lines)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    bool first = true;
    for (const TLine &l : lines) {
        QTextBlockFormat block;
        block.setAlignment(l.align == 'r' ? Qt::AlignRight : l.align == 'c' ? Qt::AlignHCenter : Qt::AlignLeft);
        QTextCharFormat chars;
        chars.setFontFamilies({QStringLiteral("Arial")});
        chars.setFontPointSize(l.points);
        chars.setFontWeight(l.bold ? QFont::Bold : QFont::Normal);
        if (first)
            c.setBlockFormat(block);
        else
            c.insertBlock(block);
        first = false;
        c.insertText(l.text, chars);
    }
    return QString::fromLatin1(WriteRtf(doc));
}

const QStringList kReportFields{"ksReportId:i", "ksViewId:i", "Code", "Caption", "ReportType", "ExcelFormPrint", "SendByEmail",
                                "FontName", "FontSize", "TopMargin", "BottomMargin", "LeftMargin", "RightMargin",
                                "ReportFileNameField", "FirstPageHeader_Plain:m", "FirstPageHeader:m", "Address_Plain:m",
                                "Address:m", "PageHeader_Plain:m", "PageHeader:m", "Body:m", "Summary_Plain:m", "Summary:m",
                                "PageFooter_Plain:m", "PageFooter:m"};
const QStringList kViewFields{"ksViewId:i", "Caption", "Print_FitToPage", "Print_LinesBetween"};
const QStringList kSpecFields{"ksViewId:i", "FieldName", "FOrder:i", "DisplayLabel", "DisplayWidth:i", "Visible", "FSum",
                              "FGroupBy", "ksSfkId", "ksAgregateFunctionId:i", "DisplayFormat", "EditFormat", "EditMask",
                              "PickValues", "PickList"};

// The metadata the generator reads, owned together.
struct TShotSession
{
    std::unique_ptr<TClientDataSet> reports = Table(kReportFields), views = Table(kViewFields), specs = Table(kSpecFields),
                                    variables = Table({"Code", "FValue", "ImageValue:m", "ksSfkId:i"});
    TkReportGenerator gen;
    TShotSession()
    {
        gen.ksReportCDS = reports.get();
        gen.ksViewCDS = views.get();
        gen.ksViewSpecCDS = specs.get();
        gen.ksVariableCDS = variables.get();
        gen.ksReportId = 1;
        gen.Report_Language = QStringLiteral("SVN");
    }
};

std::unique_ptr<TClientDataSet> PartnersGrid()
{
    static const char *const towns[][2] = {{"Ljubljana", "1000"}, {"Maribor", "2000"}, {"Celje", "3000"},
                                           {"Kranj", "4000"},     {"Koper", "6000"},   {"Novo mesto", "8000"}};
    static const char *const trades[] = {"Gradbeništvo", "Trgovina", "Mizarstvo", "Prevozi", "Svetovanje"};
    static const char *const forms[] = {" d.o.o.", " s.p.", " d.d."};
    auto ds = std::make_unique<TClientDataSet>();
    const struct { const char *name, *label; int width; } columns[] = {
            {"Sifra", "Šifra", 6}, {"Naziv", "Naziv", 30}, {"DavcnaStevilka", "Davčna številka", 12},
            {"Ulica", "Ulica", 20}, {"Posta", "Pošta", 6}, {"Kraj", "Kraj", 14}, {"IBAN", "Transakcijski račun", 24}};
    for (const auto &c : columns)
        ds->FieldDefs()->Add(QLatin1String(c.name), ftWideString, 60);
    ds->CreateDataSet();
    for (const auto &c : columns) {
        ds->FieldByName(QLatin1String(c.name))->SetDisplayLabel(QString::fromUtf8(c.label));
        ds->FieldByName(QLatin1String(c.name))->SetDisplayWidth(c.width);
    }
    for (int i = 1; i <= 300; ++i) {
        const auto &town = towns[i % 6];
        ds->AppendRecord({Variant(QStringLiteral("P%1").arg(i, 3, 10, QLatin1Char('0'))),
                          Variant(QString::fromUtf8(trades[i % 5]) + QStringLiteral(" %1").arg(i, 3, 10, QLatin1Char('0')) +
                                  QLatin1String(forms[i % 3])),
                          Variant(QStringLiteral("SI%1").arg(10000000 + i * 7919 % 89999999)),
                          Variant(QStringLiteral("Glavna cesta %1").arg(i % 97 + 1)), Variant(QLatin1String(town[1])),
                          Variant(QString::fromUtf8(town[0])),
                          Variant(QStringLiteral("SI56 %1 %2 %3").arg(1000 + i % 9000).arg(i * 37 % 10000, 4, 10, QLatin1Char('0'))
                                          .arg(i * 53 % 10000, 4, 10, QLatin1Char('0')))});
    }
    ds->First();
    return ds;
}

} // namespace

bool BuildBandReportShot(const QString &Name, const std::function<bool(TQuickRep &)> &Write)
{
    TShotSession s;
    TkReportGenerator &gen = s.gen;
    if (Name == QLatin1String("partners")) {
        Row(*s.views, {{"ksViewId", "1"}, {"Caption", "Partnerji"}, {"Print_FitToPage", "3"}, {"Print_LinesBetween", "1"}});
        Row(*s.reports, {{"ksReportId", "1"}, {"ksViewId", "1"}, {"Code", "SEZNAM_PARTNERJEV"},
                         {"Caption", "Seznam partnerjev"}, {"ReportType", "0"}, {"FontName", "Arial"}, {"FontSize", "9"},
                         {"TopMargin", "10"}, {"BottomMargin", "10"}, {"LeftMargin", "10"}, {"RightMargin", "10"},
                         {"PageHeader_Plain", "Seznam partnerjev"},
                         {"PageHeader", Rtf({{QStringLiteral("§Title§"), true, 14},
                                             {QStringLiteral("Datum: §CDAY§"), false, 9},
                                             {QStringLiteral("§PageNumber:Stran &P/&C§"), false, 9, 'r'}})}});
        const auto grid = PartnersGrid();
        gen.ksViewId = 1;
        gen.ClientDataSet = grid.get();
        gen.DMx_Print = true;
        gen.GenerateReport();
        const bool ok = gen.SingleReport && Write(*gen.SingleReport);
        gen.ReleaseReport(true);
        return ok;
    }
    if (Name == QLatin1String("invoice")) {
        Row(*s.views, {{"ksViewId", "3"}, {"Caption", "Izdani računi"}});
        Row(*s.views, {{"ksViewId", "4"}, {"Caption", "Postavke računa"}});
        const struct { const char *name, *label, *width, *sum, *format; } lines[] = {
                {"ArtikelId", "Artikel", "8", "0", ""},           {"NazivArtikla", "Naziv artikla", "36", "0", ""},
                {"Kolicina", "Količina", "8", "0", "#,##0.###"},  {"Cena", "Cena", "10", "0", "#,##0.00"},
                {"Vrednost", "Vrednost", "12", "1", "#,##0.00"}};
        int order = 10;
        for (const auto &l : lines)
            Row(*s.specs, {{"ksViewId", "4"}, {"FieldName", l.name}, {"FOrder", QString::number(order += 10)},
                           {"DisplayLabel", QString::fromUtf8(l.label)}, {"DisplayWidth", l.width}, {"Visible", "1"},
                           {"FSum", l.sum}, {"DisplayFormat", l.format}});
        Row(*s.reports,
            {{"ksReportId", "1"}, {"ksViewId", "3"}, {"Code", "RACUN"}, {"Caption", "Račun"}, {"ReportType", "1"},
             {"FontName", "Arial"}, {"FontSize", "10"}, {"TopMargin", "10"}, {"BottomMargin", "10"}, {"LeftMargin", "15"},
             {"RightMargin", "10"}, {"ReportFileNameField", "Račun [Stevilka]"}, {"FirstPageHeader_Plain", "Sorvel d.o.o."},
             {"FirstPageHeader", Rtf({{QStringLiteral("Sorvel d.o.o."), true, 12}, {QStringLiteral("Tržaška cesta 12"), false, 9},
                                      {QStringLiteral("1000 Ljubljana"), false, 9},
                                      {QStringLiteral("Davčna številka: SI11223344"), false, 9}})},
             {"Address_Plain", "Naslov prejemnika"},
             {"Address", Rtf({{QStringLiteral("§field:Naziv§"), true}, {QStringLiteral("§field:Ulica§")},
                              {QStringLiteral("§field:Posta§ §field:Kraj§")}})},
             {"Body", Rtf({{QStringLiteral("Račun §field:Stevilka§"), true, 16},
                           {QStringLiteral("Datum izdaje: §field:DatumIzdaje§    Zapadlost: §field:DatumZapadlosti§"), false, 9},
                           {QStringLiteral("Sklic: §field:cl:Sklic§"), false, 9}, {QStringLiteral(" "), false, 9},
                           {QStringLiteral("§table:Postavke:postavke§"), false, 9}})},
             {"Summary_Plain", "Za plačilo"},
             {"Summary", QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rvxml><style>"
                                        "<font name=\"Normal\" fontname=\"Arial\" size=\"10\"/>"
                                        "<font name=\"Bold\" fontname=\"Arial\" size=\"10\" bold=\"1\"/><para name=\"Left\"/>"
                                        "</style><document><text textstyleno=\"1\">Za plačilo: §field:ZaPlacilo§ EUR</text>"
                                        "<text>Rok plačila: §field:DatumZapadlosti§, sklic §field:Sklic§.</text>"
                                        "<text>Hvala za zaupanje.</text></document></rvxml>")},
             {"PageFooter_Plain", "Noga"},
             {"PageFooter", Rtf({{QStringLiteral("Sorvel d.o.o., Tržaška cesta 12, 1000 Ljubljana   "
                                                 "§PageNumber:Stran &P od &C§"),
                                  false, 8, 'c'}})}});
        TXMLDocument doc;
        const IXMLPrintProcessor pp = GetRequest(doc).Body().PrintProcessor();
        pp.Print_Id().Add(1);
        const std::pair<const char *, const char *> fields[] = {
                {"Stevilka", "2024-0001"},      {"Naziv", "Kovinarstvo Kranj d.o.o."}, {"Ulica", "Ljubljanska cesta 12"},
                {"Posta", "4000"},              {"Kraj", "Kranj"},                    {"DatumIzdaje", "15.01.2024"},
                {"DatumZapadlosti", "14.02.2024"}, {"Sklic", "SI00 2024-0001"},       {"ZaPlacilo", "150,00"}};
        for (const auto &[name, value] : fields) {
            const IXMLPrintField f = pp.PrintField().Add();
            f.Set_FieldName(QLatin1String(name));
            f.Set_DataType(1);
            f.Value().Add(QString::fromUtf8(value));
        }
        TClientDataSet items;
        items.FieldDefs()->Add(QStringLiteral("ArtikelId"), ftInteger);
        items.FieldDefs()->Add(QStringLiteral("NazivArtikla"), ftWideString, 60);
        items.FieldDefs()->Add(QStringLiteral("Kolicina"), ftFloat);
        items.FieldDefs()->Add(QStringLiteral("Cena"), ftFloat);
        items.FieldDefs()->Add(QStringLiteral("Vrednost"), ftFloat);
        items.CreateDataSet();
        items.AppendRecord({Variant(1), Variant(QStringLiteral("Vijak M8")), Variant(500.0), Variant(0.12), Variant(60.0)});
        items.AppendRecord({Variant(3), Variant(QStringLiteral("Svetovanje")), Variant(2.0), Variant(45.0), Variant(90.0)});
        items.MergeChangeLog();
        const IXMLPrintTable table = pp.PrintTable().Add();
        table.Set_FieldName(QStringLiteral("Postavke"));
        table.Set_Master_ksViewId(4);
        table.Set_Master_ksLayoutId(-1);
        table.Value().Add(QString::fromLatin1(items.Data().toBase64()));
        gen.PrintProcessor = pp;
        gen.ksViewId = 3;
        gen.GenerateReport();
        const bool ok = gen.SingleReport && Write(*gen.SingleReport);
        gen.ReleaseReport(true);
        return ok;
    }
    return false;
}
