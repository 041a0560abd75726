/*
 * Checks the message box helpers by scripting the user's answers and then reading back what the
 * box was asked to show. An answer is queued on the scripted dialog service, a helper is called,
 * and the last recorded call gives caption, text, flags and owner. The localization source, the
 * screen cursor and the application's main form are global state, so the fixture or the test
 * itself has to put them back.
 */
#include "Client/helpers/TWaitMessage.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Platform/ui/Screen.h"
#include "Platform/ui/ScriptedDialogService.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>

namespace {

// An in-memory translation table. A missing id returns false and leaves the output alone, so a
// test lists just the texts it wants translated.
class Table : public TLocalizationTable
{
public:
    std::map<int, QString> rows;
    bool IsOpen() const override { return true; }
    bool LocateLocaleValue(int id, QString &v) const override
    {
        auto it = rows.find(id);
        if (it == rows.end())
            return false;
        v = it->second;
        return true;
    }
};

class MessageBoxes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The source is global. Without this reset a translation set elsewhere would replace the
        // built-in Slovenian captions that the tests compare with.
        SetLocalizationSource(QString(), nullptr);
        // A failure reported by the scripted service becomes a failure of the running test instead
        // of passing unnoticed.
        fake.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
    }
    void TearDown() override
    {
        // A test may have registered the address of a table on its own stack, so the pointer has
        // to be dropped before another box looks up a caption.
        SetLocalizationSource(QString(), nullptr);
        SetDefaultCursor();
    }
    TScriptedDialogService fake;
};

TEST_F(MessageBoxes, EachBoxHasItsCaptionIconButtonsAndDefault)
{
    struct Case
    {
        const char *name;
        std::function<int()> show;
        const char *caption;
        const char *text;
        // Flags combine as in the Windows MessageBox call: 0x124 is 0x100 (second button is the
        // default) + 0x20 (question icon) + 0x4 (Yes and No). Without 0x100, as in 0x24, the first
        // button is the default.
        unsigned flags;
        int answer;
        // ConfirmDelete and AskYesNoCancel hand back the button id itself, while ConfirmYesNo and
        // ConfirmOkCancel give 1 or 0. The boxes without a result use a fixed 0 here.
        int result;
    };
    // An empty text or caption selects the built-in one, as the "delete" and "ok/cancel" rows
    // show. For ConfirmYesNo, 0 and 1 both leave Yes as the default button and 2 moves it to No.
    const Case cases[] = {
        {"error", [] { ShowErrorBox(QStringLiteral("t")); return 0; }, "Napaka", "t", 0x10, IDOK, 0},
        {"warning", [] { ShowWarningBox(QStringLiteral("t")); return 0; }, "Pozor", "t", 0x30, IDOK, 0},
        {"info", [] { ShowInfoBox(QStringLiteral("t")); return 0; }, "Obvestilo", "t", 0x40, IDOK, 0},
        {"alert", [] { ShowAlertBox(QStringLiteral("t")); return 0; }, "Opozorilo", "t", 0x30, IDOK, 0},
        {"delete", [] { return ConfirmDelete(QString()); }, "Potrditev", "Res brišete ta zapis?", 0x124, IDYES, IDYES},
        {"delete yes", [] { return ConfirmDeleteDefaultYes(QStringLiteral("q")); }, "Potrditev", "q", 0x24, IDNO, IDNO},
        {"yes/no 0", [] { return int(ConfirmYesNo(QStringLiteral("q"), 0)); }, "Potrditev", "q", 0x24, IDYES, 1},
        {"yes/no 1", [] { return int(ConfirmYesNo(QStringLiteral("q"), 1)); }, "Potrditev", "q", 0x24, IDNO, 0},
        {"yes/no 2", [] { return int(ConfirmYesNo(QStringLiteral("q"), 2)); }, "Potrditev", "q", 0x124, IDYES, 1},
        {"ok/cancel", [] { return int(ConfirmOkCancel(QString(), QString())); }, "Potrditev", "Res brišete ta zapis?", 0x21, IDOK, 1},
        {"ok/cancel own", [] { return int(ConfirmOkCancel(QStringLiteral("Moj"), QStringLiteral("q"))); }, "Moj", "q", 0x21, IDCANCEL, 0},
        {"yes/no/cancel", [] { return AskYesNoCancel(QStringLiteral("q")); }, "Potrditev", "q", 0x23, IDCANCEL, IDCANCEL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The answer has to be queued before the call, because the box takes it while it is being
        // shown.
        fake.AnswerMessageBox(c.answer);
        EXPECT_EQ(c.show(), c.result);
        EXPECT_EQ(fake.Last().Caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(fake.Last().Text, QString::fromUtf8(c.text));
        EXPECT_EQ(fake.Last().Flags, c.flags);
    }
}

TEST_F(MessageBoxes, EnterOnConfirmDeleteAnswersNo)
{
    // The service answers with the default button of the box, so the result follows from the
    // flags: 0x124 gives No, 0x24 gives Yes.
    fake.AnswerMessageBoxDefault();
    EXPECT_EQ(ConfirmDelete(QString()), IDNO);
    fake.AnswerMessageBoxDefault();
    EXPECT_EQ(ConfirmDeleteDefaultYes(QString()), IDYES);
}

TEST_F(MessageBoxes, CaptionsFollowTheLanguageOnEveryCall)
{
    Table table;
    table.rows = {{441, QStringLiteral("Error")}, {443, QStringLiteral("Warning")}, {444, QStringLiteral("Confirm")},
                  {237, QStringLiteral("Delete this record?")}};
    fake.AnswerMessageBox(IDOK);
    // Shown before a source is set, to prove that the later caption is looked up anew and not kept
    // from this first call.
    ShowWarningBox(QStringLiteral("x"));
    EXPECT_EQ(fake.Last().Caption, QStringLiteral("Pozor"));
    SetLocalizationSource(QStringLiteral("USA"), &table);
    // Three answers for the three boxes that follow, used in the order queued; the IDNO belongs to
    // ConfirmDelete.
    fake.AnswerMessageBox(IDOK);
    fake.AnswerMessageBox(IDOK);
    fake.AnswerMessageBox(IDNO);
    ShowWarningBox(QStringLiteral("x"));
    EXPECT_EQ(fake.Last().Caption, QStringLiteral("Warning"));
    // One id for both boxes: a translation gives them one caption.
    ShowAlertBox(QStringLiteral("x"));
    EXPECT_EQ(fake.Last().Caption, QStringLiteral("Warning"));
    ConfirmDelete(QString());
    EXPECT_EQ(fake.Last().Caption, QStringLiteral("Confirm"));
    EXPECT_EQ(fake.Last().Text, QStringLiteral("Delete this record?"));
}

TEST_F(MessageBoxes, ServerMessagesChooseTheBoxByTheirTag)
{
    struct Case
    {
        const char *text;
        const char *caption;
        const char *shown;
    };
    // A recognised tag is cut from the text and picks the box. An unknown tag in the same form,
    // such as "!MSGTYPE_NEKAJ!", is cut as well but falls back to the error box, and so does a
    // text without a tag.
    const Case cases[] = {
        {"Brez oznake", "Napaka", "Brez oznake"},
        {"!MSGTYPE_WARNING!Zaloga je nizka", "Pozor", "Zaloga je nizka"},
        // The tag is looked for as written: in lower case it is no tag.
        {"!msgtype_warning!Zaloga", "Napaka", "!msgtype_warning!Zaloga"},
        {"!MSGTYPE_SECURITYERROR!Ni pravic", "Opozorilo", "Ni pravic"},
        {"!MSGTYPE_MESSAGE!Shranjeno", "Obvestilo", "Shranjeno"},
        {"!MSGTYPE_RETURNMESSAGE!R", "Obvestilo", "R"},
        {"!MSGTYPE_ABORTMESSAGE!A", "Obvestilo", "A"},
        {"!MSGTYPE_ERROR!E", "Napaka", "E"},
        {"!MSGTYPE_DOCONTINUEQUESTION!Q", "Napaka", "Q"},
        {"!MSGTYPE_NEKAJ!N", "Napaka", "N"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        fake.AnswerMessageBox(IDOK);
        ShowServerMessage(QString::fromUtf8(c.text));
        EXPECT_EQ(fake.Last().Caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(fake.Last().Text, QString::fromUtf8(c.shown));
    }
}

TEST_F(MessageBoxes, BoxesResetTheHourglass)
{
    SetHourglassCursor();
    EXPECT_EQ(ScreenCursor(), crHourGlass);
    fake.AnswerMessageBox(IDOK);
    ShowInfoBox(QStringLiteral("x"));
    EXPECT_EQ(ScreenCursor(), crDefault);
    // The override must be gone from Qt too, not merely hidden behind another one, or the busy
    // pointer would return later.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    SetAppStartCursor();
    // No box follows here, so the start cursor stays until TearDown resets it.
    EXPECT_EQ(ScreenCursor(), crAppStart);
}

TEST_F(MessageBoxes, OwnerIsTheActiveFormButNeverTheWaitWindow)
{
    QWidget main;
    SetApplicationMainForm(&main);
    QWidget form;
    form.show();
    QApplication::setActiveWindow(&form);
    // The owner checks below mean something only if the platform really made this window active,
    // hence an assertion that stops the test.
    ASSERT_EQ(ScreenActiveForm(), &form);
    EXPECT_EQ(DialogOwnerHandle(), &form);
    EXPECT_EQ(DialogOwnerForm(), &form);
    fake.AnswerMessageBox(IDOK);
    ShowInfoBox(QStringLiteral("x"));
    EXPECT_EQ(fake.Last().Owner, &form);

    TWaitMessage wait;
    wait.show();
    // The form is still visible at this point, yet it does not become the owner: with the wait
    // window active, the handle is null and the form lookup falls back to the main form.
    QApplication::setActiveWindow(&wait);
    ASSERT_EQ(ScreenActiveForm(), &wait);
    EXPECT_EQ(DialogOwnerHandle(), nullptr); // the application window
    EXPECT_EQ(DialogOwnerForm(), &main);
    fake.AnswerMessageBox(IDOK);
    ShowInfoBox(QStringLiteral("x"));
    EXPECT_EQ(fake.Last().Owner, nullptr);
    wait.hide();
    form.hide();
    QApplication::setActiveWindow(nullptr);
    // The main form is a local widget, so the global pointer to it is cleared before the widget is
    // destroyed.
    SetApplicationMainForm(nullptr);
}

} // namespace

