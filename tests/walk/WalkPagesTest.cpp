// The program's own pages as the user of the newer server meets them: a page that asks the program while
// it is being read.
#include "tests/walk/Walk.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

using namespace std::chrono_literals;

namespace {

// What the page of the main window's shown browser shows, as text; empty while it has not answered.
QString PageText(TWalkUser &user)
{
    auto text = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    user.Look([&] {
        for (QWebEngineView *view : user.MainWindow()->findChildren<QWebEngineView *>())
            if (view->isVisible() && view->page())
                view->page()->toPlainText([text, done](const QString &shown) {
                    *text = shown;
                    *done = true;
                });
    });
    const auto end = TWalkUser::Clock::now() + 5s;
    while (!user.Look([&] { return *done; }) && TWalkUser::Clock::now() < end)
        user.Pause(100ms);
    return user.Look([&] { return *text; });
}

} // namespace

// ""Pripomočki" → "Odgovor programa" (the newer server's sessions): while it is being read the page asks the
// program with callbackObj.EventCallback("GetTabCaption", "") and writes out the answer its call returned":
// the answer's tag, and the caption of a tab drawn pressed, none here (the page's tab is the current one).
TEST_F(Walk, PageWritesOutTheAnswerItsCallbackCallReturned)
{
    StartServers();
    RunProgram(
            [](TWalkUser &user) {
                LogIn(user, QStringLiteral("demo"));
                user.OpenTreeNode(QStringLiteral("Pripomočki/Odgovor programa"));
                user.WaitMainTab(QStringLiteral("Odgovor programa"));
                user.Step(QStringLiteral("reading the page"));
                const QString answered = QStringLiteral("Zavihek: (GetTabCaption)");
                QString shown;
                const auto end = TWalkUser::Clock::now() + 40s;
                do
                    shown = PageText(user).simplified();
                while (!shown.contains(QStringLiteral("Zavihek:")) && TWalkUser::Clock::now() < end);
                // A call that did not return its answer leaves the tag out.
                EXPECT_TRUE(shown.contains(answered)) << shown.toStdString();
            },
            {QStringLiteral("Demo (novi strežnik)")});
}
