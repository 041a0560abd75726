// The demo's content fields against the stand-in: a partner's photo pasted from the clipboard and saved, the
// signed confirmation offering its signature check, and the band report definition converted into a new
// rich-text report definition that is saved.
#include "Client/controls/JpgImg.h"
#include "Client/edit/TClientEdit.h"
#include "Client/helpers/kWizardLaunchers.h"
#include "Platform/data/ClientDataSet.h"
#include "Platform/data/Field.h"
#include "Platform/dbctrls/DBMemo.h"
#include "Platform/richtext/RVStyle.h"
#include "Platform/richtext/RvNative.h"
#include "tests/Client/edit/EditFormsSession.h"
#include "tests/Client/helpers/WizardFakes.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QTextDocument>

namespace {

using EditContentStandIn = EditFormsSessionTest;

// Opens the record through the data module, then looks for its form among the application's
// widgets by view and record id, since the call's result is not used. The first match wins, so at
// most one form per view and record may be alive; nullptr means that none was found.
TClientEdit *OpenForm(TksDM &dm, int view, int id)
{
    dm.OpenEdit(nullptr, nullptr, view, id, false, QString(), QString(), QString(), false, false, -1, false, -1, -1, -1, -1,
                false, -1, QString());
    for (QWidget *w : QApplication::allWidgets())
        if (auto *f = qobject_cast<TClientEdit *>(w); f && f->EditViewId() == view && f->EditRecordId() == id)
            return f;
    return nullptr;
}

TEST_F(EditContentStandIn, APartnersPhotoIsPastedAndSavedAndItsConfirmationOffersTheSignatureCheck)
{
    Open();
    TClientEdit *form = OpenForm(*dm, 10301, 1);
    ASSERT_NE(form, nullptr);
    auto *photo = dynamic_cast<TkDBJPEGImage *>(form->CompListControl(QStringLiteral("Fotografija")));
    ASSERT_NE(photo, nullptr);
    QImage picture(40, 50, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    // The clipboard gets a bare image with no encoded bytes, so the jpeg found after the reopening
    // comes from the form's own encoding.
    QGuiApplication::clipboard()->setImage(picture);
    // The pop-up handlers act on PopupComponent, so it is set before the menu is prepared and
    // before the paste.
    form->PopupComponent = photo;
    ASSERT_TRUE(form->ImagePopupPopup());
    EXPECT_TRUE(form->Paste1->isEnabled());
    EXPECT_FALSE(form->Copy1->isEnabled());
    form->Paste1Click();
    ASSERT_TRUE(form->SaveData(-1, false, false, -1, false, false));

    TClientEdit *again = OpenForm(*dm, 10301, 1);
    ASSERT_NE(again, nullptr);
    // Read from the form opened after the save, so that the check is on the stored bytes and not
    // on what the paste left in the first form.
    QByteArray stored = again->ClientDataSet->FieldByName(QStringLiteral("Fotografija"))->AsBytes();
    QBuffer buffer(&stored);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(QImageReader(&buffer).format(), QByteArray("jpeg"));

    auto *memo = dynamic_cast<TDBMemo *>(again->CompListControl(QStringLiteral("Potrdilo")));
    ASSERT_NE(memo, nullptr);
    again->PopupComponent = memo;
    again->MemoPopupPopup();
    EXPECT_TRUE(again->VerifyXMLDSigPup->isEnabled());
}

TEST_F(EditContentStandIn, TheBandReportBecomesANewRichTextReportDefinition)
{
    Open();
    TClientEdit *form = OpenForm(*dm, 10401, 1);
    ASSERT_NE(form, nullptr);
    // The fake answers the conversion's question with "1" and closes with result 1. It has to be
    // registered before the conversion starts, and Made shows that it was asked exactly once.
    TRegisteredWindow<IInputWizard> window(&TWizardWindows::InputWizard, [](TFakeWindow<IInputWizard> &w) {
        w.Value = QStringLiteral("1");
        return 1;
    });
    form->ConvertReportToNewRVReport(10401);
    ASSERT_EQ(window.Made, 1);
    TClientDataSet *record = form->ClientDataSet.get();
    const auto text = [&](const char *name) { return record->FieldByName(QString::fromLatin1(name))->AsString(); };
    EXPECT_EQ(text("Code"), QStringLiteral("RACUN_PASOVNI_RV"));
    EXPECT_EQ(text("Caption"), QStringLiteral("Račun (pasovni) (RV)"));
    EXPECT_EQ(text("ReportType"), QStringLiteral("8"));
    // The form was opened on existing record 1; after the conversion it holds a new record, so the
    // save at the end is an insert and not a change to the band report.
    EXPECT_TRUE(form->EditIsInsert());
    EXPECT_TRUE(text("Body").isEmpty());
    EXPECT_EQ(text("RT_PageHeader_Plain"), QStringLiteral("§report:DEFAULT_REPORT_RV-Header§"));
    // RT_Summary holds a rich document as bytes, so it is loaded into a text document before its
    // markers can be searched as plain text.
    QTextDocument summary;
    TRVStyle style;
    LoadRvDocument(record->FieldByName(QStringLiteral("RT_Summary"))->AsBytes(), summary, style);
    const QString body = summary.toPlainText();
    EXPECT_TRUE(body.contains(QStringLiteral("§field:Partner§"))) << body.toStdString();
    // The band's table marker with its texts for rows and for none.
    EXPECT_TRUE(body.contains(QStringLiteral("§table:table_1:Postavke§"))) << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("§text:cl:![rowcount(table_1)]=0!Račun nima postavk§"))) << body.toStdString();
    EXPECT_TRUE(form->ConversionSyntaxFinding.isEmpty()) << form->ConversionSyntaxFinding.toStdString();
    ASSERT_TRUE(form->SaveData(-1, false, false, -1, false, false));
}

} // namespace
