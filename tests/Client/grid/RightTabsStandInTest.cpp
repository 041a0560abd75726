// The issued invoices' right tabs against the stand-in: "Dokument" shows the current invoice's document
// (request 154 for the invoice's record) and follows the row once it stays; "Partner" shows the page of
// the current invoice's partner.
#include "Client/controls/kPDFViewer.h"
#include "Client/screens/TGlavni.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "tests/Client/grid/GridStandIn.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>

#include <mutex>

namespace {

constexpr int kIssuedInvoicesScreen = 13;

// The partner's page is not loaded into a browser here: its address is what counts.
class RightTabsStandIn : public GridStandInTest
{
protected:
    void SetUp() override
    {
        GridStandInTest::SetUp();
        saved = TGridFrame::SpecialFrameSteps();
        TGridFrame::TSpecialFrameSteps &steps = TGridFrame::SpecialFrameSteps();
        steps.EnsureWebBrowser = [](TGridFrame &) {};
        steps.LoadPage = [this](TGridFrame &, const QString &url) { pages << url; };
        steps.CreateBrowser = [this](TGridFrame &, const QString &url, int) -> TChromiumBrowser * {
            pages << url;
            return nullptr;
        };
    }
    void TearDown() override
    {
        TGridFrame::SpecialFrameSteps() = saved;
        GridStandInTest::TearDown();
    }
    TGridFrame::TSpecialFrameSteps saved;
    QStringList pages;
};

TEST_F(RightTabsStandIn, TheDocumentFollowsTheInvoiceAndThePageItsPartner)
{
    TGlavni *g = OpenScreen(kIssuedInvoicesScreen);
    TGridFrame *master = g->MasterFrame, *right = g->RightFrame;
    ASSERT_EQ(master->LastRefreshOutcome, TGridFrame::TRefreshOutcome::Loaded) << master->ErrorLabel->text().toStdString();
    ASSERT_EQ(g->RightTabControl->count(), 2);
    EXPECT_EQ(g->RightTabControl->tabText(0), QStringLiteral("Dokument"));
    EXPECT_EQ(right->FrameType, 5);
    ASSERT_NE(right->pdfViewer, nullptr);
    EXPECT_GT(right->pdfViewer->PageCount(), 0) << "the first invoice's document";

    // Another invoice that stays current brings its own document.
    const int asked = ReceivedCount(154);
    master->ClientDataSet->Next();
    master->ShowDetailTimerTimer();
    EXPECT_EQ(ReceivedCount(154), asked + 1);
    EXPECT_GT(right->pdfViewer->PageCount(), 0);

    // The partner's page follows the invoice's partner.
    g->RightTabControl->setCurrentIndex(1);
    EXPECT_EQ(right->FrameType, 3);
    const QString partner = master->ClientDataSet->FieldByName(QStringLiteral("PartnerId"))->AsString();
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_TRUE(pages.last().endsWith(QStringLiteral("pages/partner.html?id=") + partner)) << pages.last().toStdString();
}

// A text-file tab: "SERVERFILE:" asks request 137 for the name alone and shows its text; a local file that
// does not exist sends nothing and leaves the text as it was.
TEST_F(RightTabsStandIn, AServerFileIsAskedByItsNameAndAMissingLocalFileNotAtAll)
{
    QFile file(env.Path(QStringLiteral("files/navodila.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Navodila za delo z računi.\n");
    file.close();
    TGlavni *g = OpenScreen(kIssuedInvoicesScreen);
    TGridFrame *right = g->RightFrame;
    ASSERT_NE(right, nullptr);
    right->FrameType = 4;

    const int before = ReceivedCount(137);
    right->MasterRecordConnections->SetText(QStringLiteral("SERVERFILE:navodila.txt"));
    right->ArrangeSpecialFrame();
    ASSERT_EQ(ReceivedCount(137), before + 1);
    ASSERT_NE(right->FileURLMemo, nullptr);
    EXPECT_EQ(right->FileURLMemo->toPlainText().trimmed(), QStringLiteral("Navodila za delo z računi."));
    {
        std::lock_guard guard(server->Lock());
        const QString sent = server->Scenarios().Received().back().Xml;
        EXPECT_TRUE(sent.contains(QStringLiteral("<ServerData>navodila.txt</ServerData>"))) << sent.toStdString();
    }

    right->MasterRecordConnections->SetText(env.Path(QStringLiteral("nikjer/navodila.txt")));
    right->RefreshSpecialFrame();
    EXPECT_EQ(ReceivedCount(137), before + 1) << "no request for a local file";
    EXPECT_EQ(right->FileURLMemo->toPlainText().trimmed(), QStringLiteral("Navodila za delo z računi."));
}

} // namespace
