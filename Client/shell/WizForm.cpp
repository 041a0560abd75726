/*
 * Builds a dialog from a header, a content area and a footer, and fits them to the window's size
 * and the subtitle's line count. The constructor creates the widgets and places them once; a show
 * then runs FormShow, and a resize runs LayoutPanels and FormResize. A footer click passes through
 * ButtonClicked, which stores the button's result in modalResult, calls the virtual handler, and
 * closes the dialog if the value left is not 0. F10 and Escape click the buttons instead of
 * closing the form themselves, so they take the same path.
 */
#include "Client/shell/WizForm.h"

#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/helpers/kShellHelpers.h"
#include "Client/helpers/kStyleSettings.h"
#include "Client/session/TksDM.h"
#include "Platform/data/DataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"
#include "Platform/ui/Colors.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

namespace {

constexpr int kHeaderHeight = 65;
constexpr int kWizardFooterHeight = 46;
constexpr int kImageWidth = 73;
constexpr int kSubtitleLeft = 86;
// Only a starting position: UpdateHeaderHeight works out the subtitle's top from the title.
constexpr int kSubtitleTop = 31;
// The subtitle's right edge stays this far from the header's, as designed (86 + 276 of 373).
constexpr int kSubtitleRightGap = 11;

// The header's picture when a wizard sets none: a sheet with a pen, in the header's colours.
QPixmap DefaultHeaderPicture()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x44, 0x5c, 0x84), 1.5));
    p.setBrush(QColor(0xf4, 0xf7, 0xfb));
    p.drawRoundedRect(QRectF(8.5, 4.5, 28, 38), 2, 2);
    p.setPen(QPen(QColor(0x9a, 0xab, 0xc4), 1.5));
    // Five ruled lines, at y = 13, 18, 23, 28 and 33, on a sheet that reaches from 4.5 to 42.5.
    for (int y = 13; y <= 33; y += 5)
        p.drawLine(QPointF(13, y), QPointF(31, y));
    // Drawn last so that the pen lies over the sheet and its lines.
    QPainterPath pen;
    pen.moveTo(24, 40);
    pen.lineTo(27, 33);
    pen.lineTo(42, 18);
    pen.lineTo(46, 22);
    pen.lineTo(31, 37);
    pen.closeSubpath();
    p.setPen(QPen(QColor(0x8a, 0x5a, 0x12), 1.2));
    p.setBrush(QColor(0xf0, 0xb4, 0x3c));
    p.drawPath(pen);
    return pixmap;
}

// Copies the colour of the given role into Window, the role a widget's background is filled with
// by default. The colour is taken once, so a later palette change does not reach the panel.
void SetPanelColor(QWidget *panel, QPalette::ColorRole role)
{
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, panel->palette().color(role));
    panel->setPalette(pal);
    panel->setAutoFillBackground(true);
}

// The sunken line between header or footer and the content.
QFrame *Bevel(QWidget *panel, const QString &name)
{
    auto *line = new QFrame(panel);
    line->setObjectName(name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QPushButton *FooterButton(QWidget *footer, const QString &caption, const QRect &geometry)
{
    auto *b = new QPushButton(caption, footer);
    b->setGeometry(geometry);
    // In a dialog a focused auto-default button would take Enter; switched off here, Enter stays
    // with NextBtn, which the constructor makes the default.
    b->setAutoDefault(false);
    return b;
}

// A control's font and colour by the settings of one prefix (the title's, the subtitle's).
void ApplyFontSettings(QWidget *control, const QString &settings, QStringList &lines, const QString &prefix)
{
    // Starts from the control's present font and colour and writes back only what differs, so that
    // an untouched control goes on inheriting from its parent.
    TFont font{control->font(), QColorToColor(control->palette().color(QPalette::WindowText))};
    const TFont before = font;
    ApplyStyleSettings(font, settings, &lines, prefix);
    if (font.Font != before.Font)
        control->setFont(font.Font);
    if (font.Color != before.Color) {
        // A label paints its text with WindowText and a text edit with Text; setting both lets one
        // function serve Title and SubtitleM.
        QPalette pal = control->palette();
        pal.setColor(QPalette::WindowText, ColorToQColor(font.Color));
        pal.setColor(QPalette::Text, ColorToQColor(font.Color));
        control->setPalette(pal);
    }
}

// The lines the memo shows its text in, wrapped at its width.
int VisualLineCount(const QPlainTextEdit *memo)
{
    // The viewport is sized only once the memo is shown; the memo has no frame and no scroll bar here.
    const int width = memo->contentsRect().width();
    int count = 0;
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
        // Each paragraph is laid out afresh in a layout of its own, so the count does not depend
        // on the memo having been shown.
        QTextLayout layout(block.text(), memo->font());
        QTextOption option;
        // The same wrapping as a plain text edit uses by default: at words, and inside a word that
        // is too long for a line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
        // An empty paragraph still takes a row in the memo, so it counts as one: "a", an empty
        // line and "b" give 3.
        count += qMax(1, lines);
    }
    return count;
}

} // namespace

TWizardForm::TWizardForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("dv"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont formFont(QStringLiteral("Tahoma"));
    formFont.setPointSize(8);
    setFont(formFont);
    resize(kDesignWidth, kDesignHeight);

    HeaderPanel = new QWidget(this);
    HeaderPanel->setObjectName(QStringLiteral("HeaderPanel"));
    HeaderPanel->setGeometry(0, 0, kDesignWidth, kHeaderHeight);
    SetPanelColor(HeaderPanel, QPalette::Base);
    Image1 = new QLabel(HeaderPanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(DefaultHeaderPicture());
    Title = new QLabel(HeaderPanel);
    Title->setObjectName(QStringLiteral("Title"));
    Title->move(67, 11);
    SubtitleM = new QPlainTextEdit(HeaderPanel);
    SubtitleM->setObjectName(QStringLiteral("SubtitleM"));
    SubtitleM->setGeometry(kSubtitleLeft, kSubtitleTop, 276, 27);
    SubtitleM->setFrameShape(QFrame::NoFrame);
    SubtitleM->setReadOnly(true);
    SubtitleM->setFocusPolicy(Qt::NoFocus);
    // Without a margin, n lines need exactly n line heights, which is how UpdateHeaderHeight sizes
    // the memo.
    SubtitleM->document()->setDocumentMargin(0);
    SubtitleM->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SubtitleM->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SetPanelColor(SubtitleM, QPalette::Base);
    TopLine = Bevel(HeaderPanel, QStringLiteral("TopLine"));

    contentArea = new QWidget(this);
    contentArea->setObjectName(QStringLiteral("ContentArea"));

    FooterPanel = new QWidget(this);
    FooterPanel->setObjectName(QStringLiteral("FooterPanel"));
    BottomLine = Bevel(FooterPanel, QStringLiteral("BottomLine"));
    HelpBtn = new QToolButton(FooterPanel);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setText(QStringLiteral("Pomoč"));
    HelpBtn->setToolTip(QStringLiteral("Pomoč"));
    HelpBtn->setAutoRaise(true);
    HelpBtn->setGeometry(8, 14, 62, 25);
    // Hidden by default; only the other three buttons get a click handler here, so a descendant
    // that shows this one connects it itself.
    HelpBtn->hide();
    PriorBtn = FooterButton(FooterPanel, QStringLiteral("< Nazaj"), QRect(132, 14, 74, 25));
    PriorBtn->setObjectName(QStringLiteral("PriorBtn"));
    NextBtn = FooterButton(FooterPanel, QStringLiteral("Naprej >"), QRect(210, 14, 75, 25));
    NextBtn->setObjectName(QStringLiteral("NextBtn"));
    NextBtn->setDefault(true);
    CancelBtn = FooterButton(FooterPanel, QStringLiteral("Prekliči"), QRect(292, 14, 74, 25));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // The handlers are passed as pointers to virtual methods, so a descendant's override is the
    // one that runs.
    connect(PriorBtn, &QPushButton::clicked, this, [this] { ButtonClicked(PriorBtn, mrNo, &TWizardForm::PriorBtnClick); });
    connect(NextBtn, &QPushButton::clicked, this, [this] { ButtonClicked(NextBtn, mrOk, &TWizardForm::NextBtnClick); });
    connect(CancelBtn, &QPushButton::clicked, this,
            [this] { ButtonClicked(CancelBtn, mrCancel, &TWizardForm::CancelBtnClick); });

    // FormCreate
    QFont bold = Title->font();
    bold.setBold(true);
    Title->setFont(bold);
    // A virtual call in a constructor reaches this class's version only; a descendant with its own
    // captions has to call its override itself.
    LocalizeCaptions();
    ShowOnMonitor = 0;
    // A hidden widget gets no resize event before it is shown, so the parts are placed now and a
    // descendant's constructor finds the content area at its size.
    LayoutPanels();
}

TWizardForm::~TWizardForm() = default;

void TWizardForm::LocalizeCaptions()
{
    if (!ksDM)
        return;
    PriorBtn->setText(ksDM->DoLocalize(177, QStringLiteral("< Nazaj")));
    NextBtn->setText(ksDM->DoLocalize(176, QStringLiteral("Naprej >")));
    CancelBtn->setText(ksDM->DoLocalize(126, QStringLiteral("Prekliči")));
}

QString TWizardForm::DoLocalize(int Code, const QString &NonLocalizedValue)
{
    return LocalizeTextFrom(Code, NonLocalizedValue, CurLanguage, nullptr);
}

QString TWizardForm::DoLocalize(int Code, const QString &NonLocalizedValue, const QStringList &Arguments)
{
    return LocalizeTextFrom(Code, NonLocalizedValue, CurLanguage, nullptr, Arguments);
}

void TWizardForm::ButtonClicked(QAbstractButton *button, int result, void (TWizardForm::*handler)())
{
    // Set before the handler runs, so that the handler can refuse or replace it. An empty
    // obligatory field, for example, turns mrOk into 0 and the form stays open.
    modalResult = result;
    (this->*handler)();
    if (modalResult != 0)
        done(modalResult);
}

// QDialog's own version would finish with 0. Storing mrCancel as well keeps ModalResult() equal to
// what exec() returns. CancelBtnClick does not run on this path.
void TWizardForm::reject()
{
    modalResult = mrCancel;
    done(mrCancel);
}

void TWizardForm::LayoutPanels()
{
    const int w = width();
    // A form that hides its footer or header gives the content their room.
    const int footerTop = height() - (FooterPanel->isHidden() ? 0 : kWizardFooterHeight);
    HeaderPanel->resize(w, HeaderPanel->height());
    // isHidden is true only for a panel hidden by itself, so both panels count while the dialog is
    // not shown yet; isVisible would be false for them then.
    const int headerHeight = HeaderPanel->isHidden() ? 0 : HeaderPanel->height();
    Image1->setGeometry(0, 0, kImageWidth, headerHeight - 5);
    // The bevel takes the header's last 5 pixels: y 60 to 65 in a header of 65.
    TopLine->setGeometry(0, headerHeight - 5, w, 5);
    // Only the width follows the window, 373 - 86 - 11 = 276 as designed; the height belongs to
    // UpdateHeaderHeight.
    SubtitleM->resize(qMax(0, w - kSubtitleLeft - kSubtitleRightGap), SubtitleM->height());
    FooterPanel->setGeometry(0, footerTop, w, kWizardFooterHeight);
    BottomLine->setGeometry(0, 0, w, 8);
    // At the designed size the footer starts at 317 - 46 = 271, so the content gets y 65 and
    // height 206. In a very low window the height stops at 0 instead of turning negative.
    contentArea->setGeometry(0, headerHeight, w, qMax(0, footerTop - headerHeight));
}

int TWizardForm::UpdateHeaderHeight()
{
    // The title is fitted first because its height sets the subtitle's top: a title 13 high at y
    // 11 puts the subtitle at 11 + 13 + 6 = 30.
    Title->adjustSize();
    SubtitleM->move(SubtitleM->x(), Title->y() + Title->height() + Title->height() / 2);
    const int lineHeight = TextHeightInFont(nullptr, SubtitleM->font(), QStringLiteral("A"));
    // Removes a bar left by an earlier call, since the new text may fit without one.
    SubtitleM->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    int minLines = 2;
    int maxLines = 5;
    // Without a title the subtitle moves up into its place and may use the room for more lines, 3
    // to 7 instead of 2 to 5.
    if (Title->text().isEmpty()) {
        SubtitleM->move(SubtitleM->x(), Title->y());
        minLines = 3;
        maxLines = 7;
    }
    const int lineCount = VisualLineCount(SubtitleM);
    // With a title, 1 line is shown as 2, 4 as 4, and 8 as 5 with a scroll bar.
    const int shown = qBound(minLines, lineCount, maxLines);
    int change = 0;
    if (lineHeight * shown != SubtitleM->height()) {
        const int oldHeight = HeaderPanel->height();
        SubtitleM->resize(SubtitleM->width(), lineHeight * shown);
        // One line height stays free below the subtitle. With the subtitle at y 30 and 3 lines of
        // 13, the header becomes 30 + 39 + 13 = 82, and from 65 the change returned is 17.
        HeaderPanel->resize(HeaderPanel->width(), SubtitleM->y() + SubtitleM->height() + lineHeight);
        change = HeaderPanel->height() - oldHeight;
        // Moves the bevel and the content area to the header's new height.
        LayoutPanels();
    }
    if (lineCount > shown)
        SubtitleM->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return change;
}

void TWizardForm::LayoutFooterButtons()
{
    const int clientWidth = width();
    // At width 373 the left edges become 373 - 74 - 5 = 294 for cancel, 294 - 75 - 5 = 214 for
    // forward and 214 - 74 = 140 for back, which touches the forward button.
    CancelBtn->move(clientWidth - CancelBtn->width() - 5, CancelBtn->y());
    // isVisibleTo also answers before the dialog is on screen. With cancel hidden, the forward
    // button takes its left edge.
    if (CancelBtn->isVisibleTo(this))
        NextBtn->move(CancelBtn->x() - NextBtn->width() - 5, NextBtn->y());
    else
        NextBtn->move(CancelBtn->x(), NextBtn->y());
    PriorBtn->move(NextBtn->x() - PriorBtn->width(), PriorBtn->y());
}

void TWizardForm::ApplyExtraSettings()
{
    if (Extra_Settings.isEmpty())
        return;
    QStringList lines;
    // The form goes first, because the title and subtitle start from their current font, which may
    // be inherited from the form.
    ApplyStyleSettings(static_cast<QWidget *>(this), Extra_Settings, &lines, QString());
    ApplyFontSettings(Title, Extra_Settings, lines, QStringLiteral("Title"));
    ApplyFontSettings(SubtitleM, Extra_Settings, lines, QStringLiteral("Subtitle"));
    ApplyStyleSettings(PriorBtn, Extra_Settings, &lines, QStringLiteral("PriorBtn"));
    ApplyStyleSettings(NextBtn, Extra_Settings, &lines, QStringLiteral("NextBtn"));
    ApplyStyleSettings(CancelBtn, Extra_Settings, &lines, QStringLiteral("CancelBtn"));
}

void TWizardForm::PlaceOnMonitor()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // The count replaces -1 for good, so a later show goes to the monitor with that number.
    if (ShowOnMonitor == -1)
        ShowOnMonitor = int(screens.size());
    // 0 and numbers beyond the connected screens leave the position alone: with two screens, 3
    // does nothing.
    if (ShowOnMonitor <= 0 || ShowOnMonitor > screens.size())
        return;
    // The form keeps its designed size, centred on that monitor.
    const QRect area = screens[ShowOnMonitor - 1]->availableGeometry();
    // The frame includes the title bar, and move() places the frame's corner, so the whole window
    // is centred and not just its client area.
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void TWizardForm::FormShow()
{
    // Comes before the header is measured, because a changed font changes both the line height and
    // the wrapping.
    ApplyExtraSettings();
    UpdateHeaderHeight();
    raise();
    LayoutFooterButtons();
    PlaceOnMonitor();
}

void TWizardForm::FormActivate()
{
    // Happens on every activation, also when the user returns from another window. The pointer
    // turns null if the control is deleted.
    if (ActControl)
        ActControl->setFocus(Qt::ActiveWindowFocusReason);
}

void TWizardForm::FormResize() { LayoutFooterButtons(); }

void TWizardForm::FormKeyDown(int Key, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(Shift);
    // Clicks the button instead of calling NextBtnClick, so that ButtonClicked sets the result and
    // closes the form.
    if (Key == Qt::Key_F10 && NextBtn->isVisibleTo(this) && NextBtn->isEnabled())
        NextBtn->click();
}

void TWizardForm::NextBtnClick()
{
    // A refusal clears the result that ButtonClicked has set, which keeps the form open.
    if (!ValidateActiveControl(this, NextBtn)) {
        modalResult = 0;
        return;
    }
    // With nothing to check, mrOk stays and the form closes.
    if (!IsObligatory || !DS || !DS->DataSet())
        return;
    const TField *field = DS->DataSet()->FindField(FieldName);
    // A name the data set does not know passes the check as well; a text of blanks counts as
    // empty.
    if (!field || !field->Text().trimmed().isEmpty())
        return;
    modalResult = 0;
    // The leading :: selects the program-wide function; the member of the same name would use
    // CurLanguage.
    ShowInfoBox(::DoLocalize(188, QStringLiteral("Polje \"%s1%\" je obvezen podatek."), {ControlCaption}));
    if (ActControl)
        ActControl->setFocus(Qt::OtherFocusReason);
}

// A click made by code does not move the focus, so it is moved here; the result stays as
// ButtonClicked set it.
void TWizardForm::PriorBtnClick() { PriorBtn->setFocus(Qt::MouseFocusReason); }

void TWizardForm::CancelBtnClick() { CancelBtn->setFocus(Qt::MouseFocusReason); }

void TWizardForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising; the
    // settings and the position are not applied again then.
    if (!event->spontaneous()) {
        FormShow();
        // Picks up what FormShow changed, for instance a panel that a descendant's override has
        // hidden.
        LayoutPanels();
    }
}

void TWizardForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayoutPanels();
    FormResize();
}

void TWizardForm::keyPressEvent(QKeyEvent *event)
{
    FormKeyDown(event->key(), event->modifiers());
    // Escape presses the cancel button, whose handler runs as for a click.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (CancelBtn->isVisibleTo(this) && CancelBtn->isEnabled())
            CancelBtn->click();
        // Returns even when the cancel button is hidden or disabled; QDialog would otherwise close
        // the form on Escape.
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TWizardForm::event(QEvent *event)
{
    // The base class handles the activation first, so that the focus set by FormActivate is the
    // last word.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return handled;
}
