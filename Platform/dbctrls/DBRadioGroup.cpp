/*
 * Presents a field's text as a choice among radio buttons. Button ids equal entry indexes, and
 * ValueOf maps an index to the stored text. Field text comes in through ShowField, SetValue and
 * SetItemIndex; a click comes in through Chosen, which stores its value through the link at once
 * or, with no field, just keeps it.
 */
#include "Platform/dbctrls/DBRadioGroup.h"

#include "Platform/data/DataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TDBRadioGroup::TDBRadioGroup(QWidget *parent)
    : QGroupBox(parent)
    , buttons(new QButtonGroup(this))
    , grid(new QGridLayout(this))
{
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setSpacing(0);
    buttons->setExclusive(true);
    link->OnUpdateData = [this] {
        if (TField *f = link->Field())
            f->SetAsString(value);
    };
    connect(buttons, &QButtonGroup::idClicked, this, [this](int id) { Chosen(id); });
}


void TDBRadioGroup::SetItems(const QStringList &texts)
{
    if (texts == items)
        return;
    items = texts;
    Rebuild();
}

void TDBRadioGroup::SetColumns(int value)
{
    // Rebuild divides by columns, so it must be at least 1.
    value = qMax(1, value);
    if (value == columns)
        return;
    columns = value;
    Rebuild();
}

void TDBRadioGroup::Rebuild()
{
    for (QAbstractButton *b : buttons->buttons()) {
        buttons->removeButton(b);
        delete b;
    }
    const int n = int(items.size());
    // Rounds up: 5 entries in 2 columns give 3 rows, and entry 4 lands in row 1, column 1, counted
    // from 0.
    const int rows = (n + columns - 1) / columns;
    for (int i = 0; i < n; ++i) {
        auto *b = new QRadioButton(items.at(i), this);
        b->setFocusPolicy(focusPolicy());
        buttons->addButton(b, i);
        grid->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
    }
    SetValue(value);
}

QString TDBRadioGroup::ValueOf(int index) const
{
    if (index < 0 || index >= items.size())
        return QString();
    // With Items A, B, C and Values 1, 2, index 2 gives C.
    return index < Values.size() ? Values.at(index) : items.at(index);
}

int TDBRadioGroup::ItemIndex() const { return buttons->checkedId(); }

void TDBRadioGroup::SetItemIndex(int index)
{
    showing = true;
    struct Done { bool &flag; ~Done() { flag = false; } } done{showing};
    if (QAbstractButton *b = buttons->button(index)) {
        b->setChecked(true);
        value = ValueOf(index);
        return;
    }
    // No entry: every button clear.
    if (QAbstractButton *b = buttons->checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // that moment.
        buttons->setExclusive(false);
        b->setChecked(false);
        buttons->setExclusive(true);
    }
    value.clear();
}

void TDBRadioGroup::SetValue(const QString &text)
{
    // With equal values the first entry wins; -1 clears every button.
    int index = -1;
    for (int i = 0; i < items.size(); ++i)
        if (ValueOf(i) == text) {
            index = i;
            break;
        }
    SetItemIndex(index);
    value = text;
}

void TDBRadioGroup::ShowField()
{
    const TField *f = link->Field();
    SetValue(f ? f->AsString() : QString());
}

void TDBRadioGroup::Chosen(int index)
{
    if (showing)
        return;
    const QString chosen = ValueOf(index);
    if (link->Field()) {
        if (ReadOnly || !link->CanModify() || !link->Edit()) {
            // The click has already checked the button, so showing the field again undoes it.
            ShowField();
            return;
        }
        // Set before UpdateRecord, because OnUpdateData writes value into the field.
        value = chosen;
        link->Modify();
        link->UpdateRecord();
    } else {
        value = chosen;
    }
    // Reached from clicks only; SetValue and SetItemIndex do not run OnChange.
    if (OnChange)
        OnChange(this);
}
