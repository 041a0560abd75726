// The grid's data request and the loading of its reply against the stand-in server in this process: what
// each host sends, the empty first load, single-row refreshes, the row kept, the frame's permissions, the
// error panel and the arrangement's settings.
#include "Client/edit/TClientEdit.h"
#include "Client/grid/PContextInfo.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "Platform/rtl/Base64.h"
#include "Platform/ui/Sound.h"
#include "Platform/xml/XMLDocument.h"
#include "StandIn/AppServer/Statement.h"
#include "tests/Client/shell/MainWindowSession.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include <array>
#include <mutex>

namespace {

// Drives grid frames through their requests to the in-process server and checks both ends of the
// exchange: the XML the server received and the state the frame was left in. A test gets its frame
// from OpenScreen, or from CreateNewGlavni followed by Arrange, triggers a refresh and then reads
// LastReceived and the client data set. The server's database is the shared state: Sql changes its
// rows, and Switch inserts orders for special replies, which must be in place before the request
// they are meant for. Counts such as 300 partners rest on the demo data.
class GridData : public MainWindowSessionTest
{
protected:
    // The program tree's "Partnerji": its screen and DMx.
    static constexpr int kPartnersScreen = 11;
    // The screen window of the demo's screen, laid out as the program tree opens it.
    TGlavni *OpenScreen(int screenId) { return OpenDemoScreen(screenId); }

    // A frame of the host kind on the window's request, arranged for the view and layout.
    void Arrange(TGridFrame *frame, int viewId, int layoutId, int screenViewId = -1, bool screenViewLayoutChange = false)
    {
        // The ids are written into the elements of the frame's own level because DoArrange is not
        // given them: it has to find them in the request. The screen view goes onto the frame
        // instead, and must be set before the call as well.
        const IXMLRequest request = frame->GetRequest();
        const TXMLBody body = request.Body();
        if (frame->IsMasterView) {
            body.Set_Master_ksViewId(viewId);
            body.Set_Master_ksLayoutId(layoutId);
        } else if (frame->IsSubDetailView) {
            body.Set_SubDetail_ksViewId(viewId);
            body.Set_SubDetail_ksLayoutId(layoutId);
        } else {
            body.Set_Detail_ksViewId(viewId);
            body.Set_Detail_ksLayoutId(layoutId);
        }
        frame->Current_ksScreenViewId = screenViewId;
        frame->DoArrange(nullptr, false, false, false, nullptr, -1, false, screenViewLayoutChange);
    }

    QString LastReceived(int requestType)
    {
        // The lock keeps the server from recording another request while the log is read. The text
        // is returned by value, so it is complete before the guard lets go.
        std::lock_guard guard(server->Lock());
        return server->Scenarios().LastReceived(requestType);
    }
    // The text of the first element of that name in a received document.
    static QString Element(const QString &xml, const QString &name)
    {
        const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(name));
        const QRegularExpressionMatch m = re.match(xml);
        return m.hasMatch() ? m.captured(1) : QStringLiteral("<none>");
    }

    void Switch(int requestType, const char *kind, const QString &packet = QString(), const QString &body = QString(),
                int times = 1)
    {
        // The inserted row changes the server's reply to requests of this type for the given
        // number of times. With the default of 1 the next reply is special and the one after it
        // ordinary, which the tests that refresh twice in a row depend on.
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), "INSERT INTO dv_grid_switch (request_type, kind, packet, body, times) "
                                    "VALUES (?1, ?2, ?3, ?4, ?5)");
        st.Bind(1, qint64(requestType));
        st.Bind(2, QString::fromLatin1(kind));
        st.Bind(3, packet);
        st.Bind(4, body);
        st.Bind(5, qint64(times));
        st.Step();
    }

    static int Key(TGridFrame *f)
    {
        // PrimaryIndexFields is looked up as a single field name, so this fits views with a
        // one-field key. A data set without that field gives -1.
        const TField *key = f->ClientDataSet->FindField(f->PrimaryIndexFields);
        return key ? key->AsInteger() : -1;
    }
};

TEST_F(GridData, OpeningPartnersFromTheTreeLoadsThreeHundredRows)
{
    TGlavni *g = OpenScreen(kPartnersScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_TRUE(f->ClientDataSet->Active()) << f->ErrorLabel->text().toStdString();
    EXPECT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded);
    EXPECT_EQ(f->ClientDataSet->RecordCount(), 300);
    EXPECT_EQ(f->RecordNumberLabel->text().trimmed(), QStringLiteral("1/300"));
    // isVisibleTo asks whether the frame would show once g is shown, so the check does not depend
    // on the window being on the screen.
    EXPECT_TRUE(f->isVisibleTo(g));
    EXPECT_FALSE(f->ErrorLabel->isVisibleTo(f));
    // Sorted by name as the view asks; the key is sent though it is not shown.
    const QString xml = LastReceived(2);
    // The layout in force groups nothing.
    EXPECT_EQ(Element(xml, QStringLiteral("Master_SortFields")), QStringLiteral("Naziv=0"));
    EXPECT_TRUE(f->ClientDataSet->FindField(QStringLiteral("PartnerId")));
    EXPECT_EQ(f->LayoutBtn->text(), QStringLiteral("Vsi partnerji"));
    // The tool row's refresh asks again.
    const int before = ReceivedCount(2);
    f->SimpleFilterBtn->click();
    // Compared with the count taken before the click, because opening the screen had already sent
    // requests of type 2.
    EXPECT_EQ(ReceivedCount(2), before + 1);
    EXPECT_EQ(f->ClientDataSet->RecordCount(), 300);
}

// Puts the same view through four hosts. The right grid and the info desk both fill the Detail
// elements, so what tells them apart at the server is the request type, 3 against 116.
TEST_F(GridData, EachHostSendsItsRequestTypeWithItsLevelsElements)
{
    Open();
    dm->DebugMode = true;
    TGlavni *g = main->CreateNewGlavni(main.get(), false, false, kPartnersScreen);
    g->WindowRequest().Body().Set_ksDMxId(kPartnersScreen);
    main->DezaDizuRequest = dm->GetNullRequest(*main->DezaDizuRequestDoc);
    const QString timeLog = dm->ClientLogFolder() + QStringLiteral("ClientRequest.csv");
    struct TCase
    {
        const char *Name;
        TGridFrame *Frame;
        int Type;
        const char *Level;
        const char *StartLine; // "" none
    } cases[] = {
            {"master", g->MasterFrame, 2, "Master", "MASTER GRIDa"},
            {"right", g->RightFrame, 3, "Detail", ""},
            {"subdetail", g->SubDetailFrame, 131, "SubDetail", "SUBDETAIL GRIDa"},
            {"info desk", main->DezaDizuFrame, 116, "Detail", "INFO DESK GRIDa"},
    };
    g->SubDetailFrame->ParentFrame = nullptr;
    main->DezaDizuFrame->Owner = main.get();
    main->DezaDizuFrame->AfterCreate(main.get());
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The log is removed before the request so that the lines read back belong to this case.
        // Otherwise the start line of the master case would still be there when the right grid is
        // expected to have none.
        QFile::remove(timeLog);
        const int before = ReceivedCount(c.Type);
        Arrange(c.Frame, 1, -1);
        ASSERT_EQ(ReceivedCount(c.Type), before + 1) << c.Frame->ErrorLabel->text().toStdString();
        const QString xml = LastReceived(c.Type);
        EXPECT_EQ(Element(xml, QString::fromLatin1(c.Level) + "_ksViewId"), QStringLiteral("1"));
        // The two entries come from different places: Kraj=1 is the view's grouping by town,
        // placed first, and Naziv=0 is the ascending sort by name.
        EXPECT_EQ(Element(xml, QString::fromLatin1(c.Level) + "_SortFields"), QStringLiteral("Kraj=1;Naziv=0"));
        EXPECT_TRUE(Element(xml, QString::fromLatin1(c.Level) + "_VisibleFields").contains(QStringLiteral("Naziv=1")));
        EXPECT_EQ(c.Frame->ClientDataSet->RecordCount(), 300);
        QFile log(timeLog);
        // A log that cannot be opened counts as empty text, which fails the cases that expect a
        // start line and satisfies the one that expects none.
        const QString lines = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        if (*c.StartLine) {
            EXPECT_TRUE(lines.contains(QString::fromLatin1(c.StartLine))) << lines.toStdString();
        } else {
            EXPECT_FALSE(lines.contains(QStringLiteral("Začetek"))) << lines.toStdString();
        }
    }
}

TEST_F(GridData, AGridOnAnEditTabSendsNothingOfItsOwn)
{
    Open();
    TGlavni *g = main->CreateNewGlavni(main.get(), false, false, 1);
    TClientEdit *none = nullptr;
    TGridFrame frame(g);
    frame.IsOnEdit = true;
    frame.ParentEdit = none;
    frame.AfterCreate(g);
    // Counts the whole log and not one request type, so a request sent under an unexpected type
    // would show too.
    const int before = int(server->Scenarios().Received().size());
    // The call returns true although nothing went out. A caller that needs to know whether rows
    // were loaded has to look at LastRefreshOutcome.
    EXPECT_TRUE(frame.DoRefreshDataSet(false, true));
    EXPECT_EQ(frame.LastRefreshOutcome, TGridFrame::TRefreshOutcome::NothingSent);
    EXPECT_EQ(int(server->Scenarios().Received().size()), before);
}

TEST_F(GridData, SortAndVisibleFieldTexts)
{
    Open();
    TGlavni *g = main->CreateNewGlavni(main.get(), false, false, 1);
    TGridFrame *f = g->MasterFrame;
    const struct
    {
        // A group code holds level and direction together: an odd n is level (n + 1) / 2
        // ascending, an even n is level n / 2 descending. So 1 gives A=1, 3 gives A=2 and 4 gives
        // B DESC=2. Code 0 drops the field, a blank line is skipped, and 5=x, which is no number,
        // passes unchanged. The sort fields follow with 0 behind them, where a 1 in the list has
        // become DESC. Entries keep the order of the list, not that of the levels.
        const char *GroupBy, *Sort, *Expected;
    } cases[] = {
            {"A=1\r\nB=4", "C=1", "A=1;B DESC=2;C DESC=0"},
            {"A=3\r\nB=2", "", "A=2;B DESC=1"},
            {"A=5=x\r\n\r\nB=0", "D=0", "A=5=x;D=0"},
    };
    for (const auto &c : cases) {
        f->Current_Diff_FGroupBy->SetText(QString::fromLatin1(c.GroupBy));
        f->Current_Diff_SortFields->SetText(QString::fromLatin1(c.Sort));
        EXPECT_EQ(f->SortFieldsText(), QString::fromLatin1(c.Expected)) << c.GroupBy;
    }
    f->Current_Diff_DisplayLabel->SetText(QStringLiteral("Stevilka=Številka\r\nSklic=Sklic\r\nZnesek=Znesek"));
    // The display labels decide which fields are considered. Stevilka has no entry here and counts
    // as visible, Sklic=0 is left out, and Znesek=1 stays.
    f->Current_SVL_Diff_Visible->SetText(QStringLiteral("Sklic=0\r\nZnesek=1"));
    EXPECT_EQ(f->VisibleFieldsText(), QStringLiteral("Stevilka=1\r\nZnesek=1"));
}

TEST_F(GridData, AViewThatStartsEmptyAsksForDataOnlyWhenTheUserRefreshes)
{
    Open();
    TGlavni *g = main->CreateNewGlavni(main.get(), false, false, 3);
    TGridFrame *f = g->MasterFrame;
    // The screen-view layout "Vsi računi" runs no statement on start-up.
    f->Current_ksScreenViewLayoutId = 4;
    Arrange(f, 30, 4, 4, true);
    EXPECT_EQ(f->ExecuteSQLOnStartUp, 0);
    // The empty first load is still a request to the server. It is this flag in it that asks for
    // no rows.
    EXPECT_EQ(Element(LastReceived(2), QStringLiteral("DMxGetEmptyResultSet")), QStringLiteral("true"));
    EXPECT_EQ(f->ClientDataSet->RecordCount(), 0);
    // The button's handler stands for the user's own refresh: the request goes out again with the
    // flag false and brings the 3000 invoices.
    f->SimpleFilterBtnClick();
    EXPECT_EQ(Element(LastReceived(2), QStringLiteral("DMxGetEmptyResultSet")), QStringLiteral("false"));
    EXPECT_EQ(f->ClientDataSet->RecordCount(), 3000);

    // 2 stays empty on refreshes that rebuild the filters, until one that does not.
    f->ExecuteSQLOnStartUp = 2;
    // The loads above have already opened this grid, so the flag is put back to make the next
    // refresh count as a first one.
    f->GridWasAlreadyOpened = false;
    // The first argument asks for the filters to be rebuilt, and it is the one thing that differs
    // between this call and the next: true sends the flag set, false sends it cleared.
    f->DoRefreshDataSet(true, true);
    EXPECT_EQ(Element(LastReceived(2), QStringLiteral("DMxGetEmptyResultSet")), QStringLiteral("true"));
    f->DoRefreshDataSet(false, true);
    EXPECT_EQ(Element(LastReceived(2), QStringLiteral("DMxGetEmptyResultSet")), QStringLiteral("false"));
}

TEST_F(GridData, ALayoutSaveWritesWidthsAndCaptionsAndLeavesTheTableAlone)
{
    TGlavni *g = OpenScreen(kPartnersScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->ClientDataSet->RecordCount(), 300);
    f->Current_Diff_DisplayWidth->SetText(QStringLiteral("Naziv=44"));
    f->Current_Diff_Caption->SetText(QStringLiteral("Naziv=Ime"));
    // Nothing but the kind is given, so the reply to the layout save carries no packet of rows.
    Switch(125, "canned");
    // The request type 125 stands where an ordinary refresh passes -1, which turns the same
    // routine into a layout save.
    EXPECT_TRUE(f->xDoRefreshDataSet(false, -1, true, -1, false, false, false, 125, true, false, nullptr, -1));
    const QString xml = LastReceived(125);
    // Compares the start of the text, which leaves room for entries of other fields behind the one
    // set above.
    EXPECT_TRUE(Element(xml, QStringLiteral("Master_DisplayWidths")).startsWith(QStringLiteral("Naziv=44")));
    EXPECT_TRUE(Element(xml, QStringLiteral("Diff_FilterCaption")).startsWith(QStringLiteral("Naziv=Ime")));
    EXPECT_EQ(f->ClientDataSet->RecordCount(), 300);
}

TEST_F(GridData, ASingleRowRefreshReplacesThatRowOnly)
{
    TGlavni *g = OpenScreen(kPartnersScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->ClientDataSet->RecordCount(), 300);
    // Both partners change on the server but the refresh asks for 42 alone. The old name still
    // showing for 43 proves that the rest of the table was not reloaded.
    Sql("UPDATE partner SET name = 'Spremenjen 42' WHERE id = 42; UPDATE partner SET name = 'Spremenjen 43' WHERE id = 43");
    // The fourth argument is the key of the wanted row, -1 meaning no single row. The request type
    // stays the ordinary 2, and FilterType 5 is what marks it as a request for one row.
    EXPECT_TRUE(f->xDoRefreshDataSet(false, -1, true, 42, false, false, false, -1, true, false, nullptr, -1));
    EXPECT_EQ(f->ClientDataSet->RecordCount(), 300);
    const QString xml = LastReceived(2);
    EXPECT_EQ(Element(xml, QStringLiteral("FilterType")), QStringLiteral("5"));
    // Locate makes the found record current, and the field is then read from it. EXPECT is used
    // because an ASSERT macro cannot stand in a lambda that returns a value.
    const auto name = [f](int key) {
        EXPECT_TRUE(f->ClientDataSet->Locate(QStringLiteral("PartnerId"), Variant(key), {}));
        return f->ClientDataSet->FieldByName(QStringLiteral("Naziv"))->AsString();
    };
    EXPECT_EQ(name(42), QStringLiteral("Spremenjen 42"));
    EXPECT_NE(name(43), QStringLiteral("Spremenjen 43"));
}

TEST_F(GridData, TheRowIsKeptByKeyByRowNumberOrByTheContext)
{
    TGlavni *g = OpenScreen(kPartnersScreen);
    TGridFrame *f = g->MasterFrame;
    TClientDataSet *ds = f->ClientDataSet.get();
    ASSERT_EQ(ds->RecordCount(), 300);

    // A partner deleted on the server, with what refers to it.
    const auto deleteOnServer = [this](int key) {
        // The order matters: the invoice lines are found through the partner's invoices, so they
        // must go while those invoices still exist. The partner goes last, after the rows that
        // point to it.
        Sql(QStringLiteral("DELETE FROM invoice_line WHERE invoice_id IN (SELECT id FROM invoice WHERE partner_id = %1);"
                           "DELETE FROM invoice WHERE partner_id = %1; DELETE FROM payment_order WHERE partner_id = %1;"
                           "DELETE FROM partner WHERE id = %1")
                    .arg(key)
                    .toUtf8()
                    .constData());
    };
    // The current row gone: the same row number.
    ds->SetRecNo(10);
    deleteOnServer(Key(f));
    f->SimpleFilterBtnClick();
    EXPECT_EQ(ds->RecordCount(), 299);
    // With the key gone the row number decides. Of the 299 rows left, the one that used to be
    // eleventh is now number 10.
    EXPECT_EQ(ds->RecNo(), 10);
    // The last row gone: the new last row.
    ds->Last();
    deleteOnServer(Key(f));
    f->SimpleFilterBtnClick();
    // The kept number was 299 but 298 rows remain, so the position falls back to the last row.
    EXPECT_EQ(ds->RecNo(), 298);
    // A context with row number 0 and key 42 finds key 42.
    PContextInfo context;
    // A record number of 0 matches no row, as records count from 1, so the key has to decide here.
    context.MasterViewPosition = 42;
    context.MasterViewPosition_RecNo = 0;
    f->DoRefreshDataSet(false, false, -1, false, false, false, -1, false, &context, -1);
    EXPECT_EQ(Key(f), 42);
    // Without keeping the position: the row of the kept alias values.
    f->KeepFilterAliases->SetText(QStringLiteral("KRAJ=[Kraj]\r\nSIFRA=[Sifra]"));
    // An alias line names the field whose value is compared. SIFRA=P077 therefore looks for the
    // row with Sifra P077, which has key 77. KRAJ has no stored value and the row is found without
    // it.
    f->FilterAliasValues->SetText(QStringLiteral("SIFRA=P077"));
    f->DoRefreshDataSet(false, false);
    EXPECT_EQ(Key(f), 77);
    // With no alias values and no position to keep, nothing points to a row and the refresh ends
    // on the first one.
    f->FilterAliasValues->Clear();
    f->DoRefreshDataSet(false, false);
    EXPECT_EQ(ds->RecNo(), 1);
    // The opposite direction: the alias values are filled from the current row, ready for a later
    // refresh to find it again.
    f->StoreFilterAliasValues(true);
    EXPECT_EQ(f->FilterAliasValues->Value(QStringLiteral("SIFRA")), ds->FieldByName(QStringLiteral("Sifra"))->AsString());
}

TEST_F(GridData, TheServerForbidsChangingTheRowsAndAllowsItAgain)
{
    TGlavni *g = OpenScreen(kPartnersScreen);
    TGridFrame *f = g->MasterFrame;
    // The order covers a single reply. The second refresh gets an ordinary one that says nothing
    // of a ban, and the three flags have to fall then instead of staying from the reply before.
    // The later packet with 0 states the permission outright.
    Switch(2, "frame-disabled", QStringLiteral("1"));
    f->SimpleFilterBtnClick();
    EXPECT_TRUE(f->FrameUpdDisabled && f->FrameInsDisabled && f->FrameDelDisabled);
    f->SimpleFilterBtnClick();
    EXPECT_FALSE(f->FrameUpdDisabled || f->FrameInsDisabled || f->FrameDelDisabled);
    Switch(2, "frame-disabled", QStringLiteral("0"));
    f->SimpleFilterBtnClick();
    EXPECT_FALSE(f->FrameUpdDisabled);
}

TEST_F(GridData, ADamagedPacketOrTheServersMessagesKeepTheRowsAsNotCurrentAndTheButtonReloads)
{
    TGlavni *g = OpenScreen(kPartnersScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->ClientDataSet->RecordCount(), 300);
    struct
    {
        const char *Kind;
        QString Text; // the note holds it
    } cases[] = {{"damaged", QString()}, {"messages", QStringLiteral("Podatki trenutno niso na voljo.")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Kind);
        Switch(2, c.Kind);
        // An unusable reply does not make the call return false. The outcome field is what tells a
        // kept table from a loaded one.
        EXPECT_TRUE(f->DoRefreshDataSet(false, true));
        // The rows shown before stay, under the note that they are not current.
        EXPECT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::NotCurrent);
        EXPECT_TRUE(f->ClientDataSet->Active());
        EXPECT_EQ(f->ClientDataSet->RecordCount(), 300);
        EXPECT_TRUE(f->ErrorLabel->isVisibleTo(f));
        EXPECT_TRUE(f->ErrorLabel->text().startsWith(QStringLiteral("Podatki niso osveženi: ")))
                << f->ErrorLabel->text().toStdString();
        if (!c.Text.isEmpty()) {
            EXPECT_TRUE(f->ErrorLabel->text().contains(c.Text)) << f->ErrorLabel->text().toStdString();
        }
        EXPECT_TRUE(f->Grid->isVisibleTo(f));
        EXPECT_TRUE(f->ErrButton->isVisibleTo(f));
        // The switch was used up by the failed refresh, so this request gets a good reply. It also
        // brings the frame back to the loaded state in which the next case has to start.
        f->ErrButton->click();
        EXPECT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded);
        EXPECT_EQ(f->ClientDataSet->RecordCount(), 300);
        EXPECT_FALSE(f->ErrorLabel->isVisibleTo(f));
        EXPECT_TRUE(f->Grid->isVisibleTo(f));
    }
}

TEST_F(GridData, ARefreshWithTheServerStoppedKeepsTheRowsUnderTheConnectionErrorWithItsButton)
{
    TGlavni *g = OpenScreen(kPartnersScreen);
    TGridFrame *f = g->MasterFrame;
    ASSERT_EQ(f->ClientDataSet->RecordCount(), 300);
    // Stopped after the first load, so that there are earlier rows to keep when the next request
    // finds no connection.
    gateway->Stop();
    // The tool row's refresh, as the user clicks it: no question, the error over the earlier rows.
    f->SimpleFilterBtn->click();
    EXPECT_EQ(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::NotCurrent);
    EXPECT_TRUE(f->ErrorLabel->isVisibleTo(f));
    EXPECT_EQ(f->ErrorLabel->text(),
              QStringLiteral("Podatki niso osveženi: Povezave s strežnikom ni bilo mogoče vzpostaviti"));
    EXPECT_TRUE(f->ErrButton->isVisibleTo(f));
    EXPECT_TRUE(f->Grid->isVisibleTo(f));
    EXPECT_EQ(f->ClientDataSet->RecordCount(), 300);
    // No server to log off from.
    dm->kuaSessionId = -1;
}

TEST_F(GridData, TheInfoDeskKeepsItsNewestRowsAndSoundsAfterTheRefresh)
{
    Open();
    main->DezaDizuRequest = dm->GetNullRequest(*main->DezaDizuRequestDoc);
    TGridFrame *desk = main->DezaDizuFrame;
    desk->Owner = main.get();
    desk->AfterCreate(main.get());
    desk->InfoDeskRowLimit = 500;
    // The recorder has to exist before the arrangement, because the load that makes the sounds
    // happens inside it.
    TSoundRecorder sounds;
    Arrange(desk, 1, -1);
    // Lets work that the refresh has posted to the event loop run before the sounds are compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(sounds.Played, QStringList({QStringLiteral("DeviceFail"), QStringLiteral("MailBeep")}));
    EXPECT_EQ(desk->ClientDataSet->RecordCount(), 300);
    desk->DoRefreshDataSet(false, true);
    // The second refresh adds its rows to the 300 already there instead of replacing them, and the
    // limit set above holds the count at 500.
    EXPECT_EQ(desk->ClientDataSet->RecordCount(), 500);
}

// ---- the arrangement ---------------------------------------------------------------------------------------

TEST_F(GridData, TheArrangementReadsLayoutNavigatorSortAndTimer)
{
    // The partners group by town, so a town in the active sort is warned of, at each of the two loads.
    Sql("UPDATE ksView SET SortFieldActive = 'Kraj DESC;Naziv', AutoRefreshInterval = 30 WHERE ksViewId = 1");
    dialogs.AnswerMessageBox(IDOK);
    dialogs.AnswerMessageBox(IDOK);
    Open();
    TGlavni *g = main->CreateNewGlavni(main.get(), false, false, kPartnersScreen);
    g->WindowRequest().Body().Set_ksDMxId(kPartnersScreen);
    TGridFrame *f = g->MasterFrame;
    // The layout id -715 does not outlast the arrangement: the frame and the window's request both
    // end up with -1.
    Arrange(f, 1, -715);
    EXPECT_EQ(f->Current_ksLayoutId, -1);
    EXPECT_EQ(g->Request.Body().Master_ksLayoutId(), -1);
    // A field with DESC in the view's active sort becomes 1 and one without becomes 0, so "Kraj
    // DESC;Naziv" is read as Kraj=1;Naziv=0.
    EXPECT_EQ(f->Current_Diff_SortFields->Lines().join(';'), QStringLiteral("Kraj=1;Naziv=0"));
    // The view stores seconds and the timer takes milliseconds: 30 * 1000 = 30000.
    EXPECT_EQ(f->AutoRefreshTimer->interval(), 30000);
    EXPECT_TRUE(f->AutoRefreshTimer->isActive());
    // A detail grid of the same view runs no timer.
    g->RightFrame->AutoRefreshTimer->start();
    // The timer was started by hand just before, so finding it idle shows that the arrangement
    // stopped it.
    Arrange(g->RightFrame, 1, -1);
    EXPECT_FALSE(g->RightFrame->AutoRefreshTimer->isActive());

    // The same view and layout again: the table stays open, the sort as it is.
    f->Current_Diff_SortFields->SetText(QStringLiteral("Sifra=0"));
    f->ClientDataSet->SetRecNo(5);
    // The ids equal those already in force. The sort set by hand is not what the view would give,
    // so finding it afterwards shows that the lists were not rebuilt.
    Arrange(f, 1, -1);
    EXPECT_EQ(f->Current_Diff_SortFields->Lines().join(';'), QStringLiteral("Sifra=0"));
    // Kraj=1 comes from the grouping here, since the sort list now holds Sifra alone.
    EXPECT_EQ(Element(LastReceived(2), QStringLiteral("Master_SortFields")), QStringLiteral("Kraj=1;Sifra=0"));

    // The view's last sort field descending as the view says.
    dm->ksViewCDS->Locate(QStringLiteral("ksViewId"), Variant(1), {});
    dm->ksViewCDS->Edit();
    dm->ksViewCDS->FieldByName(QStringLiteral("SortFieldDescending"))->SetAsString(QStringLiteral("1"));
    dm->ksViewCDS->Post();
    // Passing layout 1 instead of -1 makes this a real change, so the edited view is read again.
    // The descending flag then turns the last field from Naziv=0 into Naziv=1, while Kraj keeps
    // the 1 from its own DESC.
    Arrange(f, 1, 1);
    EXPECT_EQ(f->Current_Diff_SortFields->Lines().join(';'), QStringLiteral("Kraj=1;Naziv=1"));
}

TEST_F(GridData, NavigatorWordsChooseTheButtons)
{
    Open();
    TGlavni *g = main->CreateNewGlavni(main.get(), false, false, kPartnersScreen);
    g->WindowRequest().Body().Set_ksDMxId(kPartnersScreen);
    TGridFrame *f = g->MasterFrame;
    const auto all = NavButton(nbFirst) | NavButton(nbPrior) | NavButton(nbNext) | NavButton(nbLast) |
                     NavButton(nbInsert) | NavButton(nbDelete) | NavButton(nbEdit) | NavButton(nbRefresh);
    const struct
    {
        const char *Text;
        // The expected set is compared whole, so a button that should be hidden fails the case
        // too. Words are matched entire: SelectAll must not bring up the Select button.
        TNavButtonSet Shown;
        bool Select, SelectAll;
    } cases[] = {
            {"Edit;Refresh", NavButton(nbEdit) | NavButton(nbRefresh), false, false},
            {"ReViewed", NavButton(nbEdit), false, false},
            {"SelectAll", 0, false, true},
            {"First;Prior;Next;Last;Insert;Delete;Edit;Refresh;Select", all, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Text);
        dm->ksViewCDS->Locate(QStringLiteral("ksViewId"), Variant(2), {});
        dm->ksViewCDS->Edit();
        dm->ksViewCDS->FieldByName(QStringLiteral("NavigatorButtons"))->SetAsString(QString::fromLatin1(c.Text));
        dm->ksViewCDS->Post();
        // The ids are the same in each round, so the navigator has to be set from the view again
        // even when neither view nor layout changes.
        Arrange(f, 2, -1);
        EXPECT_EQ(f->Navigator->VisibleButtons(), c.Shown);
        // isHidden gives the button's own setting, whether or not the window around it is shown.
        EXPECT_EQ(!f->SelectBtn->isHidden(), c.Select);
        EXPECT_EQ(!f->SelectAllBtn->isHidden(), c.SelectAll);
    }
}

TEST_F(GridData, ANarrowToolRowWrapsItsQuickFilterOntoASecondRowButNotInAChooser)
{
    for (bool chooser : {false, true}) {
        SCOPED_TRACE(chooser ? "chooser" : "screen");
        Open();
        TGlavni *g = main->CreateNewGlavni(main.get(), false, false, kPartnersScreen);
        g->WindowRequest().Body().Set_ksDMxId(kPartnersScreen);
        g->DDMode = chooser;
        TGridFrame *f = g->MasterFrame;
        Arrange(f, 1, 1);
        // 2000 pixels are enough for everything to fit in one row, which gives the height that the
        // narrow case is measured against.
        f->CommonToolPanel->resize(2000, f->CommonToolPanel->height());
        f->ArrangeCommonToolPanel();
        const int oneRow = f->CommonToolPanel->height();
        EXPECT_EQ(f->CommonToolPanelRows, 1);
        f->CommonToolPanel->resize(200, oneRow);
        f->ArrangeCommonToolPanel();
        if (chooser) {
            EXPECT_EQ(f->CommonToolPanelRows, 1);
            EXPECT_EQ(f->CommonToolPanel->height(), oneRow);
        } else {
            EXPECT_EQ(f->CommonToolPanelRows, 2);
            // Six pixels of the height count once and the rest doubles. A single row 30 high would
            // give 2 * 24 + 6 = 54.
            EXPECT_EQ(f->CommonToolPanel->height(), 2 * (oneRow - 6) + 6);
            EXPECT_GT(f->SimpleFilterL->y(), f->LayoutBtn->y());
        }
        // The next round opens a new main window, so this one is released first. g and f point
        // into it and must not be used after this.
        main.reset();
    }
}

// ---- the grouping tree -------------------------------------------------------------------------------------

QString GroupPacket(const std::vector<std::array<int, 4>> &rows) // key, parent, leaf, visible
{
    // Builds a table of group rows in memory and returns it as a Base64 packet for a canned reply.
    // The field definitions must be complete before CreateDataSet, and the appended values follow
    // their order. The level is not passed in but derived: a leaf gets 1, another row 0.
    TClientDataSet ds;
    ds.FieldDefs()->Add(QStringLiteral("PartnerId"), ftInteger, 0);
    ds.FieldDefs()->Add(QStringLiteral("Naziv"), ftWideString, 40);
    ds.FieldDefs()->Add(QStringLiteral("ParentId"), ftInteger, 0);
    ds.FieldDefs()->Add(QStringLiteral("grp__IsLeaf"), ftInteger, 0);
    ds.FieldDefs()->Add(QStringLiteral("grp__Visible"), ftInteger, 0);
    ds.FieldDefs()->Add(QStringLiteral("grp__Level"), ftInteger, 0);
    ds.CreateDataSet();
    for (const auto &r : rows)
        ds.AppendRecord({Variant(r[0]), Variant(QStringLiteral("Vrstica %1").arg(r[0])), Variant(r[1]), Variant(r[2]),
                         Variant(r[3]), Variant(r[2] == 1 ? 1 : 0)});
    return QString::fromLatin1(Base64Encode(ds.Data()));
}

TEST_F(GridData, AnOpenGroupStaysOpenAfterARefreshAtTheSameTreePosition)
{
    // The canned rows carry no town, so the view groups by none.
    Sql("UPDATE ksViewSpec SET FGroupBy = '0' WHERE ksViewId = 1");
    Sql("UPDATE ksView SET DisplayType = '4', TreePositionField = 'ParentId' WHERE ksViewId = 1");
    Open();
    TGlavni *g = main->CreateNewGlavni(main.get(), false, false, kPartnersScreen);
    g->WindowRequest().Body().Set_ksDMxId(kPartnersScreen);
    TGridFrame *f = g->MasterFrame;
    // The user had group 1 open; the server sends every group closed.
    Switch(2, "canned", GroupPacket({{1, 0, 0, 2}, {2, 1, 1, 1}, {3, 1, 1, 1}, {4, 0, 0, 1}, {5, 4, 1, 0}}));
    // The two canned replies are used in the order of insertion, the first by the arrangement and
    // this one by the refresh. In the visible column 2 is an open group, 1 a row that shows and 0
    // a row hidden under a closed group.
    Switch(2, "canned", GroupPacket({{1, 0, 0, 1}, {2, 1, 1, 0}, {3, 1, 1, 0}, {4, 0, 0, 1}, {5, 4, 1, 0}}));
    Arrange(f, 1, -1);
    ASSERT_EQ(f->DisplayType, 4);
    f->SimpleFilterBtnClick();
    TClientDataSet *ds = f->ClientDataSet.get();
    // The filter is lifted so that rows hidden in the tree, such as row 5, are listed as well.
    ds->SetFiltered(false);
    QStringList states;
    for (ds->First(); !ds->Eof(); ds->Next())
        states << QStringLiteral("%1:%2").arg(Key(f)).arg(ds->FieldByName(QStringLiteral("grp__Visible"))->AsInteger());
    states.sort();
    // Group 1 was sent closed and is opened again, from 1 to 2, which brings its children 2 and 3
    // from 0 to 1. Group 4 was not open before, so its child 5 stays at 0.
    EXPECT_EQ(states.join(' '), QStringLiteral("1:2 2:1 3:1 4:1 5:0"));
}

} // namespace
