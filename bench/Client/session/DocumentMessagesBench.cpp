// A large document the server sends to be signed (message type 53), at the size of a scanned contract
// with its attachments.
//
// BM_SignServerDocument/100: a 100 MB PDF (one page and an embedded 100 MB stream of random bytes) as
// Base64 in the message: decoded into a file, signed with a certificate made here through the managed
// library, and read back as packed Base64 into the reply (goal: under 5 s, under 600 MB resident at the
// peak; the counter PeakRSS_MB is the process's peak so far).
// BM_Base64AndPackOnly/100: the raw cost of the same bytes decoded from Base64 and packed back, no file
// and no signature.
#include "Client/helpers/kBase64Texts.h"
#include "Client/session/TksDM.h"
#include "Client/session/kNetClientCalls.h"
#include "Client/transport/TNetClient.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "Platform/xml/XMLDocument.h"
#include "bench/support/WidgetBenchMain.h"
#include "tests/support/TestCertificate.h"

#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

QByteArray LargePdf(qsizetype streamBytes)
{
    QByteArray random(streamBytes, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    const auto object = [&](const QByteArray &body) {
        offsets << pdf.size();
        pdf += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Att 4 0 R >> >> >>");
    object("<< /Length " + QByteArray::number(random.size()) + " >>\nstream\n" + random + "\nendstream");
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

double PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void BM_SignServerDocument(benchmark::State &state)
{
    QTemporaryDir dir;
    qputenv("DV_CERT_STORE_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("stores"))));
    // The session's folder is this run's own: a bench beside it clears its own folders.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    const QString thumbprint = WriteTestSigningCertificate(dir.filePath(QStringLiteral("stores/MY")),
                                                           QStringLiteral("bench.pem"), "Bench");
    SetShortLivedNetClientFactory([] { return std::make_unique<TNetClient>(nullptr, QStringLiteral(QUELLITH_DIR)); });
    TksDM dm;
    dm.ApplicationId = QStringLiteral("dvbench");
    dm.kuaSessionId = 1;
    dm.CallNewSrv = true;
    dm.ServerURL = QStringLiteral("https://web.sorvel.si/app");
    dm.UserCertsStep = [thumbprint] { return QStringList{thumbprint + QStringLiteral("=Bench")}; };
    const QString document = QString::fromLatin1(LargePdf(state.range(0) * 1024 * 1024).toBase64());
    TScriptedDialogService dialogs;
    for (auto _ : state) {
        TXMLDocument doc;
        IXMLRequest request = GetRequest(doc);
        const IXMLReconcileMessages m = request.Body().ReconcileMessages().Add();
        m.Set_MsgType(53);
        m.Set_MsgCode(QStringLiteral("X") + thumbprint);
        m.Set_MsgCaption(document);
        dialogs.AnswerMessageBox(IDYES);
        QString all;
        bool repeat = false;
        if (!dm.kHandleError(nullptr, QStringLiteral("§§"), request, true, all, repeat) || !repeat) {
            state.SkipWithError("the document was not signed");
            break;
        }
        benchmark::DoNotOptimize(m.UserInputSpec().Value().size());
    }
    SetShortLivedNetClientFactory(nullptr);
    state.counters["PeakRSS_MB"] = PeakRssMb();
}
BENCHMARK(BM_SignServerDocument)->Arg(BenchSize(100, 1))->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Base64AndPackOnly(benchmark::State &state)
{
    const QString document = QString::fromLatin1(LargePdf(state.range(0) * 1024 * 1024).toBase64());
    for (auto _ : state) {
        QByteArray bytes;
        UnpackBase64ToStream(document, bytes);
        benchmark::DoNotOptimize(PackStreamToBase64(bytes).size());
    }
    state.counters["PeakRSS_MB"] = PeakRssMb();
}
BENCHMARK(BM_Base64AndPackOnly)->Arg(BenchSize(100, 1))->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv) { return RunWidgetBenchmarks(argc, argv, {{"BM_SignServerDocument/100", "BM_Base64AndPackOnly/100", 0, 5000}}); }
