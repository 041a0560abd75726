// Deleting and mass-setting rows against the stand-in server: a draft invoice goes, a confirmed one stays
// with the server's message; "Nastavi vsem" writes the town of the selected partners; a column outside the
// view is refused.
#include "Client/helpers/kWizardLaunchers.h"
#include "Client/screens/TGlavni.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Variant.h"
#include "Platform/ui/DialogService.h"
#include "tests/Client/grid/GridStandIn.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <deque>

namespace {

constexpr int kInvoicesScreen = 13;
constexpr int kPartnersScreen = 11;

// The input wizard answered in order: (result, value).
class TAnsweringWizard : public IInputWizard
{
public:
    // The queue is held by reference, so one wizard after another draws from the same list: what
    // the first takes, the second no longer finds. The list must outlive each wizard made on it.
    explicit TAnsweringWizard(std::deque<std::pair<int, QString>> &answers) : answers(answers) {}
    int ShowModal() override
    {
        // With no answer left the result is 2, not the 1 that the tests pair with a value, and
        // Value keeps what it held. Reading front() of an empty deque would be undefined.
        if (answers.empty())
            return 2;
        // Copied before the pop, which destroys the element in the queue.
        const auto a = answers.front();
        answers.pop_front();
        Value = a.second;
        // The stream is optional. When the caller has set one, it gets the same text as Value, as
        // UTF-8 bytes.
        if (ValueInStream)
            *ValueInStream = a.second.toUtf8();
        return a.first;
    }

private:
    std::deque<std::pair<int, QString>> &answers;
};

// Puts an input wizard that needs no user into the client's wizard factory. A test fills the
// answers first and then calls the handler, which opens its wizards and dialogs while it runs.
class RecordChangesStandIn : public GridStandInTest
{
protected:
    void SetUp() override
    {
        GridStandInTest::SetUp();
        WizardWindows().InputWizard = [this](QWidget *) {
            return std::unique_ptr<IInputWizard>(new TAnsweringWizard(answers));
        };
    }
    void TearDown() override
    {
        // The factory set in SetUp captures this fixture and hands out its answers, so it is
        // replaced by a default one before the fixture goes; a wizard opened afterwards would
        // otherwise reach a destroyed object.
        WizardWindows() = TWizardWindows();
        GridStandInTest::TearDown();
    }

    // Taken from the front, one pair for each wizard shown, so the order must be that in which the
    // handler asks.
    std::deque<std::pair<int, QString>> answers;
};

TEST_F(RecordChangesStandIn, F8DeletesADraftInvoiceAndAConfirmedOneStaysWithTheServersMessage)
{
    TGlavni *g = OpenScreen(kInvoicesScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    TClientDataSet *ds = f->ClientDataSet.get();

    // The first row a draft, the second a confirmed invoice, whatever the layout shows.
    ASSERT_GE(ds->RecordCount(), 2);
    // The second row's key is read first, so that First() then leaves the cursor on the draft, the
    // row the delete button works on.
    ds->SetRecNo(2);
    const int confirmed = ds->FieldByName(f->PrimaryIndexFields)->AsInteger();
    ds->First();
    const int draft = ds->FieldByName(f->PrimaryIndexFields)->AsInteger();
    // With draft 5 and confirmed 8, invoice 5 gets status 1 and invoice 8 status 2. The rows are
    // changed in the database after the screen was loaded, and the test does not refresh the grid
    // in between.
    Sql(QStringLiteral("UPDATE invoice SET status_id = CASE id WHEN %1 THEN 1 ELSE 2 END WHERE id IN (%1, %2)")
                .arg(draft)
                .arg(confirmed)
                .toUtf8()
                .constData());
    const int rows = ds->RecordCount();
    // The answer is queued ahead because the question comes up inside BtnClick.
    dialogs.AnswerMessageBox(IDYES);
    // BtnClick gives false here and also for the refused deletion below, so its result does not
    // tell the two apart; the row counts do.
    EXPECT_FALSE(f->Navigator->BtnClick(nbDelete));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Res brišete ta zapis?"));
    const QString id = QString::number(draft);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM invoice WHERE id = %1").arg(id).toUtf8()), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM invoice_line WHERE invoice_id = %1").arg(id).toUtf8()), 0);
    EXPECT_EQ(ds->RecordCount(), rows - 1);
    // The deleted row must not stay behind as a pending change of the data set.
    EXPECT_EQ(ds->ChangeCount(), 0);
    EXPECT_TRUE(server->Scenarios().LastReceived(7).contains(QLatin1String("<ClientData>")));

    // The cursor is set by key, as the deletion has moved the rows up.
    ASSERT_TRUE(ds->Locate(f->PrimaryIndexFields, Variant(confirmed), {}));
    dialogs.AnswerMessageBox(IDYES);
    // Two boxes follow each other this time: Yes to the question, then OK to the refusal.
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(f->Navigator->BtnClick(nbDelete));
    EXPECT_TRUE(dialogs.Last().Text.contains(QLatin1String("je potrjen"))) << dialogs.Last().Text.toStdString();
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM invoice WHERE id = %1").arg(confirmed).toUtf8()), 1);
    EXPECT_EQ(ds->RecordCount(), rows - 1);
    // The refused row is still in the grid and still the current one, and automatic refreshing is
    // not left forbidden.
    EXPECT_EQ(ds->FieldByName(f->PrimaryIndexFields)->AsInteger(), confirmed);
    EXPECT_FALSE(dm->AutoRefreshForbidden);
}

TEST_F(RecordChangesStandIn, SetForAllWritesTheTownOfTheSelectedPartners)
{
    TGlavni *g = OpenScreen(kPartnersScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    TClientDataSet *ds = f->ClientDataSet.get();
    QStringList keys;
    ds->First();
    // Selection and keys are gathered in one pass, so both name the same rows in the same order.
    // The Eof check ends the loop early on a short table, which the size check after it then
    // reports.
    for (int i = 0; i < 3 && !ds->Eof(); ++i, ds->Next()) {
        f->Grid->SelectedRows().Add(ds->GetBookmark());
        keys << ds->FieldByName(QStringLiteral("PartnerId"))->AsString();
    }
    ASSERT_EQ(keys.size(), 3);
    // Each partner starts from another town, so a row with Ljubljana afterwards can only come from
    // the request under test.
    Sql("UPDATE partner SET city = 'Koper'");
    // The field "Kraj" (view specification 7), then the value; the question is answered Yes.
    answers = {{1, QStringLiteral("7")}, {1, QStringLiteral("Ljubljana")}};
    dialogs.AnswerMessageBox(IDYES);
    f->NastaviPupClick(f->MenuItem(QStringLiteral("NastaviPup")));
    EXPECT_TRUE(dialogs.Last().Text.contains(QLatin1String("\"Kraj\" na vrednost Ljubljana"))) << dialogs.Last().Text.toStdString();
    // The count over the whole table shows that no unselected partner was written; the count
    // limited to the keys shows that the three are the selected ones.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM partner WHERE city = 'Ljubljana'"), 3);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM partner WHERE city = 'Ljubljana' AND id IN (%1)")
                            .arg(keys.join(QLatin1Char(',')))
                            .toUtf8()),
              3);
    const QString sent = server->Scenarios().LastReceived(19);
    EXPECT_TRUE(sent.contains(QLatin1String("<MasterViewNextCode>Kraj</MasterViewNextCode>"))) << sent.toStdString();
    // Keys 4, 9 and 12 would travel as 4;9;12, while the SQL list above needs them as 4,9,12.
    EXPECT_TRUE(sent.contains(QStringLiteral("<ServerData>%1</ServerData>").arg(keys.join(QLatin1Char(';')))));
    // The work request is put back.
    EXPECT_TRUE(dm->WorkRequest.Body().ChildValue("MasterViewNextCode").isEmpty());
    // The same request object serves the next request too, as it does a few lines below, so a
    // value left in it would travel along.
    EXPECT_TRUE(dm->WorkRequest.Body().ChildValue("ClientData").isEmpty());
    EXPECT_EQ(dm->WorkRequest.Body().ChildValue("ksProgTreeId"), QStringLiteral("-1"));

    // A column that is no field of the view is refused by the server, and nothing changes.
    dm->SetToWorkRequest(19, 1, -1);
    // The partner table does have a column of this name, as the last query shows, so the refusal
    // cannot come from a column missing in the database.
    dm->WorkRequest.Body().Set_MasterViewNextCode(QStringLiteral("code"));
    dm->WorkRequest.Body().Set_ServerData(keys.join(QLatin1Char(';')));
    dm->WorkRequest.Body().Set_ClientData(QStringLiteral("X"));
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_FALSE(dm->DoServerRequest(dm->WorkRequest, QString(), nullptr, nullptr, false, false));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM partner WHERE code = 'X'"), 0);
}

TEST_F(RecordChangesStandIn, TheRecordMenuOfAnInvoiceOffersItsActivitiesAndPrintouts)
{
    TGlavni *g = OpenScreen(kInvoicesScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    dm->UserIsAdmin = QStringLiteral("1");
    f->ClientDataSet->First();
    // No mouse event is sent; the place of the press is written straight into the frame before the
    // menu is opened.
    f->Grid->MouseDownCoordiantes = QPoint(40, 60);
    f->PopupMenuPopup();
    QStringList items;
    for (QAction *a : f->PopupMenu->actions())
        if (a->isVisible() && !a->isSeparator())
            items << a->objectName();
    EXPECT_TRUE(items.filter(QStringLiteral("ObjectActivityItem")).size() > 0) << items.join(' ').toStdString();
    QAction *print = f->MenuItem(QStringLiteral("PrintEditPup"));
    // The loop below goes through the submenu, so both the item and its menu must exist.
    ASSERT_TRUE(print && print->menu());
    QStringList printouts;
    for (QAction *a : print->menu()->actions())
        printouts << a->text();
    EXPECT_TRUE(printouts.contains(QStringLiteral("Izpis tabele"))) << printouts.join('|').toStdString();
}

TEST_F(RecordChangesStandIn, ARichTextKindTravelsAsBase64MarkedAsInsert)
{
    TGlavni *g = OpenScreen(kPartnersScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << f->ErrorLabel->text().toStdString();
    TClientDataSet *ds = f->ClientDataSet.get();
    ds->First();
    f->Grid->SelectedRows().Add(ds->GetBookmark());
    const QString key = ds->FieldByName(QStringLiteral("PartnerId"))->AsString();
    // The town as a rich-text field (kind 22) in the client's cache.
    TClientDataSet *kinds = dm->ksSfkCDS.get();
    // The kind is added only if the cache lacks it, so that its key is not there twice.
    if (!kinds->Locate(QStringLiteral("ksSfkId"), Variant(22), {})) {
        kinds->Append();
        kinds->FieldByName(QStringLiteral("ksSfkId"))->SetAsInteger(22);
        kinds->Post();
    }
    TClientDataSet *specs = dm->ksViewSpecCDS.get();
    // Edit works on the current row, so a failed search must stop the test before it changes
    // another field's specification. The 7 is the field chosen in the answers below.
    ASSERT_TRUE(specs->Locate(QStringLiteral("ksViewSpecId"), Variant(7), {}));
    specs->Edit();
    specs->FieldByName(QStringLiteral("ksSfkId"))->SetAsInteger(22);
    specs->Post();

    answers = {{1, QStringLiteral("7")}, {1, QStringLiteral("Škofja Loka")}};
    dialogs.AnswerMessageBox(IDYES);
    f->NastaviPupClick(f->MenuItem(QStringLiteral("NastaviPup")));
    const QString sent = server->Scenarios().LastReceived(19);
    // The UTF-8 bytes are encoded, not the characters: the 11 characters of the town make 12
    // bytes, as Š takes two, and so 16 characters of Base64.
    EXPECT_TRUE(sent.contains(QStringLiteral("<ClientData>%1</ClientData>")
                                      .arg(QString::fromLatin1(QStringLiteral("Škofja Loka").toUtf8().toBase64()))))
            << sent.toStdString();
    EXPECT_TRUE(sent.contains(QLatin1String("<MasterViewIsInsert>true</MasterViewIsInsert>")));
    // The table holds the plain town, so the server has decoded the value before writing it.
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM partner WHERE city = 'Škofja Loka' AND id = %1").arg(key).toUtf8()), 1);
    EXPECT_EQ(dm->WorkRequest.Body().ChildValue("ClientData"), QString());
}

} // namespace
