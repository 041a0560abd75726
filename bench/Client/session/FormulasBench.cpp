// String formulas and filter display texts at the sizes a grid meets them.
//
// BM_HintFormula: a cell hint on a record of 20 fields: two fields with a prefix, one server variable and
// one condition, evaluated for the current record (goal: 200,000 evaluations/s on one core).
// BM_ReadTwoFieldsAlone: the floor: the same two fields read and joined, nothing else.
// BM_LookupTexts_OneRequest: the display texts of 50 lookup filters gathered into one request for the
// stand-in server (one round trip), held to BM_LookupTexts_ExchangeAlone, the same request's round trip
// alone; BM_LookupTexts_EachRead: the same 50 read one by one (50 round trips).
#include "Client/session/TksDM.h"
#include "Client/session/kSessionLogin.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Gateway.h"
#include "bench/support/BenchTables.h"
#include "bench/support/WidgetBenchMain.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Passed to FillFormulaRecord and reported as the counter record_fields, so the result shows how
// wide the evaluated record was.
constexpr int kRecordFields = 20;
// Both the number of lookups put into one request and the count expected in it after the exchange.
constexpr int kLookupFilters = 50;

// With the record and variables of TFormulaBench the four parts give "Partner: " and Naziv, then
// "(odprt) " because Status is 2, then Znesek with " EUR", and last "Kranj" for §Kraj§. The check
// in BM_HintFormula spells out this result, so change the two together.
const QString kHint = QStringLiteral("[\"Partner: \"Naziv\"\"] [!Status=2!\"(odprt) \"][Znesek\" EUR\"] §Kraj§");

struct TFormulaBench
{
    // Needs no server: the handlers are installed first, then the variable table gets its rows
    // from a data set built here.
    TFormulaBench()
    {
        dm.InstallLocalTableHandlers();
        TClientDataSet variables;
        for (const char *name : {"Code", "FValue"})
            variables.FieldDefs()->Add(QString::fromLatin1(name), ftWideString, 100);
        variables.FieldDefs()->Add(QStringLiteral("ksSfkId"), ftInteger);
        for (const char *name : {"ValidSince", "ValidThru", "DateValue"})
            variables.FieldDefs()->Add(QString::fromLatin1(name), ftDateTime);
        variables.FieldDefs()->Add(QStringLiteral("ImageValue"), ftWideString, 10);
        variables.CreateDataSet();
        // 200 other variables go in ahead of Kraj, so that §Kraj§ is looked up in a table of 201
        // rows and not found in the first one.
        for (int i = 0; i < 200; ++i)
            variables.AppendRecord({QStringLiteral("Var%1").arg(i), QStringLiteral("vrednost %1").arg(i), 1, Variant(),
                                    Variant(), Variant(), ""});
        variables.AppendRecord({QStringLiteral("Kraj"), QStringLiteral("Kranj"), 1, Variant(), Variant(), Variant(), ""});
        // Appended rows count as pending inserts until the change log is merged; after this the
        // packet handed to ksVariableCDS holds them as plain, unchanged data.
        variables.MergeChangeLog();
        dm.ksVariableCDS->SetData(variables.Data());

        FillFormulaRecord(record, kRecordFields, 2, 1234.5);
    }

    TksDM dm;
    TClientDataSet record;
};

// Built on the first call and then shared. Both benchmarks call it before their loop, so the
// set-up is never timed, and the repeated runs that the library uses to settle the iteration count
// do not pay for it again.
TFormulaBench &Formulas()
{
    static TFormulaBench bench;
    return bench;
}

void BM_HintFormula(benchmark::State &state)
{
    TFormulaBench &b = Formulas();
    // One evaluation ahead of the loop proves that the formula gives the right text; an error set
    // here keeps the loop from running, so no time is reported for a wrong result. The amount is
    // compared only up to 1234, which leaves the display of the fraction of 1234.5 open.
    const QString expected = b.dm.CalcStringFormula(nullptr, &b.record, kHint, true, -1, {}, {}, nullptr, nullptr);
    if (!expected.startsWith(QStringLiteral("Partner: Kovinarstvo Kranj d.o.o. (odprt) 1234")) ||
        !expected.endsWith(QStringLiteral(" EUR Kranj")))
        state.SkipWithError(expected.toStdString().c_str());
    for (auto _ : state)
        benchmark::DoNotOptimize(b.dm.CalcStringFormula(nullptr, &b.record, kHint, true, -1, {}, {}, nullptr, nullptr));
    // One item is one evaluation, so the reported rate reads directly against the goal in
    // evaluations per second.
    state.SetItemsProcessed(state.iterations());
    state.counters["record_fields"] = kRecordFields;
}
BENCHMARK(BM_HintFormula);

// Both fields are looked up by name in every pass, so the floor includes that search. The pointers
// are used at once, so the record must contain Naziv and Znesek.
void BM_ReadTwoFieldsAlone(benchmark::State &state)
{
    TFormulaBench &b = Formulas();
    for (auto _ : state) {
        const QString text = QStringLiteral("Partner: ") + b.record.FindField(QStringLiteral("Naziv"))->DisplayText() +
                             QLatin1Char(' ') + b.record.FindField(QStringLiteral("Znesek"))->DisplayText();
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadTwoFieldsAlone);

// A whole client and server in one process, talking over the loopback interface. The order of the
// members matters: they are destroyed from last to first, so the gateway goes before the server it
// refers to, and the temporary folder goes last.
struct TLookupBench
{
    TLookupBench()
    {
        // The environment is set before the server and the data module exist, so that what they
        // read from it is already in place. The folders all lie in the temporary directory, which
        // keeps the run away from the user's own data and settings.
        qputenv("DV_STRING_CIPHER_KEY", "formulas benchmark key");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        qputenv("DV_REGISTRY_MACHINE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("machine"))));
        server = std::make_unique<TAppServer>(dir.filePath(QStringLiteral("bench.db")));
        gateway = std::make_unique<TGateway>(*server);
        // Port 0 lets the system pick a free port, so that runs side by side do not collide. The
        // number returned goes into the address given to the data module below.
        const int port = gateway->Listen(QStringLiteral("127.0.0.1"), 0);
        if (port <= 0)
            throw Exception(QStringLiteral("no port for the gateway"));
        gateway->Start();
        dm = std::make_unique<TksDM>();
        UseServerAddress(*dm, QStringLiteral("http://127.0.0.1:%1/scripts/httpsrvr.dll").arg(port));
        TLoginInput input;
        input.UserName = QStringLiteral("demo");
        input.Password = QStringLiteral("demo");
        // The log-in is itself a round trip, so the gateway must be started and the address set by
        // now. The module's own start-up steps follow only after it succeeds.
        const TLoginResult result = LogInToServer(*dm, loginDoc, input, true);
        if (!result.Ok)
            throw Exception(QStringLiteral("log-in failed: ") + result.ErrorText);
        dm->DoOnCreate(nullptr);
        dm->DoAfterCreate(false, nullptr);
    }
    // The data module goes first, while the gateway can still answer it; only then is the gateway
    // stopped.
    ~TLookupBench()
    {
        dm.reset();
        gateway->Stop();
    }

    // With a request, the lookup is added to it and the text comes only with the exchange; with
    // null, the text is read at once and returned. The values run 1, 2, 3, 1 and so on, so 50
    // filters ask for three different partners.
    QString Text(int i, IXMLRequest *request)
    {
        return dm->FilterGetDisplayTextForValue(nullptr, QStringLiteral("PartnerId"), 1001, -1, QString(),
                                                QString::number(1 + i % 3), {}, {}, {}, {}, request);
    }

    QTemporaryDir dir;
    std::unique_ptr<TAppServer> server;
    std::unique_ptr<TGateway> gateway;
    TXMLDocument loginDoc;
    std::unique_ptr<TksDM> dm;
};

// The server starts and the log-in runs on the first call, ahead of the timed loops; the three
// lookup benchmarks share the one session.
TLookupBench &Lookups()
{
    static TLookupBench bench;
    return bench;
}

void BM_LookupTexts_OneRequest(benchmark::State &state)
{
    TLookupBench &b = Lookups();
    for (auto _ : state) {
        // A fresh document and request in each pass, since the lookups add up: a second pass on
        // the same request would count 100 and fail the check.
        TXMLDocument doc;
        IXMLRequest request = b.dm->GetNullRequest(doc);
        b.dm->SetToRequest(request, 23, 1, -1);
        for (int i = 0; i < kLookupFilters; ++i)
            b.Text(i, &request);
        // The count is looked at only after a successful exchange. As it must be 50, repeated
        // partner values have to stay separate lookups.
        if (!b.dm->DoServerRequest(request, QString(), nullptr, nullptr, true) ||
            request.Body().Lookup().Count() != kLookupFilters)
            state.SkipWithError("the lookup request failed");
    }
    state.counters["filters"] = kLookupFilters;
}
// Wall time is used because the calling thread mostly waits for the gateway, and its processor
// time would leave that wait out.
BENCHMARK(BM_LookupTexts_OneRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor of the one request: the same request, its 50 lookups put in before, sent and its answer read;
// nothing else.
void BM_LookupTexts_ExchangeAlone(benchmark::State &state)
{
    TLookupBench &b = Lookups();
    for (auto _ : state) {
        // The clock stands still while the request is built, so the difference from
        // BM_LookupTexts_OneRequest is the cost of building it. Doc and request are destroyed at
        // the end of the pass with the clock running, as they are there.
        state.PauseTiming();
        TXMLDocument doc;
        IXMLRequest request = b.dm->GetNullRequest(doc);
        b.dm->SetToRequest(request, 23, 1, -1);
        for (int i = 0; i < kLookupFilters; ++i)
            b.Text(i, &request);
        state.ResumeTiming();
        if (!b.dm->DoServerRequest(request, QString(), nullptr, nullptr, true) ||
            request.Body().Lookup().Count() != kLookupFilters)
            state.SkipWithError("the lookup request failed");
    }
    state.counters["filters"] = kLookupFilters;
}
BENCHMARK(BM_LookupTexts_ExchangeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pass is all 50 reads, so its time compares directly with one pass of
// BM_LookupTexts_OneRequest. Testing each text for emptiness also keeps the result in use.
void BM_LookupTexts_EachRead(benchmark::State &state)
{
    TLookupBench &b = Lookups();
    for (auto _ : state)
        for (int i = 0; i < kLookupFilters; ++i)
            if (b.Text(i, nullptr).isEmpty())
                state.SkipWithError("a lookup text is empty");
    state.counters["filters"] = kLookupFilters;
}
BENCHMARK(BM_LookupTexts_EachRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Each entry names a benchmark and its floor, then the highest ratio and the highest time in
// milliseconds, with 0 where no such goal is set. 200,000 evaluations a second leave 5
// microseconds for each, hence 0.005.
int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv, {{"BM_HintFormula", "BM_ReadTwoFieldsAlone", 0, 0.005}, {"BM_LookupTexts_OneRequest", "BM_LookupTexts_ExchangeAlone", 0, 0}}); }
