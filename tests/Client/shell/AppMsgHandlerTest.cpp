#include "Client/shell/kAppMsgH.h"
#include "Platform/os/LocalPipes.h"
#include "Platform/rtl/AnsiText.h"
#include "tests/Client/shell/ShellFixtures.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QLocalSocket>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Only the first blank divides, so later ones stay in the argument. Without a blank the whole
// message is the argument and the command is empty, which is why senders write "INFO " with the
// blank. A leading blank gives an empty command too.
TEST(SplitPipeMessage, CommandUpToTheFirstBlankUpperCased)
{
    struct Case
    {
        const char *Message, *Command, *Argument;
    } cases[] = {
            {"LINK dv:?ActionType=3", "LINK", "dv:?ActionType=3"},
            {"link dv:?ViewId=7&x=A b", "LINK", "dv:?ViewId=7&x=A b"},
            {"INFO ", "INFO", ""},
            {"INFO", "", "INFO"},
            {"", "", ""},
            {" LINK x", "", "LINK x"},
    };
    for (const Case &c : cases) {
        QString command, argument;
        SplitPipeMessage(QString::fromLatin1(c.Message), command, argument);
        EXPECT_EQ(command, QLatin1String(c.Command)) << c.Message;
        EXPECT_EQ(argument, QLatin1String(c.Argument)) << c.Message;
    }
}

class TLoginStandIn : public QWidget, public IkLoginLinkTarget
{
public:
    void SetLinkToProcess(const QString &Link) override { LinkToProcess = Link; }
    QString LinkToProcess;
};

// The main window as the instance messages see it: a tree panel at the left under a toolbar whose
// computer button stands right of the panel's left edge.
class TMainStandIn : public QWidget, public IkMainWindowTarget
{
public:
    // The panel covers x from 0 to 199 and y from 30 to 329, and the button starts at x 40 inside
    // the toolbar above it. The points tested further down are chosen from these numbers.
    TMainStandIn()
    {
        resize(600, 400);
        toolbar = new QWidget(this);
        toolbar->setGeometry(0, 0, 600, 30);
        button = new QWidget(toolbar);
        button->setGeometry(40, 2, 26, 26);
        panel = new QWidget(this);
        panel->setGeometry(0, 30, 200, 300);
        content = new QWidget(this);
        content->setGeometry(200, 30, 400, 370);
    }
    // The suffix keeps the flag together with the link, so one comparison checks both.
    void ProcessUrl(const QString &Url, bool AsyncProcess) override { Urls << (Url + (AsyncProcess ? " async" : " sync")); }
    QString GetApplicationInfo() override { return QStringLiteral("demo@SorvelDemo: Partnerji"); }
    int CurrentTreeView() const override { return TreeView; }
    QWidget *PanelLevaStran() const override { return panel; }
    QWidget *RacunaloBtn() const override { return button; }
    void NastaviDrevo(int Vidno) override { Folds << Vidno; }

    // With 5 the tree floats and may fold; a test sets 3 for a docked one.
    int TreeView = 5;
    QStringList Urls;
    QList<int> Folds;
    QWidget *toolbar, *button, *panel, *content;
};

class InstancePipe : public ::testing::Test
{
protected:
    TPipeAnswer Send(const QByteArray &message) { return AskPipe(handler.PipePath(), message); }

    kTAppMsgHandler handler;
};

TEST_F(InstancePipe, SocketIsTheUsersAlone)
{
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(handler.PipePath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The mask drops the file type and leaves the permissions: reading and writing for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(handler.PipePath().endsWith(QStringLiteral("/dv_client_pipe-") + QString::number(QCoreApplication::applicationPid())));
    EXPECT_TRUE(handler.PipePath().startsWith(UserRuntimeFolder()));
    ASSERT_EQ(::stat(QFile::encodeName(handler.NotifyPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(InstanceSockets, GoWithTheirCopyAndReplaceADeadOnesSocket)
{
    const QString pipe = LocalPipePath(QStringLiteral("dv_client_pipe-") + QString::number(QCoreApplication::applicationPid()));
    // A socket file of a dead process that had this id.
    QFile stale(pipe);
    // A plain file is enough to occupy the path. A local socket cannot be bound to a path that
    // exists, so the handler has to remove it first.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    // The path is kept outside the block, as it is needed after the handler has gone.
    QString notify;
    {
        kTAppMsgHandler handler;
        notify = handler.NotifyPath();
        EXPECT_EQ(handler.PipePath(), pipe);
        EXPECT_TRUE(AskPipe(pipe, "INFO ").Ok);
    }
    EXPECT_FALSE(QFile::exists(pipe));
    EXPECT_FALSE(QFile::exists(notify));
}

TEST_F(InstancePipe, WithoutAFormNothingHappens)
{
    EXPECT_EQ(handler.GetParentFormType(), pfNone);
    // The request itself succeeds although there is no form to answer it; the reply is merely
    // empty.
    const TPipeAnswer info = Send("INFO ");
    EXPECT_TRUE(info.Ok) << info.Error.toStdString();
    EXPECT_EQ(info.Reply, QByteArray());
    EXPECT_TRUE(Send("LINK dv:?ActionType=3").Ok);
}

TEST_F(InstancePipe, LoginFormTakesTheLinkAndAnswersLogin)
{
    TLoginStandIn login;
    // The form starts minimized so that the check below can show that the link restores it.
    login.showMinimized();
    handler.SetParentForm(&login, pfLogin);
    EXPECT_EQ(handler.GetParentForm(), &login);

    // The message travels in the ANSI code page, so the "č" in the file name shows that the text
    // is converted back on arrival. The lower-case command is accepted as well.
    const TPipeAnswer link = Send(ToAnsi(QStringLiteral("link dv:?ActionType=3&FileName=<Račun 1.pdf>")));
    ASSERT_TRUE(link.Ok) << link.Error.toStdString();
    EXPECT_EQ(link.Reply, QByteArray()) << "a link is not answered";
    EXPECT_EQ(login.LinkToProcess, QStringLiteral("dv:?ActionType=3&FileName=<Račun 1.pdf>"));
    EXPECT_FALSE(login.isMinimized()) << "the application comes to the front";

    EXPECT_EQ(Send("INFO ").Reply, QByteArray("LOGIN"));
    EXPECT_EQ(Send("INFO").Reply, QByteArray()) << "without a blank the command is empty";
    EXPECT_EQ(Send("HELLO there").Reply, QByteArray());
}

TEST_F(InstancePipe, MainWindowQueuesTheLinkAndAnswersItsInfo)
{
    TMainStandIn main;
    main.show();
    handler.SetParentForm(&main, pfMain);

    EXPECT_TRUE(Send("LINK dv:?ViewId=12&PositionId=5").Ok);
    // The link must arrive with the asynchronous flag, so the main window can open it later and
    // not while the message is being handled.
    EXPECT_EQ(main.Urls, QStringList{QStringLiteral("dv:?ViewId=12&PositionId=5 async")});
    EXPECT_EQ(FromAnsi(Send("INFO ").Reply), QStringLiteral("demo@SorvelDemo: Partnerji"));

    // A modal dialog in front of the main window: the user is busy, the answer is the log-in's.
    QDialog modal(&main);
    modal.setModal(true);
    modal.show();
    EXPECT_EQ(Send("INFO ").Reply, QByteArray("LOGIN"));
    modal.hide();
    // Once the dialog is hidden the window gives its own information again, so the busy state is
    // worked out for each request.
    EXPECT_EQ(FromAnsi(Send("INFO ").Reply), QStringLiteral("demo@SorvelDemo: Partnerji"));
}

TEST_F(InstancePipe, AGoneFormReceivesNothing)
{
    auto login = std::make_unique<TLoginStandIn>();
    handler.SetParentForm(login.get(), pfLogin);
    // The form is destroyed without the handler being told, and the handler must notice by itself.
    login.reset();
    EXPECT_EQ(handler.GetParentForm(), nullptr);
    EXPECT_EQ(Send("INFO ").Reply, QByteArray());
}

// A message over the cap is dropped unread; one just under it arrives whole.
TEST_F(InstancePipe, LongMessagesAreDropped)
{
    TLoginStandIn login;
    handler.SetParentForm(&login, pfLogin);
    // The text before the filling has 11 characters, so the message is exactly as long as the cap.
    // The link arrives without "LINK ", hence five fewer.
    const QByteArray link = "LINK dv:?x=" + QByteArray(kMaxLocalPipeMessage - 11, 'a');
    ASSERT_EQ(link.size(), kMaxLocalPipeMessage);
    ASSERT_TRUE(Send(link).Ok);
    EXPECT_EQ(login.LinkToProcess.size(), kMaxLocalPipeMessage - 5);

    login.LinkToProcess.clear();
    TPipeAnswer answer;
    std::atomic<bool> done{false};
    // The handler needs this thread's event loop, so the client runs in a thread of its own. It
    // writes to the socket directly because the usual sender refuses such a message before sending
    // it, as the last check shows.
    std::thread client([&] {
        QLocalSocket s;
        s.connectToServer(handler.PipePath());
        if (s.waitForConnected(5000)) {
            s.write(FrameLocalPipeMessage(link + 'a'));
            s.waitForBytesWritten(5000);
            // Reading goes on until the other side closes the connection or nothing comes for five
            // seconds. Only the first counts as success.
            while (s.state() == QLocalSocket::ConnectedState && s.waitForReadyRead(5000))
                answer.Reply += s.readAll();
            answer.Ok = s.state() != QLocalSocket::ConnectedState;
        }
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The answer is read only after the thread has ended, so the two never use it at the same
    // time.
    client.join();
    EXPECT_TRUE(answer.Ok) << "the connection is closed";
    EXPECT_EQ(login.LinkToProcess, QString());
    EXPECT_FALSE(LocalPipeRequest(handler.PipePath(), link + 'a', 1000, answer.Reply)) << "the sender refuses it too";
}

// The dispatcher stand-in finds this process by its pipe, asks INFO and hands the link on.
TEST_F(InstancePipe, DispatcherHandsTheLinkToTheRunningClient)
{
    TestEnvironment env;
    // It is set before the dispatcher starts, since a child process takes over the environment at
    // its start.
    env.SetEnv("DV_REGISTRY_ROOT", QFile::encodeName(env.Path(QStringLiteral("registry"))));
    TLoginStandIn login;
    handler.SetParentForm(&login, pfLogin);
    const QString link = QStringLiteral("dv:?ActionType=3&FileName=<Ponudba \"7\" & priloge.pdf>");
    QProcess dispatcher;
    // The link holds quotes, blanks and an ampersand. It goes as one argument without a shell, and
    // must arrive unchanged.
    dispatcher.start(QStringLiteral(DV_LINKDISPATCHER_EXE), {link});
    ASSERT_TRUE(RunToEnd(dispatcher));
    EXPECT_EQ(dispatcher.exitCode(), 0) << dispatcher.readAllStandardError().toStdString();
    EXPECT_EQ(login.LinkToProcess, link);
}

TEST(PressFoldsTree, OutsideThePanelOrAboveItRightOfTheButton)
{
    TMainStandIn main;
    // The function takes a point on the screen, so the window's own coordinates are converted
    // first.
    const auto at = [&](int x, int y) { return PressFoldsTree(main, main.mapToGlobal(QPoint(x, y))); };
    // Beside or below the panel a press folds the tree. Above it the button decides: x 20 lies
    // left of its edge at 40 and does nothing, x 50 folds. The right edge still belongs to the
    // panel, so x 200 does not fold.
    struct Case
    {
        const char *What;
        int X, Y;
        bool Folds;
    } cases[] = {
            {"inside the panel", 100, 100, false},
            {"right of the panel", 250, 100, true},
            {"below the panel", 100, 350, true},
            {"on the panel's right edge", 200, 100, false},
            {"above the panel, left of the button", 20, 10, false},
            {"above the panel, on the button", 50, 10, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(at(c.X, c.Y), c.Folds) << c.What;
    main.TreeView = 3;
    EXPECT_FALSE(at(250, 100)) << "a docked tree never folds";
}

class TPressRecorder : public QWidget
{
public:
    using QWidget::QWidget;
    int Presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++Presses;
        // An accepted press is not passed on to the parent widget, so it is counted here and ends
        // here.
        event->accept();
    }
};

// A press on the content while the tree floats folds the tree once and still reaches the content.
TEST(InstanceEventFilter, PressOnTheContentFoldsTheFloatingTree)
{
    kTAppMsgHandler handler;
    TMainStandIn main;
    auto *content = new TPressRecorder(&main);
    content->setGeometry(main.content->geometry());
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    ASSERT_EQ(QApplication::activeWindow(), &main);

    // The click goes to the native window, so Qt finds the widget under the point itself, as with
    // a real mouse. SetParentForm is not called here, so the folding does not depend on it.
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, QPoint(300, 100));
    // One entry means that the tree was folded once for one click, and the count below shows that
    // the press was not swallowed.
    EXPECT_EQ(main.Folds, QList<int>{3});
    EXPECT_EQ(content->Presses, 1);

    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(main.Folds, QList<int>{3}) << "a press on the tree leaves it";
}

} // namespace
