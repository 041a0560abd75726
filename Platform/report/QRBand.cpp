/*
 * Keeps a band's controls in drawing order and ties the band to its report, registering it on
 * construction and taking it out after its controls are deleted. A child band also links itself to
 * its parent, so that the chain can be walked in both directions.
 */
#include "Platform/report/QRBand.h"

#include "Platform/report/QRPrintable.h"
#include "Platform/report/QuickRep.h"

#include <algorithm>

TQRBand::TQRBand(TQuickRep *report_, TQRBandType type) : QObject(report_), BandType(type), report(report_)
{
    if (report)
        Font = report->Font;
    if (report)
        report->AddBand(this);
}

TQRBand::~TQRBand()
{
    for (TQRPrintable *c : controls)
        c->setParent(nullptr);
    // With the member emptied first, a RemoveControl call made during the deletes searches an
    // empty list instead of changing the one being walked.
    const std::vector<TQRPrintable *> owned = std::move(controls);
    controls.clear();
    for (TQRPrintable *c : owned)
        delete c;
    if (report)
        report->RemoveBand(this);
}

void TQRBand::AddControl(TQRPrintable *control)
{
    control->Font = Font;
    controls.push_back(control);
}

void TQRBand::RemoveControl(TQRPrintable *control)
{
    controls.erase(std::remove(controls.begin(), controls.end(), control), controls.end());
}

void TQRBand::SendToBack(TQRPrintable *control)
{
    const auto at = std::find(controls.begin(), controls.end(), control);
    // Moves one control to the front and keeps the order of the rest: A, B, C with C sent back
    // becomes C, A, B.
    if (at != controls.end())
        std::rotate(controls.begin(), at, at + 1);
}

TQRChildBand::TQRChildBand(TQuickRep *report_, TQRBand *parent) : TQRBand(report_, rbChild), ParentBand(parent)
{
    if (parent) {
        parent->ChildBand = this;
        Font = parent->Font;
    }
}

TQRBand *TQRChildBand::ParentBandOfChild()
{
    TQRBand *b = ParentBand;
    // The step limit ends the walk even if the parent links form a ring.
    for (int guard = 0; b && b->BandType == rbChild && guard < 64; ++guard)
        b = static_cast<TQRChildBand *>(b)->ParentBand;
    return b ? b : this;
}
