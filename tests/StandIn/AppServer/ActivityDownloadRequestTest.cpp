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
    // The reply's download list of the activity run on the first invoice.
    TXMLDownloadFileListList Run(TXMLDocument &doc, int activityId)
    {
        IXMLRequest request = dm->GetNullRequest(doc);
        TXMLBody body = request.Body();
        body.Set_kuaRequestTypeId(102);
        body.Set_Master_ksViewId(3);
        body.Set_MasterViewPosition(1);
        body.Set_MasterViewSelectedRows(QStringLiteral("1"));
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
        int activity;
        int type;
        const char *file, *keyId, *email, *subject, *magic;
    } cases[] = {
            {690, 4, "Račun 2024-0001.pdf", "", "", "", "%PDF-"},
            {691, 3, "racuni-2024.zip", "unzip", "", "", "PK\x03\x04"},
            {692, 1, "Račun 2024-0001.pdf", "", "racunovodstvo@kovinarstvo-kranj.si", "Račun 2024-0001", "%PDF-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.activity);
        TXMLDocument doc;
        const TXMLDownloadFileListList list = Run(doc, c.activity);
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
    }
    TXMLDocument doc;
    EXPECT_EQ(Run(doc, 542).Count(), 0);
}

} // namespace
