#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QToolButton;
class TDataSource;

// The buttons of a navigator, in the order they stand.
enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
constexpr int kNavigateBtnCount = nbRefresh + 1;
using TNavButtonSet = unsigned;
constexpr TNavButtonSet NavButton(TNavigateBtn b) { return 1u << unsigned(b); }
constexpr TNavButtonSet kAllNavButtons = (1u << kNavigateBtnCount) - 1;

// A row of buttons that move through and change the data set behind a data source. A click first runs
// BeforeAction (which may raise EAbort to stop the click), then the data set's own operation, then OnClick. Buttons
// follow the data set: moving back is off at its first record, forward at its last, posting and
// cancelling only while it edits.
class TDBNavigator : public QWidget
{
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget *parent = nullptr);
    ~TDBNavigator() override;

    TDataSource *DataSource() const { return source; }
    void SetDataSource(TDataSource *value);

    TNavButtonSet VisibleButtons() const { return visible; }
    void SetVisibleButtons(TNavButtonSet value);
    // Per-button hints, shown as the buttons' tool tips.
    QString Hint(TNavigateBtn button) const;
    void SetHint(TNavigateBtn button, const QString &hint);
    bool ConfirmDelete = true;
    bool Flat = false;

    // Runs the button as a click does; false when BeforeAction aborted or the button is off.
    bool BtnClick(TNavigateBtn button);
    QToolButton *Button(TNavigateBtn button) const;
    bool ButtonEnabled(TNavigateBtn button) const;

    std::function<void(TNavigateBtn button)> BeforeAction;
    // Runs after the button's own operation (not when BeforeAction aborted it); it may free the navigator.
    std::function<void(TNavigateBtn button)> OnClick;
    // Asked before a delete when ConfirmDelete is set; without one the delete goes ahead.
    std::function<bool()> OnConfirmDelete;

    // Re-reads the data set's state into the buttons' enabled states.
    void UpdateButtons();

private:
    class Link;
    std::unique_ptr<Link> link;
    TDataSource *source = nullptr;
    TNavButtonSet visible = kAllNavButtons;
    QToolButton *buttons[kNavigateBtnCount] = {};
};
