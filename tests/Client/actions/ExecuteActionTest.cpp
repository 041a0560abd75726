// Document activities run from outside an edit form: what request 102 carries, the file choice and what a
// refused request opens.
#include "Client/actions/ExecuteAction.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/Request.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/screens/TGlavni.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/Client/session/SessionTablesFixture.h"

#include <QDir>

namespace {

// The file choice as the user answers it: the ticked values, or a cancel.
class TScriptedChoice : public IInputWizard
{
public:
    explicit TScriptedChoice(int result, QString ticked) : result(result), ticked(std::move(ticked)) {}
    // Notes what the caller had set before showing the wizard, then answers. Value is filled only
    // for result 1, so after a cancel it stays as it was.
    int ShowModal() override
    {
        Seen.push_back({Sfk, PickList, PickValues, Wizard.Title});
        if (result == 1)
            Value = ticked;
        return result;
    }
    struct TSeen
    {
        int Sfk;
        QString PickList, PickValues, Title;
    };
    // The code under test makes and drops the wizard itself, so a test never holds it. The notes
    // are static to outlive it, and the fixture empties them before each test.
    static inline std::vector<TSeen> Seen;

private:
    int result;
    QString ticked;
};

// A grid that counts its refreshes instead of asking the server.
class TCountingFrame : public TGridFrame
{
public:
    int Refreshes = 0;
    // Answers true, as a refresh that worked, so the caller goes on as usual.
    bool xDoRefreshDataSet(bool, int, bool, int, bool, bool, bool, int, bool, bool, PContextInfo *, int) override
    {
        ++Refreshes;
        return true;
    }
};

class ExecuteActionTest : public SessionTablesTest
{
protected:
    // Fills the tables the action looks things up in and replaces its three ways out, which are
    // the request, the shell and the file choice, with functions that write down what they get.
    ExecuteActionTest()
    {
        // All four activities are on view 3. The first two differ in the code for what follows the
        // run, and 1021 and 1022 have none.
        FillTable(dm->ksObjectActivityCDS.get(), QStringLiteral("ksObjectActivityId:i;ksViewId:i;DoAfterExecute:s"),
                  {{5, 3, "4"}, {6, 3, "3"}, {1021, 3, ""}, {1022, 3, ""}});
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;ksProgramModuleId:i"), {{3, 2}});
        ExecuteActionStep() = [this](IXMLRequest &request) {
            const IXMLBody body = request.Body();
            // The request is copied before Set_Params puts the reply into the same object. The
            // other way round, the tests would see the reply instead of what was sent.
            sent.push_back({body.kuaRequestTypeId(), body.Master_ksViewId(), body.MasterViewPosition(),
                            body.ksProgramModuleId(), body.CurObject().ksObjectActivityId(), body.CurObject().ksViewId(),
                            body.CurObject().kuaObjectInstanceId(), body.CurObject().Params()});
            body.CurObject().Set_Params(replyParams);
            return accept;
        };
        // Keeps a test from starting a real program for the file, and reports 0 to the caller.
        dm->ShellOpenStep = [this](const QString &file, const QString &) {
            opened << file;
            return 0;
        };
        // The factory is global and shared with other tests, so the old one is kept here and put
        // back in the destructor.
        savedWizard = WizardWindows().InputWizard;
        TScriptedChoice::Seen.clear();
    }
    ~ExecuteActionTest() override
    {
        WizardWindows().InputWizard = savedWizard;
        // The step is global too and its function holds a pointer to this fixture, so it must not
        // stay set after the fixture is gone.
        ExecuteActionStep() = nullptr;
    }

    void AnswerChoice(int result, const QString &ticked)
    {
        // Result and values are captured by copy, because the factory is called later, when the
        // arguments of this method no longer exist.
        WizardWindows().InputWizard = [result, ticked](QWidget *) { return std::make_unique<TScriptedChoice>(result, ticked); };
    }

    struct TSent
    {
        // The values in the push_back of the constructor are matched to these by position, so the
        // order of both has to change together.
        int Type, View, Position, Module, Activity, ObjectView, Instance;
        QString Params;
    };
    std::vector<TSent> sent;
    QString replyParams;
    bool accept = true;
    QStringList opened;
    TWindowFactory<IInputWizard> savedWizard;
};

// In these rows a number of -1 or an empty file adds no line, while PositionId is written even
// when it is -1 or empty. The caller's own parameters come first, with their semicolons turned
// into line breaks, and $X$ is left as it is. The file name comes last and has no line break after
// it.
TEST_F(ExecuteActionTest, TheParameterLinesNameWhatIsSet)
{
    struct TCase
    {
        int ActionType, Report, View, Module;
        const char *File, *Params, *Position, *Expected;
    } cases[] = {
            {-1, -1, -1, -1, "", "", "15", "PositionId=15\r\n"},
            {4, 7, 12, 2, "/tmp/a.txt", "A=1;B=$X$", "-1",
             "A=1\r\nB=$X$\r\nActionType=4\r\nksReportId=7\r\nReport_ksViewId=12\r\nPositionId=-1\r\nksProgramModuleId=2\r\n"
             "FileName=/tmp/a.txt"},
            {2, -1, -1, -1, "", "", "", "ActionType=2\r\nPositionId=\r\n"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Expected);
        EXPECT_EQ(ExecuteActionParams(c.ActionType, c.Report, c.View, c.Module, QString::fromUtf8(c.File),
                                             QString::fromUtf8(c.Params), QString::fromUtf8(c.Position)),
                  QString::fromUtf8(c.Expected));
    }
}

TEST_F(ExecuteActionTest, TheRequestCarriesTheActivityItsViewAndTheRecord)
{
    // With the last argument true these saved lines are merged with the new ones. A=2 replaces the
    // saved A=0, and Prej=1 stays because nothing new has that name.
    dm->ParamsStr = QStringLiteral("Prej=1\r\nA=0\r\n");
    // The reply is set before the run, since the step hands it back during the call. It then
    // replaces the saved lines, so Prej is gone afterwards.
    replyParams = QStringLiteral("Naprej=2");
    EXPECT_TRUE(dm->ExecuteAction(nullptr, 4, 5, -1, -1, -1, QString(), QStringLiteral("A=2"), QStringLiteral("15"), true));
    ASSERT_EQ(sent.size(), 1u);
    const TSent &s = sent[0];
    EXPECT_EQ(s.Type, 102);
    EXPECT_EQ(s.View, 3) << "the activity's view when none is given";
    EXPECT_EQ(s.Position, 15);
    EXPECT_EQ(s.Module, 2) << "the view's module";
    EXPECT_EQ(s.Activity, 5);
    EXPECT_EQ(s.ObjectView, 3);
    EXPECT_EQ(s.Instance, 15);
    // The saved parameters stay below the new ones.
    EXPECT_TRUE(s.Params.contains(QStringLiteral("Prej=1"))) << s.Params.toStdString();
    EXPECT_TRUE(s.Params.contains(QStringLiteral("A=2")));
    EXPECT_FALSE(s.Params.contains(QStringLiteral("A=0")));
    EXPECT_TRUE(s.Params.contains(QStringLiteral("ActionType=4")));
    EXPECT_EQ(dm->ParamsStr, QStringLiteral("Naprej=2")) << "what the activity returned is kept";

    // A key that is no number is no position; the saved parameters are not asked for.
    sent.clear();
    EXPECT_TRUE(dm->ExecuteAction(nullptr, -1, 5, -1, 3, -1, QString(), QString(), QStringLiteral("x"), false));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Position, -1);
    // The text "x" still goes out as PositionId although the numeric position is -1. Naprej=2 from
    // the first run is missing, because the last argument is false.
    EXPECT_EQ(sent[0].Params, QStringLiteral("Report_ksViewId=3\r\nPositionId=x\r\n"));
}

TEST_F(ExecuteActionTest, NothingIsSentForAMissingActivityAnEmptyFolderOrAnUnconfirmedChoice)
{
    dialogs.SetFailureHandler({});
    dialogs.AnswerMessageBoxDefault();
    // Activity 99 is not in the table, so the run stops with a box that names the id.
    EXPECT_FALSE(dm->ExecuteAction(nullptr, 4, 99, -1, -1, -1, QString(), QString(), QStringLiteral("1"), false));
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("(Id = 99)"))) << dialogs.Last().Text.toStdString();

    const QString folder = env.Path(QStringLiteral("prazna"));
    QDir().mkpath(folder);
    dialogs.AnswerMessageBoxDefault();
    EXPECT_FALSE(dm->ExecuteAction(nullptr, 4, 5, -1, -1, -1, folder, QString(), QStringLiteral("1"), false));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("V mapi \"%1\" ni nobene datoteke.").arg(folder));

    // A folder's files are offered for a choice; a cancel sends nothing.
    env.WriteFile(QStringLiteral("prazna/a.pdf"), "a");
    env.WriteFile(QStringLiteral("prazna/b.pdf"), "b");
    AnswerChoice(2, QString());
    EXPECT_FALSE(dm->ExecuteAction(nullptr, 4, 5, -1, -1, -1, folder, QString(), QStringLiteral("1"), false));
    ASSERT_EQ(TScriptedChoice::Seen.size(), 1u);
    EXPECT_EQ(TScriptedChoice::Seen[0].Sfk, 87);
    EXPECT_EQ(TScriptedChoice::Seen[0].Title, QStringLiteral("Potrditev izbora datotek"));
    EXPECT_EQ(TScriptedChoice::Seen[0].PickList, QStringLiteral("a.pdf;b.pdf"));
    // The user sees bare file names, while the values behind them are full paths in the same
    // order. What is ticked can therefore be sent on without the folder.
    EXPECT_EQ(TScriptedChoice::Seen[0].PickValues, folder + QStringLiteral("/a.pdf;") + folder + QStringLiteral("/b.pdf"));
    // The list was not cleared in this test, so this covers the missing activity and the empty
    // folder as well as the cancel.
    EXPECT_TRUE(sent.empty());

    // What the user ticked goes.
    AnswerChoice(1, folder + QStringLiteral("/b.pdf"));
    EXPECT_TRUE(dm->ExecuteAction(nullptr, 4, 5, -1, -1, -1, folder, QString(), QStringLiteral("1"), false));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].Params.endsWith(QStringLiteral("FileName=") + folder + QStringLiteral("/b.pdf")));
}

TEST_F(ExecuteActionTest, ARefusedDocumentActivityOpensTheFile)
{
    // The step now refuses the request. It is still recorded, so both what was sent and what was
    // opened afterwards can be checked.
    accept = false;
    const QString file = env.WriteFile(QStringLiteral("dok/pogodba.txt"), "x");
    // The check-in sends the name only and opens the whole path when refused.
    EXPECT_FALSE(dm->ExecuteAction(nullptr, 4, 1021, -1, -1, -1, file, QString(), QStringLiteral("12"), false));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].Params.endsWith(QStringLiteral("FileName=pogodba.txt")));
    EXPECT_EQ(opened, QStringList{file});

    opened.clear();
    EXPECT_FALSE(dm->ExecuteAction(nullptr, 4, 1022, -1, -1, -1, file, QStringLiteral("prm_CustomProperties=A:1"),
                                   QStringLiteral("12"), false));
    EXPECT_EQ(opened, QStringList{file});
    // Accepted, nothing opens.
    opened.clear();
    accept = true;
    EXPECT_TRUE(dm->ExecuteAction(nullptr, 4, 1022, -1, -1, -1, file, QString(), QStringLiteral("12"), false));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ExecuteActionTest, CustomPropertiesDecodeTheirMarkedSigns)
{
    // Question marks part the entries and a colon parts name from value. Those signs inside a
    // value are written as marked words, so Ura:10\DVOPICJE\30 gives Ura=10:30, and its second
    // colon does not split anything.
    EXPECT_EQ(DecodeCustomProperties(QStringLiteral("Stranka:Kovinar?Ura:10\\DVOPICJE\\30?Vprasanje:Kaj\\VPRASAJ\\")),
              (QStringList{"Stranka=Kovinar", "Ura=10:30", "Vprasanje=Kaj?"}));
    EXPECT_TRUE(DecodeCustomProperties(QString()).isEmpty());
}

// A screen window whose shown master grid is on the activities' view 3, its record's amount 123.45.
class ExecuteActionScreen : public ExecuteActionTest
{
protected:
    // Sets the global module first and gives the screen a request. The grid is then built by hand
    // and put in the place of the screen's own master grid before the screen is shown.
    ExecuteActionScreen()
    {
        ksDM = dm.get();
        screen.Request = dm->GetNullRequest(screenDoc);
        grid.Owner = &screen;
        grid.IsMasterView = true;
        grid.AfterCreate(&screen);
        grid.Current_ksViewId = 3;
        // The field has to be defined before CreateDataSet builds the data set from the
        // definitions, and only then can a record be added.
        grid.ClientDataSet->FieldDefs()->Add(QStringLiteral("Znesek"), ftFloat);
        grid.ClientDataSet->CreateDataSet();
        grid.ClientDataSet->AppendRecord({Variant(123.45)});
        savedMaster = screen.MasterFrame;
        screen.MasterFrame = &grid;
        screen.ShowArranged();
    }
    ~ExecuteActionScreen() override
    {
        // The grid is declared after the screen and so is destroyed before it. Without this the
        // screen would still point to a grid that is gone.
        screen.MasterFrame = savedMaster;
        ksDM = nullptr;
    }

    // Declared before the screen, so the document behind the screen's request is destroyed after
    // it.
    TXMLDocument screenDoc;
    TGlavni screen;
    TCountingFrame grid;
    TGridFrame *savedMaster = nullptr;
};

TEST_F(ExecuteActionScreen, OnlyTheEvaluatedLinesComeBackWhenAskedFor)
{
    const QString params = QStringLiteral("A=1\r\nX=$Znesek$");
    // The field's 123.45 comes out with a decimal comma. A=1 has nothing to evaluate and is left
    // out, because the third argument asks for evaluated lines only.
    EXPECT_EQ(dm->OvrednotiParametreAkcije(&grid, params, true, nullptr), QStringLiteral("X=123,45"));
    QStringList lines;
    EXPECT_EQ(dm->OvrednotiParametreAkcije(&grid, params, false, &lines), QStringLiteral("A=1\r\nX=123,45"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("A=1"), QStringLiteral("X=123,45")}));
    // Nothing to evaluate: nothing comes back when only the evaluated lines are asked for.
    EXPECT_EQ(dm->OvrednotiParametreAkcije(&grid, QStringLiteral("A=1\r\nB=2"), true, nullptr), QString());
}

TEST_F(ExecuteActionScreen, TheShownGridOfTheActivitysViewIsRefreshedUnlessTheCodeSaysNot)
{
    struct TCase
    {
        int Activity;
        int Refreshes;
    } cases[] = {{5, 0}, {6, 1}};
    // Activity 5 has the code 4 and refreshes nothing, while 6 has the code 3 and refreshes the
    // grid once. Both are on view 3, which the grid shows, so the code alone makes the difference.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Activity);
        grid.Refreshes = 0;
        EXPECT_TRUE(dm->ExecuteAction(&grid, 4, c.Activity, -1, -1, -1, QString(), QString(), QStringLiteral("1"), false));
        EXPECT_EQ(grid.Refreshes, c.Refreshes);
    }
    // A refused request refreshes nothing.
    accept = false;
    grid.Refreshes = 0;
    // Uses activity 6, the one that does refresh when accepted, so the zero below comes from the
    // refusal.
    EXPECT_FALSE(dm->ExecuteAction(&grid, 4, 6, -1, -1, -1, QString(), QString(), QStringLiteral("1"), false));
    EXPECT_EQ(grid.Refreshes, 0);
}

} // namespace
