// File messages against the stand-in server: its scripted pass sends a file in the download list and asks
// for files back, and its record of the documents received shows what the client answered.
#include "Client/session/TksDMMsgFilesRoots.h"
#include "tests/support/StandInSession.h"

#include <QFile>
#include <QFileInfo>

namespace {

// Drives one exchange from script to answer: Script queues what the server sends for a procedure,
// Execute starts that procedure with a request of type 52, and Answered looks up what the client
// wrote back. The steps must be queued before Execute runs.
class FileMessagesStandIn : public StandInSessionTest
{
protected:
    bool Execute(const QString &procedure)
    {
        TXMLDocument doc;
        IXMLRequest request = dm->GetNullRequest(doc);
        request.Body().Set_kuaRequestTypeId(52);
        request.Body().Set_ServerData(procedure);
        return dm->DoServerRequest(request);
    }
    // Each step is bound to a reconcile level. The tests use -1 for the first request and 0 for
    // the repeated one that carries the answers. The step is built first, so the lock is held only
    // while it is added.
    void Script(const QString &procedure, int level, std::vector<TScenarioMessage> messages,
                std::vector<QList<QPair<QString, QString>>> files = {})
    {
        TScenarioStep step;
        step.RequestType = 52;
        step.Procedure = procedure;
        step.ReconcileLevel = level;
        step.Messages = std::move(messages);
        step.DownloadFiles = std::move(files);
        std::lock_guard guard(server->Lock());
        server->Scenarios().Add(std::move(step));
    }
    QString Answered(int level, const char *code)
    {
        std::lock_guard guard(server->Lock());
        for (const TReceivedDocument &d : server->Scenarios().Received()) {
            if (d.RequestType != 52 || d.ReconcileLevel != level)
                continue;
            const QString open = QStringLiteral("<MsgCode>%1</MsgCode>").arg(QLatin1String(code));
            const qsizetype at = d.Xml.indexOf(open);
            const qsizetype answer = d.Xml.indexOf(QStringLiteral("<AnswerCode>"), at);
            if (at < 0 || answer < 0)
                continue;
            // 12 is the length of "<AnswerCode>".
            const qsizetype from = answer + 12;
            return d.Xml.mid(from, d.Xml.indexOf(QLatin1Char('<'), from) - from);
        }
        return QStringLiteral("<none>");
    }
};

} // namespace

TEST_F(FileMessagesStandIn, AListedFileIsWrittenAndSentBack)
{
    LoggedIn();
    const QString content = QString::fromLatin1(QByteArray("Izpisek 2024-03").toBase64());
    Script(QStringLiteral("dv_Datoteke"), -1,
           {TScenarioMessage::Make(23, 0, QStringLiteral("F23"), QStringLiteral("%TMPDIRPATH%izpisek.txt=0"))},
           {{{QStringLiteral("Path"), QStringLiteral("%TMPDIRPATH%")},
             {QStringLiteral("FileName"), QStringLiteral("izpisek.txt")},
             {QStringLiteral("FileContent"), content}}});
    // The repeat at level 0 needs a reply of its own, so a second step is queued.
    Script(QStringLiteral("dv_Datoteke"), 0, {TScenarioMessage::Make(7, 0, QString(), QString())});
    EXPECT_TRUE(Execute(QStringLiteral("dv_Datoteke")));
    const QString answer = Answered(0, "F23");
    const QByteArray raw = QByteArray::fromBase64(answer.toLatin1());
    ASSERT_GT(raw.size(), 4);
    // The four leading bytes of the packed form give way to the big-endian length qUncompress
    // expects: 0x0F is 15, the length of "Izpisek 2024-03".
    EXPECT_EQ(QByteArray(qUncompress(QByteArray::fromHex("0000000F") + raw.mid(4))), QByteArray("Izpisek 2024-03"));
    EXPECT_FALSE(QFileInfo::exists(SessionTempFolder(*dm) + QStringLiteral("izpisek.txt")));
}

TEST_F(FileMessagesStandIn, ARefusedPathIsToldToTheServer)
{
    LoggedIn();
    Script(QStringLiteral("dv_Datoteke"), -1,
           {TScenarioMessage::Make(22, 0, QStringLiteral("F22"), QStringLiteral("/etc/hostname"))});
    Script(QStringLiteral("dv_Datoteke"), 0, {TScenarioMessage::Make(7, 0, QString(), QString())});
    // Queued before the request, because the refusal box comes up while Execute is still running.
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_TRUE(Execute(QStringLiteral("dv_Datoteke")));
    EXPECT_EQ(Answered(0, "F22"), RefusedAnswer(QStringLiteral("/etc/hostname")));
}
