// The printouts as a user gets them on paper: the report is written to a PDF file, and the file's first
// page is rendered as a picture.
//   vrstadok  the partners' list printout: 120 partners grouped by town with their sums, under the firm's
//             header, title and filters
//   textprn   the plain-text printout of a short text with its title and subtitle
//   upn, labels  the UPN payment slip under a payment order's page, a sheet of barcode labels (SlipShots.cpp)
//   partners, invoice  the report generator's band reports (BandReportShots.cpp)
#include "tools/dv_report_shot/BandReportShots.h"
#include "tools/dv_report_shot/SlipShots.h"
#include "Client/reports/TextPr.h"
#include "Client/reports/VrDokPr.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/report/QRLabel.h"
#include "Platform/report/QRSubDetail.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>

#include <cstdio>
#include <map>
#include <memory>

namespace {

// Builds the rows in memory, so the printout needs no database. The caller owns the table and must
// keep it alive while a report points at it. The town index never falls as i grows, so rows of the
// same Kraj lie in one unbroken run. A count of 0 gives a table without rows.
std::unique_ptr<TClientDataSet> Partners(int count)
{
    static const char *const towns[] = {"Celje", "Koper", "Kranj", "Ljubljana", "Maribor", "Novo mesto"};
    auto ds = std::make_unique<TClientDataSet>();
    ds->setObjectName(QStringLiteral("Partnerji"));
    ds->FieldDefs()->Add(QStringLiteral("Sifra"), ftInteger);
    ds->FieldDefs()->Add(QStringLiteral("Naziv"), ftString, 30);
    ds->FieldDefs()->Add(QStringLiteral("DavcnaSt"), ftString, 10);
    ds->FieldDefs()->Add(QStringLiteral("Kraj"), ftString, 20);
    ds->FieldDefs()->Add(QStringLiteral("Promet"), ftFloat);
    // The fields can be looked up by name only once the table is created from its definitions, so
    // captions and format are set after this call.
    ds->CreateDataSet();
    ds->FieldByName(QStringLiteral("Sifra"))->SetDisplayLabel(QStringLiteral("Šifra"));
    ds->FieldByName(QStringLiteral("Naziv"))->SetDisplayLabel(QStringLiteral("Naziv partnerja"));
    ds->FieldByName(QStringLiteral("DavcnaSt"))->SetDisplayLabel(QStringLiteral("Davčna št."));
    ds->FieldByName(QStringLiteral("Kraj"))->SetDisplayLabel(QStringLiteral("Kraj"));
    ds->FieldByName(QStringLiteral("Promet"))->SetDisplayLabel(QStringLiteral("Promet"));
    // The cast is not checked at run time: it relies on Promet being declared ftFloat above.
    static_cast<TNumericField *>(ds->FieldByName(QStringLiteral("Promet")))->DisplayFormat = QStringLiteral("#,##0.00");
    for (int i = 0; i < count; ++i) {
        ds->Append();
        ds->FieldByName(QStringLiteral("Sifra"))->SetAsInteger(1000 + i);
        ds->FieldByName(QStringLiteral("Naziv"))->SetAsString(QStringLiteral("Partner %1 d.o.o.").arg(i + 1));
        // "SI" and eight digits fill the field's width of 10 exactly: row 0 gives SI10000000, row
        // 119 gives SI10942361.
        ds->FieldByName(QStringLiteral("DavcnaSt"))->SetAsString(QStringLiteral("SI%1").arg(10000000 + i * 7919));
        // Integer division spreads the rows evenly. With 120 rows, 0 to 19 get index 0 (Celje), 20
        // to 39 index 1, and row 119 gives 714 / 120 = 5, the last town. The 6 must match the
        // length of towns.
        ds->FieldByName(QStringLiteral("Kraj"))->SetAsString(QString::fromLatin1(towns[i * 6 / count]));
        // The remainder is taken before the multiplication: row 1 gives 1250.5 + 37 * 10.25 =
        // 1629.75, and at row 25 the 925 wraps to 25, giving 1506.75. No value is below 1250.50,
        // which agrees with the filter text printed by main.
        ds->FieldByName(QStringLiteral("Promet"))->SetAsFloat(1250.5 + (i * 37) % 900 * 10.25);
        ds->Post();
    }
    ds->First();
    return ds;
}

} // namespace

// Kept out of the unnamed namespace because SlipShots.cpp calls it as well. The picture comes from
// the PDF read back from disk, not from the report object, so it shows what the file really holds.
// If a step after the export fails, the result is false but the PDF stays on disk.
bool WriteReportShot(TQuickRep &report, const QString &pdf, const QString &png)
{
    // The export is tried only when Prepare succeeds.
    if (!report.Prepare() || !report.ExportToPdf(pdf)) {
        std::fprintf(stderr, "dv_report_shot: the report was not written to %s\n", qPrintable(pdf));
        return false;
    }
    QPdfDocument document;
    document.load(pdf);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
        std::fprintf(stderr, "dv_report_shot: %s does not read back\n", qPrintable(pdf));
        return false;
    }
    // 120 dpi: the page as it reads on a screen.
    const QSize size = (document.pagePointSize(0) * 120.0 / 72.0).toSize();
    // PDF sizes are in points, 72 to the inch, so an A4 page of 595 x 842 points becomes 992 x
    // 1403 pixels.
    QImage page(size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the rendered page may be transparent where nothing is
    // printed, so white goes down first.
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.drawImage(0, 0, document.render(0, size));
    painter.end();
    return page.save(png);
}

namespace {
bool Write(TQuickRep &report, const QString &pdf, const QString &png) { return WriteReportShot(report, pdf, png); }
} // namespace

// Exit codes: 0 when both files are written, 1 when the report or a file fails, 2 for too few
// arguments or an unknown report name.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // QApplication removes the options it knows itself from argc and argv, so the count is checked
    // after it is constructed.
    if (argc < 4) {
        std::fprintf(stderr, "usage: dv_report_shot vrstadok|textprn|partners|invoice PDF PNG\n");
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    const QString pdf = QString::fromLocal8Bit(argv[2]);
    const QString png = QString::fromLocal8Bit(argv[3]);
    if (name == QLatin1String("vrstadok")) {
        // Declared before the report, as firm is, so both outlive it: the report keeps a bare
        // pointer to the table and a lambda that refers to firm.
        const auto partners = Partners(120);
        const std::map<QString, QString> firm = {
            {QStringLiteral("Company_Name"), QStringLiteral("Dalvenor d.o.o.")},
            {QStringLiteral("Company_Activity"), QStringLiteral("Trgovina na debelo")},
            {QStringLiteral("Company_Department"), QStringLiteral("Prodaja")},
            {QStringLiteral("Company_Street"), QStringLiteral("Dunajska cesta 5")},
            {QStringLiteral("Company_City"), QStringLiteral("1000 Ljubljana")},
            {QStringLiteral("Company_Telephone"), QStringLiteral("01 234 56 78")},
            {QStringLiteral("Company_Fax"), QStringLiteral("01 234 56 79")},
            {QStringLiteral("Company_Account"), QStringLiteral("SI56 0201 0001 2345 678")},
        };
        TVrstaDokPrn report;
        report.Variable = [&firm](const QString &code) {
            // A code that is not in the map yields an empty string instead of an error.
            const auto it = firm.find(code);
            return it == firm.end() ? QString() : it->second;
        };
        report.RepTitle->Caption = QStringLiteral("Partnerji");
        report.Filtri->Caption = QStringLiteral("Kraj: vsi; Promet od 1.000,00");
        report.Detail1->DataSet = partners.get();
        report.GroupByField = QStringLiteral("Kraj");
        report.SumFields1 = QStringLiteral("Promet=1");
        report.PrintNumber1 = true;
        // The calls run in a fixed order: Pripravi, OvrednotiPolja, the writing, then Zakljuci.
        // Zakljuci follows a failed write too, which is why the result is held in ok.
        if (!report.Pripravi())
            return 1;
        report.OvrednotiPolja({});
        const bool ok = Write(report, pdf, png);
        report.Zakljuci();
        return ok ? 0 : 1;
    }
    if (name == QLatin1String("textprn")) {
        TTextPrn report;
        report.TextTitle->Caption = QStringLiteral("Navodila za delo");
        report.TextSubTitle->Caption = QStringLiteral("Računovodstvo, december");
        // The empty string makes a blank line between the instructions and the table. The table's
        // columns are padded with spaces, so they line up only in a fixed-width font.
        report.SetLines({QStringLiteral("1. Račune potrdite pred koncem meseca."),
                         QStringLiteral("2. Plačilne naloge pošljite banki do petka."),
                         QStringLiteral("3. Nove partnerje vnese računovodstvo."), QString(),
                         QStringLiteral("Šifra  Naziv                 Znesek"),
                         QStringLiteral("1001   Partner 1 d.o.o.     1.250,50"),
                         QStringLiteral("1002   Partner 2 d.o.o.       379,25")});
        return Write(report, pdf, png) ? 0 : 1;
    }
    // SlipShot already returns an exit code, so it is passed on unchanged.
    if (name == QLatin1String("upn") || name == QLatin1String("labels"))
        return SlipShot(name, pdf, png);
    if (name == QLatin1String("partners") || name == QLatin1String("invoice"))
        return BuildBandReportShot(name, [&](TQuickRep &report) { return Write(report, pdf, png); }) ? 0 : 1;
    std::fprintf(stderr, "dv_report_shot: no report \"%s\" (vrstadok, textprn, upn, labels, partners, invoice)\n", argv[1]);
    return 2;
}
