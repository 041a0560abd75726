/*
 * Drives TWizardForm the way a user and its owning code do, through a descendant that makes the
 * protected buttons, title, subtitle and content area reachable. The tests cover the designed
 * look, the captions by language, the header and footer layout, the settings string and the modal
 * results. A second fixture binds the form to a one-row table and watches the forward button's
 * check for a blank obligatory field, with scripted answers to message boxes. Placement on a
 * chosen monitor runs in a child process, because the screen layout is fixed when the application
 * starts.
 */
#include "Client/helpers/kStyleSettings.h"
#include "Client/session/TksDM.h"
#include "Client/shell/WizForm.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/data/Field.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Shown and active, as a user meets it: the focus can move, which the forward button's check needs.
void ShowActive(QWidget &form)
{
    // The window has to be shown before it can be activated, and activation arrives through the
    // event loop, hence the wait. A failed wait leaves this helper, not the test that called it.
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
}

// The protected parts as a descendant sees them.
class TTestWizard : public TWizardForm
{
public:
    using TWizardForm::CancelBtn;
    using TWizardForm::ContentArea;
    using TWizardForm::HeaderPanel;
    using TWizardForm::HelpBtn;
    using TWizardForm::NextBtn;
    using TWizardForm::PriorBtn;
    using TWizardForm::SubtitleM;
    using TWizardForm::Title;

    // Measures one line in the subtitle's own font, so the expected header heights follow the font
    // of the machine instead of fixed pixels.
    int LineHeight() const { return TextHeightInFont(nullptr, SubtitleM->font(), QStringLiteral("A")); }
    static QString Lines(int n)
    {
        // The lines are joined without a trailing break, so Lines(3) is exactly three lines of
        // text; a break at the end would count as a fourth in the subtitle.
        QStringList lines;
        for (int i = 1; i <= n; ++i)
            lines << QStringLiteral("Vrstica %1").arg(i);
        return lines.join(QLatin1Char('\n'));
    }
};

TEST(WizardForm, DesignedLookWithoutADataModule)
{
    // The designed captions below hold only without a data module, so one left over from another
    // test stops this one at once.
    ASSERT_EQ(ksDM, nullptr);
    TTestWizard form;
    EXPECT_TRUE(form.size() == QSize(373, 317));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("dv"));
    EXPECT_TRUE(form.Title->font().bold());
    EXPECT_EQ(form.PriorBtn->text(), QStringLiteral("< Nazaj"));
    EXPECT_EQ(form.NextBtn->text(), QStringLiteral("Naprej >"));
    EXPECT_EQ(form.CancelBtn->text(), QStringLiteral("Prekliči"));
    EXPECT_TRUE(form.NextBtn->isDefault());
    // The form is not shown yet, so isVisible() would be false for any child. isVisibleTo() tells
    // whether the button would appear once the form is shown.
    EXPECT_FALSE(form.HelpBtn->isVisibleTo(&form));
    EXPECT_EQ(form.ShowOnMonitor, 0);
    EXPECT_EQ(form.HeaderPanel->height(), 65);
    // The content area takes what the header and footer leave: it starts at 65 and is 317 - 65 -
    // 46 = 206 high.
    EXPECT_TRUE(form.ContentArea()->geometry() == QRect(0, 65, 373, 317 - 65 - 46));
}

TEST(WizardForm, CaptionsFromTheDataModule)
{
    TksDM dm;
    // The language is set before the form is built, because the captions are read right after
    // construction, without showing the form.
    dm.Language = QStringLiteral("USA");
    TTestWizard form;
    EXPECT_EQ(form.PriorBtn->text(), QStringLiteral("< Back"));
    EXPECT_EQ(form.NextBtn->text(), QStringLiteral("Next >"));
    EXPECT_EQ(form.CancelBtn->text(), QStringLiteral("Cancel"));
    // The form's own language wins over the data module's, which still says USA here. An unknown
    // number such as 9999 falls back to the given text, with %s1% replaced by the first argument.
    form.CurLanguage = QStringLiteral("HRV");
    EXPECT_EQ(form.DoLocalize(176, QStringLiteral("Naprej >")), QStringLiteral("Dalje >"));
    EXPECT_EQ(form.DoLocalize(9999, QStringLiteral("Polje %s1%"), {QStringLiteral("A")}), QStringLiteral("Polje A"));
}

TEST(WizardForm, HeaderFollowsTheSubtitlesLines)
{
    struct Case
    {
        const char *What;
        bool WithTitle;
        int Lines;
        // Expected subtitle height in lines. Under a title one line is raised to 2 and nine are
        // cut to 5; without a title the same texts give 3 and 7, as the title's room is free. The
        // scroll bar is expected where lines are cut off.
        int Shown;
        bool ScrollBar;
    } cases[] = {
            {"one line under a title", true, 1, 2, false},
            {"three lines under a title", true, 3, 3, false},
            {"nine lines under a title", true, 9, 5, true},
            {"nine lines without a title", false, 9, 7, true},
            {"one line without a title", false, 1, 3, false},
    };
    for (const Case &c : cases) {
        TTestWizard form;
        if (c.WithTitle)
            form.Title->setText(QStringLiteral("Izvoz"));
        form.SubtitleM->setPlainText(TTestWizard::Lines(c.Lines));
        const int change = form.UpdateHeaderHeight();
        const int lh = form.LineHeight();
        EXPECT_EQ(form.SubtitleM->height(), c.Shown * lh) << c.What;
        // With a title the subtitle starts half a title height below it; without one it moves up
        // to the title's own place. The header then ends one text line below the subtitle.
        const int top = c.WithTitle ? form.Title->y() + form.Title->height() + form.Title->height() / 2 : form.Title->y();
        EXPECT_EQ(form.SubtitleM->y(), top) << c.What;
        EXPECT_EQ(form.HeaderPanel->height(), top + c.Shown * lh + lh) << c.What;
        // The return value is the change in header height, measured against the designed 65 of a
        // new form, so a caller can adjust its own layout by it.
        EXPECT_EQ(change, form.HeaderPanel->height() - 65) << c.What;
        EXPECT_EQ(form.SubtitleM->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn, c.ScrollBar) << c.What;
        EXPECT_EQ(form.ContentArea()->y(), form.HeaderPanel->height()) << c.What;
        EXPECT_EQ(form.UpdateHeaderHeight(), 0) << c.What << ": the second call changes nothing";
    }
}

TEST(WizardForm, FooterButtonsStandFromTheRightEdge)
{
    TTestWizard form;
    form.show();
    // Worked from the right edge: cancel at 373 - 74 - 5 = 294, forward at 294 - 75 - 5 = 214,
    // back at 214 - 74 = 140, touching the forward button without a gap.
    EXPECT_EQ(form.CancelBtn->x(), 373 - 74 - 5);
    EXPECT_EQ(form.NextBtn->x(), form.CancelBtn->x() - 75 - 5);
    EXPECT_EQ(form.PriorBtn->x(), form.NextBtn->x() - 74);

    form.resize(500, 317);
    EXPECT_EQ(form.CancelBtn->x(), 500 - 74 - 5);
    EXPECT_EQ(form.NextBtn->x() + 75 + 5, form.CancelBtn->x());

    form.CancelBtn->hide();
    // The layout is asked for explicitly after hiding the button. The hidden cancel button keeps
    // its old position, which is why its x can serve as the expected value below.
    form.LayoutFooterButtons();
    EXPECT_EQ(form.NextBtn->x(), form.CancelBtn->x()) << "the forward button takes the cancel button's place";
    EXPECT_EQ(form.PriorBtn->x() + form.PriorBtn->width(), form.NextBtn->x());
}

TEST(WizardForm, ExtraSettingsStyleFormTitleAndButtons)
{
    TTestWizard form;
    form.Title->setText(QStringLiteral("Izvoz"));
    // The settings are assigned before show() and checked after it. The keys mix upper and lower
    // case, and a key names its control as a prefix, so CancelBtnFONTSTYLE must leave the back
    // button's font alone.
    form.Extra_Settings = QStringLiteral("clientwidth=480;TitleFONTSIZE=14;SubtitleFONTSTYLE=ITALIC;NextBtnCAPTION=Izvozi;"
                                         "CancelBtnFONTSTYLE=BOLD");
    form.show();
    EXPECT_EQ(form.width(), 480);
    EXPECT_EQ(form.Title->font().pointSize(), 14);
    EXPECT_TRUE(form.Title->font().bold()) << "the title stays bold";
    EXPECT_TRUE(form.SubtitleM->font().italic());
    EXPECT_EQ(form.NextBtn->text(), QStringLiteral("Izvozi"));
    EXPECT_TRUE(form.CancelBtn->font().bold());
    EXPECT_FALSE(form.PriorBtn->font().bold());
    EXPECT_EQ(form.CancelBtn->x(), 480 - 74 - 5) << "the footer is laid out for the new width";
}

TEST(WizardForm, ButtonsCloseWithTheirModalResults)
{
    struct Case
    {
        const char *What;
        // Escape and closing the window must give the same 2 as the cancel button, and F10 the
        // same 1 as the forward button.
        int Expected;
        std::function<void(TTestWizard &)> Press;
    } cases[] = {
            {"back", 7, [](TTestWizard &f) { f.PriorBtn->click(); }},
            {"forward", 1, [](TTestWizard &f) { f.NextBtn->click(); }},
            {"cancel", 2, [](TTestWizard &f) { f.CancelBtn->click(); }},
            {"escape", 2, [](TTestWizard &f) { QTest::keyClick(&f, Qt::Key_Escape); }},
            {"F10", 1, [](TTestWizard &f) { QTest::keyClick(&f, Qt::Key_F10); }},
            {"closed", 2, [](TTestWizard &f) { f.close(); }},
    };
    for (const Case &c : cases) {
        // A press closes the form, so each case gets a new one. It lives on the stack, so its
        // result can still be read after closing.
        TTestWizard form;
        ShowActive(form);
        c.Press(form);
        EXPECT_FALSE(form.isVisible()) << c.What;
        EXPECT_EQ(form.result(), c.Expected) << c.What;
    }
}

TEST(WizardForm, F10OnADisabledForwardButtonDoesNothing)
{
    TTestWizard form;
    form.show();
    form.NextBtn->setEnabled(false);
    QTest::keyClick(&form, Qt::Key_F10);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.ModalResult(), 0);
    // Enabled again before it is hidden, so that being hidden is the one reason left for F10 to do
    // nothing.
    form.NextBtn->setEnabled(true);
    form.NextBtn->hide();
    QTest::keyClick(&form, Qt::Key_F10);
    EXPECT_TRUE(form.isVisible()) << "nor on a hidden one";
}

// A wizard bound to the field "Naziv" of a one-row table, which holds only blanks.
struct TBoundWizard
{
    TBoundWizard()
    {
        data.FieldDefs()->Add(QStringLiteral("Naziv"), ftString, 40);
        data.CreateDataSet();
        // Three blanks rather than an empty string: the obligatory check has to treat a value of
        // blanks as missing.
        data.AppendRecord({Variant(QStringLiteral("   "))});
        source.SetDataSet(&data);
        form.DS = &source;
        form.FieldName = QStringLiteral("Naziv");
        form.ControlCaption = QStringLiteral("Naziv partnerja");
        form.IsObligatory = true;
        edit = new QLineEdit(form.ContentArea());
        form.ActControl = edit;
        ShowActive(form);
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // form goes before the source and the table it points to. The edit belongs to the form's
    // content area and is deleted with it.
    TClientDataSet data;
    TDataSource source;
    TTestWizard form;
    QLineEdit *edit = nullptr;
};

class ObligatoryField : public ::testing::Test
{
protected:
    // A message box that no test has scripted an answer for is reported as a test failure.
    void SetUp() override { dialogs.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); }); }

    TScriptedDialogService dialogs;
};

TEST_F(ObligatoryField, BlankValueShowsTheMessageAndKeepsTheFormOpen)
{
    TBoundWizard w;
    // The answer is queued before the click, because the box opens and must be answered while
    // click() is still running.
    dialogs.AnswerMessageBox(IDOK);
    w.form.NextBtn->click();
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    // The message names the field by ControlCaption, not by FieldName.
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Polje \"Naziv partnerja\" je obvezen podatek."));
    EXPECT_EQ(dialogs.Last().Caption, QStringLiteral("Obvestilo"));
    EXPECT_EQ(dialogs.Last().Icon, TMessageIcon::Information);
    EXPECT_TRUE(w.form.isVisible());
    EXPECT_EQ(w.form.ModalResult(), 0);
    EXPECT_EQ(QApplication::focusWidget(), w.edit);
}

TEST_F(ObligatoryField, SkippedWhenFilledOrWithoutSuchFieldOrNotObligatory)
{
    struct Case
    {
        const char *What;
        std::function<void(TBoundWizard &)> Arrange;
    } cases[] = {
            {"filled", [](TBoundWizard &w) {
                 w.data.Edit();
                 w.data.FieldByName(QStringLiteral("Naziv"))->SetAsString(QStringLiteral(" Kovinar d.o.o. "));
                 w.data.Post();
             }},
            {"no field of that name", [](TBoundWizard &w) { w.form.FieldName = QStringLiteral("Naziv2"); }},
            {"not obligatory", [](TBoundWizard &w) { w.form.IsObligatory = false; }},
            {"no data source", [](TBoundWizard &w) { w.form.DS = nullptr; }},
    };
    for (const Case &c : cases) {
        TBoundWizard w;
        // The change is made after the wizard is bound and shown, so the check must read its
        // settings at the moment of the click.
        c.Arrange(w);
        w.form.NextBtn->click();
        EXPECT_FALSE(w.form.isVisible()) << c.What;
        EXPECT_EQ(w.form.result(), 1) << c.What;
        EXPECT_TRUE(dialogs.Shown().empty()) << c.What;
    }
}

// The monitor cases need two screens, which the offscreen platform makes from a configuration file; they
// run in a process of their own started with it.
TEST(WizardFormMonitors, DISABLED_OnTwoScreens)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Must be fatal, since screens[1] is read below.
    ASSERT_EQ(screens.size(), 2);
    {
        TTestWizard form;
        form.ShowOnMonitor = -1;
        form.show();
        // Monitor numbers count from 1, so 2 means screens[1]. The -1 is resolved on showing and
        // the result is written back to the property.
        EXPECT_EQ(form.ShowOnMonitor, 2);
        EXPECT_TRUE(form.size() == QSize(373, 317)) << "the form keeps its size";
        EXPECT_TRUE(screens[1]->geometry().contains(form.frameGeometry())) << form.frameGeometry().x() << "," << form.frameGeometry().y();
        // One pixel of tolerance covers the rounding when odd sizes are halved.
        EXPECT_LE(std::abs(form.frameGeometry().center().x() - screens[1]->availableGeometry().center().x()), 1);
    }
    {
        TTestWizard form;
        form.ShowOnMonitor = 1;
        form.show();
        EXPECT_TRUE(screens[0]->geometry().contains(form.frameGeometry())) << form.frameGeometry().x() << "," << form.frameGeometry().y();
    }
    {
        TTestWizard placed;
        placed.show();
        const QPoint where = placed.pos();
        TTestWizard form;
        // There is no third screen, so the number stays as set and the form lands where a plain
        // one does.
        form.ShowOnMonitor = 3;
        form.show();
        EXPECT_EQ(form.ShowOnMonitor, 3);
        EXPECT_TRUE(form.pos() == where) << "left where the platform puts it";
    }
}

TEST(WizardFormMonitors, ShowOnMonitorOnTwoScreens)
{
    TestEnvironment env;
    const QString config = env.WriteFile(
            QStringLiteral("screens.json"),
            R"({"screens": [{"name": "Main", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96},
                            {"name": "Customer", "x": 1280, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96}]})");
    QProcess child;
    QProcessEnvironment childEnv = QProcessEnvironment::systemEnvironment();
    // Inherited sharding variables could assign the child's single test to another shard, and the
    // child would then run nothing.
    childEnv.remove(QStringLiteral("GTEST_TOTAL_SHARDS"));
    childEnv.remove(QStringLiteral("GTEST_SHARD_INDEX"));
    child.setProcessEnvironment(childEnv);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("-platform"), QStringLiteral("offscreen:configfile=") + config,
                 QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=WizardFormMonitors.DISABLED_OnTwoScreens")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // The exit code is also 0 when the filter matches no test, so the summary line has to prove
    // that one really ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

} // namespace
