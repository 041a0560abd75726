// A record's link mailed as the edit form mails it: the HTML message in the compose window's rich editor,
// delivered to the mail sink through the connection profile's SMTP server.
#include "Client/controls/kWebBrow.h"
#include "Client/helpers/kOfficeChecks.h"
#include "Platform/web/WebEditPage.h"

#include "tests/Client/documents/MailComposeFixture.h"

#include <QPlainTextEdit>
#include <QSignalSpy>

namespace {

using namespace MailFixtures;

TEST_F(MailComposeWindow, ARecordsLinkIsMailedFromTheWindow)
{
    const QString link = QStringLiteral("dv:DEMO?ConnectionType=HTTP&ViewId=3&PositionId=4");
    dialogs.AnswerModalForm([](QDialog *d) {
        auto *form = static_cast<TkMailDialogForm *>(d);
        // The link's HTML is in the rich editor once its page is loaded.
        ASSERT_NE(form->HtmlEditor, nullptr);
        TWebEditPage *page = form->HtmlEditor->EditPage();
        QSignalSpy state(page, &TWebEditPage::CommandStateChanged);
        while (!page->EditorReady())
            ASSERT_TRUE(state.wait(30000));
        form->ToMemo->setPlainText(QStringLiteral("bor@demo.si"));
        form->SendDirect();
    });
    SendLinkByMail(nullptr, link, QStringLiteral("Račun 2024-0004"));
    const QJsonObject m = Delivered();
    EXPECT_EQ(m[QStringLiteral("headers")].toObject()[QStringLiteral("Subject")].toString(), QStringLiteral("Račun 2024-0004"));
    EXPECT_EQ(Shape(m), QStringLiteral("multipart/related(multipart/alternative(text/plain,text/html))")) << Json(m);
    EXPECT_TRUE(PartText(m, QStringLiteral("text/html")).contains(QStringLiteral("href=\"") + link.toHtmlEscaped()))
            << Json(m);
    EXPECT_TRUE(PartText(m, QStringLiteral("text/plain")).contains(link)) << Json(m);
}

} // namespace
