// The library's table at 100,000 rows: the first locate (which builds the sorted view), each later one,
// and a linear scan of the same rows; and a 50,000-row gzip table file against inflating and parsing it.
#include "Quellith/QlNetDataSet.h"

#include "Platform/rtl/CompressionGzip.h"
#include "Platform/xml/XMLParser.h"

#include "bench/support/BenchGoals.h"

#include <QFile>
#include <QTemporaryDir>

#include <libxml/tree.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

namespace {

const int LocateRows = BenchSize(100000, 1000);
const int FileRows = BenchSize(50000, 500);

TQlNetDataSet *MakeTable(int rows)
{
    auto *ds = new TQlNetDataSet;
    ds->AddColumn(QStringLiteral("Id"), QStringLiteral("System.Int32"));
    ds->AddColumn(QStringLiteral("Naziv"), QStringLiteral("System.String"));
    for (int i = 0; i < rows; ++i) {
        ds->AddNewRow();
        ds->SetCurrentValue(0, i);
        ds->SetCurrentValue(1, QStringLiteral("Partner %1").arg(i % 1000));
    }
    ds->AcceptChanges();
    return ds;
}

void Release(TQlNetDataSet *ds) { static_cast<INetDataSet *>(ds)->Release(); }

void BM_FirstLocate(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TQlNetDataSet *ds = MakeTable(LocateRows);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ds->DoLocate(QStringLiteral("Id"), LocateRows / 2, QString()));
        state.PauseTiming();
        Release(ds);
        state.ResumeTiming();
    }
}

void BM_LaterLocate(benchmark::State &state)
{
    TQlNetDataSet *ds = MakeTable(LocateRows);
    ds->DoLocate(QStringLiteral("Id"), 0, QString());
    int i = 0;
    for (auto _ : state) {
        ds->ClearLocate();
        benchmark::DoNotOptimize(ds->DoLocate(QStringLiteral("Id"), (i += 7919) % LocateRows, QString()));
    }
    Release(ds);
}

// The floor of the ratio goal: one pass over the same rows comparing the key, as a locate without a
// view would.
void BM_LinearScan(benchmark::State &state)
{
    TQlNetDataSet *ds = MakeTable(LocateRows);
    int i = 0;
    for (auto _ : state) {
        const int wanted = (i += 7919) % LocateRows;
        int found = -1;
        for (int r = 0; r < ds->RecordCount(); ++r) {
            ds->SetCurrentPosition(r);
            if (ds->CurrentValue(0).ToInt() == wanted)
                found = r;
        }
        benchmark::DoNotOptimize(found);
    }
    Release(ds);
}

QByteArray TableXml(int rows)
{
    QByteArray xml = "<NewDataSet><xs:schema id=\"NewDataSet\" xmlns=\"\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                     "<xs:element name=\"NewDataSet\"><xs:complexType><xs:choice><xs:element name=\"T\"><xs:complexType>"
                     "<xs:sequence><xs:element name=\"Id\" type=\"xs:int\"/><xs:element name=\"Naziv\" type=\"xs:string\"/>"
                     "<xs:element name=\"Znesek\" type=\"xs:decimal\"/></xs:sequence></xs:complexType></xs:element>"
                     "</xs:choice></xs:complexType></xs:element></xs:schema>";
    for (int i = 0; i < rows; ++i)
        xml += "<T><Id>" + QByteArray::number(i) + "</Id><Naziv>Partner " + QByteArray::number(i) +
               " d.o.o.</Naziv><Znesek>" + QByteArray::number(i * 1.25, 'f', 2) + "</Znesek></T>";
    xml += "</NewDataSet>";
    return xml;
}

QByteArray Gzip(const QByteArray &data)
{
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&zs, uLong(data.size()))) + 32, Qt::Uninitialized);
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.truncate(out.size() - int(zs.avail_out));
    deflateEnd(&zs);
    return out;
}

struct TFile
{
    QTemporaryDir dir;
    QString path;
    QByteArray gzip;
    TFile()
    {
        gzip = Gzip(TableXml(FileRows));
        path = dir.filePath(QStringLiteral("table.dt"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(gzip);
    }
};

TFile &File()
{
    static TFile file;
    return file;
}

void BM_LoadGzipTableFile(benchmark::State &state)
{
    const QString path = File().path;
    for (auto _ : state) {
        auto *ds = new TQlNetDataSet;
        ds->LoadFromFile(path);
        benchmark::DoNotOptimize(ds->RecordCount());
        Release(ds);
    }
}

// The floor: inflating the file and parsing its XML with libxml2.
void BM_InflateAndParse(benchmark::State &state)
{
    const QByteArray gzip = File().gzip;
    for (auto _ : state) {
        const QByteArray xml = DecompressGzip(gzip);
        xmlDoc *doc = ParseXmlSafely(xml, TXMLParseLimits());
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
}

} // namespace

BENCHMARK(BM_FirstLocate)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(BM_LaterLocate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadGzipTableFile)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));
BENCHMARK(BM_InflateAndParse)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

DV_BENCHMARK_MAIN_WITH_GOALS({{"BM_FirstLocate", "", 0, 1000},
                              {"BM_LaterLocate", "BM_LinearScan", 1.0 / 50, 10},
                              {"BM_LoadGzipTableFile", "BM_InflateAndParse", 3, 2000}})
