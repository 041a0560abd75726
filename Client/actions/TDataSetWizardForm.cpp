#include "Client/actions/TDataSetWizardForm.h"

#include "Client/controls/kCSDBGrid.h"
#include "Client/grid/TGridFrame.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/xml/XMLDocument.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

TDataSetWizardForm::TDataSetWizardForm(QWidget *parent)
    : TActionWizard(parent), RequestDoc(std::make_unique<TXMLDocument>())
{
    setObjectName(QStringLiteral("DataSetWizardForm"));
    auto *layout = new QVBoxLayout(ContentArea());
    layout->setContentsMargins(0, 0, 0, 0);
    WizardFrame = new TGridFrame(ContentArea());
    WizardFrame->setObjectName(QStringLiteral("WizardFrame"));
    layout->addWidget(WizardFrame);
    // The frame belongs to the wizard's own owner, as the windows that open wizards expect.
    WizardFrame->Owner = parent ? static_cast<QObject *>(parent) : this;
    WizardFrame->IsOnWizard = true;
    WizardFrame->ParentWizard = this;
    WizardFrame->setFont(font());
    WizardFrame->SimpleFilterKindBtnClick(nullptr);
    if (Request.IsNull() && ksDM)
        Request = ksDM->GetNullRequest(*RequestDoc);
    WizardFrame->AfterCreate(this);
}

TDataSetWizardForm::~TDataSetWizardForm()
{
    WizardFrame->BeforeDestroy(this);
}

void TDataSetWizardForm::ArrangeFrame()
{
    if (!Request.IsNull()) {
        TXMLBody body = Request.Body();
        body.Set_Detail_ksViewId(ksViewId);
        body.Set_Detail_ksLayoutId(ksLayoutId);
        body.Set_Detail_ksEditTabId(-1);
    }
    WizardFrame->Current_ksEditTabId = -1;
    WizardFrame->Current_ksScreenViewId = -1;
    WizardFrame->FrameType = 0;
    WizardFrame->SimpleFilterAvailable = SimpleFilterAvailable;
    WizardFrame->CommonPanelAvailable = CommonPanelAvailable;
    WizardFrame->ArrangingFrame = true;
    const auto end = qScopeGuard([this] { WizardFrame->ArrangingFrame = false; });
    // Shown from a window event: a view the cache lacks is reported, not thrown through the toolkit.
    try {
        WizardFrame->DoArrange(RequestDoc.get(), true, false, false, nullptr, -1, false, false);
    } catch (const std::exception &e) {
        if (!ksDM)
            throw;
        ksDM->AppException(this, e);
    }
}

void TDataSetWizardForm::Retry()
{
    SetModalResult(mrRetry);
    done(mrRetry);
}

void TDataSetWizardForm::FormShow()
{
    TWizardForm::FormShow();
    if (!arranged) {
        arranged = true;
        ArrangeFrame();
    }
}

int TDataSetWizardForm::ShowModal()
{
    ApplySettings(Wizard);
    SimpleFilterAvailable = SimpleFilterVisible;
    CommonPanelAvailable = CommonPanelVisible;
    // A wizard without buttons only shows its rows: there is no step to go back to.
    if (NoBtns)
        PriorBtn->setVisible(false);
    if (Width != 0 || Height != 0)
        resize(Width != 0 ? Width : width(), Height != 0 ? Height : height());
    return RunModal();
}

void TDataSetWizardForm::SetFrameData(const QByteArray &packet, int multiSelectType)
{
    MultiSelectType = multiSelectType;
    WizardFrame->ClientDataSet->SetData(packet);
    // The grid shows every field of the packet until the frame lays out its view.
    WizardFrame->Grid->ColumnsChanged();
}

QByteArray TDataSetWizardForm::FrameData()
{
    TClientDataSet *table = WizardFrame->ClientDataSet.get();
    return table->Active() ? table->Data() : QByteArray();
}

bool TDataSetWizardForm::FramePrimaryIndexFieldsExist() { return !WizardFrame->PrimaryIndexFields.isEmpty(); }

QString TDataSetWizardForm::FrameSelectedRows()
{
    TClientDataSet *table = WizardFrame->ClientDataSet.get();
    if (!table->Active() || table->IsEmpty())
        return QString();
    QStringList values;
    for (const QString &name : WizardFrame->PrimaryIndexFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (const TField *f = table->FindField(name.trimmed()))
            values << f->AsString();
    return values.join(QLatin1Char(';'));
}
