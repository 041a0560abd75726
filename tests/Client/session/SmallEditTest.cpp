// The web application's parameters dialog against the stand-in, its address tests on a recording client
// of the managed library.
#include "Client/shell/SEdit.h"
#include "Client/helpers/kSystemVariables.h"
#include "Platform/data/ClientDataSet.h"
#include "tests/Client/transport/NetClient/NetClientSupport.h"
#include "tests/support/StandInSession.h"

#include <QLineEdit>

namespace {

class SmallEdit : public StandInSessionTest
{
protected:
    SmallEdit()
    {
        NewDataModule();
        EXPECT_TRUE(LogIn().Ok);
        dm->DoOnCreate(nullptr);
        EXPECT_TRUE(dm->DoAfterCreate(false, nullptr));
        dialog = std::make_unique<TSmallEdit>();
        dialog->MakeNetClient = [this] {
            auto client = std::make_unique<TNetClient>(nullptr, QString());
            TRecordingClient *fake = ConnectRecording(*client);
            fake->AddRef(); // read after the dialog freed its client
            fake->outs[NetClientDisp::NewServerLogin] = Variant(QString());
            fake->results[NetClientDisp::NewServerRequest] = Variant(statuses.value(int(clients.size()), 204));
            clients.push_back(fake);
            return client;
        };
        dialog->FormShow();
    }
    ~SmallEdit() override
    {
        dialog.reset();
        for (TRecordingClient *c : clients)
            c->Release();
    }

    QString VariableNow(const char *code)
    {
        TClientDataSetRecords variables(dm->ksVariableCDS.get());
        return GetVariableValue(QString::fromLatin1(code), &variables, false).ToString();
    }

    std::unique_ptr<TSmallEdit> dialog;
    std::vector<TRecordingClient *> clients;
    QList<int> statuses; // of the "LogOff", by the client's place in the order made; 204 when not given
};

} // namespace

TEST_F(SmallEdit, AnAddressThatDoesNotLogOffFailsTheTestThere)
{
    EXPECT_EQ(dialog->txtPrimaryURL->text(), QStringLiteral("https://web.sorvel.si/app"));
    statuses = {200};
    dialogs.AnswerMessageBox(IDOK);
    dialog->btnTestClick();
    EXPECT_EQ(dialogs.Last().Text,
              QStringLiteral("Testing primary address: https://web.sorvel.si/app\r\nServer returned: 200"));
    EXPECT_EQ(dialogs.Last().Caption, QStringLiteral("Napaka"));
    ASSERT_EQ(clients.size(), 1u); // the secondary address is never tested
    const TRecordedCall *params = clients[0]->Last(NetClientDisp::SetConnectionParameters);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->Values[0].ToString(), QStringLiteral("https://web.sorvel.si/app"));
    EXPECT_EQ(params->Values[1].ToString(), QStringLiteral("https://web.sorvel.si/app"));
    EXPECT_EQ(params->Values[4].ToString(), kStandInPassword); // in the clear for the call only

    // "Test / Save" stores nothing after a failed test
    statuses = {200, 204, 500}; // by the clients made so far
    dialog->txtApplication->setText(QStringLiteral("Drugo"));
    dialogs.AnswerMessageBox(IDOK);
    dialog->sOkBtnClick();
    EXPECT_EQ(dialog->ModalResult(), 0);
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Testing secondary address: ")));
    EXPECT_EQ(VariableNow("WebAppApplication"), QStringLiteral("SorvelWeb"));
}

TEST_F(SmallEdit, ASavedSetIsReadBackFromTheServer)
{
    dialog->txtApplication->setText(QStringLiteral("SorvelWeb2"));
    dialog->txtInternalURL->setText(QStringLiteral("http://10.0.0.99/app"));
    dialog->sOkBtnClick();
    EXPECT_EQ(dialog->ModalResult(), mrOk);
    EXPECT_EQ(clients.size(), 2u);
    EXPECT_EQ(VariableNow("WebAppApplication"), QStringLiteral("SorvelWeb2"));
    EXPECT_EQ(VariableNow("WebAppInternalAddress"), QStringLiteral("http://10.0.0.99/app"));
}
