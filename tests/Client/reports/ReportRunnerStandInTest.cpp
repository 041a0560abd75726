// The report runner against the stand-in server: a report whose summary shows filters asks the server
// for the filters' print fields (request 34, purpose 8) and merges them into its print processor.
#include "Client/helpers/kFilterInfo.h"
#include "Client/reports/kReportGen.h"
#include "Client/reports/kReportRunner.h"
#include "tests/Client/session/CacheTestUtil.h"
#include "tests/support/StandInSession.h"

#include <map>

namespace {

class ReportRunnerStandIn : public StandInSessionTest
{
protected:
    ReportRunnerStandIn() : saved(ReportRunnerSteps()) {}
    ~ReportRunnerStandIn() override { ReportRunnerSteps() = saved; }
    TReportRunnerSteps saved;
};

TEST_F(ReportRunnerStandIn, FilterPrintFieldsComeFromTheServer)
{
    TksDM &m = LoggedIn();
    // The partners' list, with a summary that names a filter.
    m.ksReportCDS->SetData(TestPacket(QStringLiteral("ksReportId:i;ksViewId:i;Code:s;Caption:s;ReportType:s;RT_Summary_Plain:m"),
                                      {{3, 1, "SEZNAM_PARTNERJEV", "Seznam partnerjev", "0", "Kraj: filter:[Kraj]"}}));
    std::map<QString, QStringList> fields;
    ReportRunnerSteps().PrepareGenerator = [&fields](TkReportGenerator &g) {
        g.Builders.BandReport = [&fields](TkReportGenerator &gen) {
            for (const TPrintField &f : gen.PrintFields)
                fields[f.FieldName] = f.Value;
        };
    };
    TXMLDocument doc;
    IXMLRequest request = m.GetNullRequest(doc);
    const IXMLPrintProcessor pp = request.Body().PrintProcessor();
    for (const auto &[name, value] : {std::pair{"filter:Kraj", "staro"}, std::pair{"Naziv", "Partner"}}) {
        const IXMLPrintField f = pp.PrintField().Add();
        f.Set_FieldName(QString::fromLatin1(name));
        f.Set_DataType(1);
        f.Value().Add(QString::fromUtf8(value));
    }
    PCustomFilterInfo kraj, tip;
    kraj.FieldName = QStringLiteral("Kraj");
    kraj.FValue = QStringLiteral("Kranj");
    tip.FieldName = QStringLiteral("Tip");
    tip.FValue = QStringLiteral("2");
    const QList<PCustomFilterInfo *> filters{&kraj, &tip};

    TRunReportArgs a;
    a.ViewId = 1;
    a.ReportId = 3;
    a.PrintMode = 1;
    a.DMx_Print = true;
    a.PrintProcessor = pp;
    a.FilterList = &filters;
    RunReport(a);
    EXPECT_EQ(fields[QStringLiteral("filter:Kraj")], QStringList{QStringLiteral("Kraj:Kranj")}) << "replaced";
    EXPECT_EQ(fields[QStringLiteral("filter:Tip")], QStringList{QStringLiteral("Tip:2")}) << "appended";
    EXPECT_EQ(fields[QStringLiteral("Naziv")], QStringList{QStringLiteral("Partner")}) << "kept";
    EXPECT_EQ(pp.PrintField().Count(), 2) << "the caller's request is not changed";
}

} // namespace
