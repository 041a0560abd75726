/*
 * Checks the writing of one file into a ZIP archive that is cut into parts of a set size. Random
 * bytes keep the number of parts predictable, and the content is read back by the zip and unzip
 * programs or by zlib, not by the code under test. Other tests look at what stays in the folder
 * when writing fails, with and without an earlier archive of the same name. The programs zip and
 * unzip must be installed, or the reading back fails.
 */
#include "Platform/os/SplitZip.h"

#include "Platform/rtl/Exception.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <zlib.h>

namespace {

constexpr qint64 kPart = 64 * 1024;

// Bytes deflate cannot shrink, so part counts follow from the size alone.
QByteArray Noise(qint64 n, quint32 seed)
{
    // The bytes start out undefined, which is fine because the loop fills every one of them.
    QByteArray b(n, Qt::Uninitialized);
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    QRandomGenerator g(seed);
    for (qint64 i = 0; i < n; ++i)
        b[i] = char(g.generate() & 0xFF);
    return b;
}

// A raw deflate stream up to its end (what follows it is left).
QByteArray InflateRaw(const QByteArray &stream)
{
    z_stream z{};
    // Negative window bits tell zlib that the stream has no zlib header or checksum, which is how
    // a ZIP entry stores it.
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    z.avail_in = uInt(stream.size());
    QByteArray out;
    char buf[65536];
    int rc = Z_OK;
    // Runs until the stream ends or an error comes. Input that is cut short also stops the loop,
    // because zlib returns Z_BUF_ERROR once it can make no progress.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        // Only the part of the buffer that was filled in this round is kept.
        out.append(buf, qsizetype(sizeof buf - z.avail_out));
    }
    inflateEnd(&z);
    EXPECT_EQ(rc, Z_STREAM_END);
    return out;
}

// The outcome of a program run. Code stays -1 when the program did not start, took too long or
// crashed, so a check for 0 covers those cases too.
struct TRun
{
    int Code = -1;
    QByteArray Out;
};

TRun Run(const QString &program, const QStringList &args, const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    // Messages on the error channel end up in Out as well. They help in failure texts, but with
    // "unzip -p" a warning would mix into the content and make the comparison fail.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

// The independent check by Info-ZIP: one part is tested as it is, two are joined with "zip -s 0" first.
// Zip 3.0 drops the data of an entry past its second part when it joins (its own archives too), so
// longer archives are laid end to end and the entry's deflate stream is inflated by zlib directly.
QByteArray JoinedContent(const QString &zipPath, const QString &entry, int parts)
{
    const QString dir = QFileInfo(zipPath).absolutePath();
    const QString joined = dir + QStringLiteral("/joined.zip");
    QString test = zipPath;
    if (parts == 2) {
        const TRun join = Run(QStringLiteral("zip"), {QStringLiteral("-s"), QStringLiteral("0"), zipPath,
                                                      QStringLiteral("--out"), joined},
                              dir);
        EXPECT_EQ(join.Code, 0) << join.Out.toStdString();
        test = joined;
    } else if (parts > 2) {
        QByteArray all;
        // Cuts off ".zip"; the earlier parts share the rest of the name.
        const QString base = zipPath.left(zipPath.size() - 4);
        for (int i = 1; i <= parts; ++i) {
            // The last part bears the .zip name itself: three parts are read as .z01, .z02 and
            // .zip.
            QFile part(i < parts ? base + QStringLiteral(".z%1").arg(i, 2, 10, QLatin1Char('0')) : zipPath);
            EXPECT_TRUE(part.open(QIODevice::ReadOnly));
            all += part.readAll();
        }
        // A split archive starts with this four-byte mark, and the entry's local header follows at
        // offset 4.
        EXPECT_EQ(all.left(4), QByteArray("PK\x07\x08"));
        // The lengths of name and extra field stand at offsets 26 and 28 of the local header, low
        // byte first. The compressed data begins after its 30 fixed bytes and both fields: for
        // "data.bin" without an extra field at 4 + 30 + 8 = 42.
        const int nameLength = quint8(all[4 + 26]) | quint8(all[4 + 27]) << 8;
        const int extraLength = quint8(all[4 + 28]) | quint8(all[4 + 29]) << 8;
        return InflateRaw(all.mid(4 + 30 + nameLength + extraLength));
    }
    const TRun check = Run(QStringLiteral("unzip"), {QStringLiteral("-t"), test}, dir);
    EXPECT_EQ(check.Code, 0) << check.Out.toStdString();
    const TRun out = Run(QStringLiteral("unzip"), {QStringLiteral("-p"), test, entry}, dir);
    EXPECT_EQ(out.Code, 0);
    QFile::remove(joined);
    return out.Out;
}

class SplitZip : public TempEnvTest
{
};

TEST_F(SplitZip, PartsAreFullAndJoinIntoTheFile)
{
    // The sizes lie around the borders between parts. In the last case 3 * 65536 - 60 bytes leave
    // 60 free in three parts, but the directory entry (46 + 8 for the name) and the end record
    // (22) alone need 76, so a fourth part is due.
    struct Case
    {
        const char *Name;
        qint64 Size;
        bool Zip64;
        int Parts;
    };
    // Noise grows by a few bytes under deflate; the tail records need their own room.
    const Case cases[] = {
            {"empty", 0, false, 1},
            {"small", 1000, false, 1},
            {"small zip64", 1000, true, 1},
            {"just under one part", kPart - 400, false, 1},
            {"one part and a bit", kPart + 5000, false, 2},
            {"one part and a bit zip64", kPart + 5000, true, 2},
            {"two parts and a bit", 2 * kPart + 5000, false, 3},
            {"two parts and a bit zip64", 2 * kPart + 5000, true, 3},
            {"ends at a part's end", 3 * kPart - 60, false, 4},
    };
    quint32 seed = 7;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray content = Noise(c.Size, ++seed);
        const QString src = env.WriteFile(QStringLiteral("src/data.bin"), content);
        const QString zip = env.Path(QStringLiteral("out/data.zip"));
        QDir().mkpath(env.Path(QStringLiteral("out")));
        TSplitZipOptions options;
        options.PartSize = kPart;
        options.ForceZip64 = c.Zip64;
        const TSplitZipResult r = WriteSplitZip(src, QStringLiteral("data.bin"), zip, options);
        ASSERT_EQ(r.Parts.size(), c.Parts) << r.Parts.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(r.Parts.last(), zip);
        for (int i = 0; i + 1 < r.Parts.size(); ++i) {
            EXPECT_EQ(r.Parts[i], env.Path(QStringLiteral("out/data.z%1").arg(i + 1, 2, 10, QLatin1Char('0'))));
            // Every part before the last must be filled to the byte; only the last may be shorter.
            EXPECT_EQ(QFileInfo(r.Parts[i]).size(), kPart);
        }
        EXPECT_LE(QFileInfo(zip).size(), kPart);
        // Comparing inside EXPECT_TRUE keeps a failure from printing the whole binary content.
        EXPECT_TRUE(JoinedContent(zip, QStringLiteral("data.bin"), c.Parts) == content);
        // The next case uses the same names, and parts left from a longer archive would lie beside
        // its own.
        QDir(env.Path(QStringLiteral("out"))).removeRecursively();
    }
}

TEST_F(SplitZip, CompressibleDataThatWouldHaveSplitEndsAsOneOrdinaryArchive)
{
    // 8 * 65536 = 524288 bytes, eight parts' worth before compression, which shrink to less than
    // one part.
    const QByteArray content = QByteArray("abcdefgh").repeated(int(kPart));
    const QString src = env.WriteFile(QStringLiteral("text.txt"), content);
    const QString zip = env.Path(QStringLiteral("text.zip"));
    TSplitZipOptions options;
    options.PartSize = kPart;
    const TSplitZipResult r = WriteSplitZip(src, QStringLiteral("text.txt"), zip, options);
    // The single file has the plain .zip name, with no .z01 beside it.
    ASSERT_EQ(r.Parts, QStringList{zip});
    EXPECT_EQ(r.Size, content.size());
    EXPECT_LT(r.CompressedSize, kPart);
    EXPECT_TRUE(JoinedContent(zip, QStringLiteral("text.txt"), 1) == content);
}

// Three refusals: a missing source, a missing target folder, and a target name that does not end
// in .zip. Afterwards only the source file may lie in the root.
TEST_F(SplitZip, AFailureLeavesNoParts)
{
    TSplitZipOptions options;
    options.PartSize = kPart;
    EXPECT_THROW(WriteSplitZip(env.Path(QStringLiteral("missing.bin")), QStringLiteral("m"),
                               env.Path(QStringLiteral("m.zip")), options),
                 Exception);
    const QString src = env.WriteFile(QStringLiteral("a.bin"), Noise(3 * kPart, 1));
    EXPECT_THROW(WriteSplitZip(src, QStringLiteral("a.bin"), env.Path(QStringLiteral("no/such/folder/a.zip")), options),
                 Exception);
    EXPECT_THROW(WriteSplitZip(src, QStringLiteral("a.bin"), env.Path(QStringLiteral("a.tar")), options), Exception);
    EXPECT_EQ(QDir(env.Root()).entryList(QDir::Files), QStringList{QStringLiteral("a.bin")});
}

// A write that fails on the way leaves the earlier archive of that name, its parts with it, as it was.
TEST_F(SplitZip, AFailedWriteLeavesTheEarlierArchive)
{
    TSplitZipOptions options;
    options.PartSize = kPart;
    const QString src = env.WriteFile(QStringLiteral("a.bin"), Noise(3 * kPart, 2));
    const QString zip = env.Path(QStringLiteral("a.zip"));
    const TSplitZipResult earlier = WriteSplitZip(src, QStringLiteral("a.bin"), zip, options);
    // With more than two parts the earlier archive has its own a.z01 and a.z02, which the failing
    // write could damage.
    ASSERT_GT(earlier.Parts.size(), 2);
    QHash<QString, QByteArray> before;
    for (const QString &part : earlier.Parts) {
        QFile f(part);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        before.insert(part, f.readAll());
    }
    // The second part cannot be written.
    ASSERT_TRUE(QDir().mkpath(env.Path(QStringLiteral("a.z02.part"))));
    // New content from another seed makes any replaced part differ from the bytes kept in
    // "before".
    env.WriteFile(QStringLiteral("a.bin"), Noise(3 * kPart, 3));
    EXPECT_THROW(WriteSplitZip(src, QStringLiteral("a.bin"), zip, options), Exception);
    for (const QString &part : earlier.Parts) {
        QFile f(part);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll() == before.value(part)) << part.toStdString();
    }
    // A folder in the place of that part's file is what made the write fail; it goes before the
    // folder is listed.
    QDir(env.Path(QStringLiteral("a.z02.part"))).removeRecursively();
    // Listing the files also catches leftovers of the failed write, such as a first part already
    // finished under a temporary name.
    QStringList left = QDir(env.Root()).entryList(QDir::Files);
    left.sort();
    QStringList expected{QStringLiteral("a.bin")};
    for (const QString &part : earlier.Parts)
        expected << QFileInfo(part).fileName();
    expected.sort();
    EXPECT_EQ(left, expected);
}

} // namespace
