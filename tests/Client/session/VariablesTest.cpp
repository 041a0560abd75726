// Tokens in filter texts and field values: session values, dates, the screen window behind the caller
// and server variables, with chains that end.
#include "Client/session/kSessionControls.h"
#include "tests/Client/session/SessionTablesFixture.h"

namespace {

// It is a QObject as well as a screen window, so that a sender can be its child and lead the code
// under test to it. The master table is borrowed, not owned.
class FakeScreenWindow : public QObject, public IksScreenWindow
{
public:
    TClientDataSet *MasterDataSet() const override { return master; }
    QString MasterPrimaryIndexFields() const override { return QStringLiteral("PartnerId"); }
    PNodeInfo NodeInfo() const override { return node; }

    TClientDataSet *master = nullptr;
    PNodeInfo node;
};

class VariablesTest : public SessionTablesTest
{
protected:
    VariablesTest()
    {
        // The expected dates below count from this day. It also lies between the two bounds set
        // further down, so "Old" has run out and "Later" has not begun.
        FixToday(2024, 3, 5);
        dm->kusUserId = 17;
        dm->kuaSessionId = 900;
        dm->UserLongName = QStringLiteral("Janez Novak");
        dm->LoginTime = EncodeDateTime(2024, 3, 5, 7, 8, 9, 0);
        const TDateTime expired = EncodeDate(2024, 3, 1), future = EncodeDate(2024, 4, 1);
        // Rows with ksSfkId 1 carry their value in FValue, and "Rok" with 3 carries a date in
        // DateValue. "Prvi" leads to "Drugi" and ends there, while "Ping" and "Pong" name each
        // other, which tests that resolving stops.
        FillTable(dm->ksVariableCDS.get(),
                  QStringLiteral("Code:s;ValidSince:d;ValidThru:d;ksSfkId:i;FValue:s;DateValue:d;ImageValue:s"),
                  {{"Old", Variant(), Variant(expired), 1, "stale", Variant(), ""},
                   {"Later", Variant(future), Variant(), 1, "early", Variant(), ""},
                   {"Kraj", Variant(), Variant(), 1, "Ljubljana", Variant(), ""},
                   {"Rok", Variant(), Variant(), 3, "", Variant(EncodeDate(2024, 3, 10)), ""},
                   {"Uporabnik", Variant(), Variant(), 1, "§CUSR§", Variant(), ""},
                   {"Prvi", Variant(), Variant(), 1, "§Drugi§", Variant(), ""},
                   {"Drugi", Variant(), Variant(), 1, "konec", Variant(), ""},
                   {"Ping", Variant(), Variant(), 1, "§Pong§", Variant(), ""},
                   {"Pong", Variant(), Variant(), 1, "§Ping§", Variant(), ""}});
        master.setParent(&window);
        // The column must be the one MasterPrimaryIndexFields names, as §MASTER_ID§ is expected to
        // give its value, 42.
        FillTable(&masterTable, QStringLiteral("PartnerId:i"), {{42}});
        window.master = &masterTable;
    }

    // The name passed here is the key under which §USERPREFERENCE§ finds its value, so a test must
    // store its preference as Grid_Font.
    QString Filter(const QString &text, bool twoPasses = false, QObject *sender = nullptr)
    {
        return dm->PretvoriPrekoVsehSpremenljivk(sender, QStringLiteral("Grid_Font"), nullptr, text, twoPasses);
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // frame leaves its parent before the window goes. The other way round, the window would delete
    // a child that is not on the heap.
    FakeScreenWindow window;
    QObject master; // a frame inside the window
    TClientDataSet masterTable;
};

TEST_F(VariablesTest, FilterTextsOfOneValueAndOfLists)
{
    // The preference holds a token itself, so that the result shows whether it is resolved
    // further.
    dm->UserPreferences.SetValue(QStringLiteral("Grid_Font"), QStringLiteral("§CUSR§"));
    // Lists are split at semicolons and each part is resolved alone, with empty parts kept. Names
    // of server variables match in any case. An offset works on a date variable too: 10 March and
    // two days give 20240312. With one pass "§Uporabnik§" stops at the token it holds, §CUSR§;
    // with two it goes on to 17.
    struct Case
    {
        QString text;
        bool twoPasses;
        QString expected;
    } cases[] = {
            {"§CUSR§;§CDAY§;ABC", false, "17;20240305;ABC"},
            // The user's name only in lists; alone it is looked up as a server variable.
            {"§CUSRNAME§", false, "§CUSRNAME§"},
            {"§CUSRNAME§;1", false, "Janez Novak;1"},
            {"§CDAY+3§", false, "20240308"},
            {"§LOGINTIME§", false, "20240305 07:08:09"},
            {"§CURRENT_SESSIONID§", false, "900"},
            {"a;;b", false, "a;;b"},
            {"§Kraj§", false, "Ljubljana"},
            {"§KRAJ§;x", false, "Ljubljana;x"},
            {"§Rok+2§", false, "20240312"},
            // Rows outside their validity are not found; the token stays.
            {"§Old§", false, "§Old§"},
            {"§Later§", false, "§Later§"},
            {"§Uporabnik§", false, "§CUSR§"},
            {"§Uporabnik§", true, "17"},
            {"§Prvi§;§Uporabnik§", true, "konec;17"},
            // A preference is resolved further.
            {"§USERPREFERENCE§", false, "17"},
            // Without a screen window.
            {"§MASTER_ID§", false, "-1"},
            {"§CTREE§;x", false, ";x"},
            // A chain that leads back to itself ends; the token stays as written.
            {"§Ping§", true, "§Ping§"},
            {"§Ping§;§Kraj§", true, "§Ping§;Ljubljana"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Filter(c.text, c.twoPasses), c.expected) << c.text.toStdString();

    // The list receives the resolved parts. It is emptied first, so "old" is gone, and a second
    // call leaves one entry instead of adding a third.
    QStringList values{QStringLiteral("old")};
    EXPECT_EQ(dm->PretvoriPrekoVsehSpremenljivk(nullptr, QString(), &values, QStringLiteral("§CUSR§;b"), false),
              QStringLiteral("17;b"));
    EXPECT_EQ(values, (QStringList{"17", "b"}));
    dm->PretvoriPrekoVsehSpremenljivk(nullptr, QString(), &values, QStringLiteral("§CUSR§"), false);
    EXPECT_EQ(values, (QStringList{"17"}));
}

TEST_F(VariablesTest, TheScreenWindowBehindTheSenderGivesMasterAndTreeNode)
{
    EXPECT_EQ(Filter(QStringLiteral("§MASTER_ID§"), false, &master), QStringLiteral("42"));
    // The position in RootPositionId is used for a parent of 1, unless FilterAlsoRoot is set;
    // then, and for parent 5 or 2, the node's own ksProgTreeId counts. The row with parent -1 and
    // position -1 gives an empty text, not "-1".
    struct Case
    {
        int ksDMxId, Parent_ksDMxId, ksProgTreeId;
        bool FilterAlsoRoot;
        int RootPositionId;
        QString tree;
    } cases[] = {
            {5, 1, 77, false, 300, "300"},
            {5, -1, 77, false, -1, ""},
            {5, 1, 77, true, 300, "77"},
            {5, 5, 77, false, 300, "77"},
            {5, 2, 77, false, 300, "77"},
    };
    for (const Case &c : cases) {
        // A fresh node for each case, so that nothing set by the row before can carry over.
        window.node = PNodeInfo();
        window.node.ksDMxId = c.ksDMxId;
        window.node.Parent_ksDMxId = c.Parent_ksDMxId;
        window.node.ksProgTreeId = c.ksProgTreeId;
        window.node.FilterAlsoRoot = c.FilterAlsoRoot;
        window.node.RootPositionId = c.RootPositionId;
        EXPECT_EQ(Filter(QStringLiteral("§CTREE§"), false, &master), c.tree);
    }
    // A closed master table gives the same -1 as having no screen window at all.
    masterTable.Close();
    EXPECT_EQ(Filter(QStringLiteral("§MASTER_ID§"), false, &master), QStringLiteral("-1"));
}

TEST_F(VariablesTest, FieldValues)
{
    dm->UserPreferences.SetValue(QStringLiteral("Grid_Font"), QStringLiteral("§CUSR§"));
    // The flag decides the form of a date: a real date value for a field, otherwise text. That
    // text has the time as well, "20240305 00:00", where the filter form above gives "20240305".
    auto value = [&](const char *text, bool forField) {
        return dm->PretvoriPrekoVsehSpremenljivk(nullptr, QStringLiteral("Grid_Font"), QString::fromUtf8(text), forField);
    };
    EXPECT_EQ(value("§CDAY§", true).Type(), varDate);
    EXPECT_EQ(value("§CDAY§", true).ToDouble(), EncodeDate(2024, 3, 5).Value());
    EXPECT_EQ(VarToStr(value("§CDAY§", false)), QStringLiteral("20240305 00:00"));
    EXPECT_EQ(VarToStr(value("§CUSRNAME§", false)), QStringLiteral("Janez Novak"));
    EXPECT_EQ(VarToStr(value("§CUSR§", false)), QStringLiteral("17"));
    // The variant form resolves a server variable's tokens always, and knows no screen window tokens.
    EXPECT_EQ(VarToStr(value("§Uporabnik§", false)), QStringLiteral("17"));
    EXPECT_EQ(VarToStr(value("§MASTER_ID§", false)), QStringLiteral("§MASTER_ID§"));
    // Here the preference comes back as stored, although it is a token. The filter form resolves
    // the same preference to 17.
    EXPECT_EQ(VarToStr(value("§USERPREFERENCE§", false)), QStringLiteral("§CUSR§"));
    EXPECT_EQ(VarToStr(value("§Ping§", false)), QStringLiteral("§Ping§"));
    EXPECT_EQ(VarToStr(value("plain", false)), QStringLiteral("plain"));
}

} // namespace
