// The construction pass: which fields get a visible control, what a kind change between two passes
// frees (and when, for a focused control), the wizard's questions, tabs and the set-value step.
#include "tests/Client/edit/EditFormFixture.h"

#include "Client/session/TksDM.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBMaskEdit.h"
#include "Platform/rtl/Exception.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

namespace {

using EditBuild = EditFormTest;

// Checks what DoAfterCreate builds from a view's metadata. Each test writes tabs and field rows
// with Metadata, makes a form with Form, runs the pass and then looks at the controls, captions
// and lists the form holds. The argument chooses the kind of pass: the form itself for creating,
// null for re-arranging. Tests of changes write new metadata and run the pass again on the same
// form, so what was kept, moved or freed can be compared. The plain field returned here is in
// every set of rows, so the other fields are judged beside one that needs nothing special.
TSpecRow A() { return TSpecRow(1, QStringLiteral("A")); }

// Marks a field of view 1 as not available through an override in the form's own request. It
// therefore has to come after Form, which makes the form, and before the pass that reads the
// override.
void NotAvailable(TClientEdit &f, const QString &field)
{
    const IXMLViewSpecOverrides item = f.Request.Body().ViewSpecOverrides().Add();
    item.Set_ksViewId(1);
    item.Set_FieldName(field);
    item.Set_PropertyName(QStringLiteral("##FieldNotAvail##"));
    item.Set_Value(QStringLiteral("1"));
}

// Runs each rule twice, once on a new record and once on an existing one, with new metadata and a
// new form each time, so no case sees what another one built.
TEST_F(EditBuild, EachVisibilityRuleOnInsertAndOnEdit)
{
    struct TCase
    {
        const char *name;
        TSpecRow x;
        QString record; // the record's fields
        bool notAvailable;
        bool onInsert, onEdit;
    };
    // Gives a fresh row per case, because the setters change the row they are called on.
    // Untouched, it is the visible one the first case expects.
    auto X = [] { return TSpecRow(5, QStringLiteral("X")); };
    // A field needs everything at once: a fitting EditVisible, a place in the record, a known tab,
    // a kind other than -1 and loading switched on. Each row takes away one of these. Codes
    // outside 1, 2 and 3, such as 9 or empty, count as hidden.
    const std::vector<TCase> cases = {
        {"EditVisible 1", X(), QStringLiteral("A;X"), false, true, true},
        {"EditVisible 2: insert only", X().EditVisible(QStringLiteral("2")), QStringLiteral("A;X"), false, true, false},
        {"EditVisible 3: edit only", X().EditVisible(QStringLiteral("3")), QStringLiteral("A;X"), false, false, true},
        {"EditVisible empty", X().EditVisible(QString()), QStringLiteral("A;X"), false, false, false},
        {"EditVisible 0", X().EditVisible(QStringLiteral("0")), QStringLiteral("A;X"), false, false, false},
        {"EditVisible 9", X().EditVisible(QStringLiteral("9")), QStringLiteral("A;X"), false, false, false},
        {"not available wins over a wizard", X().WizardInput(QStringLiteral("2")), QStringLiteral("A;X"), true, false, false},
        {"not required for load", X().RequiredForLoad(QStringLiteral("0")), QStringLiteral("A;X"), false, false, false},
        {"not in the record", X(), QStringLiteral("A"), false, false, false},
        {"kind -1", X().OfKind(-1), QStringLiteral("A;X"), false, false, false},
        {"no tab", X().OnTab(QString()), QStringLiteral("A;X"), false, false, false},
    };
    for (const TCase &c : cases)
        for (const bool insert : {true, false}) {
            Metadata(OneTab, {A(), c.x});
            TClientEdit &f = Form(c.record, insert, {QStringLiteral("a"), QString()});
            if (c.notAvailable)
                NotAvailable(f, QStringLiteral("X"));
            f.DoAfterCreate(&f);
            EXPECT_EQ(Shown("X"), insert ? c.onInsert : c.onEdit) << c.name << (insert ? " (insert)" : " (edit)");
            // Field A must stay, so that X is missing because of its own rule and not because the
            // pass built nothing.
            EXPECT_TRUE(Shown("A")) << c.name;
        }
    // A field that never loads has no control, whatever else its row says.
    Metadata(OneTab, {A(), TSpecRow(5, QStringLiteral("X")).RequiredForLoad(QStringLiteral("0"))});
    Form(QStringLiteral("A;X")).DoAfterCreate(form.get());
    EXPECT_EQ(form->CompListIndex(QStringLiteral("X")), -1);
}

// Shows that visibility is worked out again from the record's current values, not remembered from
// the first pass.
TEST_F(EditBuild, ALeafTurnedNodeHidesItsLeafOnlyFieldsOnReArranging)
{
    // The last argument names the field that tells a leaf from a node. The record starts with "1"
    // there, so X, whose EditWhenNode is "0", is shown at first.
    Metadata(OneTab, {A(), TSpecRow(5, QStringLiteral("X")).EditWhenNode(QStringLiteral("0"))}, QString(), QString(),
             QString(), QStringLiteral("JeList"));
    TClientEdit &f = Form(QStringLiteral("A;X;JeList"), false, {QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("1")});
    f.DoAfterCreate(&f);
    ASSERT_TRUE(Shown("X"));
    f.ClientDataSet->Edit();
    f.ClientDataSet->FieldByName(QStringLiteral("JeList"))->SetAsString(QStringLiteral("0"));
    f.ClientDataSet->Post();
    // Posting the "0" is followed by a second pass, which reads JeList again and hides X.
    f.DoAfterCreate(nullptr);
    EXPECT_FALSE(Shown("X"));
    EXPECT_TRUE(Shown("A"));
}

// The order of the rows decides here: a field that picks an on-demand tab is shown only when a
// field of that tab came before it.
TEST_F(EditBuild, ATabOnDemandFieldBeforeItsTabsFieldsIsHidden)
{
    const std::vector<TTabRow> tabs = {TTabRow(1, QStringLiteral("Osnovno")),
                                       TTabRow(2, QStringLiteral("Dodatno")).WithCode(QStringLiteral("DOD")).Demand(QStringLiteral("1"))};
    // Picks refers to the second tab by its code DOD, while Y names the same tab by its number 2.
    const TSpecRow button = TSpecRow(5, QStringLiteral("X")).OfKind(21).Picks(QStringLiteral("DOD"));
    const TSpecRow onTab2 = TSpecRow(6, QStringLiteral("Y")).OnTab(QStringLiteral("2"));
    Metadata(tabs, {A(), button, onTab2});
    Form(QStringLiteral("A;X;Y")).DoAfterCreate(form.get());
    EXPECT_FALSE(Shown("X"));
    // The on-demand tab has a page without a visible tab; its field is built on it.
    EXPECT_TRUE(Shown("Y"));
    ASSERT_EQ(form->TabList.size(), 2u);
    const int page = form->ePageControl->indexOf(form->TabList[1].second->TabSheet);
    // Must stop the test: for an index of -1 isTabVisible also returns false, and the check below
    // would pass without a page.
    ASSERT_GE(page, 0);
    EXPECT_FALSE(form->ePageControl->isTabVisible(page));

    // The same three rows with Y ahead of X; nothing else differs, so the order alone makes X
    // appear.
    Metadata(tabs, {A(), onTab2, TSpecRow(5, QStringLiteral("X")).OfKind(21).Picks(QStringLiteral("DOD"))});
    Form(QStringLiteral("A;X;Y")).DoAfterCreate(form.get());
    EXPECT_TRUE(Shown("X"));
}

TEST_F(EditBuild, AKindChangeFreesTheOldControlAndItsCompanionsAndBuildsTheNewOneInItsPlace)
{
    // Kept as a constant and copied for the second pass, so that only the kind changes between the
    // two.
    const TSpecRow b = TSpecRow(2, QStringLiteral("B")).TextAfter(QStringLiteral("kos"));
    Metadata(OneTab, {A(), b, TSpecRow(3, QStringLiteral("C"))});
    TClientEdit &f = Form(QStringLiteral("A;B;C"));
    f.DoAfterCreate(&f);
    ASSERT_EQ(f.CompListIndex(QStringLiteral("B")), 1);
    // QPointers turn null when their widget is destroyed, which is how the test sees that the
    // control, its caption and the text after it were freed within the pass. That holds only
    // because B does not have the focus.
    QPointer<QWidget> old = Control("B");
    QPointer<QLabel> caption = CaptionOf("B");
    ASSERT_EQ(Labels(kTextAfterMarker, 2).size(), 1u);
    QPointer<QLabel> after = Labels(kTextAfterMarker, 2)[0];

    Metadata(OneTab, {A(), TSpecRow(b).OfKind(2), TSpecRow(3, QStringLiteral("C"))});
    f.DoAfterCreate(nullptr);
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(caption.isNull());
    EXPECT_TRUE(after.isNull());
    // The new control takes over index 1, so the list keeps the order of the fields.
    EXPECT_EQ(f.CompListIndex(QStringLiteral("B")), 1);
    EXPECT_NE(Control("B"), nullptr);
    EXPECT_TRUE(Shown("B"));
    // The form notes each field's kind under its name; this is the new one, 2.
    EXPECT_EQ(f.SfkList.Value(QStringLiteral("B")), QStringLiteral("2"));
    EXPECT_EQ(Labels(kTextAfterMarker, 2).size(), 1u);
    // Still three entries: the old control's was replaced, not left beside the new one.
    EXPECT_EQ(f.CompList.size(), 3);
}

// A control may be changed from within its own event handler, so one that has the focus is only
// hidden during the pass and destroyed later; destroying it at once would pull it away from under
// the running handler.
TEST_F(EditBuild, AFocusedControlOfAChangedKindIsFreedOnlyAfterTheEventLoopRan)
{
    Metadata(OneTab, {A(), TSpecRow(2, QStringLiteral("B"))});
    TClientEdit &f = Form(QStringLiteral("A;B"));
    f.DoAfterCreate(&f);
    f.show();
    f.activateWindow();
    // A widget gets the keyboard focus only in an active window, so without this wait hasFocus
    // could fail for reasons outside the form.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.ePageControl->setCurrentIndex(0);
    Control("B")->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Control("B")->hasFocus());
    QPointer<QWidget> old = Control("B");
    QPointer<QLabel> caption = CaptionOf("B");

    Metadata(OneTab, {A(), TSpecRow(2, QStringLiteral("B")).OfKind(2)});
    f.DoAfterCreate(nullptr);
    // Still there inside the handler, out of sight; the new control already in its place.
    ASSERT_FALSE(old.isNull());
    EXPECT_TRUE(old->isHidden());
    EXPECT_FALSE(caption.isNull());
    EXPECT_NE(Control("B"), old.data());
    // One round of events frees the old control together with its caption.
    QApplication::processEvents();
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(caption.isNull());
}

// Checks the list of questions that a pass leaves in WizardInputs for a wizard to ask, and when a
// field hidden on the form still gets a control.
TEST_F(EditBuild, WizardInputsAskForTheRightFieldsOnce)
{
    struct TCase
    {
        const char *name;
        QString input, condition, value;
        // With sender the pass is a creating one, without it a re-arranging one.
        bool sender, insideWizard, insert;
        QString before;  // WizardInputs when the pass starts
        // Entries have the form "5=1;": the field row's number, an equals sign, its wizard input
        // code and a semicolon.
        QString entries; // after
        bool hidden = false;      // the field hidden by EditVisible "0"
        bool builtHidden = false; // a wizard-only control made, out of sight
    };
    // Code 1 is listed only while the field is empty, code 3 also when it is filled. A condition
    // is compared with the record: A holds "a", so "A=a" lists the field and "A=nekaj" does not.
    // Nothing is listed twice, nor when re-arranging, inside a wizard or on an existing record.
    // For a hidden field code 2 makes a control out of sight, while code 1 lists the question
    // without making one.
    const std::vector<TCase> cases = {
        {"1, create pass, empty", "1", "", "", true, false, true, "", "5=1;"},
        {"1, create pass, filled", "1", "", "x", true, false, true, "", ""},
        {"1, re-arranging, empty", "1", "", "", false, false, true, "", ""},
        {"2, create pass, empty", "2", "", "", true, false, true, "", "5=2;"},
        {"3, create pass, filled", "3", "", "x", true, false, true, "", "5=3;"},
        {"3, re-arranging", "3", "", "x", false, false, true, "", ""},
        {"inside a wizard: asked there, not listed", "1", "", "x", false, true, true, "", ""},
        {"a condition that fails", "1", "A=nekaj", "", true, false, true, "", ""},
        {"a condition that holds", "1", "A=a", "", true, false, true, "", "5=1;"},
        {"already listed", "1", "", "", true, false, true, "5=1;", "5=1;"},
        {"editing a record", "1", "", "", true, false, false, "", ""},
        {"2 on a hidden field: wizard only", "2", "", "", true, false, true, "", "5=2;", true, true},
        {"1 on a hidden field: not built", "1", "", "", true, false, true, "", "5=1;", true, false},
    };
    for (const TCase &c : cases) {
        TSpecRow x = TSpecRow(5, QStringLiteral("X")).WizardInput(c.input).WizardCondition(c.condition);
        if (c.hidden)
            x.EditVisible(QStringLiteral("0"));
        Metadata(OneTab, {A(), x});
        TClientEdit &f = Form(QStringLiteral("A;X"), c.insert, {QStringLiteral("a"), c.value});
        f.JeZnotrajWizarda = c.insideWizard;
        // Set before the pass, which adds to this list instead of starting a new one.
        f.WizardInputs = c.before;
        f.DoAfterCreate(c.sender ? &f : nullptr);
        EXPECT_EQ(f.WizardInputs, c.entries) << c.name;
        if (c.hidden) {
            // Shown cannot tell a control that is out of sight from one never made, so the pointer
            // is checked as well.
            EXPECT_EQ(Control("X") != nullptr, c.builtHidden) << c.name;
            EXPECT_FALSE(Shown("X")) << c.name;
        }
    }
    // Inside a wizard the wizard-only field is shown.
    Metadata(OneTab, {A(), TSpecRow(5, QStringLiteral("X")).WizardInput(QStringLiteral("2")).EditVisible(QStringLiteral("0"))});
    TClientEdit &f = Form(QStringLiteral("A;X"), true, {QStringLiteral("a"), QString()});
    f.JeZnotrajWizarda = true;
    f.DoAfterCreate(&f);
    EXPECT_TRUE(Shown("X"));
}

// SetValueConstraintRuns counts how often the step ran, so each case uses a new form that starts
// from nothing.
TEST_F(EditBuild, SetValueConstraintsRunOnTheFirstInsertPassOrWhenAsked)
{
    Metadata(OneTab, {A().SetValueConstraint(QStringLiteral("B=1")), TSpecRow(2, QStringLiteral("B"))});
    struct
    {
        bool insert, sender, disabled, poStarem, asked;
        // The columns are insert, sender, disabled, poStarem, asked and the expected runs. A
        // creating pass on a new record runs the step by itself; on an existing one it takes
        // poStarem or an explicit request. The disabled form of the last case does not run it even
        // on its first insert pass.
        int runs;
    } cases[] = {
        {true, true, false, false, false, 1},  {true, false, false, false, false, 0}, {false, true, false, false, false, 0},
        {false, false, false, true, false, 1}, {false, false, false, false, true, 1}, {true, true, true, false, false, 0},
    };
    for (const auto &c : cases) {
        TClientEdit &f = Form(QStringLiteral("A;B"), c.insert);
        f.EditIsDisabled = c.disabled;
        f.SetValueConstraints_PoStarem = c.poStarem;
        f.DoAfterCreate(c.sender ? &f : nullptr, c.asked);
        EXPECT_EQ(f.SetValueConstraintRuns, c.runs);
        // The constraints are collected in every case, also when the step does not run, and each
        // of them once.
        EXPECT_EQ(f.SetValue_FieldName, QStringList{QStringLiteral("A")});
        EXPECT_EQ(f.SetValue_Constraint, QStringList{QStringLiteral("B=1")});
    }
}

TEST_F(EditBuild, ReArrangingKeepsTheTabsAndControlsAndFieldsStayReadOnly)
{
    const std::vector<TTabRow> tabs = {TTabRow(1, QStringLiteral("Osnovno")), TTabRow(2, QStringLiteral("Naslov"))};
    Metadata(tabs, {A(), TSpecRow(2, QStringLiteral("B")).OnTab(QStringLiteral("2"))});
    TClientEdit &f = Form(QStringLiteral("A;B"));
    f.DoAfterCreate(&f);
    ASSERT_EQ(f.ePageControl->count(), 2);
    QWidget *a = Control("A");
    // Any control, label or page made a second time would raise this count.
    const int components = f.ComponentCount();
    f.DoAfterCreate(&f);
    f.DoAfterCreate(nullptr);
    EXPECT_EQ(f.ePageControl->count(), 2);
    // The same pointer, so the control was kept and not replaced by an equal one.
    EXPECT_EQ(Control("A"), a);
    EXPECT_EQ(f.ComponentCount(), components);
    EXPECT_EQ(f.ePageControl->tabText(1), QStringLiteral("Naslov"));
    auto *edit = dynamic_cast<TDBMaskEdit *>(a);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->ReadOnly());
    EXPECT_EQ(edit->text(), QStringLiteral("vA"));
    // A field moved to the other tab goes there with its caption.
    Metadata(tabs, {A().OnTab(QStringLiteral("2")), TSpecRow(2, QStringLiteral("B")).OnTab(QStringLiteral("2"))});
    // The parent widgets show where a control stands: after the pass A and its caption must share
    // the parent of B, which was on the second tab from the start.
    f.DoAfterCreate(nullptr);
    EXPECT_EQ(Control("A")->parentWidget(), Control("B")->parentWidget());
    EXPECT_EQ(CaptionOf("A")->parentWidget(), Control("B")->parentWidget());
    // The first tab lost its fields: its tab goes.
    EXPECT_FALSE(f.ePageControl->isTabVisible(0));
}

TEST_F(EditBuild, AViewWithoutTabsBuildsNothingAndAnUnknownKindStopsThePass)
{
    // Without tabs a field has no page to stand on, so the pass leaves both lists empty and raises
    // nothing.
    Metadata({}, {A()});
    TClientEdit &f = Form(QStringLiteral("A"));
    f.DoAfterCreate(&f);
    EXPECT_TRUE(f.TabList.empty());
    EXPECT_TRUE(f.CompList.isEmpty());

    // The good field stands ahead of the one with the unknown kind, so the pass has already built
    // A when the exception ends it.
    Metadata(OneTab, {A(), TSpecRow(2, QStringLiteral("B")).OfKind(777)});
    TClientEdit &g = Form(QStringLiteral("A;B"));
    EXPECT_THROW(g.DoAfterCreate(&g), Exception);
    // What was built stays; the field table is back in its field order.
    EXPECT_TRUE(Shown("A"));
    // The pass must put the table's index back on the way out of an exception too, since the table
    // belongs to the session and outlives this form.
    EXPECT_EQ(dm->ksViewSpecCDS->IndexName(), QStringLiteral("kFOrder"));
}

} // namespace
