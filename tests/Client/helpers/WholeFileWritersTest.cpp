// The writers of files the user gets, each onto a disk that fails on the way and onto a full one: the
// earlier file of that name stays as it was, nothing is left beside it, and the failure names the file
// (a full disk as such). A move across file systems is a whole copy.
#include "Client/documents/kSignatureE.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kFileHelpers.h"
#include "Platform/os/ZipArchive.h"
#include "Platform/os/ZipBytes.h"
#include "Platform/report/QRPages.h"
#include "Platform/richtext/RichEdit.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/WholeFile.h"

#include "tests/Client/helpers/WholeFileChecks.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <functional>

namespace {

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct TWriterCase
{
    const char *Name;
    std::function<void(const QString &file, const QString &source)> Write;
};

class WholeFileWriters : public TempEnvTest
{
};

TEST_F(WholeFileWriters, AFailingWriteLeavesTheEarlierFileAndAFullDiskNoFile)
{
    const QByteArray content = QByteArray("vsebina dokumenta ").repeated(40);
    const TWriterCase cases[] = {
            {"a Base64 text", [&](const QString &file, const QString &) { WriteBase64ToFile(QString::fromLatin1(content.toBase64()), file); }},
            {"a file with its attributes",
             [&](const QString &file, const QString &) { WriteFileWithAttributes(file, QString::fromLatin1(content.toBase64()), QString()); }},
            {"a copy", [](const QString &file, const QString &source) { CopyFileOver(source, file); }},
            {"a rich text saved",
             [&](const QString &file, const QString &) {
                 TRichEdit edit;
                 edit.PlainText = true;
                 edit.setPlainText(QString::fromLatin1(content));
                 edit.SaveToFile(file);
             }},
            {"a printout as PDF", [](const QString &file, const QString &) { QRPages::WritePdf({}, file, QStringLiteral("Seznam")); }},
            {"a drawn signature",
             [](const QString &file, const QString &) {
                 TkSignatureEdit signature;
                 signature.resize(120, 40);
                 signature.SaveSignatureToFile(file);
             }},
            {"an archive's file unpacked",
             [&](const QString &file, const QString &) {
                 const QString zip = env.WriteFile(QStringLiteral("paket.zip"), ZipOneEntry(QFileInfo(file).fileName(), content));
                 ExtractZip(zip, QFileInfo(file).path(), false);
             }},
    };
    const QString folder = env.Path(QStringLiteral("izvoz"));
    QDir().mkpath(folder);
    const QString source = env.WriteFile(QStringLiteral("vir.bin"), content);
    for (const TWriterCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = folder + QStringLiteral("/dokument.png");
        ExpectWholeOrNothing(file, [&] { c.Write(file, source); });
        // Without a fault the writer makes the file.
        c.Write(file, source);
        EXPECT_GT(QFileInfo(file).size(), 0);
    }
}

TEST_F(WholeFileWriters, AMoveReplacesTheTargetInOneStepAndAcrossFileSystemsCopiesItWhole)
{
    const QString target = env.WriteFile(QStringLiteral("cilj/racun.pdf"), "earlier document");
    const QString source = env.WriteFile(QStringLiteral("prenos/racun.pdf"), "new document");
    MoveOrCopyFileOver(source, target);
    EXPECT_EQ(ReadAll(target), QByteArray("new document"));
    EXPECT_FALSE(QFileInfo::exists(source));

    // A source that is not there: the target stays, the failure names the source.
    try {
        MoveOrCopyFileOver(source, target);
        ADD_FAILURE() << "a missing source moved";
    } catch (const EFileWrite &) {
        ADD_FAILURE() << "a missing source is no write failure of the target";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(source)) << e.Message().toStdString();
    }
    EXPECT_EQ(ReadAll(target), QByteArray("new document"));

    // Shared memory is a file system of its own on most machines: the move there is a copy.
    const QString shm = QStringLiteral("/dev/shm");
    if (!QFileInfo(shm).isWritable() || QStorageInfo(shm).device() == QStorageInfo(env.Root()).device())
        GTEST_SKIP() << "no second file system to move across";
    const QString other = shm + QStringLiteral("/dv-move-%1.pdf").arg(QCoreApplication::applicationPid());
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("document from elsewhere");
    }
    InjectFileWriteFault(target, 4, EIO);
    EXPECT_THROW(MoveOrCopyFileOver(other, target), EFileWrite);
    EXPECT_EQ(ReadAll(target), QByteArray("new document"));
    EXPECT_TRUE(QFileInfo::exists(other)) << "the source stays when the copy failed";
    InjectFileWriteFault(target, -1, 0);
    MoveOrCopyFileOver(other, target);
    EXPECT_EQ(ReadAll(target), QByteArray("document from elsewhere"));
    EXPECT_FALSE(QFileInfo::exists(other));
    EXPECT_EQ(QDir(env.Path(QStringLiteral("cilj"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("racun.pdf")});
}

} // namespace
