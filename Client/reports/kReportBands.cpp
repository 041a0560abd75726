/*
 * Styles report bands from their record's type bits and keeps page numbers for the members of a
 * composite report. AddMemberReports fills the composite and names the active member;
 * StepMemberPage then compares each page's report with that name, through state that the caller
 * owns and passes in by reference.
 */
#include "Client/reports/kReportBands.h"

#include "Platform/data/DataSet.h"
#include "Platform/data/Field.h"
#include "Platform/report/QRCompositeReport.h"
#include "Platform/report/QRPrintable.h"
#include "Platform/report/QRSubDetail.h"
#include "Platform/report/QuickRep.h"

#include <algorithm>

quint32 StyleBandByRecordType(TQRBand *Band, bool ByType, bool HeightWithoutValue, bool &PrintBand)
{
    Band->Frame.DrawTop = Band->Frame.DrawBottom = false;
    Band->Font.setBold(false);
    Band->Font.setItalic(false);
    Band->Font.setUnderline(false);
    Band->Font.setStrikeOut(false);
    auto *sub = qobject_cast<TQRSubDetail *>(Band);
    TField *type = ByType && sub && sub->DataSet ? sub->DataSet->FindField(QStringLiteral("ksRecordTypeId")) : nullptr;
    if (!type)
        return 0;
    const bool hasValue = !type->IsNull() && !type->AsString().isEmpty();
    // The height is taken from the control first, so the doubling below starts from it: a control
    // of 20 with bits 6 (2 + 4) gives a bold band of 40.
    if ((hasValue || HeightWithoutValue) && Band->ControlCount() > 0)
        Band->Height = Band->Control(0)->Height;
    if (!hasValue)
        return 0;
    const quint32 bits = quint32(type->AsInteger());
    if (bits & 1)
        PrintBand = false;
    if (bits & 2)
        Band->Font.setBold(true);
    if (bits & 4)
        Band->Height *= 2;
    if (bits & 8)
        Band->Frame.DrawTop = true;
    if (bits & 16)
        Band->Frame.DrawBottom = true;
    for (TQRPrintable *c : Band->Controls())
        c->Font.setBold(Band->Font.bold());
    return bits;
}

void StepMemberPage(TQuickRep *Report, const std::vector<TQuickRep *> &Members, const QStringList &PageCounts,
                    QString &ActiveReport, int &CurrentPage, QString &Total)
{
    const QString name = Report ? Report->objectName() : QString();
    if (name != ActiveReport) {
        ActiveReport = name;
        CurrentPage = 1;
    } else {
        ++CurrentPage;
    }
    const auto at = std::find(Members.begin(), Members.end(), Report);
    // A report that is not a member gets the index past the last one, for which value() returns an
    // empty string if there are no more counts than members.
    Total = PageCounts.isEmpty() ? QString() : PageCounts.value(int(at - Members.begin()));
}

void AddMemberReports(TQRCompositeReport *Composite, const std::vector<TQuickRep *> &Members, QString &ActiveReport)
{
    if (!Composite)
        return;
    for (TQuickRep *r : Members)
        Composite->Reports.push_back(r);
    // The first member is already active, so its first page takes the counting branch of
    // StepMemberPage: CurrentPage has to be 0 before it to give page 1.
    if (!Members.empty())
        ActiveReport = Members.front()->objectName();
}
