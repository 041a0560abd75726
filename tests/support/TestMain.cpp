// Shared main of every test executable: the offscreen platform is chosen before the application object
// exists, so no test needs a display, and one QApplication serves all tests of the executable.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace {

QtMessageHandler previousHandler = nullptr;

// The offscreen platform says so each time a tool window is shown; nothing is wrong.
void QuietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message == QLatin1String("This plugin does not support raise()"))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    previousHandler = qInstallMessageHandler(QuietHandler);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Fixed, predictable locale-independent behaviour of Qt itself.
    qputenv("LC_ALL", "C.UTF-8");
    // Qt wants a private runtime folder; the tests get their own.
    QTemporaryDir runtimeDir(QDir::tempPath() + QStringLiteral("/dvtest-runtime-XXXXXX"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir.path()));
    qputenv("DV_TEST_PROCESS_TMP", QFile::encodeName(QDir::tempPath()));
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
