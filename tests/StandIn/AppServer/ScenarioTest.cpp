// The stand-in's scripted dialogues and the web application's parameters, on request documents written
// here.
#include "Client/helpers/kStringCipher.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/Statement.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QRegularExpression>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

QStringList Elements(const QString &xml, const QString &name)
{
    QStringList out;
    auto it = QRegularExpression(QStringLiteral("<%1>([^<]*)</%1>").arg(name)).globalMatch(xml);
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

class ScenarioTest : public TempEnvTest
{
protected:
    ScenarioTest()
    {
        // The key is set before the server is built and before LogIn encrypts a password, so both
        // work under the same key.
        env.SetEnv("DV_STRING_CIPHER_KEY", "scenario test key");
        server = std::make_unique<TAppServer>(env.Path(QStringLiteral("app.db")));
        // Without delays, the repeated logins in these tests do not slow the run.
        server->SetLoginDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    }

    // The peer address applies while the call runs. The extra elements go in as raw XML, so a
    // caller has to pass well-formed text.
    QString Request(int type, const QString &more)
    {
        TAppServer::TPeerScope scope(QStringLiteral("10.0.0.1"));
        return server->ServerRequestText(
                QStringLiteral("<Request><Header/><Body><kuaRequestTypeId>%1</kuaRequestTypeId>%2</Body></Request>")
                        .arg(type)
                        .arg(more));
    }

    // Logs in with the password "demo" for whichever user is named; the session id -1 says that
    // there is no session yet. The extra elements carry the answers when a login is repeated after
    // a question.
    QString LogIn(const QString &user, const QString &more = QString())
    {
        QString cipher;
        EncryptText(QStringLiteral("demo"), cipher);
        return Request(101, QStringLiteral("<kuaSessionId>-1</kuaSessionId><LoginUsername>%1</LoginUsername>"
                                           "<LoginPassword>%2</LoginPassword>%3")
                                    .arg(user, cipher, more));
    }

    // Reads a stored variable straight from the database; "(none)" marks a missing row, which
    // differs from a stored empty value.
    QString Variable(const char *code)
    {
        TStatement s(server->Db(), "SELECT FValue FROM ksVariable WHERE Code = ?1");
        s.Bind(1, QString::fromLatin1(code));
        return s.Step() ? s.Text(0) : QStringLiteral("(none)");
    }

    // Held by pointer so that a test can destroy the server and open a new one on the same
    // database file.
    std::unique_ptr<TAppServer> server;
};

} // namespace

TEST_F(ScenarioTest, TheDemoAsksAnaUntilSheAnswersYes)
{
    // only with the demo's dialogues loaded
    EXPECT_TRUE(Elements(LogIn(QStringLiteral("ana")), QStringLiteral("MsgType")).isEmpty());
    // The login before this line brought no message, so the question that follows comes from the
    // loaded dialogues.
    server->Scenarios().LoadDatabase(server->Db());

    const QString asked = LogIn(QStringLiteral("ana"));
    EXPECT_EQ(Elements(asked, QStringLiteral("MsgType")), QStringList{QStringLiteral("5")});
    EXPECT_EQ(Elements(asked, QStringLiteral("ErrLevel")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(Elements(asked, QStringLiteral("kuaSessionId")), QStringList{QStringLiteral("-1")}); // no session yet
    // another user is not asked
    EXPECT_TRUE(Elements(LogIn(QStringLiteral("demo")), QStringLiteral("MsgType")).isEmpty());

    // the repeat with the answer logs her in, and she is not asked again, also after a restart
    const QString answered =
            LogIn(QStringLiteral("ana"), QStringLiteral("<ReconcileLevel>0</ReconcileLevel><ReconcileMessages><MsgType>5"
                                                        "</MsgType><MsgCode>ANA_PRAVILNIK</MsgCode><AnswerCode>1"
                                                        "</AnswerCode><Handled>true</Handled></ReconcileMessages>"));
    // If the element is missing, value(0) is an empty string, which converts to 0 and fails the
    // check.
    EXPECT_GT(Elements(answered, QStringLiteral("kuaSessionId")).value(0).toLongLong(), 1);
    // The old server is destroyed first; a plain assignment would build the new one while the old
    // one still had the database open.
    server.reset();
    server = std::make_unique<TAppServer>(env.Path(QStringLiteral("app.db")));
    // The dialogues are loaded into the new server too. Otherwise the silence below would merely
    // show that no question was loaded, not that her answer was kept.
    server->Scenarios().LoadDatabase(server->Db());
    EXPECT_TRUE(Elements(LogIn(QStringLiteral("ana")), QStringLiteral("MsgType")).isEmpty());
}

TEST_F(ScenarioTest, StepsFromAFileCarryEveryInputElement)
{
    const QString file = env.Path(QStringLiteral("scenario.json"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(R"([{"requestType": 52, "procedure": "dv_Vnos",
                  "messages": [{"MsgType": 8, "MsgCode": "V", "ErrLevel": 1, "FixedValue": "true",
                                "UserInputSpec": {"Title": "Znesek", "ksSfkId": 5, "Value": "10"}}]}])");
    // Closing writes out the buffered text before LoadFile opens the same path.
    out.close();
    server->Scenarios().LoadFile(file);
    // The step is chosen by request type 52 together with the procedure named in ServerData. It
    // answers although the request has no session, so the script takes its turn before the
    // handler's session check.
    const QString reply = Request(52, QStringLiteral("<ServerData>dv_Vnos</ServerData>"));
    EXPECT_EQ(Elements(reply, QStringLiteral("Title")), QStringList{QStringLiteral("Znesek")});
    EXPECT_EQ(Elements(reply, QStringLiteral("ksSfkId")), QStringList{QStringLiteral("5")});
    EXPECT_EQ(Elements(reply, QStringLiteral("FixedValue")), QStringList{QStringLiteral("true")});
    // The file gives no ReconcileLevel, so the 0 in the reply is the step's default.
    EXPECT_EQ(Elements(reply, QStringLiteral("ReconcileLevel")), QStringList{QStringLiteral("0")});
    // another procedure runs its handler (which needs a session)
    EXPECT_EQ(Elements(Request(52, QStringLiteral("<ServerData>dv_Drugo</ServerData>")), QStringLiteral("MsgType")),
              QStringList{QStringLiteral("14")});
    // Both requests are recorded, the one answered by the script and the one passed to the
    // handler.
    EXPECT_EQ(server->Scenarios().Received().size(), 2u);
    EXPECT_TRUE(server->Scenarios().LastReceived(52).contains(QStringLiteral("dv_Drugo")));

    // An object in place of the list of steps, a step without its request type, and text that is
    // not JSON.
    const char *bad[] = {"{}", "[{\"procedure\": \"x\"}]", "not json"};
    for (const char *text : bad) {
        // Truncating removes the previous text; otherwise the end of a longer one would remain
        // behind a shorter one.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        EXPECT_THROW(server->Scenarios().LoadFile(file), Exception) << text;
    }
    EXPECT_THROW(server->Scenarios().LoadFile(env.Path(QStringLiteral("missing.json"))), Exception);
}

TEST_F(ScenarioTest, AStepForAnObjectActivityAsksOnlyBeforeThatActivity)
{
    TScenarioStep step;
    step.RequestType = 102;
    // For this request type the step is matched by the activity's id within CurObject, written
    // after the "activity:" prefix.
    step.Procedure = QStringLiteral("activity:543");
    // The step belongs to level 0, the first round. A repeat sent with level 1 no longer matches,
    // which keeps the question from coming back after it is answered.
    step.ReconcileLevel = 0;
    step.Messages.push_back(TScenarioMessage::Make(8, 1, QStringLiteral("ROK_OPOMINA"), QStringLiteral("Opomin"))
                                    .Spec(QStringLiteral("ksSfkId"), QStringLiteral("3")));
    server->Scenarios().Add(step);
    // Varies the two values the match depends on: 543 at level 0 meets the step, while 542 at
    // level 0 and 543 at level 1 each miss it by one value.
    const auto run = [&](int activity, int level) {
        return Request(102, QStringLiteral("<ReconcileLevel>%1</ReconcileLevel><CurObject><ksObjectActivityId>%2"
                                           "</ksObjectActivityId></CurObject>")
                                    .arg(level)
                                    .arg(activity));
    };
    EXPECT_EQ(Elements(run(543, 0), QStringLiteral("MsgCode")), QStringList{QStringLiteral("ROK_OPOMINA")});
    // Another activity, and the repeat with the answer, go to the handler (which needs a session).
    EXPECT_FALSE(run(542, 0).contains(QStringLiteral("ROK_OPOMINA")));
    EXPECT_FALSE(run(543, 1).contains(QStringLiteral("ROK_OPOMINA")));
}

TEST_F(ScenarioTest, WebAppParametersAreTestedAndStored)
{
    // Request 168 is sent with a real session, taken from this login.
    const QString session = Elements(LogIn(QStringLiteral("demo")), QStringLiteral("kuaSessionId")).value(0);
    auto request = [&](const QString &more) {
        return Request(168, QStringLiteral("<kuaSessionId>%1</kuaSessionId>%2").arg(session, more));
    };
    // With MasterViewIsInsert false the request tests the address in Master_SortFields; no message
    // in the reply means that the test passed.
    EXPECT_TRUE(Elements(request(QStringLiteral("<MasterViewIsInsert>false</MasterViewIsInsert>"
                                                "<Master_SortFields>http://10.0.0.9</Master_SortFields>")),
                         QStringLiteral("MsgType"))
                        .isEmpty());
    // Switches the outcome of the internal test to failure, after which the same request must name
    // the address in its reply.
    sqlite3_exec(server->Db(), "UPDATE dv_meta SET value = 'fail' WHERE name = 'webapp_internal_test'", nullptr,
                 nullptr, nullptr);
    EXPECT_TRUE(request(QStringLiteral("<MasterViewIsInsert>false</MasterViewIsInsert><Master_SortFields>http://"
                                       "10.0.0.9</Master_SortFields>"))
                        .contains(QStringLiteral("http://10.0.0.9")));

    // Read before the save, so the check below can show that saving raised the row version.
    const QString before = Meta(server->Db(), "max_row_version");
    // The four values are told apart by position alone: application, address, second address,
    // internal address. Swapping two PrintField elements would store them under each other's
    // variables.
    const QString saved = request(QStringLiteral(
            "<MasterViewIsInsert>true</MasterViewIsInsert><PrintProcessor><PrintField><FieldName>App</FieldName>"
            "</PrintField><PrintField><FieldName>https://a</FieldName></PrintField><PrintField><FieldName>https://b"
            "</FieldName></PrintField><PrintField><FieldName>http://c</FieldName></PrintField></PrintProcessor>"));
    EXPECT_TRUE(Elements(saved, QStringLiteral("MsgType")).isEmpty()) << saved.toStdString();
    EXPECT_EQ(Variable("WebAppApplication"), QStringLiteral("App"));
    EXPECT_EQ(Variable("WebAppAddress"), QStringLiteral("https://a"));
    EXPECT_EQ(Variable("WebAppAddress2"), QStringLiteral("https://b"));
    EXPECT_EQ(Variable("WebAppInternalAddress"), QStringLiteral("http://c"));
    EXPECT_GT(Meta(server->Db(), "max_row_version"), before);
    // three fields are no save
    EXPECT_FALSE(Elements(request(QStringLiteral("<MasterViewIsInsert>true</MasterViewIsInsert><PrintProcessor>"
                                                 "<PrintField><FieldName>x</FieldName></PrintField></PrintProcessor>")),
                          QStringLiteral("MsgType"))
                         .isEmpty());
}
