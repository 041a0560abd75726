/*
 * Operates the HTML toolbar attached to a plain browser and checks by script what it does to the
 * document: style classes on blocks, the background colour and the background sound.
 * TStylesFixture puts both into one window, and the tests work by clicking buttons, triggering
 * menu actions and emitting the list's signal. Dialogs are answered by a TScriptedDialogService,
 * which is created and given its answers before the click that opens the dialog. Steps within a
 * test rely on the document the earlier ones left behind.
 */
#include "Client/controls/kHtmlNav.h"
#include "Client/controls/kWebBrow.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "Platform/web/WebEditPage.h"

#include "WebTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct TStylesFixture
{
    QWidget window;
    TkHtmlNavigator *toolbar;
    TkHtmlWebBrowser *browser;
    QLineEdit *other;

    TStylesFixture()
    {
        auto *layout = new QVBoxLayout(&window);
        toolbar = new TkHtmlNavigator;
        browser = new TkHtmlWebBrowser;
        other = new QLineEdit;
        layout->addWidget(toolbar);
        layout->addWidget(browser);
        layout->addWidget(other);
        window.resize(900, 400);
        window.show();
        QApplication::setActiveWindow(&window);
        // Attached once the window is shown and active, so toolbar and document can exchange the
        // focus from the start.
        toolbar->SetWebBrowser(browser);
    }

    QVariant Eval(const QString &script) { return browser->EditPage()->EvaluateAndWait(script); }

    // Loads the file through the toolbar's load button.
    void Load(TestEnvironment &env, const QByteArray &html)
    {
        // The answer is queued before the click, because the button asks for the file name while
        // click() is still running.
        const QString file = env.WriteFile(QStringLiteral("slog.html"), html);
        TScriptedDialogService dialogs;
        dialogs.AnswerOpenFile({file});
        toolbar->FLoadBtn->click();
    }

    void CaretIn(const QString &element)
    {
        // Puts the caret after the first character, so the element needs a first child with some
        // text in it. The call to dvEdit.push() comes last, when the new selection is in place.
        Eval(QStringLiteral("document.body.focus(); var r = document.createRange(); r.setStart(%1.firstChild, 1);"
                            " r.collapse(true); getSelection().removeAllRanges(); getSelection().addRange(r); dvEdit.push(); true")
                     .arg(element));
    }

    // Finds an item of the colour menu by its caption and returns null when there is none. The
    // callers use the result directly, so the caption must match exactly.
    QAction *ColorItem(const char *caption)
    {
        for (QAction *a : toolbar->FColorPopup->actions())
            if (a->text() == QString::fromUtf8(caption))
                return a;
        return nullptr;
    }

    // The caption of the first checked colour, or an empty string when none is checked.
    QString Marked()
    {
        for (QAction *a : toolbar->FColorPopup->actions())
            if (a->isChecked())
                return a->text();
        return QString();
    }
};

} // namespace

// The style list from the document's first style sheet, and applying a class in a middle and in the
// last block.
TEST(HtmlNavigatorStyles, ClassesComeFromTheStyleSheetAndGoOnBlocks)
{
    TestEnvironment env;
    TStylesFixture f;
    f.Load(env, "<html><head><style>.rdece { color: red; } P { margin: 0; }</style></head>"
                "<body><div id='a'>prvi</div><div id='b'>drugi</div><div id='c'>tretji</div></body></html>");
    QStringList items;
    // The sheet has a class rule and a rule for P. Only the class is listed, after the entry
    // "Normal", which gives index 0 for no class and 1 for "rdece".
    for (int i = 0; i < f.toolbar->FCssCb->count(); ++i)
        items << f.toolbar->FCssCb->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("Normal"), QStringLiteral("rdece")}));

    // A middle block gets the class at once, and the list follows the selection there.
    f.CaretIn(QStringLiteral("document.getElementById('b')"));
    // Emitted by hand because QComboBox sends activated for a user's choice and not when the index
    // is set from code. The index itself doesn't move here, so the wait below proves that the
    // toolbar set it from the selection.
    emit f.toolbar->FCssCb->activated(1);
    EXPECT_EQ(f.Eval(QStringLiteral("document.getElementById('b').className")).toString(), QStringLiteral("rdece"));
    // The timer serves the last block alone; a block with content after it needs no waiting.
    EXPECT_FALSE(f.toolbar->FTimer->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(f.toolbar->FCssCb->currentIndex(), 1, kWebWaitMs);
    f.CaretIn(QStringLiteral("document.getElementById('a')"));
    QTRY_COMPARE_WITH_TIMEOUT(f.toolbar->FCssCb->currentIndex(), 0, kWebWaitMs);

    // The last block becomes an H6 shown in the class's style until content follows it.
    f.CaretIn(QStringLiteral("document.getElementById('c')"));
    emit f.toolbar->FCssCb->activated(1);
    EXPECT_TRUE(f.toolbar->FTimer->isActive());
    EXPECT_EQ(f.Eval(QStringLiteral("var h = document.body.lastElementChild; h.tagName + ':' + getComputedStyle(h).color")).toString(),
              QStringLiteral("H6:rgb(255, 0, 0)"));
    // Time alone must not end the temporary state: with nothing after the H6, it and the timer are
    // still there after the pause.
    QTest::qWait(300);
    EXPECT_EQ(f.Eval(QStringLiteral("document.body.lastElementChild.tagName")).toString(), QStringLiteral("H6"));
    EXPECT_TRUE(f.toolbar->FTimer->isActive());
    // This is the content the timer waits for. The H6 then turns back into a DIV with the class,
    // and the new block stays without one.
    f.Eval(QStringLiteral("var d = document.createElement('div'); d.textContent = 'naprej'; document.body.appendChild(d); true"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.toolbar->FTimer->isActive(), kWebWaitMs);
    EXPECT_EQ(f.Eval(QStringLiteral("Array.from(document.body.children).map(function (e) {"
                                    " return e.tagName + '.' + e.className + '=' + e.textContent; }).join('|')"))
                      .toString(),
              QStringLiteral("DIV.=prvi|DIV.rdece=drugi|DIV.rdece=tretji|DIV.=naprej"));
    // The sheet is back to the two rules it was loaded with, so nothing that served to display the
    // H6 has stayed in it.
    EXPECT_EQ(f.Eval(QStringLiteral("var s = document.getElementsByTagName('style')[0].sheet; s.cssRules.length")).toInt(), 2);

    // A name that is no class name never reaches the document.
    f.toolbar->FCssCb->addItem(QStringLiteral("x\" onclick=\"y"));
    // Called directly and not through the signal, so the exception reaches EXPECT_THROW without
    // passing through Qt's signal delivery.
    EXPECT_THROW(f.toolbar->ApplyCss(f.toolbar->FCssCb->count() - 1), Exception);
}

// The colour menu over the background, the colour dialog, the background sound and clearing it all.
TEST(HtmlNavigatorStyles, ColoursAndTheBackground)
{
    TestEnvironment env;
    TStylesFixture f;
    ASSERT_EQ(f.toolbar->FColorPopup->actions().size(), 18);
    f.Eval(QStringLiteral("document.body.innerHTML = '<p>besedilo</p>'; true"));

    // A document without a colour answers white; Rdeča sets FF0000.
    f.toolbar->FBackColorBtn->click();
    // The click records what the colours apply to, and the menu items triggered later act on that
    // target even though the menu is hidden.
    EXPECT_EQ(f.toolbar->ColorTarget(), TkHtmlNavigator::ctBackground);
    EXPECT_EQ(f.Marked(), QStringLiteral("Bela"));
    f.toolbar->FColorPopup->hide();
    f.ColorItem("Rdeča")->trigger();
    EXPECT_EQ(f.Eval(QStringLiteral("document.body.getAttribute('bgcolor')")).toString(), QStringLiteral("FF0000"));
    // Opened again because the check mark is read after the button has been clicked with the new
    // colour in place.
    f.toolbar->FBackColorBtn->click();
    EXPECT_EQ(f.Marked(), QStringLiteral("Rdeča"));
    f.toolbar->FColorPopup->hide();

    // "Več barv..." cancelled changes nothing and gives the document the focus; confirmed, it applies.
    {
        TScriptedDialogService dialogs;
        // The answers are used in order: the first dialog is cancelled, the second returns 65280,
        // which is 255 * 256.
        dialogs.AnswerChooseColor(-1);
        dialogs.AnswerChooseColor(65280);
        // The menu closed gives the window back its activation, as it does on a desktop.
        QApplication::setActiveWindow(&f.window);
        // The focus is moved away first; otherwise the document having it after the cancelled
        // dialog would prove nothing.
        f.other->setFocus();
        ASSERT_TRUE(f.other->hasFocus());
        f.toolbar->FColorPopup->actions().last()->trigger();
        ASSERT_EQ(dialogs.Shown().size(), 1u);
        // Red sits in the lowest byte of the dialog's number, so the document's FF0000 arrives as
        // 255. By the same rule the answer 65280 has its 255 in the green byte and is written as
        // 00FF00.
        EXPECT_EQ(dialogs.Shown()[0].Color, 255);
        EXPECT_TRUE(dialogs.Shown()[0].FullOpen);
        EXPECT_EQ(f.Eval(QStringLiteral("document.body.getAttribute('bgcolor')")).toString(), QStringLiteral("FF0000"));
        EXPECT_TRUE(f.browser->hasFocus());
        f.toolbar->FColorPopup->actions().last()->trigger();
        EXPECT_EQ(f.Eval(QStringLiteral("document.body.getAttribute('bgcolor')")).toString(), QStringLiteral("00FF00"));
    }

    // A sound of loop -1 opens with "Glasbo igraj"; "Neprekinjeno" writes -1. A missing file keeps the
    // dialog open.
    const QString music = env.WriteFile(QStringLiteral("glasba.wav"), "RIFF");
    f.Eval(QStringLiteral("document.body.insertAdjacentHTML('beforeend', %1); true")
                   .arg(JsStringLiteral(QStringLiteral("<bgsound src=\"%1\" loop=\"-1\">").arg(music))));
    {
        TScriptedDialogService dialogs;
        // Runs while the form is open, so it can fill in the fields and press OK as a user would.
        // The cast relies on this click opening the sound form.
        dialogs.AnswerModalForm([&](QDialog *form) {
            auto *d = static_cast<TkBackSoundForm *>(form);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Glasba ozadja"));
            EXPECT_EQ(d->kFileNameEdit->text(), music);
            EXPECT_TRUE(d->kNumeRBtn->isChecked());
            EXPECT_EQ(d->kUpDown->Position(), 1);
            d->kFileNameEdit->setText(env.Path(QStringLiteral("ni.wav")));
            d->kOK->click();
            // A result of 0 means that OK did not close the form, so the same form can be
            // corrected and confirmed below.
            EXPECT_EQ(d->result(), 0);
            d->kFileNameEdit->setText(music);
            d->kContRBtn->click();
            EXPECT_FALSE(d->kRepeatEdit->isEnabled());
            d->kOK->click();
        });
        f.toolbar->FBackSoundBtn->click();
    }
    // A count of 1 shows that the existing element was replaced or changed and that no second one
    // was added.
    EXPECT_EQ(f.Eval(QStringLiteral("var s = document.body.getElementsByTagName('bgsound'); s.length + ':' + s[0].getAttribute('loop')")).toString(),
              QStringLiteral("1:-1"));

    // Clearing the background removes both sounds, the colour and the picture.
    f.Eval(QStringLiteral("document.body.appendChild(document.createElement('bgsound'));"
                          " document.body.setAttribute('background', 'ozadje.jpg'); true"));
    // The item is taken by its position, so a change in the order of this menu has to be followed
    // here. The second bgsound added above makes sure that clearing doesn't stop at the first.
    f.toolbar->FPopupMenu->actions().at(9)->trigger();
    EXPECT_EQ(f.Eval(QStringLiteral("document.body.getElementsByTagName('bgsound').length + ':' +"
                                    " document.body.hasAttribute('bgcolor') + ':' + document.body.hasAttribute('background')"))
                      .toString(),
              QStringLiteral("0:false:false"));
}
