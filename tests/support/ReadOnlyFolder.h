#pragma once

// Folders that may not be written, for a test process that runs as root (which a file mode does not
// stop): the test binary runs one of its cases again in a private mount namespace with the folder
// bind-mounted read-only over itself, and DV_TEST_READONLY_DIR naming it. The inner case skips itself
// in an ordinary run.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

// The inner run's exit code (0 when its case passed).
inline int RunCaseWithReadOnlyFolder(const QString &folder, const QString &gtestFilter)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DV_TEST_READONLY_DIR"), folder);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                                        QStringLiteral("mount --bind -o ro \"$0\" \"$0\" && exec \"$1\" --gtest_filter=\"$2\""),
                                        folder, QCoreApplication::applicationFilePath(), gtestFilter});
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return -2;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The folder of the inner run, or "" in an ordinary run.
inline QString ReadOnlyTestFolder() { return qEnvironmentVariable("DV_TEST_READONLY_DIR"); }
