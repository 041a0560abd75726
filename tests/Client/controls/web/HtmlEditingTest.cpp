/*
 * Drives an editable web browser control with key and mouse events and reads the outcome back from
 * the page by script. TEditor owns the browser and counts its OnChange calls, and Ready() has to
 * succeed before a test sends input, because that is where the receiving widget is looked up. One
 * test runs a table of key sequences on the text "abc" and compares the resulting HTML and the
 * count, then continues with copying and Enter; the other does the same kind of table for right
 * clicks. The cases of a table share one browser, so the loop sets the state a case depends on
 * before it acts.
 */
#include "Client/controls/kWebBrow.h"
#include "Platform/web/WebEditPage.h"

#include "WebTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

namespace {

// An editor shown and loaded, with the document given.
struct TEditor
{
    TkHtmlWebBrowser browser;
    QWidget *input = nullptr;
    int changes = 0;

    // The browser is shown before Ready() is called, since a widget that isn't visible can't take
    // the focus.
    TEditor()
    {
        browser.resize(400, 300);
        browser.show();
        browser.OnChange = [this](const QKeyEvent &) { ++changes; };
    }

    // Waits for the page to report its editor ready. CommandStateChanged may come before that, so
    // the state is asked again after each signal. The limit of kWebWaitMs applies to one wait, not
    // to the whole loop, and a wait without a signal returns false.
    bool Ready()
    {
        if (!browser.EditPage()->EditorReady()) {
            QSignalSpy state(browser.EditPage(), &TWebEditPage::CommandStateChanged);
            while (!browser.EditPage()->EditorReady())
                if (!state.wait(kWebWaitMs))
                    return false;
        }
        // Qt WebEngine handles input in an inner widget, the view's focus proxy, so events sent to
        // the browser itself would miss the page. It is fetched after loading, and a null one
        // makes Ready() fail.
        input = browser.focusProxy();
        browser.setFocus();
        return input != nullptr;
    }

    QString Body() { return browser.EditPage()->EvaluateAndWait(QStringLiteral("document.body.innerHTML")).toString(); }

    QString BodyAfterKeys(const QString &expected)
    {
        // The page takes keys asynchronously, so the body may still be the old one just after
        // SendKey. The expected text goes along for that reason.
        return ReadAfterKeys([this] { return Body(); }, expected);
    }

    // The document's body, with the caret at the start of its text.
    void SetBody(const QString &html)
    {
        // The HTML goes into a single-quoted script literal without escaping, so it may hold no
        // single quote, backslash or line break. An empty body has no first child; the range then
        // starts in the body itself.
        browser.EditPage()->EvaluateAndWait(QStringLiteral(
                "document.body.innerHTML = %1; document.body.focus(); var r = document.createRange();"
                " r.setStart(document.body.firstChild || document.body, 0); r.collapse(true);"
                " getSelection().removeAllRanges(); getSelection().addRange(r); true")
                                                    .arg(html.isEmpty() ? QStringLiteral("''") : QLatin1Char('\'') + html + QLatin1Char('\'')));
    }

    // Sends one key per UTF-16 unit, with key code 0 and the character as the text. A character
    // outside the basic plane would be split in two; the letters used here all fit in one unit.
    void Type(const QString &text)
    {
        for (QChar ch : text)
            SendKey(input, 0, Qt::NoModifier, QString(ch));
    }
};

} // namespace

// What the keyboard does to the document, read-only and editable, and which keys count as changes.
TEST(HtmlWebBrowserEditing, KeysReachTheDocumentOrAreStoppedAndChangesAreCounted)
{
    TEditor e;
    ASSERT_TRUE(e.Ready());
    EXPECT_EQ(Evaluate(e.browser.page(), QStringLiteral("document.designMode"), QWebEngineScript::ApplicationWorld).toString(),
              QStringLiteral("on"));
    // Set once for the whole table: the two paste cases expect this text in the body, and in the
    // read-only case it would show if a paste got through.
    QApplication::clipboard()->setText(QStringLiteral("odložišče"));

    const struct
    {
        const char *Name;
        bool ReadOnly;
        std::function<void(TEditor &)> Keys;
        QString Body;    // after the keys, from "abc" with the caret before "a"
        int Changes;
    } cases[] = {
            {"read-only: letters, Delete, Backspace, Enter, Ctrl+V, Shift+Insert are stopped", true,
             [](TEditor &e) {
                 e.Type(QStringLiteral("xy"));
                 SendKey(e.input, Qt::Key_Delete);
                 SendKey(e.input, Qt::Key_Backspace, Qt::NoModifier, QStringLiteral("\b"));
                 SendKey(e.input, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
                 SendKey(e.input, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
                 SendKey(e.input, Qt::Key_Insert, Qt::ShiftModifier);
             },
             QStringLiteral("abc"), 0},
            {"read-only: an arrow moves the caret", true,
             [](TEditor &e) {
                 // The arrow is pressed while read-only, and the later X makes the caret visible:
                 // from before "a" it moved to before "b", so the body becomes "aXbc". The single
                 // change counted is the X.
                 SendKey(e.input, Qt::Key_Right);
                 e.browser.SetReadOnly(false);
                 e.Body(); // the page has taken the new state
                 e.Type(QStringLiteral("X"));
             },
             QStringLiteral("aXbc"), 1},
            {"editable: Slovenian, Czech and Slovak letters and the low quotation mark", false,
             [](TEditor &e) { e.Type(QStringLiteral("čťĽ„")); }, QStringLiteral("čťĽ„abc"), 4},
            {"editable: Delete counts", false, [](TEditor &e) { SendKey(e.input, Qt::Key_Delete); },
             QStringLiteral("bc"), 1},
            {"editable: Insert alone does nothing", false, [](TEditor &e) { SendKey(e.input, Qt::Key_Insert); },
             QStringLiteral("abc"), 0},
            {"editable: Shift+Insert pastes", false,
             [](TEditor &e) {
                 // Shift is pressed and released as a key of its own around Insert, so the
                 // ShiftState check after the case also covers a modifier that was held. The
                 // expected count of 1 shows that Shift itself is no change.
                 QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
                 QCoreApplication::sendEvent(e.input, &shift);
                 SendKey(e.input, Qt::Key_Insert, Qt::ShiftModifier);
                 QKeyEvent up(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
                 QCoreApplication::sendEvent(e.input, &up);
             },
             QStringLiteral("odložiščeabc"), 1},
            {"editable: Ctrl+V pastes", false,
             [](TEditor &e) { SendKey(e.input, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16")); },
             QStringLiteral("odložiščeabc"), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        e.browser.SetReadOnly(c.ReadOnly);
        e.SetBody(QStringLiteral("abc"));
        // Reset after SetBody, so that the count covers the keys of this case alone.
        e.changes = 0;
        c.Keys(e);
        EXPECT_EQ(e.BodyAfterKeys(c.Body), c.Body);
        EXPECT_EQ(e.changes, c.Changes);
        EXPECT_EQ(e.browser.ShiftState(), TShiftState());
    }

    // Read-only lets select-all and copy through.
    e.browser.SetReadOnly(true);
    e.SetBody(QStringLiteral("abc"));
    // Emptied because it still holds the paste text; "abc" found later can then come only from the
    // copy.
    QApplication::clipboard()->clear();
    SendKey(e.input, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    SendKey(e.input, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    EXPECT_EQ(ReadAfterKeys([&e] { return e.browser.EditPage()->EvaluateAndWait(QStringLiteral("getSelection().toString()")).toString(); },
                            QStringLiteral("abc")),
              QStringLiteral("abc"));
    // The engine fills the clipboard in its own time, so the text is polled for.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::clipboard()->text(), QStringLiteral("abc"), kWebWaitMs);

    // Enter in an empty document starts a DIV block.
    e.browser.SetReadOnly(false);
    e.SetBody(QString());
    e.Type(QStringLiteral("ab"));
    SendKey(e.input, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    e.Type(QStringLiteral("cd"));
    // Joins the texts of the DIVs with a bar. "ab" stays outside a block and "cd" gets one, giving
    // "cd"; if the first line were wrapped too, the result would be "ab|cd".
    const auto divTexts = [&e] {
        return e.browser.EditPage()
                ->EvaluateAndWait(QStringLiteral(
                        "Array.from(document.body.querySelectorAll('div')).map(function (d) { return d.textContent; }).join('|')"))
                .toString();
    };
    EXPECT_EQ(ReadAfterKeys(divTexts, QStringLiteral("cd")), QStringLiteral("cd"));
    EXPECT_EQ(e.browser.EditPage()->EvaluateAndWait(QStringLiteral("document.body.querySelectorAll('p').length")).toInt(), 0);
}

// The right button shows the browser's PopupMenu, never the engine's menu, and nothing while read-only.
TEST(HtmlWebBrowserEditing, RightClickShowsOnlyThePopupMenuOfAnEditableBrowser)
{
    TEditor e;
    ASSERT_TRUE(e.Ready());
    e.SetBody(QStringLiteral("abc"));
    QMenu menu;
    menu.addAction(QStringLiteral("Izreži"));
    const struct
    {
        const char *Name;
        bool ReadOnly;
        QMenu *PopupMenu;
        bool Shown;
    } cases[] = {
            {"editable with a menu", false, &menu, true},
            {"read-only with a menu", true, &menu, false},
            {"editable without a menu", false, nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        e.browser.SetReadOnly(c.ReadOnly);
        e.browser.SetPopupMenu(c.PopupMenu);
        // Made anew for each case, so its count starts at zero.
        QSignalSpy shown(&menu, &QMenu::aboutToShow);
        QTest::mouseClick(e.input, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
        if (c.Shown) {
            EXPECT_TRUE(shown.wait(kWebWaitMs));
            // A menu left open would still be the active popup in the later cases, which expect
            // none.
            menu.hide();
        } else {
            // The engine answers a right click within this; a menu of its own would be a popup widget.
            QTest::qWait(1500);
            EXPECT_EQ(shown.count(), 0);
            // The spy watches just the test's own menu. This check is the one that would notice
            // another popup, which matters most in the case where no menu is set.
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        }
    }
}
