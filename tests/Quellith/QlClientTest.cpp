// The client object's dispatch: its members by id, the guard, members not built yet, paths and the
// notification callback.

#include "Quellith/QlNetClient.h"
#include "Quellith/QlNetDataSet.h"
#include "QlTestCalls.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>

namespace {

// Calls a TQlNetClient through its dispatch interface, by member id, and checks the status, the
// result and what is written back. Client owns a reference and gives it back with Release when it
// goes out of scope, also after a failed ASSERT, so it must not be copied and the pointer from D
// must not be used after it. The two notify functions append to the shared list notified, which
// the notification test clears before it starts.
struct Client
{
    TQlNetClient *c = new TQlNetClient;
    ~Client() { static_cast<INetClient *>(c)->Release(); }
    IQlDispatch *D() const { return static_cast<INetClient *>(c); }
};

// The callbacks are plain functions without a context argument, so they need a list at namespace
// scope to record into.
std::vector<std::pair<QString, QString>> notified;
void RecordNotify(QlText id, QlText data) noexcept { notified.emplace_back(QlTextOf(id), QlTextOf(data)); }
// The prefix tells which of the two callbacks ran; the data is dropped.
void OtherNotify(QlText id, QlText) noexcept { notified.emplace_back(QStringLiteral("other:") + QlTextOf(id), QString()); }

} // namespace

TEST(QlNetClient, UnusedIdsAreUnknownMembers)
{
    Client client;
    for (int id : {1, 2, 3, 19, 76, -1})
        EXPECT_EQ(QlTestInvoke(client.D(), id).Status, QL_DISP_E_MEMBERNOTFOUND) << id;
}

TEST(QlNetClient, EveryInterfaceMemberHasItsId)
{
    Client client;
    int members = 0;
    // 4 to 75 are 72 ids; without the gap at 19, 71 remain.
    for (int id = 4; id <= 75; ++id) {
        if (id == 19)
            continue;
        ASSERT_NE(client.c->Members().Find(id), nullptr) << id;
        ++members;
    }
    EXPECT_EQ(members, 71); // 72 wrappers, two of them on 62 (read and write)
    int32_t id = 0;
    // Names are found regardless of case: the lower-case text gives the id of ParsePath.
    EXPECT_EQ(client.D()->GetIDsOfNames(QlTextFor(QStringLiteral("parsepath")), &id), QL_S_OK);
    EXPECT_EQ(id, NetClientDisp::ParsePath);
    // Siganure is the spelling the lookup knows; changing it on one side alone would break finding
    // the member by name.
    EXPECT_EQ(client.D()->GetIDsOfNames(QlTextFor(QStringLiteral("StartCaptureOnStepOverSiganurePad")), &id), QL_S_OK);
    EXPECT_EQ(id, 64);
}

TEST(QlNetClient, ArgumentsAreCheckedBeforeTheMemberRuns)
{
    Client client;
    // ParsePath wants one text: no argument fails on the count, the number 5 on the type.
    EXPECT_EQ(QlTestInvoke(client.D(), NetClientDisp::ParsePath, {}).Status, QL_DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(QlTestInvoke(client.D(), NetClientDisp::ParsePath, {5}).Status, QL_DISP_E_TYPEMISMATCH);
    EXPECT_EQ(QlTestInvoke(client.D(), NetClientDisp::SetDebugMode, {1, 0}).Status, QL_DISP_E_TYPEMISMATCH);
    // An out parameter must come by reference.
    EXPECT_EQ(QlTestInvoke(client.D(), NetClientDisp::NewServerLogin, {QString()}).Status, QL_DISP_E_TYPEMISMATCH);
}

TEST(QlNetClient, ALogInWithoutAnAddressWritesNothingBack)
{
    TestEnvironment env;
    Client client;
    // It fails before any reply.
    Variant error = QStringLiteral("untouched");
    // The last list passes error by reference, so the call gets past the type check that stops the
    // plain text in the test above and fails inside the member instead.
    const TQlTestResult login = QlTestInvoke(client.D(), NetClientDisp::NewServerLogin, {error}, QL_DISPATCH_METHOD, {&error});
    EXPECT_EQ(login.Status, QL_DISP_E_EXCEPTION);
    EXPECT_EQ(error.ToString(), QStringLiteral("untouched"));
}

TEST(QlNetClient, CreateNetDataSetHandsOutANewTable)
{
    Client client;
    TQlTestResult r = QlTestInvoke(client.D(), NetClientDisp::CreateNetDataSet);
    ASSERT_EQ(r.Status, QL_S_OK);
    ASSERT_NE(r.Dispatch(), nullptr);
    EXPECT_EQ(QlTestValue(r.Dispatch(), NetDataSetDisp::FieldCount).ToInt(), 0);
}

TEST(QlNetClient, ParsePathReplacesVariablesAndKnownFolders)
{
    TestEnvironment env;
    env.SetEnv("DV_PROBE", "/probe");
    env.SetEnv("DV_EMPTY", "");
    // An unknown or empty variable leaves its text as it stands, and so does a lone percent sign.
    // Values go in unchanged, so /probe after a slash gives two slashes, and the backslash after
    // %TEMP% is kept.
    struct Case
    {
        QString Path, Expected;
    } cases[] = {
            {QString(), QString()},
            {QStringLiteral("%DV_PROBE%/a/%DV_PROBE%"), QStringLiteral("/probe/a//probe")},
            {QStringLiteral("%TEMP%\\file.txt"), QDir::tempPath() + QStringLiteral("\\file.txt")},
            {QStringLiteral("100% sure"), QStringLiteral("100% sure")},
            {QStringLiteral("%NO_SUCH_NAME%/x"), QStringLiteral("%NO_SUCH_NAME%/x")},
            {QStringLiteral("%DV_EMPTY%/x"), QStringLiteral("%DV_EMPTY%/x")},
            {QStringLiteral("%localapplicationdata%/dv"), env.DataHome() + QStringLiteral("/dv")},
            {QStringLiteral("%DV_PROBE%%DV_PROBE%"), QStringLiteral("/probe/probe")},
    };
    Client client;
    for (const Case &c : cases)
        EXPECT_EQ(QlTestValue(client.D(), NetClientDisp::ParsePath, {c.Path}).ToString(), c.Expected) << c.Path.toStdString();
}

TEST(QlNetClient, NotificationsNeedTheCallbackAndTheLastOneHolds)
{
    notified.clear();
    // The callback is shared by all clients, so one left over from earlier would receive STARTED.
    QlSetNotifyDelegate(nullptr);
    QlNotify(QStringLiteral("STARTED"), QString()); // lost
    Client a, b;
    // The function's address travels as an integer argument.
    QlTestValue(a.D(), NetClientDisp::SetNotifyDelegate, {static_cast<long long>(reinterpret_cast<quintptr>(&RecordNotify))});
    QlNotify(QStringLiteral("DEZADIZUFRAME"), QStringLiteral("x"));
    // Setting it through b replaces the one set through a, so EXIT reaches OtherNotify alone.
    QlTestValue(b.D(), NetClientDisp::SetNotifyDelegate, {static_cast<long long>(reinterpret_cast<quintptr>(&OtherNotify))});
    QlNotify(QStringLiteral("EXIT"), QString());
    QlSetNotifyDelegate(nullptr);
    // Two entries and not three: STARTED was not kept for the callback set later.
    ASSERT_EQ(notified.size(), 2u);
    EXPECT_EQ(notified[0].first, QStringLiteral("DEZADIZUFRAME"));
    EXPECT_EQ(notified[0].second, QStringLiteral("x"));
    EXPECT_EQ(notified[1].first, QStringLiteral("other:EXIT"));
}
