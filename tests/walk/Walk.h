#pragma once

// The walk: the real program, started as Dalvenor starts, driven as its user drives it.
//
// A case (TEST_F(Walk, ...)) starts the stand-in servers it needs with the demo organisation in a fresh
// database, then runs the whole program (DalvenorMain) on the main thread while its user script runs on a
// thread of its own. The user only acts as a user acts: clicks, double-clicks, right-clicks and keys on
// widgets found by what they show (a tree node's caption, a menu item's text, a button's caption or hint, a
// grid cell by row and column title), and reads back only what is shown (cell texts, a field's text, a box's
// text and buttons, a window or tab title, the status bar). Each action is posted to the program's thread,
// as the window system would deliver it, so an action that opens a modal window does not hold the user up.
//
// Message boxes and file, folder, print and colour dialogs come through the walk's dialog service: each
// waits, shown, until the user answers it by its text. A box the user did not wait for fails the step that
// was waiting, with the box's text. Modal forms are the program's own windows: the user finds them by
// their title and works in them.
//
// A step that does not come true within its time fails the case with what the user was waiting for and the
// last box's text; a case that hangs past its time-out ends its process with the same message.

#include "tests/support/QtPrinters.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

class QAbstractButton;
class QMenu;
class QTabBar;
class QTableView;
class QTreeWidget;
class QWidget;

// A step that did not come true: the message says what the user would have seen.
class TWalkFailure : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A dialog of the dialog service as the user sees it while it waits for its answer.
struct TWalkBox
{
    QString Kind;            // "box", "save file", "open file", "folder", "print", "colour"
    QString Caption;         // the box's caption or the dialog's title
    QString Text;            // a box's text; a file dialog's proposed name
    QStringList Buttons;     // a box's buttons as captioned, left to right
    QString InitialDir;      // file and folder dialogs
    QString Filter;
};

// The grid of a screen: a data grid on the program's windows, rows and columns as the user sees them.
struct TWalkGrid
{
    QTableView *View = nullptr;
};

class TWalkUser
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds DefaultWait{20000};

    // --- Acting (posted to the program, as the window system delivers input) ---
    void Click(QWidget *widget, QPoint at = QPoint(-1, -1), Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void DoubleClick(QWidget *widget, QPoint at = QPoint(-1, -1));
    void RightClick(QWidget *widget, QPoint at = QPoint(-1, -1));
    // Presses the left button at the path's first point, moves through the others and lets go at the last
    // (a stroke of a pen or the mouse).
    void Drag(QWidget *widget, const QList<QPoint> &path);
    // A key to the widget that has the keyboard focus (or to the given one).
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget *to = nullptr);
    // Types text into the focused widget (or the given one), key by key.
    void Type(const QString &text, QWidget *to = nullptr);

    // --- The main window ---
    QWidget *MainWindow(std::chrono::milliseconds wait = DefaultWait);
    // Clicks the program tree's node with this caption (opening the folders of the path "A/B/C" first).
    void OpenTreeNode(const QString &path);
    // The program tree's chosen node as it reads.
    QString CurrentTreeNode();
    // The main window's tab captions, and a click on one.
    QStringList MainTabs();
    void ClickMainTab(const QString &caption);
    // A click on a tab with this caption, in the window (any window when null).
    void ClickTab(const QString &caption, QWidget *within = nullptr);
    QString CurrentMainTab();
    void WaitMainTab(const QString &caption, std::chrono::milliseconds wait = DefaultWait);
    // The captions of the shown tab rows in the window (the main window when null), its own tab bar left out.
    QStringList TabCaptions(QWidget *within = nullptr);
    // The texts of the status bar's labels.
    QStringList StatusBar();

    // --- Windows and widgets by what they show ---
    // A visible top-level window whose title contains the text.
    QWidget *Window(const QString &title, std::chrono::milliseconds wait = DefaultWait);
    bool WindowGone(const QString &title, std::chrono::milliseconds wait = DefaultWait);
    // A visible top-level window (not the main window) that shows a caption (a label) with this text, such as
    // a wizard's heading.
    QWidget *WindowShowing(const QString &text, std::chrono::milliseconds wait = DefaultWait);
    bool WindowShowingGone(const QString &text, std::chrono::milliseconds wait = DefaultWait);
    // A shown record form whose title (its tab's caption in the main window) contains the text.
    QWidget *Form(const QString &title, std::chrono::milliseconds wait = DefaultWait);
    bool FormGone(const QString &title, std::chrono::milliseconds wait = DefaultWait);
    // A visible, enabled button (push or tool button) whose caption (without "&") or hint is this text,
    // inside the window (any window when null).
    QAbstractButton *Button(const QString &captionOrHint, QWidget *within = nullptr,
                            std::chrono::milliseconds wait = DefaultWait);
    void ClickButton(const QString &captionOrHint, QWidget *within = nullptr);
    // The input widget a field caption labels (the caption's buddy, else the nearest input to its right).
    QWidget *Field(const QString &caption, QWidget *within = nullptr, std::chrono::milliseconds wait = DefaultWait);
    // What an input widget shows (a line edit's text, a combo's current text, a check box's state "1"/"0").
    QString FieldText(QWidget *field);
    // Focuses the field with a click, selects all and types the text.
    void SetField(const QString &caption, const QString &text, QWidget *within = nullptr);
    // Opens the drop-down list of the field (a combo box) and clicks its item with this text.
    void ChooseInField(const QString &caption, const QString &item, QWidget *within = nullptr);
    // The caption texts (labels) shown in the window, top to bottom.
    QStringList Captions(QWidget *within);
    // Every text the shown windows show: labels, buttons, tab captions, tree items, column titles, group
    // box titles and window titles.
    QStringList ShownTexts();

    // --- Menus ---
    // The item of the open pop-up menu: "Natisni/Izpis tabele" opens the submenus on the way.
    void ChooseMenu(const QString &path);
    // The items of the open pop-up menu (separators left out, without "&").
    QStringList MenuItems();
    void CloseMenu();

    // --- Grids ---
    // The visible grids of the window (the main window when null), top to bottom, then left to right.
    TWalkGrid Grid(int index = 0, QWidget *within = nullptr, std::chrono::milliseconds wait = DefaultWait);
    // "Šifranti" → "Partnerji" open in its tab, with its first rows.
    TWalkGrid OpenPartners();
    // The screen of the program tree's path ("Poslovanje/Izdani računi") open in its tab, with at least this
    // many rows.
    TWalkGrid OpenScreen(const QString &path, int rows = 1);
    int RowCount(const TWalkGrid &grid);
    QStringList ColumnTitles(const TWalkGrid &grid);
    QString Cell(const TWalkGrid &grid, int row, const QString &column);
    // Whether the cell's text fits its column as the grid shows it.
    bool CellShownWhole(const TWalkGrid &grid, int row, const QString &column);
    // The first row whose column shows the text, or -1.
    int FindRow(const TWalkGrid &grid, const QString &column, const QString &text);
    int CurrentRow(const TWalkGrid &grid);
    void ClickCell(const TWalkGrid &grid, int row, const QString &column, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void DoubleClickCell(const TWalkGrid &grid, int row, const QString &column);
    void RightClickCell(const TWalkGrid &grid, int row, const QString &column);
    void ClickColumnTitle(const TWalkGrid &grid, const QString &column, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void RightClickColumnTitle(const TWalkGrid &grid, const QString &column);
    // Drags a column by its title and drops it before another column's title.
    void DragColumnTitle(const TWalkGrid &grid, const QString &column, const QString &before);
    // Waits until the grid has at least this many rows.
    void WaitRows(const TWalkGrid &grid, int atLeast, std::chrono::milliseconds wait = DefaultWait);
    // Waits until a row's column shows the text; gives the first such row.
    int WaitCell(const TWalkGrid &grid, const QString &column, const QString &text,
                 std::chrono::milliseconds wait = DefaultWait);

    // --- Boxes and dialogs ---
    // Waits for a dialog of the service whose text or caption contains the part ("" any); it stays shown.
    TWalkBox WaitBox(const QString &part = QString(), std::chrono::milliseconds wait = DefaultWait);
    // Presses the shown box's button by its caption ("Da", "Ne", "V redu", "OK" ...).
    void Answer(const QString &buttonCaption);
    // Answers the shown file or folder dialog with the path, or cancels it with an empty one.
    void AnswerPath(const QString &path);
    // Answers the shown print dialog with the printer of this name (empty: cancelled).
    void AnswerPrinter(const QString &printer);
    bool BoxShown();

    // --- Waiting ---
    // Waits until the condition (run on the program's thread) holds; fails with the description.
    void WaitUntil(const QString &what, const std::function<bool()> &condition, std::chrono::milliseconds wait = DefaultWait);
    // Lets the program run for a while (for steps whose result is that nothing happens).
    void Pause(std::chrono::milliseconds time);
    // Runs the function on the program's thread and gives its result (a look at the screen).
    template <class F> auto Look(F &&f) -> decltype(f());
    // Fails the step with the message.
    [[noreturn]] void Fail(const QString &message);
    // Pictures of every shown window, build/test/walk-shots/<case>-<name>-<n>.png (a failed step takes them too).
    void Shot(const QString &name);
    // The step the user is at, for the failure messages.
    void Step(const QString &what);

    // --- Ending ---
    // Closes the window as its title bar's close button does.
    void CloseWindow(QWidget *window);
    // Closes the main window as the user does and confirms the question; the program ends.
    void CloseProgram();

    // The files and addresses the program handed to the desktop to open, in order.
    QStringList OpenedOnDesktop() const;
    // The program's printers become one, "PDF", whose jobs are PDF files in the case's folder: Qt's own PDF
    // output in place of a print queue, the job's name its title. The jobs printed so far, oldest first.
    void UsePdfPrinter();
    QStringList PrintedJobs() const;
    // The folders of the case.
    QString Home() const;
    // The case's counterpart of build/demo: signed/, files/, certstores/ as ./run demo makes them.
    QString DemoFolder() const;
    QString MailFolder() const;
    QString DocumentsFolder() const;

    // A look that does not wait for the server's answer first: what the user sees while the program waits.
    template <class F> auto LookWhileWaiting(F &&f) -> decltype(f());
    // Whether the program waits for the server now.
    bool ServerExchangeWaiting();

private:
    friend class Walk;
    void RunOnProgram(const std::function<void()> &f, bool whileWaiting = false); // blocking
    void PostToProgram(std::function<void()> f);         // not waiting
    void CheckNoUnexpectedBox();
    // Where on the title row the column's title lies, scrolled into view.
    QPoint ColumnTitlePoint(const TWalkGrid &grid, const QString &column);
    class Walk *walk = nullptr;
};

template <class F> auto TWalkUser::Look(F &&f) -> decltype(f())
{
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
        RunOnProgram([&] { f(); });
    } else {
        R result{};
        RunOnProgram([&] { result = f(); });
        return result;
    }
}

template <class F> auto TWalkUser::LookWhileWaiting(F &&f) -> decltype(f())
{
    using R = decltype(f());
    if constexpr (std::is_void_v<R>) {
        RunOnProgram([&] { f(); }, true);
    } else {
        R result{};
        RunOnProgram([&] { result = f(); }, true);
        return result;
    }
}

class TWalkDialogs;

class Walk : public ::testing::Test
{
protected:
    Walk();
    ~Walk() override;

    // Sets up what ./run demo sets up: the stand-in application server with the demo organisation in a fresh
    // database, the newer server, the mail sink, the demo's packages, certificate stores and registry.
    void StartServers();
    // Runs the program with these command-line arguments until it ends, while the script drives it; gives
    // the program's exit code. The script's failures are the case's.
    int RunProgram(const std::function<void(TWalkUser &)> &script, const QStringList &arguments = {});

    // The application server goes away (its process ends), and comes back on the same port and database.
    void StopApplicationServer();
    void StartApplicationServerAgain();
    // The mail the sink received: its .eml files, oldest first.
    QStringList MailFiles() const;
    // The application server's next `times` answers to requests of this type wait `ms` milliseconds.
    void SlowServer(int requestType, int ms, int times = 1);
    // The screen the program runs on, in pixels (the walk's default is the platform's 800 x 800); before
    // RunProgram.
    void ScreenSize(int width, int height);
    // A machine setting of the demo's registry (SOFTWARE\Sorvel\dv\Client).
    void MachineSetting(const QString &name, const QString &value);

    // A print server of the case's own: cupsd run as the current user, its configuration, spool and logs in
    // the case's folder, listening on a free port of this machine, with one queue whose jobs arrive as the
    // PDF files the program sent. The program's printers are then that server's (CUPS_SERVER); the server
    // ends with the case. Gives the queue's name; fails the case when the server does not start.
    QString StartPrintServer();
    // Why the case's print server cannot run here (cupsd is not installed), or "".
    static QString PrintServerMissing();
    // The jobs the queue has finished so far, oldest first: the name the job went by and what arrived.
    struct TPrintedJob
    {
        QString Name;
        QString File;
    };
    QList<TPrintedJob> PrintServerJobs() const;
    // The queue refuses the jobs sent to it from now on (cupsreject).
    void PrintServerRefusesJobs();

public:
    // Logs in on the log-in form as the user, and waits for the main window.
    static void LogIn(TWalkUser &user, const QString &name, const QString &password = QStringLiteral("demo"),
                      const QString &language = QString());
    struct TState;
    std::unique_ptr<TState> state;
    friend class TWalkUser;
    friend class TWalkDialogs;
};

// An e-mail message as the recipient reads it.
struct TWalkMail
{
    QString Subject, From;
    QStringList To;
    QString Text;                 // the plain or HTML body's text
    QStringList AttachmentNames;
    QList<QByteArray> Attachments;
};
TWalkMail ReadMail(const QString &emlFile);
// The text of a PDF, a page per entry (pdftotext).
QStringList WalkPdfPages(const QString &file);
// The title a PDF names in its information (pdfinfo): a printer's job carries it as its name.
QString WalkPdfTitle(const QString &file);
// The words of a PDF's pages where they stand, in points from the page's top left (pdftotext -bbox).
struct TWalkPdfWord
{
    QString Text;
    QRectF Box;
};
struct TWalkPdfPage
{
    QSizeF Size;
    std::vector<TWalkPdfWord> Words;
    // The boxes of the words of this text, in reading order.
    std::vector<QRectF> Find(const QString &text) const;
};
std::vector<TWalkPdfPage> WalkPdfWords(const QString &file);
// A page (from 1) of a PDF as the user sees it printed, at dpi dots per inch, in grey (pdftoppm).
QImage WalkPdfPicture(const QString &file, int page, int dpi);
// The codes of the barcodes on a PDF's pages, read from its pages printed at 300 dpi (pdftoppm, zbarimg).
QStringList WalkPdfBarcodes(const QString &file);
