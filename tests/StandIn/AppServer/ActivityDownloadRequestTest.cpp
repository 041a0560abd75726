// Request 102 of the stand-in for the invoices' activities whose replies hand the client files: each reply's
// download list as the demo gives it (types 4, 3 and 1, their contents whole), and none for an activity
// without files.
#include "Client/session/TksDM.h"
#include "Platform/rtl/Base64.h"
#include "tests/support/StandInSession.h"

namespace {

class ActivityDownloadRequestTest : public StandInSessionTest
{
protected:
    // The reply's download list of the activity run on the invoice.
    TXMLDownloadFileListList Run(TXMLDocument &doc, int activityId, int invoice = 1)
    {
        IXMLRequest request = dm->GetNullRequest(doc);
        TXMLBody body = request.Body();
        body.Set_kuaRequestTypeId(102);
        body.Set_Master_ksViewId(30);
        body.Set_MasterViewPosition(invoice);
        body.Set_MasterViewSelectedRows(QString::number(invoice));
        body.CurObject().Set_ksObjectActivityId(activityId);
        EXPECT_TRUE(dm->DoServerRequest(request, QString(), nullptr, nullptr, true)) << activityId;
        return request.Body().DownloadFileList();
    }
};

TEST_F(ActivityDownloadRequestTest, TheInvoicesActivitiesHandOverTheirFiles)
{
    LoggedIn();
    const struct
    {
        int activity, invoice;
        int type;
        const char *file, *keyId, *email, *subject, *magic;
    } cases[] = {
            {690, 1, 4, "Račun 2024-0001.pdf", "", "", "", "%PDF-"},
            {691, 1, 3, "racuni-2024.zip", "unzip", "", "", "PK\x03\x04"},
            {692, 1, 1, "Račun 2024-0001.pdf", "", "p001@example.com", "Račun 2024-0001", "%PDF-"},
            // The mailed invoice is the chosen one, to its own partner.
            {692, 2, 1, "Račun 2024-0002.pdf", "", "p003@example.com", "Račun 2024-0002", "%PDF-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 on %2").arg(c.activity).arg(c.invoice).toStdString());
        TXMLDocument doc;
        const TXMLDownloadFileListList list = Run(doc, c.activity, c.invoice);
        ASSERT_EQ(list.Count(), 1);
        const TXMLDownloadFileList item = list[0];
        EXPECT_EQ(item.SendType(), c.type);
        EXPECT_EQ(item.FileName(), QString::fromUtf8(c.file));
        EXPECT_EQ(item.PGP_KeyId(), QString::fromLatin1(c.keyId));
        EXPECT_FALSE(item.PGP());
        EXPECT_TRUE(item.Path().isEmpty());
        EXPECT_EQ(item.EMail(), QString::fromLatin1(c.email));
        EXPECT_EQ(item.EMailSubject(), QString::fromUtf8(c.subject));
        EXPECT_EQ(item.EMailBody().isEmpty(), c.type != 1);
        const QByteArray content = Base64Decode(item.FileContent().toLatin1());
        EXPECT_TRUE(content.startsWith(c.magic)) << content.left(8).toHex().toStdString();
        EXPECT_GT(content.size(), 300);
        if (c.type == 1)
            EXPECT_TRUE(item.EMailBody().contains(QString::fromUtf8(c.file).mid(6, 9))) << item.EMailBody().toStdString();
    }
    TXMLDocument doc;
    EXPECT_EQ(Run(doc, 542).Count(), 0);
}

} // namespace
