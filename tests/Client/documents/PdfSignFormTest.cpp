// The signing form: the placeholder picture chosen by its number, the signature box shaped after it, the
// drawn signature put into the PDF (in the placeholder's place, or at the last page's bottom left), an
// undrawn signature refused, and a certificate the user is asked for when none is selected.

#include "tests/support/StandInSession.h"

#include "Client/documents/TPDFPreviewFrm.h"
#include "Client/documents/kSignatureE.h"
#include "StandIn/AppServer/DemoPdf.h"
#include "tests/support/RecordingNetClient.h"

#include <QPainter>

#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Signs generated PDFs through the signing form and reads the file back from disk to see what the
// form wrote. The fixture writes a two-page PDF, gives the form its path and its bytes, and shows
// it; a test then signs with simulated mouse strokes or with a pad whose client is a recording
// one, and presses the form's button. An accepted form is judged by the pictures found in the
// file, a refused one by its result, its messages or the unchanged file. Message box answers have
// to be queued before the step that raises the box.
QByteArray SignFormBytes(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PdfSignForm : public StandInSessionTest
{
protected:
    // A form over a PDF with these pictures on its last page, shown as the opener shows it.
    std::unique_ptr<TPDFPreviewSignForm> Form(const QList<QSize> &pictures, int imageIndex, bool manual = true,
                                              const std::function<void(TPDFPreviewSignForm &)> &before = {})
    {
        TDemoPdf pdf;
        pdf.Title = QStringLiteral("Pogodba 2026-17");
        pdf.Pages = 2;
        pdf.Pictures = pictures;
        file = env.Path(QStringLiteral("podpis.pdf"));
        env.WriteFile(QStringLiteral("podpis.pdf"), DemoPdfBytes(pdf));
        auto form = std::make_unique<TPDFPreviewSignForm>();
        // The content reaches the form through LoadData and the path through FileName; the tests
        // look for the signed result at that path.
        form->FileName = file;
        form->ManualSign = manual;
        form->ManualSignImageIndex = imageIndex;
        form->ManualSignatureMinPoints = 5;
        form->LoadData(QString::fromLatin1(SignFormBytes(file).toBase64()), true);
        form->resize(1000, 700);
        // Runs before show, so that the pad test can set its flag and its client in time for the
        // capture it expects to be under way when Form returns.
        if (before)
            before(*form);
        form->show();
        return form;
    }

    // One stroke of a press, ten moves and a release. The last move ends at (90, 40), just short
    // of the release at (95, 45), and the moves alone outnumber the minimum of 5 points that Form
    // sets.
    static void Draw(TkSignatureEdit *box)
    {
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(10, 10));
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(box, QPoint(10 + 8 * i, 10 + 3 * i));
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(95, 45));
    }

    // Set by Form, which writes the same path afresh on each call, so it holds the PDF of the form
    // built last.
    QString file;
};

TEST_F(PdfSignForm, ThePlaceholderIsChosenByItsNumberAndShapesTheBox)
{
    LoggedIn();
    const QList<QSize> three = {{120, 40}, {100, 100}, {200, 50}};
    {
        // -1 takes the last picture: number 3, 200 by 50, hence the ratio of 4.0.
        auto form = Form(three, -1);
        EXPECT_EQ(form->SignatureImageID, 3);
        EXPECT_DOUBLE_EQ(form->ImageRatio, 4.0);
        // At each footer height the box keeps the placeholder's shape and stays centred, with the
        // button one button height to its right.
        for (const int height : {161, 220, 130}) {
            form->FooterPanel->resize(form->FooterPanel->width(), height);
            form->FooterPanelResize();
            EXPECT_EQ(form->SignatureEdit->width(), form->SignatureEdit->height() * 4);
            EXPECT_EQ(form->SignatureEdit->x(), (form->FooterPanel->width() - form->SignatureEdit->width()) / 2);
            EXPECT_EQ(form->NextBtn->x(), form->SignatureEdit->x() + form->SignatureEdit->width() + form->NextBtn->height());
        }
        form->reject();
    }
    // Queued before Form, because the message already comes up while the form is being loaded and
    // shown. Number 5 of three pictures leaves the chosen number at 0.
    dialogs.AnswerMessageBox(IDOK);
    auto beyond = Form(three, 5);
    EXPECT_EQ(beyond->SignatureImageID, 0);
    ASSERT_FALSE(dialogs.Shown().empty());
    EXPECT_EQ(dialogs.Last().Text,
              QStringLiteral("PDF dokument ne vsebuje slike s številko 5. Vstavljanje podpisa ne bo možno."));
    beyond->reject();
}

TEST_F(PdfSignForm, TheDrawnSignatureReplacesThePlaceholderOrGoesOnTheLastPage)
{
    LoggedIn();
    const QList<QSize> pictures = {{100, 100}, {200, 50}};
    {
        // Numbers count from 1, so 2 is the picture of 200 by 50.
        auto form = Form(pictures, 2);
        // Not drawn: refused, the form stays.
        dialogs.AnswerMessageBox(IDOK);
        form->NextBtn->click();
        EXPECT_EQ(dialogs.Last().Text, QStringLiteral("Podpišite se v okno za podpis."));
        EXPECT_EQ(form->result(), 0);
        Draw(form->SignatureEdit);
        ASSERT_TRUE(form->SignatureEdit->Signed);
        form->NextBtn->click();
        EXPECT_EQ(form->result(), int(QDialog::Accepted));
        const QList<QSize> after = PdfPictureSizes(SignFormBytes(file));
        // Still two pictures: the placeholder's content is exchanged, nothing is added, and the
        // first picture keeps its size.
        ASSERT_EQ(after.size(), 2);
        EXPECT_EQ(after[0], QSize(100, 100));
        EXPECT_EQ(after[1], form->SignatureEdit->size()) << "the placeholder holds the signature's picture";
        EXPECT_TRUE(form->SignatureFileName.isEmpty());
    }
    // 0 names no placeholder, so the signature is added as a picture of its own: 2 + 1 = 3. Form
    // has rewritten the file, so the signature from the block above does not count.
    auto form = Form(pictures, 0);
    Draw(form->SignatureEdit);
    form->NextBtn->click();
    EXPECT_EQ(form->result(), int(QDialog::Accepted));
    EXPECT_EQ(PdfPictureSizes(SignFormBytes(file)).size(), 3);
}

TEST_F(PdfSignForm, WithoutASelectedCertificateTheUserChoosesAndCancellingKeepsTheForm)
{
    TksDM &dm = LoggedIn();
    dm.SelectedCertificateThumbprint.clear();
    // No certificate installed: the choice says so and gives none; one offered and the choice cancelled.
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        int offered = 0;
        dm.UserCertsStep = [installed] { return installed ? QStringList{QStringLiteral("AA11=Ana Novak")} : QStringList(); };
        // Counts how often the choice is offered; the empty string it returns stands for a
        // cancelled choice.
        dm.SelectCertStep = [&offered](const QStringList &) {
            ++offered;
            return QString();
        };
        auto form = Form({}, 0, false);
        form->DigitalSign = true;
        form->DigitalSignCert = QStringLiteral("MY");
        const QByteArray before = SignFormBytes(file);
        // Only the empty list raises a message; with a certificate on offer the choice itself
        // comes up instead.
        if (!installed)
            dialogs.AnswerMessageBox(IDOK);
        form->NextBtn->click();
        EXPECT_EQ(offered, installed ? 1 : 0);
        EXPECT_EQ(form->result(), 0);
        EXPECT_TRUE(form->isVisible());
        // Identical bytes show that nothing is written to the file before a certificate is chosen.
        EXPECT_EQ(SignFormBytes(file), before);
        // With manual signing off there is no box to draw in. isVisibleTo asks about the box
        // itself, relative to the form.
        EXPECT_FALSE(form->SignatureEdit->isVisibleTo(form.get()));
        form->reject();
    }
}

TEST_F(PdfSignForm, ThePadsFirstPressEndsTheCaptureAndTheSecondSigns)
{
    LoggedIn();
    // The pad's picture as the library hands it over.
    const QString picture = env.Path(QStringLiteral("pad.png"));
    QImage pad(300, 75, QImage::Format_RGB32);
    pad.fill(Qt::white);
    // The temporary painter is destroyed at the end of this statement, so painting has ended
    // before the image is saved.
    QPainter(&pad).drawLine(10, 60, 290, 15);
    ASSERT_TRUE(pad.save(picture, "PNG"));
    // Declared before the form, which keeps a plain pointer to it, so that it is destroyed after
    // the form.
    TNetClient bridge(nullptr, QString());
    TRecordingClient *fake = ConnectRecording(bridge);
    fake->results[NetClientDisp::StopCaptureOnStepOverSiganurePad] = Variant(picture);
    auto form = Form({{200, 50}}, 1, true, [&](TPDFPreviewSignForm &f) {
        f.StepOverSignaturePad = true;
        f.NetClient = &bridge;
    });
    ASSERT_NE(fake->Last(NetClientDisp::StartCaptureOnStepOverSiganurePad), nullptr);
    EXPECT_TRUE(form->CaptureMode);
    EXPECT_EQ(form->NextBtn->text(), QStringLiteral("Končaj podpis"));
    EXPECT_FALSE(form->SignatureEdit->isEnabled());

    form->NextBtn->click();
    EXPECT_EQ(form->result(), 0);
    EXPECT_FALSE(form->CaptureMode);
    EXPECT_EQ(form->NextBtn->text(), QStringLiteral("Zaključi"));
    const TRecordedCall *stop = fake->Last(NetClientDisp::StopCaptureOnStepOverSiganurePad);
    ASSERT_NE(stop, nullptr);
    // The stop call passes the signature box's width as its first argument.
    EXPECT_EQ(stop->Values.at(0).ToInt(), form->SignatureEdit->width());
    EXPECT_TRUE(form->SignatureEdit->Signed);
    ASSERT_NE(form->SignatureEdit->SignatureImage, nullptr);

    form->NextBtn->click();
    EXPECT_EQ(form->result(), int(QDialog::Accepted));
    // The picture goes in at the pad's own 300 by 75, not at the size of the box as a drawn
    // signature does.
    EXPECT_EQ(PdfPictureSizes(SignFormBytes(file)), QList<QSize>{QSize(300, 75)});
    EXPECT_FALSE(QFile::exists(picture)) << "the pad's picture is deleted once it is in the PDF";
}

} // namespace
