/*
 * Checks which builder TkReportGenerator::GenerateReport picks for a report definition and what
 * state it leaves behind. The definitions are rows of an in-memory client data set, and a
 * recording generator swaps the builders for functions that note their names. One table-driven
 * test sends a report id, print mode and flags through the choice. The others look at the data set
 * during and after a build, at the release of an earlier report, and at the error for a template
 * table without data. Generators borrow the data sets as raw pointers, so each test declares the
 * data sets first and they outlive the generator.
 */
#include "Client/reports/kReportGen.h"

#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/report/QuickRep.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/Variant.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The order matters: DispatchReports writes value i of a row to field i. In {"2", "R2", "Račun",
// "8", "", "1"} the sixth value therefore lands in SendByEmail, and moving a name here shifts
// every row.
const QStringList kDispatchFields = {QStringLiteral("ksReportId"), QStringLiteral("Code"), QStringLiteral("Caption"),
                                     QStringLiteral("ReportType"), QStringLiteral("ExcelFormPrint"),
                                     QStringLiteral("SendByEmail"), QStringLiteral("Summary_Plain"),
                                     QStringLiteral("RT_Summary")};

// Rows may be shorter than the field list, and their missing fields stay unassigned; a row must
// not hold more than the eight values there are fields for.
std::unique_ptr<TClientDataSet> DispatchReports(const std::vector<QStringList> &rows)
{
    auto ds = std::make_unique<TClientDataSet>();
    for (const QString &f : kDispatchFields)
        ds->FieldDefs()->Add(f, f == QLatin1String("ksReportId") ? ftInteger : ftString, 40);
    ds->CreateDataSet();
    for (const QStringList &row : rows) {
        ds->Append();
        // An empty text is skipped, not stored, so it works as a placeholder that keeps the later
        // values in their columns.
        for (int i = 0; i < row.size(); ++i)
            if (!row[i].isEmpty())
                ds->Fields(i)->SetAsString(row[i]);
        ds->Post();
    }
    return ds;
}

// A generator whose builders record which one ran.
struct TRecordingGenerator
{
    TkReportGenerator gen;
    std::vector<std::string> calls;

    TRecordingGenerator()
    {
        // The closures hold this object's address, so a recorder must stay where it was
        // constructed; a copy's builders would still write to the first object's list. The name is
        // kept as a bare pointer, which is enough for string literals.
        const auto record = [this](const char *name) {
            return [this, name](TkReportGenerator &) { calls.push_back(name); };
        };
        gen.Builders.TableTemplate = record("template table");
        gen.Builders.WordLetter = record("Word letter");
        gen.Builders.MailBody = record("mail body");
        gen.Builders.RichTextReport = record("template report");
        gen.Builders.LargeTablePdf = record("large-table PDF");
        gen.Builders.BarcodeSheet = record("barcode sheet");
        // Besides its turn, this one records whether the generator had both the edit and the
        // stream ready when the builder ran. If either is absent the other text is logged and the
        // comparison in the test fails.
        gen.Builders.OfficeTemplate = [this](TkReportGenerator &g) {
            calls.push_back(g.OfficeRichEdit && g.OfficeStream ? "Office template" : "Office template without its edit");
        };
        gen.Builders.BandReport = record("band report");
        // The section's name becomes part of the entry, so a choice between Summary and RT_Summary
        // shows up in the recorded text.
        gen.Builders.SectionMailBody = [this](TkReportGenerator &, const QString &section) {
            calls.push_back("section mail body " + section.toStdString());
        };
    }
};

std::unique_ptr<TClientDataSet> GroupedData()
{
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs()->Add(QStringLiteral("Naziv"), ftString, 20);
    ds->FieldDefs()->Add(QStringLiteral("Total_Ord"), ftInteger);
    ds->CreateDataSet();
    ds->AppendRecord({Variant(QStringLiteral("A")), Variant(1)});
    return ds;
}

// Rows share types on purpose, so that the other conditions decide. Reports 1 and 13 both have
// type 6, but the template flag sends 13 to the template table. Report 2 (type 8, SendByEmail 1)
// becomes a mail body in mode 5 and a template report in mode 1, while report 3 with SendByEmail 2
// stays a template report even in mode 5. Report 6 (type 3) builds nothing until it has data.
TEST(ReportGenDispatch, FirstMatchingRowBuilds)
{
    // id, code, caption, type, Excel form, send by e-mail, summary, rich summary
    auto reports = DispatchReports({
            {"1", "R1", "Pismo", "6"},
            {"2", "R2", "Račun", "8", "", "1"},
            {"3", "R3", "Račun", "8", "", "2"},
            {"4", "R4", "Velika tabela", "9"},
            {"5", "OSBARCODE_X", "Nalepke", "1"},
            {"6", "R6", "Nalepke", "3"},
            {"7", "R7", "Excel", "0", "1"},
            {"8", "R8", "Etiketa", "0", "2"},
            {"9", "R9", "Obrazec PDF", "0", "5"},
            {"10", "R10", "Obvestilo", "0", "", "1", "Pozdravljeni"},
            {"11", "R11", "Obvestilo", "0", "", "1", "", "{\\rtf1 x}"},
            {"12", "R12", "Seznam", "0"},
            {"13", "R13", "Predloga", "6"},
    });
    auto data = GroupedData();
    const struct
    {
        int id, mode;
        bool withData, tableTemplate;
        // An empty text means that no builder may run, as for id 99, which has no row.
        const char *built;
        // The recorders leave FReportGenerated alone, so it is true only where GenerateReport sets
        // it itself: for the Office template and the section mail body. For the other kinds the
        // real builder would have to set it.
        bool generated;
    } cases[] = {
            {13, 1, false, true, "template table", false},
            {1, 1, false, false, "Word letter", false},
            {2, 5, false, false, "mail body", false},
            {3, 5, false, false, "template report", false},
            {2, 1, false, false, "template report", false},
            {4, 1, false, false, "large-table PDF", false},
            {5, 1, true, false, "barcode sheet", false},
            {6, 1, false, false, "", false},
            {6, 1, true, false, "barcode sheet", false},
            {7, 1, false, false, "Office template", true},
            {8, 2, false, false, "Office template", true},
            {9, 4, false, false, "Office template", true},
            {10, 5, false, false, "section mail body Summary", true},
            {11, 5, false, false, "section mail body RT_Summary", true},
            {10, 2, false, false, "band report", false},
            {12, 1, false, false, "band report", false},
            {99, 1, false, false, "", false},
    };
    for (const auto &c : cases) {
        // A new generator for each case keeps the recorded calls and the flags from leaking into
        // the next one; only the two data sets are shared.
        TRecordingGenerator r;
        r.gen.ksReportCDS = reports.get();
        r.gen.ksReportId = c.id;
        r.gen.PrintMode = c.mode;
        r.gen.ClientDataSet = c.withData ? data.get() : nullptr;
        r.gen.CreateTableTemplate = c.tableTemplate;
        r.gen.CreateTableTemplate_PageWidth = 180;
        ASSERT_NO_THROW(r.gen.GenerateReport()) << c.id;
        // The first character of the literal is tested, so "" gives an empty list rather than a
        // list with one empty name. Comparing whole lists also catches a second builder running
        // after the right one.
        const std::vector<std::string> expected = *c.built ? std::vector<std::string>{c.built} : std::vector<std::string>{};
        EXPECT_EQ(r.calls, expected) << "report " << c.id << " in mode " << c.mode;
        EXPECT_EQ(r.gen.FReportGenerated, c.generated) << c.id;
        EXPECT_EQ(r.gen.FReportType, TkReportGenerator::rtSingle) << c.id;
        if (c.tableTemplate) {
            EXPECT_EQ(r.gen.AvailablePageWidthMM, 180);
        }
        // Reports 5 and 6 both carry the caption "Nalepke", so one literal checks the title for
        // each barcode case.
        if (std::string(c.built) == "barcode sheet") {
            EXPECT_EQ(r.gen.FReportTitle, QStringLiteral("Nalepke")) << c.id;
        }
        // The edit had to exist while the Office builder ran, yet must be gone once GenerateReport
        // returns.
        EXPECT_EQ(r.gen.OfficeRichEdit, nullptr) << "the Office road's edit goes with it";
    }
}

// GenerateReport has to switch the filter off and disable the controls around the builder, then
// put both back. The second pass makes the builder throw, since the restoring must happen on that
// way out too.
TEST(ReportGenDispatch, TemplateReportRunsOverTheUnfilteredGroupedData)
{
    auto reports = DispatchReports({{"1", "R1", "Račun", "8"}});
    auto data = GroupedData();
    for (const bool raises : {false, true}) {
        // Set again in each pass, so the second does not lean on the first having restored it.
        data->SetFiltered(true);
        TRecordingGenerator r;
        r.gen.ksReportCDS = reports.get();
        r.gen.ksReportId = 1;
        r.gen.ClientDataSet = data.get();
        r.gen.FGroupBy = QStringList{QStringLiteral("Naziv")};
        // Both start with the value the test rejects; if the builder were never called, the
        // expectations below would fail.
        bool filteredDuring = true, disabledDuring = false;
        r.gen.Builders.RichTextReport = [&](TkReportGenerator &g) {
            filteredDuring = g.ClientDataSet->Filtered();
            disabledDuring = g.ClientDataSet->ControlsDisabled();
            if (raises)
                throw Exception(QStringLiteral("builder failed"));
        };
        if (raises) {
            EXPECT_THROW(r.gen.GenerateReport(), Exception);
        } else {
            r.gen.GenerateReport();
        }
        EXPECT_FALSE(filteredDuring) << raises;
        EXPECT_TRUE(disabledDuring) << raises;
        EXPECT_TRUE(data->Filtered()) << raises;
        EXPECT_FALSE(data->ControlsDisabled()) << raises;
    }
}

// The guarded pointers turn null when their report is destroyed, which lets the test see the
// release without touching freed memory.
TEST(ReportGenDispatch, SecondGenerationReleasesTheFirst)
{
    auto reports = DispatchReports({{"1", "R1", "Seznam", "0"}});
    TRecordingGenerator r;
    r.gen.ksReportCDS = reports.get();
    r.gen.ksReportId = 1;
    std::vector<QPointer<TQuickRep>> built;
    std::vector<bool> editorThere;
    r.gen.Builders.BandReport = [&](TkReportGenerator &g) {
        editorThere.push_back(g.DBRichViewEdit1 != nullptr);
        // Ownership passes to the generator through SingleReport. The test never deletes a report:
        // the next generation or ReleaseReport does.
        g.SingleReport = new TQuickRep();
        built.emplace_back(g.SingleReport);
        g.FReportGenerated = true;
    };
    r.gen.GenerateReport();
    ASSERT_EQ(built.size(), 1u);
    // The report must survive the end of its own generation, as the caller still has to use it.
    ASSERT_FALSE(built[0].isNull());
    r.gen.GenerateReport();
    ASSERT_EQ(built.size(), 2u);
    EXPECT_TRUE(built[0].isNull()) << "the first report was freed before the second was built";
    EXPECT_FALSE(built[1].isNull());
    EXPECT_EQ(editorThere, (std::vector<bool>{true, true})) << "each generation has its hidden editor";
    // Releasing without a following generation must also clear the pointer and the flag, or the
    // generator would go on offering a freed report.
    r.gen.ReleaseReport(false);
    EXPECT_TRUE(built[1].isNull());
    EXPECT_EQ(r.gen.SingleReport, nullptr);
    EXPECT_FALSE(r.gen.FReportGenerated);
}

// A template table needs its caller's data set or a print table: a band report's definition gives neither.
TEST(ReportGenDispatch, ATemplateTableOfNoDataRaises)
{
    auto reports = DispatchReports({{"1", "R1", "Seznam", "0"}});
    // No recorders here: the builders stay as the generator sets them up. By its type the row
    // would go to the band report, like report 12 above; the flag set below turns it to the
    // template table instead.
    TkReportGenerator gen;
    gen.ksReportCDS = reports.get();
    gen.ksReportId = 1;
    gen.CreateTableTemplate = true;
    EXPECT_THROW(gen.GenerateReport(), Exception) << "the template table";
}

} // namespace
