// The rules of the main window's commands without widgets: the settings menu, the tree menu, the copy
// banner, the pipe's application information, Tab in a date-time editor, the about box and add-in versions.
#include "Client/shell/MainpCommandRules.h"

#include <gtest/gtest.h>

namespace {

// The settings menu as a short text: each visible item's letters, "-" when disabled, "*" when checked.
QString Describe(const TSettingsMenuState &s)
{
    // Pointers into the caller's state, valid for the length of this call. The order of the rows
    // is the order of the words in the result, so the expected texts depend on it.
    const struct
    {
        const char *Name;
        const TMenuItemState *Item;
    } items[] = {{"Tree", &s.DrevoPup}, {"Auto", &s.DrevoMinimiziranoPup}, {"Hidden", &s.DrevoSkritoPup},
                 {"TreeEdit", &s.UrejanjeDrevesaPup}, {"ViewEdit", &s.UrejanjePogledovPup}, {"Classic", &s.ClassicViewPup},
                 {"Exit", &s.ClientExitConfirmationPup}, {"Machine", &s.StevniStrojPup}, {"Messages", &s.SporocilaPup},
                 {"Left", &s.DezaDizuDesnoPup}, {"Bottom", &s.DezaDizuSpodajPup}, {"Off", &s.DezaDizuSkritoPup}};
    QStringList out;
    // A hidden item leaves no word at all, so comparing the whole text also proves what is not
    // shown. Disabled and checked together read as in Tree-*.
    for (const auto &i : items)
        if (i.Item->Visible)
            out << QString::fromLatin1(i.Name) + (i.Item->Enabled ? QString() : QStringLiteral("-")) +
                           (i.Item->Checked ? QStringLiteral("*") : QString());
    return out.join(QLatin1Char(' '));
}

TEST(MainWindowCommandRules, SettingsMenuByUserAndMode)
{
    // The other inputs are copies of this one with a few fields changed, so a new value here
    // reaches each of them unless it sets its own.
    TSettingsMenuInputs admin;
    admin.UserIsAdmin = QStringLiteral("1");
    admin.AdvancedClientFeatures = true;
    admin.ExitConfirmationStructure = true;
    admin.HasDezaDizuRequest = true;
    // Position 1 is the left pane, which gives Left* in the expected text.
    admin.Current_DEZADIZU_POSITION = 1;
    TSettingsMenuInputs user = admin;
    // The flag is text with more than two values: 1 is the administrator, 0 a user and 3 the
    // designer below.
    user.UserIsAdmin = QStringLiteral("0");
    // The administrator keeps the default, which counts as on and gives Exit*; only here does the
    // item lose its check.
    user.ClientExitConfirmation = QStringLiteral("0");
    TSettingsMenuInputs chooser = admin;
    chooser.DDMode = true;
    // Without the request the Messages item stays visible but is disabled, and position 0 checks
    // Off.
    chooser.HasDezaDizuRequest = false;
    chooser.Current_DEZADIZU_POSITION = 0;
    TSettingsMenuInputs mode1 = admin;
    mode1.ClientMode = 1;
    // Set together with client mode 1, so this case shows both editing items checked.
    mode1.DesignMode = true;
    // Copied from the user, not the administrator, so it also carries the exit confirmation
    // switched off.
    TSettingsMenuInputs designer = user;
    designer.UserIsAdmin = QStringLiteral("3");
    designer.AdvancedClientFeatures = false;
    // Look 5 would check Auto, but without the advanced features none of the tree looks is shown,
    // so the value must not appear in the text.
    designer.Current_TREEVIEW = 5;
    const struct
    {
        const char *What;
        TSettingsMenuInputs In;
        const char *Expected;
    } cases[] = {
            {"administrator", admin, "Tree* Auto Hidden TreeEdit ViewEdit Classic Exit* Messages Left* Bottom Off"},
            {"user: no tree or view editing, exit confirmation off", user,
             "Tree* Auto Hidden Classic Exit Messages Left* Bottom Off"},
            {"chooser: no tree editing, classic view or exit question; messages disabled", chooser,
             "Tree* Auto Hidden ViewEdit Messages- Left Bottom Off*"},
            {"client mode 1: tree looks disabled, tree editing checked", mode1,
             "Tree-* Auto- Hidden- TreeEdit* ViewEdit* Classic Exit* Messages Left* Bottom Off"},
            {"designer without advanced features", designer, "ViewEdit Messages Left* Bottom Off"},
    };
    // Each failure names its case through What, as the two texts alone do not tell which inputs
    // produced them.
    for (const auto &c : cases)
        EXPECT_EQ(Describe(SettingsMenuState(c.In)), QLatin1String(c.Expected)) << c.What;

    // The tree looks are checked by the look in use.
    for (const auto &[look, expected] : {std::pair{6, "Tree*"}, std::pair{3, "Auto*"}, std::pair{5, "Auto*"}, std::pair{1, "Hidden*"}}) {
        // A fresh copy for each look. Only the one word is searched for, since the rest of the
        // menu is covered by the table; 3 and 5 both count as Auto.
        TSettingsMenuInputs in = admin;
        in.Current_TREEVIEW = look;
        EXPECT_TRUE(Describe(SettingsMenuState(in)).contains(QLatin1String(expected))) << look;
    }
    TSettingsMenuInputs hiddenTree = admin;
    hiddenTree.Current_TREEVIEW = 0;
    EXPECT_FALSE(SettingsMenuState(hiddenTree).DrevoPup.Visible) << "look 0 has no tree looks";
}

TEST(MainWindowCommandRules, CountingMachineCaptionsAndPanePlaces)
{
    TSettingsMenuInputs in;
    in.CountingMachineStructure = true;
    // The text 0 switches the machine off, which checks the item for off while the submenu itself
    // stays visible.
    in.MachineInputWizard_Enabled = QStringLiteral("0");
    in.MachineInputWizard_MachinePort = QStringLiteral("COM3");
    in.ScanFolder = QStringLiteral("/tmp/scan");
    const TSettingsMenuState s = SettingsMenuState(in);
    EXPECT_TRUE(s.StevniStrojPup.Visible);
    EXPECT_TRUE(s.StevniStrojIzkljucenPup.Checked);
    EXPECT_EQ(s.StevniStrojVrataCaption, QStringLiteral("Vrata števnega stroja (COM3)"));
    EXPECT_EQ(s.ScanFolderCaption, QStringLiteral("Mapa za scan-e (/tmp/scan)"));
    // The caption and port settings are still filled in, so the item disappears because of the
    // missing structure alone.
    in.CountingMachineStructure = false;
    EXPECT_FALSE(SettingsMenuState(in).StevniStrojPup.Visible);

    // A true first argument gives mode 1. With false, the second argument decides between mode 2
    // and mode 0.
    EXPECT_EQ(ClientModeAfterTreeEditing(true, true), 1);
    EXPECT_EQ(ClientModeAfterTreeEditing(false, true), 2);
    EXPECT_EQ(ClientModeAfterTreeEditing(false, false), 0);
    // With the request present the wanted position passes through unchanged; without it each
    // request for a place ends at 0.
    EXPECT_EQ(DezaDizuPositionFor(1, true), 1);
    EXPECT_EQ(DezaDizuPositionFor(2, true), 2);
    EXPECT_EQ(DezaDizuPositionFor(0, true), 0);
    EXPECT_EQ(DezaDizuPositionFor(2, false), 0) << "without the messages request the pane stays hidden";
    // A stored height is used if it reads as a number, so 320 wins over the default 200, while the
    // text high falls back to 200.
    EXPECT_EQ(StoredPaneHeight(QStringLiteral("320"), 200, false), 320);
    EXPECT_EQ(StoredPaneHeight(QStringLiteral("high"), 200, false), 200);
    EXPECT_EQ(StoredPaneHeight(QStringLiteral("0"), 150, true), 150) << "a bottom panel of height 0 takes the default";
    EXPECT_EQ(StoredPaneHeight(QString(), 150, true), 150);
}

TEST(MainWindowCommandRules, TreeMenuItems)
{
    // An ordinary node with everything allowed; each of the inputs below changes only what its
    // case is about.
    TTreePopupInputs node;
    node.HasNode = true;
    node.ksDMxId = 5;
    node.Parent_ksDMxId = 4;
    node.UserIsAdmin = QStringLiteral("1");
    node.ModuleInLocalTable = true;
    node.dvLinksAvailable = QStringLiteral("1");
    TTreePopupInputs root = node;
    root.IsRoot = true;
    TTreePopupInputs system = node;
    // A parent with ksDMxId 1 makes this a system node: the plain open command gives way to the
    // system one, and that only for an administrator.
    system.Parent_ksDMxId = 1;
    TTreePopupInputs systemUser = system;
    systemUser.UserIsAdmin = QStringLiteral("0");
    TTreePopupInputs mode1 = node;
    mode1.ClientMode = 1;
    // Translation is offered only in this case, the only one that sets this field.
    mode1.TranslationPossible = true;
    TTreePopupInputs noLinks = node;
    noLinks.dvLinksAvailable = QStringLiteral("0");
    // Left at its defaults, with no node clicked, so every command must be hidden.
    TTreePopupInputs none;
    const struct
    {
        const char *What;
        TTreePopupInputs In;
        // Same order as the five checks in the loop below; swapping two names here would silently
        // change what each row means.
        bool Open, OpenSys, NewWindow, Translate, Links;
    } cases[] = {
            {"a node", node, true, false, true, false, true},
            {"the root opens no record", root, false, false, true, false, true},
            {"a system node for an administrator", system, false, true, true, false, true},
            {"a system node for a user", systemUser, false, false, true, false, true},
            {"client mode 1, translating", mode1, false, false, true, true, true},
            {"links switched off", noLinks, true, false, true, false, false},
            {"no node", none, false, false, false, false, false},
    };
    for (const auto &c : cases) {
        const TTreePopupVisibility v = TreePopupVisibility(c.In);
        EXPECT_EQ(v.ShowTreeNodeDataPup, c.Open) << c.What;
        EXPECT_EQ(v.ShowSysTreeNodeDataPup, c.OpenSys) << c.What;
        EXPECT_EQ(v.OdpriVNovemOknuPup, c.NewWindow) << c.What;
        EXPECT_EQ(v.TranslateTreeNodePup, c.Translate) << c.What;
        EXPECT_EQ(v.LinkCommands, c.Links) << c.What;
    }
}

TEST(MainWindowCommandRules, CopyBanner)
{
    // The base case is a copy: the variable names SorvelDemo as the original, while the session
    // works on SorvelTest. Each case below breaks or changes one condition of that.
    TCopyBannerInputs copy;
    copy.MetaBaseVersion = 1;
    copy.SQLDatabaseName = QStringLiteral("SorvelTest");
    copy.SQLServerName = QStringLiteral("sql01");
    copy.HasOriginalSQLDataBaseName = true;
    copy.OriginalSQLDataBaseName = QStringLiteral("SorvelDemo");

    const QString slovene = CopyBanner(copy).Text;
    EXPECT_TRUE(slovene.startsWith(QLatin1String("- - - - - K O P I J A - - - - -  K O P I J A")));
    // The first word comes after a run of dashes and the text ends with another, so the ends are
    // checked apart from the count.
    EXPECT_EQ(slovene.count(QLatin1String("K O P I J A")), 27);
    EXPECT_TRUE(slovene.endsWith(QLatin1String("K O P I J A - - - - -")));
    EXPECT_TRUE(CopyBanner(copy).Visible);

    const struct
    {
        const char *What;
        // A function and not a ready input, so a row shows just what differs from the base case.
        std::function<void(TCopyBannerInputs &)> Change;
        const char *Word;
        int Count;
        bool Visible;
    } cases[] = {
            {"English", [](TCopyBannerInputs &i) { i.Language = QStringLiteral("USA"); }, "C O P Y", 27, true},
            {"Slovene by name", [](TCopyBannerInputs &i) { i.Language = QStringLiteral("SVN"); }, "K O P I J A", 27, true},
            {"metabase 3 names the database", [](TCopyBannerInputs &i) { i.MetaBaseVersion = 3; }, "SorvelTest", 27, true},
            {"the original database, case aside, is no copy",
             [](TCopyBannerInputs &i) { i.OriginalSQLDataBaseName = QStringLiteral("SORVELTEST"); }, "K O P I J A", 27, false},
            {"without the variable no banner", [](TCopyBannerInputs &i) { i.HasOriginalSQLDataBaseName = false; }, "K O P I J A", 27, false},
            {"an Oracle server shows none", [](TCopyBannerInputs &i) { i.SQLServerName = QStringLiteral("oracle-prod"); }, "K O P I J A", 27, false},
            {"the alert twenty times, copy or not",
             [](TCopyBannerInputs &i) {
                 // The alert replaces the copy text and has its own count, 20 and not 27.
                 i.DataBaseAlertWarning = QStringLiteral("TESTNA BAZA");
                 // Makes the two names equal, so by the copy rule alone the banner would be
                 // hidden; the alert shows it all the same.
                 i.OriginalSQLDataBaseName = i.SQLDatabaseName;
             },
             "TESTNA BAZA", 20, true},
            {"the alert also on Oracle",
             [](TCopyBannerInputs &i) {
                 i.DataBaseAlertWarning = QStringLiteral("TESTNA BAZA");
                 // The server name is matched regardless of case: oracle-prod hides the copy
                 // banner above, and this one would too without the alert.
                 i.SQLServerName = QStringLiteral("ORACLE");
             },
             "TESTNA BAZA", 20, true},
    };
    for (const auto &c : cases) {
        // Each case starts from the untouched base, so no change carries over to the next.
        TCopyBannerInputs in = copy;
        c.Change(in);
        const TCopyBanner b = CopyBanner(in);
        // The text is checked even where the banner is hidden: it is built in full either way, and
        // only Visible tells whether to show it.
        EXPECT_EQ(b.Text.count(QLatin1String(c.Word)), c.Count) << c.What;
        EXPECT_EQ(b.Visible, c.Visible) << c.What;
    }
    TCopyBannerInputs alert = copy;
    alert.DataBaseAlertWarning = QStringLiteral("X");
    // Each repeat begins with the dashes and ends with the word, so the alert, unlike the copy
    // text, does not end in dashes.
    EXPECT_EQ(CopyBanner(alert).Text, QStringLiteral("  - - - - -  X").repeated(20));
    TCopyBannerInputs named = copy;
    named.MetaBaseVersion = 2;
    // Metabase 2 already uses the database's name as the word, and its text ends with a space
    // after the last dash, which the version 1 text does not have.
    EXPECT_TRUE(CopyBanner(named).Text.endsWith(QLatin1String("SorvelTest - - - - - ")));
}

TEST(MainWindowCommandRules, ApplicationInfoReportGroupsAndTab)
{
    // Each pair ends with a semicolon, the last one too, so a reader can split the text the same
    // way for every field.
    EXPECT_EQ(ApplicationInfoText(QStringLiteral("SorvelDemo"), QStringLiteral("sql01"), QStringLiteral("HTTP"),
                                  QStringLiteral("http://127.0.0.1:8211/scripts/httpsrvr.dll"), QStringLiteral("Dalvenor")),
              QStringLiteral("DB=SorvelDemo;Server=sql01;ConnectionType=HTTP;ConnectionAddress=http://127.0.0.1:8211/scripts/"
                             "httpsrvr.dll;ApplicationName=Dalvenor;"));
    // Known areas map to a group number given as text, and an unknown one gives an empty text, not
    // a default group.
    EXPECT_EQ(SubjectAreaReportGroup(QStringLiteral("SMO2")), QStringLiteral("1"));
    EXPECT_EQ(SubjectAreaReportGroup(QStringLiteral("VRP2")), QStringLiteral("2"));
    EXPECT_EQ(SubjectAreaReportGroup(QStringLiteral("XYZ")), QString());
    // The start nodes lead to the same groups: 5000716 to that of VRP2 and 5000740 to that of
    // SMO2.
    EXPECT_EQ(StartNodeReportGroup(5000716), QStringLiteral("2"));
    EXPECT_EQ(StartNodeReportGroup(5000740), QStringLiteral("1"));
    EXPECT_EQ(StartNodeReportGroup(1), QString());

    const struct
    {
        const char *What;
        // Next is true only when the key leaves the control. Inside the editor this needs Tab on
        // the time part or Shift+Tab on the date part; outside it, Tab is enough. For example,
        // Shift+Tab on the time part gives false, because the cursor only moves back to the date.
        bool Tab, Shift, InEditor, OnDate, Next;
    } keys[] = {
            {"Tab on the date part moves to the time part", true, false, true, true, false},
            {"Tab on the time part leaves the editor", true, false, true, false, true},
            {"Shift+Tab on the time part moves back to the date", true, true, true, false, false},
            {"Shift+Tab on the date part leaves the editor", true, true, true, true, true},
            {"Tab in another control", true, false, false, false, true},
            {"another key", false, false, true, true, false},
    };
    for (const auto &k : keys)
        EXPECT_EQ(GoToNextComponentForKey(k.Tab, k.Shift, k.InEditor, k.OnDate), k.Next) << k.What;
}

// Takes the place of the localisation: it ignores the text's number and returns the Slovenian text
// with %s1% filled in. The copy is needed because replace() changes the string it is called on.
QString Plain(int, const QString &text, const QString &s1) { return QString(text).replace(QLatin1String("%s1%"), s1); }

TEST(MainWindowCommandRules, AboutBoxText)
{
    // The same input is built up in three steps, so each expected text shows what the newly set
    // fields add or change.
    TAboutInputs in;
    in.ClientVersion = QStringLiteral("1.2.3.4");
    in.ClientDate = QStringLiteral("15.12.2026 10:00:00");
    in.ServerVersion = QStringLiteral("3.12.0.0");
    in.ServerDate = QStringLiteral("01.12.2026");
    in.ConnectionType = QStringLiteral("HTTP");
    // Already filled in here, but the first text must not contain it, because connection details
    // are for administrators only.
    in.ServerLocation = QStringLiteral("http://srv/scripts/httpsrvr.dll");
    in.ProjectNameShown = QStringLiteral("Poslovanje");
    in.SQLDatabaseName = QStringLiteral("SorvelDemo");
    EXPECT_EQ(AboutBoxText(in, &Plain), QStringLiteral("Podatki o odjemalcu\r\nVerzija: 1.2.3.4\r\nDatum: 15.12.2026 10:00:00\r\n\r\n"
                                                       "Podatki o strežniku\r\nVerzija: 3.12.0.0\r\nDatum: 01.12.2026\r\n"));
    // Adds the protocol to the client's part and the location, kind, SQL server and database to
    // the server's. No SQL server name has been set yet, so that line reads [local].
    in.Administrator = true;
    in.AdditionalServerInfoText = QStringLiteral("Demo");
    EXPECT_EQ(AboutBoxText(in, &Plain),
              QStringLiteral("Podatki o odjemalcu\r\nVerzija: 1.2.3.4\r\nDatum: 15.12.2026 10:00:00\r\nProtokol: HTTP\r\n\r\n"
                             "Podatki o strežniku\r\nVerzija: 3.12.0.0\r\nDatum: 01.12.2026\r\n"
                             "Lokacija strežnika: http://srv/scripts/httpsrvr.dll\r\nVrsta strežnika: Poslovanje\r\n"
                             "SQL strežnik: [local]\r\nSQL baza: SorvelDemo\r\n\r\nDemo\r\n"));
    // Switches to a different layout: the versions carry their dates in brackets, there are no
    // headings or blank lines, and the application and .NET address take the place of protocol and
    // kind.
    in.CallNewSrv = true;
    // Cleared, so the text is expected to end with the database line.
    in.AdditionalServerInfoText.clear();
    in.ApplicationId = QStringLiteral("DEMO");
    in.ServerURL = QStringLiteral("https://new/");
    in.SQLServerName = QStringLiteral("sql01");
    EXPECT_EQ(AboutBoxText(in, &Plain),
              QStringLiteral("Verzija sistema: 3.12.0.0 (01.12.2026)\r\nVerzija odjemalca: 1.2.3.4 (15.12.2026 10:00:00)\r\n"
                             "Aplikacija: DEMO\r\nLokacija .NET strežnika: https://new/\r\nSQL strežnik: sql01\r\nSQL baza: SorvelDemo\r\n"));
    EXPECT_EQ(ClientStampDate(QStringLiteral("2026")), QStringLiteral("2026")) << "a short stamp stays as it is";
    // It has the full 14 digits, but month 13 and day 99 make no date, so it is returned
    // unchanged.
    EXPECT_EQ(ClientStampDate(QStringLiteral("20261399000000")), QStringLiteral("20261399000000"));
}

TEST(MainWindowCommandRules, AddinVersions)
{
    const struct
    {
        const char *Installed, *Server;
        bool HasPackage;
        TAddinUpdate Expected;
    } cases[] = {
            {"1.2.0.0", "1.3.0.0", true, TAddinUpdate::Install},
            {"1.2.0.0", "1.1.0.0", true, TAddinUpdate::RemoveThenInstall},
            {"1.2.0.0", "1.2.0.0", true, TAddinUpdate::None},
            {"", "1.0.0.0", true, TAddinUpdate::Install},
            {"1.2.0.0", "@NULLSTRING@", true, TAddinUpdate::None},
            {"", "1.3.0.0", false, TAddinUpdate::None},
            {"1.2.0.0", "1.10.0.0", true, TAddinUpdate::Install},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AddinUpdateAction(c.HasPackage, QLatin1String(c.Installed), QLatin1String(c.Server)), c.Expected)
                << c.Installed << " -> " << c.Server;
    // Entries are name=version; the last one has no equals sign, to show that a listed name
    // without a version reads the same as a name that is not listed.
    const QStringList list = QStringLiteral("dvDispatcher=1.4.0.0;Addict_Dict=20261201 10:00:00;QuellithComponents").split(QLatin1Char(';'));
    // The version may itself hold spaces and colons, and everything after the equals sign is
    // returned.
    EXPECT_EQ(AddinListVersion(list, QStringLiteral("Addict_Dict")), QStringLiteral("20261201 10:00:00"));
    EXPECT_EQ(AddinListVersion(list, QStringLiteral("QuellithComponents")), QString());
    EXPECT_EQ(AddinListVersion(list, QStringLiteral("dvExcelAddIn010")), QString());
    // With no version the fallback text goes into the brackets; once there is a version, the
    // fallback is ignored.
    EXPECT_EQ(AddinMenuCaption(QStringLiteral("Podpora za dv bližnjice"), QString(), QStringLiteral("ni nameščeno")),
              QStringLiteral("Podpora za dv bližnjice (ni nameščeno)"));
    EXPECT_EQ(AddinMenuCaption(QStringLiteral("Podpora za dv bližnjice"), QStringLiteral("1.4.0.0"), QStringLiteral("ni nameščeno")),
              QStringLiteral("Podpora za dv bližnjice (1.4.0.0)"));
}

} // namespace
