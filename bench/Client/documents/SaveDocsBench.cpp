// 500 documents of one name in one delivery batch (each renamed with its title and numbered, each name's
// version checked and each file stamped), against decoding the same contents and writing them under fresh
// names. Goal: at most 5 s and at most twice the floor.
#include "Client/session/TNameValueList.h"
#include "Client/session/TksDM.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kDocumentFolders.h"

#include "bench/support/BenchGoals.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const int kDocuments = BenchSize(500, 20);
const int kDocumentBytes = BenchSize(20 * 1024, 1024);

struct TFixture
{
    QTemporaryDir dir;
    QString batch;
    QStringList contents;
    TFixture()
    {
        QStringList items;
        for (int i = 0; i < kDocuments; ++i) {
            QByteArray bytes("%PDF-1.4 Pogodba ");
            bytes += QByteArray::number(i);
            bytes += QByteArray(kDocumentBytes - bytes.size(), 'x');
            contents << QString::fromLatin1(bytes.toBase64());
            items << QStringLiteral("Pogodba.pdf|Pogodba|%1|").arg(1000 + i) + contents.last();
        }
        batch = items.join(QLatin1Char('#'));
    }
};

TFixture &Fixture()
{
    static TFixture f;
    return f;
}

void BM_SaveSameNamedBatch(benchmark::State &state)
{
    TFixture &f = Fixture();
    qputenv("XDG_DATA_HOME", QFile::encodeName(f.dir.filePath(QStringLiteral("data"))));
    // The session's folder is this run's own: a bench beside it clears its own folders.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(f.dir.filePath(QStringLiteral("cache"))));
    TksDM dm;
    dm.ApplicationId = QStringLiteral("dvbench");
    dm.kuaSessionId = 5;
    dm.SQLDatabaseName = QStringLiteral("DEMO");
    // A saved batch opens its folder on the desktop at the end: not here.
    dm.ShellOpenStep = [](const QString &, const QString &) { return 0; };
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A folder of the session's own, so that the server's folder is inside the client's roots.
        const QString folder = dm.SessionTempFolder() + QStringLiteral("krog%1/").arg(++round);
        QDir().mkpath(folder);
        TNameValueList prm;
        prm.SetText(QStringLiteral("SavePath=") + folder + QStringLiteral("\r\nCheckOnVersionId=1"));
        state.ResumeTiming();
        dm.SaveEmailDocs(QStringLiteral("DOCSAVEFILES"), f.batch, prm);
        state.PauseTiming();
        if (QDir(folder).entryList(QDir::Files).size() != kDocuments)
            state.SkipWithError("not every document was saved");
        // Without user attributes the files would go unstamped and the version checks find nothing.
        if (CommentsTag(folder + QStringLiteral("Pogodba - Pogodba (%1).pdf").arg(kDocuments - 2)) !=
            QString::number(1000 + kDocuments - 1))
            state.SkipWithError("the documents were not stamped with their versions");
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
}

// The floor: the same contents decoded and written under fresh names.
void BM_WriteFreshNames(benchmark::State &state)
{
    TFixture &f = Fixture();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = f.dir.filePath(QStringLiteral("prosto%1/").arg(++round));
        QDir().mkpath(folder);
        state.ResumeTiming();
        for (int i = 0; i < kDocuments; ++i) {
            QByteArray bytes;
            Base64ToStream(f.contents[i], bytes);
            QFile out(folder + QStringLiteral("Pogodba%1.pdf").arg(i));
            out.open(QIODevice::WriteOnly);
            out.write(bytes);
        }
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_SaveSameNamedBatch)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));
BENCHMARK(BM_WriteFreshNames)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(5));

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return RunBenchmarksWithGoals(argc, argv, {{"BM_SaveSameNamedBatch", "BM_WriteFreshNames", 2.0, 5000, false}});
}
