#pragma once

#include <QFlags>
#include <QMenu>
#include <QPointer>
#include <QWebEngineView>

#include <functional>

class QKeyEvent;
class TWebEditPage;
class TkHtmlNavigator;

enum TShiftStateFlag { ssShift = 0x1, ssAlt = 0x2, ssCtrl = 0x4 };
Q_DECLARE_FLAGS(TShiftState, TShiftStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShiftState)

// The key that changed the document.
using TkOnChangeEvent = std::function<void(const QKeyEvent &Message)>;

// The HTML editor: its document is always in design mode, starting empty with paragraphs that have no
// top or bottom margin; Enter starts a DIV block. ReadOnly is enforced by the browser itself: on the
// keys that reach the view (only arrows, modifiers, Ctrl+A and Ctrl+C pass) and on the page's input
// events (paste, drop, typing). Editing keys and characters raise DoChange/OnChange; the right button
// shows PopupMenu (never the engine's menu), and nothing while ReadOnly.
class TkHtmlWebBrowser : public QWebEngineView
{
    Q_OBJECT
public:
    static const char *const kInitialDocument;

    explicit TkHtmlWebBrowser(QWidget *parent = nullptr);
    ~TkHtmlWebBrowser() override;

    TWebEditPage *EditPage() const { return editPage; }

    // Stored only; the data-aware field gives it its meaning.
    bool PreviewOnly = false;
    TShiftState ShiftState() const { return FsShift; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    TkOnChangeEvent OnChange;
    QMenu *PopupMenu() const { return popupMenu; }
    void SetPopupMenu(QMenu *menu) { popupMenu = menu; }

    // The data-aware HTML field answers true and keeps the toolbar bound to it.
    virtual bool IsDataAwareField() const { return false; }
    virtual void SetNavigator(TkHtmlNavigator *navigator) {}

signals:
    // The command state of the document may have changed (the toolbar refreshes from the mirror).
    void CommandStateChange();

protected:
    virtual void DoChange(const QKeyEvent &message);
    // The document window's key presses (after the read-only filter, before the change detection) and
    // double clicks; true drops the event.
    virtual bool InetExplorerServerMessage(QEvent *message) { (void)message; return false; }
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void HookFocusProxy();
    bool FilterKey(QKeyEvent *key);

    TWebEditPage *editPage = nullptr;
    TShiftState FsShift;
    bool FReadOnly = false;
    QPointer<QMenu> popupMenu;
};
