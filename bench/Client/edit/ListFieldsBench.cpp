// The record edit form of 50 SQL lookups whose texts come with the record (the companion fields "__C",
// "__A", "__T0") and a detail tab holding 1,000 lines as the record's nested table. Goals: the create
// pass under 500 ms with no lookup asking the server (every lookup shows its companion's text, the lines
// come from the record), and a change to the detail tab under 50 ms.
#include "Client/edit/TClientEdit.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/grid/TGridFrame.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/xml/XMLDocument.h"
#include "bench/support/BenchTables.h"
#include "bench/support/WidgetBenchMain.h"

#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int Lookups = 50;
// BM_TabChange compares the detail frame's record count with this number, so it must remain the
// exact number of rows MakeRecord appends.
const int Lines = BenchSize(1000, 50);

// Builds the record once and hands each form a copy of its packet, so the cost of appending the
// lines is paid before any timing starts.
struct Fixture
{
    TksDM dm;
    Fixture()
    {
        ksDM = &dm;
        dm.InstallLocalTableHandlers();
        std::vector<std::vector<Variant>> views;
        // View 1 is the form's own, view 2 is the one the lookup kind refers to and view 4 belongs
        // to the detail tab. The captions hold letters outside ASCII, hence fromUtf8.
        for (const auto &[id, caption] : {std::pair{1, "Računi"}, std::pair{2, "Partnerji"}, std::pair{4, "Postavke"}})
            views.push_back({Variant(id), Variant(QString::fromUtf8(caption)), Variant(QStringLiteral("0")), Variant(QString()),
                             Variant(QString()), Variant(QString())});
        FillBenchTable(dm.ksViewCDS.get(),
                       {{"ksViewId", ftInteger}, {"Caption", ftWideString}, {"TableType", ftWideString},
                        {"Default_ksObjectId", ftWideString}, {"ObjectField", ftWideString}, {"StatusField", ftWideString}},
                       views);
        // Tab 1 takes all the lookups. Tab 5 differs by GridStyle "1" and Tab_ksViewId "4"; these
        // two ids return in the name of the record's nested field.
        FillBenchTable(dm.ksEditTabCDS.get(),
                       {{"ksEditTabId", ftInteger}, {"ksViewId", ftInteger}, {"Code", ftWideString}, {"Caption", ftWideString},
                        {"FOrder", ftInteger}, {"GridStyle", ftWideString}, {"Visible", ftWideString},
                        {"TabOnDemand", ftWideString}, {"Tab_ksViewId", ftWideString}},
                       {{Variant(1), Variant(1), Variant(QStringLiteral("G")), Variant(QStringLiteral("Glava")), Variant(1),
                         Variant(QStringLiteral("0")), Variant(QStringLiteral("1")), Variant(QStringLiteral("0")), Variant(QString())},
                        {Variant(5), Variant(1), Variant(QStringLiteral("P")), Variant(QStringLiteral("Postavke")), Variant(2),
                         Variant(QStringLiteral("1")), Variant(QStringLiteral("1")), Variant(QStringLiteral("0")),
                         Variant(QStringLiteral("4"))}});
        std::vector<std::vector<Variant>> specs;
        // All fields have kind 900, the single row of the ksSfk table below, so they differ only
        // in name, label and order.
        for (int i = 0; i < Lookups; ++i)
            specs.push_back({Variant(i + 1), Variant(1), Variant(QStringLiteral("Partner%1").arg(i)), Variant(i), Variant(i),
                             Variant(QStringLiteral("1")), Variant(QStringLiteral("Partner %1").arg(i)), Variant(900),
                             Variant(QStringLiteral("1")), Variant(QStringLiteral("30")), Variant(QStringLiteral("1"))});
        FillBenchTable(dm.ksViewSpecCDS.get(),
                       {{"ksViewSpecId", ftInteger}, {"ksViewId", ftInteger}, {"FieldName", ftWideString}, {"FOrder", ftInteger},
                        {"EditOrder", ftInteger}, {"RequiredForLoad", ftWideString}, {"EditDisplayLabel", ftWideString},
                        {"ksSfkId", ftInteger}, {"ksEditTabId", ftWideString}, {"EditDisplayWidth", ftWideString},
                        {"EditVisible", ftWideString}},
                       specs);
        // A lookup of partners without an edit button (linked to table "3").
        FillBenchTable(dm.ksSfkCDS.get(),
                       {{"ksSfkId", ftInteger}, {"Code", ftWideString}, {"LinkedToTable", ftWideString}, {"TableName", ftWideString},
                        {"KeyField", ftWideString}, {"AliasField", ftWideString}, {"CaptionFields", ftWideString},
                        {"KeyLength", ftInteger}, {"TextLength", ftInteger}, {"ksViewId", ftWideString}},
                       {{Variant(900), Variant(QStringLiteral("PARTNER")), Variant(QStringLiteral("3")),
                         Variant(QStringLiteral("partner")), Variant(QStringLiteral("Id")), Variant(QStringLiteral("Sifra")),
                         Variant(QStringLiteral("Naziv")), Variant(5), Variant(20), Variant(QStringLiteral("2"))}});
        // The static MakeRecord uses none of the tables above; it depends on them only through the
        // names Partner0 to Partner49 and Detail_4_5, which must agree with the specs and the tab.
        record = MakeRecord();
    }
    ~Fixture() { ksDM = nullptr; }

    // The invoice: each partner with its companions, and the lines as the detail tab's nested table.
    static std::unique_ptr<TClientDataSet> MakeRecord()
    {
        auto cds = std::make_unique<TClientDataSet>();
        for (int i = 0; i < Lookups; ++i) {
            const QString name = QStringLiteral("Partner%1").arg(i);
            // Four fields for each lookup, the key and its three companions, which makes 200
            // before the nested table.
            cds->FieldDefs()->Add(name, ftWideString, 10);
            cds->FieldDefs()->Add(name + QStringLiteral("__C"), ftWideString, 2);
            cds->FieldDefs()->Add(name + QStringLiteral("__A"), ftWideString, 10);
            cds->FieldDefs()->Add(name + QStringLiteral("__T0"), ftWideString, 40);
        }
        TFieldDef *nested = cds->FieldDefs()->AddFieldDef();
        // Made of the tab's view id, 4, and its own id, 5. If either changes in the tab table,
        // this name and the lookup of the field further down must follow.
        nested->Name = QStringLiteral("Detail_4_5");
        nested->DataType = ftDataSet;
        // The columns of the nested table have to be defined before CreateDataSet, which builds
        // both levels at once.
        nested->ChildDefs()->Add(QStringLiteral("Artikel"), ftWideString, 20);
        nested->ChildDefs()->Add(QStringLiteral("Kolicina"), ftInteger, 0);
        nested->ChildDefs()->Add(QStringLiteral("Cena"), ftFloat, 0);
        cds->CreateDataSet();
        // The invoice row stays open while its lines are added, because the nested rows belong to
        // the current parent record; it is posted after the last line.
        cds->Append();
        for (int i = 0; i < Lookups; ++i) {
            const QString name = QStringLiteral("Partner%1").arg(i);
            cds->FieldByName(name)->SetAsString(QString::number(i + 1));
            cds->FieldByName(name + QStringLiteral("__C"))->SetAsString(QStringLiteral("1"));
            // Padded to three digits: the first partner gets P001, the fiftieth P050.
            cds->FieldByName(name + QStringLiteral("__A"))->SetAsString(QStringLiteral("P%1").arg(i + 1, 3, 10, QLatin1Char('0')));
            cds->FieldByName(name + QStringLiteral("__T0"))->SetAsString(QStringLiteral("Kovinarstvo %1 d.o.o.").arg(i + 1));
        }
        // The cast holds because the field was defined as ftDataSet above; the result is used
        // without a test. The nested set belongs to the field, so it is not deleted here.
        TClientDataSet *lines = dynamic_cast<TDataSetField *>(cds->FieldByName(QStringLiteral("Detail_4_5")))->NestedDataSet();
        for (int n = 0; n < Lines; ++n) {
            lines->Append();
            lines->FieldByName(QStringLiteral("Artikel"))->SetAsString(QStringLiteral("Artikel %1").arg(n));
            lines->FieldByName(QStringLiteral("Kolicina"))->SetAsInteger(n % 17 + 1);
            lines->FieldByName(QStringLiteral("Cena"))->SetAsFloat(1.25 * n);
            lines->Post();
        }
        cds->Post();
        // Turns the inserted rows into original data, so the forms load an unchanged record
        // without pending inserts.
        cds->MergeChangeLog();
        return cds;
    }

    // The caller owns the form and runs the show step. The same packet is set twice, directly in
    // the data set and as text for the load.
    std::unique_ptr<TClientEdit> NewForm() const
    {
        auto form = std::make_unique<TClientEdit>();
        form->Request = ksDM->GetNullRequest(*form->RequestDoc);
        form->Request.Body().Set_Master_ksViewId(1);
        form->ClientDataSet->SetData(record->Data());
        form->ClientDataSet->First();
        // The show step's load takes the packet in place of the server's.
        form->ClientDataSetBase64Data = QString::fromLatin1(record->Data().toBase64());
        form->resize(900, 700);
        return form;
    }
    // Destroyed before dm, being declared after it. It is only read after construction, so all
    // forms start from equal data.
    std::unique_ptr<TClientDataSet> record;
};

// Every lookup shows the text its companions carry: none took the server's way.
bool LookupsFromCompanions(TClientEdit &form)
{
    for (int i = 0; i < Lookups; ++i) {
        auto *lookup = dynamic_cast<TkSQLLookup *>(form.CompListControl(QStringLiteral("Partner%1").arg(i)));
        // The expected text repeats the pattern MakeRecord writes to "__T0". A missing control or
        // one of another class counts as a failure too, not just a wrong text.
        if (!lookup || lookup->LookupTextValue() != QStringLiteral("Kovinarstvo %1 d.o.o.").arg(i + 1))
            return false;
    }
    return true;
}

void BM_CreatePass(benchmark::State &state)
{
    Fixture f;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TClientEdit> form = f.NewForm();
        state.ResumeTiming();
        form->DoOnFormShow(form.get(), false);
        state.PauseTiming();
        // Checked in every iteration with the clock stopped, so a fast time cannot come from
        // lookups that stayed empty.
        if (!LookupsFromCompanions(*form)) {
            state.SkipWithError("a lookup asked the server for its text");
            break;
        }
        // Destroying the form is left out of the time; the clock is started again only for the
        // loop's next turn.
        form.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreatePass)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

void BM_TabChange(benchmark::State &state)
{
    Fixture f;
    std::unique_ptr<TClientEdit> form = f.NewForm();
    form->show();
    form->DoOnFormShow(form.get(), false);
    // Found by the ksEditTabId of the detail tab, as text. Without the tab there is no page to
    // change to, so the benchmark ends with an error.
    TTabInfo *tab = form->TabInfo(QStringLiteral("5"));
    if (!tab) {
        state.SkipWithError("no detail tab");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Goes back to the first tab untimed. Otherwise the page would already be current from the
        // second iteration on, and setting it again would cause no change to measure.
        form->ePageControl->setCurrentIndex(0);
        state.ResumeTiming();
        form->ePageControl->setCurrentWidget(tab->TabSheet);
        state.PauseTiming();
        // The frame must exist and hold all the lines as soon as setCurrentWidget has returned,
        // which shows that the timed call includes filling the tab. The null test has to come
        // first.
        if (!form->DetailFrame || form->DetailFrame->ClientDataSet->RecordCount() != Lines) {
            state.SkipWithError("the detail tab does not show the record's lines");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TabChange)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));

} // namespace

int main(int argc, char **argv)
{
    // Neither benchmark has one to be compared with, so the ratio is 0 and only the limits of 500
    // and 50 ms count.
    return RunWidgetBenchmarks(argc, argv, {{"BM_CreatePass", "", 0, 500}, {"BM_TabChange", "", 0, 50}});
}
