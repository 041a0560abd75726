/*
 * Runs a list printout through a chosen report: an id of 0 or less goes to VrstaDokPrint, any
 * other to the global report runner, whose result is returned.
 */
#include "Client/session/TksDM.h"

#include "Client/reports/kReportRunner.h"
#include "Platform/data/ClientDataSet.h"

QString TksDM::RunScreenReport(const TListPrintout &Printout, int ksReportId, int ksViewId, const QString &DocData)
{
    if (ksReportId <= 0)
        return VrstaDokPrint(Printout);
    // A data set that is no TClientDataSet reaches the runner as null.
    QString produced;
    ::RunScreenReport(ksViewId, Printout.MasterLayoutId, -1, -1, ksReportId, Printout.PrintMode,
                      dynamic_cast<TClientDataSet *>(Printout.MasterDataSet),
                      dynamic_cast<TClientDataSet *>(Printout.DetailDataSet), Printout.FilterDescription,
                      Printout.GroupBy, QStringList(), Printout.FilterList, -1, Printout.Language, produced, QString(),
                      DocData, Printout.Landscape ? QStringLiteral("1") : QString(), Printout.Title);
    return produced;
}
