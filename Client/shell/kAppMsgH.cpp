/*
 * Lets running copies of the program find and message each other through two local sockets per
 * process, and watches mouse presses to fold the main window's tree. The notify socket answers
 * each connection with "1", which MultipleInstances in another copy counts. The message socket
 * takes one length-prefixed message per connection: ReadPipe gathers it, and OnServerPipeMessage
 * acts on the form last given to SetParentForm. The application object must exist before the
 * handler, whose constructor installs the event filter on it.
 */
#include "Client/shell/kAppMsgH.h"

#include "Platform/os/LocalPipes.h"
#include "Platform/rtl/AnsiText.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/Screen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <QtEndian>

#include <memory>
#include <mutex>
#include <vector>

// The constructor does not set this; it stays null until a handler is stored here.
kTAppMsgHandler *AppMsgHandler = nullptr;

namespace {

// Guards the receiving form and its kind.
std::mutex parentFormLock;

// A client that does not finish its message within this time is dropped.
constexpr int kPipeIdleMs = 5000;

// Names the property in which a socket keeps its unfinished message, so each connection has its
// own bytes and they go when the socket goes.
const char *const kBufferProperty = "dvPipeBuffer";

// Gives a listening server owned by owner, or null with the reason in error.
QLocalServer *Listen(QObject *owner, const QString &path, QString &error)
{
    auto *server = new QLocalServer(owner);
    // Has to be set before listen, which creates the socket with these rights.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // The name carries this process's id: a socket left under it is a dead process's.
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        error = server->errorString();
        delete server;
        return nullptr;
    }
    // Owner-only already; reading and writing is all a socket needs.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return server;
}

} // namespace

// Only the first blank divides: "link abc 12" gives "LINK" and "abc 12". Without a blank, "abc"
// gives an empty command and the whole message as the argument.
void SplitPipeMessage(const QString &message, QString &command, QString &argument)
{
    const qsizetype blank = message.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        command.clear();
        argument = message;
        return;
    }
    command = message.left(blank + 1).trimmed().toUpper();
    argument = message.mid(blank + 1);
}

bool PressFoldsTree(const IkMainWindowTarget &main, const QPoint &globalPos)
{
    const QWidget *panel = main.PanelLevaStran();
    if (main.CurrentTreeView() != 5 || !panel)
        return false;
    // In the panel's own coordinates, a press right of it or below it folds the tree. One inside
    // the panel does not.
    const QPoint p = panel->mapFromGlobal(globalPos);
    if (p.x() > panel->width() || p.y() > panel->height())
        return true;
    const QWidget *button = main.RacunaloBtn();
    // Above the panel, only a press to the right of the button's left edge folds: with a panel 200
    // wide, a press at x 50, y -10 depends on where the button starts.
    return p.y() < 0 && button && button->mapFromGlobal(globalPos).x() > 0;
}

QString kTAppMsgHandler::NotifyMessageName()
{
    const QString exe = QCoreApplication::applicationFilePath();
    // Resolves links, so copies started through different links share one name. The result is
    // empty when the file no longer exists, and the plain path is used then.
    const QString canonical = QFileInfo(exe).canonicalFilePath();
    return (canonical.isEmpty() ? exe : canonical) + QStringLiteral(" Notify");
}

kTAppMsgHandler::kTAppMsgHandler(QObject *parent) : QObject(parent)
{
    {
        std::lock_guard<std::mutex> lock(parentFormLock);
        FParentFormType = pfNone;
    }
    const QString pid = QString::number(QCoreApplication::applicationPid());
    Notify_Message = NotifyMessageName();
    // The prefix is common to all copies of this executable and the process id makes the path
    // unique, so MultipleInstances can find the others by prefix and leave out its own.
    notifyPath = LocalPipePath(RegisteredMessagePrefix(Notify_Message) + pid);
    QString error;
    NotifyServer = Listen(this, notifyPath, error);
    if (NotifyServer) {
        connect(NotifyServer, &QLocalServer::newConnection, this, &kTAppMsgHandler::AnswerNotify);
    } else {
        // The copy still runs and takes links; it only cannot be counted, nor count the others.
        TMessageBoxRequest box;
        box.Owner = ScreenActiveForm();
        box.Caption = QStringLiteral("Error!");
        box.Text = error;
        box.Flags = MB_OK | MB_ICONERROR;
        Dialogs().MessageBox(box);
    }
    // Installed on the application object, the filter sees the events of every widget.
    qApp->installEventFilter(this);

    pipePath = LocalPipePath(QStringLiteral("dv_client_pipe-") + pid);
    // A failure here is only logged: the copy runs on but receives no messages.
    PipeServer = Listen(this, pipePath, error);
    if (PipeServer)
        connect(PipeServer, &QLocalServer::newConnection, this, &kTAppMsgHandler::AcceptPipeConnection);
    else
        qWarning("The instance pipe %s does not listen: %s", qPrintable(pipePath), qPrintable(error));
}

kTAppMsgHandler::~kTAppMsgHandler()
{
    qApp->removeEventFilter(this);
    // Closing removes the socket files.
    if (PipeServer)
        PipeServer->close();
    if (NotifyServer)
        NotifyServer->close();
}

void kTAppMsgHandler::SetParentForm(QWidget *aForm, int aType)
{
    // Form and type change under one lock, so that they are stored as a pair.
    std::lock_guard<std::mutex> lock(parentFormLock);
    FParentForm = aForm;
    FParentFormType = aType;
}

QWidget *kTAppMsgHandler::GetParentForm() const
{
    std::lock_guard<std::mutex> lock(parentFormLock);
    // Null before a form is set, and again once that form has been deleted.
    return FParentForm.data();
}

int kTAppMsgHandler::GetParentFormType() const
{
    std::lock_guard<std::mutex> lock(parentFormLock);
    return FParentFormType;
}

void kTAppMsgHandler::AnswerNotify()
{
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (QLocalSocket *socket = NotifyServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->write("1");
        // Closes only after the pending "1" has been sent.
        socket->disconnectFromServer();
    }
}

bool kTAppMsgHandler::MultipleInstances()
{
    FIstances = 0;
    // Without its own notify socket a copy does not count the others and reports none.
    if (!NotifyServer)
        return false;
    const QString prefix = RegisteredMessagePrefix(Notify_Message);
    std::vector<std::unique_ptr<QLocalSocket>> sockets;
    int pending = 0;
    QEventLoop loop;
    for (const QString &path : FindLocalPipes(prefix)) {
        if (path == notifyPath)
            continue; // a copy does not answer its own question
        auto socket = std::make_unique<QLocalSocket>();
        QLocalSocket *s = socket.get();
        // A socket can report twice, first its answer and then the disconnect; the shared flag
        // lets only the first report count.
        auto done = std::make_shared<bool>(false);
        auto finish = [this, done, &pending, &loop](bool answered) {
            if (*done)
                return;
            *done = true;
            if (answered)
                ++FIstances;
            if (--pending == 0)
                loop.quit();
        };
        connect(s, &QLocalSocket::readyRead, s, [s, finish] {
            if (s->readAll().contains('1'))
                finish(true);
        });
        connect(s, &QLocalSocket::errorOccurred, s, [finish](QLocalSocket::LocalSocketError) { finish(false); });
        connect(s, &QLocalSocket::disconnected, s, [finish] { finish(false); });
        // Raised before connecting, because a refused connection can report at once and finish
        // would then lower a count that does not include it yet.
        ++pending;
        sockets.push_back(std::move(socket));
        s->connectToServer(path);
    }
    // If every connection has already failed, nothing is left to end the loop, so it is not
    // started.
    if (pending > 0) {
        // Limits the wait: a copy that hangs is not counted.
        QTimer::singleShot(kInstanceAnswerMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // The sockets go before the loop they report to.
    for (auto &s : sockets)
        s->disconnect();
    // By now the signals of all sockets are cut; otherwise closing one here would still call
    // finish.
    sockets.clear();
    return FIstances != 0;
}

void kTAppMsgHandler::AcceptPipeConnection()
{
    while (QLocalSocket *socket = PipeServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadPipe(socket); });
        // The socket is the timer's context, so the timer lapses if the socket is deleted earlier.
        QTimer::singleShot(kPipeIdleMs, socket, [socket] { socket->abort(); });
        // Data may have arrived before readyRead was connected, and no signal would announce it
        // again.
        ReadPipe(socket);
    }
}

void kTAppMsgHandler::ReadPipe(QLocalSocket *socket)
{
    // Ignores late signals from a socket that is already closing or was aborted.
    if (socket->state() != QLocalSocket::ConnectedState)
        return;
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    // The first four bytes hold the length, high byte first. For "INFO" they are 0, 0, 0, 4: after
    // 6 bytes the message is still incomplete, at 8 it is handled.
    if (buffer.size() < 4) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    // Checked before more is gathered, and before 4 + length is formed, an unsigned 32-bit sum
    // that would wrap for lengths near the top of the range.
    if (length > quint32(kMaxLocalPipeMessage)) {
        qWarning("A pipe message of %u bytes was dropped: a message holds at most %d bytes.", length,
                 kMaxLocalPipeMessage);
        socket->abort();
        return;
    }
    if (buffer.size() < qsizetype(4 + length)) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    socket->setProperty(kBufferProperty, QVariant());
    // Bytes beyond the stated length are ignored, as a connection carries one message. A reply
    // written here is still sent before the disconnect below completes.
    OnServerPipeMessage(socket, buffer.mid(4, length));
    socket->disconnectFromServer();
}

void kTAppMsgHandler::OnServerPipeMessage(QLocalSocket *Pipe, const QByteArray &Stream)
{
    QString command;
    QString argument;
    SplitPipeMessage(FromAnsi(Stream), command, argument);
    QWidget *form = GetParentForm();
    // Without a form the kind is pfNone: a link is dropped and INFO gets no reply.
    const int kind = form ? GetParentFormType() : pfNone;
    auto reply = [Pipe](const QString &text) {
        if (Pipe)
            Pipe->write(ToAnsi(text));
    };
    if (command == QLatin1String("LINK")) {
        if (kind == pfLogin) {
            if (auto *login = dynamic_cast<IkLoginLinkTarget *>(form))
                login->SetLinkToProcess(argument);
            QWidget *window = form->window();
            // Raising a minimised window does not restore it, so that is done first.
            if (window->isMinimized())
                window->showNormal();
            window->raise();
            window->activateWindow();
        } else if (kind == pfMain) {
            if (auto *main = dynamic_cast<IkMainWindowTarget *>(form))
                main->ProcessUrl(argument, true);
        }
    } else if (command == QLatin1String("INFO")) {
        if (kind == pfLogin) {
            reply(QStringLiteral("LOGIN"));
        } else if (kind == pfMain) {
            auto *main = dynamic_cast<IkMainWindowTarget *>(form);
            // A modal form in front of the main window: the user is busy there.
            const bool enabled = form->isEnabled() && !QApplication::activeModalWidget();
            // A busy main window gives the same reply as the login form, so the asking side cannot
            // tell the two apart.
            reply(main && enabled ? main->GetApplicationInfo() : QStringLiteral("LOGIN"));
        }
    }
}

bool kTAppMsgHandler::eventFilter(QObject *watched, QEvent *event)
{
    // The press reaches the window first and then each widget up its parents: the window's delivery
    // comes once per press.
    if (event->type() != QEvent::MouseButtonPress || !watched->isWindowType())
        return false;
    const auto *press = static_cast<QMouseEvent *>(event);
    if (press->button() != Qt::LeftButton && press->button() != Qt::RightButton)
        return false;
    // Only the active window is asked, so with a dialog in front the cast gives null and nothing
    // folds.
    auto *main = dynamic_cast<IkMainWindowTarget *>(QApplication::activeWindow());
    if (main && PressFoldsTree(*main, press->globalPosition().toPoint()))
        main->NastaviDrevo(3);
    // The press is never consumed; the widget under it gets it as usual.
    return false;
}
