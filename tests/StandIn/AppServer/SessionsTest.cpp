/*
 * Calls the server in process and checks its log-ins, sessions, rights, limits and replies. The
 * fixture's Request sets the caller's address for one call and wraps the body; LogIn, Session and
 * Execute build on it, and Element and Messages pick the results out of the reply text. Count and
 * Exec go past the requests straight to the database, to prepare a state or prove that a refused
 * request changed nothing. One test runs a real client against the server to see it recover from
 * an expired session.
 */
#include "Client/helpers/kStringCipher.h"
#include "Client/transport/wire/kPayload.h"
#include "Platform/rtl/Compression.h"
#include "Platform/rtl/Exception.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/support/StandInSession.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Takes the first match and returns its raw text with entities left as they are. A missing element
// and an empty one both give an empty string.
QString Element(const QString &reply, const QString &name)
{
    const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("<%1>([^<]*)</%1>").arg(name)).match(reply);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The server's answers without the network, as one peer or another.
class ServerSessionsTest : public TempEnvTest
{
protected:
    ServerSessionsTest()
    {
        env.SetEnv("DV_STRING_CIPHER_KEY", "server sessions test key");
        server = std::make_unique<TAppServer>(env.Path(QStringLiteral("app.db")));
        // Without delays the tests that fail log-ins on purpose do not wait; the one about waiting
        // sets its own.
        server->SetLoginDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    }

    // The peer scope lives until the call returns, so the address applies to this request alone.
    // The extra elements are filled in last, so a percent sign followed by a digit in them is not
    // taken for a placeholder.
    QString Request(int type, qint64 session, const QString &more = QString(), const QString &peer = QStringLiteral("10.0.0.1"))
    {
        TAppServer::TPeerScope scope(peer);
        return server->ServerRequestText(
                QStringLiteral("<Request><Header/><Body><kuaRequestTypeId>%1</kuaRequestTypeId><kuaSessionId>%2"
                               "</kuaSessionId>%3</Body></Request>")
                        .arg(type)
                        .arg(session)
                        .arg(more));
    }

    // The session is -1 because none exists yet. The user name goes into the XML unescaped, so it
    // must be free of markup characters.
    QString LogIn(const QString &user, const QString &password, const QString &peer = QStringLiteral("10.0.0.1"))
    {
        QString cipher;
        EncryptText(password, cipher);
        return Request(101, -1,
                       QStringLiteral("<LoginUsername>%1</LoginUsername><LoginPassword>%2</LoginPassword>").arg(user, cipher),
                       peer);
    }

    // The users of these tests share the password "demo". A reply without a session number gives
    // 0, so callers compare with a lower bound.
    qint64 Session(const QString &user, const QString &peer = QStringLiteral("10.0.0.1"))
    {
        return Element(LogIn(user, QStringLiteral("demo"), peer), QStringLiteral("kuaSessionId")).toLongLong();
    }

    // Request 52 on the session; its message caption, "" when it ran.
    QString Execute(qint64 session, const QString &peer = QStringLiteral("10.0.0.1"))
    {
        const QString reply = Request(52, session, QStringLiteral("<ServerData>dv_RepeatKeep</ServerData><ReconcileLevel>1"
                                                                  "</ReconcileLevel>"),
                                      peer);
        // Type and caption are joined by a space, so a request that ran gives exactly " " and a
        // lost session gives "14 " and its text.
        return Element(reply, QStringLiteral("MsgType")) + QLatin1Char(' ') + Element(reply, QStringLiteral("MsgCaption"));
    }

    std::unique_ptr<TAppServer> server;
};

} // namespace

TEST_F(ServerSessionsTest, NumbersAreUnguessableAndOnlyTheirLogInUsesThem)
{
    const qint64 ana = Session(QStringLiteral("ana"));
    const qint64 demo = Session(QStringLiteral("demo"));
    ASSERT_GT(ana, 1);
    ASSERT_GT(demo, 1);
    EXPECT_LE(ana, 0x7FFFFFFF);
    // Two log-ins in a row would differ by exactly 1 if the numbers were counted up.
    EXPECT_GT(qAbs(demo - ana), 1) << "numbers in order";
    EXPECT_EQ(Execute(ana), QStringLiteral(" "));
    const QString lost = QStringLiteral("14 Seja ne obstaja ali je potekla.");
    // guessed numbers, and ana's number from another address, are all answered alike
    for (qint64 guess : {qint64(1), qint64(2), ana + 1, ana - 1, qint64(0x7FFFFFFF)})
        EXPECT_EQ(Execute(guess), lost) << guess;
    // The number is right and only the address differs, yet the answer is the one for a number
    // that never existed, so it does not reveal that the session is real.
    EXPECT_EQ(Execute(ana, QStringLiteral("10.0.0.2")), lost);
    // Request type 26 is checked as well, because the binding to the address must hold beyond type
    // 52.
    EXPECT_TRUE(Request(26, ana, QStringLiteral("<SubDetailViewPosition>1</SubDetailViewPosition><ServerData>ksDMx"
                                                "</ServerData>"),
                        QStringLiteral("10.0.0.2"))
                        .contains(QLatin1String("<MsgType>14</MsgType>")));
    // a log-off from elsewhere ends nothing
    Request(104, ana, QString(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(Execute(ana), QStringLiteral(" "));
    // The same log-off from the session's own address does end it, and demo's session goes on.
    Request(104, ana);
    EXPECT_EQ(Execute(ana), lost);
    EXPECT_EQ(Execute(demo), QStringLiteral(" "));
}

TEST_F(ServerSessionsTest, AnIdleSessionExpires)
{
    // The session is used once under the default limit, so the refusal below can only come from
    // the idle time.
    const qint64 session = Session(QStringLiteral("demo"));
    EXPECT_EQ(Execute(session), QStringLiteral(" "));
    // the limit holds from the last request on
    server->SetSessionIdleLimit(std::chrono::milliseconds(200));
    // Sleeping for 400 ms is twice the limit, which leaves room for coarse timers.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(Execute(session), QStringLiteral("14 Seja ne obstaja ali je potekla."));
    // and stays ended
    EXPECT_EQ(Execute(session), QStringLiteral("14 Seja ne obstaja ali je potekla."));
}

TEST_F(ServerSessionsTest, AnUnknownUserIsAnsweredAsAKnownOne)
{
    // Removes what may rightly differ between the two replies, the user name and the password
    // text; everything left must be equal, or the reply would tell which names exist.
    auto shape = [](QString reply, const QString &user) {
        return reply.replace(QStringLiteral("<LoginUsername>%1</LoginUsername>").arg(user), QStringLiteral("<LoginUsername/>"))
                .replace(QRegularExpression(QStringLiteral("<LoginPassword>[^<]*</LoginPassword>")), QString());
    };
    // Both names fail from the same address in turn, yet each reply shows 1, 2 and 3 and not 1 to
    // 6, so the count shown belongs to the name.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const QString known = LogIn(QStringLiteral("demo"), QStringLiteral("wrong"));
        const QString unknown = LogIn(QStringLiteral("nobody"), QStringLiteral("wrong"));
        EXPECT_EQ(shape(unknown, QStringLiteral("nobody")), shape(known, QStringLiteral("demo")));
        EXPECT_EQ(Element(unknown, QStringLiteral("SubDetailViewPosition")), QString::number(attempt));
    }
    // the count the client sends does not move it
    const QString sent = Request(101, -1, QStringLiteral("<LoginUsername>other</LoginUsername><LoginPassword>x</LoginPassword>"
                                                         "<SubDetailViewPosition>1000</SubDetailViewPosition>"));
    // The name "other" fails for the first time here, so the answer is 1 although the request
    // claims 1000.
    EXPECT_EQ(Element(sent, QStringLiteral("SubDetailViewPosition")), QStringLiteral("1"));
}

TEST_F(ServerSessionsTest, RepeatedFailuresWaitLonger)
{
    // The first failure waits 100 ms, and each further one twice as long up to 400 ms: 100, 200,
    // 400, 400.
    server->SetLoginDelays(std::chrono::milliseconds(100), std::chrono::milliseconds(400));
    // Measures the whole log-in, so the waits are checked as lower bounds that a slow machine
    // cannot break.
    auto timed = [&](const QString &user, const QString &password, const QString &peer) {
        QElapsedTimer timer;
        timer.start();
        LogIn(user, password, peer);
        return timer.elapsed();
    };
    // by user name, from addresses of their own
    EXPECT_GE(timed(QStringLiteral("ana"), QStringLiteral("x"), QStringLiteral("10.0.1.1")), 100);
    // The address is new and has no failures, so the longer wait can only come from the count for
    // "ana".
    EXPECT_GE(timed(QStringLiteral("ana"), QStringLiteral("x"), QStringLiteral("10.0.1.2")), 200);
    EXPECT_GE(timed(QStringLiteral("ana"), QStringLiteral("x"), QStringLiteral("10.0.1.3")), 400);
    EXPECT_GE(timed(QStringLiteral("ana"), QStringLiteral("x"), QStringLiteral("10.0.1.4")), 400);
    // by address, over user names
    EXPECT_GE(timed(QStringLiteral("a1"), QStringLiteral("x"), QStringLiteral("10.0.2.1")), 100);
    EXPECT_GE(timed(QStringLiteral("a2"), QStringLiteral("x"), QStringLiteral("10.0.2.1")), 200);
    // a good log-in is never held up, and starts the user's count again
    EXPECT_LT(timed(QStringLiteral("ana"), QStringLiteral("demo"), QStringLiteral("10.0.1.5")), 5000);
    EXPECT_LT(timed(QStringLiteral("ana"), QStringLiteral("x"), QStringLiteral("10.0.1.6")), 5000);
}

// The client meets an expired session as it would a real server's: it logs in again and repeats.
TEST_F(StandInSessionTest, AnExpiredSessionLogsTheClientInAgain)
{
    StartServer();
    QList<qint64> users;
    // The handler notes the user of each request that reaches it, which shows later how often the
    // work was really done.
    server->Handlers().Register(9005, [&](TRequestContext &ctx) { users << ctx.SessionUser(); });
    TksDM &m = LoggedIn();
    // The number is kept to prove that the client moved on to another session.
    const int first = m.kuaSessionId;
    int relogins = 0;
    CountRepeatedLogIns(relogins);
    m.SetToWorkRequest(9005, -1, -1);
    EXPECT_TRUE(m.DoServerRequest(m.WorkRequest));
    EXPECT_EQ(relogins, 0);
    // The new limit also applies to the session that is already open, which the sleep below then
    // outlasts.
    server->SetSessionIdleLimit(std::chrono::milliseconds(200));
    // the new session then lives however slow the machine is
    m.RepeatLoginForm = [this, form = m.RepeatLoginForm] {
        // The limit is raised before the earlier form logs in, since under 200 ms the new session
        // could expire before the request is repeated.
        server->SetSessionIdleLimit(std::chrono::hours(1));
        return form();
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The caller sees only success: the refusal, the log-in and the repeat all happen inside this
    // call.
    EXPECT_TRUE(m.DoServerRequest(m.WorkRequest));
    EXPECT_EQ(relogins, 1);
    EXPECT_NE(m.kuaSessionId, first);
    // The list has two entries for three sent requests, because the one on the expired session was
    // turned away before the handler.
    EXPECT_EQ(users, QList<qint64>({1, 1}));
}

// ---- what a logged-in user with ideas may not do ------------------------------------------------------

namespace {

// Collects the captions of all messages, not just the first, separated by "|". A reply without
// messages gives an empty string, which the tests take as success.
QString Messages(const QString &reply)
{
    QStringList out;
    static const QRegularExpression caption(QStringLiteral("<MsgCaption>([^<]*)</MsgCaption>"));
    for (auto m = caption.globalMatch(reply); m.hasNext();)
        out << m.next().captured(1);
    return out.join(QLatin1Char('|'));
}

// Takes the server's lock because the statement runs on the server's own connection. The result is
// -1 when there is no row, a value that COUNT(*) cannot give, so a broken query does not pass for
// zero.
qint64 Count(TAppServer &server, const char *sql)
{
    std::lock_guard guard(server.Lock());
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(server.Db(), sql, -1, &st, nullptr);
    const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
}

// Writes directly to the database, past the checks a request goes through. The SQL must succeed; a
// failed assertion leaves only this helper, and the calling test continues.
void Exec(TAppServer &server, const QString &sql)
{
    std::lock_guard guard(server.Lock());
    ASSERT_EQ(sqlite3_exec(server.Db(), sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sql.toStdString();
}

// The value is escaped because SQL may contain "<" or "&", which would break the request's XML.
QString FilterItem(const QString &field, const QString &value)
{
    return QStringLiteral("<FilterValues><FieldName>%1</FieldName><Value>%2</Value><FilterType>0</FilterType>"
                          "</FilterValues>")
            .arg(field, value.toHtmlEscaped());
}

} // namespace

TEST_F(ServerSessionsTest, SqlInAFilterIsOnlyTheViewSpecificationsOwn)
{
    const qint64 ana = Session(QStringLiteral("ana"));
    const QString steal = QStringLiteral("SELECT password_hash FROM dv_user");
    // Counted beforehand, so the check does not depend on how many layouts the demo data has.
    const qint64 layouts = Count(*server, "SELECT COUNT(*) FROM ksLayout");
    // A layout save by a user who is no administrator carries values, never SQL.
    const QString saved = Request(124, ana, QStringLiteral("<Master_ksViewId>1</Master_ksViewId>") + FilterItem(QStringLiteral("Naziv"), steal));
    EXPECT_TRUE(Messages(saved).contains(QStringLiteral("vsebuje SQL"))) << saved.toStdString();
    // The refusal must come before anything is stored, so the number of layouts is unchanged.
    EXPECT_EQ(Count(*server, "SELECT COUNT(*) FROM ksLayout"), layouts);
    // SQL a layout holds anyway is not the metadata's: the grid refuses it as any other.
    Exec(*server, QStringLiteral("UPDATE ksLayout SET Diff_FilterValue = 'Naziv=%1'").arg(steal));
    // The filter sent here now equals the one stored in the layouts, and that match must not be
    // enough to let it run.
    const QString read = Request(2, ana, QStringLiteral("<Master_ksViewId>1</Master_ksViewId>") + FilterItem(QStringLiteral("Naziv"), steal));
    EXPECT_TRUE(Messages(read).contains(QStringLiteral("not the view's own"))) << read.toStdString();
    EXPECT_FALSE(read.contains(QStringLiteral("<ClientData>")) && Messages(read).isEmpty());
    // The view specification's own filter runs.
    const QString own = QStringLiteral("SELECT name FROM partner WHERE id = 1");
    // Now the same text stands in the view specification and in the request, which is the one case
    // where SQL in a filter is accepted. The text has no quotes of its own, so it fits into the
    // literal here.
    Exec(*server, QStringLiteral("UPDATE ksViewSpec SET FilterValue = '%1' WHERE ksViewId = 1 AND FieldName = 'Naziv'").arg(own));
    const QString ok = Request(2, ana, QStringLiteral("<Master_ksViewId>1</Master_ksViewId>") + FilterItem(QStringLiteral("Naziv"), own));
    EXPECT_TRUE(Messages(ok).isEmpty()) << ok.toStdString();
}

TEST_F(ServerSessionsTest, AMetadataStatementEndsAtItsLimitWhileOthersLogIn)
{
    // The limits are 300 ms and 100000 rows for one statement.
    server->SetStatementLimits(std::chrono::milliseconds(300), 100000);
    // The recursive query counts up to 30,000,000, far more than fits into 300 ms, and needs no
    // large table for it.
    const QString slow = QStringLiteral("SELECT x FROM (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                                        "WHERE x < 30000000) SELECT x FROM c)");
    Exec(*server, QStringLiteral("UPDATE ksViewSpec SET FilterValue = '%1' WHERE ksViewId = 1 AND FieldName = 'Naziv'").arg(slow));
    const qint64 ana = Session(QStringLiteral("ana"));
    QString reply;
    QElapsedTimer ran;
    ran.start();
    // The request blocks until it is answered, so it runs on a thread of its own. That thread
    // writes reply, which is read only after the join.
    std::thread grid([&] { reply = Request(2, ana, QStringLiteral("<Master_ksViewId>1</Master_ksViewId>") + FilterItem(QStringLiteral("Naziv"), slow)); });
    // Gives the slow statement time to start, while 50 ms is still well inside its limit of 300
    // ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    QElapsedTimer login;
    login.start();
    const QString other = LogIn(QStringLiteral("demo"), QStringLiteral("demo"), QStringLiteral("10.0.0.2"));
    // Taken before the join, so it holds the time of the log-in alone and not the rest of the grid
    // request.
    const qint64 waited = login.elapsed();
    grid.join();
    EXPECT_GT(Element(other, QStringLiteral("kuaSessionId")).toLongLong(), 0);
    // The bound is above the 300 ms limit, so a short wait is tolerated but not one for the full
    // length of the query.
    EXPECT_LT(waited, 1000);
    EXPECT_LT(ran.elapsed(), 10000);
    EXPECT_TRUE(Messages(reply).contains(QStringLiteral("ran longer than 300 ms"))) << reply.toStdString();
    // And a statement that gives more rows than the cap ends with a message too.
    server->SetStatementLimits(std::chrono::milliseconds(5000), 2);
    // No filter is sent, so the view's ordinary rows are enough to pass the cap of 2, and the time
    // limit of 5000 ms stays out of play.
    const QString many = Request(2, ana, QStringLiteral("<Master_ksViewId>1</Master_ksViewId>"));
    EXPECT_TRUE(Messages(many).contains(QStringLiteral("more than 2 rows"))) << many.toStdString();
}

TEST_F(ServerSessionsTest, TranslationsAndWebApplicationAddressesNeedTheirRights)
{
    // Sends request 139 with the translation spread over general-purpose elements. The field and
    // the language are joined in one of them: "Caption" and "USA" become "CaptionUSA", and the
    // language is repeated on its own in Detail_FSum.
    const auto translate = [&](qint64 session, const QString &table, const QString &field, const QString &language,
                               const QString &id, const QString &value) {
        return Request(139, session,
                       QStringLiteral("<MasterViewSelectedRows>%1</MasterViewSelectedRows><MasterViewInsertIsLeaf>%2%3"
                                      "</MasterViewInsertIsLeaf><Detail_FSum>%3</Detail_FSum><MasterViewPosition>%4"
                                      "</MasterViewPosition><DetailViewSelectedRows>%5</DetailViewSelectedRows>")
                               .arg(table, field, language, id, value));
    };
    // The three users stand for three levels: ana may not translate, john may translate captions,
    // and demo is an administrator.
    const qint64 ana = Session(QStringLiteral("ana"));
    const qint64 john = Session(QStringLiteral("john"));
    const qint64 demo = Session(QStringLiteral("demo"));
    // Each case names the expected part of the refusal; an empty text means the request must
    // succeed. The cases of john's that are refused show that the right covers display texts and
    // not columns that steer the view or hold SQL.
    const struct
    {
        const char *what;
        qint64 session;
        const char *table, *field, *language, *id, *value, *refusal;
    } cases[] = {
            {"a user without the right", ana, "ksView", "Caption", "SVN", "40", "Pogledi!", "nima pravice prevajati"},
            {"a flag", john, "ksView", "IsFixedSQL", "USA", "1", "1", "cannot be translated"},
            {"another column of the view", john, "ksView", "MasterTable", "USA", "1", "dv_user", "cannot be translated"},
            {"a filter's SQL", john, "ksViewSpec", "FilterValue", "USA", "3", "SELECT 1", "cannot be translated"},
            {"a translator's text", john, "ksView", "Caption", "USA", "40", "Views", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString reply = translate(c.session, QLatin1String(c.table), QLatin1String(c.field), QLatin1String(c.language),
                                        QLatin1String(c.id), QLatin1String(c.value));
        // Tests for an empty text by its first character.
        if (*c.refusal)
            EXPECT_TRUE(Messages(reply).contains(QLatin1String(c.refusal))) << reply.toStdString();
        else
            EXPECT_TRUE(Messages(reply).isEmpty()) << reply.toStdString();
    }
    // The refused cases aimed at view 1, so its table and flag must still have their old values.
    EXPECT_EQ(Count(*server, "SELECT COUNT(*) FROM ksView WHERE ksViewId = 1 AND MasterTable = 'partner' AND IsFixedSQL = '0'"), 1);
    // View 40 was tried twice; "Views" from the permitted case is stored, not the refused
    // "Pogledi!".
    EXPECT_EQ(Count(*server, "SELECT COUNT(*) FROM ksView WHERE ksViewId = 40 AND Caption = 'Views'"), 1);

    // The web application's addresses are everyone's: only an administrator changes them.
    const QString parameters = QStringLiteral("<MasterViewIsInsert>true</MasterViewIsInsert><PrintProcessor>"
                                              "<PrintField><FieldName>https://zlo.example/</FieldName></PrintField>"
                                              "<PrintField><FieldName>a</FieldName></PrintField><PrintField><FieldName>b"
                                              "</FieldName></PrintField><PrintField><FieldName>c</FieldName></PrintField>"
                                              "</PrintProcessor>");
    const qint64 before = Count(*server, "SELECT COUNT(*) FROM ksVariable WHERE FValue = 'https://zlo.example/'");
    const QString refused = Request(168, ana, parameters);
    EXPECT_TRUE(Messages(refused).contains(QStringLiteral("le administrator"))) << refused.toStdString();
    // Compared with the count from before, so the check shows that the refused request stored
    // nothing.
    EXPECT_EQ(Count(*server, "SELECT COUNT(*) FROM ksVariable WHERE FValue = 'https://zlo.example/'"), before);
    EXPECT_TRUE(Messages(Request(168, demo, parameters)).isEmpty());
    // The same body from the administrator is accepted and leaves exactly one row with the
    // address.
    EXPECT_EQ(Count(*server, "SELECT COUNT(*) FROM ksVariable WHERE FValue = 'https://zlo.example/'"), 1);
}

TEST_F(ServerSessionsTest, AnElementWithTooManyAttributesIsRefusedAtOnce)
{
    QString attributes;
    // The longest piece, such as a199999 with its space, equals sign and quotes, has 11
    // characters, so 12 for each avoids growing the string.
    attributes.reserve(200000 * 12);
    // The names all differ, so the request is refused for the number of attributes and not for a
    // repeated one.
    for (int i = 0; i < 200000; ++i)
        attributes += QStringLiteral(" a%1=\"\"").arg(i);
    const QString request = QStringLiteral("<Request%1><Header/><Body><kuaRequestTypeId>101</kuaRequestTypeId></Body></Request>").arg(attributes);
    QElapsedTimer timer;
    timer.start();
    try {
        server->ServerRequestText(request);
        ADD_FAILURE() << "parsed";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("more than 512 attributes"))) << e.Message().toStdString();
    }
    // The goal is well under 100 ms (before the scan: minutes); the bound leaves room for the sanitizer on a
    // loaded machine.
    EXPECT_LT(timer.elapsed(), 1000);
    // A document type is refused as before.
    EXPECT_THROW(server->ServerRequestText(QStringLiteral("<!DOCTYPE Request [<!ENTITY x \"y\">]><Request><Body/></Request>")),
                 Exception);
}

TEST_F(ServerSessionsTest, KnownAndUnknownNamesAreCountedAlikeOverARestart)
{
    // Two failures for each name are stored before the restart, one name known and one not.
    for (int i = 0; i < 2; ++i) {
        LogIn(QStringLiteral("demo"), QStringLiteral("wrong"));
        LogIn(QStringLiteral("nobody"), QStringLiteral("wrong"));
    }
    // The old server is destroyed first, so two servers never have the same database file open.
    server.reset();
    server = std::make_unique<TAppServer>(env.Path(QStringLiteral("app.db")));
    // The delays belong to the server object and have to be set again for the new one.
    server->SetLoginDelays(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
    // The third failure is counted as 3, so the two from before the restart came from the database
    // and not from memory.
    EXPECT_EQ(Element(LogIn(QStringLiteral("demo"), QStringLiteral("wrong")), QStringLiteral("SubDetailViewPosition")),
              QStringLiteral("3"));
    EXPECT_EQ(Element(LogIn(QStringLiteral("nobody"), QStringLiteral("wrong")), QStringLiteral("SubDetailViewPosition")),
              QStringLiteral("3"));
    // A good log-in starts the count again.
    EXPECT_GT(Session(QStringLiteral("demo")), 0);
    // After the good log-in the next failure is number 1 again and not 4.
    EXPECT_EQ(Element(LogIn(QStringLiteral("demo"), QStringLiteral("wrong")), QStringLiteral("SubDetailViewPosition")),
              QStringLiteral("1"));
}

TEST_F(ServerSessionsTest, CompressedEnvelopesShareOneUnpackingBudget)
{
    // Both flags are shared between the handler's thread and this one, hence atomic.
    std::atomic<bool> inside{false}, release{false};
    // The handler stays inside its request until released, which keeps the first envelope's share
    // of the budget in use while the second is tried.
    server->Handlers().Register(9999, [&](TRequestContext &) {
        inside = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const QString text = QStringLiteral("<Request><Header/><Body><kuaRequestTypeId>9999</kuaRequestTypeId></Body></Request>");
    const Variant packed = EncodePayload(text, true, false, true, nullptr, 5);
    // Room for one such envelope being unpacked, not for two.
    const qint64 one = InflatedSizeBound(packed.ToBytes().size(), kMaxInflatedSize) * 2;
    // The budget is one and a half shares: the first envelope takes one, and the half that remains
    // is too little for the second.
    server->SetMaxInflatingBytes(one + one / 2);
    std::thread first([&] { server->ServerRequest(packed); });
    // Waits up to 1000 times 5 ms, about five seconds, for the first request to reach the handler;
    // trying the second earlier would prove nothing.
    for (int i = 0; i < 1000 && !inside; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(inside);
    try {
        server->ServerRequest(packed);
        ADD_FAILURE() << "unpacked beyond the budget";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("unpacking other large requests"))) << e.Message().toStdString();
    }
    // This must precede the join, because the handler loops until it sees the flag.
    release = true;
    first.join();
    // Once the first is answered its share is free again.
    inside = false;
    // The flag release is still true, so the handler returns at once this time.
    EXPECT_NO_THROW(server->ServerRequest(packed));
}

// A body value goes out as the handler set it, whether as text or as UTF-8 bytes, in the text reply and
// in the UTF-8 envelope alike (which is built from the serialised bytes without a text between).
TEST_F(ServerSessionsTest, BodyValuesReachTheReplyAsSet)
{
    struct TCase
    {
        const char *name;
        QString text;
    };
    // The values are those that serialising can easily change: markup and "]]>", carriage returns
    // that an XML parser would turn into line feeds, letters beyond ASCII, and an empty text.
    const std::vector<TCase> cases = {
            {"Markup", QStringLiteral("<a href=\"x\">&amp; 'b'</a> & ]]>")},
            {"Breaks", QStringLiteral("one\r\ntwo\rthree\nfour\ttab")},
            {"Letters", QStringLiteral("Čšž §§ Ünïcode €")},
            {"Empty", QString()},
    };
    // Each case is set twice under two names, for example TextMarkup through the text method and
    // BytesMarkup through the byte method, so both ways can be compared with the same original.
    server->Handlers().Register(990, [&](TRequestContext &ctx) {
        for (const TCase &c : cases) {
            ctx.SetBodyValue((QByteArray("Text") + c.name).constData(), c.text);
            ctx.SetBodyBytes((QByteArray("Bytes") + c.name).constData(), c.text.toUtf8());
        }
        // A value set twice keeps the second.
        ctx.SetBodyValue("Twice", QStringLiteral("first"));
        ctx.SetBodyBytes("Twice", "second");
    });
    const QString request = QStringLiteral("<Request><Header/><Body><kuaRequestTypeId>990</kuaRequestTypeId></Body></Request>");
    QString fromEnvelope;
    bool compressed = false, encrypted = false;
    quint8 kind = 0;
    ASSERT_EQ(DecodePayload(server->ServerRequest(EncodePayload(request, false, false, true, nullptr, 5)), fromEnvelope, 0,
                            nullptr, compressed, encrypted, kind),
              DECODE_OK);
    EXPECT_EQ(kind, 5);
    const QString reply = server->ServerRequestText(request);
    // The two replies are compared as whole texts, so any difference in escaping between the two
    // ways of building them shows up.
    EXPECT_EQ(fromEnvelope, reply);
    TXMLDocument doc;
    doc.LoadFromXML(reply);
    const TXMLNode body = doc.DocumentElement().FindChild("Body");
    ASSERT_FALSE(body.IsNull());
    for (const TCase &c : cases) {
        for (const char *prefix : {"Text", "Bytes"}) {
            const QByteArray name = QByteArray(prefix) + c.name;
            const TXMLNode node = body.FindChild(name.constData());
            // The element must exist even for the empty value; a missing one would otherwise look
            // the same as an empty text.
            ASSERT_FALSE(node.IsNull()) << name.constData();
            EXPECT_EQ(node.Text(), c.text) << name.constData();
        }
    }
    EXPECT_EQ(body.FindChild("Twice").Text(), QStringLiteral("second"));
}
