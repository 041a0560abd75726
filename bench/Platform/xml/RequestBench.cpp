// The request document on its heaviest path: a reply whose ClientData holds a 20 MB Base64 data packet
// beside a 10,000-item FilterValues list. Parsing is set against libxml2 on the same bytes with the long text
// checked where it lies (plain libxml2 on the whole text is printed beside), and the walk over the list by
// index must grow linearly with the item count.
#include "Client/helpers/Request.h"

#include "Platform/xml/XMLDocument.h"

#include <libxml/parser.h>

#include "bench/support/BenchGoals.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

const int ClientDataBytes = BenchSize(20 * 1024 * 1024, 64 * 1024);
const int FilterItems = BenchSize(10000, 100);

void Fill(const IXMLBody &body, const QString &clientData, int items)
{
    body.Set_kuaRequestTypeId(2);
    body.Set_Master_ksViewId(20);
    body.Set_MasterViewPosition(-1);
    body.Set_ClientData(clientData);
    const IXMLFilterValuesList list = body.FilterValues();
    for (int i = 0; i < items; ++i) {
        const IXMLFilterValues f = list.Add();
        f.Set_AndRelation(true);
        f.Set_ksViewId(20);
        f.Set_FieldName(QStringLiteral("Field%1").arg(i));
        f.Set_Operator(1);
        f.Set_Value(QStringLiteral("Vrednost %1 <&>").arg(i));
    }
}

const QString &ClientData()
{
    static const QString text = [] {
        QString s(ClientDataBytes, Qt::Uninitialized);
        static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < s.size(); ++i)
            s[i] = QLatin1Char(alphabet[(i * 7 + i / 64) & 63]);
        return s;
    }();
    return text;
}

const QString &RequestText()
{
    static const QString text = [] {
        TXMLDocument doc;
        Fill(GetRequest(doc).Body(), ClientData(), FilterItems);
        return doc.XML();
    }();
    return text;
}

void BM_BuildAndSerialise(benchmark::State &state)
{
    for (auto _ : state) {
        TXMLDocument doc;
        Fill(GetRequest(doc).Body(), ClientData(), FilterItems);
        benchmark::DoNotOptimize(doc.XML());
    }
    state.SetBytesProcessed(state.iterations() * RequestText().size() * 2);
}
BENCHMARK(BM_BuildAndSerialise)->Unit(benchmark::kMillisecond);

void BM_ParseRequest(benchmark::State &state)
{
    const QString &text = RequestText();
    for (auto _ : state) {
        TXMLDocument doc;
        doc.LoadFromXML(text);
        benchmark::DoNotOptimize(doc.DocumentElement());
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ParseRequest)->Unit(benchmark::kMillisecond);

// The raw cost: libxml2 on the UTF-8 text, as a plain parse with huge text nodes allowed.
void BM_ParsePlainLibxml2(benchmark::State &state)
{
    const QByteArray utf8 = RequestText().toUtf8();
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(utf8.constData(), utf8.size(), nullptr, "UTF-8", XML_PARSE_HUGE);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * utf8.size());
}
BENCHMARK(BM_ParsePlainLibxml2)->Unit(benchmark::kMillisecond);

// The floor of parsing the bytes: the long Base64 text checked once for markup ("<" and "&") where it lies,
// and libxml2 on the rest of the bytes (cut out before), as the document keeps a long text in its bytes.
void BM_ParseLibxml2BesideTheLongText(benchmark::State &state)
{
    const QByteArray utf8 = RequestText().toUtf8();
    const qsizetype from = utf8.indexOf("<ClientData>") + qsizetype(sizeof "<ClientData>" - 1);
    const qsizetype to = utf8.indexOf("</ClientData>", from);
    const QByteArray rest = utf8.left(from) + utf8.mid(to);
    for (auto _ : state) {
        const bool markup = std::memchr(utf8.constData() + from, '<', size_t(to - from)) ||
                            std::memchr(utf8.constData() + from, '&', size_t(to - from));
        benchmark::DoNotOptimize(markup);
        xmlDocPtr doc = xmlReadMemory(rest.constData(), int(rest.size()), nullptr, "UTF-8", XML_PARSE_HUGE);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(state.iterations() * utf8.size());
}
BENCHMARK(BM_ParseLibxml2BesideTheLongText)->Unit(benchmark::kMillisecond);

// Parsing from the UTF-8 bytes, without the conversion from QString.
void BM_ParseRequestBytes(benchmark::State &state)
{
    const QByteArray utf8 = RequestText().toUtf8();
    for (auto _ : state) {
        TXMLDocument doc;
        doc.LoadFromBytes(utf8);
        benchmark::DoNotOptimize(doc.DocumentElement());
    }
    state.SetBytesProcessed(state.iterations() * utf8.size());
}
BENCHMARK(BM_ParseRequestBytes)->Unit(benchmark::kMillisecond);

void BM_ReadClientData(benchmark::State &state)
{
    TXMLDocument doc;
    doc.LoadFromXML(RequestText());
    const IXMLBody body = GetRequest(doc).Body();
    for (auto _ : state)
        benchmark::DoNotOptimize(body.ClientData());
    state.SetBytesProcessed(state.iterations() * ClientDataBytes);
}
BENCHMARK(BM_ReadClientData)->Unit(benchmark::kMillisecond);

// Every item by index, a field of each: linear in the item count.
void BM_WalkFilterValuesByIndex(benchmark::State &state)
{
    TXMLDocument doc;
    Fill(GetRequest(doc).Body(), QString(), int(state.range(0)));
    doc.LoadFromXML(doc.XML()); // a fresh reply: the index is built on the first walk
    for (auto _ : state) {
        const IXMLFilterValuesList list = GetRequest(doc).Body().FilterValues();
        qsizetype total = 0;
        for (int i = 0; i < list.Count(); ++i)
            total += list.Items(i).FieldName().size();
        benchmark::DoNotOptimize(total);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WalkFilterValuesByIndex)->RangeMultiplier(4)->Range(625, BenchSize(160000, 2500))->Complexity(benchmark::oN);

} // namespace

DV_BENCHMARK_MAIN_WITH_GOALS({{"BM_ParseRequest", "BM_ParseLibxml2BesideTheLongText", 0, 0}, {"BM_ParseRequestBytes", "BM_ParseLibxml2BesideTheLongText", 0, 0}})
