// The cache against the stand-in server: log-ons that fetch everything, nothing or only what changed,
// deletions, unknown tables, damaged packets and the retry, a synchronisation cut off half-way, the deferred
// update, and the data module's steps around it.
#include "Client/helpers/kFieldDefs.h"
#include "Client/helpers/kLocalization.h"
#include "Client/session/TksDM.h"
#include "Platform/rtl/AnsiText.h"
#include "StandIn/AppServer/MetadataHandlers.h"
#include "tests/Client/session/CacheTestUtil.h"
#include "tests/support/StandInSession.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

namespace {

// One synchronisation request. Tables holds the names asked for, separated by semicolons. Versions
// holds name=version lines for what the client already has, and is empty when it vouches for
// nothing.
struct TExchange
{
    int Pass = 0;
    QString Tables;
    QString Versions;
};

// Wraps the server's synchronisation handler so that a test can see which passes a log-on made,
// and can tamper with a reply or the database in between. The other helpers compare the server's
// tables with the files and logs the client leaves in its cache folder.
class CacheSyncTest : public StandInSessionTest
{
protected:
    void SetUp() override
    {
        StartServer();
        // Every synchronisation exchange is recorded as the server sees it.
        const TRequestHandler sync = *server->Handlers().Find(26);
        // The wrapper takes the handler's place under the same number and keeps its own copy of
        // the original, which still does the real work.
        server->Handlers().Register(26, [this, sync](TRequestContext &ctx) {
            {
                // The lock covers the recording alone and is released before the original handler
                // runs, so a test reading the record does not wait for a whole reply.
                std::lock_guard guard(recordLock);
                exchanges.push_back({ctx.BodyValue("SubDetailViewPosition").toInt(), ctx.BodyValue("ServerData"),
                                     ctx.BodyValue("SubDetailViewSelectedRows")});
            }
            sync(ctx);
            // Runs once the reply has been built. A hook can therefore edit that reply, or change
            // the database too late for this exchange to carry the change.
            if (afterSync)
                afterSync(ctx);
        });
    }

    // A log-on as the login form makes it: log-in, the session's steps, the cache update.
    TksDM &LogOn(const QString &user = kStandInUser, bool forceRefresh = false)
    {
        {
            // Emptied first, so that Passes() afterwards describes this log-on alone.
            std::lock_guard guard(recordLock);
            exchanges.clear();
        }
        return CreatedSession(user, forceRefresh);
    }

    // Returns a copy made under the lock, so the caller can index into it while the server may
    // still be recording.
    std::vector<TExchange> Exchanges()
    {
        std::lock_guard guard(recordLock);
        return exchanges;
    }

    // Gives the pass numbers in order of arrival: "1 2 3 4" for a plain update, "1 1 2 3 4" when
    // pass 1 was repeated, and an empty string when the server was not asked at all.
    QString Passes()
    {
        QStringList passes;
        for (const TExchange &e : Exchanges())
            passes << QString::number(e.Pass);
        return passes.join(QLatin1Char(' '));
    }

    // ASSERT_EQ returns from the enclosing function, so this has to be void. A failed statement is
    // reported, but the calling test carries on.
    void Sql(const char *sql)
    {
        char *error = nullptr;
        ASSERT_EQ(sqlite3_exec(server->Db(), sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }

    // The structure version the server holds for a table.
    int ServerStructureVersion(const char *table)
    {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(server->Db(), "SELECT structure_version FROM dv_metadata_table WHERE name = ?1", -1, &stmt, nullptr);
        // SQLITE_STATIC makes SQLite use the caller's string without copying it, so the string
        // must live until the statement is finalized.
        sqlite3_bind_text(stmt, 1, table, -1, SQLITE_STATIC);
        sqlite3_step(stmt);
        const int version = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        return version;
    }

    int ServerCount(const QString &table)
    {
        sqlite3_stmt *stmt = nullptr;
        // SQLite cannot bind a table name as a parameter, so the name is joined into the text.
        // Callers pass fixed names from this file.
        const QByteArray sql = (QStringLiteral("SELECT COUNT(*) FROM ") + table).toUtf8();
        sqlite3_prepare_v2(server->Db(), sql.constData(), -1, &stmt, nullptr);
        sqlite3_step(stmt);
        const int count = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
        return count;
    }

    // LocalTablesPath ends with a slash, so the name is simply appended. The result follows the
    // current data module and means something once that module has set its path.
    QString File(const QString &name) const { return dm->LocalTablesPath + name; }

    // A file that cannot be opened gives "<missing>", which tells it apart from an empty one in a
    // failed check.
    QString ReadText(const QString &name) const
    {
        QFile f(File(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
    }

    // Every table file of the cache with its bytes.
    std::map<QString, QByteArray> CacheFiles() const
    {
        // The pattern takes in the table files alone. The version list and the logs stay out, as
        // the logs carry times and would differ after each update.
        std::map<QString, QByteArray> files;
        for (const QFileInfo &info : QDir(dm->LocalTablesPath).entryInfoList({QStringLiteral("_*.is")}, QDir::Files))
            files[info.fileName()] = FileBytes(info.filePath());
        return files;
    }

    // Guards the exchanges, which the server's handler writes and the test reads. The afterSync
    // hook is not covered, so tests set it before the log-on that uses it.
    std::mutex recordLock;
    std::vector<TExchange> exchanges;
    std::function<void(TRequestContext &)> afterSync;
};

// Tables expected to be open and on disk after an update. ksLocalization is also requested in pass
// 1 but is not listed here; tests look at it through ksLocalizationCDS.
const QStringList AllTables{"ksSfk", "ksVariable", "ksDMx", "ksScreen", "ksScreenView", "ksScreenViewReport",
                            "ksScreenViewLayout", "ksScreenViewObjAct", "ksView", "ksLayout", "ksEditTab",
                            "ksEditTabObjAct", "ksViewSpec", "ksObject", "ksReport", "ksObjectStatus",
                            "ksObjectActivity", "ksProgramModule", "ksImageIndex", "kusUserPreference"};

// Starts with no cache at all. Pass 1 takes most tables together, while ksLayout, ksViewSpec and
// ksReport each have a pass of their own, which later tests use to aim a fault at one pass.
TEST_F(CacheSyncTest, AFirstLogOnFetchesEverythingInFourPasses)
{
    TksDM &m = LogOn();
    const auto sent = Exchanges();
    // An ASSERT, because the lines below index the four recorded exchanges.
    ASSERT_EQ(Passes(), QStringLiteral("1 2 3 4"));
    EXPECT_EQ(sent[0].Tables, QStringLiteral("ksSfk;ksVariable;ksDMx;ksScreen;ksScreenView;ksScreenViewReport;"
                                             "ksScreenViewLayout;ksScreenViewObjAct;ksView;ksEditTab;ksEditTabObjAct;"
                                             "ksObject;ksObjectStatus;ksObjectActivity;ksProgramModule;ksImageIndex;"
                                             "kusUserPreference;ksLocalization"));
    EXPECT_EQ(sent[1].Tables, QStringLiteral("ksLayout"));
    EXPECT_EQ(sent[2].Tables, QStringLiteral("ksViewSpec"));
    EXPECT_EQ(sent[3].Tables, QStringLiteral("ksReport"));
    // Nothing was held, so nothing was vouched for.
    EXPECT_EQ(sent[0].Versions, QString());

    // The last two folders are the user and the language, so two users or two languages on one
    // computer do not share cache files.
    EXPECT_TRUE(m.LocalTablesPath.endsWith(QStringLiteral("/Sorvel/ClientData/localhost/SorvelDemo/Metadata/demo/SVN/")))
            << m.LocalTablesPath.toStdString();
    for (const QString &t : AllTables) {
        EXPECT_TRUE(m.FindLocalTable(t)->Active()) << t.toStdString();
        // For kusUserPreference the expected number is a fixed 3, not the row count of the
        // server's table.
        EXPECT_EQ(m.FindLocalTable(t)->RecordCount(), t == QLatin1String("kusUserPreference") ? 3 : ServerCount(t))
                << t.toStdString();
        EXPECT_TRUE(QFile::exists(File(QLatin1Char('_') + t + QStringLiteral(".is")))) << t.toStdString();
    }
    EXPECT_TRUE(m.ksLocalizationCDS->Active());
    // Each pass writes a log of its own, and the END line shows that the pass ran through.
    for (int pass = 1; pass <= 4; ++pass)
        EXPECT_TRUE(ReadText(QStringLiteral("LastLoad_Pass%1.txt").arg(pass)).contains(QLatin1String(": END")));
    const QString pass1 = ReadText(QStringLiteral("LastLoad_Pass1.txt"));
    EXPECT_TRUE(pass1.contains(QLatin1String(": START\r\n")));
    EXPECT_TRUE(pass1.contains(QLatin1String(": Lokalne tabele odprte\r\n")));
    EXPECT_TRUE(pass1.contains(QLatin1String(": Lokalne tabele jezika odprte\r\n")));
    EXPECT_TRUE(pass1.contains(QLatin1String(": ksView, whole\r\n")));
    EXPECT_TRUE(pass1.contains(QLatin1String(": ksView, OK\r\n")));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: START"))
                        .match(pass1).hasMatch());
    // The version list as the server gave it, in the 8-bit code page.
    QFile versions(File(QStringLiteral("LocalVersions.txt")));
    ASSERT_TRUE(versions.open(QIODevice::ReadOnly));
    const QByteArray bytes = versions.readAll();
    EXPECT_EQ(bytes, ToAnsi(MetadataVersionText(server->Db()) + MetadataUserVariableLines(server->Db())));
    // Byte A7 is the section sign in the 8-bit code page. In UTF-8 a C2 byte would stand before
    // the second sign, and this match would fail.
    EXPECT_TRUE(bytes.contains("\xA7MAX_kRowVersion\xA7="));
    EXPECT_FALSE(m.LoadingMetadata);

    // What the steps after the update made of the tables.
    EXPECT_EQ(m.StructureVersions.Value(QStringLiteral("2")), QStringLiteral("002.052"));
    // The module holds 002.052, which is not below the 002.049 asked for, so the check passes.
    EXPECT_TRUE(m.CheckModuleStructure(2, QStringLiteral("002.049")));
    EXPECT_EQ(m.Images.size(), 33);
    EXPECT_EQ(m.nnImages.Value(QStringLiteral("3")), QStringLiteral("2"));
    // Transparency may arrive as an alpha channel or as a separate mask, and either will do.
    EXPECT_TRUE(m.Images.at(0).hasAlphaChannel() || !m.Images.at(0).mask().isNull());
    EXPECT_TRUE(m.AdvancedClientFeatures);
    EXPECT_EQ(m.ksViewSpecCDS->IndexName(), QStringLiteral("kFOrder"));
    EXPECT_EQ(m.ksVariableCDS->IndexName(), QStringLiteral("kCode"));
    EXPECT_TRUE(m.FixedSQL_Exists_On_View);
    EXPECT_TRUE(m.ksReport_GenerateDocumentJe);
}

// The log-in itself tells the client the server's versions, so when they agree with the cached
// list no synchronisation request is needed.
TEST_F(CacheSyncTest, ASecondLogOnWithTheSameVersionsOpensTheFiles)
{
    LogOn();
    const auto before = CacheFiles();
    TksDM &m = LogOn();
    EXPECT_EQ(Passes(), QString());
    ASSERT_FALSE(m.UpdateLog.isEmpty());
    // The reason for doing nothing is the last line in the update log.
    EXPECT_TRUE(m.UpdateLog.last().endsWith(QStringLiteral(": Posodobitev ni potrebna."))) << m.UpdateLog.last().toStdString();
    for (const QString &t : AllTables)
        EXPECT_TRUE(m.FindLocalTable(t)->Active()) << t.toStdString();
    EXPECT_EQ(m.ksScreenCDS->RecordCount(), ServerCount(QStringLiteral("ksScreen")));
    // Byte for byte the same, so opening the cache must not rewrite its files with different
    // content.
    EXPECT_EQ(CacheFiles(), before);
    EXPECT_EQ(m.Images.size(), 33);
    // Asked again without force, there is still nothing to do.
    EXPECT_FALSE(m.UpdateLocalTables(false, nullptr));
    EXPECT_EQ(Passes(), QString());
}

// One changed row and two deleted rows in two tables. The update still runs all four passes, but
// the changes are merged into the tables already held instead of replacing them.
TEST_F(CacheSyncTest, AChangedRowFetchesOnlyThatTablesChanges)
{
    LogOn();
    // Not const, because the comparison below uses operator[], which a const map does not offer.
    auto before = CacheFiles();
    Sql("UPDATE ksView SET Caption = 'Poslovni partnerji' WHERE ksViewId = 1");
    Sql("DELETE FROM ksScreenViewObjAct WHERE ksScreenViewObjActId IN (4, 6)");
    TksDM &m = LogOn();
    ASSERT_EQ(Passes(), QStringLiteral("1 2 3 4"));
    // The client vouched for every table it holds.
    EXPECT_TRUE(Exchanges()[0].Versions.contains(QStringLiteral("\r\nksViewSpec=%1\r\n").arg(ServerStructureVersion("ksViewSpec"))));
    ASSERT_TRUE(m.ksViewCDS->Locate(QStringLiteral("ksViewId"), Variant(1), 0));
    EXPECT_EQ(m.ksViewCDS->FieldByName(QStringLiteral("Caption"))->AsString(), QStringLiteral("Poslovni partnerji"));
    // Rows 4 and 6 are gone while 5 stays in its place near the end, so the merge removed exactly
    // the deleted rows and kept the order of the others. That leaves 32 rows, the number also
    // checked in the file.
    EXPECT_EQ(TableRows(m.ksScreenViewObjActCDS.get(), QStringLiteral("ksScreenViewObjActId")),
              (QStringList{"1", "2", "3", "340", "341", "342", "343", "344", "345", "346", "347", "348", "349", "350", "543",
                           "490", "491", "492", "493", "494", "495", "690", "691", "692", "10601", "10602", "1020", "1021", "5", "260", "261",
                           "262"}));
    const QString pass1 = ReadText(QStringLiteral("LastLoad_Pass1.txt"));
    // A merged table is logged with its number of records, while a replaced one is logged as
    // "whole". That word must therefore be absent from the entire log.
    EXPECT_TRUE(pass1.contains(QLatin1String(": ksView, 1 records\r\n")));
    EXPECT_TRUE(pass1.contains(QLatin1String(": ksScreenViewObjAct, 2 records (delete)\r\n")));
    EXPECT_FALSE(pass1.contains(QLatin1String("whole")));
    EXPECT_TRUE(ReadText(QStringLiteral("LastLoad_Pass3.txt")).contains(QLatin1String(": Ni novih metapodatkov")));
    // Only the two changed tables were written again.
    const auto after = CacheFiles();
    // Compares two truths: the bytes are unchanged exactly when the file is neither of the two.
    // For _ksView.is the right side is false, so its bytes must differ; for _ksSfk.is it is true,
    // so they must match. A file that is new would be compared with empty bytes and fail.
    for (const auto &[name, bytes] : after)
        EXPECT_EQ(bytes == before[name], name != QLatin1String("_ksView.is") && name != QLatin1String("_ksScreenViewObjAct.is"))
                << name.toStdString();
    // The client ends at the server's highest row version, which is where its next update starts
    // from.
    EXPECT_EQ(m.MAX_kRowVersionHex, MetadataMaxRowVersionHex(server->Db()));
    EXPECT_EQ(FileRows(File(QStringLiteral("_ksScreenViewObjAct.is")), QStringLiteral("ksScreenViewObjActId")).size(), 32);
}

// A cached row version higher than the server's cannot belong to this state of the database, so
// asking for changes since then would find nothing. The client has to drop what it holds and fetch
// whole tables.
TEST_F(CacheSyncTest, ALocalRowVersionAheadOfTheServersFetchesEverything)
{
    LogOn();
    QFile versions(File(QStringLiteral("LocalVersions.txt")));
    ASSERT_TRUE(versions.open(QIODevice::ReadOnly));
    QByteArray text = versions.readAll();
    versions.close();
    text.replace(QRegularExpression(QStringLiteral("\xA7MAX_kRowVersion\xA7=[0-9A-F]+")).pattern().toLatin1(), "");
    // Decoded first so that the section signs can be matched as characters. The new value is the
    // largest signed 64-bit number, which puts the client ahead of whatever the server holds.
    const QString list = FromAnsi(text).replace(QRegularExpression(QStringLiteral("§MAX_kRowVersion§=[0-9A-F]+")),
                                                QStringLiteral("§MAX_kRowVersion§=7FFFFFFFFFFFFFFF"));
    ASSERT_TRUE(versions.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Encoded back to the 8-bit code page, the form in which the client keeps this list.
    versions.write(ToAnsi(list));
    // Closed before the log-on so that the changed bytes are flushed and the client reads them.
    versions.close();
    TksDM &m = LogOn();
    ASSERT_EQ(Passes(), QStringLiteral("1 2 3 4"));
    // No version is stated although every file is still there, which is what makes the server send
    // whole tables.
    EXPECT_EQ(Exchanges()[0].Versions, QString());
    const QString pass1 = ReadText(QStringLiteral("LastLoad_Pass1.txt"));
    EXPECT_TRUE(pass1.contains(QStringLiteral(": Lokalna max verzija (7FFFFFFFFFFFFFFF) je večja od tiste iz baze (")))
            << pass1.toStdString();
    EXPECT_TRUE(pass1.contains(QLatin1String(": ksScreen, whole")));
    EXPECT_EQ(m.ksScreenCDS->RecordCount(), ServerCount(QStringLiteral("ksScreen")));
}

// Nothing has changed between the two log-ons, so without the forced refresh the second would make
// no exchange. With it, the held versions are not stated and each table comes whole again.
TEST_F(CacheSyncTest, UpdatingTheLocalDataAtLogOnFetchesEverythingAgain)
{
    LogOn();
    TksDM &m = LogOn(kStandInUser, true);
    ASSERT_EQ(Passes(), QStringLiteral("1 2 3 4"));
    EXPECT_EQ(Exchanges()[0].Versions, QString());
    EXPECT_TRUE(ReadText(QStringLiteral("LastLoad_Pass3.txt")).contains(QLatin1String(": ksViewSpec, whole")));
    EXPECT_EQ(m.ksViewSpecCDS->RecordCount(), ServerCount(QStringLiteral("ksViewSpec")));
}

TEST_F(CacheSyncTest, ItemsOfTablesTheClientDoesNotCacheAreSkipped)
{
    // Puts an item for an uncached table at the front of the pass 1 reply, closed by the "@@@"
    // separator. Standing first, it also shows that skipping it does not lose the items behind it.
    afterSync = [](TRequestContext &ctx) {
        if (ctx.BodyValue("SubDetailViewPosition") == QLatin1String("1"))
            ctx.SetBodyValue("ClientData", QStringLiteral("@@ksWebForm:ALL:") +
                                                   TestPortion(TestPacket(QStringLiteral("ksWebFormId:i"), {{1}})) +
                                                   QStringLiteral("@@@") + ctx.BodyValue("ClientData"));
    };
    TksDM &m = LogOn();
    EXPECT_EQ(Passes(), QStringLiteral("1 2 3 4"));
    EXPECT_EQ(m.ksScreenCDS->RecordCount(), ServerCount(QStringLiteral("ksScreen")));
    EXPECT_TRUE(QFile::exists(File(QStringLiteral("_ksSfk.is"))));
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("_ksWebForm.is"))));
    // The version list is written, so a skipped item does not count as a failure of the update.
    EXPECT_TRUE(QFile::exists(File(QStringLiteral("LocalVersions.txt"))));
}

TEST_F(CacheSyncTest, ADamagedPacketIsAskedForOnceMore)
{
    // The 1 is the number of damaged replies: the first answer for ksScreen is spoilt and the
    // repeated one is good.
    server->SetMetadataFault(QStringLiteral("ksScreen"), 1);
    TksDM &m = LogOn();
    auto sent = Exchanges();
    ASSERT_EQ(Passes(), QStringLiteral("1 1 2 3 4"));
    // The repeat asks for the failed table alone; the other tables of the pass are already merged.
    EXPECT_EQ(sent[1].Tables, QStringLiteral("ksScreen"));
    EXPECT_EQ(m.ksScreenCDS->RecordCount(), ServerCount(QStringLiteral("ksScreen")));
    const QString pass1 = ReadText(QStringLiteral("LastLoad_Pass1.txt"));
    EXPECT_TRUE(pass1.contains(QLatin1String(": ksScreen, Invalid data packet")));
    EXPECT_TRUE(pass1.contains(QLatin1String(": Ponovitev pridobivanja metapodatkov za naslednje tabele: ksScreen\r\n")));
    // The table's version line is in the list again after the good reply, so the next log-on will
    // not fetch it once more.
    EXPECT_EQ(m.nnLocalVersions->Value(QStringLiteral("ksScreen")), QStringLiteral("1"));

    // With a warm cache the retry states every version but the failed table's, which then comes whole.
    Sql("UPDATE ksViewSpec SET Caption = 'Naziv partnerja' WHERE ksViewSpecId = 3");
    // ksViewSpec is alone in pass 3, so the repeat shows up there as "1 2 3 3 4".
    server->SetMetadataFault(QStringLiteral("ksViewSpec"), 1);
    TksDM &again = LogOn();
    sent = Exchanges();
    ASSERT_EQ(Passes(), QStringLiteral("1 2 3 3 4"));
    EXPECT_EQ(sent[3].Tables, QStringLiteral("ksViewSpec"));
    EXPECT_FALSE(sent[3].Versions.contains(QLatin1String("ksViewSpec=")));
    // The line breaks on both sides make this match a complete line, not the tail of a longer name
    // or the start of a longer version.
    EXPECT_TRUE(sent[3].Versions.contains(QLatin1String("\r\nksDMx=1\r\n")));
    EXPECT_TRUE(ReadText(QStringLiteral("LastLoad_Pass3.txt")).contains(QLatin1String(": ksViewSpec, whole")));
    ASSERT_TRUE(again.ksViewSpecCDS->Locate(QStringLiteral("ksViewSpecId"), Variant(3), 0));
    EXPECT_EQ(again.ksViewSpecCDS->FieldByName(QStringLiteral("Caption"))->AsString(), QStringLiteral("Naziv partnerja"));
    EXPECT_EQ(again.ksViewSpecCDS->RecordCount(), ServerCount(QStringLiteral("ksViewSpec")));
    // Neither repeat opened a box: a fault that the second try cures is left to the log.
    EXPECT_TRUE(dialogs.Shown().empty());
}

// A change made on the server between the first exchange and the retry of that pass reaches tables merged
// in the first exchange only at the next update: the version list must not claim it already arrived.
TEST_F(CacheSyncTest, AChangeMadeWhileAPassIsRetriedArrivesNextTime)
{
    LogOn();
    // A real change is needed, because with equal versions the log-on would make no exchange and
    // the fault would have nothing to damage.
    Sql("UPDATE ksScreen SET Caption = Caption || '.' WHERE ksScreenId = 1");
    server->SetMetadataFault(QStringLiteral("ksScreen"), 1);
    bool changed = false;
    afterSync = [&](TRequestContext &ctx) {
        // The hook is called after each exchange, but the change must be made once, right after
        // the first reply was built and before the repeat.
        if (changed)
            return;
        changed = true;
        sqlite3_exec(ctx.Db(), "UPDATE ksView SET Caption = 'Spremenjeno vmes' WHERE ksViewId = 1", nullptr, nullptr,
                     nullptr);
    };
    TksDM &m = LogOn();
    ASSERT_EQ(Passes(), QStringLiteral("1 1 2 3 4"));
    ASSERT_TRUE(m.ksViewCDS->Locate(QStringLiteral("ksViewId"), Variant(1), 0));
    // The repeat asks for ksScreen alone, so the new caption of ksView cannot have come with it.
    EXPECT_NE(m.ksViewCDS->FieldByName(QStringLiteral("Caption"))->AsString(), QStringLiteral("Spremenjeno vmes"));

    TksDM &again = LogOn();
    // All four passes run again, which shows that the saved list still held the older version. Had
    // it taken the newer one from the repeat, this log-on would have found nothing to do and the
    // old caption would have stayed.
    EXPECT_EQ(Passes(), QStringLiteral("1 2 3 4"));
    ASSERT_TRUE(again.ksViewCDS->Locate(QStringLiteral("ksViewId"), Variant(1), 0));
    EXPECT_EQ(again.ksViewCDS->FieldByName(QStringLiteral("Caption"))->AsString(), QStringLiteral("Spremenjeno vmes"));
}

// The damage does not end after one reply here, so the repeat fails as well and the update gives
// up. What was merged in earlier passes must survive, without the version list claiming that the
// update was complete.
TEST_F(CacheSyncTest, ATableThatFailsTwiceEndsTheUpdate)
{
    LogOn();
    Sql("UPDATE ksReport SET Caption = 'Račun (A4)' WHERE ksReportId = 1");
    // A good change in an earlier pass, there to show later that its table was merged and saved in
    // spite of the failure.
    Sql("UPDATE ksView SET Caption = 'Poslovni partnerji' WHERE ksViewId = 1");
    // With -1 the table is damaged in every reply, not in a set number of them.
    server->SetMetadataFault(QStringLiteral("ksReport"), -1);
    const QByteArray versionsBefore = FileBytes(dm->LocalTablesPath + QStringLiteral("LocalVersions.txt"));
    // The failure box opens inside DoAfterCreate, so its answer has to be waiting beforehand.
    dialogs.AnswerMessageBox(IDOK);
    // The log-on is made step by step so that the result of DoAfterCreate can be checked: it is
    // true although the update inside it failed.
    NewDataModule();
    ASSERT_TRUE(LogIn().Ok);
    dm->DoOnCreate(nullptr);
    {
        std::lock_guard guard(recordLock);
        exchanges.clear();
    }
    TksDM &m = *dm;
    // Emptied so that the path used by the checks below is the one DoAfterCreate sets.
    m.LocalTablesPath.clear();
    EXPECT_TRUE(m.DoAfterCreate(false, nullptr));
    // ksReport is alone in pass 4, so the second 4 is its one repeat. There is no third try.
    EXPECT_EQ(Passes(), QStringLiteral("1 2 3 4 4"));
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_TRUE(dialogs.Last().Text.startsWith(QStringLiteral("Loading metadata for \"ksReport\" failed (Invalid data packet")))
            << dialogs.Last().Text.toStdString();
    EXPECT_TRUE(dialogs.Last().Text.endsWith(QStringLiteral(").\r\nRepeat the process.")));
    // Tables merged before stay merged and saved; the version list is not written, the failed table's line
    // is gone from the one in memory and its file from the disk.
    EXPECT_EQ(FileBytes(m.LocalTablesPath + QStringLiteral("LocalVersions.txt")), versionsBefore);
    // Without its version line and its file the table counts as not held, so a later update has to
    // ask for it whole.
    EXPECT_EQ(m.nnLocalVersions->Value(QStringLiteral("ksReport")), QString());
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("_ksReport.is"))));
    EXPECT_TRUE(FileRows(File(QStringLiteral("_ksView.is")), QStringLiteral("Caption")).contains(QStringLiteral("Poslovni partnerji")));
    dialogs.AnswerMessageBox(IDOK);
    // Called directly, the failed update returns false, and it opens another box, for which the
    // answer above was queued.
    EXPECT_FALSE(m.UpdateLocalTables(true, nullptr));
}

// Three kinds of damage, each in a different pass. A table whose file cannot be read must lose its
// version line, so that the server sends it whole while the other tables keep theirs.
TEST_F(CacheSyncTest, ADamagedTableFileIsFetchedAgain)
{
    LogOn();
    const auto before = CacheFiles();
    struct Case
    {
        const char *what;
        QString file;
        QByteArray bytes;
        // The pass in which the damaged table is fetched, and so the number of the log to look in.
        int pass;
    } cases[] = {
            {"truncated", QStringLiteral("_ksDMx.is"), before.at(QStringLiteral("_ksDMx.is")).chopped(7), 1},
            {"empty", QStringLiteral("_ksLayout.is"), QByteArray(), 2},
            {"overwritten", QStringLiteral("_ksViewSpec.is"), QByteArray(4096, 'x'), 3},
    };
    for (const Case &c : cases) {
        {
            // The enclosing block closes the file, and with that flushes the bytes, before the
            // log-on reads it.
            QFile f(File(c.file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.bytes);
        }
        TksDM &m = LogOn();
        // Only the damaged table comes, whole, and the cache is as it was before.
        EXPECT_EQ(Passes(), QStringLiteral("1 2 3 4")) << c.what;
        // The table's name is cut out of the file's name: "_ksDMx.is" loses its first character
        // and its last three, which leaves "ksDMx".
        EXPECT_TRUE(ReadText(QStringLiteral("LastLoad_Pass%1.txt").arg(c.pass))
                            .contains(QStringLiteral(": ") + c.file.mid(1).chopped(3) + QStringLiteral(", whole")))
                << c.what;
        EXPECT_FALSE(Exchanges()[0].Versions.contains(c.file.mid(1).chopped(3) + QLatin1Char('='))) << c.what;
        // The repaired file has its earlier bytes again, so the next case also starts from a whole
        // cache.
        EXPECT_EQ(CacheFiles(), before) << c.what;
        EXPECT_TRUE(m.FindLocalTable(c.file.mid(1).chopped(3))->Active()) << c.what;
    }
}

// A synchronisation cut off half-way through a file (a full disk, a killed process): from that write on
// nothing reaches the disk. The next log-on uses what agrees and fetches the rest.
TEST_F(CacheSyncTest, ASynchronisationCutOffHalfWayIsRepairedByTheNextLogOn)
{
    struct Case
    {
        const char *what;
        // Says whether a complete cache exists before the cut-off update. Without it the update
        // starts from nothing.
        bool warm;
        // End of the name of the file at which writing stops.
        QString cutAt;
    } cases[] = {
            {"first log-on, cut in the view specifications", false, QStringLiteral("_ksViewSpec.is")},
            {"changes, cut in the views", true, QStringLiteral("_ksView.is")},
            {"changes, cut in the version list", true, QStringLiteral("LocalVersions.txt")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one home folder, so the cache left by the case before has to go first.
        QDir(env.DataHome()).removeRecursively();
        if (c.warm)
            LogOn();
        // Adds one more full stop in each case, so there is a fresh change each time and the new
        // caption can be told by its ending.
        Sql("UPDATE ksView SET Caption = Caption || '.' WHERE ksViewId = 1");
        Sql("UPDATE ksViewSpec SET Caption = Caption || '.' WHERE ksViewSpecId = 2");
        // Made by hand instead of with LogOn, because the write limit must be in place between
        // DoOnCreate and DoAfterCreate, where the update runs.
        NewDataModule();
        ASSERT_TRUE(LogIn().Ok);
        dm->DoOnCreate(nullptr);
        bool cut = false;
        // Returns how many bytes of a file may be written, with -1 for no limit. Files before the
        // chosen one pass untouched. If that one has 1000 bytes, 500 are let through, and each
        // later write gets 0, as if the process had died there.
        dm->CacheWriteLimit = [&](const QString &fileName, qint64 size) -> qint64 {
            if (!cut && !fileName.endsWith(c.cutAt))
                return -1;
            // Has to be read before the flag is set, as it tells the half-written file from the
            // ones after it.
            const bool first = !cut;
            cut = true;
            return first ? size / 2 : 0;
        };
        // A failed table file ends in a box that needs an answer. A failed version list raises an
        // exception instead, so no answer is queued for it.
        if (c.cutAt != QLatin1String("LocalVersions.txt"))
            dialogs.AnswerMessageBox(IDOK);
        try {
            dm->DoAfterCreate(false, nullptr);
        } catch (const Exception &) {
            // the version list's write raised out of the update
        }
        // Makes sure the update really reached the chosen file; otherwise the case would test an
        // ordinary log-on.
        EXPECT_TRUE(cut);
        dialogs.ClearShown();
        // Whatever is on the disk reads whole: no file is half of anything.
        const QString folder = dm->LocalTablesPath;
        // The key field follows from the file's name: "_ksView.is" gives "ksViewId". Reading the
        // rows throws if a file is damaged.
        for (const QFileInfo &info : QDir(folder).entryInfoList({QStringLiteral("_*.is")}, QDir::Files))
            EXPECT_NO_THROW(FileRows(info.filePath(), info.baseName().mid(1) + QStringLiteral("Id")))
                    << info.fileName().toStdString();

        TksDM &m = LogOn();
        // Which tables are left to fetch depends on where the cut fell, so it is enough that
        // something was asked for.
        EXPECT_FALSE(Passes().isEmpty());
        ASSERT_TRUE(m.ksViewCDS->Locate(QStringLiteral("ksViewId"), Variant(1), 0));
        EXPECT_TRUE(m.ksViewCDS->FieldByName(QStringLiteral("Caption"))->AsString().endsWith(QLatin1Char('.')));
        ASSERT_TRUE(m.ksViewSpecCDS->Locate(QStringLiteral("ksViewSpecId"), Variant(2), 0));
        EXPECT_TRUE(m.ksViewSpecCDS->FieldByName(QStringLiteral("Caption"))->AsString().endsWith(QLatin1Char('.')));
        for (const QString &t : AllTables)
            EXPECT_EQ(m.FindLocalTable(t)->RecordCount(), t == QLatin1String("kusUserPreference") ? 3 : ServerCount(t))
                    << t.toStdString();
        // The list is complete and equals the server's own, which lets the log-on after this one
        // skip the update.
        EXPECT_EQ(FileBytes(File(QStringLiteral("LocalVersions.txt"))),
                  ToAnsi(MetadataVersionText(server->Db()) + MetadataUserVariableLines(server->Db())));
        // Repaired: the log-on after it has nothing to do.
        LogOn();
        EXPECT_EQ(Passes(), QString());
    }
}

TEST_F(CacheSyncTest, InDebugModeTheUpdateKeepsItsTimingLog)
{
    NewDataModule();
    ASSERT_TRUE(LogIn().Ok);
    // Set before the module's steps, so that the very first update is already timed.
    dm->DebugMode = true;
    dm->DoOnCreate(nullptr);
    ASSERT_TRUE(dm->DoAfterCreate(false, nullptr));
    QString timing = ReadText(QStringLiteral("LastLoad.csv"));
    for (const QString &line : {QStringLiteral("ZAČETEK UpdateLocalTables"), QStringLiteral("Odpiranje lokalnih datotek"),
                                QStringLiteral("Pridobivanje novih metapodatkov"),
                                QStringLiteral("Zamenjava celotne tabele ksViewSpec"), QStringLiteral("KONEC UpdateLocalTables")})
        EXPECT_TRUE(timing.contains(line)) << line.toStdString();
    Sql("UPDATE ksView SET Caption = 'Poslovni partnerji' WHERE ksViewId = 1");
    Sql("DELETE FROM ksScreenViewObjAct WHERE ksScreenViewObjActId = 4");
    // This update is asked for outright, yet with a cache in hand it still brings the changes
    // alone, as the counts of 1 below show.
    ASSERT_TRUE(dm->UpdateLocalTables(true, nullptr));
    timing = ReadText(QStringLiteral("LastLoad.csv"));
    EXPECT_TRUE(timing.contains(QStringLiteral("Dodajanje 1 zapisov v tabelo ksView"))) << timing.toStdString();
    EXPECT_TRUE(timing.contains(QStringLiteral("Brisanje 1 zapisov v tabelo ksScreenViewObjAct")));
    // Each update starts the log anew.
    EXPECT_FALSE(timing.contains(QStringLiteral("Zamenjava celotne tabele")));
    dm->OffLine = true;
    // Without a connection the update returns false at once. The loading flag must be down after
    // this way out too, or the module would look as if it were still loading.
    EXPECT_FALSE(dm->UpdateLocalTables(true, nullptr));
    EXPECT_FALSE(dm->LoadingMetadata);
}

// Each call starts the waiting time again, so a burst of requests ends in a single update after
// the last of them.
TEST_F(CacheSyncTest, ThreeLateUpdatesWithinTheDebounceRunOneUpdate)
{
    TksDM &m = LogOn();
    {
        // Drops the exchanges of the log-on itself, so that an empty Passes() means no late update
        // has run yet.
        std::lock_guard guard(recordLock);
        exchanges.clear();
    }
    m.LateUpdateLocalTables();
    // qWait keeps the event loop going, which the timer needs in order to fire; a plain sleep
    // would hold it back.
    QTest::qWait(200);
    m.LateUpdateLocalTables();
    QTest::qWait(200);
    m.LateUpdateLocalTables();
    EXPECT_TRUE(m.UpdateLodalTablesTimer->isActive());
    QTest::qWait(400);
    // About 800 ms have passed since the first call but 400 ms since the last. Nothing has run, so
    // the first call's waiting time was replaced and not kept.
    EXPECT_EQ(Passes(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(Passes(), QStringLiteral("1 2 3 4"), 5000);
    // Waits long enough for a second update to show itself, had one been left over from the
    // earlier calls.
    QTest::qWait(900);
    EXPECT_EQ(Passes(), QStringLiteral("1 2 3 4"));
    EXPECT_FALSE(m.UpdateLodalTablesTimer->isActive());
}

// The user's language decides both the cache folder and the translations held in it. The free
// function LocalizeText reads them for as long as the data module lives.
TEST_F(CacheSyncTest, AForeignLanguageCachesItsTranslations)
{
    TksDM &m = LogOn(QStringLiteral("john"));
    EXPECT_EQ(m.Language, QStringLiteral("USA"));
    EXPECT_TRUE(m.LocalTablesPath.endsWith(QStringLiteral("/Metadata/john/USA/")));
    EXPECT_TRUE(m.ksLocalizationCDS->Active());
    EXPECT_GT(m.ksLocalizationCDS->RecordCount(), 20);
    EXPECT_EQ(m.ksLocalizationCDS->IndexName(), QStringLiteral("Index0"));
    // Free functions now localise in the user's language from the cached table.
    EXPECT_EQ(LocalizeText(441, QStringLiteral("Napaka")), QStringLiteral("Error"));
    EXPECT_EQ(TableRows(m.kusUserPreferenceCDS.get(), QStringLiteral("Caption")), (QStringList{"", "Partners", "Issued invoices"}));
    // Destroys the module that m refers to, so m must not be used after this. With the table gone,
    // LocalizeText falls back to the text it was given.
    dm.reset();
    EXPECT_EQ(LocalizeText(441, QStringLiteral("Napaka")), QStringLiteral("Napaka"));
}

// The version '2.x' cannot be read as a number pair like 002.052. The client first supposes its
// cache to be at fault and runs the whole update again, and when the value comes back the same it
// tells the user.
TEST_F(CacheSyncTest, AMalformedModuleVersionRunsTheUpdateOnceMoreThenTellsTheUser)
{
    Sql("UPDATE ksProgramModule SET StructureVersion = '2.x' WHERE ksProgramModuleId = 11");
    dialogs.AnswerMessageBox(IDOK);
    TksDM &m = LogOn();
    // All four passes appear twice, so the second run is a complete update and not the repeat of a
    // single pass.
    EXPECT_EQ(Passes(), QStringLiteral("1 2 3 4 1 2 3 4"));
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Loading metadata failed. Please contact Sorvel d.o.o."));
    // The two well-formed modules keep their versions; the malformed one leaves no line at all.
    EXPECT_EQ(m.StructureVersions.Text(), QStringLiteral("1=001.084\r\n2=002.052\r\n"));
    // The flag that limits this to one more run is lowered again at the end.
    EXPECT_FALSE(m.StructureVersionsRetry);
}

// The log-off request carries user choices back to the server when the session ends. A choice that
// has not changed is left empty.
TEST_F(CacheSyncTest, TheLogOffCarriesTheChangedChoices)
{
    QString logoff;
    const TRequestHandler original = *server->Handlers().Find(104);
    // Notes the three fields, joined by bars, and then hands the request to the original handler,
    // so the log-off is still carried out.
    server->Handlers().Register(104, [&, original](TRequestContext &ctx) {
        logoff = ctx.BodyValue("MasterViewNextCode") + QLatin1Char('|') + ctx.BodyValue("DetailViewSelectedRows") +
                 QLatin1Char('|') + ctx.BodyValue("SubDetailViewSelectedRows");
        original(ctx);
    });
    TksDM &m = LogOn();
    m.TreeViewLookType = 3;
    m.ClientExitConfirmation = QStringLiteral("0");
    // The confirmation is sent because it differs from the value the session started with: "0" now
    // against "1" before.
    m.OrigClientExitConfirmation = QStringLiteral("1");
    // Destroying the module sends the log-off, so the text is filled in by the time this returns.
    dm.reset();
    // The first field stays empty, the 0 is the exit confirmation and the 3 is the tree's look.
    EXPECT_EQ(logoff, QStringLiteral("|0|3"));
    LogOn();
    dm.reset();
    // Nothing was touched in this session, so all three fields are empty and the bars alone
    // remain.
    EXPECT_EQ(logoff, QStringLiteral("||"));
}

// The same log-on and update over the other kind of connection, which must give the same outcome:
// tables filled the first time and nothing left to do the second.
TEST_F(CacheSyncTest, TheDllConnectionSynchronisesToo)
{
    NewDataModule(TStandInConnection::Dll);
    ASSERT_TRUE(LogIn().Ok);
    dm->DoOnCreate(nullptr);
    // The log-in reply states one version per cached table.
    EXPECT_TRUE(dm->Server_StructureVersions.contains(QLatin1String("\r\nksView=3\r\n")));
    ASSERT_TRUE(dm->DoAfterCreate(false, nullptr));
    EXPECT_GT(dm->ksViewSpecCDS->RecordCount(), 40);
    EXPECT_FALSE(dm->UpdateLocalTables(false, nullptr));
}

TEST_F(CacheSyncTest, OfflineWithoutTheOfflineDataStopsTheLogOn)
{
    NewDataModule();
    // No log-in is made here. Offline work needs data already lying beside the program, and the
    // test has none.
    dm->OffLine = true;
    try {
        dm->DoAfterCreate(false, nullptr);
        // Reached when nothing was thrown. The try block is used because the message has to be
        // checked too, not just the fact of an exception.
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Lokalni IS podatki niso na voljo. Nahajati bi se morali v mapi:\r\n\r\n") +
                                       QCoreApplication::applicationDirPath() + QStringLiteral("/OFFLINE/"));
    }
}

// The definitions are ready as soon as the module is created, without a log-in. Each row checks
// the size of one set together with the width and default of one of its fields.
TEST_F(CacheSyncTest, TheFieldDefinitionSets)
{
    NewDataModule();
    struct Case
    {
        TkFieldDefs *defs;
        int count;
        QString field;
        int size;
        QString defaultValue; // "<null>" for none
    } cases[] = {
            {dm->DSchemaFieldDefs.get(), 57, QStringLiteral("FieldName"), 35, QStringLiteral("<null>")},
            {dm->DSchemaFieldDefs.get(), 57, QStringLiteral("Visible"), 1, QStringLiteral("1")},
            {dm->DSchemaFieldDefs.get(), 57, QStringLiteral("ValueRequired"), 1, QStringLiteral("0")},
            {dm->EditTabFieldDefs.get(), 10, QStringLiteral("GridId"), 36, QStringLiteral("<null>")},
            {dm->EditTabFieldDefs.get(), 10, QStringLiteral("TabOnDemand"), 1, QStringLiteral("0")},
            {dm->ObjectActionFieldDefs.get(), 22, QStringLiteral("Enabled"), 1, QStringLiteral("1")},
            {dm->ReportsFieldDefs.get(), 11, QStringLiteral("Visible"), 1, QStringLiteral("1")},
            {dm->ScreenTabFieldDefs.get(), 18, QStringLiteral("AlwaysShowOnLayer"), 20, QStringLiteral("<null>")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.defs->Count(), c.count) << c.field.toStdString();
        const TkFieldDef *def = c.defs->Find(c.field);
        EXPECT_EQ(def->Size, c.size) << c.field.toStdString();
        // A null default is turned into the mark "<null>", which keeps it apart from a default
        // that is an empty text.
        EXPECT_EQ(VarIsNull(def->DefaultValue) ? QStringLiteral("<null>") : VarToStr(def->DefaultValue), c.defaultValue)
                << c.field.toStdString();
    }
    EXPECT_EQ(dm->DSchemaFieldDefs->Items(0)->Name, QStringLiteral("ksViewSpecId"));
    EXPECT_EQ(dm->DSchemaFieldDefs->Items(0)->DataType, ftInteger);
    // The modal timer runs from the start, while the update timer waits for the first late update.
    EXPECT_TRUE(dm->ModalTimer->isActive());
    EXPECT_FALSE(dm->UpdateLodalTablesTimer->isActive());
    // The process number is part of the name, so two running copies of the program do not share
    // this mutex.
    EXPECT_EQ(dm->ChromiumBrowserListMutexName, QStringLiteral("ChromiumListMutex_%1").arg(QCoreApplication::applicationPid()));
}

} // namespace
