/*
 * Runs several servers on databases of their own and compares them by counting rows through SQL.
 * The first server's counts are the measure for the later ones, so it must be read before it is
 * changed.
 */
#include "StandIn/AppServer/AppServer.h"
#include "tests/support/TestEnvironment.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

class DemoSeed : public TempEnvTest
{
protected:
    // Gives the first column of the first row, or -1 without a row. A failed prepare leaves a null
    // statement, which SQLite's step rejects and finalize ignores, so it ends as -1 too.
    static qint64 Number(TAppServer &server, const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(server.Db(), sql, -1, &st, nullptr), SQLITE_OK) << sql;
        const qint64 n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return n;
    }

    static void Run(TAppServer &server, const char *sql)
    {
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(server.Db(), sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        // The message is allocated by SQLite and must be freed by it; null is allowed.
        sqlite3_free(error);
    }
};

// A process makes its later fresh databases from the first one's seed: each still starts as the demo,
// whatever an earlier server changed in its own, and a database that exists keeps what it holds.
TEST_F(DemoSeed, EachFreshDatabaseStartsAsTheDemoAndAnExistingOneKeepsItsRows)
{
    const char *partners = "SELECT COUNT(*) FROM partner";
    const char *schema = "SELECT COUNT(*) FROM sqlite_master";
    const char *renamed = "SELECT COUNT(*) FROM partner WHERE name = 'Spremenjen'";
    qint64 demoPartners = 0;
    qint64 demoSchema = 0;
    {
        // The block closes this server before the others start.
        TAppServer first(env.Path(QStringLiteral("first.db")));
        demoPartners = Number(first, partners);
        demoSchema = Number(first, schema);
        ASSERT_GT(demoPartners, 0);
        // The rename comes before the insert, so the new row keeps "Nov": with 10 partners, the
        // reopened file has 11 rows, 10 of them renamed.
        Run(first, "UPDATE partner SET name = 'Spremenjen'; INSERT INTO partner (code, name) VALUES ('NOV', 'Nov');");
    }
    for (const char *name : {"second.db", "third.db"}) {
        SCOPED_TRACE(name);
        TAppServer fresh(env.Path(QString::fromLatin1(name)));
        EXPECT_EQ(Number(fresh, partners), demoPartners);
        EXPECT_EQ(Number(fresh, schema), demoSchema);
        EXPECT_EQ(Number(fresh, renamed), 0);
        EXPECT_EQ(Number(fresh, "PRAGMA foreign_keys"), 1);
        EXPECT_EQ(Number(fresh, "SELECT COUNT(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"), 0);
    }
    TAppServer again(env.Path(QStringLiteral("first.db")));
    EXPECT_EQ(Number(again, partners), demoPartners + 1);
    EXPECT_EQ(Number(again, renamed), demoPartners);
}

} // namespace
