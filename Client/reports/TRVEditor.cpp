/*
 * Fills a widget edge to edge with one text edit, and passes an accepted close either to the
 * opener's handler or to the main window's tab row.
 */
#include "Client/reports/TRVEditor.h"
#include "Client/shell/Mainp.h"

#include <QCloseEvent>
#include <QTextEdit>
#include <QVBoxLayout>

TRVEditor::TRVEditor(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    RichViewEdit1 = new QTextEdit(this);
    RichViewEdit1->setObjectName(QStringLiteral("RichViewEdit1"));
    layout->addWidget(RichViewEdit1);
}

TRVEditor::~TRVEditor() = default;

void TRVEditor::PrepareForClose()
{
    // The plain edit control keeps no input apart from its document.
}

void TRVEditor::closeEvent(QCloseEvent *event)
{
    // The base class decides first; a close that ends up ignored leaves the tab and the handler
    // untouched.
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    if (OnClose)
        OnClose(this);
    else
        TMain::FormClosed(MultiTabIndex);
}
