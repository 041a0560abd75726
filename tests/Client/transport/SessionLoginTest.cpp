#include "tests/support/StandInSession.h"

#include <sqlite3.h>

namespace {

class SessionLoginTest : public StandInSessionTest, public ::testing::WithParamInterface<TStandInConnection>
{
};


} // namespace

TEST_P(SessionLoginTest, LogInTakesTheSessionFromTheReply)
{
    TksDM &m = NewDataModule(GetParam());
    EXPECT_EQ(m.kuaSessionId, -1);
    const TLoginResult result = LogIn();
    ASSERT_TRUE(result.Ok) << result.ErrorText.toStdString();
    EXPECT_GT(m.kuaSessionId, 0);
    EXPECT_EQ(m.SQLDatabaseName, QStringLiteral("SorvelDemo"));
    EXPECT_EQ(m.SQLServerName, QStringLiteral("localhost"));
    EXPECT_EQ(m.UserName, QStringLiteral("demo"));
    EXPECT_EQ(m.kusUserId, 1);
    EXPECT_EQ(m.UserLongName, QStringLiteral("Demo Uporabnik"));
    EXPECT_EQ(m.UserIsAdmin, QStringLiteral("1"));
    EXPECT_EQ(m.DBSchemaPrefix, QStringLiteral("dbo."));
    EXPECT_EQ(m.ClientLookType, QStringLiteral("1"));
    EXPECT_FALSE(m.ClassicView);
    EXPECT_EQ(m.Language, QStringLiteral("SVN"));
    EXPECT_GT(m.LoginTime.Value(), 0);
    // the metadata's versions for the cache
    EXPECT_TRUE(m.Server_StructureVersions.contains(QStringLiteral("ksView="))) << m.Server_StructureVersions.toStdString();
    // Sixteen hex digits spell out eight bytes, so a shorter value would mean that leading zeros
    // were lost.
    EXPECT_EQ(m.MAX_kRowVersionHex.size(), 16);
    // the session keeps the password only enciphered
    EXPECT_FALSE(m.Password.isEmpty());
    EXPECT_NE(m.Password, kStandInPassword);
    EXPECT_FALSE(m.WorkRequest.IsNull());
    EXPECT_EQ(m.WorkRequest.Body().kuaSessionId(), m.kuaSessionId);
    // the user's own plain preferences, not another user's
    EXPECT_EQ(m.UserPreferences.Text(), QStringLiteral("OdpirajVNovemZavihku=1\r\n"));
}

TEST_P(SessionLoginTest, WrongPasswordIsRefusedAndCounted)
{
    TksDM &m = NewDataModule(GetParam());
    TLoginResult result = LogIn(kStandInUser, QStringLiteral("nope"));
    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.ErrorText, QStringLiteral("Napačno uporabniško ime ali geslo."));
    EXPECT_EQ(m.kuaSessionId, -1);
    // The first count is only required to be at least 1; the next failure must then raise it by
    // exactly one, e.g. from 1 to 2.
    const int first = result.NumWrongPwd;
    EXPECT_GE(first, 1);
    result = LogIn(kStandInUser, QStringLiteral("still wrong"));
    EXPECT_EQ(result.NumWrongPwd, first + 1);
    // Two refusals do not lock the user out: the same data module can still log in.
    result = LogIn();
    EXPECT_TRUE(result.Ok) << result.ErrorText.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Connections, SessionLoginTest,
                         ::testing::Values(TStandInConnection::Http, TStandInConnection::Dll),
                         [](const auto &info) { return info.param == TStandInConnection::Http ? "Http" : "Dll"; });

TEST_F(StandInSessionTest, LogOffEndsTheSessionWhenTheDataModuleGoes)
{
    LoggedIn();
    // The id is copied first because the data module is destroyed on the next line, and the query
    // needs it afterwards.
    const int session = dm->kuaSessionId;
    dm.reset();
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(server->Db(), "SELECT ended FROM dv_session WHERE id = ?1", -1, &stmt, nullptr);
    sqlite3_bind_int(stmt, 1, session);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // The column has to be read before sqlite3_finalize, which destroys the statement together
    // with its current row.
    EXPECT_NE(sqlite3_column_type(stmt, 0), SQLITE_NULL);
    sqlite3_finalize(stmt);
}
