// Provisioning at start-up and on install. An unchanged start compares the carried library's version
// with the one beside the executable and writes nothing: it must cost little more than finding the two
// version blocks alone, each file searched for the block's marker where it is mapped (a 20 MB library whose
// block lies near its end). A package install checks the
// signature, unpacks and puts the files in place: against the same signature check and extraction alone
// (a 100 MB package). The fetch from the server is the transport's cost and is measured there.

#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kInstallerPackages.h"
#include "Client/session/kNetClientFiles.h"
#include "Platform/os/CodeSignature.h"
#include "Platform/os/Registry.h"
#include "Platform/os/ZipArchive.h"
#include "tests/support/TestPackages.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "bench/support/BenchGoals.h"

#include <benchmark/benchmark.h>


namespace {

const qint64 kLibrarySize = BenchSize<qint64>(20LL * 1024 * 1024, 256 * 1024);
const qint64 kPackageSize = BenchSize<qint64>(100LL * 1024 * 1024, 256 * 1024);

struct TFixture
{
    QTemporaryDir dir;
    QString resource, program;
    QList<TCarriedFile> carried;
    QString package, zip;
    QByteArray signedPackage;
    TTestPublisher publisher;

    TFixture()
    {
        qputenv("DV_REGISTRY_ROOT", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
        qputenv("DV_PRODUCTS_DIR", QFile::encodeName(dir.filePath(QStringLiteral("products"))));
        const QByteArray library = QByteArray(kLibrarySize, 'x') + VersionInfoBlock(QStringLiteral("2.0.0.0"), QStringLiteral("2.0.0.0"));
        resource = Write(QStringLiteral("res/lib"), library);
        program = dir.filePath(QStringLiteral("program"));
        QDir().mkpath(program);
        carried = {{resource, QStringLiteral("libQuellith.so"), false}};
        SyncEmbeddedNetClientFiles(carried, program);

        QByteArray content(kPackageSize, Qt::Uninitialized);
        QRandomGenerator gen(7);
        gen.fillRange(reinterpret_cast<quint32 *>(content.data()), content.size() / 4);
        const TPackageManifest m = TestManifest(QStringLiteral("{41111111-2222-3333-4444-555555555551}"),
                                                QStringLiteral("{4AAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE1}"), QStringLiteral("1.0"));
        const QByteArray zipBytes = ZipBytes({{PackageManifestName, PackageManifestJson(m)}, {"big.bin", content}});
        zip = Write(QStringLiteral("package.zip"), zipBytes);
        signedPackage = publisher.Sign(zipBytes);
        package = Write(QStringLiteral("package.msi"), signedPackage);
        TRegistry machine(HKEY_LOCAL_MACHINE);
        machine.OpenKey(QString::fromLatin1(CodeSigningSettingsKey), true);
        machine.WriteString(QString::fromLatin1(CodeSigningPublishersValue), Write(QStringLiteral("publisher.pem"), publisher.CertificatePem));
    }

    QString Write(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }
};

TFixture &Fixture()
{
    static TFixture f;
    return f;
}

// Where the version block's marker first stands in a file, searched in the file mapped into memory (no
// copy of its bytes); -1 when there is none.
qint64 MarkerAt(const QString &fileName, QByteArrayView marker)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const uchar *bytes = f.map(0, f.size());
    if (!bytes)
        return -1;
    const qint64 at = QByteArrayView(reinterpret_cast<const char *>(bytes), f.size()).indexOf(marker);
    f.unmap(const_cast<uchar *>(bytes));
    return at;
}

// The floor of the start's check: both files' version blocks found by a scan for their marker.
void BM_ReadTwoVersionBlocks(benchmark::State &state)
{
    TFixture &f = Fixture();
    QByteArray marker("\0DV-VERSION", 11);
    marker += QByteArray("-INFO\0", 6);
    for (auto _ : state) {
        const qint64 a = MarkerAt(f.resource, marker);
        const qint64 b = MarkerAt(f.program + QStringLiteral("/libQuellith.so"), marker);
        if (a < 0 || b < 0)
            state.SkipWithError("a version block was not found");
        benchmark::DoNotOptimize(a + b);
    }
    state.SetLabel("20 MB library, block at its end");
}
BENCHMARK(BM_ReadTwoVersionBlocks)->Unit(benchmark::kMillisecond);

void BM_UnchangedStartSync(benchmark::State &state)
{
    TFixture &f = Fixture();
    for (auto _ : state)
        SyncEmbeddedNetClientFiles(f.carried, f.program);
    state.SetLabel("20 MB library, versions equal");
}
BENCHMARK(BM_UnchangedStartSync)->Unit(benchmark::kMillisecond);

void BM_CheckAndExtractAlone(benchmark::State &state)
{
    TFixture &f = Fixture();
    for (auto _ : state) {
        QFile in(f.package);
        in.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(CheckCodeSignature(in.readAll(), TrustedPublishers()).Good);
        const QString target = f.dir.filePath(QStringLiteral("extract"));
        ExtractZip(f.zip, target, true);
        QDir(target).removeRecursively();
    }
    state.SetLabel("100 MB package");
}
BENCHMARK(BM_CheckAndExtractAlone)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

void BM_InstallPackage(benchmark::State &state)
{
    TFixture &f = Fixture();
    for (auto _ : state) {
        QString error;
        if (!InstallMsiPackage(QStringLiteral("bench"), 1, f.package, error, true, QString()))
            state.SkipWithError(error.toUtf8().constData());
    }
    state.SetLabel("100 MB package, checked, unpacked, in place");
}
BENCHMARK(BM_InstallPackage)->Unit(benchmark::kMillisecond)->Iterations(BenchIterations(3));

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return RunBenchmarksWithGoals(argc, argv, {{"BM_UnchangedStartSync", "BM_ReadTwoVersionBlocks", 0, 0}, {"BM_InstallPackage", "BM_CheckAndExtractAlone", 0, 0}});
}
