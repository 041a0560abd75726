#pragma once

#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <vector>

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QGroupBox;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class TImageList;
class TWebEditPage;
class TkHtmlWebBrowser;

// A combo of the toolbar: a drop-down list without tab stop that can refill itself as it drops down.
class TkNavCombo : public QComboBox
{
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

// The toolbar's groups, one bit each in this order.
enum TkHtmlNavComps { kLoadSave, kFontNameSize, kStyle, kRedoUndo, kFontFormat, kParagraph, kAlign, kInsert,
                      kBackground, kFields, kCss };
using TkHtmlNavCompsSet = unsigned;
constexpr TkHtmlNavCompsSet HtmlNavComps(std::initializer_list<TkHtmlNavComps> comps)
{
    TkHtmlNavCompsSet set = 0;
    for (TkHtmlNavComps c : comps)
        set |= 1u << c;
    return set;
}
inline constexpr TkHtmlNavCompsSet kAllHtmlNavComps = (1u << (kCss + 1)) - 1;

// The message the data-aware HTML field receives, always posted: WParam 1 from its toolbar when a
// command is about to change (or has changed) the document.
inline constexpr int kHtmlFieldMessage = 33768; // WM_APP + 1000
class TkWindowMessageEvent : public QEvent
{
public:
    TkWindowMessageEvent(int message, quintptr wParam, qintptr lParam)
        : QEvent(QEvent::Type(message)), WParam(wParam), LParam(lParam) {}
    const quintptr WParam;
    const qintptr LParam;
};

// The sixteen colours of the colour menu: caption, picture resource, the text the document takes
// (RRGGBB) and the same colour with red in the lowest byte.
struct TkHtmlColor
{
    const char *Caption;
    const char *Resource;
    const char *Text;
    int Value;
};
const std::vector<TkHtmlColor> &HtmlColors();
// "#FF0000" → 255: the last six characters as red, green and blue pairs; a character that is no
// hexadecimal digit counts as 16.
int HtmlColorTextToValue(const QString &text);
// 255 → "FF0000"; system colours are resolved first.
QString HtmlColorValueToText(int color);
// A name a style class may have in the document.
bool IsCssClassName(const QString &name);

// The document's background sound: its file and how often it plays.
class TkUpDown;
class TkBackSoundForm : public QDialog
{
    Q_OBJECT
public:
    explicit TkBackSoundForm(QWidget *owner = nullptr);

    QLabel *kSoundImage, *kTopLabel, *kFileLabel, *kTimesLabel;
    QLineEdit *kFileNameEdit, *kRepeatEdit;
    QPushButton *kBrowseBtn, *kOK, *kCancel;
    QGroupBox *kGroupBox;
    QRadioButton *kNumeRBtn, *kContRBtn;
    TkUpDown *kUpDown;

    void kBrowseBtnClick();
    void kNumeRBtnClick();
    void kContRBtnClick();
    void FormShow();
    void kOKClick();

protected:
    void showEvent(QShowEvent *event) override;
};

// The up-down beside a number edit: its position, within its bounds, is the edit's text.
class TkUpDown : public QWidget
{
public:
    TkUpDown(QLineEdit *associate, int min, int max, QWidget *parent);
    int Position() const { return position; }
    void SetPosition(int value);
    void Step(int by);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLineEdit *associate;
    QToolButton *up, *down;
    int min, max, position;
};

// The HTML editing toolbar over a TkHtmlWebBrowser: font, block-format, list, alignment, insertion,
// background and field controls, in groups that flow into as many rows as the width needs; their enabled
// and pressed states follow the document; it supplies the browser's context menu.
class TkHtmlNavigator : public QWidget
{
    Q_OBJECT
public:
    explicit TkHtmlNavigator(QWidget *parent = nullptr);
    ~TkHtmlNavigator() override;

    TkHtmlWebBrowser *WebBrowser() const { return FWebBrowser; }
    void SetWebBrowser(TkHtmlWebBrowser *browser);
    // Lines "Name=Value": the field list shows the names; inserting one writes its value.
    const QStringList &InsertFields() const { return FInsertFields; }
    void SetInsertFields(const QStringList &lines) { FInsertFields = lines; }
    const QStringList &Css() const { return FCss; }
    void SetCss(const QStringList &lines) { FCss = lines; }
    TkHtmlNavCompsSet VisibleComps() const { return FVisibleComps; }
    void SetVisibleComps(TkHtmlNavCompsSet comps);

    // The bound browser's document; raises without a browser.
    TWebEditPage *DocumentHTML() const;
    void SetDocumentFocus();
    void DocumentCut();
    void DocumentCopy();
    void DocumentPaste();
    void DocumentUndo();
    void DocumentRedo();
    // The browser's command state changed: enabled and pressed states from the document's mirror.
    void WebBrowserChange();
    // Flows the visible controls into rows and sets the toolbar's height.
    void Arrange();
    // Whether the arrangement left a control showing.
    bool IsShown(const QWidget *control) const { return !hiddenControls.contains(control); }

    // The controls, in the order they are created.
    TkNavCombo *FFontNameCb, *FFontSizeCb, *FFieldsCb, *FCssCb;
    QToolButton *FLoadBtn, *FSaveBtn, *FUndoBtn, *FRedoBtn, *FStyleBtn, *FBoldBtn, *FItalicBtn, *FUnderlineBtn,
            *FFontColorBtn, *FOrderListBtn, *FUnorderListBtn, *FOutdentBtn, *FIndentBtn, *FLeftAlignBtn,
            *FCenterAlignBtn, *FRightAlignBtn, *FAllAlignBtn, *FHorLineBtn, *FHyperlinkBtn, *FImageBtn,
            *FBackImgBtn, *FBackColorBtn, *FBackSoundBtn;
    QFrame *FSep0Bev, *FSep1Bev, *FSep2Bev, *FSep3Bev, *FSep4Bev, *FSep5Bev, *FSep6Bev;
    QMenu *FPopupMenu, *FStylesPopup, *FColorPopup;
    TImageList *FColorImgList;
    QTimer *FTimer;
    QActionGroup *colorItems;

    // Styles, colours and background.
    enum TColorTarget { ctFont, ctBackground };
    TColorTarget ColorTarget() const { return colorTarget; }
    QString ClassBeingApplied() const { return applyingClass; }
    void FillCssList();
    void SyncCssList();
    void ApplyCss(int index);
    void ClassTimer();
    void MarkColor(const QVariant &value);
    void FontColorClick();
    void BackColorClick();
    void ColorItemClick();
    void MoreColorsClick();
    void BackImageClick();
    void BackSoundClick();
    // The document's bgColor as the toolbar reads it: white when the document sets none.
    QString DocumentBgColor();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum TNotify { NotifyNone, NotifyBefore, NotifyAfter };
    struct TCommand
    {
        QString Name;
        bool Dialog = false;
        TNotify Notify = NotifyBefore;
        bool FocusFirst = false; // the document gets the focus before the notification
    };
    QToolButton *AddButton(const QString &hint, const char *glyph, bool checkable);
    TkNavCombo *AddCombo(const QString &hint, int width);
    QFrame *AddSeparator();
    void SetShown(QWidget *control, bool shown);
    void ApplyVisibility();
    void Run(const TCommand &command, const QVariant &value = QVariant());
    void PostChange();
    void Guarded(const std::function<void()> &action);
    void FillLists();
    void FillFields();
    void StyleButtonClick();
    void LoadFile();
    void InsertField(int index);
    void PopupMenuShow();
    void ClearBackground();
    void Bind();
    void Unbind();

    QPointer<TkHtmlWebBrowser> FWebBrowser;
    QPointer<QObject> notifyTarget; // the bound data-aware HTML field
    TkHtmlNavCompsSet FVisibleComps = kAllHtmlNavComps;
    QStringList FInsertFields;
    QStringList FCss;
    QHash<QToolButton *, TCommand> buttonCommands;
    QSet<const QWidget *> hiddenControls;
    QList<QMetaObject::Connection> bindings;
    bool bound = false;
    void CreateColorMenu();
    void ApplyColorText(const QString &text);
    TColorTarget colorTarget = ctFont;
    QString applyingClass;
    bool tickRunning = false;
};
