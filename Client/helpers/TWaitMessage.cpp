#include "Client/helpers/TWaitMessage.h"

#include "Client/helpers/kMessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TWaitMessage::TWaitMessage(QWidget *owner) : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("WaitMessage"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(this);
    label = new QLabel(this);
    label->setAlignment(Qt::AlignCenter);
    label->setMargin(16);
    layout->addWidget(label);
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
    cancelButton->disconnect();
    connect(cancelButton, &QPushButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    cancelButton->show();
    adjustSize();
}

namespace {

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
    window->adjustSize();
    if (QWidget *owner = window->parentWidget())
        window->move(owner->geometry().center() - window->rect().center());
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
    waitWindow = nullptr;
    if (window)
        window->close();
}

void ShowWaitLabel(QLabel *label, const QString &text)
{
    if (!label)
        return;
    const QString caption = QLatin1Char(' ') + text + QLatin1Char(' ');
    label->setText(caption);
    if (label->alignment() & Qt::AlignLeft)
        label->setFixedWidth(QFontMetrics(label->font()).horizontalAdvance(caption) + 2 * label->margin());
    label->show();
    SetAppStartCursor();
    label->repaint();
}

void HideWaitLabel(QLabel *label)
{
    if (label)
        label->hide();
}
