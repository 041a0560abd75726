// Composing an HTML mail with 20 inline images and a 50 MB attachment into a file, against Base64 of the
// same bytes alone in lines written into a file; and a 100 MB type-4 download-list item stored in the client data folder. Each reports
// the process's resident peak while its work runs ("peak_MB", the peak started anew after each pass's
// set-up) and fails a full run whose peak is over its goal: 150 MB for the mail, 600 MB for the item.
#include "Client/helpers/TkSendMail.h"
#include "Client/session/TksDM.h"
#include "Platform/rtl/Base64.h"
#include "Platform/xml/XMLDocument.h"

#include "bench/support/BenchGoals.h"
#include "bench/support/ProcessPeak.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

const qint64 kAttachmentBytes = BenchSize<qint64>(50LL * 1024 * 1024, 1024 * 1024);
const qint64 kDownloadBytes = BenchSize<qint64>(100LL * 1024 * 1024, 1024 * 1024);
constexpr int kImages = 20;
constexpr qint64 kImageBytes = 40 * 1024;
constexpr qint64 kMailPeakLimit = 150LL * 1024 * 1024;
constexpr qint64 kDownloadPeakLimit = 600LL * 1024 * 1024;

// The case's resident peak as counters; over the limit, a full run fails.
void CheckPeak(benchmark::State &state, qint64 peak, qint64 before, qint64 limit, const char *error)
{
    state.counters["peak_MB"] = double(peak) / (1024 * 1024);
    state.counters["added_MB"] = double(peak - before) / (1024 * 1024);
    if (!BenchSmoke() && peak > limit)
        state.SkipWithError(error);
}

QByteArray RandomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(7);
    gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

struct TFixture
{
    QTemporaryDir dir;
    QString attachment, html, out;
    QStringList images;
    TFixture()
    {
        attachment = dir.filePath(QStringLiteral("priloga.bin"));
        QFile a(attachment);
        a.open(QIODevice::WriteOnly);
        a.write(RandomBytes(kAttachmentBytes));
        html = QStringLiteral("<html><body><p>Pozdravljeni,</p>");
        for (int i = 0; i < kImages; ++i) {
            const QString image = dir.filePath(QStringLiteral("slika%1.png").arg(i));
            QFile f(image);
            f.open(QIODevice::WriteOnly);
            f.write(RandomBytes(kImageBytes));
            images << image;
            html += QStringLiteral("<p>Slika %1</p><img src=\"%2\">").arg(i).arg(image);
        }
        html += QStringLiteral("</body></html>");
        out = dir.filePath(QStringLiteral("out.eml"));
    }
};

TFixture &Fixture()
{
    static TFixture f;
    return f;
}

void BM_ComposeHtmlMailWithAttachment(benchmark::State &state)
{
    TFixture &f = Fixture();
    const qint64 before = ResetProcessPeak();
    qint64 peak = 0;
    for (auto _ : state) {
        TkSendMail mail;
        mail.From.Address = QStringLiteral("ana@demo.si");
        mail.Recipients.Add().Address = QStringLiteral("bor@demo.si");
        mail.Subject = QStringLiteral("Račun");
        mail.Body = {f.html};
        mail.InlineFolders = {f.dir.path()};
        mail.Attachments = {f.attachment};
        QFile out(f.out);
        out.open(QIODevice::WriteOnly);
        mail.ComposeTo(out);
        out.close();
        peak = std::max(peak, ProcessStatusBytes("VmHWM:"));
    }
    CheckPeak(state, peak, before, kMailPeakLimit, "resident peak over 150 MB");
}

// The floor: Base64 of the same bytes in lines of 76 characters, read block by block into one buffer,
// encoded into another, both reused, and written into a file as the message's parts are.
void BM_Base64OfTheSameBytes(benchmark::State &state)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    TFixture &f = Fixture();
    constexpr qint64 kLineBytes = 57, kBlock = kLineBytes * 4096;
    std::vector<unsigned char> in(kBlock);
    std::vector<char> text(kBlock / kLineBytes * 78 + 4);
    const QString target = f.dir.filePath(QStringLiteral("floor.eml"));
    for (auto _ : state) {
        QFile out(target);
        out.open(QIODevice::WriteOnly);
        QStringList files = f.images;
        files << f.attachment;
        for (const QString &file : std::as_const(files)) {
            QFile source(file);
            source.open(QIODevice::ReadOnly);
            for (;;) {
                const qint64 got = source.read(reinterpret_cast<char *>(in.data()), kBlock);
                if (got <= 0)
                    break;
                char *o = text.data();
                for (qint64 line = 0; line < got; line += kLineBytes) {
                    const qint64 end = std::min(got, line + kLineBytes);
                    qint64 i = line;
                    for (; i + 3 <= end; i += 3) {
                        const unsigned v = unsigned(in[size_t(i)]) << 16 | unsigned(in[size_t(i + 1)]) << 8 | in[size_t(i + 2)];
                        *o++ = alphabet[v >> 18];
                        *o++ = alphabet[(v >> 12) & 63];
                        *o++ = alphabet[(v >> 6) & 63];
                        *o++ = alphabet[v & 63];
                    }
                    if (i < end) {
                        const unsigned v = unsigned(in[size_t(i)]) << 16 | (i + 1 < end ? unsigned(in[size_t(i + 1)]) << 8 : 0u);
                        *o++ = alphabet[v >> 18];
                        *o++ = alphabet[(v >> 12) & 63];
                        *o++ = i + 1 < end ? alphabet[(v >> 6) & 63] : '=';
                        *o++ = '=';
                    }
                    *o++ = '\r';
                    *o++ = '\n';
                }
                out.write(text.data(), o - text.data());
            }
        }
        out.close();
        benchmark::DoNotOptimize(out.size());
    }
}

void BM_DownloadListStoreItem(benchmark::State &state)
{
    TFixture &f = Fixture();
    qputenv("XDG_DATA_HOME", QFile::encodeName(f.dir.filePath(QStringLiteral("data"))));
    // The session's folder is this run's own: a bench beside it clears its own folders.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(f.dir.filePath(QStringLiteral("cache"))));
    TksDM dm;
    dm.ApplicationId = QStringLiteral("dvbench");
    dm.kuaSessionId = 3;
    dm.SQLDatabaseName = QStringLiteral("DEMO");
    dm.ShellOpenStep = [](const QString &, const QString &) { return 42; };
    const QByteArray content = RandomBytes(kDownloadBytes).toBase64();
    qint64 peak = 0, before = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TXMLDocument doc;
        IXMLRequest request = GetRequest(doc);
        const IXMLDownloadFileList item = request.Body().DownloadFileList().Add();
        item.Set_SendType(4);
        item.Set_FileName(QStringLiteral("velika.dat"));
        item.Set_FileContent(QString::fromLatin1(content));
        // The reply as it reaches the list: the text's copies of the set-up are gone.
        before = ResetProcessPeak();
        state.ResumeTiming();
        dm.DownloadFileList(&dm, request.Body().DownloadFileList());
        peak = std::max(peak, ProcessStatusBytes("VmHWM:"));
    }
    CheckPeak(state, peak, before, kDownloadPeakLimit, "resident peak over 600 MB");
}

} // namespace

BENCHMARK(BM_ComposeHtmlMailWithAttachment)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));
BENCHMARK(BM_Base64OfTheSameBytes)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));
BENCHMARK(BM_DownloadListStoreItem)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarksWithGoals(argc, argv,
                                  {{"BM_ComposeHtmlMailWithAttachment", "BM_Base64OfTheSameBytes", 2.0, 2000},
                                   {"BM_DownloadListStoreItem", "", 0, 5000, false}});
}
