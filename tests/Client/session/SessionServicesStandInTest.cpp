// The data module's translation (request 139) and server-side condition test (request 169) against the
// stand-in server: what travels, what the server keeps, and what a failing server leaves.
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Exception.h"
#include "tests/Client/session/CacheTestUtil.h"
#include "tests/Client/session/SessionTablesFixture.h"
#include "tests/support/StandInSession.h"

#include <sqlite3.h>

#include <map>
#include <mutex>

namespace {

// Puts a recorder in front of the server's handlers for requests 139 and 169, so a test can check
// both what the client sent and how it takes the answer. Each request's fields are stored under
// its type and the request then goes on to the original handler. The tests drive a logged-in data
// module, read the recordings through Received, and use FailRequests to turn a request type into a
// failing one midway.
class SessionServicesStandInTest : public StandInSessionTest
{
protected:
    void SetUp() override
    {
        StartServer();
        for (int type : {139, 169}) {
            // Copied before Register puts the recorder under the same type; the recorder's own
            // copy is what still answers the request.
            const TRequestHandler handler = *server->Handlers().Find(type);
            server->Handlers().Register(type, [this, handler, type](TRequestContext &ctx) {
                {
                    // The lock covers only the recording and is released before the handler runs,
                    // so a slow answer never blocks Received.
                    std::lock_guard guard(recordLock);
                    std::map<QString, QString> body;
                    // Only these names are recorded. A test that looks up another one with at()
                    // gets an exception, so a new check needs its name added here.
                    for (const char *name : {"ksProgramModuleId", "Master_ksViewId", "MasterViewPosition",
                                             "MasterViewSelectedRows", "MasterViewInsertIsLeaf", "DetailViewSelectedRows",
                                             "Detail_VisibleFields", "Detail_AgregateFunctionFields", "Detail_FSum",
                                             "SubDetailViewSelectedRows", "ServerData"})
                        body[QString::fromLatin1(name)] = ctx.BodyValue(name);
                    // The packet itself is not kept, only whether one came: "1" for a non-empty
                    // ClientData, otherwise "0".
                    body[QStringLiteral("HasClientData")] = ctx.BodyValue("ClientData").isEmpty() ? "0" : "1";
                    received[type].push_back(body);
                }
                handler(ctx);
            });
        }
    }

    // The value replaces the whole list, so a later call drops the types named before. The
    // server's lock is held while its database is written from the test.
    void FailRequests(const char *types)
    {
        std::lock_guard guard(server->Lock());
        const QByteArray sql = QByteArray("UPDATE dv_meta SET value = '") + types + "' WHERE name = 'failing_request_types'";
        ASSERT_EQ(sqlite3_exec(server->Db(), sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }

    // Returns a copy taken under the lock, so requests arriving later do not change it; a type not
    // yet received gives an empty vector.
    std::vector<std::map<QString, QString>> Received(int type)
    {
        std::lock_guard guard(recordLock);
        return received[type];
    }

    std::mutex recordLock;
    // By request type, in order of arrival.
    std::map<int, std::vector<std::map<QString, QString>>> received;
};

TEST_F(SessionServicesStandInTest, ATranslatedViewCaptionTravelsAndComesBackWithTheNextSynchronisation)
{
    TksDM &m = CreatedSession(QStringLiteral("john"));
    ASSERT_EQ(m.Language, QStringLiteral("USA"));
    // Plays the user who types a new caption and accepts it: the text goes back through the
    // reference, and true confirms it. It stays installed for the refused call at the end.
    m.InputValueWizard = [](const QString &, const QString &, const QString &, int, QString &value) {
        value = QStringLiteral("Business partners");
        return true;
    };
    EXPECT_EQ(m.DoTranslate(QStringLiteral("Partnerji"), 40, QStringLiteral("Caption"), 1, nullptr, QString(), 1),
              QStringLiteral("Business partners"));
    const auto sent = Received(139);
    ASSERT_EQ(sent.size(), 1u);
    // The old caption, the view's 40 and the new text come from the call and the wizard, while
    // "CaptionUSA" joins the field name to the session's language.
    const std::map<QString, QString> expected = {
            {"Master_ksViewId", "40"},
            {"MasterViewPosition", "1"},
            {"MasterViewSelectedRows", "ksView"},
            {"MasterViewInsertIsLeaf", "CaptionUSA"},
            {"DetailViewSelectedRows", "Business partners"},
            {"Detail_VisibleFields", "Partnerji"},
            {"Detail_AgregateFunctionFields", "4002"},
            {"Detail_FSum", "USA"},
    };
    for (const auto &[name, value] : expected)
        EXPECT_EQ(sent[0].at(name), value) << name.toStdString();
    EXPECT_FALSE(sent[0].at("ksProgramModuleId").isEmpty());

    // The cached views must be refreshed before the lookup, since the new caption is read from the
    // local table, not from the reply.
    EXPECT_TRUE(m.UpdateLocalTables(true, nullptr));
    ASSERT_TRUE(m.LocateView(1, true));
    EXPECT_EQ(m.ksViewCDS->FieldByName(QStringLiteral("Caption"))->AsString(), QStringLiteral("Business partners"));

    // A server that refuses: its message is shown, the translation ends silently.
    FailRequests("139");
    // Queued before the call, because the message box opens inside DoTranslate.
    dialogs.AnswerMessageBoxDefault();
    EXPECT_THROW(m.DoTranslate(QStringLiteral("Partners"), 40, QStringLiteral("Caption"), 1, nullptr, QString(), 1),
                 EAbort);
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("Request 139 failed")));
}

TEST_F(SessionServicesStandInTest, SubSelectConditionsWithContextAreTestedByTheServer)
{
    TksDM &m = CreatedSession(kStandInUser);
    TClientDataSet invoice;
    // One row with Znesek 1500. The same condition text is tested throughout; this amount
    // satisfies it and 500 does not.
    FillTable(&invoice, QStringLiteral("RacunId:i;Znesek:i"), {{1, 1500}});
    const QString condition = QStringLiteral("(SELECT Popust FROM invoice_discount) = 1");
    EXPECT_TRUE(m.ZapisIzpolnjujePogoje(&invoice, condition, false, nullptr, nullptr, 0, QStringLiteral("invoice"), 3,
                                        QStringLiteral("Popust")));
    auto sent = Received(169);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at("MasterViewSelectedRows"), QStringLiteral("invoice"));
    EXPECT_EQ(sent[0].at("MasterViewPosition"), QStringLiteral("3"));
    EXPECT_EQ(sent[0].at("DetailViewSelectedRows"), QStringLiteral("Popust"));
    EXPECT_EQ(sent[0].at("SubDetailViewSelectedRows"), QString());
    EXPECT_EQ(sent[0].at("ksProgramModuleId"), QStringLiteral("1"));
    EXPECT_EQ(sent[0].at("HasClientData"), QStringLiteral("1"));
    // The condition's text never travels.
    for (const auto &[name, value] : sent[0])
        EXPECT_FALSE(value.contains(QStringLiteral("SELECT"))) << name.toStdString();

    // Only the posted row changes between the two calls, so the opposite answer shows that the
    // server judges the row sent with the request.
    invoice.Edit();
    invoice.FieldByName(QStringLiteral("Znesek"))->SetAsInteger(500);
    invoice.Post();
    EXPECT_FALSE(m.ZapisIzpolnjujePogoje(&invoice, condition, false, nullptr, nullptr, 0, QStringLiteral("invoice"), 3,
                                         QStringLiteral("Popust")));
    // Without a table and field the same text is tested here.
    m.ZapisIzpolnjujePogoje(&invoice, condition, false);
    // The two calls with a table and field make two requests; the third call, without them, adds
    // none. Its result is not checked.
    EXPECT_EQ(Received(169).size(), 2u);

    // A failing server request counts as a condition not satisfied, after its message.
    FailRequests("169");
    dialogs.AnswerMessageBoxDefault();
    // Back to 1500, which the server accepted earlier, so the false below can come only from the
    // failed request and not from the amount.
    invoice.Edit();
    invoice.FieldByName(QStringLiteral("Znesek"))->SetAsInteger(1500);
    invoice.Post();
    EXPECT_FALSE(m.ZapisIzpolnjujePogoje(&invoice, condition, false, nullptr, nullptr, 0, QStringLiteral("invoice"), 3,
                                         QStringLiteral("Popust")));
    EXPECT_TRUE(dialogs.Last().Text.contains(QStringLiteral("Request 169 failed")));
}

} // namespace
