/*
 * Turns plain input values into menu states, captions, banner and about box texts, and small
 * decisions, so that callers only have to apply the results. The functions keep no state between
 * calls; what they need comes in through input structures or arguments, and localized text through
 * a function pointer. IsAdministrator is shared by the settings menu and the tree menu, so both
 * treat the same users as administrators. For an add-in, AddinListVersion finds the server's
 * version, AddinUpdateAction chooses the step to take and AddinMenuCaption shows the outcome.
 */
#include "Client/shell/MainpCommandRules.h"

#include "Client/helpers/kInstallerPackages.h"
#include "Platform/rtl/DateTime.h"
#include "Platform/rtl/DateFormat.h"

#include <QDate>
#include <QTime>

// The value "3" is not an administrator here, yet SettingsMenuState still shows it the view
// editing item.
bool IsAdministrator(const QString &UserIsAdmin)
{
    return UserIsAdmin == QLatin1String("1") || UserIsAdmin == QLatin1String("2");
}

// Fills the state item by item from the inputs. An item or field that is not assigned keeps its
// default: hidden, enabled and unchecked.
TSettingsMenuState SettingsMenuState(const TSettingsMenuInputs &In)
{
    TSettingsMenuState s;
    const bool admin = IsAdministrator(In.UserIsAdmin);
    const bool looks = In.Current_TREEVIEW != 0 && In.AdvancedClientFeatures;
    for (TMenuItemState *item : {&s.DrevoPup, &s.DrevoMinimiziranoPup, &s.DrevoSkritoPup}) {
        item->Visible = looks;
        // Client mode 1 is tree editing, the mode ClientModeAfterTreeEditing gives for a checked
        // item. The tree's layout cannot be switched meanwhile, though the items stay visible.
        item->Enabled = In.ClientMode != 1;
    }
    // Several values share an item: 2 and 6 tick the first, 3 and 5 the second, 1 the third. A
    // value of 4 ticks none, and 0 hides all three through looks.
    s.DrevoPup.Checked = In.Current_TREEVIEW == 2 || In.Current_TREEVIEW == 6;
    s.DrevoMinimiziranoPup.Checked = In.Current_TREEVIEW == 3 || In.Current_TREEVIEW == 5;
    s.DrevoSkritoPup.Checked = In.Current_TREEVIEW == 1;
    // Mode 2, translating, hides the item even from an administrator; modes 0 and 1 are the two it
    // switches between.
    s.UrejanjeDrevesaPup.Visible = !In.DDMode && (In.ClientMode == 0 || In.ClientMode == 1) && admin;
    s.UrejanjeDrevesaPup.Checked = In.ClientMode == 1;
    s.UrejanjePogledovPup.Visible = admin || In.UserIsAdmin == QLatin1String("3");
    s.UrejanjePogledovPup.Checked = In.DesignMode;
    s.ClassicViewPup.Visible = !In.DDMode && In.AdvancedClientFeatures;
    s.ClassicViewPup.Checked = In.ClassicView;
    s.ClientExitConfirmationPup.Visible = !In.DDMode && In.AdvancedClientFeatures && In.ExitConfirmationStructure;
    // Only "0" turns the confirmation off, so an empty, never stored value shows as checked.
    s.ClientExitConfirmationPup.Checked = In.ClientExitConfirmation != QLatin1String("0");
    s.StevniStrojPup.Visible = In.CountingMachineStructure;
    s.SporocilaPup.Visible = true;
    s.SporocilaPup.Enabled = In.HasDezaDizuRequest;
    for (TMenuItemState *item : {&s.DezaDizuDesnoPup, &s.DezaDizuSpodajPup, &s.DezaDizuSkritoPup})
        item->Visible = true;
    s.DezaDizuDesnoPup.Checked = In.Current_DEZADIZU_POSITION == 1;
    s.DezaDizuSpodajPup.Checked = In.Current_DEZADIZU_POSITION == 2;
    s.DezaDizuSkritoPup.Checked = In.Current_DEZADIZU_POSITION == 0;
    // Without the counting machine its sub-item stays hidden and both captions stay empty.
    if (s.StevniStrojPup.Visible) {
        s.StevniStrojIzkljucenPup.Visible = true;
        s.StevniStrojIzkljucenPup.Checked = In.MachineInputWizard_Enabled == QLatin1String("0");
        s.StevniStrojVrataCaption = QStringLiteral("Vrata števnega stroja (") + In.MachineInputWizard_MachinePort +
                                    QLatin1Char(')');
        s.ScanFolderCaption = QStringLiteral("Mapa za scan-e (") + In.ScanFolder + QLatin1Char(')');
    }
    return s;
}

// Checked wins when both are true. Unchecking while translating gives 2, not 0, so the client
// returns to translating.
int ClientModeAfterTreeEditing(bool Checked, bool TranslateMode) { return Checked ? 1 : TranslateMode ? 2 : 0; }

// Without a request the pane is hidden whatever item was chosen. The results use the numbering
// that SettingsMenuState ticks: 0 hidden, 1 right, 2 bottom.
int DezaDizuPositionFor(int Item, bool HasDezaDizuRequest)
{
    if (Item == 0 || !HasDezaDizuRequest)
        return 0;
    return Item == 1 ? 1 : 2;
}

// " 120 " gives 120, while "" and "abc" give the default. "0" gives the default only with
// ZeroIsMissing. No range is applied, so a negative number is returned as it is.
int StoredPaneHeight(const QString &Stored, int Default, bool ZeroIsMissing)
{
    bool ok = false;
    const int v = Stored.trimmed().toInt(&ok);
    if (!ok || (ZeroIsMissing && v == 0))
        return Default;
    return v;
}

// Without a node everything stays hidden. With one, opening in a new window is offered in every
// case, and the other items depend on the node, the user and the mode.
TTreePopupVisibility TreePopupVisibility(const TTreePopupInputs &In)
{
    TTreePopupVisibility v;
    if (!In.HasNode)
        return v;
    const bool other = !In.IsRoot;
    // This item and the next never show together, since one needs a parent with ksDMxId 1 and the
    // other rules it out. The root gets neither.
    v.ShowTreeNodeDataPup = other && In.ClientMode != 1 && In.ksDMxId != 1 && In.Parent_ksDMxId != 1;
    v.ShowSysTreeNodeDataPup = other && IsAdministrator(In.UserIsAdmin) && In.Parent_ksDMxId == 1;
    v.OdpriVNovemOknuPup = true;
    v.TranslateTreeNodePup = In.TranslationPossible;
    v.LinkCommands = In.ModuleInLocalTable && In.dvLinksAvailable == QLatin1String("1");
    return v;
}

// A database alert takes the whole banner: it is repeated 20 times and shown without looking at
// the database names. Otherwise the text is built in every case and Visible decides whether it is
// a copy worth announcing.
TCopyBanner CopyBanner(const TCopyBannerInputs &In)
{
    TCopyBanner b;
    if (!In.DataBaseAlertWarning.isEmpty()) {
        for (int i = 0; i < 20; ++i)
            b.Text += QStringLiteral("  - - - - -  ") + In.DataBaseAlertWarning;
        b.Visible = true;
        return b;
    }
    // Metabase versions 2 and 3 show the database's own name; the others show a word for copy,
    // Slovene for "SVN" or an empty language and English for the rest.
    const bool named = In.MetaBaseVersion == 2 || In.MetaBaseVersion == 3;
    const QString word = named ? In.SQLDatabaseName
                         : (In.Language.isEmpty() || In.Language == QLatin1String("SVN")) ? QStringLiteral("K O P I J A")
                                                                                              : QStringLiteral("C O P Y");
    b.Text = QStringLiteral("- - - - - ") + word;
    // With the one already placed, the word appears 27 times.
    for (int i = 0; i < 26; ++i)
        b.Text += QStringLiteral(" - - - - -  ") + word;
    b.Text += named ? QStringLiteral(" - - - - - ") : QStringLiteral(" - - - - -");
    // The names are compared without regard to case, so "Shop" and "SHOP" count as the same
    // database and show no banner. An Oracle server, or a missing original name, also keeps it
    // hidden.
    b.Visible = !In.SQLServerName.toUpper().contains(QLatin1String("ORACLE")) && In.HasOriginalSQLDataBaseName &&
                In.OriginalSQLDataBaseName.toUpper() != In.SQLDatabaseName.toUpper();
    return b;
}

// An empty value keeps its key, as in "Server=;", so the five keys are present in the same order
// each time, and the last one also ends with a semicolon.
QString ApplicationInfoText(const QString &Database, const QString &Server, const QString &ConnectionType,
                            const QString &Address, const QString &ApplicationName)
{
    return QStringLiteral("DB=") + Database + QStringLiteral(";Server=") + Server + QStringLiteral(";ConnectionType=") +
           ConnectionType + QStringLiteral(";ConnectionAddress=") + Address + QStringLiteral(";ApplicationName=") +
           ApplicationName + QLatin1Char(';');
}

QString SubjectAreaReportGroup(const QString &SubjectArea)
{
    if (SubjectArea == QLatin1String("SMO2"))
        return QStringLiteral("1");
    if (SubjectArea == QLatin1String("VRP2"))
        return QStringLiteral("2");
    return QString();
}

QString StartNodeReportGroup(int Original_ksProgTreeId)
{
    if (Original_ksProgTreeId == 5000716)
        return QStringLiteral("2");
    if (Original_ksProgTreeId == 5000740)
        return QStringLiteral("1");
    return QString();
}

bool GoToNextComponentForKey(bool IsTab, bool Shift, bool InDateTimeEditor, bool FocusOnDatePart)
{
    if (!IsTab)
        return false;
    // Inside the editor, Tab on the date part moves on to the time and Shift+Tab on the time part
    // moves back to the date, so both return false. Tab on the time part and Shift+Tab on the date
    // part leave the editor and return true.
    if (InDateTimeEditor && ((!Shift && FocusOnDatePart) || (Shift && !FocusOnDatePart)))
        return false;
    return true;
}

// Builds the text from top to bottom in one of two layouts chosen by CallNewSrv. Connection and
// database lines are added only for an administrator.
QString AboutBoxText(const TAboutInputs &In, QString (*Localize)(int Id, const QString &Default, const QString &S1))
{
    const QString crlf = QStringLiteral("\r\n");
    QString t;
    // Each call appends one finished line. The after text is added behind the localized one, so
    // the date in brackets is not part of the translation.
    auto line = [&](int id, const char16_t *byDefault, const QString &s1 = QString(), const QString &after = QString()) {
        t += Localize(id, QString::fromUtf16(byDefault), s1) + after + crlf;
    };
    if (In.CallNewSrv) {
        line(1085, u"Verzija sistema: %s1%", In.ServerVersion, QStringLiteral(" (") + In.ServerDate + QLatin1Char(')'));
        line(1086, u"Verzija odjemalca: %s1%", In.ClientVersion, QStringLiteral(" (") + In.ClientDate + QLatin1Char(')'));
        line(1043, u"Aplikacija: %s1%", In.ApplicationId);
    } else {
        line(186, u"Podatki o odjemalcu");
        line(188, u"Verzija: %s1%", In.ClientVersion);
        line(189, u"Datum: %s1%", In.ClientDate);
        if (In.Administrator)
            line(190, u"Protokol: %s1%", In.ConnectionType);
        t += crlf;
        line(187, u"Podatki o strežniku");
        line(188, u"Verzija: %s1%", In.ServerVersion);
        line(189, u"Datum: %s1%", In.ServerDate);
    }
    if (In.Administrator) {
        if (In.CallNewSrv) {
            line(1088, u"Lokacija .NET strežnika: %s1%", In.ServerURL);
        } else {
            line(193, u"Lokacija strežnika: %s1%", In.ServerLocation);
            line(194, u"Vrsta strežnika: %s1%", In.ProjectNameShown);
        }
        // An empty server name is shown as "[local]" so that the line is not left blank.
        line(192, u"SQL strežnik: %s1%", In.SQLServerName.isEmpty() ? QStringLiteral("[local]") : In.SQLServerName);
        line(191, u"SQL baza: %s1%", In.SQLDatabaseName);
    }
    if (!In.AdditionalServerInfoText.isEmpty())
        t += crlf + In.AdditionalServerInfoText + crlf;
    return t;
}

// Only the first 14 characters are read: four for the year, then two each for month, day, hour,
// minute and second. A shorter stamp, or one with month 13 or hour 25, comes back unchanged.
QString ClientStampDate(const QString &Stamp)
{
    if (Stamp.size() < 14)
        return Stamp;
    const QDate d(Stamp.mid(0, 4).toInt(), Stamp.mid(4, 2).toInt(), Stamp.mid(6, 2).toInt());
    const QTime time(Stamp.mid(8, 2).toInt(), Stamp.mid(10, 2).toInt(), Stamp.mid(12, 2).toInt());
    if (!d.isValid() || !time.isValid())
        return Stamp;
    return DateTimeToStr(EncodeDateTime(d.year(), d.month(), d.day(), time.hour(), time.minute(), time.second(), 0));
}

// No package, an empty server version or the text "@NULLSTRING@" gives None before any comparison.
// After that IsOlderVersion is asked first, and a pair that neither comparison accepts also gives
// None.
TAddinUpdate AddinUpdateAction(bool HasPackage, const QString &Installed, const QString &ServerVersion)
{
    if (!HasPackage || ServerVersion.isEmpty() || ServerVersion == QLatin1String("@NULLSTRING@"))
        return TAddinUpdate::None;
    if (IsOlderVersion(Installed, ServerVersion))
        return TAddinUpdate::RemoveThenInstall;
    if (IsNewerVersion(Installed, ServerVersion))
        return TAddinUpdate::Install;
    return TAddinUpdate::None;
}

// The first matching line wins and the name is compared with regard to case. "Pkg = 1.0.3" gives
// "1.0.3", as both sides are trimmed. The split is at the first equals sign, and a line without
// one or with nothing before it is skipped.
QString AddinListVersion(const QStringList &Lines, const QString &Package)
{
    for (const QString &line : Lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == Package)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

// Version "1.2" gives "Name (1.2)"; an empty one puts the given text for a missing add-in in the
// brackets.
QString AddinMenuCaption(const QString &Name, const QString &Version, const QString &NotInstalledText)
{
    return Name + QStringLiteral(" (") + (Version.isEmpty() ? NotInstalledText : Version) + QLatin1Char(')');
}
