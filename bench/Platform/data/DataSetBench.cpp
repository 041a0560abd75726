// The in-memory table at the size of a large grid: 100,000 rows of 20 mixed columns. Each measured
// operation runs beside the raw cost of the same work in the same run (copying the bytes, the XML
// parser alone, std::sort of the same keys by their sort weights). The local filter of a grid
// ("Znesek>5000 AND Kraj='Ljubljana'") over 1,000,000 rows, against the same typed check over the same
// rows in the table's stored form (goal: at most 2x).
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Collation.h"
#include "Platform/data/Record.h"
#include "Platform/rtl/Currency.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "bench/support/BenchGoals.h"

#include <QString>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// BenchSize picks one of the two sizes, so loops, sampling and item rates below go by Rows and
// FilterRows, not by a literal 100,000 or 1,000,000.
const int Rows = BenchSize(100000, 2000);
const int FilterRows = BenchSize(1000000, 5000);

// Fills the 20 columns row by row from one random stream. The columns differ in type, range and
// share of nulls because later benchmarks lean on them: Code as a search key, Name as a sort key,
// Note for its nulls, Int1 for values that are certain to be missing.
std::unique_ptr<TClientDataSet> BuildTable()
{
    auto ds = std::make_unique<TClientDataSet>();
    auto *defs = ds->FieldDefs();
    defs->Add("Id", ftInteger);
    for (int i = 1; i <= 5; ++i)
        defs->Add(QStringLiteral("Int%1").arg(i), ftInteger);
    defs->Add("Big1", ftLargeint);
    defs->Add("Big2", ftLargeint);
    for (int i = 1; i <= 3; ++i)
        defs->Add(QStringLiteral("Amount%1").arg(i), ftFloat);
    defs->Add("Price", ftCurrency);
    defs->Add("Total", ftCurrency);
    defs->Add("Day", ftDate);
    defs->Add("Stamp", ftDateTime);
    defs->Add("Flag", ftBoolean);
    defs->Add("Name", ftWideString, 40);
    defs->Add("Code", ftString, 12);
    defs->Add("City", ftWideString, 30);
    defs->Add("Note", ftWideString, 60);
    ds->CreateDataSet();
    // With logging off, the appended rows do not enter the change log, so the packets made from
    // this table carry plain rows and no record of insertions.
    ds->SetLogChanges(false);
    // The fixed seed gives the same table on each run of a build, so timings compare like with
    // like. An added or removed rng() call shifts all the values drawn after it.
    std::mt19937 rng(7);
    static const char16_t *const first[] = {u"Ana", u"Borut", u"Čedomir", u"Darja", u"Špela", u"Žiga", u"Cene",
                                            u"Sara", u"Zala", u"Matej", u"Živa", u"Tomaž"};
    static const char16_t *const cities[] = {u"Ljubljana", u"Maribor", u"Celje", u"Kranj", u"Koper", u"Novo mesto",
                                             u"Škofja Loka", u"Murska Sobota"};
    std::vector<TField *> f;
    // Field pointers are fetched once, in definition order, to spare a lookup by name per cell.
    // The indexes below depend on that order: 0 Id, 1-5 Int, 6-7 Big, 8-10 Amount, 11 Price, 12
    // Total, 13 Day, 14 Stamp, 15 Flag, 16 Name, 17 Code, 18 City, 19 Note. A column inserted
    // above moves them.
    for (int i = 0; i < ds->FieldCount(); ++i)
        f.push_back(ds->Fields(i));
    for (int r = 0; r < Rows; ++r) {
        ds->Append();
        f[0]->SetAsInteger(r + 1);
        for (int i = 1; i <= 5; ++i)
            f[size_t(i)]->SetAsInteger(int(rng() % 100000));
        // The generator yields 32 bits; shifted by 20 they need up to 52, so Big1 holds values far
        // beyond the int range while Big2 stays below 2^32.
        f[6]->SetAsLargeInt(qint64(rng()) << 20);
        f[7]->SetAsLargeInt(qint64(rng()));
        for (int i = 8; i <= 10; ++i)
            f[size_t(i)]->SetAsFloat(double(rng() % 1000000) / 100);
        f[11]->SetAsCurrency(Currency::FromRaw(qint64(rng() % 10000000)));
        f[12]->SetAsCurrency(Currency::FromRaw(qint64(rng() % 100000000)));
        // Day gets whole day numbers from 44000 to 45999. Stamp covers the same 2,000 days but
        // with a fraction, which is the time of day.
        f[13]->SetAsDateTime(TDateTime(44000 + rng() % 2000));
        f[14]->SetAsDateTime(TDateTime(44000 + double(rng() % 200000000) / 100000));
        f[15]->SetAsBoolean(rng() & 1);
        f[16]->SetAsString(QString::fromUtf16(first[rng() % 12]) + QStringLiteral(" %1").arg(rng() % 100000));
        // Pads the number to eight digits, so 4711 becomes K00004711. The equal length makes text
        // order the same as number order, and since values stay below 1,000,000 the first two
        // digits are always 00; the range benchmark relies on both.
        f[17]->SetAsString(QStringLiteral("K%1").arg(rng() % 1000000, 8, 10, QLatin1Char('0')));
        f[18]->SetAsString(QString::fromUtf16(cities[rng() % 8]));
        // About one row in three keeps a null Note, which gives the packets null cells and the IS
        // NOT NULL filter something to reject.
        if (rng() % 3)
            f[19]->SetAsString(QStringLiteral("Opomba številka %1").arg(rng()));
        ds->Post();
    }
    ds->First();
    return ds;
}

// Built on the first call and shared from then on. Callers fetch it before their timed loop, so
// the build is not measured, and they must leave its rows as they are because both packets are
// taken from it.
TClientDataSet &Table()
{
    static std::unique_ptr<TClientDataSet> t = BuildTable();
    return *t;
}

const QByteArray &BinaryPacket()
{
    static const QByteArray p = Table().Data();
    return p;
}

const QByteArray &XmlPacket()
{
    static const QByteArray p = Table().XMLData();
    return p;
}

void BM_BinarySave(benchmark::State &state)
{
    TClientDataSet &t = Table();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray p = t.Data();
        bytes += p.size();
        benchmark::DoNotOptimize(p.constData());
    }
    state.SetBytesProcessed(bytes);
    // The packet is asked for after the loop, so a first call that has to build it does not count
    // in the save time.
    state.counters["packet_MB"] = double(BinaryPacket().size()) / 1e6;
}
BENCHMARK(BM_BinarySave)->Unit(benchmark::kMillisecond);

void BM_BinaryLoad(benchmark::State &state)
{
    const QByteArray &p = BinaryPacket();
    for (auto _ : state) {
        // The table is local to the loop body, so the time includes creating it and freeing all
        // its rows, not the parsing alone.
        TClientDataSet t;
        t.SetData(p);
        benchmark::DoNotOptimize(t.RecordCount());
    }
    state.SetBytesProcessed(state.iterations() * p.size());
}
BENCHMARK(BM_BinaryLoad)->Unit(benchmark::kMillisecond);

// Raw cost: copying the packet's bytes once.
void BM_BinaryCopyBaseline(benchmark::State &state)
{
    const QByteArray &p = BinaryPacket();
    for (auto _ : state) {
        // The constructor with pointer and length copies the bytes. Copying the QByteArray itself
        // would only share its buffer and measure nothing.
        QByteArray c(p.constData(), p.size());
        benchmark::DoNotOptimize(c.data());
    }
    state.SetBytesProcessed(state.iterations() * p.size());
}
BENCHMARK(BM_BinaryCopyBaseline)->Unit(benchmark::kMillisecond);

void BM_XmlLoad(benchmark::State &state)
{
    const QByteArray &p = XmlPacket();
    for (auto _ : state) {
        TClientDataSet t;
        t.SetData(p);
        benchmark::DoNotOptimize(t.RecordCount());
    }
    state.SetBytesProcessed(state.iterations() * p.size());
    state.counters["packet_MB"] = double(p.size()) / 1e6;
}
BENCHMARK(BM_XmlLoad)->Unit(benchmark::kMillisecond);

// Raw cost: libxml2's push parser handing every element's attributes to an empty SAX2 callback, fed in
// the same chunks as the packet reader feeds it.
void BM_XmlSaxBaseline(benchmark::State &state)
{
    const QByteArray &p = XmlPacket();
    struct Count
    {
        // Receives the address of n as user data and adds up the attribute counts, which gives the
        // parse a result that can be kept.
        static void Start(void *n, const xmlChar *, const xmlChar *, const xmlChar *, int, const xmlChar **, int attrs,
                          int, const xmlChar **)
        {
            *static_cast<size_t *>(n) += size_t(attrs);
        }
    };
    for (auto _ : state) {
        xmlSAXHandler h;
        // Callbacks left null are skipped, so the parser builds no document and reports nothing
        // but element starts.
        std::memset(&h, 0, sizeof h);
        // libxml2 calls startElementNs only when this mark is set. Without it the parser would
        // take the older SAX1 callbacks, all null here, and n would stay 0.
        h.initialized = XML_SAX2_MAGIC;
        h.startElementNs = &Count::Start;
        size_t n = 0;
        // The first four bytes go in at creation, where libxml2 uses them to detect the encoding;
        // the loop therefore starts at 4, or they would be parsed twice.
        xmlParserCtxtPtr c = xmlCreatePushParserCtxt(&h, &n, p.constData(), 4, nullptr);
        xmlCtxtUseOptions(c, XML_PARSE_NONET | XML_PARSE_NOCDATA | XML_PARSE_COMPACT);
        for (qsizetype at = 4; at < p.size(); at += 64 * 1024) {
            const qsizetype len = std::min<qsizetype>(64 * 1024, p.size() - at);
            // The last argument is true only for the chunk that reaches the end, which tells the
            // parser to finish. A packet of 100,000 bytes goes in as 65,536 bytes from 4, then
            // 34,460 bytes from 65,540 with the flag set.
            xmlParseChunk(c, p.constData() + at, int(len), at + len == p.size());
        }
        xmlFreeParserCtxt(c);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * p.size());
}
BENCHMARK(BM_XmlSaxBaseline)->Unit(benchmark::kMillisecond);

// For comparison: libxml2's streaming reader visiting every element and attribute (it builds a tree
// node for each, which is what the packet reader avoids).
void BM_XmlReaderBaseline(benchmark::State &state)
{
    const QByteArray &p = XmlPacket();
    for (auto _ : state) {
        xmlTextReaderPtr r = xmlReaderForMemory(p.constData(), int(p.size()), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_COMPACT);
        size_t n = 0;
        // Read returns 1 per node, 0 at the end and -1 on an error, so the loop ends in either
        // case. Asking for each value makes the reader produce it.
        while (xmlTextReaderRead(r) == 1)
            while (xmlTextReaderMoveToNextAttribute(r) == 1)
                n += size_t(xmlTextReaderConstValue(r) != nullptr);
        xmlFreeTextReader(r);
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * p.size());
}
BENCHMARK(BM_XmlReaderBaseline)->Unit(benchmark::kMillisecond);

// Times only the switch to the index and the reading of RecNo; loading, AddIndex and freeing
// happen while the clock is paused. A new table per iteration keeps an index built earlier from
// being reused.
void BM_IndexBuildCaseInsensitive(benchmark::State &state)
{
    const QByteArray &p = BinaryPacket();
    for (auto _ : state) {
        state.PauseTiming();
        auto t = std::make_unique<TClientDataSet>();
        t->SetData(p);
        t->AddIndex("byName", "Name", ixCaseInsensitive);
        state.ResumeTiming();
        t->SetIndexName("byName");
        benchmark::DoNotOptimize(t->RecNo());
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
// The index build and its floor count by their medians over repetitions shuffled together (see main), so
// that a shared machine's load falls on both alike.
const int kSortRepetitions = BenchIterations(7);

BENCHMARK(BM_IndexBuildCaseInsensitive)->Unit(benchmark::kMillisecond)->Repetitions(kSortRepetitions)->ReportAggregatesOnly(true);

// Raw cost: std::sort of the same keys by the weights the index orders them by (taken before), plain and
// case-insensitive.
void BM_SortKeysBaseline(benchmark::State &state)
{
    TClientDataSet &t = Table();
    const bool ci = state.range(0);
    // The table holds one weight per UTF-16 unit and is indexed by the unit itself. Replacing each
    // character by its weight lets a plain comparison of the strings follow the collation.
    const uint16_t *w = ci ? Collation::CaseInsensitiveWeights() : Collation::CaseSensitiveWeights();
    std::vector<std::u16string> keys;
    keys.reserve(size_t(Rows));
    TField *f = t.FieldByName("Name");
    for (t.First(); !t.Eof(); t.Next()) {
        const QString name = f->AsString();
        std::u16string key(size_t(name.size()), u'\0');
        for (qsizetype i = 0; i < name.size(); ++i)
            key[size_t(i)] = char16_t(w[name[i].unicode()]);
        keys.push_back(std::move(key));
    }
    t.First();
    for (auto _ : state) {
        state.PauseTiming();
        // std::sort works in place, so each iteration needs a fresh unsorted copy; a second pass
        // over the same vector would measure sorting sorted keys.
        std::vector<std::u16string> work = keys;
        state.ResumeTiming();
        std::sort(work.begin(), work.end());
        benchmark::DoNotOptimize(work.data());
        state.PauseTiming();
        work = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_SortKeysBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(kSortRepetitions)->ReportAggregatesOnly(true);

void BM_LocateIndexed(benchmark::State &state)
{
    // The library may call this function several times while it settles the iteration count; the
    // static table is loaded and indexed once for all the calls.
    static std::unique_ptr<TClientDataSet> t;
    if (!t) {
        t = std::make_unique<TClientDataSet>();
        t->SetData(BinaryPacket());
        t->AddIndex("byCode", "Code", ixCaseInsensitive);
        t->SetIndexName("byCode");
    }
    std::vector<QString> codes;
    TField *f = t->FieldByName("Code");
    for (int i = 0; i < 1000; ++i) {
        // RecNo counts from 1. Steps of 97 spread the samples: i = 0, 1, 2 give rows 1, 98, 195,
        // and the remainder wraps the position when Rows is small.
        t->SetRecNo(1 + (i * 97) % Rows);
        codes.push_back(f->AsString());
    }
    size_t i = 0, found = 0;
    // The codes were read from the table itself, so the searches are for keys that exist. Adding
    // up the results keeps the calls from being optimized away.
    for (auto _ : state)
        found += t->Locate("Code", Variant(codes[i++ % codes.size()]), loCaseInsensitive);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LocateIndexed)->Unit(benchmark::kMicrosecond);

// Key searches on the active index: FindKey on an exact key and FindNearest on a prefix of one.
TClientDataSet &CodeIndexed()
{
    // Shared by the FindKey, FindNearest and range benchmarks, so each must leave it without a
    // range and with the Code index active.
    static std::unique_ptr<TClientDataSet> t;
    if (!t) {
        t = std::make_unique<TClientDataSet>();
        t->SetData(BinaryPacket());
        t->SetIndexFieldNames("Code");
    }
    return *t;
}

// Moves the cursor of t and needs all its rows visible: under an active range the row numbers up
// to Rows would not exist.
std::vector<QString> SampleCodes(TClientDataSet &t)
{
    std::vector<QString> codes;
    TField *f = t.FieldByName("Code");
    for (int i = 0; i < 1000; ++i) {
        t.SetRecNo(1 + (i * 97) % Rows);
        codes.push_back(f->AsString());
    }
    return codes;
}

void BM_FindKeyIndexed(benchmark::State &state)
{
    TClientDataSet &t = CodeIndexed();
    const std::vector<QString> codes = SampleCodes(t);
    size_t i = 0, found = 0;
    for (auto _ : state)
        found += t.FindKey({Variant(codes[i++ % codes.size()])});
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindKeyIndexed)->Unit(benchmark::kMicrosecond);

void BM_FindNearestIndexed(benchmark::State &state)
{
    TClientDataSet &t = CodeIndexed();
    const std::vector<QString> codes = SampleCodes(t);
    size_t i = 0;
    for (auto _ : state) {
        // Five characters of K00123456 are K0012, which is no complete code, so the search has to
        // settle on the first key at or after it.
        t.FindNearest({Variant(codes[i++ % codes.size()].left(5))});
        benchmark::DoNotOptimize(t.RecNo());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindNearestIndexed)->Unit(benchmark::kMicrosecond);

// Applying a range of at most 1% of the rows on the Code index and reading its size, by SetRange and by the
// bound-editing calls.
void BM_ApplyRange(benchmark::State &state)
{
    TClientDataSet &t = CodeIndexed();
    const std::vector<QString> codes = SampleCodes(t);
    const bool edited = state.range(0);
    TField *f = t.FieldByName("Code");
    size_t i = 0;
    int count = 0;
    for (auto _ : state) {
        const QString &from = codes[i++ % codes.size()];
        // The bound z sorts after the digits, so the range runs from the code to the end of its
        // prefix. From K00123456 to K0012z it takes the numbers 123456 to 129999, at most 10,000
        // of the 1,000,000 possible ones.
        const QString to = from.left(5) + QStringLiteral("z");
        if (edited) {
            // Between SetRangeStart and ApplyRange, assigning to the field sets a bound and leaves
            // the row alone. SetRangeEnd must come between the two assignments, or the second
            // would overwrite the start bound.
            t.SetRangeStart();
            f->SetAsString(from);
            t.SetRangeEnd();
            f->SetAsString(to);
            t.ApplyRange();
        } else {
            t.SetRange({Variant(from)}, {Variant(to)});
        }
        count += t.RecordCount();
    }
    // The table is shared, and a range left on would hide rows from the next SampleCodes.
    t.CancelRange();
    benchmark::DoNotOptimize(count);
    state.counters["rows_in_range"] = double(count) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyRange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// For comparison: the same Locate on a column without an index scans the rows.
void BM_LocateScan(benchmark::State &state)
{
    TClientDataSet &t = Table();
    size_t found = 0;
    int i = 0;
    for (auto _ : state)
        found += t.Locate("Int1", Variant(100001 + (i++ % 7)), 0);
    benchmark::DoNotOptimize(found);
}
BENCHMARK(BM_LocateScan)->Unit(benchmark::kMillisecond);

void BM_FilterPass(benchmark::State &state)
{
    static std::unique_ptr<TClientDataSet> t;
    if (!t) {
        t = std::make_unique<TClientDataSet>();
        t->SetData(BinaryPacket());
        // The filter mixes a number, two texts and a null test. Amount1 runs from 0 to 9,999.99,
        // so about three quarters of the rows pass the first condition and go on to the others.
        t->SetFilter("Amount1 > 2500 AND (City = 'Maribor' OR Name LIKE 'Ž%') AND Note IS NOT NULL");
    }
    int count = 0;
    for (auto _ : state) {
        // Turning the filter off first makes the next call a real change, so that each iteration
        // filters anew; setting true over true could do nothing.
        t->SetFiltered(false);
        t->SetFiltered(true);
        count = t->RecordCount();
        benchmark::DoNotOptimize(count);
    }
    state.counters["matching"] = count;
    state.SetItemsProcessed(state.iterations() * Rows);
}
BENCHMARK(BM_FilterPass)->Unit(benchmark::kMillisecond);

// ---- the local filter over 1,000,000 rows ----

const char16_t *const FilterTowns[] = {u"Ljubljana", u"Maribor", u"Celje", u"Kranj", u"Koper", u"Novo mesto"};

TClientDataSet &FilterTable()
{
    static std::unique_ptr<TClientDataSet> t = [] {
        auto ds = std::make_unique<TClientDataSet>();
        ds->FieldDefs()->Add("Id", ftInteger);
        ds->FieldDefs()->Add("Znesek", ftCurrency);
        ds->FieldDefs()->Add("Kraj", ftWideString, 30);
        ds->FieldDefs()->Add("Naziv", ftWideString, 40);
        ds->CreateDataSet();
        ds->SetLogChanges(false);
        for (int r = 0; r < FilterRows; ++r)
            ds->AppendRecord({Variant(r), Variant(double((r * 7919) % 10000)), Variant(QString::fromUtf16(FilterTowns[r % 6])),
                              Variant(QStringLiteral("Partner %1").arg(r))});
        // Only the text of the filter is set here. The benchmark switches it on, so the filter
        // pass stays out of the setup.
        ds->SetFilter("Znesek>5000 AND Kraj='Ljubljana'");
        return ds;
    }();
    return *t;
}

void BM_LocalFilter1M(benchmark::State &state)
{
    TClientDataSet &t = FilterTable();
    int count = 0;
    for (auto _ : state) {
        t.SetFiltered(false);
        t.SetFiltered(true);
        count = t.RecordCount();
        benchmark::DoNotOptimize(count);
    }
    // Leaves the shared table unfiltered, in the state in which the loop expects to find it.
    t.SetFiltered(false);
    state.counters["matching"] = count;
    state.SetItemsProcessed(state.iterations() * FilterRows);
}
BENCHMARK(BM_LocalFilter1M)->Unit(benchmark::kMillisecond);

// The floor: the same rows in the stored form (one block per row, the same column layout), each checked by
// its typed slots in place, the matching rows' numbers kept.
void BM_PlainTypedCheck1M(benchmark::State &state)
{
    // The layout is kept together with the rows because a record can be read only through the
    // layout it was built with. The slots follow the columns of FilterTable: Id, Znesek, Kraj,
    // Naziv.
    static const auto rows = [] {
        const DataRec::Layout layout({{ftInteger, DataRec::Slot::Int},
                                      {ftCurrency, DataRec::Slot::Int},
                                      {ftWideString, DataRec::Slot::Var},
                                      {ftWideString, DataRec::Slot::Var}});
        DataRec::Builder b(layout);
        std::vector<DataRec::Rec> out;
        out.reserve(size_t(FilterRows));
        for (int r = 0; r < FilterRows; ++r) {
            b.Clear();
            b.SetInt(0, r);
            b.SetInt(1, qint64((r * 7919) % 10000) * Currency::Scale);
            b.SetStr(2, QStringView(FilterTowns[r % 6]));
            const QString name = QStringLiteral("Partner %1").arg(r);
            b.SetStr(3, name);
            out.push_back(b.Finish());
        }
        return std::make_pair(layout, std::move(out));
    }();
    // Currency is stored as a whole number multiplied by Currency::Scale. Scaling the limit once
    // lets the loop compare integers without converting each row.
    const qint64 limit = 5000 * Currency::Scale;
    const QStringView town(u"Ljubljana");
    std::vector<uint32_t> matching;
    for (auto _ : state) {
        // clear keeps the vector's capacity, so after the first iteration the matches are stored
        // without new allocations.
        matching.clear();
        for (size_t i = 0; i < rows.second.size(); ++i) {
            const DataRec::View v(rows.first, rows.second[i]);
            // Null is tested before each value is read, as a null never satisfies the condition.
            // The amount comes first because it is the cheaper check: the town is compared only
            // for rows that pass it.
            if (!v.IsNull(1) && v.Int(1) > limit && !v.IsNull(2) && v.Str(2) == town)
                matching.push_back(uint32_t(i));
        }
        benchmark::DoNotOptimize(matching.data());
    }
    // Carries the same counter name as in BM_LocalFilter1M, so the two counts can be compared in
    // the output.
    state.counters["matching"] = double(matching.size());
    state.SetItemsProcessed(state.iterations() * FilterRows);
}
BENCHMARK(BM_PlainTypedCheck1M)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The arguments have to be replaced before the run, since the shuffling of repetitions is
    // asked for through them.
    argv = WithShuffledRepetitions(argc, argv);
    // Each entry names a benchmark and its floor, and the names must match the registered ones,
    // arguments included: /1 is the case-insensitive sort, the order the index uses. Only the
    // local filter carries a ratio, the factor of 2.
    return RunBenchmarksWithGoals(argc, argv, {{"BM_BinaryLoad", "BM_BinaryCopyBaseline", 0, 0},
                                  {"BM_XmlLoad", "BM_XmlSaxBaseline", 0, 0},
                                  {"BM_IndexBuildCaseInsensitive", "BM_SortKeysBaseline/1", 0, 0},
                                  {"BM_LocalFilter1M", "BM_PlainTypedCheck1M", 2.0, 0}});
}
