#pragma once

#include "Client/shell/WizForm.h"
#include "Client/transport/Request.h"

#include <memory>

class TGridFrame;
class TXMLDocument;

// The data-set wizard: a grid of a view's rows to look at or pick from, in the wizard frame. Its grid
// frame reads and writes the wizard's request document. Shown, it arranges the frame once; a modal
// result of 4 closes it to be run again.
class TDataSetWizardForm : public TWizardForm
{
    Q_OBJECT

public:
    explicit TDataSetWizardForm(QWidget *parent = nullptr);
    ~TDataSetWizardForm() override;

    static constexpr int mrRetry = 4;

    IXMLRequest Request;
    std::unique_ptr<TXMLDocument> RequestDoc;
    TGridFrame *WizardFrame = nullptr;
    // What the frame shows, and whether it offers the quick filter and the tool row.
    int ksViewId = -1;
    int ksLayoutId = -1;
    bool SimpleFilterAvailable = true;
    bool CommonPanelAvailable = true;

    // Writes the view into the request and arranges the frame (ArrangingFrame set for the time of it).
    void ArrangeFrame();
    // Closes the wizard with the retry result.
    void Retry();

protected:
    void FormShow() override;

private:
    bool arranged = false;
};
