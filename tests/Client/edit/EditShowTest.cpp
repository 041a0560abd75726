// The record edit form's show step over hand-filled metadata: the tab a show activates, the wizard-input
// sequence of a new record (what it asks, going back, saving when it covered every control).
#include "tests/Client/edit/EditFormFixture.h"

#include "Platform/data/Field.h"

#include <QPushButton>

#include <deque>

namespace {

// A form whose wizard windows answer from a list and whose save is recorded.
class TScriptedEdit : public TClientEdit
{
public:
    // Replies are taken from the front, one per question, so the list must follow the order in
    // which the wizard asks, with one entry for a field asked a second time.
    std::deque<int> Answers;
    // Field names in the order asked, repeats included, so a step back shows up as a name listed
    // again.
    QStringList Asked;
    int Saves = 0;
    bool SaveSucceeds = true;

    int Edit_Component(QWidget *, const QString &, const QString &FieldName, bool, bool, bool, bool) override
    {
        Asked << FieldName;
        // An empty list answers 2, the value the cancel case uses, so a wizard that asks more than
        // was scripted ends there instead of reading the front of an empty deque.
        if (Answers.empty())
            return 2;
        const int a = Answers.front();
        Answers.pop_front();
        return a;
    }
    // Replaces the real save, so no request leaves the form. The call is counted before the result
    // is chosen, so failed saves count too.
    bool SaveData(int, bool, bool, int, bool, bool) override
    {
        ++Saves;
        return SaveSucceeds;
    }
};

class EditShow : public EditFormTest
{
protected:
    // Builds a form over three fields of which only A holds a value. The spec ids 101 to 103 are
    // what the wizard-input strings refer to. The inputs and answers are set after the form is
    // built, so they must be in place before DoOnFormShow is called.
    TScriptedEdit &Scripted(const QString &wizardInputs, std::deque<int> answers)
    {
        Metadata({TTabRow(1, QStringLiteral("Osnovno"))},
                 {TSpecRow(101, QStringLiteral("A")), TSpecRow(102, QStringLiteral("B")), TSpecRow(103, QStringLiteral("C"))});
        auto made = std::make_unique<TScriptedEdit>();
        // The raw pointer is taken before the move, because made is null once Form has received
        // it.
        TScriptedEdit *f = made.get();
        Form(QStringLiteral("A;B;C"), true, {QStringLiteral("a"), QString(), QString()}, std::move(made));
        f->WizardInputs = wizardInputs;
        f->Answers = std::move(answers);
        return *f;
    }
};

TEST_F(EditShow, TheWizardInputsAskWhatHasNoValueAndGoBackToWhatHasOne)
{
    struct TCase
    {
        const char *name;
        QString inputs;
        std::deque<int> answers;
        QStringList asked;
        bool result;
    };
    // Each input reads "spec id=kind". In the second case A is filled and skipped, B is asked and
    // answers 7, which steps back to A although A has a value; the two answers of 1 then accept A
    // and B. The empty entry between the two semicolons asks nothing.
    const TCase cases[] = {
            {"a filled kind 1 is skipped", QStringLiteral("101=1;102=3"), {1}, {QStringLiteral("B")}, true},
            {"back asks it again", QStringLiteral("101=1;;102=3"), {7, 1, 1},
             {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("B")}, true},
            {"kind 3 asks a filled field", QStringLiteral("101=3"), {1}, {QStringLiteral("A")}, true},
            {"a missing view spec is skipped", QStringLiteral("999=1;102=1"), {1}, {QStringLiteral("B")}, true},
            {"cancel ends it", QStringLiteral("102=1;103=1"), {2}, {QStringLiteral("B")}, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The answers are passed by value, so the moves inside Scripted leave the case table as it
        // is.
        TScriptedEdit &f = Scripted(c.inputs, c.answers);
        EXPECT_EQ(f.DoOnFormShow(&f, false), c.result);
        EXPECT_EQ(f.Asked, c.asked);
        // No case names all of A, B and C, so the silent save of a complete wizard must not happen
        // here.
        EXPECT_EQ(f.Saves, 0);
        // At most once per load.
        EXPECT_TRUE(f.WizardCanceled);
    }
}

TEST_F(EditShow, AWizardOverEveryControlSavesSilentlyAndClosesWithOk)
{
    TScriptedEdit &f = Scripted(QStringLiteral("101=3;102=1;103=1"), {1, 1, 1});
    // The result is false although the wizard went well, because the form has already closed
    // itself. Only ModalResult tells this from a failed save, which also returns false: 1 after
    // success, 0 when the form stays open.
    EXPECT_FALSE(f.DoOnFormShow(&f, false));
    EXPECT_EQ(f.Asked, (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    // The wizard's save, then OK's on closing (which finds nothing left to send).
    EXPECT_EQ(f.Saves, 2);
    EXPECT_EQ(f.ModalResult, 1);

    // A save that fails leaves the form open.
    TScriptedEdit &g = Scripted(QStringLiteral("101=3;102=1;103=1"), {1, 1, 1});
    g.SaveSucceeds = false;
    EXPECT_FALSE(g.DoOnFormShow(&g, false));
    EXPECT_EQ(g.ModalResult, 0);
}

TEST_F(EditShow, TheShowActivatesTheTabByCodeOrTag)
{
    Metadata({TTabRow(1, QStringLiteral("Osnovno")).WithCode(QStringLiteral("OSN")),
              TTabRow(2, QStringLiteral("Naslov")).WithCode(QStringLiteral("NASL"))},
             {TSpecRow(1, QStringLiteral("A")), TSpecRow(2, QStringLiteral("B")).OnTab(QStringLiteral("2"))});
    TClientEdit &f = Form(QStringLiteral("A;B"));
    f.resize(600, 400);
    f.show();
    ASSERT_TRUE(f.DoOnFormShow(&f, false));
    // A code no tab has leaves the tabs alone, and is used up.
    f.ActiveTab_Code = QStringLiteral("NI");
    EXPECT_TRUE(f.praviFormShow(&f, true, true, true, true, -1, false));
    EXPECT_EQ(f.ePageControl->currentIndex(), 0);
    EXPECT_TRUE(f.ActiveTab_Code.isEmpty());
    EXPECT_TRUE(f.EditCreated);
    f.ActiveTab_Code = QStringLiteral("NASL");
    f.praviFormShow(nullptr, true, true, true, true, -1, false);
    EXPECT_EQ(TClientEdit::EditTabId(f.ePageControl->currentWidget()), 2);
    // The tag is the second way to ask for a tab. It is used up like the code, and -1 stands for
    // no request.
    f.ActiveTab_Tag = 1;
    f.praviFormShow(nullptr, true, true, true, true, -1, false);
    EXPECT_EQ(TClientEdit::EditTabId(f.ePageControl->currentWidget()), 1);
    EXPECT_EQ(f.ActiveTab_Tag, -1);
    // A tag that a detail tab and a header tab both carry activates the detail tab.
    auto *other = new QWidget;
    other->setProperty("Tag", 1);
    auto *same = new QWidget;
    same->setProperty("Tag", 2);
    f.HeaderPageControl->addTab(other, QStringLiteral("Glava"));
    f.HeaderPageControl->addTab(same, QStringLiteral("Naslov"));
    // The header starts on the tab with tag 1 and the detail pages are on tab 1 as well. A wrong
    // choice for tag 2 would therefore show as a header that moved or a detail page that did not.
    f.HeaderPageControl->setCurrentWidget(other);
    f.ActiveTab_Tag = 2;
    f.praviFormShow(nullptr, true, true, true, true, -1, false);
    EXPECT_EQ(TClientEdit::EditTabId(f.ePageControl->currentWidget()), 2);
    EXPECT_EQ(f.HeaderPageControl->currentWidget(), other);
}

TEST_F(EditShow, ARetailDocumentsFontGrowsOnceOverTwoShows)
{
    Metadata({TTabRow(1, QStringLiteral("Osnovno"))}, {TSpecRow(1, QStringLiteral("A"))});
    FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;Caption:s"),
              {{Variant(1), Variant(QStringLiteral("Partnerji"))}, {Variant(10008), Variant(QStringLiteral("Blagajna"))}});
    // The first variable names document type 7 and the second the growth of 3. Only view 10008
    // with document type 7 meets both conditions, so its font goes from, say, 9 to 12 while the
    // other two cases stay at 9.
    FillTable(dm->ksVariableCDS.get(), QStringLiteral("Code:s;ValidSince:d;ValidThru:d;ksSfkId:i;FValue:s;DateValue:d;ImageValue:s"),
              {{Variant(QStringLiteral("Retail_Doc")), Variant(), Variant(), Variant(1), Variant(QStringLiteral("7")), Variant(),
                Variant(QString())},
               {Variant(QStringLiteral("Retail_Doc_DeltaFontSize")), Variant(), Variant(), Variant(2), Variant(QStringLiteral("3")),
                Variant(), Variant(QString())}});
    // Qt reports a point size of -1 for a font that was set in pixels, so the pixel size is used
    // in that case.
    const auto size = [](const QFont &f) { return f.pointSizeF() > 0 ? f.pointSizeF() : double(f.pixelSize()); };
    struct TCase
    {
        int View;
        QString DocumentType;
        double Growth;
    };
    const TCase cases[] = {{10008, QStringLiteral("7"), 3}, {10008, QStringLiteral("8"), 0}, {1, QStringLiteral("7"), 0}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.View);
        TClientEdit &f = Form(QStringLiteral("A;kfaDocumentTypeId"), false, {QStringLiteral("a"), c.DocumentType});
        f.Request.Body().Set_Master_ksViewId(c.View);
        // Measured before the first show, so both later checks compare with the font as it was
        // before any growth; growing twice would give before + 6.
        const double before = size(f.font());
        ASSERT_TRUE(f.DoOnFormShow(&f, false));
        EXPECT_EQ(size(f.font()), before + c.Growth);
        EXPECT_EQ(f.FontConverted, c.Growth != 0);
        // The next show does not grow it again.
        ASSERT_TRUE(f.DoOnFormShow(nullptr, false));
        EXPECT_EQ(size(f.font()), before + c.Growth);
    }
}

TEST_F(EditShow, TheCreationSetsTheButtonsTextsAndImages)
{
    TClientEdit f;
    EXPECT_EQ(TClientEdit::ToolbarButtons().size(), 20u);
    EXPECT_EQ(f.ToolbarButton(QStringLiteral("OkBtn"))->toolTip(), QStringLiteral("V redu (CTRL+Y)"));
    EXPECT_EQ(f.ToolbarButton(QStringLiteral("InsertBtn"))->toolTip(), QStringLiteral("Nov zapis (INS, CTRL+N)"));
    EXPECT_EQ(f.ToolbarButton(QStringLiteral("RejectFromStoreBtn"))->text(), QStringLiteral("ZAVRNI"));
    EXPECT_EQ(f.HeaderSplitter->height(), 5);
    EXPECT_FALSE(f.Request.IsNull());
    // The form counts as activated 200 ms after its first show.
    EXPECT_FALSE(f.EditActivated);
    // The timer's handler is called directly, which spares the test the wait.
    f.ActivatedTimerTimer();
    EXPECT_TRUE(f.EditActivated);
}

} // namespace
