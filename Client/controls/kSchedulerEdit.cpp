/*
 * Forwards the data link's show, clear and write events to the docked schedule button, doing
 * nothing while none is set, and tells the button to forget this edit when the edit is destroyed.
 */
#include "Client/controls/kSchedulerEdit.h"

#include "Client/controls/kScheduler.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBControlLink.h"

TkSchedulerEdit::TkSchedulerEdit(QWidget *parent)
    : TDBMaskEdit(parent)
{
    SetReadOnly(true);
    DataLink().OnShowField = [this](TField *f) {
        if (scheduler)
            scheduler->ShowAssociateField(f);
    };
    DataLink().OnClear = [this] {
        if (scheduler)
            scheduler->ShowAssociateField(nullptr);
    };
    DataLink().OnWriteField = [this](TField *f) {
        if (scheduler)
            scheduler->AssociateFieldSetText(f, Text());
    };
}

TkSchedulerEdit::~TkSchedulerEdit()
{
    if (scheduler)
        scheduler->ForgetAssociate();
}
