// The program's own pages as the user of the newer server meets them: a page that asks the program while
// it is being read.
#include "tests/walk/Walk.h"

#include <QFileInfo>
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

// ""Orodja strani" lists the files of a folder the user chooses for it, first the documents folder": a user
// without that folder reads in Slovenian that it does not exist and how to choose another.
TEST_F(Walk, PageToolsSayInSlovenianThatTheDocumentsFolderIsMissing)
{
    StartServers();
    RunProgram(
            [](TWalkUser &user) {
                ASSERT_FALSE(QFileInfo::exists(user.DocumentsFolder()));
                LogIn(user, QStringLiteral("demo"));
                user.OpenTreeNode(QStringLiteral("Pripomočki/Orodja strani"));
                user.WaitMainTab(QStringLiteral("Orodja strani"));
                user.Step(QStringLiteral("reading the page"));
                QString shown;
                const auto end = TWalkUser::Clock::now() + 40s;
                do
                    shown = PageText(user).simplified();
                while (!shown.contains(QStringLiteral("Izberite")) && TWalkUser::Clock::now() < end);
                EXPECT_TRUE(shown.contains(QStringLiteral("Mapa: ") + user.DocumentsFolder())) << shown.toStdString();
                EXPECT_TRUE(shown.contains(QStringLiteral("Mapa ne obstaja. Izberite drugo z gumbom »Izberi mapo ...«.")))
                        << shown.toStdString();
                EXPECT_FALSE(shown.contains(QStringLiteral("Could not"))) << shown.toStdString();
                EXPECT_FALSE(QFileInfo::exists(user.DocumentsFolder())) << "the page made no folder of the user's";
            },
            {QStringLiteral("Demo (novi strežnik)")});
}
