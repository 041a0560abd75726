// The activity run without a server: four-eyes sending, the kinds the client carries out itself, and the
// tick cells with their dependent field rules.
#include "tests/Client/grid/GridMenuFixture.h"

#include "Client/grid/GridPrintHost.h"

#include "Platform/data/Aggregates.h"
#include "Platform/rtl/NumberFormat.h"

#include <QScopeGuard>
#include <QToolButton>

namespace {

// Runs the client's side of activities on a grid frame whose metadata tables are filled by hand,
// with no server behind it. One group of tests writes activity rows, clicks them, and reads the
// outcome from message boxes, recorded print jobs, the work request and the edit hook. The other,
// TickRulesTest, builds its own eight-row dataset and puts rule lines into the view specification;
// SetCheckCellValue changes a tick and applies those rules, ApplyEditSetNullFields applies them
// alone. Answers to boxes and print dialogs have to be queued before the click that needs them.
class ActivityKindsTest : public GridMenuTest
{
protected:
    ActivityKindsTest()
    {
        // kView supports the four-eyes principle and view 8 does not; the send-type cases rely on
        // this pair.
        FillTable(dm->ksViewCDS.get(),
                  QStringLiteral("ksViewId:i;ksProgramModuleId:i;PrimaryIndexFields:s;SupportsFourEyesPrinciple:s"),
                  {{kView, 15, "Sifra", "1"}, {8, 57, "Id", "0"}});
        // Objekt is empty on the row, which is what leaves the kind 17 activity without its data.
        MakeColumns(QStringLiteral("Sifra:Šifra,Objekt:Objekt,Znesek:Znesek:f"),
                    {QStringLiteral("A1"), QString(), QStringLiteral("10")});
        frame->PrimaryIndexFields = QStringLiteral("Sifra");
    }

    // The activity table with one activity of the kind and the columns given as "Name=value" (text).
    void Activities(const std::vector<std::vector<Variant>> &rows,
                    const QString &extra = QStringLiteral("RunAs_ObjectField:s;RunAs_ActionCode:s;"
                                                          "RunAs_ksViewId:i;SupportsFourEyesPrinciple:s"))
    {
        // The values of a row follow the column list: five fixed columns, then those of extra.
        // With an empty extra the table has no four-eyes column at all, and a row ends after Code.
        FillTable(dm->ksObjectActivityCDS.get(),
                  QStringLiteral("ksObjectActivityId:i;ksViewId:i;ksObjectId:i;ksActivityId:i;Code:s;") + extra, rows);
    }
};

// On the activity "1" asks for approval by itself and "2" leaves it to the view. Send type 2 is
// the approval and 1 the plain sending; a session switch that is off, or a table without the
// column, gives 1 even where the activity and the view would agree.
TEST_F(ActivityKindsTest, FourEyesSendsForApprovalOnlyWhereSessionActivityAndViewAgree)
{
    struct Case
    {
        const char *name;
        bool session;
        const char *activity;
        int view;
        bool column;
        int sendType;
    };
    const Case cases[] = {
        {"activity always", true, "1", kView, true, 2},   {"left to a view that supports it", true, "2", kView, true, 2},
        {"left to a view that does not", true, "2", 8, true, 1}, {"session off", false, "1", kView, true, 1},
        {"no column", true, "1", kView, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dm->FourEyesPrinciple = c.session;
        if (c.column)
            Activities({{1, c.view, 1, 1, "A", "", "", -1, c.activity}});
        else
            Activities({{1, c.view, 1, 1, "A"}}, QString());
        frame->Current_ksViewId = c.view;
        // Each case refills the table, so the activity is located anew before the send type is
        // asked for.
        ASSERT_TRUE(TGridFrame::LocateActivity(1));
        EXPECT_EQ(frame->ActivityRequestSendType(), c.sendType);
    }
}

TEST_F(ActivityKindsTest, ClientSideKindsEndTheRunWithoutTheServer)
{
    // 17 whose object field is empty on the row: 671, nothing sent.
    Activities({{17, kView, 1, 17, "RUNAS", "Objekt", "POTRDI", -1, "0"}});
    dialogs.AnswerMessageBox(IDOK);
    frame->xObjectActivityClick(frame.get(), 17, false, QString(), false);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Podatki za \"Run As\" akcijo niso na voljo."));
    // An empty id and -1 both count as a request that carries no activity.
    EXPECT_EQ(frame->GetRequest().Body().CurObject().ChildValue("ksObjectActivityId").trimmed().isEmpty() ||
                      frame->GetRequest().Body().CurObject().ChildValue("ksObjectActivityId") == QStringLiteral("-1"),
              true);

    // 23 from a menu item refuses; from a button it previews with the button's Tag 3, then the id again.
    Activities({{23, kView, 1, 23, "PREVIEW", "", "", -1, "0"}});
    // The activity id travels in the sender's dynamic "Tag" property. The sender's type, QAction
    // here and QToolButton below, decides whether kind 23 is refused.
    QAction item;
    item.setProperty("Tag", 23);
    dialogs.AnswerMessageBox(IDOK);
    frame->ObjectActivityClick(&item);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("This type of action is supported only on button!"));
    // With no document reports the document menu says so.
    QToolButton button;
    button.setProperty("Tag", 23);
    dialogs.AnswerMessageBox(IDOK);
    frame->ObjectActivityClick(&button);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Za izbrani zapis akcija ni mogoča."));
    // The tag has to be the activity id again, or the next click on the same button would ask for
    // another activity.
    EXPECT_EQ(button.property("Tag").toInt(), 23);

    // 13 on a "DEFAULT_REPORT" report prints the view's default report (-2); a grid data source its own.
    FillTable(dm->ksReportCDS.get(), QStringLiteral("ksReportId:i;Code:s;DataSourceType:s"),
              {{40, "DEFAULT_REPORT", "1"}, {41, "SEZNAM", "2"}, {42, "RACUN", "1"}});
    // The first value is the activity id and the fourth its kind, so 15 and 16 are of kind 13 as
    // well. RunAs_ActionCode holds the report id as text: 40 to 42 are in the report table, 99 is
    // not.
    Activities({{13, kView, 1, 13, "PRINT", "", "40", -1, "0"},
                {14, kView, 1, 14, "PREVIEW", "", "41", -1, "0"},
                {15, kView, 1, 13, "ROW", "", "42", -1, "0"},
                {16, kView, 1, 13, "NONE", "", "99", -1, "0"}});
    // Grid reports reach the window's printout; the row report prepares the print request (34).
    std::vector<TGridPrintJob> printed;
    screen.Recorded = [&printed](TGridPrintJob &job) { printed.push_back(job); };
    // The hook refers to the local vector. The guard is declared after the vector, so it is
    // destroyed first and clears the hook while the vector still exists.
    const auto back = qScopeGuard([this] { screen.Recorded = nullptr; });
    TXMLDocument work;
    // The row report fills in the work request, so an empty one is set before the clicks.
    dm->WorkRequest = dm->GetNullRequest(work);
    dialogs.AnswerPrintDialog(-1, 1, -1);
    for (int id : {13, 14, 15, 16})
        frame->xObjectActivityClick(frame.get(), id, false, QString(), false);
    // Of the four runs, 13 and 14 leave a print job, 15 goes into the work request and 16 finds no
    // report.
    ASSERT_EQ(printed.size(), 2u) << "an unknown report does nothing";
    EXPECT_EQ(printed[0].ksReportId, -2);
    EXPECT_EQ(printed[0].ReportPurpose, 2);
    // Kind 13 prints with mode 2; kind 14, the second job, previews with mode 1.
    EXPECT_EQ(printed[0].PrintMode, 2);
    EXPECT_EQ(printed[1].ksReportId, 41);
    EXPECT_EQ(printed[1].PrintMode, 1);
    EXPECT_EQ(dm->WorkRequest.Body().ChildValue("kuaRequestTypeId"), QStringLiteral("34"));
    EXPECT_EQ(dm->WorkRequest.Body().PrintProcessor().ChildValue("ReportPurpose"), QStringLiteral("2"));
    // Lets go of the request made on the local document before that document is destroyed.
    dm->WorkRequest = IXMLRequest();
}

// RunAs_ksViewId is -1, so the run goes to the frame's own insert. The activity id and the
// from-action flag are set just while the edit form is being opened, which is why the hook copies
// them there.
TEST_F(ActivityKindsTest, StandardCreateWithoutARunAsViewDrivesTheNavigatorsInsert)
{
    Activities({{5, kView, 1, 5, "NEW", "", "", -1, "0"}});
    QString during;
    bool fromAction = false;
    frame->Current_NavBtns = QStringLiteral("Insert;Edit;Delete;Refresh");
    int opened = 0;
    dm->OpenEditStep = [&](TOpenEditCall &call) {
        ++opened;
        during = frame->Standard_Create_Action;
        fromAction = frame->CallFromAction;
        EXPECT_TRUE(call.isInsert);
        return 2;
    };
    frame->xObjectActivityClick(frame.get(), 5, false, QString(), false);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(during, QStringLiteral("5"));
    EXPECT_TRUE(fromAction);
    EXPECT_TRUE(frame->Standard_Create_Action.isEmpty()) << "emptied after the insert, which the form refused";
    EXPECT_FALSE(frame->CallFromAction);
}

// With IsMasterView off and IsOnWizard on there is no request type for an ordinary activity, so
// the run ends in a message.
TEST_F(ActivityKindsTest, AGridOnAWizardIsToldThatItsRequestTypeIsMissing)
{
    Activities({{9, kView, 1, 1, "SERVER", "", "", -1, "0"}});
    frame->IsMasterView = false;
    frame->IsOnWizard = true;
    dialogs.AnswerMessageBox(IDOK);
    frame->xObjectActivityClick(frame.get(), 9, false, QString(), false);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("New REQUEST_TYPE should be added!"));
}

// ---- tick cells and dependent field rules ---------------------------------------------------------------

class TickRulesTest : public GridMenuTest
{
protected:
    // Replaces the fixture's dataset with eight rows that differ in Id alone: Quantity 3,
    // CashValue 2.5, Diff -4, DiffText "-4", Note "x", and QuantityRest and Amount null. The
    // expected values in the tests are worked out from these.
    TickRulesTest()
    {
        FillTable(dm->ksViewCDS.get(), QStringLiteral("ksViewId:i;PrimaryIndexFields:s"), {{kView, "Id"}});
        TClientDataSet &cds = *frame->ClientDataSet;
        // The old definitions and fields go first, because CreateDataSet builds the structure from
        // the definitions added below.
        cds.FieldDefs()->Clear();
        cds.ClearFields();
        cds.FieldDefs()->Add(QStringLiteral("Id"), ftInteger, 0);
        cds.FieldDefs()->Add(QStringLiteral("Izbran"), ftWideString, 1);
        cds.FieldDefs()->Add(QStringLiteral("Quantity"), ftFloat, 0);
        cds.FieldDefs()->Add(QStringLiteral("CashValue"), ftFloat, 0);
        cds.FieldDefs()->Add(QStringLiteral("QuantityRest"), ftFloat, 0);
        cds.FieldDefs()->Add(QStringLiteral("Amount"), ftFloat, 0);
        cds.FieldDefs()->Add(QStringLiteral("Note"), ftWideString, 20);
        cds.FieldDefs()->Add(QStringLiteral("Diff"), ftFloat, 0);
        cds.FieldDefs()->Add(QStringLiteral("DiffText"), ftWideString, 10);
        cds.CreateDataSet();
        for (int i = 1; i <= 8; ++i)
            cds.AppendRecord({Variant(i), Variant(QString()), Variant(3.0), Variant(2.5), Variant(), Variant(),
                              Variant(QStringLiteral("x")), Variant(-4.0), Variant(QStringLiteral("-4"))});
        std::vector<TColumn> &grid = frame->Grid->Columns();
        grid.clear();
        // Izbran is the second column, which gives it the zero-based index kTick; a new order here
        // needs a new kTick.
        for (const char *name : {"Id", "Izbran", "Amount"}) {
            TColumn c;
            c.FieldName = QString::fromLatin1(name);
            c.Title = c.FieldName;
            c.Width = 60;
            grid.push_back(c);
        }
        frame->Grid->ColumnsChanged();
    }
    // The tick column's view specification with these rules (and activity), current as callers leave it.
    void Rules(const QString &rules, const Variant &activity = Variant())
    {
        FillTable(dm->ksViewSpecCDS.get(),
                  QStringLiteral("ksViewSpecId:i;ksViewId:i;FieldName:s;EditSetNullFields:m;Execute_ksObjectActivityId:i"),
                  {{1, kView, "Izbran", rules, activity}});
        // The rules are taken from the current specification row, so the table is left standing on
        // its single one.
        dm->ksViewSpecCDS->First();
    }
    TClientDataSet &Rows() { return *frame->ClientDataSet; }
    QString Text(const char *field) { return Rows().FieldByName(QLatin1String(field))->AsString(); }
    void Go(int recNo) { Rows().SetRecNo(recNo); }
    static constexpr int kTick = 1;
};

// An empty value toggles: "1" becomes "0", and an empty cell or "x" becomes "1". A given value is
// written as it stands, so "1" on a ticked cell leaves it ticked.
TEST_F(TickRulesTest, TogglesAndExplicitValues)
{
    Rules(QString());
    struct Case
    {
        const char *before, *value, *after;
    };
    const Case cases[] = {{"", "", "1"}, {"1", "", "0"}, {"x", "", "1"}, {"1", "1", "1"}, {"0", "0", "0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " with " + c.value);
        Go(1);
        Rows().Edit();
        Rows().FieldByName(QStringLiteral("Izbran"))->SetAsString(QString::fromLatin1(c.before));
        Rows().Post();
        // The second argument is true just where a value is given.
        frame->SetCheckCellValue(kTick, *c.value != 0, QString::fromLatin1(c.value));
        EXPECT_EQ(Text("Izbran"), QString::fromLatin1(c.after));
    }
}

TEST_F(TickRulesTest, FillAndResetRules)
{
    // Amounts are compared as text, so the expected 7.5 needs the separator of the current format
    // settings.
    const QString decimal = QString(FormatSettings().DecimalSeparator);
    Rules(QStringLiteral("Amount=[Quantity]*[CashValue]\nQuantityRest=[QuantityRest]|[Quantity]|1\nNote\n"
                         "MASTER.Amount=5"));
    Go(1);
    frame->SetCheckCellValue(kTick, false, QString());
    EXPECT_EQ(Text("Izbran"), QStringLiteral("1"));
    // 3 * 2.5 = 7.5; the MASTER line that comes later does not overwrite this row's Amount with 5.
    EXPECT_EQ(Text("Amount"), QStringLiteral("7") + decimal + QStringLiteral("5"));
    EXPECT_EQ(Text("QuantityRest"), QStringLiteral("3")) << "the first alternative that is neither empty nor 0";
    EXPECT_EQ(Text("Note"), QString()) << "a longer field without \"=\" is cleared";

    // Unticking resets: numbers to 0.
    frame->SetCheckCellValue(kTick, false, QString());
    EXPECT_EQ(Text("Izbran"), QStringLiteral("0"));
    EXPECT_EQ(Text("Amount"), QStringLiteral("0"));

    // Both references empty: the literal.
    Go(2);
    Rows().Edit();
    // QuantityRest is still null on row 2, so with Quantity cleared the alternatives run out at
    // the literal 1.
    Rows().FieldByName(QStringLiteral("Quantity"))->Clear();
    Rows().Post();
    Rules(QStringLiteral("QuantityRest=[QuantityRest]|[Quantity]|1"));
    frame->ApplyEditSetNullFields(false);
    EXPECT_EQ(Text("QuantityRest"), QStringLiteral("1"));

    // "ABS": a number becomes non-negative, a text keeps its sign.
    Rules(QStringLiteral("Amount=ABS[Diff]\nNote=ABS[DiffText]"));
    frame->ApplyEditSetNullFields(false);
    EXPECT_EQ(Text("Amount"), QStringLiteral("4"));
    EXPECT_EQ(Text("Note"), QStringLiteral("-4"));

    // A condition that fails skips its line; an equal value leaves the row unedited.
    Rules(QStringLiteral("!Id=99!Note=no\nNote=x"));
    // Row 3 has Id 3, so the condition Id=99 between the exclamation marks fails and "no" is not
    // written. The second line gives the "x" that Note already holds.
    Go(3);
    frame->ApplyEditSetNullFields(false);
    EXPECT_EQ(Text("Note"), QStringLiteral("x"));
    EXPECT_EQ(Rows().State(), dsBrowse);
}

// Multi-select type 2 allows one tick: ticking row 5 walks over the rows, unticks 2 and 7 and
// comes back to 5. Each unticked row has its rules applied as a reset.
TEST_F(TickRulesTest, SingleTickModeUnticksTheOthersAndKeepsTheCursor)
{
    Rules(QStringLiteral("Amount=[Quantity]*[CashValue]"));
    frame->AllowGridEdit_MultiSelectType = 2;
    for (int row : {2, 7}) {
        Go(row);
        Rows().Edit();
        Rows().FieldByName(QStringLiteral("Izbran"))->SetAsString(QStringLiteral("1"));
        // This is the amount a tick would have filled in, so that the later reset to 0 can be
        // seen.
        Rows().FieldByName(QStringLiteral("Amount"))->SetAsFloat(7.5);
        Rows().Post();
    }
    Go(5);
    int scrolls = 0;
    Rows().AfterScroll = [&](TDataSet *) { ++scrolls; };
    frame->SetCheckCellValue(kTick, false, QString());
    EXPECT_EQ(Rows().RecNo(), 5);
    EXPECT_EQ(scrolls, 0) << "the walk fires no after-scroll";
    ASSERT_TRUE(Rows().AfterScroll) << "and puts the handler back";
    QStringList ticked, amounts;
    for (int row = 1; row <= 8; ++row) {
        Go(row);
        ticked << Text("Izbran");
        amounts << Text("Amount");
    }
    // Read for rows 1 to 8: rows 2 and 7 went from "1" to "0" and row 5 is ticked. The others are
    // still empty and not "0", because rows without a tick are not written.
    EXPECT_EQ(ticked.join(QLatin1Char(',')), QStringLiteral(",0,,,1,,0,"));
    EXPECT_EQ(amounts[6], QStringLiteral("0")) << "row 7 was unticked with its rules in reset mode";
    EXPECT_EQ(amounts[4], QStringLiteral("7") + QString(FormatSettings().DecimalSeparator) + QStringLiteral("5"));

    // An explicit "1" (select all) writes "1" again on the other ticked rows, in fill mode.
    Go(2);
    // With a given value the walk writes that value to the other ticked rows and not "0", so row 5
    // stays ticked beside row 2 even in this mode.
    frame->SetCheckCellValue(kTick, true, QStringLiteral("1"));
    Go(5);
    EXPECT_EQ(Text("Izbran"), QStringLiteral("1"));
    EXPECT_EQ(Rows().RecNo(), 5);
}

} // namespace
