/*
 * Drives an HTML editing toolbar against a live web editing page and checks its layout, the
 * commands it runs in the document and the change notifications it posts. TToolbarFixture puts the
 * toolbar above a TFieldBrowser in one window and joins them with SetWebBrowser. The tests then
 * click buttons or trigger actions and read the outcome back from the document by script.
 * Notifications travel as posted events that the browser subclass counts, so they are read through
 * a helper that first empties the queue. Tests that touch the document wait for the editor before
 * their first script; the layout test needs no page.
 */
#include "Client/controls/kHtmlNav.h"
#include "Client/controls/kWebBrow.h"
#include "Platform/web/WebEditPage.h"

#include "Platform/ui/ScriptedDialogService.h"

#include "WebTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Stands for the data-aware HTML field: it counts the toolbar's change notifications.
class TFieldBrowser : public TkHtmlWebBrowser
{
public:
    bool DataAware = true;
    // Holds delivered messages only. A test sets it back to 0 before the action it measures, so
    // that earlier steps do not add to the result.
    int Notifications = 0;
    TkHtmlNavigator *Navigator = nullptr;
    bool IsDataAwareField() const override { return DataAware; }
    void SetNavigator(TkHtmlNavigator *navigator) override { Navigator = navigator; }

protected:
    // The type is compared before the casts, as they are valid only for that kind of event. The
    // base class still receives each event, counted or not.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::Type(kHtmlFieldMessage) && static_cast<TkWindowMessageEvent *>(e)->WParam == 1 &&
            static_cast<TkWindowMessageEvent *>(e)->LParam == 0)
            ++Notifications;
        return TkHtmlWebBrowser::event(e);
    }
};

struct TToolbarFixture
{
    // The layout makes both widgets children of this window, so the plain pointers below live as
    // long as the fixture and a test must not delete them.
    QWidget window;
    TkHtmlNavigator *toolbar;
    TFieldBrowser *browser;

    explicit TToolbarFixture(bool dataAware)
    {
        auto *layout = new QVBoxLayout(&window);
        toolbar = new TkHtmlNavigator;
        browser = new TFieldBrowser;
        browser->DataAware = dataAware;
        layout->addWidget(toolbar);
        layout->addWidget(browser);
        window.resize(900, 400);
        window.show();
        toolbar->SetWebBrowser(browser);
    }

    TWebEditPage *Page() { return browser->EditPage(); }

    // CommandStateChanged only says that something changed, so EditorReady is asked again after
    // each signal. The result is false when kWebWaitMs passes without a signal; each signal starts
    // a new wait, so the total can exceed one limit.
    bool Ready()
    {
        QSignalSpy state(Page(), &TWebEditPage::CommandStateChanged);
        while (!Page()->EditorReady())
            if (!state.wait(kWebWaitMs))
                return false;
        return true;
    }

    QVariant Eval(const QString &script) { return Page()->EvaluateAndWait(script); }

    // Events posted so far have been delivered.
    int Notifications()
    {
        // Posted events normally wait for the event loop. Delivering those addressed to the
        // browser here makes a count of 0 mean that none was posted, not that one is still on its
        // way.
        QCoreApplication::sendPostedEvents(browser);
        return browser->Notifications;
    }

    void SelectBody(const QString &html)
    {
        // The html goes between single quotes of a script literal unescaped, so it must hold no
        // single quote, backslash or line break. The whole content ends up selected, so the next
        // command applies to all of it.
        Eval(QStringLiteral("document.body.innerHTML = %1; document.body.focus(); var r = document.createRange();"
                            " r.selectNodeContents(document.body); getSelection().removeAllRanges(); getSelection().addRange(r); true")
                     .arg(QLatin1Char('\'') + html + QLatin1Char('\'')));
    }
};

QList<QFrame *> Separators(TkHtmlNavigator *t)
{
    return {t->FSep0Bev, t->FSep1Bev, t->FSep2Bev, t->FSep3Bev, t->FSep4Bev, t->FSep5Bev, t->FSep6Bev};
}

QList<QToolButton *> CommandButtons(TkHtmlNavigator *t)
{
    return {t->FLoadBtn,        t->FSaveBtn,       t->FStyleBtn,      t->FUndoBtn,       t->FRedoBtn,
            t->FBoldBtn,        t->FItalicBtn,     t->FUnderlineBtn,  t->FFontColorBtn,  t->FOrderListBtn,
            t->FUnorderListBtn, t->FOutdentBtn,    t->FIndentBtn,     t->FLeftAlignBtn,  t->FCenterAlignBtn,
            t->FRightAlignBtn,  t->FAllAlignBtn,   t->FHorLineBtn,    t->FHyperlinkBtn,  t->FImageBtn,
            t->FBackImgBtn,     t->FBackColorBtn,  t->FBackSoundBtn};
}

} // namespace

// Which controls show, where they go, and how high the toolbar becomes.
TEST(HtmlNavigator, ShowsTheChosenGroupsAndFlowsThemIntoRows)
{
    TToolbarFixture f(true);
    TkHtmlNavigator *t = f.toolbar;
    const int row = t->FFontNameCb->height();

    t->SetVisibleComps(HtmlNavComps({kFontFormat}));
    for (QWidget *w : {static_cast<QWidget *>(t->FBoldBtn), static_cast<QWidget *>(t->FItalicBtn),
                       static_cast<QWidget *>(t->FUnderlineBtn), static_cast<QWidget *>(t->FFontColorBtn)})
        EXPECT_TRUE(t->IsShown(w));
    // Counts the shown direct children, so a control of another group left visible fails the test,
    // which the four checks above would miss.
    int shown = 0;
    for (QWidget *w : t->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        shown += t->IsShown(w) && !qobject_cast<QMenu *>(w) ? 1 : 0;
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(t->height(), 3 + row + 5);
    EXPECT_EQ(t->FBoldBtn->pos(), QPoint(2, 3));
    // Buttons start at x 2 and follow each other every 23 pixels, so the fourth one stands at 2 +
    // 69 = 71.
    EXPECT_EQ(t->FFontColorBtn->x(), 2 + 3 * 23);

    // Wide enough for everything: one row; every separator the rules allow shows.
    t->SetVisibleComps(kAllHtmlNavComps);
    t->setFixedWidth(2000);
    t->Arrange();
    EXPECT_EQ(t->height(), 3 + row + 5);
    const QList<bool> wideShown = {false, true, true, true, true, true, true};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(t->IsShown(Separators(t).at(i)), wideShown.at(i)) << "separator " << i;

    // Narrow: groups go to new rows whole, and no row begins with a separator.
    t->setFixedWidth(330);
    t->Arrange();
    // A single row gives 3 + row + 5. With a row of 24 that is 32, while this bound is 59, so
    // passing it shows that controls have wrapped.
    EXPECT_GT(t->height(), 3 + 2 * (row + 4));
    int hiddenSeparators = 0;
    for (QFrame *s : Separators(t)) {
        if (t->IsShown(s)) {
            EXPECT_GT(s->x(), 2);
        } else {
            ++hiddenSeparators;
        }
    }
    // The wide layout hid one separator; two or more hidden here show that the narrow layout hides
    // others as well.
    EXPECT_GE(hiddenSeparators, 2);
    for (const QList<QWidget *> &group : QList<QList<QWidget *>>{
                 {t->FBoldBtn, t->FItalicBtn, t->FUnderlineBtn, t->FFontColorBtn},
                 {t->FOrderListBtn, t->FUnorderListBtn, t->FOutdentBtn, t->FIndentBtn},
                 {t->FLeftAlignBtn, t->FCenterAlignBtn, t->FRightAlignBtn, t->FAllAlignBtn}})
        for (QWidget *w : group)
            EXPECT_EQ(w->y(), group.first()->y());
    for (QWidget *w : t->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (t->IsShown(w) && !qobject_cast<QMenu *>(w)) {
            EXPECT_LE(w->x() + w->width(), 330) << w->toolTip().toStdString();
        }
}

// The state refresh, the commands and their notifications, the field list and the block formats.
TEST(HtmlNavigator, RunsTheDocumentsCommandsAndNotifiesTheField)
{
    TToolbarFixture f(true);
    TkHtmlNavigator *t = f.toolbar;
    ASSERT_TRUE(f.Ready());
    EXPECT_EQ(f.browser->Navigator, t);
    EXPECT_EQ(f.browser->PopupMenu(), t->FPopupMenu);
    EXPECT_EQ(t->FFontSizeCb->count(), 7);
    EXPECT_EQ(t->FStylesPopup->actions().size(), 16);
    EXPECT_EQ(t->FPopupMenu->actions().size(), 12);

    // Bold through the toolbar: the notification comes first, the pressed state follows the document.
    f.SelectBody(QStringLiteral("besedilo"));
    // A click on a disabled button does nothing, so the test waits until the toolbar has taken
    // over the state of the new selection.
    QTRY_VERIFY_WITH_TIMEOUT(t->FBoldBtn->isEnabled(), kWebWaitMs);
    f.browser->Notifications = 0;
    t->FBoldBtn->click();
    EXPECT_EQ(f.Notifications(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(t->FBoldBtn->isChecked(), kWebWaitMs);
    EXPECT_EQ(f.Eval(QStringLiteral("document.body.innerHTML")).toString(), QStringLiteral("<b>besedilo</b>"));

    // Read-only: every command button is disabled although the document would allow the commands.
    f.browser->SetReadOnly(true);
    // The toolbar is refreshed by a direct call, so the checks below do not depend on a state
    // change coming from the page.
    t->WebBrowserChange();
    for (QToolButton *b : CommandButtons(t))
        EXPECT_FALSE(b->isEnabled()) << b->toolTip().toStdString();
    EXPECT_FALSE(t->FFontNameCb->isEnabled());
    EXPECT_FALSE(t->FFontSizeCb->isEnabled());
    f.browser->SetReadOnly(false);

    // After a reload Undo posts nothing and Redo posts one notification.
    QSignalSpy loaded(f.Page(), &QWebEnginePage::loadFinished);
    f.Page()->setHtml(QStringLiteral("<html><body><p>nova</p><script>document.title = 'ran'</script></body></html>"));
    ASSERT_TRUE(WaitLoaded(loaded));
    ASSERT_TRUE(f.Ready());
    // Page scripts do not run in an editing page.
    EXPECT_NE(f.Page()->title(), QStringLiteral("ran"));
    const struct
    {
        QToolButton *Button;
        int Notifications;
    } undoRedo[] = {{t->FUndoBtn, 0}, {t->FRedoBtn, 1}};
    for (const auto &c : undoRedo) {
        SCOPED_TRACE(c.Button->toolTip().toStdString());
        f.browser->Notifications = 0;
        // After the reload the toolbar may hold either button disabled, and click() would then do
        // nothing. Enabling it by hand makes sure that the handler runs and that the count is its
        // own.
        c.Button->setEnabled(true);
        c.Button->click();
        EXPECT_EQ(f.Notifications(), c.Notifications);
    }

    // Fields: a sorted list behind the prompt; a value goes in as text inside a named anchor.
    const struct
    {
        const char *Line;
        const char *Name;
        const char *Text;
    } fields[] = {{"City=Kraj", "City", "Kraj"}, {"Opis=<b>&", "Opis", "<b>&"}};
    t->SetInsertFields({QStringLiteral("Name=Ime"), QStringLiteral("City=Kraj"), QStringLiteral("Opis=<b>&")});
    t->FFieldsCb->showPopup();
    t->FFieldsCb->hidePopup();
    QStringList items;
    for (int i = 0; i < t->FFieldsCb->count(); ++i)
        items << t->FFieldsCb->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("<vstavi polje>"), QStringLiteral("City"), QStringLiteral("Name"),
                                  QStringLiteral("Opis")}));
    for (const auto &c : fields) {
        SCOPED_TRACE(c.Line);
        f.SelectBody(QStringLiteral("x"));
        f.browser->Notifications = 0;
        // Qt emits activated only when a user picks an item, so the test emits it itself. The
        // index is looked up by name because the prompt takes 0 and the rest is sorted: City is 1,
        // Opis is 3.
        emit t->FFieldsCb->activated(t->FFieldsCb->findText(QString::fromLatin1(c.Name)));
        EXPECT_EQ(f.Notifications(), 1);
        EXPECT_EQ(t->FFieldsCb->currentIndex(), 0);
        // One string answers three questions: how many anchors are named field, what text the
        // first holds and how many b elements exist. For Opis it must be 1:<b>&:0; a value parsed
        // as markup would lose the tag from the text and raise the last number.
        EXPECT_EQ(f.Eval(QStringLiteral("var a = document.querySelectorAll('a[name=\"field\"]');"
                                        " a.length + ':' + (a.length ? a[0].textContent : '') + ':' + document.querySelectorAll('b').length"))
                          .toString(),
                  QStringLiteral("1:%1:0").arg(QString::fromLatin1(c.Text)));
    }

    // A block format by its name, read back by the same name.
    f.SelectBody(QStringLiteral("naslov"));
    // The position depends on the order of the menu. The text is asserted first, so that a changed
    // order stops the test here instead of applying another format.
    QAction *heading = t->FStylesPopup->actions().at(4);
    ASSERT_EQ(heading->text(), QStringLiteral("Heading 2"));
    heading->trigger();
    EXPECT_EQ(f.Eval(QStringLiteral("document.body.innerHTML")).toString(), QStringLiteral("<h2>naslov</h2>"));
    QTRY_COMPARE_WITH_TIMEOUT(f.Page()->QueryCommandValue(QStringLiteral("FormatBlock")).toString(), QStringLiteral("Heading 2"),
                              kWebWaitMs);
    EXPECT_EQ(f.Page()->CurrentBlock(), QStringLiteral("Heading 2"));

    // A file loaded through the toolbar keeps neither its scripts nor its event attributes, script links
    // or inline framed documents; ordinary links stay.
    TestEnvironment env;
    // Browsers drop leading blanks and tabs from an address and ignore the case of its scheme, so
    // links a and b both count as script links despite their spelling.
    const QString file = env.WriteFile(QStringLiteral("uvoz.html"),
                                       "<html><body onload='x()'><p onclick=\"alert(1)\">uvoz čšž</p>"
                                       "<a href=\" java\tscript:alert(1)\">a</a><a href=\"JavaScript:x()\">b</a>"
                                       "<a href=\"https://example.com/\">c</a>"
                                       "<iframe srcdoc=\"<script>parent.document.title='ran'</script>\"></iframe>"
                                       "<script>document.title = 'ran'</script></body></html>");
    TScriptedDialogService dialogs;
    dialogs.AnswerOpenFile({file});
    f.browser->Notifications = 0;
    t->FLoadBtn->click();
    EXPECT_EQ(f.Notifications(), 1);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Shown().front().Caption, QStringLiteral("Uvozi iz datoteke"));
    EXPECT_EQ(dialogs.Shown().front().Filter, QStringLiteral("Html datoteke (*.htm; *.html)|*.htm; *.html"));
    // The body's outer HTML is compared, so the dropped onload is covered too. Links a and b keep
    // their element and text and lose only the href, and the frame stays without its srcdoc.
    EXPECT_EQ(f.Eval(QStringLiteral("document.body.outerHTML")).toString(),
              QStringLiteral("<body><p>uvoz čšž</p><a>a</a><a>b</a><a href=\"https://example.com/\">c</a>"
                             "<iframe></iframe></body>"));
}

// A browser that is not a data-aware field gets no notifications.
TEST(HtmlNavigator, PostsNothingForAPlainBrowser)
{
    TToolbarFixture f(false);
    TkHtmlNavigator *t = f.toolbar;
    ASSERT_TRUE(f.Ready());
    EXPECT_EQ(f.browser->Navigator, nullptr);
    f.SelectBody(QStringLiteral("besedilo"));
    for (QToolButton *b : {t->FBoldBtn, t->FItalicBtn, t->FUnderlineBtn, t->FIndentBtn, t->FRedoBtn}) {
        b->setEnabled(true);
        b->click();
    }
    t->SetInsertFields({QStringLiteral("Name=Ime")});
    t->FFieldsCb->showPopup();
    t->FFieldsCb->hidePopup();
    emit t->FFieldsCb->activated(1);
    // Index 1 is the first field after the prompt. It is inserted as in a data-aware field; only
    // the notification is left out.
    EXPECT_EQ(f.Eval(QStringLiteral("document.querySelectorAll('a[name=\"field\"]').length")).toInt(), 1);
    EXPECT_EQ(f.Notifications(), 0);
}
