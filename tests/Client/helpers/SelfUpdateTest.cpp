/*
 * Replaces an installed program with a signed download, using real files in a test folder, and
 * checks what is left on disk. Each test puts files into dl with Download, runs the replacement
 * through Update, then compares the bytes in prog, prog/Old and dl. The downloads are signed with
 * a test key whose certificate Seams hands to the code under test, so both must come from the same
 * Publisher object. The new program is a shell script that is really started, and its arguments
 * file shows that the restart took place.
 */
#include "Client/helpers/kSelfUpdate.h"

#include "Platform/rtl/Exception.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/TestPublisher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace {

// Built once per run, because a second object has another key even under the same name, and
// signatures made with one would not match the certificate of the other.
const TTestPublisher &Publisher()
{
    static const TTestPublisher p(QStringLiteral("Dalvenor Test Publisher"));
    return p;
}

// The new program records the arguments it was started with beside itself.
const QByteArray kNewProgram = "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n";

// A file that cannot be opened yields a marker text, so it cannot be mistaken for an empty file in
// a comparison.
QByteArray Bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The initialisers use env from the base class, which is constructed first. Only the installed
// program and its map are written here; the other four are just paths.
class SelfUpdate : public TempEnvTest
{
protected:
    QString exe = env.WriteFile(QStringLiteral("prog/Dalvenor"), "old program");
    QString map = env.WriteFile(QStringLiteral("prog/Dalvenor.map"), "old map");
    QString oldExe = env.Path(QStringLiteral("prog/Old/Dalvenor"));
    QString oldMap = env.Path(QStringLiteral("prog/Old/Dalvenor.map"));
    QString newExe = env.Path(QStringLiteral("dl/new.bin"));
    QString newMap = env.Path(QStringLiteral("dl/new.map"));

    void Download(const QByteArray &signedBytes, bool withMap = true)
    {
        env.WriteFile(QStringLiteral("dl/new.bin"), signedBytes);
        if (withMap)
            env.WriteFile(QStringLiteral("dl/new.map"), "new map");
    }
    // Changes only the accepted publishers and leaves the default file operations in place.
    TSelfUpdateSeams Seams() const
    {
        TSelfUpdateSeams s;
        s.Publishers = {Publisher().CertificatePem};
        return s;
    }
    // An empty result means that no Exception was thrown. The tests compare the message otherwise.
    QString Update(const TSelfUpdateSeams &seams)
    {
        try {
            ReplaceExecutableAndRestart(exe, newExe, newMap, QStringLiteral("-U demo \"two words\""), seams);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    }
    // The restarted program is a separate process, so its file is polled for up to 10 seconds. The
    // shell creates the file before printf fills it, hence the short extra sleep. On a timeout the
    // result is the marker from Bytes.
    QByteArray RecordedArguments() const
    {
        const QString args = exe + QStringLiteral(".args");
        QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(args) && !deadline.hasExpired())
            QThread::msleep(20);
        QThread::msleep(50); // the script writes its one line at once
        return Bytes(args);
    }
};

TEST_F(SelfUpdate, FirstAndSecondUpdateSwapAndRestart)
{
    Download(Publisher().Sign(kNewProgram));
    ASSERT_EQ(Update(Seams()), QString());
    EXPECT_EQ(Bytes(exe), kNewProgram);
    EXPECT_TRUE(QFileInfo(exe).isExecutable());
    EXPECT_EQ(Bytes(map), "new map");
    EXPECT_EQ(Bytes(oldExe), "old program");
    EXPECT_EQ(Bytes(oldMap), "old map");
    // The quoted pair in the argument string arrives as one argument, so the script writes three
    // lines.
    EXPECT_EQ(RecordedArguments(), "-U\ndemo\ntwo words\n");
    EXPECT_FALSE(QFileInfo::exists(newExe + QStringLiteral(".checked")));

    // The second update drops the copies of the first.
    QFile::remove(exe + QStringLiteral(".args"));
    // The added shell comment changes the bytes but not what the script does, so the two versions
    // can be told apart.
    Download(Publisher().Sign(kNewProgram + "# second\n"));
    ASSERT_EQ(Update(Seams()), QString());
    // Only one earlier generation is kept: the first update's program has taken the place of "old
    // program".
    EXPECT_EQ(Bytes(oldExe), kNewProgram);
    EXPECT_EQ(Bytes(oldMap), "new map");
    EXPECT_EQ(Bytes(exe), kNewProgram + "# second\n");
    EXPECT_EQ(RecordedArguments(), "-U\ndemo\ntwo words\n");
}

TEST_F(SelfUpdate, WithoutMapFilesOnlyTheProgramMoves)
{
    QFile::remove(map);
    Download(Publisher().Sign(kNewProgram), false);
    ASSERT_EQ(Update(Seams()), QString());
    EXPECT_EQ(Bytes(exe), kNewProgram);
    EXPECT_FALSE(QFileInfo::exists(map));
    EXPECT_FALSE(QFileInfo::exists(oldMap));
    EXPECT_EQ(Bytes(oldExe), "old program");
    // The result is not needed. The call waits for the started script to write its file before the
    // test ends.
    RecordedArguments();
}

TEST_F(SelfUpdate, ARefusedDownloadMovesNothingAndGoes)
{
    const TTestPublisher stranger(QStringLiteral("Dalvenor Test Publisher")); // same name, other key
    QByteArray altered = Publisher().Sign(kNewProgram);
    // One letter changes after signing, so the signature no longer fits the content while the
    // length stays the same.
    altered[altered.indexOf("printf")] = 'P';
    const struct
    {
        const char *Name;
        QByteArray Download;
    } cases[] = {
            {"unsigned", kNewProgram},
            {"other publisher", stranger.Sign(kNewProgram)},
            {"one byte altered", altered},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Download(c.Download);
        const QString error = Update(Seams());
        EXPECT_TRUE(error.startsWith(QStringLiteral("Upgrade failed!\r\nThe new program \"") + newExe)) << error.toStdString();
        EXPECT_EQ(Bytes(exe), "old program");
        EXPECT_EQ(Bytes(map), "old map");
        // The folder for old copies is not even created, so the refusal comes before the first
        // move.
        EXPECT_FALSE(QFileInfo::exists(env.Path(QStringLiteral("prog/Old"))));
        // Both downloaded files are removed, the map too, which is why each round calls Download
        // again.
        EXPECT_EQ(QDir(env.Path(QStringLiteral("dl"))).entryList(QDir::Files), QStringList());
    }
}

TEST_F(SelfUpdate, AnOldCopyThatCannotBeDeletedStopsBeforeAnythingMoves)
{
    // A folder in the way cannot be removed as a file, whoever runs the test.
    for (const QString &blocked : {oldExe, oldMap}) {
        SCOPED_TRACE(blocked.toStdString());
        // Clears what the previous round blocked, so that just one of the two paths is in the way.
        QDir(env.Path(QStringLiteral("prog/Old"))).removeRecursively();
        QDir().mkpath(blocked);
        // WriteFile gets a path relative to the root, so the absolute one is converted. The file
        // inside keeps the folder from being empty.
        env.WriteFile(QDir(env.Root()).relativeFilePath(blocked) + QStringLiteral("/inside"), "x");
        Download(Publisher().Sign(kNewProgram));
        const QString error = Update(Seams());
        // The comparison stops before the reason, whose wording comes from the system.
        EXPECT_TRUE(error.startsWith(QStringLiteral("Upgrade failed!\r\nDelete file \"") + blocked + QStringLiteral("\" failed: ")))
                << error.toStdString();
        EXPECT_EQ(Bytes(exe), "old program");
        EXPECT_EQ(Bytes(map), "old map");
    }
}

TEST_F(SelfUpdate, AFailedCopyPutsTheOldProgramBack)
{
    for (int failing : {1, 2}) { // the program's copy, the map's copy
        SCOPED_TRACE(failing);
        Download(Publisher().Sign(kNewProgram));
        TSelfUpdateSeams seams = Seams();
        int copies = 0;
        // Taken before the seam is replaced, so the lambda can still reach the real copy.
        const auto copy = seams.Files.Copy;
        seams.Files.Copy = [&](const QString &from, const QString &to, QString &error) {
            // The program is copied first and the map second. With failing at 2 the new program is
            // already in place and has to be taken back as well.
            if (++copies == failing) {
                copy(from, to, error); // leaves a file behind, as a broken copy does
                error = QStringLiteral("No space left on device");
                return false;
            }
            return copy(from, to, error);
        };
        const QString error = Update(seams);
        const QString from = failing == 1 ? newExe : newMap, to = failing == 1 ? exe : map;
        EXPECT_EQ(error, QStringLiteral("Upgrade failed!\r\nCopy file \"%1\" to \"%2\" failed: No space left on device")
                                 .arg(from, to));
        EXPECT_EQ(Bytes(exe), "old program");
        EXPECT_EQ(Bytes(map), "old map");
        // This file would exist if the new program had been started after the failed copy.
        EXPECT_FALSE(QFileInfo::exists(exe + QStringLiteral(".args")));
    }
}

} // namespace
