// The invoice's template tables from the stand-in server: the print request's answer carries the lines of
// each printed invoice, grouped or not, its report parameter and print fields; the tables filled from them.
#include "Client/helpers/Request.h"
#include "Client/reports/kRVXMLParser.h"
#include "Client/reports/kReportGen.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/xml/XMLTree.h"
#include "tests/support/StandInSession.h"

namespace template_tables_stand_in_test {

class TemplateTablesStandIn : public StandInSessionTest
{
protected:
    void SetUp() override
    {
        StartServer();
        CreatedSession();
    }
    // The answer's print processor of request 34 for the invoice report and the given invoices.
    TXMLPrintProcessor PrintRequest(const QList<int> &invoices)
    {
        IXMLRequest request = dm->GetNullRequest(reply);
        request.Body().Set_kuaRequestTypeId(34);
        const TXMLPrintProcessor pp = request.Body().PrintProcessor();
        pp.Set_ksReportId(6);
        pp.Set_PrintMode(1);
        for (int id : invoices)
            pp.Print_Id().Add(id);
        EXPECT_TRUE(dm->DoServerRequest(request));
        // The answer took the request's place.
        return request.Body().PrintProcessor();
    }
    // The document's first table after filling a template of a marker alone.
    QString Filled(TkReportGenerator &gen, const QString &marker)
    {
        gen.ksViewCDS = dm->ksViewCDS.get();
        gen.ksViewSpecCDS = dm->ksViewSpecCDS.get();
        gen.ksLayoutCDS = dm->ksLayoutCDS.get();
        gen.ksSfkCDS = dm->ksSfkCDS.get();
        TXMLTree tree;
        tree.LoadFromString(QStringLiteral("<rvxml><style units=\"twips\"><font name=\"Normal\"/><para name=\"p\"/></style>"
                                           "<document><utext>") + marker + QStringLiteral("</utext></document></rvxml>"));
        gen.GenerateTemplateTables(tree, false, nullptr, false, 0, nullptr);
        const TXMLTag *doc = tree.DocumentElement()->GetTagByName(QStringLiteral("document"));
        if (doc->Count() == 0 || doc->Items(0)->Name() != u"table")
            return QStringLiteral("(no table)");
        const TXMLTag *table = doc->Items(0);
        QStringList rows;
        for (int r = 0; r < table->Count(); ++r)
            rows << TkRVXMLParser::GetNodeTexts(table->Items(r)).simplified();
        return rows.join(QStringLiteral(" / "));
    }
    TXMLDocument reply;
};

TEST_F(TemplateTablesStandIn, TheInvoicesLinesComeAsAPrintTableAndFillItsTable)
{
    const TXMLPrintProcessor pp = PrintRequest({1, 2});
    ASSERT_EQ(pp.PrintTable().Count(), 2);
    const TXMLPrintTable lines = pp.PrintTable().Items(0);
    EXPECT_EQ(lines.FieldName(), QStringLiteral("Postavke"));
    EXPECT_EQ(lines.Master_ksViewId(), 4);
    EXPECT_EQ(lines.Value().Count(), 2);
    ASSERT_EQ(pp.PrintParam().Count(), 1);
    EXPECT_EQ(pp.PrintParam().Items(0).FieldName(), QStringLiteral("PrikaziPopust"));
    ASSERT_EQ(pp.PrintField().Count(), 3);
    EXPECT_EQ(pp.PrintField().Items(0).Value().Items(1), QStringLiteral("2024-0002"));
    // The typed texts beside the shown ones, one per invoice.
    const TXMLPrintField amount = pp.PrintField().Items(2);
    EXPECT_EQ(amount.DataType(), 3);
    ASSERT_EQ(amount.kValue().Count(), 2);
    EXPECT_EQ(amount.kValue().Items(0), QStringLiteral("150.00"));
    EXPECT_EQ(amount.kValue().Items(1), QStringLiteral("114.00"));

    TkReportGenerator gen;
    gen.PrintProcessor = pp;
    gen.FSum = QStringList{QStringLiteral("Vrednost=1")};
    EXPECT_EQ(Filled(gen, QStringLiteral("§table:Postavke§")),
              QStringLiteral("Artikel Naziv artikla Količina Cena Vrednost / 1 Vijak M8 500 0,12 60,00 / 3 Svetovanje 2 45,00"
                             " 90,00 / Skupaj: 150,00"));
    gen.ReportNumber = 1;
    EXPECT_EQ(Filled(gen, QStringLiteral("§table:Postavke§")),
              QStringLiteral("Artikel Naziv artikla Količina Cena Vrednost / 2 Moka tip 500 120 0,95 114,00 / Skupaj: 114,00"));
}

TEST_F(TemplateTablesStandIn, TheGroupedLinesGiveGroupHeaderAndFooterRows)
{
    const TXMLPrintProcessor pp = PrintRequest({1});
    TkReportGenerator gen;
    gen.PrintProcessor = pp;
    // The groups are numbered by the server; their header rows come from the packet, not again with the first line.
    EXPECT_EQ(Filled(gen, QStringLiteral("§table:PostavkePoSkupinah§")),
              QStringLiteral("Naziv artikla Količina Vrednost / Skupina : 1 / Vijak M8 500 60,00 /  / Skupina : 2 / Svetovanje 2 90,00"
                             " /  / Skupaj: 150,00"));
}

} // namespace template_tables_stand_in_test
