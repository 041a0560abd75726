#include "Client/edit/TClientEdit.h"
#include "Client/shell/Mainp.h"
#include "Platform/xml/XMLDocument.h"

#include <QCloseEvent>
#include <QLabel>

#include "Client/helpers/kFilterInfo.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/xml/XMLDocument.h"

#include <QTabWidget>

TClientEdit::TClientEdit(QWidget *parent)
    : QWidget(parent), RequestDoc(std::make_unique<TXMLDocument>()), ClientDataSet(std::make_unique<TClientDataSet>())
{
    // The form's builder places the page control; until then it stays out of sight.
    ePageControl = new QTabWidget(this);
    ePageControl->setObjectName(QStringLiteral("ePageControl"));
    ePageControl->hide();
}

TClientEdit::~TClientEdit() { qDeleteAll(Filters); }

int TClientEdit::AddEditTabPage(QWidget *Page, const QString &Caption, int ksEditTabId)
{
    Page->setProperty("Tag", ksEditTabId);
    return ePageControl->addTab(Page, Caption);
}

int TClientEdit::EditTabId(const QWidget *Page) { return Page ? Page->property("Tag").toInt() : -1; }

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
