#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// The small please-wait window: not modal, over the main form, freed when it is closed.
class TWaitMessage : public QWidget
{
    Q_OBJECT

public:
    explicit TWaitMessage(QWidget *owner = nullptr);

    QString MessageText() const;
    void SetMessageText(const QString &text);
    // A Cancel button ("CancelButton") under the text that calls onCancel; the window stays until closed.
    void ShowCancelButton(const QString &caption, std::function<void()> onCancel);

private:
    QLabel *label;
    QPushButton *cancelButton = nullptr;
};

// Shows a wait message: in the label when one is given (and gives none), else in a new wait window.
TWaitMessage *OpenWaitMessage(const QString &text, QLabel *label);
// Removes what OpenWaitMessage showed; waitWindow becomes none.
void CloseWaitMessage(TWaitMessage *&waitWindow, QLabel *label);
// The label form: the text with one blank on each side, the label shown at once; with paintLater it is
// painted with its window's next paint (the caller lets the events run before it waits).
void ShowWaitLabel(QLabel *label, const QString &text, bool paintLater = false);
void HideWaitLabel(QLabel *label);
