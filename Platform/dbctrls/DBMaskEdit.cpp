/*
 * Joins a masked line edit to a field by handing its events to a TDBControlLink. Text changes,
 * keys and focus entry go to the link, and the base class does the ordinary editing.
 */
#include "Platform/dbctrls/DBMaskEdit.h"

#include "Platform/dbctrls/DBControlLink.h"

TDBMaskEdit::TDBMaskEdit(QWidget *parent)
    : TMaskEdit(parent)
    , link(std::make_unique<TDBControlLink>(this))
{
    connect(this, &QLineEdit::textChanged, this, [this] { link->TextChanged(); });
}

TDBMaskEdit::~TDBMaskEdit() = default;

TDataSource *TDBMaskEdit::DataSource() const { return link->DataSource(); }
void TDBMaskEdit::SetDataSource(TDataSource *source) { link->SetDataSource(source); }
QString TDBMaskEdit::DataField() const { return link->DataField(); }
void TDBMaskEdit::SetDataField(const QString &name) { link->SetDataField(name); }
TField *TDBMaskEdit::Field() const { return link->Field(); }

void TDBMaskEdit::keyPressEvent(QKeyEvent *event)
{
    // A docked button's keys come before the field's character check.
    if (OnKeyDown && OnKeyDown(event))
        return;
    // A key the link takes ends here and never reaches the mask's own handling.
    if (link->KeyPress(event))
        return;
    // OnKeyDown has already had this key; the flag stays up only while the base class handles it.
    keyDownOffered = true;
    TMaskEdit::keyPressEvent(event);
    keyDownOffered = false;
}

void TDBMaskEdit::focusInEvent(QFocusEvent *event)
{
    TMaskEdit::focusInEvent(event);
    link->Entered();
}

void TDBMaskEdit::ShowField() { link->ShowField(); }
