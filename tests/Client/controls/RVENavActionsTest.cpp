#include "Client/controls/kRVENav.h"

#include "Platform/richtext/RichViewEdit.h"
#include "Platform/ui/ScriptedDialogService.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

struct RVENavActionsFixture : ::testing::Test
{
    TScriptedDialogService dialogs;
    QWidget host;
    TRichViewEdit *edit = new TRichViewEdit(&host);
    TkRVENavigator *nav = nullptr;
    RVENavActionsFixture()
    {
        dialogs.SetFailureHandler([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
        nav = new TkRVENavigator(&host, QStringLiteral("English (US)"));
        nav->SetRichViewEdit(edit);
        edit->setPlainText(QStringLiteral("alpha beta gamma beta"));
    }
    QAction *Act(const char *name) const { return nav->Resource->Act(QString::fromLatin1(name)); }
};

// Every command in the menus either works on the editor or is not offered.
TEST_F(RVENavActionsFixture, EveryShownActionHasItsCommand)
{
    int shown = 0;
    for (const auto &[name, action] : nav->Resource->Actions) {
        if (action == nav->Resource->Action2 || action == nav->Resource->Action3) {
            EXPECT_TRUE(action->isVisible());
            continue;
        }
        EXPECT_EQ(action->isVisible(), nav->ActionHandled(name)) << name.toStdString();
        shown += action->isVisible();
    }
    EXPECT_GT(shown, 60);
    EXPECT_FALSE(Act("Action1")->isVisible());
    for (const char *name : {"rvActionFind", "rvActionReplace", "rvActionFonts", "rvActionParagraph",
                             "rvActionExport", "rvActionInsertFile", "rvActionInsertPicture", "rvActionTableMergeCells"})
        EXPECT_TRUE(nav->ActionHandled(QString::fromLatin1(name))) << name;
}

TEST_F(RVENavActionsFixture, InsertTableAsksItsSize)
{
    dialogs.AnswerModalForm([](QDialog *form) {
        EXPECT_EQ(form->objectName(), QStringLiteral("InsertTableForm"));
        auto *columns = form->findChild<QSpinBox *>(QStringLiteral("Columns"));
        auto *rows = form->findChild<QSpinBox *>(QStringLiteral("Rows"));
        ASSERT_NE(columns, nullptr);
        ASSERT_NE(rows, nullptr);
        columns->setValue(4);
        rows->setValue(3);
        form->accept();
    });
    nav->InsertTableTBtn->click();
    QTextTable *table = edit->textCursor().currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns(), 4);
    EXPECT_EQ(table->rows(), 3);
    // Cancelled, no table comes.
    const QString before = edit->toHtml();
    dialogs.AnswerModalForm([](QDialog *form) { form->reject(); });
    Act("rvActionInsertTable")->trigger();
    EXPECT_EQ(edit->toHtml(), before);
    EXPECT_EQ(dialogs.PendingAnswers(), 0);
}

TEST_F(RVENavActionsFixture, FindSelectsTheTextAndFindNextGoesOn)
{
    dialogs.AnswerModalForm([](QDialog *form) {
        EXPECT_EQ(form->objectName(), QStringLiteral("FindForm"));
        form->findChild<QLineEdit *>(QStringLiteral("FindText"))->setText(QStringLiteral("beta"));
        form->accept();
    });
    Act("rvActionFind")->trigger();
    EXPECT_EQ(edit->textCursor().selectedText(), QStringLiteral("beta"));
    EXPECT_EQ(edit->textCursor().selectionStart(), 6);
    Act("rvActionFindNext")->trigger();
    EXPECT_EQ(edit->textCursor().selectionStart(), 17);
    // Past the last one it starts from the top.
    Act("rvActionFindNext")->trigger();
    EXPECT_EQ(edit->textCursor().selectionStart(), 6);
    // A text that is not there is said so.
    dialogs.AnswerModalForm([](QDialog *form) {
        form->findChild<QLineEdit *>(QStringLiteral("FindText"))->setText(QStringLiteral("delta"));
        form->accept();
    });
    dialogs.AnswerMessageBox(IDOK);
    Act("rvActionFind")->trigger();
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("delta")));
    EXPECT_EQ(dialogs.PendingAnswers(), 0);
}

TEST_F(RVENavActionsFixture, ReplaceChangesEveryOccurrence)
{
    dialogs.AnswerModalForm([](QDialog *form) {
        EXPECT_EQ(form->objectName(), QStringLiteral("ReplaceForm"));
        form->findChild<QLineEdit *>(QStringLiteral("FindText"))->setText(QStringLiteral("beta"));
        form->findChild<QLineEdit *>(QStringLiteral("ReplaceText"))->setText(QStringLiteral("BETA"));
        form->accept();
    });
    dialogs.AnswerMessageBox(IDOK);
    Act("rvActionReplace")->trigger();
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("alpha BETA gamma BETA"));
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("2")));
}

TEST_F(RVENavActionsFixture, SaveWritesTheDocumentToTheChosenFile)
{
    QTemporaryDir dir;
    const QString rtf = dir.filePath(QStringLiteral("doc.rtf")), txt = dir.filePath(QStringLiteral("doc.txt"));
    dialogs.AnswerSaveFile(rtf);
    nav->SaveTBtn->click();
    QFile rtfFile(rtf);
    ASSERT_TRUE(rtfFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = rtfFile.readAll();
    EXPECT_TRUE(bytes.startsWith("{\\rtf"));
    EXPECT_TRUE(bytes.contains("gamma"));
    dialogs.AnswerSaveFile(txt);
    Act("rvActionSave")->trigger();
    QFile txtFile(txt);
    ASSERT_TRUE(txtFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(txtFile.readAll(), QByteArray("alpha beta gamma beta"));
    // Cancelled, nothing is written.
    dialogs.AnswerSaveFile(QString());
    Act("rvActionExport")->trigger();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(dialogs.PendingAnswers(), 0);
}

TEST_F(RVENavActionsFixture, InsertFileAddsItsTextAtTheCaret)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("add.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("INSERTED ");
    f.close();
    QTextCursor c(edit->document());
    c.setPosition(6);
    edit->setTextCursor(c);
    dialogs.AnswerOpenFile({path});
    nav->OpenTBtn->click();
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("alpha INSERTED beta gamma beta"));
}

TEST_F(RVENavActionsFixture, FormatCommandsChangeTheSelection)
{
    QTextCursor c(edit->document());
    c.setPosition(0);
    c.setPosition(5, QTextCursor::KeepAnchor);
    edit->setTextCursor(c);
    Act("rvActionFontStrikeout")->trigger();
    EXPECT_TRUE(edit->currentCharFormat().fontStrikeOut());
    const double size = edit->currentFont().pointSizeF();
    Act("rvActionFontGrowOnePoint")->trigger();
    EXPECT_DOUBLE_EQ(edit->currentCharFormat().fontPointSize(), size + 1);
    Act("rvActionIndentInc")->trigger();
    EXPECT_EQ(edit->textCursor().blockFormat().indent(), 1);
    Act("rvActionParaNumbering")->trigger();
    ASSERT_NE(edit->textCursor().currentList(), nullptr);
    EXPECT_EQ(edit->textCursor().currentList()->format().style(), QTextListFormat::ListDecimal);
    dialogs.AnswerChooseColor(0x0000FF); // red in the colour's byte order
    Act("rvActionFontColor")->trigger();
    EXPECT_EQ(edit->textColor(), QColor(Qt::red));
    // A read-only editor is not changed.
    edit->setReadOnly(true);
    Act("rvActionFontStrikeout")->trigger();
    EXPECT_TRUE(edit->currentCharFormat().fontStrikeOut());
}

TEST_F(RVENavActionsFixture, TableCommandsWorkOnTheCaretsCells)
{
    dialogs.AnswerModalForm([](QDialog *form) { form->accept(); });
    Act("rvActionInsertTable")->trigger();
    QTextTable *table = edit->textCursor().currentTable();
    ASSERT_NE(table, nullptr);
    Act("rvActionTableInsertRowsBelow")->trigger();
    EXPECT_EQ(table->rows(), 3);
    Act("rvActionTableInsertColRight")->trigger();
    EXPECT_EQ(table->columns(), 3);
    Act("rvActionTableDeleteCols")->trigger();
    EXPECT_EQ(table->columns(), 2);
    // Selecting the table's row through its submenu, then merging it.
    nav->Resource->mitTableSelect->actions().at(2)->trigger();
    EXPECT_TRUE(edit->textCursor().hasComplexSelection());
    Act("rvActionTableMergeCells")->trigger();
    EXPECT_EQ(table->cellAt(0, 0).columnSpan(), 2);
}

} // namespace
