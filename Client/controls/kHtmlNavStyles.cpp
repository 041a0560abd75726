// The toolbar's style classes, colour menu and background commands, and the background sound dialog.
#include "Client/controls/kHtmlNav.h"

#include "Client/controls/kWebBrow.h"
#include "Platform/rtl/Exception.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/ui/Colors.h"
#include "Platform/ui/DialogService.h"
#include "Platform/ui/ImageList.h"
#include "Platform/web/WebEditPage.h"

#include <QActionGroup>
#include <QFileInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWebEngineScript>

namespace {

// The document's first style sheet: that of the first style element under the root element.
const char *const kFirstSheet = "var sheetElement = document.documentElement.getElementsByTagName('style')[0];"
                                " var sheet = sheetElement ? sheetElement.sheet : null;";

// Whether the element's subtree reaches the end of the document: its descendants, its place among all
// elements and itself make up every element.
const char *const kEndsDocument = "function endsDocument(e) { var all = document.getElementsByTagName('*');"
                                  " return e.getElementsByTagName('*').length + Array.prototype.indexOf.call(all, e) + 1 === all.length; }";

// Runs when leaving the scope: the document gets the focus whatever happened.
struct TFocusAfter
{
    // Borrowed, not owned: the toolbar has to outlive the scope that holds this guard.
    TkHtmlNavigator *toolbar;
    // Destructors are noexcept by default, so an exception leaving this one would end the program.
    // SetDocumentFocus needs a bound browser and may raise, which is why it is handed to
    // RunClosingStep instead of being called directly.
    ~TFocusAfter()
    {
    RunClosingStep([&] { toolbar->SetDocumentFocus(); });
}
};

// Paints one menu swatch from a colour value with red in the lowest byte, so 255 gives a red box.
// The 22 by 11 size has to agree with the image list made in CreateColorMenu.
QPixmap SwatchPicture(int value)
{
    QPixmap pixmap(22, 11);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.fillRect(1, 1, 20, 9, QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF));
    p.setPen(QColor(64, 64, 64));
    // A one-pixel pen draws a rectangle one pixel wider and higher than its stated size, so 19 by
    // 8 frames exactly the 20 by 9 area filled above.
    p.drawRect(1, 1, 19, 8);
    return pixmap;
}

// Draws the dialog's picture in code, so no resource is needed: two ellipses as note heads, two
// stems and a slanted beam joining them, on a transparent ground of the label's 32 by 32 size.
QPixmap SoundPicture()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 60, 140));
    p.drawEllipse(QRectF(4, 21, 9, 7));
    p.drawEllipse(QRectF(18, 17, 9, 7));
    p.fillRect(QRectF(11, 5, 2.5, 20), QColor(30, 60, 140));
    p.fillRect(QRectF(25, 2, 2.5, 19), QColor(30, 60, 140));
    QPolygonF beam;
    beam << QPointF(11, 5) << QPointF(27.5, 1) << QPointF(27.5, 6) << QPointF(11, 10);
    p.drawPolygon(beam);
    return pixmap;
}

} // namespace

// Text and Value of an entry must describe the same colour, because the swatch is painted from
// Value while MarkColor and ColorItemClick work from Text. For example "008080" is 128 * 256 + 128
// * 65536 = 8421376. The table is built once, on the first call, and the reference stays valid
// afterwards.
const std::vector<TkHtmlColor> &HtmlColors()
{
    static const std::vector<TkHtmlColor> colors = {
            {"Črna", "CL_BLACK", "000000", 0},
            {"Temno rdeča", "CL_MAROON", "800000", 128},
            {"Zelena", "CL_GREEN", "008000", 32768},
            {"Olivna", "CL_OLIVE", "808000", 32896},
            {"Temno Modra", "CL_NAVY", "000080", 8388608},
            {"Vijoličasta", "CL_PURPLE", "800080", 8388736},
            {"Močvirna", "CL_TEAL", "008080", 8421376},
            {"Siva", "CL_GRAY", "808080", 8421504},
            {"Srebrna", "CL_SILVER", "C0C0C0", 12632256},
            {"Rdeča", "CL_RED", "FF0000", 255},
            {"Bleščeče zelena", "CL_LIME", "00FF00", 65280},
            {"Rumena", "CL_YELLOW", "FFFF00", 65535},
            {"Modra", "CL_BLUE", "0000FF", 16711680},
            {"Roza", "CL_FUCHSIA", "FF00FF", 16711935},
            {"Turkizna", "CL_AQUA", "00FFFF", 16776960},
            {"Bela", "CL_WHITE", "FFFFFF", 16777215},
    };
    return colors;
}

int HtmlColorTextToValue(const QString &text)
{
    // Case does not matter, and short text is filled with zeros on the left: "F0" becomes
    // "0000F0", which is blue 240. Only the last six characters count, so a leading # drops out of
    // a full colour.
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    const QString six = text.toUpper().right(6).rightJustified(6, QLatin1Char('0'));
    auto digit = [&](int i) {
        const qsizetype at = digits.indexOf(six.at(i));
        return at < 0 ? 16 : int(at);
    };
    int value = 0;
    // The pairs are read from the last to the first, so blue is shifted highest and red ends in
    // the lowest byte: "000080" goes 128, 32768, 8388608, while "800000" stays 128.
    for (int pair = 2; pair >= 0; --pair)
        value = (value * 16 + digit(2 * pair)) * 16 + digit(2 * pair + 1);
    return value;
}

QString HtmlColorValueToText(int color)
{
    const int rgb = ColorToRGB(color);
    // Each part is padded to two digits so that the text always has six: 8388608 splits into 0, 0
    // and 128 and gives "000080". There is no leading #; ApplyColorText adds one where it is
    // wanted.
    return QStringLiteral("%1%2%3")
            .arg(rgb & 0xFF, 2, 16, QLatin1Char('0'))
            .arg((rgb >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
            .arg((rgb >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
            .toUpper();
}

bool IsCssClassName(const QString &name)
{
    // One optional hyphen, then a letter, an underscore or a character from U+00A0 up, then the
    // same set plus digits and hyphens. So "-a1" passes, while an empty name, "1a", "--a" and "a
    // b" fail.
    static const QRegularExpression identifier(QStringLiteral("^-?[_a-zA-Z\\x{00A0}-\\x{FFFF}][_a-zA-Z0-9\\-\\x{00A0}-\\x{FFFF}]*$"));
    return identifier.match(name).hasMatch();
}

// Builds the one colour menu that the font and background buttons share, and also the timer behind
// ClassTimer. It has to run before anything touches FTimer, FColorPopup or colorItems.
void TkHtmlNavigator::CreateColorMenu()
{
    FTimer = new QTimer(this);
    // ApplyCss starts this timer and ClassTimer stops it, so it runs only while a temporary h6
    // block waits to be replaced.
    FTimer->setInterval(100);
    FColorImgList = new TImageList(22, 11);
    FColorPopup = new QMenu(this);
    colorItems = new QActionGroup(FColorPopup);
    // One colour is marked, or none.
    colorItems->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const TkHtmlColor &c : HtmlColors()) {
        const int image = FColorImgList->Add(SwatchPicture(c.Value));
        QAction *item = FColorPopup->addAction(FColorImgList->Icon(image), QString::fromUtf8(c.Caption));
        item->setCheckable(true);
        // The item carries the document's text for its colour: MarkColor converts it back to a
        // number to compare, and ColorItemClick applies it as it stands.
        item->setData(QString::fromLatin1(c.Text));
        colorItems->addAction(item);
        connect(item, &QAction::triggered, this, [this] { Guarded([this] { ColorItemClick(); }); });
    }
    FColorPopup->addSeparator();
    // This entry stays outside the action group and is not checkable, so it never takes the mark
    // from a colour.
    QAction *more = FColorPopup->addAction(QStringLiteral("Več barv..."));
    connect(more, &QAction::triggered, this, [this] { Guarded([this] { MoreColorsClick(); }); });
}

// Fills the class list from the rules of the document's first style sheet whose selector starts
// with a dot, after a fixed first entry for no class. The page answers with JSON; without a style
// sheet the answer has no count and the list stays as it was.
void TkHtmlNavigator::FillCssList()
{
    const QJsonObject sheet = QJsonDocument::fromJson(DocumentHTML()->EvaluateAndWait(QStringLiteral(
            "(function () { %1 if (!sheet) return '{}'; var classes = [];"
            " for (var i = 0; i < sheet.cssRules.length; i++) { var t = sheet.cssRules[i].selectorText || '';"
            "   if (t.charAt(0) === '.') classes.push(t.substring(1)); }"
            " return JSON.stringify({ count: sheet.cssRules.length, classes: classes }); })()").arg(QLatin1String(kFirstSheet)))
                                                              .toString().toUtf8()).object();
    // The extra one stands for the "Normal" entry: with 3 rules and 4 entries the list counts as
    // current and keeps its selection. Any other total rebuilds it and selects "Normal".
    if (!sheet.contains(QStringLiteral("count")) || FCssCb->count() == sheet.value(QStringLiteral("count")).toInt() + 1)
        return;
    FCssCb->clear();
    FCssCb->addItem(QStringLiteral("Normal"));
    // What follows the dot is taken whole, so the rule ".a .b" is listed as "a .b". ApplyCss
    // refuses such an entry because it is no class name.
    for (const QJsonValue &c : sheet.value(QStringLiteral("classes")).toArray())
        FCssCb->addItem(c.toString());
    FCssCb->setCurrentIndex(0);
}

// Selects the entry for the class at the selection. An H6 is the temporary block ApplyCss makes,
// which does not carry the class yet, so applyingClass stands in for it there.
void TkHtmlNavigator::SyncCssList()
{
    const TWebEditPage *document = DocumentHTML();
    const QString cls = document->SelectionElement().compare(QLatin1String("H6"), Qt::CaseInsensitive) == 0
                                ? applyingClass
                                : document->SelectionElementClass();
    // Searches from the end, so the last of several equal names wins. Index 0 is left out because
    // "Normal" is not a class; it is the fallback when nothing matches.
    for (int i = FCssCb->count() - 1; i >= 1; --i)
        if (FCssCb->itemText(i) == cls) {
            FCssCb->setCurrentIndex(i);
            return;
        }
    FCssCb->setCurrentIndex(0);
}

// Applies a listed class in one of two ways. If the element around the selection reaches the end
// of the document, the block becomes an h6 styled by a copied rule, and ClassTimer later turns it
// into a div. Otherwise the nearest enclosing div gets the class in place of those it had. Index 0
// only returns the focus and changes no class.
void TkHtmlNavigator::ApplyCss(int index)
{
    TWebEditPage *document = DocumentHTML();
    if (index < 0)
        return;
    if (index == 0) {
        SetDocumentFocus();
        return;
    }
    const QString cls = FCssCb->itemText(index);
    // The class goes into the document as an attribute value and a selector: only a class name will do.
    if (!IsCssClassName(cls))
        throw Exception(QStringLiteral("Slog \"%1\" nima veljavnega imena.").arg(cls));
    // Kept beyond this call: ClassTimer puts this class on the final div, and SyncCssList shows it
    // while the h6 stands.
    applyingClass = cls;
    // With the elements html, head, body, div and b, the div has 1 descendant and index 3, and 1 +
    // 3 + 1 = 5 makes it end the document. The copied h6 rule is inserted as the last one of the
    // sheet, and ClassTimer relies on that place to find and delete it.
    const QString where = document->EvaluateAndWait(QStringLiteral(
            "(function (cls) { %1 %2"
            " var s = getSelection(); if (!s || !s.rangeCount) return 'none';"
            " var e = s.getRangeAt(0).commonAncestorContainer; if (e.nodeType !== 1) e = e.parentElement;"
            " if (endsDocument(e)) {"
            "   if (sheet) for (var i = 0; i < sheet.cssRules.length; i++)"
            "     if (sheet.cssRules[i].selectorText === '.' + cls) {"
            "       sheet.insertRule('h6 {' + sheet.cssRules[i].style.cssText + '}', sheet.cssRules.length); break; }"
            "   document.execCommand('formatBlock', false, 'h6'); dvEdit.push(); return 'last'; }"
            " for (; e && e.tagName; e = e.parentElement) if (e.tagName === 'DIV') { e.className = cls; break; }"
            " dvEdit.push(); return 'block'; })(%3)")
                                                          .arg(QLatin1String(kFirstSheet), QLatin1String(kEndsDocument),
                                                               JsStringLiteral(cls)))
                                  .toString();
    // Only this branch leaves an h6 and perhaps a rule to clear away; a class set on a div is
    // final at once.
    if (where == QLatin1String("last"))
        FTimer->start();
    SetDocumentFocus();
    PostChange();
}

// Finishes what ApplyCss began. While the last h6 still ends the document the script answers
// 'wait' and the timer goes on. Once another element follows, its children move into a div with
// the class, the temporary rule goes and the answer is 'done'. If no h6 is left, only the rule is
// removed and the work is done too.
void TkHtmlNavigator::ClassTimer()
{
    // The answer may take longer than the 100 ms between ticks; without this flag a second script
    // would be sent while the first is pending.
    if (tickRunning || !FWebBrowser)
        return;
    tickRunning = true;
    // The toolbar may be destroyed before the page answers, so the callback holds a guarded
    // pointer and not a bare this.
    QPointer<TkHtmlNavigator> self(this);
    // The tick does not wait for the page: it goes on when the page answers.
    DocumentHTML()->runJavaScript(
            QStringLiteral("(function (cls) { %1 %2"
                           " var hs = document.body ? document.body.getElementsByTagName('h6') : [];"
                           " if (hs.length) { var h = hs[hs.length - 1];"
                           "   if (endsDocument(h)) return 'wait';"
                           "   var d = document.createElement('div'); d.className = cls;"
                           "   while (h.firstChild) d.appendChild(h.firstChild);"
                           "   h.parentNode.replaceChild(d, h); }"
                           " if (sheet && sheet.cssRules.length &&"
                           "     (sheet.cssRules[sheet.cssRules.length - 1].selectorText || '').toLowerCase() === 'h6')"
                           "   sheet.deleteRule(sheet.cssRules.length - 1);"
                           " dvEdit.push(); return 'done'; })(%3)")
                    .arg(QLatin1String(kFirstSheet), QLatin1String(kEndsDocument), JsStringLiteral(applyingClass)),
            QWebEngineScript::ApplicationWorld, [self](const QVariant &result) {
                if (!self)
                    return;
                // Cleared for every answer, not only 'done'; otherwise the first 'wait' would
                // block all later ticks.
                self->tickRunning = false;
                if (result.toString() == QLatin1String("done")) {
                    self->FTimer->stop();
                    self->PostChange();
                }
            });
}

void TkHtmlNavigator::MarkColor(const QVariant &value)
{
    // Only a value stored as an integer can mark an item. An empty variant, as FontColorClick
    // passes for a selected control, or a text clears all marks.
    const bool isInt = value.metaType().id() == QMetaType::Int;
    QAction *marked = nullptr;
    if (isInt)
        for (QAction *item : colorItems->actions())
            if (HtmlColorTextToValue(item->data().toString()) == value.toInt())
                marked = item;
    // setChecked emits toggled but not triggered, so moving the mark here does not run
    // ColorItemClick and leaves the document alone.
    for (QAction *item : colorItems->actions())
        item->setChecked(item == marked);
}

QString TkHtmlNavigator::DocumentBgColor()
{
    // An empty attribute is falsy in JavaScript, so it yields white just as a missing attribute or
    // a missing body does.
    return DocumentHTML()->EvaluateAndWait(QStringLiteral(
                                   "(document.body && document.body.getAttribute('bgcolor')) || '#ffffff'")).toString();
}

void TkHtmlNavigator::FontColorClick()
{
    TWebEditPage *document = DocumentHTML();
    // The menu is shared and popup returns at once, so the target has to be noted before it opens:
    // ColorItemClick and MoreColorsClick later learn from it what to colour.
    colorTarget = ctFont;
    MarkColor(document->SelectionType() != QLatin1String("Control") ? document->QueryCommandValue(QStringLiteral("ForeColor"))
                                                                     : QVariant());
    FFontColorBtn->setDown(false);
    FColorPopup->popup(FFontColorBtn->mapToGlobal(QPoint(0, FFontColorBtn->height())));
}

void TkHtmlNavigator::BackColorClick()
{
    colorTarget = ctBackground;
    // Since DocumentBgColor falls back to white, the white item is marked for a document without a
    // background colour.
    MarkColor(HtmlColorTextToValue(DocumentBgColor()));
    FBackColorBtn->setDown(false);
    FColorPopup->popup(FBackColorBtn->mapToGlobal(QPoint(0, FBackColorBtn->height())));
}

// Takes six digits without a # and sends them where colorTarget points: "FF0000" reaches the
// ForeColor command as "#FF0000" but the bgcolor attribute as "FF0000". HtmlColorTextToValue reads
// both forms alike.
void TkHtmlNavigator::ApplyColorText(const QString &text)
{
    TWebEditPage *document = DocumentHTML();
    if (colorTarget == ctFont)
        document->ExecCommand(QStringLiteral("ForeColor"), false, QString(QLatin1Char('#') + text));
    else
        document->EvaluateAndWait(QStringLiteral("document.body.setAttribute('bgcolor', %1); dvEdit.push(); true").arg(JsStringLiteral(text)));
    PostChange();
}

void TkHtmlNavigator::ColorItemClick()
{
    // Clicking the item already marked unmarks it, as the group allows no mark at all;
    // checkedAction is then null and nothing is applied.
    if (QAction *marked = colorItems->checkedAction())
        ApplyColorText(marked->data().toString());
}

void TkHtmlNavigator::MoreColorsClick()
{
    TWebEditPage *document = DocumentHTML();
    // Declared after DocumentHTML, which raises without a browser, so the guard exists only once
    // there is a document to focus. It then covers a cancelled dialog and the exception below as
    // well.
    TFocusAfter focus{this};
    TColorDialogRequest request;
    request.Owner = this;
    request.FullOpen = true;
    if (colorTarget == ctFont) {
        const QVariant value = document->QueryCommandValue(QStringLiteral("ForeColor"));
        // The dialog needs one number to start from, so a selection whose colour does not come
        // back as an integer ends here, before the dialog opens.
        if (value.metaType().id() != QMetaType::Int)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(value.toString()));
        request.Color = value.toInt();
    } else {
        request.Color = HtmlColorTextToValue(DocumentBgColor());
    }
    // request.Color serves both ways: it holds the starting colour before the call and the chosen
    // one after it.
    if (Dialogs().ChooseColor(request))
        ApplyColorText(HtmlColorValueToText(request.Color));
}

void TkHtmlNavigator::BackImageClick()
{
    TWebEditPage *document = DocumentHTML();
    TFileDialogRequest request;
    request.Owner = this;
    request.Title = QStringLiteral("Slika ozadja");
    request.Filter = QStringLiteral("Vse slike|*.jpg; *.gif; *.bmp; *.wmf; *.xmb; *.art");
    QStringList files;
    if (!Dialogs().OpenFile(request, files) || files.isEmpty())
        return;
    const QString address = QUrl::fromLocalFile(QFileInfo(files.first()).absoluteFilePath()).toString(QUrl::FullyEncoded);
    document->EvaluateAndWait(QStringLiteral("document.body.setAttribute('background', %1); dvEdit.push(); true").arg(JsStringLiteral(address)));
    PostChange();
    SetDocumentFocus();
}

void TkHtmlNavigator::BackSoundClick()
{
    TWebEditPage *document = DocumentHTML();
    TkBackSoundForm form(this);
    TFocusAfter focus{this};
    // The sound stays an element of the document; nothing here plays it.
    const QJsonObject sound = QJsonDocument::fromJson(document->EvaluateAndWait(QStringLiteral(
            "(function () { var s = document.body ? document.body.getElementsByTagName('bgsound') : [];"
            " return s.length ? JSON.stringify({ src: s[0].getAttribute('src') || '', loop: s[0].getAttribute('loop') || '' }) : '{}'; })()"))
                                                              .toString().toUtf8()).object();
    // The script sends src even when the attribute is empty or absent, so the key shows whether a
    // bgsound element exists, not whether it names a file.
    const bool existing = sound.contains(QStringLiteral("src"));
    if (existing) {
        form.kFileNameEdit->setText(sound.value(QStringLiteral("src")).toString());
        int loop = 0;
        if (TryStrToInt(sound.value(QStringLiteral("loop")).toString(), loop)) {
            form.kNumeRBtn->setChecked(true);
            form.kUpDown->SetPosition(loop);
        } else {
            form.kContRBtn->setChecked(true);
        }
    }
    // Up to here the document has only been read, so leaving the dialog without OK changes nothing
    // in it.
    if (Dialogs().ExecModalForm(&form) != mrOk)
        return;
    const QString source = form.kFileNameEdit->text();
    if (existing)
        document->EvaluateAndWait(QStringLiteral("document.body.getElementsByTagName('bgsound')[0].setAttribute('src', %1); true")
                                          .arg(JsStringLiteral(source)));
    const int loop = form.kContRBtn->isChecked() ? -1 : StrToInt(form.kRepeatEdit->text());
    // Creates the element when there is none, then sets loop in either case. Both values go into
    // one arg call, which replaces the markers in a single pass, so a "%2" within the file name is
    // not taken for the second marker.
    document->EvaluateAndWait(QStringLiteral(
            "(function (src, loop) { var s = document.body.getElementsByTagName('bgsound')[0];"
            " if (!s) { s = document.createElement('bgSound'); s.setAttribute('src', src); document.body.appendChild(s); }"
            " s.setAttribute('loop', loop); dvEdit.push(); return true; })(%1, %2)")
                                      .arg(JsStringLiteral(source), JsStringLiteral(QString::number(loop))));
    PostChange();
}

// Keeps a pointer to the edit without owning it, so the edit must live as long as this control.
// The constructor ends by writing the lower bound into the edit, replacing whatever text it had.
TkUpDown::TkUpDown(QLineEdit *associate, int min, int max, QWidget *parent)
    : QWidget(parent), associate(associate), min(min), max(max), position(min)
{
    up = new QToolButton(this);
    down = new QToolButton(this);
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {up, down}) {
        // Without focus of their own the buttons leave the cursor in the edit while the user
        // clicks them.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
    }
    connect(up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(down, &QToolButton::clicked, this, [this] { Step(-1); });
    resize(15, 24);
    SetPosition(min);
}

void TkUpDown::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    up->setGeometry(0, 0, width(), height() / 2);
    // The lower button takes the odd pixel: a height of 19 is split into 9 and 10, leaving no gap.
    down->setGeometry(0, height() / 2, width(), height() - height() / 2);
}

void TkUpDown::SetPosition(int value)
{
    // Expects min not to exceed max. With the bounds 1 and 999 a value of 1200 is stored and shown
    // as 999, so position and text agree after each call.
    position = qBound(min, value, max);
    associate->setText(QString::number(position));
}

void TkUpDown::Step(int by)
{
    // The edit's own text counts when the user typed a number there; no wrapping at the bounds.
    int current = position;
    TryStrToInt(associate->text(), current);
    // A typed 5 steps up to 6 even if the stored position was still 1; at 999 another step up
    // stays at 999.
    SetPosition(current + by);
}

TkBackSoundForm::TkBackSoundForm(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Glasba ozadja"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(326, 210);
    // The dialog's places are laid out for a small dialog font.
    QFont small = font();
    small.setPointSize(8);
    setFont(small);
    kSoundImage = new QLabel(this);
    kSoundImage->setGeometry(11, 11, 32, 32);
    kSoundImage->setPixmap(SoundPicture());
    kTopLabel = new QLabel(QStringLiteral("Izberite glasbo, ki bi jo radi vstavili v ozadje dokumenta."), this);
    kTopLabel->setGeometry(56, 14, 241, 33);
    kTopLabel->setWordWrap(true);
    kFileLabel = new QLabel(QStringLiteral("Datoteka:"), this);
    kFileLabel->move(11, 61);
    kFileNameEdit = new QLineEdit(this);
    kFileNameEdit->setGeometry(64, 56, 169, 24);
    kBrowseBtn = new QPushButton(QStringLiteral("Prebrskaj..."), this);
    kBrowseBtn->setGeometry(240, 56, 75, 25);
    kGroupBox = new QGroupBox(QStringLiteral(" Ponovitve "), this);
    kGroupBox->setGeometry(11, 98, 305, 70);
    // Both radio buttons are children of the group box, and Qt makes radio buttons of one parent
    // exclude each other, so no button group is needed.
    kNumeRBtn = new QRadioButton(QStringLiteral("Glasbo igraj"), kGroupBox);
    kNumeRBtn->setGeometry(16, 20, 140, 17);
    kRepeatEdit = new QLineEdit(QStringLiteral("1"), kGroupBox);
    kRepeatEdit->setGeometry(98, 18, 53, 24);
    kUpDown = new TkUpDown(kRepeatEdit, 1, 999, kGroupBox);
    // A first place only; FormShow moves the control inside the edit's right edge.
    kUpDown->setGeometry(151, 18, 15, 24);
    kTimesLabel = new QLabel(QStringLiteral("krat."), kGroupBox);
    kTimesLabel->move(160, 22);
    kContRBtn = new QRadioButton(QStringLiteral("Neprekinjeno"), kGroupBox);
    kContRBtn->setGeometry(16, 44, 113, 17);
    kOK = new QPushButton(QStringLiteral("Vredu"), this);
    kOK->setGeometry(155, 176, 75, 25);
    kOK->setDefault(true);
    kCancel = new QPushButton(QStringLiteral("Prekliči"), this);
    kCancel->setGeometry(240, 176, 75, 25);
    // Checked before the signals are connected, so kNumeRBtnClick does not run here; the edit and
    // the up-down are enabled from the start and already fit this choice.
    kNumeRBtn->setChecked(true);
    connect(kBrowseBtn, &QPushButton::clicked, this, [this] { kBrowseBtnClick(); });
    // toggled also fires when code checks a button, so the edit follows when BackSoundClick loads
    // an existing sound. It fires for the button being switched off too, hence the test of on.
    connect(kNumeRBtn, &QRadioButton::toggled, this, [this](bool on) { if (on) kNumeRBtnClick(); });
    connect(kContRBtn, &QRadioButton::toggled, this, [this](bool on) { if (on) kContRBtnClick(); });
    connect(kOK, &QPushButton::clicked, this, [this] { kOKClick(); });
    connect(kCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TkBackSoundForm::kBrowseBtnClick()
{
    TFileDialogRequest request;
    request.Owner = this;
    request.Title = QStringLiteral("Glasba ozadja");
    request.Filter = QStringLiteral("Avdio datoteke (*.wav; *.snd; *.au; *.aif; *.aifc; *.wma; *.mp3)|*.wav; *.snd; *.au; *.aif; *.aifc; *.wma; *.mp3"
                                    "|MIDI datoteke (*.mid; *.rmi; *.midi)|*.mid; *.rmi; *.midi");
    QStringList files;
    // Cancelling keeps the name already typed. The path goes in as the dialog gives it, since
    // kOKClick looks for it as a file.
    if (Dialogs().OpenFile(request, files) && !files.isEmpty())
        kFileNameEdit->setText(files.first());
}

void TkBackSoundForm::kNumeRBtnClick()
{
    kRepeatEdit->setEnabled(true);
    kRepeatEdit->setBackgroundRole(QPalette::Base);
    kUpDown->setEnabled(true);
}

// The number stays in the disabled edit and returns to use if the user switches back;
// BackSoundClick does not read it while continuous play is chosen.
void TkBackSoundForm::kContRBtnClick()
{
    kRepeatEdit->setBackgroundRole(QPalette::Window);
    kRepeatEdit->setEnabled(false);
    kUpDown->setEnabled(false);
}

void TkBackSoundForm::FormShow()
{
    // Edit and up-down share the group box as parent, so their coordinates can be combined: 98 +
    // 53 - 15 - 2 = 134 from the left, 18 + 2 = 20 from the top and 24 - 4 = 20 high, which leaves
    // the edit's frame visible.
    kUpDown->setGeometry(kRepeatEdit->x() + kRepeatEdit->width() - kUpDown->width() - 2, kRepeatEdit->y() + 2,
                         kUpDown->width(), kRepeatEdit->height() - 4);
    // The two now overlap, so the up-down has to lie above the edit to be seen and clicked.
    kUpDown->raise();
}

void TkBackSoundForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TkBackSoundForm::kOKClick()
{
    // BackSoundClick converts this text to a number after OK, and an empty text is none, so it
    // becomes one repetition.
    if (kRepeatEdit->text().isEmpty())
        kRepeatEdit->setText(QStringLiteral("1"));
    // A file that is not there keeps the dialog open; the user sees the name they typed.
    if (QFileInfo::exists(kFileNameEdit->text()))
        done(mrOk);
}
