// Checking the signature of a 20 MB signed reporting document (a header and a data element, each
// referenced by Id, signed with XAdES properties): the file's load and the whole check, against the floor
// of libxml2 parsing, canonicalising (C14N 1.0) and hashing (SHA-1) the same two elements alone. The peak
// case reports the resident peak one check adds ("added_MB", from the set-up's resident set) beside the
// floor's own in the same case ("floor_MB"), and fails a full run where the check's is 1.5 times the
// floor's or more: libxml2's tree of the file is most of either, and the check holds one tree of the whole
// file where the floor holds one of each element in turn.
#include "Client/documents/kPKI.h"
#include "Platform/xml/XMLDocument.h"

#include "bench/support/BenchCertStore.h"
#include "bench/support/BenchGoals.h"
#include "bench/support/ProcessPeak.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

const qint64 kDocumentBytes = BenchSize<qint64>(20LL * 1024 * 1024, 256 * 1024);

// The signed document's bytes and the two signed elements' serialisations.
struct TReport
{
    QByteArray signedBytes;
    QList<QByteArray> elements;
};

const TReport &Report()
{
    static const TReport report = [] {
        static TBenchCertStore signer("Poročevalec", {QStringLiteral("MY")});
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Porocilo xmlns=\"urn:dalvenor:porocilo\" "
                         "xmlns:p=\"urn:dalvenor:postavka\"><Glava Id=\"glava\"><Porocevalec>Demo d.o.o.</Porocevalec>"
                         "<Obdobje>2026-11</Obdobje></Glava>\n<Podatki Id=\"podatki\">";
        for (int i = 0; xml.size() < kDocumentBytes; ++i)
            xml += "\n  <p:Vrstica st=\"" + QByteArray::number(i) + "\" konto=\"SI56 0201 0001 2345 678\"><p:Opis>Plačilo "
                   "računa &amp; provizija</p:Opis><p:Znesek valuta=\"EUR\">" + QByteArray::number(1000 + i % 9000) +
                   ",45</p:Znesek><p:Datum>2026-11-" + QByteArray::number(10 + i % 20) + "</p:Datum></p:Vrstica>";
        xml += "\n</Podatki></Porocilo>";
        TXMLDocument doc;
        doc.LoadFromBytes(xml);
        TXMLNode root = doc.DocumentElement();
        const QList<TXMLNode> nodes = {root.FindChild("Glava"), root.FindChild("Podatki")};
        TkPKI pki;
        pki.SetMyCert(QStringLiteral("Poročevalec"), QString());
        pki.SignXML(nodes, {QStringLiteral("2026-12-17T08:00:00")}, false, TXMLNode(), 1, QString(),
                    QStringLiteral("porocilo"), false);
        TReport r;
        r.signedBytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root.XMLBytes();
        // Each element as a document of its own, with the declarations it inherits.
        for (const TXMLNode &n : nodes) {
            QByteArray e = n.XMLBytes();
            e.insert(e.indexOf(' ') >= 0 && e.indexOf(' ') < e.indexOf('>') ? e.indexOf(' ') : e.indexOf('>'),
                     " xmlns=\"urn:dalvenor:porocilo\" xmlns:p=\"urn:dalvenor:postavka\"");
            r.elements << e;
        }
        return r;
    }();
    return report;
}

QList<TXMLNode> SignedElements(TXMLDocument &doc)
{
    TXMLNode root = doc.DocumentElement();
    return {root.FindChild("Glava"), root.FindChild("Podatki")};
}

int CheckOnce(const TReport &report, QString &message)
{
    TXMLDocument doc;
    doc.LoadFromBytes(report.signedBytes);
    TkPKI pki;
    const int result = pki.VerifiedXML(SignedElements(doc));
    message = pki.ErrorMsg();
    return result;
}

void BM_VerifyXML(benchmark::State &state)
{
    const TReport &report = Report();
    for (auto _ : state) {
        QString message;
        if (CheckOnce(report, message) != 1)
            state.SkipWithError(message.toUtf8().constData());
    }
    state.counters["file_MB"] = double(report.signedBytes.size()) / (1024 * 1024);
}

// The floor's work: each signed element's own bytes parsed, canonicalised and hashed, nothing else.
void ParseC14NSha1(const TReport &report)
{
    for (const QByteArray &e : report.elements) {
        xmlDoc *doc = xmlReadMemory(e.constData(), int(e.size()), nullptr, "UTF-8",
                                    XML_PARSE_NONET | XML_PARSE_HUGE | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        xmlChar *out = nullptr;
        const int n = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_1_0, nullptr, 0, &out);
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_Digest(out, size_t(n), md, &len, EVP_sha1(), nullptr);
        benchmark::DoNotOptimize(md);
        xmlFree(out);
        xmlFreeDoc(doc);
    }
}

constexpr double kPeakOverFloor = 1.5;

// The resident peak of one check, the document's load included, against the floor's peak taken in the
// same case just before it.
void BM_VerifyXMLPeak(benchmark::State &state)
{
    const TReport &report = Report();
    const qint64 floorBefore = ResetProcessPeak();
    ParseC14NSha1(report);
    const qint64 floorAdded = ProcessStatusBytes("VmHWM:") - floorBefore;
    const qint64 before = ResetProcessPeak();
    for (auto _ : state) {
        QString message;
        CheckOnce(report, message);
    }
    const qint64 added = ProcessStatusBytes("VmHWM:") - before;
    state.counters["added_MB"] = double(added) / (1024 * 1024);
    state.counters["floor_MB"] = double(floorAdded) / (1024 * 1024);
    state.counters["peak_per_file"] = double(added) / double(report.signedBytes.size());
    state.counters["peak_per_floor"] = floorAdded > 0 ? double(added) / double(floorAdded) : 0;
    if (!BenchSmoke() && double(added) >= kPeakOverFloor * double(floorAdded))
        state.SkipWithError("the check's added peak is 1.5 times the floor's or more");
}

void BM_ParseC14NSha1Floor(benchmark::State &state)
{
    const TReport &report = Report();
    for (auto _ : state)
        ParseC14NSha1(report);
}

BENCHMARK(BM_VerifyXML)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));
BENCHMARK(BM_VerifyXMLPeak)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ParseC14NSha1Floor)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarksWithGoals(argc, argv,
                                  {{"BM_VerifyXML", "BM_ParseC14NSha1Floor", 2.5, 3000, true}});
}
