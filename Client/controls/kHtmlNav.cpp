/*
 * Drives an HTML edit page from a toolbar and a context menu that issue commands and scripts to
 * the browser's page. SetWebBrowser attaches one browser at a time; Bind connects the controls to
 * it and Unbind takes those connections back. A command button's click goes through Guarded to
 * Run, which executes the command and may post a change message to a data-aware browser. The other
 * way, CommandStateChange leads to WebBrowserChange, which enables and checks the controls to
 * match the selection. ApplyVisibility picks the controls by group, and Arrange places the shown
 * ones in rows.
 */
#include "Client/controls/kHtmlNav.h"

#include "Client/controls/kWebBrow.h"
#include "Client/transport/kAppExceptionHandler.h"
#include "Platform/rtl/Exception.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ImageList.h"
#include "Platform/web/WebEditPage.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QStringConverter>
#include <QStringDecoder>
#include <QTimer>
#include <QToolButton>

namespace {

// The index is the HTML font size minus one. CommandValueText reads the list that way and the size
// combo sends index + 1, so the order and the count of seven must be kept.
const QStringList kFontSizes = {QStringLiteral("8"),  QStringLiteral("10"), QStringLiteral("12"), QStringLiteral("14"),
                                QStringLiteral("18"), QStringLiteral("24"), QStringLiteral("36")};
// InsertField takes index 0 of the field combo for this prompt, so the text has to sort ahead of
// the field names in FillFields.
const QString kFieldPrompt = QStringLiteral("<vstavi polje>");
// A file larger than this is no document to edit.
constexpr qint64 kMaxLoadedFile = 32 * 1024 * 1024;

// The text of a command value: HTML font sizes 1 to 7 as points, another number as nothing, a text as it is.
QString CommandValueText(const QVariant &value)
{
    // Only an integer is taken as an HTML size: 3 gives the entry at index 2, "12", while 0 or 8
    // gives an empty text, which matches no entry of the size combo. A text such as a font name
    // passes unchanged.
    if (value.metaType().id() == QMetaType::Int) {
        const int size = value.toInt();
        return size >= 1 && size <= 7 ? kFontSizes.at(size - 1) : QString();
    }
    return value.toString();
}

// The glyphs, drawn at 16 by 16.
QIcon Glyph(const char *name)
{
    const QString n = QString::fromLatin1(name);
    QPixmap pixmap(16, 16);
    // A new QPixmap has undefined content, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink(40, 40, 40);
    p.setPen(ink);
    // Each span is one row from x1 to x2. Rows start at y 3 and are 3 apart, so four spans land on
    // y 3, 6, 9 and 12.
    auto lines = [&](std::initializer_list<std::pair<int, int>> spans) {
        int y = 3;
        for (const auto &[x1, x2] : spans) {
            p.drawLine(x1, y, x2, y);
            y += 3;
        }
    };
    auto letter = [&](const QString &text, bool bold, bool italic, bool underline) {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(13);
        f.setBold(bold);
        f.setItalic(italic);
        f.setUnderline(underline);
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, text);
    };
    if (n == QLatin1String("IMG_BOLD")) letter(QStringLiteral("B"), true, false, false);
    else if (n == QLatin1String("IMG_ITALIC")) letter(QStringLiteral("I"), false, true, false);
    else if (n == QLatin1String("IMG_UNDERLINE")) letter(QStringLiteral("U"), false, false, true);
    else if (n == QLatin1String("IMG_FONTCOLOR")) { letter(QStringLiteral("A"), true, false, false); p.fillRect(2, 13, 12, 3, Qt::red); }
    else if (n == QLatin1String("IMG_STYLE")) letter(QStringLiteral("¶"), false, false, false);
    else if (n == QLatin1String("IMG_UNDO")) letter(QStringLiteral("↶"), true, false, false);
    else if (n == QLatin1String("IMG_REDO")) letter(QStringLiteral("↷"), true, false, false);
    else if (n == QLatin1String("IMG_SOUND")) letter(QStringLiteral("♪"), false, false, false);
    else if (n == QLatin1String("IMG_HYPERLINK")) letter(QStringLiteral("⚓"), false, false, false);
    else if (n == QLatin1String("IMG_LEFTALIGN")) lines({{1, 14}, {1, 9}, {1, 14}, {1, 9}});
    else if (n == QLatin1String("IMG_CENTERALIGN")) lines({{1, 14}, {4, 11}, {1, 14}, {4, 11}});
    else if (n == QLatin1String("IMG_RIGHTALIGN")) lines({{1, 14}, {6, 14}, {1, 14}, {6, 14}});
    else if (n == QLatin1String("IMG_ALLALIGN")) lines({{1, 14}, {1, 14}, {1, 14}, {1, 14}});
    else if (n == QLatin1String("IMG_ORDERLIST") || n == QLatin1String("IMG_UNORDERLIST")) {
        // The rows start at x 6 to leave x 1 to 3 for the markers. A marker begins one pixel above
        // its row: the row at y 6 gets one covering y 5 and 6.
        lines({{6, 14}, {6, 14}, {6, 14}, {6, 14}});
        for (int y = 3; y <= 12; y += 3)
            p.fillRect(1, y - 1, 3, 2, n == QLatin1String("IMG_ORDERLIST") ? QColor(0, 0, 160) : ink);
    } else if (n == QLatin1String("IMG_OUTDENT") || n == QLatin1String("IMG_INDENT")) {
        // The two middle rows begin at x 7 and leave room for the arrow. Its tip is at x 5 for
        // indent and x 1 for outdent; both barbs run from the tip to x 3, so the tip alone decides
        // the direction.
        lines({{1, 14}, {7, 14}, {7, 14}, {1, 14}});
        const bool in = n == QLatin1String("IMG_INDENT");
        p.setPen(QColor(0, 0, 160));
        p.drawLine(1, 7, 5, 7);
        p.drawLine(in ? 5 : 1, 7, 3, 5);
        p.drawLine(in ? 5 : 1, 7, 3, 9);
    } else if (n == QLatin1String("IMG_LINE")) { p.fillRect(1, 7, 14, 2, ink); }
    else if (n == QLatin1String("IMG_IMAGE") || n == QLatin1String("IMG_BACKIMG")) {
        p.drawRect(1, 2, 13, 11);
        p.fillRect(2, 3, 12, 10, n == QLatin1String("IMG_IMAGE") ? QColor(200, 230, 255) : QColor(230, 220, 170));
        p.setPen(QColor(0, 120, 0));
        p.drawLine(2, 12, 6, 7);
        p.drawLine(6, 7, 9, 10);
        p.drawLine(9, 10, 11, 8);
        p.drawLine(11, 8, 13, 12);
    } else if (n == QLatin1String("IMG_BACKCOLOR")) { p.drawRect(1, 1, 13, 13); p.fillRect(2, 2, 12, 12, QColor(255, 230, 120)); }
    else if (n == QLatin1String("IMG_LOAD")) {
        p.fillRect(1, 5, 14, 9, QColor(240, 200, 90));
        p.drawRect(1, 5, 13, 8);
        p.drawLine(1, 5, 4, 3);
        p.drawLine(4, 3, 7, 5);
    } else if (n == QLatin1String("IMG_SAVE")) {
        p.fillRect(1, 1, 14, 14, QColor(60, 90, 160));
        p.fillRect(4, 2, 8, 5, Qt::white);
        p.fillRect(4, 10, 8, 5, QColor(200, 200, 200));
    }
    // A name that matches no branch gives a fully transparent icon and no error.
    return QIcon(pixmap);
}

} // namespace

void TkNavCombo::showPopup()
{
    // The callback runs before the list opens, so it can still refill the entries the user is
    // about to see.
    if (OnDropDown)
        OnDropDown();
    QComboBox::showPopup();
}

TkHtmlNavigator::TkHtmlNavigator(QWidget *parent) : QWidget(parent)
{
    // The font name combo has to exist before the separators and the minimum height, which take
    // their size from it. Where a control stands is decided by the table in Arrange, not by the
    // order of creation here.
    FFontNameCb = AddCombo(QStringLiteral("Pisava"), 125);
    FFontSizeCb = AddCombo(QStringLiteral("Velikost pisave"), 40);
    FFieldsCb = AddCombo(QStringLiteral("Vstavi polje"), 125);
    FCssCb = AddCombo(QStringLiteral("Izberi stil"), 125);
    FLoadBtn = AddButton(QStringLiteral("Uvozi iz datoteke"), "IMG_LOAD", false);
    FSaveBtn = AddButton(QStringLiteral("Shrani kot..."), "IMG_SAVE", false);
    FUndoBtn = AddButton(QStringLiteral("Razveljavi"), "IMG_UNDO", false);
    FRedoBtn = AddButton(QStringLiteral("Uveljavi"), "IMG_REDO", false);
    FStyleBtn = AddButton(QStringLiteral("Slog odstavka"), "IMG_STYLE", false);
    FBoldBtn = AddButton(QStringLiteral("Krepko"), "IMG_BOLD", true);
    FItalicBtn = AddButton(QStringLiteral("Ležeče"), "IMG_ITALIC", true);
    FUnderlineBtn = AddButton(QStringLiteral("Podčrtano"), "IMG_UNDERLINE", true);
    FFontColorBtn = AddButton(QStringLiteral("Barva pisave"), "IMG_FONTCOLOR", false);
    FOrderListBtn = AddButton(QStringLiteral("Oštevilčevanje"), "IMG_ORDERLIST", true);
    FUnorderListBtn = AddButton(QStringLiteral("Označevanje"), "IMG_UNORDERLIST", true);
    FOutdentBtn = AddButton(QStringLiteral("Zmanjšaj zamik"), "IMG_OUTDENT", false);
    FIndentBtn = AddButton(QStringLiteral("Povečaj zamik"), "IMG_INDENT", false);
    FLeftAlignBtn = AddButton(QStringLiteral("Poravnaj levo"), "IMG_LEFTALIGN", true);
    FCenterAlignBtn = AddButton(QStringLiteral("Na sredino"), "IMG_CENTERALIGN", true);
    FRightAlignBtn = AddButton(QStringLiteral("Poravnaj desno"), "IMG_RIGHTALIGN", true);
    FAllAlignBtn = AddButton(QStringLiteral("Porazdeli vsebino"), "IMG_ALLALIGN", true);
    FHorLineBtn = AddButton(QStringLiteral("Vodoravna črta"), "IMG_LINE", false);
    FHyperlinkBtn = AddButton(QStringLiteral("Hiperpovezava"), "IMG_HYPERLINK", false);
    FImageBtn = AddButton(QStringLiteral("Vstavi sliko"), "IMG_IMAGE", false);
    FBackImgBtn = AddButton(QStringLiteral("Slika ozadja"), "IMG_BACKIMG", false);
    FBackColorBtn = AddButton(QStringLiteral("Barva ozadja"), "IMG_BACKCOLOR", false);
    FBackSoundBtn = AddButton(QStringLiteral("Glasba ozadja"), "IMG_SOUND", false);
    FSep0Bev = AddSeparator();
    FSep1Bev = AddSeparator();
    FSep2Bev = AddSeparator();
    FSep3Bev = AddSeparator();
    FSep4Bev = AddSeparator();
    FSep5Bev = AddSeparator();
    FSep6Bev = AddSeparator();

    // Registers a button that maps straight to one edit command; Bind connects all of these in a
    // single loop. Unless told otherwise the change message is posted before the command; link and
    // image pass the dialog flag and post it afterwards. Buttons not registered here, such as
    // style, load and the colours, get their own handlers in Bind.
    auto command = [&](QToolButton *button, const char *name, TNotify notify = NotifyBefore, bool dialog = false,
                       bool focusFirst = false) {
        buttonCommands.insert(button, TCommand{QString::fromLatin1(name), dialog, notify, focusFirst});
    };
    command(FBoldBtn, "Bold");
    command(FItalicBtn, "Italic");
    command(FUnderlineBtn, "Underline");
    command(FOrderListBtn, "InsertOrderedList");
    command(FUnorderListBtn, "InsertUnorderedList");
    command(FOutdentBtn, "Outdent");
    command(FIndentBtn, "Indent");
    command(FLeftAlignBtn, "JustifyLeft");
    command(FCenterAlignBtn, "JustifyCenter");
    command(FRightAlignBtn, "JustifyRight");
    command(FAllAlignBtn, "JustifyFull");
    command(FHorLineBtn, "InsertHorizontalRule");
    command(FHyperlinkBtn, "CreateLink", NotifyAfter, true);
    command(FImageBtn, "InsertImage", NotifyAfter, true, true);
    command(FUndoBtn, "Undo", NotifyNone);
    command(FRedoBtn, "Redo");
    command(FSaveBtn, "SaveAs", NotifyNone, true);

    // The browser's context menu; the tags are the items' positions.
    FPopupMenu = new QMenu(this);
    // Outdent, indent and properties reuse the toolbar buttons' commands, so menu and button act
    // alike. A "-" becomes a separator, which takes up a position too; adding, removing or moving
    // an entry means adjusting the positions in PopupMenuShow.
    const struct
    {
        const char *Caption;
        std::function<void()> Action;
    } items[] = {
            {"Izreži", [this] { DocumentCut(); }},
            {"Kopiraj", [this] { DocumentCopy(); }},
            {"Prilepi", [this] { DocumentPaste(); }},
            {"-", nullptr},
            {"Izberi vse", [this] { Run({QStringLiteral("SelectAll"), false, NotifyNone}); }},
            {"-", nullptr},
            {"Zmanjšaj zamik", [this] { Run(buttonCommands.value(FOutdentBtn)); }},
            {"Povečaj zamik", [this] { Run(buttonCommands.value(FIndentBtn)); }},
            {"-", nullptr},
            {"Počisti ozadje", [this] { ClearBackground(); }},
            {"-", nullptr},
            {"Lastnosti", [this] { Run(buttonCommands.value(FImageBtn)); }},
    };
    for (const auto &item : items) {
        if (QLatin1String(item.Caption) == QLatin1String("-")) {
            FPopupMenu->addSeparator();
            continue;
        }
        QAction *action = FPopupMenu->addAction(QString::fromUtf8(item.Caption));
        // The action is copied into the handler because the array ends with the constructor. These
        // connections are not in bindings and outlast a browser change; with no browser attached,
        // DocumentHTML throws and Guarded catches it.
        connect(action, &QAction::triggered, this, [this, run = item.Action] { Guarded(run); });
    }
    connect(FPopupMenu, &QMenu::aboutToShow, this, [this] { Guarded([this] { PopupMenuShow(); }); });

    FStylesPopup = new QMenu(this);
    CreateColorMenu();
    setMinimumHeight(FFontNameCb->height() + 5);
    // A provisional height: once a browser is bound, Arrange fixes the height to the rows it
    // needs.
    resize(width(), 100);
}

TkHtmlNavigator::~TkHtmlNavigator()
{
    // Detaching while the toolbar's members still exist takes the popup menu and this navigator
    // back out of a browser that may outlive the toolbar.
    if (FWebBrowser)
        SetWebBrowser(nullptr);
    delete FColorImgList;
}

QToolButton *TkHtmlNavigator::AddButton(const QString &hint, const char *glyph, bool checkable)
{
    auto *button = new QToolButton(this);
    button->setAutoRaise(true);
    // A click must not take the keyboard focus away from the document, where the selection that
    // the command works on lives.
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(hint);
    button->setIcon(Glyph(glyph));
    button->setIconSize(QSize(16, 16));
    button->setCheckable(checkable);
    button->setFixedSize(23, 22);
    return button;
}

TkNavCombo *TkHtmlNavigator::AddCombo(const QString &hint, int width)
{
    auto *combo = new TkNavCombo(this);
    combo->setFocusPolicy(Qt::NoFocus);
    combo->setToolTip(hint);
    combo->setFixedWidth(width);
    combo->setFixedHeight(combo->sizeHint().height());
    combo->setMaxVisibleItems(20);
    return combo;
}

QFrame *TkHtmlNavigator::AddSeparator()
{
    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::VLine);
    bevel->setFrameShadow(QFrame::Sunken);
    // Four pixels lower than the combo; Arrange sets it 2 pixels down, which centres it in the
    // row.
    bevel->setFixedSize(4, FFontNameCb->height() - 4);
    return bevel;
}

void TkHtmlNavigator::SetShown(QWidget *control, bool shown)
{
    // The set records the wanted state apart from Qt's own, since isVisible is false for every
    // child while the toolbar itself is not on screen.
    control->setVisible(shown);
    if (shown)
        hiddenControls.remove(control);
    else
        hiddenControls.insert(control);
}

void TkHtmlNavigator::SetVisibleComps(TkHtmlNavCompsSet comps)
{
    FVisibleComps = comps;
    ApplyVisibility();
    // Without a browser only the visibility is applied; Bind calls Arrange when one arrives.
    if (bound)
        Arrange();
}

void TkHtmlNavigator::ApplyVisibility()
{
    // Each group owns the bit at its enum value, so a group is in the set when 1 shifted left by
    // that value is present in FVisibleComps.
    auto in = [this](TkHtmlNavComps c) { return (FVisibleComps & (1u << c)) != 0; };
    const struct
    {
        TkHtmlNavComps Comp;
        std::initializer_list<QWidget *> Controls;
    } groups[] = {
            {kLoadSave, {FLoadBtn, FSaveBtn}},
            {kFontNameSize, {FFontNameCb, FFontSizeCb}},
            {kStyle, {FStyleBtn}},
            {kRedoUndo, {FUndoBtn, FRedoBtn}},
            {kFontFormat, {FBoldBtn, FItalicBtn, FUnderlineBtn, FFontColorBtn}},
            {kParagraph, {FOrderListBtn, FUnorderListBtn, FOutdentBtn, FIndentBtn}},
            {kAlign, {FLeftAlignBtn, FCenterAlignBtn, FRightAlignBtn, FAllAlignBtn}},
            {kInsert, {FHorLineBtn, FHyperlinkBtn, FImageBtn}},
            {kBackground, {FBackImgBtn, FBackColorBtn, FBackSoundBtn}},
            {kFields, {FFieldsCb}},
            {kCss, {FCssCb}},
    };
    for (const auto &g : groups)
        for (QWidget *w : g.Controls)
            SetShown(w, in(g.Comp));
    // A separator is wanted only between groups that are shown, so each condition looks at the
    // groups around it. With just font format and paragraph in the set, FSep3Bev is the only one
    // shown.
    const bool style = in(kStyle), format = in(kFontFormat), undo = in(kRedoUndo), para = in(kParagraph),
               align = in(kAlign), insert = in(kInsert);
    // The font combos follow the load and save buttons directly, so this separator is left out
    // when they are shown.
    SetShown(FSep0Bev, in(kLoadSave) && !in(kFontNameSize) &&
                               (undo || style || format || para || align || insert || in(kBackground)));
    SetShown(FSep1Bev, format && undo);
    SetShown(FSep2Bev, (format && style) || undo);
    SetShown(FSep3Bev, para && (style || format || undo));
    SetShown(FSep4Bev, align && (style || format || para || undo));
    SetShown(FSep5Bev, insert && (style || format || para || align || undo));
    SetShown(FSep6Bev, in(kBackground) && (style || format || para || align || insert || undo));
}

void TkHtmlNavigator::Arrange()
{
    // An earlier pass may have hidden separators that fell at the start of a row. They must be
    // back before the widths are measured, or they would stay away after the toolbar is widened.
    ApplyVisibility();
    // Sums the shown controls of a group; hidden ones count as nothing. The 2 added for a
    // separator stands for the gap in front of it: the style button and FSep1Bev give 23 + 4 + 2 =
    // 29, which is also how far x moves when the two are placed.
    auto widthOf = [this](std::initializer_list<QWidget *> controls) {
        int sum = 0;
        for (QWidget *w : controls)
            if (IsShown(w))
                sum += w->width() + (qobject_cast<QFrame *>(w) && !qobject_cast<QComboBox *>(w) ? 2 : 0);
        return sum;
    };
    const int groupWidth[] = {
            widthOf({FLoadBtn, FSaveBtn, FSep0Bev}),
            widthOf({FFontNameCb, FFontSizeCb}),
            widthOf({FStyleBtn, FSep1Bev}),
            widthOf({FUndoBtn, FRedoBtn, FSep2Bev}),
            widthOf({FBoldBtn, FItalicBtn, FUnderlineBtn, FFontColorBtn, FSep3Bev}),
            widthOf({FOrderListBtn, FUnorderListBtn, FOutdentBtn, FIndentBtn, FSep4Bev}),
            widthOf({FLeftAlignBtn, FCenterAlignBtn, FRightAlignBtn, FAllAlignBtn, FSep5Bev}),
            widthOf({FHorLineBtn, FHyperlinkBtn, FImageBtn, FSep6Bev}),
            widthOf({FBackColorBtn, FBackImgBtn, FBackSoundBtn}),
            widthOf({FFieldsCb}),
            widthOf({FCssCb}),
    };
    int total = 0;
    for (int w : groupWidth)
        total += w;
    const int rowHeight = FFontNameCb->height();
    // The controls from left to right. Gap is the space left after a control. Group is the index
    // into groupWidth of the group whose fit is tested at this control, and -1 means it cannot
    // start a row. A separator carries the group that follows it: FSep1Bev has 3, the undo and
    // redo group.
    const struct
    {
        QWidget *Control;
        int Gap;
        int Group;
    } order[] = {
            {FLoadBtn, 0, -1},       {FSaveBtn, 2, -1},       {FSep0Bev, 0, -1},        {FFontNameCb, 0, 1},
            {FFontSizeCb, 2, -1},    {FStyleBtn, 2, 2},       {FSep1Bev, 0, 3},         {FUndoBtn, 0, -1},
            {FRedoBtn, 2, -1},       {FSep2Bev, 0, 4},        {FBoldBtn, 0, -1},        {FItalicBtn, 0, -1},
            {FUnderlineBtn, 0, -1},  {FFontColorBtn, 2, -1},  {FSep3Bev, 0, 5},         {FOrderListBtn, 0, -1},
            {FUnorderListBtn, 0, -1}, {FOutdentBtn, 0, -1},   {FIndentBtn, 2, -1},      {FSep4Bev, 0, 6},
            {FLeftAlignBtn, 0, -1},  {FCenterAlignBtn, 0, -1}, {FRightAlignBtn, 0, -1}, {FAllAlignBtn, 2, -1},
            {FSep5Bev, 0, 7},        {FHorLineBtn, 0, -1},    {FHyperlinkBtn, 0, -1},   {FImageBtn, 2, -1},
            {FSep6Bev, 0, 8},        {FBackColorBtn, 0, -1},  {FBackImgBtn, 0, -1},     {FBackSoundBtn, 2, -1},
            {FFieldsCb, 0, 9},       {FCssCb, 0, 10},
    };
    int x = 2, y = 3;
    for (const auto &item : order) {
        QWidget *w = item.Control;
        if (!IsShown(w))
            continue;
        int gap = item.Gap;
        const bool separator = qobject_cast<QFrame *>(w) && !qobject_cast<QComboBox *>(w);
        // A group that no longer fits starts a row (never an empty one); a separator there would only
        // indent it, so it goes.
        if (item.Group >= 0 && x > 2 && total > width() && x + groupWidth[item.Group] > width()) {
            y += rowHeight + 4;
            x = 2;
            if (separator) {
                // The gap of -4 cancels the separator's own width, so x moves by 4 - 4 = 0 and the
                // next control starts the row at x 2.
                SetShown(w, false);
                gap = -4;
            }
        }
        w->move(x, separator ? y + 2 : y);
        x += w->width() + gap;
    }
    // With a combo 24 high, one row gives 3 + 24 + 5 = 32; a second row starts at y 31 and gives
    // 60. The new height can bring a resizeEvent that arranges again, but the same width leads to
    // the same height, so it settles.
    setFixedHeight(y + rowHeight + 5);
}

void TkHtmlNavigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (bound)
        Arrange();
}

TWebEditPage *TkHtmlNavigator::DocumentHTML() const
{
    // Callers rely on the throw instead of testing for null. Run and the handlers that change the
    // document fetch the page first, so without a browser they stop before any change message is
    // posted.
    if (!FWebBrowser)
        throw Exception(QStringLiteral("Orodna vrstica nima brskalnika."));
    return FWebBrowser->EditPage();
}

void TkHtmlNavigator::Guarded(const std::function<void()> &action)
{
    // Qt does not support exceptions leaving a slot, so handlers that may throw run in here.
    // HandleCurrentException has to be called inside the catch block, where the exception is still
    // current.
    try {
        action();
    } catch (...) {
        HandleCurrentException(this);
    }
}

void TkHtmlNavigator::PostChange()
{
    // notifyTarget is set only for a data-aware browser; for others this does nothing. The event
    // is queued, not handled here, and Qt deletes it after delivery, which is why it is made with
    // new.
    if (notifyTarget)
        QCoreApplication::postEvent(notifyTarget, new TkWindowMessageEvent(kHtmlFieldMessage, 1, 0));
}

void TkHtmlNavigator::Run(const TCommand &command, const QVariant &value)
{
    TWebEditPage *document = DocumentHTML();
    // The order matters: focus, early message, command, late message. If ExecCommand throws, a
    // NotifyAfter message is not posted, while a NotifyBefore one is already in the queue.
    if (command.FocusFirst)
        SetDocumentFocus();
    if (command.Notify == NotifyBefore)
        PostChange();
    document->ExecCommand(command.Name, command.Dialog, value);
    if (command.Notify == NotifyAfter)
        PostChange();
}

void TkHtmlNavigator::SetDocumentFocus()
{
    // The widget takes the focus first and then passes it on to the document inside the page.
    // Unlike DocumentHTML, this quietly does nothing when no browser is attached.
    if (FWebBrowser) {
        FWebBrowser->setFocus();
        FWebBrowser->EditPage()->FocusDocument();
    }
}

// Cut and paste alter the document and so announce a change; copy leaves it as it is and posts
// nothing.
void TkHtmlNavigator::DocumentCut() { Run({QStringLiteral("Cut"), false, NotifyBefore}); }
void TkHtmlNavigator::DocumentCopy() { Run({QStringLiteral("Copy"), false, NotifyNone}); }
void TkHtmlNavigator::DocumentPaste() { Run({QStringLiteral("Paste"), false, NotifyBefore}); }
void TkHtmlNavigator::DocumentUndo() { Run(buttonCommands.value(FUndoBtn)); }
void TkHtmlNavigator::DocumentRedo() { Run(buttonCommands.value(FRedoBtn)); }

void TkHtmlNavigator::SetWebBrowser(TkHtmlWebBrowser *browser)
{
    if (browser == FWebBrowser)
        return;
    // The old browser is released completely before the new one is stored, because Unbind works on
    // FWebBrowser and leaves it null.
    if (FWebBrowser)
        Unbind();
    if (!browser)
        return;
    FWebBrowser = browser;
    // Only a data-aware browser learns of its navigator and receives change messages. With any
    // other, notifyTarget stays null and PostChange has no effect.
    if (browser->IsDataAwareField()) {
        browser->SetNavigator(this);
        notifyTarget = browser;
    }
    Bind();
}

void TkHtmlNavigator::Bind()
{
    TkHtmlWebBrowser *browser = FWebBrowser;
    // The lists must be filled before the closing WebBrowserChange, which looks up the current
    // font and size in them.
    FillLists();
    bindings << connect(browser, &TkHtmlWebBrowser::CommandStateChange, this, &TkHtmlNavigator::WebBrowserChange);
    // The browser going away unbinds the toolbar.
    bindings << connect(browser, &QObject::destroyed, this, [this] { Unbind(); });
    browser->SetPopupMenu(FPopupMenu);
    for (auto it = buttonCommands.cbegin(); it != buttonCommands.cend(); ++it) {
        const TCommand command = it.value();
        bindings << connect(it.key(), &QToolButton::clicked, this, [this, command] { Guarded([&] { Run(command); }); });
    }
    bindings << connect(FStyleBtn, &QToolButton::clicked, this, [this] { Guarded([this] { StyleButtonClick(); }); });
    bindings << connect(FLoadBtn, &QToolButton::clicked, this, [this] { Guarded([this] { LoadFile(); }); });
    // activated is emitted for a choice by the user, not for setCurrentIndex. WebBrowserChange and
    // FillFields can therefore set the index without sending a command to the document.
    bindings << connect(FFontNameCb, &QComboBox::activated, this, [this](int index) {
        Guarded([&] {
            if (index < 0)
                return;
            Run({QStringLiteral("FontName"), false, NotifyBefore}, FFontNameCb->itemText(index));
            SetDocumentFocus();
        });
    });
    bindings << connect(FFontSizeCb, &QComboBox::activated, this, [this](int index) {
        Guarded([&] {
            if (index < 0)
                return;
            // The command takes the HTML size, not the points: picking "12" at index 2 sends the
            // integer 3.
            Run({QStringLiteral("FontSize"), false, NotifyBefore}, index + 1);
            SetDocumentFocus();
        });
    });
    bindings << connect(FFieldsCb, &QComboBox::activated, this, [this](int index) { Guarded([&] { InsertField(index); }); });
    // The fields are checked again at each opening, so lines added to FInsertFields after binding
    // still reach the list.
    FFieldsCb->OnDropDown = [this] { Guarded([this] { FillFields(); }); };
    bindings << connect(FCssCb, &QComboBox::activated, this, [this](int index) { Guarded([&] { ApplyCss(index); }); });
    bindings << connect(FTimer, &QTimer::timeout, this, [this] { Guarded([this] { ClassTimer(); }); });
    bindings << connect(FFontColorBtn, &QToolButton::clicked, this, [this] { Guarded([this] { FontColorClick(); }); });
    bindings << connect(FBackColorBtn, &QToolButton::clicked, this, [this] { Guarded([this] { BackColorClick(); }); });
    bindings << connect(FBackImgBtn, &QToolButton::clicked, this, [this] { Guarded([this] { BackImageClick(); }); });
    bindings << connect(FBackSoundBtn, &QToolButton::clicked, this, [this] { Guarded([this] { BackSoundClick(); }); });
    bound = true;
    Arrange();
    // Gives the controls their first state at once instead of waiting for the browser's next
    // signal.
    WebBrowserChange();
}

void TkHtmlNavigator::Unbind()
{
    notifyTarget = nullptr;
    // Drops what Bind connected, so a later Bind does not make a click run its command twice. The
    // handlers of the context menu and the style items are connected once and stay.
    for (const QMetaObject::Connection &c : bindings)
        disconnect(c);
    bindings.clear();
    // This is a plain callback and not a connection, so clearing bindings does not reach it.
    FFieldsCb->OnDropDown = nullptr;
    FTimer->stop();
    bound = false;
    if (FWebBrowser) {
        FWebBrowser->SetPopupMenu(nullptr);
        if (FWebBrowser->IsDataAwareField())
            FWebBrowser->SetNavigator(nullptr);
    }
    FWebBrowser = nullptr;
}

void TkHtmlNavigator::FillLists()
{
    // Each list is filled only while it is empty, so binding another browser neither doubles the
    // entries nor connects the style items again.
    if (FFontNameCb->count() == 0) {
        QStringList families = QFontDatabase::families();
        families.sort(Qt::CaseInsensitive);
        FFontNameCb->addItems(families);
    }
    if (FFontSizeCb->count() == 0)
        FFontSizeCb->addItems(kFontSizes);
    if (FStylesPopup->isEmpty()) {
        // An action group is exclusive by default: checking one style unchecks the one before it.
        auto *group = new QActionGroup(FStylesPopup);
        for (const QString &name : BlockFormatNames()) {
            QAction *item = FStylesPopup->addAction(name);
            item->setToolTip(name);
            item->setCheckable(true);
            group->addAction(item);
            connect(item, &QAction::triggered, this, [this, name] {
                Guarded([&] {
                    // The item stays connected when no browser is attached, so it tests for one
                    // itself and then does nothing.
                    if (FWebBrowser)
                        Run({QStringLiteral("FormatBlock"), false, NotifyBefore}, name);
                });
            });
        }
    }
    if (FFieldsCb->count() == 0)
        FillFields();
    if (FCssCb->count() == 0) {
        FCssCb->addItem(QStringLiteral("Normal"));
        FCssCb->setCurrentIndex(0);
    }
}

void TkHtmlNavigator::FillFields()
{
    // The list holds one entry per line plus the prompt, so three lines make four entries. While
    // the counts agree the list is left alone, which also keeps the current choice.
    if (FFieldsCb->count() == FInsertFields.size() + 1)
        return;
    QStringList names;
    // A line reads name=value, and only the part before the first "=" is listed.
    for (const QString &line : FInsertFields)
        names << line.section(QLatin1Char('='), 0, 0);
    names << kFieldPrompt;
    // "<" sorts before letters: the prompt stays first.
    names.sort(Qt::CaseInsensitive);
    FFieldsCb->clear();
    FFieldsCb->addItems(names);
    FFieldsCb->setCurrentIndex(0);
}

void TkHtmlNavigator::WebBrowserChange()
{
    if (!FWebBrowser)
        return;
    TWebEditPage *document = FWebBrowser->EditPage();
    // While the page is still loading its commands are not queried, and the controls keep their
    // last state.
    if (document->ReadyState() == READYSTATE_LOADING)
        return;
    const bool writable = !FWebBrowser->ReadOnly();
    // A read-only browser disables every control tested through this without asking the page.
    auto enabled = [&](const char *command) { return writable && document->QueryCommandEnabled(QString::fromLatin1(command)); };
    for (const auto &[combo, command] : {std::pair{FFontNameCb, "FontName"}, std::pair{FFontSizeCb, "FontSize"}}) {
        const bool on = enabled(command);
        combo->setEnabled(on);
        if (on) {
            const QVariant value = document->QueryCommandValue(QString::fromLatin1(command));
            // An unknown font or size gives -1 and leaves the combo blank. A disabled combo is not
            // touched and keeps its last entry.
            combo->setCurrentIndex(value.isNull() ? -1 : combo->findText(CommandValueText(value)));
        }
    }
    // The field and style combos have no edit command of their own and follow "FontName" instead.
    // Pressed marks the buttons that also show a state; they must be tool buttons, because the
    // loop casts them, and checkable, or setChecked has no effect.
    const struct
    {
        QWidget *Control;
        const char *Command;
        bool Pressed;
    } states[] = {
            {FStyleBtn, "FormatBlock", false},         {FUndoBtn, "Undo", false},
            {FRedoBtn, "Redo", false},                 {FFieldsCb, "FontName", false},
            {FCssCb, "FontName", false},               {FBoldBtn, "Bold", true},
            {FItalicBtn, "Italic", true},              {FUnderlineBtn, "Underline", true},
            {FFontColorBtn, "ForeColor", false},       {FLeftAlignBtn, "JustifyLeft", true},
            {FRightAlignBtn, "JustifyRight", true},    {FCenterAlignBtn, "JustifyCenter", true},
            {FAllAlignBtn, "JustifyFull", true},       {FOrderListBtn, "InsertOrderedList", true},
            {FUnorderListBtn, "InsertUnorderedList", true}, {FOutdentBtn, "Outdent", false},
            {FIndentBtn, "Indent", false},             {FImageBtn, "InsertImage", false},
            {FHorLineBtn, "InsertHorizontalRule", false}, {FHyperlinkBtn, "CreateLink", false},
    };
    for (const auto &s : states) {
        s.Control->setEnabled(enabled(s.Command));
        if (s.Pressed)
            static_cast<QToolButton *>(s.Control)->setChecked(document->QueryCommandState(QString::fromLatin1(s.Command)));
    }
    // These have no command state to ask for, so they depend on the browser being writable alone.
    for (QToolButton *b : {FLoadBtn, FSaveBtn, FBackColorBtn, FBackImgBtn, FBackSoundBtn})
        b->setEnabled(writable);
    // The style list follows the element holding the selection; a failure there leaves the list alone.
    if (document->ReadyState() == READYSTATE_COMPLETE && writable && !document->Busy() && (FVisibleComps & (1u << kCss)) &&
        document->SelectionType() != QLatin1String("Control")) {
        try {
            SyncCssList();
        } catch (const std::exception &e) {
            qWarning("The style list does not follow the selection: %s", e.what());
        }
    }
}

void TkHtmlNavigator::StyleButtonClick()
{
    // The block format at the selection is ticked just before the menu opens. Names are compared
    // without regard to case.
    const QString current = DocumentHTML()->QueryCommandValue(QStringLiteral("FormatBlock")).toString();
    for (QAction *item : FStylesPopup->actions())
        if (item->text().compare(current, Qt::CaseInsensitive) == 0)
            item->setChecked(true);
    FStyleBtn->setDown(false);
    // popup returns at once, unlike exec; the choice arrives later through the item's triggered
    // handler. The menu opens at the button's lower right corner.
    FStylesPopup->popup(FStyleBtn->mapToGlobal(QPoint(FStyleBtn->width(), FStyleBtn->height())));
}

void TkHtmlNavigator::LoadFile()
{
    TWebEditPage *document = DocumentHTML();
    TFileDialogRequest request;
    request.Owner = this;
    request.Title = QStringLiteral("Uvozi iz datoteke");
    request.Filter = QStringLiteral("Html datoteke (*.htm; *.html)|*.htm; *.html");
    QStringList files;
    if (!Dialogs().OpenFile(request, files) || files.isEmpty())
        return;
    QFile file(files.first());
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Datoteke %1 ni mogoče odpreti: %2").arg(file.fileName(), file.errorString()));
    // The size is tested before the file is read, so an oversized one never fills memory. A file
    // of exactly 32 MiB is still accepted.
    if (file.size() > kMaxLoadedFile)
        throw Exception(QStringLiteral("Datoteka %1 je prevelika.").arg(file.fileName()));
    const QByteArray bytes = file.readAll();
    // Posted only once the file has been read, so a cancelled dialog or a refused file does not
    // count as a change.
    PostChange();
    // The file's own encoding (its BOM or meta charset), UTF-8 otherwise.
    QStringDecoder decoder(QStringConverter::encodingForHtml(bytes).value_or(QStringConverter::Utf8));
    document->WriteDocument(decoder.decode(bytes));
    // The new document may bring other styles, so the style list is built again after it is
    // written.
    FillCssList();
}

void TkHtmlNavigator::InsertField(int index)
{
    TWebEditPage *document = DocumentHTML();
    // Index 0 is the prompt: choosing it inserts nothing and just returns the focus to the
    // document.
    if (index <= 0) {
        SetDocumentFocus();
        return;
    }
    // Tested before PostChange, so a refused insertion leaves no change message behind.
    if (document->SelectionType() == QLatin1String("Control"))
        throw Exception(QStringLiteral("Polja ni mogoče vstaviti namesto izbranega predmeta."));
    const QString name = FFieldsCb->itemText(index);
    QString value;
    for (const QString &line : FInsertFields)
        if (line.section(QLatin1Char('='), 0, 0).compare(name, Qt::CaseInsensitive) == 0) {
            // Takes everything after the first "=", so "A=b=c" has the name "A" and the value
            // "b=c". The first line with a matching name wins; a line without "=" has an empty
            // value.
            value = line.section(QLatin1Char('='), 1);
            break;
        }
    PostChange();
    // The value is text: escaped, inside a quoted attribute's anchor.
    document->PasteHtml(QStringLiteral("<A NAME=\"field\">") + value.toHtmlEscaped() + QStringLiteral("</A>"));
    // Back to the prompt, so the combo never looks as if a field were still chosen.
    FFieldsCb->setCurrentIndex(0);
    SetDocumentFocus();
}

void TkHtmlNavigator::PopupMenuShow()
{
    TWebEditPage *document = DocumentHTML();
    const QList<QAction *> items = FPopupMenu->actions();
    // Separators count as positions: 3, 5, 8 and 10 are separators, which is why the tags skip
    // them and background and properties are at 9 and 11.
    const struct
    {
        int Tag;
        const char *Command;
    } byCommand[] = {{0, "Cut"}, {1, "Copy"}, {2, "Paste"}, {4, "Selectall"}, {6, "Outdent"}, {7, "Indent"}};
    for (const auto &c : byCommand)
        items.at(c.Tag)->setEnabled(document->QueryCommandEnabled(QString::fromLatin1(c.Command)));
    // Clearing is offered when the body has a background colour or picture, or the document holds
    // a BGSOUND element. The leading !! turns the attribute text or count into a plain boolean for
    // toBool, and a page without a body gives false.
    items.at(9)->setEnabled(document->EvaluateAndWait(QStringLiteral(
            "!!(document.body && (document.body.getAttribute('bgColor') || document.body.getAttribute('background') ||"
            " document.getElementsByTagName('BGSOUND').length))")).toBool());
    // Properties runs the image command, so it is enabled only while an object rather than text is
    // selected.
    items.at(11)->setEnabled(document->SelectionType() == QLatin1String("Control"));
}

void TkHtmlNavigator::ClearBackground()
{
    TWebEditPage *document = DocumentHTML();
    PostChange();
    // getElementsByTagName returns a live list that shrinks with each removal. Array.from copies
    // it first; looping over the live list would skip every second element.
    document->EvaluateAndWait(QStringLiteral(
            "if (document.body) { document.body.removeAttribute('bgColor'); document.body.removeAttribute('background'); }"
            " Array.from(document.getElementsByTagName('BGSOUND')).forEach(function (s) { s.remove(); }); dvEdit.push(); true"));
}
