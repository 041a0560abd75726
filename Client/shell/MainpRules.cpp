/*
 * Makes the main window's decisions from plain values, so that callers pass in the state and apply
 * the result themselves. Most functions keep nothing between calls and simply map their arguments
 * to a mode, an index, a link or a set of flags. The history functions instead change the caller's
 * two lists and position in place; entry and node at one index belong together, so both lists must
 * grow and shrink in step. LinkTextEncode fixes the form in which ReplaceLinkCaption looks for
 * captions, so the two must agree with the links being searched.
 */
#include "Client/shell/MainpRules.h"

#include "Client/helpers/kSmallHelpers.h"
#include "Platform/rtl/NumberFormat.h"

#include <cstring>

TWindowGeometry RestoredGeometry(const TStoredGeometry &Stored, const TWindowGeometry &Current, int MonitorCount)
{
    TWindowGeometry g = Current;
    // A missing monitor number counts as 0, so the stored position is used whenever there is at
    // least one monitor.
    if (StrToIntDef(Stored.MonitorNum, 0) < MonitorCount) {
        g.Left = StrToIntDef(Stored.Left, Current.Left);
        g.Top = StrToIntDef(Stored.Top, Current.Top);
        // Negative positions are pulled to the edge as well: a stored -8 becomes 0.
        if (g.Left < 1)
            g.Left = 0;
        if (g.Top < 1)
            g.Top = 0;
    }
    g.Width = StrToIntDef(Stored.Width, Current.Width);
    g.Height = StrToIntDef(Stored.Height, Current.Height);
    // A missing or non-numeric state counts as 1 and maximises the window; only a number other
    // than 0, 1 and 2 leaves the state unchanged.
    switch (StrToIntDef(Stored.WindowState, 1)) {
    case 0:
        g.State = TStoredWindowState::Normal;
        break;
    case 1:
        g.State = TStoredWindowState::Maximized;
        break;
    case 2:
        g.State = TStoredWindowState::Minimized;
        break;
    default:
        g.State = TStoredWindowState::Unchanged;
        break;
    }
    return g;
}

QString StoredWindowStateText(bool Minimized, bool Maximized)
{
    if (Minimized)
        return QStringLiteral("2");
    return Maximized ? QStringLiteral("1") : QStringLiteral("0");
}

bool ChooserAccepts(bool NewStructure, const QString &LeafField, const QString &DDResult, const QString &Value)
{
    if (NewStructure) {
        if (LeafField.isEmpty() || DDResult.isEmpty())
            return true;
        return ItemPosInList(Value, DDResult, QStringLiteral(";"), false) > 0;
    }
    bool ok = false;
    // Text that is not a number acts like rule 2, which accepts every record.
    int rule = DDResult.trimmed().toInt(&ok);
    if (!ok)
        rule = 2;
    if (LeafField.isEmpty() || rule == 2)
        return true;
    // Rule "0" turns away the value "0" and accepts the rest; rule "1" accepts "0" and turns away
    // the rest.
    if (Value == QLatin1String("0"))
        return DDResult != QLatin1String("0");
    return DDResult != QLatin1String("1");
}

QString DroppedFilesLink(const QStringList &Paths, QStringList *Refused)
{
    QString link = QStringLiteral("dv:?ActionType=3");
    for (const QString &path : Paths) {
        if (path.contains(QLatin1Char('>'))) {
            if (Refused)
                Refused->append(path);
            continue;
        }
        link += QStringLiteral("&FileName=<") + path + QLatin1Char('>');
    }
    return link;
}

// Clicks switch back and forth within two pairs: 2 and 6, and 3 and 5. Any other mode goes to 5.
int TabStripClickMode(int Current)
{
    switch (Current) {
    case 2:
        return 6;
    case 5:
        return 3;
    case 6:
        return 2;
    default:
        return 5;
    }
}

int ShowHideTreeBtnMode(int Current) { return Current == 5 ? 3 : 6; }

// With Count 5 the real tabs are 0 to 3: forwards 3 goes to 0, backwards 0 goes to 3. From the
// extra tab 4 the step leads to 0 or 3. With a Count of 1 or less, Current comes back unchanged.
int CycledTabIndex(int Current, int Count, bool Backwards)
{
    const int last = Count - 2; // the last real tab; the one after it opens a new tab
    if (last < 0)
        return Current;
    if (Backwards)
        return Current <= 0 || Current > last ? last : Current - 1;
    return Current >= last || Current < 0 ? 0 : Current + 1;
}

TToolbarVisibility ToolbarVisibility(const TToolbarInputs &In)
{
    TToolbarVisibility v;
    v.DocOKBtn = In.DDMode;
    v.ServerInfoBtn = v.LoadAllBtn = v.RacunaloBtn = v.VerifyXMLBtn = !In.DDMode;
    v.ChangePasswordBtn = !In.DDMode && !In.PasswordUserName.isEmpty();
    v.DebugModeBtn = !In.DDMode && In.UserIsAdmin == QLatin1String("1");
    v.ShowSrvSSLCertBtn = !In.DDMode && (In.HttpsConnection || In.CertificateSelected);
    v.ImportUserCert = In.AllowUserImportCert == QLatin1String("1");
    v.PomocNaDaljavoBtn = !In.DDMode && !In.RemoteAssistanceClientURL.isEmpty();
    // Unless the server variable keeps it visible, the password button is hidden for a domain
    // log-on, or when signing is on and the login type is not 1. A missing type counts as 0 and so
    // hides it when signing.
    if (In.PasswordBtnAlwaysVisible != QLatin1String("1")) {
        bool ok = false;
        int loginType = In.LoginType.trimmed().toInt(&ok);
        if (!ok)
            loginType = 0;
        if (!In.LogOnToDomain.isEmpty() || (In.DoSign && loginType != 1))
            v.ChangePasswordBtn = false;
    }
    // Comes last so that being offline hides the password button even when it is set to be always
    // visible.
    if (In.OffLine)
        v.LoadAllBtn = v.ChangePasswordBtn = false;
    return v;
}

QString LinkTextEncode(const QString &Text)
{
    static const char hex[] = "0123456789abcdef";
    QString out;
    for (const char c : Text.toUtf8()) {
        // char may be signed; the unsigned byte keeps the shift below within the 16 digits. The
        // test for b > 0 is needed because strchr also finds the terminating zero. "A č" becomes
        // "A+%c4%8d", and a real plus becomes "%2b", distinct from a blank.
        const auto b = quint8(c);
        const bool kept = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                          (b > 0 && b < 128 && std::strchr("!$'()*-.@_", c));
        if (kept)
            out += QLatin1Char(c);
        else if (b == ' ')
            out += QLatin1Char('+');
        else
        {
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

QString ReplaceLinkCaption(const QString &Context, const QString &OldCaption, const QString &NewCaption)
{
    const QString from = QStringLiteral("&Text=") + LinkTextEncode(OldCaption);
    const QString to = QStringLiteral("&Text=") + LinkTextEncode(NewCaption);
    QString out = Context;
    // Searching on behind the inserted text makes the loop end even if the new caption begins with
    // the old one, as in "A" to "AB".
    for (qsizetype at = out.indexOf(from, 0, Qt::CaseSensitive); at >= 0; at = out.indexOf(from, at + to.size(), Qt::CaseSensitive))
        out.replace(at, from.size(), to);
    return out;
}

namespace {

// One removal is enough, since a step adds at most one entry. A walk's position moves down with
// the list to stay on the same entry; -1 stays as it is.
void DropOldest(QStringList &Entries, QList<QTreeWidgetItem *> &Nodes, int &Pos)
{
    if (Entries.size() <= THistoryStep::MaxEntries)
        return;
    Entries.removeFirst();
    Nodes.removeFirst();
    if (Pos >= 0)
        --Pos;
}

} // namespace

// Stores the place being left and ends any walk. With A, B, C, D and Pos 1, C and D go, B is
// replaced by Current, and Pos returns to -1; B's node stays.
void THistoryStep::Record(QStringList &Entries, QList<QTreeWidgetItem *> &Nodes, int &Pos, const QString &Current,
                          QTreeWidgetItem *Node)
{
    if (Pos >= 0) {
        // A walk ends: what lay ahead of it goes, and its entry keeps the place as it is now.
        Entries.erase(Entries.begin() + Pos + 1, Entries.end());
        Nodes.erase(Nodes.begin() + Pos + 1, Nodes.end());
        Entries[Pos] = Current;
    } else {
        Entries << Current;
        Nodes << Node;
    }
    Pos = -1;
    DropOldest(Entries, Nodes, Pos);
}

bool THistoryStep::Back(QStringList &Entries, QList<QTreeWidgetItem *> &Nodes, int &Pos, const QString &Current,
                        QTreeWidgetItem *Node)
{
    if (Entries.isEmpty() || Pos == 0)
        return false;
    if (Pos > 0) {
        Entries[Pos] = Current;
        --Pos;
    } else {
        // At the live end the place in view is not in the list yet, so it is added to make Forward
        // able to return to it. With A, B stored and C shown, the list becomes A, B, C and Pos 1
        // points to B. From 20 entries it grows to 21 with Pos 19, and dropping the oldest leaves
        // Pos 18.
        Entries << Current;
        Nodes << Node;
        Pos = int(Entries.size()) - 2;
    }
    DropOldest(Entries, Nodes, Pos);
    return true;
}

// Refreshes the entry being left, then steps on. On reaching the last entry Pos stays there
// instead of turning to -1, so the next Record overwrites that entry rather than adding it twice.
bool THistoryStep::Forward(QStringList &Entries, QList<QTreeWidgetItem *> &Nodes, int &Pos, const QString &Current)
{
    if (Pos < 0 || Pos >= Entries.size() - 1)
        return false;
    Entries[Pos] = Current;
    ++Pos;
    DropOldest(Entries, Nodes, Pos);
    return true;
}
