#pragma once

#include "Platform/ui/Colors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QFontMetrics;
class QWidget;

// Shell, clipboard, dialling and window helpers of the forms.

// Window show commands the callers pass.
enum : int { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5 };
// Opens a file, folder or link with the desktop's program for it, or starts a program with
// parameters. Above 32 on success; otherwise the error code (2 file not found, 31 nothing to open it
// with), after an error box when reportErrors, else after opening the file's folder when that exists.
int ShellOpen(const QString &file, const QString &parameters, const QString &folder, int showCommand, bool reportErrors);
void RunCalculator();

void ListScreenFonts(QStringList &lines);
int ComboDropDownWidth(const QFontMetrics &canvas, const QComboBox *combo, int extra);
int MaxTextWidth(const QFontMetrics &canvas, const QStringList &lines, bool withTwoZeros);
int TextLinesHeight(const QFontMetrics &canvas, const QStringList &lines);
bool SafeSetFocus(QWidget *control);
// Lets the focused control run its exit checks by moving the focus to control and back.
bool ValidateActiveControl(QWidget *form, QWidget *control);
bool IsWow64();
// The managed library's version beside the executable, or empty.
void NetClientFileVersion(QString &version);
QWidget *OwnerWindowHandle(QWidget *control);
// A flow layout of the panel's visible child widgets; the panel's "Tag" property is 1 while its height
// is set.
void ArrangeControlsInRows(QWidget *panel);
TColor DarkerColor(TColor color);
// The folder dialog; folder is empty when cancelled.
void BrowseForFolder(const QString &title, const QString &initialFolder, bool allowNewFolder, QString &folder);

// The clipboard's "HTML Format" text around a UTF-8 fragment, with its header of byte offsets.
QByteArray MakeHtmlClipboardData(const QByteArray &fragment);
// "HTML Format" and the plain text (html when plainText is empty) on the clipboard, and the fragment as
// text/html for the programs of this desktop.
void CopyHtmlToClipboard(const QString &html, const QString &plainText);

// The desktop folder, ending in "/".
void DesktopFolderPath(QString &path);
// An internet shortcut file "<title>.url" on the desktop (" (2)", " (3)" ... before the extension
// when taken); gives its path.
QString CreateDesktopShortcut(const QString &url, const QString &title);
// The same as a desktop entry of the link type ("<title>.desktop"), which this desktop's file managers open.
QString CreateDesktopLinkEntry(const QString &url, const QString &title);
QWidget *FindWindowByCaption(const QString &part);

// Dials through a "tel:" link: the numbers of the caller text (between "<" and ">" when there are
// brackets), the user picking one when there are several.
void DialPhoneNumber(const QString &prefix, const QString &callerText);
// What DialPhoneNumber would dial, without dialling: the entries offered and the number chosen. The
// picker gets the entries and gives the chosen one (empty: cancelled).
struct TDialPlan
{
    QStringList Entries;
    QString Number; // prefix and digits; empty when nothing is dialled
};
using TPhonePicker = std::function<QString(const QString &caption, const QString &prompt, const QStringList &entries,
                                           const QString &defaultEntry)>;
TDialPlan PlanPhoneCall(const QString &prefix, const QString &callerText, const TPhonePicker &picker);
// The picker DialPhoneNumber uses for several numbers; without one the first entry is taken.
void SetPhoneNumberPicker(TPhonePicker picker);
