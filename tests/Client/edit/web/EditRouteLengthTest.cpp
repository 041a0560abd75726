// The route length an activity takes from the route-map dialog into the record: kilometres to two
// decimals and the amount at the record's price.
#include "tests/Client/edit/EditFormFixture.h"

#include "Client/edit/TGoogleMapFrm.h"
#include "Platform/data/Field.h"
#include "Platform/data/FieldDefs.h"
#include "tests/Client/controls/web/WebTestSupport.h"

#include <QSignalSpy>

namespace {

using EditRouteLength = EditFormTest;

// Opens the route map from an edit form and checks what the form takes over into its record. For
// every case a one-row dataset is loaded and an answer queued for the modal dialog, which waits
// for the length and sets the dialog's result. On mrOk 12345 m becomes 12.35, and at a price of
// 2.5 the amount is 12.35 * 2.5 = 30.875, so it comes from the rounded length; on mrCancel both
// fields stay null.
TEST_F(EditRouteLength, TheDialogsMetresBecomeQuantityAndAmount)
{
    TGoogleMapFrm::SetPageTemplate(QStringLiteral("<html><head><meta charset=\"utf-8\"><script>§request§</script></head>"
                                                  "<body><input id=\"total\" value=\"12345\"></body></html>"),
                                   QUrl(QStringLiteral("http://127.0.0.1/")));
    Metadata(OneTab, {TSpecRow(1, QStringLiteral("Quantity"))});
    struct
    {
        const char *Price;
        int Result;
        const char *Quantity, *Amount;
    } cases[] = {{"2.5", mrOk, "12.35", "30.875"}, {"", mrOk, "12.35", ""}, {"2.5", mrCancel, "", ""}};
    for (const auto &c : cases) {
        TClientEdit &f = Form(QString());
        TClientDataSet cds;
        for (const char *name : {"Quantity", "PricePerUnit", "Amount"})
            cds.FieldDefs()->Add(QString::fromLatin1(name), ftFloat, 0);
        cds.CreateDataSet();
        cds.Append();
        // Without a price the field stays null, and the amount is then expected to be null too,
        // not 0.
        if (*c.Price)
            cds.FieldByName(QStringLiteral("PricePerUnit"))->SetAsFloat(QString::fromLatin1(c.Price).toDouble());
        cds.Post();
        f.ClientDataSet->SetData(cds.Data());
        f.ClientDataSet->First();
        // Queued before OpenGoogleMaps, because that call does not return until its modal dialog
        // is answered.
        dialogs.AnswerModalForm([&](QDialog *dialog) {
            auto *map = static_cast<TGoogleMapFrm *>(dialog);
            QSignalSpy read(map, &TGoogleMapFrm::CalculationRead);
            // A wait that times out asks for the length again; a length already read ends the loop
            // at once.
            for (int i = 0; i < 20 && map->dolzinaM == 0; ++i)
                if (!read.wait(kWebWaitMs / 10))
                    map->GetCalculation();
            EXPECT_EQ(map->dolzinaM, 12345) << c.Price;
            dialog->setResult(c.Result);
        });
        f.OpenGoogleMaps();
        // Null gives an empty text, so a field left alone can be told from one set to 0.
        const auto value = [&](const char *name) {
            const TField *field = f.ClientDataSet->FieldByName(QString::fromLatin1(name));
            return field->IsNull() ? QString() : QString::number(field->AsFloat());
        };
        EXPECT_EQ(value("Quantity"), QString::fromLatin1(c.Quantity)) << c.Price << c.Result;
        EXPECT_EQ(value("Amount"), QString::fromLatin1(c.Amount)) << c.Price << c.Result;
    }
}

} // namespace
