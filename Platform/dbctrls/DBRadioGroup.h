#pragma once

#include "Platform/dbctrls/DBFieldLinked.h"

#include <QGroupBox>
#include <QStringList>

#include <functional>

class QButtonGroup;
class QGridLayout;

// A data-aware group of radio buttons, one per entry of Items, in Columns columns (filled down, then
// across). Entry i stores Values[i] (Items[i] when Values has no entry i). The field's text selects the
// entry whose value equals it (no entry for another value); choosing an entry puts the data set into
// edit state and writes that value at once, then OnChange runs.
class TDBRadioGroup : public QGroupBox, public TDBFieldLinked
{
public:
    explicit TDBRadioGroup(QWidget *parent = nullptr);

    QStringList Items() const { return items; }
    void SetItems(const QStringList &texts);
    QStringList Values;
    int Columns() const { return columns; }
    void SetColumns(int value);
    int ItemIndex() const;
    void SetItemIndex(int index);
    // The value of the chosen entry; setting it chooses the entry of that value.
    QString Value() const { return value; }
    void SetValue(const QString &text);
    // The stored value of entry index.
    QString ValueOf(int index) const;
    std::function<void(TDBRadioGroup *Sender)> OnChange;

private:
    void Rebuild();
    void ShowField() override;
    void Chosen(int index);
    QStringList items;
    int columns = 1;
    QString value;
    QButtonGroup *buttons;
    QGridLayout *grid;
    bool showing = false;
};
