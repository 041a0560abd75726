// Leaving a field of a record edit form of 300 fields with 60 set-value rules and 40 caption formulas
// that read values. Goals: one exit with a changed value under 20 ms and at most 2.5 times its result done
// directly (the 60 values written, each shown in its edit, and the 40 captions worked out and shown: the
// writes' own display is 15 times the formulas, so the formulas alone are no floor of the exit; beyond its
// result the exit leaves each written field as the user would, its own checks and rules, about half the
// floor again); 10,000 value checks of a field under 100 ms.
#include "Client/edit/TClientEdit.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/xml/XMLDocument.h"
#include "bench/support/BenchTables.h"
#include "bench/support/WidgetBenchMain.h"

#include <QLabel>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int Fields = BenchSize(300, 30);
// F0 drives the rules, F1 to F60 receive their values and F61 to F100 carry the formula captions,
// so Fields must exceed SetValueRules + Formulas. The small sizes keep this too: 6 + 4 is below
// 30.
const int SetValueRules = BenchSize(60, 6);
const int Formulas = BenchSize(40, 4);

// The specs, the record and the lookups in the benchmarks all take their field names from here, so
// they cannot drift apart.
QString Name(int i) { return QStringLiteral("F%1").arg(i); }

// Holds one form, already built and in edit state, which all benchmarks of this program share
// through Shared().
struct Fixture
{
    TksDM dm;
    // Declared after dm, since the form works with it and must not outlive it.
    std::unique_ptr<TClientEdit> form;
    Fixture()
    {
        ksDM = &dm;
        dm.InstallLocalTableHandlers();
        FillBenchTable(dm.ksViewCDS.get(), {{"ksViewId", ftInteger}, {"Caption", ftWideString}},
                       {{Variant(1), Variant(QStringLiteral("Računi"))}});
        FillBenchTable(dm.ksEditTabCDS.get(),
                       {{"ksEditTabId", ftInteger}, {"ksViewId", ftInteger}, {"Code", ftWideString}, {"Caption", ftWideString},
                        {"FOrder", ftInteger}, {"GridStyle", ftWideString}, {"Visible", ftWideString},
                        {"TabOnDemand", ftWideString}, {"Tab_ksViewId", ftWideString}},
                       {{Variant(1), Variant(1), Variant(QStringLiteral("G")), Variant(QStringLiteral("Glava")), Variant(1),
                         Variant(QStringLiteral("0")), Variant(QStringLiteral("1")), Variant(QStringLiteral("0")), Variant(QString())}});
        std::vector<std::vector<Variant>> specs;
        // The rule of F7 has the lines "!F0=a!A7", "!F0=b!B7" and "[F0]": with a in F0 it yields
        // A7, with b it yields B7. The caption formulas read the field before their own, so F61
        // shows F60, the last field a rule writes, and F100 shows F99.
        for (int i = 0; i < Fields; ++i) {
            // The first rules follow F0, the captions read the fields after them.
            const QString setValue = i >= 1 && i <= SetValueRules
                                             ? QStringLiteral("!F0=a!A%1\n!F0=b!B%1\n[F0]").arg(i)
                                             : QString();
            const QString label = i > SetValueRules && i <= SetValueRules + Formulas
                                          ? QStringLiteral("!F0=a!Polje [F%1] (a)\nPolje [F%1]").arg(i - 1)
                                          : QStringLiteral("Polje %1").arg(i);
            // Only F0 has limits, "A" to "z"; the values the benchmarks give it (a, b and m) lie
            // between them, so its checks run and pass.
            specs.push_back({Variant(i + 1), Variant(1), Variant(Name(i)), Variant(i), Variant(i), Variant(QStringLiteral("1")),
                             Variant(label), Variant(1), Variant(QStringLiteral("1")), Variant(QStringLiteral("20")),
                             Variant(QStringLiteral("1")), Variant(setValue), Variant(QStringLiteral("0")),
                             Variant(i == 0 ? QStringLiteral("A") : QString()), Variant(i == 0 ? QStringLiteral("z") : QString())});
        }
        FillBenchTable(dm.ksViewSpecCDS.get(),
                       {{"ksViewSpecId", ftInteger}, {"ksViewId", ftInteger}, {"FieldName", ftWideString}, {"FOrder", ftInteger},
                        {"EditOrder", ftInteger}, {"RequiredForLoad", ftWideString}, {"EditDisplayLabel", ftWideString},
                        {"ksSfkId", ftInteger}, {"ksEditTabId", ftWideString}, {"EditDisplayWidth", ftWideString},
                        {"EditVisible", ftWideString}, {"SetValueConstraintFields", ftWideString},
                        {"Value_Obligatory", ftWideString}, {"Value_Min", ftWideString}, {"Value_Max", ftWideString}},
                       specs);
        FillBenchTable(dm.ksSfkCDS.get(), {{"ksSfkId", ftInteger}, {"Code", ftWideString}},
                       {{Variant(1), Variant(QStringLiteral("TEXT"))}});
        // A separate data set supplies the record, so the form's own set and the Base64 text for
        // the show step get the same packet.
        TClientDataSet record;
        for (int i = 0; i < Fields; ++i)
            record.FieldDefs()->Add(Name(i), ftWideString, 40);
        record.CreateDataSet();
        record.Append();
        for (int i = 0; i < Fields; ++i)
            record.FieldByName(Name(i))->SetAsString(QStringLiteral("v%1").arg(i));
        record.Post();
        // Makes the appended row part of the original data, so the form receives an existing
        // record and not a pending insert.
        record.MergeChangeLog();
        form = std::make_unique<TClientEdit>();
        form->Request = dm.GetNullRequest(*form->RequestDoc);
        form->Request.Body().Set_Master_ksViewId(1);
        form->ClientDataSet->SetData(record.Data());
        form->ClientDataSet->First();
        form->ClientDataSetBase64Data = QString::fromLatin1(record.Data().toBase64());
        form->resize(900, 700);
        form->show();
        form->DoOnFormShow(form.get(), false);
        // Fields accept values only in edit or insert state. The benchmarks below write to the
        // record without posting it, so this one call serves them all.
        form->ClientDataSet->Edit();
    }
    ~Fixture()
    {
        // The form goes first, while ksDM and dm still exist.
        form.reset();
        ksDM = nullptr;
    }
};

Fixture &Shared()
{
    // Built at the first call and never deleted, so no widget is destroyed during static
    // destruction after main. What one benchmark writes stays in the record for the next.
    static Fixture *f = new Fixture();
    return *f;
}

void BM_FieldExit(benchmark::State &state)
{
    Fixture &f = Shared();
    TClientEdit &form = *f.form;
    auto *edit = qobject_cast<QLineEdit *>(form.CompListControl(Name(0)));
    // Without the edit or with fewer rules the exit would be cheap and the result meaningless, so
    // the run is reported as an error.
    if (!edit || form.SetValue_FieldName.size() != SetValueRules) {
        state.SkipWithError("the form has not its fields and rules");
        return;
    }
    // Alternates a and b so that each iteration's text differs from the one before; an exit with
    // an unchanged value is not the case to be measured.
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Entering and typing are preparation and stay untimed; the measurement holds CompExit
        // alone.
        form.CompEnter(edit);
        flip = !flip;
        edit->setText(flip ? QStringLiteral("a") : QStringLiteral("b"));
        state.ResumeTiming();
        form.CompExit(edit, true);
        state.PauseTiming();
        // F1 stands for all targets: its rule must have turned a into A1 or b into B1. The check
        // runs with the clock stopped.
        if (form.ClientDataSet->FieldByName(Name(1))->AsString() != (flip ? QStringLiteral("A1") : QStringLiteral("B1"))) {
            state.SkipWithError("the set-value rules did not run");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FieldExit)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(2.0));

void BM_FormulasAlone(benchmark::State &state)
{
    Fixture &f = Shared();
    TClientEdit &form = *f.form;
    // The same text as the label formulas in the fixture; a change there has to be repeated here
    // and in BM_WritesAndCaptionsAlone to keep the comparison fair.
    QStringList formulas;
    for (int i = SetValueRules + 1; i <= SetValueRules + Formulas; ++i)
        formulas << QStringLiteral("!F0=a!Polje [F%1] (a)\nPolje [F%1]").arg(i - 1);
    // Each formula passes through two steps, first TvoriEditDisplayLabel with the current record,
    // then CalcFormulaCaption on its result. This time is reported but has no limit in main.
    for (auto _ : state)
        for (const QString &formula : formulas)
            benchmark::DoNotOptimize(form.CalcFormulaCaption(f.dm.TvoriEditDisplayLabel(formula, form.ClientDataSet.get()), 1,
                                                             form.ViewCaption, form.IsLeafCaption, 0));
}
BENCHMARK(BM_FormulasAlone)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));

// What an exit leaves on the form, done directly: the 60 values the rules write, each shown in its edit,
// and the 40 captions worked out and shown beside their fields.
void BM_WritesAndCaptionsAlone(benchmark::State &state)
{
    Fixture &f = Shared();
    TClientEdit &form = *f.form;
    // Fields and labels are looked up before the loop, so the floor contains only the writes and
    // the caption work.
    std::vector<TField *> targets;
    for (int i = 1; i <= SetValueRules; ++i)
        targets.push_back(form.ClientDataSet->FieldByName(Name(i)));
    TField *first = form.ClientDataSet->FieldByName(Name(0));
    std::vector<std::pair<QString, QLabel *>> captions;
    for (int i = SetValueRules + 1; i <= SetValueRules + Formulas; ++i) {
        // The caption label is found as the component directly before the field's control, which
        // relies on the form adding the two in that order. If something else stands there, the
        // cast gives null and the benchmark stops with an error.
        QWidget *control = form.CompListControl(Name(i));
        captions.emplace_back(QStringLiteral("!F0=a!Polje [F%1] (a)\nPolje [F%1]").arg(i - 1),
                              qobject_cast<QLabel *>(form.Component(form.ComponentIndex(control) - 1)));
        if (!captions.back().second) {
            state.SkipWithError("a field has no caption");
            return;
        }
    }
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        const QString prefix = flip ? QStringLiteral("A") : QStringLiteral("B");
        // F0 is written first because the formulas test it: with a they take the "(a)" line, with
        // b the plain one.
        first->SetAsString(flip ? QStringLiteral("a") : QStringLiteral("b"));
        // targets[0] is F1, so index i gets the number i + 1: A1, A2 and so on, the same values
        // the rules produce on an exit.
        for (size_t i = 0; i < targets.size(); ++i)
            targets[i]->SetAsString(prefix + QString::number(i + 1));
        for (const auto &[formula, label] : captions)
            label->setText(form.CalcFormulaCaption(f.dm.TvoriEditDisplayLabel(formula, form.ClientDataSet.get()), 1,
                                                   form.ViewCaption, form.IsLeafCaption, 0));
    }
}
BENCHMARK(BM_WritesAndCaptionsAlone)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));

void BM_CheckFieldConstraints(benchmark::State &state)
{
    Fixture &f = Shared();
    TClientDataSet *specs = f.dm.ksViewSpecCDS.get();
    // The spec of F0 was filled in first, so the table is put back on the row that belongs to the
    // field being checked.
    specs->First();
    TField *field = f.form->ClientDataSet->FieldByName(Name(0));
    // Lies between F0's limits, so the check has to go through the range comparison and succeed.
    field->SetAsString(QStringLiteral("m"));
    // One iteration is the whole batch of 10,000 checks, so its time can be held directly against
    // the 100 ms limit.
    const int calls = BenchSize(10000, 10);
    for (auto _ : state) {
        for (int i = 0; i < calls; ++i) {
            QString message;
            // A rejected value ends the run at once, as a check that stops early would give too
            // good a time.
            if (!f.dm.CheckFieldConstraints(f.form->ClientDataSet.get(), field, QStringLiteral("Polje"), true, true, true,
                                            false, message)) {
                state.SkipWithError("a valid value failed its check");
                return;
            }
        }
    }
}
BENCHMARK(BM_CheckFieldConstraints)->Unit(benchmark::kMillisecond)->MinTime(BenchMinTime(1.0));

} // namespace

int main(int argc, char **argv)
{
    // BM_FieldExit has two entries because it has two goals: 20 ms on its own, and 2.5 times the
    // direct writes, where the 0 leaves out a time limit.
    return RunWidgetBenchmarks(argc, argv,
                               {{"BM_FieldExit", "", 0, 20},
                                {"BM_FieldExit", "BM_WritesAndCaptionsAlone", 2.5, 0},
                                {"BM_CheckFieldConstraints", "", 0, 100}});
}
