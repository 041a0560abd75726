/*
 * Hosts a grid frame over a request document and decides when the wizard may close. The launcher
 * sets the interface fields and may load a packet, then calls ShowModal. The first show puts the
 * saved filters into the request and arranges the frame from it, in that order. On the way out
 * Next runs the column check, and done settles a row still being edited and turns the request's
 * filters back into text.
 */
#include "Client/actions/TDataSetWizardForm.h"

#include "Client/controls/kCSDBGrid.h"
#include "Client/grid/TGridFrame.h"
#include "Client/helpers/kFilterValueTexts.h"
#include "Client/helpers/kLocalization.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/TksDM.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Aggregates.h"
#include "Platform/data/Field.h"
#include "Platform/rtl/NumberFormat.h"
#include "Platform/rtl/ScopeGuard.h"
#include "Platform/rtl/Variant.h"
#include "Platform/xml/XMLDocument.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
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
    // Without a data module the request stays null, which is why the later steps test it before
    // use.
    if (Request.IsNull() && ksDM)
        Request = ksDM->GetNullRequest(*RequestDoc);
    WizardFrame->AfterCreate(this);
    // Hidden unless an opener shows it: "Osveži" checks as Next does and closes for the rows to come again.
    RetryBtn = new QPushButton(QStringLiteral("Osveži"), FooterPanel);
    RetryBtn->setObjectName(QStringLiteral("RetryBtn"));
    RetryBtn->setGeometry(PriorBtn->geometry());
    RetryBtn->hide();
    connect(RetryBtn, &QPushButton::clicked, this, [this] {
        // The retry result is set before Next's step so that the step can withdraw it: a failed
        // column check sets it to 0 and the wizard stays open. Otherwise done closes with the
        // result that is left.
        SetModalResult(mrRetry);
        NextBtnClick();
        if (ModalResult() != 0)
            done(ModalResult());
    });
}

TDataSetWizardForm::~TDataSetWizardForm()
{
    // Nothing may leave a destructor: what a step raises is shown and the rest goes on.
    RunClosingStep([&] {
        // The frame is a child widget, deleted only by the base destructor when Request and
        // RequestDoc are already gone. Its closing work has to run here while both still exist.
        WizardFrame->BeforeDestroy(this);
    });
}

void TDataSetWizardForm::ArrangeFrame()
{
    // The view goes into the request first, because DoArrange is given that document.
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
    // The guard clears the flag however the function is left, also when the exception below is
    // thrown on.
    const auto end = ScopeGuard([this] { WizardFrame->ArrangingFrame = false; });
    // Shown from a window event: a view the cache lacks is reported, not thrown through the toolkit.
    try {
        WizardFrame->DoArrange(RequestDoc.get(), true, false, false, nullptr, -1, false, false);
    } catch (const std::exception &e) {
        if (!ksDM)
            throw;
        ksDM->AppException(this, e);
    }
}

// Unlike the RetryBtn handler this skips Next's step, so no column check runs; done still posts a
// pending row.
void TDataSetWizardForm::Retry()
{
    SetModalResult(mrRetry);
    done(mrRetry);
}

// A column that is not numeric, or has no footer sum or a null one, passes unchecked.
QString TDataSetWizardForm::ColumnCheckMessage()
{
    TClientDataSet *table = WizardFrame->ClientDataSet.get();
    if (CheckMaxValue == 0 || CheckMaxValueFieldName.isEmpty() || CustomData.isEmpty() || !table->Active())
        return QString();
    auto *column = dynamic_cast<TNumericField *>(table->FindField(CheckMaxValueFieldName));
    const TAggregate *sum = table->Aggregates() ? table->Aggregates()->Find(CheckMaxValueFieldName) : nullptr;
    if (!column || !sum || VarIsNull(sum->Value()))
        return QString();
    const double S = sum->Value().ToDouble();
    const double M = StrToFloat(CustomData);
    const QString F = column->DisplayFormat;
    // Sum and reference are compared as displayed texts in the equality rules, so differences
    // below the shown precision pass: with the format "0.00", 10.001 and 10.004 are both "10.00".
    const auto formatted = [&](double v) { return F.isEmpty() ? FloatToStr(v) : FormatFloat(F, v); };
    QString C = WizardFrame->Current_Diff_DisplayLabel ? WizardFrame->Current_Diff_DisplayLabel->Value(CheckMaxValueFieldName)
                                                       : QString();
    if (C.isEmpty())
        C = column->DisplayLabel();
    const QString equal = QStringLiteral("Vsota stolpca \"%s1%\" %s2% mora biti enaka %s3%.");
    switch (CheckMaxValue) {
    // The small tolerance absorbs floating-point residue. Against a reference of 100, a sum of
    // 100.000000001 passes, while 100.01 fails the upper rule and -1 the lower one.
    case 2:
        if (S < -0.00000001)
            return ::DoLocalize(1121, QStringLiteral("Vsota stolpca \"%s1%\" mora biti večja ali enaka %s2%."),
                                {C, QStringLiteral("0")});
        if (M - S < -0.00000001)
            return ::DoLocalize(1114, QStringLiteral("Vsota stolpca \"%s1%\" %s2% ne sme biti večja od %s3%."),
                                {C, formatted(S), formatted(M)});
        return QString();
    case 1:
        return formatted(M) != formatted(S) ? ::DoLocalize(1112, equal, {C, formatted(S), formatted(M)}) : QString();
    case 3: {
        if (S != 0)
            return formatted(M) != formatted(S) ? ::DoLocalize(1112, equal, {C, formatted(S), formatted(M)}) : QString();
        // A sum of 0 passes unless some row is ticked, and without a check box field nothing can
        // be ticked.
        const TField *tick = WizardFrame->GridCheckBoxField.isEmpty() ? nullptr : table->FindField(WizardFrame->GridCheckBoxField);
        if (!tick)
            return QString();
        bool ticked = false;
        {
            // The walk leaves the user on the row where they were.
            const int at = table->RecNo();
            // In an empty table no record number lies between 1 and RecordCount, so nothing is
            // restored.
            const auto back = ScopeGuard([&] {
                if (at > 0 && at <= table->RecordCount())
                    table->SetRecNo(at);
            });
            for (table->First(); !table->Eof() && !ticked; table->Next())
                ticked = tick->AsString() == QLatin1String("1");
        }
        return ticked ? ::DoLocalize(1112, QStringLiteral("Vsota polja \"%s1%\" %s2% mora biti enaka %s3%."),
                                     {C, formatted(S), formatted(M)})
                      : QString();
    }
    default:
        return QString();
    }
}

void TDataSetWizardForm::NextBtnClick()
{
    TActionWizard::NextBtnClick();
    // The base step has already refused, so the column check would only add a second message.
    if (ModalResult() == 0)
        return;
    const QString message = ColumnCheckMessage();
    if (message.isEmpty())
        return;
    SetModalResult(0);
    ShowInfoBox(message);
    WizardFrame->Grid->setFocus(Qt::OtherFocusReason);
}

// Cancel is judged by the button's own hidden state. Hiding only the footer, as NoBtns does, does
// not set that, so such a wizard can still be closed with Escape.
void TDataSetWizardForm::done(int r)
{
    // Without Cancel the close icon and Escape do not end the wizard.
    if (r == 2 && CancelBtn->isHidden())
        return;
    TClientDataSet *table = WizardFrame->ClientDataSet.get();
    if (table->Active() && (table->State() == dsEdit || table->State() == dsInsert)) {
        if (r == 2) {
            table->Cancel();
        } else {
            try {
                table->Post();
            } catch (const std::exception &e) {
                if (ksDM)
                    ksDM->AppException(this, e);
                // Returning before the base call is what keeps the wizard open, with the row still
                // there to correct.
                return;
            }
        }
    }
    // Runs on Cancel as well, so the filters go back to the launcher whichever way the wizard
    // ends.
    if (!Request.IsNull())
        AppliedFilters = FilterValuesToText(Request, false);
    TActionWizard::done(r);
}

void TDataSetWizardForm::FormShow()
{
    TWizardForm::FormShow();
    RetryBtn->move(PriorBtn->x() - RetryBtn->width() - 5, PriorBtn->y());
    if (Title->text().trimmed().isEmpty() && SubtitleM->toPlainText().trimmed().isEmpty())
        HeaderPanel->hide();
    if (!arranged) {
        // Set before the work starts, so that another show event during it cannot arrange the
        // frame a second time.
        arranged = true;
        if (!Request.IsNull())
            FilterValuesFromText(Request, AppliedFilters);
        ArrangeFrame();
    }
    if (WizardFrame->Grid)
        WizardFrame->Grid->setFocus(Qt::OtherFocusReason);
}

int TDataSetWizardForm::ShowModal()
{
    ApplySettings(Wizard);
    // ArrangeFrame reads these copies at the first show, so they must be set before RunModal.
    SimpleFilterAvailable = SimpleFilterVisible;
    CommonPanelAvailable = CommonPanelVisible;
    // A wizard without buttons only shows its rows.
    FooterPanel->setVisible(!NoBtns);
    // A 0 keeps that dimension: Width 800 with Height 0 changes only the width.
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
    // A closed table gives an empty array.
    return table->Active() ? table->Data() : QByteArray();
}

bool TDataSetWizardForm::FramePrimaryIndexFieldsExist() { return !WizardFrame->PrimaryIndexFields.isEmpty(); }

QString TDataSetWizardForm::FrameSelectedRows()
{
    TClientDataSet *table = WizardFrame->ClientDataSet.get();
    if (!table->Active() || table->IsEmpty())
        return QString();
    // Key names without a field in the table are skipped, so there can be fewer values than names.
    // For the keys "Id;Year" a row with 12 and 2024 gives "12;2024".
    QStringList values;
    for (const QString &name : WizardFrame->PrimaryIndexFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (const TField *f = table->FindField(name.trimmed()))
            values << f->AsString();
    return values.join(QLatin1Char(';'));
}
