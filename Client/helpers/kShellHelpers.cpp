/*
 * Desktop helpers for the client: opening files, links and programs, measuring texts, moving
 * focus, laying out controls, writing clipboard data and desktop link files, and dialling. Opening
 * runs through ShellOpen, which takes a code from Open and either reports a failure or falls back
 * to the parent folder. Dialling runs from DialPhoneNumber through PlanPhoneCall, which works out
 * the number without dialling it, with a picker that SetPhoneNumberPicker stores for the whole
 * program. Both desktop link writers share WriteDesktopFile and differ in extension and content.
 */
#include "Client/helpers/kShellHelpers.h"

#include "Client/helpers/kFileHelpers.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kProjectFolders.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/WholeFile.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ExitVeto.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QWidget>

namespace {

// Codes above 32 mean success, the rule that ShellOpen and its callers test, as with the Windows
// ShellExecute; both error codes stay below it.
constexpr int ShellSuccess = 42;
constexpr int ErrorFileNotFound = 2;
constexpr int ErrorNoAssociation = 31;

QString ShellErrorText(int code)
{
    return code == ErrorFileNotFound ? QStringLiteral("The system cannot find the file specified.")
                                     : QStringLiteral("No application is associated with the specified file for this operation.");
}

bool IsLink(const QString &file)
{
    // "C:..." never occurs here; a scheme is two or more letters before ":".
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    return scheme.match(file).hasMatch() && !file.startsWith(QLatin1Char('/'));
}

// Links go to the desktop's URL handler; a program, or a file given with parameters, starts as a
// process of its own; other files and folders go to the desktop's handler for their type. Nothing
// waits for the opened program, so success tells only that the start was accepted.
int Open(const QString &file, const QString &parameters, const QString &folder)
{
    if (IsLink(file))
        return QDesktopServices::openUrl(QUrl(file)) ? ShellSuccess : ErrorNoAssociation;
    // A relative name is looked up in the folder: "a.pdf" with "/tmp" gives "/tmp/a.pdf"; without
    // a folder it is relative to the current directory.
    const QString path = QDir::isAbsolutePath(file) || folder.isEmpty() ? file : QDir(folder).filePath(file);
    const QFileInfo fi(path);
    if (file.isEmpty() || !fi.exists())
        return ErrorFileNotFound;
    // isFile is needed because folders carry the execute permission too and must reach openUrl
    // below.
    if (fi.isFile() && (fi.isExecutable() || !parameters.isEmpty())) {
        // Arguments are handed over as a list: nothing in them reaches a shell.
        return QProcess::startDetached(fi.absoluteFilePath(), QProcess::splitCommand(parameters),
                                       folder.isEmpty() ? fi.absolutePath() : folder)
                   ? ShellSuccess
                   : ErrorNoAssociation;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath())) ? ShellSuccess : ErrorNoAssociation;
}

TPhonePicker &Picker()
{
    static TPhonePicker picker;
    return picker;
}

bool IsNameChar(QChar c)
{
    static const QString letters = QStringLiteral("ŠŽĆČĐšžćčđ ");
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || letters.contains(c);
}

QString DigitsOf(const QString &text)
{
    QString out;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            out += c;
    return out;
}

} // namespace

// The code of the first attempt is returned even when the fallback opens the folder, so a caller
// still sees the failure.
int ShellOpen(const QString &file, const QString &parameters, const QString &folder, int showCommand, bool reportErrors)
{
    Q_UNUSED(showCommand);
    const int result = Open(file, parameters, folder);
    if (result > 32)
        return result;
    if (reportErrors) {
        ShowErrorBox(LocalizeText(1164, QStringLiteral("Pri odpiranju \"%s1%\" je prišlo do napake: %s2%"),
                                  {file, QStringLiteral("\r\n") + ShellErrorText(result)}));
    } else {
        // Without reporting, a failed file leads to its folder instead; that inner call reports
        // errors, so it cannot fall back again.
        const QString parent = QFileInfo(file).absolutePath();
        if (!file.isEmpty() && !IsLink(file) && QFileInfo(parent).isDir())
            ShellOpen(parent, QString(), QString(), SW_SHOW, true);
    }
    return result;
}

void RunCalculator()
{
    QString path;
    for (const char *name : {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"}) {
        path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            break;
    }
    if (path.isEmpty())
        path = GetSystemFolder() + QStringLiteral("gnome-calculator");
    if (ShellOpen(path, QString(), QString(), SW_SHOWNORMAL, true) <= 32)
        ShowErrorBox(LocalizeText(1163, QStringLiteral("Aplikacije \"Računalo\" ni bilo moč pognati.")));
}

void ListScreenFonts(QStringList &lines)
{
    lines.clear();
    for (const QString &family : QFontDatabase::families())
        lines << family.left(32);
}

// The extra width and 6 pixels are added to the widest item: 80 with extra 20 gives 106, and a
// null or empty combo gives 26.
int ComboDropDownWidth(const QFontMetrics &canvas, const QComboBox *combo, int extra)
{
    QStringList items;
    for (int i = 0; combo && i < combo->count(); ++i)
        items << combo->itemText(i);
    return extra + MaxTextWidth(canvas, items, false) + 6;
}

// Empty lines are passed over even with withTwoZeros, so "00" alone never sets the width; no text
// gives 0.
int MaxTextWidth(const QFontMetrics &canvas, const QStringList &lines, bool withTwoZeros)
{
    int widest = 0;
    for (const QString &line : lines)
        if (!line.isEmpty())
            widest = std::max(widest, canvas.horizontalAdvance(withTwoZeros ? line + QStringLiteral("00") : line));
    return widest;
}

// One line more than the list holds: three lines at a height of 16 give 64, and an empty list
// still gives 16.
int TextLinesHeight(const QFontMetrics &canvas, const QStringList &lines)
{
    return canvas.height() * int(lines.size() + 1);
}

bool SafeSetFocus(QWidget *control)
{
    if (!control)
        return false;
    if (!control->isVisible() || !control->isEnabled() || control->focusPolicy() == Qt::NoFocus)
        return false;
    control->setFocus(Qt::OtherFocusReason);
    return true;
}

// Tests whether the focus could move to control, without leaving it there. A hidden form, or a
// control that already has the focus, passes untested; a null control gives false while something
// else has the focus.
bool ValidateActiveControl(QWidget *form, QWidget *control)
{
    QWidget *active = QApplication::focusWidget();
    if ((form && !form->isVisible()) || control == active)
        return true;
    // The focused control's exit check decides whether the focus may leave it; an error it raises is
    // passed on.
    if (control && MoveFocusChecked(control)) {
        // The move has run the exit check; going back unchecked keeps a second check, that of
        // control, from running.
        SetFocusUnchecked(active);
        return true;
    }
    return false;
}

bool IsWow64() { return false; }

void NetClientFileVersion(QString &version)
{
    version.clear();
    const QString library = QCoreApplication::applicationDirPath() + QStringLiteral("/libQuellith.so");
    if (QFileInfo::exists(library))
        version = FileVersionText(library);
}

// For a dialog with a parent this gives the window above it, not the dialog itself; a control
// without a parent answers with its own window.
QWidget *OwnerWindowHandle(QWidget *control)
{
    if (!control)
        return nullptr;
    return control->parentWidget() ? control->parentWidget()->window() : control->window();
}

// Fills rows from left to right and then fits the panel's height. At a width of 100, three
// controls of 40 by 20 land at (0,0), (40,0) and (0,20), and the panel becomes 40 high plus its
// margins. Row positions come from a control's own height, so the controls need one common height.
void ArrangeControlsInRows(QWidget *panel)
{
    // Only a panel hidden on purpose counts as invisible, not one whose window is not shown yet.
    if (!panel || (panel->testAttribute(Qt::WA_WState_ExplicitShowHide) && panel->isHidden()))
        return;
    QList<QWidget *> controls;
    for (QObject *child : panel->children())
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
            controls << w;
    if (controls.isEmpty())
        return;
    int x = 0;
    int row = 1;
    const int clientWidth = panel->contentsRect().width();
    for (QWidget *c : controls) {
        if (c->isHidden())
            continue;
        // A control wider than the panel starts its own row, never an empty one before it.
        if (x > 0 && clientWidth < x + c->width()) {
            ++row;
            x = 0;
        }
        c->move(x, c->height() * (row - 1));
        x += c->width();
    }
    // The callers' resize handlers do nothing while Tag is 1.
    panel->setProperty("Tag", 1);
    const QMargins m = panel->contentsMargins();
    panel->resize(panel->width(), row * controls.last()->height() + m.top() + m.bottom());
    panel->setProperty("Tag", 0);
}

// Each of the three channels loses 32 and stops at 0, so no borrow reaches its neighbour: 0x804010
// becomes 0x602000.
TColor DarkerColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    TColor out = 0;
    for (int shift : {0, 8, 16}) {
        const int v = (rgb >> shift) & 0xFF;
        out |= (v <= 32 ? 0 : v - 32) << shift;
    }
    return out;
}

void BrowseForFolder(const QString &title, const QString &initialFolder, bool allowNewFolder, QString &folder)
{
    folder.clear();
    TFolderDialogRequest r;
    r.Title = title;
    r.InitialFolder = initialFolder;
    r.AllowNewFolder = allowNewFolder;
    QString chosen;
    if (Dialogs().BrowseFolder(r, chosen) && QFileInfo(chosen).isDir())
        folder = chosen;
}

// Builds the Windows clipboard HTML layout, whose header holds byte offsets from its own start;
// the fragment must therefore be UTF-8 bytes already, since a character such as "č" counts as two.
QByteArray MakeHtmlClipboardData(const QByteArray &fragment)
{
    static const QByteArray prefix(
        "<sHtml><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">"
        "<title>HTML clipboard</title></head><body><!--StartFragment-->");
    static const QByteArray suffix("<!--EndFragment--></body></sHtml>");
    auto header = [](qsizetype s, qsizetype e, qsizetype f, qsizetype g) {
        auto n = [](qsizetype v) { return QByteArray::number(qint64(v)).rightJustified(8, '0'); };
        return "Version:1.0\r\nStartHTML:" + n(s) + "\r\nEndHTML:" + n(e) + "\r\nStartFragment:" + n(f)
            + "\r\nEndFragment:" + n(g) + "\r\n";
    };
    // Eight-digit padding keeps the header at 97 bytes whatever the numbers, so one filled with
    // zeros gives the true length; this holds for offsets below 100000000.
    const qsizetype start = header(0, 0, 0, 0).size();
    const qsizetype fragmentStart = start + prefix.size();
    const qsizetype fragmentEnd = fragmentStart + fragment.size();
    const qsizetype end = fragmentEnd + suffix.size();
    return header(start, end, fragmentStart, fragmentEnd) + prefix + fragment + suffix;
}

// Offers the content in three forms so that the pasting program can choose; without plainText the
// markup itself serves as text. setMimeData takes ownership of mime.
void CopyHtmlToClipboard(const QString &html, const QString &plainText)
{
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("HTML Format"), MakeHtmlClipboardData(html.toUtf8()));
    mime->setData(QStringLiteral("text/plain"), (plainText.isEmpty() ? html : plainText).toUtf8());
    mime->setData(QStringLiteral("text/html"), html.toUtf8());
    QGuiApplication::clipboard()->setMimeData(mime);
}

void DesktopFolderPath(QString &path)
{
    path = GetDesktopFolder();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
}

namespace {

// A new file on the desktop named after the title (" (2)", " (3)" ... before the extension when taken),
// with the text that the content makes of the title and the link, both without line breaks (a line
// break would add keys of its own).
QString WriteDesktopFile(const QString &url, const QString &title, const QString &extension,
                         const std::function<QByteArray(const QString &name, const QString &link)> &content)
{
    QString name = title;
    // Path characters become spaces, so a title such as "a/b" names the file "a b" and not a
    // folder.
    for (QChar &c : name)
        if (QStringLiteral("\\/:*\"<>|").contains(c))
            c = QLatin1Char(' ');
    name.remove(QLatin1Char('\r'));
    name.remove(QLatin1Char('\n'));
    QString desktop;
    DesktopFolderPath(desktop);
    QDir().mkpath(desktop);
    QString path = desktop + name + extension;
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = desktop + name + QStringLiteral(" (%1)").arg(n) + extension;
    QString link = url;
    link.remove(QLatin1Char('\r'));
    link.remove(QLatin1Char('\n'));
    WriteWholeFile(path, content(name, link));
    return path;
}

} // namespace

QString CreateDesktopShortcut(const QString &url, const QString &title)
{
    return WriteDesktopFile(url, title, QStringLiteral(".url"), [](const QString &, const QString &link) {
        return "[InternetShortcut]\r\nURL=" + link.toUtf8() + "\r\n";
    });
}

QString CreateDesktopLinkEntry(const QString &url, const QString &title)
{
    return WriteDesktopFile(url, title, QStringLiteral(".desktop"), [](const QString &name, const QString &link) {
        return "[Desktop Entry]\nType=Link\nName=" + name.toUtf8() + "\nURL=" + link.toUtf8() + "\nIcon=text-html\n";
    });
}

// Searches only this program's visible windows, in the first 255 characters of the caption and
// with case counting; an empty part matches the first visible one.
QWidget *FindWindowByCaption(const QString &part)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().left(255).contains(part))
            return w;
    return nullptr;
}

// Reads the numbers between "<" and ">", or from the whole text without "<". With prefix "0", "Ana
// <041 123, 01 555>" offers "Ana <041 123>" and "Ana <01 555>"; the second choice gives Number
// "001555". Without a comma or semicolon the number is taken at once and Entries stays empty.
TDialPlan PlanPhoneCall(const QString &prefix, const QString &callerText, const TPhonePicker &picker)
{
    TDialPlan plan;
    const int open = int(callerText.indexOf(QLatin1Char('<')));
    static const QString kept = QStringLiteral("0123456789,- /\\;");
    QString numbers;
    for (int i = open + 1; i < callerText.size(); ++i) {
        const QChar c = callerText[i];
        if (c == QLatin1Char('>'))
            break;
        if (kept.contains(c))
            numbers += c;
    }
    QString name;
    if (open < 0) {
        for (QChar c : callerText)
            if (IsNameChar(c))
                name += c;
        name += QStringLiteral(" <");
    } else {
        name = callerText.left(open + 1);
    }
    QString chosen = numbers;
    if (numbers.contains(QLatin1Char(',')) || numbers.contains(QLatin1Char(';'))) {
        QStringList parts;
        QString rest = numbers;
        while (!rest.isEmpty()) {
            int cut = int(rest.indexOf(QLatin1Char(',')));
            if (cut < 0)
                cut = int(rest.indexOf(QLatin1Char(';')));
            if (cut < 0)
                cut = int(rest.size());
            parts << rest.left(cut).trimmed();
            // Past the end mid gives an empty text, which ends the loop; "041," thus yields one
            // part and no question.
            rest = rest.mid(cut + 1);
        }
        for (const QString &part : parts)
            plan.Entries << (name + part + QLatin1Char('>')).trimmed();
        if (plan.Entries.size() == 1) {
            chosen = parts.front();
        } else {
            const QString picked = picker ? picker(QStringLiteral("Izbor številke"), QStringLiteral("Izberite telefonsko številko"),
                                                   plan.Entries, plan.Entries.front())
                                          : plan.Entries.front();
            // A picked text that is not among the entries, such as an empty one, gives -1 and
            // leaves nothing to dial.
            const int index = int(plan.Entries.indexOf(picked));
            // Only the number part is dialled: digits in the name are no part of it.
            chosen = index >= 0 ? parts[index] : QString();
        }
    }
    const QString digits = DigitsOf(chosen);
    if (!digits.isEmpty())
        plan.Number = prefix + digits;
    return plan;
}

void SetPhoneNumberPicker(TPhonePicker picker) { Picker() = std::move(picker); }

// An empty text gets a message; a text without digits, or a choice not among the entries, ends
// silently.
void DialPhoneNumber(const QString &prefix, const QString &callerText)
{
    if (callerText.isEmpty()) {
        ShowInfoBox(LocalizeText(1174, QStringLiteral("Klicoči nima navedene telefonske številke.")));
        return;
    }
    const TDialPlan plan = PlanPhoneCall(prefix, callerText, Picker());
    if (!plan.Number.isEmpty())
        QDesktopServices::openUrl(QUrl(QStringLiteral("tel:") + plan.Number));
}
