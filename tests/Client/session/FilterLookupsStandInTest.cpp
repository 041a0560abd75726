// Filter display texts of lookup kinds against the stand-in server: read at once (one question each) or
// gathered into one request, and dependent filter values that reach the server as one literal.
#include "Client/session/PFilterInfo.h"
#include "Client/session/kSessionControls.h"
#include "Platform/ui/DialogService.h"
#include "Platform/xml/XMLDocument.h"
#include "tests/support/StandInSession.h"

#include <sqlite3.h>

#include <atomic>

namespace {

// Stands for the grid that asks for a filter text. The three ids differ from each other, so a
// lookup that mixes them up is noticed when the test reads them back from the request.
class FakeGridFrame : public QObject, public IksGridFrame
{
public:
    FakeGridFrame() : request(GetRequest(doc))
    {
        request.Body().Set_ksProgTreeId(31);
        request.Body().Set_Original_ksProgTreeId(30);
    }
    int Current_ksScreenViewId() const override { return 7; }
    int Current_ksScreenViewLayoutId() const override { return 8; }
    int Current_ksLayoutId() const override { return 9; }
    const QList<PCustomFilterInfo *> &Filters() const override { return filters; }
    QString ViewCaption() const override { return QStringLiteral("Računi"); }
    const TXMLRequest &Request() const override { return request; }

    // The constructor passes doc to GetRequest while initialising request. Members are built in
    // the order of declaration, so doc has to stay above request.
    TXMLDocument doc;
    IXMLRequest request;
    QList<PCustomFilterInfo *> filters;
};

class FilterLookupsStandInTest : public StandInSessionTest
{
protected:
    void SetUp() override
    {
        StartServer();
        const TRequestHandler handler = *server->Handlers().Find(23);
        server->Handlers().Register(23, [this, handler](TRequestContext &ctx) {
            ++questions;
            handler(ctx);
        });
        // The session comes last, when the counter is already in place.
        CreatedSession();
    }

    // The value is pasted into the statement as it is, so it must not contain a quote. The update
    // also succeeds when no row has that name, so the name has to exist in dv_meta already. The
    // server's lock is held because its handlers use the same database.
    void SetMeta(const char *name, const char *value)
    {
        std::lock_guard guard(server->Lock());
        const QByteArray sql = QByteArray("UPDATE dv_meta SET value = '") + value + "' WHERE name = '" + name + "'";
        ASSERT_EQ(sqlite3_exec(server->Db(), sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    }

    // Without a request the value is looked up on the server at once and the text is returned.
    // With a request only a lookup item is added to it, and the result is empty until the request
    // has been sent.
    QString Partner(QObject *sender, const QString &value, IXMLRequest *request = nullptr)
    {
        return dm->FilterGetDisplayTextForValue(sender, QStringLiteral("PartnerId"), 1001, -1, QString(), value, {}, {},
                                                {}, {}, request);
    }

    // Counted in the server's handler and read by the test; being atomic, it may be used from two
    // threads.
    std::atomic<int> questions{0};
};

TEST_F(FilterLookupsStandInTest, ALookupValueIsReadAtOnce)
{
    // The lookup shows the partner's code (its alias) before the name, as the key edit does.
    EXPECT_EQ(Partner(nullptr, QStringLiteral("2")), QStringLiteral("P002 - Mlinarstvo Žalec s.p."));
    // No record of that key: the value stays as it was written.
    EXPECT_EQ(Partner(nullptr, QStringLiteral("9999")), QStringLiteral("9999"));
    // The key without a record costs a question too.
    EXPECT_EQ(questions.load(), 2);
}

TEST_F(FilterLookupsStandInTest, LookupsGatheredIntoOneRequest)
{
    FakeGridFrame frame;
    TXMLDocument doc;
    IXMLRequest request = dm->GetNullRequest(doc);
    dm->SetToRequest(request, 23, 1, -1);
    // The keys are deliberately out of order, so the comparison at the end also proves that the
    // answers come back in the order of the questions and not sorted by key.
    for (const char *value : {"1", "3", "2"})
        EXPECT_EQ(Partner(&frame, QString::fromLatin1(value), &request), QString());
    EXPECT_EQ(questions.load(), 0);
    {
        const IXMLLookup first = request.Body().Lookup()[0];
        EXPECT_EQ(first.FieldName(), QStringLiteral("PartnerId"));
        EXPECT_EQ(first.SQLFilter_ksScreenViewId(), 7);
        EXPECT_EQ(first.SQLFilter_ksScreenViewLayoutId(), 8);
        EXPECT_EQ(first.SQLFilter_ksLayoutId(), 9);
        EXPECT_TRUE(first.IsOnFilter());
    }
    ASSERT_TRUE(dm->DoServerRequest(request, QString(), nullptr, nullptr, true));
    // Three lookups travelled in one request, where reading them at once would have taken three.
    EXPECT_EQ(questions.load(), 1);
    const IXMLLookupList answers = request.Body().Lookup();
    ASSERT_EQ(answers.Count(), 3);
    QStringList texts;
    for (int i = 0; i < answers.Count(); ++i)
        texts << answers[i].kValue() + QLatin1Char('|') + answers[i].AnswerCode() + QLatin1Char('|') + answers[i].Caption();
    EXPECT_EQ(texts, QStringList({"1|P001|Kovinarstvo Kranj d.o.o.", "3|P003|Trgovina Čebelica d.d.",
                                  "2|P002|Mlinarstvo Žalec s.p."}));
}

TEST_F(FilterLookupsStandInTest, AFailingItemFailsTheRequest)
{
    // Only the item with key 3 fails, but the request also carries the good key 1. One bad item is
    // enough to make the whole request fail.
    SetMeta("failing_lookup_value", "3");
    TXMLDocument doc;
    IXMLRequest request = dm->GetNullRequest(doc);
    dm->SetToRequest(request, 23, 1, -1);
    for (const char *value : {"1", "3"})
        Partner(nullptr, QString::fromLatin1(value), &request);
    EXPECT_FALSE(dm->DoServerRequest(request, QString(), nullptr, nullptr, true));
    // Read at once, the error is shown and the failed question leaves the value as it was.
    dialogs.AnswerMessageBox(IDOK);
    EXPECT_EQ(Partner(nullptr, QStringLiteral("3")), QStringLiteral("3"));
}

TEST_F(FilterLookupsStandInTest, ADependentFilterValueReachesTheServerAsOneLiteral)
{
    PFilterInfo city, invoice;
    TFilterInfoList set = {&city, &invoice};
    city.FieldName = QStringLiteral("Kraj");
    invoice.FieldName = QStringLiteral("Racun");
    // There are no quotes around the placeholder, so they have to come from the substitution: the
    // value O'Brien; --x becomes 'O''Brien; --x', and its semicolon stays inside the literal.
    invoice.SQL = QStringLiteral("SELECT id FROM partner WHERE city = {Kraj}");
    // Without the common list, setting the city could not find the invoice filter that depends on
    // it.
    city.OwnerList = invoice.OwnerList = &set;
    city.SetValue(QStringLiteral("O'Brien; --x"));

    auto send = [this](const QString &value) {
        TXMLDocument doc;
        IXMLRequest request = dm->GetNullRequest(doc);
        dm->SetToRequest(request, 23, 1, -1);
        const IXMLFilterValues item = request.Body().FilterValues().Add();
        item.Set_FieldName(QStringLiteral("Racun"));
        item.Set_Value(value);
        return dm->DoServerRequest(request, QString(), nullptr, nullptr, true);
    };
    EXPECT_TRUE(send(invoice.FValue));
    // The same value put in as written would carry a second statement; the server refuses that.
    EXPECT_FALSE(send(QStringLiteral("SELECT id FROM partner WHERE city = O'Brien; --x")));
    // Here the literal is closed properly and a second statement follows it, so the refusal does
    // not hinge on an unbalanced quote.
    EXPECT_FALSE(send(QStringLiteral("SELECT id FROM partner WHERE city = 'x'; DELETE FROM partner")));
}

} // namespace
