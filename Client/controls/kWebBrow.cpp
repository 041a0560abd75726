/*
 * Hosts an editable web page inside a widget and screens the keyboard and mouse input on its way
 * to the engine. Input goes to the view's focus proxy rather than to the view, so the view
 * installs itself as an event filter there and renews that as children arrive. Key events then
 * pass through one filter, which tracks modifiers, applies read-only mode, offers presses to a
 * handler and reports likely edits through OnChange.
 */
#include "Client/controls/kWebBrow.h"

#include "Platform/web/WebEditPage.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QUrl>

// Zero paragraph margins make consecutive paragraphs sit together like plain lines.
const char *const TkHtmlWebBrowser::kInitialDocument =
        "<html><head><style>P {margin-top: 0.0pt; margin-bottom: 0.0pt;}</style></head><body></body></html>";

TkHtmlWebBrowser::TkHtmlWebBrowser(QWidget *parent) : QWebEngineView(parent)
{
    editPage = new TWebEditPage(this);
    setPage(editPage);
    connect(editPage, &TWebEditPage::CommandStateChanged, this, &TkHtmlWebBrowser::CommandStateChange);
    // A file base lets pictures inserted from local files show.
    editPage->setHtml(QString::fromLatin1(kInitialDocument), QUrl::fromLocalFile(QDir::tempPath() + QLatin1Char('/')));
    HookFocusProxy();
}

TkHtmlWebBrowser::~TkHtmlWebBrowser()
{
    // The page goes before the view, while the profile it uses still stands.
    delete editPage;
}

// The flag is held twice: the copy here drives the key filter and the context menu, the page keeps
// its own.
void TkHtmlWebBrowser::SetReadOnly(bool value)
{
    FReadOnly = value;
    editPage->SetReadOnly(value);
}

void TkHtmlWebBrowser::DoChange(const QKeyEvent &message)
{
    if (OnChange)
        OnChange(message);
}

void TkHtmlWebBrowser::HookFocusProxy()
{
    // The engine's input widget is the view's focus proxy; it appears, and may be replaced, with the page.
    if (QWidget *proxy = focusProxy()) {
        // Removing first keeps a single registration, however many child events lead here.
        proxy->removeEventFilter(this);
        proxy->installEventFilter(this);
    }
}

bool TkHtmlWebBrowser::event(QEvent *event)
{
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
        HookFocusProxy();
    return QWebEngineView::event(event);
}

bool TkHtmlWebBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == focusProxy() && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease))
        return FilterKey(static_cast<QKeyEvent *>(event));
    if (watched == focusProxy() && event->type() == QEvent::MouseButtonDblClick && InetExplorerServerMessage(event))
        return true;
    return QWebEngineView::eventFilter(watched, event);
}

// True swallows the key, false lets it go on to the engine.
bool TkHtmlWebBrowser::FilterKey(QKeyEvent *key)
{
    const bool press = key->type() == QEvent::KeyPress;
    const int code = key->key();
    TShiftStateFlag modifier = TShiftStateFlag(0);
    if (code == Qt::Key_Shift)
        modifier = ssShift;
    else if (code == Qt::Key_Control)
        modifier = ssCtrl;
    else if (code == Qt::Key_Alt)
        modifier = ssAlt;
    // Modifiers pass even in read-only mode, and both press and release must get here to keep
    // FsShift current.
    if (modifier) {
        FsShift.setFlag(modifier, press);
        return false;
    }
    const bool ctrl = FsShift.testFlag(ssCtrl) || key->modifiers().testFlag(Qt::ControlModifier);
    const bool shift = FsShift.testFlag(ssShift) || key->modifiers().testFlag(Qt::ShiftModifier);
    // Releases are screened too: Ctrl+C and the arrows pass, while Page Down or a letter is
    // swallowed.
    if (FReadOnly) {
        const bool arrow = code == Qt::Key_Left || code == Qt::Key_Right || code == Qt::Key_Up || code == Qt::Key_Down;
        const bool selectOrCopy = ctrl && (code == Qt::Key_A || code == Qt::Key_C);
        return !(arrow || selectOrCopy || code == Qt::Key_Meta || code == Qt::Key_AltGr);
    }
    // Only presses count, so one keystroke is not reported twice.
    if (!press)
        return false;
    if (InetExplorerServerMessage(key))
        return true;
    bool change = code == Qt::Key_Delete || (code == Qt::Key_Insert && shift) ||
                  (ctrl && (code == Qt::Key_B || code == Qt::Key_I || code == Qt::Key_U || code == Qt::Key_V ||
                            code == Qt::Key_X || code == Qt::Key_Z));
    // Typed characters: every character the field accepts reaches the document and counts.
    if (!change && !ctrl) {
        // Control characters are left out: Tab (9) reports no change, "a" (97) does.
        const QString text = key->text();
        change = code == Qt::Key_Backspace || code == Qt::Key_Return || code == Qt::Key_Enter ||
                 (!text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127);
    }
    // The engine has not had the key yet, so OnChange runs while the document is still unedited.
    if (change)
        DoChange(*key);
    return false;
}

void TkHtmlWebBrowser::contextMenuEvent(QContextMenuEvent *event)
{
    // The engine's own menu never shows.
    event->accept();
    if (!FReadOnly && popupMenu)
        popupMenu->popup(event->globalPos());
}
