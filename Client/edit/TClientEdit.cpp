#include "Client/edit/TClientEdit.h"
#include "Client/shell/Mainp.h"
#include "Platform/xml/XMLDocument.h"

#include <QCloseEvent>
#include <QLabel>

TClientEdit::TClientEdit(QWidget *parent)
    : QWidget(parent)
{
}

TClientEdit::~TClientEdit() = default;

void TClientEdit::AfterFormShow() { EditActivated = true; }

void TClientEdit::DoJustifyComps(bool Width) { ++(Width ? JustifyWidthCount : JustifyHeightCount); }

void TClientEdit::CancelBtnClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    ModalResult = 2;
    close();
}

void TClientEdit::OkBtnClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // The focused control's exit check runs before the form closes.
    if (TestLabel)
        TestLabel->setFocus();
    ModalResult = 1;
    close();
}

void TClientEdit::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        TMain::FormClosed(MultiTabIndex);
}
