/*
 * Checks how the server brings a client's copy of the metadata tables up to date through request
 * type 26. Exchange sends the pass, the wanted tables and the version text the client holds;
 * Element takes the data and the new version text from the reply, and Items and Rows unpack the
 * data down to readable rows. Most tests keep a version text, change the database with Sql and ask
 * again with the old text to see what is sent. The session member decides whose view of the data
 * is returned.
 */
#include "Client/transport/wire/kPayload.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "StandIn/AppServer/AppServer.h"
#include "StandIn/AppServer/MetadataHandlers.h"
#include "tests/support/TestEnvironment.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

namespace {

// The metadata tables of each pass, as the client asks for them.
const QString Pass1 = QStringLiteral(
        "ksSfk;ksVariable;ksDMx;ksScreen;ksScreenView;ksScreenViewReport;ksScreenViewLayout;ksScreenViewObjAct;ksView;"
        "ksEditTab;ksEditTabObjAct;ksObject;ksObjectStatus;ksObjectActivity;ksProgramModule;ksImageIndex;"
        "kusUserPreference");

// The ampersand is replaced first; the other way round "<" would become "&lt;" and then
// "&amp;lt;".
QString Xml(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;")).replace(QLatin1Char('<'), QLatin1String("&lt;"));
    return out;
}

// Returns the element's text with its entities resolved, or an empty string if it is missing. The
// ampersand comes last, so an escaped "&amp;lt;" ends as the text "&lt;" and not as "<".
QString Element(const QString &reply, const QString &name)
{
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(name));
    QString value = re.match(reply).captured(1);
    return value.replace(QLatin1String("&#13;"), QLatin1String("\r")).replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// One piece of a table's data. The kind keeps its colon, as in "ALL:" for a whole table, "UPD:"
// for changed rows and "DEL:" for deleted ones.
struct TItem
{
    QString Kind;
    QByteArray Packet;
};

// The reply's items by table, each decoded: Base64, zlib, then the packet bytes.
std::map<QString, std::vector<TItem>> Items(const QString &clientData)
{
    std::map<QString, std::vector<TItem>> items;
    // Each item reads name, colon, four characters of kind, then Base64. In "ksDMx:UPD:..." the
    // colon is at 5, the kind starts at 6 and the data at 10. Neither "@" nor ":" occurs in
    // Base64, so the splitting cannot cut into the data.
    for (const QString &item : clientData.split(QLatin1Char('@'), Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        const QString name = item.left(colon);
        const QString kind = item.mid(colon + 1, 4);
        const QByteArray data = Base64Decode(item.mid(colon + 5).toLatin1(), TBase64Mode::Strict);
        // Items of one table are appended in the order they arrive, because a deletion followed by
        // an update means something else than the reverse.
        items[name].push_back({kind, DecompressBytes(data)});
    }
    return items;
}

// The rows of a packet as "value|value" lines of the named fields.
QStringList Rows(const QByteArray &packet, const QString &fields)
{
    TClientDataSet cds;
    cds.SetData(packet);
    QStringList rows;
    // The rows keep the packet's order, so the expected lists below check the order too. A packet
    // without rows gives an empty list.
    for (cds.First(); !cds.Eof(); cds.Next()) {
        QStringList values;
        for (const QString &f : fields.split(QLatin1Char(';')))
            values << cds.FieldByName(f)->AsString();
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// Each test gets a new database and a session of user 1; a test that needs another user replaces
// the session number.
class MetadataSyncTest : public TempEnvTest
{
protected:
    void SetUp() override
    {
        server = std::make_unique<TAppServer>(env.Path(QStringLiteral("app.db")));
        session = OpenSession(1);
    }

    void Sql(const char *sql)
    {
        // On failure SQLite puts its own message here, which the assertion prints.
        char *error = nullptr;
        ASSERT_EQ(sqlite3_exec(server->Db(), sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }

    // Puts a session row straight into the table instead of logging in, so a test can act as any
    // user by number without a password.
    int OpenSession(int userId)
    {
        Sql(QStringLiteral("INSERT INTO dv_session (user_id, started) VALUES (%1, '20240102 08:00:00')")
                    .arg(userId).toUtf8().constData());
        // Valid only directly after the insert and on the same connection, since it gives the row
        // added last.
        return int(sqlite3_last_insert_rowid(server->Db()));
    }

    // One exchange of request type 26; the reply's whole text.
    QString Exchange(int pass, const QString &tables, const QString &versions, const QString &previous = QString(),
                     const QString &language = QString())
    {
        // Versions are what the client holds now, and previous is the text an earlier pass
        // returned; the latter travels in the same element in which the reply brings the new text.
        // The last three values are filled in together, so a percent sign in one cannot swallow
        // the next.
        const QString request = QStringLiteral(
                "<Request><Header/><Body><kuaRequestTypeId>26</kuaRequestTypeId><kuaSessionId>%1</kuaSessionId>"
                "<LoginLanguage>%2</LoginLanguage><SubDetailViewPosition>%3</SubDetailViewPosition>"
                "<ServerData>%4</ServerData><SubDetailViewSelectedRows>%5</SubDetailViewSelectedRows>"
                "<DetailViewSelectedRows>%6</DetailViewSelectedRows></Body></Request>")
                .arg(session).arg(language).arg(pass).arg(tables, Xml(versions), Xml(previous));
        return server->ServerRequestText(request);
    }

    std::unique_ptr<TAppServer> server;
    // Stays -1 until SetUp has opened a session.
    int session = -1;
};

TEST_F(MetadataSyncTest, AFirstSynchronisationSendsEveryTableWhole)
{
    // An empty version text stands for a client that holds nothing yet.
    const QString reply = Exchange(1, Pass1, QString());
    ASSERT_FALSE(reply.contains(QLatin1String("<ReconcileMessages>"))) << reply.toStdString();
    const auto items = Items(Element(reply, QStringLiteral("ClientData")));
    for (const QString &name : Pass1.split(QLatin1Char(';'))) {
        // Each requested table must be there, even if it were empty, since the client would
        // otherwise not learn of it.
        ASSERT_EQ(items.count(name), 1u) << name.toStdString();
        EXPECT_EQ(items.at(name).front().Kind, QStringLiteral("ALL:")) << name.toStdString();
    }
    EXPECT_EQ(Rows(items.at(QStringLiteral("ksScreen")).front().Packet, QStringLiteral("ksScreenId;Caption")),
              (QStringList{"1|Drevo programa", "11|Partnerji", "12|Artikli", "13|Izdani računi", "14|Plačilni nalogi", "15|Pregled poslovanja", "16|Cenik",
                           "21|Skupine artiklov", "26|Partnerji in računi", "44|Partnerji in računi (XML)", "71|Računi z obrazcem", "2710|Zavihki poslovanja", "3101|Vrste polj", "3301|Nastavitve", "4101|Dokumenti",
                           "4401|Sestanki in grafikon", "10301|Priloge partnerjev", "10401|Definicije izpisov", "11101|Predloge poročil"}));
    // A user sees his own preferences only; the server's row versions stay on the server.
    EXPECT_EQ(Rows(items.at(QStringLiteral("kusUserPreference")).front().Packet, QStringLiteral("kusUserId")),
              (QStringList{"1", "1", "1"}));
    TClientDataSet view;
    view.SetData(items.at(QStringLiteral("ksView")).front().Packet);
    // FindField returns null for an unknown field, so this shows that the column was left out of
    // the packet and not just emptied.
    EXPECT_EQ(view.FindField(QStringLiteral("kRowVersion")), nullptr);
    EXPECT_EQ(view.FieldByName(QStringLiteral("Caption"))->DataType(), ftWideString);

    const QString versions = Element(reply, QStringLiteral("DetailViewSelectedRows"));
    EXPECT_TRUE(versions.startsWith(QLatin1String("ksSfk=1\r\nksVariable=1\r\n"))) << versions.toStdString();
    // This table was not requested in the exchange, so the version text covers the whole set of
    // tables and not only those sent.
    EXPECT_TRUE(versions.contains(QLatin1String("\r\nksLocalization=1\r\n")));
    EXPECT_TRUE(versions.contains(QStringLiteral("§MAX_kRowVersion§=") + MetadataMaxRowVersionHex(server->Db()) +
                                  QLatin1String("\r\n")));
    EXPECT_TRUE(versions.endsWith(QStringLiteral("§RolesModified§=20240301 07:30:00\r\n")));
    // The text is exactly these two parts joined, which is why later tests can build a client's
    // versions from the two functions without an exchange.
    EXPECT_EQ(versions, MetadataVersionText(server->Db()) + MetadataUserVariableLines(server->Db()));
    // The log-in reply reads the same row version from dv_meta, which the triggers keep current.
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(server->Db(), "SELECT value FROM dv_meta WHERE name = 'max_row_version'", -1, &stmt, nullptr);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // The text is copied into a string before the statement is finalized, because SQLite's pointer
    // ends with it.
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))),
              MetadataMaxRowVersionHex(server->Db()));
    sqlite3_finalize(stmt);
}

TEST_F(MetadataSyncTest, UnchangedVersionsGetNothingAndChangesGoAsRowsAndDeletions)
{
    const QString versions = Element(Exchange(1, Pass1, QString()), QStringLiteral("DetailViewSelectedRows"));
    // The client returns the text it was just given, and with nothing changed no table is sent,
    // not even an empty packet.
    EXPECT_EQ(Element(Exchange(1, Pass1, versions), QStringLiteral("ClientData")), QString());
    // ksViewSpec belongs to pass 3, yet the text from pass 1 already covers it.
    EXPECT_EQ(Element(Exchange(3, QStringLiteral("ksViewSpec"), versions), QStringLiteral("ClientData")), QString());

    Sql("UPDATE ksView SET Caption = 'Poslovni partnerji' WHERE ksViewId = 1");
    Sql("DELETE FROM ksScreenViewObjAct WHERE ksScreenViewObjActId IN (4, 6)");
    // The old version text is used again, so both changes since then count as new.
    auto items = Items(Element(Exchange(1, Pass1, versions), QStringLiteral("ClientData")));
    // Only the two changed tables appear; the other requested tables are left out altogether.
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(items[QStringLiteral("ksView")].size(), 1u);
    EXPECT_EQ(items[QStringLiteral("ksView")][0].Kind, QStringLiteral("UPD:"));
    // The update carries the changed row alone, not the whole view table.
    EXPECT_EQ(Rows(items[QStringLiteral("ksView")][0].Packet, QStringLiteral("ksViewId;Caption")),
              QStringList{QStringLiteral("1|Poslovni partnerji")});
    ASSERT_EQ(items[QStringLiteral("ksScreenViewObjAct")].size(), 1u);
    EXPECT_EQ(items[QStringLiteral("ksScreenViewObjAct")][0].Kind, QStringLiteral("DEL:"));
    EXPECT_EQ(Rows(items[QStringLiteral("ksScreenViewObjAct")][0].Packet, QStringLiteral("ksScreenViewObjActId")),
              (QStringList{"4", "6"}));
    // A row deleted and made again goes as a deletion followed by the new row.
    Sql("DELETE FROM ksDMx WHERE ksDMxId = 12");
    Sql("INSERT INTO ksDMx (ksDMxId, ksProgramModuleId, Code, Caption) VALUES (12, 15, 'ARTIKLI', 'Blago')");
    // The versions still date from the start, so the client is taken to hold the old row 12 and
    // needs both steps.
    items = Items(Element(Exchange(1, QStringLiteral("ksDMx"), versions), QStringLiteral("ClientData")));
    ASSERT_EQ(items[QStringLiteral("ksDMx")].size(), 2u);
    // The deletion has to come first: applied after the update, it would remove the new row, which
    // has the same key.
    EXPECT_EQ(items[QStringLiteral("ksDMx")][0].Kind, QStringLiteral("DEL:"));
    EXPECT_EQ(items[QStringLiteral("ksDMx")][1].Kind, QStringLiteral("UPD:"));
    EXPECT_EQ(Rows(items[QStringLiteral("ksDMx")][1].Packet, QStringLiteral("Caption")), QStringList{"Blago"});
}

TEST_F(MetadataSyncTest, WhatMakesATableGoWhole)
{
    const QString versions = Element(Exchange(1, Pass1, QString()), QStringLiteral("DetailViewSelectedRows"));
    // Lists what was sent as "table:kind:" in the order of the table names, for instance
    // "ksDMx:ALL: ksScreen:ALL:". Unchanged tables do not appear.
    auto kinds = [&](const QString &local, const QString &tables = QStringLiteral("ksDMx;ksScreen")) {
        QStringList out;
        for (const auto &[name, list] : Items(Element(Exchange(1, tables, local), QStringLiteral("ClientData"))))
            for (const TItem &item : list)
                out << name + QLatin1Char(':') + item.Kind;
        return out.join(QLatin1Char(' '));
    };
    QString noScreen = versions;
    // The client knows no version of ksScreen, so that table goes whole, while ksDMx is current
    // and is not sent.
    noScreen.replace(QLatin1String("ksScreen=1\r\n"), QString());
    EXPECT_EQ(kinds(noScreen), QStringLiteral("ksScreen:ALL:"));
    QString newer = versions;
    newer.replace(QRegularExpression(QStringLiteral("§MAX_kRowVersion§=[0-9A-F]+")),
                  QStringLiteral("§MAX_kRowVersion§=7FFFFFFFFFFFFFFF"));
    // A client that claims a higher row version than the server has cannot be served with
    // differences, so both tables go whole.
    EXPECT_EQ(kinds(newer), QStringLiteral("ksDMx:ALL: ksScreen:ALL:"));
    QString roles = versions;
    // A different date of the roles also makes both tables go whole, though no row has changed.
    roles.replace(QLatin1String("20240301 07:30:00"), QLatin1String("20240101 00:00:00"));
    EXPECT_EQ(kinds(roles), QStringLiteral("ksDMx:ALL: ksScreen:ALL:"));
    // The client's line says ksDMx=1 and the server now has 2, so only this table is affected.
    Sql("UPDATE dv_metadata_table SET structure_version = 2 WHERE name = 'ksDMx'");
    EXPECT_EQ(kinds(versions), QStringLiteral("ksDMx:ALL:"));
}

TEST_F(MetadataSyncTest, LaterPassesKeepTheRowVersionOfTheFirst)
{
    const QString first = Element(Exchange(1, Pass1, QString()), QStringLiteral("DetailViewSelectedRows"));
    // Read before the change below, because the second pass must still report this value.
    const QString before = MetadataMaxRowVersionHex(server->Db());
    Sql("UPDATE ksLayout SET Caption = 'Vsi partnerji (A-Ž)' WHERE ksLayoutId = 1");
    // The text of the first pass is handed on as previous. If the second pass reported the newer
    // row version instead, a change made between the passes to a table already sent would be
    // skipped at the next synchronisation.
    const QString reply = Exchange(2, QStringLiteral("ksLayout"), QString(), first);
    EXPECT_TRUE(Element(reply, QStringLiteral("DetailViewSelectedRows"))
                        .contains(QStringLiteral("§MAX_kRowVersion§=") + before));
    // Confirms that the update did raise the server's row version, without which the check above
    // would hold trivially.
    EXPECT_NE(before, MetadataMaxRowVersionHex(server->Db()));
}

TEST_F(MetadataSyncTest, ScopedTables)
{
    // User 3 has other preferences than user 1, whose session SetUp opened.
    session = OpenSession(3);
    auto items = Items(Element(Exchange(1, QStringLiteral("kusUserPreference;ksLocalization"), QString(), QString(),
                                        QStringLiteral("USA")),
                               QStringLiteral("ClientData")));
    EXPECT_EQ(Rows(items[QStringLiteral("kusUserPreference")][0].Packet, QStringLiteral("Caption;FieldName")),
              (QStringList{"Partners|", "|GridRowLines", "Issued invoices|"}));
    const QStringList texts = Rows(items[QStringLiteral("ksLocalization")][0].Packet, QStringLiteral("ksLocalizationId;LocaleValue"));
    EXPECT_TRUE(texts.contains(QStringLiteral("441|Error")));
    // Another language has no rows of its own: an empty table, not an absent one.
    items = Items(Element(Exchange(1, QStringLiteral("ksLocalization"), QString(), QString(), QStringLiteral("HRV")),
                          QStringLiteral("ClientData")));
    // One item with no rows tells the client that the table is there and empty.
    ASSERT_EQ(items[QStringLiteral("ksLocalization")].size(), 1u);
    EXPECT_EQ(Rows(items[QStringLiteral("ksLocalization")][0].Packet, QStringLiteral("LocaleValue")), QStringList());
    // A deleted translation reaches only its own language.
    const QString versions = MetadataVersionText(server->Db()) + MetadataUserVariableLines(server->Db());
    Sql("DELETE FROM ksLocalization WHERE ksLocalizationId = 441 AND LanguageCode = 'USA'");
    // The deletion raised the row version, but the deleted text was not in this client's language,
    // so nothing is sent.
    EXPECT_EQ(Element(Exchange(1, QStringLiteral("ksLocalization"), versions, QString(), QStringLiteral("HRV")),
                      QStringLiteral("ClientData")),
              QString());
    items = Items(Element(Exchange(1, QStringLiteral("ksLocalization"), versions, QString(), QStringLiteral("USA")),
                          QStringLiteral("ClientData")));
    // With the same versions and the language of the deleted text, the deletion does arrive.
    EXPECT_EQ(items[QStringLiteral("ksLocalization")][0].Kind, QStringLiteral("DEL:"));
}

TEST_F(MetadataSyncTest, EachUserSeesHisOwnStartLayouts)
{
    // Taken before the insert, so the user's own start layout is the one change these versions do
    // not know.
    const QString versions = MetadataVersionText(server->Db()) + MetadataUserVariableLines(server->Db());
    Sql("INSERT INTO dv_user_start_layout (kusUserId, ksScreenViewId, ksLayoutId) VALUES (1, 1, 2)");
    // Takes the last item of the table, since a deletion could precede the rows. No item at all
    // gives an empty list, the same as no rows.
    auto startOf = [&](const QString &clientData) {
        const auto items = Items(clientData);
        const auto it = items.find(QStringLiteral("ksScreenView"));
        return it == items.end() ? QStringList() : Rows(it->second.back().Packet, QStringLiteral("ksScreenViewId;ksLayoutId"));
    };
    // Whole: user 1 starts tab 1 with his layout 2, user 3 with the shared layout 1.
    EXPECT_TRUE(startOf(Element(Exchange(1, QStringLiteral("ksScreenView"), QString()), QStringLiteral("ClientData")))
                        .contains(QStringLiteral("1|2")));
    // Keeps user 1's session for the last check.
    const int first = session;
    session = OpenSession(3);
    EXPECT_TRUE(startOf(Element(Exchange(1, QStringLiteral("ksScreenView"), QString()), QStringLiteral("ClientData")))
                        .contains(QStringLiteral("1|1")));
    // As a change: only the user who set it gets the row again.
    EXPECT_EQ(startOf(Element(Exchange(1, QStringLiteral("ksScreenView"), versions), QStringLiteral("ClientData"))),
              QStringList());
    session = first;
    // Exactly one row is sent, already with the user's layout 2 in place of the shared 1.
    EXPECT_EQ(startOf(Element(Exchange(1, QStringLiteral("ksScreenView"), versions), QStringLiteral("ClientData"))),
              QStringList{QStringLiteral("1|2")});
}

TEST_F(MetadataSyncTest, TheFaultSwitchDamagesOneTableAsOftenAsAsked)
{
    // Asks for one damaged reply of ksScreen.
    server->SetMetadataFault(QStringLiteral("ksScreen"), 1);
    auto items = Items(Element(Exchange(1, QStringLiteral("ksDMx;ksScreen"), QString()), QStringLiteral("ClientData")));
    TClientDataSet cds;
    EXPECT_NO_THROW(cds.SetData(items[QStringLiteral("ksDMx")][0].Packet));
    // The damage lies in the packet itself: Base64 and zlib were undone without an error in Items,
    // and only loading the data fails.
    EXPECT_THROW(cds.SetData(items[QStringLiteral("ksScreen")][0].Packet), EDataPacketError);
    // The count of one is used up, so the same request now gives a packet that loads.
    items = Items(Element(Exchange(1, QStringLiteral("ksScreen"), QString()), QStringLiteral("ClientData")));
    EXPECT_NO_THROW(cds.SetData(items[QStringLiteral("ksScreen")][0].Packet));
}

TEST_F(MetadataSyncTest, RequestsTheServerRefuses)
{
    struct Case
    {
        const char *what;
        int pass;
        QString tables;
        bool validSession;
        const char *message;
    } cases[] = {
            {"unknown table", 1, QStringLiteral("ksDMx;ksNothing"), true, "is no metadata table"},
            {"table of another pass", 1, QStringLiteral("ksViewSpec"), true, "belongs to pass 3"},
            {"no pass", 0, QStringLiteral("ksDMx"), true, "names no pass"},
            {"no table", 1, QString(), true, "names no table"},
            {"no session", 1, QStringLiteral("ksDMx"), false, "<MsgType>14</MsgType>"},
    };
    // The case without a session has to stay last, because it ends every session in the table and
    // any case after it would be refused for that reason.
    for (const Case &c : cases) {
        if (!c.validSession)
            Sql("UPDATE dv_session SET ended = '20240102 09:00:00'");
        const QString reply = Exchange(c.pass, c.tables, QString());
        // The text is searched in the raw reply, so an expected value may contain tags, as the one
        // for the ended session does.
        EXPECT_TRUE(reply.contains(QLatin1String(c.message))) << c.what << ": " << reply.toStdString();
        // A refusal covers the whole request: ksDMx is valid in the first case and is still not
        // sent, because the name beside it is unknown.
        EXPECT_EQ(Element(reply, QStringLiteral("ClientData")), QString()) << c.what;
    }
}

// Every reference of the demo metadata leads to a row that exists.
TEST_F(MetadataSyncTest, TheDemoMetadataHoldsTogether)
{
    // Each query counts the rows that break one rule, so 0 is the only good result. Some also
    // check that both ends belong together, for example that a screen view's layout is one of the
    // same view.
    const char *orphans[] = {
            "SELECT COUNT(*) FROM ksScreen s LEFT JOIN ksDMx d ON d.ksDMxId = s.ksDMxId WHERE d.ksDMxId IS NULL",
            "SELECT COUNT(*) FROM ksDMx d LEFT JOIN ksProgramModule m USING (ksProgramModuleId) WHERE m.Code IS NULL",
            "SELECT COUNT(*) FROM ksScreenView v LEFT JOIN ksScreen s USING (ksScreenId) WHERE s.Code IS NULL",
            // A detail names its view in Detail_ksViewId; a right frame that shows a template has none.
            "SELECT COUNT(*) FROM ksScreenView v LEFT JOIN ksView w ON w.ksViewId = COALESCE(v.ksViewId, v.Detail_ksViewId) "
            "WHERE w.Code IS NULL AND NOT (v.ksViewId IS NULL AND v.Detail_ksViewId IS NULL AND v.ScreenViewType <> '0')",
            "SELECT COUNT(*) FROM ksScreenView v WHERE v.ksLayoutId IS NOT NULL AND NOT EXISTS "
            "(SELECT 1 FROM ksLayout l WHERE l.ksLayoutId = v.ksLayoutId AND l.ksViewId = v.ksViewId)",
            "SELECT COUNT(*) FROM ksScreenView v WHERE v.Master_ksScreenViewId IS NOT NULL AND NOT EXISTS "
            "(SELECT 1 FROM ksScreenView m WHERE m.ksScreenViewId = v.Master_ksScreenViewId AND m.ksScreenId = v.ksScreenId)",
            "SELECT COUNT(*) FROM ksViewSpec s LEFT JOIN ksView w USING (ksViewId) WHERE w.Code IS NULL",
            "SELECT COUNT(*) FROM ksViewSpec s LEFT JOIN ksSfk k USING (ksSfkId) WHERE k.Code IS NULL",
            "SELECT COUNT(*) FROM ksViewSpec s WHERE s.ksEditTabId IS NOT NULL AND NOT EXISTS "
            "(SELECT 1 FROM ksEditTab t WHERE t.ksEditTabId = s.ksEditTabId AND t.ksViewId = s.ksViewId)",
            "SELECT COUNT(*) FROM ksEditTab t WHERE t.Tab_ksViewId IS NOT NULL AND NOT EXISTS "
            "(SELECT 1 FROM ksView w WHERE w.ksViewId = t.Tab_ksViewId)",
            "SELECT COUNT(*) FROM ksScreenViewLayout x LEFT JOIN ksLayout l USING (ksLayoutId) WHERE l.Code IS NULL",
            "SELECT COUNT(*) FROM ksScreenViewReport x LEFT JOIN ksReport r USING (ksReportId) WHERE r.Code IS NULL",
            "SELECT COUNT(*) FROM ksScreenViewObjAct x LEFT JOIN ksObjectActivity a USING (ksObjectActivityId) WHERE a.Code IS NULL",
            "SELECT COUNT(*) FROM ksEditTabObjAct x LEFT JOIN ksObjectActivity a USING (ksObjectActivityId) WHERE a.Code IS NULL",
            "SELECT COUNT(*) FROM ksObjectActivity a WHERE (a.Src_ksObjectStatusId IS NOT NULL AND NOT EXISTS "
            "(SELECT 1 FROM ksObjectStatus s WHERE s.ksObjectStatusId = a.Src_ksObjectStatusId AND s.ksObjectId = a.ksObjectId))"
            " OR (a.Dest_ksObjectStatusId IS NOT NULL AND NOT EXISTS (SELECT 1 FROM ksObjectStatus s WHERE "
            "s.ksObjectStatusId = a.Dest_ksObjectStatusId AND s.ksObjectId = a.ksObjectId))",
            "SELECT COUNT(*) FROM ksObject o LEFT JOIN ksView w USING (ksViewId) WHERE w.Code IS NULL",
            // The server's default reports are found by their codes and belong to no view.
            "SELECT COUNT(*) FROM ksReport r LEFT JOIN ksView w USING (ksViewId) WHERE r.ksViewId IS NOT NULL AND w.Code IS NULL",
            "SELECT COUNT(*) FROM (SELECT ksImageIndexId FROM ksScreen UNION ALL SELECT ksImageIndexId FROM ksObjectStatus "
            "UNION ALL SELECT ksImageIndexId FROM ksObjectActivity UNION ALL SELECT ksImageIndexId FROM kusUserPreference) x "
            "WHERE x.ksImageIndexId IS NOT NULL AND NOT EXISTS (SELECT 1 FROM ksImageIndex i WHERE i.ksImageIndexId = x.ksImageIndexId)",
            "SELECT COUNT(*) FROM kusUserPreference p LEFT JOIN dv_user u ON u.id = p.kusUserId WHERE u.id IS NULL",
            "SELECT COUNT(*) FROM dv_metadata_table t WHERE NOT EXISTS (SELECT 1 FROM sqlite_master m WHERE m.name = t.name)",
    };
    for (const char *sql : orphans) {
        sqlite3_stmt *stmt = nullptr;
        // A misspelled table or column fails here with its SQL and cannot pass as a count of 0.
        ASSERT_EQ(sqlite3_prepare_v2(server->Db(), sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(stmt, 0), 0) << sql;
        sqlite3_finalize(stmt);
    }
    // All 21 tables, each with rows, and every one goes to a client without a fault.
    EXPECT_EQ(MetadataVersionText(server->Db()).count(QLatin1String("\r\n")), 21);
    // Pass 1 asks for 17 tables, and the four other requests add one each, which makes 21. The
    // parts are joined with "@", the same separator that Items splits at. The localisation table
    // is requested with a language, because its rows are sent by language.
    const QString all = Element(Exchange(1, Pass1, QString()), QStringLiteral("ClientData")) + QLatin1Char('@') +
                        Element(Exchange(2, QStringLiteral("ksLayout"), QString()), QStringLiteral("ClientData")) +
                        QLatin1Char('@') +
                        Element(Exchange(3, QStringLiteral("ksViewSpec"), QString()), QStringLiteral("ClientData")) +
                        QLatin1Char('@') +
                        Element(Exchange(4, QStringLiteral("ksReport"), QString()), QStringLiteral("ClientData")) +
                        QLatin1Char('@') +
                        Element(Exchange(1, QStringLiteral("ksLocalization"), QString(), QString(), QStringLiteral("USA")),
                                QStringLiteral("ClientData"));
    const auto items = Items(all);
    EXPECT_EQ(items.size(), 21u);
    for (const auto &[name, list] : items) {
        TClientDataSet cds;
        // Loading the packet is itself a check, since a damaged one throws.
        cds.SetData(list.front().Packet);
        EXPECT_GT(cds.RecordCount(), 0) << name.toStdString();
    }
}

} // namespace
