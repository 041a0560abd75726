// The main window's commands against the stand-in server: the about box, the tree menu's "Odpri zapis",
// the start timer's B2B receives, the settings menu, the pipe's application information, page messages and
// remote assistance.
#include "Client/ClientVersion.h"
#include "Client/controls/TChromiumBrowser.h"
#include "Client/grid/TGridFrame.h"
#include "Client/shell/MainpCommandRules.h"
#include "Client/transport/kWebConnection.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/ui/ScriptedDialogService.h"
#include "tests/Client/shell/MainWindowSession.h"
#include "tests/support/B2BServiceFake.h"

#include <QAction>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class MainWindowCommandsTest : public MainWindowSessionTest
{
protected:
    // A node below the root with the given data.
    QTreeWidgetItem *AddChild(TMain &m, int parentScreen, int originalTreeId, const QString &text)
    {
        TNodeValues v;
        v.ksProgramModuleId = 2;
        v.ksDMxId = 5;
        v.ksScreenId = 1;
        // Below the root (DMx 1) a node's own id is its program-tree id.
        v.ksProgTreeId = originalTreeId;
        v.Text = text;
        QTreeWidgetItem *node = m.AddNode(m.TreeView, m.TreeView->topLevelItem(0), v);
        NodeInfoOf(node)->Parent_ksScreenId = parentScreen;
        return node;
    }
};

TEST_F(MainWindowCommandsTest, AboutBoxForAnAdministratorAndAUser)
{
    TMain &m = Open();
    const QString admin = m.AboutBoxContent();
    EXPECT_TRUE(admin.startsWith(QLatin1String("Podatki o odjemalcu\r\nVerzija: "))) << admin.toStdString();
    // A program file without a version block still shows the program's own version, not "0".
    EXPECT_TRUE(admin.startsWith(QLatin1String("Podatki o odjemalcu\r\nVerzija: ") + ClientVersion::ProgramVersionText() +
                                 QLatin1String("\r\n")))
            << admin.toStdString();
    EXPECT_NE(ClientVersion::ProgramVersionText(), QLatin1String("0"));
    EXPECT_TRUE(admin.contains(QStringLiteral("Podatki o strežniku\r\nVerzija: 3.12.0.0\r\nDatum: 01.12.2026 10:00:00\r\n")))
            << admin.toStdString();
    EXPECT_TRUE(admin.contains(QLatin1String("Protokol: ") + dm->ConnectionType + QLatin1String("\r\n")));
    EXPECT_TRUE(admin.contains(QStringLiteral("Lokacija strežnika: ") + dm->WebConnection->URL() + QLatin1String("\r\n")));
    EXPECT_TRUE(admin.contains(QLatin1String("SQL baza: ") + dm->SQLDatabaseName + QLatin1String("\r\n")));
    EXPECT_TRUE(admin.endsWith(QStringLiteral("\r\nDemo strežnik organizacije Sorvel d.o.o.\r\n")));

    dm->UserIsAdmin = QStringLiteral("0");
    const QString user = m.AboutBoxContent();
    EXPECT_TRUE(user.contains(QLatin1String("Verzija: 3.12.0.0")));
    EXPECT_FALSE(user.contains(QLatin1String("Protokol:")));
    EXPECT_FALSE(user.contains(QLatin1String("SQL baza:")));
    EXPECT_FALSE(user.contains(QStringLiteral("Lokacija strežnika:")));
}

// John works in English: every line of the about box comes through the session's localisation, line by
// line as its ids say.
TEST_F(MainWindowCommandsTest, AboutBoxInTheSessionsLanguage)
{
    CreatedSession(QStringLiteral("john"));
    ASSERT_EQ(dm->Language, QStringLiteral("USA"));
    TMain &m = Open();
    dm->UserIsAdmin = QStringLiteral("1");
    const QString text = m.AboutBoxContent();
    for (const char *line : {"Client\r\n", "\r\nServer\r\n", "\r\nDate: 01.12.2026 10:00:00\r\n", "\r\nProtocol: ",
                             "\r\nServer location: ", "\r\nServer kind: ", "\r\nSQL server: ", "\r\nSQL database: "})
        EXPECT_TRUE(text.contains(QLatin1String(line))) << line << " in " << text.toStdString();
    for (const char *slovenian : {"Podatki o", "Datum:", "Protokol:", "Lokacija", "Vrsta", "strežnik:", "baza:"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(slovenian))) << slovenian << " in " << text.toStdString();
}

TEST_F(MainWindowCommandsTest, OpenRecordOnANodeWhoseParentScreenHasNoViewsSaysSo)
{
    TMain &m = Open();
    m.ClickedNode = AddChild(m, 123, 1, QStringLiteral("Brez pogledov"));
    m.TreePopupMenuPopup();
    EXPECT_EQ(m.CommandActions.value(QStringLiteral("ShowTreeNodeDataPup"))->text(), QStringLiteral("Odpri \"Brez pogledov\""));
    dialogs.AnswerMessageBox(IDOK);
    m.ShowTreeNodeDataPupClick();
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("ksScreenId 123 not found in local metadata."));
}

TEST_F(MainWindowCommandsTest, TheStartTimerReceivesTheB2BGroupsInTreeOrder)
{
    Sql("INSERT INTO ksVariable (ksVariableId, Code, Caption, ksSfkId, FValue) VALUES "
        "(3990, 'ReceiveOnStart', 'Prevzem ob zagonu', 1, '1')");
    TB2BServiceInstall service(env.Path(QStringLiteral("b2b")));
    service->rounds[QStringLiteral("VRP2")] = {{"<a/>", QStringLiteral("V1"), 2}, {"<b/>", QStringLiteral("V2"), 1},
                                               {"<c/>", QStringLiteral("V3"), 0}};
    TMain &m = Open();
    dm->SelectedCertificateThumbprint = QStringLiteral("AB12");
    AddChild(m, 1, 5000716, QStringLiteral("Odgovori VRP"));
    AddChild(m, 1, 5000740, QStringLiteral("Odgovori SMO"));
    ASSERT_EQ(dm->VariableText(QStringLiteral("ReceiveOnStart")), QStringLiteral("1"));
    dialogs.AnswerMessageBox(IDOK); // "VRP2: Število prevzetih sporočil: 3"
    m.StartTimerTimer();
    // VRP2 three times until nothing waits, then SMO2 once, whose queue is empty (no box at start).
    EXPECT_EQ(service->areas, QStringList({QStringLiteral("VRP2"), QStringLiteral("VRP2"), QStringLiteral("VRP2"),
                                           QStringLiteral("SMO2")}));
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("VRP2: Število prevzetih sporočil: 3")));
    EXPECT_TRUE(m.ProgramStarted);

    // A later tick for a subject area receives its group alone; an unknown one receives nothing.
    m.ReceiveOnlyForSubjectArea = QStringLiteral("XYZ");
    m.StartTimerTimer();
    EXPECT_TRUE(m.ReceiveOnlyForSubjectArea.isEmpty());
    EXPECT_EQ(service->areas.size(), 4);
    m.ReceiveOnlyForSubjectArea = QStringLiteral("SMO2");
    m.StartTimerTimer();
    EXPECT_EQ(service->areas.last(), QStringLiteral("SMO2"));
    EXPECT_EQ(service->areas.size(), 5);
}

TEST_F(MainWindowCommandsTest, TheSettingsMenuSwitchesTreeLooksAndTheMessagesPane)
{
    TMain &m = Open();
    m.DezaDizuMenuPopup();
    QAction *autoHide = m.CommandActions.value(QStringLiteral("DrevoMinimiziranoPup"));
    ASSERT_TRUE(autoHide->isVisible());
    autoHide->trigger();
    EXPECT_EQ(m.Current_TREEVIEW, 3);
    EXPECT_EQ(dm->TreeViewLookType, 3);
    m.CommandActions.value(QStringLiteral("DrevoPup"))->trigger();
    EXPECT_EQ(m.Current_TREEVIEW, 2);

    // Without the messages grid's request the pane stays hidden.
    ASSERT_TRUE(m.DezaDizuRequest.IsNull());
    m.DezaDizuDesnoPupClick(2);
    EXPECT_EQ(m.Current_DEZADIZU_POSITION, 0);
    EXPECT_TRUE(m.PanelSpodnjaStran->isHidden());
    m.DezaDizuRequest = dm->GetNullRequest(*m.DezaDizuRequestDoc);
    // The request names the pane's view as the after-show step does (the demo's partners view stands in).
    m.DezaDizuRequest.Body().Set_ksProgramModuleId(15);
    m.DezaDizuRequest.Body().Set_Detail_ksViewId(1);
    m.DezaDizuRequest.Body().Set_Detail_ksLayoutId(1);
    m.DezaDizuFrame->Current_ksProgramModuleId = 15;
    m.DezaDizuDesnoPupClick(2);
    EXPECT_FALSE(m.PanelSpodnjaStran->isHidden());
    EXPECT_EQ(m.DezaDizuFrame->parentWidget(), m.PanelSpodnjaStran);
    EXPECT_EQ(dm->GetFromCurrentUser(QStringLiteral("DezaDizuPosition")), QStringLiteral("2"));
    dm->SetToCurrentUser(QStringLiteral("DezaDizuFrame_Height"), QStringLiteral("180"));
    m.DezaDizuDesnoPupClick(1);
    EXPECT_TRUE(m.PanelSpodnjaStran->isHidden());
    EXPECT_EQ(m.DezaDizuFrame->parentWidget(), m.PanelLevaStranW);
    EXPECT_EQ(m.DezaDizuFrame->height(), 180);
    m.DezaDizuDesnoPupClick(0);
    EXPECT_TRUE(m.DezaDizuFrame->isHidden());
    m.DezaDizuMenuPopup();
    EXPECT_TRUE(m.CommandActions.value(QStringLiteral("DezaDizuSkritoPup"))->isChecked());
}

TEST_F(MainWindowCommandsTest, ApplicationInfoPageMessagesAndRemoteAssistance)
{
    TMain &m = Open();
    const QString info = m.GetApplicationInfo();
    EXPECT_EQ(info, ApplicationInfoText(dm->SQLDatabaseName, dm->SQLServerName, dm->ConnectionType, dm->WebConnection->URL(),
                                        dm->ApplicationFriendlyName));
    EXPECT_EQ(info.count(QLatin1Char(';')), 5);
    EXPECT_TRUE(info.endsWith(QLatin1Char(';')));

    // An activity runs only for a page of the session server's origin.
    TChromiumBrowser foreign;
    foreign.LoadedUrl = QStringLiteral("http://elsewhere.example/page");
    QString result, status;
    m.HandleBrowserPageMessage(&foreign, QStringLiteral("ExecuteObjectActivity"), QStringLiteral("<x/>"), result, status);
    EXPECT_EQ(status, QStringLiteral("Error"));
    EXPECT_TRUE(dm->ExecutedActions.isEmpty());

    // Remote assistance opens only a web address, never a file or a program.
    QList<QUrl> opened;
    m.OpenRemoteAssistance = [&opened](const QUrl &u) {
        opened << u;
        return true;
    };
    dm->ksVariableCDS->Append();
    dm->ksVariableCDS->FieldByName(QStringLiteral("ksVariableId"))->SetAsInteger(3991);
    dm->ksVariableCDS->FieldByName(QStringLiteral("Code"))->SetAsString(QStringLiteral("RemoteAssistanceClientURL"));
    dm->ksVariableCDS->FieldByName(QStringLiteral("ksSfkId"))->SetAsInteger(1);
    dm->ksVariableCDS->FieldByName(QStringLiteral("FValue"))->SetAsString(QStringLiteral("file:///bin/sh"));
    dm->ksVariableCDS->Post();
    dialogs.AnswerMessageBox(IDOK);
    m.PomocNaDaljavoBtnClick();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(dialogs.Last().Text.contains(QLatin1String("file:///bin/sh")));
    dm->ksVariableCDS->Edit();
    dm->ksVariableCDS->FieldByName(QStringLiteral("FValue"))->SetAsString(QStringLiteral("https://pomoc.example.org/seja"));
    dm->ksVariableCDS->Post();
    m.PomocNaDaljavoBtnClick();
    EXPECT_EQ(opened, QList<QUrl>({QUrl(QStringLiteral("https://pomoc.example.org/seja"))}));
}

} // namespace
