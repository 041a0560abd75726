#include "Client/session/kInputDispatcher.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/session/kServerPrinting.h"
#include "Platform/os/Registry.h"
#include "StandIn/AppServer/Statement.h"

#include "tests/support/StandInSession.h"

#include <QFile>

namespace {

// A document whose version stands in the comments of its "document" child, and one whose version
// stands in its options.
const QByteArray kCommentsDocument = "<rvxml>\n<document comments=\"501\"><p>Račun</p></document>\n</rvxml>\n";
const QByteArray kOptionsDocument =
        "<rvxml>\n<options><kdsDocumentVersionId>502</kdsDocumentVersionId></options>\n<documents/>\n</rvxml>\n";

struct TPrintRow
{
    int Type = 0;
    QString View, Report, Mode, Purpose, PrintIds, GlobalFilters, ClientData;
};

class ServerPrinting : public StandInSessionTest
{
protected:
    void SetUp() override
    {
        TksDM &m = LoggedIn();
        ASSERT_TRUE(m.DoAfterCreate(false, nullptr));
        m.PrinterNames = [] { return QStringList{QStringLiteral("Tiskalnik A"), QStringLiteral("Tiskalnik B")}; };
        m.ComputerName = QStringLiteral("PC1");
        ReportRunner().RunReport = [this](const TRunReportRequest &r) {
            runs.push_back(r);
            return producedFile;
        };
        ReportRunner().RunReportById = [this](const TRunReportRequest &r) {
            runs.push_back(r);
            params.clear();
            for (int i = 0; i < r.PrintProcessor.PrintParam().Count(); ++i)
                params << r.PrintProcessor.PrintParam()[i].FieldName() + QLatin1Char('=') +
                                  r.PrintProcessor.PrintParam()[i].Value()[0];
            return QString();
        };
    }
    void TearDown() override { ReportRunner() = {}; }

    std::vector<TPrintRow> Received()
    {
        std::vector<TPrintRow> rows;
        TStatement st(server->Db(), "SELECT request_type, view_id, report_id, print_mode, report_purpose, print_ids, "
                                    "global_filters, client_data FROM dv_print_request ORDER BY id");
        while (st.Step())
            rows.push_back({int(st.Int(0)), st.Text(1), st.Text(2), st.Text(3), st.Text(4), st.Text(5), st.Text(6),
                            st.Text(7)});
        return rows;
    }

    std::vector<TRunReportRequest> runs;
    QStringList params;
    QString producedFile;
};

TEST_F(ServerPrinting, APreviewSendsTheRecordAndTheRememberedFilters)
{
    for (TRegRoot root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        TRegistry reg(root);
        ASSERT_TRUE(reg.OpenKey(dm->FilterValuesKey(), true));
        reg.WriteString(QStringLiteral("Partner"), root == HKEY_CURRENT_USER ? QStringLiteral("7") : QStringLiteral("8"));
    }
    EXPECT_EQ(PrintServerReport(1, 3, 42, false, -1, true, QStringLiteral("Od=20240101\r\nDo=")), 0);
    const std::vector<TPrintRow> rows = Received();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Type, 34);
    EXPECT_EQ(rows[0].Report, QStringLiteral("1"));
    EXPECT_EQ(rows[0].Mode, QStringLiteral("1"));
    EXPECT_EQ(rows[0].Purpose, QStringLiteral("1"));
    EXPECT_EQ(rows[0].PrintIds, QStringLiteral("42"));
    EXPECT_EQ(rows[0].GlobalFilters, QStringLiteral("Partner=7;Partner=8")); // the user's first
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].PrintMode, 1);
    EXPECT_TRUE(runs[0].ForceDirectPrint);
    EXPECT_EQ(params, (QStringList{QStringLiteral("Od=20240101"), QStringLiteral("Do=@NULLSTRING@")}));
}

TEST_F(ServerPrinting, ThePrinterIsGivenChosenRememberedOrCancelled)
{
    // A given printer: no dialog, and the orientation stays as it was.
    dm->PrinterSettings_Landscape = false;
    EXPECT_EQ(PrintServerReport(6, 3, 1, false, 1, false, QString()), 1);
    EXPECT_FALSE(dm->PrinterSettings_Landscape);

    // Report 6 is landscape with "0" copies: the dialog offers one.
    dialogs.AnswerPrintDialog(0, 3, 2);
    EXPECT_EQ(PrintServerReport(6, 3, 1, false, -1, false, QString()), 0);
    EXPECT_EQ(dialogs.Last().Copies, 1);
    EXPECT_TRUE(dm->PrinterSettings_Landscape);
    EXPECT_EQ(dm->GetFromCurrentUser(QStringLiteral("ksReport_6_PC1")), QStringLiteral("Tiskalnik A;2"));

    // Remembered: taken without asking, unless the caller always asks.
    EXPECT_EQ(PrintServerReport(6, 3, 1, false, -1, false, QString()), 0);
    dialogs.AnswerPrintDialog(-1);
    EXPECT_EQ(PrintServerReport(6, 3, 1, true, -1, false, QString()), -1);
    EXPECT_EQ(runs.size(), 3u); // the cancelled one printed nothing
    EXPECT_EQ(runs[1].PrinterIndex, 0);
}

TEST_F(ServerPrinting, RichTextDocumentsPrintWithTheirVersionsReport)
{
    const QString comments = env.WriteFile(QStringLiteral("docs/racun.xml"), kCommentsDocument);
    const QString options = env.WriteFile(QStringLiteral("docs/racun2.XML"), kOptionsDocument);
    const QString none = env.WriteFile(QStringLiteral("docs/prazen.xml"), "<rvxml>\n<document/>\n</rvxml>\n");
    EXPECT_TRUE(IsRvxmlFile(options));
    EXPECT_FALSE(IsRvxmlFile(env.WriteFile(QStringLiteral("docs/other.xml"), "<rvxml a=\"1\"/>")));

    EXPECT_EQ(PrintRvxmlDocument(2, -1, none, 2, -1), QString());
    EXPECT_TRUE(Received().empty()); // nothing sent without a version

    producedFile = QStringLiteral("/tmp/out.pdf");
    EXPECT_EQ(PrintRvxmlDocument(2, -1, comments, 2, 1), producedFile);
    EXPECT_EQ(PrintRvxmlDocument(2, -1, options, 1, -1), producedFile);
    const std::vector<TPrintRow> rows = Received();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Type, 152);
    EXPECT_EQ(rows[1].Type, 34);
    EXPECT_EQ(rows[1].View, QStringLiteral("30"));
    EXPECT_EQ(rows[1].Report, QStringLiteral("1120"));
    EXPECT_EQ(rows[1].PrintIds, QStringLiteral("1"));
    EXPECT_EQ(rows[1].Purpose, QStringLiteral("2"));
    EXPECT_EQ(rows[3].Report, QStringLiteral("1"));
    EXPECT_EQ(rows[3].PrintIds, QStringLiteral("2"));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].DisabledPrintSections, QStringLiteral("Header=1;Footer=1;LayerFooter=1"));
    EXPECT_EQ(runs[0].RVXMLFileName, comments);
    EXPECT_EQ(runs[0].PrinterIndex, 1);
    EXPECT_EQ(runs[1].DisabledPrintSections, QString()); // a preview prints every section
}

TEST_F(ServerPrinting, AnUploadedRichTextDocumentCarriesItsPdf)
{
    const QString doc = env.WriteFile(QStringLiteral("docs/RACUN.XML"), kCommentsDocument);
    producedFile = env.WriteFile(QStringLiteral("out/racun.pdf"), "%PDF-1.4 rendered");
    dialogs.AnswerOpenFile({doc});
    TInputValueRequest r;
    r.Sfk = 83;
    EXPECT_EQ(InputValueWizard(r), 1);
    EXPECT_EQ(r.Value, doc + QStringLiteral("|") + StreamToBase64(kCommentsDocument) + QStringLiteral("#") +
                               PackStreamToBase64("%PDF-1.4 rendered"));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].PrintMode, 4);
    EXPECT_TRUE(dm->TempFilesList.contains(producedFile));
}

TEST_F(ServerPrinting, ClientDataIsKeptByTheServer)
{
    // Text that names no document to print: the server only keeps it.
    EXPECT_TRUE(SendClientDataRequest(QStringLiteral("A1;B2")));
    const std::vector<TPrintRow> rows = Received();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Type, 167);
    EXPECT_EQ(rows[0].ClientData, QStringLiteral("A1;B2"));
}

} // namespace
