#include "Platform/dbctrls/DBCheckBox.h"

#include "Platform/data/DataSet.h"
#include "Platform/data/DataSource.h"
#include "Platform/data/Field.h"

TDBCheckBox::TDBCheckBox(QWidget *parent)
    : QCheckBox(parent)
    , link(std::make_unique<TFieldDataLink>())
{
    setTristate(true);
    link->OnDataChange = [this] { Show(); };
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
    Show();
}

TDBCheckBox::~TDBCheckBox()
{
    link->OnDataChange = nullptr;
    link->OnUpdateData = nullptr;
}

TDataSource *TDBCheckBox::DataSource() const { return link->DataSource(); }
void TDBCheckBox::SetDataSource(TDataSource *source)
{
    link->SetDataSource(source);
    Show();
}
QString TDBCheckBox::DataField() const { return link->FieldName(); }
void TDBCheckBox::SetDataField(const QString &name)
{
    link->SetFieldName(name);
    Show();
}
TField *TDBCheckBox::Field() const { return link->Field(); }

void TDBCheckBox::SetValueChecked(const QString &value)
{
    valueChecked = value;
    Show();
}

void TDBCheckBox::SetValueUnchecked(const QString &value)
{
    valueUnchecked = value;
    Show();
}

Qt::CheckState TDBCheckBox::FieldState() const
{
    const TField *f = link->Field();
    if (!f || f->IsNull())
        return Qt::PartiallyChecked;
    if (f->DataType() == ftBoolean)
        return f->AsBoolean() ? Qt::Checked : Qt::Unchecked;
    const QString text = f->AsString();
    if (text.compare(valueChecked, Qt::CaseInsensitive) == 0)
        return Qt::Checked;
    if (text.compare(valueUnchecked, Qt::CaseInsensitive) == 0)
        return Qt::Unchecked;
    return Qt::PartiallyChecked;
}

void TDBCheckBox::Show()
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
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    if (link->Field()) {
        link->Modify();
        link->UpdateRecord();
    }
}
