// One field of the record edit form asked in a wizard window that holds the form's own controls.
#include "tests/Client/edit/EditFormFixture.h"

#include "Client/actions/TActionWizards.h"
#include "Client/controls/kMaskEdit.h"
#include "Client/controls/kSQLLookup.h"
#include "Client/grid/EditFltr.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "Platform/ui/Screen.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>

namespace {

// Opens one field, one tab or one multi-value set of a built form through the Edit_ calls and
// checks the returned code and what is left on the form afterwards. A modal window runs inside the
// call, so a test queues its answer on the scripted dialog service first, and the queued lambda
// inspects and closes the window while the call is still waiting. Metadata comes before the form,
// and DoAfterCreate has to run before a control is looked up. The wizard registry is shared state
// that the fixture fills and empties around each test.
class EditSubEditors : public EditFormTest
{
protected:
    EditSubEditors()
    {
        RegisterActionWizards();
        // Complaints of the dialog service become non-fatal test failures, so the rest of the test
        // still runs and reports.
        dialogs.SetFailureHandler([](const QString &m) { ADD_FAILURE() << m.toStdString(); });
    }
    // WizardWindows() gives access to a registry that outlives the fixture; assigning an empty one
    // keeps registrations from reaching the next test.
    ~EditSubEditors() override { WizardWindows() = TWizardWindows(); }

    // Only B gets a caption that differs from its field name, so a check for "Bbb" proves that the
    // caption was used and not the name.
    TClientEdit &Built()
    {
        Metadata({TTabRow(1, QStringLiteral("Osnovno"))},
                 {TSpecRow(101, QStringLiteral("A")), TSpecRow(102, QStringLiteral("B")).Caption(QStringLiteral("Bbb"))});
        TClientEdit &f = Form(QStringLiteral("A;B"), true);
        f.DoAfterCreate(&f);
        return f;
    }

    // Precondition: the window holds a QPlainTextEdit with the object name SubtitleM, because the
    // result is dereferenced directly.
    static QString Subtitle(QDialog *window)
    {
        return window->findChild<QPlainTextEdit *>(QStringLiteral("SubtitleM"))->toPlainText();
    }

    TScriptedDialogService dialogs;
};

TEST_F(EditSubEditors, TheFieldsControlsMoveIntoTheWindowAndBack)
{
    TClientEdit &f = Built();
    QWidget *b = Control(QStringLiteral("B"));
    QLabel *caption = CaptionOf(QStringLiteral("B"));
    // Parent and geometry are noted before the call, since the window takes the control over and
    // the test compares against the old place.
    QWidget *home = b->parentWidget();
    const QRect where = b->geometry();
    dialogs.AnswerModalForm([&](QDialog *window) {
        EXPECT_EQ(b->parentWidget(), window);
        EXPECT_EQ(caption->parentWidget(), window);
        EXPECT_TRUE(f.JeZnotrajWizarda);
        EXPECT_EQ(f.WizardPolje, QStringLiteral("B"));
        EXPECT_EQ(caption->x(), 30);
        // x + width - 1 is the caption's last pixel column: at x 30 and a width of 40 it is 69, so
        // the field has to start at 70 or further right.
        EXPECT_GT(b->x(), caption->x() + caption->width() - 1);
        EXPECT_EQ(Subtitle(window), QStringLiteral("Vpišite vrednost za polje \"Bbb\":"));
        EXPECT_EQ(window->findChild<QPushButton *>(QStringLiteral("NextBtn"))->text(), QStringLiteral("Dokončaj"));
        window->findChild<QPushButton *>(QStringLiteral("NextBtn"))->click();
    });
    EXPECT_EQ(f.Edit_Component(b, QStringLiteral("Bbb"), QStringLiteral("B"), false, true, false, false), 1);
    EXPECT_EQ(b->parentWidget(), home);
    EXPECT_EQ(caption->parentWidget(), home);
    EXPECT_EQ(b->geometry(), where);
    EXPECT_FALSE(f.JeZnotrajWizarda);

    // A caption's hint is the subtitle; a window that raises still gives every control back, and a
    // forced field is hidden again.
    caption->setToolTip(QStringLiteral("Kratek opis polja"));
    // Hidden before the call, so that being visible in the window and hidden after it shows the
    // field was revealed for the window alone.
    f.SetCompVisible(b, false);
    dialogs.AnswerModalForm([&](QDialog *window) {
        EXPECT_EQ(Subtitle(window), QStringLiteral("Kratek opis polja"));
        EXPECT_FALSE(b->isHidden());
        // Leaves through the modal call and Edit_Component itself, so the controls have to be
        // given back on the exception path as well, not just after a normal close.
        throw Exception(QStringLiteral("okno se je zrušilo"));
    });
    EXPECT_THROW(f.Edit_Component(b, QStringLiteral("Bbb"), QStringLiteral("B"), true, false, false, true), Exception);
    EXPECT_EQ(b->parentWidget(), home);
    EXPECT_EQ(caption->parentWidget(), home);
    EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(f.JeZnotrajWizarda);
}

TEST_F(EditSubEditors, ALookupWithoutATypedKeyDropsDownAtOnce)
{
    TClientEdit &f = Built();
    // picked is the key the drop-down leaves behind and result the code expected from it. A key of
    // -1 on an obligatory field gives 2, while an optional field left without a pick still gives
    // 1.
    struct TCase
    {
        const char *name;
        QString picked;
        bool obligatory;
        int result;
    } cases[] = {
            {"a pick", QStringLiteral("7"), true, 1},
            {"nothing on an obligatory field", QStringLiteral("-1"), true, 2},
            {"nothing on an optional field", QString(), false, 1},
    };
    for (const TCase &c : cases) {
        TkSQLLookup lookup(&f);
        lookup.KeyLength = 0;
        int drops = 0;
        // Stands in for the user: the key is set before the handler returns, so Edit_Component can
        // read it straight after the drop. The captured locals live as long as the lookup of this
        // round.
        lookup.OnDropDown = [&](QObject *) {
            ++drops;
            lookup.KeyValue = c.picked;
        };
        EXPECT_EQ(f.Edit_Component(&lookup, QStringLiteral("Partner"), QStringLiteral("P"), false, false, c.obligatory, false),
                  c.result)
                << c.name;
        // One drop exactly: a second one would ask the user again after the choice was made.
        EXPECT_EQ(drops, 1) << c.name;
    }
}

TEST_F(EditSubEditors, ATabOnDemandOpensItsScrollBoxWithinTheWorkArea)
{
    const std::vector<TTabRow> tabs = {TTabRow(1, QStringLiteral("Osnovno")),
                                       TTabRow(2, QStringLiteral("Dodatno")).WithCode(QStringLiteral("DOD")).Demand(QStringLiteral("1"))};
    // X picks "DOD", which is the code of tab 2, and Y lies on that tab. The button of X therefore
    // opens the scroll box that holds Y.
    Metadata(tabs, {TSpecRow(1, QStringLiteral("A")), TSpecRow(6, QStringLiteral("Y")).OnTab(QStringLiteral("2")),
                    TSpecRow(5, QStringLiteral("X")).OfKind(21).Picks(QStringLiteral("DOD"))});
    TClientEdit &f = Form(QStringLiteral("A;X;Y"));
    f.DoAfterCreate(&f);
    f.setWindowTitle(QStringLiteral("Račun"));
    // The form creates a field's button right after its control, so the button is found at the
    // control's component index plus one.
    auto *button = qobject_cast<QPushButton *>(f.Component(f.ComponentIndex(Control(QStringLiteral("X"))) + 1));
    ASSERT_NE(button, nullptr);
    TTabInfo *tab = f.TabInfo(QStringLiteral("2"));
    ASSERT_NE(tab, nullptr);
    QWidget *sheet = tab->ScrollBox->parentWidget();
    // 5000 is well over the 600 pixels of the work area set below, so the window is cut to 600.
    // The width of 300 fits and only gains the left margin.
    tab->MinHeight = 5000;
    tab->MinWidth = 300;
    const QRect work = ScreenWorkArea();
    SetScreenWorkArea(QRect(0, 0, 800, 600));
    // The work area is global, so the guard puts the old one back however the test ends, an
    // exception included.
    const auto restore = qScopeGuard([&] { SetScreenWorkArea(work); });
    dialogs.AnswerModalForm([&](QDialog *window) {
        EXPECT_EQ(tab->ScrollBox->parentWidget(), window);
        EXPECT_EQ(window->height(), 600);
        EXPECT_EQ(window->width(), 300 + f.LeftMargin);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Račun --> Dodatno"));
        EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("Title"))->text(), QStringLiteral("Dalvenor"));
        EXPECT_EQ(window->findChild<QPushButton *>(QStringLiteral("NextBtn"))->text(), QStringLiteral("V redu"));
        EXPECT_TRUE(window->findChild<QPushButton *>(QStringLiteral("CancelBtn"))->isHidden());
        window->findChild<QPushButton *>(QStringLiteral("NextBtn"))->click();
    });
    EXPECT_EQ(f.Edit_TabOnDemand(button, true, false, false, false), 1);
    EXPECT_EQ(tab->ScrollBox->parentWidget(), sheet);
    // Not a button: nothing opens.
    EXPECT_EQ(f.Edit_TabOnDemand(&f, true, false, false, false), 2);
}

TEST_F(EditSubEditors, TheSameMultiValueSetLeavesTheFieldAndANewOneSetsIt)
{
    Metadata({TTabRow(1, QStringLiteral("Osnovno"))},
             {TSpecRow(1, QStringLiteral("A")), TSpecRow(2, QStringLiteral("M")).With(QStringLiteral("MultiValue"), QStringLiteral("1"))});
    TClientEdit &f = Form(QStringLiteral("A;M"), false, {QStringLiteral("a"), QStringLiteral("ena")});
    f.DoAfterCreate(&f);
    auto *edit = qobject_cast<QLineEdit *>(Control(QStringLiteral("M")));
    ASSERT_NE(edit, nullptr);
    auto *button = qobject_cast<QPushButton *>(f.Component(f.ComponentIndex(edit) + 1));
    ASSERT_NE(button, nullptr);
    TField *m = f.ClientDataSet->FindField(QStringLiteral("M"));
    // A failed ASSERT in here returns from the lambda only, not from the test, which goes on after
    // the modal call.
    dialogs.AnswerModalForm([&](QDialog *dialog) {
        auto *filter = dynamic_cast<TEditFilter *>(dialog);
        ASSERT_NE(filter, nullptr);
        filter->ButtonVReduClick();
    });
    // Both calls return 2, so the code does not tell a changed set from an unchanged one; the
    // field's value and the dataset's state do.
    EXPECT_EQ(f.Edit_MultiValue(button, true, false, false, false), 2);
    EXPECT_EQ(m->AsString(), QStringLiteral("ena"));
    // Confirming "ena" unchanged must not put the record into edit state, or a mere look at the
    // set would count as a change.
    EXPECT_NE(f.ClientDataSet->State(), dsEdit);

    dialogs.AnswerModalForm([&](QDialog *dialog) {
        auto *filter = dynamic_cast<TEditFilter *>(dialog);
        ASSERT_NE(filter, nullptr);
        ASSERT_NE(filter->TextEOd, nullptr);
        filter->TextEOd->setText(QStringLiteral("dve"));
        // The typed text has to be added to the set before the window is confirmed, hence this
        // order of clicks.
        filter->MSDodajClick();
        filter->ButtonVReduClick();
    });
    EXPECT_EQ(f.Edit_MultiValue(button, true, false, false, false), 2);
    // Tests for containing "dve", not for equality, so it stays open whether "ena" remains beside
    // it.
    EXPECT_TRUE(m->AsString().contains(QStringLiteral("dve"))) << m->AsString().toStdString();
    EXPECT_TRUE(edit->text().contains(QStringLiteral("dve")));
}

} // namespace
