// Request 1 of the stand-in: the children of a node, the filter values bound (a value never becomes SQL,
// a field must be one of the tree's), and the chooser's levels down to its target.
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/Base64.h"
#include "StandIn/AppServer/NewerServerScope.h"
#include "tests/support/StandInSession.h"

#include <QRegularExpression>

#include <optional>

#include <sqlite3.h>

namespace {

struct TFilterValue
{
    QString Field;
    int Operator;
    QString Value;
};

class ProgramTreeRequestTest : public StandInSessionTest
{
protected:
    // The reply's rows as "id" or "id@level/parent" for the multi-level answer; "failed" when refused.
    QString Ask(int node, const std::vector<TFilterValue> &filters = {}, const QString &target = QString())
    {
        TXMLDocument doc;
        IXMLRequest request = dm->GetNullRequest(doc);
        TXMLBody body = request.Body();
        body.Set_kuaRequestTypeId(1);
        body.Set_ksProgTreeId(node);
        body.Set_DetailViewSelectedRows(target);
        for (const TFilterValue &f : filters) {
            TXMLFilterValues v = body.FilterValues().Add();
            v.Set_FieldName(f.Field);
            v.Set_Operator(f.Operator);
            v.Set_Value(f.Value);
        }
        // The reply replaces the body of the same request object, which is why the view id and the
        // rows are read from request.Body() after the call.
        if (!dm->DoServerRequest(request, QString(), nullptr, nullptr, true))
            return QStringLiteral("failed");
        EXPECT_EQ(request.Body().Master_ksViewId(), 100);
        return Rows(request.Body().ClientData());
    }
    // The node's children as the newer server's front hands request 1 on, or as the application server
    // answers it itself.
    QString AskThroughFront(int node, bool newerServer)
    {
        TAppServer::TPeerScope peer(QStringLiteral("127.0.0.1"));
        // The scope object exists from emplace to the end of the function, so it covers the server
        // call and is gone before the next request. Left empty, the same text reaches the server
        // without the front.
        std::optional<TNewerServerScope> front;
        if (newerServer)
            front.emplace();
        const QString reply = server->ServerRequestText(
                QStringLiteral("<Request><Header/><Body><kuaRequestTypeId>1</kuaRequestTypeId><kuaSessionId>%1"
                               "</kuaSessionId><ksProgTreeId>%2</ksProgTreeId></Body></Request>")
                        .arg(dm->kuaSessionId)
                        .arg(node));
        // An element that is present but empty still matches and gives its text to Rows; a reply
        // without the element counts as "failed".
        const QRegularExpressionMatch data = QRegularExpression(QStringLiteral("<ClientData>([^<]*)</ClientData>")).match(reply);
        return data.hasMatch() ? Rows(data.captured(1)) : QStringLiteral("failed");
    }
    static QString Rows(const QString &base64)
    {
        QByteArray packet;
        // A value-returning function cannot use ASSERT, so a bad packet is recorded as a failure
        // and the function goes on.
        EXPECT_TRUE(TryBase64Decode(base64.toLatin1(), packet));
        TClientDataSet rows;
        rows.SetData(packet);
        // The level column is optional: the plain list of children lacks it, the chooser's answer
        // has it. Node 57 on level 2 under 55 becomes "57@2/55", a plain child just "201".
        const TField *level = rows.FindField(QStringLiteral("tttLEVEL"));
        QStringList out;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            QString row = rows.FieldByName(QStringLiteral("ksProgTreeId"))->AsString();
            if (level)
                row += QLatin1Char('@') + level->AsString() + QLatin1Char('/') +
                       rows.FieldByName(QStringLiteral("tttPARENT_Id"))->AsString();
            out << row;
        }
        return out.join(QLatin1Char(','));
    }
};

TEST_F(ProgramTreeRequestTest, ChildrenFiltersAndLevels)
{
    LoggedIn();
    // The rows are compared in order, not as a set. "KUSUSERID" still finds kusUserId, so field
    // names match without regard to case. With target 57 the answer holds the four top nodes, then
    // the children of 50, then those of 55; an unknown target leaves the top level alone.
    struct Case
    {
        const char *what;
        int node;
        std::vector<TFilterValue> filters;
        QString target;
        QString rows;
    } cases[] = {
            {"the root's children", -1, {}, {}, "100,200,50,300"},
            {"a folder's children in their order", 200, {}, {}, "201,202,203,204,2710"},
            {"a leaf has none", 201, {}, {}, ""},
            {"an equal value", 300, {{"kusUserId", 1, "1"}}, {}, "303"},
            {"an empty value", 300, {{"KUSUSERID", 10, ""}}, {}, "301,302,310,311,3101,3301,4101,4401,10301,10401,11101"},
            {"a value is bound, never spliced", 300, {{"Caption", 1, "x' OR '1'='1"}}, {}, ""},
            {"a field the tree lacks", 300, {{"Caption) OR (1=1", 1, "x"}}, {}, "failed"},
            {"an operator the tree lacks", 300, {{"Caption", 7, "x"}}, {}, "failed"},
            {"the chooser's levels down to 57", 57, {}, "57",
             "100@0/-1,200@0/-1,50@0/-1,300@0/-1,55@1/50,56@1/50,57@2/55,58@2/55"},
            {"a target that does not exist", 57, {}, "9999", "100@0/-1,200@0/-1,50@0/-1,300@0/-1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Ask(c.node, c.filters, c.target), c.rows) << c.what;
    // Taken after the last request of this test, because the guard holds the lock until the test
    // ends.
    std::lock_guard guard(server->Lock());
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(server->Db(), "SELECT COUNT(*) FROM dv_prog_tree", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 34) << "the tree is untouched (the newer server's own nodes included)";
    sqlite3_finalize(st);
}

// Node 244 opens the XML-based screen of the newer server: its sessions see it under "Poslovanje", the
// application server's own do not.
TEST_F(ProgramTreeRequestTest, TheNewerServersNodeShowsOnlyToItsSessions)
{
    LoggedIn();
    EXPECT_EQ(Ask(200), "201,202,203,204,2710");
    EXPECT_EQ(AskThroughFront(200, false), "201,202,203,204,2710");
    EXPECT_EQ(AskThroughFront(200, true), "201,202,203,204,2710,244,271");
    // Outside the front's scope the flag is gone again.
    EXPECT_EQ(AskThroughFront(200, false), "201,202,203,204,2710");
}

TEST_F(ProgramTreeRequestTest, TheFaultSwitchFailsTheRequest)
{
    LoggedIn();
    // The same request succeeds first, so the later failure can come from nothing but the switch.
    EXPECT_EQ(Ask(-1), "100,200,50,300");
    {
        // The inner block releases the lock before the next request is sent. The value '1' names
        // the request type that Ask sends.
        std::lock_guard guard(server->Lock());
        ASSERT_EQ(sqlite3_exec(server->Db(), "UPDATE dv_meta SET value = '1' WHERE name = 'failing_request_types'",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
    }
    EXPECT_EQ(Ask(-1), "failed");
}

} // namespace
