// The wizard windows behind the launchers, answered as a user would answer them.
#include "Client/actions/TActionWizards.h"
#include "Client/actions/TDataSetWizardForm.h"
#include "Client/grid/TGridFrame.h"
#include "Client/session/kInputDispatcher.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/ScriptedDialogService.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

// A wizard call returns only when its window has closed. Each test therefore queues its answer
// first, as a function that gets the open form, checks it and presses a button. After that it
// makes the call.
class ActionWizards : public ::testing::Test
{
protected:
    ActionWizards()
    {
        RegisterActionWizards();
        // Whatever the scripted dialogs report as a failure becomes a failure of the running test.
        dialogs.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
    }
    // The registered windows outlive the fixture, so they are reset for the tests that follow.
    ~ActionWizards() override { WizardWindows() = TWizardWindows(); }

    // The assertion leaves only this function when the button is missing; the caller goes on after
    // it.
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
        // The input is the visible editor that is not the subtitle. Visibility is asked relative
        // to the form, so the answer does not depend on the form itself being on screen.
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
    // Values carry CR LF, while the editor works with a single LF. The wizard must translate both
    // ways, or a value would come back with other line breaks than it had.
    r.Value = QStringLiteral("ena\r\ndve");
    EXPECT_EQ(InputValueWizard(r), 1);
    EXPECT_EQ(r.Value, QStringLiteral("tri\r\nštiri"));

    dialogs.AnswerModalForm([this](QDialog *form) {
        // The message box opens during the press, so its answer must be queued before it.
        dialogs.AnswerMessageBox(IDOK);
        Press(form, "NextBtn");
        // Result 0 with the form still open means that the empty value did not close it. Cancel
        // then ends the modal call, and the wizard returns 2 instead of 1.
        EXPECT_EQ(form->result(), 0);
        EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Vrednost ni vpisana."));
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
        // Choice buttons are numbered from zero, so the default "2", second in the value list, is
        // Choice1.
        auto *two = form->findChild<QRadioButton *>(QStringLiteral("Choice1"));
        auto *three = form->findChild<QRadioButton *>(QStringLiteral("Choice2"));
        ASSERT_NE(two, nullptr);
        ASSERT_NE(three, nullptr);
        EXPECT_TRUE(two->isChecked()); // the default value
        three->setChecked(true);
        Press(form, "NextBtn");
    });
    QString value;
    // Captions and values are two lists matched by position: the third caption, "Tri", gives the
    // value "3".
    EXPECT_EQ(ShowSelectWizard(QStringLiteral("Izbor"), {}, QStringLiteral("Ena;Dve;Tri"), QStringLiteral("1;2;3"),
                               QStringLiteral("2"), {}, 0, value),
              1);
    EXPECT_EQ(value, QStringLiteral("3"));
}

TEST_F(ActionWizards, DataSetWizardShowsThePacketAndGivesItBack)
{
    TClientDataSet cds;
    cds.FieldDefs()->Add(QStringLiteral("Racun"), ftWideString, 20);
    cds.CreateDataSet();
    cds.AppendRecord({Variant(QStringLiteral("2026-0142"))});
    cds.AppendRecord({Variant(QStringLiteral("2026-0143"))});
    // The change log is merged first, so the two rows go into the packet as plain records and not
    // as pending inserts.
    cds.MergeChangeLog();
    dialogs.AnswerModalForm([](QDialog *form) {
        auto *wizard = qobject_cast<TDataSetWizardForm *>(form);
        ASSERT_NE(wizard, nullptr);
        EXPECT_EQ(wizard->windowTitle(), QStringLiteral("Izbor"));
        EXPECT_EQ(wizard->WizardFrame->ClientDataSet->RecordCount(), 2);
        EXPECT_FALSE(wizard->SimpleFilterAvailable);
        // The hidden buttons are still children of the form; only their visibility differs.
        EXPECT_FALSE(form->findChild<QPushButton *>(QStringLiteral("CancelBtn"))->isVisibleTo(form));
        EXPECT_FALSE(form->findChild<QPushButton *>(QStringLiteral("PriorBtn"))->isVisibleTo(form));
        Press(form, "NextBtn");
    });
    TDataSetWizardRequest r;
    r.FormCaption = QStringLiteral("Izbor");
    r.SimpleFilterVisible = false;
    r.CancelVisible = false;
    r.NoBtns = true;
    // The packet goes in and comes back through the same variable, as Base64 text of the dataset's
    // bytes.
    QString packet = QString::fromLatin1(cds.Data().toBase64()), selected, filters;
    EXPECT_EQ(ShowDataSetWizard(r, packet, selected, filters), 1);
    TClientDataSet back;
    back.SetData(QByteArray::fromBase64(packet.toLatin1()));
    EXPECT_EQ(back.RecordCount(), 2);
    EXPECT_TRUE(selected.isEmpty()); // no key fields
}
