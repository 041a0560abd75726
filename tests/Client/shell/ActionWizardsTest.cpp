// The wizard windows behind the launchers, answered as a user would answer them.
#include "Client/actions/TActionWizards.h"
#include "Client/helpers/kInputDispatcher.h"
#include "Platform/ui/ScriptedDialogService.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class ActionWizards : public ::testing::Test
{
protected:
    ActionWizards()
    {
        RegisterActionWizards();
        dialogs.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
    }
    ~ActionWizards() override { WizardWindows() = TWizardWindows(); }

    static void Press(QDialog *form, const char *name)
    {
        auto *b = form->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }

    TScriptedDialogService dialogs;
};

} // namespace

TEST_F(ActionWizards, InputKeepsLineBreaksAndRefusesAnEmptyObligatoryValue)
{
    dialogs.AnswerModalForm([](QDialog *form) {
        QPlainTextEdit *editor = nullptr;
        for (QPlainTextEdit *e : form->findChildren<QPlainTextEdit *>())
            if (e->isVisibleTo(form) && e->objectName() != QLatin1String("SubtitleM"))
                editor = e;
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("ena\ndve"));
        editor->setPlainText(QStringLiteral("tri\nštiri"));
        Press(form, "NextBtn");
    });
    TInputValueRequest r;
    r.Sfk = 2;
    r.Title = QStringLiteral("Opomba");
    r.Value = QStringLiteral("ena\r\ndve");
    EXPECT_EQ(InputValueWizard(r), 1);
    EXPECT_EQ(r.Value, QStringLiteral("tri\r\nštiri"));

    dialogs.AnswerModalForm([this](QDialog *form) {
        dialogs.AnswerMessageBox(IDOK);
        Press(form, "NextBtn");
        EXPECT_EQ(form->result(), 0);
        EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("Znesek")));
        Press(form, "CancelBtn");
    });
    TInputValueRequest empty;
    empty.Sfk = 1;
    empty.FieldCaption = QStringLiteral("Znesek");
    EXPECT_EQ(InputValueWizard(empty), 2);
}

TEST_F(ActionWizards, PickListGivesTheValueOfTheChosenEntry)
{
    dialogs.AnswerModalForm([](QDialog *form) {
        auto *list = form->findChild<QListWidget *>();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->currentRow(), 1); // the default value
        list->setCurrentRow(2);
        Press(form, "NextBtn");
    });
    QString value;
    EXPECT_EQ(ShowSelectWizard(QStringLiteral("Izbor"), {}, QStringLiteral("Ena;Dve;Tri"), QStringLiteral("1;2;3"),
                               QStringLiteral("2"), {}, 0, value),
              1);
    EXPECT_EQ(value, QStringLiteral("3"));
}
