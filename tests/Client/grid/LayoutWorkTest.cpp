// Saving, deleting, renaming and starting layouts against the stand-in server in this process: the
// request type of each level, what the server keeps, and the work request's context afterwards.
#include "Client/grid/GridMetadata.h"
#include "Client/grid/TGridFrame.h"
#include "Client/screens/TGlavni.h"
#include "Client/session/TNameValueList.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLDocument.h"
#include "StandIn/AppServer/Statement.h"
#include "tests/Client/shell/MainWindowSession.h"

#include <QLabel>
#include <QToolButton>

#include <mutex>

namespace {

// Runs the layout operations of the grid frames on an opened demo screen and compares their
// traces: the requests the server counted, the rows in its database, and the client's own metadata
// and request bodies. A test selects a layout by writing its id into the frame's request body and
// then calling DoArrange, which makes it the current layout. Dialog answers are queued before the
// call that opens the box. The server shares this process, so the helpers hold its lock while they
// touch its database.
class LayoutWork : public MainWindowSessionTest
{
protected:
    static constexpr int kPartnersScreen = 11;
    TGlavni *OpenScreen()
    {
        Open();
        return OpenDemoScreen(kPartnersScreen);
    }
    QString ServerText(const QString &sql)
    {
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), sql.toUtf8());
        return st.Step() ? st.Text(0) : QStringLiteral("<none>");
    }
    // Leaves a row for one use (times 1) in the server's switch table, bound by request type and
    // kind. The lock ends with the method, before the test sends the request that should meet the
    // switch.
    void Switch(int requestType, const char *kind)
    {
        std::lock_guard guard(server->Lock());
        TStatement st(server->Db(), "INSERT INTO dv_grid_switch (request_type, kind, times) VALUES (?1, ?2, 1)");
        st.Bind(1, qint64(requestType));
        st.Bind(2, QString::fromLatin1(kind));
        st.Step();
    }
    // The tab's start layout in the user's local metadata.
    int LocalStartLayout(int screenView)
    {
        // Searches by moving the cursor of the client's shared table, which stays on the row
        // found. A tab that is missing gives -2, distinct from the -1 that stands for no layout.
        TClientDataSet *views = dm->ksScreenViewCDS.get();
        for (views->First(); !views->Eof(); views->Next())
            if (views->FieldByName(QStringLiteral("ksScreenViewId"))->AsInteger() == screenView)
                return views->FieldByName(QStringLiteral("ksLayoutId"))->AsInteger();
        return -2;
    }
    // The work request's context elements, which go back to -1 after every layout operation.
    std::string WorkContext()
    {
        // Two values come from the body and three from its edit context, joined by spaces, so one
        // string comparison covers the five elements.
        const TXMLBody body = dm->WorkRequest.Body();
        const TXMLEditContext c = body.EditContext();
        return QStringLiteral("%1 %2 %3 %4 %5")
                .arg(body.ksProgTreeId())
                .arg(body.Original_ksProgTreeId())
                .arg(c.Source_ksScreenViewId())
                .arg(c.Source_ksScreenViewLayoutId())
                .arg(c.Source_DD_ksViewSpecId())
                .toStdString();
    }
};

TEST_F(LayoutWork, EachLevelSavesWithItsRequestTypesAndTheServerKeepsTheLists)
{
    TGlavni *g = OpenScreen();
    const struct
    {
        TGridFrame *frame;
        int save, saveAs;
    } cases[] = {{g->MasterFrame, 123, 124}, {g->RightFrame, 125, 126}, {g->SubDetailFrame, 136, 135}};
    // Detached before the loop, so the third case arranges and saves the sub-detail grid without a
    // parent frame.
    g->SubDetailFrame->ParentFrame = nullptr;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.save);
        const TXMLBody body = c.frame->GetRequest().Body();
        // Each level has its own pair of view and layout elements in the request, so the ids must
        // go into the pair of the frame under test.
        if (c.frame->IsMasterView) {
            body.Set_Master_ksViewId(1);
            body.Set_Master_ksLayoutId(7);
        } else if (c.frame->IsSubDetailView) {
            body.Set_SubDetail_ksViewId(1);
            body.Set_SubDetail_ksLayoutId(7);
        } else {
            body.Set_Detail_ksViewId(1);
            body.Set_Detail_ksLayoutId(7);
        }
        c.frame->DoArrange(nullptr, false, false, false, nullptr, -1, false, false);
        // Without this the save below could go to some other layout than 7, the one whose row is
        // read back.
        ASSERT_EQ(c.frame->Current_ksLayoutId, 7);
        // The counts are compared as differences, so requests sent earlier do not disturb them.
        const int saves = ReceivedCount(c.save), savesAs = ReceivedCount(c.saveAs);
        // The three levels save into the same layout 7, so the text carries the request type: the
        // detail level must replace "Naziv=123" with "Naziv=125", and a leftover from the level
        // before cannot pass.
        c.frame->Current_Diff_DisplayWidth->SetText(QStringLiteral("Naziv=%1").arg(c.save));
        const size_t arranged = c.frame->ArrangeCalls.size();
        c.frame->SaveLayout(false);
        EXPECT_EQ(ReceivedCount(c.save), saves + 1);
        EXPECT_EQ(c.frame->ArrangeCalls.size(), arranged + 1);
        EXPECT_TRUE(ServerText(QStringLiteral("SELECT Diff_DisplayWidth FROM ksLayout WHERE ksLayoutId = 7"))
                            .startsWith(QStringLiteral("Naziv=%1").arg(c.save)));
        c.frame->SaveLayout(true);
        EXPECT_EQ(ReceivedCount(c.saveAs), savesAs + 1);
    }
    // three new layouts of the user, named after the one they came from, in the metadata the client has
    EXPECT_EQ(ServerText(QStringLiteral("SELECT COUNT(*) FROM ksLayout WHERE kusUserId = 1 AND Caption LIKE 'Moji partnerji (%'")),
              QStringLiteral("3"));
    // The highest id is the copy saved last. The client must find it in its own metadata before
    // the caption is read from that table. The third copy ends in (4), which fits numbering that
    // starts at 2.
    ASSERT_TRUE(dm->LocateLayout(ServerText(QStringLiteral("SELECT MAX(ksLayoutId) FROM ksLayout")).toInt()));
    EXPECT_EQ(MetaText(dm->ksLayoutCDS.get(), "Caption"), QStringLiteral("Moji partnerji (4)"));
}

TEST_F(LayoutWork, ARefusedSaveStartsNoUpdateNorArrangement)
{
    TGlavni *g = OpenScreen();
    TGridFrame *f = g->MasterFrame;
    ASSERT_TRUE(f->ClientDataSet->Active());
    // The switch is set after the screen has opened, and the answer to the error box is queued
    // before the save, because the box comes up inside that call.
    Switch(123, "refused");
    dialogs.AnswerMessageBox(IDOK);
    const size_t arranged = f->ArrangeCalls.size();
    f->SaveLayout(false);
    EXPECT_NE(f->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded);
    EXPECT_EQ(f->ArrangeCalls.size(), arranged);
}

// The steps build on each other: a copy is made, renamed and deleted, then a second copy becomes
// the start layout and is deleted in turn, and last a rename is refused.
TEST_F(LayoutWork, DeleteRenameAndStartGoThroughTheWorkRequestAndResetItsContext)
{
    TGlavni *g = OpenScreen();
    TGridFrame *f = g->MasterFrame;
    ASSERT_TRUE(f->ClientDataSet->Active()) << f->ErrorLabel->text().toStdString();
    const int screenView = f->Current_ksScreenViewId;
    // COALESCE turns a tab without a start layout into -1, so the text can be compared directly
    // with the layout id in the request after the delete.
    const QString startBefore = ServerText(QStringLiteral("SELECT COALESCE(ksLayoutId, -1) FROM ksScreenView WHERE ksScreenViewId = %1").arg(screenView));
    // a layout of the user's own to work on
    f->SaveLayout(true);
    const int own = ServerText(QStringLiteral("SELECT MAX(ksLayoutId) FROM ksLayout")).toInt();
    f->GetRequest().Body().Set_Master_ksLayoutId(own);
    f->DoArrange(nullptr, false, false, false, nullptr, -1, false, false);
    ASSERT_EQ(f->Current_ksLayoutId, own);

    // rename: the name goes in ClientData
    dm->InputValueWizard = [](const QString &, const QString &, const QString &, int kind, QString &value) {
        // Stands in for the name dialog: it fills in the new name and returns true as if the user
        // had confirmed.
        EXPECT_EQ(kind, 1);
        value = QStringLiteral("Partnerji po abecedi");
        return true;
    };
    f->RenameLayoutBtnClick();
    EXPECT_EQ(ServerText(QStringLiteral("SELECT Caption FROM ksLayout WHERE ksLayoutId = %1").arg(own)),
              QStringLiteral("Partnerji po abecedi"));
    EXPECT_EQ(f->LayoutBtn->text(), QStringLiteral("Partnerji po abecedi"));
    EXPECT_EQ(WorkContext(), "-1 -1 -1 -1 -1");

    // another layout deleted: the grid goes to the tab's start layout
    dialogs.AnswerMessageBox(IDYES);
    f->DeleteLayoutBtnClick();
    EXPECT_EQ(ServerText(QStringLiteral("SELECT COUNT(*) FROM ksLayout WHERE ksLayoutId = %1").arg(own)), QStringLiteral("0"));
    // The deleted copy was not the start layout, so the request falls back to the one the tab had
    // at the beginning.
    EXPECT_EQ(QString::number(f->GetRequest().Body().Master_ksLayoutId()), startBefore);
    EXPECT_EQ(dm->WorkRequest.Body().Master_ksScreenViewId(), -1);
    EXPECT_EQ(WorkContext(), "-1 -1 -1 -1 -1");

    // the start layout deleted: the base layout
    f->SaveLayout(true);
    const int second = ServerText(QStringLiteral("SELECT MAX(ksLayoutId) FROM ksLayout")).toInt();
    f->GetRequest().Body().Set_Master_ksLayoutId(second);
    f->DoArrange(nullptr, false, false, false, nullptr, -1, false, false);
    dialogs.AnswerMessageBox(IDYES);
    f->SetAsStartLayoutPupClick();
    // the start layout is the user's own: the tab's shared one stays for everybody else
    EXPECT_EQ(ServerText(QStringLiteral("SELECT ksLayoutId FROM dv_user_start_layout WHERE ksScreenViewId = %1").arg(screenView)),
              QString::number(second));
    EXPECT_EQ(ServerText(QStringLiteral("SELECT COALESCE(ksLayoutId, -1) FROM ksScreenView WHERE ksScreenViewId = %1").arg(screenView)),
              startBefore);
    // The client's own row must name the new start layout too, although the server's shared row
    // for the tab stays as it was.
    EXPECT_EQ(LocalStartLayout(screenView), second);
    dialogs.AnswerMessageBox(IDYES);
    f->DeleteLayoutBtnClick();
    // Here the deleted layout was itself the start layout, so the frame ends on -1 and does not
    // return to the tab's shared start layout.
    EXPECT_EQ(f->GetRequest().Body().Master_ksLayoutId(), -1);
    EXPECT_EQ(f->Current_ksLayoutId, -1);

    // a refused request leaves the context reset too, and the frame as it was
    f->Current_ksLayoutId = 99999;
    dialogs.AnswerMessageBox(IDOK);
    const size_t arranged = f->ArrangeCalls.size();
    f->RenameLayoutBtnClick();
    EXPECT_EQ(f->ArrangeCalls.size(), arranged);
    EXPECT_EQ(WorkContext(), "-1 -1 -1 -1 -1");
}

} // namespace
