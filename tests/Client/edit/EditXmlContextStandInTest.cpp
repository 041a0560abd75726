// The XML-context edit form against the stand-in newer server on the demo database: a partner's edit
// container opens, a changed Naziv is one "updateEdit" whose schema disables Ulica while Naziv is empty,
// the save writes the row, the invoices tab loads by "getGrid", the close ends the container.
#include "Client/edit/CEditNew.h"
#include "Client/grid/TGridFrameNew.h"
#include "Client/helpers/Request.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/os/Registry.h"
#include "Platform/xml/XMLDocument.h"
#include "StandIn/AppServer/Statement.h"
#include "StandIn/NewerServer/NewerServer.h"
#include "tests/Client/edit/EditFormsSession.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QTabWidget>

#include <mutex>

namespace {

// The client's requests for the newer server are handed straight to a TNewerServer in the same
// process. It works on the same database as the session's server, so a test can check a save by
// reading the table.
class EditXmlContextStandIn : public EditFormsSessionTest
{
protected:
    // The order matters: the base set-up and Open give the server and the client session, the
    // newer server takes its database from that server, and the hook goes in last, when both ends
    // exist.
    void SetUp() override
    {
        EditFormsSessionTest::SetUp();
        Open();
        newer = std::make_unique<TNewerServer>(server->Db());
        dm->NewServerRequestStep = [this](const QString &action, const QString &data, QString &out) {
            // Both servers use one database, so each request holds the server's lock for as long
            // as it is handled.
            std::lock_guard guard(server->Lock());
            return newer->Handle(action, data, out);
        };
    }
    // The hook refers to this object and to newer, which is destroyed right after this body, so it
    // must be cleared first. dm may be null when the set-up did not get that far.
    ~EditXmlContextStandIn() override
    {
        if (dm)
            dm->NewServerRequestStep = nullptr;
    }

    // Reads the table itself, past the client. A missing partner gives an empty string, just as an
    // empty name does.
    QString PartnerName(int id)
    {
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), "SELECT name FROM partner WHERE id = ?");
        st.Bind(1, qint64(id));
        return st.Step() ? st.Text(0) : QString();
    }

    // -1 for a failed query cannot be mistaken for a record count, while a partner without
    // invoices gives 0.
    int InvoicesOf(int partner)
    {
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), "SELECT COUNT(*) FROM invoice WHERE partner_id = ?");
        st.Bind(1, qint64(partner));
        return st.Step() ? int(st.Int(0)) : -1;
    }

    // Plays a user's visit to one field: enter the control, change the text, leave it. The tests
    // expect one "updateEdit" for each call.
    void Type(TClientEditNew &f, const QString &name, const QString &typed)
    {
        auto *edit = qobject_cast<QLineEdit *>(f.CompListControl(name));
        // ASSERT leaves this helper and not the calling test, so a missing control is reported and
        // the test goes on from there.
        ASSERT_NE(edit, nullptr) << name.toStdString();
        // Typing needs a dataset in edit mode. One that is already being edited or changed is left
        // as it is, so a second call goes on with the same edit.
        if (!f.ClientDataSet->Modified() && f.ClientDataSet->State() == dsBrowse)
            f.ClientDataSet->Edit();
        f.CompEnter(edit);
        edit->setText(typed);
        f.FocusBackControl = nullptr;
        f.CompExit(edit, true);
    }

    // Goes by the beginning of the action, so a prefix that ends in an id also counts longer ids
    // that begin with it.
    int Count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &a : newer->Actions())
            n += a.startsWith(prefix) ? 1 : 0;
        return n;
    }

    std::unique_ptr<TNewerServer> newer;
};

} // namespace

TEST_F(EditXmlContextStandIn, APartnerIsEditedSavedAndItsInvoicesLoadThroughItsContainer)
{
    auto form = std::make_unique<TClientEditNew>();
    TClientEditNew &f = *form;
    // Set along with the request before DoOnFormShow, which opens the container with "getEdit"
    // from them.
    f.XMLBasedEdit = true;
    f.Request = dm->GetNullRequest(*f.RequestDoc);
    f.Request.Body().Set_Master_ksViewId(1);
    f.Request.Body().Set_MasterViewPosition(1);
    f.Request.Body().Set_MasterViewIsInsert(false);
    ASSERT_TRUE(f.DoOnFormShow(&f, false));
    f.show();
    ASSERT_FALSE(newer->Actions().isEmpty());
    EXPECT_EQ(newer->Actions().first(), QStringLiteral("getEdit?ksViewId=1"));
    // The action names just the view. Which partner is meant travels in the data, so the data must
    // not be empty.
    EXPECT_EQ(newer->LastData().isEmpty(), false);
    ASSERT_EQ(newer->OpenEdits().size(), 1);
    // The server chooses the id. The form has to keep it, as each later action for this record
    // names its container by it.
    const QString id = newer->OpenEdits().first();
    EXPECT_EQ(f.EditId, id);
    ASSERT_NE(f.CompListControl(QStringLiteral("Naziv")), nullptr);
    ASSERT_NE(f.CompListControl(QStringLiteral("Ulica")), nullptr);
    EXPECT_EQ(f.ClientDataSet->FieldByName(QStringLiteral("Naziv"))->AsString(), PartnerName(1));

    // An emptied Naziv: one update, whose schema disables Ulica.
    Type(f, QStringLiteral("Naziv"), QString());
    EXPECT_EQ(Count(QStringLiteral("updateEdit?&id=") + id), 1);
    EXPECT_FALSE(IsCompEditable(f.CompListControl(QStringLiteral("Ulica"))));
    Type(f, QStringLiteral("Naziv"), QStringLiteral("Novo ime d.o.o."));
    // The count goes on from the first change: the emptied name was the first update, the new name
    // is the second.
    EXPECT_EQ(Count(QStringLiteral("updateEdit?&id=") + id), 2);
    EXPECT_TRUE(IsCompEditable(f.CompListControl(QStringLiteral("Ulica"))));

    // "Shrani" writes the row (hidden: the focus check before a save needs an active window, which the
    // offscreen test has none of).
    f.hide();
    ASSERT_TRUE(f.SaveData(-1, true, false, 0, false, false));
    EXPECT_EQ(Count(QStringLiteral("saveEdit?id=") + id), 1);
    // Read from the database, so it shows that the two updates reached the row through the
    // container's single save.
    EXPECT_EQ(PartnerName(1), QStringLiteral("Novo ime d.o.o."));

    // The invoices tab loads by its grid; opened twice, twice asked, one context tree.
    int invoicesTab = -1;
    // The tab is found by its metadata id, since its place among the pages depends on which tabs
    // the form shows.
    for (int i = 0; i < f.ePageControl->count(); ++i)
        if (TClientEdit::EditTabId(f.ePageControl->widget(i)) == 2)
            invoicesTab = i;
    ASSERT_GE(invoicesTab, 0);
    f.ePageControl->setCurrentIndex(invoicesTab);
    // Taken after the page is chosen, so a load set off by the choice itself is not counted with
    // the two explicit ones.
    const int before = Count(QStringLiteral("getGrid?id=076-racuni-partnerja"));
    f.DoOnePageControlChange(f.ePageControl, true, false, false, -1);
    f.DoOnePageControlChange(f.ePageControl, true, false, false, -1);
    EXPECT_EQ(Count(QStringLiteral("getGrid?id=076-racuni-partnerja")), before + 2);
    ASSERT_NE(f.DetailFrameNew(), nullptr);
    // After two loads the form and its frame still point to the same context, so the second load
    // has not left the form with an older one.
    EXPECT_EQ(f.DetailGridContext(), f.DetailFrameNew()->GridContext());
    ASSERT_TRUE(f.DetailFrameNew()->ClientDataSet->Active());
    EXPECT_EQ(f.DetailFrameNew()->ClientDataSet->RecordCount(), InvoicesOf(1));

    // The close ends the container.
    f.FormClose();
    EXPECT_EQ(newer->Actions().last(), QStringLiteral("closeContainer?id=") + id);
    EXPECT_TRUE(newer->OpenEdits().isEmpty());
}

TEST_F(EditXmlContextStandIn, TheStandInChecksWhatItIsSent)
{
    struct TCase
    {
        const char *name, *action, *data;
        int status;
        // The cases run in order against one server. "An existing record" opens edit-1, and the
        // later ones work on it, so the refused requests before it must open no container, or the
        // number would differ. Requests of a wrong form get 400 or 500, while unknown names get
        // 200 with an error as the answer.
        const char *answerStart;
    } cases[] = {
            {"a new record with a context", "getEdit?ksViewId=1&isInsert=true", "<Context/>", 400, "<Error>"},
            {"a key context of another field", "getEdit?ksViewId=1", "<Context><Filter FieldName=\"Naziv\" Value=\"1\"/></Context>",
             400, "<Error>"},
            {"a context that is no XML", "getEdit?ksViewId=1", "<Context><Filter", 500, "<Error>"},
            {"an unknown grid", "getEdit?ksViewId=1&id=none", "", 200, "<Error>"},
            {"an unknown container", "updateEdit?&id=edit-99", "<Root/>", 200, "<Error>"},
            {"an existing record", "getEdit?ksViewId=1", "<Context><Filter FieldName=\"PartnerId\" Value=\"1\" /></Context>", 200,
             "<Edit Id=\"edit-1\">"},
            {"a change of two fields", "updateEdit?&id=edit-1",
             "<Root><Schema><Field FieldName=\"Naziv\"/></Schema><Data><Row Naziv=\"a\" Ulica=\"b\" /></Data></Root>", 400, "<Error>"},
            {"a value of another field", "updateEdit?&id=edit-1",
             "<Root><Schema><Field FieldName=\"Naziv\"/></Schema><Data><Row Ulica=\"b\" /></Data></Root>", 400, "<Error>"},
            {"an escaped value", "updateEdit?&id=edit-1",
             "<Root><Schema><Field FieldName=\"Naziv\"/></Schema><Data><Row Naziv=\"A &amp; B &lt;x&gt;\" /></Data></Root>", 200,
             "<Edit Id=\"edit-1\">"},
            {"a save with data", "saveEdit?id=edit-1", "<x/>", 400, "<Error>"},
            {"closing no container", "closeContainer?id=", "", 200, "<Result/>"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        QString answer;
        // The lambda keeps the lock for the one call and frees it before the checks.
        const int status = [&] {
            std::lock_guard guard(server->Lock());
            return newer->Handle(QString::fromUtf8(c.action), QString::fromUtf8(c.data), answer);
        }();
        EXPECT_EQ(status, c.status);
        EXPECT_TRUE(answer.startsWith(QString::fromUtf8(c.answerStart))) << answer.left(200).toStdString();
    }
    // The escaped value arrived as text and is written as such.
    QString answer;
    {
        std::lock_guard guard(server->Lock());
        EXPECT_EQ(newer->Handle(QStringLiteral("saveEdit?id=edit-1"), QString(), answer), 200);
    }
    // The two refused changes left nothing behind, and "A &amp; B &lt;x&gt;" was decoded once on
    // its way to the row. PartnerName takes the lock itself, so it stands outside the block.
    EXPECT_EQ(PartnerName(1), QStringLiteral("A & B <x>"));
    // The switches: "<Error>" for every action, another status once.
    {
        std::lock_guard guard(server->Lock());
        newer->SetNextStatus(503);
        EXPECT_EQ(newer->Handle(QStringLiteral("undoEdit?id=edit-1"), QString(), answer), 503);
        // The same "undoEdit" gave 503 just before and gives 200 now, so the set status held for
        // one request. The failure text does not change the status, it changes the answer.
        newer->SetFailure(QStringLiteral("Strežnik ni na voljo"));
        EXPECT_EQ(newer->Handle(QStringLiteral("undoEdit?id=edit-1"), QString(), answer), 200);
        EXPECT_TRUE(answer.startsWith(QStringLiteral("<Error>")));
    }
}

TEST_F(EditXmlContextStandIn, AReportTheServerPrintsRunsNothingHereItsPreviewDoes)
{
    std::vector<int> run;
    // The runner is shared by the whole program. Replaced here, it notes the report's id and
    // prints nothing.
    ReportRunner().RunReportById = [&run](const TRunReportRequest &r) {
        run.push_back(r.ksReportId);
        return QString();
    };
    // Runs on an early exit by ASSERT too. The runner refers to the local vector and must not
    // outlive it.
    const auto restore = qScopeGuard([] { ReportRunner() = {}; });
    // The partners' list is printed by the server (as the cached report says).
    TClientDataSet *reports = dm->ksReportCDS.get();
    ASSERT_TRUE(reports->Locate(QStringLiteral("ksReportId"), Variant(3), {}));
    reports->Edit();
    // Changed in the client's cached table before the form opens, so that the form finds report 3
    // marked for printing by the server.
    reports->FieldByName(QStringLiteral("DirectPrintUnavailable"))->SetAsString(QStringLiteral("3"));
    reports->Post();
    auto form = std::make_unique<TClientEditNew>();
    TClientEditNew &f = *form;
    f.XMLBasedEdit = true;
    f.Request = dm->GetNullRequest(*f.RequestDoc);
    f.Request.Body().Set_Master_ksViewId(1);
    f.Request.Body().Set_MasterViewPosition(1);
    ASSERT_TRUE(f.DoOnFormShow(&f, false));
    f.hide();
    ASSERT_TRUE(f.Reports()->Active());
    // Requests 34 and 153 are compared with their counts at this point, since opening the session
    // and the form has sent requests already.
    const int printsBefore = ReceivedCount(34), serverPrintsBefore = ReceivedCount(153);
    dialogs.AnswerMessageBox(1); // the server says it prints
    EXPECT_TRUE(f.DoPrintReport(2, 2, dm->Language, 1, 1, 3));
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Izpis 3 se tiska na strežniku."));
    EXPECT_EQ(ReceivedCount(153), serverPrintsBefore + 1);
    EXPECT_EQ(ReceivedCount(34), printsBefore);
    EXPECT_TRUE(run.empty());
    // The same report with 1, 1 in place of 2, 2 is run by the client: one more request 34, and
    // the runner gets id 3.
    EXPECT_TRUE(f.DoPrintReport(1, 1, dm->Language, 1, 1, 3));
    EXPECT_EQ(ReceivedCount(34), printsBefore + 1);
    EXPECT_EQ(run, std::vector<int>{3});
    // An unchanged record sends no save.
    EXPECT_EQ(Count(QStringLiteral("saveEdit")), 0);
}

TEST_F(EditXmlContextStandIn, AReportSavesAChangedRecordFirstAndAFailedSavePrintsNothing)
{
    std::vector<int> run;
    ReportRunner().RunReportById = [&run](const TRunReportRequest &r) {
        run.push_back(r.ksReportId);
        return QString();
    };
    const auto restore = qScopeGuard([] { ReportRunner() = {}; });
    auto form = std::make_unique<TClientEditNew>();
    TClientEditNew &f = *form;
    f.XMLBasedEdit = true;
    f.Request = dm->GetNullRequest(*f.RequestDoc);
    f.Request.Body().Set_Master_ksViewId(1);
    f.Request.Body().Set_MasterViewPosition(1);
    ASSERT_TRUE(f.DoOnFormShow(&f, false));
    f.show();
    Type(f, QStringLiteral("Kraj"), QStringLiteral("Bled"));
    f.hide();
    const int printsBefore = ReceivedCount(34);
    EXPECT_TRUE(f.DoPrintReport(1, 1, dm->Language, 1, 1, 3));
    // The changed record is saved once before the report is fetched, so the print shows Bled and
    // not the old value.
    EXPECT_EQ(Count(QStringLiteral("saveEdit?id=")), 1);
    EXPECT_EQ(ReceivedCount(34), printsBefore + 1);
    EXPECT_EQ(run, std::vector<int>{3});
    // A save the server refuses: nothing printed.
    f.show();
    Type(f, QStringLiteral("Kraj"), QStringLiteral("Koper"));
    f.hide();
    {
        // Set after the field was left, because the failure applies to every action and would
        // otherwise hit the update instead of the save.
        std::lock_guard guard(server->Lock());
        newer->SetFailure(QStringLiteral("Shranjevanje ni možno."));
    }
    dialogs.AnswerMessageBox(1);
    EXPECT_FALSE(f.DoPrintReport(1, 1, dm->Language, 1, 1, 3));
    // Both the count and the list stand where the first print left them: the report was neither
    // asked for nor run.
    EXPECT_EQ(ReceivedCount(34), printsBefore + 1);
    EXPECT_EQ(run, std::vector<int>{3});
}

TEST_F(EditXmlContextStandIn, TheMachineSettingOpensANewerServersRecordInTheXmlContextForm)
{
    // Opens partner 1 in view 1 the way the client does and returns the form found for them. The
    // test deletes that form itself.
    const auto openPartner = [this] {
        dm->OpenEdit(nullptr, nullptr, 1, 1, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1,
                     -1, false, -1, QString());
        return OpenedForm(1, 1);
    };
    {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        // The setting stays on for both halves of the test. What differs between them is the kind
        // of session, so the setting alone must not bring up the XML form.
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Sorvel\\dv\\Client"), true));
        reg.WriteString(QStringLiteral("XmlContextEdit"), QStringLiteral("1"));
    }
    // A session of the application server keeps the ordinary form.
    TClientEdit *plain = openPartner();
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(qobject_cast<TClientEditNew *>(plain), nullptr);
    EXPECT_FALSE(plain->XMLBasedEdit);
    // Removed before the second opening, so that OpenedForm cannot find this one again.
    delete plain;
    // A session of the newer server (its requests here go to the stand-in's newer server alone).
    const bool wasNewer = dm->CallNewSrv;
    // Made before the flag is changed, so the session gets its old value back even when an ASSERT
    // ends the test early.
    const auto restore = qScopeGuard([this, wasNewer] { dm->CallNewSrv = wasNewer; });
    dm->CallNewSrv = true;
    TClientEdit *opened = openPartner();
    ASSERT_NE(opened, nullptr);
    auto *xml = qobject_cast<TClientEditNew *>(opened);
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->XMLBasedEdit);
    // One container was opened for the form, and none for the ordinary form before it, which would
    // have been counted here as well.
    EXPECT_EQ(Count(QStringLiteral("getEdit?ksViewId=1")), 1);
    EXPECT_FALSE(xml->EditId.isEmpty());
    delete opened;
}
