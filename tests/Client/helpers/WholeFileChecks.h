#pragma once

#include "Client/helpers/kFileHelpers.h"
#include "Platform/rtl/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

// A writer of a file the user gets, over an earlier file of that name on a disk that fails on the way,
// then onto a full disk: the earlier file stays as it was and nothing is left beside it, the failure
// names the file, a full disk says so in the session's language and leaves no file. The file's folder
// holds nothing else.
inline void ExpectWholeOrNothing(const QString &file, const std::function<void()> &write)
{
    const auto contentOf = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };
    const QString folder = QFileInfo(file).path(), name = QFileInfo(file).fileName();
    QFile::remove(file);
    {
        QFile earlier(file);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier file");
    }
    InjectFileWriteFault(file, 20, EIO);
    try {
        write();
        ADD_FAILURE() << "the failed write passed";
    } catch (const EFileWrite &e) {
        EXPECT_EQ(e.FileName, file);
        EXPECT_FALSE(e.DiskFull);
    }
    EXPECT_EQ(contentOf(), QByteArray("earlier file"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{name});

    QFile::remove(file);
    InjectFileWriteFault(file, 0, ENOSPC);
    try {
        write();
        ADD_FAILURE() << "the write onto a full disk passed";
    } catch (const EFileWrite &e) {
        EXPECT_TRUE(e.DiskFull);
        EXPECT_EQ(FileFailureText(e), QStringLiteral("Datoteke \"%1\" ni bilo mogoče zapisati: na disku ni več prostora.").arg(file));
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    InjectFileWriteFault(file, -1, 0);
}
