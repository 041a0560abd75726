/*
 * Shows a please-wait notice either in a small frameless window or in a label that the caller
 * already has on a form. OpenWaitMessage chooses by whether a label is given, and CloseWaitMessage
 * needs the same label to undo the same form. The window belongs to the main form but deletes
 * itself when closed, so callers must not keep their pointer afterwards. Both forms paint at once
 * by default, so the notice is visible even if the caller then keeps the event loop busy.
 */
#include "Client/helpers/TWaitMessage.h"

#include "Client/helpers/kMessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

TWaitMessage::TWaitMessage(QWidget *owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("WaitMessage"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The window's colour, Tahoma of 14 pixels, a picture left of a word-wrapped text, 520 x 99.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Base));
    setPalette(p);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(14);
    setFont(f);
    auto *layout = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image2"));
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    row->addWidget(image, 0, Qt::AlignVCenter);
    label = new QLabel(QStringLiteral("Počakajte trenutek..."), this);
    label->setObjectName(QStringLiteral("MessageL"));
    label->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    label->setWordWrap(true);
    label->setMargin(8);
    row->addWidget(label, 1);
    layout->addLayout(row);
    resize(520, 99);
}

QString TWaitMessage::MessageText() const { return label->text(); }

void TWaitMessage::SetMessageText(const QString &text) { label->setText(text); }

void TWaitMessage::ShowCancelButton(const QString &caption, std::function<void()> onCancel)
{
    if (!cancelButton) {
        cancelButton = new QPushButton(this);
        cancelButton->setObjectName(QStringLiteral("CancelButton"));
        layout()->addWidget(cancelButton);
    }
    cancelButton->setText(caption);
    // Earlier connections go first, so a second call replaces the old callback instead of running
    // both on one click.
    cancelButton->disconnect();
    connect(cancelButton, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    cancelButton->show();
    adjustSize();
}

namespace {

// Gives null when no such window is visible; the wait window then has no owner and is centred on
// the primary screen.
QWidget *MainForm()
{
    // The main form is the first visible top-level window that is not itself a wait window.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<TWaitMessage *>(w))
            return w;
    return nullptr;
}

} // namespace

TWaitMessage *OpenWaitMessage(const QString &text, QLabel *label)
{
    if (label) {
        ShowWaitLabel(label, text);
        return nullptr;
    }
    auto *window = new TWaitMessage(MainForm());
    window->SetMessageText(text);
    // Centred on the screen of the main form.
    QWidget *owner = window->parentWidget();
    // On a free area of 1920 x 1080 the centre is (959, 539) and that of a 520 x 99 window is
    // (259, 49), so its corner goes to (700, 490).
    if (QScreen *screen = owner ? owner->screen() : QApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
    window->show();
    window->repaint();
    return window;
}

void CloseWaitMessage(TWaitMessage *&waitWindow, QLabel *label)
{
    if (label) {
        HideWaitLabel(label);
        return;
    }
    TWaitMessage *window = waitWindow;
    // Cleared before close(), because WA_DeleteOnClose frees the window and the caller's pointer
    // would dangle.
    waitWindow = nullptr;
    if (window)
        window->close();
}

void ShowWaitLabel(QLabel *label, const QString &text, bool paintLater)
{
    if (!label)
        return;
    const QString caption = QLatin1Char(' ') + text + QLatin1Char(' ');
    // Set before the early return below, so a repeated call with the same text still sets the
    // cursor.
    SetAppStartCursor();
    // A label that shows the text already was painted when it got it.
    if (label->isVisible() && label->text() == caption)
        return;
    label->setText(caption);
    // A left-aligned label is fitted to its text: 200 pixels of text with a margin of 8 give a
    // width of 216.
    if (label->alignment() & Qt::AlignLeft)
        label->setFixedWidth(QFontMetrics(label->font()).horizontalAdvance(caption) + 2 * label->margin());
    label->show();
    if (!paintLater)
        label->repaint();
}

void HideWaitLabel(QLabel *label)
{
    if (label)
        label->hide();
}
