/*
 * Runs the whole client program inside the test process and plays a person at its screen.
 * RunProgram keeps the program on the calling thread while a second thread runs the case's script;
 * the script reads widgets through blocking calls into the program's thread and sends mouse and
 * key input as queued ones. The program's message, file, folder, print and colour dialogs open no
 * window: they wait in a list under one lock until the script answers them. The environment, the
 * servers and their profiles must be in place before the program runs. A failed step travels as a
 * TWalkFailure on the script's thread, and RunProgram reports it to gtest after the program has
 * ended. The functions at the end read back what the program produced, mails and PDFs, with
 * external tools.
 */
#include "tests/walk/Walk.h"
#include "tests/walk/WalkUrls.h"

#include "Client/session/TksDM.h"
#include "Client/shell/kProgramMain.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/dbctrls/DBGrid.h"
#include "Platform/ui/DialogService.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <chrono>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to execve, so a child starts with the variables that the walk has set in this process up
// to the fork.
extern char **environ;

namespace {

using namespace std::chrono_literals;

// Brings captions into the one form in which the script names them. simplified() also trims the
// ends and turns each run of spaces or line breaks into one space. Traced: "R&&D  &plan" becomes
// "R\x01D  &plan", then "R\x01D  plan", then "R&D  plan", and at last "R&D plan".
QString Plain(QString caption)
{
    // "&Shrani" as the user reads it; "&&" is a shown "&".
    caption.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    // The "&&" pairs are already parked as character 1; removed in one go with the rest, a shown
    // "&" would be lost together with the mnemonic marks.
    caption.remove(QLatin1Char('&'));
    caption.replace(QChar(1), QLatin1Char('&'));
    return caption.simplified();
}

// The captions are English whatever language the program speaks, so a script answers such a box
// with "Yes" or "No" in each language. An id without a case of its own is shown as its number,
// which keeps the button pressable through Answer.
QString BoxButtonCaption(int id)
{
    switch (id) {
    case IDOK: return QStringLiteral("OK");
    case IDCANCEL: return QStringLiteral("Cancel");
    case IDABORT: return QStringLiteral("Abort");
    case IDRETRY: return QStringLiteral("Retry");
    case IDIGNORE: return QStringLiteral("Ignore");
    case IDYES: return QStringLiteral("Yes");
    case IDNO: return QStringLiteral("No");
    default: return QString::number(id);
    }
}

// A child process (a stand-in server) whose output goes to a file; ended when the object goes.
class TChild
{
public:
    // All strings and the argv table are built before the fork. In a process with several threads,
    // the child may make just plain system calls until execve, so it must not allocate memory.
    // argv points into bytes, which therefore has to stay unchanged until then. The program is
    // given to execve as it stands, with no search along PATH, so callers pass a full path.
    TChild(const QString &program, const QStringList &args, const QString &log)
        : logFile(log)
    {
        const QByteArray logPath = QFile::encodeName(log);
        std::vector<QByteArray> bytes;
        bytes.push_back(QFile::encodeName(program));
        for (const QString &a : args)
            bytes.push_back(a.toUtf8());
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            // The stand-in ends with the case's process, however that ends (a hung case's time-out too).
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The log is emptied at the start, so WaitFor cannot take an earlier server's line for
            // this one's. Standard output and errors share the file, which lets a failure show
            // both. The exit code 127 follows the shell's habit for a program that could not be
            // run.
            const int out = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            ::execve(argv[0], argv.data(), environ);
            ::_exit(127);
        }
    }
    ~TChild()
    {
        // The check matters beyond tidiness: kill with a pid of -1 would signal each process this
        // user may signal.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            // Gives the child about 5 s (50 looks, 100 ms apart) to end on SIGTERM and then kills
            // it. The destructor returns only after the child has been reaped, so the port and
            // files it held are free for a successor.
            for (int i = 0; i < 50; ++i) {
                if (::waitpid(pid, &status, WNOHANG) == pid)
                    return;
                std::this_thread::sleep_for(100ms);
            }
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
    // Each object owns its process: a copy would signal and reap the same pid a second time.
    TChild(const TChild &) = delete;
    TChild &operator=(const TChild &) = delete;

    // Waits until the log holds the text; gives the log's line holding it.
    QString WaitFor(const QString &text, std::chrono::milliseconds wait)
    {
        // The wait ends in three ways: the text stands in a finished line, the child has ended, or
        // the time is up. The last two both lead to the exception below, which carries the whole
        // log.
        const auto end = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < end) {
            QFile f(logFile);
            if (f.open(QIODevice::ReadOnly)) {
                const QString all = QString::fromUtf8(f.readAll());
                const qsizetype at = all.indexOf(text);
                if (at >= 0) {
                    // A line counts once its line break is written; before that, a port number
                    // might be there by half. The result runs from the text found to the end of
                    // the line, not from the line's start, and StartServers relies on this when it
                    // takes the words after "listening ".
                    const qsizetype lineEnd = all.indexOf(QLatin1Char('\n'), at);
                    if (lineEnd > 0)
                        return all.mid(at, lineEnd - at);
                }
            }
            int status = 0;
            // This call also reaps a child that has ended. The pid is then forgotten, because the
            // system may give the number to another process, which the destructor would signal.
            if (pid <= 0 || ::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        QFile f(logFile);
        f.open(QIODevice::ReadOnly);
        throw TWalkFailure(QStringLiteral("the stand-in did not start: %1").arg(QString::fromUtf8(f.readAll())).toStdString());
    }

private:
    // -1 when there is no child to end: the fork failed, or WaitFor has already reaped it.
    pid_t pid = -1;
    QString logFile;
};

// Waits for the tool's end and gives its exit code, or -1 when it could not be started, ran longer
// than 120 s or crashed. Errors are merged into the output, so that a message built from it tells
// the cause. After a time-out or a failed start, output keeps what the caller had in it.
int RunScriptTool(const QString &program, const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return -1;
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// The case's state: its folders, the stand-ins, the dialogs waiting for the user, the user's last step.

struct TPendingBox
{
    // One dialog, shared by two threads: the program's call waits on it in WaitAnswer while the
    // script finds it in the list and answers it. Both hold a shared_ptr, since the entry leaves
    // the list before the program has read the answer. Once it is queued, its fields change under
    // TState::lock.
    TWalkBox Box;
    // Filled for message boxes alone. A print dialog lists its printers as Buttons without
    // Results, so it is answered by name through AnswerPrinter, not through Answer.
    std::vector<int> Results; // a box's button results, as Buttons stands
    // Set by WaitBox. Answer and AnswerPath take just boxes that are marked so, and
    // CheckNoUnexpectedBox fails the case over one that is not.
    bool Seen = false;        // the user waited for it
    bool Answered = false;
    bool Returned = false;    // the program's call came back with the answer
    int Result = 0;
    QString Path;             // file and folder dialogs
    bool PathGiven = false;
};

// Shared by the program's thread, the user's thread and the watchdog. The lock guards boxes,
// lastBoxText and step; the three flags are atomic, so that waiting loops can look at them without
// it.
struct Walk::TState
{
    // Declared first and therefore destroyed last, after the servers that write into the folder.
    QTemporaryDir root{QDir::tempPath() + QStringLiteral("/dvwalk-XXXXXX")};
    // A place may be empty while the application server is stopped. Places are never removed one
    // by one, because appServer is an index into this list.
    std::vector<std::unique_ptr<TChild>> children;
    int appPort = 0, newerPort = 0, smtpPort = 0;
    QString printServer; // host:port of the case's print server
    size_t appServer = 0; // its place among the children

    std::mutex lock;
    std::deque<std::shared_ptr<TPendingBox>> boxes; // shown, not yet answered
    QString lastBoxText = QStringLiteral("(none)");
    QString step = QStringLiteral("starting the program");
    // Set once the script has failed. Each dialog that waits, and each one that opens later, then
    // closes unanswered, so the program can find its way out.
    std::atomic<bool> aborted{false};
    // Set when the program's main function has returned. The script's waiting loops watch it, and
    // RunProgram joins the script's thread only after setting it.
    std::atomic<bool> programEnded{false};
    std::atomic<bool> programStarted{false};
    TWalkUser user;
    TWalkDesktop desktop;

    QString Path(const QString &rel) const { return root.path() + QLatin1Char('/') + rel; }
};

// The dialog service of the walk: every dialog waits, shown, for the user's answer.
class TWalkDialogs : public TDialogService
{
public:
    explicit TWalkDialogs(Walk::TState &s) : state(s) {}

    int MessageBox(const TMessageBoxRequest &request) override
    {
        auto p = std::make_shared<TPendingBox>();
        p->Box.Kind = QStringLiteral("box");
        p->Box.Caption = request.Caption;
        p->Box.Text = request.Text;
        for (int id : request.Buttons()) {
            p->Box.Buttons << BoxButtonCaption(id);
            p->Results.push_back(id);
        }
        // No answer means that the walk was given up. The box then ends as the Escape key would
        // end it; one without an escape button (0) gives its default button, as the caller needs
        // some button's id.
        if (!WaitAnswer(p))
            return request.EscapeButton() ? request.EscapeButton() : request.DefaultButton();
        return p->Result;
    }

    int MessageDialog(const TMessageDialogRequest &request) override
    {
        auto p = std::make_shared<TPendingBox>();
        p->Box.Kind = QStringLiteral("box");
        p->Box.Caption = request.Caption.isEmpty() ? DefaultDialogCaption(request.Type) : request.Caption;
        p->Box.Text = request.Text;
        for (size_t i = 0; i < request.Buttons.size(); ++i) {
            // A caption of the program's own wins over the standard one at the same place. The
            // list of captions may be shorter than the list of buttons: value() gives an empty
            // text past its end. Through Plain, "&Shrani" is pressed as "Shrani".
            const QString own = request.ButtonCaptions.value(qsizetype(i));
            p->Box.Buttons << Plain(own.isEmpty() ? DefaultButtonCaption(request.Buttons[i]) : own);
            p->Results.push_back(ModalResultOf(request.Buttons[i]));
        }
        if (!WaitAnswer(p))
            return ModalResultOf(request.CancelButton);
        return p->Result;
    }

    bool OpenFile(const TFileDialogRequest &request, QStringList &files) override
    {
        QString path;
        if (!PathDialog(QStringLiteral("open file"), request, path))
            return false;
        // Several files come as one answer with a path on each line: "/a/1.txt\n/a/2.txt" gives
        // two files.
        files = path.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return true;
    }

    bool SaveFile(const TFileDialogRequest &request, QString &file) override
    {
        if (!PathDialog(QStringLiteral("save file"), request, file))
            return false;
        // The dialog's file type follows the name's extension, as the user picks it beside the name.
        if (request.ChosenFilterIndex) {
            *request.ChosenFilterIndex = request.FilterIndex;
            // The filter is a row of pairs, a name and its masks. With
            // "PDF|*.pdf|Excel|*.xls;*.xlsx" and the answer "list.xlsx", the pair at 0 does not
            // match, the one at 2 does by its second mask, and the index becomes 2 / 2 + 1 = 2,
            // counted from 1. When no mask matches, the request's own FilterIndex stays.
            const QStringList parts = request.Filter.split(QLatin1Char('|'));
            const QString ext = QFileInfo(file).suffix().toLower();
            for (int i = 0; i + 1 < parts.size(); i += 2)
                for (const QString &mask : parts[i + 1].split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
                    if (mask.trimmed().toLower() == QStringLiteral("*.") + ext) {
                        *request.ChosenFilterIndex = i / 2 + 1;
                        return true;
                    }
        }
        return true;
    }

    bool BrowseFolder(const TFolderDialogRequest &request, QString &folder) override
    {
        auto p = std::make_shared<TPendingBox>();
        p->Box.Kind = QStringLiteral("folder");
        p->Box.Caption = request.Title;
        p->Box.InitialDir = request.InitialFolder;
        // An empty path is the script's way to press Cancel; the caller's folder is then left as
        // it was.
        if (!WaitAnswer(p) || p->Path.isEmpty())
            return false;
        folder = p->Path;
        return true;
    }

    bool PrintDialog(TPrintDialogRequest &request) override
    {
        auto p = std::make_shared<TPendingBox>();
        p->Box.Kind = QStringLiteral("print");
        p->Box.Caption = QStringLiteral("Print");
        p->Box.Buttons = request.Printers;
        if (!WaitAnswer(p) || p->Path.isEmpty())
            return false;
        // The script answers with a printer's name, not with its number. A name that is not in the
        // list gives -1, and the dialog counts as cancelled.
        request.PrinterIndex = int(request.Printers.indexOf(p->Path));
        return request.PrinterIndex >= 0;
    }

    // The program's own forms are real widgets and run in Qt's modal loop. The script finds them
    // with Window or WindowShowing and works on their fields and buttons; they never enter the
    // list of boxes.
    int ExecModalForm(QDialog *form) override { return qt.ExecModalForm(form); }

    bool ChooseColor(TColorDialogRequest &request) override
    {
        auto p = std::make_shared<TPendingBox>();
        p->Box.Kind = QStringLiteral("colour");
        p->Box.Caption = QStringLiteral("Color");
        if (!WaitAnswer(p) || p->Path.isEmpty())
            return false;
        // The colour comes as a decimal number in text form. Text that is not a number gives 0 and
        // still counts as a choice.
        request.Color = p->Path.toInt();
        return true;
    }

private:
    // Shared by OpenFile and SaveFile, which differ in the kind shown and in what they make of the
    // answer. An empty path means Cancel, and path is then left untouched.
    bool PathDialog(const QString &kind, const TFileDialogRequest &request, QString &path)
    {
        auto p = std::make_shared<TPendingBox>();
        p->Box.Kind = kind;
        p->Box.Caption = request.Title;
        p->Box.Text = request.FileName;
        p->Box.InitialDir = request.InitialDir;
        p->Box.Filter = request.Filter;
        if (!WaitAnswer(p) || p->Path.isEmpty())
            return false;
        path = p->Path;
        return true;
    }

    // Shows the dialog to the user and lets the program run until it is answered; false when the walk
    // was given up meanwhile.
    bool WaitAnswer(const std::shared_ptr<TPendingBox> &p)
    {
        {
            // From here on the user's thread can see the dialog. The text is kept apart from the
            // list, because the watchdog still wants to name the last box after it has been
            // answered.
            std::lock_guard<std::mutex> g(state.lock);
            state.boxes.push_back(p);
            state.lastBoxText = QStringLiteral("%1 \"%2\": %3 [%4]").arg(p->Box.Kind, p->Box.Caption, p->Box.Text,
                                                                         p->Box.Buttons.join(QStringLiteral(", ")));
        }
        std::fprintf(stderr, "walk: shown %s\n", qPrintable(state.lastBoxText));
        // Once the walk is given up nobody will answer, so no wait is begun; the program gets its
        // cancelled result at once.
        if (state.aborted)
            return Drop(p);
        // The inner event loop does what a modal dialog's own loop does: windows repaint, queued
        // input arrives, and the script's looks are served while the program's call stands still.
        // The answer is set by another thread that cannot end this loop itself, so a timer looks
        // for it each 10 ms.
        QEventLoop loop;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            std::lock_guard<std::mutex> g(state.lock);
            if (p->Answered || state.aborted)
                loop.quit();
        });
        poll.start();
        loop.exec();
        std::lock_guard<std::mutex> g(state.lock);
        // The loop can end without an answer, when the walk gives up or when
        // QCoreApplication::exit ends all running loops. The entry is then taken out here; for an
        // answered box, Answer and AnswerPath have done so already.
        if (!p->Answered) {
            std::fprintf(stderr, "walk: closed unanswered (%s)\n", state.aborted ? "the walk gave up" : "its wait ended");
            state.boxes.erase(std::remove(state.boxes.begin(), state.boxes.end(), p), state.boxes.end());
            return false;
        }
        std::fprintf(stderr, "walk: answered %d %s\n", p->Result, qPrintable(p->Path));
        // Releases AwaitReturn: the inner loop is over, and the script may go on to its next step.
        p->Returned = true;
        return true;
    }

    // Takes the lock itself. A std::mutex must not be locked twice by one thread, so callers must
    // have let go of it, as WaitAnswer has.
    bool Drop(const std::shared_ptr<TPendingBox> &p)
    {
        std::lock_guard<std::mutex> g(state.lock);
        state.boxes.erase(std::remove(state.boxes.begin(), state.boxes.end(), p), state.boxes.end());
        return false;
    }

    Walk::TState &state;
    TQtDialogService qt;
};

// ---------------------------------------------------------------------------------------------------------
// The case.

Walk::Walk() : state(std::make_unique<TState>())
{
    // Everything below must stand before RunProgram. Qt picks its platform plugin when the
    // application object is made, and the servers and tools get the environment as it is when they
    // start. The runtime folder gets mode 0700, since the XDG rules want it open to its owner
    // alone.
    state->user.walk = this;
    const QString root = state->root.path();
    // DV_WALK_KEEP keeps the case's folder (the servers' logs, the database) for a look afterwards.
    if (qEnvironmentVariableIsSet("DV_WALK_KEEP")) {
        state->root.setAutoRemove(false);
        std::fprintf(stderr, "walk: the case's folder %s stays\n", qPrintable(root));
    }
    // A fresh user: home, settings, data, cache and runtime folders of the case's own.
    for (const char *dir : {"home", "config", "data", "cache", "runtime", "tmp", "registry", "files", "mail"})
        QDir().mkpath(state->Path(QString::fromLatin1(dir)));
    ::chmod(QFile::encodeName(state->Path(QStringLiteral("runtime"))).constData(), 0700);
    ::setenv("HOME", QFile::encodeName(state->Path(QStringLiteral("home"))).constData(), 1);
    ::setenv("XDG_CONFIG_HOME", QFile::encodeName(state->Path(QStringLiteral("config"))).constData(), 1);
    ::setenv("XDG_DATA_HOME", QFile::encodeName(state->Path(QStringLiteral("data"))).constData(), 1);
    ::setenv("XDG_CACHE_HOME", QFile::encodeName(state->Path(QStringLiteral("cache"))).constData(), 1);
    ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(state->Path(QStringLiteral("runtime"))).constData(), 1);
    ::setenv("TMPDIR", QFile::encodeName(state->Path(QStringLiteral("tmp"))).constData(), 1);
    ::setenv("DV_REGISTRY_ROOT", QFile::encodeName(state->Path(QStringLiteral("registry"))).constData(), 1);
    ::setenv("DV_STRING_CIPHER_KEY", "walk cipher key of the stand-in", 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    QFile map(state->Path(QStringLiteral("files/DalvenorMap")));
    if (map.open(QIODevice::WriteOnly))
        map.write("Dalvenor map of the demo build\n");
}

Walk::~Walk()
{
    // The servers end first, while the folder with their database and logs is still there; the
    // folder goes with the state afterwards.
    state->children.clear();
    if (!state->printServer.isEmpty()) {
        ::unsetenv("CUPS_SERVER");
        // Null puts the CUPS library back to its default server, so that a later case in this
        // process does not ask a print server that is gone. A walk that started none leaves the
        // library alone.
        cupsSetServer(nullptr);
    }
}

// Packages, certificates and keys come first, as the servers use them; the profiles come last,
// because they name ports that are known once the servers listen. The first step that fails ends
// the whole set-up with a TWalkFailure, which carries the tool's output or the server's log.
void Walk::StartServers()
{
    // What ./run demo sets up, in its order, inside the case's own folder.
    const QString bin = QStringLiteral(DV_WALK_BIN);
    const QString source = QStringLiteral(DV_SOURCE_DIR);
    const QString demo = state->root.path();
    const QString registry = state->Path(QStringLiteral("registry"));
    QString out;
    auto tool = [&](const QString &program, const QStringList &args) {
        if (RunScriptTool(program, args, &out) != 0)
            throw TWalkFailure(QStringLiteral("%1 %2 failed: %3").arg(program, args.join(QLatin1Char(' ')), out).toStdString());
    };
    auto start = [&](const QString &program, const QStringList &args, const QString &log, const QString &ready) {
        // The child is in the list before the wait begins, so that a server which never gets ready
        // is still ended with the walk. Each one has 30 s to write its ready text.
        state->children.push_back(std::make_unique<TChild>(bin + QLatin1Char('/') + program, args, state->Path(log)));
        return state->children.back()->WaitFor(ready, 30000ms);
    };
    // "... listening on http://127.0.0.1:PORT/..."
    auto port = [](const QString &line) { return line.mid(line.lastIndexOf(QLatin1Char(':')) + 1).section(QLatin1Char('/'), 0, 0).toInt(); };

    tool(bin + QStringLiteral("/dalvenor-linkdispatcher"),
         {QStringLiteral("--register"), QStringLiteral("--no-desktop-entry"), QStringLiteral("--log"), state->Path(QStringLiteral("linkdispatcher.log"))});
    tool(QStringLiteral("bash"), {source + QStringLiteral("/scripts/demo-packages"), bin, demo});
    QFile navodila(state->Path(QStringLiteral("files/navodila.txt")));
    if (navodila.open(QIODevice::WriteOnly))
        navodila.write(QStringLiteral("Navodila za delo\n\n1. Račune potrdite pred koncem meseca.\n2. Plačilne naloge pošljite "
                                      "banki do petka.\n3. Nove partnerje vnese računovodstvo.\n")
                               .toUtf8());
    const QString certs = state->Path(QStringLiteral("mailcert"));
    tool(QStringLiteral("bash"), {source + QStringLiteral("/scripts/make-mail-cert"), certs});
    ::setenv("DV_CERT_STORE_ROOT", QFile::encodeName(state->Path(QStringLiteral("certstores"))).constData(), 1);
    // Runs after DV_CERT_STORE_ROOT has been set, because the script gets the place of the
    // certificate stores from its environment, as do the servers started below.
    tool(QStringLiteral("bash"), {source + QStringLiteral("/scripts/demo-pki"), bin, demo});

    // The place the next child will take. It stays right when further children, such as the print
    // server, are added behind it.
    state->appServer = state->children.size();
    state->appPort = port(start(QStringLiteral("dalvenor-appserver"),
                                {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), state->Path(QStringLiteral("demo.db")),
                                 QStringLiteral("--files"), state->Path(QStringLiteral("files")), QStringLiteral("--demo-scenarios")},
                                QStringLiteral("appserver.log"), QStringLiteral("listening on")));
    const QString sink = start(QStringLiteral("dalvenor-mailsink"),
                               {QStringLiteral("--folder"), state->Path(QStringLiteral("mail")), QStringLiteral("--port"), QStringLiteral("0"),
                                QStringLiteral("--tls-port"), QStringLiteral("0"), QStringLiteral("--cert"), certs + QStringLiteral("/sink.pem"),
                                QStringLiteral("--key"), certs + QStringLiteral("/sink.key")},
                               QStringLiteral("mailsink.log"), QStringLiteral("listening "));
    // WaitFor's line begins at "listening ", so word 0 is "listening" and word 1 the port:
    // "listening 2525" gives 2525. A line without a number would give 0.
    state->smtpPort = sink.split(QLatin1Char(' ')).value(1).toInt();
    // The second server works on the same database and files folder as the application server, so
    // both show the same records.
    state->newerPort = port(start(QStringLiteral("dalvenor-newerserver"),
                                  {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), state->Path(QStringLiteral("demo.db")),
                                   QStringLiteral("--files"), state->Path(QStringLiteral("files")), QStringLiteral("--notifier"),
                                   QStringLiteral("--push-after"), QStringLiteral("60"), QStringLiteral("DEZADIZUFRAME")},
                                  QStringLiteral("newerserver.log"), QStringLiteral("listening on")));
    // The first profile points to the application server and also gets the mail port and the
    // certificate authority's file; the second names just the newer server. LogIn later meets
    // these in the case's own registry.
    tool(QStringLiteral("python3"), {source + QStringLiteral("/scripts/demo-profile"), registry, QStringLiteral("Demo"),
                                     QStringLiteral("http://127.0.0.1:%1/scripts").arg(state->appPort), QString::number(state->smtpPort),
                                     certs + QStringLiteral("/ca.pem")});
    tool(QStringLiteral("python3"), {source + QStringLiteral("/scripts/demo-profile"), registry, QStringLiteral("Demo (novi strežnik)"),
                                     QStringLiteral("http://127.0.0.1:%1/dvnet").arg(state->newerPort)});
    tool(QStringLiteral("python3"), {source + QStringLiteral("/scripts/demo-machine-setting"), registry, QStringLiteral("XmlContextEdit"),
                                     QStringLiteral("1")});
}

// Ends the process and returns once it is gone, which may take some 5 s. The place in the list is
// emptied, not removed, so that StartApplicationServerAgain can fill it. Without StartServers
// before it, at() throws.
void Walk::StopApplicationServer() { state->children.at(state->appServer).reset(); }

void Walk::StartApplicationServerAgain()
{
    // StopApplicationServer must have run: the new server starts before the assignment would end
    // the old one, and both want the same port. The port has to be the old one, because the
    // profile names it, and the database is kept as well. The log gets a new name, so the first
    // server's log survives.
    auto &child = state->children.at(state->appServer);
    child = std::make_unique<TChild>(QStringLiteral(DV_WALK_BIN) + QStringLiteral("/dalvenor-appserver"),
                                     QStringList{QStringLiteral("--port"), QString::number(state->appPort), QStringLiteral("--db"),
                                                 state->Path(QStringLiteral("demo.db")), QStringLiteral("--files"),
                                                 state->Path(QStringLiteral("files")), QStringLiteral("--demo-scenarios")},
                                     state->Path(QStringLiteral("appserver-again.log")));
    child->WaitFor(QStringLiteral("listening on"), 30000ms);
}

// Writes into the case's registry folder, the one DV_REGISTRY_ROOT names, so the settings of the
// machine that runs the tests stay as they are.
void Walk::MachineSetting(const QString &name, const QString &value)
{
    RunScriptTool(QStringLiteral("python3"), {QStringLiteral(DV_SOURCE_DIR) + QStringLiteral("/scripts/demo-machine-setting"),
                                              state->Path(QStringLiteral("registry")), name, value});
}

namespace {

const char kWalkQueue[] = "WalkPdf";

// Administration programs live in sbin folders, which are often missing from an ordinary user's
// PATH; those folders are searched second. The result is empty when the program is not installed.
QString CupsProgram(const QString &name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty() ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                                                    QStringLiteral("/sbin")})
                            : onPath;
}

// A port of this machine that nobody listens on now.
int FreeLocalPort()
{
    // Binding to port 0 makes the system choose, and getsockname tells what it chose. After the
    // close nothing holds the port, so it should be used without delay. The result is 0 when a
    // call fails.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(a);
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr *>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Throws when the file cannot be written, so that the server is not started on half a
// configuration.
void WriteCupsFile(const QString &file, const QString &text)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0)
        throw TWalkFailure(QStringLiteral("%1 cannot be written").arg(file).toStdString());
}

// A file that is not there yet reads as empty text. Callers can thus look at a log again and again
// before the server has written its first line.
QString ReadCupsFile(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A PostScript printer description whose one filter passes the PDF on as it came: the queue's file holds
// what the program sent. (A queue without a description runs no filter, and its file device gets nothing.)
const char kWalkQueuePpd[] = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "WALKPDF.PPD"
*Manufacturer: "Dalvenor"
*Product: "(Walk PDF)"
*ModelName: "Walk PDF"
*ShortNickName: "Walk PDF"
*NickName: "Walk PDF"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter: "application/pdf 0 gziptoany"
*OpenUI *PageSize/Page Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
)ppd";

} // namespace

// Empty when the server is there, otherwise the reason, ready to be shown as a message. It looks
// for cupsd alone; StartPrintServer checks the other programs and the filter itself.
QString Walk::PrintServerMissing()
{
    return CupsProgram(QStringLiteral("cupsd")).isEmpty()
                   ? QStringLiteral("cupsd is not installed here (scripts/install-deps installs cups-daemon and cups-client)")
                   : QString();
}

// Runs a print server of the case's own: its settings, spool, logs and output lie in the case's
// folder, and it listens on a port of this machine. The order is fixed: write the files, start the
// server, wait for its scheduler, add the queue, then point this process at it. Call it before
// RunProgram, so that the program's first question about printers already goes there. Gives the
// queue's name.
QString Walk::StartPrintServer()
{
    const QString cupsd = CupsProgram(QStringLiteral("cupsd"));
    const QString lpadmin = CupsProgram(QStringLiteral("lpadmin"));
    const QString lpstat = CupsProgram(QStringLiteral("lpstat"));
    if (cupsd.isEmpty() || lpadmin.isEmpty() || lpstat.isEmpty())
        throw TWalkFailure("cupsd, lpadmin or lpstat is not installed (cups-daemon, cups-client)");
    // The filter that passes a job on lives in the server's program folder.
    QString serverBin;
    // The server's program folder is known by the one filter that the queue's description names.
    // The loop does not stop at a hit, so the last folder that has the filter wins.
    for (const char *folder : {"/usr/lib/cups", "/usr/libexec/cups", "/usr/local/lib/cups"})
        if (QFileInfo(QString::fromLatin1(folder) + QStringLiteral("/filter/gziptoany")).isExecutable())
            serverBin = QString::fromLatin1(folder);
    if (serverBin.isEmpty())
        throw TWalkFailure("the CUPS filter gziptoany is not installed (cups-core-drivers)");
    // The data folder holds the server's MIME rules, by which it recognises a job as a PDF. If the
    // usual place lacks them, the one of a local installation is taken.
    QString dataDir = QStringLiteral("/usr/share/cups");
    if (!QFileInfo::exists(dataDir + QStringLiteral("/mime/mime.types")))
        dataDir = QStringLiteral("/usr/local/share/cups");

    const QString dir = state->Path(QStringLiteral("cups"));
    for (const char *sub : {"spool/temp", "cache", "state", "log", "out"})
        QDir().mkpath(dir + QLatin1Char('/') + QString::fromLatin1(sub));
    // Run by root, the server's filters run as its own user (lp), who must pass through the case's folder to
    // its spool.
    if (::geteuid() == 0)
        ::chmod(QFile::encodeName(state->root.path()).constData(), 0711);
    // The port must be known before the server starts, as it goes into the Listen line and into
    // each client call's -h option.
    const int port = FreeLocalPort();
    if (port <= 0)
        throw TWalkFailure("no free port for the print server");
    const QString host = QStringLiteral("127.0.0.1:%1").arg(port);
    // Jobs and administration are open to this machine without a password, or lpadmin could not
    // add the queue from a script. PageLogFormat sets the "id|name" lines that PrintServerJobs
    // reads. arg() replaces just %1; %j and %{job-name} have no digit after the sign and reach the
    // server as they are.
    WriteCupsFile(dir + QStringLiteral("/cupsd.conf"),
              QStringLiteral("Listen %1\n"
                             "LogLevel info\n"
                             "PageLogFormat %j|%{job-name}\n"
                             "Browsing No\n"
                             "WebInterface No\n"
                             "DefaultAuthType None\n"
                             "<Location />\nOrder Allow,Deny\nAllow from 127.0.0.1\n</Location>\n"
                             "<Policy default>\n<Limit All>\nOrder Allow,Deny\nAllow from 127.0.0.1\n</Limit>\n</Policy>\n")
                      .arg(host));
    // FileDevice must be on: by default the server refuses queues that print into a file, and this
    // queue's device is one.
    QString files = QStringLiteral("FileDevice Yes\n"
                                   "ServerRoot %1\n"
                                   "RequestRoot %1/spool\n"
                                   "TempDir %1/spool/temp\n"
                                   "CacheDir %1/cache\n"
                                   "StateDir %1/state\n"
                                   "ServerBin %2\n"
                                   "DataDir %3\n"
                                   "AccessLog %1/log/access_log\n"
                                   "ErrorLog %1/log/error_log\n"
                                   "PageLog %1/log/page_log\n")
                            .arg(dir, serverBin, dataDir);
    // An unprivileged server runs its filters as the one who runs it; root refuses to run them as root.
    if (::geteuid() != 0) {
        const passwd *pw = ::getpwuid(::geteuid());
        const group *gr = ::getgrgid(::getegid());
        if (pw)
            files += QStringLiteral("User %1\n").arg(QString::fromLocal8Bit(pw->pw_name));
        if (gr)
            files += QStringLiteral("Group %1\n").arg(QString::fromLocal8Bit(gr->gr_name));
    }
    WriteCupsFile(dir + QStringLiteral("/cups-files.conf"), files);
    WriteCupsFile(dir + QStringLiteral("/WalkPdf.ppd"), QString::fromLatin1(kWalkQueuePpd));

    // With -f the server stays in the foreground. The process that TChild holds is then the server
    // itself, and ending the child ends the printing; a server gone to the background would
    // outlive the case.
    state->children.push_back(std::make_unique<TChild>(
            cupsd, QStringList{QStringLiteral("-f"), QStringLiteral("-c"), dir + QStringLiteral("/cupsd.conf"), QStringLiteral("-s"),
                               dir + QStringLiteral("/cups-files.conf")},
            dir + QStringLiteral("/log/cupsd.out")));
    QString out;
    const auto end = std::chrono::steady_clock::now() + 20s;
    // The server is asked, not its log, because the queue can be added only when the scheduler
    // answers. Both the exit code and the text are checked: lpstat may also report that the
    // scheduler is not running.
    while (RunScriptTool(lpstat, {QStringLiteral("-h"), host, QStringLiteral("-r")}, &out) != 0 ||
           !out.contains(QStringLiteral("scheduler is running"))) {
        // The failure carries what the server said at its start and the last 2000 characters of
        // its error log, since the folder normally vanishes with the case.
        if (std::chrono::steady_clock::now() >= end)
            throw TWalkFailure(QStringLiteral("the print server did not start: %1 %2")
                                       .arg(ReadCupsFile(dir + QStringLiteral("/log/cupsd.out")),
                                            ReadCupsFile(dir + QStringLiteral("/log/error_log")).right(2000))
                                       .toStdString());
        std::this_thread::sleep_for(100ms);
    }
    const QString queue = QString::fromLatin1(kWalkQueue);
    // The place of -E matters. After -p it enables the new queue and lets it accept jobs; before
    // -p, lpadmin reads it as a wish for an encrypted connection.
    if (RunScriptTool(lpadmin, {QStringLiteral("-h"), host, QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                                QStringLiteral("file://") + dir + QStringLiteral("/out/") + queue + QStringLiteral(".pdf"),
                                QStringLiteral("-P"), dir + QStringLiteral("/WalkPdf.ppd")},
                      &out) != 0)
        throw TWalkFailure(QStringLiteral("the print queue cannot be added: %1").arg(out).toStdString());
    // The program's printing (Qt's CUPS support) asks this server, not the machine's. The library keeps the
    // server it first used, so an earlier case in this process must not leave it on the machine's.
    ::setenv("CUPS_SERVER", host.toUtf8().constData(), 1);
    cupsSetServer(host.toUtf8().constData());
    state->printServer = host;
    return queue;
}

// Closes the queue to new jobs while the server goes on running, so a print attempt is turned down
// rather than finding no server. Needs StartPrintServer first, which sets the server's address.
void Walk::PrintServerRefusesJobs()
{
    QString out;
    if (RunScriptTool(CupsProgram(QStringLiteral("cupsreject")),
                      {QStringLiteral("-h"), state->printServer, QString::fromLatin1(kWalkQueue)}, &out) != 0)
        throw TWalkFailure(QStringLiteral("the print queue does not refuse its jobs: %1").arg(out).toStdString());
}

// Besides reading the log, this moves files: the first call after a job renames the device's file
// to the job's own name. Call it after each job and before the next is sent, so that each file
// gets the right number.
QList<Walk::TPrintedJob> Walk::PrintServerJobs() const
{
    // The page log has a line "id|name" for each finished job. The queue's file is the last job's until the
    // next one; each finished job's file is kept under its number.
    const QString dir = state->Path(QStringLiteral("cups"));
    const QString device = dir + QStringLiteral("/out/") + QString::fromLatin1(kWalkQueue) + QStringLiteral(".pdf");
    QList<TPrintedJob> jobs;
    for (const QString &line : ReadCupsFile(dir + QStringLiteral("/log/page_log")).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line without a number before the bar is passed over. "12|Račun 5" gives the file
        // job-12.pdf and the name "Račun 5"; further bars belong to the name, as the first one
        // alone divides the line.
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        if (bar <= 0)
            continue;
        const QString kept = dir + QStringLiteral("/out/job-%1.pdf").arg(line.left(bar));
        // A job kept by an earlier call is not looked for on the device again, which makes
        // repeated calls give the same list. If the file is not whole yet, the loop stops rather
        // than skips: the device's file belongs to this job, and a later line must not claim it.
        // The next call tries again.
        if (!QFileInfo::exists(kept)) {
            // Only a whole file: the server may still be closing it.
            if (!ReadCupsFile(device).trimmed().endsWith(QStringLiteral("%%EOF")) || !QFile::rename(device, kept))
                break;
        }
        jobs.append({line.mid(bar + 1), kept});
    }
    return jobs;
}

void Walk::ScreenSize(int width, int height)
{
    // The offscreen platform reads its screens from a file named in its options.
    const QString file = state->Path(QStringLiteral("screens.json"));
    // Has to happen before RunProgram, because the platform plugin reads its options when the
    // application object is made. The setting replaces the plain "offscreen" of the constructor.
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw TWalkFailure("the screen's settings cannot be written");
    f.write(QStringLiteral("{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"Walk\", \"x\": 0, \"y\": 0, "
                           "\"width\": %1, \"height\": %2, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n")
                    .arg(width)
                    .arg(height)
                    .toUtf8());
    f.close();
    ::setenv("QT_QPA_PLATFORM", QFile::encodeName(QStringLiteral("offscreen:configfile=") + file).constData(), 1);
}

// Can be called while the server runs. The values go in as bound parameters, not as part of the
// SQL text, and the delay in milliseconds is stored in the packet column.
void Walk::SlowServer(int requestType, int ms, int times)
{
    // The server reads its switches from the database on each request.
    RunScriptTool(QStringLiteral("python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); "
                                  "c.execute(\"INSERT INTO dv_grid_switch (request_type, kind, packet, times) VALUES (?, 'slow', ?, ?)\", "
                                  "(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]))); c.commit()"),
                   state->Path(QStringLiteral("demo.db")), QString::number(requestType), QString::number(ms), QString::number(times)});
}

// An ordinary look is held back in RunOnProgram while an exchange waits, so it could not see one
// before its patience of 30 s ran out.
bool TWalkUser::ServerExchangeWaiting()
{
    return LookWhileWaiting([] { return TkWebConnection::ExchangeWaiting(); });
}

QStringList Walk::MailFiles() const
{
    QDir dir(state->Path(QStringLiteral("mail")));
    QStringList out;
    // Sorted by time the newest would come first; Reversed puts the oldest first, so the mail sent
    // last is the last in the list.
    for (const QFileInfo &f : dir.entryInfoList({QStringLiteral("*.eml")}, QDir::Files, QDir::Time | QDir::Reversed))
        out << f.filePath();
    return out;
}

// The program's main function runs here, on the caller's thread, and returns when the program
// ends; the script gets a thread of its own from the start hook, and a third thread watches the
// time. Failures are reported after both threads are joined, and the result is the program's exit
// code.
int Walk::RunProgram(const std::function<void(TWalkUser &)> &script, const QStringList &arguments)
{
    // A case may run the program again, as the user starts it again (the next log-in).
    state->programEnded = false;
    // Flags and boxes of an earlier run must go first: a left-over programEnded would end the new
    // script at its first look, and a left-over aborted would cancel each dialog.
    state->programStarted = false;
    state->aborted = false;
    {
        std::lock_guard<std::mutex> g(state->lock);
        state->boxes.clear();
    }
    // Lives on this stack frame, so the previous service has to be put back before the method
    // returns.
    TWalkDialogs dialogs(*state);
    TDialogService *previous = SetDialogService(&dialogs);
    std::thread userThread;
    std::thread watchdog;
    std::mutex doneLock;
    std::condition_variable doneSignal;
    bool done = false;
    // Written by the user's thread and read here after the join, which is why it needs no lock.
    QString failure;
    // In seconds. A variable that is unset, zero, negative or not a number leaves the 150 s.
    const auto timeout = std::chrono::seconds(qEnvironmentVariableIntValue("DV_WALK_TIMEOUT") > 0
                                                      ? qEnvironmentVariableIntValue("DV_WALK_TIMEOUT")
                                                      : 150);
    // A case that hangs ends its process with what the user was waiting for.
    watchdog = std::thread([&] {
        // The wait tests done before it sleeps, so a run that ended before this thread got going
        // is not missed.
        std::unique_lock<std::mutex> g(doneLock);
        if (!doneSignal.wait_for(g, timeout, [&] { return done; })) {
            std::lock_guard<std::mutex> s(state->lock);
            QString shown = QStringLiteral("none (the last one: %1)").arg(state->lastBoxText);
            for (const auto &p : state->boxes)
                if (!p->Answered)
                    shown = QStringLiteral("%1 \"%2\": %3 [%4]").arg(p->Box.Kind, p->Box.Caption, p->Box.Text, p->Box.Buttons.join(QStringLiteral(", ")));
            std::fprintf(stderr, "walk: the case hung at its time-out (%lld s) while %s; the box on the screen: %s\n",
                         static_cast<long long>(timeout.count()), qPrintable(state->step), qPrintable(shown));
            std::fflush(stderr);
            // Ends the process without destructors or exit handlers, since the threads it would
            // wait for are the ones that hang. That is also why stderr is flushed just before.
            std::_Exit(3);
        }
    });
    ProgramStartedHook = [&] {
        state->programStarted = true;
        // Links and files that the program opens go to the walk's desktop object instead of a real
        // browser or mail program; OpenedOnDesktop tells the script what came.
        for (const char *scheme : {"file", "http", "https", "mailto", "tel"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &state->desktop, "Open");
        // The thread starts from the hook, not earlier, because the script's looks need an
        // application object to run in. An exception must not leave a thread's function, as that
        // would end the process, so the outcome is caught here and kept in failure.
        userThread = std::thread([&] {
            try {
                script(state->user);
                // Closing is the script's last step unless it has ended the program itself. It
                // stands inside the try, so a program that refuses to close fails the case like
                // any other step.
                if (!state->programEnded)
                    state->user.CloseProgram();
            } catch (const TWalkFailure &e) {
                failure = QString::fromUtf8(e.what());
            } catch (const std::exception &e) {
                failure = QStringLiteral("the walk stopped: %1").arg(QString::fromUtf8(e.what()));
            }
            if (!failure.isEmpty() && !state->programEnded) {
                // The picture is taken before the walk is given up, while the windows still stand
                // as they did at the failure.
                try {
                    state->user.Shot(QStringLiteral("failed"));
                } catch (...) {
                    // The pictures only help the reader; the failure itself is what counts.
                }
            }
            if (!failure.isEmpty()) {
                // Said at once: whatever the program does while it ends, the reader has the step.
                std::fprintf(stderr, "walk: %s\n", qPrintable(failure));
                std::fflush(stderr);
                // Given up: every waiting dialog closes as cancelled, open menus close, and the program is
                // asked to end.
                state->aborted = true;
                // Asked up to 100 times within about 10 s, because exit ends just the loops that
                // run at that moment: code that goes on after a cancelled dialog may open another
                // one. Closing the active pop-up makes the one below it active, so the inner loop
                // empties a stack of menus.
                for (int i = 0; i < 100 && !state->programEnded; ++i) {
                    QMetaObject::invokeMethod(qApp, [] {
                        while (QWidget *popup = QApplication::activePopupWidget())
                            popup->close();
                        QCoreApplication::exit(1);
                    }, Qt::QueuedConnection);
                    std::this_thread::sleep_for(100ms);
                }
            }
        });
    };
    // Owns the bytes that argv points into, so it must live until the program's main function has
    // returned. The first entry takes the place of the program's name.
    QList<QByteArray> args = {QByteArrayLiteral("Dalvenor")};
    for (const QString &a : arguments)
        args << a.toUtf8();
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    // The closing null is C's rule for argv and is not counted: argc is taken from args.
    argv.push_back(nullptr);
    int argc = int(args.size());
    const int rc = DalvenorMain(argc, argv.data());
    // Must be set before the join: a script still waiting for the program's end, or for a box,
    // goes on only when it sees this.
    state->programEnded = true;
    if (userThread.joinable())
        userThread.join();
    // The hook refers to this call's local variables and must not outlive them.
    ProgramStartedHook = nullptr;
    for (const char *scheme : {"file", "http", "https", "mailto", "tel"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    SetDialogService(previous);
    {
        std::lock_guard<std::mutex> g(doneLock);
        done = true;
    }
    doneSignal.notify_all();
    watchdog.join();
    // The script's failure becomes a failure of the running test here, when the program is gone
    // and no other thread can touch the text.
    if (!failure.isEmpty())
        ADD_FAILURE() << failure.toStdString();
    // The hook has then never run, so the script did not start and has no failure to report;
    // without this check the case would pass.
    if (!state->programStarted)
        ADD_FAILURE() << "the program ended before its application object existed (exit code " << rc << ")";
    return rc;
}

// Fills in the log-in form and returns when the main window has come and settled. An empty
// language leaves the form as it is and expects its Slovenian captions; "English" switches to the
// English ones for the rest of the form.
void Walk::LogIn(TWalkUser &user, const QString &name, const QString &password, const QString &language)
{
    user.Step(QStringLiteral("logging in as %1").arg(name));
    // This first wait has 60 s, as it also covers the start of the program.
    QWidget *form = user.Window(QStringLiteral("Prijava"), 60000ms);
    if (!language.isEmpty()) {
        // "Jezik" is on the page "Parametri" of what "Dodatno >" opens.
        user.ClickButton(QStringLiteral("Dodatno >"), form);
        user.ClickTab(QStringLiteral("Parametri"), form);
        user.ChooseInField(QStringLiteral("Jezik"), language, form);
    }
    // The form speaks the chosen language at once.
    const bool english = language == QLatin1String("English");
    if (!language.isEmpty())
        user.ClickButton(english ? QStringLiteral("< Advanced") : QStringLiteral("< Dodatno"), form);
    user.SetField(english ? QStringLiteral("Username") : QStringLiteral("Uporabniško ime"), name, form);
    user.SetField(english ? QStringLiteral("Password") : QStringLiteral("Geslo"), password, form);
    user.ClickButton(english ? QStringLiteral("Enter >") : QStringLiteral("Vstopi >"), form);
    // At a user's first log-in the program offers the server's add-ins; the walk's user declines.
    user.Step(QStringLiteral("waiting for the main window after the log-in as %1").arg(name));
    // WaitUntil would not do here: it fails on the first box nobody awaited, while this loop has
    // to look at each box and decline the offers of add-ins.
    const auto end = TWalkUser::Clock::now() + 60000ms;
    for (;;) {
        if (user.Look([] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w->inherits("TMain"))
                        return true;
                return false;
            }))
            break;
        if (user.BoxShown()) {
            const TWalkBox box = user.WaitBox();
            // Any other box, a refused password for example, ends the case with the box's own text
            // instead of a bare time-out.
            if (!box.Text.contains(QStringLiteral("Ali ga želite sedaj namestiti")) && !box.Text.contains(QStringLiteral("Do you want to install")))
                user.Fail(QStringLiteral("the log-in showed the box \"%1\": %2").arg(box.Caption, box.Text));
            user.Answer(QStringLiteral("No"));
        }
        if (TWalkUser::Clock::now() >= end)
            user.Fail(QStringLiteral("no main window within 60 s of the log-in"));
        std::this_thread::sleep_for(50ms);
    }
    // The user looks at the new window before the first click (the program takes its first half second to
    // finish starting; a node chosen before then shows the first tab). An offer of another add-in that
    // comes meanwhile is declined too.
    const auto settled = TWalkUser::Clock::now() + 2000ms;
    while (TWalkUser::Clock::now() < settled) {
        if (user.BoxShown()) {
            const TWalkBox box = user.WaitBox();
            if (!box.Text.contains(QStringLiteral("Ali ga želite sedaj namestiti")) && !box.Text.contains(QStringLiteral("Do you want to install")))
                user.Fail(QStringLiteral("after the log-in the box \"%1\" came: %2").arg(box.Caption, box.Text));
            user.Answer(QStringLiteral("No"));
        }
        std::this_thread::sleep_for(50ms);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The user.

void TWalkUser::RunOnProgram(const std::function<void()> &f, bool whileWaiting)
{
    // The program may end on its own way out (a closing the user confirmed) between two looks.
    QCoreApplication *program = QCoreApplication::instance();
    if (walk->state->programEnded || !program)
        Fail(QStringLiteral("the program has ended"));
    // A look from inside a look runs where it is.
    if (QThread::currentThread() == program->thread()) {
        // A blocking queued call to the very thread that makes it would wait for itself for ever.
        f();
        return;
    }
    // The user looks and acts on what the window shows once the server has answered: while an exchange
    // waits, the window is about to change under the look (rows arrive, the current row moves). A look that
    // waited this long runs anyway, so that a hung exchange can still be seen.
    const auto patience = Clock::now() + 30s;
    // An exception must not pass through Qt's event loop. What f throws is caught on the program's
    // thread and thrown again on the script's, so a look fails as if it had run here.
    std::exception_ptr error;
    for (;;) {
        // Tells a look that was put off from one that was made. The test for a waiting exchange
        // and f itself run in one event, so nothing else can happen on the program's thread
        // between them.
        bool ran = false;
        const bool ok = QMetaObject::invokeMethod(
                qApp,
                [&] {
                    if (!whileWaiting && TkWebConnection::ExchangeWaiting() && Clock::now() < patience)
                        return;
                    ran = true;
                    try {
                        f();
                    } catch (...) {
                        error = std::current_exception();
                    }
                },
                Qt::BlockingQueuedConnection);
        if (!ok)
            Fail(QStringLiteral("the program does not take input"));
        if (ran)
            break;
        // The pause is on the script's side, so the program's event loop is free to take the
        // server's answer before the next try.
        std::this_thread::sleep_for(20ms);
    }
    if (error)
        std::rethrow_exception(error);
}

// Returns without waiting for f. A click may open a menu or a modal form whose loop ends only
// after further input from the script, and a blocking call would then hang both threads. Since f
// runs later, it must own what it captures and check its widgets with Alive.
void TWalkUser::PostToProgram(std::function<void()> f)
{
    // Input arrives as the window system delivers it: queued, whatever the program is doing.
    QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
    // Let it be delivered before the next look.
    std::this_thread::sleep_for(30ms);
}

// The watchdog and each failure's message quote this text, so a method names its step before it
// begins to wait.
void TWalkUser::Step(const QString &what)
{
    std::lock_guard<std::mutex> g(walk->state->lock);
    walk->state->step = what;
}

// Saves one picture for each visible window, numbered from 1: in the case "Prints" with two
// windows, the name "failed" gives "Prints-failed-1.png" and "Prints-failed-2.png". A later run
// writes over them.
void TWalkUser::Shot(const QString &name)
{
    const QString folder = QStringLiteral(DV_WALK_SHOTS);
    QDir().mkpath(folder);
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString prefix = folder + QLatin1Char('/') + QString::fromLatin1(info ? info->name() : "walk") + QLatin1Char('-') + name;
    RunOnProgram([&] {
        int n = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->grab().save(QStringLiteral("%1-%2.png").arg(prefix).arg(++n));
    });
}

// Throws and so never returns. It takes the lock itself and must not be called while the lock is
// held, which is why the methods that check boxes under the lock throw a TWalkFailure of their
// own.
void TWalkUser::Fail(const QString &message)
{
    QString step, box = QStringLiteral("none");
    {
        std::lock_guard<std::mutex> g(walk->state->lock);
        step = walk->state->step;
        // New boxes are added at the end, so the last unanswered one, the one on top, is what the
        // message names.
        for (const auto &p : walk->state->boxes)
            if (!p->Answered)
                box = QStringLiteral("%1 \"%2\": %3 [%4]").arg(p->Box.Kind, p->Box.Caption, p->Box.Text, p->Box.Buttons.join(QStringLiteral(", ")));
    }
    throw TWalkFailure(QStringLiteral("%1 (step: %2; the box on the screen: %3)").arg(message, step, box).toStdString());
}

// A box that no step awaited, most often an error message, fails the case at once and with its
// text, instead of letting the next wait run out. WaitBox marks the awaited box as seen, so looks
// made while it is open pass.
void TWalkUser::CheckNoUnexpectedBox()
{
    std::lock_guard<std::mutex> g(walk->state->lock);
    for (const auto &p : walk->state->boxes)
        if (!p->Seen && !p->Answered) {
            const QString text = QStringLiteral("an unexpected %1 \"%2\": %3 [%4]").arg(p->Box.Kind, p->Box.Caption, p->Box.Text,
                                                                                       p->Box.Buttons.join(QStringLiteral(", ")));
            const QString step = walk->state->step;
            throw TWalkFailure(QStringLiteral("%1 (step: %2)").arg(text, step).toStdString());
        }
}

// The condition runs on the program's thread, where it may touch widgets, and hands what it finds
// to the caller's variables. It is tried at least once even with a wait of zero, as the time is
// looked at afterwards. A look held back by a server exchange can stretch the wait beyond its
// limit. In the message, 1500 ms reads "1.5 s".
void TWalkUser::WaitUntil(const QString &what, const std::function<bool()> &condition, std::chrono::milliseconds wait)
{
    const auto end = Clock::now() + wait;
    for (;;) {
        CheckNoUnexpectedBox();
        bool holds = false;
        RunOnProgram([&] { holds = condition(); });
        if (holds)
            return;
        if (Clock::now() >= end)
            Fail(QStringLiteral("waited %1 s for %2").arg(wait.count() / 1000.0).arg(what));
        std::this_thread::sleep_for(50ms);
    }
}

// Looks for boxes after the sleep, so a message that comes up meanwhile fails this step and not a
// later one.
void TWalkUser::Pause(std::chrono::milliseconds time)
{
    std::this_thread::sleep_for(time);
    CheckNoUnexpectedBox();
}

namespace {

// Compares the pointer with the application's widgets and never follows it, so it may be asked
// about a widget that has been deleted. It must run on the program's thread, as the list changes
// there.
bool Alive(QWidget *w) { return w && QApplication::allWidgets().contains(w); }

bool ShownToUser(QWidget *w) { return w && w->isVisible() && w->window() && w->window()->isVisible(); }

// A negative x stands for the middle of the widget, so a click needs no place when any will do.
// Other points count from the widget's own corner.
QPoint At(QWidget *w, QPoint at) { return at.x() < 0 ? w->rect().center() : at; }

// Where a click on the widget goes: item views take it on their viewport.
QWidget *ClickTarget(QWidget *w)
{
    // The rectangles that item views give for their cells and nodes count from the viewport too,
    // so the points made from them fit this target unchanged.
    if (auto *view = qobject_cast<QAbstractItemView *>(w))
        return view->viewport();
    return w;
}

// Menus are left out, since OpenMenu finds those; a search for a button or a label would otherwise
// begin in an open menu.
QList<QWidget *> TopWindows()
{
    QList<QWidget *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMenu *>(w))
            out << w;
    return out;
}

QString ShownTitle(QWidget *w) { return w->windowTitle(); }

} // namespace

// The widget is checked when the click is delivered, not when it is sent, because it may close in
// between. A click on a widget that is gone does nothing; the script notices at its next wait.
void TWalkUser::Click(QWidget *widget, QPoint at, Qt::KeyboardModifiers modifiers)
{
    PostToProgram([widget, at, modifiers] {
        if (!Alive(widget))
            return;
        QWidget *t = ClickTarget(widget);
        QTest::mouseClick(t, Qt::LeftButton, modifiers, At(t, at));
    });
}

void TWalkUser::DoubleClick(QWidget *widget, QPoint at)
{
    PostToProgram([widget, at] {
        if (!Alive(widget))
            return;
        QWidget *t = ClickTarget(widget);
        const QPoint p = At(t, at);
        // A double-click is a click, then a press that the system reports as a double-click.
        QTest::mouseClick(t, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseDClick(t, Qt::LeftButton, Qt::NoModifier, p);
    });
}

// Points count from the widget itself, not from an item view's viewport. The first is where the
// button goes down, the last where it goes up, and an empty path does nothing.
void TWalkUser::Drag(QWidget *widget, const QList<QPoint> &path)
{
    if (path.isEmpty())
        return;
    PostToProgram([widget, path] {
        if (!Alive(widget))
            return;
        // What the program does on a press or a move may delete the widget; the pointer then turns
        // null and the rest of the drag is left out.
        QPointer<QWidget> guard(widget);
        QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, path.first());
        for (qsizetype i = 1; guard && i < path.size(); ++i)
            QTest::mouseMove(widget, path[i]);
        if (guard)
            QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, path.last());
    });
}

void TWalkUser::RightClick(QWidget *widget, QPoint at)
{
    PostToProgram([widget, at] {
        if (!Alive(widget))
            return;
        QWidget *t = ClickTarget(widget);
        const QPoint p = At(t, at);
        QPointer<QWidget> guard(t);
        QTest::mousePress(t, Qt::RightButton, Qt::NoModifier, p);
        if (guard)
            QTest::mouseRelease(t, Qt::RightButton, Qt::NoModifier, p);
        // QTest sends mouse events alone. The request for a context menu, which a window system
        // adds to a right-click, has to be sent by hand, or no menu would open.
        if (guard) {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, p, t->mapToGlobal(p));
            QApplication::sendEvent(t, &menu);
        }
    });
}

void TWalkUser::Key(int key, Qt::KeyboardModifiers modifiers, QWidget *to)
{
    PostToProgram([key, modifiers, to] {
        QWidget *target = to;
        // An open pop-up takes the keyboard whatever widget the caller named. Next comes that
        // widget, then the one with the focus, and at last the active window. With none of these
        // the key is dropped.
        if (QWidget *popup = QApplication::activePopupWidget())
            target = popup;
        else if (!Alive(target))
            target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (target)
            QTest::keyClick(target, Qt::Key(key), modifiers);
    });
}

void TWalkUser::Type(const QString &text, QWidget *to)
{
    // Each key goes where the keyboard focus is when it is pressed: a key may move the focus (a grid hands
    // typed letters to its quick find).
    PostToProgram([text, to] {
        for (QChar c : text) {
            QWidget *target = QApplication::focusWidget();
            // The caller's widget steps in only when nothing has the focus; it does not direct the
            // text elsewhere. SetField therefore waits for the focus before it types.
            if (!target && Alive(to))
                target = to;
            if (!target)
                return;
            // A letter beyond ASCII ("č") comes as the keyboard gives it: a key press carrying its text.
            if (c.unicode() < 128)
                QTest::keyClick(target, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    });
}

QWidget *TWalkUser::MainWindow(std::chrono::milliseconds wait)
{
    QWidget *found = nullptr;
    WaitUntil(QStringLiteral("the main window"),
              [&] {
                  for (QWidget *w : TopWindows())
                      if (w->inherits("TMain")) {
                          found = w;
                          return true;
                      }
                  return false;
              },
              wait);
    return found;
}

// Walks a path such as "Šifranti/Partnerji" part by part. The first part is sought in the whole
// tree and each further one beneath the node found before, so a name that occurs in several
// folders is found in the right one. Captions holding a slash cannot be named. The last node is
// just clicked, which opens its screen.
void TWalkUser::OpenTreeNode(const QString &path)
{
    Step(QStringLiteral("opening the tree node \"%1\"").arg(path));
    QWidget *main = MainWindow();
    const QStringList parts = path.split(QLatin1Char('/'));
    QTreeWidgetItem *parent = nullptr;
    for (int i = 0; i < parts.size(); ++i) {
        QTreeWidgetItem *item = nullptr;
        QTreeWidget *tree = nullptr;
        WaitUntil(QStringLiteral("the tree node \"%1\"").arg(parts[i]), [&] {
            // Looked up at each try, because the tree may not be there yet when the main window
            // shows.
            tree = main->findChild<QTreeWidget *>(QStringLiteral("TreeView"));
            if (!tree || !tree->isVisible())
                return false;
            // The first node of the path as the user sees it in the open tree, then its descendants.
            std::function<QTreeWidgetItem *(QTreeWidgetItem *)> look = [&](QTreeWidgetItem *p) -> QTreeWidgetItem * {
                const int n = p ? p->childCount() : tree->topLevelItemCount();
                for (int k = 0; k < n; ++k) {
                    // Goes depth first: a node, then its open children, then the next node. Closed
                    // folders are not entered, as the user cannot see into them.
                    QTreeWidgetItem *c = p ? p->child(k) : tree->topLevelItem(k);
                    if (c->isHidden())
                        continue;
                    if (Plain(c->text(0)) == parts[i])
                        return c;
                    if (c->isExpanded())
                        if (QTreeWidgetItem *deeper = look(c))
                            return deeper;
                }
                return nullptr;
            };
            item = look(parent);
            if (item) {
                // A node outside the view has its rectangle outside the viewport, and a click
                // there would miss it.
                tree->scrollToItem(item);
                return true;
            }
            return false;
        });
        const QRect r = Look([&] { return tree->visualItemRect(item); });
        if (i + 1 < parts.size()) {
            // A folder: chosen with a click, which opens it; one that stays closed opens with the right arrow.
            if (!Look([&] { return item->isExpanded(); })) {
                Click(tree, r.center());
                try {
                    // A box nobody awaited ends this wait as well. It is not swallowed with the
                    // exception: the box stays unseen, so the second wait reports it again.
                    WaitUntil(QStringLiteral("the folder \"%1\" to open").arg(parts[i]), [&] { return item->isExpanded(); }, 3000ms);
                } catch (const TWalkFailure &) {
                    Key(Qt::Key_Right, Qt::NoModifier, tree);
                    WaitUntil(QStringLiteral("the folder \"%1\" to open").arg(parts[i]), [&] { return item->isExpanded(); });
                }
            }
        } else {
            Click(tree, r.center());
        }
        parent = item;
    }
}

// The main window's screens sit in a tab bar of the class TMultiTabBar, other pages in other bars,
// and TabCaptions leaves the former out. The captions here are the raw ones, without Plain, and
// ClickMainTab and WaitMainTab compare them the same way.
QStringList TWalkUser::MainTabs()
{
    QWidget *main = MainWindow();
    return Look([&] {
        QStringList out;
        for (QTabBar *bar : main->findChildren<QTabBar *>())
            if (bar->inherits("TMultiTabBar"))
                for (int i = 0; i < bar->count(); ++i)
                    out << bar->tabText(i);
        return out;
    });
}

QString TWalkUser::CurrentMainTab()
{
    QWidget *main = MainWindow();
    return Look([&] {
        for (QTabBar *bar : main->findChildren<QTabBar *>())
            if (bar->inherits("TMultiTabBar") && bar->currentIndex() >= 0)
                return bar->tabText(bar->currentIndex());
        return QString();
    });
}

QString TWalkUser::CurrentTreeNode()
{
    QWidget *main = MainWindow();
    return Look([&] {
        auto *tree = main->findChild<QTreeWidget *>(QStringLiteral("TreeView"));
        return tree && tree->currentItem() ? Plain(tree->currentItem()->text(0)) : QString();
    });
}

void TWalkUser::WaitMainTab(const QString &caption, std::chrono::milliseconds wait)
{
    QWidget *main = MainWindow();
    WaitUntil(QStringLiteral("the main window's tab \"%1\" to be the current one").arg(caption), [&] {
        for (QTabBar *bar : main->findChildren<QTabBar *>())
            if (bar->inherits("TMultiTabBar") && bar->currentIndex() >= 0 && bar->tabText(bar->currentIndex()) == caption)
                return true;
        return false;
    }, wait);
}

void TWalkUser::ClickTab(const QString &caption, QWidget *within)
{
    Step(QStringLiteral("clicking the tab \"%1\"").arg(caption));
    QTabBar *bar = nullptr;
    QRect r;
    WaitUntil(QStringLiteral("a tab \"%1\"").arg(caption), [&] {
        // A search without a window, or in one that has closed meanwhile, covers all visible
        // windows, and the first match wins. Where a caption may occur twice, the caller should
        // name the window.
        const QList<QWidget *> roots = within && Alive(within) ? QList<QWidget *>{within} : TopWindows();
        for (QWidget *root : roots)
            for (QTabBar *b : root->findChildren<QTabBar *>())
                if (ShownToUser(b))
                    for (int i = 0; i < b->count(); ++i)
                        if (Plain(b->tabText(i)) == caption) {
                            bar = b;
                            r = b->tabRect(i);
                            return true;
                        }
        return false;
    });
    Click(bar, r.center());
}

void TWalkUser::ClickMainTab(const QString &caption)
{
    QWidget *main = MainWindow();
    QTabBar *bar = nullptr;
    QRect r;
    WaitUntil(QStringLiteral("the main window's tab \"%1\"").arg(caption), [&] {
        for (QTabBar *b : main->findChildren<QTabBar *>())
            if (b->inherits("TMultiTabBar"))
                for (int i = 0; i < b->count(); ++i)
                    if (b->tabText(i) == caption) {
                        bar = b;
                        r = b->tabRect(i);
                        return true;
                    }
        return false;
    });
    Click(bar, r.center());
}

QStringList TWalkUser::TabCaptions(QWidget *within)
{
    QWidget *root = within ? within : MainWindow();
    return Look([&] {
        QStringList out;
        for (QTabBar *bar : root->findChildren<QTabBar *>())
            if (!bar->inherits("TMultiTabBar") && ShownToUser(bar))
                for (int i = 0; i < bar->count(); ++i)
                    if (bar->isTabVisible(i))
                        out << Plain(bar->tabText(i));
        return out;
    });
}

QStringList TWalkUser::StatusBar()
{
    QWidget *main = MainWindow();
    return Look([&] {
        QStringList out;
        if (QWidget *bar = main->findChild<QWidget *>(QStringLiteral("StatusBar")))
            for (QLabel *l : bar->findChildren<QLabel *>())
                if (l->isVisible() && !l->text().isEmpty())
                    out << l->text();
        return out;
    });
}

// Part of the title is enough, and the first window that fits is given. The pointer is good only
// as long as the window lives; the input methods check it again before each use.
QWidget *TWalkUser::Window(const QString &title, std::chrono::milliseconds wait)
{
    QWidget *found = nullptr;
    WaitUntil(QStringLiteral("a window \"%1\"").arg(title),
              [&] {
                  for (QWidget *w : TopWindows())
                      if (ShownTitle(w).contains(title)) {
                          found = w;
                          return true;
                      }
                  return false;
              },
              wait);
    return found;
}

// Gives true or throws when the time is up; there is no false. The same holds for
// WindowShowingGone and FormGone.
bool TWalkUser::WindowGone(const QString &title, std::chrono::milliseconds wait)
{
    WaitUntil(QStringLiteral("the window \"%1\" to close").arg(title),
              [&] {
                  for (QWidget *w : TopWindows())
                      if (ShownTitle(w).contains(title))
                          return false;
                  return true;
              },
              wait);
    return true;
}

namespace {

bool ShowsLabel(QWidget *window, const QString &text)
{
    for (QLabel *l : window->findChildren<QLabel *>())
        if (ShownToUser(l) && Plain(l->text()) == text)
            return true;
    return false;
}

} // namespace

// Finds a window by a text on it, for those that their title does not tell apart. The label's
// whole text must match, in Plain's form. The main window is left out, because its own labels
// might carry the same text.
QWidget *TWalkUser::WindowShowing(const QString &text, std::chrono::milliseconds wait)
{
    QWidget *found = nullptr;
    WaitUntil(QStringLiteral("a window showing \"%1\"").arg(text),
              [&] {
                  for (QWidget *w : TopWindows())
                      if (!w->inherits("TMain") && ShowsLabel(w, text)) {
                          found = w;
                          return true;
                      }
                  return false;
              },
              wait);
    return found;
}

bool TWalkUser::WindowShowingGone(const QString &text, std::chrono::milliseconds wait)
{
    WaitUntil(QStringLiteral("the window showing \"%1\" to close").arg(text),
              [&] {
                  for (QWidget *w : TopWindows())
                      if (!w->inherits("TMain") && ShowsLabel(w, text))
                          return false;
                  return true;
              },
              wait);
    return true;
}

namespace {

QList<QWidget *> ShownForms()
{
    QList<QWidget *> out;
    // All widgets are searched, not just the top windows, so a record form that sits inside
    // another window is found too.
    for (QWidget *w : QApplication::allWidgets())
        if (w->inherits("TClientEdit") && ShownToUser(w))
            out << w;
    return out;
}

} // namespace

QWidget *TWalkUser::Form(const QString &title, std::chrono::milliseconds wait)
{
    QWidget *found = nullptr;
    WaitUntil(QStringLiteral("a record form \"%1\"").arg(title),
              [&] {
                  for (QWidget *w : ShownForms())
                      if (w->windowTitle().contains(title)) {
                          found = w;
                          return true;
                      }
                  return false;
              },
              wait);
    return found;
}

bool TWalkUser::FormGone(const QString &title, std::chrono::milliseconds wait)
{
    WaitUntil(QStringLiteral("the record form \"%1\" to close").arg(title),
              [&] {
                  for (QWidget *w : ShownForms())
                      if (w->windowTitle().contains(title))
                          return false;
                  return true;
              },
              wait);
    return true;
}

// Just enabled buttons count, so the wait also covers the time until the program enables one.
// Buttons that show nothing but a picture are found by their hint.
QAbstractButton *TWalkUser::Button(const QString &captionOrHint, QWidget *within, std::chrono::milliseconds wait)
{
    QAbstractButton *found = nullptr;
    WaitUntil(QStringLiteral("a button \"%1\"").arg(captionOrHint),
              [&] {
                  const QList<QWidget *> roots = within && Alive(within) ? QList<QWidget *>{within} : TopWindows();
                  for (QWidget *root : roots) {
                      QList<QAbstractButton *> all = root->findChildren<QAbstractButton *>();
                      // findChildren leaves out the widget it is called on, so a button passed as
                      // the place to search would not find itself.
                      if (auto *self = qobject_cast<QAbstractButton *>(root))
                          all << self;
                      for (QAbstractButton *b : all)
                          if (ShownToUser(b) && b->isEnabled() &&
                              (Plain(b->text()) == captionOrHint || Plain(b->toolTip()) == captionOrHint)) {
                              found = b;
                              return true;
                          }
                  }
                  return false;
              },
              wait);
    return found;
}

void TWalkUser::ClickButton(const QString &captionOrHint, QWidget *within)
{
    Step(QStringLiteral("clicking \"%1\"").arg(captionOrHint));
    Click(Button(captionOrHint, within));
}

namespace {

bool IsInput(QWidget *w)
{
    return qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
           qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QCheckBox *>(w);
}

QString CaptionText(const QLabel *l)
{
    QString t = Plain(l->text());
    // The colon goes first and then the space before it: "&Naziv :" becomes "Naziv :", then "Naziv
    // ", then "Naziv". Scripts name the caption without either.
    if (t.endsWith(QLatin1Char(':')))
        t.chop(1);
    return t.trimmed();
}

} // namespace

// Tries, in this order, a check box of that caption, the input a label is tied to as its buddy,
// and the input nearest to the caption on the screen. When a caption has no input near it, the
// next one with the same text is tried, and after that the next window.
QWidget *TWalkUser::Field(const QString &caption, QWidget *within, std::chrono::milliseconds wait)
{
    QWidget *found = nullptr;
    WaitUntil(QStringLiteral("a field \"%1\"").arg(caption),
              [&] {
                  const QList<QWidget *> roots = within && Alive(within) ? QList<QWidget *>{within} : TopWindows();
                  for (QWidget *root : roots) {
                      // A check box is its own caption.
                      for (QCheckBox *c : root->findChildren<QCheckBox *>())
                          if (ShownToUser(c) && Plain(c->text()) == caption) {
                              found = c;
                              return true;
                          }
                      // A caption is a label, or a flat button that shows the field's hint on a click.
                      QList<QWidget *> captions;
                      for (QLabel *l : root->findChildren<QLabel *>())
                          if (ShownToUser(l) && CaptionText(l) == caption)
                              captions << l;
                      for (QAbstractButton *b : root->findChildren<QAbstractButton *>())
                          if (ShownToUser(b) && !qobject_cast<QCheckBox *>(b) && Plain(b->text()) == caption)
                              captions << b;
                      for (QWidget *l : captions) {
                          if (auto *label = qobject_cast<QLabel *>(l); label && label->buddy() && ShownToUser(label->buddy())) {
                              found = label->buddy();
                              return true;
                          }
                          // The nearest input to the caption's right on its line, else below it.
                          const QRect lr(l->mapTo(root, QPoint(0, 0)), l->size());
                          QWidget *best = nullptr;
                          // 1 << 30 stands for "does not fit". An input that lies neither beside
                          // nor below the caption keeps this distance, and as it is not smaller
                          // than the start value, it is never chosen.
                          int bestDistance = 1 << 30;
                          for (QWidget *w : root->findChildren<QWidget *>()) {
                              if (!IsInput(w) || !ShownToUser(w))
                                  continue;
                              // A combo box that can be typed into has a line edit inside, which
                              // would be found at the same place. It is passed over so that the
                              // caller gets the combo box; SetField goes to the inner edit by
                              // itself.
                              if (qobject_cast<QLineEdit *>(w) && qobject_cast<QComboBox *>(w->parentWidget()))
                                  continue;
                              const QRect wr(w->mapTo(root, QPoint(0, 0)), w->size());
                              int d = 1 << 30;
                              // Worked through: the caption covers x 10 to 109 and y 20 to 39. An
                              // input at x 120 on that line has the distance 120 - 109 = 11; one
                              // below it with its top at 45 has 1000 + 45 - 39 = 1006. The 1000
                              // makes an input on the line win over one beneath, even if that one
                              // is closer. Below, the input may start up to 20 pixels past the
                              // caption's right end.
                              if (wr.left() >= lr.left() && wr.top() < lr.bottom() && wr.bottom() > lr.top())
                                  d = wr.left() - lr.right();
                              else if (wr.top() >= lr.top() && wr.left() < lr.right() + 20 && wr.right() > lr.left())
                                  d = 1000 + wr.top() - lr.bottom();
                              if (d < bestDistance) {
                                  bestDistance = d;
                                  best = w;
                              }
                          }
                          if (best) {
                              found = best;
                              return true;
                          }
                      }
                  }
                  return false;
              },
              wait);
    return found;
}

// A check box reads as "1" or "0". A widget that is gone, or of a kind not listed, gives an empty
// text, just as an empty field does.
QString TWalkUser::FieldText(QWidget *field)
{
    return Look([&] {
        if (!Alive(field))
            return QString();
        if (auto *e = qobject_cast<QLineEdit *>(field))
            return e->text();
        if (auto *c = qobject_cast<QComboBox *>(field))
            return c->currentText();
        if (auto *s = qobject_cast<QAbstractSpinBox *>(field))
            return s->text();
        if (auto *p = qobject_cast<QPlainTextEdit *>(field))
            return p->toPlainText();
        if (auto *t = qobject_cast<QTextEdit *>(field))
            return t->toPlainText();
        if (auto *c = qobject_cast<QCheckBox *>(field))
            return QString::fromLatin1(c->isChecked() ? "1" : "0");
        return QString();
    });
}

void TWalkUser::SetField(const QString &caption, const QString &text, QWidget *within)
{
    Step(QStringLiteral("typing \"%1\" into \"%2\"").arg(text, caption));
    QWidget *field = Field(caption, within);
    // The click, the focus and the keys belong to the line edit inside a combo box, not to the box
    // around it, where a click could drop the list down.
    QWidget *input = Look([&] {
        if (auto *c = qobject_cast<QComboBox *>(field); c && c->lineEdit())
            return static_cast<QWidget *>(c->lineEdit());
        return field;
    });
    Click(input);
    WaitUntil(QStringLiteral("the field \"%1\" to take the focus").arg(caption),
              [&] { return QApplication::focusWidget() == input || (input && input->hasFocus()); });
    // Select all and delete, so the new text replaces the old one. An empty text thus clears the
    // field.
    Key(Qt::Key_A, Qt::ControlModifier, input);
    Key(Qt::Key_Delete, Qt::NoModifier, input);
    if (!text.isEmpty())
        Type(text, input);
    WaitUntil(QStringLiteral("\"%1\" to show \"%2\"").arg(caption, text), [&] {
        // The text may differ from what is shown when the edit has an input mask, so either may
        // match. An edit that hides its text, as for a password, passes without a comparison, and
        // so do inputs that are no line edits.
        if (auto *e = qobject_cast<QLineEdit *>(input))
            return e->text() == text || e->displayText() == text || e->echoMode() != QLineEdit::Normal;
        return true;
    });
}

void TWalkUser::ChooseInField(const QString &caption, const QString &item, QWidget *within)
{
    Step(QStringLiteral("choosing \"%1\" in \"%2\"").arg(item, caption));
    auto *combo = qobject_cast<QComboBox *>(Field(caption, within));
    if (!combo)
        Fail(QStringLiteral("the field \"%1\" has no list to choose from").arg(caption));
    // The list is read before it is opened, so a missing entry fails with the entries there are,
    // and no list is left hanging open.
    const QStringList items = Look([&] {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    });
    if (!items.contains(item))
        Fail(QStringLiteral("the list of \"%1\" has no \"%2\" (it has %3)").arg(caption, item, items.join(QStringLiteral(", "))));
    Click(combo);
    QAbstractItemView *list = nullptr;
    WaitUntil(QStringLiteral("the list of \"%1\" to drop down").arg(caption), [&] {
        list = combo->view();
        return list && ShownToUser(list);
    });
    // A list takes a click only once it has been open a moment (a double-click's time), as on the screen.
    Pause(std::chrono::milliseconds(Look([] { return QApplication::doubleClickInterval(); }) + 200));
    const QPoint p = Look([&] {
        // The entry's place in the combo box is its row in the list, and modelColumn is the column
        // the box shows. Scrolling first brings the row into the viewport, where the click has to
        // land.
        const QModelIndex i = list->model()->index(int(items.indexOf(item)), combo->modelColumn());
        list->scrollTo(i);
        return list->visualRect(i).center();
    });
    Click(list, p);
    WaitUntil(QStringLiteral("\"%1\" to show \"%2\"").arg(caption, item), [&] { return combo->currentText() == item; });
}

QStringList TWalkUser::Captions(QWidget *within)
{
    return Look([&] {
        QList<QLabel *> labels;
        if (Alive(within))
            for (QLabel *l : within->findChildren<QLabel *>())
                if (ShownToUser(l) && !l->text().isEmpty())
                    labels << l;
        // Reading order: from top to bottom, and from left to right on the same height. The
        // heights are compared to the pixel, so a label one pixel higher comes first even if it
        // stands further right.
        std::stable_sort(labels.begin(), labels.end(), [within](QLabel *a, QLabel *b) {
            const QPoint pa = a->mapTo(within, QPoint(0, 0)), pb = b->mapTo(within, QPoint(0, 0));
            return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
        });
        QStringList out;
        for (QLabel *l : labels)
            out << Plain(l->text());
        return out;
    });
}

// ---- menus

namespace {

// The active pop-up may also be the dropped list of a combo box; that gives null here.
QMenu *OpenMenu()
{
    if (auto *m = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
        return m;
    return nullptr;
}

QAction *MenuAction(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && a->isVisible() && Plain(a->text()) == text)
            return a;
    return nullptr;
}

QStringList MenuTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && a->isVisible())
            out << Plain(a->text());
    return out;
}

} // namespace

// The menu must already be open, by RightClickCell for instance. A path like "Izvoz/Excel" goes
// through its submenus, and each part has 10 s to appear.
void TWalkUser::ChooseMenu(const QString &path)
{
    Step(QStringLiteral("choosing \"%1\" in the menu").arg(path));
    const QStringList parts = path.split(QLatin1Char('/'));
    QMenu *current = nullptr;
    for (int i = 0; i < parts.size(); ++i) {
        QMenu *menu = nullptr;
        QAction *action = nullptr;
        QStringList shown;
        try {
            WaitUntil(QStringLiteral("the menu item \"%1\"").arg(parts[i]), [&] {
                menu = OpenMenu();
                // After a click on a submenu's item, the old menu stays the active pop-up for a
                // moment. Without this test the next part would be looked for in the parent menu.
                if (!menu || (i > 0 && menu == current))
                    return false;
                action = MenuAction(menu, parts[i]);
                shown = MenuTexts(menu);
                return action != nullptr;
            }, 10000ms);
        } catch (const TWalkFailure &e) {
            // The message gains what the menu showed at the last look, which tells a renamed item
            // from a menu that did not open.
            throw TWalkFailure(QStringLiteral("%1; the menu shows: %2")
                                       .arg(QString::fromUtf8(e.what()), shown.isEmpty() ? QStringLiteral("(no menu)") : shown.join(QStringLiteral(" | ")))
                                       .toStdString());
        }
        // A click on a disabled item does nothing at all; the check here makes the case fail at
        // this step instead of at some later one.
        const bool enabled = Look([&] { return action->isEnabled(); });
        if (!enabled)
            Fail(QStringLiteral("the menu item \"%1\" is disabled").arg(parts[i]));
        const QRect r = Look([&] { return menu->actionGeometry(action); });
        if (i + 1 < parts.size()) {
            PostToProgram([menu, r] {
                if (Alive(menu)) {
                    QTest::mouseMove(menu, r.center());
                    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, r.center());
                }
            });
        } else {
            Click(menu, r.center());
        }
        current = menu;
    }
}

// Leaves the menu open, so the script goes on with ChooseMenu or CloseMenu.
QStringList TWalkUser::MenuItems()
{
    QStringList out;
    WaitUntil(QStringLiteral("a pop-up menu"), [&] {
        QMenu *m = OpenMenu();
        if (m)
            out = MenuTexts(m);
        return m != nullptr;
    }, 10000ms);
    return out;
}

void TWalkUser::CloseMenu()
{
    // Escape closes one level of a menu with open submenus, so it is pressed until no menu is
    // left.
    while (Look([] { return OpenMenu() != nullptr; })) {
        Key(Qt::Key_Escape);
        std::this_thread::sleep_for(50ms);
    }
}

// ---- grids

namespace {

QList<QTableView *> VisibleGrids(QWidget *root)
{
    QList<QTableView *> out;
    // Grids of 20 pixels or less in either direction are passed over, since a user could not work
    // with them; they take no number either.
    for (TDBGrid *g : root->findChildren<TDBGrid *>())
        if (ShownToUser(g) && g->width() > 20 && g->height() > 20)
            out << g;
    // This order is what Grid counts by: 0 is the topmost grid, and the leftmost among those of
    // equal height on the screen.
    std::stable_sort(out.begin(), out.end(), [root](QTableView *a, QTableView *b) {
        const QPoint pa = a->mapTo(root, QPoint(0, 0)), pb = b->mapTo(root, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return out;
}

// A column title as the user names it: without the sort order's mark after it ("Naziv >").
QString TitleText(const QVariant &header)
{
    QString t = Plain(header.toString());
    if (t.endsWith(QLatin1String(" >")) || t.endsWith(QLatin1String(" <")))
        t.chop(2);
    return t;
}

// Gives the model's column, not the place on the screen, so it stays right after the user has
// dragged columns about. Hidden columns do not count; -1 means that none has the title.
int ColumnOf(QTableView *v, const QString &title)
{
    QAbstractItemModel *m = v->model();
    for (int c = 0; m && c < m->columnCount(); ++c)
        if (!v->isColumnHidden(c) && TitleText(m->headerData(c, Qt::Horizontal, Qt::DisplayRole)) == title)
            return c;
    return -1;
}

} // namespace

// The index counts from 0, the message from 1. Without a window, or with one that has closed, the
// main window is searched. The result holds just a pointer to the grid's view, which the other
// methods check before they use it.
TWalkGrid TWalkUser::Grid(int index, QWidget *within, std::chrono::milliseconds wait)
{
    TWalkGrid grid;
    WaitUntil(QStringLiteral("grid %1 of the window").arg(index + 1),
              [&] {
                  QWidget *root = within && Alive(within) ? within : nullptr;
                  if (!root)
                      for (QWidget *w : TopWindows())
                          if (w->inherits("TMain"))
                              root = w;
                  if (!root)
                      return false;
                  const QList<QTableView *> grids = VisibleGrids(root);
                  if (index >= grids.size())
                      return false;
                  grid.View = grids[index];
                  return true;
              },
              wait);
    return grid;
}

int TWalkUser::RowCount(const TWalkGrid &grid)
{
    return Look([&] { return Alive(grid.View) && grid.View->model() ? grid.View->model()->rowCount() : 0; });
}

QStringList TWalkUser::ColumnTitles(const TWalkGrid &grid)
{
    return Look([&] {
        QStringList out;
        if (!Alive(grid.View) || !grid.View->model())
            return out;
        QHeaderView *h = grid.View->horizontalHeader();
        // Titles the header does not paint are not seen.
        if (!h->isVisible() || !h->updatesEnabled() || !h->viewport()->updatesEnabled())
            return out;
        // Goes by the place on the screen and turns it into the model's column, so the titles come
        // out in the order the user sees, also after a column was moved.
        for (int visual = 0; visual < h->count(); ++visual) {
            const int c = h->logicalIndex(visual);
            if (!grid.View->isColumnHidden(c))
                out << TitleText(grid.View->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole));
        }
        return out;
    });
}

bool TWalkUser::CellShownWhole(const TWalkGrid &grid, int row, const QString &column)
{
    // Cell also checks that the column is there. Two pixels on each side make 4: in a column 100
    // pixels wide, a text of up to 96 is shown whole.
    const QString text = Cell(grid, row, column);
    return Look([&] {
        const int c = ColumnOf(grid.View, column);
        // The cell's text is drawn two pixels in from each side.
        return c >= 0 && grid.View->fontMetrics().horizontalAdvance(text) <= grid.View->columnWidth(c) - 4;
    });
}

QString TWalkUser::Cell(const TWalkGrid &grid, int row, const QString &column)
{
    QString text;
    // Keeps an empty cell apart from a missing column: the first gives an empty text, the second
    // fails with the titles that are there.
    bool known = false;
    RunOnProgram([&] {
        if (!Alive(grid.View) || !grid.View->model())
            return;
        const int c = ColumnOf(grid.View, column);
        if (c < 0)
            return;
        known = true;
        text = grid.View->model()->data(grid.View->model()->index(row, c), Qt::DisplayRole).toString();
    });
    if (!known)
        Fail(QStringLiteral("the grid has no column \"%1\" (it shows %2)").arg(column, ColumnTitles(grid).join(QStringLiteral(", "))));
    return text;
}

// Each cell is a look of its own, so rows may move between two of them. While the grid is still
// loading, WaitCell is the better choice, as it goes through all rows within a single look.
int TWalkUser::FindRow(const TWalkGrid &grid, const QString &column, const QString &text)
{
    const int rows = RowCount(grid);
    for (int r = 0; r < rows; ++r)
        if (Cell(grid, r, column) == text)
            return r;
    return -1;
}

int TWalkUser::CurrentRow(const TWalkGrid &grid)
{
    return Look([&] { return Alive(grid.View) ? grid.View->currentIndex().row() : -1; });
}

namespace {

QPoint CellCentre(QTableView *v, int row, int column)
{
    const QModelIndex i = v->model()->index(row, column);
    // Without the scroll, a cell outside the view has its rectangle outside the viewport, and the
    // click would miss it.
    v->scrollTo(i);
    return v->visualRect(i).center();
}

} // namespace

TWalkGrid TWalkUser::OpenPartners() { return OpenScreen(QStringLiteral("Šifranti/Partnerji"), 10); }

TWalkGrid TWalkUser::OpenScreen(const QString &path, int rows)
{
    OpenTreeNode(path);
    // The tab of a screen carries the name of its tree node, which is the last part of the path:
    // "Šifranti/Partnerji" waits for the tab "Partnerji".
    WaitMainTab(path.section(QLatin1Char('/'), -1));
    TWalkGrid grid = Grid();
    // The rows arrive from the server after the tab is there; rows is the least number to wait
    // for, not the exact one.
    WaitRows(grid, rows);
    return grid;
}

void TWalkUser::ClickCell(const TWalkGrid &grid, int row, const QString &column, Qt::KeyboardModifiers modifiers)
{
    Step(QStringLiteral("clicking row %1's \"%2\"").arg(row + 1).arg(column));
    (void)Cell(grid, row, column);
    // The call of Cell above is there for its check: a missing column fails in it with a readable
    // message, before the -1 of ColumnOf could be used as a column. The other cell and title
    // methods do the same.
    const QPoint p = Look([&] { return CellCentre(grid.View, row, ColumnOf(grid.View, column)); });
    Click(grid.View, p, modifiers);
}

void TWalkUser::DoubleClickCell(const TWalkGrid &grid, int row, const QString &column)
{
    Step(QStringLiteral("double-clicking row %1's \"%2\"").arg(row + 1).arg(column));
    (void)Cell(grid, row, column);
    const QPoint p = Look([&] { return CellCentre(grid.View, row, ColumnOf(grid.View, column)); });
    DoubleClick(grid.View, p);
}

void TWalkUser::RightClickCell(const TWalkGrid &grid, int row, const QString &column)
{
    Step(QStringLiteral("right-clicking row %1's \"%2\"").arg(row + 1).arg(column));
    (void)Cell(grid, row, column);
    const QPoint p = Look([&] { return CellCentre(grid.View, row, ColumnOf(grid.View, column)); });
    // The row becomes current first, as a right-click on a row makes it.
    Click(grid.View, p);
    RightClick(grid.View, p);
}

QPoint TWalkUser::ColumnTitlePoint(const TWalkGrid &grid, const QString &column)
{
    (void)Cell(grid, 0, column);
    return Look([&] {
        QHeaderView *h = grid.View->horizontalHeader();
        const int c = ColumnOf(grid.View, column);
        // The user scrolls the column into view first.
        if (grid.View->model()->rowCount() > 0)
            grid.View->scrollTo(grid.View->model()->index(0, c));
        // The middle of the title, counted from the header's viewport. A column that starts at 200
        // and is 80 wide, in a header 24 high, gives (240, 12). The position takes horizontal
        // scrolling into account, so it is read after the scroll.
        return QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2);
    });
}

void TWalkUser::ClickColumnTitle(const TWalkGrid &grid, const QString &column, Qt::KeyboardModifiers modifiers)
{
    Step(QStringLiteral("clicking the column title \"%1\"").arg(column));
    const QPoint p = ColumnTitlePoint(grid, column);
    Click(Look([&] { return static_cast<QWidget *>(grid.View->horizontalHeader()->viewport()); }), p, modifiers);
}

void TWalkUser::RightClickColumnTitle(const TWalkGrid &grid, const QString &column)
{
    Step(QStringLiteral("right-clicking the column title \"%1\"").arg(column));
    const QPoint p = ColumnTitlePoint(grid, column);
    RightClick(Look([&] { return static_cast<QWidget *>(grid.View->horizontalHeader()->viewport()); }), p);
}

void TWalkUser::DragColumnTitle(const TWalkGrid &grid, const QString &column, const QString &before)
{
    Step(QStringLiteral("dragging the column title \"%1\" before \"%2\"").arg(column, before));
    (void)Cell(grid, 0, column);
    (void)Cell(grid, 0, before);
    QTableView *view = grid.View;
    PostToProgram([view, column, before] {
        if (!Alive(view))
            return;
        QHeaderView *h = view->horizontalHeader();
        QWidget *port = h->viewport();
        // The places are worked out when the drag is delivered, in the same event as the press, so
        // a change of layout cannot slip in between.
        const int from = ColumnOf(view, column), to = ColumnOf(view, before);
        const QPoint start(h->sectionViewportPosition(from) + h->sectionSize(from) / 2, h->height() / 2);
        // Three pixels into the target's left edge: the drop falls on the target's front part and
        // thus before it.
        const QPoint end(h->sectionViewportPosition(to) + 3, h->height() / 2);
        QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, start);
        // The drag moves the mouse in steps, as a hand does.
        for (int i = 1; i <= 10; ++i) {
            // From x 240 to x 40, the ten steps go to 220, 200 and so on down to 40, so the last
            // move already lies where the button is let go.
            const QPoint at = start + (end - start) * i / 10;
            // The event says that the left button is held. Without it, the header would take the
            // movement for mere hovering and not for a drag.
            QMouseEvent move(QEvent::MouseMove, at, port->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &move);
        }
        QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, end);
    });
}

void TWalkUser::WaitRows(const TWalkGrid &grid, int atLeast, std::chrono::milliseconds wait)
{
    WaitUntil(QStringLiteral("the grid to show %1 rows").arg(atLeast),
              [&] { return Alive(grid.View) && grid.View->model() && grid.View->model()->rowCount() >= atLeast; }, wait);
}

int TWalkUser::WaitCell(const TWalkGrid &grid, const QString &column, const QString &text, std::chrono::milliseconds wait)
{
    int found = -1;
    WaitUntil(QStringLiteral("a row whose \"%1\" shows \"%2\"").arg(column, text), [&] {
        if (!Alive(grid.View) || !grid.View->model())
            return false;
        QAbstractItemModel *m = grid.View->model();
        const int c = ColumnOf(grid.View, column);
        // All rows are read in one look, so the row found is right for that moment. A column that
        // is not there yet (-1) counts as not found, and the wait goes on.
        for (int r = 0; c >= 0 && r < m->rowCount(); ++r)
            if (m->data(m->index(r, c), Qt::DisplayRole).toString() == text) {
                found = r;
                return true;
            }
        return false;
    }, wait);
    return found;
}

// Collects titles, labels, buttons, tabs, tree nodes and column titles of all visible windows, for
// a search for a text anywhere. The order is that of the widgets and not that of the screen, and
// grid cells are not part of it.
QStringList TWalkUser::ShownTexts()
{
    return Look([] {
        QStringList out;
        for (QWidget *window : TopWindows()) {
            out << Plain(window->windowTitle());
            for (QWidget *w : window->findChildren<QWidget *>()) {
                if (!ShownToUser(w))
                    continue;
                if (auto *l = qobject_cast<QLabel *>(w)) {
                    out << Plain(l->text());
                } else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
                    out << Plain(b->text());
                } else if (auto *bar = qobject_cast<QTabBar *>(w)) {
                    for (int i = 0; i < bar->count(); ++i)
                        out << Plain(bar->tabText(i));
                } else if (auto *tree = qobject_cast<QTreeWidget *>(w)) {
                    // The iterator goes through the whole tree, so nodes in closed folders are
                    // listed too, unlike in OpenTreeNode, which passes them over.
                    for (QTreeWidgetItemIterator it(tree); *it; ++it)
                        if (!(*it)->isHidden())
                            out << Plain((*it)->text(0));
                } else if (auto *view = qobject_cast<QTableView *>(w); view && view->model()) {
                    for (int c = 0; c < view->model()->columnCount(); ++c)
                        if (!view->isColumnHidden(c))
                            out << TitleText(view->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole));
                }
            }
        }
        out.removeAll(QString());
        return out;
    });
}

// ---- dialogs

TWalkBox TWalkUser::WaitBox(const QString &part, std::chrono::milliseconds wait)
{
    Step(part.isEmpty() ? QStringLiteral("waiting for a box") : QStringLiteral("waiting for the box \"%1\"").arg(part));
    const auto end = Clock::now() + wait;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(walk->state->lock);
            // The newest box is on top, and it alone decides: if it fits, the script gets a copy;
            // if it does not, the case fails at once, since a modal box hides the ones below it.
            // An empty part takes any box. The list is read without a call into the program's
            // thread, so this works even while that thread is busy.
            for (auto it = walk->state->boxes.rbegin(); it != walk->state->boxes.rend(); ++it) {
                auto &p = *it;
                if (p->Answered)
                    continue;
                if (part.isEmpty() || p->Box.Text.contains(part) || p->Box.Caption.contains(part)) {
                    p->Seen = true;
                    return p->Box;
                }
                const QString text = QStringLiteral("the box \"%1\" was awaited, and %2 \"%3\": %4 [%5] came")
                                             .arg(part, p->Box.Kind, p->Box.Caption, p->Box.Text,
                                                  p->Box.Buttons.join(QStringLiteral(", ")));
                throw TWalkFailure(QStringLiteral("%1 (step: %2)").arg(text, walk->state->step).toStdString());
            }
        }
        if (walk->state->programEnded)
            Fail(QStringLiteral("the program ended while the box \"%1\" was awaited").arg(part));
        if (Clock::now() >= end)
            Fail(QStringLiteral("waited %1 s for the box \"%2\"").arg(wait.count() / 1000.0).arg(part));
        std::this_thread::sleep_for(30ms);
    }
}

namespace {

// The caller must hold the state's lock. The newest box wins, so of two that have been seen the
// upper one is answered first.
std::shared_ptr<TPendingBox> SeenBox(Walk::TState &s)
{
    for (auto it = s.boxes.rbegin(); it != s.boxes.rend(); ++it)
        if (!(*it)->Answered && (*it)->Seen)
            return *it;
    return nullptr;
}

} // namespace

// A box is modal: the user's next step comes after the program has taken the answer, not while the box's
// own wait still turns the window's events (a box answered under another one that is still open waits no
// longer than two seconds).
static void AwaitReturn(std::mutex &lock, const std::shared_ptr<TPendingBox> &p)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        {
            // The lock is taken for each look and let go during the sleep, as WaitAnswer needs it
            // to set Returned. For the same reason the caller must not hold it.
            std::lock_guard<std::mutex> g(lock);
            if (p->Returned)
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void TWalkUser::Answer(const QString &buttonCaption)
{
    std::shared_ptr<TPendingBox> p;
    {
        std::lock_guard<std::mutex> g(walk->state->lock);
        p = SeenBox(*walk->state);
        if (!p)
            throw TWalkFailure(QStringLiteral("no box awaited to press \"%1\" on (step: %2)").arg(buttonCaption, walk->state->step).toStdString());
        // The caption must match to the letter: in Plain's form for dialogs with captions of their
        // own, in English for plain message boxes.
        const qsizetype at = p->Box.Buttons.indexOf(buttonCaption);
        if (at < 0)
            throw TWalkFailure(QStringLiteral("the box \"%1\" has no button \"%2\" (it has %3)")
                                       .arg(p->Box.Text, buttonCaption, p->Box.Buttons.join(QStringLiteral(", ")))
                                       .toStdString());
        // Buttons and Results run side by side, so the place of the caption gives the value the
        // program gets back. Result is set before Answered, and both under the lock.
        p->Result = p->Results[size_t(at)];
        p->Answered = true;
        walk->state->boxes.erase(std::remove(walk->state->boxes.begin(), walk->state->boxes.end(), p), walk->state->boxes.end());
    }
    AwaitReturn(walk->state->lock, p);
}

// Answers the dialogs that read a path: open, save, folder, printer and colour. An empty path
// cancels them. A message box reads its Result instead and has to be answered with Answer.
void TWalkUser::AnswerPath(const QString &path)
{
    std::shared_ptr<TPendingBox> p;
    {
        std::lock_guard<std::mutex> g(walk->state->lock);
        p = SeenBox(*walk->state);
        if (!p)
            throw TWalkFailure("no file dialog awaited");
        p->Path = path;
        p->Answered = true;
        walk->state->boxes.erase(std::remove(walk->state->boxes.begin(), walk->state->boxes.end(), p), walk->state->boxes.end());
    }
    AwaitReturn(walk->state->lock, p);
}

void TWalkUser::AnswerPrinter(const QString &printer) { AnswerPath(printer); }

// Counts boxes whether or not a step has awaited them, so a script can look for an optional box
// without failing over it, as LogIn does.
bool TWalkUser::BoxShown()
{
    std::lock_guard<std::mutex> g(walk->state->lock);
    for (const auto &p : walk->state->boxes)
        if (!p->Answered)
            return true;
    return false;
}

// ---- ending

void TWalkUser::CloseWindow(QWidget *window)
{
    Step(QStringLiteral("closing a window"));
    PostToProgram([window] {
        if (Alive(window))
            window->close();
    });
}

// Closes the main window as the user would, confirms the closing question and returns when the
// program's main function has ended. It does nothing if the program has ended before.
void TWalkUser::CloseProgram()
{
    Step(QStringLiteral("closing the program"));
    // The case's last step may have ended it already (Yes on the closing question).
    if (walk->state->programEnded)
        return;
    try {
        QWidget *main = MainWindow(5000ms);
        PostToProgram([main] {
            if (Alive(main))
                main->close();
        });
    } catch (const TWalkFailure &) {
        // It ended meanwhile, on its own way out (its application may be gone before the run returns).
        if (walk->state->programEnded || !QCoreApplication::instance())
            return;
        throw;
    }
    const auto end = Clock::now() + 20000ms;
    // The flag is set by RunProgram, so the loop also covers what the program does after its last
    // window has closed.
    while (!walk->state->programEnded) {
        {
            std::lock_guard<std::mutex> g(walk->state->lock);
            for (auto &p : walk->state->boxes)
                if (!p->Answered) {
                    // The closing question: the user confirms it.
                    p->Seen = true;
                    // indexOf gives -1 for a button that is not there, so the larger of the two is
                    // the one that exists: with "Yes" and "No" it is max(0, -1) = 0.
                    const qsizetype yes = std::max(p->Box.Buttons.indexOf(QStringLiteral("Yes")), p->Box.Buttons.indexOf(QStringLiteral("OK")));
                    // Only a question is confirmed. A box without a question mark, or with neither
                    // "Yes" nor "OK", is some message the program should not have shown, and it
                    // fails the case.
                    if (yes < 0 || !p->Box.Text.contains(QStringLiteral("?")))
                        throw TWalkFailure(QStringLiteral("closing the program showed %1 \"%2\": %3").arg(p->Box.Kind, p->Box.Caption, p->Box.Text).toStdString());
                    p->Result = p->Results[size_t(yes)];
                    // The entry stays in the list, unlike the ones that Answer takes out. Readers
                    // of the list pass over answered boxes, and RunProgram empties it before the
                    // next run.
                    p->Answered = true;
                }
        }
        if (Clock::now() >= end)
            Fail(QStringLiteral("the program did not end within 20 s of closing its main window"));
        std::this_thread::sleep_for(50ms);
    }
}

QStringList TWalkUser::OpenedOnDesktop() const { return walk->state->desktop.Opened(); }
void TWalkUser::UsePdfPrinter()
{
    const QString folder = walk->state->Path(QStringLiteral("printed"));
    QDir().mkpath(folder);
    // The two functions are put in place on the program's thread, where they are used. They stay
    // after this call, so they hold a copy of the folder's path.
    Look([folder] {
        ksDM->PrinterNames = [] { return QStringList{QStringLiteral("PDF")}; };
        ksDM->PreparePrinter = [folder](QPrinter &printer, const QString &) {
            // The number is one more than the files already there: after job001.pdf and job002.pdf
            // comes job003.pdf. The three digits make the order by name, which PrintedJobs uses,
            // the order of printing.
            const int job = int(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).size()) + 1;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(folder + QStringLiteral("/job%1.pdf").arg(job, 3, 10, QLatin1Char('0')));
        };
    });
}

QStringList TWalkUser::PrintedJobs() const
{
    const QString folder = walk->state->Path(QStringLiteral("printed"));
    QStringList jobs;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
        jobs << folder + QLatin1Char('/') + name;
    return jobs;
}

QString TWalkUser::DemoFolder() const { return walk->state->root.path(); }
QString TWalkUser::Home() const { return walk->state->Path(QStringLiteral("home")); }
QString TWalkUser::MailFolder() const { return walk->state->Path(QStringLiteral("mail")); }
QString TWalkUser::DocumentsFolder() const { return walk->state->Path(QStringLiteral("home/Documents")); }

// ---------------------------------------------------------------------------------------------------------

TWalkMail ReadMail(const QString &emlFile)
{
    QString out;
    TWalkMail mail;
    // A mail that cannot be read gives an empty result and no exception, so the case fails where
    // it compares the subject or the text.
    if (RunScriptTool(QStringLiteral("python3"), {QStringLiteral(DV_WALK_DIR) + QStringLiteral("/read_mail.py"), emlFile}, &out) != 0)
        return mail;
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    mail.Subject = o[QStringLiteral("subject")].toString();
    mail.From = o[QStringLiteral("from")].toString();
    for (const QJsonValue &v : o[QStringLiteral("to")].toArray())
        mail.To << v.toString();
    mail.Text = o[QStringLiteral("text")].toString();
    for (const QJsonValue &v : o[QStringLiteral("attachments")].toArray()) {
        // Names and contents are added in pairs, so the same index finds both. The script hands
        // the contents over in Base64, as JSON cannot carry raw bytes.
        mail.AttachmentNames << v[QStringLiteral("name")].toString();
        mail.Attachments << QByteArray::fromBase64(v[QStringLiteral("data")].toString().toLatin1());
    }
    return mail;
}

QString WalkPdfTitle(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file});
    p.waitForFinished(30000);
    // pdfinfo writes one property on each line: "Title:    Račun" without its first 6 characters,
    // and trimmed, gives "Račun". A file without a title, or one the tool cannot read, gives an
    // empty text.
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Title:")))
            return line.mid(6).trimmed();
    return QString();
}

std::vector<QRectF> TWalkPdfPage::Find(const QString &text) const
{
    std::vector<QRectF> boxes;
    // Compares whole words with upper and lower case as they stand. Since pdftotext divides the
    // text at its spaces, a phrase of several words is never found; look for its words one by one.
    for (const TWalkPdfWord &w : Words)
        if (w.Text == text)
            boxes.push_back(w.Box);
    return boxes;
}

std::vector<TWalkPdfPage> WalkPdfWords(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression pageTag(QStringLiteral("<page width=\"([0-9.]+)\" height=\"([0-9.]+)\">"));
    static const QRegularExpression wordTag(
            QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<TWalkPdfPage> pages;
    for (const QString &part : html.split(QStringLiteral("</page>"))) {
        // Dividing at "</page>" leaves one page's tag and words in each part. What follows the
        // last page has no such tag and is passed over. Sizes and boxes are in points, and y grows
        // downwards from the top of the page.
        const QRegularExpressionMatch m = pageTag.match(part);
        if (!m.hasMatch())
            continue;
        TWalkPdfPage page;
        page.Size = QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble());
        for (auto it = wordTag.globalMatch(part); it.hasNext();) {
            const QRegularExpressionMatch w = it.next();
            QString text = w.captured(5);
            text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
            // "&amp;" has to be the last one replaced. The text "&lt;" stands in the markup as
            // "&amp;lt;"; replaced first, it would turn into "&lt;" and then wrongly into "<".
            text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            page.Words.push_back({text, QRectF(QPointF(w.captured(1).toDouble(), w.captured(2).toDouble()),
                                               QPointF(w.captured(3).toDouble(), w.captured(4).toDouble()))});
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

QImage WalkPdfPicture(const QString &file, int page, int dpi)
{
    // Pages count from 1. With -singlefile the tool adds no page number to the name, so the
    // picture's file is known beforehand. It is loaded before the folder goes at the end of the
    // function; if the tool fails, the result is a null image.
    QTemporaryDir dir;
    const QString prefix = dir.path() + QStringLiteral("/page");
    RunScriptTool(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                                               QString::number(page), QStringLiteral("-l"), QString::number(page),
                                               QStringLiteral("-singlefile"), QStringLiteral("-png"), file, prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

QStringList WalkPdfBarcodes(const QString &file)
{
    QTemporaryDir dir;
    RunScriptTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), file,
                                               dir.path() + QStringLiteral("/page")});
    QStringList codes;
    // The page numbers in the file names are padded to equal length, so the order by name is that
    // of the pages.
    for (const QString &picture : QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name)) {
        QProcess p;
        p.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), dir.filePath(picture)});
        p.waitForFinished(60000);
        // One line is one code. A page without codes adds nothing, so a code's place in the list
        // does not tell its page.
        for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            codes << line.trimmed();
    }
    return codes;
}

QStringList WalkPdfPages(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-")});
    p.waitForFinished(30000);
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends each page with a form feed, so two pages "A\fB\f" are split into "A", "B" and
    // an empty rest, which is dropped here. Just one such part goes: an empty last page of the
    // document itself stays in the list and keeps the count right.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}
