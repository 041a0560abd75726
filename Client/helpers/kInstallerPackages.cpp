/*
 * Installs and removes installer packages, starts outside programs and waits for them, finds the
 * program that opens a file type, and compares dotted versions. The package functions catch
 * exceptions and answer false; InstallMsiPackage also fills the error text, from the log through
 * ReadInstallerLog where there is one. ShellOpenExecutable looks in the registry classes first and
 * then at the desktop's default, and both ways end in CommandProgram. ShellExecuteAndWait runs a
 * nested event loop in a widget application and blocks elsewhere, while the version functions
 * share one walk over padded parts.
 */
#include "Client/helpers/kInstallerPackages.h"

#include "Client/helpers/TWaitMessage.h"
#include "Client/helpers/kProjectFolders.h"
#include "Platform/os/Installer.h"
#include "Platform/os/Registry.h"
#include "Platform/rtl/AnsiText.h"
#include "Platform/rtl/Exception.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

bool InstallMsiPackage(const QString &logName, int logNumber, const QString &packagePath, QString &errorText,
                       bool noUserInterface, const QString &properties)
{
    errorText.clear();
    // Declared outside the try so that the handler can tell whether a log name was reached; it
    // stays empty when creating the installer or the name fails.
    QString logFile;
    try {
        TInstaller installer;
        installer.UILevel = noUserInterface ? 2 : 5;
        logFile = CreateTempFileName(logName, logNumber) + QStringLiteral(".log");
        // Logging is switched on before the install, as the handler below reads its error text
        // from this file.
        installer.EnableLog(QStringLiteral("emo"), logFile);
        installer.InstallProduct(packagePath, properties);
        return true;
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        // The log is preferred to the exception's own message. If reading it fails, the read error
        // is reported, and the file is removed in either case.
        if (!logFile.isEmpty() && QFileInfo::exists(logFile)) {
            try {
                errorText = ReadInstallerLog(logFile);
            } catch (const std::exception &readError) {
                errorText = QString::fromUtf8(readError.what());
            }
            QFile::remove(logFile);
        } else {
            errorText = message;
        }
        if (!errorText.isEmpty())
            errorText += QStringLiteral("\r\n");
        return false;
    }
}

QString ReadInstallerLog(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
    // These two bytes choose the decoder. After a byte-order mark they are dropped; otherwise they
    // are the start of the text and are put back in front of the rest.
    const QByteArray head = f.read(2);
    QString text;
    if (head == QByteArray("\xFF\xFE", 2) || head == QByteArray("\xFE\xFF", 2)) {
        QStringDecoder decode(head[0] == '\xFF' ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        text = decode(f.readAll());
    } else {
        // The installers of this system write their 8-bit logs in its code page.
        text = FromAnsi(head + f.readAll());
    }
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the break that ends the last line starts none
    QStringList kept;
    for (const QString &line : lines)
        if (!line.contains(QLatin1String("===")))
            kept << line;
    return kept.join(QStringLiteral("\r\n"));
}

bool UninstallRelatedProducts(const QString &upgradeCode)
{
    try {
        TInstaller installer;
        installer.Version();
        // An exception ends the loop, so products already removed stay removed and the later ones
        // are not tried. An upgrade code without products counts as success.
        for (const QString &code : installer.RelatedProducts(upgradeCode)) {
            installer.UILevel = 2;
            installer.ConfigureProduct(code, 0, 2);
        }
        return true;
    } catch (const std::exception &) {
        return false; // the callers only learn whether it worked
    }
}

bool MsiComponentHasClients(const QString &componentCode)
{
    try {
        return TInstaller().ComponentClients(componentCode).size() > 0;
    } catch (const std::exception &) {
        return false; // a component the store cannot tell about counts as unused
    }
}

QString CommandProgram(const QString &command)
{
    QString c = command.trimmed();
    // A quoted path may hold blanks, and a missing closing quote takes the whole rest. Without
    // quotes the first blank ends the program: soffice --writer %U gives soffice.
    if (c.startsWith(QLatin1Char('"'))) {
        c.remove(0, 1);
        const qsizetype end = c.indexOf(QLatin1Char('"'));
        return end < 0 ? c : c.left(end);
    }
    const qsizetype blank = c.indexOf(QLatin1Char(' '));
    return blank < 0 ? c : c.left(blank);
}

namespace {

// The desktop's default application for the MIME type, through xdg-mime and its desktop entry.
QString DesktopDefaultProgram(const QString &mimeType)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty() || mimeType.isEmpty())
        return QString();
    QProcess p;
    p.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // After a timeout of 10 seconds the child is killed and waited for, so that the QProcess is
    // not destroyed while it still runs.
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished();
        return QString();
    }
    const QString entry = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    // The answer must be the bare name of a desktop entry, which is then looked up in the
    // applications folders; a path is not accepted.
    if (entry.isEmpty() || entry.contains(QLatin1Char('/')))
        return QString();
    const QString path = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, entry);
    if (path.isEmpty())
        return QString();
    QFile desktop(path);
    if (!desktop.open(QIODevice::ReadOnly))
        return QString();
    QString exec;
    // Other groups of a desktop entry, such as its actions, can have Exec lines too. Only the main
    // group counts, and its first non-empty Exec wins.
    bool inEntry = false;
    for (const QString &raw : QString::fromUtf8(desktop.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(QLatin1String("Exec=")) && exec.isEmpty())
            exec = line.mid(5);
    }
    const QString program = CommandProgram(exec);
    if (program.isEmpty() || program.startsWith(QLatin1Char('/')))
        return program;
    // A bare name is turned into a full path where the search finds one and is otherwise returned
    // as it stands.
    const QString found = QStandardPaths::findExecutable(program);
    return found.isEmpty() ? program : found;
}

} // namespace

QString ShellOpenExecutable(const QString &classKey)
{
    TRegistry reg(HKEY_CLASSES_ROOT);
    QString className;
    // Two steps: the key of the file type names a class, and the open command of that class names
    // the program.
    if (reg.OpenKeyReadOnly(QLatin1Char('\\') + classKey)) {
        className = reg.ReadString(QString());
        reg.CloseKey();
    }
    if (!className.isEmpty() && reg.OpenKeyReadOnly(QLatin1Char('\\') + className + QStringLiteral("\\Shell\\Open\\Command"))) {
        const QString program = CommandProgram(reg.ReadString(QString()));
        if (!program.isEmpty())
            return program;
    }
    QString mimeType;
    // The word in front makes ".pdf" an extension rather than the name of a hidden file. Only the
    // name is matched, as there is no such file to look into.
    if (classKey.startsWith(QLatin1Char('.')))
        mimeType = QMimeDatabase().mimeTypeForFile(QStringLiteral("file") + classKey, QMimeDatabase::MatchExtension).name();
    else if (classKey.contains(QLatin1Char('/')))
        mimeType = classKey;
    // This is Qt's answer for an unknown type, so a default application for it would say nothing
    // about the file.
    if (mimeType == QLatin1String("application/octet-stream"))
        return QString();
    return DesktopDefaultProgram(mimeType);
}

int ShellExecuteAndWait(const QString &program, const QString &parameters, QWidget *ownerWindow, bool elevated)
{
    // Quotes keep blanks together: a "b c" gives the two arguments a and b c.
    return ShellExecuteAndWait(program, QProcess::splitCommand(parameters), ownerWindow, elevated);
}

int ShellExecuteAndWait(const QString &program, const QStringList &arguments, QWidget *ownerWindow, bool elevated)
{
    QString executable = program;
    // A name without a slash is searched for in the PATH; one with a slash is used as given.
    if (!program.contains(QLatin1Char('/'))) {
        executable = QStandardPaths::findExecutable(program);
        if (executable.isEmpty())
            throw Exception(QStringLiteral("The program \"%1\" was not found.").arg(program));
    }
    QProcess process;
    if (elevated) {
        const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        if (pkexec.isEmpty())
            throw Exception(QStringLiteral("The program \"%1\" must run with administrator rights, which needs pkexec; "
                                           "pkexec is not installed.")
                                    .arg(program));
        process.setProgram(pkexec);
        // pkexec does not start the program in the caller's working directory, so a relative path
        // has to be made absolute first.
        process.setArguments(QStringList{QFileInfo(executable).absoluteFilePath()} + arguments);
    } else {
        process.setProgram(executable);
        process.setArguments(arguments);
    }
    process.start();
    if (!process.waitForStarted(-1))
        throw Exception(QStringLiteral("The program \"%1\" could not be started: %2").arg(program, process.errorString()));

    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer killTimer;
        killTimer.setSingleShot(true);
        QObject::connect(&killTimer, &QTimer::timeout, &process, &QProcess::kill);
        // Held by a QPointer because the window may be deleted while the loop runs; it is tested
        // again before closing.
        QPointer<TWaitMessage> wait = OpenWaitMessage(
                QStringLiteral("Počakajte, da se program %1 konča ...").arg(QFileInfo(program).fileName()), nullptr);
        if (wait) {
            if (ownerWindow && wait->parentWidget() != ownerWindow)
                wait->move(ownerWindow->geometry().center() - wait->rect().center());
            // The window may outlive this call until its deferred deletion: it must not reach a process gone.
            wait->ShowCancelButton(QStringLiteral("Prekliči"), [p = QPointer<QProcess>(&process), t = QPointer<QTimer>(&killTimer)] {
                if (!p || !t)
                    return;
                p->terminate();
                t->start(5000);
            });
        }
        // If the process has already ended, its quit came before exec and is lost, and the loop
        // would have nothing to end it.
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        killTimer.stop();
        if (wait) {
            TWaitMessage *w = wait.data();
            CloseWaitMessage(w, nullptr);
        }
    } else {
        process.waitForFinished(-1);
    }
    // The loop can also be ended from elsewhere, for instance when the application quits. The exit
    // code is valid only after the process has finished.
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

namespace {

// The next part of a dotted version, taken from the text with its ".", left-padded to four characters.
QString TakePart(QString &text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    QString part = dot < 0 ? text : text.left(dot);
    text = dot < 0 ? QString() : text.mid(dot + 1);
    // Padding makes a text comparison follow the numbers: "0010" sorts after "0009", while "10"
    // would sort before "9".
    return part.size() >= 4 ? part : QString(4 - part.size(), QLatin1Char('0')) + part;
}

// The walk both comparisons share: the first padded parts that differ (or the last ones compared).
int CompareWalk(QString current, QString candidate)
{
    QString a = TakePart(current), b = TakePart(candidate);
    // A part the candidate does not have counts as "0000". For 1.9 and 1.10 the first parts are
    // equal and 0010 against 0009 decides for the candidate.
    while (!current.isEmpty() && a == b) {
        a = TakePart(current);
        b = TakePart(candidate);
    }
    return QString::compare(b, a);
}

} // namespace

bool IsNewerVersion(const QString &current, const QString &candidate)
{
    const QString c = current.trimmed(), n = candidate.trimmed();
    if (n.isEmpty())
        return false;
    // With no current version, any candidate that is not empty is newer.
    if (c.isEmpty())
        return true;
    if (c == n)
        return false;
    return CompareWalk(c, n) > 0;
}

bool IsOlderVersion(const QString &current, const QString &candidate)
{
    const QString c = current.trimmed(), n = candidate.trimmed();
    // Without both versions nothing is older. Equal versions are neither newer nor older, so this
    // is not the negation of IsNewerVersion.
    if (c.isEmpty() || n.isEmpty() || c == n)
        return false;
    return CompareWalk(c, n) < 0;
}
