// The input wizard's own forms for the check list of pick values and the fixed-pitch memo, answered as a
// user would answer them.
#include "Client/actions/TActionWizards.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/ui/ScriptedDialogService.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Registers the wizard windows for each test and clears them afterwards, so every test here starts
// from the same table.
class InputWizardKinds : public ::testing::Test
{
protected:
    InputWizardKinds()
    {
        // Has to run before InputValueWizard is called, which opens one of the registered windows.
        RegisterActionWizards();
        dialogs.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
    }
    // The table is shared by the whole program and is reached by reference. Putting an empty one
    // in its place keeps these registrations out of later tests.
    ~InputWizardKinds() override { WizardWindows() = TWizardWindows(); }

    // Clicks a button by its object name. With no such button the assertion returns before the
    // null pointer is used.
    static void Press(QDialog *form, const char *name)
    {
        auto *b = form->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }

    TScriptedDialogService dialogs;
};

// Values go in and come out joined by semicolons, while the list shows the captions at the same
// positions: row 0 stands for 11, row 1 for 12, row 2 for 13.
TEST_F(InputWizardKinds, TheCheckListTicksTheGivenValuesAndGivesTheTickedOnesJoined)
{
    struct TCase
    {
        const char *name;
        QString start;
        // Rows to flip, not rows to tick. With the start "12;13" and row 1 flipped, 12 loses its
        // tick and "13" is left. Flipping 2 and then 0 gives "11;13", so the result follows the
        // list and not the clicks.
        std::vector<int> toggle;
        QString expected;
    } cases[] = {
        {"nothing ticked", QString(), {}, QString()},
        {"two ticked in list order", QString(), {2, 0}, QStringLiteral("11;13")},
        {"a ticked start value untick", QStringLiteral("12;13"), {1}, QStringLiteral("13")},
        {"an unknown start value is dropped", QStringLiteral("99;11"), {}, QStringLiteral("11")},
    };
    for (const TCase &c : cases) {
        // Queued before the wizard is called and run while its form is open. The captures by
        // reference hold, as both happen within one pass of the loop.
        dialogs.AnswerModalForm([&](QDialog *form) {
            auto *list = form->findChild<QListWidget *>(QStringLiteral("CheckList"));
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->count(), 3);
            // The two blanks and the brackets are part of the caption and must arrive unchanged.
            EXPECT_EQ(list->item(0)->text(), QStringLiteral("Kraj  [pošta]"));
            for (int row : c.toggle)
                list->item(row)->setCheckState(list->item(row)->checkState() == Qt::Checked ? Qt::Unchecked
                                                                                               : Qt::Checked);
            // The button's name stays NextBtn on the last step; its caption alone changes.
            EXPECT_EQ(form->findChild<QPushButton *>(QStringLiteral("NextBtn"))->text(), QStringLiteral("Dokončaj"));
            Press(form, "NextBtn");
        });
        TInputValueRequest r;
        r.Sfk = 87;
        r.Title = QStringLiteral("Pokaži stolpce");
        r.PickList = QStringLiteral("Kraj  [pošta];Država;Partner");
        r.PickValues = QStringLiteral("11;12;13");
        r.Value = c.start;
        r.EmptyOk = true;
        r.IsLastStep = true;
        EXPECT_EQ(InputValueWizard(r), 1) << c.name;
        EXPECT_EQ(r.Value, c.expected) << c.name;
    }
}

TEST_F(InputWizardKinds, TheSqlMemoIsFixedPitchAsHighAsItsLinesAndKeepsLineBreaks)
{
    // Kept outside the loop, since the pass with 30 lines is measured against the height found in
    // the pass with 5. The order of the two passes therefore matters.
    int heightOf5 = 0;
    for (int lines : {5, 30}) {
        dialogs.AnswerModalForm([&](QDialog *form) {
            QPlainTextEdit *memo = nullptr;
            // The memo is found by exclusion: a visible plain text editor that is not the
            // subtitle.
            for (QPlainTextEdit *e : form->findChildren<QPlainTextEdit *>())
                if (e->isVisibleTo(form) && e->objectName() != QLatin1String("SubtitleM"))
                    memo = e;
            ASSERT_NE(memo, nullptr);
            EXPECT_EQ(memo->font().family(), QStringLiteral("Courier New"));
            // The request's value has CR LF, the editor works with LF alone, and the result must
            // have CR LF again.
            EXPECT_EQ(memo->toPlainText(), QStringLiteral("select 1\nfrom dual"));
            if (lines == 5)
                heightOf5 = memo->height();
            else
                EXPECT_GT(memo->height(), heightOf5 * 4);
            memo->setPlainText(QStringLiteral("select 2\nfrom dual"));
            Press(form, "NextBtn");
        });
        TInputValueRequest r;
        r.Sfk = 89;
        r.FieldCaption = QStringLiteral("SQL");
        r.DisplayWidth = 100;
        r.MemoLines = lines;
        r.EmptyOk = true;
        r.Value = QStringLiteral("select 1\r\nfrom dual");
        EXPECT_EQ(InputValueWizard(r), 1);
        EXPECT_EQ(r.Value, QStringLiteral("select 2\r\nfrom dual"));
    }
}

} // namespace
