/*
 * Drives a data set from a row of tool buttons. Clicks and direct calls both go through BtnClick,
 * which checks the button, runs the hooks and performs the operation. In the other direction Link
 * reports changes of the data set to UpdateButtons, which works out every enabled state afresh.
 * The buttons array, the glyphs and the names are all indexed by TNavigateBtn, so their orders
 * must agree.
 */
#include "Platform/dbctrls/DBNavigator.h"

#include "Platform/data/DataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/rtl/Exception.h"

#include <QHBoxLayout>
#include <QToolButton>

// Forwards the data link's notifications to the owning navigator, which holds it and so outlives
// it.
class TDBNavigator::Link : public TDataLink
{
public:
    explicit Link(TDBNavigator *owner) : owner(owner) {}

protected:
    void ActiveChanged() override { owner->UpdateButtons(); }
    void DataSetChanged() override { owner->UpdateButtons(); }
    void EditingChanged() override { owner->UpdateButtons(); }

private:
    TDBNavigator *owner;
};

namespace {
// Glyph texts of the buttons; the hints say what they do.
const char *const kGlyphs[kNavigateBtnCount] = {"|◀", "◀", "▶", "▶|", "+", "−", "✎", "✓", "✕", "↻"};
const char *const kNames[kNavigateBtnCount] = {"First", "Prior", "Next", "Last", "Insert",
                                               "Delete", "Edit", "Post", "Cancel", "Refresh"};
} // namespace

TDBNavigator::TDBNavigator(QWidget *parent) : QWidget(parent), link(std::make_unique<Link>(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kNavigateBtnCount; ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(kNames[i]));
        b->setText(QString::fromUtf8(kGlyphs[i]));
        b->setAutoRaise(true);
        const auto button = TNavigateBtn(i);
        connect(b, &QToolButton::clicked, this, [this, button] { BtnClick(button); });
        layout->addWidget(b);
        buttons[i] = b;
    }
    UpdateButtons();
}

TDBNavigator::~TDBNavigator() = default;

void TDBNavigator::SetDataSource(TDataSource *value)
{
    source = value;
    link->SetDataSource(value);
    UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(TNavButtonSet value)
{
    // Bits beyond the known buttons are dropped. Button i has bit 1 << i, so nbInsert, the fifth,
    // is 16. Hiding a button does not disable it: BtnClick still runs it.
    visible = value & kAllNavButtons;
    for (int i = 0; i < kNavigateBtnCount; ++i)
        buttons[i]->setVisible((visible & NavButton(TNavigateBtn(i))) != 0);
}

QString TDBNavigator::Hint(TNavigateBtn button) const { return buttons[button]->toolTip(); }

void TDBNavigator::SetHint(TNavigateBtn button, const QString &hint) { buttons[button]->setToolTip(hint); }

QToolButton *TDBNavigator::Button(TNavigateBtn button) const { return buttons[button]; }

bool TDBNavigator::ButtonEnabled(TNavigateBtn button) const { return buttons[button]->isEnabled(); }

void TDBNavigator::UpdateButtons()
{
    TDataSet *ds = link->DataSet();
    const bool active = ds && ds->Active();
    const bool editing = active && (ds->State() == dsEdit || ds->State() == dsInsert);
    // Moving is off during an edit or insert, so the user has to post or cancel first. On an
    // active but empty data set outside editing, insert and refresh stay on while delete and edit
    // are off.
    const bool canBack = active && !ds->Bof() && !editing;
    const bool canForward = active && !ds->Eof() && !editing;
    const bool hasRows = active && !ds->IsEmpty();
    buttons[nbFirst]->setEnabled(canBack);
    buttons[nbPrior]->setEnabled(canBack);
    buttons[nbNext]->setEnabled(canForward);
    buttons[nbLast]->setEnabled(canForward);
    buttons[nbInsert]->setEnabled(active && !editing);
    buttons[nbDelete]->setEnabled(hasRows && !editing);
    buttons[nbEdit]->setEnabled(hasRows && !editing);
    buttons[nbPost]->setEnabled(editing);
    buttons[nbCancel]->setEnabled(editing);
    buttons[nbRefresh]->setEnabled(active);
}

bool TDBNavigator::BtnClick(TNavigateBtn button)
{
    if (!buttons[button]->isEnabled())
        return false;
    try {
        if (BeforeAction)
            BeforeAction(button);
    } catch (const EAbort &) {
        // Only EAbort is a quiet stop; any other exception from BeforeAction goes on to the
        // caller.
        return false;
    }
    // Fetched after BeforeAction, since that hook may have closed or replaced the data set.
    TDataSet *ds = link->DataSet();
    if (!ds || !ds->Active())
        return false;
    switch (button) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbLast: ds->Last(); break;
    case nbInsert: ds->Insert(); break;
    case nbDelete:
        // A declined delete returns false and skips OnClick as well.
        if (ConfirmDelete && OnConfirmDelete && !OnConfirmDelete())
            return false;
        ds->Delete();
        break;
    case nbEdit: ds->Edit(); break;
    case nbPost: ds->Post(); break;
    case nbCancel: ds->Cancel(); break;
    case nbRefresh: ds->Refresh(); break;
    }
    // Has to come before OnClick, which may destroy this object. The handler is called through a
    // local copy, so the callable itself survives that.
    UpdateButtons();
    // The handler may free this navigator: nothing of it is touched afterwards.
    if (const auto click = OnClick)
        click(button);
    return true;
}
