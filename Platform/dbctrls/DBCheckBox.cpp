/*
 * Keeps a check box and a field in step in both directions. Toward the screen, ShowField sets the
 * state that FieldState works out from the field. Toward the data, a click reaches nextCheckState,
 * which sets the new state and has the link call the OnUpdateData handler to write it. A greyed
 * box is not written, so a null or unmatched value survives until the user clicks.
 */
#include "Platform/dbctrls/DBCheckBox.h"

#include "Platform/data/DataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"

TDBCheckBox::TDBCheckBox(QWidget *parent)
    : QCheckBox(parent)
{
    setTristate(true);
    link->OnUpdateData = [this] {
        TField *f = link->Field();
        if (!f || checkState() == Qt::PartiallyChecked)
            return;
        const bool on = checkState() == Qt::Checked;
        if (f->DataType() == ftBoolean)
            f->SetAsBoolean(on);
        else
            f->SetAsString(on ? valueChecked : valueUnchecked);
    };
    ShowField();
}

void TDBCheckBox::SetValueChecked(const QString &value)
{
    valueChecked = value;
    ShowField();
}

void TDBCheckBox::SetValueUnchecked(const QString &value)
{
    valueUnchecked = value;
    ShowField();
}

Qt::CheckState TDBCheckBox::FieldState() const
{
    const TField *f = link->Field();
    if (!f || f->IsNull())
        return Qt::PartiallyChecked;
    if (f->DataType() == ftBoolean)
        return f->AsBoolean() ? Qt::Checked : Qt::Unchecked;
    const QString text = f->AsString();
    // The ticked text is tried first, so it wins if both texts are the same.
    if (text.compare(valueChecked, Qt::CaseInsensitive) == 0)
        return Qt::Checked;
    if (text.compare(valueUnchecked, Qt::CaseInsensitive) == 0)
        return Qt::Unchecked;
    return Qt::PartiallyChecked;
}

void TDBCheckBox::ShowField()
{
    showing = true;
    struct Done { bool &flag; ~Done() { flag = false; } } done{showing};
    setCheckState(FieldState());
}

void TDBCheckBox::nextCheckState()
{
    // The user's click goes between ticked and clear only; a field that cannot change keeps its state.
    if (ReadOnly || (link->Field() && (!link->CanModify() || !link->Edit())))
        return;
    // A greyed box becomes ticked. The state is set before UpdateRecord, because the handler reads
    // checkState().
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    if (link->Field()) {
        link->Modify();
        link->UpdateRecord();
    }
}
