// The invoices' PDF activities against the stand-in: "Predogled" shows the invoice's document in the
// preview (message 24); "Podpiši" opens the signing form (message 65), the user signs with the mouse, and
// the signed PDF with the signature in the placeholder's place goes back to the server.
#include "tests/support/StandInSession.h"

#include "Client/documents/TPDFPreviewFrm.h"
#include "Client/documents/kSignatureE.h"
#include "Client/helpers/kBase64Texts.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class PdfActivities : public StandInSessionTest
{
protected:
    bool Run(int activityId)
    {
        TXMLDocument doc;
        IXMLRequest request = dm->GetNullRequest(doc);
        TXMLBody body = request.Body();
        body.Set_kuaRequestTypeId(102);
        body.Set_Master_ksViewId(3);
        body.Set_MasterViewPosition(1);
        body.Set_MasterViewSelectedRows(QStringLiteral("1"));
        body.CurObject().Set_ksObjectActivityId(activityId);
        return dm->DoServerRequest(request);
    }

    QString SignedPdf()
    {
        std::lock_guard guard(server->Lock());
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(server->Db(), "SELECT pdf FROM dv_signed_document ORDER BY id DESC LIMIT 1", -1, &st, nullptr);
        QString pdf;
        if (sqlite3_step(st) == SQLITE_ROW)
            pdf = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return pdf;
    }
};

TEST_F(PdfActivities, PreviewShowsTheInvoiceAndTheSignedInvoiceGoesBack)
{
    LoggedIn();
    int pages = 0;
    bool printable = false;
    dialogs.AnswerModalForm([&](QDialog *form) {
        auto *preview = dynamic_cast<TPDFPreviewFrm *>(form);
        ASSERT_NE(preview, nullptr);
        ASSERT_EQ(dynamic_cast<TPDFPreviewSignForm *>(form), nullptr);
        pages = preview->PageCount();
        printable = preview->PrintBtn->isEnabled();
        form->reject();
    });
    EXPECT_TRUE(Run(10601));
    EXPECT_EQ(pages, 3);
    EXPECT_TRUE(printable);

    QSize box;
    dialogs.AnswerModalForm([&](QDialog *form) {
        auto *sign = dynamic_cast<TPDFPreviewSignForm *>(form);
        ASSERT_NE(sign, nullptr);
        EXPECT_EQ(sign->windowTitle(), QStringLiteral("Podpis računa"));
        sign->resize(1000, 700);
        sign->show();
        EXPECT_EQ(sign->SignatureImageID, 1);
        TkSignatureEdit *edit = sign->SignatureEdit;
        QTest::mousePress(edit, Qt::LeftButton, {}, QPoint(20, 20));
        for (int i = 1; i <= 12; ++i)
            QTest::mouseMove(edit, QPoint(20 + 10 * i, 20 + (i % 3) * 8));
        QTest::mouseRelease(edit, Qt::LeftButton, {}, QPoint(150, 40));
        box = edit->size();
        sign->NextBtn->click();
    });
    EXPECT_TRUE(Run(10602));
    const QString signedPdf = SignedPdf();
    ASSERT_FALSE(signedPdf.isEmpty());
    QByteArray bytes;
    UnpackBase64ToStream(signedPdf, bytes);
    EXPECT_TRUE(bytes.startsWith("%PDF")) << bytes.left(16).toStdString();
    EXPECT_EQ(PdfPictureSizes(bytes), QList<QSize>{box});
    EXPECT_EQ(box.width(), box.height() * 4);
}

} // namespace
