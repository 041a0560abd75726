#pragma once

#include "Client/actions/TActionWizards.h"
#include "Client/grid/GridHost.h"
#include "Client/helpers/Request.h"

#include <memory>

class QPushButton;
class TGridFrame;
class TXMLDocument;

// The data-set wizard: a grid of a view's rows to look at or pick from, in the wizard frame. Its grid
// frame reads and writes the wizard's request document, whose filter values come from AppliedFilters at
// show and go back there at close. Shown, it arranges the frame once; NoBtns hides the footer, a blank
// title and subtitle the header; a modal result of 4 closes it to be run again. Until the frame lays out its view, the grid shows the packet's
// columns as they are.
class TDataSetWizardForm : public TActionWizard, public IDataSetWizardForm, public IksGridWizardHost
{
    Q_OBJECT

public:
    explicit TDataSetWizardForm(QWidget *parent = nullptr);
    ~TDataSetWizardForm() override;

    static constexpr int mrRetry = 4;
    // "Osveži", 5 pixels left of Prior, hidden by default: Next's step with the retry result.
    QPushButton *RetryBtn = nullptr;

    IXMLRequest Request;
    std::unique_ptr<TXMLDocument> RequestDoc;
    TGridFrame *WizardFrame = nullptr;
    // What the frame shows (ksViewId, ksLayoutId of the launcher's interface), and whether it offers the
    // quick filter and the tool row.
    bool SimpleFilterAvailable = true;
    bool CommonPanelAvailable = true;

    // Writes the view into the request and arranges the frame (ArrangingFrame set for the time of it).
    void ArrangeFrame();
    // Closes the wizard with the retry result.
    void Retry() override;

    // IksGridWizardHost: its frame's host.
    QWidget *GridHostWidget() override { return this; }
    IXMLRequest *GridHostRequest() override { return &Request; }

    // IDataSetWizardForm: the launcher's settings, the packet in the frame's table and back.
    int ShowModal() override;
    void SetFrameData(const QByteArray &packet, int multiSelectType) override;
    QByteArray FrameData() override;
    bool FramePrimaryIndexFieldsExist() override;
    // The key values of the current row, ";" between the key fields.
    QString FrameSelectedRows() override;
    int MultiSelectType = 1;

    // The column check of CheckMaxValue (1 equal, 2 between 0 and the reference, 3 equal unless nothing
    // is summed or ticked) on the footer sum of CheckMaxValueFieldName against CustomData: the first
    // failing rule's message, empty when the column passes or nothing is to be checked.
    QString ColumnCheckMessage();
    // The close rules: Cancel refused while the Cancel button is hidden; a pending row posted (cancelled
    // on Cancel), and a row that does not post keeps the wizard open.
    void done(int r) override;

protected:
    void FormShow() override;
    void NextBtnClick() override;

private:
    bool arranged = false;
};
