// The compose window in plain mode: the address rule, the two ways to send, what is read back.
#include "Client/documents/TkMailDialog.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ScriptedDialogService.h"

#include "tests/support/TestEnvironment.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

namespace {

TEST(MailDialogAddress, TheRule)
{
    const struct
    {
        const char *address;
        bool valid;
    } cases[] = {{"ana@demo.si", true},  {"a.b_c-d@mail.demo.si", true}, {"@demo.si", true},
                 {"x", false},          {"ana@d.si", true},             {"ana@x.s", false},
                 {"ana@abc", false},     {"ana@.demo.si", false},        {"ana@demo.si.", false},
                 {"ana..b@demo.si", false}, {"ana@demo..si", false},     {"ana@si.x", false},
                 {"ana b@demo.si", false}, {"ana@demo.si;", false},      {"čebela@demo.si", false}};
    for (const auto &c : cases)
        EXPECT_EQ(MailDialogAddressValid(QString::fromUtf8(c.address)), c.valid) << c.address;
}

// Starts from a plain-text mail with the four address rows switched on and one recipient who has
// both a name and an address. The failure handler turns whatever the scripted dialogs report into
// a test failure.
class MailDialog : public ::testing::Test
{
protected:
    MailDialog()
    {
        dialogs.SetFailureHandler([](const QString &message) { ADD_FAILURE() << message.toStdString(); });
        dialog.VisibleComps = kFrom | kTo | kCc | kBcc;
        dialog.CCReadOnly = false;
        dialog.PlainText = true;
        TkMailAddress &to = dialog.Recipients.Add();
        to.Name = QStringLiteral("Ana Novak");
        to.Address = QStringLiteral("ana@demo.si");
        dialog.Subject = QStringLiteral("Račun");
        dialog.Body = {QStringLiteral("Pozdravljeni")};
    }
    TScriptedDialogService dialogs;
    TkMailDialog dialog;
};

TEST_F(MailDialog, AnInvalidCcEntryKeepsTheWindowOpenAndIsNamed)
{
    // The form is created without being run modally, so the test drives it directly and owns it
    // through the pointer.
    std::unique_ptr<TkMailDialogForm> form(dialog.CreateForm(false));
    // The row is split at the semicolon. The first entry is valid, so the message has to name only
    // "x" and not the whole row.
    form->CcMemo->setPlainText(QStringLiteral("ana@demo.si; x"));
    // The answer is queued before the call because the message box opens inside SendDirect.
    dialogs.AnswerMessageBox(IDOK);
    form->SendDirect();
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_EQ(dialogs.Last().Caption, QStringLiteral("Obvestilo"));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Vnesli ste neveljaven naslov: \"x\"!"));
    // To and Bcc are held to the same rule.
    form->CcMemo->setPlainText(QStringLiteral("ana@demo.si"));
    form->BccMemo->setPlainText(QStringLiteral("bor@demo"));
    dialogs.AnswerMessageBox(IDOK);
    form->SendDirect();
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Vnesli ste neveljaven naslov: \"bor@demo\"!"));
}

TEST_F(MailDialog, TheDefaultClientWayClosesAnywayAndSetsMapi)
{
    // The handler runs while Execute has the window open. It leaves a Cc entry that SendDirect
    // would refuse, yet SendByDefaultClient must accept the window and set MAPI.
    dialogs.AnswerModalForm([](QDialog *d) {
        auto *form = static_cast<TkMailDialogForm *>(d);
        form->CcMemo->setPlainText(QStringLiteral("x"));
        form->SendByDefaultClient();
    });
    EXPECT_TRUE(dialog.Execute());
    EXPECT_TRUE(dialog.MAPI);
}

TEST_F(MailDialog, WhatTheUserTypedIsReadBack)
{
    dialogs.AnswerModalForm([](QDialog *d) {
        auto *form = static_cast<TkMailDialogForm *>(d);
        // The row shows the recipient's name; a second address is added to it.
        EXPECT_EQ(form->ToMemo->toPlainText(), QStringLiteral("Ana Novak; "));
        form->ToMemo->setPlainText(QStringLiteral("Ana Novak; bor@demo.si"));
        // The spaces around the address are trimmed and the closing semicolon adds no empty entry,
        // so CcList ends up with exactly one item.
        form->CcMemo->setPlainText(QStringLiteral(" cene@demo.si ;"));
        form->BccMemo->setPlainText(QStringLiteral("arhiv@demo.si"));
        form->SubjectEdit->setText(QStringLiteral("Račun 5"));
        form->PlainEditor->setPlainText(QStringLiteral("Vrstica 1\nVrstica 2"));
        form->LowAction->setChecked(true);
        form->EqualSendAction->setChecked(true);
        form->AddAttachment(QStringLiteral("/tmp/a b/racun.pdf"));
        form->SendDirect();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_FALSE(dialog.MAPI);
    ASSERT_EQ(dialog.Recipients.Count(), 2);
    EXPECT_EQ(dialog.Recipients.Items(0).Address, QStringLiteral("ana@demo.si"));
    EXPECT_EQ(dialog.Recipients.Items(0).Name, QStringLiteral("Ana Novak"));
    EXPECT_EQ(dialog.Recipients.Items(1).Address, QStringLiteral("bor@demo.si"));
    ASSERT_EQ(dialog.CcList.Count(), 1);
    EXPECT_EQ(dialog.CcList.Items(0).Address, QStringLiteral("cene@demo.si"));
    ASSERT_EQ(dialog.Bcclist.Count(), 1);
    EXPECT_EQ(dialog.Subject, QStringLiteral("Račun 5"));
    EXPECT_EQ(dialog.Body, (QStringList{QStringLiteral("Vrstica 1"), QStringLiteral("Vrstica 2")}));
    EXPECT_TRUE(dialog.PlainText);
    EXPECT_EQ(dialog.Priority, mpLow);
    EXPECT_TRUE(dialog.EqualSend);
    EXPECT_EQ(dialog.Attachments, QStringList{QStringLiteral("/tmp/a b/racun.pdf")});

    // The mail component takes the message over.
    TkSendMail mail;
    // Both MAPI and ShowDialog must be off after the mail takes over a dialog that was closed with
    // SendDirect.
    mail.SetkMailDialog(&dialog);
    EXPECT_EQ(mail.Subject, QStringLiteral("Račun 5"));
    EXPECT_EQ(mail.Recipients.Count(), 2);
    EXPECT_FALSE(mail.MAPI);
    EXPECT_FALSE(mail.ShowDialog);
}

TEST_F(MailDialog, RowsCaptionAndPreview)
{
    dialog.VisibleComps = 0;
    dialog.Title = QStringLiteral("Opomin");
    std::unique_ptr<TkMailDialogForm> form(dialog.CreateForm(false));
    // The form is never shown here, so isVisible would be false for every row and prove nothing.
    // isVisibleTo tells whether the row would appear if the form were shown.
    EXPECT_FALSE(form->FromEdit->isVisibleTo(form.get()));
    EXPECT_FALSE(form->ToMemo->isVisibleTo(form.get()));
    EXPECT_FALSE(form->CcMemo->isVisibleTo(form.get()));
    EXPECT_FALSE(form->BccMemo->isVisibleTo(form.get()));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Opomin"));
    // With the title empty the form falls back to its own caption, which follows the language.
    dialog.Title.clear();
    dialog.Language = QStringLiteral("USA");
    // The new form is built before reset deletes the old one, so for a moment both exist on the
    // same dialog object.
    form.reset(dialog.CreateForm(true));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Message preview"));
    EXPECT_FALSE(form->ToolBar->isVisibleTo(form.get()));
    EXPECT_FALSE(form->SubjectEdit->isEnabled());
    // The preview is closed with OK.
    dialogs.AnswerModalForm([](QDialog *d) { d->accept(); });
    EXPECT_TRUE(dialog.Show());
}

} // namespace
