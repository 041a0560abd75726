#pragma once

// The rules of the main window's commands and menus that need no widgets: the settings menu's items, the
// tree menu's items, the copy banner, the application information of the pipe, the report group of a
// subject area, Tab inside a date-time editor, the about box's text and the add-in versions.

#include <QString>
#include <QStringList>

// ---- the settings menu -------------------------------------------------------------------------------------

struct TSettingsMenuInputs
{
    bool DDMode = false;
    int Current_TREEVIEW = 2;
    bool AdvancedClientFeatures = false;
    int ClientMode = 0;
    QString UserIsAdmin;
    bool DesignMode = false;
    bool ClassicView = false;
    QString ClientExitConfirmation;
    // TksDM::CheckModuleStructure (2, "002.047") and (76, none).
    bool ExitConfirmationStructure = false;
    bool CountingMachineStructure = false;
    bool HasDezaDizuRequest = false;
    int Current_DEZADIZU_POSITION = 0;
    // Per-user values.
    QString MachineInputWizard_Enabled, MachineInputWizard_MachinePort, ScanFolder;
};

struct TMenuItemState
{
    bool Visible = false;
    bool Enabled = true;
    bool Checked = false;
};

struct TSettingsMenuState
{
    TMenuItemState DrevoPup, DrevoMinimiziranoPup, DrevoSkritoPup, UrejanjeDrevesaPup, UrejanjePogledovPup,
            ClassicViewPup, ClientExitConfirmationPup, StevniStrojPup, SporocilaPup, DezaDizuDesnoPup,
            DezaDizuSpodajPup, DezaDizuSkritoPup, StevniStrojIzkljucenPup;
    QString StevniStrojVrataCaption, ScanFolderCaption;
};

// An administrator: UserIsAdmin "1" or "2".
bool IsAdministrator(const QString &UserIsAdmin);
TSettingsMenuState SettingsMenuState(const TSettingsMenuInputs &In);
// "Urejanje drevesa" toggled to Checked: the client mode 1, else 2 while translating, else 0.
int ClientModeAfterTreeEditing(bool Checked, bool TranslateMode);
// The messages pane's place the items "Levo" (1), "Spodaj" (2) and "Skrito" (0) give.
int DezaDizuPositionFor(int Item, bool HasDezaDizuRequest);
// A stored height: the value when it is a number (and, for the bottom panel, not 0), else the default.
int StoredPaneHeight(const QString &Stored, int Default, bool ZeroIsMissing);

// ---- the tree menu ---------------------------------------------------------------------------------------------

struct TTreePopupInputs
{
    bool HasNode = false;
    bool IsRoot = false;
    int ClientMode = 0;
    int ksDMxId = -1;
    int Parent_ksDMxId = -1;
    QString UserIsAdmin;
    bool TranslationPossible = false;
    bool ModuleInLocalTable = false;
    QString dvLinksAvailable;
};

struct TTreePopupVisibility
{
    bool ShowTreeNodeDataPup = false, ShowSysTreeNodeDataPup = false, OdpriVNovemOknuPup = false,
         TranslateTreeNodePup = false, LinkCommands = false;
};

TTreePopupVisibility TreePopupVisibility(const TTreePopupInputs &In);

// ---- the status bar --------------------------------------------------------------------------------------------

struct TCopyBannerInputs
{
    QString DataBaseAlertWarning; // empty when missing
    int MetaBaseVersion = 0;
    QString SQLDatabaseName;
    QString SQLServerName;
    QString Language;
    bool HasOriginalSQLDataBaseName = false;
    QString OriginalSQLDataBaseName;
};

struct TCopyBanner
{
    QString Text;
    bool Visible = false;
};

TCopyBanner CopyBanner(const TCopyBannerInputs &In);

// ---- the pipe's INFO, the start timer, keys ---------------------------------------------------------------

// "DB=...;Server=...;ConnectionType=...;ConnectionAddress=...;ApplicationName=...;"
QString ApplicationInfoText(const QString &Database, const QString &Server, const QString &ConnectionType,
                            const QString &Address, const QString &ApplicationName);
// The report group a subject area receives: "1" for "SMO2", "2" for "VRP2", else "".
QString SubjectAreaReportGroup(const QString &SubjectArea);
// The report group a program-tree node receives at start ("2" for 5000716, "1" for 5000740, else "").
QString StartNodeReportGroup(int Original_ksProgTreeId);
// Whether a dialog key moves to the next control of a record edit form: only Tab, and not while the key
// moves inside a date-time editor (Tab on its date part, Shift+Tab on its time part).
bool GoToNextComponentForKey(bool IsTab, bool Shift, bool InDateTimeEditor, bool FocusOnDatePart);

// ---- the about box ---------------------------------------------------------------------------------------------

struct TAboutInputs
{
    bool CallNewSrv = false;
    bool Administrator = false;
    QString ClientVersion, ClientDate;  // product version, date shown
    QString ServerVersion, ServerDate;  // from the reply's "version|date"
    QString ApplicationId, ConnectionType, ServerURL, ServerLocation, ProjectNameShown, SQLServerName,
            SQLDatabaseName;
    QString AdditionalServerInfoText;
};

// The about box's lines, each ending with CR LF. Localize gives a text for its id and default.
QString AboutBoxText(const TAboutInputs &In, QString (*Localize)(int Id, const QString &Default, const QString &S1));
// "yyyymmddhhnnss" as the default date-time format shows it; the stamp itself when it is not one.
QString ClientStampDate(const QString &Stamp);

// ---- add-ins ---------------------------------------------------------------------------------------------------

// What an update or install of an add-in does with the installed and the server's version.
enum class TAddinUpdate { None, Install, RemoveThenInstall };
TAddinUpdate AddinUpdateAction(bool HasPackage, const QString &Installed, const QString &ServerVersion);
// The server's version of a package in the ";" list of "name=version" pairs; "" when not listed.
QString AddinListVersion(const QStringList &Lines, const QString &Package);
// The add-in menu item's caption: "name (version)" or "name (not installed)".
QString AddinMenuCaption(const QString &Name, const QString &Version, const QString &NotInstalledText);
