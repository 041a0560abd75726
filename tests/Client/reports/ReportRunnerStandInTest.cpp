// The report runner against the stand-in server: a report whose summary shows filters asks the server
// for the filters' print fields (request 34, purpose 8) and merges them into its print processor; mail of
// a report's document made by the server (165 for several records, 154 for one) or of its mail body.
#include "Client/helpers/kFilterInfo.h"
#include "Client/reports/kReportGen.h"
#include "Client/reports/kReportRunner.h"
#include "tests/Client/session/CacheTestUtil.h"
#include "tests/support/StandInSession.h"

#include <QFile>

#include <map>

namespace {

// The runner's steps are one shared set of callbacks. The tests replace some of them with lambdas
// that refer to their own local variables, so the fixture copies the set before a test and puts it
// back afterwards. Without that, a later test could call into variables that no longer exist.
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
    // The band builder is replaced by one that draws nothing and only records the print fields the
    // generator holds when it is asked to build, which is after the merge.
    ReportRunnerSteps().PrepareGenerator = [&fields](TkReportGenerator &g) {
        g.Builders.BandReport = [&fields](TkReportGenerator &gen) {
            for (const TPrintField &f : gen.PrintFields)
                fields[f.FieldName] = f.Value;
        };
    };
    TXMLDocument doc;
    IXMLRequest request = m.GetNullRequest(doc);
    const IXMLPrintProcessor pp = request.Body().PrintProcessor();
    // "filter:Kraj" starts with an old value so that its replacement can be seen, and "Naziv" has
    // no filter of that name, so it has to come through unchanged.
    for (const auto &[name, value] : {std::pair{"filter:Kraj", "staro"}, std::pair{"Naziv", "Partner"}}) {
        const IXMLPrintField f = pp.PrintField().Add();
        f.Set_FieldName(QString::fromLatin1(name));
        f.Set_DataType(1);
        f.Value().Add(QString::fromUtf8(value));
    }
    // The summary names only Kraj, yet a print field is expected for Tip as well: the marker in
    // the summary sets off the request, and the answer covers both filters in the list.
    PCustomFilterInfo kraj, tip;
    kraj.FieldName = QStringLiteral("Kraj");
    kraj.FValue = QStringLiteral("Kranj");
    tip.FieldName = QStringLiteral("Tip");
    tip.FValue = QStringLiteral("2");
    // The list holds pointers to the two locals, which therefore have to outlive RunReport.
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
    // The builder saw three fields, while the caller still has two, so the merge must not write
    // into the processor that was passed in.
    EXPECT_EQ(pp.PrintField().Count(), 2) << "the caller's request is not changed";
}

TEST_F(ReportRunnerStandIn, MailOfTheServersDocumentOrOfTheMailBody)
{
    TksDM &m = LoggedIn();
    QStringList mails;
    // Nothing is mailed: the call is recorded as recipient, subject, body and attachment joined
    // with bars, the form used in the Mail column below.
    ReportRunnerSteps().ComposeMail = [&mails](const QString &to, const QString &subject, const QString &body,
                                               const QStringList *files) {
        QString attached;
        // A mail without attachments passes no list, and the last part of the record then stays
        // empty.
        if (files)
            for (const QString &f : *files) {
                QFile file(f);
                file.open(QIODevice::ReadOnly);
                // Five bytes are enough to recognise a PDF by its "%PDF-" start without putting
                // the whole file into the expected text.
                attached += file.read(5);
            }
        mails << to + u'|' + subject + u'|' + body + u'|' + attached;
    };
    const QString generated = env.Path(QStringLiteral("racun.pdf"));
    ReportRunnerSteps().PrepareGenerator = [&generated](TkReportGenerator &g) {
        const auto build = [&generated](TkReportGenerator &gen) {
            // The title holds a colon and a slash on purpose. The expected subject "Račun  2024 1"
            // has a space for each of them, hence the two spaces before 2024.
            gen.FReportTitle = QStringLiteral("Račun: 2024/1");
            gen.FGeneratedFileName = generated;
            gen.HTMLContent = QStringLiteral("<p>Telo računa</p>");
        };
        g.Builders.MailBody = build;
        g.Builders.RichTextReport = build;
    };
    const auto kept = [this](int requestType) {
        // The cases share one database, so the newest row of the request type is the one the
        // current case caused. COALESCE is needed because joining a NULL with || makes the whole
        // result NULL in SQL.
        return QueryText("SELECT COALESCE(report_purpose, '') || '|' || COALESCE(print_ids, '') FROM dv_print_request "
                         "WHERE request_type = ?1 ORDER BY id DESC LIMIT 1",
                         requestType);
    };
    // With SendByEmail "2" the document comes from the server, and the number of ids chooses the
    // request: two ids give 165 and no local mail, one id gives 154 and a mail with the file. With
    // "1" neither request is sent and the built HTML becomes the message.
    const struct
    {
        const char *Name;
        const char *SendByEmail, *Dpu;
        std::vector<int> Ids;
        const char *Structure;
        const char *Refusal;
        QString Mail;   // "" for none
        int Sent165, Sent154;
        QString Error;  // the error box's text
    } cases[] = {
            {"several records: the server mails them (165)", "2", "3", {1, 2}, "001.076", "", "", 1, 0, ""},
            {"one record: the server's document as the attachment (154)", "2", "3", {1}, "001.076", "",
             "kupec@example.com|Račun  2024 1||%PDF-", 0, 1, ""},
            {"the server refuses the document", "2", "2", {1}, "001.076", "Dokument ni na voljo.", "", 0, 1,
             "Dokument ni na voljo."},
            {"the mail body as the message", "1", "3", {1}, "001.076", "", "kupec@example.com|Račun  2024 1|<p>Telo računa</p>|",
             0, 0, ""},
            {"an older module structure has no recipient", "1", "0", {1}, "001.075", "", "|Račun  2024 1|<p>Telo računa</p>|",
             0, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        m.ksReportCDS->SetData(TestPacket(
                QStringLiteral("ksReportId:i;ksViewId:i;Code:s;Caption:s;ReportType:s;SendByEmail:s;DirectPrintUnavailable:s;"
                               "MailAddressField:s"),
                {{6, 30, "RACUN_RV", "Račun", "8", c.SendByEmail, c.Dpu, "[Email]"}}));
        m.StructureVersions.SetValue(QStringLiteral("2"), QString::fromLatin1(c.Structure));
        // Written on each pass, so that the refusal of the third case does not carry over into the
        // fourth.
        Sql(QStringLiteral("INSERT OR REPLACE INTO dv_meta (name, value) VALUES ('mail_document_refusal', '%1')")
                    .arg(QString::fromUtf8(c.Refusal))
                    .toUtf8()
                    .constData());
        QFile::remove(generated);
        mails.clear();
        dialogs.ClearShown();
        // The answer has to be queued before the run, because the box opens inside RunReport.
        if (!c.Error.isEmpty())
            dialogs.AnswerMessageBox(1);
        // The counts keep growing over the cases, so each case compares the difference from its
        // own start.
        const int before165 = ReceivedCount(165), before154 = ReceivedCount(154);

        m.SetToWorkRequest(34, 3, -1);
        const IXMLPrintProcessor pp = m.WorkRequest.Body().PrintProcessor();
        // The print processor belongs to the work request of the data module, so it is emptied
        // before this case adds its own ids and fields.
        pp.Print_Id().Clear();
        pp.PrintField().Clear();
        for (const int id : c.Ids)
            pp.Print_Id().Add(id);
        // The report's MailAddressField is "[Email]", which makes this field the source of the
        // recipient.
        const IXMLPrintField email = pp.PrintField().Add();
        email.Set_FieldName(QStringLiteral("Email"));
        email.Set_DataType(1);
        email.Value().Add(QStringLiteral("kupec@example.com"));
        TRunReportArgs a;
        a.ViewId = 30;
        a.ReportId = 6;
        a.PrintMode = 5;
        a.PrintProcessor = pp;
        RunReport(a);

        EXPECT_EQ(mails, c.Mail.isEmpty() ? QStringList() : QStringList{c.Mail});
        EXPECT_EQ(ReceivedCount(165) - before165, c.Sent165);
        EXPECT_EQ(ReceivedCount(154) - before154, c.Sent154);
        if (c.Sent165) {
            // Both ids travel in a single request: purpose 5, then "1;2".
            EXPECT_EQ(kept(165), QStringLiteral("5|1;2"));
        }
        if (c.Sent154) {
            EXPECT_EQ(kept(154), QStringLiteral("5|1")) << "only the first record";
        }
        if (!c.Error.isEmpty()) {
            // Stops the test here if no box was shown, as Last would have nothing to return.
            ASSERT_FALSE(dialogs.Shown().empty());
            EXPECT_EQ(dialogs.Last().Text, c.Error);
        }
        EXPECT_TRUE(m.WorkRequest.Body().DetailViewSelectedRows().isEmpty());
    }
}

} // namespace
