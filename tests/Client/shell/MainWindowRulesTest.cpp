// The main window's rules without widgets: stored geometry, the chooser's acceptance, dropped files,
// display-mode transitions, the tab row's cycling, the tool bar, and the node data's inheritance.
#include "Client/shell/Mainp.h"
#include "Client/shell/MainpRules.h"

#include <gtest/gtest.h>

namespace {

// Each row restores one set of stored texts over the same current bounds. Every value is judged on
// its own: "x" and "wide" leave left at 100 and width at 800, while the "20" and "480" beside them
// are still taken.
TEST(MainWindowRules, StoredGeometry)
{
    // None of these four numbers occurs among the stored texts, so a kept bound can't be mistaken
    // for a restored one. Keep it so when adding rows.
    const TWindowGeometry current{100, 50, 800, 600, TStoredWindowState::Unchanged};
    struct Case
    {
        const char *what;
        // The texts stand in the order left, top, width, height, state, monitor number.
        TStoredGeometry stored;
        // Monitor numbers count from 0. With two monitors "1" is accepted, while "2" is out of
        // range and drops the stored left and top but still takes the 640 by 480 size.
        int monitors;
        TWindowGeometry expected;
    } cases[] = {
            {"missing values keep the current bounds and maximise", {}, 1,
             {100, 50, 800, 600, TStoredWindowState::Maximized}},
            {"normal", {"10", "20", "640", "480", "0", "0"}, 1, {10, 20, 640, 480, TStoredWindowState::Normal}},
            {"maximised", {"10", "20", "640", "480", "1", "0"}, 1, {10, 20, 640, 480, TStoredWindowState::Maximized}},
            {"minimised", {"10", "20", "640", "480", "2", "0"}, 1, {10, 20, 640, 480, TStoredWindowState::Minimized}},
            {"another number leaves the state", {"10", "20", "640", "480", "7", "0"}, 1,
             {10, 20, 640, 480, TStoredWindowState::Unchanged}},
            {"left -20 becomes 0", {"-20", "0", "640", "480", "0", "0"}, 1, {0, 0, 640, 480, TStoredWindowState::Normal}},
            {"a monitor number equal to the count keeps left and top", {"10", "20", "640", "480", "0", "2"}, 2,
             {100, 50, 640, 480, TStoredWindowState::Normal}},
            {"the second of two monitors", {"1930", "20", "640", "480", "0", "1"}, 2,
             {1930, 20, 640, 480, TStoredWindowState::Normal}},
            {"a value that is no number keeps the current one", {"x", "20", "wide", "480", "0", "0"}, 1,
             {100, 20, 800, 480, TStoredWindowState::Normal}},
    };
    for (const Case &c : cases) {
        const TWindowGeometry g = RestoredGeometry(c.stored, current, c.monitors);
        EXPECT_EQ(g.Left, c.expected.Left) << c.what;
        EXPECT_EQ(g.Top, c.expected.Top) << c.what;
        EXPECT_EQ(g.Width, c.expected.Width) << c.what;
        EXPECT_EQ(g.Height, c.expected.Height) << c.what;
        EXPECT_EQ(g.State, c.expected.State) << c.what;
    }
    // The writing side must give the digits that the rows above read back as Normal, Maximized and
    // Minimized. The first flag wins: with both set the text is "2", minimised.
    EXPECT_EQ(StoredWindowStateText(false, false), "0");
    EXPECT_EQ(StoredWindowStateText(false, true), "1");
    EXPECT_EQ(StoredWindowStateText(true, true), "2");
}

TEST(MainWindowRules, ChooserAcceptsOnBothSidesOfTheStructure)
{
    struct Case
    {
        // Selects how the rule is read, and the two readings are nearly opposite: value "1" passes
        // the new rule "1;2", yet the older rule "1" refuses "1" and accepts "0".
        bool newStructure;
        // An empty leaf name accepts the value under both structures. In the new one an empty rule
        // does so too, and a list item must match whole: "Nal" is no item of "Racun;Nalog".
        const char *leaf, *rule, *value;
        bool accepted;
    } cases[] = {
            // From "001.086" on: the value must be an item of the rule's list, case aside.
            {true, "IsLeaf", "1;2", "1", true},
            {true, "IsLeaf", "1;2", "0", false},
            {true, "Kind", "Racun;Nalog", "NALOG", true},
            {true, "Kind", "Racun;Nalog", "Nal", false},
            {true, "", "1", "0", true},
            {true, "IsLeaf", "", "0", true},
            // Older structures: "0", "1" or "2" (anything else counts as 2).
            {false, "IsLeaf", "1", "0", true},
            {false, "IsLeaf", "1", "1", false},
            {false, "IsLeaf", "1", "x", false},
            {false, "IsLeaf", "0", "0", false},
            {false, "IsLeaf", "0", "1", true},
            {false, "IsLeaf", "2", "0", true},
            {false, "IsLeaf", "any", "1", true},
            {false, "", "1", "1", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ChooserAccepts(c.newStructure, c.leaf, c.rule, c.value), c.accepted)
                << c.newStructure << " " << c.leaf << " " << c.rule << " " << c.value;
}

TEST(MainWindowRules, DroppedFilesMakeOneLink)
{
    QStringList refused;
    // Each path gets a FileName parameter of its own in the one link. The angle brackets delimit
    // the value, so the space in "b c.xml" stands as it is.
    EXPECT_EQ(DroppedFilesLink({"/home/ana/a.pdf", "/home/ana/b c.xml"}, &refused),
              "dv:?ActionType=3&FileName=</home/ana/a.pdf>&FileName=</home/ana/b c.xml>");
    EXPECT_TRUE(refused.isEmpty());
    // A long path keeps every character; one holding ">" would end its value and is left out.
    const QString longPath = QStringLiteral("/tmp/") + QString(300, QLatin1Char('d')) + QStringLiteral("/f.txt");
    // The long path has 5 + 300 + 6 = 311 characters. A refused path is reported through the list
    // and does not stop the other from being linked.
    EXPECT_EQ(DroppedFilesLink({longPath, "/tmp/a>b.txt"}, &refused),
              QStringLiteral("dv:?ActionType=3&FileName=<") + longPath + QLatin1Char('>'));
    EXPECT_EQ(refused, QStringList{"/tmp/a>b.txt"});
}

TEST(MainWindowRules, DisplayModeTransitions)
{
    const struct
    {
        // Clicking the tab strip swaps 2 with 6 and 3 with 5. Modes 0 and 1 go to 5, so a second
        // click leads to 3 and not back to them. The show/hide button gives 6 from each listed
        // mode but 5, which gives 3.
        int from, tabStrip, showHide;
    } cases[] = {{0, 5, 6}, {1, 5, 6}, {2, 6, 6}, {3, 5, 6}, {5, 3, 3}, {6, 2, 6}};
    for (const auto &c : cases) {
        EXPECT_EQ(TabStripClickMode(c.from), c.tabStrip) << c.from;
        EXPECT_EQ(ShowHideTreeBtnMode(c.from), c.showHide) << c.from;
    }
}

TEST(MainWindowRules, CtrlTabSkipsTheNewTab)
{
    // Four tabs: three of screens and "Nov ...".
    const struct
    {
        // The wrap runs over indexes 0 to 2: forwards from 2 comes 0, backwards from 0 comes 2.
        // Starting on the new tab itself, index 3, leads to 0 forwards and 2 backwards.
        int current;
        bool backwards;
        int next;
    } cases[] = {{0, false, 1}, {1, false, 2}, {2, false, 0}, {3, false, 0},
                 {2, true, 1},  {0, true, 2},  {3, true, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(CycledTabIndex(c.current, 4, c.backwards), c.next) << c.current << c.backwards;
    // With one tab there is no screen tab to go to, so the index stays 0 instead of wrapping over
    // an empty range.
    EXPECT_EQ(CycledTabIndex(0, 1, false), 0);
}

TEST(MainWindowRules, ToolbarVisibility)
{
    struct Case
    {
        const char *what;
        TToolbarInputs in;
        bool password, debug, sslCert, remote, loadAll, docOk;
    };
    // The inputs are built by copying an earlier set and changing a little, so a row differs from
    // its base through that change alone. A copy is taken at its line; a field set on the base
    // afterwards would not reach it.
    TToolbarInputs user;
    user.PasswordUserName = QStringLiteral("demo");
    TToolbarInputs admin = user;
    admin.UserIsAdmin = QStringLiteral("1");
    admin.HttpsConnection = true;
    admin.RemoteAssistanceClientURL = QStringLiteral("https://help.example/");
    TToolbarInputs chooser = admin;
    // Starts from the administrator so that DDMode is seen to override rights that would otherwise
    // show the buttons.
    chooser.DDMode = true;
    TToolbarInputs domain = user;
    domain.LogOnToDomain = QStringLiteral("SORVEL");
    TToolbarInputs alwaysPassword = domain;
    alwaysPassword.PasswordBtnAlwaysVisible = QStringLiteral("1");
    TToolbarInputs certificate = user;
    certificate.DoSign = true;
    // The password user name is still "demo", yet the password button goes; LoginType "1" below
    // brings it back.
    certificate.CertificateSelected = true;
    TToolbarInputs certificateType1 = certificate;
    certificateType1.LoginType = QStringLiteral("1");
    TToolbarInputs offline = admin;
    // Against the administrator's row, going offline takes away the password and load-all buttons
    // and leaves the other three.
    offline.OffLine = true;
    const Case cases[] = {
            {"a user with a password", user, true, false, false, false, true, false},
            {"an administrator over https", admin, true, true, true, true, true, false},
            {"the chooser shows only its OK", chooser, false, false, false, false, false, true},
            {"a domain log-in has no password button", domain, false, false, false, false, true, false},
            {"unless it is always visible", alwaysPassword, true, false, false, false, true, false},
            {"a certificate log-in of another type", certificate, false, false, true, false, true, false},
            {"a certificate log-in of type 1", certificateType1, true, false, true, false, true, false},
            {"offline", offline, false, true, true, true, false, false},
    };
    for (const Case &c : cases) {
        const TToolbarVisibility v = ToolbarVisibility(c.in);
        EXPECT_EQ(v.ChangePasswordBtn, c.password) << c.what;
        EXPECT_EQ(v.DebugModeBtn, c.debug) << c.what;
        EXPECT_EQ(v.ShowSrvSSLCertBtn, c.sslCert) << c.what;
        EXPECT_EQ(v.PomocNaDaljavoBtn, c.remote) << c.what;
        EXPECT_EQ(v.LoadAllBtn, c.loadAll) << c.what;
        EXPECT_EQ(v.DocOKBtn, c.docOk) << c.what;
        // Has no column in the table because it follows from DDMode alone in these rows, offline
        // included.
        EXPECT_EQ(v.ServerInfoBtn, !c.in.DDMode) << c.what;
    }
}

// The fixed 900 is unlike any tree id used below, so finding it in a result means the given id was
// kept and neither inherited nor replaced.
TNodeValues Values(int dmx, int screen, int treeId, bool hasChildren = false)
{
    TNodeValues v;
    v.ksProgramModuleId = 2;
    v.ksDMxId = dmx;
    v.ksScreenId = screen;
    v.ksProgTreeId = treeId;
    v.Original_ksProgTreeId = 900;
    v.HasChildren = hasChildren;
    return v;
}

TEST(MainWindowRules, NodeDataInheritance)
{
    PNodeInfo root;
    // A null parent makes a top node. Nodes must be filled from the top down, since each child
    // reads what its parent's info already holds.
    SetToNodeInfo(root, nullptr, Values(1, 1, -1, true));
    EXPECT_EQ(root.Original_ksProgTreeId, -1) << "a root with children takes its own id";
    EXPECT_EQ(root.Parent_ksDMxId, 1);
    EXPECT_EQ(root.Parent_ksScreenId, 1);

    PNodeInfo lone;
    SetToNodeInfo(lone, nullptr, Values(13, 13, 7));
    EXPECT_EQ(lone.Original_ksProgTreeId, 900) << "a childless top node of another DMx keeps the given id";

    // Below a DMx-1 node every node carries the branch's program-tree id and the DMx-1 node's screen.
    PNodeInfo branch;
    SetToNodeInfo(branch, &root, Values(13, 13, 201, true));
    EXPECT_EQ(branch.Original_ksProgTreeId, 201);
    EXPECT_EQ(branch.Parent_ksDMxId, 1);
    EXPECT_EQ(branch.Parent_ksScreenId, 1);
    PNodeInfo record;
    // Tree id 5001 and the given 900 both give way to the 201 inherited from the branch.
    SetToNodeInfo(record, &branch, Values(13, 14, 5001));
    EXPECT_EQ(record.Original_ksProgTreeId, 201);
    EXPECT_EQ(record.Parent_ksDMxId, 13);
    EXPECT_EQ(record.Parent_ksScreenId, 13) << "the parent hangs below DMx 1: the parent's screen";
    PNodeInfo deeper;
    // Screens 13, 14 and 15 differ on purpose: the result is 13, passed on from the record's own
    // parent fields, and not the record's screen 14.
    SetToNodeInfo(deeper, &record, Values(13, 15, 5002));
    EXPECT_EQ(deeper.Original_ksProgTreeId, 201);
    EXPECT_EQ(deeper.Parent_ksScreenId, 13) << "deeper down the parent's parent screen carries on";

    // The SQL filter: given, inherited within the same DMx, or cleared.
    TNodeValues filtered = Values(13, 13, 202);
    filtered.SQLFilter_ksViewSpecId = 31;
    filtered.SQLFilter_FieldValues = QStringLiteral("Status=2");
    filtered.SQLFilterType = 3;
    filtered.IsFromFilter = true;
    PNodeInfo withFilter;
    SetToNodeInfo(withFilter, &root, filtered);
    EXPECT_EQ(withFilter.SQLFilter_ksViewSpecId, 31);
    EXPECT_FALSE(withFilter.IsFromFilter) << "a child takes the parent's IsFromFilter";
    PNodeInfo sameDmx;
    // These values carry no filter of their own, so DMx 13, shared with the parent, is what lets
    // the filter through. The next node has DMx 14 and gets -1, an empty text and 0.
    SetToNodeInfo(sameDmx, &withFilter, Values(13, 13, 203));
    EXPECT_EQ(sameDmx.SQLFilter_FieldValues, "Status=2");
    EXPECT_EQ(sameDmx.SQLFilterType, 3);
    PNodeInfo otherDmx;
    SetToNodeInfo(otherDmx, &withFilter, Values(14, 14, 204));
    EXPECT_EQ(otherDmx.SQLFilter_ksViewSpecId, -1);
    EXPECT_TRUE(otherDmx.SQLFilter_FieldValues.isEmpty());
    EXPECT_EQ(otherDmx.SQLFilterType, 0);

    TNodeValues longKey = Values(1, 1, 1);
    // The key must be longer than the limit for the cut to show; raising the limit above 300 calls
    // for a longer key here.
    longKey.PrefixKeyField = QString(300, QLatin1Char('k'));
    PNodeInfo cut;
    SetToNodeInfo(cut, nullptr, longKey);
    EXPECT_EQ(cut.PrefixKeyField.size(), PNodeInfo::kMaxPrefixKeyField);

    PNodeInfo copy;
    // Copies the deepest node because its parent and program-tree fields were inherited, so the
    // comparison covers more than directly given values.
    copy.Assign(deeper);
    EXPECT_EQ(copy, deeper);
}

} // namespace
