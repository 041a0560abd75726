#pragma once

// The main window's rules that need no widgets: the stored geometry, the chooser's acceptance of a
// record, the link of dropped files, the display-mode transitions, the tab row's cycling and the tool
// bar's visibility.

#include <QString>
#include <QStringList>

class QTreeWidgetItem;

// Per-user window values as stored (empty: missing).
struct TStoredGeometry
{
    QString Left, Top, Width, Height, WindowState, MonitorNum;
};

enum class TStoredWindowState { Normal, Maximized, Minimized, Unchanged };

struct TWindowGeometry
{
    int Left = 0, Top = 0, Width = 0, Height = 0;
    TStoredWindowState State = TStoredWindowState::Unchanged;
};

// The bounds and state the window takes from the stored values; missing or non-numeric values keep the
// current ones, a monitor number at or beyond the count keeps Left and Top, a Left or Top below 1 is 0.
TWindowGeometry RestoredGeometry(const TStoredGeometry &Stored, const TWindowGeometry &Current, int MonitorCount);
// "0" normal, "1" maximised, "2" minimised.
QString StoredWindowStateText(bool Minimized, bool Maximized);

// Whether the chooser accepts the record whose leaf field holds Value. NewStructure: the program module's
// structure is at least "001.086"; then R is a ";" list of accepted values, else "0", "1" or "2".
bool ChooserAccepts(bool NewStructure, const QString &LeafField, const QString &DDResult, const QString &Value);

// The link of dropped files: "dv:?ActionType=3" and "&FileName=<path>" for each file in drop order. A
// path holding ">" would end its value early: it is left out and listed in Refused.
QString DroppedFilesLink(const QStringList &Paths, QStringList *Refused);

// The display mode after a click on the tab strip, on the "[-]" button, and after a release on the
// floating tree (Closes: no node under the press, or the release right of its caption).
int TabStripClickMode(int Current);
int ShowHideTreeBtnMode(int Current);

// The tab after Ctrl+Tab or Ctrl+Shift+Tab: the last tab ("Nov ...") is skipped in both directions.
int CycledTabIndex(int Current, int Count, bool Backwards);

// A link's Text value: UTF-8, letters, digits and ! $ ' ( ) * - . @ _ kept, a blank as "+", every other
// byte as "%" and two lower-case hexadecimal digits.
QString LinkTextEncode(const QString &Text);
// Every "&Text=" with the old caption (encoded) becomes "&Text=" with the new one, compared with regard to
// case and scanning on behind each replacement.
QString ReplaceLinkCaption(const QString &Context, const QString &OldCaption, const QString &NewCaption);

// The history of visited places: entries (oldest first) and the position of a walk (-1 at the live end).
// Record, Back and Forward change them as the back and forward buttons do; Back and Forward return false
// when they do nothing. Current is the link of the place being shown.
struct THistoryStep
{
    static constexpr int MaxEntries = 20;
    static void Record(QStringList &Entries, QList<QTreeWidgetItem *> &Nodes, int &Pos, const QString &Current, QTreeWidgetItem *Node);
    static bool Back(QStringList &Entries, QList<QTreeWidgetItem *> &Nodes, int &Pos, const QString &Current, QTreeWidgetItem *Node);
    static bool Forward(QStringList &Entries, QList<QTreeWidgetItem *> &Nodes, int &Pos, const QString &Current);
};

struct TToolbarInputs
{
    bool DDMode = false;
    bool OffLine = false;
    QString PasswordUserName;
    QString UserIsAdmin;
    bool HttpsConnection = false;
    bool CertificateSelected = false;
    bool DoSign = false;
    // Server variables, empty when missing.
    QString AllowUserImportCert, RemoteAssistanceClientURL, PasswordBtnAlwaysVisible, LogOnToDomain, LoginType;
};

struct TToolbarVisibility
{
    bool DocOKBtn = false, ServerInfoBtn = true, LoadAllBtn = true, RacunaloBtn = true, VerifyXMLBtn = true,
         ChangePasswordBtn = false, DebugModeBtn = false, ShowSrvSSLCertBtn = false, ImportUserCert = false,
         PomocNaDaljavoBtn = false;
};

TToolbarVisibility ToolbarVisibility(const TToolbarInputs &In);

// The main window's re-entry guards: sets a flag for one operation and gives it back its value in every
// case.
class TFlagScope
{
public:
    explicit TFlagScope(bool &flag) : flag(flag), before(flag) { flag = true; }
    ~TFlagScope() { flag = before; }
    TFlagScope(const TFlagScope &) = delete;
    TFlagScope &operator=(const TFlagScope &) = delete;

private:
    bool &flag;
    bool before;
};
