// The log-in form as the demo's users meet it: the server's question before the session opens.
#include "tests/walk/Walk.h"

#include <QApplication>
#include <QWidget>

#include <thread>

using namespace std::chrono_literals;

// "`ana` is first asked a question by the server (No leaves the log-in form open)": her password stays in
// the form, so that "Vstopi >" asks again, and Yes opens the main window.
TEST_F(Walk, AnaAnsweringNoKeepsTheLogInFormWithHerPassword)
{
    StartServers();
    RunProgram([](TWalkUser &user) {
        QWidget *form = user.Window(QStringLiteral("Prijava"), 60000ms);
        user.SetField(QStringLiteral("Uporabniško ime"), QStringLiteral("ana"), form);
        user.SetField(QStringLiteral("Geslo"), QStringLiteral("demo"), form);
        user.ClickButton(QStringLiteral("Vstopi >"), form);
        user.WaitBox(QStringLiteral("pravilnik"), 30000ms);
        user.Answer(QStringLiteral("No"));

        user.WaitUntil(QStringLiteral("the log-in form taking input again"),
                       [&] { return user.Look([&] { return user.Button(QStringLiteral("Vstopi >"), form)->isEnabled(); }); });
        EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Geslo"), form)), QStringLiteral("demo"));
        EXPECT_EQ(user.FieldText(user.Field(QStringLiteral("Uporabniško ime"), form)), QStringLiteral("ana"));

        user.ClickButton(QStringLiteral("Vstopi >"), form);
        user.WaitBox(QStringLiteral("pravilnik"), 30000ms);
        user.Answer(QStringLiteral("Yes"));
        // The add-ins the server offers at a first log-in are declined.
        const auto end = TWalkUser::Clock::now() + 60000ms;
        while (!user.Look([] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->inherits("TMain"))
                    return true;
            return false;
        })) {
            if (user.BoxShown()) {
                const TWalkBox box = user.WaitBox();
                ASSERT_TRUE(box.Text.contains(QStringLiteral("Ali ga želite sedaj namestiti"))) << box.Text.toStdString();
                user.Answer(QStringLiteral("No"));
            }
            ASSERT_LT(TWalkUser::Clock::now(), end) << "no main window after the second log-in";
            std::this_thread::sleep_for(50ms);
        }
    });
}
