// The invoices' PDF activities against the stand-in: "Predogled" shows the invoice's document in the
// preview (message 24); "Podpiši" opens the signing form (message 65), the user signs with the mouse and the
// session's certificate, the signed PDF with the signature in the placeholder's place goes back to the
// server, and its answer names the kept file and previews it.
#include "tests/support/StandInSession.h"

#include "Client/documents/TPDFPreviewFrm.h"
#include "Client/documents/kSignatureE.h"
#include "Client/controls/kPDFViewer.h"
#include "Client/helpers/kBase64Texts.h"
#include "Client/helpers/kMessageBoxes.h"
#include "Client/session/kNetClientCalls.h"
#include "Client/transport/TNetClient.h"
#include "tests/support/TestCertificate.h"

#include <dlfcn.h>

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class PdfActivities : public StandInSessionTest
{
protected:
    PdfActivities()
    {
        env.SetEnv("DV_CERT_STORE_ROOT", QFile::encodeName(env.Path(QStringLiteral("stores"))));
        // The library and what it loads stay for the process: unloaded, what they keep to its end is not named.
        static void *const kept = dlopen(QUELLITH_DIR "/libQuellith.so", RTLD_NOW | RTLD_NODELETE);
        Q_UNUSED(kept)
        SetShortLivedNetClientFactory([] { return std::make_unique<TNetClient>(nullptr, QStringLiteral(QUELLITH_DIR)); });
    }
    ~PdfActivities() override { SetShortLivedNetClientFactory(nullptr); }

    bool Run(int activityId)
    {
        TXMLDocument doc;
        IXMLRequest request = dm->GetNullRequest(doc);
        TXMLBody body = request.Body();
        body.Set_kuaRequestTypeId(102);
        body.Set_Master_ksViewId(30);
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

    // The session's certificate signs after the drawing; the answer says what became of it and previews it.
    dm->SelectedCertificateThumbprint =
            WriteTestSigningCertificate(env.Path(QStringLiteral("stores/MY")), QStringLiteral("ana.pem"), "Ana Čeč");
    QSize box;
    QByteArray previewed;
    dialogs.AnswerModalForm([&](QDialog *form) {
        auto *sign = dynamic_cast<TPDFPreviewSignForm *>(form);
        ASSERT_NE(sign, nullptr);
        EXPECT_EQ(sign->windowTitle(), QStringLiteral("Podpis računa"));
        EXPECT_TRUE(sign->DigitalSign);
        sign->resize(1000, 700);
        sign->show();
        EXPECT_EQ(sign->SignatureImageID, 1);
        TkSignatureEdit *edit = sign->SignatureEdit;
        QTest::mousePress(edit, Qt::LeftButton, {}, QPoint(20, 20));
        for (int i = 1; i <= 12; ++i)
            QTest::mouseMove(edit, QPoint(20 + 10 * i, 20 + (i % 3) * 8));
        QTest::mouseRelease(edit, Qt::LeftButton, {}, QPoint(150, 40));
        box = edit->size();
        dialogs.AnswerMessageBox(IDYES);
        sign->NextBtn->click();
        EXPECT_EQ(sign->result(), int(QDialog::Accepted)) << dialogs.Last().Text.toStdString();
        dialogs.AnswerMessageBox(IDOK);
        dialogs.AnswerModalForm([&](QDialog *shown) {
            auto *preview = dynamic_cast<TPDFPreviewFrm *>(shown);
            ASSERT_NE(preview, nullptr);
            previewed = preview->pdfViewer->PdfBytes();
            shown->reject();
        });
    });
    EXPECT_TRUE(Run(10602));
    QStringList boxes;
    for (const TShownDialog &d : dialogs.Shown())
        if (d.Kind == TDialogKind::MessageBox)
            boxes << d.Text;
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(boxes.last(), QStringLiteral("Račun 2024-0001 je podpisan. Podpisani dokument \"Račun 2024-0001 (podpisan).pdf\" "
                                                  "je shranjen na strežniku; predogled ga pokaže."));
    const QString signedPdf = SignedPdf();
    ASSERT_FALSE(signedPdf.isEmpty());
    QByteArray bytes;
    UnpackBase64ToStream(signedPdf, bytes);
    EXPECT_TRUE(bytes.startsWith("%PDF")) << bytes.left(16).toStdString();
    EXPECT_EQ(previewed, bytes) << "the preview shows the signed document as kept";
    EXPECT_EQ(PdfPictureSizes(bytes), QList<QSize>{box});
    EXPECT_EQ(box.width(), box.height() * 4);
    EXPECT_TRUE(bytes.contains("ETSI.CAdES.detached"));
}

} // namespace
