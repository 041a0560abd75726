#include "Client/edit/TClientEdit.h"

TClientEdit::TClientEdit(QWidget *parent)
    : QWidget(parent)
{
}

TClientEdit::~TClientEdit() = default;
